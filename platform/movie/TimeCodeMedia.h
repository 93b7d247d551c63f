#pragma once
// The timecode media handler: a timecode track holds one 4-byte big-endian
// frame number per sample (normally one sample spanning the movie) and a
// timecode description saying how frames count (TimeCodeDef). These calls
// turn media times into timecodes and keep the display settings.
#include "movie/Movies.h"

using HandlerError = OSErr;

struct TimeCodeTime {
  uint8_t hours = 0;
  uint8_t minutes = 0;  // tctNegFlag marks a negative timecode
  uint8_t seconds = 0;
  uint8_t frames = 0;
};

union TimeCodeRecord {
  TimeCodeTime t = {};
  int32_t c;  // the frame count of a counter (tcCounter)
};

constexpr uint8_t tctNegFlag = 0x80;
constexpr long tcdfShowTimeCode = 1 << 0;

struct TCTextOptions {
  int16_t txFont = 0;
  int16_t txFace = 0;
  int16_t txSize = 0;
  int16_t pad = 0;
  RGBColor foreColor = {};
  RGBColor backColor = {};
};

// Frame numbers and timecodes under a definition (drop-frame counting
// drops frame numbers 0 and 1 of every minute but each tenth).
HandlerError TCFrameNumberToTimeCode(MediaHandler mh, long frameNumber, const TimeCodeDef* tcdef,
                                     TimeCodeRecord* tcrec);
HandlerError TCTimeCodeToFrameNumber(MediaHandler mh, const TimeCodeDef* tcdef,
                                     const TimeCodeRecord* tcrec, long* frameNumber);
// The timecode at a media time of a timecode media (or at the movie's
// current time): its frame number, definition, record and, when srefH is
// given, a new user data holding the source name ('name'); the caller
// disposes it. Null out arguments are skipped.
HandlerError TCGetTimeCodeAtTime(MediaHandler mh, MovieTime mediaTime, long* frameNum,
                                 TimeCodeDef* tcdef, TimeCodeRecord* tcdata, UserData* srefH);
HandlerError TCGetCurrentTimeCode(MediaHandler mh, long* frameNum, TimeCodeDef* tcdef,
                                  TimeCodeRecord* tcrec, UserData* srefH);
// The source reference kept after the 34 bytes of a timecode description
// (the handle grows or shrinks; descSize follows).
HandlerError TCGetSourceRef(MediaHandler mh, TimeCodeDescriptionHandle tcdH, UserData* srefH);
HandlerError TCSetSourceRef(MediaHandler mh, TimeCodeDescriptionHandle tcdH, UserData srefH);
// Display settings: tcdfShowTimeCode, font, size and colours.
HandlerError TCSetTimeCodeFlags(MediaHandler mh, long flags, long flagsMask);
HandlerError TCGetTimeCodeFlags(MediaHandler mh, long* flags);
HandlerError TCSetDisplayOptions(MediaHandler mh, const TCTextOptions* textOptions);
HandlerError TCGetDisplayOptions(MediaHandler mh, TCTextOptions* textOptions);
