/*
 * Calculations for the capture that work from their arguments alone and keep no state between
 * calls. The audio mode gives a channel count, from that come the bytes per frame, and from those
 * the file limit in frames; UpkeepRange cuts a range to a limit in the same unit. The others turn
 * free space into text or frames, transport commands and shuttle positions into what the deck is
 * to do, and a frame rate into the one used for logging.
 */
#include "capture/CaptureRules.h"

#include <algorithm>
#include <cstdio>

#include "dvlib/DVFrame.h"
#include "dvlib/DeckControl.h"

namespace capture {

RangeUpkeep UpkeepRange(CaptureRange& range, int32_t limit) {
  RangeUpkeep r;
  if (range.in == kUnset || range.out == kUnset) {
    range.duration = kUnset;
    return r;
  }
  // The in point stays before the out point; only an out point at the tape's
  // start moves on instead.
  if (range.in >= range.out) {
    // With in and out both 50, in becomes 49. With out at 0, in stops at 0 and the next test moves
    // out to 1, so both flags are set.
    range.in = std::max(0, range.out - 1);
    r.inMoved = true;
  }
  if (range.out <= range.in) {
    range.out = range.in + 1;
    r.outMoved = true;
  }
  range.duration = range.out - range.in;
  // A limit of 0 or less means no limit. The cut keeps the in point and moves only the out point.
  if (limit > 0 && range.duration > limit) {
    range.out = range.in + limit;
    range.duration = limit;
    r.clamped = true;
  }
  return r;
}

int AudioChannelsOfMode(int mode) {
  if (mode == 1) return 0;
  if (mode == 8 || mode == 9) return 4;
  return 2;
}

std::string FourChannelSoundNote(int audioMode) {
  static const char* const kTaken[] = {"channels 1 and 2", "channels 3 and 4", "channel 1 alone",
                                       "channel 2 alone",  "channel 3 alone",  "channel 4 alone"};
  if (audioMode < 2 || audioMode > 7) return {};
  return std::string("The tape's sound has four channels: ") + kTaken[audioMode - 2] +
         " went into the movie. Sound in the capture window (Sound channels in"
         " Preferences > Capture) chooses which.";
}

double CaptureBytesPerFrame(bool pal, bool video, int audioMode) {
  const double fps = pal ? 25.0 : 29.9700261644;
  const double v = video ? (pal ? 144000.0 : 120000.0) : 0.0;
  return v + AudioChannelsOfMode(audioMode) * 96000.0 / fps;
}

int32_t FileLimitFrames(bool pal, bool video, int audioMode) {
  const double perFrame = CaptureBytesPerFrame(pal, video, audioMode);
  // With neither video nor sound the answer is 0, which UpkeepRange takes as no limit.
  if (perFrame <= 0) return 0;
  // Rounded down so that the frames fit in 2^31 bytes: PAL video without sound takes 144000 bytes
  // a frame, which gives 14913 frames.
  return int32_t(2147483648.0 / perFrame);
}

uint8_t CaptureOptionsFor(bool video, int audioMode) {
  uint8_t options = kDVCaptureTimecode;
  if (video) options |= kDVCaptureVideo;
  switch (audioMode) {
    case 2: options |= kDVCaptureCh12; break;
    case 3: options |= kDVCaptureCh34; break;
    case 4: options |= kDVCaptureCh1; break;
    case 5: options |= kDVCaptureCh2; break;
    case 6: options |= kDVCaptureCh3; break;
    case 7: options |= kDVCaptureCh4; break;
    // Both pairs: the file limit reserves four channels for these modes, and
    // they are what the user asked for.
    case 8:
    case 9: options |= kDVCaptureCh12 | kDVCaptureCh34; break;
    default: break;
  }
  return options;
}

std::string FreeSpaceText(uint64_t freeBytes, const std::string& kb, const std::string& mb,
                          const std::string& gb) {
  char text[64];
  constexpr uint64_t kMB = 1024ull * 1024, kGB = kMB * 1024;
  if (freeBytes < kMB) {
    std::snprintf(text, sizeof text, "%llu %s", (unsigned long long)(freeBytes / 1024), kb.c_str());
  } else if (freeBytes < kGB) {
    std::snprintf(text, sizeof text, "%.1f %s", double(freeBytes) / double(kMB), mb.c_str());
  } else {
    std::snprintf(text, sizeof text, "%.2f %s", double(freeBytes) / double(kGB), gb.c_str());
  }
  return text;
}

int64_t CaptureFramesForFreeSpace(uint64_t freeKilobytes, bool pal) {
  return int64_t(freeKilobytes / (pal ? 140 : 117));
}

int16_t DeckModeForCommand(int16_t command) {
  static constexpr int16_t kModes[16] = {
      kDeckStop,        kDeckPlay,         kDeckSlowForward,     kDeckSlowForward,
      kDeckPlayPause,   kDeckFastForward,  kDeckRewind,          kDeckUnknown,
      kDeckUnknown,     kDeckNextFrame,    kDeckPreviousFrame,   kDeckPlayReverse,
      kDeckSlowReverse, kDeckSlowReverse,  kDeckFastForwardPlay, kDeckFastReversePlay};
  return command >= 0 && command < 16 ? kModes[command] : int16_t(kDeckUnknown);
}

int16_t ShuttleCommand(int position, bool slowOnly) {
  if (slowOnly) {
    if (position > 10) return kCmdSlowForward;
    if (position < -10) return kCmdSlowReverse;
    return kCmdNone;  // near the centre the deck keeps what it does
  }
  static constexpr int16_t kBands[9] = {kCmdFastestReverse, kCmdReverse,      kCmdSlowReverse,
                                        kCmdSlowReverse2,   kCmdPause,        kCmdSlowForward2,
                                        kCmdSlowForward,    kCmdPlay,         kCmdFastestForward};
  // Because of the truncation the pause band runs from -19 to 19, about twice as wide as the
  // others. 20 gives band 1 and 99 gives band 4; 100 gives band 5, outside the table, so kCmdNone.
  const int band = position / 20;  // truncated toward zero
  return band >= -4 && band <= 4 ? kBands[band + 4] : int16_t(kCmdNone);
}

LogRate LoggingRate(int32_t numerator, int32_t denominator) {
  const LogRate rate{numerator, denominator};
  // These two numerators pass before the sign check, with their denominator as given.
  if (rate.numerator == 600 || rate.numerator == 2997) return rate;
  if (rate.numerator <= 0 || rate.denominator <= 0) return {600, 20};
  // 600 ticks a second over the frames a second the rate stands for.
  const int64_t ticks = (int64_t(600) * rate.denominator + rate.numerator / 2) / rate.numerator;
  // The ticks are rounded to the nearest: 25/1 gives 612 / 25 = 24, and 30000/1001 gives 615600 /
  // 30000 = 20. Above 1200 frames a second they would round to 0, hence the lower bound.
  return {600, int32_t(std::clamp<int64_t>(ticks, 1, 600))};
}

int DayNameCell(int weekDay) { return weekDay >= 0 && weekDay <= 6 ? weekDay : -1; }

}  // namespace capture
