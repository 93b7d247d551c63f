"""Steps of a user who trips over small things: several files imported at
once from one Import Media dialog, the times of a drop-frame project
written alike in the Clip Speed dialog and the source monitor as on the
timeline, and the sound clips of a reopened project drawn as before."""
import os
import shutil
from collections import Counter

from xdesk import Failed, wait_until


def base():
    import steps  # the shared steps, loaded by the time a step runs
    return steps


# ---------------------------------------------------------------------------- reading times

def separators(picture, rect, level=160):
    """The separators of a time written in a rectangle, left to right, as
    ':' or ';' (digits have no part below their foot; ';' has): the ink is
    what differs from the rectangle's most common colour, cut into glyphs
    at blank columns; a glyph that starts lower than the digits is a
    separator."""
    xs = range(max(0, rect["x"]), min(picture.width, rect["x"] + rect["w"]))
    ys = range(max(0, rect["y"]), min(picture.height, rect["y"] + rect["h"]))
    ground = Counter(picture.pixel(x, y) for x in xs for y in ys).most_common(1)[0][0]
    glyphs, current = [], None  # [top, foot, width]
    for x in xs:
        ink = [y for y in ys if sum(abs(a - b) for a, b in zip(picture.pixel(x, y), ground)) > level]
        if ink and current is None:
            current = [min(ink), max(ink), 1]
        elif ink:
            current = [min(current[0], min(ink)), max(current[1], max(ink)), current[2] + 1]
        elif current is not None:
            glyphs.append(current)
            current = None
    if current is not None:
        glyphs.append(current)
    digits = [g for g in glyphs if g[2] >= 3]
    if not digits:
        return ""
    top = min(g[0] for g in digits)
    foot = Counter(g[1] for g in digits).most_common(1)[0][0]
    return "".join((";" if g[1] > foot else ":") for g in glyphs
                   if g[2] < 3 and top + 2 <= g[0] and g[1] <= foot + 4)


def project_form(s, times):
    """The separators `times` times of the project's form show."""
    return (":" * 2 + (";" if s.std.drop_frame else ":")) * times


# ---------------------------------------------------------------------------- import

def import_several(s):
    """File > Import Media..., two sound files chosen at once (their names
    typed in the dialog's name box) and Return: both come into the bin while
    the dialog stays as it was, open for more, with nothing chosen, and its
    buttons say so (Import and Done); Escape closes it and no other Import
    Media dialog follows. The saved project holds a master clip of each."""
    b = base()
    # Copies under names of their own: new files, whatever came in before.
    names = []
    for key, name in (("wave", "Several A.wav"), ("aiff", "Several B.aiff")):
        shutil.copy(s.media[key], os.path.join(s.documents, name))
        names.append(name)
    before = s.read_project().names("master")
    b.project_menu(s, "f", "i")
    asked = s.file_dialog("^Import Media$", s.documents + "/")
    s.settle()  # the folder entered
    s.screen.focus(asked)
    s.screen.key("ctrl+a")
    s.screen.type(" ".join('"%s"' % n for n in names))
    s.shoot("several-chosen")
    s.screen.key("Return")
    s.settle()  # the choice taken: imported, and the dialog as it then is
    bin_view = s.need_view("CTextListView")
    s.screen.at_rest("the bin drawn", bin_view, alive=s.alive)
    s.shoot("several-imported")
    dialogs = s.dialogs()
    s.log("after Open: %s (the dialog asked in was %s)" % (dialogs, asked))
    problems = []
    # Open for more after the import, the dialog's buttons say so: one
    # imports, the other ends the import.
    said = [t["text"] for t in s.texts("Import Media")]
    s.log("the Import Media dialog, open for more, says: %s" % said)
    if dialogs and not ("Import" in said and "Done" in said):
        problems.append("the Import Media dialog stays open for more, and no Import and Done "
                        "buttons say so (it shows %s)" % said)
    others = [w for w in dialogs if w[1] != "Import Media"]
    if others:
        s.dismiss_dialogs()
        raise Failed("importing two sound files answered with %s" % [w[1] for w in others])
    if [w[0] for w in dialogs] != [asked]:
        problems.append("after Open the Import Media dialog %s" % (
            "closed" if not dialogs else "closed and opened a second time"))
    if dialogs:
        # Nothing is chosen any more: Return again imports nothing twice.
        s.screen.focus(dialogs[-1][0])
        s.screen.key("Return")
        s.settle()
        s.screen.focus(dialogs[-1][0])
        s.screen.key("Escape")
        s.gone("^Import Media$")
        s.settle()
        again = [w for w in s.dialogs()]
        if again:
            s.shoot("several-after-escape")
            problems.append("after Escape %s opened again" % [w[1] for w in again])
            s.dismiss_dialogs()
    after = b.save_by_menu(s).names("master")
    added = Counter(after) - Counter(before)
    s.log("master clips added: %s" % dict(added))
    for name in names:
        count = added.get(os.path.splitext(name)[0], 0)
        if count != 1:
            problems.append("%d master clips of %s in the saved project" % (count, name))
    if problems:
        raise Failed("; ".join(problems))


