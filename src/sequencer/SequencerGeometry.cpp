/*
 * Computes positions, sizes, labels and command ids for the sequencer window from plain numbers
 * and a time converter. Document x starts at kLeftMargin for time 0, and the functions that turn
 * pixels into times or ticks take that margin into account. ComputeSkyScale produces the scale
 * that TimeToSkyX and SkyXToTime then apply in opposite directions, so both must be given the same
 * one. Apart from the wheel accumulator's running sum, nothing here keeps state between calls.
 */
#include "sequencer/SequencerGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/CMontaqDoc.h"
#include "app/base/MonitorCommands.h"
#include "editing/NLSequencerTimeConverter.h"

namespace seq {

// For an inner width of 201 and a length x of 1006, the sequence is 1000 wide and the scale is 200
// / 1000 = 0.2.
SkyScale ComputeSkyScale(int innerWidth, int listClientWidth, int lengthX) {
  SkyScale s;
  s.sequenceWidth = lengthX - kLeftMargin;
  if (s.sequenceWidth <= 0) {
    // Nothing in the sequence yet: the strip maps the list's width; a list
    // of six pixels or fewer (minimised) counts as one pixel wide.
    s.scale = double(std::max(innerWidth, 1)) / double(std::max(listClientWidth - kLeftMargin, 1));
  } else {
    // A strip one pixel wide would give 0: it keeps one pixel.
    s.scale = double(std::max(innerWidth - 1, 1)) / double(s.sequenceWidth);
  }
  return s;
}

// Halves go away from zero on both sides: 2.5 gives 3 and -2.5 gives -3.
static int RoundHalfAway(double v) { return int(v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5)); }

// Time 0 lands on strip x 1. At scale 0.2, document x 506 gives 500 * 0.2 + 1 = 101, and
// SkyXToTime takes 101 back to 506.
int TimeToSkyX(const NLSequencerTimeConverter& converter, const SkyScale& s, int32_t time) {
  return RoundHalfAway((converter.TimeToPixel(time) - kLeftMargin) * s.scale + 1);
}

int32_t SkyXToTime(const NLSequencerTimeConverter& converter, const SkyScale& s, int x) {
  double documentX = (x - 1) / s.scale + kLeftMargin;
  // Converting a double outside int's range is undefined, and a small scale with a distant pointer
  // could produce one.
  documentX = std::clamp(documentX, -1e9, 1e9);
  return converter.PixelToTime(RoundHalfAway(documentX));
}

// Whole pixels only: 40 pixels over 12 rows give 3. Zero rows are treated as one to avoid dividing
// by zero.
int SkyRowHeight(int innerHeight, int rows) {
  return std::clamp(innerHeight / std::max(rows, 1), 1, 5);
}

int SkyMinimumHeight(int rows) { return std::max(24, 5 * rows + 2); }

bool SkyShowsFrame(const SkyScale& s, int listClientWidth) {
  return s.sequenceWidth >= listClientWidth - kLeftMargin;
}

int DocumentWidth(const NLSequencerTimeConverter& converter, int screenWidth, int32_t length,
                  int32_t markIn, int32_t markOut, int32_t current, int32_t requested) {
  // Ten minutes beyond the end, at the composition's whole frame rate.
  int64_t tenMinutes = int64_t(converter.GetFramesPerSecond()) * 600;
  // The sums are made in 64 bits, then cut to what TimeToPixel accepts. At 30 frames a second the
  // extra is 18000, so a length of 3000 reaches 21000.
  int64_t last = int64_t(length) + tenMinutes;
  // Adding one keeps the frame that starts at each of these times inside the document. A negative
  // time loses to the length.
  for (int32_t t : {markIn, markOut, current, requested}) last = std::max<int64_t>(last, int64_t(t) + 1);
  last = std::min<int64_t>(last, INT32_MAX);
  return std::max(screenWidth, converter.TimeToPixel(int32_t(last)) + 7);
}

int32_t SequenceLengthForWidth(const NLSequencerTimeConverter& converter, int documentWidth) {
  return converter.PixelToTime(documentWidth - kLeftMargin);
}

// Texts and numbers are used up separately, each in order: "%s (%ld%%)" with "Clip" and 50 gives
// "Clip (50%)". A placeholder with no value left adds nothing, and an unknown one is copied as it
// stands.
std::string FormatBounded(const std::string& format, const std::vector<std::string>& texts,
                          const std::vector<long>& numbers, size_t limit) {
  std::string out;
  size_t t = 0, n = 0;
  for (size_t i = 0; i < format.size() && out.size() < limit; ++i) {
    if (format[i] != '%' || i + 1 >= format.size()) {
      out += format[i];
      continue;
    }
    if (format[i + 1] == 's') {
      out += t < texts.size() ? texts[t++] : "";
      ++i;
    } else if (format.compare(i + 1, 2, "ld") == 0) {
      out += n < numbers.size() ? std::to_string(numbers[n++]) : "";
      i += 2;
    } else if (format[i + 1] == '%') {
      out += '%';
      ++i;
    } else {
      out += format[i];
    }
  }
  // The loop tests the limit only between pieces, so one long name can overshoot it.
  if (out.size() > limit) out.resize(limit);
  return out;
}

