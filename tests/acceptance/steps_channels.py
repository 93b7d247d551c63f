"""Steps of a user whose tape carries four sound channels (32 kHz, 12-bit,
two stereo pairs): the channels a capture takes are chosen in Preferences >
Capture, shown in the capture window, and are what the captured movie
holds."""
import array
import bisect
import math
import os
import subprocess
import time

import media
from xdesk import Failed, wait_until

# The tone of each of the tape's four channels (Hz), distinct, so that a
# movie's channel tells which of the tape's it holds.
CHANNEL_TONES = (300.0, 500.0, 900.0, 1300.0)
RATE = 32000
BLOCK, SEQUENCE = 80, 12000


def base():
    import steps  # the shared steps, loaded by the time a step runs
    return steps


# ---------------------------------------------------------------- the tape

def _expand12(code):
    """A 12-bit DV sample's 16-bit value (IEC 61834's non-linear code)."""
    v = code - 0x1000 if code & 0x800 else code
    m = -v - 1 if v < 0 else v
    out = m
    if m >= 512:
        segment = (m >> 8) - 1
        out = (m - 256 * segment) << segment
    return -out - 1 if v < 0 else out


_CODES = sorted((_expand12(c), c) for c in range(4096) if c != 0x800)
_VALUES = [v for v, _ in _CODES]


def _compress(sample):
    """The 12-bit code whose value lies nearest a 16-bit sample."""
    i = bisect.bisect_left(_VALUES, sample)
    near = [k for k in (i - 1, i) if 0 <= k < len(_CODES)]
    return _CODES[min(near, key=lambda k: abs(_VALUES[k] - sample))][1]


