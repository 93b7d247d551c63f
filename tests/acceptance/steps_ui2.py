"""Steps of a user who captures from a tape whose timecode jumps and from a
deck that runs up, and who opens a project again: a batch clip just after
the jump captured with what pre-roll the tape gives, Capture Now going on
through the deck's run-up with timecode breaks set to stop it, and the clip
list of a reopened project showing all its columns."""
import os
import re

import media
from xdesk import Failed, wait_until


def base():
    import steps  # the shared steps, loaded by the time a step runs
    return steps


def timecode(s, seconds, hours=1):
    separator = ";" if s.std.drop_frame else ":"
    return "%02d:00:%02d%s00" % (hours, seconds, separator)


def newest_capture_log(folder):
    logs = [os.path.join(folder, f) for f in os.listdir(folder)
            if re.match(r"Capture( \d+)?\.txt$", f)]
    if not logs:
        return None
    return open(max(logs, key=os.path.getmtime), "rb").read().decode("utf-8", "replace")


def dissolve_where_it_grows(s, spans, top):
    """A Cross Dissolve dropped on the first video track's cut where it can
    grow to both sides, for steps that lengthen one: where one of the clips'
    media ends at the cut the dissolve lands all on the other side of it,
    and a longer one finds no frames there. Each cut is tried in turn, the
    widest pair of clips first; a dissolve that lands off-centre is taken
    back with Ctrl+Z. The track's clips after the drop."""
    ui = __import__("steps_ui")
    b = base()
    scale = s.state.get("scale", 2.0)
    y = top + 6
    cuts = sorted(range(1, len(spans)), key=lambda i: -min(spans[i - 1][1] - spans[i - 1][0],
                                                          spans[i][1] - spans[i][0]))
    for i in cuts:
        cut = spans[i][0]
        b.drop_effect(s, 3, 1, (cut, top + 8))
        now, _ = b.clips_on(s, 0)
        # Where neither clip's media go on past the cut the drop is refused,
        # with a box saying so.
        try:
            span = wait_until("the dropped dissolve", lambda: s.dialogs() or ui.dissolve_span(
                s, s.screen.grab(), now, y), 5, alive=s.alive)
        except Failed:
            span = None
        if not isinstance(span, tuple) or s.dialogs():
            s.log("no dissolve on the cut at pixel %d: %s" % (cut, [w[1] for w in s.dialogs()]))
            s.dismiss_dialogs()
            continue
        s.log("the dissolve dropped on the cut at pixel %d: pixels %d-%d" % (cut, span[0], span[1]))
        if abs((span[0] + span[1]) / 2 - cut) <= scale + 2:
            return now
        s.focus_main()
        s.screen.key("ctrl+z")
        wait_until("the off-centre dissolve taken back", lambda: ui.dissolve_span(
            s, s.screen.grab(), now, y) is None, 5, alive=s.alive)
    raise Failed("no cut on the first video track takes a dissolve on both sides")


def batch_across_jump(s):
    """The simulated deck's tape holds a second recording whose timecode
    starts at 02:00:00 after blank tape. A batch list's clip from
    02:00:01 to 02:00:02, imported and batch captured: the deck cannot roll
    its whole pre-roll before In, so it rolls from the first frame after the
    jump. The clip is captured (the second recording's frames from In,
    with the same handles after Out), and the capture log says the deck
    rolled fewer frames, no more than the second before In."""
    b = base()
    fps = s.std.fps
    mark_in, mark_out = timecode(s, 1, 2), timecode(s, 2, 2)
    path = os.path.join(s.documents, "Jumped.txt")
    with open(path, "wb") as f:
        f.write(b"Montaq\xaa Batch List 1.5\r\nProject Entries=1\r\nData\r\n" +
                ("Jumped\tTape 1\t%s\t%s\tVA1A2\tafter the jump\r\n" % (
                    mark_in, mark_out)).encode())
    before = b.work_files(s)
    b.project_menu(s, "f", "l")
    s.file_dialog("^(Open|Import Batch List)$", path)
    s.gone("^(Open|Import Batch List)$", 20)
    # The list's entry shown in the project window, or a box about it.
    s.screen.at_rest("the imported list drawn", s.frame_of("CTextListView"), alive=s.alive)
    s.shoot("jump-list-imported")
    if s.dialogs():
        s.log("after the import: %s" % [w[1] for w in s.dialogs()])
        s.dismiss_dialogs()
    b.save_by_menu(s)
    made = [m for m in b.batch_from_window(s, before, "jump-") if m.endswith(".mov")]
    if not made:
        raise Failed("the batch wrote no movie for the clip after the jump")
    movie = made[0]
    # The second recording's pictures count from 0 at 02:00:00, as the
    # first's do from 01:00:00.
    b.check_batch_range(s, movie, fps, 2 * fps)
    b.check_capture_log(s, movie, mark_in, mark_out, "Jumped")
    tags = (media.stream_info(movie, "data") or {}).get("tags", {})
    tags.update((media.probe(movie) or {}).get("format", {}).get("tags", {}))
    s.log("the movie's timecode: %s" % tags.get("timecode"))
    if tags.get("timecode") and not tags["timecode"].startswith("02:00:0"):
        raise Failed("the movie starts at the tape's %s, not just before %s" % (
            tags["timecode"], mark_in))
    text = newest_capture_log(os.path.dirname(movie)) or ""
    m = re.search(r"whole pre-roll \(the recording starts, or its timecode jumps, within it\): "
                  r"the deck rolled (\d+) frames", text)
    if not m:
        raise Failed("the capture log does not say the pre-roll was cut short: %r" % text[-400:])
    rolled = int(m.group(1))
    s.log("the deck rolled %d frames before In" % rolled)
    if not 0 < rolled <= fps + 5:
        raise Failed("the log says the deck rolled %d frames before In, where the recording "
                     "began %d frames before it" % (rolled, fps))


