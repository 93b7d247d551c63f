"""The steps of the session, in the order a user takes them. Each step is a
function of the Session; it raises Failed with what it saw when its result
is not there. A step that needs an earlier one's result names it in NEEDS
and is not run when that one failed."""
import json
import os
import shutil
import subprocess
import tempfile
import time
import traceback

import costs
import media
from costs import COSTS, Measured
from xdesk import Failed, Screen, Skipped, differing, missing_tools, wait_until

MAIN_TITLE = "Corvantis Montaq"
START_SECONDS = 120.0
BUDGET = 1680  # seconds for the whole session: below the test's own time limit
TOOL_WINDOWS = ("Controls", "Effects", "Sound Monitor")


class Session:
    def __init__(self, program_folder, library, artifacts, folder):
        self.library, self.artifacts, self.folder = library, artifacts, folder
        self.program = os.path.join(folder, "program")
        shutil.copytree(program_folder, self.program, symlinks=True)
        self.shots = os.path.join(folder, "own")
        os.makedirs(self.shots)
        self.screen = Screen(folder)
        self.env = dict(self.screen.env, QT_QPA_PLATFORM="xcb", MONTAQ_DV_BACKEND="sim",
                        MONTAQ_WINDOW_SNAPSHOTS=self.shots)
        for k in ("MONTAQ_CONFIG_HOME", "MONTAQ_APP_DIR", "XDG_RUNTIME_DIR"):
            self.env.pop(k, None)
        self.fresh_home("home")

        def main_window_id():
            wins = [w for w in self.screen.windows(MAIN_TITLE) if self.is_main(w)]
            return int(max(wins, key=lambda w: w[4] * w[5])[0]) if wins else None
        self.screen.find_peer = main_window_id
        self.screen.running = lambda: self.app is not None and self.app.poll() is None
        self.app = None
        self.log_lines = []
        self.step_shots = []
        self.project = os.path.join(self.documents, "Session.mtq")
        self.state = {}
        self.t0 = time.monotonic()
        self.usable = False
        self.shot_names = []

    def fresh_home(self, name):
        """A new home folder, as a user who never ran the program has: its
        settings, data and documents folders empty."""
        home = os.path.join(self.folder, name)
        self.data = os.path.join(home, ".local", "share")
        for d in (home, os.path.join(home, ".config"), self.data, os.path.join(home, ".cache")):
            os.makedirs(d, exist_ok=True)
        self.documents = os.path.join(home, "Videos")
        os.makedirs(self.documents)
        self.env.update(HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                        XDG_DATA_HOME=self.data, XDG_CACHE_HOME=os.path.join(home, ".cache"))

    # -- the program -----------------------------------------------------------

    def start(self, *args):
        self.screen.peer = None  # the program's main window, once seen
        with open(os.path.join(self.folder, "program.log"), "ab") as log:
            self.app = COSTS.track(Measured([os.path.join(self.program, "montaq")] + list(args),
                                            env=self.env, cwd=self.documents, stdout=log,
                                            stderr=subprocess.STDOUT), "program")

    def alive(self, what=""):
        if self.app is None or self.app.poll() is not None:
            raise Failed("the program ended (%s) %s" %
                         (self.app.returncode if self.app else "not started", what))

    def stop(self):
        if self.app is not None and self.app.poll() is None:
            self.app.kill()
            self.app.wait()

    def log(self, text):
        text = "[%5.1f s] %s" % (time.monotonic() - self.t0, text)
        print(text, flush=True)
        self.log_lines.append(text)

    def shoot(self, name):
        """The whole screen, kept in the artifacts."""
        picture = self.screen.grab()
        path = os.path.join(self.artifacts, "%02d-%s.png" % (len(self.shot_names), name))
        self.shot_names.append(path)
        picture.save(path)
        self.step_shots.append(path)
        return picture

    def views(self):
        """The program's windows, frames and views with their screen
        rectangles, as it lists them itself."""
        done = os.path.join(self.shots, "done")
        if os.path.exists(done):
            os.remove(done)
        open(os.path.join(self.shots, "request"), "w").close()
        wait_until("the program's list of its windows", lambda: os.path.exists(done), 20,
                   alive=self.alive)
        entries = []
        with open(os.path.join(self.shots, "index.txt")) as f:
            for line in f:
                part = line.rstrip("\n").split(" ", 6)
                if part[0] in ("top", "frame"):
                    entries.append({"kind": part[0], "x": int(part[2]), "y": int(part[3]),
                                    "w": int(part[4]), "h": int(part[5]),
                                    "title": part[6] if len(part) > 6 else ""})
                elif part[0] == "view":
                    part = line.split()
                    entries.append({"kind": "view", "class": part[1], "x": int(part[2]),
                                    "y": int(part[3]), "w": int(part[4]), "h": int(part[5])})
        return entries

    def texts(self, title=None):
        """What the buttons and labels of the program's windows say, as it
        lists them itself: each with its screen rectangle and the title of
        its top window; only those of the top windows so titled when a
        title is given."""
        self.views()
        out, top = [], None
        with open(os.path.join(self.shots, "index.txt")) as f:
            for line in f:
                part = line.rstrip("\n").split(" ", 6)
                if part[0] == "top":
                    top = part[6] if len(part) > 6 else ""
                elif part[0] == "text" and len(part) > 6 and (title is None or top == title):
                    out.append({"text": part[6], "top": top, "x": int(part[2]),
                                "y": int(part[3]), "w": int(part[4]), "h": int(part[5])})
        return out

    def settle(self):
        """Answers once the program has taken the keys and clicks sent so
        far: it answers a request for its list of windows from its event
        loop, after the input that reached it before the request (xdotool
        ends only when the X server has taken its input). For a key or a
        click whose effect shows nowhere else."""
        self.views()

    def read_saved(self, seconds=10.0):
        """The saved project, once the interchange reader reads it whole."""
        return wait_until("the saved project read back",
                          lambda: media.read_project(self.library, self.project), seconds,
                          alive=self.alive)

    def view(self, cls, entries=None):
        for e in entries or self.views():
            if e["kind"] == "view" and e["class"].split("::")[-1] == cls:
                return e
        return None

    def need_view(self, cls, entries=None):
        v = self.view(cls, entries)
        if v is None:
            raise Failed("no %s on screen" % cls)
        return v

    def window(self, title, seconds=30.0):
        """A visible top-level window by title (a regular expression)."""
        found = wait_until("a window titled %r" % title,
                           lambda: (self.screen.windows(title) or [None])[-1], seconds,
                           alive=self.alive)
        return found

    def gone(self, title, seconds=20.0):
        wait_until("the window %r gone" % title, lambda: not self.screen.windows(title), seconds,
                   alive=self.alive)

    def gone_window(self, wid, seconds=1.0):
        wait_until("the window %s gone" % wid,
                   lambda: wid not in [w[0] for w in self.screen.windows(".")], seconds,
                   alive=self.alive)

    def is_main(self, w):
        return w[1].endswith(MAIN_TITLE) and w[4] >= 400

    def dialogs(self):
        """The windows other than the main window and the tool windows that
        stay open beside it."""
        return [w for w in self.screen.windows(".") if not self.is_main(w) and
                w[1] not in TOOL_WINDOWS]

    def main_window(self):
        wins = [w for w in self.screen.windows(MAIN_TITLE) if self.is_main(w)]
        if not wins:
            raise Failed("no main window")
        main = max(wins, key=lambda w: w[4] * w[5])
        self.screen.peer = int(main[0])  # asked whether input is taken
        return main

    def focus_main(self):
        self.screen.focus(self.main_window()[0])

    def menu(self, *path):
        """A command chosen from the main window's menu bar by its keys
        (Alt with the menu's letter, then the item's)."""
        self.focus_main()
        self.screen.key("alt+" + path[0], *path[1:])

    def read_project(self):
        p = media.read_project(self.library, self.project)
        if p is None:
            raise Failed("the interchange reader cannot read the saved project")
        return p

    def file_dialog(self, title, path):
        """Types a full path into the file dialog titled so, and takes it."""
        wid = self.window(title)[0]
        self.screen.focus(wid)
        self.screen.key("ctrl+a")
        self.screen.type(path)
        self.screen.key("Return")
        return wid

    def dismiss_dialogs(self):
        """Closes whatever menu or modal box a failed step left (Escape), so
        the next step starts at the main window."""
        self.screen.key("Escape")
        for _ in range(4):
            wins = self.dialogs()
            if not wins:
                return
            self.screen.focus(wins[-1][0])
            self.screen.key("Escape")
            try:
                self.gone_window(wins[-1][0])
            except Failed:
                pass  # tried again


    # -- the project's windows inside the main window ----------------------

    def frame_of(self, cls, entries=None):
        """The child frame holding the first view of a class."""
        entries = entries or self.views()
        view = self.view(cls, entries)
        if view is None:
            return None
        best = None
        for e in entries:
            if e["kind"] == "frame" and e["x"] <= view["x"] and e["y"] <= view["y"] and \
                    view["x"] + view["w"] <= e["x"] + e["w"] and \
                    view["y"] + view["h"] <= e["y"] + e["h"]:
                if best is None or e["w"] * e["h"] < best["w"] * best["h"]:
                    best = e
        return best

    def place_frame(self, cls, x, y, w, h):
        """Moves a child frame by its title bar and sizes it by its lower
        right corner, as a user tidies the windows."""
        for attempt in range(2):
            entries = self.views()
            frame = self.frame_of(cls, entries)
            if frame is None:
                raise Failed("no window holding %s" % cls)
            frames = [e for e in entries if e["kind"] == "frame"]
            above = frames[frames.index(frame) + 1:]
            grab = None
            for gx in range(frame["x"] + 40, frame["x"] + frame["w"] - 90, 20):
                gy = frame["y"] + 10
                if not any(o["x"] <= gx < o["x"] + o["w"] and o["y"] <= gy < o["y"] + o["h"]
                           for o in above):
                    grab = (gx, gy)
                    break
            if grab is None:
                raise Failed("the title bar of the window holding %s is covered" % cls)
            if (frame["x"], frame["y"]) != (x, y):
                self.screen.drag(grab, (grab[0] - frame["x"] + x, grab[1] - frame["y"] + y))
            frame = self.frame_of(cls)
            if (frame["w"], frame["h"]) != (w, h):
                self.screen.drag((frame["x"] + frame["w"] - 2, frame["y"] + frame["h"] - 2),
                                 (x + w - 2, y + h - 2))
            frame = self.frame_of(cls)
            if abs(frame["x"] - x) < 8 and abs(frame["w"] - w) < 30 and abs(frame["h"] - h) < 30:
                return frame
        raise Failed("the window holding %s stays at %s" % (cls, frame))

    def arrange(self):
        """The project window top left, the monitor top right, the
        sequencer below them: each moved and sized only when it overlaps
        another or is too small to work in."""
        entries = self.views()
        want = {"CProjectWindow": (0, 19, 1200, 523), "CMonitorView": (1248, 19, 650, 418),
                "CTrackListView": (0, 563, 1240, 480)}
        frames = {c: self.frame_of(c, entries) for c in want}
        if any(f is None for f in frames.values()):
            raise Failed("the project's windows are not all open: %s" % frames)

        def overlap(a, b):
            return a["x"] < b["x"] + b["w"] and b["x"] < a["x"] + a["w"] and \
                a["y"] < b["y"] + b["h"] and b["y"] < a["y"] + a["h"]

        crowded = any(overlap(a, b) for a in frames.values() for b in frames.values() if a is not b)
        small = frames["CTrackListView"]["w"] < 1000 or frames["CProjectWindow"]["w"] < 600
        if crowded or small:
            for cls in ("CMonitorView", "CTrackListView", "CProjectWindow"):
                self.place_frame(cls, *want[cls])
        return crowded or small


