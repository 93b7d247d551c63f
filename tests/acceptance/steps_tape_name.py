"""A capture from a tape nobody named: the capture window asks for the
tape's name before it captures, and the clip it makes carries it (read
from the saved project, as an edit list or a batch list reads its reel)."""
import time

import steps
from xdesk import Failed


def tape_asked_at_capture(s):
    """File > Capture..., no tape chosen: the deck played, In and Out
    marked a second apart, Capture In to Out. The window asks for the tape
    first (the Tape dialog): New..., "Reel 7", OK; the clip is captured and
    named, and in the saved project the captured clip's media is of the
    tape Reel 7."""
    before = steps.work_files(s)
    ctl, buttons, fields = steps.open_capture_window(s)
    s.shoot("tape-unnamed")

    def beside(field):
        row = [b for b in buttons if abs(b["y"] - field["y"]) < 8 and b["x"] > field["x"]]
        return min(row, key=lambda b: b["x"])
    mark_in, mark_out = beside(fields[0]), beside(fields[1])
    first_row, _ = steps.capture_rows(s)
    in_to_out = first_row[1]
    name = [e for e in ctl if e["class"] == "CEdit"][0]
    s.screen.click(*steps.centre(name))
    s.screen.key("ctrl+a")
    s.screen.type("Reeled")
    preview = ctl[0]
    play = (preview["x"] + preview["w"] * 57 // 192, preview["y"] + preview["h"] * 204 // 138)
    still = s.screen.pixels(preview)
    s.screen.click(*play)
    steps.drawn(s, "the deck's pictures in the capture window", preview, still)
    s.screen.click(*steps.centre(mark_in))
    time.sleep(1.0)
    s.screen.click(*steps.centre(mark_out))
    s.screen.click(*play)
    s.settle()
    s.screen.click(*steps.centre(in_to_out))
    try:
        steps.new_tape(s, "Reel 7", "asked-")
    except Failed:
        s.shoot("tape-not-asked")
        # The capture ran without asking: its naming, then the window closed.
        try:
            steps.finish_capture(s, buttons, before, "unasked-")
        except Failed:
            s.dismiss_dialogs()
            if s.screen.windows("^Capture$"):
                steps.close_capture_window(s, buttons)
        project = steps.save_by_menu(s)
        s.log("the clip's tape in the saved project: %s" % project.tape_of("Reeled"))
        raise Failed("Capture In to Out from a tape without a name asked for no tape")
    steps.finish_capture(s, buttons, before, "asked-")
    project = steps.save_by_menu(s)
    s.log("mobs: %s" % [(m["kind"], m["name"], len(m["refs"])) for m in project.mobs])
    if "Reeled" not in project.names("master"):
        raise Failed("the captured clip is not in the saved project")
    tape = project.tape_of("Reeled")
    s.log("the captured clip's tape: %s" % tape)
    if tape != "Reel 7":
        raise Failed("the captured clip's tape in the saved project is %r, not the Reel 7 typed"
                     % tape)


tape_asked_at_capture.needs = ("save_as",)
