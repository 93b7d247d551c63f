"""A capture from a tape nobody named: the capture window asks for the
tape's name before it captures, and the clip it makes carries it (read
from the saved project, as an edit list or a batch list reads its reel)."""
import time

import steps
from xdesk import Failed


def tape_asked_at_capture(s):
    """File > Capture..., no tape chosen: the deck played, Capture Now; the
    Tape dialog comes up by itself and says why (the tape in the deck has
    no name yet), and is cancelled. In and Out marked a second apart,
    Capture In to Out. The window asks for the tape first (the Tape
    dialog): New..., "Reel 7", OK; the clip is captured and named, and in
    the saved project the captured clip's media is of the tape Reel 7."""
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
    still, greyed = s.screen.pixels(preview), s.screen.pixels(first_row[0])
    s.screen.click(*play)
    steps.drawn(s, "the deck's pictures in the capture window", preview, still)
    # Capture Now from the tape without a name (it comes on once the deck
    # plays): the Tape dialog comes up by itself and says why; cancelled,
    # nothing is captured.
    s.screen.changed("Capture Now enabled", first_row[0], greyed, 15, alive=s.alive)
    s.screen.click(*steps.centre(first_row[0]))
    tape = s.window("^Tape$", 10)
    s.screen.at_rest("the Tape dialog drawn", steps.rect_of(tape), alive=s.alive)
    s.shoot("tape-why")
    said = [t["text"] for t in s.texts("Tape")]
    s.log("the Tape dialog Capture Now opened says: %s" % said)
    s.screen.focus(tape[0])
    s.screen.key("Escape")
    s.gone("^Tape$", 10)
    s.settle()
    why = [t for t in said if "no name" in t and "captur" in t]
    problems = [] if why else ["the Tape dialog Capture Now opened on a tape without a name "
                               "does not say why it came up (it says %s)" % said]
    if steps.work_files(s) - before:
        problems.append("Capture Now, its Tape dialog cancelled, wrote %s" % sorted(
            steps.work_files(s) - before))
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
        problems.append("the captured clip's tape in the saved project is %r, not the Reel 7 "
                        "typed" % tape)
    if problems:
        raise Failed("; ".join(problems))


tape_asked_at_capture.needs = ("save_as",)
