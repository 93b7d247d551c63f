"""Windows a user closes, and what is used afterwards: every window that has
a close box is closed by it, then every menu of the menu bar is opened and
walked, and the shortcuts are pressed; the program must answer throughout
and bring each project window back from the Window menu. Then random input
(clicks, drags between windows, menus by their keys, Escape, close boxes)
from fixed seeds, which prints its seed and its last actions when the
program dies or a sanitizer stops it."""
import collections
import os
import random

from xdesk import Failed, wait_until

# The menu bar's menus by their Alt letters, and how many items each has
# (separators are passed over by the arrow keys).
MENUS = (("f", 20), ("e", 5), ("t", 24), ("r", 7), ("m", 10), ("w", 12), ("h", 2))
# Shortcuts whose effect is undone or harmless in any window: undo and redo,
# select all and copy, stepping and the side keys of trim mode, play and stop.
SHORTCUTS = ("ctrl+z", "ctrl+shift+z", "ctrl+a", "ctrl+c", "Left", "Right", "shift+Left",
             "shift+Right", "i", "o", "space", "space", "Escape", "KP_Enter", "Escape")
FRAME_VIEWS = {"timeline": "CTrackListView", "monitor": "CMonitorView",
               "project": "CProjectWindow"}


def base():
    import steps
    return steps


def program_log_tail(s, lines=60):
    """The end of what the program wrote: a sanitizer's report is there."""
    path = os.path.join(s.folder, "program.log")
    if not os.path.exists(path):
        return "(no program log)"
    with open(path, "rb") as f:
        text = f.read().decode("utf-8", "replace").splitlines()
    report = [i for i, line in enumerate(text) if "ERROR: AddressSanitizer" in line or
              "runtime error:" in line or "ERROR: LeakSanitizer" in line]
    first = report[0] if report else max(0, len(text) - lines)
    return "\n".join(text[first:first + lines])


def still_running(s, what):
    if s.app is None or s.app.poll() is not None:
        raise Failed("the program ended (%s) %s; it wrote:\n%s" % (
            s.app.returncode if s.app else "not started", what, program_log_tail(s)))


def frame_shown(s, name):
    return s.frame_of(FRAME_VIEWS[name]) is not None


def close_box(frame):
    """The close box of a child frame: the rightmost button of its title bar."""
    return frame["x"] + frame["w"] - 12, frame["y"] + 11


def click_close_box(s, frame):
    """The hand comes to the close box from beside it: a button of a title
    bar lights up under the pointer, and takes the click then."""
    x, y = close_box(frame)
    s.screen.move(x - 40, y + 40)
    s.screen.click(x, y)


def close_frame(s, name):
    frame = s.frame_of(FRAME_VIEWS[name])
    if frame is None:
        raise Failed("the %s window is not shown to be closed" % name)
    click_close_box(s, frame)
    s.settle()
    wait_until("the %s window closed" % name, lambda: not frame_shown(s, name), 10,
               alive=lambda w: still_running(s, w))
    s.log("the %s window closed by its close box" % name)


def walk_menus(s, why):
    """Opens each menu of the bar by its key, walks its items (each drawn
    with its enabled state asked) and leaves it by Escape."""
    for letter, count in MENUS:
        s.menu(letter)
        s.screen.key(*["Down"] * count)
        s.screen.key("Escape", "Escape")
        still_running(s, "after the menu alt+%s %s" % (letter, why))
    s.settle()
    still_running(s, "after the menus %s" % why)


def press_shortcuts(s, why):
    s.focus_main()
    for key in SHORTCUTS:
        s.screen.key(key)
        still_running(s, "after the key %s %s" % (key, why))
    s.settle()
    s.dismiss_dialogs()
    still_running(s, "after the shortcuts %s" % why)


def use_everything(s, why):
    walk_menus(s, why)
    press_shortcuts(s, why)


def show_again(s, name, letter):
    """Window > Project, Timeline or Monitor brings the closed window back."""
    s.menu("w", letter)
    wait_until("the %s window shown again" % name, lambda: frame_shown(s, name), 10,
               alive=lambda w: still_running(s, w))
    s.log("the %s window shown again from the Window menu" % name)


