#pragma once
// The sequencer window's arithmetic, kept apart from its windows so that it
// is tested without them: the overview strip's scale and conversions, the
// track list's document width, the labels of blocks, the ruler's ticks, the
// ribbon bar's widths, the window's default placement, the command and
// control ids of the tracks, and the state record kept in the project.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "app/base/TrackLabelCommands.h"

class NLSequencerTimeConverter;

namespace seq {

// Child ids of the sequencer view's panes. The labels have an id of their
// own: a lookup by id must find one window.
constexpr unsigned kRulerId = 601;
constexpr unsigned kTrackLabelsId = 603;
constexpr unsigned kTrackListId = 32953;
constexpr unsigned kRibbonBarId = 700;
constexpr unsigned kOverviewBarId = 701;
constexpr unsigned kSizeGripId = 702;

constexpr int kLeftMargin = 6;  // document x of time 0
constexpr int kDefaultRowHeight = 26;

// ---------------------------------------------------------------- overview
// The overview strip shows the whole sequence in its inner width.
struct SkyScale {
  double scale = 1.0;   // strip pixels per document pixel; always > 0
  int sequenceWidth = 0;  // W: document x of the sequence length - 6
};
// W <= 0: inner / (list width - 6), else (inner - 1) / W. A strip or a list
// too narrow to show anything still gets a positive scale, so the
// conversions below never divide by zero.
SkyScale ComputeSkyScale(int innerWidth, int listClientWidth, int lengthX);
int TimeToSkyX(const NLSequencerTimeConverter& converter, const SkyScale& s, int32_t time);
int32_t SkyXToTime(const NLSequencerTimeConverter& converter, const SkyScale& s, int x);
// Rows: tracks + shown effect rows + 1.
int SkyRowHeight(int innerHeight, int rows);  // 1..5
int SkyMinimumHeight(int rows);               // max(24, 5 rows + 2)
// The visible frame is shown only when the sequence is wider than the list.
bool SkyShowsFrame(const SkyScale& s, int listClientWidth);

// ---------------------------------------------------------------- track list
// max(screen width, x(max(length + 10 minutes, in + 1, out + 1, current + 1,
// requested + 1)) + 7).
int DocumentWidth(const NLSequencerTimeConverter& converter, int screenWidth, int32_t length,
                  int32_t markIn, int32_t markOut, int32_t current, int32_t requested);
// The time at the document's width - 6.
int32_t SequenceLengthForWidth(const NLSequencerTimeConverter& converter, int documentWidth);

// What a block's label says.
struct LabelFacts {
  enum Kind { kFiller, kClip, kPicture, kTransitionOrEffect, kSpeedFilter, kAudioWithSource };
  Kind kind = kClip;
  std::string name;
  std::string pluginName;  // transitions and one-input effects
  bool frozen = false;     // a speed filter's flag 16
  double playRate = 1.0;
  int32_t sourceTime = -1;  // an audio clip's source time, shown with frames
};
struct LabelStrings {
  std::string pictureFormat = "%s";       // a picture clip's label, with its name
  std::string frozenText = "freeze";      // a frozen speed filter's word
  std::string sourceTimeFormat = "%s %ld";  // name and source time
};
// Empty: no label. Fillers have none; neither has a box under 16 pixels.
std::string BlockLabel(const LabelFacts& facts, const LabelStrings& strings, int boxWidth);
// Formats printf-like with %s and %ld only, bounded: never more than
// `limit` bytes, however long the name.
std::string FormatBounded(const std::string& format, const std::vector<std::string>& texts,
                          const std::vector<long>& numbers, size_t limit = 255);

// Mouse wheel: whole 120-unit notches are taken from the running sum, so
// touchpads and fine wheels that send small deltas still move the time.
class WheelAccumulator {
 public:
  // The frames to move by for this delta (negative: later); lines per notch.
  int32_t Add(int delta, int lines, bool shift);
  void Reset() { sum_ = 0; }