batch_across_jump.needs = ("save_as",)


def files_under(root):
    return {os.path.join(folder, f) for folder, _, files in os.walk(root) for f in files}


def capture_page(s):
    """Edit > Preferences..., its last tab (Capture): the dialog's
    controls."""
    b = base()
    b.project_menu(s, "e", "f")
    s.window("^Preferences$", 20)
    tabs = wait_until("the preferences' tabs", lambda: [
        e for e in s.views() if e["kind"] == "view" and e["class"].endswith("TabCtrl")], 10,
        alive=s.alive)
    bar = tabs[-1]
    shown = [(e["class"], e["x"], e["y"]) for e in b.dialog_controls(s, "Preferences")]
    s.screen.click(bar["x"] + bar["w"] - 12, bar["y"] + 10)
    # The last page's controls in place of the first's.
    return wait_until("the capture page", lambda: (lambda c: c if [
        (e["class"], e["x"], e["y"]) for e in c] != shown else None)(
        b.dialog_controls(s, "Preferences")), 10, alive=s.alive)


def stop_at_timecode_breaks(s):
    """The capture page's first list (Timecode break) set to its last
    choice (Discard the capture: a capture stops at a break), and OK."""
    combos = sorted([e for e in capture_page(s) if e["class"] == "CComboBox"],
                    key=lambda e: (e["y"], e["x"]))
    if not combos:
        raise Failed("the capture page shows no lists")
    s.screen.click(*base().centre(combos[0]))
    s.settle()  # its list open: the click taken
    s.screen.key("End", "Return")
    s.settle()  # the list closed on its last choice
    s.screen.at_rest("the list's choice drawn", combos[0], alive=s.alive)
    s.shoot("timecode-break-stop")
    s.screen.focus(s.window("^Preferences$")[0])
    s.screen.key("Return")
    s.gone("^Preferences$", 10)