static bool SameIgnoringCase(const std::string& a, const std::string& b) {
  // The size test must come first, because std::equal reads b for the whole length of a.
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return std::tolower(x) == std::tolower(y); });
}

std::string BlockLabel(const LabelFacts& f, const LabelStrings& s, int boxWidth) {
  if (f.kind == LabelFacts::kFiller || boxWidth < 16) return {};
  // Used only by the speed filter's labels: a frozen one at rate 0.5 reads "Clip (freeze 50%)",
  // and one that is not frozen "Clip (50%)".
  long percent = std::lround(f.playRate * 100.0);
  switch (f.kind) {
    case LabelFacts::kTransitionOrEffect:
      // The plug-in's name goes in front only when it differs from the block's name by more than
      // case.
      if (!f.pluginName.empty() && !SameIgnoringCase(f.pluginName, f.name))
        return FormatBounded("%s (%s)", {f.pluginName, f.name}, {});
      return FormatBounded("%s", {f.name}, {});
    case LabelFacts::kPicture:
      return FormatBounded(s.pictureFormat, {f.name}, {});
    case LabelFacts::kSpeedFilter:
      if (f.frozen)
        return f.playRate != 1.0 ? FormatBounded("%s (%s %ld%%)", {f.name, s.frozenText}, {percent})
                                 : FormatBounded("%s (%s)", {f.name, s.frozenText}, {});
      if (f.playRate != 1.0) return FormatBounded("%s (%ld%%)", {f.name}, {percent});
      return FormatBounded("%s", {f.name}, {});
    case LabelFacts::kAudioWithSource:
      if (f.sourceTime >= 0) return FormatBounded(s.sourceTimeFormat, {f.name}, {long(f.sourceTime)});
      return FormatBounded("%s", {f.name}, {});
    default:
      return FormatBounded("%s", {f.name}, {});
  }
}

// Three deltas of 50 give nothing, nothing, then one notch with 30 left over. With 3 lines that
// notch returns -3, or -30 with Shift.
int32_t WheelAccumulator::Add(int delta, int lines, bool shift) {
  sum_ += delta;
  int notches = sum_ / 120;  // toward zero: a partial notch waits for the rest
  if (notches == 0) return 0;
  sum_ -= notches * 120;
  int32_t frames = -notches * std::max(lines, 1);
  return shift ? frames * 10 : frames;
}

// Starts at the last multiple at or before left, but never before time 0, and runs one spacing
// past right. For spacing 10 and left 47 the first x is 6 + 4 * 10 = 46. A spacing of zero would
// never end the loop, hence the early return.
static std::vector<int> TickXs(int spacing, int left, int right) {
  std::vector<int> xs;
  if (spacing <= 0) return xs;
  int k = std::max(0, (left - kLeftMargin) / spacing);
  for (int x = kLeftMargin + k * spacing; x <= right + spacing; x += spacing) xs.push_back(x);
  return xs;
}

std::vector<RulerTick> RulerTicks(const NLSequencerTimeConverter& c, int left, int right) {
  std::vector<RulerTick> ticks;
  int p = c.GetPixelsPerStep();
  int medium = c.GetInterval(1) * p, major = c.GetInterval(2) * p;
  // An x shared by several intervals is listed once for each, shorter first, so painting in order
  // leaves the longest on top.
  for (int x : TickXs(p, left, right)) ticks.push_back({x, 3});
  if (medium != major)
    for (int x : TickXs(medium, left, right)) ticks.push_back({x, 4});
  for (int x : TickXs(major, left, right)) ticks.push_back({x, 6});
  return ticks;
}

std::vector<RulerLabel> RulerLabels(const NLSequencerTimeConverter& c, int left, int right) {
  std::vector<RulerLabel> labels;
  int s = c.GetInterval(3) * c.GetPixelsPerStep();
  if (s <= 0) return labels;
  // Starts a spacing early, since labels are centred and one left of the edge can still reach in.
  // With s 100 and left 350 the first is at 206.
  int x = left < s + kLeftMargin ? kLeftMargin : ((left - s - kLeftMargin) / s) * s + kLeftMargin;
  for (; x <= right + s; x += s) labels.push_back({x, c.PixelToTime(x)});
  return labels;
}

RulerPress ClassifyRulerPress(int x, int y, RulerKeys k, int inX, int outX, bool inSet, bool outSet) {
  if (k.ctrl && k.alt) return RulerPress::kAudioScrub;
  if (y >= kRulerMarksTop) {
    if (k.ctrl) return RulerPress::kMarkIn;
    if (k.shift) return RulerPress::kMarkOut;
    // With marks at 100 and 300, a press at 105 takes the in mark, 200 the range and 300 the out
    // mark. Without an in mark, a press without Ctrl or Shift sets it.
    if (!inSet || x <= inX + 5) return RulerPress::kMarkIn;
    if (outSet && x < outX) return RulerPress::kMarkRange;
    return RulerPress::kMarkOut;
  }
  if (k.ctrl && !k.shift && !k.alt) return RulerPress::kZoomIn;
  if (k.shift && !k.ctrl && !k.alt) return RulerPress::kZoomOut;
  return RulerPress::kTime;
}

