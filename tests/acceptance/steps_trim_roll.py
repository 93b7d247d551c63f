"""Trim mode rolls an edit: both sides of the cut between two clips move
together, by every trim button and by the two offset fields, as far as the
clips have media; an Undo in trim mode puts the cut back and the panes show
its two sides again. The clips' places, lengths and first source frames are
read from the saved project."""
import os
from collections import Counter
from fractions import Fraction

import media
import steps
import timeline as timeline_mod
from xdesk import Failed, differing


def placed_clips(project, media_clips):
    """The clips the timeline holds in the saved project, as (length, first
    source frame), sorted: its source clips less those of the media's own
    (`media_clips`, read before anything was placed)."""
    clips = Counter((c.get("Length", 0), c.get("Start", 0)) for c in project.sclips)
    return sorted((clips - media_clips).elements())


def expected_clips(b, out_end, in_from):
    """Two clips cut at `out_end`, each with its sound: the first plays its
    source's frames 0 to out_end - 1, the second from its frame `in_from`
    to its source's end (b frames)."""
    return sorted([(out_end, 0)] * 2 + [(b - in_from, in_from)] * 2)


def pane_pictures(s, m, w, h):
    """The two pictures of trim mode (outgoing left, incoming right) as the
    screen shows them once at rest."""
    pictures = {"x": m["x"] + 1, "y": m["y"] + 21, "w": 2 * w, "h": h}
    s.screen.at_rest("the trim panes drawn", pictures, alive=s.alive)
    picture = s.screen.grab()
    return pictures, picture


def field_centre(m, w, h, dx):
    """An offset field of trim mode, placed from the bottom right corner of
    the outgoing picture (51 pixels wide, on the first row of controls)."""
    return m["x"] + w + dx + 25, m["y"] + 21 + h + 37 + 11


