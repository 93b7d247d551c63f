/*
 * Keeps the state behind the capture dialog in two maps keyed by control id, one of enabled flags
 * and one of texts, which the window reads through Enabled and Text. Typed timecodes are parsed,
 * checked against the end of the tape and written to the document; RangeButtons then reads the
 * document's range back into the fields and buttons, so the document stays the one source of the
 * range. Periodic DeckState calls supply the connection and playing state that Command and the
 * buttons depend on. Init has to run first, since a control missing from the maps reads as
 * disabled and empty.
 */
#include "capture/CCaptureDialogLogic.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <vector>

#include "capture/CaptureRules.h"
#include "capture/CaptureStrings.h"
#include "capture/NLRecordDocDV.h"
#include "foundation/AppStrings.h"
#include "foundation/TimeValue.h"
#include "system/DiskSpace.h"
#include "toolbox/ResourceFormat.h"

namespace {
constexpr long kStrClipName = 24584;
constexpr long kStrNotATapeTime = 24782, kStrTapeTimeForm = 24783;
constexpr long kStrPastTapeEnd = 25235, kStrClipPastTapeEnd = 25236;
constexpr long kStrGB = 24586, kStrMB = 24587, kStrKB = 24588;
constexpr uint32_t kButtonCheckTicks = 20;

// The text comes back as a counted string: byte 0 holds the length and the characters start at
// byte 1. The zeroed buffer gives an empty string if nothing is written.
std::string TimecodeText(int32_t frames, int fps, bool dropFrame) {
  unsigned char text[16] = {};
  FramesToTimecodeText(frames, text, short(fps), dropFrame);
  return std::string(reinterpret_cast<char*>(text + 1), text[0]);
}

// Whether the text names a time of the tape: up to four fields of one or
// two digits (hours, minutes, seconds, frames, counted from the right),
// each within its range, and no frame that drop-frame timecode skips.
bool IsTapeTime(const std::string& t, int fps, bool dropFrame) {
  std::vector<int> fields;
  int digits = 0, value = 0;
  for (char c : t) {
    if (c >= '0' && c <= '9') {
      // Two digits at most also keeps each value at 99 or less, so the sum cannot overflow.
      if (++digits > 2) return false;
      value = value * 10 + (c - '0');
    } else if (c == ':' || c == ';' || c == '.') {
      // A separator must follow a digit, which refuses a leading or a doubled one such as "1::2".
      if (digits == 0) return false;
      fields.push_back(value);
      digits = value = 0;
    } else {
      return false;
    }
  }
  // Refuses empty text and a trailing separator.
  if (digits == 0) return false;
  fields.push_back(value);
  if (fields.size() > 4) return false;
  // Missing fields are the leading ones: "1:2;15" gives {1, 2, 15} and is padded to {0, 1, 2, 15},
  // that is 1 minute, 2 seconds, 15 frames.
  fields.insert(fields.begin(), 4 - fields.size(), 0);
  return CheckTimecodeFields(fields[0], fields[1], fields[2], fields[3], short(fps),
                             dropFrame && fps == 30) == TimecodeFieldFault::kNone;
}

// Writes *frames only on success, so a caller's value survives a refused text.
bool ReadTimecode(const std::string& t, int fps, bool dropFrame, int32_t* frames) {
  // The counted string below has 16 bytes, one of them the length, which leaves room for 15
  // characters.
  if (t.empty() || t.size() > 15) return false;
  if (!IsTapeTime(t, fps, dropFrame)) return false;
  unsigned char text[16];
  text[0] = uint8_t(t.size());
  for (size_t i = 0; i < t.size(); ++i) text[i + 1] = uint8_t(t[i]);
  long value = 0;
  ParseTimecode(&value, text, short(fps), dropFrame);
  // Checked while still a long, so that the cast to 32 bits cannot change the value.
  if (value < 0 || value > 0x7FFFFFFF) return false;
  *frames = int32_t(value);
  return true;
}
}  // namespace

// The document is not owned and is used without a null test: it must be there and outlive this
// object.
CCaptureDialogLogic::CCaptureDialogLogic(NLRecordDocDV* doc, Services services)
    : doc_(doc), services_(std::move(services)) {}

