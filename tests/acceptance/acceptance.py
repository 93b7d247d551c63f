#!/usr/bin/env python3
"""A user's whole session with the real program, by real input.

The program runs from a copy of its built folder, under its own Xvfb
(1920x1080) with a window manager, from a fresh home folder, and is driven
by the mouse and the keyboard through xdotool. Each step checks its result
from outside the program: the files it writes with ffprobe and sox, the
saved project with the interchange file reader, the screen with a
screenshot (every one kept in the artifacts folder).

    acceptance.py run <program folder> <libmontaq_omf.so> <artifacts folder> <results.json>
                  [NTSC|PAL]
    acceptance.py report <results.json> <step>
    acceptance.py list
    acceptance.py sanitized <program folder> <libmontaq_omf.so> <artifacts folder> <results.json>

`run` drives the session once, its project and media in the TV standard
named (NTSC 29.97 drop-frame unless PAL, 25 frames a second; 32 kHz sound
either way), and writes each step's outcome; `report` answers one step's
outcome as a test (0 passed or failed as expected, 1 failed, 77 skipped).
`sanitized` runs the short session of the sanitizer build (a project made
and filled, its windows closed and every menu used, then random input) and
answers 0 only when each of its steps passed.
"""
import json
import os
import sys

# Steps that fail today because of a known fault of the program, each with
# the fault seen ("PAL:step" for the PAL session only). Remove a step from
# here once its fault is mended: a step that passes while listed is
# reported, and still passes.
EXPECTED_TO_FAIL = {
    "print_to_tape": "on a busy machine the programme once reached the tape after 137 frames "
                     "of lead-in, more than the 2 s the step allows (cause not known yet; the "
                     "frames themselves came once each, in order, in every run since the print "
                     "makes them ahead of the deck)",
}

# The sanitizer build's session: a project with clips and a title on its
# timeline, then its windows closed with every menu and shortcut used, then
# random input.
SANITIZED_STEPS = ("start_with_preset", "save_as", "import_dv_stream", "import_dv_movie",
                   "import_still", "drag_to_tracks", "drop_title", "title_controls",
                   "close_windows_then_menus", "random_input")

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.dont_write_bytecode = True  # nothing written into the source folder


def report(results_path, step):
    if not os.path.exists(results_path):
        print("the session wrote no results")
        return 1
    with open(results_path) as f:
        results = json.load(f)
    if results.get("skipped"):
        print("skipped: %s" % results["skipped"])
        return 77
    outcome = results["steps"].get(step)
    expected = EXPECTED_TO_FAIL.get("%s:%s" % (results.get("standard", "NTSC"), step),
                                    EXPECTED_TO_FAIL.get(step))
    if outcome is None:
        print("the session did not reach this step: %s" % results.get("ended", ""))
        return 1 if not expected else 0
    for shot in outcome.get("shots", []):
        print("screenshot: %s" % shot)
    for line in outcome.get("log", []):
        print(line)
    status, detail = outcome["status"], outcome.get("detail", "")
    if status == "passed":
        if expected:
            print("PASSED although listed as expected to fail (%s): take it off the list" % expected)
        else:
            print("passed")
        return 0
    if status == "skipped":
        print("skipped: %s" % detail)
        return 77
    if status == "blocked":
        blocker = outcome.get("blocker")
        print("not run: %s" % detail)
        if expected or blocker in EXPECTED_TO_FAIL or \
                "%s:%s" % (results.get("standard", "NTSC"), blocker) in EXPECTED_TO_FAIL:
            return 77
        return 1
    print("FAILED: %s" % detail)
    if expected:
        print("expected to fail: %s" % expected)
        return 0
    return 1


def main(argv):
    if len(argv) >= 2 and argv[1] == "list":
        import session
        print(";".join(s.__name__ for s in session.STEPS))
        return 0
    if len(argv) == 4 and argv[1] == "report":
        return report(argv[2], argv[3])
    if len(argv) == 6 and argv[1] == "sanitized":
        if not os.path.exists(argv[3]):
            print("skipped: the project is read back through %s, which is not built" % argv[3])
            return 77
        import session
        session.run(*argv[2:], standard="NTSC", steps=SANITIZED_STEPS)
        with open(argv[5]) as f:
            results = json.load(f)
        if results.get("skipped"):
            return 77
        bad = {k: v.get("detail", v["status"]) for k, v in results["steps"].items()
               if v["status"] != "passed"}
        ran = set(results["steps"])
        bad.update({k: "not run" for k in SANITIZED_STEPS if k not in ran})
        for name, detail in bad.items():
            print("FAILED %s: %s" % (name, detail))
        return 1 if bad else 0
    if len(argv) in (6, 7) and argv[1] == "run":
        import session
        return session.run(*argv[2:])
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
