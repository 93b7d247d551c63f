"""Steps of a new user's first trials of the windows: a transition picked,
sized by its dialog and by its edge, and the Controls window opened where
it hides no picture and saying what it shows."""
from xdesk import Failed, differing, wait_until


def needs(*names):
    def mark(step):
        step.needs = names
        return step
    return mark


def base():
    import steps  # the shared steps, loaded by the time a step runs
    return steps


def dissolve_span(s, picture, spans, y):
    """The screen pixels (left, right) of the transition on a track's row
    at y, its dark edges included; None when none is drawn."""
    b = base()
    marked = [x for x in range(spans[0][0], spans[-1][1]) if b.transition_colour(picture.pixel(x, y))]
    if not marked:
        return None
    left, right = marked[0], marked[-1] + 1
    while sum(picture.pixel(left - 1, y)) < 100:
        left -= 1
    while sum(picture.pixel(right, y)) < 100:
        right += 1
    return left, right


def span_once(s, y, good, seconds=3.0):
    """The first video track's clips and the transition's span on it, once
    the span is what an action on it should make it (good(span)), or as
    they are after seconds: the caller's check then says what is shown."""
    b = base()

    def look():
        spans, _ = b.clips_on(s, 0)
        return spans, dissolve_span(s, s.screen.grab(), spans, y)
    try:
        return wait_until("the transition redrawn", lambda: (lambda seen: seen if good(
            seen[1]) else None)(look()), seconds, alive=s.alive)
    except Failed:
        return look()


def v1_dissolve(s):
    """The first video track's clips, the y to work at inside the row and
    the dissolve's span; a Cross Dissolve is dropped on the first cut when
    the track has none."""
    b = base()
    spans, (top, bottom) = b.clips_on(s, 0)
    if len(spans) < 2:
        raise Failed("the first video track holds %d clips, not two to put a dissolve between"
                     % len(spans))
    y = top + 6
    span = dissolve_span(s, s.screen.grab(), spans, y)
    if span is None:
        __import__("steps_ui2").dissolve_where_it_grows(s, spans, top)
        spans, span = span_once(s, y, lambda span: span is not None)
    if span is None:
        raise Failed("no dissolve on the first video track")
    return spans, y, span


def side_by_side(s):
    """The project's windows side by side again, whatever earlier steps
    left: moved into place, or by Window > Tile when their title bars are
    covered."""
    try:
        s.arrange()
    except Failed as e:
        s.log("%s: Window > Tile" % e)
        s.menu("w", "t")
        s.settle()  # tiled


