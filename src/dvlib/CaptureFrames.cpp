// The frames of a capture: taken into groups, kept for the movie or left
// out (outside a range, given again by the tape), and written a group at
// a time; the timecode's breaks as they come.
#include <algorithm>
#include <bit>
#include <cstring>

#include "dvlib/CaptureInternal.h"
#include "dvlib/DVFrame.h"
#include "dvlib/DVTimecodes.h"

namespace capture_context {
namespace {

int CountKept(const DVFrameGroup& g, KeptFrames kept) {
  return std::popcount(uint32_t(kept) & ((1u << g.frames) - 1));
}

// Writes the group's kept frames one after another from `at`.
DVErr WriteKept(Context& c, uint64_t at, const DVFrameGroup& g, KeptFrames kept) {
  for (int i = 0; i < g.frames;) {
    int j = i;
    while (j < g.frames && (kept >> j & 1)) ++j;
    if (j > i) {
      const uint32_t bytes = uint32_t(j - i) * c.frameBytes;
      if (DVErr err = Write(c, at, g.first + size_t(i) * c.frameBytes, bytes)) return err;
      at += bytes;
    }
    i = j + 1;
  }
  return kDVNoErr;
}

// Whether the frame of timecode `tc` is one of the range: within in..out,
// and not kept before (the tape may go back over a section recorded
// again). Marks the in point reached, and the range ended at a frame at or
// past the out point (one past it, where a jump lands, is not the range's).
bool OfTheRange(Context& c, TimecodeContext* tcx, const uint8_t tc[4]) {
  if (!c.inReached && dvlib::FramesAfter(tcx, tc, c.inPoint) >= 0) {
    c.inReached = true;
    if (dvlib::FramesAfter(tcx, tc, c.inPoint) > 0) {
      // No frame at the in point came: the range begins at this one.
      c.status.beganPastIn = true;
      std::memcpy(c.status.rangeFirstTimecode, tc, 4);
      c.status.jumpedOverIn =
          c.haveTapeTimecode && dvlib::FramesAfter(tcx, c.lastTapeTimecode, c.inPoint) < 0;
    }
  }
  if (!c.inReached) return false;
  const int32_t past = dvlib::FramesAfter(tcx, tc, c.outPoint);
  if (past >= 0) c.stopped = true;
  const int32_t at = dvlib::FramesAfter(tcx, tc, c.inPoint);
  if (past > 0 || at < 0 || size_t(at) >= c.rangeKept.size() || c.rangeKept[size_t(at)])
    return false;
  c.rangeKept[size_t(at)] = true;
  return true;
}

// Whether the frames without timecode kept since the last frame kept with
// one (`tc` the next such frame's) go into the movie. In a capture now they
// do: they are what the tape held. In a range only the frames of in..out
// by their timecode do: those without it fill the range where they stand
// for as many timecodes as are missing before `tc` (a stretch the deck
// could not read); any others (blank tape between two recordings) are
// none of its frames.
bool TailOfTheRange(DVHandle h, Context& c, const uint8_t* tc) {
  if (!c.rangeMode || !c.tailOpen) return true;
  TimecodeContext* tcx = DVFrameTimecodeContext(h);
  const int64_t tail = c.framesTaken - c.tailFrames;
  if (dvlib::FramesAfter(tcx, tc, c.currentTimecode) - 1 != tail) return false;
  // They stand for the timecodes after the last one kept.
  const int32_t from = dvlib::FramesAfter(tcx, c.currentTimecode, c.inPoint);
  for (int64_t k = 1; k <= tail; ++k) {
    const int64_t at = from + k;
    if (at >= 0 && size_t(at) < c.rangeKept.size()) c.rangeKept[size_t(at)] = true;
  }
  return true;
}

// The frame just taken into the group goes into the movie, with its sound;
// `tc` is its timecode, null when it has none.
DVErr KeepFrame(DVHandle h, Context& c, const uint8_t* frame, const uint8_t* tc) {
  c.groupKept |= KeptFrames(1u << (c.group.frames - 1));
  if (tc) {
    CloseTail(c, TailOfTheRange(h, c, tc));
  } else if (c.haveFirstTimecode) {
    OpenTail(c);
  }
  DVErr err = kDVNoErr;
  DVAudioInfo info;
  const bool haveAudio = GetDVAudioInfo(h, frame, &info) == kDVNoErr;
  if (haveAudio && !c.rateKnown) AdoptSoundRate(c, info.rate);
  if (haveAudio && info.rate != c.audioRate) {
    // The first change of the sound tells where it was, unless the timecode
    // broke: its place is the break's, which the sound never moves.
    if (!c.status.audioChange && !c.status.timecodeBreak)
      std::memcpy(c.status.breakTimecode, c.runningTimecode, 4);
    c.status.audioChange = true;
  }
  if (c.firstFrame) {
    c.dateFound = GetDVRecordingDate(h, frame, c.recordingDate) == kDVNoErr;
    c.timeFound = GetDVRecordingTime(h, frame, c.recordingTime) == kDVNoErr;
    if (tc) {
      c.firstFrame = false;
      c.haveFirstTimecode = true;
      std::memcpy(c.firstTimecode, tc, 4);
      std::memcpy(c.runningTimecode, tc, 4);
      std::memcpy(c.lastGoodTimecode, tc, 4);
      std::memcpy(c.currentTimecode, tc, 4);
    }
  } else if (tc) {
    std::memcpy(c.currentTimecode, tc, 4);
  }
  if (AudioCaptured(c)) err = GatherFrameSound(h, c, frame, haveAudio ? &info : nullptr);
  ++c.framesTaken;
  return err;
}

}  // namespace

void ReclaimVideo(DVHandle h, Context& c) {
  if (c.videoDone.empty()) return;
  const int i = c.videoDone.front();
  c.videoDone.pop_front();
  VideoRequest& r = c.video[i];
  if (!r.first) HoldVideo(c, r);
  ReleaseFrameGroup(h, &r.group);
  c.videoFree.push_back(i);
}

DVErr FlushVideo(DVHandle h, Context& c) {
  if (c.group.frames == 0) return kDVNoErr;
  const KeptFrames kept = c.groupKept;
  c.groupKept = 0;
  const int frames = CountKept(c.group, kept);
  if (!(c.options & kDVCaptureVideo) || frames == 0) return ReleaseFrameGroup(h, &c.group);
  if (c.videoFree.empty()) ReclaimVideo(h, c);
  const int i = c.videoFree.front();
  c.videoFree.pop_front();
  VideoRequest& r = c.video[i];
  r.group = c.group;
  c.group = DVFrameGroup{};
  r.frames = frames;
  r.index = c.framesTaken - frames;
  r.first = c.firstGroup;
  const uint32_t bytes = uint32_t(frames) * c.frameBytes;
  // A group with frames left out ends on a sector all the same, so the next
  // write starts on one.
  const uint32_t span = frames < r.group.frames ? RoundUp(bytes, c.geometry.sectorSize) : bytes;
  DVErr err = Room(c, c.firstGroup ? c.geometry.bytesWritten : c.geometry.bytesWritten + span);
  if (err) {
    // No room for these frames: the movie ends with the frames before them,
    // and so does its sound, whose newest chunks are not yet in the movie.
    int64_t excess = c.soundTaken - c.groupSoundStart;
    c.soundTaken = c.groupSoundStart;
    auto trim = [&](AudioRequest& a) {
      const int32_t n = int32_t(std::min<int64_t>(excess, a.sampleFrames));
      a.sampleFrames -= n;
      excess -= n;
    };
    if (c.currentAudio >= 0) trim(c.audio[c.currentAudio]);
    for (auto i = c.audioDone.rbegin(); i != c.audioDone.rend() && excess > 0; ++i)
      trim(c.audio[*i]);
    c.framesTaken -= frames;
    if (!c.rateKnown) c.silentFrames = std::max<int64_t>(0, c.silentFrames - frames);
  } else if (c.firstGroup) {
    // The first group ends where the head reserve does.
    c.firstGroup = false;
    c.firstGroupBytes = bytes;
    r.position = c.geometry.headReserve - bytes;
    c.geometry.mdatPosition = r.position - 8;
    err = WriteHead(c, 0);
    if (!err) err = WriteKept(c, r.position, r.group, kept);
    if (!err) HoldVideo(c, r);
    // Whatever went after the head reserve already (sound, when a capture
    // stops before its first buffer is full) stays where it is.
  } else {
    r.position = c.geometry.bytesWritten;
    err = WriteKept(c, r.position, r.group, kept);
    c.geometry.bytesWritten += span;
  }
  if (!err) {
    ++c.chunks;
    c.mediaBytes += bytes;
    c.framesWritten += frames;
  }
  if (err) {
    c.videoError = err;
    ReleaseFrameGroup(h, &r.group);
    c.videoFree.push_back(i);
    return err;
  }
  c.videoDone.push_back(i);
  return kDVNoErr;
}

DVErr CaptureOneFrame(DVHandle h, Context& c, bool* got) {
  *got = false;
  DVErr err = TakeFrameIntoGroup(h, &c.group);
  if (err == kDVNoPack) return kDVNoErr;
  if (err) return err;
  *got = true;
  if (c.group.frames == 1) c.groupSoundStart = c.soundTaken;
  const uint8_t* frame = c.group.first + size_t(c.group.frames - 1) * c.frameBytes;
  TimecodeContext* tcx = DVFrameTimecodeContext(h);
  uint8_t tc[4];
  const bool hasTc = GetDVFrameTimecode(h, frame, tc) == kDVNoErr;
  if (!c.firstFrame) {
    uint8_t expected[4];
    dvlib::TimecodeFromCount(tcx, dvlib::FrameCount(tcx, c.runningTimecode) + 1, expected);
    // In a range, blank tape between two recordings whose timecode runs on
    // from the one to the other holds none of the range's frames (they are
    // left out): the timecode did not break.
    const bool runsOnAcrossBlank = c.rangeMode && hasTc && c.blankSince &&
                                   dvlib::FramesAfter(tcx, tc, c.lastTapeTimecode) == 1;
    if (!c.moving && hasTc && std::memcmp(tc, c.runningTimecode, 4) == 0) {
      // The deck's run-up: its still picture again before the tape moves.
      // No break; the timecode track starts where the moving tape puts it.
      ++c.runUpFrames;
    } else if (!runsOnAcrossBlank && (!hasTc || std::memcmp(tc, expected, 4) != 0)) {
      if (!hasTc && !c.blankSince) {
        c.breakBeforeBlank = c.status.timecodeBreak;
        std::memcpy(c.breakTimecodeBeforeBlank, c.status.breakTimecode, 4);
      }
      // A frame without timecode (blank tape) or out of step: a break, named
      // by the last timecode the tape gave in step before the run began.
      if (++c.breakCount == 1) {
        std::memcpy(c.status.breakTimecode, c.lastGoodTimecode, 4);
        c.status.recordingEnded = !hasTc;
      } else if (hasTc) {
        c.status.recordingEnded = false;
      }
      if (hasTc && c.inReached && !c.status.timecodeWentBack &&
          dvlib::FramesAfter(tcx, tc, c.lastTapeTimecode) <= 0) {
        // Back over what the range may hold already (at or before the last
        // timecode the tape gave, blank tape or none between): told where.
        c.status.timecodeWentBack = true;
        std::memcpy(c.status.wentBackTimecode, c.lastGoodTimecode, 4);
      }
      c.status.timecodeBreak = true;
      c.moving = true;
    } else {
      if (runsOnAcrossBlank) {
        // The break the blank tape made is taken back.
        c.status.timecodeBreak = c.breakBeforeBlank;
        std::memcpy(c.status.breakTimecode, c.breakTimecodeBeforeBlank, 4);
      }
      if (!c.moving && c.runUpFrames > 0 && c.haveFirstTimecode) {
        // The movie's first frame is as far before this one as the frames between them.
        dvlib::TimecodeFromCount(
            tcx, int32_t(std::max<int64_t>(0, dvlib::FrameCount(tcx, tc) - c.framesTaken)), c.firstTimecode);
      }
      c.moving = true;
      c.breakCount = 0;
      c.status.recordingEnded = false;
      std::memcpy(c.lastGoodTimecode, tc, 4);
    }
    // The count follows the tape's timecode from where it now stands, so a
    // jump is one break and the frames after it are in step again.
    std::memcpy(c.runningTimecode, hasTc ? tc : expected, 4);
  }
  c.blankSince = !hasTc && (c.blankSince || !c.firstFrame);
  if (c.rangeMode && c.inReached && c.breakCount > 100) {
    c.stopped = true;
    c.status.tooManyBreaks = true;
  }
  // In a range, a frame without timecode is kept once the range began, as
  // blank tape until the timecode says whether it goes on.
  const bool keep = !c.rangeMode || (hasTc ? OfTheRange(c, tcx, tc) : c.inReached);
  if (hasTc) {
    std::memcpy(c.lastTapeTimecode, tc, 4);
    c.haveTapeTimecode = true;
  }
  if (c.proc) c.proc(h, frame, c.frameBytes, c.refCon);
  if (keep) {
    err = KeepFrame(h, c, frame, hasTc ? tc : nullptr);
  } else if (hasTc) {
    CloseTail(c, false);
  }
  if (!err && c.stopped) err = FlushAudio(c);
  if (!err && (c.group.full || c.stopped)) {
    err = FlushVideo(h, c);
  } else if (!err && c.groupKept == 0) {
    // Nothing of the group is kept yet (the range has not begun, or the tape
    // went back): its frames go back to the driver at once.
    err = ReleaseFrameGroup(h, &c.group);
  }
  if (err) ReleaseFrameGroup(h, &c.group);
  return err;
}

}  // namespace capture_context