import_several.needs = ("save_as",)


# ---------------------------------------------------------------------------- times

def times_in_project_form(s):
    """Timeline > Clip Speed... for the first clip of V1: its two durations;
    then the clip's edge dragged a little (the source monitor shows it) and
    the trim taken back: the source's time and duration. Each is written
    in the project's timecode form, as the timeline's ruler writes it: ';'
    before the frames in a drop-frame (NTSC) project, ':' otherwise."""
    b = base()
    problems = []
    b.select_clip(s, 0)
    s.menu(*(b.menu_route(r"^Clip Speed") or ("t", "p")))
    s.window("^Clip Speed$", 10)
    s.settle()  # the dialog laid out
    fields = [c for c in b.dialog_controls(s, "Clip Speed") if c["class"].endswith("SMPTEdit")]
    if len(fields) < 2:
        s.screen.key("Escape")
        raise Failed("the Clip Speed dialog shows %d time fields" % len(fields))
    for f in fields:
        s.screen.at_rest("the field drawn", f, alive=s.alive)
    picture = s.shoot("speed-times")
    for name, f in zip(("Duration now", "New duration"), fields):
        # Inside the field's frame.
        seen = separators(picture, {"x": f["x"] + 3, "y": f["y"] + 3, "w": f["w"] - 6,
                                    "h": f["h"] - 6})
        s.log("Clip Speed, %s: separators %r" % (name, seen))
        if seen != project_form(s, 1):
            problems.append("the Clip Speed dialog's %s reads with %r, the project's times with "
                            "%r" % (name, seen, project_form(s, 1)))
    s.screen.key("Escape")
    s.gone("^Clip Speed$", 10)

    # A trim shows the clip in the source monitor: the first clip's right
    # edge dragged a little left, and the trim taken back (Ctrl+Z).
    spans, (top, _) = b.clips_on(s, 0)
    monitor = s.need_view("CMonitorView")
    before = s.screen.pixels(monitor)
    edge = spans[0][1] - 1
    s.screen.drag((edge, top + 6), (edge - 12, top + 6), steps=6)
    b.drawn(s, "the clip shown in the source monitor", monitor, before)
    s.focus_main()
    s.screen.key("ctrl+z")
    s.settle()  # the trim taken back
    s.screen.at_rest("the monitor drawn", monitor, alive=s.alive)
    m, w, h = b.monitor_panes(s)
    # The readouts (the time, the duration) stand 98 pixels under the
    # picture, 16 high.
    readouts = {"x": m["x"] + 2, "y": m["y"] + h + 96, "w": w - 4, "h": 20}
    picture = s.shoot("source-times")
    seen = separators(picture, readouts)
    s.log("the source monitor's readouts %s: separators %r" % (readouts, seen))
    if seen != project_form(s, 2):
        problems.append("the source monitor writes its time and duration with %r, the "
                        "project's times with %r" % (seen, project_form(s, 2)))
    after, _ = b.clips_on(s, 0)
    if after != spans:
        problems.append("the trim was not taken back: V1 %s, before %s" % (after, spans))
    if problems:
        raise Failed("; ".join(problems))


times_in_project_form.needs = ("drag_to_tracks",)


# ---------------------------------------------------------------------------- rendering

def ink_columns(picture, rect, level=160):
    """Which columns of a rectangle hold ink (what differs from its most
    common colour), left to right."""
    xs = range(max(0, rect["x"]), min(picture.width, rect["x"] + rect["w"]))
    ys = range(max(0, rect["y"]), min(picture.height, rect["y"] + rect["h"]))
    ground = Counter(picture.pixel(x, y) for x in xs for y in ys).most_common(1)[0][0]
    return [any(sum(abs(a - b) for a, b in zip(picture.pixel(x, y), ground)) > level for y in ys)
            for x in xs]


