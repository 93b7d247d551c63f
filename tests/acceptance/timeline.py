"""What the programme holds frame by frame, as the session's edits put it,
and the comparison of a written file with it: every picture read by its
band, every sound by its tone and its silent frames."""
from fractions import Fraction

import media


class Clip:
    """A run of a source's frames on the timeline: from timeline frame `at`,
    `length` frames, starting at source frame `first`, at `speed` (a
    fraction; below zero the source runs backwards from `first`)."""

    def __init__(self, letter, at, length, first=0, speed=Fraction(1)):
        self.letter, self.at, self.length, self.first, self.speed = \
            letter, at, length, first, Fraction(speed)

    @property
    def end(self):
        return self.at + self.length

    def source_frame(self, t):
        step = (t - self.at) * abs(self.speed)
        offset = int(step)  # a slowed clip holds each frame, never runs ahead
        return self.first + offset if self.speed > 0 else self.first - offset

    def __repr__(self):
        return "%s[%d+%d from %d x%s]" % (self.letter, self.at, self.length, self.first,
                                          self.speed)


class Timeline:
    """The programme's video track (clips, each source letter or "card" for
    the still) and its sound track (the clips' sound as they were placed
    with their pictures), and dissolves between clips: (at, length)."""

    def __init__(self):
        self.video, self.sound, self.dissolves = [], [], []

    def copy(self):
        t = Timeline()
        t.video = [Clip(c.letter, c.at, c.length, c.first, c.speed) for c in self.video]
        t.sound = [Clip(c.letter, c.at, c.length, c.first, c.speed) for c in self.sound]
        t.dissolves = list(self.dissolves)
        return t

    @property
    def length(self):
        return max([c.end for c in self.video + self.sound] + [0])

    @staticmethod
    def _at(clips, t):
        found = [c for c in clips if c.at <= t < c.end]
        return found[-1] if found else None

    def picture(self, t):
        """What frame t shows: ("frame", letter, number), ("blend", (letter,
        number), (letter, number), share of the second), ("other",) for
        the still or ("black",) for a gap."""
        for at, length in self.dissolves:
            if at <= t < at + length:
                # Across the cut inside it: the outgoing clip runs on past
                # its end, the incoming one starts before its start.
                incoming = [c for c in self.video if at < c.at < at + length]
                outgoing = [c for c in self.video if incoming and c.end == incoming[0].at]
                if incoming and outgoing:
                    return ("blend", (outgoing[0].letter, outgoing[0].source_frame(t)),
                            (incoming[0].letter, incoming[0].source_frame(t)),
                            Fraction(2 * (t - at) + 1, 2 * length))
        clip = self._at(self.video, t)
        if clip is None:
            return ("black",)
        if clip.letter not in media.SOURCES:
            return ("other",)
        return ("frame", clip.letter, clip.source_frame(t))

    def tone(self, t):
        """The sound of frame t: a source's (letter, number) or None."""
        clip = self._at(self.sound, t)
        if clip is None or clip.letter not in media.SOURCES:
            return None
        return (clip.letter, clip.source_frame(t))


def _blend_share(levels, a, b):
    """How far a blended band is from frame a towards frame b (0..1), and
    the worst block's distance from that blend."""
    bits_a, bits_b = media.bits_of(*a), media.bits_of(*b)
    differ = [i for i in range(len(levels)) if bits_a[i] != bits_b[i]]
    if not differ:
        return None, 1.0
    share = sum((levels[i] - bits_a[i]) * (bits_b[i] - bits_a[i]) for i in differ) / len(differ)
    worst = max(abs(levels[i] - (bits_a[i] + share * (bits_b[i] - bits_a[i])))
                for i in range(len(levels)))
    return share, worst


def _name(expected):
    if expected[0] == "frame":
        return "%s%d" % expected[1:]
    if expected[0] == "blend":
        return "%s%d+%s%d at %.2f" % (expected[1] + expected[2] + (float(expected[3]),))
    return expected[0]


def _frame_of_bits(bits):
    if sum(bits) % 2:
        return None
    number = sum(b << k for k, b in enumerate(bits[:media.NUMBER_BITS]))
    source = sum(b << k for k, b in enumerate(bits[media.NUMBER_BITS:-1]))
    return "%s%d" % (media.LETTERS[source], number) if source in media.LETTERS else None


def describe(read):
    """A read frame in words; a blend as the two frames it mixes and how
    far (A85+B3 at 0.20), when its levels say so."""
    if read.kind != "blend":
        return repr(read)
    best = None
    for share in sorted({round(v, 2) for v in read.levels if 0.03 < v < 0.97}):
        a, b, worst = [], [], 0
        for v in read.levels:
            combos = {(0, 0): 0.0, (1, 0): 1 - share, (0, 1): share, (1, 1): 1.0}
            pair = min(combos, key=lambda k: abs(combos[k] - v))
            worst = max(worst, abs(combos[pair] - v))
            a.append(pair[0])
            b.append(pair[1])
        if best is None or worst < best[0]:
            best = (worst, share, a, b)
    if best and best[0] < 0.15:
        first, second = _frame_of_bits(best[2]), _frame_of_bits(best[3])
        if first and second:
            return "%s+%s at %.2f" % (first, second, best[1])
    return repr(read)


