"""The session's steps, in order. Each is a function of the Session; the
list STEPS at the end gives their order, `needs` the earlier steps whose
result a step works on."""
import math
import os
import re
import subprocess
from collections import Counter
import time
from fractions import Fraction

import media
import timeline as timeline_mod
from session import MAIN_TITLE, START_SECONDS
from xdesk import Failed, Skipped, differing, wait_until
import steps_ui
import steps_ui2
import steps_trips
import steps_trips2

import steps_handles
import steps_channels
import steps_render_marked
import steps_batch_again
import steps_tape_name
import steps_windows
import steps_trim_roll


def needs(*names):
    def mark(step):
        step.needs = names
        return step
    return mark


def painted(picture, rect, what):
    """Fails when a rectangle of the screen shows one colour only."""
    colours = set(picture.region(rect["x"], rect["y"], rect["w"], rect["h"], 4))
    if len(colours) < 2:
        raise Failed("%s shows nothing (one colour over %dx%d)" % (what, rect["w"], rect["h"]))


# ---------------------------------------------------------------------------- start

def dialog_controls(s, title):
    """A dialog's controls in the order of its resource, with their
    rectangles, as the program lists them."""
    entries = s.views()
    tops = [i for i, e in enumerate(entries) if e["kind"] == "top" and e["title"] == title]
    if not tops:
        raise Failed("no %s dialog" % title)
    out = []
    for e in entries[tops[-1] + 1:]:
        if e["kind"] != "view":
            break
        out.append(e)
    return out


def listed_controls(s, title, least):
    """A dialog's controls once the program lists at least `least` of them
    (it lays a dialog out after its window shows)."""
    def listed():
        try:
            controls = dialog_controls(s, title)
        except Failed:
            return None
        return controls if len(controls) >= least else None
    return wait_until("the %s dialog's controls" % title, listed, 20, alive=s.alive)


def rect_of(w):
    """A window of Screen.windows as a rectangle."""
    return {"x": w[2], "y": w[3], "w": w[4], "h": w[5]}


def drawn(s, what, rect, before, seconds=10.0):
    """Waits until a rectangle shows other pixels than `before`; when it
    does not within the time, the step's own check says what is missing."""
    try:
        return s.screen.changed(what, rect, before, seconds, alive=s.alive)
    except Failed as e:
        s.log(str(e))
        return None


def centre(e):
    return e["x"] + e["w"] // 2, e["y"] + e["h"] // 2


PRESETS = sorted(["DV NTSC 48 kHz", "DV NTSC 32 kHz", "DV PAL 48 kHz", "DV PAL 32 kHz"])


def make_preset(s):
    """New Preset... in the New Project dialog: the session's standard,
    4:3, 32 kHz, lower field first."""
    s.screen.click(*centre(dialog_controls(s, "New Project")[4]))
    s.window("^New Preset$")
    c = listed_controls(s, "New Preset", 16)
    s.screen.click(*centre(c[1]))
    s.screen.key("ctrl+a")
    s.screen.type(s.std.preset)
    for index in (3 if s.std.name == "NTSC" else 4, 6, 9, 13):
        s.screen.click(*centre(c[index]))
    s.shoot("new-preset")
    s.screen.click(*centre(c[15]))
    s.gone("^New Preset$")


