"""A clip captured with handles, as the timeline plays it: read from the
files the program writes, by the numbers the tape's pictures carry."""
import os

import media
import steps
import timeline as timeline_mod
from xdesk import Failed


def captured_clip_from_in(s):
    """The clip the batch list captured (01:00:01 to 01:00:02 of the tape,
    its movie holding the preferences' handles before In and after Out)
    dragged to the end of the first video track, the programme exported as a
    DV stream: where the clip plays, it plays the tape's frames from its
    logged In to just before its Out, each once, with their sound; none of
    the handles."""
    fps = s.std.fps
    mark_in, length = fps, fps
    movies = sorted(f for f in steps.work_files(s)
                    if os.path.basename(f).startswith("Listed") and f.endswith(".mov"))
    if not movies:
        raise Failed("no movie of the clip Listed among the captures")
    captured = media.read_pictures(movies[-1])
    s.log("%s: %s" % (os.path.basename(movies[-1]), steps.compact(captured)))
    if not captured or captured[0].kind != "frame" or captured[0].letter != "T":
        raise Failed("the capture does not start with a frame of the tape")
    handles = mark_in - captured[0].number
    s.log("the capture holds %d frames of handles before In" % handles)
    if handles <= 0:
        raise Failed("the batch captured no handles before In (its first frame is the "
                     "tape's %d, In is %d)" % (captured[0].number, mark_in))

    # The batch list's clips went into the bin open when it was captured; in
    # a whole session that is the bin the session made, which the clip list
    # shows alone.
    order = sorted(s.read_project().names("master"), key=str.lower)
    view, rows = steps.bin_rows(s)
    if len(rows) == 1:
        order = ["Listed"]
    steps.drop_clips(s, ["Listed"], order)
    s.shoot("listed-on-timeline")
    # Opened in the source monitor (the clip list's right-click menu): its
    # picture is the tape's In, its readout the In's tape time (for a person
    # to look at in the picture).
    if "Listed" in order and order.index("Listed") < len(rows):
        s.screen.click(view["x"] + 30, rows[order.index("Listed")], button=3)
        s.settle()  # the clip list's menu open
        monitor = s.need_view("CMonitorView")
        before = s.screen.pixels(monitor)
        s.screen.key("o")
        steps.drawn(s, "the clip opened in the source monitor", monitor, before)
        s.screen.at_rest("the source monitor drawn", monitor, alive=s.alive)
        s.shoot("listed-in-source")
    steps.save_by_menu(s)
    path = os.path.join(s.documents, "Listed-programme.dv")
    steps.export(s, "Movie to DV stream", path)
    reads = media.read_pictures(path)
    s.log("%s: %s" % (os.path.basename(path), steps.compact(reads)))
    tape = [i for i, r in enumerate(reads) if r.kind == "frame" and r.letter == "T"]
    if not tape:
        raise Failed("the programme shows no frame of the tape")
    at = tape[0]
    played = timeline_mod.Timeline()
    played.video = [timeline_mod.Clip("T", at, length, mark_in)]
    played.sound = [timeline_mod.Clip("T", at, length, mark_in)]
    problems = steps.picture_problems(s, path, played, at, length,
                                      program=lambda r: r[at:at + length])
    samples, rate = media.read_sound(path)
    if samples is None:
        problems.append("the programme has no sound")
    else:
        first, end = s.std.samples_at(at, rate), s.std.samples_at(at + length, rate)
        problems += timeline_mod.check_sound(samples[first:end], rate, played, s.std, at, length,
                                             sound_rate=rate)
    if problems:
        raise Failed("the clip on the timeline: " + "; ".join(problems))


captured_clip_from_in.needs = ("batch_list_capture",)