def close_top_window(s, title):
    """A window of its own (not inside the main window) closed as a user
    closes it: Alt+F4 while it is the active one."""
    for w in s.screen.windows(title):
        s.screen.focus(w[0])
        if s.screen.xdo("getactivewindow", check=False).strip() == w[0]:
            s.screen.key("alt+F4")
    s.gone(title, 15)


def close_windows_then_menus(s):
    """The timeline's close box, then every menu and the shortcuts; the
    same with the monitor closed, with trim mode on and the monitor closed,
    with the project window closed, and after the effects, controls and
    capture windows were opened and closed. Each project window comes back
    from the Window menu."""
    problems = []
    s.focus_main()
    close_frame(s, "timeline")
    s.shoot("timeline-closed")
    use_everything(s, "with the timeline closed")
    close_frame(s, "monitor")
    s.shoot("timeline-and-monitor-closed")
    use_everything(s, "with the timeline and the monitor closed")
    show_again(s, "timeline", "i")
    show_again(s, "monitor", "m")
    s.shoot("shown-again")
    # Trim mode, and its monitor closed while it is on.
    s.menu("m", "t")
    s.settle()
    close_frame(s, "monitor")
    use_everything(s, "with the monitor closed in trim mode")
    show_again(s, "monitor", "m")
    s.menu("m", "s")
    s.settle()
    # The project window, with the other two shown.
    close_frame(s, "project")
    use_everything(s, "with the project window closed")
    show_again(s, "project", "p")
    # The effects window (inside the main window), brought to the front by
    # the Window menu (an earlier step may have left it behind the timeline),
    # then the tool windows.
    base().effects_window(s)
    s.menu("w", "e")
    s.settle()
    click_close_box(s, s.frame_of("CEffectsWindow"))
    wait_until("the effects window closed", lambda: s.frame_of("CEffectsWindow") is None, 10,
               alive=lambda w: still_running(s, w))
    use_everything(s, "with the effects window closed")
    s.menu("w", "c")
    try:
        s.window("^(Controls|Audio)$", 10)
        close_top_window(s, "^(Controls|Audio)$")
        use_everything(s, "with the controls window closed")
    except Failed as e:
        problems.append("the controls window: %s" % e)
    # The sound monitor, a window inside the main window.
    s.menu("w", "s")
    try:
        frame = wait_until("the sound monitor", lambda: s.frame_of("CSoundMonitorView"), 10,
                           alive=lambda w: still_running(s, w))
        s.shoot("sound-monitor")
        click_close_box(s, frame)
        wait_until("the sound monitor closed", lambda: s.frame_of("CSoundMonitorView") is None,
                   10, alive=lambda w: still_running(s, w))
        use_everything(s, "with the sound monitor closed")
    except Failed as e:
        problems.append("the sound monitor: %s" % e)
    # The capture window, opened from the File menu and closed by Alt+F4.
    s.menu("f", "p")
    try:
        s.window("^Capture", 20)
        s.shoot("capture-window")
        close_top_window(s, "^Capture")
        use_everything(s, "with the capture window closed")
    except Failed as e:
        problems.append("the capture window: %s" % e)
        s.dismiss_dialogs()
    for name in ("timeline", "monitor", "project"):
        if not frame_shown(s, name):
            problems.append("the %s window is not shown at the end" % name)
    s.shoot("windows-at-end")
    if problems:
        raise Failed("; ".join(problems))


# ---------------------------------------------------------------------------- random input

SEEDS = (20261216, 88)
ACTIONS_PER_SEED = 120


