"""Steps of a user who trips over the edges of the editor, in a project of
their own (two whole clips on the first video track): a Cross Dissolve
dropped on a cut whose clips have no frames past it, the programme's end
in the program monitor and an edit from the source there, and a title
dropped on the render track and then on a video track made for it, and
the source monitor's In and Out marked by the "[" and "]" keys."""
import os
from collections import Counter

from xdesk import Failed, differing, wait_until


def needs(*names):
    def mark(step):
        step.needs = names
        return step
    return mark


def base():
    import steps  # the shared steps, loaded by the time a step runs
    return steps


def trips_project(s):
    """The program started again from a new home folder: a new project,
    saved as Trips, the DV stream and the DV movie imported and dragged
    whole onto the first video track, one after the other (the play head
    after them, at the programme's end)."""
    b = base()
    s.stop()
    s.fresh_home("trips")
    s.project = os.path.join(s.documents, "Trips.mtq")
    s.state = {}
    b.start_with_preset(s)
    b.save_as(s)
    b.import_one(s, "stream", "the DV stream")
    b.import_one(s, "movie", "the DV movie")
    spans = b.drop_clips(s, ("Numbers", "Bars"))
    s.shoot("trips-project")
    s.log("V1: %s" % spans)
    if len(spans) != 2:
        raise Failed("two clips dragged, %d on V1" % len(spans))
    b.save_by_menu(s)


def effects_on_top(s, folder_row):
    """The effects window in front of the project's windows (Window >
    Effects shows it again when another window came over it), a folder of
    it chosen; its folders' and effects' lists."""
    b = base()
    b.effects_window(s)
    s.menu("w", "e")
    s.settle()  # the window in front
    bins, plugins = s.need_view("CEffectsBinListView"), s.need_view("CPluginsListView")
    s.screen.click(bins["x"] + 60, bins["y"] + 10 + 20 * folder_row)
    s.settle()  # the folder's effects listed
    return bins, plugins


def box_said(s, name, seconds=5.0):
    """The box the program shows, shot and taken by its default button;
    its title, or None when none came."""
    try:
        box = wait_until("a box saying why", lambda: (s.dialogs() or [None])[-1], seconds,
                         alive=s.alive)
    except Failed:
        return None
    s.screen.at_rest("the box drawn", base().rect_of(box), alive=s.alive)
    s.shoot(name)
    s.screen.focus(box[0])
    s.screen.key("Return")
    s.gone_window(box[0], 5)
    return box[1]


@needs("trips_project")
def dissolve_without_room(s):
    """Cross Dissolve dropped on the cut between the two whole clips: the
    first clip's media end at the cut and the second's begin there, so no
    dissolve can be made. None is, and a box says why (the clips are too
    short for it)."""
    b = base()
    spans, (top, _) = b.clips_on(s, 0)
    before = b.save_by_menu(s).tags.get("QTTX", 0)
    _, plugins = effects_on_top(s, 3)
    s.screen.drag((plugins["x"] + 40, plugins["y"] + 10 + 20 * 1), (spans[1][0], top + 8), steps=16)
    said = box_said(s, "dissolve-without-room")
    s.log("after the drop: %s" % (said,))
    after = b.save_by_menu(s).tags.get("QTTX", 0)
    problems = []
    if after != before:
        problems.append("the saved project holds %d transitions, %d before" % (after, before))
    if said is None:
        problems.append("the dissolve was not made and nothing said why")
    if problems:
        raise Failed("; ".join(problems))


