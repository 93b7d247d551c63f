"""Steps of a user who renders part of the programme: a project of its own
(from a new home folder) with three clips on V1 and their sound on A1, an
In mark (and an Out mark) typed into the timeline's time field and set from
the program picture's menu, then Render > Render Audio or Render Both: no
box comes up, and each render file holds the programme from In, its sound
sample for sample where the marks say."""
import copy
import os
import time
from fractions import Fraction

import media
import timeline as timeline_mod
from xdesk import Failed, wait_until


def base():
    import steps  # the shared steps, loaded by the time a step runs
    return steps


def timecode(s, frame):
    """A frame of the programme as the timeline's field takes it typed."""
    fps = s.std.fps
    separator = ";" if s.std.drop_frame else ":"
    return "00:%02d:%02d%s%02d" % (frame // fps // 60, frame // fps % 60, separator, frame % fps)


def marked_project(s, name, preset=None):
    """The program started again from a new home folder: a new project of
    the preset (the session's unless named), saved under the name; the DV
    stream, the DV movie and the stream again dropped on V1 one after the
    other, their sound on A1. The timeline's model goes into the state."""
    b = base()
    s.stop()
    s.fresh_home(name.lower())
    s.project = os.path.join(s.documents, name + ".mtq")
    s.state = {}
    std = s.std
    if preset:
        s.std = copy.copy(std)
        s.std.preset = preset
    try:
        b.start_with_preset(s)
    finally:
        s.std = std
    b.save_as(s)
    b.import_one(s, "stream", "the DV stream")
    b.import_one(s, "movie", "the DV movie")
    spans = b.drop_clips(s, ("Numbers", "Bars", "Numbers"))
    s.log("V1: %s" % spans)
    if len(spans) != 3:
        raise Failed("three clips dropped, %d on V1" % len(spans))
    a, bars = (media.LENGTHS[x] * s.std.fps for x in "AB")
    s.state["scale"] = Fraction(spans[1][0] - spans[0][0], a)
    timeline = timeline_mod.Timeline()
    timeline.video = [timeline_mod.Clip("A", 0, a), timeline_mod.Clip("B", a, bars),
                      timeline_mod.Clip("A", a + bars, a)]
    timeline.sound = list(timeline.video)
    s.state["timeline"] = timeline
    b.save_by_menu(s)
    s.shoot("marked-project-%s" % name.lower())


def go_to(s, frame):
    """The time typed into the timeline's time field."""
    field = s.need_view("CSMPTEditView")
    s.screen.click(*base().centre(field))
    s.screen.key("ctrl+a")
    s.screen.type(timecode(s, frame))
    s.screen.key("Return")
    s.settle()


def program_menu(s, key):
    """A choice of the program picture's right-click menu: i (Mark In), o
    (Mark Out) or c (Clear Marks)."""
    m, w, h = base().monitor_panes(s)
    s.screen.click(m["x"] + w + w // 2, m["y"] + 21 + h // 2, button=3)
    s.settle()  # the menu open
    s.screen.key(key)
    s.settle()  # the choice taken


def set_marks(s, mark_in, mark_out=None):
    program_menu(s, "c")
    go_to(s, mark_in)
    program_menu(s, "i")
    if mark_out is not None:
        go_to(s, mark_out)
        program_menu(s, "o")
    s.screen.at_rest("the marks drawn", s.need_view("CTrackListView"), alive=s.alive)


def render_by_menu(s, key, what, files):
    """Render > the item of the key: the new render files once the render
    has written as many and its progress is gone, or the boxes it showed
    (a failure)."""
    b = base()
    before = b.work_files(s)
    already = [w[0] for w in s.dialogs()]
    b.project_menu(s, "r", key)
    deadline = time.monotonic() + 300
    seen = []
    while time.monotonic() < deadline:
        s.alive("while rendering")
        wins = [w for w in s.dialogs() if w[0] not in already]
        seen += [w[1] for w in wins if w[1] not in seen]
        if [w for w in wins if w[1] != "Rendering"]:
            break
        if len(b.work_files(s) - before) >= files and not wins:
            s.settle()
            if not [w for w in s.dialogs() if w[0] not in already]:
                break
        time.sleep(0.1)
    s.shoot("render-%s" % what)
    made = sorted(b.work_files(s) - before)
    boxes = [w for w in s.dialogs() if w[0] not in already]
    s.log("%s: render files %s; windows while rendering %s" % (
        what, [os.path.basename(m) for m in made], seen))
    if boxes:
        s.dismiss_dialogs()
        raise Failed("%s answered with a box (%s) instead of rendering; files left: %s" % (
            what, [w[1] for w in boxes], [os.path.basename(m) for m in made]))
    if len(made) < files:
        raise Failed("%s wrote %d render files, not %d" % (what, len(made), files))
    return made


def starts_at(s, path, frame):
    """The render file's timecode names the frame of the programme it starts at."""
    info = media.probe(path) or {}
    tags = dict(info.get("format", {}).get("tags", {}))
    for stream in info.get("streams", []):
        tags.update(stream.get("tags", {}))
    want = timecode(s, frame)
    got = tags.get("timecode", "")
    s.log("%s: timecode %s" % (os.path.basename(path), got))
    return [] if got.replace(";", ":") == want.replace(";", ":") else [
        "%s starts at timecode %r, not at In %s" % (os.path.basename(path), got, want)]


def sound_from(s, path, first, count, rate):
    """The problems of a sound render of [first, first + count) of the
    programme: its sound at the project's rate, as long as the range, each
    frame's tone and silence where the programme has them."""
    samples, got = media.read_sound(path)
    if samples is None:
        return ["%s holds no sound" % os.path.basename(path)]
    s.log("%s: %d samples at %d Hz for frames %d-%d" % (
        os.path.basename(path), len(samples), got, first, first + count - 1))
    return ["%s: %s" % (os.path.basename(path), p) for p in timeline_mod.check_sound(
        samples, got, s.state["timeline"], s.std, first, count, sound_rate=rate)]


def audio_from_in(s, rate):
    """Render Audio with In at 00:00:01:00, then at 00:00:11:11, no Out:
    each a sound render of the programme from In to its end."""
    fps = s.std.fps
    length = s.state["timeline"].length
    problems = []
    for mark in (fps, 11 * fps + 11):
        set_marks(s, mark)
        s.shoot("marked-in-%d" % mark)
        made = render_by_menu(s, "u", "render audio from frame %d" % mark, 1)
        for path in made:
            if media.stream_info(path, "video") is not None:
                problems.append("%s holds pictures" % os.path.basename(path))
            problems += starts_at(s, path, mark)
            problems += sound_from(s, path, mark, length - mark, rate)
    if problems:
        raise Failed("; ".join(problems))


def render_audio_from_in(s):
    """A project of the session's preset (32 kHz sound): Render Audio from
    an In mark, with no Out."""
    marked_project(s, "Marked")
    audio_from_in(s, media.SOUND_RATE)


def render_both_in_to_out(s):
    """In at 00:00:01:00 and Out at 00:00:05:00, Render > Render Both: a
    picture render and a sound render of the range, the pictures the
    programme's from In to Out and the sound too."""
    b = base()
    fps = s.std.fps
    set_marks(s, fps, 5 * fps)
    s.shoot("marked-in-out")
    made = render_by_menu(s, "r", "render both from In to Out", 2)
    problems = []
    pictures = [p for p in made if media.stream_info(p, "video") is not None]
    sounds = [p for p in made if p not in pictures]
    if len(pictures) != 1 or len(sounds) != 1:
        raise Failed("Render Both wrote %s, not a picture render and a sound render" % made)
    for path in made:
        problems += starts_at(s, path, fps)
    problems += b.picture_problems(s, pictures[0], s.state["timeline"], fps, 4 * fps)
    problems += sound_from(s, sounds[0], fps, 4 * fps, media.SOUND_RATE)
    if problems:
        raise Failed("; ".join(problems))


render_both_in_to_out.needs = ("render_audio_from_in",)


def render_audio_from_in_48k(s):
    """The same in a project of 48 kHz sound (a new home folder again)."""
    marked_project(s, "Marked48", "DV %s 48 kHz" % s.std.name)
    audio_from_in(s, 48000)


STEPS = [render_audio_from_in, render_both_in_to_out, render_audio_from_in_48k]