void CCaptureDialogLogic::Init() {
  RefreshFreeSpace();
  const std::string name = LoadAppString(kStrClipName);
  text_[kClipName] = name.empty() ? "Clip" : name;
  Enable(kBatchCapture, true);
  // These wait for more than the dialog being open: DeckState enables Capture Now, RangeButtons
  // the others.
  for (int id : {kCaptureNow, kCaptureRange, kPlayInOut, kLogClip, kSeekIn, kSeekOut})
    Enable(id, false);
  for (int id : {kMarkIn, kMarkOut, kClearIn, kClearOut}) Enable(id, true);
}

// Looks up with find rather than [], which would add an entry and could not be used in a const
// method.
bool CCaptureDialogLogic::Enabled(int id) const {
  auto it = enabled_.find(id);
  return it != enabled_.end() && it->second;
}

std::string CCaptureDialogLogic::Text(int id) const {
  auto it = text_.find(id);
  return it == text_.end() ? std::string() : it->second;
}

void CCaptureDialogLogic::RefreshFreeSpace() {
  sys::VolumeSpace space;
  // A volume that cannot be asked counts as full, so both readouts are worked out from 0 bytes.
  if (sys::GetVolumeSpace(doc_->Folder(), &space) != 0) space.freeBytes = 0;
  // Bytes in 64 bits: volumes hold far more than 4 GB.
  text_[kFreeSpace] = capture::FreeSpaceText(space.freeBytes, LoadAppString(kStrKB),
                                             LoadAppString(kStrMB), LoadAppString(kStrGB));
  const bool pal = doc_->Device().IsPAL();
  const int64_t frames = capture::CaptureFramesForFreeSpace(space.freeBytes / 1024, pal);
  // The count is capped before it is narrowed to 32 bits; a huge volume then shows the largest
  // time instead of a wrapped one. It is counted without dropped frames, unlike the range fields.
  text_[kCaptureTime] = TimecodeText(int32_t(std::min<int64_t>(frames, 0x7FFFFFFF)),
                                     doc_->Device().Fps(), false);
}

// What was typed is not taken: the user is told, the field shows its point
// again and keeps the focus.
void CCaptureDialogLogic::NotATapeTime(int id) {
  if (services_.message) services_.message(kStrNotATapeTime, kStrTapeTimeForm);
  RangeButtons();
  focus_ = id;
}

// `last` is the last frame the entry would take and `typed` is what the message quotes; they
// differ for an out point or a duration. The end is itself a recorded frame, so last == end
// passes. A deck that cannot tell its end refuses nothing. `last` has 64 bits because callers add
// a duration to a point.
bool CCaptureDialogLogic::PastTapeEnd(int id, int64_t last, int32_t typed) {
  const int32_t end = services_.tapeEnd ? services_.tapeEnd() : capture::kUnset;
  if (end == capture::kUnset || last <= end) return false;
  const int fps = doc_->Device().Fps();
  const bool drop = !doc_->Device().IsPAL();
  if (services_.tell)
    services_.tell(toolbox::FormatResource(kStrPastTapeEnd, TimecodeText(typed, fps, drop),
                                           TimecodeText(end, fps, drop)));
  RangeButtons();
  focus_ = id;
  return true;
}

// Unlike PastTapeEnd this leaves the fields and the focus alone. With the end at frame 499, an out
// point of 500 passes, as its last frame is 499, and 501 is refused. A range with a point still
// unset passes.
bool CCaptureDialogLogic::RangeOnTape() {
  const capture::CaptureRange& r = doc_->Range();
  if (r.in == capture::kUnset || r.out == capture::kUnset) return true;
  const int32_t end = services_.tapeEnd ? services_.tapeEnd() : capture::kUnset;
  // The out point is the frame after the clip's last.
  if (end == capture::kUnset || r.out - 1 <= end) return true;
  const int fps = doc_->Device().Fps();
  const bool drop = !doc_->Device().IsPAL();
  if (services_.tell)
    services_.tell(toolbox::FormatResource(kStrClipPastTapeEnd, TimecodeText(r.out, fps, drop),
                                           TimecodeText(end, fps, drop)));
  return false;
}