 private:
  int sum_ = 0;
};

// ---------------------------------------------------------------- ruler
struct RulerTick {
  int x;
  int length;  // 3, 4 or 6
};
// The ticks in [left, right] of the three intervals, 3, 4 and 6 pixels long.
std::vector<RulerTick> RulerTicks(const NLSequencerTimeConverter& converter, int left, int right);
struct RulerLabel {
  int x;        // centre
  int32_t time;
};
// Labels every `labelEvery` largest intervals from the first at or before
// `left` (minus one spacing).
std::vector<RulerLabel> RulerLabels(const NLSequencerTimeConverter& converter, int left, int right);

// A press in the ruler, classified.
enum class RulerPress { kAudioScrub, kMarkIn, kMarkOut, kMarkRange, kTime, kZoomIn, kZoomOut };
struct RulerKeys {
  bool ctrl = false, shift = false, alt = false;
};
constexpr int kRulerMarksTop = 23;   // the marks bar: y 23..30
constexpr int kRulerMarksBottom = 30;
constexpr int kRulerLineY = 22;
RulerPress ClassifyRulerPress(int x, int y, RulerKeys keys, int markInX, int markOutX,
                              bool markInSet, bool markOutSet);

// ---------------------------------------------------------------- ribbon bar
constexpr int kRibbonButtonOffsets[14] = {0,   23,  46,  75,  98,  121, 150,
                                          173, 202, 225, 254, 277, 306, 329};
int RibbonDockedWidth(int fieldWidth, int frameWidth);  // field + max(372, (frame - field)/2) + 10
int RibbonFloatingWidth(int fieldWidth);                // field + 382
// The monitor display mode's radio button (kNoticeMonitorMode: 2 trim, 3 effect, else movie).
unsigned DisplayRadioForMode(int mode);
unsigned ToolRadioForTool(int tool);  // 0 select, 1 slip, 2 slide

// ---------------------------------------------------------------- window
struct Placement {
  int x, y, width, height;
};
// x 3, y = monitor height + 6, width = client - 6, height max(150, client -
// y - 9).
Placement DefaultPlacement(int clientWidth, int clientHeight, int monitorHeight);
constexpr int kMinimumWidth = 530, kMinimumHeight = 150;
// The tool buttons at x = 17 i - 1.
inline int ToolButtonX(int i) { return 17 * i - 1; }
// The first visible x after a page (visible width - 6), never before 0.
int ScrollPageLeft(int left, int visibleWidth, int documentWidth, bool forward);

// Track flag commands (app/base/TrackLabelCommands.h): kCmdTrackPatchFirst..
// video and kSoundLabelCommands further on audio (and the same for the
// monitor and enable buttons). False for ids outside.
struct TrackFlagCommand {
  int kind;           // kCmdTrackPatchFirst, kCmdTrackMonitorFirst or kCmdTrackEnableFirst
  bool audio;
  int32_t ordinal;    // among the tracks of its type, from 1
};
bool DecodeTrackFlagCommand(unsigned id, TrackFlagCommand* out);
// The label's button ids for the track of the type and ordinal (k = ordinal
// - 1, + kSoundLabelCommands for audio); effect-row and media buttons count n = track.
struct LabelButtonIds {
  unsigned name, flag1, flag8, effectRows, media;  // media 0: video tracks
};
LabelButtonIds LabelIdsFor(bool audio, int32_t ordinal, int32_t track);
// Shift on a flag button: cleared when this is the only track of its type
// with the flag, set otherwise.
bool ShiftFlagValue(const std::vector<bool>& flagsOfType, int32_t ordinal);

// The sequencer state kept in the project: twelve 32-bit words.
struct SequencerState {
  enum { kShowFrames, kZoom, kCurrentTime, kMarkIn, kMarkOut, kScrollX, kScrollY, kOptions = 11 };
  std::array<int32_t, 12> words{};
  std::array<uint8_t, 48> Pack() const;           // little-endian
  static bool Unpack(const uint8_t* bytes, size_t size, SequencerState* out);  // false: too short
};

}  // namespace seq