def capture_now_run_up(s):
    """Timecode breaks set to stop a capture (Preferences, Capture: Discard
    the capture); the deck paused on a still picture; its play button and at
    once Capture Now, so that the capture starts while the deck still shows
    the still picture before the tape moves; Esc three seconds later. The
    run-up is no break: the capture goes on past it and is kept, the movie
    holds the still picture, then the tape's frames in order, each once."""
    b = base()
    fps = s.std.fps
    stop_at_timecode_breaks(s)
    before = b.work_files(s)
    ctl, buttons, fields = b.open_capture_window(s)
    # The tape named first: Capture Now then starts at once.
    b.name_tape(s, "Tape 1", "run-up-")
    first_row, _ = b.capture_rows(s)
    capture_now = first_row[0]
    name = [e for e in ctl if e["class"] == "CEdit"][0]
    s.screen.click(*b.centre(name))
    s.screen.key("ctrl+a")
    s.screen.type("RunUp")
    preview = ctl[0]
    play = (preview["x"] + preview["w"] * 57 // 192, preview["y"] + preview["h"] * 204 // 138)
    picture = s.need_view("PreviewWnd")
    # Played, then paused: the deck shows a still picture.
    still = s.screen.pixels(picture)
    s.screen.click(*play)
    s.screen.changed("the tape playing in the window", picture, still, 10, alive=s.alive)
    s.screen.click(*play)
    s.screen.at_rest("the deck paused on a still picture", picture, 10, alive=s.alive, still=0.5)
    s.shoot("run-up-paused")
    # Play and Capture Now one right after the other: the window takes the
    # click while the deck runs up.
    was = files_under(s.data)
    s.screen.xdo("mousemove", play[0], play[1], "click", 1,
                 "mousemove", *b.centre(capture_now), "click", 1)
    try:
        wait_until("the capture's file", lambda: files_under(s.data) - was, 5, step=0.1)
    except Failed:
        s.shoot("run-up-not-taken")
        s.screen.click(*play)
        b.close_capture_window(s, buttons)
        raise Failed("Capture Now clicked right after Play started no capture")
    # Three seconds of tape taken (a DV frame of 480 or 576 lines is 120000
    # or 144000 bytes), then Esc.
    frame_bytes = 144000 if fps == 25 else 120000
    wait_until("three seconds of tape captured", lambda: sum(
        os.path.getsize(f) for f in files_under(s.data) - was if os.path.exists(f)) >=
        3 * fps * frame_bytes, 20, step=0.2, alive=s.alive)
    s.screen.key("Escape")
    try:
        made = b.finish_capture(s, buttons, before, "run-up-")
    except Failed:
        # A box saying why the capture stopped, then the window itself.
        s.shoot("run-up-stopped")
        s.dismiss_dialogs()
        if s.screen.windows("^Capture$"):
            b.close_capture_window(s, buttons)
        raise
    movies = [m for m in made if m.endswith(".mov")]
    if not movies:
        raise Failed("Capture Now through the deck's run-up kept no movie: %s" % made)
    reads = media.read_pictures(movies[0])
    s.log("%s: %s" % (os.path.basename(movies[0]), b.compact(reads)))
    if not reads or any(r.kind != "frame" or r.letter != "T" for r in reads):
        raise Failed("the capture holds pictures that are not the tape's: %s" % b.compact(reads))
    still = 0
    while still + 1 < len(reads) and reads[still + 1].number == reads[0].number:
        still += 1
    s.log("the still picture %d more times before the tape moved" % still)
    moving = [r.number for r in reads[still:]]
    if still == 0:
        raise Failed("the capture began after the deck's run-up: no still picture before the "
                     "tape moved (%s)" % b.compact(reads))
    if len(reads) <= 10:
        raise Failed("the capture stopped after %d frames" % len(reads))
    if len(moving) < fps:
        raise Failed("the capture holds %d frames of the moving tape" % len(moving))
    # (The tape's source starts again at 0 after its last picture.)
    loop = media.LENGTHS["T"] * fps
    if any((later - earlier) % loop != 1 for earlier, later in zip(moving, moving[1:])):
        raise Failed("after the run-up the tape's frames are not each once in order: %s"
                     % b.compact(reads))


capture_now_run_up.needs = ("save_as",)


def clip_list_after_reopen(s):
    """Saved, quit and started again with the project: at once, its clip
    list shows the header of every column across its width, not the Name
    column's alone."""
    b = base()
    b.save_by_menu(s)
    b.project_menu(s, "f", "q")
    try:
        s.app.wait(30)
    except Exception:
        raise Failed("the program did not end within 30 s of File > Quit")
    s.start(s.project)
    wait_until("the project's windows", lambda: s.view("CTrackListView"), 120, alive=s.alive)
    view = wait_until("the clip list", lambda: s.view("CTextListView"), 20, alive=s.alive)
    s.screen.at_rest("the clip list drawn", view, alive=s.alive)
    picture = s.shoot("reopened-clip-list")
    y = view["y"] + 5
    xs = range(view["x"] + 300, view["x"] + view["w"] - 10, 4)
    white = sum(1 for x in xs if picture.pixel(x, y) == (255, 255, 255))
    s.log("the clip list %s: %d of %d header pixels right of the Name column are white" % (
        view, white, len(xs)))
    if white > len(xs) // 4:
        raise Failed("after the reopen the clip list's header is blank right of the Name "
                     "column (%d of %d pixels white)" % (white, len(xs)))


clip_list_after_reopen.needs = ("save_as",)


STEPS = [batch_across_jump, capture_now_run_up, clip_list_after_reopen]