void CCaptureDialogLogic::ShowFrames(int id, int32_t frames) {
  text_[id] = frames == capture::kUnset
                  ? std::string()
                  : TimecodeText(frames, doc_->Device().Fps(), !doc_->Device().IsPAL());
}

// Run after each change of the range or the connection. Because it rewrites all three fields from
// the document, it also replaces refused text with the value still in force.
void CCaptureDialogLogic::RangeButtons() {
  const capture::CaptureRange& r = doc_->Range();
  ShowFrames(kInField, r.in);
  ShowFrames(kOutField, r.out);
  ShowFrames(kDuration, r.duration);
  const bool ready = connected_ && r.duration != capture::kUnset;
  for (int id : {kLogClip, kCaptureRange, kPlayInOut}) Enable(id, ready);
  // The seek buttons follow their points alone; the need for a connected deck is enforced in
  // Command.
  Enable(kSeekIn, r.in != capture::kUnset);
  Enable(kSeekOut, r.out != capture::kUnset);
}

// The connection changes on state 2 or 1; another state leaves it as it was. RangeButtons runs
// just on a change, so the periodic update does not keep rewriting fields the user is typing in.
void CCaptureDialogLogic::DeckState(int state, int status, uint32_t tick, bool deck) {
  if (!deck) state = 1;
  if (state == 2 && !connected_) {
    connected_ = true;
    RangeButtons();
  } else if (state == 1 && connected_) {
    connected_ = false;
    RangeButtons();
  }
  // The first call checks at once, later ones every 20 ticks or more. The unsigned difference
  // survives a wrap of the counter: from 0xFFFFFFF6 to 10 is 20 ticks.
  if (!checked_ || tick - lastCheck_ >= kButtonCheckTicks) {
    checked_ = true;
    lastCheck_ = tick;
    // Disabled while a tape is in but not playing. Without a tape (state 1) the pictures are live
    // and can be captured.
    captureDisabled_ = status != 6 && state == 2;
  }
  // Without a deck there is nothing to capture, at once.
  if (!deck) captureDisabled_ = true;
  Enable(kCaptureNow, !captureDisabled_);
}

void CCaptureDialogLogic::DeckCommanded(bool play, uint32_t tick) {
  if (!connected_) return;  // a camera's pictures or no deck: the update decides
  checked_ = true;
  // Restarting the interval protects this guess from a deck that has not reported playing yet:
  // after Play at tick 100, an update at 119 leaves the button on and one at 120 goes by the
  // status again.
  lastCheck_ = tick;
  captureDisabled_ = !play;
  Enable(kCaptureNow, !captureDisabled_);
}

bool CCaptureDialogLogic::Command(int id) {
  const bool needsDeck = id == kSeekIn || id == kSeekOut || id == kPlayInOut || id == kLogClip ||
                         id == kCaptureRange || id == kBatchCapture;
  // Tested here as well as in the button states, since an accelerator can arrive without its
  // button. Marking, clearing and Capture Now are not held to this test.
  if (needsDeck && !connected_) return false;
  switch (id) {
    case kMarkIn:
    case kMarkOut: {
      const int32_t frame = services_.deckFrame ? services_.deckFrame() : capture::kUnset;
      // Covers both a missing service and a deck without a readable timecode; the range stays as
      // it was.
      if (frame == capture::kUnset) return false;
      id == kMarkIn ? doc_->SetInFromDeck(frame) : doc_->SetOutFromDeck(frame);
      RangeButtons();
      return true;
    }
    case kClearIn:
    case kClearOut:
      doc_->ClearPoint(id == kClearIn);
      RangeButtons();
      return true;
    case kSeekIn:
    case kSeekOut: {
      const int32_t f = id == kSeekIn ? doc_->Range().in : doc_->Range().out;
      if (f == capture::kUnset) return false;
      doc_->Device().SeekExact(f);
      return true;
    }
    case kCaptureNow:
      if (captureDisabled_) return false;
      // True means the command was carried out, not that the capture succeeded; the outcome is in
      // LastCapture. Free space is read again because a capture uses up disk space.
      lastResult_ = doc_->CaptureNow(0);
      RefreshFreeSpace();
      return true;
    case kCaptureRange:
      lastResult_ = doc_->CaptureRange();
      RefreshFreeSpace();
      return true;
    default:
      return false;
  }
}

