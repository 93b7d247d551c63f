/*
 * Converts between frame numbers and hours, minutes, seconds and frames, finds the timecode at a
 * time of a timecode media, and keeps source references and display settings. A sample holds the
 * frame number at its start; the time elapsed since then is counted in frames by the sample's
 * definition and added. The source reference is a run of atoms after the fixed part of the
 * description. Calls that use the media's state check its type first, while the pure conversions
 * and the description calls ignore the media handler.
 */
#include "movie/TimeCodeMedia.h"

#include <cstring>

#include "movie/MovieModel.h"
#include "toolbox/ByteOrder.h"

using namespace movie;

namespace {

// Sets the error itself for media of another type, so callers return GetMoviesError() when this is
// false.
bool CheckTimeCode(MediaHandler mh) {
  if (!CheckMedia(mh)) return false;
  if (mh->type != TimeCodeMediaType) {
    SetError(noMediaHandler);
    return false;
  }
  return true;
}

// Frames of a drop-frame count: dropped numbers per minute (2 at 30 frames
// a second), and frames in a minute and in ten minutes.
struct DropFrame {
  int64_t fps = 0;
  int64_t drop = 0;
  int64_t perMinute = 0;
  int64_t perTenMinutes = 0;
};

// At 30 frames a second with tcDropFrame this gives drop 2, perMinute 1800 - 2 = 1798 and
// perTenMinutes 18000 - 18 = 17982, as one minute in ten drops nothing. Without the flag drop is 0
// and the counts are plain.
DropFrame DropFrameOf(const TimeCodeDef& def) {
  DropFrame d;
  d.fps = def.numFrames;
  d.drop = (def.flags & tcDropFrame) ? d.fps / 15 : 0;
  d.perMinute = d.fps * 60 - d.drop;
  d.perTenMinutes = d.fps * 600 - d.drop * 9;
  return d;
}

// Drop-frame skips labels, not frames, so the skipped labels are added to the count before it is
// split up.
OSErr FrameToTimeCode(int64_t frame, const TimeCodeDef& def, TimeCodeRecord* rec) {
  if (def.flags & tcCounter) {
    rec->c = int32_t(frame);
    return noErr;
  }
  const DropFrame d = DropFrameOf(def);
  if (d.fps <= 0) return paramErr;
  bool negative = frame < 0;
  if (negative && !(def.flags & tcNegTimesOK)) return paramErr;
  // The sign comes off before the drop arithmetic, so -n gets the same digits as n plus the flag.
  if (negative) frame = -frame;
  if (d.drop) {
    // The first minute of each ten is drop frames longer than the others, hence rest - drop. At 30
    // frames a second, frame 1799 stays 00:00:59:29, while 1800 gains 2 and reads 00:01:00:02;
    // frame 17982 gains 18 and reads 00:10:00:00.
    const int64_t tens = frame / d.perTenMinutes, rest = frame % d.perTenMinutes;
    frame += d.drop * 9 * tens + (rest < d.drop ? 0 : d.drop * ((rest - d.drop) / d.perMinute));
  }
  int64_t hours = frame / (d.fps * 3600);
  if (def.flags & tc24HourMax) hours %= 24;
  rec->t.hours = uint8_t(hours);
  // Minutes stop at 59, which leaves the top bit of the byte free for the negative flag.
  rec->t.minutes = uint8_t((frame / (d.fps * 60)) % 60) | (negative ? tctNegFlag : 0);
  rec->t.seconds = uint8_t((frame / d.fps) % 60);
  rec->t.frames = uint8_t(frame % d.fps);
  return noErr;
}

// Takes away the labels dropped so far, for every minute but each tenth: 01:00:00:00 at 30 frames
// a second is 108000 - 2 x (60 - 6) = 107892. A skipped label is not refused: 00:01:00:00 gives
// 1798, the frame labelled 00:00:59:28.
OSErr TimeCodeToFrame(const TimeCodeRecord& rec, const TimeCodeDef& def, int64_t* frame) {
  if (def.flags & tcCounter) {
    *frame = rec.c;
    return noErr;
  }
  const DropFrame d = DropFrameOf(def);
  if (d.fps <= 0) return paramErr;
  const int64_t minutes = rec.t.minutes & ~tctNegFlag;
  const int64_t totalMinutes = 60 * int64_t(rec.t.hours) + minutes;
  int64_t f =
      ((int64_t(rec.t.hours) * 3600 + minutes * 60 + rec.t.seconds) * d.fps + rec.t.frames) -
      d.drop * (totalMinutes - totalMinutes / 10);
  if (rec.t.minutes & tctNegFlag) f = -f;
  *frame = f;
  return noErr;
}

// The timecode description of a sample: its definition and the bytes that
// follow the fixed part (the source reference).
bool DescriptionOf(const MediaRecord* md, uint32_t descIndex, TimeCodeDef* def,
                   const uint8_t** rest, size_t* size) {
  // Description indexes count from 1; 0 is refused before the subtraction below could wrap.
  if (descIndex < 1 || descIndex > md->descriptions.size()) return false;
  const auto& d = md->descriptions[descIndex - 1];
  if (d.size() < sizeof(TimeCodeDescription)) return false;
  TimeCodeDescription td;
  std::memcpy(&td, d.data(), sizeof td);
  *def = td.timeCodeDef;
  *rest = d.data() + sizeof td;
  *size = d.size() - sizeof td;
  return true;
}

// Returns a new record that passes to the caller, empty rather than null when there are no atoms.
// A bad atom size ends the reading but keeps the items before it; as no atom may exceed n - pos,
// that subtraction cannot wrap.
UserData SourceRefFrom(const uint8_t* p, size_t n) {
  auto* ud = new UserDataRecord;
  for (size_t pos = 0; n - pos >= 8;) {
    const uint32_t size = toolbox::ReadU32BE(p + pos);
    if (size < 8 || size > n - pos) break;
    ud->items.push_back(
        {toolbox::ReadU32BE(p + pos + 4), std::vector<uint8_t>(p + pos + 8, p + pos + size)});
    pos += size;
  }
  return ud;
}

}  // namespace

