"""A batch run again into the capture folder that holds its clip's movie
already, as a user does after an interrupted batch or to recapture a clip:
read from outside, by the files it leaves and the windows it shows."""
import os
import time

import media
import steps
from xdesk import Failed, wait_until

# How long the batch's progress may be seen under the capture window: the
# moments between the window manager's stacking and the program's raise.
UNDER_SECONDS = 5.0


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
    # Gone before the batch's windows are read: they have its title too.
    s.gone_window(options[0], 20)

    # The progress (a window titled as the batch, with a bar) comes
    # above the capture window whenever it shows, as soon as the window
    # system has put it up: read from the X server, bottom to top (the
    # program may be too busy capturing to answer for its windows). Seen
    # under it, it must come up again within UNDER_SECONDS; the report has
    # an OK button.
    seen = {"progress": 0, "under": 0, "since": None, "longest": 0.0, "last": None}

    def stacking():
        titles = [w[1] for w in s.screen.windows("^(Capture|Batch Capture)$")]
        if "Batch Capture" not in titles or "Capture" not in titles:
            return titles, None
        return titles, titles.index("Capture") > len(titles) - 1 - titles[::-1].index(
            "Batch Capture")

    def note(under, titles):
        now = time.monotonic()
        if under:
            if seen["since"] is None:
                seen["since"] = now
                seen["under"] += 1
                if seen["under"] == 1:
                    s.shoot("again-progress-under")
                s.log("the progress under the capture window: %s" % titles)
            seen["longest"] = max(seen["longest"], now - seen["since"])
        elif under is not None:
            seen["since"] = None
        if under is not None:
            seen["last"] = under

    def report():
        if s.screen.windows("^Insert Tape$"):
            s.log("windows as the tape is asked for: %s" % [
                w[1] for w in s.screen.windows("^(Capture|Batch Capture|Insert Tape)$")])
            steps.answer(s, "^Insert Tape$", 5, "again-")
            # The deck rolls to the clip: the progress comes above the
            # capture window again.
            try:
                wait_until("the progress above the capture window",
                           lambda: stacking()[1] is False, UNDER_SECONDS, step=0.1, alive=s.alive)
            except Failed:
                pass
            titles, under = stacking()
            s.log("windows as the deck rolls: %s" % titles)
            s.shoot("again-progress")
            note(under, titles)
            return None
        titles, under = stacking()
        try:
            controls = steps.dialog_controls(s, "Batch Capture")
        except Failed:
            controls = []
        if steps.is_batch_report(controls):
            return (s.screen.windows("^Batch Capture$") or [None])[-1]
        if under is not None:  # the progress, not the report
            seen["progress"] += 1
            note(under, titles)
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
    s.log("the batch's windows seen %d times, the progress under the capture window %d times "
          "(at most %.1f s)" % (seen["progress"], seen["under"], seen["longest"]))
    if seen["longest"] > UNDER_SECONDS:
        problems.append("the batch's progress stayed under the capture window for %.1f s" %
                        seen["longest"])
    if seen["last"]:
        problems.append("the batch's progress was under the capture window until the batch ended")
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


def all_files(s):
    """Every file under the user's home, hidden ones too, with its size."""
    found = {}
    for folder, _, files in os.walk(os.path.dirname(s.documents)):
        for f in files:
            path = os.path.join(folder, f)
            try:
                found[path] = os.path.getsize(path)
            except OSError:
                pass
    return found


def written_bytes(path):
    """How far a file holds anything but the zeros set aside ahead of the
    writes."""
    try:
        with open(path, "rb") as f:
            data = f.read()
    except OSError:
        return 0
    return len(data.rstrip(b"\0"))


def whole_dv_frames(s, data):
    """How many whole DV frames the bytes hold: each opens with the header
    block of its first DIF sequence, every later sequence's header follows
    12,000 bytes after the one before, and its last block was written (the
    room a capture sets aside ahead of its writes is zeros)."""
    size = s.std.frame_bytes
    sequences = size // 12000
    count, at = 0, data.find(b"\x1f\x07\x00")
    while at >= 0:
        frame = data[at:at + size]
        if len(frame) == size and all(
                frame[k * 12000:k * 12000 + 3] == bytes([0x1f, (k << 4) | 0x07, 0])
                for k in range(sequences)) and any(frame[-80:]):
            count += 1
            at = data.find(b"\x1f\x07\x00", at + size)
        else:
            at = data.find(b"\x1f\x07\x00", at + 1)
    return count