def trim_roll(s):
    """A new project (its own home folder) with the DV stream's clip and the
    DV movie's clip on V1 one after the other. Trim mode at their cut
    (Monitor > Trim Previous Edit): the roll by +1 moves nothing, whole
    clips having no media past the cut, and the information text says so.
    The outgoing side by -10 and the incoming side by +10 leave each clip
    ten frames of media past the cut. Then both sides (the roll) by +1: the
    cut one frame later, the first clip a frame longer, the second starting
    a frame later in its source, on V1 and A1; +10: only nine frames of
    media are left, so the cut moves nine; -10, -1: back by eleven. The
    offset fields hold each side's offset since trim mode began: typed two
    more each, they roll the cut two frames later. One more roll by +1,
    then Ctrl+Z takes back that roll only, and the panes show the cut's two
    sides as they did before it."""
    s.stop()
    s.fresh_home("trimroll")
    s.project = os.path.join(s.documents, "TrimRoll.mtq")
    s.state = {}
    steps.start_with_preset(s)
    steps.save_as(s)
    steps.import_one(s, "stream", "the DV stream")
    steps.import_one(s, "movie", "the DV movie")
    media_clips = Counter((c.get("Length", 0), c.get("Start", 0))
                          for c in steps.save_by_menu(s).sclips)
    spans = steps.drop_clips(s, ("Numbers", "Bars"))
    if len(spans) != 2:
        raise Failed("two clips dragged, %d on V1" % len(spans))
    a, b = (media.LENGTHS[x] * s.std.fps for x in "AB")
    s.state["scale"] = Fraction(spans[1][0] - spans[0][0], a)
    placed = placed_clips(steps.save_by_menu(s), media_clips)
    s.log("the clips as placed: %s" % placed)
    if placed != expected_clips(b, a, 0):
        raise Failed("the two clips are not placed whole one after the other: %s" % placed)

    m, w, h = steps.trim_at(s, a)
    s.shoot("trim-roll-at-cut")

    def button(dx, dy):
        steps.trim_button(s, (m, w, h), dx, dy)
    problems = []
    cut, in_from = a, 0

    def check(what):
        """The saved project's clips, and the cut where the timeline shows
        it (the second clip's left edge from the first's, in frames)."""
        got = placed_clips(steps.save_by_menu(s), media_clips)
        want = expected_clips(b, cut, in_from)
        spans, _ = steps.clips_on(s, 0)
        shown = (spans[1][0] - spans[0][0]) / s.state["scale"] if len(spans) == 2 else None
        s.log("%s: %s, the cut shown at %s" % (what, got, shown))
        if got != want:
            problems.append("%s: the tracks hold %s, not %s" % (what, got, want))
        if shown is None or abs(shown - cut) * s.state["scale"] > 1.5:
            problems.append("%s: the timeline shows the cut at frame %s, not %d" % (
                what, shown if shown is None else "%.1f" % shown, cut))
        return got

    # Whole clips leave a roll no room either way: +1 moves nothing, and
    # the information text beside the buttons says why.
    info = {"x": m["x"] + w + 70, "y": m["y"] + 21 + h + 37, "w": w - 140, "h": 40}
    said = s.screen.pixels(info)
    button(-12, 60)  # R
    button(0, 30)  # +1
    s.shoot("trim-roll-no-room")
    check("the roll by +1 of whole clips")
    s.screen.at_rest("the information text drawn", info, alive=s.alive)
    if s.screen.pixels(info) == said:
        problems.append("a roll of whole clips moved nothing and the information text "
                        "said nothing about it")
    # Room on both sides: the first clip ends ten frames sooner, the second
    # starts ten frames later in its source.
    button(-35, 60)  # O
    button(-46, 30)  # -10
    cut -= 10
    button(11, 60)  # I
    button(23, 30)  # +10
    in_from += 10
    check("outgoing -10, incoming +10")
    if problems:
        raise Failed("; ".join(problems))
    button(-12, 60)  # R: both sides
    for label, dx, frames in (("+1", 0, 1), ("+10", 23, 9), ("-10", -46, -10), ("-1", -23, -1)):
        button(dx, 30)
        cut += frames
        in_from += frames
        s.shoot("trim-roll-%s" % label)
        check("the roll by %s" % label)
    s.shoot("trim-roll-buttons")

    # The offset fields hold how far each side moved since trim mode began
    # (the outgoing end from the first clip's end, the incoming start from
    # the second clip's first frame): typed two more each, the outgoing end
    # and then the incoming start move two frames later, a roll by two.
    for name, dx in (("outgoing", -53), ("incoming", 3)):
        offset = cut - a if name == "outgoing" else in_from
        s.screen.click(*field_centre(m, w, h, dx))
        s.screen.key("ctrl+a")
        s.screen.type("%+d" % (offset + 2))
        s.screen.key("Return")
        s.settle()  # the trim made
        if name == "outgoing":
            cut += 2
        else:
            in_from += 2
        check("the %s offset typed %+d" % (name, offset + 2))
    s.shoot("trim-roll-typed")
    # The roll by +1 once more, then Ctrl+Z (no save between: a save ends
    # what Undo can take back): that roll taken back, and only it; the panes
    # show the cut as they did before it.
    pictures, before = pane_pictures(s, m, w, h)

    def panes(picture):
        return picture.region(pictures["x"], pictures["y"], pictures["w"], pictures["h"], 2)
    button(-12, 60)  # R
    button(0, 30)  # +1
    _, rolled = pane_pictures(s, m, w, h)
    s.shoot("trim-roll-once-more")
    if not differing(panes(before), panes(rolled)):
        problems.append("the roll by +1 after the typed offsets left the panes as they were")
    # (The timeline takes the key: a click on its empty part below the
    # tracks; a field keeps the focus in the monitor window.)
    tracks = s.need_view("CTrackListView")
    s.screen.click(tracks["x"] + tracks["w"] // 2, tracks["y"] + tracks["h"] - 30)
    s.screen.key("ctrl+z")
    s.settle()  # undone
    _, after_undo = pane_pictures(s, m, w, h)
    s.shoot("trim-roll-undone")
    changed = differing(panes(before), panes(after_undo))
    if changed:
        problems.append("after Ctrl+Z the trim panes show other pictures than before the "
                        "undone roll (%d points differ)" % changed)
    check("after the roll by +1 and Ctrl+Z")
    s.menu("m", "s")
    s.settle()  # trim mode left
    if problems:
        raise Failed("; ".join(problems))


trim_roll.needs = ()

STEPS = [trim_roll]