// Needs no valid media: the definition passed in decides everything.
HandlerError TCFrameNumberToTimeCode(MediaHandler mh, long frameNumber, const TimeCodeDef* tcdef,
                                     TimeCodeRecord* tcrec) {
  if (!tcdef || !tcrec) return Report(paramErr);
  return Report(FrameToTimeCode(frameNumber, *tcdef, tcrec));
}

HandlerError TCTimeCodeToFrameNumber(MediaHandler mh, const TimeCodeDef* tcdef,
                                     const TimeCodeRecord* tcrec, long* frameNumber) {
  if (!tcdef || !tcrec || !frameNumber) return Report(paramErr);
  int64_t f = 0;
  // *frameNumber is written only after a conversion that worked.
  if (OSErr err = TimeCodeToFrame(*tcrec, *tcdef, &f)) return Report(err);
  *frameNumber = long(f);
  return Report(noErr);
}

// Each output may be null if the caller does not want it.
HandlerError TCGetTimeCodeAtTime(MediaHandler mh, MovieTime mediaTime, long* frameNum,
                                 TimeCodeDef* tcdef, TimeCodeRecord* tcdata, UserData* srefH) {
  if (srefH) *srefH = nullptr;
  if (!CheckTimeCode(mh)) return GetMoviesError();
  SampleInfo info;
  if (!mh->samples.AtTime(mediaTime, &info)) return Report(invalidTime);
  TimeCodeDef def;
  const uint8_t* rest = nullptr;
  size_t restSize = 0;
  if (!DescriptionOf(mh, info.descIndex, &def, &rest, &restSize))
    return Report(invalidSampleDescription);
  // The sample's frame number is a 32-bit big-endian integer, so fewer than 4 bytes cannot hold
  // one.
  if (info.size < 4) return Report(invalidSampleTable);
  uint8_t bytes[4];
  if (OSErr err = ReadMediaBytes(mh, info.descIndex, info.offset, bytes, 4)) return Report(err);
  // Frames since the sample's start, in the definition's counting.
  if (def.fTimeScale <= 0 || def.frameDuration <= 0) return Report(invalidSampleDescription);
  // With a media scale of 600 and a definition of 30000 / 1001, 600 units into the sample give 600
  // x 30000 / (600 x 1001) = 29.97, so 29 whole frames.
  const int64_t elapsed = ScaleFloor(int64_t(mediaTime) - info.time, def.fTimeScale,
                                     int64_t(mh->timeScale) * def.frameDuration);
  const int64_t frame = int64_t(toolbox::ReadI32BE(bytes)) + elapsed;
  if (frameNum) *frameNum = long(frame);
  if (tcdef) *tcdef = def;
  if (tcdata) {
    if (OSErr err = FrameToTimeCode(frame, def, tcdata)) return Report(err);
  }
  // Made last, so that no error return leaves a record behind.
  if (srefH) *srefH = SourceRefFrom(rest, restSize);
  return Report(noErr);
}