CCaptureDialogLogic::KeyRoute CCaptureDialogLogic::Key(DialogKey key, int focusId) const {
  // The range test relies on the in, out and duration ids being consecutive (1054 to 1056).
  const bool field = focusId == kClipName || focusId == kNote ||
                     (focusId >= kInField && focusId <= kDuration);
  if (field) return key == kEnter ? kKeyFocusDisplayMode : kKeyNormal;
  switch (key) {
    case kEnter:
    case kEscape: return kKeyConsumed;
    case kSpace:
    case kLeft:
    case kRight:
    case kUp:
    case kDown: return kKeyToPanel;
    default: return kKeyAccelerator;
  }
}

void CCaptureDialogLogic::ShuttleMoved(int position) {
  shuttle_ = std::clamp(position, -100, 100);
  doc_->Device().Shuttle(shuttle_, false);
}

// Pausing ends the shuttle motion on the deck; the slider position then goes back to the middle.
void CCaptureDialogLogic::ShuttleEnded() {
  doc_->Device().Transport(capture::kCmdPause);
  shuttle_ = 0;
}

// On a refusal the document's range and the stored name are left untouched.
bool CCaptureDialogLogic::FieldLeft(int id, const std::string& text) {
  const int fps = doc_->Device().Fps();
  const bool drop = !doc_->Device().IsPAL();
  switch (id) {
    case kClipName: {
      std::string bad = LoadAppString(kStrBadNameChars);
      // With an empty list find_first_of would match nothing and let every character through, so a
      // built-in list stands in.
      if (bad.empty()) bad = "/\\:*?\"<>|";
      if (text.empty() || text.find_first_of(bad) != std::string::npos) {
        if (services_.message) services_.message(kStrBadName, kStrBadNameChars);
        focus_ = kClipName;
        return false;
      }
      text_[kClipName] = text;
      return true;
    }
    case kInField:
    case kOutField: {
      int32_t frames = 0;
      if (!ReadTimecode(text, fps, drop, &frames)) {
        NotATapeTime(id);
        return false;
      }
      const capture::CaptureRange& r = doc_->Range();
      // True when a typed in point would reach or pass the out point of a complete range. With in
      // 100, out 200 and duration 100, typing 250 moves the range to 250..350, so its last frame
      // is 349; typing 150 moves the in point alone.
      const bool moves = id == kInField && r.out != capture::kUnset &&
                         r.in != capture::kUnset && frames >= r.out;
      // A point past the end of the tape's recording is no point of it (the
      // out point is the frame after the last one taken).
      const int64_t last = id == kOutField ? int64_t(frames) - 1
                           : moves         ? int64_t(frames) + r.duration - 1
                                           : int64_t(frames);
      if (PastTapeEnd(id, last, frames)) return false;
      if (moves) {
        // An in point typed at or after the out point takes the range with
        // it: the out point moves on, the duration stays.
        doc_->SetRange(frames, int32_t(std::min<int64_t>(int64_t(frames) + r.duration, INT32_MAX)));
      } else {
        id == kInField ? doc_->SetIn(frames) : doc_->SetOut(frames);
      }
      RangeButtons();
      return true;
    }
    case kDuration: {
      int32_t frames = 0;
      if (!ReadTimecode(text, fps, drop, &frames)) {
        NotATapeTime(id);
        return false;
      }
      // A duration is counted from the in point and means nothing without one.
      if (doc_->Range().in == capture::kUnset) return false;
      // In point 100 with duration 50 takes frames 100 to 149, so 149 is tested and the out point
      // becomes 150.
      if (PastTapeEnd(id, int64_t(doc_->Range().in) + frames - 1, frames)) return false;
      doc_->SetOut(doc_->Range().in + frames);
      RangeButtons();
      return true;
    }
    default:
      text_[id] = text;
      return true;
  }
}
