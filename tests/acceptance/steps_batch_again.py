"""A batch run again into the capture folder that holds its clip's movie
already, as a user does after an interrupted batch or to recapture a clip:
read from outside, by the files it leaves and the windows it shows."""
import os
import time

import media
import steps
from xdesk import Failed, wait_until


def batch_again(s):
    """The batch list of batch_list_capture imported again (its clip Listed
    logged a second time, while Listed.mov, captured from it, is in the
    capture folder) and Batch Capture... run by real input: its progress
    shows above the capture window, the batch ends with its report, the
    earlier movie is left as it was and the new one takes a name of its own
    beside it; both are movies of the tape's second (ffprobe)."""
    listed = os.path.join(s.documents, "Listed.txt")
    olds = sorted(f for f in steps.work_files(s)
                  if os.path.basename(f).startswith("Listed") and f.endswith(".mov"))
    if not olds or not os.path.exists(listed):
        raise Failed("no movie of the clip Listed, or no batch list, from batch_list_capture")
    kept = {f: (os.path.getsize(f), os.path.getmtime(f)) for f in olds}
    s.log("movies before: %s" % [os.path.basename(f) for f in olds])
    before = steps.work_files(s)
    steps.project_menu(s, "f", "l")
    s.file_dialog("^(Open|Import Batch List)$", listed)
    s.gone("^(Open|Import Batch List)$", 20)
    s.settle()  # the list read
    if s.dialogs():
        s.log("after the import: %s" % [w[1] for w in s.dialogs()])
        s.dismiss_dialogs()
    steps.save_by_menu(s)  # the batch asks to save first otherwise

    ctl, buttons, fields = steps.open_capture_window(s)
    first_row, _ = steps.capture_rows(s)
    s.screen.click(*steps.centre(first_row[2]))  # Batch Capture...
    try:
        options = s.window("^Batch Capture$", 15)
    except Failed:
        raise Failed("Batch Capture... opened no dialog")
    s.screen.focus(options[0])
    s.screen.key("Return")

    # The progress (a window titled as the batch, without buttons) is above
    # the capture window whenever it shows; the report has an OK button.
    seen = {"progress": 0, "under": 0}

    def report():
        if s.screen.windows("^Insert Tape$"):
            s.log("windows as the tape is asked for: %s" % [
                w[1] for w in s.screen.windows("^(Capture|Batch Capture|Insert Tape)$")])
            steps.answer(s, "^Insert Tape$", 5, "again-")
            # The deck rolls to the clip: the progress is above the capture
            # window again (read from the X server, bottom to top, while the
            # program is too busy to answer for its windows).
            time.sleep(0.5)
            titles = [w[1] for w in s.screen.windows("^(Capture|Batch Capture)$")]
            s.log("windows as the deck rolls: %s" % titles)
            s.shoot("again-progress")
            if titles[-1:] != ["Batch Capture"]:
                seen["under"] += 1
            return None
        # Read from the X server, bottom to top: the program may be too busy
        # capturing to answer for its windows.
        titles = [w[1] for w in s.screen.windows("^(Capture|Batch Capture)$")]
        if "Batch Capture" in titles and "Capture" in titles:
            seen["progress"] += 1
            if titles.index("Capture") > len(titles) - 1 - titles[::-1].index("Batch Capture"):
                seen["under"] += 1
                if seen["under"] == 1:
                    s.shoot("again-progress-under")
                    s.log("the progress under the capture window: %s" % titles)
        try:
            controls = steps.dialog_controls(s, "Batch Capture")
        except Failed:
            return None
        if any(e["class"] == "CButton" for e in controls):
            return (s.screen.windows("^Batch Capture$") or [None])[-1]
        return None
    try:
        done = wait_until("the batch's report", report, 180, step=0.1, alive=s.alive)
    except Failed:
        s.shoot("again-no-report")
        raise Failed("the batch run again never ended with its report (windows: %s)" % [
            w[1] for w in s.dialogs()])
    s.shoot("again-done")
    s.screen.focus(done[0])
    s.screen.key("Return")
    s.gone("^Batch Capture$", 20)
    steps.close_capture_window(s, buttons)

    problems = []
    s.log("the batch's windows seen %d times, the progress under the capture window %d times" % (
        seen["progress"], seen["under"]))
    if seen["under"]:
        problems.append("the batch's progress was under the capture window")
    for f, (size, mtime) in kept.items():
        if not os.path.exists(f):
            problems.append("%s is gone" % os.path.basename(f))
        elif (os.path.getsize(f), os.path.getmtime(f)) != (size, mtime):
            problems.append("%s was written over" % os.path.basename(f))
    made = sorted(f for f in steps.work_files(s) - before
                  if os.path.basename(f).startswith("Listed") and f.endswith(".mov"))
    s.log("movies made: %s" % [os.path.basename(f) for f in made])
    if not made:
        problems.append("the batch made no new movie of Listed beside %s" % [
            os.path.basename(f) for f in olds])
    for f in olds + made:
        if not os.path.exists(f):
            continue
        info = media.probe(f) or {}
        video = [x for x in info.get("streams", []) if x.get("codec_type") == "video"]
        frames = int(video[0].get("nb_frames", 0) or 0) if video else 0
        s.log("%s: %s, %d frames" % (os.path.basename(f),
                                     info.get("format", {}).get("format_name"), frames))
        if not video or frames < s.std.fps:
            problems.append("%s is no movie of the tape's second (%d frames)" % (
                os.path.basename(f), frames))
    if problems:
        raise Failed("; ".join(problems))


batch_again.needs = ("batch_list_capture",)
