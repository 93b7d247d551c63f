#pragma once
// The capture's arithmetic, kept apart from the windows and the device so
// that it can be checked on its own: the range upkeep, the longest capture a
// movie file may hold, the options word of an audio mode, the free-space
// texts, the deck's transport commands and the shuttle's bands, and the day
// names of the timecode view.
#include <cstdint>
#include <string>


namespace capture {

constexpr int32_t kUnset = -9999;

// ---- range ----
struct CaptureRange {
  int32_t in = kUnset, out = kUnset, duration = kUnset;
};
// Which ends the upkeep moved.
struct RangeUpkeep {
  bool inMoved = false;   // reason 20
  bool outMoved = false;  // reason 21
  bool clamped = false;   // the duration was cut to the file limit
};
// Keeps in before out (an in point not before the out point becomes out - 1;
// an out point at frame 0 becomes in + 1) and the duration within `limit`
// frames.
RangeUpkeep UpkeepRange(CaptureRange& range, int32_t limit);

// ---- file limit and options ----
// Audio modes: 1 none, 2 channels 1+2, 3 channels 3+4, 4..7 one channel each,
// 8 and 9 all four channels.
int AudioChannelsOfMode(int mode);
// What the user is told when the tape's sound has four channels and the
// mode takes fewer of them into the movie: which were taken. Empty when the
// mode takes all four, or no sound.
std::string FourChannelSoundNote(int audioMode);
// The bytes one frame of capture writes (its DV video and its sound).
double CaptureBytesPerFrame(bool pal, bool video, int audioMode);
// The most frames one movie file of at most 2 GiB holds.
int32_t FileLimitFrames(bool pal, bool video, int audioMode);
// The capture options word (DVFrame.h's bits) for the settings; the
// timecode track is always asked for, so every capture knows where it was
// on the tape.
uint8_t CaptureOptionsFor(bool video, int audioMode);

// ---- free space ----
// "N KB", "N.N MB" or "N.NN GB" under the unit strings given.
std::string FreeSpaceText(uint64_t freeBytes, const std::string& kb, const std::string& mb,
                          const std::string& gb);
// Frames of DV the free kilobytes hold (140 KB a frame PAL, 117 NTSC).
int64_t CaptureFramesForFreeSpace(uint64_t freeKilobytes, bool pal);

// ---- the deck ----
// The document's transport commands, 0..15 (not the library's modes).
enum TransportCommand : int16_t {
  kCmdStop = 0,
  kCmdPlay = 1,
  kCmdSlowForward = 2,
  kCmdSlowForward2 = 3,
  kCmdPause = 4,
  kCmdFastForward = 5,
  kCmdRewind = 6,
  kCmdNextFrame = 9,
  kCmdPreviousFrame = 10,
  kCmdReverse = 11,
  kCmdSlowReverse = 12,
  kCmdSlowReverse2 = 13,
  kCmdFastestForward = 14,
  kCmdFastestReverse = 15,
  kCmdNone = -1,
};
// The library's deck mode for a command; kDeckUnknown (-1) when the command
// sends nothing (7, 8, and anything outside 0..15).
int16_t DeckModeForCommand(int16_t command);
// The command a shuttle position (-100..100) sends; kCmdNone beyond the bands.
int16_t ShuttleCommand(int position, bool slowOnly);

// ---- logging ----
// The rate logged clips of a batch list take: 600 or 2997 counts stay, any
// other rate becomes 600 over the ticks of one frame at that rate (never 0).
struct LogRate {
  int32_t numerator = 0, denominator = 0;
};
LogRate LoggingRate(int32_t numerator, int32_t denominator);

// ---- timecode view ----
// The cell of the day-name strip for a DV week day (0 Sunday .. 6 Saturday);
// -1 for 7 ("no information") and anything else, which draws nothing.
int DayNameCell(int weekDay);

}  // namespace capture