def readout(s, monitor, picture):
    """The program monitor's current-frame readout in a picture of the
    screen: the text under the pane's buttons, at its left."""
    w, h = (monitor["w"] - 2) // 2, monitor["h"] - 150
    return picture.region(monitor["x"] + w + 6, monitor["y"] + 21 + h + 77, w // 2 - 8, 16, 1)


@needs("trips_project")
def programme_end(s):
    """The play head at the programme's end (after the drops): the program
    monitor shows no picture there, Left shows the last frame and reads
    another time, Right goes back to the end. The first source opened in
    the source monitor, In and Out marked there, Timeline > Edit from
    Source (Three Marks): the edit lands at the end, right after the last
    clip, where the readout said the play head was."""
    b = base()
    monitor, pic = b.program_picture(s)
    region = lambda p: p.region(pic["x"], pic["y"], pic["w"], pic["h"], 4)
    ruler = s.need_view("CTimeRulerView")
    spans = b.clips_on(s, 0)[0]
    # Just after the last clip: the ruler snaps the time to the end.
    s.screen.click(spans[-1][1] + 2, ruler["y"] + ruler["h"] // 2)
    end = b.picture_at_rest(s, region, "programme-end")
    lit = [p for p in region(end) if sum(p) > 60]
    s.log("the program picture at the end: %d of %d points lit" % (len(lit), len(region(end))))
    if not any(sum(p) < 200 for p in readout(s, monitor, end)):
        raise Failed("no program monitor readout where it is looked for")
    s.screen.key("Left")
    last = b.picture_at_rest(s, region, "programme-last-frame")
    s.screen.key("Right")
    again = b.picture_at_rest(s, region, "programme-end-again")
    problems = []
    if len(lit) > len(region(end)) // 50:
        problems.append("at the programme's end the program monitor shows a picture")
    if differing(region(end), region(last)) < len(region(end)) // 50:
        problems.append("one frame back from the end shows the picture of the end")
    if readout(s, monitor, end) == readout(s, monitor, last):
        problems.append("one frame back from the end reads the time of the end")
    if readout(s, monitor, end) != readout(s, monitor, again):
        problems.append("Left then Right does not read the end again")

    # An edit from the source at the end.
    order = sorted(s.read_project().names("master"), key=str.lower)
    view, rows = b.bin_rows(s)
    s.screen.click(view["x"] + 30, rows[order.index("Numbers")], button=3)
    s.settle()  # the clip list's menu open
    before = s.screen.pixels(monitor)
    s.screen.key("o")
    b.drawn(s, "the clip opened in the source monitor", monitor, before)
    s.screen.at_rest("the source monitor drawn", monitor, alive=s.alive)
    m, w, h = b.monitor_panes(s)
    frames = b.media.LENGTHS["A"] * s.std.fps
    for frame, key in ((30, "i"), (59, "o")):
        s.screen.click(b.source_slider_x(m, w, frame, frames), m["y"] + 21 + h + 14)
        s.settle()  # the source at the frame
        s.screen.click(m["x"] + w // 2, m["y"] + 21 + h // 2, button=3)
        s.settle()  # the source picture's menu open
        s.screen.key(key)
        s.settle()  # the mark set
    tracks = s.need_view("CTrackListView")
    before = s.screen.pixels(tracks)
    s.menu("t", "h")
    b.drawn(s, "the edit on the timeline", tracks, before)
    box = s.dialogs()
    if box:
        s.shoot("programme-end-edit-message")
        s.dismiss_dialogs()
        raise Failed("; ".join(problems + ["Edit from Source (Three Marks) answered %s" %
                                           [d[1] for d in box]]))
    s.shoot("programme-end-edited")
    after = b.clips_on(s, 0)[0]
    s.log("V1 before %s, after %s" % (spans, after))
    if len(after) != len(spans) + 1 or abs(after[-1][0] - spans[-1][1]) > 2:
        raise Failed("; ".join(problems + ["the edit did not land right after the last clip: "
                                           "V1 %s -> %s" % (spans, after)]))
    # The time at the edit's start (the ruler snaps to the cut) reads what
    # the end read before the edit: the edit landed where the readout said.
    s.screen.click(after[-1][0], ruler["y"] + ruler["h"] // 2)
    landed = b.picture_at_rest(s, region, "programme-edit-start")
    if readout(s, monitor, landed) != readout(s, monitor, end):
        problems.append("the readout read one time at the end, and the edit landed at another")
    if differing(region(landed), region(end)) < len(region(end)) // 50:
        problems.append("the edit's first frame shows the picture of the end")
    if problems:
        raise Failed("; ".join(problems))


@needs("trips_project")
def title_on_v2(s):
    """Simple Title dropped on the track under the first video track: it is
    the render track (its label reads VP), which takes no titles; nothing
    is added and a box says so and where a title goes. Timeline > Add Video
    Track makes V2 with an FX row, and the title dropped on that row is
    added to the project."""
    b = base()
    before = b.save_by_menu(s).tags
    _, rows = b.track_rows(s)
    s.log("track rows: %s" % rows)
    spans = b.clips_on(s, 0)[0]
    x = (spans[0][0] + spans[0][1]) // 2
    _, plugins = effects_on_top(s, 0)
    s.screen.drag((plugins["x"] + 40, plugins["y"] + 10 + 20 * 9),
                  (x, (rows[1][0] + rows[1][1]) // 2), steps=16)
    said = box_said(s, "title-on-render-track")
    s.log("after the drop on the render track: %s" % (said,))
    refused = b.save_by_menu(s).tags
    problems = []
    if refused != before:
        problems.append("the drop on the render track changed the project: %s -> %s" % (
            before, refused))
    if said is None:
        problems.append("the title dropped on the render track was not added and nothing "
                        "said why")
    s.menu("t", "v")
    s.settle()  # the track added
    _, rows = b.track_rows(s)
    s.shoot("video-track-for-the-title")
    with_track = b.save_by_menu(s).tags
    top, bottom = rows[1]
    _, plugins = effects_on_top(s, 0)
    tracks = s.need_view("CTrackListView")
    shown = s.screen.pixels(tracks)
    s.screen.drag((plugins["x"] + 40, plugins["y"] + 10 + 20 * 9), (x, bottom - 6), steps=16)
    b.drawn(s, "the title on V2's FX row", tracks, shown)
    s.shoot("title-on-v2")
    after = b.save_by_menu(s).tags
    s.log("objects with V2 %s, after the title %s" % (with_track, after))
    if sum(after.values()) <= sum(with_track.values()):
        problems.append("the title dropped on the new V2's FX row was not added")
    if problems:
        raise Failed("; ".join(problems))


@needs("trips_project")
def bracket_marks(s):
    """The DV movie's clip (Bars) opened in the source monitor and its
    picture clicked; from its first frame Shift+Right twice, "[", Shift+Right
    three times, "]": the keys mark In and Out as the pane's buttons do.
    Timeline > Edit from Source (Three Marks) at the programme's end then
    places the 30 frames marked: the source clips new in the saved project
    (the master clip's, whose marks are its in and out, and the edit's) are
    30 frames long (had a key marked nothing, they would run from the
    clip's first frame or to its last)."""
    b = base()
    before = b.save_by_menu(s)
    order = sorted(before.names("master"), key=str.lower)
    view, rows = b.bin_rows(s)
    s.screen.click(view["x"] + 30, rows[order.index("Bars")], button=3)
    s.settle()  # the clip list's menu open
    monitor = s.need_view("CMonitorView")
    shown = s.screen.pixels(monitor)
    s.screen.key("o")
    b.drawn(s, "the clip opened in the source monitor", monitor, shown)
    s.screen.at_rest("the source monitor drawn", monitor, alive=s.alive)
    m, w, h = b.monitor_panes(s)
    s.screen.click(m["x"] + w // 2, m["y"] + 21 + h // 2)  # the source pane active
    s.settle()
    s.screen.key("shift+Right", "shift+Right", "bracketleft")
    s.screen.key("shift+Right", "shift+Right", "shift+Right", "bracketright")
    s.settle()  # the marks set
    s.screen.at_rest("the marks drawn", monitor, alive=s.alive)
    s.shoot("bracket-marks")
    # The play head after the last clip of V1, where the edit lands.
    ruler = s.need_view("CTimeRulerView")
    spans = b.clips_on(s, 0)[0]
    s.screen.click(spans[-1][1] + 2, ruler["y"] + ruler["h"] // 2)
    s.settle()
    tracks = s.need_view("CTrackListView")
    shown = s.screen.pixels(tracks)
    s.menu("t", "h")
    b.drawn(s, "the edit on the timeline", tracks, shown)
    box = s.dialogs()
    if box:
        s.shoot("bracket-marks-edit-message")
        s.dismiss_dialogs()
        raise Failed("Edit from Source (Three Marks) answered %s" % [d[1] for d in box])
    s.shoot("bracket-marks-edited")
    after = b.save_by_menu(s)
    # The source clips the saved project holds now and did not before: the
    # master clip's own (its marks are its in and out) and the edit's.
    key = lambda c: (c.get("HLoc", 0), c.get("Start", 0), c.get("Length", 0))
    new = list((Counter(key(c) for c in after.sclips) -
                Counter(key(c) for c in before.sclips)).elements())
    s.log("source clips new in the saved project (place, start, length): %s" % new)
    if not new:
        raise Failed("neither the marks nor the edit changed the saved project")
    if any(length != 30 for _, _, length in new):
        raise Failed("the clip marked with [ and ] 30 frames apart was placed as %s frames long"
                     % sorted({length for _, _, length in new}))


STEPS = [trips_project, dissolve_without_room, programme_end, title_on_v2, bracket_marks]
