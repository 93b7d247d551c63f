"""The media a user brings: 29.97 NTSC DV with its frame number burnt into
the picture, 32 kHz sound, a still, a deck's packets recorded off the bus;
and the tools that look at what the program writes (ffprobe, sox, the
interchange file reader)."""
import ctypes
import json
import os
import struct
import subprocess

FONT = "/usr/share/fonts/truetype/liberation/LiberationSans-Bold.ttf"
SECONDS = 4


def run(*args):
    r = subprocess.run([str(a) for a in args], capture_output=True, text=True)
    if r.returncode != 0:
        raise RuntimeError("%s: %s" % (" ".join(map(str, args[:3])), r.stderr.strip()[-600:]))
    return r.stdout


def numbered_video(pattern):
    """A test picture with its frame number large in the middle."""
    text = "text='%{frame_num}'"
    font = ("fontfile=%s:" % FONT) if os.path.exists(FONT) else ""
    return ("testsrc2=size=720x480:rate=30000/1001:duration=%d,drawtext=%s%s:fontsize=120:"
            "fontcolor=white:box=1:boxcolor=black:x=(w-tw)/2:y=(h-th)/2,%s"
            % (SECONDS, font, text, pattern))


def make(folder):
    """Writes the session's media into folder; answers their paths."""
    os.makedirs(folder, exist_ok=True)
    paths = {k: os.path.join(folder, n) for k, n in (
        ("stream", "Numbers.dv"), ("movie", "Bars.mov"), ("wave", "Tone.wav"),
        ("aiff", "Chord.aiff"), ("still", "Card.png"), ("tape", "Tape.dv"))}
    made = os.path.join(folder, "made")
    if os.path.exists(made):
        return paths  # by an earlier run
    stereo = "aformat=sample_fmts=s16:channel_layouts=stereo"
    # A raw DV stream (the stream's own sound at 48 kHz: a DV stream made
    # here carries no other rate).
    run("ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", numbered_video("hue=h=0"),
        "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=%d" % SECONDS,
        "-filter_complex", "[1:a]%s[a]" % stereo, "-map", "0:v", "-map", "[a]",
        "-c:v", "dvvideo", "-pix_fmt", "yuv411p", "-aspect", "4:3", "-c:a", "pcm_s16le",
        "-f", "dv", paths["stream"])
    # A DV movie with 32 kHz sound, its video on a 2997 time scale.
    run("ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", numbered_video("negate"),
        "-f", "lavfi", "-i", "sine=frequency=660:sample_rate=32000:duration=%d" % SECONDS,
        "-filter_complex", "[1:a]%s[a]" % stereo, "-map", "0:v", "-map", "[a]",
        "-c:v", "dvvideo", "-pix_fmt", "yuv411p", "-aspect", "4:3", "-c:a", "pcm_s16be",
        "-video_track_timescale", "2997", paths["movie"])
    run("sox", "-n", "-r", "32000", "-b", "16", "-c", "2", paths["wave"], "synth", "3",
        "sine", "300")
    run("sox", "-n", "-r", "32000", "-b", "16", "-c", "2", paths["aiff"], "synth", "3",
        "sine", "500", "sine", "750")
    run("ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
        "smptebars=size=720x480,drawtext=%stext='CARD':fontsize=100:fontcolor=white:"
        "x=(w-tw)/2:y=40" % (("fontfile=%s:" % FONT) if os.path.exists(FONT) else ""),
        "-frames:v", "1", paths["still"])
    # The simulated deck's tape: the same numbered picture, longer.
    run("ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
        numbered_video("hue=h=120").replace("duration=%d" % SECONDS, "duration=8"),
        "-f", "lavfi", "-i", "sine=frequency=880:sample_rate=48000:duration=8",
        "-filter_complex", "[1:a]%s[a]" % stereo, "-map", "0:v", "-map", "[a]",
        "-c:v", "dvvideo", "-pix_fmt", "yuv411p", "-aspect", "4:3", "-c:a", "pcm_s16le",
        "-f", "dv", paths["tape"])
    open(made, "w").close()
    return paths


def probe(path):
    """ffprobe's streams and format of a file, or None when it cannot read it."""
    r = subprocess.run(["ffprobe", "-v", "error", "-print_format", "json", "-show_streams",
                        "-show_format", path], capture_output=True, text=True)
    if r.returncode != 0:
        return None
    return json.loads(r.stdout)


def soxi(path):
    """sox's reading of a sound file: rate, channels, samples."""
    out = {}
    for flag, key in (("-r", "rate"), ("-c", "channels"), ("-s", "samples")):
        r = subprocess.run(["soxi", flag, path], capture_output=True, text=True)
        if r.returncode != 0:
            return None
        out[key] = int(float(r.stdout.strip()))
    return out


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
                self.mobs.append({"kind": kind, "name": name.value.decode("utf-8", "replace")})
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
            self.tracks.append({"id": track_id.value, "parts": parts})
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


NTSC_FRAME = 120000


def iso_dump(dv_path, out_path, channel=63):
    """The packets a deck sends on the bus while it plays a raw NTSC DV
    file, as the FireWire library's isochronous dump tool records them on
    a PC: its header, then per packet a little-endian length, the channel,
    the tag, sy and a zero byte, then the packet from its CIP header on.
    One 480-byte data block a packet, empty packets between them, at the
    bus's 8000 packets a second for 29.97 frames."""
    data = open(dv_path, "rb").read()
    blocks = len(data) // NTSC_FRAME * (NTSC_FRAME // 480)
    with open(out_path, "wb") as out:
        out.write(b"1394 isodump v2\0" + struct.pack(">Q", 1 << channel) + bytes(8))
        sent, cycle, dbc = 0, 0, 0
        while sent < blocks:
            cycle += 1
            # 250 blocks a frame, 30000/1001 frames a second, 8000 cycles.
            if sent * 8008000 < cycle * 7500000:
                packet = bytes([0x01, 0x78, 0x00, dbc, 0x80, 0x00, 0xFF, 0xFF]) + \
                    data[sent * 480:(sent + 1) * 480]
                sent, dbc = sent + 1, (dbc + 1) & 0xFF
            else:
                packet = bytes([0x01, 0x78, 0x00, dbc, 0x80, 0x00, 0xFF, 0xFF])
            out.write(struct.pack("<IBBBB", len(packet), channel, 1, 0, 0) + packet)
    return out_path


def dv_frames_of(movie, scratch):
    """The DV frames of a movie's video track, copied out by ffmpeg as they
    are stored."""
    run("ffmpeg", "-v", "error", "-y", "-i", movie, "-map", "0:v", "-c", "copy", "-f", "rawvideo",
        scratch)
    data = open(scratch, "rb").read()
    return [data[i:i + NTSC_FRAME] for i in range(0, len(data) - NTSC_FRAME + 1, NTSC_FRAME)]
