"""The media a user brings: NTSC (29.97) or PAL (25) DV whose pictures carry
their source and frame number, large and in a band of blocks the checks
read back, and whose sound is a tone of the source's own; 32 kHz sound, a
still, a deck's packets recorded off the bus; and the tools that look at
what the program writes (ffprobe, sox, the frame reader, the interchange
file reader)."""
import array
import ctypes
import json
import os
import struct
import subprocess
import tempfile
from fractions import Fraction

FONT = "/usr/share/fonts/truetype/liberation/LiberationSans-Bold.ttf"
SOUND_RATE = 32000


class Standard:
    """A TV standard as the test media and the checks use it: the picture's
    size, the frame rate, a DV frame's bytes, the preset a project of it is
    made from and whether its timecode drops frames."""

    def __init__(self, name, height, rate, frame_bytes, pix_fmt, drop_frame):
        self.name, self.width, self.height, self.rate = name, 720, height, rate
        self.frame_bytes, self.pix_fmt, self.drop_frame = frame_bytes, pix_fmt, drop_frame
        self.preset = "DV %s 32 kHz" % name
        self.fps = round(rate)  # timecode's frames a second

    def rate_text(self):
        return "%d/%d" % (self.rate.numerator, self.rate.denominator)

    def samples_at(self, frame, sound_rate=SOUND_RATE):
        """The first sound sample of a frame."""
        return int(round(frame * sound_rate / self.rate))


NTSC = Standard("NTSC", 480, Fraction(30000, 1001), 120000, "yuv411p", True)
PAL = Standard("PAL", 576, Fraction(25), 144000, "yuv420p", False)
STANDARDS = {s.name: s for s in (NTSC, PAL)}

# The sources of the numbered media: each carries its letter in the band of
# its pictures and a tone of its own; every tenth frame of it is silent.
SOURCES = {"A": 1, "B": 2, "T": 3}
LETTERS = {v: k for k, v in SOURCES.items()}
TONES = {"A": 440.0, "B": 660.0, "T": 880.0}
SILENT_EVERY = 10
LENGTHS = {"A": 4, "B": 4, "T": 8}  # seconds

# The band: a row of blocks near the top of the picture, black or white, large
# enough to come through DV compression as they are. Block 0 is always white
# and block 1 always black (the levels the others are read against), then
# the frame number's bits (lowest first), the source's and an even parity.
BAND_X, BAND_Y, BLOCK, BLOCK_H = 40, 32, 32, 32
NUMBER_BITS, SOURCE_BITS = 12, 3
BAND_BLOCKS = 2 + NUMBER_BITS + SOURCE_BITS + 1


def run(*args):
    r = subprocess.run([str(a) for a in args], capture_output=True, text=True)
    if r.returncode != 0:
        raise RuntimeError("%s: %s" % (" ".join(map(str, args[:3])), r.stderr.strip()[-600:]))
    return r.stdout


def band_filter(letter):
    """Draws a source's band over each frame: its number from the frame's
    index (n)."""
    bits = ["gt(bitand(n,%d),0)" % (1 << k) for k in range(NUMBER_BITS)]
    bits += ["1" if SOURCES[letter] >> k & 1 else "0" for k in range(SOURCE_BITS)]
    bits.append("mod(%s,2)" % "+".join(bits))
    parts = ["drawbox=x=%d:y=%d:w=%d:h=%d:color=black:t=fill" % (
        BAND_X - 8, BAND_Y - 8, BLOCK * BAND_BLOCKS + 16, BLOCK_H + 16),
        "drawbox=x=%d:y=%d:w=%d:h=%d:color=white:t=fill" % (BAND_X, BAND_Y, BLOCK, BLOCK_H)]
    for i, on in enumerate(bits):
        if on != "0":
            parts.append("drawbox=x=%d:y=%d:w=%d:h=%d:color=white:t=fill:enable='%s'" % (
                BAND_X + BLOCK * (2 + i), BAND_Y, BLOCK, BLOCK_H, on))
    return ",".join(parts)