def glyph_count(picture, rect, level=160):
    """How many glyphs (runs of ink columns) a line of text shows."""
    inked = ink_columns(picture, rect, level)
    return sum(1 for i, on in enumerate(inked) if on and (i == 0 or not inked[i - 1]))


def text_lines(picture, rect, level=160):
    """The lines of text in a rectangle, top to bottom, each a rectangle:
    bands of rows holding ink (what differs from the most common colour),
    no taller than a line of text, with two glyphs at least (a frame's
    edge or a bar is one)."""
    xs = range(max(0, rect["x"]), min(picture.width, rect["x"] + rect["w"]))
    ys = range(max(0, rect["y"]), min(picture.height, rect["y"] + rect["h"]))
    ground = Counter(picture.pixel(x, y) for x in xs[::2] for y in ys[::2]).most_common(1)[0][0]
    ink = lambda x, y: sum(abs(a - b) for a, b in zip(picture.pixel(x, y), ground)) > level
    bands, start = [], None
    for y in list(ys) + [None]:
        inked = y is not None and any(ink(x, y) for x in xs)
        if inked and start is None:
            start = y
        elif not inked and start is not None:
            bands.append({"x": xs[0], "y": start, "w": len(xs), "h": (y or ys[-1] + 1) - start})
            start = None
    return [b for b in bands if b["h"] <= 14 and glyph_count(picture, b, level) >= 2]


def size_has_label(s, box):
    """The render box (a window of Screen.windows) once it shows the size,
    its last line of text right of the preview (under the phase and the
    work lines): whether the line says more than a size does (a size,
    "1023.9 MB" at most, runs some 6 line heights across), so a word of
    what it is. None when the box closed before the size showed."""
    last = []

    def shown():
        now = [d for d in s.dialogs() if d[0] == box[0]]
        if not now:
            return "gone"
        _, _, x, y, w, h = now[0]
        # (The window's corner as listed may lie a title's height low.)
        area = {"x": x + w * 72 // 260, "y": y - 30, "w": w * 184 // 260, "h": h + 30}
        picture = s.screen.grab(area)
        lines = text_lines(picture, {"x": 0, "y": 0, "w": area["w"], "h": area["h"]})
        if len(lines) < 3:
            return None
        inked = [i for i, on in enumerate(ink_columns(picture, lines[-1])) if on]
        # How many line heights the text runs across.
        length = round((inked[-1] - inked[0] + 1) / lines[-1]["h"], 1)
        # The same twice: drawn.
        seen, last[:] = last[:], [len(lines), length]
        return (area, length) if seen == last else None
    try:
        seen = wait_until("the render box's size", shown, 20, step=0.05, alive=s.alive)
    except Failed:
        seen = "gone"
    if seen == "gone":
        s.log("the render box closed before its size showed")
        return None
    s.log("the render box %s: its size line runs %.1f line heights across" % seen)
    return seen[1] > 9


# ---------------------------------------------------------------------------- reopening

def clip_colours(s):
    """The colour of each clip on each track (the most common along its
    span), top to bottom, left to right."""
    b = base()
    view, rows = b.track_rows(s)
    colours = []
    for i in range(len(rows)):
        spans, (top, bottom) = b.clips_on(s, i)
        picture = s.screen.grab()
        y = top + min(13, bottom - top - 2)
        colours.append([Counter(picture.pixel(x, y) for x in range(a + 2, z - 2))
                        .most_common(1)[0][0] for a, z in spans])
    return colours


def same_clip_colours(s, before):
    """Fails when the tracks' clips are drawn in other colours than
    `before` (clip_colours of the project before it was closed)."""
    after = clip_colours(s)
    s.log("clip colours by track before the reopen %s, after %s" % (before, after))
    changed = ["track %d clip %d: %s, before %s" % (t + 1, c + 1, now, was)
               for t, (row_before, row_after) in enumerate(zip(before, after))
               for c, (was, now) in enumerate(zip(row_before, row_after)) if was != now]
    if changed:
        raise Failed("after the reopen clips are drawn in other colours: %s" % "; ".join(changed))


STEPS = [import_several, times_in_project_form]