def _place(pal, pair, n):
    """Where the sample n of a stereo pair lies in a frame (IEC 61834's
    shuffle): its sequence, audio block and byte."""
    half, b = (6, 18) if pal else (5, 15)
    sequence = (n // 3 + 2 * (n % 3)) % half + pair * half
    block = 3 * (n % 3) + (n % (3 * b)) // b
    return sequence * SEQUENCE + (6 + 16 * block) * BLOCK + 8 + 3 * (n // (3 * b))


def _samples_at(std, frame):
    """The first sound sample of a frame at 32 kHz."""
    return frame * RATE // 25 if std.name == "PAL" else frame * RATE * 1001 // 30000


def four_channel_tape(folder, std):
    """The numbered tape (source T) with its sound made four channels of
    32 kHz 12-bit sound, each channel its own tone: the raw DV file's path."""
    path = os.path.join(folder, "Tape-four-channels.dv")
    if os.path.exists(path):
        return path
    os.makedirs(folder, exist_ok=True)
    pal = std.name == "PAL"
    size, sequences = std.frame_bytes, (12 if pal else 10)
    least = 1264 if pal else 1053  # the fewest samples a frame at 32 kHz holds
    made = path + ".part"
    media.raw_dv(std, "T", "hue=h=120", made)
    data = bytearray(open(made, "rb").read())
    # Each channel's 12-bit codes, the same from frame to frame at a sample.
    scale = 12000.0
    for k in range(len(data) // size):
        frame = memoryview(data)[k * size:(k + 1) * size]
        first = _samples_at(std, k)
        count = _samples_at(std, k + 1) - first
        for s in range(sequences):
            for a in range(9):
                at = s * SEQUENCE + (6 + 16 * a) * BLOCK
                frame[at + 8:at + BLOCK] = bytes(BLOCK - 8)
                if frame[at + 3] == 0x50:  # the audio source pack
                    frame[at + 4:at + 8] = bytes((0xC0 | (count - least), 0x02,
                                                  0xC0 | (0x20 if pal else 0), 0x80 | 2 << 3 | 1))
        for pair in (0, 1):
            left_tone, right_tone = CHANNEL_TONES[2 * pair], CHANNEL_TONES[2 * pair + 1]
            for n in range(count):
                t = (first + n) / RATE
                left = _compress(int(round(scale * math.sin(2 * math.pi * left_tone * t))))
                right = _compress(int(round(scale * math.sin(2 * math.pi * right_tone * t))))
                at = _place(pal, pair, n)
                frame[at:at + 3] = bytes((left >> 4, right >> 4, (left & 0xF) << 4 | right & 0xF))
    with open(made, "wb") as f:
        f.write(data)
    # Read back by ffmpeg, a reader of its own: two stereo streams, the
    # tape's channels 1/2 and 3/4, each of its tone.
    heard = [tones_of(made, stream) for stream in (0, 1)]
    if heard != [list(CHANNEL_TONES[:2]), list(CHANNEL_TONES[2:])]:
        raise RuntimeError("the four-channel tape reads back as %s" % heard)
    os.replace(made, path)
    return path


# ---------------------------------------------------------------- reading sound

def sound_streams(path):
    """The sound streams of a file as ffprobe sees them: (rate, channels) each."""
    info = media.probe(path) or {}
    return [(int(s.get("sample_rate", 0)), int(s.get("channels", 0)))
            for s in info.get("streams", []) if s.get("codec_type") == "audio"]


def tones_of(path, stream=0):
    """The tone of each channel of a sound stream, to the nearest 10 Hz, from
    its rising zero crossings over its middle (None for a channel with no
    steady tone)."""
    streams = sound_streams(path)
    if len(streams) <= stream:
        return []
    rate, channels = streams[stream]
    r = subprocess.run(["ffmpeg", "-v", "error", "-nostdin", "-i", path, "-map", "0:a:%d" % stream,
                        "-f", "s16le", "-acodec", "pcm_s16le", "-"], capture_output=True)
    if r.returncode != 0:
        raise RuntimeError("ffmpeg cannot decode the sound of %s" % path)
    samples = array.array("h", r.stdout[:len(r.stdout) // (2 * channels) * 2 * channels])
    frames = len(samples) // channels
    first, last = frames // 10, frames - frames // 10
    tones = []
    for c in range(channels):
        ups = [i for i in range(first + 1, last)
               if samples[(i - 1) * channels + c] < 0 <= samples[i * channels + c]]
        if len(ups) < 10:
            tones.append(None)
            continue
        tones.append(round((len(ups) - 1) * rate / (ups[-1] - ups[0]) / 10) * 10.0)
    return tones


def stored_setting(s, name):
    """A value of the program's settings as stored in the user's settings
    folder (the text after "name="), or None."""
    folder = os.path.join(s.env["XDG_CONFIG_HOME"], "montaq")
    for root, _, files in os.walk(folder):
        for f in files:
            for line in open(os.path.join(root, f), errors="replace"):
                if line.startswith(name + "="):
                    return line.split("=", 1)[1].strip()
    return None


# ---------------------------------------------------------------- the step

def four_channel_capture(s):
    """Started again with a tape of four sound channels (32 kHz, 12-bit) in
    the simulated deck: Preferences, Capture: Sound channels set to
    "Channels 3/4 in stereo" with the list's keys, and OK; File > Capture...
    shows the choice in its Sound list; the deck played, Capture Now, Esc
    two seconds later; the report names the channels taken and the capture
    is kept: the movie's sound is one stereo pair at 32 kHz whose left and
    right channels carry the tone of the tape's channels 3 and 4. Quit, the
    choice is in the user's settings."""
    b = base()
    ui2 = b.steps_ui2
    tape = four_channel_tape(os.path.dirname(s.media["tape"]), s.std)
    if s.app is not None and s.app.poll() is None:
        try:
            b.project_menu(s, "f", "q")
            s.app.wait(30)
        except Exception:
            s.stop()
    env = s.env
    s.env = dict(env, MONTAQ_SIM_TAPE=tape)
    try:
        s.start(s.project)
    finally:
        s.env = env
    wait_until("the project's windows", lambda: s.view("CTrackListView"), 120, alive=s.alive)
    s.screen.at_rest("the project's windows drawn", alive=s.alive)

    # Preferences, Capture: the fourth list, Sound channels, one down from
    # its first choice there (Channels 1/2 in stereo), and OK.
    combos = sorted([e for e in ui2.capture_page(s) if e["class"] == "CComboBox"],
                    key=lambda e: (e["y"], e["x"]))
    s.log("the capture page's lists: %s" % [(e["x"], e["y"], e["w"], e["h"]) for e in combos])
    if len(combos) < 4:
        s.shoot("channels-capture-page")
        raise Failed("the capture page shows %d lists, no Sound channels list" % len(combos))
    sound = combos[3]
    s.screen.click(*b.centre(sound))
    s.settle()  # its list open: the click taken
    s.screen.key("Home", "Down", "Down", "Return")
    s.settle()  # the list closed on channels 3/4
    s.screen.at_rest("the list's choice drawn", sound, alive=s.alive)
    s.shoot("channels-preferences")
    s.screen.focus(s.window("^Preferences$")[0])
    s.screen.key("Return")
    s.gone("^Preferences$", 10)

    before = b.work_files(s)
    ctl, buttons, fields = b.open_capture_window(s)
    lists = [e for e in ctl if e["class"] == "CComboBox"]
    s.log("the capture window's lists: %s" % [(e["x"], e["y"], e["w"], e["h"]) for e in lists])
    if not lists:
        b.close_capture_window(s, buttons)
        raise Failed("the capture window shows no Sound list")
    b.name_tape(s, "Tape 1", "channels-")
    first_row, _ = b.capture_rows(s)
    capture_now = first_row[0]
    name = [e for e in ctl if e["class"] == "CEdit"][0]
    s.screen.click(*b.centre(name))
    s.screen.key("ctrl+a")
    s.screen.type("Channels")
    preview = ctl[0]
    play = (preview["x"] + preview["w"] * 57 // 192, preview["y"] + preview["h"] * 204 // 138)
    picture = s.need_view("PreviewWnd")
    still, greyed = s.screen.pixels(picture), s.screen.pixels(capture_now)
    s.screen.click(*play)
    s.screen.changed("the tape playing in the window", picture, still, 10, alive=s.alive)
    # Capture Now comes on once the deck plays.
    s.screen.changed("Capture Now enabled", capture_now, greyed, 15, alive=s.alive)
    s.shoot("channels-capture-window")
    # The Captured readout, the lowest line of the capture folder's box,
    # counts the frames once the capture runs; two seconds later, Esc.
    group = max((e for e in ctl if e["class"] == "CButton"), key=lambda e: e["h"])
    readout = max((e for e in ctl if e["class"] == "CStatic" and e["x"] > group["x"] + 60 and
                   group["y"] < e["y"] < group["y"] + group["h"]), key=lambda e: e["y"])
    blank = s.screen.pixels(readout)
    s.screen.click(*b.centre(capture_now))
    s.screen.changed("the Captured readout counting", readout, blank, 10, alive=s.alive)
    started = time.monotonic()
    wait_until("two seconds of capture", lambda: time.monotonic() - started >= 2.0, 5, step=0.1)
    s.screen.key("Escape")
    # The report over the capture window (a box of the same title): which
    # channels went into the movie; its OK keeps the capture.
    try:
        box = wait_until("the capture's report", lambda: (lambda w: w[-1] if len(w) > 1 else None)(
            s.screen.windows("^Capture$")), 60, alive=s.alive)
    except Failed:
        s.shoot("channels-no-report")
        s.dismiss_dialogs()
        if s.screen.windows("^Capture$"):
            b.close_capture_window(s, buttons)
        raise Failed("a capture of a four-channel tape said nothing of its channels")
    s.shoot("channels-report")
    s.screen.focus(box[0])
    s.screen.key("Return")
    wait_until("the report closed", lambda: len(s.screen.windows("^Capture$")) < 2, 20,
               alive=s.alive)
    made = b.finish_capture(s, buttons, before, "channels-")
    movies = [m for m in made if m.endswith(".mov")]
    if not movies:
        raise Failed("the capture kept no movie: %s" % made)
    streams = sound_streams(movies[0])
    tones = tones_of(movies[0])
    s.log("%s: sound %s, tones %s (the tape's channels: %s)" % (
        os.path.basename(movies[0]), streams, tones, list(CHANNEL_TONES)))
    if "Channels" not in b.save_by_menu(s).names("master"):
        raise Failed("the captured clip is not in the saved project")
    b.project_menu(s, "f", "q")
    try:
        s.app.wait(30)
    except Exception:
        raise Failed("the program did not end within 30 s of File > Quit")
    stored = stored_setting(s, "CaptureSound")
    s.log("CaptureSound in the settings: %s" % stored)
    if streams != [(RATE, 2)]:
        raise Failed("the movie's sound is %s, not one stereo pair at 32 kHz" % streams)
    def channel(tone):
        """The tape's channel whose tone this is (within 3 %), or None."""
        return next((c + 1 for c, t in enumerate(CHANNEL_TONES)
                     if tone is not None and abs(tone - t) <= 0.03 * t), None)
    if [channel(t) for t in tones] != [3, 4]:
        heard = ["channel %d" % channel(t) if channel(t) else "%s Hz" % t for t in tones]
        raise Failed("the movie's two channels hold %s, not the tape's channels 3 and 4" % heard)
    if stored is None or not stored.endswith("3"):
        raise Failed("the Sound channels chosen are not in the settings (%s)" % stored)


four_channel_capture.needs = ("save_as",)


STEPS = [four_channel_capture]