def numbered_video(std, letter, pattern):
    """A test picture with its source and frame number large in the middle
    and in the band."""
    text = "text='%s %%{frame_num}'" % letter
    font = ("fontfile=%s:" % FONT) if os.path.exists(FONT) else ""
    return ("testsrc2=size=%dx%d:rate=%s,drawtext=%s%s:fontsize=120:fontcolor=white:box=1:"
            "boxcolor=black:x=(w-tw)/2:y=(h-th)/2,%s,%s"
            % (std.width, std.height, std.rate_text(), font, text, pattern, band_filter(letter)))


def tone(std, letter, rate):
    """The source's tone, silent on every tenth of its frames."""
    return ("aevalsrc='if(eq(mod(floor(t*%s+0.000001),%d),0),0,0.5*sin(2*PI*%g*t))'"
            ":s=%d:c=stereo" % (std.rate_text(), SILENT_EVERY, TONES[letter], rate))


def raw_dv(std, letter, pattern, path):
    """A raw DV stream of a source with its tone at 48 kHz, exactly its
    length: made longer (the muxer drops the last frames short of sound)
    and cut at a frame."""
    frames = LENGTHS[letter] * std.fps
    longer = path + ".long"
    run("ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", numbered_video(std, letter, pattern),
        "-f", "lavfi", "-i", tone(std, letter, 48000), "-frames:v", frames + std.fps,
        "-t", "%.3f" % (float((frames + 2 * std.fps) / std.rate)),
        "-c:v", "dvvideo", "-pix_fmt", std.pix_fmt, "-aspect", "4:3", "-c:a", "pcm_s16le",
        "-f", "dv", longer)
    with open(longer, "rb") as f:
        data = f.read(frames * std.frame_bytes)
    os.remove(longer)
    if len(data) != frames * std.frame_bytes:
        raise RuntimeError("ffmpeg wrote %d bytes of DV for %s" % (len(data), letter))
    with open(path, "wb") as f:
        f.write(data)
    return frames


def make(folder, std=NTSC):
    """Writes the session's media for a standard into folder; answers their
    paths."""
    os.makedirs(folder, exist_ok=True)
    paths = {k: os.path.join(folder, n) for k, n in (
        ("stream", "Numbers.dv"), ("movie", "Bars.mov"), ("wave", "Tone.wav"),
        ("aiff", "Chord.aiff"), ("still", "Card.png"), ("tape", "Tape.dv"))}
    made = os.path.join(folder, "made-2")
    if os.path.exists(made):
        return paths  # by an earlier run
    # A raw DV stream, source A (its sound at 48 kHz: a DV stream made here
    # carries no other rate).
    raw_dv(std, "A", "hue=h=0", paths["stream"])
    # A DV movie, source B, with 32 kHz sound, its video on the rate's own
    # time scale.
    inner = paths["movie"] + ".dv"
    frames = raw_dv(std, "B", "negate", inner)
    run("ffmpeg", "-v", "error", "-y", "-f", "dv", "-i", inner, "-f", "lavfi", "-i",
        tone(std, "B", SOUND_RATE), "-map", "0:v", "-map", "1:a", "-c:v", "copy",
        "-t", "%.6f" % float(frames / std.rate), "-c:a", "pcm_s16be",
        "-video_track_timescale", 2997 if std is NTSC else 25, paths["movie"])
    os.remove(inner)
    run("sox", "-n", "-r", "32000", "-b", "16", "-c", "2", paths["wave"], "synth", "3",
        "sine", "300")
    run("sox", "-n", "-r", "32000", "-b", "16", "-c", "2", paths["aiff"], "synth", "3",
        "sine", "500", "sine", "750")
    run("ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
        "smptebars=size=%dx%d,drawtext=%stext='CARD':fontsize=100:fontcolor=white:"
        "x=(w-tw)/2:y=40" % (std.width, std.height,
                             ("fontfile=%s:" % FONT) if os.path.exists(FONT) else ""),
        "-frames:v", "1", paths["still"])
    # The simulated deck's tape: source T, longer.
    raw_dv(std, "T", "hue=h=120", paths["tape"])
    # The checks read these numbers back from whatever the program makes
    # of them: here first from the media themselves, every frame.
    for key, letter in (("stream", "A"), ("movie", "B"), ("tape", "T")):
        reads = read_pictures(paths[key])
        if [(r.kind, r.letter, r.number) for r in reads] != [
                ("frame", letter, n) for n in range(LENGTHS[letter] * std.fps)]:
            raise RuntimeError("the numbers of %s do not read back" % paths[key])
    open(made, "w").close()
    return paths