# ---------------------------------------------------------------------------- steps

from steps import STEPS  # noqa: E402
import steps_windows  # noqa: E402

# Steps run only in a session that names them (the sanitizer build's).
ALL_STEPS = STEPS + [steps_windows.random_input]


def run(program_folder, library, artifacts, results_path, standard="NTSC", steps=None):
    """Runs the session's steps (or those named, in the session's order)."""
    std = media.STANDARDS[standard]
    results = {"steps": {}, "standard": std.name}

    def write():
        with open(results_path + ".part", "w") as f:
            json.dump(results, f, indent=1)
        os.replace(results_path + ".part", results_path)

    missing = missing_tools()
    if missing:
        results["skipped"] = "%s not installed" % ", ".join(missing)
        write()
        print(results["skipped"])
        return 0
    shutil.rmtree(artifacts, ignore_errors=True)
    os.makedirs(artifacts)
    cache = os.path.join(os.path.dirname(os.path.abspath(results_path)), "acceptance-media",
                         std.name)
    folder = tempfile.mkdtemp(prefix="montaq-accept-")
    session = None
    started = time.monotonic()
    # Each step's wall and processor seconds, by kind of process.
    cost_rows = []
    account = {"at": COSTS.reading(), "t": time.monotonic()}

    def account_for(name):
        now, t = COSTS.reading(), time.monotonic()
        cost = costs.Costs.between(account["at"], now)
        cost_rows.append((name, t - account["t"], cost))
        account.update(at=now, t=t)
        return cost
    try:
        try:
            files = media.make(cache, std)
        except RuntimeError as e:
            results["skipped"] = "the test media cannot be made: %s" % e
            write()
            return 0
        account_for("(media)")
        session = Session(program_folder, library, artifacts, folder)
        account_for("(desk)")
        session.media = files
        session.std = std
        session.env["MONTAQ_SIM_TAPE"] = files["tape"]
        # What print to tape sends the simulated deck is kept here, to be read back.
        session.recorded = os.path.join(folder, "recorded.dv")
        session.env["MONTAQ_SIM_RECORDED"] = session.recorded
        failed = {}
        until = os.environ.get("ACCEPTANCE_UNTIL")  # to try the first steps alone
        only = os.environ.get("ACCEPTANCE_ONLY")  # to try some steps alone: names, a comma apart
        for step in (STEPS if steps is None else [x for x in ALL_STEPS if x.__name__ in steps]):
            name = step.__name__
            if only and name not in only.split(","):
                continue
            if until and name in [x.__name__ for x in STEPS[STEPS.index(
                    [x for x in STEPS if x.__name__ == until][0]) + 1:]]:
                break
            needs = [n for n in getattr(step, "needs", ()) if n in failed]
            if time.monotonic() - started > BUDGET:
                # Each step answers for itself rather than the test timing
                # out and taking every step's answer with it.
                results["steps"][name] = {"status": "failed", "detail": (
                    "the session ran out of its %d s before this step" % BUDGET)}
                write()
                continue
            session.log_lines, session.step_shots = [], []
            t0 = time.monotonic()
            print("== %s" % name, flush=True)
            session.usable = False
            session.t0 = time.monotonic()
            if needs:
                outcome = {"status": "blocked", "blocker": needs[0],
                           "detail": "needs %s, which failed" % ", ".join(needs)}
                failed[name] = True
            else:
                try:
                    step(session)
                    outcome = {"status": "passed"}
                except Skipped as e:
                    outcome = {"status": "skipped", "detail": str(e)}
                    session.usable = True
                except Failed as e:
                    outcome = {"status": "failed", "detail": str(e)}
                except Exception as e:  # a fault of the suite itself shows as the step's
                    outcome = {"status": "failed", "detail": "%s: %s" % (
                        type(e).__name__, traceback.format_exc(limit=4))}
                if outcome["status"] != "passed":
                    if not session.usable:
                        failed[name] = True
                    try:
                        session.shoot(name + "-failed")
                        if session.app is not None and session.app.poll() is None:
                            session.dismiss_dialogs()
                    except Failed:
                        pass
            outcome["log"] = session.log_lines
            outcome["shots"] = session.step_shots
            outcome["seconds"] = round(time.monotonic() - t0, 1)
            outcome["cpu"] = account_for(name)
            print("%s: %s %s (%.1f s)" % (name, outcome["status"], outcome.get("detail", ""),
                                          outcome["seconds"]), flush=True)
            results["steps"][name] = outcome
            write()
        results["ended"] = "all steps run in %.0f s" % (time.monotonic() - started)
    finally:
        if session is not None:
            session.stop()
            for kept in ("home/Videos/Session.mtq", "home/Videos/Programme.edl",
                         "second/Videos/Second.mtq"):
                path = os.path.join(folder, kept)
                if os.path.exists(path):
                    shutil.copy(path, os.path.join(artifacts, os.path.basename(kept)))
            log = os.path.join(folder, "program.log")
            if os.path.exists(log):
                shutil.copy(log, os.path.join(artifacts, "program.log"))
            session.screen.close()
        account_for("(end)")
        results["cpu"] = {k: round(sum(c[k] for _, _, c in cost_rows), 1) for k in costs.KINDS}
        results["xdotool_runs"] = COSTS.xdotool_runs
        print("processor seconds by step and kind:\n" + costs.table(cost_rows), flush=True)
        print("xdotool runs: %d %s" % (COSTS.xdotool_runs, sorted(
            COSTS.xdotool_by.items(), key=lambda kv: -kv[1])), flush=True)
        if session is not None:
            print("input taken: %s" % {k: round(v, 1) for k, v in session.screen.waits.items()},
                  flush=True)
        write()
        if os.environ.get("ACCEPTANCE_KEEP"):  # to look at a session's files after it
            print("the session's files are kept in %s" % folder)
        else:
            shutil.rmtree(folder, ignore_errors=True)
    return 0
