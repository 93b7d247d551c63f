#!/usr/bin/env python3
"""The installed program, run by a user who cannot write its install tree.

Installs the build into a scratch tree (DESTDIR), then runs the installed
bin/montaq on its own Xvfb with a fresh home folder and no XDG variables,
as a user for whom the tree is read-only (nobody, when run as root; else the
tree is made read-only): with an empty project file on the command line the
new-project dialog comes and Enter takes the first preset listed, one the
program ships; the project is saved from the File menu and the program
quits from it. Checked from outside: the project file is written, the
settings name the shipped preset chosen, the user's data folder holds the
preset folder, and the install tree is as it was installed.

    installed_on_x_server.py <build folder> <scratch folder>

Exits 77 (skipped) when Xvfb or xdotool is not installed.
"""
import os
import pwd
import shutil
import stat
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "app"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "platform", "ui"))
import montaq_on_x_server as smoke  # noqa: E402
import demo_on_x_server as xshot  # noqa: E402

PREFIX = "/opt/montaq-x"


class Failed(Exception):
    pass


def tree_listing(tree):
    found = []
    for base, dirs, files in os.walk(tree):
        for name in dirs + files:
            path = os.path.join(base, name)
            st = os.lstat(path)
            found.append((os.path.relpath(path, tree), st.st_size, st.st_mtime_ns))
    return sorted(found)


class InstalledSession(smoke.Session):
    def __init__(self, program, project, env, x, display, user):
        self.env, self.x, self.display = env, x, display
        self.app = subprocess.Popen([program, project], env=env, cwd=env["HOME"],
                                    user=user.pw_uid if user else None,
                                    group=user.pw_gid if user else None,
                                    extra_groups=[] if user else None)


def run(build, scratch):
    shutil.rmtree(scratch, ignore_errors=True)
    os.makedirs(scratch)
    root = os.path.join(scratch, "root")
    env = dict(os.environ, DESTDIR=root)
    subprocess.run(["cmake", "--install", build, "--prefix", PREFIX], env=env, check=True,
                   stdout=subprocess.DEVNULL)
    tree = root + PREFIX
    user = None
    if os.getuid() == 0:
        user = pwd.getpwnam("nobody")
    else:
        for base, dirs, files in os.walk(tree):
            for name in dirs + files + ["."]:
                path = os.path.join(base, name)
                mode = os.lstat(path).st_mode
                if not stat.S_ISLNK(mode):
                    os.chmod(path, mode & ~0o222)
    before = tree_listing(tree)

    home = os.path.join(scratch, "home")
    os.makedirs(home)
    project = os.path.join(home, "Installed.mtq")
    open(project, "wb").close()
    if user:
        for path in (scratch, home, project):
            os.chown(path, user.pw_uid, user.pw_gid)
    os.chmod(scratch, 0o755)

    server, name = smoke.start_xvfb(shutil.which("Xvfb"))
    x = xshot.load_x11()
    display = x.XOpenDisplay(name.encode())
    try:
        if not display:
            raise Failed("cannot open display " + name)
        run_env = {k: v for k, v in os.environ.items()
                   if not k.startswith("XDG_") and not k.startswith("MONTAQ_")}
        run_env.update(DISPLAY=name, QT_QPA_PLATFORM="xcb", HOME=home, TMPDIR=home,
                       MONTAQ_DV_BACKEND="sim")
        session = InstalledSession(tree + "/bin/montaq", project, run_env, x, display, user)
        try:
            session.wait_for("the new-project dialog",
                             lambda ws: [w for w in ws if w[0] == "New Project"])
            session.keys("New Project", "Return")
            window = session.wait_for("the main window with the project",
                                      smoke.main_window("Installed.mtq"))
            for attempt in range(smoke.SAVE_ATTEMPTS):
                if attempt:
                    session.keys(window[0], "Escape", "Escape")
                session.keys(window[0], "alt+f", "s")
                deadline = time.monotonic() + smoke.WAIT_SECONDS / smoke.SAVE_ATTEMPTS
                while os.path.getsize(project) == 0 and time.monotonic() < deadline:
                    time.sleep(0.2)
                if os.path.getsize(project) > 0:
                    break
            if os.path.getsize(project) == 0:
                raise Failed("the project was not saved")
            session.quit_by_menu(window[0])
        finally:
            session.end()
    finally:
        if display:
            x.XCloseDisplay(display)
        server.terminate()
        server.wait(10)

    settings = os.path.join(home, ".config", "montaq", "software.ini")
    text = open(settings, encoding="utf-8", errors="replace").read()
    if "LastPreset=str:DV NTSC 32 kHz.mtp" not in text:
        raise Failed("the settings name no shipped preset as the one chosen")
    presets = os.path.join(home, ".local", "share", "montaq", "Presets")
    if not os.path.isdir(presets):
        raise Failed("no preset folder in the user's data folder")
    if tree_listing(tree) != before:
        raise Failed("the install tree changed")
    print("the installed program made a project from a shipped preset, saved it and quit")


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    if shutil.which("Xvfb") is None or shutil.which("xdotool") is None:
        print("Xvfb or xdotool is not installed: skipped")
        return 77
    try:
        run(os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]))
        return 0
    except (Failed, smoke.Failed) as e:
        print(e)
        return 1


if __name__ == "__main__":
    sys.exit(main())