# What ffprobe and ffmpeg read of a file, asked once for each state of it:
# a step looks at one file several ways (its streams, its frames' times,
# its pictures, its sound), and a tool's start costs more than its work.
# A file is known by its inode, size and time of change, so a file written
# again is read again.
_LOOKS, _DECODED = {}, {}


def _state(path):
    try:
        st = os.stat(path)
    except OSError:
        return None
    return (path, st.st_ino, st.st_size, st.st_mtime_ns, st.st_ctime_ns)


def _look(path):
    """ffprobe's streams, format and packets' times of a file (one run), or
    None when it cannot read it."""
    state = _state(path)
    if state is not None and state in _LOOKS:
        return _LOOKS[state]
    r = subprocess.run(["ffprobe", "-v", "error", "-print_format", "json", "-show_streams",
                        "-show_format", "-show_entries", "packet=stream_index,pts_time", path],
                       capture_output=True, text=True)
    if r.returncode != 0:
        return None  # not kept: a file being written may read later
    info = json.loads(r.stdout)
    if state is not None and state == _state(path):
        _LOOKS[state] = info
    return info


def probe(path):
    """ffprobe's streams and format of a file, or None when it cannot read it."""
    info = _look(path)
    if info is None:
        return None
    return {k: v for k, v in info.items() if k != "packets"}


def soxi(path):
    """sox's reading of a sound file: rate, channels, samples."""
    out = {}
    for flag, key in (("-r", "rate"), ("-c", "channels"), ("-s", "samples")):
        r = subprocess.run(["soxi", flag, path], capture_output=True, text=True)
        if r.returncode != 0:
            return None
        out[key] = int(float(r.stdout.strip()))
    return out


def stream_info(path, kind):
    """ffprobe's first stream of a kind ("video", "audio") of a file, or None."""
    info = probe(path)
    for s in (info or {}).get("streams", []):
        if s.get("codec_type") == kind:
            return s
    return None


def _pipe(args, size):
    """ffmpeg's raw output, in pieces of size bytes."""
    p = subprocess.Popen(["ffmpeg", "-v", "error", "-nostdin"] + args, stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE)
    try:
        while True:
            piece = p.stdout.read(size)
            if len(piece) < size:
                break
            yield piece
    finally:
        p.stdout.close()
        err = p.stderr.read().decode("utf-8", "replace")
        p.wait()
        if p.returncode != 0:
            raise RuntimeError("ffmpeg cannot decode: %s" % err.strip()[-400:])


class Read:
    """One frame as its band reads: a source's frame (letter, number), a
    blend of two (the band's levels between black and white), black, or
    another picture (no band)."""

    def __init__(self, kind, letter=None, number=None, levels=None):
        self.kind, self.letter, self.number, self.levels = kind, letter, number, levels

    def __repr__(self):
        if self.kind == "frame":
            return "%s%d" % (self.letter, self.number)
        if self.kind == "blend":
            return "blend(%s)" % ",".join("%.2f" % v for v in self.levels)
        return self.kind


def bits_of(letter, number):
    """A source frame's band, block by block after the two references (0 or 1)."""
    bits = [number >> k & 1 for k in range(NUMBER_BITS)]
    bits += [SOURCES[letter] >> k & 1 for k in range(SOURCE_BITS)]
    return bits + [sum(bits) % 2]


def read_band(gray, width):
    """The band of one picture (rows from BAND_Y, width pixels a row, gray):
    the blocks' levels from 0 (black) to 1 (white) against the references."""
    means = []
    for b in range(BAND_BLOCKS):
        x0 = b * BLOCK + 8
        total = 0
        for y in range(8, BLOCK_H - 8):
            total += sum(gray[y * width + x0:y * width + x0 + BLOCK - 16])
        means.append(total / ((BLOCK - 16) * (BLOCK_H - 16)))
    return means