def start_with_preset(s):
    """The program starts with no project named; the New Project dialog
    offers the presets that ship with the program (by name); the one of the
    session's standard with 32 kHz sound is taken and the project's windows
    open, filling the main window."""
    s.start()
    s.window("^New Project$", START_SECONDS)
    presets = listed_controls(s, "New Project", 6)[1]
    s.screen.at_rest("the presets listed", presets, alive=s.alive)
    s.shoot("new-project-dialog")
    picture = s.screen.grab()
    listed = len(set(picture.region(presets["x"] + 2, presets["y"] + 2, presets["w"] - 4,
                                    min(presets["h"], 40), 1))) > 1
    problems = []
    if not listed:
        problems.append("the New Project dialog lists no preset")
        make_preset(s)
    s.screen.click(*centre(presets))
    s.screen.key("Home", *["Down"] * (PRESETS.index(s.std.preset) if listed else 0))
    s.shoot("preset-chosen")
    s.screen.click(*centre(dialog_controls(s, "New Project")[5]))
    s.gone("^New Project$", 10)
    wait_until("the project's windows", lambda: s.view("CTrackListView") and
               s.view("CMonitorView") and s.view("CProjectWindow"), 20, alive=s.alive)
    s.screen.at_rest("the project's windows drawn", alive=s.alive)
    picture = s.shoot("new-project")
    entries = s.views()
    frames = [e for e in entries if e["kind"] == "frame"]
    s.log("windows: %s" % [(e["title"], e["x"], e["y"], e["w"], e["h"]) for e in frames])
    for e in frames:
        painted(picture, e, "the window %r" % e["title"])
    main = [e for e in entries if e["kind"] == "top" and e["title"].endswith(MAIN_TITLE)][0]
    area = sum(e["w"] * e["h"] for e in frames)
    if area < main["w"] * main["h"] * 0.5:
        problems.append("the project's windows cover %d%% of the main window" %
                        (100 * area // (main["w"] * main["h"])))
    if s.arrange():
        s.shoot("arranged")
    s.usable = True
    if problems:
        raise Failed("; ".join(problems))


@needs("start_with_preset")
def save_as(s):
    """File > Save As... names the project; the file is an interchange file."""
    project_menu(s, "f", "a")
    s.file_dialog("^Save As$", s.project)
    wait_until("the saved project", lambda: os.path.exists(s.project) and
               os.path.getsize(s.project) > 0, 15, alive=s.alive)
    project = s.read_saved()
    s.log("the saved project: %s" % project.summary())
    s.shoot("saved-as")
    title = os.path.splitext(os.path.basename(s.project))[0]
    wait_until("the title naming the project", lambda: [
        w for w in s.screen.windows(title) if w[4] >= 400], 10, alive=s.alive)


# ---------------------------------------------------------------------------- import

def import_one(s, key, name):
    """File > Import Media..., the file's path typed into the dialog; the
    dialog stays open for the next file and is closed by Escape. The saved
    project then holds a master clip of the file."""
    before = s.read_project().names("master")
    project_menu(s, "f", "i")
    asked = s.file_dialog("^Import Media$", s.media[key])
    s.log("file named")
    # A still first asks how to place the picture and where its movie goes.
    if key == "still":
        try:
            still = s.window("^Import Still Image$", 10)
            s.shoot("import-still-dialog")
            s.screen.focus(still[0])
            s.screen.key("Return")
            asked = s.file_dialog("^Save the Picture as a Movie$",
                                  os.path.join(s.documents, "Card.mov"))
        except Failed as e:
            s.log("the still's dialogs: %s" % e)
    # The dialog stays open for the next file (comes back after a still's
    # dialogs), or a message comes first.
    s.settle()
    again = wait_until("the Import Media dialog or a message", lambda: [
        w for w in s.dialogs() if w[0] != asked or w[1] == "Import Media"], 30, alive=s.alive)
    s.shoot("import-" + key)
    s.log("answered by %s" % [w[1] for w in again])
    titles = [w[1] for w in again]
    if set(titles) != {"Import Media"}:
        s.dismiss_dialogs()
        raise Failed("importing %s answered with %s instead of taking it" % (name, titles))
    s.screen.focus(s.window("^Import Media$")[0])
    s.screen.key("Escape")
    s.gone("^Import Media$")
    s.log("dialog closed")
    after = save_by_menu(s).names("master")
    added = [n for n in after if n not in before]
    s.log("master clips added: %s" % added)
    if not added:
        raise Failed("no clip of %s in the saved project (masters: %s)" % (name, after))


def project_menu(s, *keys):
    """A command of the project's menus: the project window takes a click
    first, so that its menus are on the bar whichever window was active."""
    proj = s.need_view("CTextListView")
    s.screen.click(proj["x"] + proj["w"] - 30, proj["y"] + proj["h"] - 20)
    s.screen.key("alt+" + keys[0], *keys[1:])


def save_by_menu(s):
    """File > Save; a project with no changes (no star in the title) is
    left as it is."""
    before = os.stat(s.project).st_mtime_ns
    project_menu(s, "f", "s")
    try:
        wait_until("the project saved", lambda: os.stat(s.project).st_mtime_ns != before, 4,
                   alive=s.alive)
    except Failed:
        if any("*" in w[1] for w in s.screen.windows(".")):
            wait_until("the project saved", lambda: os.stat(s.project).st_mtime_ns != before,
                       10, alive=s.alive)
    return s.read_saved()


@needs("save_as")
def import_dv_stream(s):
    import_one(s, "stream", "the DV stream")


@needs("save_as")
def import_dv_movie(s):
    import_one(s, "movie", "the DV movie")


@needs("save_as")
def import_wave(s):
    import_one(s, "wave", "the WAVE file")


@needs("save_as")
def import_aiff(s):
    import_one(s, "aiff", "the AIFF file")


@needs("save_as")
def import_still(s):
    import_one(s, "still", "the still")


# ---------------------------------------------------------------------------- the timeline

def bin_rows(s):
    """The clip list's rows (their centres, top to bottom) found in its
    picture: bands of text, the first being the column titles."""
    view = s.need_view("CTextListView")
    picture = s.screen.grab()
    bands, start = [], None
    for y in range(view["y"], view["y"] + view["h"]):
        dark = sum(1 for p in picture.region(view["x"] + 4, y, 160, 1, 1) if sum(p) < 384)
        if dark and start is None:
            start = y
        elif not dark and start is not None:
            bands.append((start + y) // 2)
            start = None
    if len(bands) < 2:
        raise Failed("the clip list shows no clips")
    return view, bands[1:]


def track_rows(s, picture=None):
    """The tracks' rows in the track list, top to bottom (V1, V2, A1, ...):
    the runs of the empty track colour at its right end."""
    view = s.need_view("CTrackListView")
    picture = picture or s.screen.grab()
    # Another window (the effects window) may cover the right end: then a
    # column further left, past the clips, shows the rows.
    for x in range(view["x"] + view["w"] - 12, view["x"] + view["w"] // 3, -150):
        rows, start, colour = [], None, None
        for y in range(view["y"], view["y"] + view["h"]):
            c = picture.pixel(x, y)
            if start is None and c[0] == c[1] == c[2] and 190 < c[0] < 225:
                start, colour = y, c
            elif start is not None and c != colour:
                if y - start >= 8:
                    rows.append((start, y))
                start = None
        if rows:
            break
    view["free_x"] = x
    return view, rows


def runs(picture, y, x0, x1, background):
    """The spans of a row of pixels that differ from the track's colour,
    cut at the dark line that starts each clip."""
    out, start = [], None
    for x in range(x0, x1 + 1):
        c = picture.pixel(x, y) if x < x1 else background
        line = sum(c) < 250
        busy = not line and sum(abs(c[i] - background[i]) for i in range(3)) > 30
        if busy and start is None:
            start = x
        elif not busy and start is not None:
            out.append((start, x))
            start = None
    return out


def last_clip(spans):
    """The span of the clip after the last gap of the row: the runs after
    it (marks drawn over a clip cut its run); the last run when there is
    no gap."""
    i = len(spans) - 1
    while i > 0 and spans[i][0] <= spans[i - 1][1] + 1:
        i -= 1
    return (spans[i][0], spans[-1][1]) if i > 0 else spans[-1]


def clips_on(s, row_index):
    """The clip spans on a track (left, right) in screen pixels, read just
    below the clips' names (the lower half of V1 holds its effects)."""
    view, rows = track_rows(s)
    if len(rows) <= row_index:
        raise Failed("the track list shows %d tracks" % len(rows))
    picture = s.screen.grab()
    top, bottom = rows[row_index]
    y = top + min(13, bottom - top - 2)
    background = picture.pixel(view["free_x"], y)
    return [r for r in runs(picture, y, view["x"] + 2, view["free_x"] - 8, background)
            if r[1] - r[0] > 6], (top, bottom)


@needs("import_dv_stream", "import_dv_movie")
def drag_to_tracks(s):
    """The DV stream, then the DV movie and the still, dragged from the
    clip list onto the first video track one after the other."""
    # The clip list is sorted by name: every master clip the project holds.
    order = sorted(s.read_project().names("master"), key=str.lower)
    before = s.read_project().tags.get("ATTF", 0)
    for name in ("Numbers", "Bars", "Card"):
        view, rows = bin_rows(s)
        if order.index(name) >= len(rows):
            raise Failed("the clip list shows %d clips" % len(rows))
        spans, (top, bottom) = clips_on(s, 0)
        tracks = s.need_view("CTrackListView")
        x = spans[-1][1] + 4 if spans else tracks["x"] + 3
        s.screen.drag((view["x"] + 30, rows[order.index(name)]), (x, top + 6), steps=14)
        # The timeline shows the new clip once the drop has been placed (the
        # program monitor draws the programme's new frame meanwhile).
        try:
            wait_until("the clip %s on V1" % name, lambda: len(clips_on(s, 0)[0]) > len(spans),
                       8, step=0.25, alive=s.alive)
        except Failed:
            pass  # the count below says what the timeline shows
        s.log("after %s: V1 %s" % (name, clips_on(s, 0)[0]))
    s.shoot("clips-on-tracks")
    spans, _ = clips_on(s, 0)
    s.log("clips on V1: %s" % spans)
    after = save_by_menu(s)
    s.state["clips"] = spans
    placed = after.tags.get("ATTF", 0) - before
    s.log("clips placed in the saved project: %d (tags %s)" % (placed, after.tags))
    if len(spans) < 3 or placed < 3:
        raise Failed("three clips dragged, %d on screen and %d in the saved project" %
                     (len(spans), placed))
    # What the timeline holds now: the stream's frames, the movie's after
    # them, then the still, each with its sound; the timeline's scale (the
    # pixels of a frame) from the stream's clip.
    a, b = (media.LENGTHS[x] * s.std.fps for x in "AB")
    scale = Fraction(spans[1][0] - spans[0][0], a)
    card = round((spans[-1][1] + 1 - spans[2][0]) / scale)
    s.state["scale"] = scale
    timeline = timeline_mod.Timeline()
    timeline.video = [timeline_mod.Clip("A", 0, a), timeline_mod.Clip("B", a, b),
                      timeline_mod.Clip("card", a + b, card)]
    timeline.sound = [timeline_mod.Clip("A", 0, a), timeline_mod.Clip("B", a, b)]
    s.state["timeline"] = timeline
    s.log("%s pixels a frame; the timeline: %s" % (scale, timeline.video))
    if abs(spans[1][1] + 1 - spans[1][0] - b * scale) > 2:
        raise Failed("the movie's clip spans %d pixels for %d frames at %s pixels a frame" % (
            spans[1][1] + 1 - spans[1][0], b, scale))


def clip_lengths(project):
    return sorted(c.get("Length", 0) for c in project.sclips)


@needs("drag_to_tracks")
def trim_edge(s):
    """The second clip's right edge dragged left, then the first's: each
    clip is shorter on screen and in the saved project by the frames its
    edge moved, and the clips after it follow. (The first clip keeps
    frames past its end for the dissolve.)"""
    timeline = s.state["timeline"]
    cut = 20
    pixels = round(cut * s.state["scale"])
    problems = []
    for index in (1, 0):
        spans, (top, _) = clips_on(s, 0)
        before = s.read_project()
        edge = spans[index][1] - 1
        s.screen.drag((edge, top + 6), (edge - pixels, top + 6), steps=8)
        s.shoot("trimmed-%d" % (index + 1))
        after_spans, _ = clips_on(s, 0)
        s.log("V1 before %s, after %s" % (spans, after_spans))
        after = save_by_menu(s)
        shorter = list((Counter(clip_lengths(after)) - Counter(clip_lengths(before))).elements())
        s.log("clip lengths before %s, after %s" % (clip_lengths(before), clip_lengths(after)))
        if len(after_spans) < 2 or after_spans[index][1] - after_spans[index][0] > \
                spans[index][1] - spans[index][0] - pixels // 2:
            raise Failed("the clip is not shorter on screen: %s -> %s" % (spans, after_spans))
        # The timeline holds the trim as made on screen, whatever the
        # project says: the steps after this one check their files by it.
        clip = timeline.video[index]
        length = clip.length
        for track in (timeline.video, timeline.sound):
            track[index].length -= cut
            for later in track[index + 1:]:
                later.at -= cut
        s.usable = True
        s.log("the timeline: %s" % timeline.video)
        if not shorter:
            problems.append("no clip of the saved project changed its length")
        elif length - cut not in shorter:
            problems.append("the trim took %d frames on screen; the saved project has no clip "
                            "of %d (new lengths %s)" % (cut, length - cut, shorter))
    if problems:
        raise Failed("; ".join(problems))


@needs("trim_edge")
def slip(s):
    """The Slip tool (Timeline menu) dragged over the trimmed clip: its
    source frames move, its place and length stay; the display says by
    how many frames while the button is held and goes away at release."""
    spans, (top, _) = clips_on(s, 0)
    before = s.read_project()
    project_menu(s, "t", "l")
    mid = (spans[1][0] + spans[1][1]) // 2
    y = top + 6
    s.screen.move(mid, y)
    monitor = s.need_view("CMonitorView")
    at_rest = s.screen.pixels(monitor)
    s.screen.xdo("mousedown", 1)
    # The press is held a moment and the pointer moved in small steps, as a
    # hand drags: the pauses shape the gesture, they wait for nothing.
    time.sleep(0.2)
    # Right: the media moves later, into the frames the trim left over
    # (the clip starts at its media's first frame, so it cannot go earlier),
    # leaving frames before it for the dissolve.
    for i in range(1, 13):
        s.screen.move(mid + 3 * i, y)
        time.sleep(0.05)
    drawn(s, "the slip display over the monitor", monitor, at_rest)
    held = s.shoot("slipping")
    s.screen.xdo("mouseup", 1)
    drawn(s, "the slip display gone", monitor, s.screen.pixels(monitor, held))
    released = s.shoot("slipped")
    project_menu(s, "t", "s")
    after = save_by_menu(s)
    starts = [sorted(c.get("Start", 0) for c in p.sclips) for p in (before, after)]
    s.log("source starts before %s, after %s" % tuple(starts))
    moved = [n for n in starts[1] if n > 0 and n not in starts[0]]
    if not moved:
        raise Failed("the saved project has no clip whose source start moved")
    # The clip's picture and sound start that much later in the movie.
    timeline = s.state["timeline"]
    for track in (timeline.video, timeline.sound):
        track[1].first = moved[0]
    # The slip display is drawn over the monitor while the drag lasts.
    shown = differing(held.region(monitor["x"], monitor["y"], monitor["w"], monitor["h"], 3),
                      released.region(monitor["x"], monitor["y"], monitor["w"], monitor["h"], 3))
    s.log("monitor pixels differing between held and released: %d" % shown)
    if shown == 0:
        raise Failed("no slip display while the button was held, or it stayed after release")


@needs("drag_to_tracks")
def move_clip(s):
    """The last clip dragged right by its middle: a gap opens before it
    on screen, and the saved project holds the gap."""
    spans, (top, _) = clips_on(s, 0)
    before = s.read_project()
    last = spans[-1]
    mid = (last[0] + last[1]) // 2
    s.screen.drag((mid, top + 6), (mid + round(40 * s.state["scale"]), top + 6), steps=10)
    s.shoot("moved")
    after_spans, _ = clips_on(s, 0)
    s.log("V1 before %s, after %s" % (spans, after_spans))
    after = save_by_menu(s)
    if after_spans[-1][0] < last[0] + 60:
        raise Failed("the clip did not move right: %s -> %s" % (spans, after_spans))
    # A gap of the frames the clip moved opens before it.
    s.state["timeline"].video[2].at += 40
    if after.tags == before.tags and clip_lengths(after) == clip_lengths(before):
        raise Failed("the saved project did not change")


def effects_window(s):
    """The effects window, opened from the Window menu and placed beside
    the sequencer so that both show."""
    frame = s.frame_of("CEffectsWindow")
    if frame is None:
        seq = s.need_view("CTrackListView")
        s.screen.click(seq["x"] + seq["w"] - 40, seq["y"] + seq["h"] - 20)
        s.screen.key("alt+w", "e")
        wait_until("the effects window", lambda: s.frame_of("CEffectsWindow"), 10, alive=s.alive)
        s.place_frame("CEffectsWindow", 1250, 440, 667, 637)
    return s.need_view("CEffectsBinListView"), s.need_view("CPluginsListView")


def drop_effect(s, folder_row, effect_row, target):
    bins, plugins = effects_window(s)
    s.screen.click(bins["x"] + 60, bins["y"] + 10 + 20 * folder_row)
    s.settle()  # the folder's effects listed
    tracks = s.need_view("CTrackListView")
    before = s.screen.pixels(tracks)
    s.screen.drag((plugins["x"] + 40, plugins["y"] + 10 + 20 * effect_row), target, steps=16)
    drawn(s, "the dropped effect on the timeline", tracks, before)


@needs("drag_to_tracks")
def drop_dissolve(s):
    """Cross Dissolve (Standard Transitions) dropped on the cut between the
    first two clips: the transition shows there, across the cut, and is
    saved."""
    spans, (top, _) = clips_on(s, 0)
    before = s.read_project().tags.get("QTTX", 0)
    drop_effect(s, 3, 1, (spans[1][0], top + 8))
    picture = s.shoot("dissolve")
    after = save_by_menu(s).tags.get("QTTX", 0)
    if after != before + 1:
        raise Failed("the saved project holds %d transitions, %d before the drop" % (after, before))
    # The transition is drawn in its own colour, framed by dark lines, across
    # the cut: its span in frames (the timeline starts at the dark line
    # that starts the first clip).
    y = top + 6
    marked = [x for x in range(spans[0][0], spans[-1][1])
              if transition_colour(picture.pixel(x, y))]
    if not marked:
        raise Failed("no transition drawn on the first video track")
    left, right = marked[0], marked[-1] + 1
    while sum(picture.pixel(left - 1, y)) < 100:
        left -= 1
    while sum(picture.pixel(right, y)) < 100:
        right += 1
    scale, origin = s.state["scale"], spans[0][0] - 1
    at = round((left - origin) / scale)
    length = round((right - left) / scale)
    cut = s.state["timeline"].video[1].at
    s.log("the dissolve spans pixels %d-%d: frames %d+%d, the cut at %d" % (
        left, right, at, length, cut))
    if not at < cut < at + length:
        raise Failed("the dissolve (frames %d+%d) is not across the cut at %d" % (at, length, cut))
    s.state["timeline"].dissolves.append((at, length))


def transition_colour(c):
    return c[0] > 200 and c[1] > 200 and c[2] < 170


@needs("drag_to_tracks")
def drop_title(s):
    """Simple Title (Video Effects) dropped on the first video track's
    effect row over the second clip: the effect is saved."""
    spans, (top, bottom) = clips_on(s, 0)
    before = s.read_project().tags
    x = (spans[1][0] + spans[1][1]) // 2
    drop_effect(s, 0, 9, (x, bottom - 6))
    s.shoot("title")
    after = save_by_menu(s).tags
    added = sum(after.values()) - sum(before.values())
    s.log("objects before %s, after %s" % (before, after))
    if added <= 0:
        raise Failed("nothing was added to the saved project by the drop")


def effect_on_v1(s):
    """The widest effect on the first video track's effect row (the lower
    half of V1): its span in screen pixels and a y across its body (rows of
    the lower half are tried; marks drawn over an effect cut a row)."""
    view, rows = track_rows(s)
    if not rows:
        raise Failed("the track list shows no tracks")
    picture = s.screen.grab()
    top, bottom = rows[0]
    best = None
    for y in range(bottom - 3, (top + bottom) // 2, -1):
        background = picture.pixel(view["free_x"], y)
        merged = []
        for r in runs(picture, y, view["x"] + 2, view["free_x"] - 8, background):
            if r[0] < view["x"] + 10:
                continue  # the row's own edge
            if merged and r[0] - merged[-1][1] <= 3:
                merged[-1] = (merged[-1][0], r[1])
            else:
                merged.append(r)
        for r in merged:
            if best is None or r[1] - r[0] > best[0][1] - best[0][0]:
                best = (r, y)
    return best


@needs("drop_title")
def title_controls(s):
    """The title opened (double click on it) shows its pages on the
    controls window; its text is typed there. Then the title is made three
    seconds long (Timeline > Effect Length...), the time is put inside it
    (a click on the ruler over it), Timeline > Add Key Frames gives it key
    frames there and its Size is typed on the controls window: the text,
    the size and a key frame at that time are in the saved project."""
    text = "Hello from the desk"
    before = s.read_project()
    found = effect_on_v1(s)
    s.log("the effect on V1: %s" % (found,))
    if not found:
        raise Failed("the title is not on the first video track's effect row")
    (left, right), y = found
    s.screen.click((left + right) // 2, y, double=True)
    try:
        wid = s.window("^Controls$", 10)[0]
    except Failed:
        raise Failed("no Controls window came for the title")
    s.screen.xdo("windowsize", wid, 660, 600)
    s.screen.xdo("windowmove", wid, 1255, 460)
    s.screen.xdo("windowraise", wid)

    def placed():
        tops = [e for e in s.views() if e["kind"] == "top" and e["title"] == "Controls"]
        return tops[-1] if tops and tops[-1]["w"] >= 600 and tops[-1]["x"] >= 1200 else None
    window = wait_until("the Controls window placed and sized", placed, 10, alive=s.alive)
    s.screen.at_rest("the Controls window drawn", window, alive=s.alive)
    picture = s.shoot("controls")
    # The title's text shows in a dark box on the page: found by its colour.
    dark = [(x, y, picture.pixel(x, y)) for y in range(window["y"] + 20, window["y"] + 300, 2)
            for x in range(window["x"] + 20, window["x"] + window["w"] - 20, 2)
            if sum(picture.pixel(x, y)) < 200]
    if dark:
        colours = {}
        for _, _, c in dark:
            colours[c] = colours.get(c, 0) + 1
        box = max(colours, key=colours.get)
        dark = [(x, y) for x, y, c in dark if c == box]
    if len(dark) < 200:
        raise Failed("the Controls window shows no text field for the title")
    box_left, box_top = min(p[0] for p in dark), min(p[1] for p in dark)
    box_right, box_bottom = max(p[0] for p in dark), max(p[1] for p in dark)
    s.log("the title's text box: %d,%d to %d,%d" % (box_left, box_top, box_right, box_bottom))
    s.screen.click((box_left + box_right) // 2, (box_top + box_bottom) // 2)
    s.screen.key("ctrl+a")
    s.screen.type(text)
    save_by_menu(s)
    with open(s.project, "rb") as f:
        with_text = f.read()
    if text.encode() not in with_text and text.encode("utf-16-be") not in with_text:
        raise Failed("the title's text is not in the saved project")
    # The dropped title is a few frames long: a click on the ruler over it
    # would snap to its ends. Timeline > Effect Length... makes it three
    # seconds long first.
    s.screen.click((left + right) // 2, y)
    s.screen.key("alt+t")
    s.settle()  # the Timeline menu open
    s.screen.key("n")
    s.window("^Effect Length$", 10)
    listed_controls(s, "Effect Length", 3)
    s.screen.key("ctrl+a")
    s.screen.type("00:00:03:00")
    s.shoot("effect-length")
    s.screen.click(*centre(dialog_controls(s, "Effect Length")[2]))  # OK
    s.gone("^Effect Length$", 10)
    try:
        found = wait_until("the title made longer", lambda: (lambda f: f if f and f[0][1] - f[0][0] >= 60
                                                             else None)(effect_on_v1(s)),
                           10, alive=s.alive)
    except Failed:
        found = effect_on_v1(s)
    s.log("the effect on V1 made longer: %s" % (found,))
    if not found or found[0][1] - found[0][0] < 60:
        raise Failed("Effect Length did not make the title longer: %s" % (found,))
    (left, right), y = found
    # The time three quarters into the title (a click on the ruler over it,
    # away from every edit point), and Timeline > Add Key Frames: the size
    # typed then is the title's value at that key frame. The size's number
    # field sits under the text box's right end.
    ruler = s.need_view("CTimeRulerView")
    s.screen.click(left + 3 * (right - left) // 4, ruler["y"] + ruler["h"] // 2)
    s.settle()  # the time moved
    s.shoot("time-in-title")
    s.screen.key("alt+t")
    s.settle()  # the Timeline menu open
    s.shoot("add-key-frames")
    s.screen.key("a")
    s.settle()  # the key frames added
    s.screen.click(box_right - 22, box_bottom + 56, double=True)
    s.screen.key("ctrl+a")
    s.screen.type("72")
    s.screen.key("Return")
    s.settle()  # the size taken
    s.shoot("title-set")
    save_by_menu(s)
    with open(s.project, "rb") as f:
        with_size = f.read()
    after = s.read_project()
    s.log("key frame times before %s, after %s" % (sorted(before.key_times),
                                                   sorted(after.key_times)))
    if with_size == with_text:
        raise Failed("the Size typed on the Controls window did not change the saved project")
    added = [t for t in after.key_times if t > 0 and t not in before.key_times]
    if not added:
        raise Failed("no key frame was added inside the title (times %s)" %
                     sorted(after.key_times))


# ---------------------------------------------------------------------------- monitor

def program_picture(s):
    monitor = s.need_view("CMonitorView")
    pane = (monitor["w"] - 2) // 2
    return monitor, {"x": monitor["x"] + pane + 10, "y": monitor["y"] + 30,
                     "w": pane - 20, "h": monitor["h"] - 180}


def picture_at_rest(s, region, name):
    """The screen once a region of it has stopped changing."""
    last = [None]

    def same():
        now = s.screen.grab()
        found = last[0] is not None and differing(region(last[0]), region(now)) == 0
        last[0] = now
        return found
    wait_until("the program monitor's picture at rest", same, 30, step=0.4, alive=s.alive)
    return s.shoot(name)


def play_button(monitor):
    """The program monitor's Play button."""
    return (monitor["x"] + 2 * ((monitor["w"] - 2) // 2) - 195 + 38,
            monitor["y"] + monitor["h"] - 150 + 21 + 34)


@needs("drag_to_tracks")
def play_and_scrub(s):
    """The program monitor shows the programme at the sequencer's time: a
    picture before any play; play moves it on; a click on the ruler at two
    times shows two different pictures."""
    monitor, pic = program_picture(s)
    ruler = s.need_view("CTimeRulerView")
    spans = s.state["clips"]
    region = lambda p: p.region(pic["x"], pic["y"], pic["w"], pic["h"], 4)
    still = lambda name: picture_at_rest(s, region, name)

    s.screen.click(spans[0][0] + 20, ruler["y"] + ruler["h"] // 2)
    first = still("monitor-at-first-clip")
    problems = []
    if len(set(region(first))) < 8:
        problems.append("the program monitor is blank before play")
    s.screen.click(spans[1][0] + 20, ruler["y"] + ruler["h"] // 2)
    second = still("monitor-at-second-clip")
    if differing(region(first), region(second)) < len(region(first)) // 20:
        problems.append("the program monitor did not follow the ruler")
    play = play_button(monitor)
    s.screen.click(*play)
    # Played until the picture has moved on, then stopped.
    try:
        wait_until("the picture moving on in play", lambda: differing(
            region(second), region(s.screen.grab())) >= len(region(first)) // 20, 10,
            step=0.1, alive=s.alive)
    except Failed as e:
        s.log(str(e))
    s.screen.click(*play)
    playing = still("monitor-played")
    if differing(region(second), region(playing)) < len(region(first)) // 20:
        problems.append("play did not move the picture on")
    if problems:
        raise Failed("; ".join(problems))


# ---------------------------------------------------------------------------- output

def work_files(s):
    """The media files in the program's folder and the user's home."""
    found = []
    for root in (s.program, os.path.dirname(s.documents)):
        for folder, _, files in os.walk(root):
            found += [os.path.join(folder, f) for f in files
                      if f.lower().endswith((".mov", ".dv", ".wav", ".aif"))]
    return set(found)


@needs("drag_to_tracks")
def render(s):
    """Render > Render Both: a progress window shows while it works, and
    render files are written (in the user's data folder), each a run of
    the timeline's frames and sound, every one in its place."""
    before = work_files(s)
    already = [w[0] for w in s.dialogs()]
    project_menu(s, "r", "r")
    seen = []
    deadline = time.monotonic() + 300
    while time.monotonic() < deadline:
        s.alive("while rendering")
        wins = [w for w in s.dialogs() if w[0] not in already]
        if wins and not seen:
            seen = wins
            labelled = steps_trips2.size_has_label(s, wins[0])
            s.shoot("render-progress")
        if work_files(s) - before and not wins:
            break
        time.sleep(0.1)  # (a look every tenth of a second, as wait_until takes)
    s.shoot("rendered")
    made = sorted(work_files(s) - before)
    s.log("render files: %s; windows while rendering: %s" % (made, [w[1] for w in seen]))
    if not made:
        raise Failed("no render file was written")
    s.usable = True  # rendered, whatever the files hold
    if media.probe(made[0]) is None:
        raise Failed("ffprobe cannot read the render file %s" % made[0])
    problems = []
    if not made[0].startswith(os.path.join(s.data, "montaq")):
        problems.append("the render file went to %s, not the user's data folder" % made[0])
    if not seen:
        problems.append("no progress was shown while rendering")
    elif labelled is False:
        problems.append("the render box shows a size with no word of what it is")
    for path in made:
        problems += render_file_problems(s, path)
    if problems:
        raise Failed("; ".join(problems))


def render_file_problems(s, path):
    """A render file holds a run of the timeline: its pictures the
    timeline's from some frame on, and its sound the timeline's from the
    same frame."""
    timeline, name = s.state["timeline"], os.path.basename(path)
    if media.stream_info(path, "video") is not None:
        reads = media.read_pictures(path)
        s.log("%s: %s" % (name, compact(reads)))
        # Where the file starts: the frame of the timeline its first
        # picture belongs to, tried at every frame; the closest is told.
        best = None
        for first in range(0, max(1, timeline.length - len(reads) + 1)):
            problems = timeline_mod.check_pictures(reads, timeline, first, len(reads))
            if best is None or len(problems) < len(best[1]):
                best = (first, problems)
            if not problems:
                break
        first = best[0]
        problems = ["%s: %s" % (name, p) for p in picture_problems(s, path, timeline, first,
                                                                    len(reads))]
    else:
        first, problems = None, []
    if media.stream_info(path, "audio") is not None:
        samples, rate = media.read_sound(path)
        if first is None:
            s.log("%s: a sound render of %d samples at %d Hz" % (name, len(samples), rate))
        else:
            frames = len(samples) * s.std.rate / rate
            problems += ["%s: %s" % (name, p) for p in timeline_mod.check_sound(
                samples, rate, timeline, s.std, first, round(frames))]
    return problems


def inside(e, box):
    return (box["x"] <= e["x"] and e["x"] + e["w"] <= box["x"] + box["w"] and
            box["y"] <= e["y"] and e["y"] + e["h"] <= box["y"] + box["h"])


def export(s, kind, path):
    project_menu(s, "f", "m")
    try:
        dialog = s.window("^Export Movie$", 5)
    except Failed:
        s.shoot("export-menu")
        s.screen.key("Escape", "Escape")
        raise Failed("File > Export Movie... opened no dialog (the item is greyed)")
    # The kind list is the first list on the dialog's panel, inside the dialog.
    entries = s.views()
    tops = [e for e in entries if e["kind"] == "top" and e["title"] == "Export Movie"]
    combo = None
    for e in entries:
        if tops and e["kind"] == "view" and e["class"] == "CComboBox" and inside(e, tops[-1]):
            combo = e
            break
    if combo is None:
        raise Failed("the export dialog has no kind list")
    s.screen.click(combo["x"] + combo["w"] // 2, combo["y"] + combo["h"] // 2)
    # The open list finds the kind by its name as typed.
    s.screen.type(kind)
    s.screen.key("Return")
    s.screen.focus(dialog[0])
    s.screen.key("alt+n", "ctrl+a")
    s.screen.type(path)
    s.shoot("export-dialog-" + os.path.basename(path))
    s.screen.key("Return")
    wait_until("the exported file", lambda: os.path.exists(path) and not s.screen.windows(
        "Export|Exporting"), 300, alive=s.alive)
    s.settle()
    s.shoot("exported-" + os.path.basename(path))


def picture_problems(s, path, timeline, first=0, count=None, program=lambda reads: reads):
    """What is wrong with a file's pictures: not DV at the project's size
    and rate, frames not at their times, or not the timeline's frames
    (those of the reads `program` takes as the programme)."""
    std = s.std
    video = media.stream_info(path, "video")
    if video is None:
        return ["ffprobe finds no picture in %s" % os.path.basename(path)]
    problems = []
    if video["codec_name"] != "dvvideo" or (video["width"], video["height"]) != (
            std.width, std.height):
        problems.append("the picture is %s %sx%s, not %s DV %dx%d" % (
            video["codec_name"], video["width"], video["height"], std.name, std.width,
            std.height))
    # (29.97 may be written as 2997/100.)
    if abs(Fraction(video.get("r_frame_rate", "0/1")) - std.rate) > Fraction(1, 1000):
        problems.append("the picture runs at %s frames a second, not %s" % (
            video.get("r_frame_rate"), std.rate_text()))
    times = media.frame_times(path)
    late = [i for i, t in enumerate(times) if abs(t - times[0] - i / std.rate) > 0.25 / std.rate]
    if late:
        problems.append("frame %d shows at %.4f s, not %.4f s" % (
            late[0], times[late[0]] - times[0], float(late[0] / std.rate)))
    try:
        reads = media.read_pictures(path)
    except RuntimeError as e:
        return problems + [str(e)]
    s.log("%s: %d pictures: %s" % (os.path.basename(path), len(reads), compact(reads)))
    return problems + timeline_mod.check_pictures(program(reads), timeline, first, count)


def sound_problems(s, path, timeline, first=0, count=None):
    try:
        samples, rate = media.read_sound(path)
    except RuntimeError as e:
        return [str(e)]
    if samples is None:
        return ["no sound in %s" % os.path.basename(path)]
    s.log("%s: %d samples at %d Hz" % (os.path.basename(path), len(samples), rate))
    return timeline_mod.check_sound(samples, rate, timeline, s.std, first, count)


def compact(reads):
    """A file's frames as runs: A0-119 B0-79 ..."""
    out, run = [], None
    for r in reads:
        if run and r.kind == "frame" and run[0] == r.letter and run[2] + 1 == r.number:
            run[2] = r.number
            continue
        if run:
            out.append("%s%d-%d" % tuple(run) if run[1] != run[2] else "%s%d" % tuple(run[:2]))
            run = None
        if r.kind == "frame":
            run = [r.letter, r.number, r.number]
        elif out and out[-1].startswith(r.kind + "x"):
            out[-1] = "%sx%d" % (r.kind, int(out[-1].split("x")[-1]) + 1)
        else:
            out.append("%sx1" % r.kind)
    if run:
        out.append("%s%d-%d" % tuple(run) if run[1] != run[2] else "%s%d" % tuple(run[:2]))
    return " ".join(out)


def check_export(s, path, picture=True, sound=True):
    """An exported file holds the whole timeline: each picture and each
    sound frame where the timeline puts it."""
    timeline = s.state["timeline"]
    s.log("the timeline: video %s, sound %s, dissolves %s" % (
        timeline.video, timeline.sound, timeline.dissolves))
    problems = []
    if picture:
        problems += picture_problems(s, path, timeline)
    if sound:
        problems += sound_problems(s, path, timeline)
    if problems:
        raise Failed("; ".join(problems))


@needs("drag_to_tracks")
def export_movie(s):
    """File > Export Movie..., a movie: DV at the project's size and rate,
    every frame and sound of the timeline."""
    path = os.path.join(s.documents, "Programme.mov")
    export(s, "Movie to movie", path)
    check_export(s, path)


@needs("drag_to_tracks")
def export_dv_stream(s):
    """File > Export Movie..., a DV stream: every frame and its sound."""
    path = os.path.join(s.documents, "Programme.dv")
    export(s, "Movie to DV stream", path)
    info = media.probe(path)
    if info is None or info["format"]["format_name"] != "dv":
        raise Failed("ffprobe does not read a DV stream: %s" % info)
    check_export(s, path)


@needs("drag_to_tracks")
def export_wave(s):
    """File > Export Movie..., sound to WAVE: the timeline's sound at the
    project's rate, every tone and silence in its place."""
    path = os.path.join(s.documents, "Programme.wav")
    export(s, "Sound to WAVE", path)
    sound = media.soxi(path)
    if sound is None or sound["samples"] == 0:
        raise Failed("sox reads no sound in the exported WAVE: %s" % sound)
    s.log("WAVE: %s" % sound)
    check_export(s, path, picture=False)


@needs("drag_to_tracks")
def export_edl(s):
    """File > Export Edit Decision List..., CMX 3600 (the first format):
    the list has a title and one event for each clip of the video track."""
    path = os.path.join(s.documents, "Programme.edl")
    project_menu(s, "f", "e")
    dialog = s.window("^Export Edit Decision List$", 10)
    s.shoot("edl-dialog")
    s.screen.focus(dialog[0])
    s.screen.key("Return")
    s.file_dialog("^(Save|Export).*", path)
    wait_until("the list written", lambda: os.path.exists(path) and os.path.getsize(path) > 0,
               20, alive=s.alive)
    # Sources without a tape name get reels of their own, and the program
    # says which: the message is read and closed.
    try:
        box = s.window("^Montaq$", 5)
        s.shoot("edl-reels")
        s.screen.focus(box[0])
        s.screen.key("Return")
        s.gone("^Montaq$", 10)
    except Failed:
        pass
    with open(path, "rb") as f:
        text = f.read().decode("ascii", "replace")
    s.log(text[:1500])
    if not text.startswith("TITLE:"):
        raise Failed("the list does not start with its title line")
    problems = edl_problems(text, s.state["timeline"], s.std)
    if problems:
        raise Failed("; ".join(problems))


def timecode_frames(text, std, drop_frame=None):
    """A timecode as a frame count in the standard's mode (drop-frame for
    NTSC: two numbers left out each minute but every tenth), or in the mode
    given."""
    hh, mm, ss, ff = (int(x) for x in re.split("[:;.,]", text))
    frames = ((hh * 60 + mm) * 60 + ss) * std.fps + ff
    if std.drop_frame if drop_frame is None else drop_frame:
        minutes = hh * 60 + mm
        frames -= 2 * (minutes - minutes // 10)
    return frames


def edl_problems(text, timeline, std):
    """The list's events against the timeline: its frame-code mode (the
    header's FCM line) is the sequence's, and the record times are counted
    in it; an FCM line before an event may switch to its source tape's mode
    for the source times, as CMX 3600 readers expect. Each video event's
    record times fall on the timeline's edits (the clips' ends and the
    dissolves'), every clip starts an event (a clip a dissolve leads into
    starts with the dissolve's event, at the dissolve's start), the last
    ends where the timeline does, and a cut's source runs as long as its
    record."""
    problems = []
    modes = [m.strip() for m in re.findall(r"^FCM:(.*)$", text, re.M)]
    want = "DROP FRAME" if std.drop_frame else "NON-DROP FRAME"
    if not modes or modes[0] != want:
        problems.append("the list's frame code mode is %s, not %r" % (modes[:1], want))
    if any(m not in ("DROP FRAME", "NON-DROP FRAME") for m in modes):
        problems.append("the list has frame code modes %s" % modes)
    if not std.drop_frame and any(m != want for m in modes):
        problems.append("a PAL list's frame code modes are %s" % modes)
    stamp = r"(\d\d[:;.,]\d\d[:;.,]\d\d[:;.,]\d\d)"
    events = []
    source_drop = std.drop_frame
    for line in text.splitlines():
        fcm = re.match(r"^FCM:\s*(.*?)\s*$", line)
        if fcm:
            source_drop = fcm.group(1) == "DROP FRAME"
            continue
        m = re.match(r"^(\d{3,})\s+(\S+)\s+(\S+)\s+(C|D|W\d+|K\s*B?)\s*(\d*)\s+%s\s+%s\s+%s\s+%s"
                     % (stamp, stamp, stamp, stamp), line)
        if m and m.group(3).startswith("V"):
            src = [timecode_frames(m.group(i), std, source_drop) for i in (6, 7)]
            rec = [timecode_frames(m.group(i), std) for i in (8, 9)]
            events.append({"line": line.strip(), "kind": m.group(4), "src": src, "rec": rec})
    if not events:
        return problems + ["the list has no video events"]
    start = min(e["rec"][0] for e in events)
    edits = {0, timeline.length}
    for c in timeline.video:
        edits |= {c.at, c.end}
    for at, length in timeline.dissolves:
        edits |= {at, at + length}
    for e in events:
        rec_in, rec_out = e["rec"][0] - start, e["rec"][1] - start
        if rec_in not in edits or rec_out not in edits:
            problems.append("the event %r records from frame %d to %d; the timeline's edits "
                            "are at %s" % (e["line"], rec_in, rec_out, sorted(edits)))
        if e["kind"] == "C" and e["src"][1] - e["src"][0] != rec_out - rec_in:
            problems.append("the event %r takes %d source frames for %d" % (
                e["line"], e["src"][1] - e["src"][0], rec_out - rec_in))
    ins = {e["rec"][0] - start for e in events}
    led = {e["rec"][0] - start for e in events if e["kind"].startswith(("D", "W", "K"))}

    def recorded(c):
        if c.at in ins:
            return True
        return any(at < c.at < at + length and at in led for at, length in timeline.dissolves)

    missing = [c for c in timeline.video if not recorded(c)]
    if missing:
        problems.append("no event records the clips %s" % missing)
    last = max(e["rec"][1] for e in events) - start
    ends = max(c.end for c in timeline.video)
    if last != ends:
        problems.append("the last event ends at frame %d, the timeline's last clip at %d" % (
            last, ends))
    return problems


@needs("move_clip")
def edit_after_render(s):
    """After the render, the still dragged left into the gap before it, and
    the programme exported again as a DV stream: the new edit is there,
    every frame and sound where the timeline now puts it."""
    spans, (top, _) = clips_on(s, 0)
    last = last_clip(spans)
    mid = (last[0] + last[1]) // 2
    s.screen.drag((mid, top + 6), (mid - round(20 * s.state["scale"]), top + 6), steps=8)
    s.shoot("moved-after-render")
    after_spans, _ = clips_on(s, 0)
    s.log("V1 before %s, after %s" % (spans, after_spans))
    if last_clip(after_spans)[0] > last[0] - 30:
        raise Failed("the still did not move left: %s -> %s" % (spans, after_spans))
    s.state["timeline"].video[-1].at -= 20
    save_by_menu(s)
    path = os.path.join(s.documents, "Programme-edited.dv")
    export(s, "Movie to DV stream", path)
    check_export(s, path)


def open_capture_window(s):
    """File > Capture...: the window's controls, its buttons and its In,
    Out and Duration fields from the top."""
    project_menu(s, "f", "p")
    s.window("^Capture$", 20)

    def controls():
        entries = s.views()
        tops = [i for i, e in enumerate(entries) if e["kind"] == "top" and e["title"] == "Capture"]
        return [e for e in entries[tops[-1] + 1:] if e["kind"] == "view"] if tops else []
    try:
        ctl = wait_until("the capture window's controls", lambda: (lambda c: c if len(c) >= 20
                                                                   else None)(controls()),
                         10, alive=s.alive)
    except Failed:
        ctl = controls()
    s.log("capture window: %s" % [(e["class"], e["x"], e["y"], e["w"], e["h"]) for e in ctl])
    if len(ctl) < 20:
        raise Failed("the capture window shows %d controls" % len(ctl))
    buttons = [e for e in ctl if e["class"] == "CButton" and e["h"] < 40]
    fields = sorted({e["y"]: e for e in ctl if e["class"].endswith("TimeField")}.values(),
                    key=lambda e: e["y"])
    if len(fields) < 3:
        raise Failed("the capture window shows no In, Out and Duration fields")
    return ctl, buttons, fields


def close_capture_window(s, buttons):
    """Its Close button (the lowest, rightmost one), else Escape."""
    close = max(buttons, key=lambda e: (e["y"], e["x"]))
    s.screen.click(*centre(close))
    try:
        s.gone("^Capture$", 5)
    except Failed:
        s.screen.focus(s.window("^Capture$")[0])
        s.screen.key("Escape")
        s.gone("^Capture$", 5)


def finish_capture(s, buttons, before, prefix, named=True):
    """Names the captured clip when asked, waits for its file and closes the
    capture window; the work folder's new files."""
    if named and not answer(s, "^Name the Clip$", 60, prefix):
        s.log("no name asked")
    wait_until("the capture file", lambda: work_files(s) - before, 120, alive=s.alive)
    s.settle()
    s.shoot(prefix + "captured")
    close_capture_window(s, buttons)
    made = sorted(work_files(s) - before)
    s.log("capture files: %s" % made)
    if not made:
        raise Failed("no capture file was written")
    return made


@needs("save_as")
def capture(s):
    """File > Capture...: In and Out typed, Capture In to Out from the
    simulated deck; the captured clip joins the project and its file holds
    the frames between the marks."""
    before = work_files(s)
    masters = s.read_project().names("master")
    ctl, buttons, fields = open_capture_window(s)
    # The tape in the deck named first: a capture from a tape without a
    # name asks for it.
    name_tape(s, "Tape 1", "capture-")
    s.shoot("capture-window")

    def beside(field):
        row = [b for b in buttons if abs(b["y"] - field["y"]) < 8 and b["x"] > field["x"]]
        return min(row, key=lambda b: b["x"])

    mark_in, mark_out = beside(fields[0]), beside(fields[1])
    below = [b for b in buttons if b["y"] > fields[2]["y"] + fields[2]["h"]]
    first_row = sorted([b for b in below if abs(b["y"] - min(x["y"] for x in below)) < 8],
                       key=lambda b: b["x"])
    # Capture In to Out: the middle one of the row, under the Mark buttons.
    in_to_out = min(first_row, key=lambda b: abs(centre(b)[0] - centre(mark_in)[0]))
    s.log("Mark In at %s, Mark Out at %s, Capture In to Out at %s" % (
        centre(mark_in), centre(mark_out), centre(in_to_out)))
    preview = ctl[0]
    # The deck's transport sits under the picture: play is its second
    # button on the upper row.
    play = (preview["x"] + preview["w"] * 57 // 192, preview["y"] + preview["h"] * 204 // 138)
    name = [e for e in ctl if e["class"] == "CEdit"][0]
    s.screen.click(*centre(name))
    s.screen.key("ctrl+a")
    s.screen.type("Captured")
    still = s.screen.pixels(preview)
    s.screen.click(*play)
    drawn(s, "the deck's pictures in the capture window", preview, still)
    s.screen.click(*centre(mark_in))
    # The tape runs two seconds between the marks: the clip's length.
    time.sleep(2.0)
    s.screen.click(*centre(mark_out))
    s.screen.click(*play)
    s.settle()
    s.shoot("capture-marked")
    s.screen.click(*centre(in_to_out))
    # The deck winds to the In point, captures to the Out point and asks
    # for the clip's name.
    made = finish_capture(s, buttons, before, "")
    # (Marks clicked on a running deck: two seconds apart, more on a busy
    # machine.)
    check_tape_run(s, made[0], 45, 240)
    after = save_by_menu(s).names("master")
    if len(after) <= len(masters):
        raise Failed("the captured clip is not in the saved project")


def type_field(s, field, text):
    s.screen.click(*centre(field))
    s.screen.key("ctrl+a")
    s.screen.type(text)
    s.screen.key("Tab")


def answer(s, title, seconds=30.0, prefix=""):
    """Takes a dialog that may come by its default button; answers whether
    it came."""
    try:
        box = s.window(title, seconds)
    except Failed:
        return False
    s.shoot(prefix + title.strip("^$").replace(" ", "-").lower())
    s.screen.focus(box[0])
    s.screen.key("Return")
    s.gone(title, 20)
    return True


@needs("save_as")
def log_and_batch_capture(s):
    """File > Capture...: In and Out typed (two seconds and four seconds
    into the tape), Log Clip names the logged clip; Batch Capture... takes
    it from the simulated deck: the captured movie holds the tape's frames
    from In to just before Out, each once, with their sound."""
    before = work_files(s)
    ctl, buttons, fields = open_capture_window(s)
    below = [b for b in buttons if b["y"] > fields[2]["y"] + fields[2]["h"]]
    rows = sorted({b["y"] for b in below})
    first_row = sorted([b for b in below if abs(b["y"] - rows[0]) < 8], key=lambda b: b["x"])
    second_row = sorted([b for b in below if abs(b["y"] - rows[0]) >= 8 and
                         b["y"] < rows[0] + 40], key=lambda b: b["x"])
    if len(first_row) < 3 or len(second_row) < 2:
        raise Failed("the capture window's buttons are not as expected: %s" % below)
    try:
        made = log_and_batch(s, buttons, fields, first_row, second_row, before)
    except Failed:
        for _ in range(3):
            if not s.screen.windows("^Capture$"):
                break
            s.dismiss_dialogs()
            if s.screen.windows("^Capture$"):
                close_capture_window(s, buttons)
        raise
    # The batch captures the logged range with the preferences' handles,
    # as many frames before In as after Out.
    check_batch_range(s, made[0], 2 * s.std.fps, 4 * s.std.fps)
    separator = ";" if s.std.drop_frame else ":"
    check_capture_log(s, made[0], "01:00:02%s00" % separator, "01:00:04%s00" % separator)


def capture_rows(s):
    """The capture window's two rows of buttons under its fields, as it
    shows them now."""
    entries = s.views()
    tops = [i for i, e in enumerate(entries) if e["kind"] == "top" and e["title"] == "Capture"]
    if not tops:
        raise Failed("no capture window")
    ctl = []
    for e in entries[tops[-1] + 1:]:
        if e["kind"] != "view":
            break
        ctl.append(e)
    buttons = [e for e in ctl if e["class"] == "CButton" and e["h"] < 40]
    fields = sorted({e["y"]: e for e in ctl if e["class"].endswith("TimeField")}.values(),
                    key=lambda e: e["y"])
    below = [b for b in buttons if fields and b["y"] > fields[-1]["y"] + fields[-1]["h"]]
    rows = sorted({b["y"] for b in below})
    if not rows:
        raise Failed("the capture window shows no buttons under its fields")
    first_row = sorted([b for b in below if abs(b["y"] - rows[0]) < 8], key=lambda b: b["x"])
    second_row = sorted([b for b in below if 8 <= b["y"] - rows[0] < 40], key=lambda b: b["x"])
    if len(first_row) < 3 or len(second_row) < 2:
        raise Failed("the capture window's buttons are not as expected: %s" % below)
    return first_row, second_row


def new_tape(s, name, prefix="", seconds=10.0):
    """The Tape dialog, once it shows: New..., the name typed, OK; the
    tape made (or the project's tape of that name) is the one chosen."""
    s.window("^Tape$", seconds)
    tape = dialog_controls(s, "Tape")
    s.screen.click(*centre(tape[1]))  # New...
    s.window("^Tape Name$", 10)
    s.screen.key("ctrl+a")
    s.screen.type(name)
    s.screen.key("Return")
    s.gone("^Tape Name$", 10)
    s.settle()
    s.shoot(prefix + "tape")
    tape = dialog_controls(s, "Tape")
    s.screen.click(*centre(tape[4]))  # OK
    s.gone("^Tape$", 10)


def name_tape(s, name, prefix=""):
    """The capture window's Tape... (under Capture Now's row): the tape in
    the deck named before anything is captured from it."""
    _, second_row = capture_rows(s)
    s.screen.click(*centre(second_row[2]))
    new_tape(s, name, prefix)


def log_and_batch(s, buttons, fields, first_row, second_row, before):
    # The simulated deck's tape starts at one hour.
    separator = ";" if s.std.drop_frame else ":"
    type_field(s, fields[0], "01:00:02%s00" % separator)
    type_field(s, fields[1], "01:00:04%s00" % separator)
    s.shoot("log-marks")
    # (The window may have been moved since it opened: its buttons again.)
    first_row, second_row = capture_rows(s)
    s.screen.click(*centre(second_row[1]))  # Log Clip
    # A clip is logged from a named tape: the window asks for one first.
    try:
        new_tape(s, "Tape 1", "log-")
    except Failed as e:
        s.log("no tape asked for: %s" % e)
    answer(s, "^Name the Clip$", 15, "log-")
    s.shoot("logged")
    first_row, second_row = capture_rows(s)
    return batch_capture(s, first_row, buttons, before, "batch-")


@needs("save_as")
def print_to_tape(s):
    """File > Print to Tape... with the program monitor active: the
    simulated deck records the programme, every frame of the timeline in
    its place at the project's size."""
    route = menu_route("Print to (Tape|Video)")
    if route is None:
        raise Skipped("the program's menus have no print to tape command")
    # The command is greyed until the active monitor pane shows a movie:
    # the program monitor's picture takes a click first.
    monitor, pic = program_picture(s)
    s.screen.click(pic["x"] + pic["w"] // 2, pic["y"] + pic["h"] // 2)
    s.settle()  # the program pane active
    s.screen.key("alt+" + route[0], route[1])
    try:
        dialog = s.window("^Print to Tape$", 10)
    except Failed:
        s.shoot("print-to-tape-menu")
        s.screen.key("Escape", "Escape")
        raise Failed("File > Print to Tape... opened no dialog (the item is greyed)")
    s.settle()
    s.shoot("print-to-tape")
    # "Start the deck recording at its present place" is on as it comes;
    # Print is the default button.
    s.screen.focus(dialog[0])
    s.screen.key("Return")
    s.gone("^Print to Tape$", 20)
    timeline = s.state["timeline"]
    whole = timeline.length * s.std.width * s.std.height * 5 // 14  # 120000 / 144000 a frame
    last = [-1, time.monotonic()]

    def printed():
        """The recorded file once it holds the programme and stops growing."""
        size = os.path.getsize(s.recorded) if os.path.exists(s.recorded) else -1
        if size != last[0]:
            last[:] = [size, time.monotonic()]
            return False
        # (Shorter than the programme, it is judged once it has stood still a while.)
        still = time.monotonic() - last[1]
        return size > 0 and (still > 5 if size >= whole else still > 20)
    wait_until("the print to tape's end", printed, 300, step=1.0, alive=s.alive)
    s.shoot("print-to-tape-done")
    left = s.dialogs()
    if left:
        s.log("after the print: %s" % [w[1] for w in left])
        s.dismiss_dialogs()
    s.log("the deck recorded %d bytes for %d frames" % (last[0], timeline.length))
    start = timeline.picture(0)
    limit = 2 * s.std.fps
    lead = []

    def programme(reads):
        """The deck is set recording before the programme plays out, and
        the programme's last picture is held a moment after it: the tape
        takes some frames of the picture the program shows meanwhile (a
        count that varies with the machine's pace; 8 to 11 seen) before
        the timeline's first frame, and some after its end. The
        programme is taken from its first frame on, for the timeline's
        length; the lead-in may run up to two seconds."""
        at = next((i for i, r in enumerate(reads[:limit + 1])
                   if start[0] == "frame" and r.kind == "frame" and
                   (r.letter, r.number) == start[1:]), None)
        if at is None:
            lead.append("the timeline's first frame %s%d is not within the recording's first "
                        "%d frames" % (start[1], start[2], limit + 1))
            return reads
        lead.append(at)
        s.log("the programme starts after %d frames of lead-in; %d frames follow its end" % (
            at, max(0, len(reads) - at - timeline.length)))
        return reads[at:at + timeline.length]
    problems = picture_problems(s, s.recorded, timeline, program=programme)
    problems = [p for p in lead if isinstance(p, str)] + problems
    if problems:
        raise Failed("; ".join(problems))


def menu_route(pattern):
    """The keys (menu letter, item letter) of the main menu's item whose
    text matches, from the program's resource source; None when there is
    none."""
    source = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "resources",
                          "montaq.mrc")
    if not os.path.exists(source):
        return None
    menu, popup = None, None
    for line in open(source, encoding="utf-8", errors="replace"):
        line = line.strip()
        if line.startswith("MENU "):
            menu = line.split()[1]
        m = re.match(r'POPUP "([^"]*)"', line)
        if m:
            popup = m.group(1)
        m = re.match(r'ITEM \d+ "([^"]*)"', line)
        if menu == "129" and m and popup and re.search(pattern, m.group(1).replace("&", "")):
            keys = [t[t.index("&") + 1].lower() for t in (popup, m.group(1)) if "&" in t]
            if len(keys) == 2:
                return tuple(keys)
    return None


def check_capture_log(s, movie, mark_in, mark_out, clip=None):
    """The batch's capture log beside its movie (the newest Capture*.txt)
    has a row for the clip: tab-separated, its In and Out as the tape's
    timecodes, and that it was captured to the movie."""
    folder = os.path.dirname(movie)
    logs = [os.path.join(folder, f) for f in os.listdir(folder)
            if re.match(r"Capture( \d+)?\.txt$", f)]
    if not logs:
        raise Failed("the batch left no capture log beside %s" % os.path.basename(movie))
    log = max(logs, key=os.path.getmtime)
    text = open(log, "rb").read().decode("utf-8", "replace")
    s.log("capture log %s: %r" % (os.path.basename(log), text[-400:]))
    rows = [line.split("\t") for line in text.split("\r\n")]
    rows = [r for r in rows if len(r) == 4 and (clip is None or r[0].strip() == clip)]
    want = (mark_in, mark_out)
    mine = [r for r in rows if (r[1].strip(), r[2].strip()) == want]
    if not mine:
        raise Failed("the capture log has no row with In %s and Out %s: %s" % (
            mark_in, mark_out, [r[:3] for r in rows]))
    if "'%s'" % os.path.basename(movie) not in mine[-1][3]:
        raise Failed("the capture log's row does not name the movie %s: %s" % (
            os.path.basename(movie), mine[-1][3]))


def check_batch_range(s, path, mark_in, mark_out):
    """A batch capture of [mark_in, mark_out) holds the tape's frames of that
    range with as many frames before In as after Out."""

    def same_handles(reads):
        handles = mark_in - reads[0].number
        s.log("handles: %d frames" % handles)
        if handles < 0 or reads[-1].number != mark_out - 1 + handles:
            return ["the batch captured the tape's frames %d to %d for In %d and Out %d: not "
                    "the range with the same handles at both ends" % (
                        reads[0].number, reads[-1].number, mark_in, mark_out)]
        return []
    check_tape_run(s, path, mark_out - mark_in, mark_out - mark_in + 4 * s.std.fps,
                   same_handles)


def check_tape_run(s, path, least, most, range_problems=lambda reads: []):
    """A captured movie holds a run of the tape's frames in order, each
    once, between least and most of them (and the range range_problems
    asks for), with the tape's sound under them, each frame's tone and
    silence in its place."""
    reads = media.read_pictures(path)
    s.log("%s: %s" % (os.path.basename(path), compact(reads)))
    if not reads or reads[0].kind != "frame" or reads[0].letter != "T":
        raise Failed("the capture does not start with a frame of the tape: %s" % reads[:1])
    run = timeline_mod.Timeline()
    run.video.append(timeline_mod.Clip("T", 0, len(reads), reads[0].number))
    run.sound.append(timeline_mod.Clip("T", 0, len(reads), reads[0].number))
    problems = range_problems(reads) + picture_problems(s, path, run)
    if not least <= len(reads) <= most:
        problems.append("the capture holds %d frames, not %d to %d" % (len(reads), least, most))
    samples, rate = media.read_sound(path)
    if samples is None:
        problems.append("the capture has no sound")
    else:
        problems += timeline_mod.check_sound(samples, rate, run, s.std, sound_rate=rate)
    if problems:
        raise Failed("; ".join(problems))


# ---------------------------------------------------------------------------- keys and the end

@needs("drag_to_tracks")
def undo_redo_keys(s):
    """The last clip moved, then Ctrl+Z in the sequencer: it is back on
    screen and in the saved project. Moved again, Ctrl+Z and Ctrl+Shift+Z:
    the move is back. The same after the Edit menu was opened by Alt+E
    and closed with Escape. (The program keeps one undo step, which every
    other command, File > Save among them, empties.)"""
    start = save_by_menu(s).summary()
    spans, (top, _) = clips_on(s, 0)
    last = last_clip(spans)
    mid = (last[0] + last[1]) // 2

    def move_last():
        s.screen.drag((mid, top + 6), (mid + 60, top + 6), steps=8)
        moved, _ = clips_on(s, 0)
        if last_clip(moved)[0] < last[0] + 40:
            raise Failed("the clip did not move: %s -> %s" % (spans, moved))

    def keys(*names):
        before = clips_on(s, 0)[0]
        s.screen.key(*names)
        try:
            return wait_until("V1 changed by %s" % "+".join(names),
                              lambda: (lambda now: now if now != before else None)(
                                  clips_on(s, 0)[0]), 5, alive=s.alive)
        except Failed:
            return clips_on(s, 0)[0]

    move_last()
    undone = keys("ctrl+z")
    s.shoot("undone")
    s.log("V1 before %s, after Ctrl+Z %s" % (spans, undone))
    # (A selected clip is drawn a pixel or two narrower.)
    if len(undone) != len(spans) or any(abs(a - b) > 3 for u, v in zip(undone, spans)
                                        for a, b in zip(u, v)):
        raise Failed("Ctrl+Z did not put the clip back: %s -> %s" % (spans, undone))
    if save_by_menu(s).summary() != start:
        raise Failed("the project saved after Ctrl+Z differs from the one before the move")
    move_last()
    keys("ctrl+z")
    redone = keys("ctrl+shift+z")
    s.shoot("redone")
    s.log("V1 after Ctrl+Z and Ctrl+Shift+Z %s" % redone)
    if last_clip(redone)[0] < last[0] + 40:
        raise Failed("Ctrl+Shift+Z did not move the clip again: %s" % redone)
    if save_by_menu(s).summary() == start:
        raise Failed("the project saved after Ctrl+Shift+Z lacks the move")
    # The same keys after the Edit menu was opened by its Alt key and closed
    # with Escape (the menu bar keeps the keys then), on a move made afresh
    # (the save above emptied the undo step).
    spans, _ = clips_on(s, 0)
    last = last_clip(spans)
    mid = (last[0] + last[1]) // 2
    move_last()

    def after_menu(*names):
        s.screen.key("alt+e")
        time.sleep(0.5)
        s.screen.key("Escape")
        time.sleep(0.3)
        return keys(*names)

    undone = after_menu("ctrl+z")
    s.log("V1 before the move %s, after Alt+E, Escape, Ctrl+Z %s" % (spans, undone))
    if len(undone) != len(spans) or any(abs(a - b) > 3 for u, v in zip(undone, spans)
                                        for a, b in zip(u, v)):
        s.shoot("undo-after-menu")
        raise Failed("after Alt+E and Escape, Ctrl+Z did not put the clip back: %s -> %s"
                     % (spans, undone))
    redone = after_menu("ctrl+shift+z")
    s.screen.key("Escape")  # the menu bar gives the keys back
    s.shoot("redone-after-menu")
    s.log("V1 after Alt+E, Escape, Ctrl+Shift+Z %s" % redone)
    if last_clip(redone)[0] < last[0] + 40:
        raise Failed("after Alt+E and Escape, Ctrl+Shift+Z did not move the clip again: %s"
                     % redone)


@needs("save_as")
def save_quit_reopen(s):
    """Saved, quit from the File menu; started again with the project: it
    opens with its clips on the timeline as saved, drawn in the colours
    they had."""
    saved = save_by_menu(s).summary()
    colours = steps_trips2.clip_colours(s)
    project_menu(s, "f", "q")
    try:
        code = s.app.wait(30)
    except Exception:
        raise Failed("the program did not end within 30 s of File > Quit")
    if code != 0:
        raise Failed("the program ended with %d" % code)
    s.start(s.project)
    wait_until("the project's windows", lambda: s.view("CTrackListView"), START_SECONDS,
               alive=s.alive)
    s.screen.at_rest("the reopened project drawn", alive=s.alive)
    s.shoot("reopened")
    s.arrange()
    again = s.read_project().summary()
    if again != saved:
        raise Failed("the reopened project differs from the saved one")
    spans, _ = clips_on(s, 0)
    s.log("V1 after the reopen: %s" % spans)
    if len(spans) < len(s.state.get("clips", [])):
        raise Failed("the reopened timeline shows %d clips on V1" % len(spans))
    try:
        steps_trips2.same_clip_colours(s, colours)
    finally:
        project_menu(s, "f", "q")
        s.app.wait(30)


@needs("save_as")
def capture_recorded_stream(s):
    """Started again with MONTAQ_DV_BACKEND=replay: naming a recorded packet
    stream of the numbered tape (as the FireWire library's dump tool writes
    it): the capture preferences name it; File > Capture..., Capture Now
    until the stream ends; the captured movie's DV frames, copied out by
    ffmpeg, are a run of the tape's frames in order, byte for byte."""
    if s.app is not None and s.app.poll() is None:
        try:
            project_menu(s, "f", "q")
            s.app.wait(30)
        except Exception:
            s.stop()
    tape = s.media["tape"]
    stream = media.iso_dump(tape, os.path.join(s.folder, "deck.dump"), s.std)
    source = open(tape, "rb").read()
    size = s.std.frame_bytes
    index = {source[i:i + size]: i // size for i in range(0, len(source) - size + 1, size)}
    env = s.env
    s.env = dict(env, MONTAQ_DV_BACKEND="replay:" + stream)
    try:
        s.start(s.project)
    finally:
        s.env = env
    wait_until("the project's windows", lambda: s.view("CTrackListView"), START_SECONDS,
               alive=s.alive)
    s.screen.at_rest("the project's windows drawn", alive=s.alive)

    # Edit > Preferences..., its last tab (Capture): the line naming what
    # serves the DV devices is as long as the file's name makes it.
    project_menu(s, "e", "f")
    s.window("^Preferences$", 20)
    try:
        tabs = wait_until("the preferences' tabs", lambda: [
            e for e in s.views() if e["kind"] == "view" and e["class"].endswith("TabCtrl")], 10,
            alive=s.alive)
    except Failed:
        raise Failed("the preferences show no tabs")
    bar = tabs[-1]
    s.screen.click(bar["x"] + bar["w"] - 12, bar["y"] + 10)

    def wide_lines():
        return [e for e in s.views() if e["kind"] == "view" and e["class"].endswith("CStatic")
                and e["w"] > 300 and e["h"] < 30]
    try:
        lines = wait_until("the capture page's lines", wide_lines, 10, alive=s.alive)
        s.screen.at_rest("the capture page drawn", max(lines, key=lambda e: e["y"]),
                         alive=s.alive)
    except Failed:
        lines = []
    picture = s.shoot("preferences-dv-devices")
    s.log("wide one-line texts: %s" % [(e["x"], e["y"], e["w"], e["h"]) for e in lines])
    if not lines:
        raise Failed("the capture page shows no DV devices line")
    line = max(lines, key=lambda e: e["y"])
    background = picture.pixel(line["x"] + line["w"] - 2, line["y"] + line["h"] // 2)
    inked = [x for x in range(line["x"], line["x"] + line["w"])
             if any(picture.pixel(x, y) != background for y in range(line["y"], line["y"] + line["h"]))]
    width = (inked[-1] - inked[0]) if inked else 0
    s.log("the DV devices line's text spans %d px" % width)
    # "DV devices: the simulated deck" (30 letters) spans about 150 px; the
    # line naming deck.dump (49 letters) about 245.
    if width < 210:
        raise Failed("the DV devices line (%d px) does not name the recorded stream" % width)
    s.screen.focus(s.window("^Preferences$")[0])
    s.screen.key("Escape")
    s.gone("^Preferences$", 10)

    before = work_files(s)
    ctl, buttons, fields = open_capture_window(s)
    below = [b for b in buttons if b["y"] > fields[2]["y"] + fields[2]["h"]]
    first_row = sorted([b for b in below if abs(b["y"] - min(x["y"] for x in below)) < 8],
                       key=lambda b: b["x"])
    capture_now = first_row[0]
    name_tape(s, "Tape 1", "replay-")
    name = [e for e in ctl if e["class"] == "CEdit"][0]
    s.screen.click(*centre(name))
    s.screen.key("ctrl+a")
    s.screen.type("Replayed")
    # Capture Now waits for the deck to play: its play button, as in the
    # capture step.
    preview = ctl[0]
    still = s.screen.pixels(preview)
    s.screen.click(preview["x"] + preview["w"] * 57 // 192, preview["y"] + preview["h"] * 204 // 138)
    drawn(s, "the replayed stream's pictures in the capture window", preview, still)
    s.shoot("replay-capture-window")
    s.screen.click(*centre(capture_now))
    # The capture runs until the stream ends (no frame comes for a while).
    made = finish_capture(s, buttons, before, "replay-")
    frames = media.dv_frames_of(made[0], os.path.join(s.folder, "captured.dv"), s.std)
    numbers = [index.get(f, -1) for f in frames]
    s.log("captured %d frames: tape frames %s .. %s" % (
        len(frames), numbers[:1], numbers[-1:]))
    if len(frames) < 30:
        raise Failed("the capture holds %d frames of a %d-frame stream" % (len(frames), len(index)))
    if -1 in numbers:
        raise Failed("captured frame %d is none of the tape's" % numbers.index(-1))
    if numbers != list(range(numbers[0], numbers[0] + len(numbers))):
        raise Failed("the captured frames are not a run of the tape's: %s" % numbers)
    if "Replayed" not in save_by_menu(s).names("master"):
        raise Failed("the captured clip is not in the saved project")
    project_menu(s, "f", "q")
    try:
        s.app.wait(30)
    except Exception:
        raise Failed("the program did not end within 30 s of File > Quit")


# ---------------------------------------------------------------------------- a second project

# The steps from here on work on a project of their own, made afresh by a
# user who never ran the program (a new home folder): two clips in a row on
# the first video track, no render, no transition, so that what each step
# changes is all that differs in its files.

def drop_clips(s, names, order=None):
    """The clip list's clips of these names dragged one after the other to
    the end of the first video track; the spans of V1's clips. `order` names
    the clips the list shows, top to bottom (the project's, by name, unless
    given)."""
    order = order or sorted(s.read_project().names("master"), key=str.lower)
    for name in names:
        view, rows = bin_rows(s)
        if name not in order or order.index(name) >= len(rows):
            raise Failed("the clip list shows no %s (%d rows, masters %s)" % (name, len(rows), order))
        spans, (top, _) = clips_on(s, 0)
        tracks = s.need_view("CTrackListView")
        x = spans[-1][1] + 4 if spans else tracks["x"] + 3
        s.screen.drag((view["x"] + 30, rows[order.index(name)]), (x, top + 6), steps=14)
        wait_until("the clip %s on V1" % name, lambda: len(clips_on(s, 0)[0]) > len(spans), 10,
                   step=0.25, alive=s.alive)
    return clips_on(s, 0)[0]


def second_project(s):
    """The program started again from a new home folder: a new project of
    the session's preset, saved as Second, the DV stream and the DV movie
    imported and dragged onto the first video track one after the other;
    its sound exported to WAVE holds each clip's tone where it plays."""
    s.stop()
    s.fresh_home("second")
    s.project = os.path.join(s.documents, "Second.mtq")
    s.state = {}
    start_with_preset(s)
    save_as(s)
    import_one(s, "stream", "the DV stream")
    import_one(s, "movie", "the DV movie")
    spans = drop_clips(s, ("Numbers", "Bars"))
    s.shoot("second-project")
    s.log("V1: %s" % spans)
    if len(spans) != 2:
        raise Failed("two clips dragged, %d on V1" % len(spans))
    a, b = (media.LENGTHS[x] * s.std.fps for x in "AB")
    s.state["scale"] = Fraction(spans[1][0] - spans[0][0], a)
    timeline = timeline_mod.Timeline()
    timeline.video = [timeline_mod.Clip("A", 0, a), timeline_mod.Clip("B", a, b)]
    timeline.sound = [timeline_mod.Clip("A", 0, a), timeline_mod.Clip("B", a, b)]
    s.state["timeline"] = timeline
    save_by_menu(s)
    # The stream's sound is at 48 kHz, the movie's at 32 kHz, and no render
    # stands for them here: each clip's tone at its own pitch over the whole
    # of its stretch.
    path = os.path.join(s.documents, "Second.wav")
    export(s, "Sound to WAVE", path)
    check_export(s, path, picture=False)


def main_menu_bar(s):
    """The main window's menu bar: the strip at the top of its client area
    above the first child (the workspace's top)."""
    main = s.main_window()
    frames = [e for e in s.views() if e["kind"] == "frame"]
    top = min([f["y"] for f in frames] + [main[3] + 30])
    return {"x": main[2], "y": main[3], "w": main[4], "h": max(18, top - main[3])}


def overlaps(a, b):
    return a["x"] < b["x"] + b["w"] and b["x"] < a["x"] + a["w"] and \
        a["y"] < b["y"] + b["h"] and b["y"] < a["y"] + a["h"]


@needs("second_project")
def controls_placement(s):
    """Window > Controls, the first time in a new home: the Controls window
    opens inside the screen and not over the main window's menu bar (a
    click on File still reaches the menu)."""
    bar = main_menu_bar(s)
    s.menu("w", "c")
    wins = s.window("^Controls$", 15)
    s.screen.at_rest("the Controls window drawn", rect_of(wins), alive=s.alive)
    s.shoot("controls-opened")
    ctl = {"x": wins[2], "y": wins[3], "w": wins[4], "h": wins[5]}
    s.log("the menu bar %s; the Controls window %s" % (bar, ctl))
    problems = []
    if overlaps(ctl, bar):
        problems.append("the Controls window (%d,%d %dx%d) lies over the main window's menu bar "
                        "(y %d to %d)" % (ctl["x"], ctl["y"], ctl["w"], ctl["h"], bar["y"],
                                          bar["y"] + bar["h"]))
    if ctl["x"] < 0 or ctl["y"] < 0 or ctl["x"] + ctl["w"] > 1920 or ctl["y"] + ctl["h"] > 1080:
        problems.append("the Controls window (%d,%d %dx%d) is not inside the screen" % (
            ctl["x"], ctl["y"], ctl["w"], ctl["h"]))
    # Out of the way of the next steps, where the title step puts it.
    s.screen.xdo("windowsize", wins[0], 660, 600)
    s.screen.xdo("windowmove", wins[0], 1255, 460)
    if problems:
        raise Failed("; ".join(problems))


def export_checked(s, kind, path):
    """File > Export Movie... of a kind to a path; a question the program
    asks first (the programme holds what is not rendered) is taken by its
    default button. Waits until the file is written and stops growing."""
    dialog = export_dialog(s, kind, path)
    s.screen.focus(dialog[0])
    s.screen.key("alt+n", "ctrl+a")
    s.screen.type(path)
    s.screen.key("Return")
    wait_written(s, path)


def export_dialog(s, kind, path):
    """File > Export Movie... with a kind chosen: the dialog's window."""
    project_menu(s, "f", "m")

    def dialog_or_question():
        for w in s.dialogs():
            if w[1] == "Export Movie":
                return w
            if w[1] == "Montaq":
                # The programme holds what an export leaves out: written
                # without it (Yes).
                s.shoot("export-asked-" + os.path.basename(path))
                s.log("asked first: %s" % w[1])
                s.screen.focus(w[0])
                s.screen.key("alt+y")
        return None
    dialog = wait_until("the Export Movie dialog", dialog_or_question, 20, step=0.3,
                        alive=s.alive)
    entries = s.views()
    tops = [e for e in entries if e["kind"] == "top" and e["title"] == "Export Movie"]
    combo = next((e for e in entries if tops and e["kind"] == "view" and
                  e["class"] == "CComboBox" and inside(e, tops[-1])), None)
    if combo is None:
        raise Failed("the export dialog has no kind list")
    s.screen.click(*centre(combo))
    s.screen.type(kind)
    s.screen.key("Return")
    return dialog


def wait_written(s, path):
    """Waits until an export's file is written and stops growing; a question
    asked meanwhile is taken by its default button."""
    last = [-1, time.monotonic()]

    def written():
        for w in s.dialogs():
            if w[1] in ("Montaq", "Corvantis Montaq") or w[1].startswith("Replace"):
                s.shoot("export-asked-" + os.path.basename(path))
                s.log("asked: %s" % w[1])
                s.screen.focus(w[0])
                s.screen.key("Return")
                return False
        size = os.path.getsize(path) if os.path.exists(path) else -1
        if size != last[0]:
            last[:] = [size, time.monotonic()]
            return False
        return size > 0 and time.monotonic() - last[1] > 1.0 and \
            not s.screen.windows("^(Export|Exporting)")
    wait_until("the exported file", written, 240, step=0.3, alive=s.alive)
    s.shoot("exported-" + os.path.basename(path))


def select_clip(s, index):
    """A click on a clip of the first video track (its upper half)."""
    spans, (top, _) = clips_on(s, 0)
    if len(spans) <= index:
        raise Failed("V1 shows %d clips" % len(spans))
    # A click on the empty track past the clips first: after a dialog the
    # first click may only bring the timeline back, and none is selected.
    s.screen.click(spans[-1][1] + 60, top + 6)
    s.settle()
    s.screen.click((spans[index][0] + spans[index][1]) // 2, top + 6)
    s.settle()  # the clip selected
    return spans


def clip_speed(s, index, speed=None, reverse=False):
    """Timeline > Clip Speed... for a clip of V1: the speed typed, Reverse
    ticked, OK."""
    select_clip(s, index)
    s.menu("t", "p")
    s.window("^Clip Speed$", 10)
    s.settle()  # the dialog takes keys
    if speed is not None:
        s.screen.key("alt+s", "ctrl+a")
        s.screen.type(str(speed))
        s.screen.key("Tab")
    if reverse:
        s.screen.key("alt+r")
    s.shoot("clip-speed-%d" % index)
    s.screen.key("Return")
    s.gone("^Clip Speed$", 10)
    s.settle()  # the speed applied


@needs("second_project")
def speed_and_reverse(s):
    """Timeline > Clip Speed... for the first clip: 200 % and Reverse; the
    second clip follows it. A DV stream export holds every second frame of
    the first clip from its last to its first, each once, then the second
    clip."""
    timeline = s.state["timeline"]
    clip_speed(s, 0, speed=200, reverse=True)
    s.shoot("speed-changed")
    spans = clips_on(s, 0)[0]
    s.log("V1: %s" % spans)
    a = timeline.video[0].length
    for track in (timeline.video, timeline.sound):
        track[0].first, track[0].speed, track[0].length = a - 1, Fraction(-2), a // 2
        track[1].at = a // 2
    save_by_menu(s)
    path = os.path.join(s.documents, "Speed.dv")
    export_checked(s, "Movie to DV stream", path)
    problems = picture_problems(s, path, timeline)
    if problems:
        raise Failed("; ".join(problems))


def monitor_panes(s):
    """The monitor's geometry as it draws itself: each pane's width and
    picture height (its controls take the 150 pixels under the picture),
    from the view's corner."""
    m = s.need_view("CMonitorView")
    return m, (m["w"] - 2) // 2, m["h"] - 150


def source_slider_x(m, w, frame, frames):
    """The x of the source pane's slider track at a frame of a clip."""
    return m["x"] + 6 + round((w - 12) * frame / max(1, frames - 1))


def overwrite(timeline, clip):
    """The model of an overwrite edit: the clip laid on both tracks, the
    clips under it cut around it."""
    for track in (timeline.video, timeline.sound):
        pieces = []
        for c in track:
            if c.end <= clip.at or c.at >= clip.end:
                pieces.append(c)
                continue
            if c.at < clip.at:
                pieces.append(timeline_mod.Clip(c.letter, c.at, clip.at - c.at, c.first, c.speed))
            if c.end > clip.end:
                pieces.append(timeline_mod.Clip(c.letter, clip.end, c.end - clip.end,
                                                c.source_frame(clip.end), c.speed))
        pieces.append(timeline_mod.Clip(clip.letter, clip.at, clip.length, clip.first, clip.speed))
        track[:] = sorted(pieces, key=lambda c: c.at)


@needs("speed_and_reverse")
def three_point_edit(s):
    """The first source opened in the source monitor (the clip list's
    right-click menu), In and Out marked there (its slider, then its
    right-click menu), In marked on the timeline (the ruler, then the
    program monitor's right-click menu), Timeline > Edit from Source
    (Three Marks): with the programme's marks cleared, an export holds
    the source's frames from In to Out laid over the programme from its
    In, and the rest as it was."""
    timeline = s.state["timeline"]
    order = sorted(s.read_project().names("master"), key=str.lower)
    view, rows = bin_rows(s)
    s.screen.click(view["x"] + 30, rows[order.index("Numbers")], button=3)
    s.settle()  # the clip list's menu open
    monitor = s.need_view("CMonitorView")
    before = s.screen.pixels(monitor)
    s.screen.key("o")
    drawn(s, "the clip opened in the source monitor", monitor, before)
    s.screen.at_rest("the source monitor drawn", monitor, alive=s.alive)
    m, w, h = monitor_panes(s)
    frames = media.LENGTHS["A"] * s.std.fps
    slider_y = m["y"] + 21 + h + 14
    want_in, want_out = 30, 59
    for frame, key in ((want_in, "i"), (want_out, "o")):
        s.screen.click(source_slider_x(m, w, frame, frames), slider_y)
        s.settle()  # the source at the frame
        s.screen.click(m["x"] + w // 2, m["y"] + 21 + h // 2, button=3)
        s.settle()  # the source picture's menu open
        s.screen.key(key)
        s.settle()  # the mark set
    s.shoot("source-marked")
    # The timeline's In: inside the second clip, a second after the cut.
    spans, _ = clips_on(s, 0)
    origin, scale = spans[0][0] - 1, s.state["scale"]
    want_at = timeline.video[1].at + s.std.fps
    ruler = s.need_view("CTimeRulerView")
    s.screen.click(origin + round(want_at * scale) + 1, ruler["y"] + ruler["h"] // 2)
    s.settle()  # the time moved
    s.screen.click(m["x"] + w + w // 2, m["y"] + 21 + h // 2)
    s.settle()  # the program pane active
    s.screen.click(m["x"] + w + w // 2, m["y"] + 21 + h // 2, button=3)
    s.settle()  # the program picture's menu open
    s.screen.key("i")
    s.settle()  # the mark set
    s.shoot("program-marked")
    tracks = s.need_view("CTrackListView")
    before = s.screen.pixels(tracks)
    s.menu("t", "h")
    drawn(s, "the edit on the timeline", tracks, before)
    s.settle()
    s.shoot("three-point-edit")
    box = [d for d in s.dialogs()]
    if box:
        s.shoot("three-point-message")
        s.dismiss_dialogs()
        raise Failed("Edit from Source (Three Marks) answered %s" % [d[1] for d in box])
    # The programme's marks cleared (the program picture's right-click
    # menu): the export then holds the whole programme.
    s.screen.click(m["x"] + w + w // 2, m["y"] + 21 + h // 2, button=3)
    s.settle()  # the program picture's menu open
    s.screen.key("c")
    s.settle()  # the marks cleared
    save_by_menu(s)
    path = os.path.join(s.documents, "ThreePoint.dv")
    export_checked(s, "Movie to DV stream", path)
    reads = media.read_pictures(path)
    s.log("%s: %s" % (os.path.basename(path), compact(reads)))
    # Where the edit went and what it took, as the file shows (the marks
    # were put by the pointer, to a frame or two): the first run of the
    # source's frames rising one by one after the first clip.
    a = timeline.video[0].length
    at = next((i for i in range(a, len(reads)) if reads[i].kind == "frame" and
               reads[i].letter == "A"), None)
    if at is None:
        raise Failed("the export holds no frame of the first source after the first clip")
    first = reads[at].number
    length = 1
    while at + length < len(reads) and reads[at + length].kind == "frame" and \
            reads[at + length].letter == "A" and reads[at + length].number == first + length:
        length += 1
    s.log("the edit: A%d-%d at frame %d (marked about A%d-%d at %d)" % (
        first, first + length - 1, at, want_in, want_out, want_at))
    problems = []
    if abs(at - want_at) > 3 or abs(first - want_in) > 3 or \
            abs(length - (want_out - want_in + 1)) > 4:
        problems.append("the edit put A%d-%d at frame %d for the marks A%d-%d at %d" % (
            first, first + length - 1, at, want_in, want_out, want_at))
    overwrite(timeline, timeline_mod.Clip("A", at, length, first))
    problems += picture_problems(s, path, timeline)
    if problems:
        raise Failed("; ".join(problems))


def ripple(timeline, index, cut_start, cut_end):
    """The model of a trim that takes frames off one clip of both tracks
    and closes the gap: clip `index` loses `cut_start` frames at its start
    and `cut_end` at its end, and every clip after it moves up."""
    for track in (timeline.video, timeline.sound):
        clip = track[index]
        later = [c for c in track if c is not clip and c.at > clip.at]
        clip.first += cut_start * (1 if clip.speed > 0 else -1) * abs(clip.speed)
        clip.length -= cut_start + cut_end
        for c in later:
            c.at -= cut_start + cut_end


def trim_at(s, cut):
    """Trim mode at a cut of the programme (Monitor > Trim Previous Edit
    with the time half a second after it, out of reach of the ruler's snap
    to it); the monitor's panes."""
    # (In trim mode the move to an edit starts from the edit shown.)
    s.menu("m", "s")
    s.settle()  # trim mode left
    spans, _ = clips_on(s, 0)
    origin, scale = spans[0][0] - 1, s.state["scale"]
    ruler = s.need_view("CTimeRulerView")
    # (The first click may only bring the timeline forward.)
    for _ in range(2):
        s.screen.click(origin + round((cut + s.std.fps // 2) * scale) + 1,
                       ruler["y"] + ruler["h"] // 2)
        s.settle()  # the time moved
    s.menu("m", "r")
    s.settle()  # trim mode at the edit
    s.screen.at_rest("the trim panes drawn", s.need_view("CMonitorView"), alive=s.alive)
    return monitor_panes(s)


def trim_button(s, panes, dx, dy):
    """A trim button, placed from the bottom right corner of the outgoing
    picture."""
    m, w, h = panes
    s.screen.click(m["x"] + w + dx + 12, m["y"] + 21 + h + 37 + dy + 11)
    s.settle()  # the trim made


@needs("three_point_edit")
def trim_mode(s):
    """Monitor > Trim Previous Edit with the time inside the clip the
    three-point edit laid: trim mode at the cut before it. The outgoing
    side's button, then -10: the clip before the cut ends ten frames
    sooner and the rest follows it up; then the incoming side's button and
    its picture dragged to the right: the edit's clip starts later by the
    frames the drag took. A DV stream export after each shows the
    programme so, frame by frame. Monitor > Source and Program leaves trim
    mode."""
    timeline = s.state["timeline"]
    k = next(i for i, c in enumerate(timeline.video) if i > 0 and c.letter == "A")

    def trim_at_cut():
        return trim_at(s, timeline.video[k].at)
    before = s.read_project()
    m, w, h = trim_at_cut()

    def button(dx, dy):
        trim_button(s, (m, w, h), dx, dy)
    s.shoot("trim-mode")
    button(-35, 60)  # O: the outgoing side
    button(-46, 30)  # -10
    s.shoot("trimmed-by-buttons")
    after = save_by_menu(s)
    s.log("clip lengths before %s, after the buttons %s" % (clip_lengths(before),
                                                            clip_lengths(after)))
    problems = []
    ripple(timeline, k - 1, 0, 10)
    path = os.path.join(s.documents, "TrimButtons.dv")
    export_checked(s, "Movie to DV stream", path)
    problems += ["after -10: " + p for p in picture_problems(s, path, timeline)]
    # The incoming side, its picture dragged to the right by a sixteenth of
    # its width: the edit's clip's length in the saved project tells by
    # how many frames.
    m, w, h = trim_at_cut()
    button(11, 60)  # I
    y = m["y"] + 21 + h // 2
    s.screen.drag((m["x"] + w + w // 4, y), (m["x"] + w + w // 4 + w // 16, y), steps=6)
    s.shoot("trimmed-by-drag")
    dragged = save_by_menu(s)
    s.log("clip lengths after the drag %s" % clip_lengths(dragged))
    gone = Counter(clip_lengths(after)) - Counter(clip_lengths(dragged))
    came = Counter(clip_lengths(dragged)) - Counter(clip_lengths(after))
    second = timeline.video[k].length
    if sorted(gone.elements()) != [second, second] or len(set(came.elements())) != 1:
        problems.append("the drag on the incoming picture did not shorten the edit's clip "
                        "(%d frames) on both tracks: lengths gone %s, new %s" % (
                            second, sorted(gone.elements()), sorted(came.elements())))
    else:
        taken = second - next(iter(came.elements()))
        s.log("the drag took %d frames off the start of the edit's clip" % taken)
        ripple(timeline, k, taken, 0)
        path = os.path.join(s.documents, "TrimDrag.dv")
        export_checked(s, "Movie to DV stream", path)
        problems += ["after the drag: " + p for p in picture_problems(s, path, timeline)]
    s.menu("m", "s")
    s.settle()  # trim mode left
    s.shoot("trim-mode-left")
    if problems:
        raise Failed("; ".join(problems))


@needs("trim_mode")
def trim_reversed_clip(s):
    """Trim mode at the cut after the first clip (reversed, at 200 %): the
    outgoing side's button, then -10: the clip ends ten frames sooner, the
    frames it showed before its new end as they were, and the rest follows
    it up; a DV stream export shows so, frame by frame."""
    timeline = s.state["timeline"]
    panes = trim_at(s, timeline.video[1].at)
    s.shoot("trim-mode-reversed")
    trim_button(s, panes, -35, 60)  # O
    trim_button(s, panes, -46, 30)  # -10
    s.shoot("trimmed-reversed")
    save_by_menu(s)
    ripple(timeline, 0, 0, 10)
    path = os.path.join(s.documents, "TrimReversed.dv")
    export_checked(s, "Movie to DV stream", path)
    problems = picture_problems(s, path, timeline)
    s.menu("m", "s")
    s.settle()  # trim mode left
    if problems:
        raise Failed("; ".join(problems))


def label_rows(s):
    """The track labels' view and the track rows (top, bottom)."""
    labels = s.need_view("CTrackLabelsView")
    _, rows = track_rows(s)
    return labels, rows


def track_menu(s, row, key):
    """The track label's right-click menu on a row, an item by its key."""
    labels, _ = label_rows(s)
    s.screen.click(labels["x"] + labels["w"] * 2 // 3, (row[0] + row[1]) // 2, button=3)
    s.settle()  # the track's menu open
    s.shoot("track-menu-%s" % key)
    s.screen.key(key)
    s.settle()  # the command done


@needs("second_project")
def tracks_add_delete(s):
    """Timeline > Add Video Track, then Delete Track on the new (empty)
    track's label menu; Add Audio Track on a label's menu, then Timeline >
    Delete Current Track: each adds or takes a row on screen and a track
    in the saved project."""
    problems = []

    def counts():
        """The rows on screen, and the saved project's objects by kind."""
        return len(track_rows(s)[1]), sorted(save_by_menu(s).tags.items())

    def empty_rows():
        _, rows = track_rows(s)
        return [i for i in range(len(rows)) if not clips_on(s, i)[0]]

    start = counts()
    s.log("rows and saved tracks: %s" % (start,))
    s.menu("t", "v")
    s.settle()  # the track added
    s.shoot("video-track-added")
    added = counts()
    s.log("after Add Video Track: %s" % (added,))
    if added[0] != start[0] + 1 or added[1] == start[1]:
        problems.append("Timeline > Add Video Track: rows and saved tracks %s -> %s" % (
            start, added))
    for empty in empty_rows()[:1]:
        track_menu(s, track_rows(s)[1][empty], "d")
        s.shoot("track-deleted")
    deleted = counts()
    s.log("after Delete Track: %s" % (deleted,))
    if deleted != start:
        problems.append("the label menu's Delete Track: rows and saved tracks %s -> %s" % (
            added, deleted))
    _, rows = track_rows(s)
    track_menu(s, rows[-1], "a")
    s.shoot("audio-track-added")
    audio = counts()
    s.log("after Add Audio Track: %s" % (audio,))
    if audio[0] != deleted[0] + 1 or audio[1] == deleted[1]:
        problems.append("the label menu's Add Audio Track: rows and saved tracks %s -> %s" % (
            deleted, audio))
    empty = empty_rows()
    if empty:
        labels, rows = label_rows(s)
        s.screen.click(labels["x"] + labels["w"] * 2 // 3, (rows[empty[-1]][0] +
                                                             rows[empty[-1]][1]) // 2)
        s.settle()  # the track current
        s.menu("t", "k")
        s.settle()  # the track deleted
    s.shoot("current-track-deleted")
    end = counts()
    s.log("after Delete Current Track: %s" % (end,))
    if end != deleted:
        problems.append("Timeline > Delete Current Track: rows and saved tracks %s -> %s" % (
            audio, end))
    if problems:
        raise Failed("; ".join(problems))


@needs("second_project")
def project_bins(s):
    """The project window's bin list, right-click: New Bin makes a bin;
    right-click on it, Rename, a name typed: the saved project holds the
    bin by that name."""
    bins = s.need_view("CBinListView")
    name = "Reels %s" % s.std.name
    before = open(s.project, "rb").read()
    s.screen.click(bins["x"] + 30, bins["y"] + 8, button=3)
    s.settle()  # the bins' menu open
    s.shoot("bin-menu")
    s.screen.key("n")
    s.settle()  # the bin made
    s.shoot("bin-made")
    save_by_menu(s)
    made = open(s.project, "rb").read()
    # The new bin is the last row: right-click on it, Rename.
    picture = s.screen.grab()
    inked = [y for y in range(bins["y"] + 2, bins["y"] + bins["h"] - 2)
             if any(sum(picture.pixel(x, y)) < 300 for x in range(bins["x"] + 4,
                                                                   bins["x"] + 120, 2))]
    last = inked[-1] - 4 if inked else bins["y"] + 26
    s.screen.click(bins["x"] + 30, last, button=3)
    s.settle()  # the bin's menu open
    s.screen.key("r")
    s.settle()  # the name open for editing
    s.screen.key("ctrl+a")
    s.screen.type(name)
    s.screen.key("Return")
    s.settle()  # the name taken
    s.shoot("bin-renamed")
    save_by_menu(s)
    renamed = open(s.project, "rb").read()
    problems = []
    if made == before:
        problems.append("New Bin did not change the saved project")
    if name.encode() not in renamed and name.encode("utf-16-be") not in renamed:
        problems.append("the saved project holds no bin named %r" % name)
    if problems:
        raise Failed("; ".join(problems))


def batch_from_window(s, before, prefix):
    """The capture window opened, then its Batch Capture... (batch_capture)."""
    ctl, buttons, fields = open_capture_window(s)
    first_row, _ = capture_rows(s)
    return batch_capture(s, first_row, buttons, before, prefix)


def is_batch_report(controls):
    """Whether the controls of a window titled "Batch Capture" are its
    report's: a button and no progress bar (the progress has both)."""
    return any(e["class"] == "CButton" for e in controls) and \
        not any("Progress" in e["class"] for e in controls)


def batch_capture(s, first_row, buttons, before, prefix):
    """The capture window's Batch Capture...: its options taken as they
    come, the tape given when asked, its report closed; the capture window
    closed; the work folder's new files."""
    s.screen.click(*centre(first_row[2]))  # Batch Capture...
    try:
        options = s.window("^Batch Capture$", 15)
    except Failed:
        raise Failed("Batch Capture... opened no dialog")
    s.shoot(prefix + "options")
    s.screen.focus(options[0])
    s.screen.key("Return")

    # The batch may ask for its tape, shows its progress (a window of the
    # same title with a bar and Cancel: a key there would stop the capture)
    # and ends with its report (with an OK button) once the file is written.
    def report():
        if s.screen.windows("^Insert Tape$"):
            answer(s, "^Insert Tape$", 5, prefix)
        if not work_files(s) - before:
            return None
        try:
            controls = dialog_controls(s, "Batch Capture")
        except Failed:
            return None
        return is_batch_report(controls) and \
            (s.screen.windows("^Batch Capture$") or [None])[-1]
    done = wait_until("the batch capture's report", report, 180, step=1.0, alive=s.alive)
    s.shoot(prefix + "done")
    s.screen.focus(done[0])
    s.screen.key("Return")
    s.gone("^Batch Capture$", 20)
    return finish_capture(s, buttons, before, prefix, named=False)


@needs("second_project")
def batch_list_capture(s):
    """File > Import Batch List... of a list written as the README tells
    (one clip, a second of the tape from one second in); the capture
    window's Batch Capture... takes it from the simulated deck: the
    captured movie holds the tape's frames of that range, each once, with
    their sound, the same handles on both sides."""
    separator = ";" if s.std.drop_frame else ":"
    path = os.path.join(s.documents, "Listed.txt")
    with open(path, "wb") as f:
        f.write(b"Montaq\xaa Batch List 1.5\r\nProject Entries=1\r\nData\r\n" +
                ("Listed\tTape 1\t01:00:01%s00\t01:00:02%s00\tVA1A2\tfrom the list\r\n" % (
                    separator, separator)).encode())
    before_files = work_files(s)
    project_menu(s, "f", "l")
    s.file_dialog("^(Open|Import Batch List)$", path)
    s.gone("^(Open|Import Batch List)$")
    s.settle()  # the list read
    s.shoot("batch-list-imported")
    if s.dialogs():
        s.log("after the import: %s" % [w[1] for w in s.dialogs()])
        s.dismiss_dialogs()
    save_by_menu(s)
    if b"Listed" not in open(s.project, "rb").read():
        raise Failed("the saved project holds no clip of the imported list")
    made = batch_from_window(s, before_files, "list-")
    check_batch_range(s, made[0], s.std.fps, 2 * s.std.fps)
    check_capture_log(s, made[0], "01:00:01%s00" % separator, "01:00:02%s00" % separator,
                      "Listed")


@needs("second_project")
def help_text(s):
    """Help > Montaq Help: a window titled so shows the program's help
    text (lines of dark letters on its page)."""
    s.menu("h", "h")
    try:
        win = s.window("^Montaq Help$", 15)
    except Failed:
        s.shoot("help-missing")
        boxes = [w[1] for w in s.dialogs()]
        s.dismiss_dialogs()
        raise Failed("Help > Montaq Help showed no help window (windows: %s)" % boxes)
    s.screen.at_rest("the help text drawn", rect_of(win), alive=s.alive)
    picture = s.shoot("help")
    x, y, w, h = win[2], win[3], win[4], win[5]
    lines = 0
    inked_before = False
    for yy in range(y + 10, y + h - 10):
        inked = any(sum(picture.pixel(xx, yy)) < 250 for xx in range(x + 20, x + w - 40, 2))
        if inked and not inked_before:
            lines += 1
        inked_before = inked
    s.log("the help window %dx%d at %d,%d shows %d lines of text" % (w, h, x, y, lines))
    s.screen.focus(win[0])
    s.screen.key("Escape")
    if s.screen.windows("^Montaq Help$"):
        s.screen.key("alt+F4")
    if w < 300 or h < 200:
        raise Failed("the help window is %dx%d" % (w, h))
    if lines < 10:
        raise Failed("the help window shows %d lines of text" % lines)


@needs("second_project")
def cascade(s):
    """Window > Cascade: the project's windows are stacked, each keeping a
    size to work in (the timeline shows its track rows, the project window
    its clips)."""
    s.menu("w", "a")
    s.settle()  # the windows cascaded
    s.screen.at_rest("the cascaded windows drawn", alive=s.alive)
    s.shoot("cascaded")
    frames = [e for e in s.views() if e["kind"] == "frame"]
    s.log("windows: %s" % [(e["title"], e["x"], e["y"], e["w"], e["h"]) for e in frames])
    problems = []
    for e in frames:
        if e["w"] < 320 or e["h"] < 200:
            problems.append("%r is %dx%d" % (e["title"], e["w"], e["h"]))
    if len({(e["x"], e["y"]) for e in frames}) < len(frames):
        problems.append("two windows at one place")
    # The timeline's rows show once it is on top.
    seq = s.frame_of("CTrackListView")
    if seq is not None:
        s.screen.click(seq["x"] + seq["w"] // 2, seq["y"] + 10)
        s.settle()  # the timeline in front
        s.screen.at_rest("the timeline drawn", s.frame_of("CTrackListView") or seq, alive=s.alive)
        if not track_rows(s)[1]:
            problems.append("the timeline shows no track row after the cascade")
    if problems:
        raise Failed("Window > Cascade: " + "; ".join(problems))


def sox_levels(s, path, first, last):
    """The RMS level (dB) of each channel of a sound file over the
    timeline's frames first..last, as sox measures it."""
    a, b = s.std.samples_at(first), s.std.samples_at(last)
    out = []
    for channel in (1, 2):
        r = subprocess.run(["sox", path, "-n", "trim", "%ds" % a, "=%ds" % b, "remix",
                            str(channel), "stats"], capture_output=True, text=True)
        m = re.search(r"RMS lev dB\s+(\S+)", r.stderr)
        out.append(float(m.group(1)) if m and m.group(1) not in ("-inf", "inf") else -200.0)
    return out


# The audio page of the Controls window as the program lays it out, from
# the page's corner: the clip volume slider (vertical, 0 to 512, 256 the
# clip's own level in the middle), the pan slider (horizontal, -128 to
# 128) and the read-outs under them.
CLIP_VOLUME = (105, 32, 45, 220)
PAN = (204, 60, 105, 28)
CLIP_READOUT = (105, 260, 60, 24)
PAN_READOUT = (225, 100, 45, 24)


def audio_page(s):
    """The first audio track made current (its label clicked) with the
    time inside the first clip: the Controls window shows its audio page;
    the page's corner on the screen."""
    timeline = s.state["timeline"]
    _, rows = track_rows(s)
    filled = [i for i in range(len(rows)) if clips_on(s, i)[0]]
    if len(filled) < 2:
        raise Failed("no sound track with clips (rows with clips: %s)" % filled)
    spans, _ = clips_on(s, 0)
    origin, scale = spans[0][0] - 1, s.state["scale"]
    ruler = s.need_view("CTimeRulerView")
    s.screen.click(origin + round(timeline.video[0].length // 2 * scale), ruler["y"] + ruler["h"] // 2)
    s.settle()  # the time moved
    if not s.screen.windows("^(Controls|Audio)$"):
        s.menu("w", "c")
        s.window("^(Controls|Audio)$", 15)
    # The track made current by its label's menu (closed unused); the
    # Controls window then shows the audio page, titled so.
    labels = s.need_view("CTrackLabelsView")
    row = rows[filled[1]]
    s.screen.click(labels["x"] + labels["w"] * 2 // 3, (row[0] + row[1]) // 2, button=3)
    s.settle()  # the track's menu open
    s.screen.key("Escape")
    win = s.window("^Audio$", 10)
    s.screen.xdo("windowraise", win[0])
    s.screen.at_rest("the Audio page drawn", rect_of(win), alive=s.alive)
    s.log("the Controls window: %s" % (win[1:],))
    return win[2] + PAGE_LEFT, win[3] + PAGE_TOP


PAGE_LEFT, PAGE_TOP = 4, 9  # the page's corner against the window's place as listed


def level_problems(s, path, want_gain, want_side):
    """The first clip's level in an exported WAVE against its source's
    (a tone of half the full scale, silent one frame in SILENT_EVERY): its
    gain in dB and its pan (the side louder by far, or None for the
    middle)."""
    timeline = s.state["timeline"]
    a = timeline.video[0].length
    first = sox_levels(s, path, 3, a - 3)
    source = 20 * math.log10(0.5 / math.sqrt(2)) + 10 * math.log10(1 - 1 / media.SILENT_EVERY)
    s.log("RMS dB left/right: the clip %s, its source %.1f" % (first, source))
    gain = max(first) - source
    problems = []
    if abs(gain - want_gain) > 2.5:
        problems.append("the clip's level is %+.1f dB against its source's, not %+.1f" % (
            gain, want_gain))
    side = None if abs(first[0] - first[1]) < 10 else ("left" if first[0] > first[1] else "right")
    if side != want_side:
        problems.append("the clip sounds at %.1f dB left, %.1f dB right: not panned %s" % (
            first[0], first[1], want_side or "to the middle"))
    return problems


@needs("second_project")
def volume_pan_dragged(s):
    """The Controls window's audio page for the first clip: its volume
    slider dragged a quarter of the way down (half the level, -6 dB) and
    its pan slider to the left end: in the WAVE export the clip sounds
    about 6 dB below the untouched one, on the left only."""
    x, y = audio_page(s)
    s.shoot("audio-page")
    vx, vy, vw, vh = CLIP_VOLUME
    middle = (x + vx + vw // 2, y + vy + vh // 2)
    s.screen.drag(middle, (middle[0], middle[1] + (vh - 20) // 4), steps=8)
    px, py, pw, ph = PAN
    centre_pan = (x + px + pw // 2, y + py + ph // 2)
    s.screen.drag(centre_pan, (x + px - 30, centre_pan[1]), steps=8)
    s.shoot("volume-pan-dragged")
    save_by_menu(s)
    path = os.path.join(s.documents, "Dragged.wav")
    export_checked(s, "Sound to WAVE", path)
    problems = level_problems(s, path, -6.0, "left")
    if problems:
        raise Failed("; ".join(problems))


@needs("second_project")
def volume_pan_typed(s):
    """The same page's read-outs typed: clip volume -12 and Return, pan
    100 and Return: in the WAVE export the clip sounds 12 dB below the
    untouched one, on the right only."""
    x, y = audio_page(s)
    for (rx, ry, rw, rh), text in ((CLIP_READOUT, "-12"), (PAN_READOUT, "100")):
        s.screen.click(x + rx + rw // 2, y + ry + rh // 2, double=True)
        s.screen.key("ctrl+a")
        s.screen.type(text)
        s.screen.key("Return")
        s.settle()  # the value taken
    s.shoot("volume-pan-typed")
    save_by_menu(s)
    path = os.path.join(s.documents, "Typed.wav")
    export_checked(s, "Sound to WAVE", path)
    problems = level_problems(s, path, -12.0, "right")
    if problems:
        raise Failed("; ".join(problems))


def play_head_x(s, picture, ruler):
    """Where the ruler shows the play head (its red line), or None."""
    y = ruler["y"] + ruler["h"] - 3
    for x in range(ruler["x"], ruler["x"] + ruler["w"]):
        r, g, b = picture.pixel(x, y)
        if r > 150 and g < 60 and b < 60:
            return x
    return None


@needs("second_project")
def step_keys_and_play(s):
    """Right and Left step the programme a frame at a time, in the timeline
    and in the program monitor (Shift: ten frames), and the play head
    follows a play while it runs, not only at its stop."""
    monitor, pic = program_picture(s)
    ruler = s.need_view("CTimeRulerView")
    region = lambda p: p.region(pic["x"], pic["y"], pic["w"], pic["h"], 4)
    scale = s.state["scale"]
    spans = clips_on(s, 0)[0]
    problems = []

    def at_rest(name):
        picture = picture_at_rest(s, region, name)
        x = play_head_x(s, picture, ruler)
        if x is None:
            raise Failed("no play head on the ruler (%s)" % name)
        return picture, x

    def moved(what, x0, x1, frames):
        want = x0 + frames * scale
        s.log("%s: the play head at %d, from %d (%s frames want %.1f)" % (what, x1, x0, frames,
                                                                         float(want)))
        if abs(x1 - want) > 1.5:
            problems.append("%s moved the play head %d pixels, not the %.1f of %d frames" % (
                what, x1 - x0, float(frames * scale), frames))

    s.screen.click(spans[-1][0] + (spans[-1][1] - spans[-1][0]) // 3, ruler["y"] + ruler["h"] // 2)
    start, x0 = at_rest("keys-start")
    for _ in range(5):
        s.screen.key("Right")
    stepped, x1 = at_rest("keys-right-5")
    moved("Right five times in the timeline", x0, x1, 5)
    if differing(region(start), region(stepped)) < len(region(start)) // 50:
        problems.append("Right in the timeline left the program monitor's picture as it was")
    for _ in range(5):
        s.screen.key("Left")
    back, x2 = at_rest("keys-left-5")
    moved("Left five times after", x1, x2, -5)
    if differing(region(start), region(back)) > len(region(start)) // 50:
        problems.append("five frames on and five back is not the picture it started from")
    s.screen.key("shift+Right")
    _, x3 = at_rest("keys-shift-right")
    moved("Shift+Right in the timeline", x2, x3, 10)
    # The program monitor's picture has the keys once clicked.
    s.screen.click(pic["x"] + pic["w"] // 2, pic["y"] + pic["h"] // 2)
    s.settle()  # the program pane has the keys
    for _ in range(3):
        s.screen.key("Left")
    _, x4 = at_rest("keys-monitor-left-3")
    moved("Left three times in the program monitor", x3, x4, -3)
    # A play: the play head is seen at more and more places while it runs.
    s.screen.click(spans[0][0] + 2, ruler["y"] + ruler["h"] // 2)
    _, x5 = at_rest("play-start")
    s.screen.click(*play_button(monitor))
    seen = []
    for _ in range(6):
        # The play head sampled at times apart while it plays: the pause
        # is the time between two looks, nothing to wait on.
        time.sleep(0.35)
        seen.append(play_head_x(s, s.screen.grab(), ruler))
    s.screen.click(*play_button(monitor))
    _, stopped = at_rest("play-stopped")
    s.log("the play head from %d while playing: %s, at the stop %d" % (x5, seen, stopped))
    places = [x for x in seen if x is not None]
    if len(set(places)) < 4 or places != sorted(places):
        problems.append("while playing, the play head was seen at %s (from %d)" % (seen, x5))
    elif stopped < places[-1]:
        problems.append("the play head went back from %d to %d at the stop" % (places[-1], stopped))
    if problems:
        raise Failed("; ".join(problems))


@needs("second_project")
def right_drop(s):
    """A clip with picture and sound dragged with the right button asks how
    to drop it: onto V1 the Drop Video menu, whose Overlay Video puts the
    picture alone; onto A1 the Drop Audio menu, whose Overlay with Video
    puts both. Each drop is undone after."""
    order = sorted(s.read_project().names("master"), key=str.lower)
    ruler = s.need_view("CTimeRulerView")
    problems = []
    for row, key, menu, wanted in ((0, "o", "Overlay Video", (1, 0)),
                                   (2, "v", "Overlay with Video", (1, 1))):
        # The play head past the clips, where its line cuts none of them.
        end = max(clips_on(s, 0)[0][-1][1], clips_on(s, 2)[0][-1][1])
        s.screen.click(end + 15, ruler["y"] + ruler["h"] // 2)
        s.settle()  # the time moved
        view, rows = bin_rows(s)
        video, (top, _) = clips_on(s, 0)
        sound = clips_on(s, 2)[0]
        _, tracks = track_rows(s)
        x = end + 40
        s.screen.drag((view["x"] + 30, rows[order.index("Numbers")]), (x, tracks[row][0] + 6),
                      steps=14, button=3)
        s.settle()  # the drop's menu open
        s.shoot("right-drop-menu-%d" % row)
        s.screen.key(key)

        def gained():
            return len(clips_on(s, 0)[0]) - len(video), len(clips_on(s, 2)[0]) - len(sound)
        try:
            after = wait_until("the drop on the tracks", lambda: (lambda g: g if any(g) else None)(
                gained()), 5, alive=s.alive)
        except Failed:
            after = gained()
        s.shoot("right-dropped-%d" % row)
        s.log("%s on row %d: V1 and A1 gained %s" % (menu, row, after))
        if after != wanted:
            problems.append("%s: V1 and A1 gained %s clips, not %s" % (menu, after, wanted))
        if any(after):
            s.screen.key("ctrl+z")
            try:
                wait_until("the drop taken back", lambda: not any(gained()), 5, alive=s.alive)
            except Failed:
                pass  # said below
            if (len(clips_on(s, 0)[0]), len(clips_on(s, 2)[0])) != (len(video), len(sound)):
                problems.append("Ctrl+Z did not take back the drop of %s" % menu)
    if problems:
        raise Failed("; ".join(problems))


@needs("second_project")
def export_name_and_kind(s):
    """File > Export Movie... with the kind Movie to DV stream and the name
    typed as Cut.mov: nothing is written under a name nobody saw. The
    dialog stays open showing the name of the kind; a second OK writes
    Cut.dv, a DV stream."""
    typed = os.path.join(s.documents, "Cut.mov")
    kept = os.path.join(s.documents, "Cut.dv")
    dialog = export_dialog(s, "Movie to DV stream", typed)
    s.screen.focus(dialog[0])
    s.screen.key("alt+n", "ctrl+a")
    s.screen.type(typed)
    s.screen.key("Return")
    # The dialog has taken the OK (an export it started would have made its
    # file by then) and shows the name it corrected.
    s.settle()
    for w in s.screen.windows("^Export Movie$")[-1:]:
        s.screen.at_rest("the export dialog drawn", rect_of(w), alive=s.alive)
    s.shoot("export-name-corrected")
    problems = []
    if os.path.exists(typed):
        problems.append("a DV stream was written under the name Cut.mov")
    if os.path.exists(kept):
        problems.append("Cut.dv was written before the dialog showed that name")
    if not s.screen.windows("^Export Movie$"):
        raise Failed("; ".join(problems + ["the dialog closed at the first OK"]))
    s.screen.focus(s.window("^Export Movie$")[0])
    s.screen.key("Return")
    wait_written(s, kept)
    info = media.probe(kept) or {}
    s.log("Cut.dv: %s" % (info.get("format", {}).get("format_name"),))
    if info.get("format", {}).get("format_name") != "dv":
        problems.append("Cut.dv is not a DV stream: %s" % info.get("format", {}))
    if problems:
        raise Failed("; ".join(problems))


STEPS = [start_with_preset, save_as, import_dv_stream, import_dv_movie, import_wave, import_aiff,
         import_still, drag_to_tracks, trim_edge, slip, move_clip, drop_dissolve, drop_title,
         title_controls, play_and_scrub, render, export_movie, export_dv_stream, export_wave,
         export_edl, edit_after_render, capture, steps_tape_name.tape_asked_at_capture,
         log_and_batch_capture, print_to_tape, undo_redo_keys,
         save_quit_reopen, capture_recorded_stream,
         second_project, controls_placement, volume_pan_dragged, volume_pan_typed,
         speed_and_reverse, three_point_edit, trim_mode, trim_reversed_clip,
         tracks_add_delete, step_keys_and_play, right_drop, export_name_and_kind, project_bins,
         batch_list_capture, help_text, steps_handles.captured_clip_from_in,
         steps_batch_again.batch_again, steps_batch_again.batch_killed, cascade] + \
    steps_ui.STEPS + steps_ui2.STEPS + steps_channels.STEPS + steps_render_marked.STEPS + \
    steps_trips.STEPS + steps_trips2.STEPS + steps_trim_roll.STEPS + steps_windows.STEPS