HandlerError TCGetCurrentTimeCode(MediaHandler mh, long* frameNum, TimeCodeDef* tcdef,
                                  TimeCodeRecord* tcrec, UserData* srefH) {
  if (srefH) *srefH = nullptr;
  if (!CheckTimeCode(mh)) return GetMoviesError();
  const MovieTime t = GetMovieTime(mh->track->movie, nullptr);
  const MovieTime mediaTime = TrackTimeToMediaTime(t, mh->track);
  // A negative media time means the track plays no media at the current movie time.
  if (mediaTime < 0) return Report(invalidTime);
  return TCGetTimeCodeAtTime(mh, mediaTime, frameNum, tcdef, tcrec, srefH);
}

HandlerError TCGetSourceRef(MediaHandler mh, TimeCodeDescriptionHandle tcdH, UserData* srefH) {
  if (!srefH) return Report(paramErr);
  *srefH = nullptr;
  const size_t n = DescriptionLength(reinterpret_cast<Handle>(tcdH));
  if (n < sizeof(TimeCodeDescription)) return Report(paramErr);
  const uint8_t* p = reinterpret_cast<const uint8_t*>(*tcdH);
  *srefH = SourceRefFrom(p + sizeof(TimeCodeDescription), n - sizeof(TimeCodeDescription));
  return Report(noErr);
}

// Replaces whatever followed the fixed part with one atom per item; the old source reference is
// not merged.
HandlerError TCSetSourceRef(MediaHandler mh, TimeCodeDescriptionHandle tcdH, UserData srefH) {
  const size_t n = DescriptionLength(reinterpret_cast<Handle>(tcdH));
  if (n < sizeof(TimeCodeDescription) || !srefH) return Report(paramErr);
  std::vector<uint8_t> bytes(reinterpret_cast<const uint8_t*>(*tcdH),
                             reinterpret_cast<const uint8_t*>(*tcdH) + sizeof(TimeCodeDescription));
  for (const UserDataItem& item : srefH->items) {
    // The atom's size counts its own header: 4 bytes of data give 12.
    toolbox::PutU32BE(bytes, uint32_t(item.bytes.size() + 8));
    toolbox::PutU32BE(bytes, item.type);
    bytes.insert(bytes.end(), item.bytes.begin(), item.bytes.end());
  }
  Handle h = reinterpret_cast<Handle>(tcdH);
  // Resizing can move the block, so *h is read again for the copy below. If it fails, the
  // description is not written to.
  SetHandleSize(h, Size(bytes.size()));
  if (OSErr err = MemError()) return Report(err);
  const int32_t size = int32_t(bytes.size());
  // The description starts with its total size in native byte order, unlike the big-endian atoms,
  // and it has to match the new length.
  std::memcpy(bytes.data(), &size, 4);
  std::memcpy(*h, bytes.data(), bytes.size());
  return Report(noErr);
}

// Only bits in the mask change: stored 5 with flags 2 and mask 3 becomes 4 | 2 = 6. This asks for
// a redraw but does not call MarkChanged, as TCSetDisplayOptions does.
HandlerError TCSetTimeCodeFlags(MediaHandler mh, long flags, long flagsMask) {
  if (!CheckTimeCode(mh)) return GetMoviesError();
  mh->timeCode.flags = (mh->timeCode.flags & ~flagsMask) | (flags & flagsMask);
  mh->track->movie->needsDraw = true;
  return Report(noErr);
}

HandlerError TCGetTimeCodeFlags(MediaHandler mh, long* flags) {
  if (!CheckTimeCode(mh)) return GetMoviesError();
  if (flags) *flags = mh->timeCode.flags;
  return Report(noErr);
}

HandlerError TCSetDisplayOptions(MediaHandler mh, const TCTextOptions* textOptions) {
  if (!CheckTimeCode(mh)) return GetMoviesError();
  if (!textOptions) return Report(paramErr);
  TimeCodeDisplay& d = mh->timeCode;
  d.font = textOptions->txFont;
  d.face = textOptions->txFace;
  d.size = textOptions->txSize;
  d.foreColor = textOptions->foreColor;
  d.backColor = textOptions->backColor;
  MarkChanged(mh->track->movie);
  return Report(noErr);
}

// A null textOptions is an error here, whereas TCGetTimeCodeFlags accepts a null output.
HandlerError TCGetDisplayOptions(MediaHandler mh, TCTextOptions* textOptions) {
  if (!CheckTimeCode(mh)) return GetMoviesError();
  if (!textOptions) return Report(paramErr);
  const TimeCodeDisplay& d = mh->timeCode;
  textOptions->txFont = d.font;
  textOptions->txFace = d.face;
  textOptions->txSize = d.size;
  textOptions->foreColor = d.foreColor;
  textOptions->backColor = d.backColor;
  return Report(noErr);
}