def classify(means):
    white, black = means[0], means[1]
    if white - black < 60:
        return Read("black" if max(means) < 40 else "other")
    levels = [(m - black) / (white - black) for m in means[2:]]
    if all(v < 0.2 or v > 0.8 for v in levels):
        bits = [1 if v > 0.5 else 0 for v in levels]
        if sum(bits) % 2 == 0:
            number = sum(b << k for k, b in enumerate(bits[:NUMBER_BITS]))
            source = sum(b << k for k, b in enumerate(bits[NUMBER_BITS:NUMBER_BITS + SOURCE_BITS]))
            if source in LETTERS:
                # The levels kept: a blend that is mostly one frame reads
                # as that frame, and its levels still tell how far it is.
                return Read("frame", LETTERS[source], number, levels=levels)
        return Read("other", levels=levels)
    return Read("blend", levels=levels)


BAND_WIDTH = BAND_BLOCKS * BLOCK
BAND_CROP = "crop=%d:%d:%d:%d" % (BAND_WIDTH, BLOCK_H, BAND_X, BAND_Y)
SOUND_OUT = ["-af", "pan=mono|c0=c0", "-f", "s16le", "-acodec", "pcm_s16le"]


def _decoded(path):
    """The band of every picture of a file's first video stream (gray
    bytes) and its first sound stream's samples (mono 16-bit bytes), both
    from one ffmpeg run: (band, sound), each None when the file has no
    such stream; None when the run fails (each is then read alone, to
    tell what fails)."""
    state = _state(path)
    if state is not None and state in _DECODED:
        return _DECODED[state]
    video, audio = stream_info(path, "video"), stream_info(path, "audio")
    with tempfile.TemporaryDirectory(prefix="montaq-decoded-") as folder:
        band, sound = os.path.join(folder, "band"), os.path.join(folder, "sound")
        args = ["ffmpeg", "-v", "error", "-nostdin", "-i", path]
        if video is not None:
            args += ["-map", "0:v:0", "-fps_mode", "passthrough", "-vf", BAND_CROP, "-f",
                     "rawvideo", "-pix_fmt", "gray", band]
        if audio is not None:
            args += ["-map", "0:a:0"] + SOUND_OUT + [sound]
        if video is None and audio is None:
            return None, None
        if subprocess.run(args, capture_output=True).returncode != 0:
            return None
        out = tuple(open(f, "rb").read() if kind is not None else None
                    for f, kind in ((band, video), (sound, audio)))
    if state is not None and state == _state(path):
        _DECODED[state] = out
    return out


def read_pictures(path):
    """Every picture of a file's first video stream, in order, as its band
    reads (Read), with no frame dropped or repeated on the way (ffmpeg
    passes the stored frames through)."""
    video = stream_info(path, "video")
    if video is None:
        return []
    size = BAND_WIDTH * BLOCK_H
    both = _decoded(path)
    if both is not None and both[0] is not None:
        pieces = (both[0][i:i + size] for i in range(0, len(both[0]) - size + 1, size))
    else:
        pieces = _pipe(["-i", path, "-map", "0:v:0", "-fps_mode", "passthrough", "-vf",
                        BAND_CROP, "-f", "rawvideo", "-pix_fmt", "gray", "-"], size)
    return [classify(read_band(piece, BAND_WIDTH)) for piece in pieces]


def frame_times(path):
    """The presentation times of a file's video frames (seconds), in
    stored order."""
    info = _look(path) or {}
    video = [s["index"] for s in info.get("streams", []) if s.get("codec_type") == "video"]
    if not video:
        return []
    return [float(p["pts_time"]) for p in info.get("packets", [])
            if p.get("stream_index") == video[0] and
            p.get("pts_time", "N/A").strip() not in ("", "N/A")]