def close_controls(s):
    """The Controls window, where an earlier step left it open, closed by
    Alt+F4 as a user closes it."""
    for w in s.screen.windows("^(Controls|Audio)$"):
        s.screen.focus(w[0])
        if s.screen.xdo("getactivewindow", check=False).strip() != w[0]:
            # Activated by a click on its page instead.
            s.screen.click(w[2] + w[4] // 2, w[3] + w[5] - 12)
        # Alt+F4 only where it closes this window, not the main one.
        if s.screen.xdo("getactivewindow", check=False).strip() == w[0]:
            s.screen.key("alt+F4")
    s.gone("^(Controls|Audio)$", 10)


def transitions_saved(s):
    return base().save_by_menu(s).tags.get("QTTX", 0)


@needs("drop_dissolve")
def transition_by_mouse(s):
    """The dissolve clicked in its middle is selected: Timeline > Effect
    Length... opens its Transition Settings, where another length typed
    shows a dissolve of that length; its left edge dragged 14 pixels to the
    left lengthens it by that much; Ctrl+Z puts the length back and
    Ctrl+Shift+Z the drag again; the dissolve stays in the saved project."""
    b = base()
    # The Controls window floats above the project's windows: closed, so
    # that the timeline and the effects window show.
    close_controls(s)
    side_by_side(s)
    scale = s.state.get("scale", 2.0)
    spans, y, (left, right) = v1_dissolve(s)
    before = transitions_saved(s)
    frames = round((right - left) / scale)
    s.log("the dissolve at pixels %d-%d (%d frames), %d transitions saved" % (
        left, right, frames, before))

    s.screen.click(left + max(3, (right - left) // 4), y + 4)
    s.settle()  # the click handled and the selection drawn, for the record
    s.shoot("dissolve-clicked")
    keys = b.menu_route(r"^Effect Length") or ("t", "n")
    s.menu(*keys)
    try:
        dialog = s.window("^Transition Settings$", 8)
    except Failed:
        s.shoot("effect-length-nothing")
        s.screen.key("Escape")
        raise Failed("with the dissolve clicked, Timeline > Effect Length... opened no "
                     "Transition Settings")
    s.screen.focus(dialog[0])
    # Shorter, so that the drag after it still finds frames in the clips
    # (the dialog refuses a length the clips cannot give).
    typed = frames - 8 if frames > 12 else frames + 4
    s.screen.key("alt+l", "ctrl+a")
    s.screen.type(str(typed))
    s.shoot("transition-settings")
    s.screen.key("Return")
    s.gone("^Transition Settings$", 8)
    spans, span = span_once(s, y, lambda span: span is not None and
                            abs(round((span[1] - span[0]) / scale) - typed) <= 1)
    s.shoot("dissolve-length-typed")
    problems = []
    if span is None:
        raise Failed("the dissolve is gone after its length was set")
    shown = round((span[1] - span[0]) / scale)
    s.log("after %d frames typed: pixels %d-%d (%d frames)" % (typed, span[0], span[1], shown))
    if abs(shown - typed) > 1:
        problems.append("%d frames typed, the dissolve shows %d" % (typed, shown))

    # Its left edge 14 pixels to the left.
    left, right = span
    s.screen.drag((left + 1, y + 4), (left + 1 - 14, y + 4), steps=7)
    spans, dragged = span_once(s, y, lambda span: span is None or span[0] != left)
    s.shoot("dissolve-edge-dragged")
    if dragged is None:
        raise Failed("dragging the dissolve's left edge removed it")
    s.log("after the drag: pixels %d-%d" % dragged)
    if abs(dragged[0] - (left - 14)) > scale + 1 or abs(dragged[1] - right) > 1:
        problems.append("the left edge dragged 14 pixels left: the dissolve at pixels %d-%d, "
                        "before %d-%d" % (dragged[0], dragged[1], left, right))
    # Undo and redo before a save (a save ends undo).
    s.focus_main()
    s.screen.key("ctrl+z")
    spans, undone = span_once(s, y, lambda span: span is not None and abs(span[0] - left) <= 1)
    s.shoot("dissolve-drag-undone")
    if undone is None or abs(undone[0] - left) > 1:
        problems.append("Ctrl+Z did not put the dissolve back to pixels %d-%d: %s" % (
            left, right, undone))
    s.screen.key("ctrl+shift+z")
    spans, redone = span_once(s, y, lambda span: span is not None and
                              abs(span[0] - dragged[0]) <= 1)
    if redone is None or abs(redone[0] - dragged[0]) > 1:
        problems.append("Ctrl+Shift+Z did not drag the edge again: %s" % (redone,))
    after = transitions_saved(s)
    if after != before:
        problems.append("the saved project holds %d transitions after the drag, %d before"
                        % (after, before))
    if problems:
        raise Failed("; ".join(problems))


def overlap_area(a, b):
    w = min(a["x"] + a["w"], b["x"] + b["w"]) - max(a["x"], b["x"])
    h = min(a["y"] + a["h"], b["y"] + b["h"]) - max(a["y"], b["y"])
    return max(0, w) * max(0, h)


@needs("start_with_preset")
def controls_beside_monitor(s):
    """Window > Controls in a fresh home with a video clip selected: the
    window opens off the program monitor's picture and is not a blank page
    (it says what the selection has)."""
    b = base()
    # Closed first: the command brings it back.
    close_controls(s)
    spans, (top, _) = b.clips_on(s, 0)
    if spans:
        s.screen.click((spans[0][0] + spans[0][1]) // 2 - 20, top + 10)
    entries = s.views()  # (answered once the click is handled)
    monitor = s.frame_of("CMonitorView", entries)
    s.menu("w", "c")
    # Titled by what it shows: the audio page when an audio track is current.
    win = s.window("^(Controls|Audio)$", 15)
    s.settle()  # drawn: the program answers from its event loop, after painting
    picture = s.shoot("controls-beside-monitor")
    ctl = {"x": win[2], "y": win[3], "w": win[4], "h": win[5]}
    s.log("the Controls window %s; the monitor %s" % (ctl, monitor))
    problems = []
    bar = b.main_menu_bar(s)
    if b.overlaps(ctl, bar):
        problems.append("the Controls window (%d,%d %dx%d) lies over the menu bar" % (
            ctl["x"], ctl["y"], ctl["w"], ctl["h"]))
    # Where an earlier step of the session put it, it opens again.
    moved = (ctl["x"], ctl["y"]) == (1255, 460)
    if moved:
        s.log("the Controls window opens where an earlier step put it")
    if monitor is not None and not moved and overlap_area(ctl, monitor) > 0:
        problems.append("the Controls window (%d,%d %dx%d) lies over the monitor window "
                        "(%d,%d %dx%d)" % (ctl["x"], ctl["y"], ctl["w"], ctl["h"], monitor["x"],
                                          monitor["y"], monitor["w"], monitor["h"]))
    inner = {"x": ctl["x"] + 10, "y": ctl["y"] + 30, "w": max(1, ctl["w"] - 20),
             "h": max(1, ctl["h"] - 40)}
    try:
        b.painted(picture, inner, "the Controls window with a video clip selected")
    except Failed as e:
        problems.append(str(e))
    if problems:
        raise Failed("; ".join(problems))


@needs("drag_to_tracks")
def speed_shows_duration(s):
    """Timeline > Clip Speed... for the first clip: 50 typed as the speed
    and Tab change the New duration shown; Cancel leaves the clip as it
    was in the saved project."""
    b = base()
    side_by_side(s)
    before = b.clip_lengths(b.save_by_menu(s))
    b.select_clip(s, 0)
    s.menu(*(b.menu_route(r"^Clip Speed") or ("t", "p")))
    s.window("^Clip Speed$", 10)
    s.settle()  # the dialog laid out and taking keys
    controls = b.dialog_controls(s, "Clip Speed")
    fields = [c for c in controls if "Edit" in c["class"]]
    s.log("the dialog's fields: %s" % [(c["class"], c["x"], c["y"]) for c in fields])
    if len(fields) < 2:
        s.screen.key("Escape")
        raise Failed("the Clip Speed dialog shows %d fields" % len(fields))
    new = fields[1]  # under Duration now: the new duration
    region = lambda p: p.region(new["x"], new["y"], new["w"], new["h"], 1)
    shown = region(s.screen.grab())
    duration = s.screen.pixels(new)
    s.screen.key("alt+s", "ctrl+a")
    s.screen.type("50")
    s.screen.key("Tab")
    b.drawn(s, "the new duration shown", new, duration)
    typed = s.shoot("clip-speed-50-typed")
    changed = differing(shown, region(typed))
    s.log("the new duration's field: %d pixels changed" % changed)
    s.screen.key("Escape")
    s.gone("^Clip Speed$", 10)
    after = b.clip_lengths(b.save_by_menu(s))
    problems = []
    if changed < 4:
        problems.append("50 %% typed and Tab: the New duration shown did not change")
    if after != before:
        problems.append("Cancel changed the clips: %s, before %s" % (after, before))
    if problems:
        raise Failed("; ".join(problems))


STEPS = [transition_by_mouse, controls_beside_monitor, speed_shows_duration]