class RandomUser:
    """One user's random actions over the main window, from a seed; the last
    ones are kept to be told when the program dies."""

    def __init__(self, s, seed):
        self.s, self.seed, self.rng = s, seed, random.Random(seed)
        self.last = collections.deque(maxlen=25)

    def point(self, area):
        return (area["x"] + self.rng.randrange(max(1, area["w"])),
                area["y"] + self.rng.randrange(max(1, area["h"])))

    def act(self, n):
        s, rng = self.s, self.rng
        main = s.main_window()
        area = {"x": main[2], "y": main[3], "w": main[4], "h": main[5]}
        entries = s.views()
        frames = [e for e in entries if e["kind"] == "frame"]
        views = [e for e in entries if e["kind"] == "view" and e["w"] > 4 and e["h"] > 4]
        kind = rng.choices(("click", "double", "right", "drag", "menu", "escape", "close",
                            "key", "show"), (22, 4, 4, 16, 16, 8, 6, 14, 4))[0]
        if kind in ("click", "double", "right"):
            where = self.point(rng.choice(views) if views and rng.random() < 0.8 else area)
            self.note(n, "%s at %s" % (kind, where))
            s.screen.click(*where, button=3 if kind == "right" else 1, double=kind == "double")
        elif kind == "drag":
            a = self.point(rng.choice(views) if views else area)
            b = self.point(rng.choice(views) if views else area)
            self.note(n, "drag %s -> %s" % (a, b))
            s.screen.drag(a, b, steps=6)
        elif kind == "menu":
            letter, count = rng.choice(MENUS)
            downs = rng.randrange(count + 1)
            # A command is run from any menu but File's (which ends the
            # program or leaves the project); File's items are only walked.
            run = letter not in "fh" and rng.random() < 0.5
            self.note(n, "menu alt+%s, %d down, %s" % (letter, downs, "Return" if run else "Escape"))
            s.menu(letter)
            s.screen.key(*(["Down"] * downs + (["Return"] if run else ["Escape", "Escape"])))
        elif kind == "escape":
            self.note(n, "Escape")
            s.screen.key("Escape")
        elif kind == "close" and frames:
            frame = rng.choice(frames)
            self.note(n, "close box of %r" % frame["title"])
            click_close_box(s, frame)
        elif kind == "key":
            key = rng.choice(SHORTCUTS + ("Delete", "ctrl+v", "ctrl+x", "Home", "End", "Up",
                                          "Down", "Tab", "Return", "bracketleft",
                                          "bracketright"))
            self.note(n, "key %s" % key)
            s.screen.key(key)
        else:
            letter = rng.choice("pim")
            self.note(n, "Window menu %s" % letter)
            s.menu("w", letter)

    def note(self, n, what):
        self.last.append("%d: %s" % (n, what))

    def told(self):
        return "seed %d, its last actions:\n  %s" % (self.seed, "\n  ".join(self.last))


def random_input(s):
    """Random actions from fixed seeds; modal boxes they open are closed by
    Escape now and then, as a user would. The program must never end."""
    for seed in SEEDS:
        user = RandomUser(s, seed)
        s.log("seed %d" % seed)
        try:
            for n in range(ACTIONS_PER_SEED):
                user.act(n)
                still_running(s, "")
                if n % 10 == 9:
                    s.settle()
                    s.dismiss_dialogs()
                    still_running(s, "")
                    if not any(e["kind"] == "frame" for e in s.views()):
                        reopen(s)
        except Failed as e:
            s.log(user.told())
            print(user.told(), flush=True)
            raise Failed("%s\n%s" % (e, user.told()))
        s.shoot("random-seed-%d" % seed)
        # The project's windows back for the next seed, and no box left.
        s.dismiss_dialogs()
        if not any(e["kind"] == "frame" for e in s.views()):
            reopen(s)
        for name, letter in (("project", "p"), ("timeline", "i"), ("monitor", "m")):
            if not frame_shown(s, name):
                s.menu("w", letter)
        s.settle()
        still_running(s, "after seed %d" % seed)


def reopen(s):
    """A project closed by the random actions (its last window's close box)
    is opened again by File > Open Project."""
    s.log("the project was closed; opened again")
    s.focus_main()
    s.screen.key("ctrl+o")
    box = wait_until("the open dialog", lambda: s.dialogs(), 20,
                     alive=lambda w: still_running(s, w))[-1]
    s.screen.focus(box[0])
    s.screen.key("ctrl+a")
    s.screen.type(s.project)
    s.screen.key("Return")
    wait_until("the project's windows", lambda: s.view("CTrackListView"), 60,
               alive=lambda w: still_running(s, w))


STEPS = [close_windows_then_menus]