def batch_killed(s):
    """A batch capture started by real input (a list of one long clip,
    Killed, imported; Batch Capture... in the capture window) and the
    program killed (SIGKILL) while it captures: started again with the
    project, it shows, before the project opens, one box naming the movie it
    made of what was captured and the batch's log it brought back; both are
    visible in the capture folder, the movie (ffprobe) with every whole DV
    frame the killed capture had on the disk, the log the batch's."""
    separator = ";" if s.std.drop_frame else ":"
    path = os.path.join(s.documents, "Killed.txt")
    with open(path, "wb") as f:
        f.write(b"Montaq\xaa Batch List 1.5\r\nProject Entries=1\r\nData\r\n" +
                ("Killed\tTape 1\t01:00:01%s00\t01:00:07%s00\tVA1A2\tkilled midway\r\n" % (
                    separator, separator)).encode())
    steps.project_menu(s, "f", "l")
    s.file_dialog("^(Open|Import Batch List)$", path)
    s.gone("^(Open|Import Batch List)$", 20)
    s.settle()
    if s.dialogs():
        s.log("after the import: %s" % [w[1] for w in s.dialogs()])
        s.dismiss_dialogs()
    steps.save_by_menu(s)
    before = all_files(s)

    ctl, buttons, fields = steps.open_capture_window(s)
    first_row, _ = steps.capture_rows(s)
    s.screen.click(*steps.centre(first_row[2]))  # Batch Capture...
    options = s.window("^Batch Capture$", 15)
    s.screen.focus(options[0])
    s.screen.key("Return")
    s.gone_window(options[0], 20)

    # Killed once the capture has a second of frames on the disk (its file
    # is hidden until the capture ends).
    def capturing():
        if s.screen.windows("^Insert Tape$"):
            steps.answer(s, "^Insert Tape$", 5, "killed-")
            return None
        new = [p for p in all_files(s) if p not in before and os.path.basename(p).startswith(".")]
        written = max([written_bytes(p) for p in new] or [0])
        return written > s.std.fps * s.std.frame_bytes and new
    try:
        hidden = wait_until("a second of the capture on the disk", capturing, 120, step=0.2,
                            alive=s.alive)
    except Failed:
        s.shoot("killed-no-capture")
        raise
    s.shoot("killed-capturing")
    s.app.kill()
    s.app.wait()
    s.log("killed while capturing; hidden files: %s" % [os.path.basename(p) for p in hidden])
    # What the recovery owes: every whole frame of the tape on the disk at
    # the kill.
    capture = max(hidden, key=written_bytes)
    with open(capture, "rb") as f:
        on_disk = whole_dv_frames(s, f.read())
    s.log("%s holds %d whole DV frames" % (os.path.basename(capture), on_disk))
    movies_before = {p for p in all_files(s) if p.endswith(".mov")}
    logs_before = {p for p in all_files(s) if p.endswith(".txt")}

    s.start(s.project)

    def box():
        """The words of the program's windows once one says what was recovered."""
        try:
            said = [t["text"] for t in s.texts()]
        except Failed:  # not answering yet: still starting
            return None
        told = [t for t in said if "cut short" in t]
        return told and " ".join(said)
    try:
        text = wait_until("the start's box", box, 120, alive=s.alive)
    except Failed:
        s.shoot("killed-nothing-told")
        raise Failed("the start after the kill told nothing")
    s.shoot("killed-start-tells")
    s.log("the start says: %r" % text)
    made = sorted(p for p in all_files(s) if p.endswith(".mov") and p not in movies_before)
    logs = sorted(p for p in all_files(s) if p.endswith(".txt") and p not in logs_before)
    s.log("movies made: %s; logs brought back: %s" % (made, logs))
    # The box, the smallest window not the main one, takes Return.
    wins = sorted(s.dialogs() or s.screen.windows("."), key=lambda w: w[4] * w[5])
    if wins:
        s.screen.focus(wins[0][0])
    s.screen.key("Return")
    wait_until("the project's windows", lambda: s.view("CTrackListView"), 120, alive=s.alive)
    s.screen.at_rest("the project's windows drawn", alive=s.alive)
    s.arrange()

    problems = []
    if not made:
        problems.append("no movie was made of the capture killed")
    for f in made:
        name = os.path.basename(f)
        if '"%s"' % name not in text:
            problems.append("the box does not name the movie %s" % name)
        info = media.probe(f) or {}
        video = [x for x in info.get("streams", []) if x.get("codec_type") == "video"]
        frames = int(video[0].get("nb_frames", 0) or 0) if video else 0
        s.log("%s: %s, %d frames" % (name, info.get("format", {}).get("format_name"), frames))
        if not video or frames < max(on_disk, 1):
            problems.append("%s holds %d frames, of the %d whole frames on the disk at the "
                            "kill" % (name, frames, on_disk))
    if not logs:
        problems.append("the batch's log was not brought back")
    for f in logs:
        name = os.path.basename(f)
        if '"%s"' % name not in text:
            problems.append("the box does not name the log %s" % name)
        with open(f, "rb") as g:
            if b"Clip" not in g.read():
                problems.append("%s holds no batch log's header" % name)
    left = [os.path.basename(p) for p in all_files(s)
            if p not in before and os.path.basename(p).startswith(".")]
    if left:
        problems.append("hidden files stay: %s" % left)
    if problems:
        raise Failed("; ".join(problems))


batch_killed.needs = ("batch_list_capture",)