int RibbonDockedWidth(int fieldWidth, int frameWidth) {
  // A field of 100 in a frame of 1000 gives 100 + 450 + 10 = 560; in a frame of 600 the floor of
  // 372 applies and gives 482.
  return fieldWidth + std::max(372, (frameWidth - fieldWidth) / 2) + 10;
}
int RibbonFloatingWidth(int fieldWidth) { return fieldWidth + 382; }

unsigned DisplayRadioForMode(int mode) {
  return mode == 2 ? kCmdTrimMode : mode == 3 ? kCmdEffectMode : kCmdProgramMode;
}
unsigned ToolRadioForTool(int tool) { return ID_TOOL_SELECT + unsigned(std::clamp(tool, 0, 2)); }

Placement DefaultPlacement(int clientWidth, int clientHeight, int monitorHeight) {
  Placement p;
  p.x = 3;
  p.y = monitorHeight + 6;
  p.width = clientWidth - 6;
  // With a client height of 800 and a monitor height of 400, y is 406 and the height 385. The
  // floor of 150 may reach below a small client area.
  p.height = std::max(150, clientHeight - p.y - 9);
  return p;
}

int ScrollPageLeft(int left, int visibleWidth, int documentWidth, bool forward) {
  // A page keeps six pixels of the old view: 506 visible pixels move by 500.
  int page = std::max(visibleWidth - kLeftMargin, 1);
  int next = forward ? left + page : left - page;
  return std::clamp(next, 0, std::max(documentWidth - visibleWidth, 0));
}

// Each kind owns two runs of kSoundLabelCommands ids, video first and then audio, so the first id
// of the second run is audio ordinal 1. On false, out is left untouched.
bool DecodeTrackFlagCommand(unsigned id, TrackFlagCommand* out) {
  for (int kind : {kCmdTrackPatchFirst, kCmdTrackMonitorFirst, kCmdTrackEnableFirst}) {
    if (id >= unsigned(kind) && id < unsigned(kind) + 2 * kSoundLabelCommands) {
      out->kind = kind;
      out->audio = id >= unsigned(kind) + kSoundLabelCommands;
      out->ordinal = int32_t(id - unsigned(kind) - (out->audio ? kSoundLabelCommands : 0)) + 1;
      return true;
    }
  }
  return false;
}

LabelButtonIds LabelIdsFor(bool audio, int32_t ordinal, int32_t track) {
  // The inverse of DecodeTrackFlagCommand for the name and flag buttons. Ordinal and track both
  // count from 1; a zero would wrap the unsigned sum.
  unsigned k = unsigned(ordinal - 1) + (audio ? kSoundLabelCommands : 0u);
  LabelButtonIds ids;
  ids.name = kCmdTrackPatchFirst + k;
  ids.flag1 = kCmdTrackEnableFirst + k;
  ids.flag8 = kCmdTrackMonitorFirst + k;
  ids.effectRows = kCmdEffectRowsFirst + unsigned(track - 1);
  ids.media = audio ? kCmdWaveformFirst + unsigned(track - 1) : 0;
  return ids;
}

// With flags {true, false}, ordinal 1 gives false; with {true, true} it gives true. An ordinal
// outside the list counts as not set and also gives true.
bool ShiftFlagValue(const std::vector<bool>& flags, int32_t ordinal) {
  bool self = ordinal >= 1 && size_t(ordinal) <= flags.size() && flags[size_t(ordinal - 1)];
  int set = int(std::count(flags.begin(), flags.end(), true));
  return !(self && set == 1);
}

std::array<uint8_t, 48> SequencerState::Pack() const {
  std::array<uint8_t, 48> bytes{};
  for (size_t i = 0; i < 12; ++i) {
    uint32_t w = uint32_t(words[i]);
    // Shifting bytes out by hand makes the record the same on any host: 1 is stored as 1, 0, 0, 0.
    for (int b = 0; b < 4; ++b) bytes[i * 4 + size_t(b)] = uint8_t(w >> (8 * b));
  }
  return bytes;
}

bool SequencerState::Unpack(const uint8_t* bytes, size_t size, SequencerState* out) {
  if (bytes == nullptr || size < 48) return false;
  for (size_t i = 0; i < 12; ++i) {
    uint32_t w = 0;
    // Each byte is widened before the shift; as a plain int, a high byte could run into the sign
    // bit. Bytes past the 48th are ignored.
    for (int b = 0; b < 4; ++b) w |= uint32_t(bytes[i * 4 + size_t(b)]) << (8 * b);
    out->words[i] = int32_t(w);
  }
  return true;
}

}  // namespace seq