def read_sound(path, stream=0):
    """A file's sound as one channel of 16-bit samples and its rate."""
    audio = [s for s in (probe(path) or {}).get("streams", []) if s.get("codec_type") == "audio"]
    if len(audio) <= stream:
        return None, 0
    rate = int(audio[stream]["sample_rate"])
    both = _decoded(path) if stream == 0 else None
    if both is not None and both[1] is not None:
        data = both[1]
    else:
        r = subprocess.run(["ffmpeg", "-v", "error", "-nostdin", "-i", path, "-map",
                            "0:a:%d" % stream] + SOUND_OUT + ["-"], capture_output=True)
        if r.returncode != 0:
            raise RuntimeError("ffmpeg cannot decode the sound of %s" % path)
        data = r.stdout
    return array.array("h", data[:len(data) // 2 * 2]), rate


def frame_of(path, seconds, out_png):
    """One picture of a movie, at a time, as PNG."""
    run("ffmpeg", "-v", "error", "-y", "-ss", "%.3f" % seconds, "-i", path, "-frames:v", "1",
        out_png)
    return out_png


class _Ref(ctypes.Structure):
    _fields_ = [("prefix", ctypes.c_int32), ("major", ctypes.c_uint32),
                ("minor", ctypes.c_uint32), ("track", ctypes.c_int32),
                ("start", ctypes.c_int64)]


class Project:
    """A saved project read through the exported interchange library, as an
    outside program reads it: every object's class tag, the mobs (kind and
    name) and the composition's components along its tracks (class, data
    kind, length, offset in its sequence, source start of clips)."""

    def __init__(self, library, path):
        omf = ctypes.CDLL(library)
        self.tags, self.mobs, self.tracks = {}, [], []
        vp = ctypes.c_void_p
        session, file = vp(), vp()
        if omf.omfsBeginSession(None, ctypes.byref(session)) != 0:
            raise RuntimeError("the interchange library starts no session")
        try:
            if omf.omfsOpenFile(path.encode(), session, ctypes.byref(file)) != 0:
                raise RuntimeError("the interchange library cannot open %s" % path)
            it, obj = vp(), vp()
            tag = ctypes.create_string_buffer(5)
            found, clips, keys = [], [], []
            omf.omfiIteratorAlloc(file, ctypes.byref(it))
            while omf.omfiGetNextObject(it, ctypes.byref(obj)) == 0:
                if omf.omfsReadObjectTag(file, obj, 1, tag) == 0:
                    t = tag.value.decode("latin-1")
                    self.tags[t] = self.tags.get(t, 0) + 1
                    if t == "MOBJ":
                        found.append(vp(obj.value))
                    elif t == "SCLP":
                        clips.append(vp(obj.value))
                    elif t == "KEYF":
                        keys.append(vp(obj.value))
            omf.omfiIteratorDispose(file, it)
            omf.omfiIsACompositionMob.restype = ctypes.c_uint8
            omf.omfiIsAMasterMob.restype = ctypes.c_uint8
            omf.omfiIsASequence.restype = ctypes.c_uint8
            omf.omfiIsASourceClip.restype = ctypes.c_uint8
            # Each clip's own numbers: its place on the timeline (HLoc), its
            # first source frame (Start) and its length, found by name.
            self.sclips = []
            for clip in clips:
                self.sclips.append(self._numbers(omf, file, clip, ("HLoc", "Start", "Length")))
            # Every key frame's time, in its effect's own frames.
            self.key_times = [self._numbers(omf, file, k, ("Time",)).get("Time", 0) for k in keys]
            for mob in found:
                name = ctypes.create_string_buffer(128)
                omf.omfiMobGetInfo(file, mob, None, 128, name, None, None)
                kind = ("composition" if omf.omfiIsACompositionMob(file, mob, None) else
                        "master" if omf.omfiIsAMasterMob(file, mob, None) else "source")
                uid = (ctypes.c_uint32 * 3)()
                omf.omfiMobGetMobID(file, mob, uid)
                self.mobs.append({"kind": kind, "name": name.value.decode("utf-8", "replace"),
                                  "id": tuple(uid), "refs": self._refs(omf, file, mob)})
                if kind == "composition":
                    self._tracks(omf, file, mob, tag)
            omf.omfsCloseFile(file)
        finally:
            omf.omfsEndSession(session)

    @staticmethod
    def _numbers(omf, file, obj, names):
        out = {}
        it, prop, kind = ctypes.c_void_p(), ctypes.c_int32(), ctypes.c_int32()
        omf.omfiIteratorAlloc(file, ctypes.byref(it))
        while omf.omfiGetNextProperty(it, obj, ctypes.byref(prop), ctypes.byref(kind)) == 0:
            name = ctypes.create_string_buffer(64)
            omf.omfiGetPropertyName(file, prop, 64, name)
            short = name.value.decode("latin-1").rsplit(":", 1)[-1]
            value = ctypes.c_int32()
            if short in names and omf.OMReadBaseProp(file, obj, prop, kind, 4,
                                                     ctypes.byref(value)) == 0:
                out[short] = value.value
        omf.omfiIteratorDispose(file, it)
        return out

    @staticmethod
    def _refs(omf, file, mob):
        """The mobs a mob's tracks take their media from: the source ids of
        the source clips its tracks are (not those inside sequences)."""
        vp = ctypes.c_void_p
        refs = []
        slots, slot = vp(), vp()
        omf.omfiIteratorAlloc(file, ctypes.byref(slots))
        while omf.omfiMobGetNextSlot(slots, mob, None, ctypes.byref(slot)) == 0:
            rate, track_id, segment = (ctypes.c_int32 * 2)(), ctypes.c_int32(), vp()
            name = ctypes.create_string_buffer(64)
            if omf.omfiTrackGetInfo(file, mob, slot, rate, 64, name, None, ctypes.byref(track_id),
                                    ctypes.byref(segment)) != 0 or not segment.value:
                continue
            ref = _Ref()
            if omf.omfiIsASourceClip(file, segment, None) and omf.omfiSourceClipGetRef(
                    file, segment, ctypes.byref(ref)) == 0:
                uid = (ref.prefix & 0xFFFFFFFF, ref.major, ref.minor)
                if any(uid) and uid not in refs:
                    refs.append(uid)
        omf.omfiIteratorDispose(file, slots)
        return refs

    def tape_of(self, master):
        """The name of the tape the master clip of that name was captured
        from (the mob its media's file takes its media from), or None when
        its media is of no tape."""
        by_id = {m["id"]: m for m in self.mobs}
        mob = next((m for m in self.mobs if m["kind"] == "master" and m["name"] == master), None)
        chain = []
        while mob is not None and mob not in chain and len(chain) < 8:
            chain.append(mob)
            mob = next((by_id[r] for r in mob["refs"] if r in by_id), None)
        # The master, the media of its file, then the tape.
        return chain[2]["name"] if len(chain) >= 3 else None

    def _tracks(self, omf, file, mob, tag):
        vp = ctypes.c_void_p
        slots, slot = vp(), vp()
        omf.omfiIteratorAlloc(file, ctypes.byref(slots))
        while omf.omfiMobGetNextSlot(slots, mob, None, ctypes.byref(slot)) == 0:
            rate, track_id, segment = (ctypes.c_int32 * 2)(), ctypes.c_int32(), vp()
            name = ctypes.create_string_buffer(64)
            omf.omfiTrackGetInfo(file, mob, slot, rate, 64, name, None, ctypes.byref(track_id),
                                 ctypes.byref(segment))
            parts = []
            self._component(omf, file, segment, 0, parts, tag)
            self.tracks.append({"id": track_id.value, "parts": parts,
                                "rate": Fraction(rate[0], rate[1] or 1)})
        omf.omfiIteratorDispose(file, slots)

    def _component(self, omf, file, obj, at, out, tag, depth=0):
        vp = ctypes.c_void_p
        if not obj or depth > 16:
            return
        length, kind = ctypes.c_int64(), vp()
        omf.omfiComponentGetLength(file, obj, ctypes.byref(length))
        name = ctypes.create_string_buffer(64)
        if omf.omfiComponentGetInfo(file, obj, ctypes.byref(kind), None) == 0 and kind.value:
            omf.omfiDatakindGetName(file, kind, 64, name)
        cls = tag.value.decode("latin-1") if omf.omfsReadObjectTag(file, obj, 1, tag) == 0 else "?"
        part = {"class": cls, "kind": name.value.decode("latin-1").replace("omfi:data:", ""),
                "length": length.value, "at": at, "from": None}
        ref = _Ref()
        if omf.omfiIsASourceClip(file, obj, None) and omf.omfiSourceClipGetRef(
                file, obj, ctypes.byref(ref)) == 0:
            part["from"] = ref.start
        if omf.omfiIsASequence(file, obj, None):
            it, piece, offset = vp(), vp(), ctypes.c_int64()
            omf.omfiIteratorAlloc(file, ctypes.byref(it))
            while omf.omfiSequenceGetNextCpnt(it, obj, None, ctypes.byref(offset),
                                              ctypes.byref(piece)) == 0:
                self._component(omf, file, vp(piece.value), offset.value, out, tag, depth + 1)
            omf.omfiIteratorDispose(file, it)
        else:
            out.append(part)

    def names(self, kind):
        return [m["name"] for m in self.mobs if m["kind"] == kind]

    def parts(self, cls=None):
        """Every component on the composition's tracks (not sequences)."""
        return [p for t in self.tracks for p in t["parts"] if cls is None or p["class"] == cls]

    def clips(self):
        """The source clips of the composition that take time."""
        return [p for p in self.parts("SCLP") if p["length"] > 0]

    def summary(self):
        return {"tags": self.tags, "clips": sorted(tuple(sorted(c.items())) for c in self.sclips), "mobs": [(m["kind"], m["name"]) for m in self.mobs],
                "tracks": [[(p["class"], p["kind"], p["at"], p["length"], p["from"])
                            for p in t["parts"]] for t in self.tracks]}


def read_project(library, path):
    try:
        return Project(library, path)
    except RuntimeError:
        return None


def iso_dump(dv_path, out_path, std=NTSC, channel=63):
    """The packets a deck sends on the bus while it plays a raw DV file, as
    the FireWire library's isochronous dump tool records them on a PC: its
    header, then per packet a little-endian length, the channel, the tag,
    sy and a zero byte, then the packet from its CIP header on (its 50/60
    bit set for PAL). One 480-byte data block a packet, empty packets
    between them, at the bus's 8000 packets a second for the frame rate."""
    data = open(dv_path, "rb").read()
    per_frame = std.frame_bytes // 480
    blocks = len(data) // std.frame_bytes * per_frame
    # Blocks a cycle: per_frame * rate / 8000.
    due = per_frame * std.rate / 8000
    fdf = 0x80 if std is PAL else 0x00
    with open(out_path, "wb") as out:
        out.write(b"1394 isodump v2\0" + struct.pack(">Q", 1 << channel) + bytes(8))
        sent, cycle, dbc = 0, 0, 0
        while sent < blocks:
            cycle += 1
            if sent < cycle * due:
                packet = bytes([0x01, 0x78, 0x00, dbc, 0x80, fdf, 0xFF, 0xFF]) + \
                    data[sent * 480:(sent + 1) * 480]
                sent, dbc = sent + 1, (dbc + 1) & 0xFF
            else:
                packet = bytes([0x01, 0x78, 0x00, dbc, 0x80, fdf, 0xFF, 0xFF])
            out.write(struct.pack("<IBBBB", len(packet), channel, 1, 0, 0) + packet)
    return out_path


def dv_frames_of(movie, scratch, std=NTSC):
    """The DV frames of a movie's video track, copied out by ffmpeg as they
    are stored."""
    run("ffmpeg", "-v", "error", "-y", "-i", movie, "-map", "0:v", "-c", "copy", "-f", "rawvideo",
        scratch)
    data = open(scratch, "rb").read()
    size = std.frame_bytes
    return [data[i:i + size] for i in range(0, len(data) - size + 1, size)]