def check_pictures(reads, timeline, first=0, count=None):
    """The problems of a file's pictures against the timeline's frames from
    `first` on (count of them, or to its end): each wrong frame named with
    what belongs there and what is there, with early, late, doubled and
    missing frames called so."""
    count = timeline.length - first if count is None else count
    problems = []
    if len(reads) != count:
        problems.append("%d pictures where the timeline holds %d" % (len(reads), count))
    wrong, shares = [], []
    for i in range(min(len(reads), count)):
        want, got = timeline.picture(first + i), reads[i]
        if want[0] == "frame":
            ok = got.kind == "frame" and (got.letter, got.number) == want[1:]
        elif want[0] == "blend":
            ok = False
            if got.kind == "blend" or got.kind == "frame":
                # A read frame's own levels: a blend a little way from one
                # of its frames reads as that frame.
                levels = got.levels if got.levels is not None else media.bits_of(
                    got.letter, got.number)
                share, worst = _blend_share(levels, want[1], want[2])
                # The blend as far on as its place in the dissolve.
                ok = share is not None and worst < 0.2 and abs(share - want[3]) <= 0.1
                if ok:
                    shares.append((i, share))
        else:
            ok = got.kind == want[0]
        if not ok:
            wrong.append(i)
    for i in wrong[:8]:
        want, got = timeline.picture(first + i), reads[i]
        what = ""
        if got.kind == "frame" and timeline.picture(first + i - 1)[1:] == (got.letter, got.number):
            what = " (late or doubled)"
        elif got.kind == "frame" and timeline.picture(first + i + 1)[1:] == \
                (got.letter, got.number):
            what = " (early: a frame missing before it)"
        problems.append("frame %d: %s belongs there, %s is there%s" % (
            first + i, _name(want), describe(got), what))
    if len(wrong) > 8:
        problems.append("... %d wrong frames in all" % len(wrong))
    # A dissolve moves on from the outgoing clip to the incoming one.
    for (i, s), (j, t) in zip(shares, shares[1:]):
        if t < s - 0.05:
            problems.append("the dissolve goes back at frame %d (%.2f after %.2f)" % (
                first + j, t, s))
            break
    return problems


# -- sound -------------------------------------------------------------------

QUIET, LOUD, BLOCK = 300, 1500, 16


def _silent_runs(samples, minimum):
    """The runs of silence in the samples (start, end), to BLOCK samples."""
    runs, start = [], None
    n = len(samples)
    for b in range(0, n, BLOCK):
        piece = samples[b:b + BLOCK]
        quiet = max(piece) < QUIET and -min(piece) < QUIET
        if quiet and start is None:
            start = b
        elif not quiet and start is not None:
            if b - start >= minimum:
                runs.append((start, b))
            start = None
    if start is not None and n - start >= minimum:
        runs.append((start, n))
    return runs


def _frequency(piece, rate):
    crossings = sum(1 for a, b in zip(piece, piece[1:]) if (a < 0) != (b < 0))
    return crossings * rate / 2.0 / max(1, len(piece))


def check_sound(samples, rate, timeline, std, first=0, count=None, sound_rate=media.SOUND_RATE):
    """The problems of a file's sound against the timeline's from frame
    `first` on: its rate and length, the silent frames (every tenth of a
    source and the gaps) where they belong to a millisecond, each frame's
    tone."""
    count = timeline.length - first if count is None else count
    problems = []
    if rate != sound_rate:
        problems.append("the sound runs at %d Hz, not %d" % (rate, sound_rate))

    def sample(frame):
        return std.samples_at(frame, rate)

    want_len = sample(first + count) - sample(first)
    if abs(len(samples) - want_len) > rate // 1000:
        problems.append("%d samples where the timeline holds %d (%+.2f frames)" % (
            len(samples), want_len, (len(samples) - want_len) * float(std.rate) / rate))
    base = sample(first)

    def silent(t):
        tone = timeline.tone(t)
        return tone is None or tone[1] % media.SILENT_EVERY == 0

    # The silent runs as the timeline puts them, and as the file has them.
    wanted, t = [], first
    while t < first + count:
        if silent(t):
            u = t
            while u < first + count and silent(u):
                u += 1
            wanted.append((sample(t) - base, sample(u) - base, t, u))
            t = u
        else:
            t += 1
    frame = rate / float(std.rate)
    found = _silent_runs(samples, int(frame / 3))
    tolerance = BLOCK + rate // 1000
    wrong = []
    for start, end, t, u in wanted:
        end = min(end, len(samples))
        match = [r for r in found if r[0] < end and start < r[1]]
        if not match:
            wrong.append("frames %d-%d: no silence where the timeline has it" % (t, u - 1))
            continue
        r = match[0]
        ends_ok = abs(r[0] - start) <= tolerance or t == first
        ends_ok = ends_ok and (abs(r[1] - end) <= tolerance or end >= len(samples) - tolerance)
        if len(match) > 1 or not ends_ok:
            wrong.append("frames %d-%d: silent from sample %d to %d, the timeline %d to %d "
                         "(%+.2f frames)" % (t, u - 1, r[0], r[1], start, end,
                                             (r[0] - start) / frame))
    for r in found:
        if not any(w[0] < r[1] and r[0] < w[1] for w in wanted):
            wrong.append("silence at frames %.1f-%.1f where the timeline has sound" % (
                r[0] / frame + first, r[1] / frame + first))
    # Each sounding frame's tone, away from its edges.
    for t in range(first, first + count):
        tone = timeline.tone(t)
        if silent(t) or silent(t - 1) or silent(t + 1):
            continue
        a, b = sample(t) - base, sample(t + 1) - base
        piece = samples[a + (b - a) // 10:b - (b - a) // 10]
        if len(piece) < (b - a) // 2:
            continue
        heard = _frequency(piece, rate)
        want = media.TONES[tone[0]]
        if abs(heard - want) > want * 0.06:
            wrong.append("frame %d: a tone of %.0f Hz where %s%d's %.0f Hz belongs" % (
                t, heard, tone[0], tone[1], want))
    problems += wrong[:8]
    if len(wrong) > 8:
        problems.append("... %d wrong places in the sound in all" % len(wrong))
    return problems
