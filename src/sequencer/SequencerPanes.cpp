/*
 * Supplies the logic behind the panes that surround a track list: a miniature of the whole
 * composition, play head tracking, track label buttons, a linked-tracks prompt, navigation and
 * mark commands, and saved view state. The miniature reads the composition, converter and
 * sequencer through its list at each call, so it keeps no copy of them; a frame drag is the one
 * thing it remembers, from begin through move to end or cancel. Label and flag commands arrive as
 * numeric ids that are turned into track numbers, and those commands share a single numbering that
 * counts sound and other tracks separately.
 */
#include "sequencer/SequencerPanes.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "editing/NLCompositionEditor.h"
#include "editing/NLSequencer.h"
#include "editing/NLSequencerTimeConverter.h"
#include "model/NLLinkRegistry.h"
#include "model/NLNInputFilter.h"
#include "model/NLSequence.h"
#include "model/NLTrack.h"
#include "model/ObjectFactory.h"
#include "model/NLClip.h"
#include "ui/CDC.h"
#include "ui/CGdiObject.h"
#include "ui/GdiConstants.h"

namespace seq {

namespace {
constexpr uint16_t kSound = 2;
constexpr COLORREF kOverviewInk = RGB(0, 0, 0);
}  // namespace

// ---------------------------------------------------------------- overview

SkyScale OverviewModel::Scale() const {
  // The length is converted to pixels at the list's current zoom, so zooming changes the scale as
  // well. Without a composition the length is 0.
  int32_t length = list_->Composition() ? list_->Composition()->GetLengthCount() : 0;
  return ComputeSkyScale(inner_.Width(), listWidth_, list_->Converter().TimeToPixel(length));
}

// Must agree with the rows Paint draws: one band for the marked range, one row per track, plus the
// effect rows of tracks that are not collapsed. Two tracks, one collapsed and one open with 2
// effect rows, give 1 + 1 + (1 + 2) = 5.
int OverviewModel::Rows() const {
  const NLNInputFilter* c = list_->Composition();
  int rows = 1;
  for (int32_t t = 1; c && t <= c->CountTracks(); ++t) {
    ++rows;
    NLTrack* track = c->GetTrack(t);
    if (track && !track->IsCollapsed()) rows += c->GetTrackRowCount(t);
  }
  return rows;
}

// Maps the list's scrolled window to overview columns by way of time, since the two use different
// pixel scales. The result is empty when no frame should show.
CRect OverviewModel::VisibleFrame() const {
  SkyScale s = Scale();
  if (!SkyShowsFrame(s, listWidth_)) return CRect();
  const NLSequencerTimeConverter& c = list_->Converter();
  int left = TimeToSkyX(c, s, c.PixelToTime(scrollX_));
  int right = TimeToSkyX(c, s, c.PixelToTime(scrollX_ + listWidth_));
  // At high zoom both edges can land on the same column, so the frame is kept at least 3 pixels
  // wide.
  return CRect(inner_.left + left, inner_.top, inner_.left + std::max(right, left + 3), inner_.bottom);
}

void OverviewModel::Paint(CDC& dc) const {
  dc.FillSolidRect(inner_, GetSysColor(COLOR_BTNFACE));
  const NLSequencerTimeConverter& conv = list_->Converter();
  SkyScale s = Scale();
  int h = RowHeight();
  auto x = [&](int32_t t) { return inner_.left + TimeToSkyX(conv, s, t); };
  // The marked range in the first band.
  NLSequencer* sequencer = list_->Sequencer();
  if (sequencer && sequencer->GetMarkIn() >= 0 && sequencer->GetMarkOut() >= 0)
    dc.FillSolidRect(CRect(x(sequencer->GetMarkIn()), inner_.top, x(sequencer->GetMarkOut()) + 1,
                           inner_.top + h),
                     kMarkedRangeColor);
  // Tracks start in the second band because the first belongs to the marked range.
  int y = inner_.top + h;
  const NLNInputFilter* c = list_->Composition();
  for (int32_t t = 1; c && t <= c->CountTracks(); ++t) {
    NLTrack* track = c->GetTrack(t);
    int32_t rows = track && !track->IsCollapsed() ? c->GetTrackRowCount(t) : 0;
    // Row 0 is the track itself and higher rows are its effect rows. The loop header advances y,
    // so a row without a sequence still takes up its space.
    for (int32_t r = 0; r <= rows && y < inner_.bottom; ++r, y += h) {
      NLSequence* seq = c->GetTrackSequence(t, r);
      if (!seq) continue;
      // Far enough left that the first component passes the spacing test.
      int lastSeparator = INT32_MIN / 2;
      bool previousFiller = false;
      for (int32_t i = 1; i <= seq->CountComponents(); ++i) {
        NLComponent* comp = seq->GetNthComponent(i);
        int32_t start = 0, end = 0;
        seq->GetExtent(comp, &start, &end);
        bool filler = dynamic_cast<NLFillerClip*>(comp) != nullptr;
        // A clip shorter than one overview pixel still gets one column.
        int left = x(start), right = std::max(x(end), left + 1);
        if (!filler) {
          RGB16 fill{}, frame{};
          GetComponentDisplayColors(comp, &fill, &frame);
          // Colour channels are 16 bits wide and RGB takes 8, so 65535 becomes 255.
          dc.FillSolidRect(CRect(left, y, right, y + h), RGB(fill.red >> 8, fill.green >> 8, fill.blue >> 8));
        }
        // A separator between components, unless both are fillers, and
        // only where it stands apart from the last one.
        if (!(filler && previousFiller) && left > lastSeparator + 1) {
          dc.FillSolidRect(CRect(left, y, left + 1, y + h), kOverviewInk);
          lastSeparator = left;
        }
        previousFiller = filler;
      }
    }
  }
  if (sequencer) {
    int now = x(sequencer->GetCurrentTime());
    dc.FillSolidRect(CRect(now, inner_.top, now + 1, inner_.bottom), kPlayHeadColor);
  }
  CRect frame = VisibleFrame();
  // During a drag the list's scroll position has not been changed here, so the left edge comes
  // from the drag while the width still comes from the visible range.
  if (dragging_) frame = CRect(inner_.left + frameLeft_, inner_.top, inner_.left + frameLeft_ + frame.Width(), inner_.bottom);
  if (frame.Width() > 0) {
    CBrush black(kOverviewInk);
    dc.FrameRect(frame, &black);
  }
}

// Stores where inside the frame the pointer took hold, so the frame does not jump to it. With the
// frame at 40 and a press at 50, the grip is 10, and moving to 70 puts the frame at 60.
void OverviewModel::BeginFrameDrag(int x) {
  CRect frame = VisibleFrame();
  startLeft_ = frameLeft_ = frame.Width() > 0 ? frame.left - inner_.left : 0;
  grab_ = x - frameLeft_;
  dragging_ = true;
}

// Moves only the drawn frame and returns the time under its middle. The left edge stops 3 pixels
// short of the right border, and the inner maximum keeps the clamp's bounds in order when the pane
// is narrower than that.
int32_t OverviewModel::DragFrame(int x) {
  int width = VisibleFrame().Width();
  frameLeft_ = std::clamp(x - grab_, 0, std::max(inner_.Width() - 3, 0));
  return SkyXToTime(list_->Converter(), Scale(), frameLeft_ + width / 2);
}

// Turns the frame's left edge into a list pixel position, less the left margin and never below 0.
// The caller has to do the scrolling.
int OverviewModel::EndFrameDrag() {
  dragging_ = false;
  int32_t time = SkyXToTime(list_->Converter(), Scale(), frameLeft_);
  return std::max(list_->Converter().TimeToPixel(time) - kLeftMargin, 0);
}

void OverviewModel::CancelFrameDrag() {
  frameLeft_ = startLeft_;
  dragging_ = false;
}

// ---------------------------------------------------------------- play head

void PlayHeadState::OnNotice(long reason) {
  switch (reason) {
    case kNoticeBeginTracking:
      // Tracking cannot take over from playback, whereas playback replaces tracking. Either end
      // notice leads back to normal.
      if (state_ == kNormal) state_ = kTracking;
      break;
    case kNoticeBeginPlayback:
      state_ = kPlaying;
      break;
    case kNoticeEndTracking:
    case kNoticeEndPlayback:
      state_ = kNormal;
      break;
    default:
      break;
  }
}

// Returns the columns to repaint: the old one to erase and the new one to draw. Moving from 5 to 9
// gives columns 5 and 9; an unchanged position gives none, and a negative old position has nothing
// to erase.
std::vector<CRect> PlayHeadState::MoveTo(int x, int height) {
  if (x == x_) return {};
  std::vector<CRect> rects;
  if (x_ >= 0) rects.push_back(CRect(x_, 0, x_ + 1, height));
  rects.push_back(CRect(x, 0, x + 1, height));
  x_ = x;
  return rects;
}

// ---------------------------------------------------------------- labels

std::vector<TrackLabelInfo> TrackLabelsFor(const NLNInputFilter& c) {
  std::vector<TrackLabelInfo> labels;
  int32_t video = 0, audio = 0;
  for (int32_t t = 1; t <= c.CountTracks(); ++t) {
    bool sound = c.GetTrackType(t) == kSound;
    int32_t ordinal = sound ? ++audio : ++video;
    labels.push_back(TrackLabelInfo{t, sound, ordinal, LabelIdsFor(sound, ordinal, t)});
  }
  return labels;
}

// Each button kind owns a run of ids, one per track, with the first id meaning track 1. False
// means the id is outside both runs or names no suitable track, and nothing has changed.
bool RunLabelCommand(unsigned id, NLNInputFilter& c, NLSequencer* sequencer) {
  if (id >= kCmdEffectRowsFirst && id < kCmdWaveformFirst) {
    int32_t track = int32_t(id - kCmdEffectRowsFirst) + 1;
    NLTrack* t = c.GetTrack(track);
    if (!t) return false;
    if (t->IsCollapsed()) {
      t->SetCollapsed(false);
    } else {
      t->SetCollapsed(true);
      // Collapsing hides the effect rows, so a current effect row on this track is deselected and
      // reset to 0 rather than left current out of sight.
      if (sequencer && sequencer->GetCurrentTrack() == track && sequencer->GetCurrentFilterTrack() > 0) {
        sequencer->DeselectAll(false);
        sequencer->SetCurrentFilterTrack(0);
      }
    }
    return true;
  }
  if (id >= kCmdWaveformFirst && id < kCmdLabelCommandsEnd) {
    int32_t track = int32_t(id - kCmdWaveformFirst) + 1;
    if (track > c.CountTracks() || c.GetTrackType(track) != kSound) return false;
    NLSequence* media = c.GetTrackSequence(track, 0);
    if (!media) return false;
    // The exclusive or flips this one bit and keeps the sequence's other flags.
    media->SetCompFlags(media->GetCompFlags() ^ kSequenceShowsWaveform);
    return true;
  }
  return false;
}

// The five buttons sit in fixed columns that must not overlap: from the left, name ends at 28,
// enable spans 30 to 46, monitor 47 to 63, waveform 64 to 77 and effect rows 80 to 93. Only the
// vertical position varies.
CRect EffectRowsButtonRect(int top) { return CRect(80, top + 7, 93, top + 20); }
CRect WaveformButtonRect(int top) { return CRect(64, top + 7, 77, top + 20); }
CRect NameButtonRect(int top) { return CRect(3, top + 5, 28, top + 21); }
CRect EnableButtonRect(int top) { return CRect(30, top + 5, 46, top + 21); }
CRect MonitorButtonRect(int top) { return CRect(47, top + 5, 63, top + 21); }

// Returns 0 for an id that is not a flag command, which RunTrackFlagCommand relies on.
int TrackFlagOfCommand(unsigned id) {
  TrackFlagCommand command;
  if (!DecodeTrackFlagCommand(id, &command)) return 0;
  return command.kind == kCmdTrackPatchFirst     ? kTrackPatched
         : command.kind == kCmdTrackMonitorFirst ? kTrackMonitored
                                                 : kTrackEnabled;
}

// Finds the composition's track number from kind and ordinal. In a sound, video, sound
// composition, audio ordinal 2 is track 3. Tracks count from 1, so 0 means none.
int32_t TrackOfFlagCommand(unsigned id, const NLNInputFilter& c) {
  TrackFlagCommand command;
  if (!DecodeTrackFlagCommand(id, &command)) return 0;
  for (const TrackLabelInfo& label : TrackLabelsFor(c))
    if (label.audio == command.audio && label.ordinal == command.ordinal) return label.track;
  return 0;
}

bool RunTrackFlagCommand(unsigned id, NLNInputFilter& c, NLCompositionEditor& editor, bool allOfType) {
  int flag = TrackFlagOfCommand(id);
  int32_t track = TrackOfFlagCommand(id, c);
  if (flag == 0 || track == 0) return false;
  if (!allOfType) {
    editor.SetTrackFlag(track, !c.GetTrackFlag(track, flag), false, flag);
    return true;
  }
  std::vector<bool> flags;
  int32_t ordinal = 0;
  // Gathers the flag of each track of the same kind in ordinal order, so the chosen track's value
  // is at index ordinal - 1.
  for (const TrackLabelInfo& label : TrackLabelsFor(c)) {
    if (label.audio != (c.GetTrackType(track) == kSound)) continue;
    flags.push_back(c.GetTrackFlag(label.track, flag));
    if (label.track == track) ordinal = label.ordinal;
  }
  editor.SetTrackFlag(track, ShiftFlagValue(flags, ordinal), true, flag);
  return true;
}

std::string LinkPrompt(const NLLinkRegistry& registry, NLComponent* component, const NLNInputFilter& c,
                       const std::function<std::string(long id)>& loadString, long oneTrack,
                       long severalTracks, long manyTracks) {
  if (component == nullptr) return {};
  // A set, because several linked partners can lie on one track, which must be named and counted
  // once.
  std::set<int32_t> tracks;
  NLLinkIterator it(registry, component, true);
  NLComponent* partner = nullptr;
  int32_t track = 0, filterTrack = 0;
  while (it.Next(&partner, &track, &filterTrack))
    if (track >= 1 && track <= c.CountTracks()) tracks.insert(track);
  if (tracks.empty()) return {};
  std::string labels;
  int video = 0, sound = 0;
  for (const TrackLabelInfo& label : TrackLabelsFor(c)) {
    if (!tracks.count(label.track)) continue;
    (label.audio ? sound : video)++;
    if (!labels.empty()) labels += loadString(kStrTrackLabelJoin);
    labels += (label.audio ? "A" : "V") + std::to_string(label.ordinal);
  }
  std::vector<char> text(512 + labels.size());
  // The resource strings must match these arguments: the many-tracks text takes two ints, video
  // first, while the others take one string. From 10 tracks on, counts replace the list of labels.
  if (tracks.size() >= 10)
    std::snprintf(text.data(), text.size(), loadString(manyTracks).c_str(), video, sound);
  else
    std::snprintf(text.data(), text.size(), loadString(tracks.size() == 1 ? oneTrack : severalTracks).c_str(),
                  labels.c_str());
  return text.data();
}

// ---------------------------------------------------------------- commands

bool RunNavigationCommand(unsigned id, NLSequencer& s, int32_t sequenceLength, int32_t compositionLength,
                          bool* marksChanged) {
  *marksChanged = false;
  // Steps are computed in 64 bits so that adding 10 near the top of the 32-bit range cannot
  // overflow before the clamp. Back 10 from time 4 gives -6, which becomes 0.
  auto go = [&](int64_t time) {
    s.SetCurrentTime(int32_t(std::clamp<int64_t>(time, 0, std::max(sequenceLength, 0))), 3);
  };
  int32_t now = s.GetCurrentTime();
  switch (id) {
    case kCmdBack10: go(int64_t(now) - 10); return true;
    case kCmdBack1: go(int64_t(now) - 1); return true;
    case kCmdForward1: go(int64_t(now) + 1); return true;
    case kCmdForward10: go(int64_t(now) + 10); return true;
    case kCmdGoToIn:
      // An unset mark is negative; the command then moves nothing but still counts as handled.
      if (s.GetMarkIn() >= 0) s.SetCurrentTime(s.GetMarkIn(), 3);
      return true;
    case kCmdGoToOut:
      if (s.GetMarkOut() >= 0) s.SetCurrentTime(s.GetMarkOut(), 3);
      return true;
    case kCmdGoToFirst: s.SetCurrentTime(0, 3); return true;
    case kCmdGoToLast: s.SetCurrentTime(std::max(compositionLength, 0), 3); return true;
    // Mark commands break out of the switch to reach the line that reports changed marks, while
    // moves return before it.
    case kCmdClearIn: s.ClearMarkIn(); break;
    case kCmdMarkIn: s.MarkInAtCurrentTime(); break;
    case kCmdMarkOut: s.MarkOutAtCurrentTime(); break;
    case kCmdClearOut: s.ClearMarkOut(); break;
    case kCmdClearMarks: s.ClearMarks(); break;
    default: return false;
  }
  *marksChanged = true;
  return true;
}

// Negative input becomes 0, and the returned value is the time actually used, so a caller can show
// it in place of what was typed.
int32_t CommitTypedTime(int32_t typed, TrackListModel& list, int screenWidth) {
  int32_t time = std::max(typed, 0);
  list.UpdateDocumentWidth(screenWidth, time);
  if (list.Sequencer()) list.Sequencer()->SetCurrentTime(time, 3);
  return time;
}

// ---------------------------------------------------------------- state

void ApplySequencerState(const SequencerState& state, NLSequencer* sequencer,
                         NLSequencerTimeConverter* converter, CPoint* scroll) {
  using S = SequencerState;
  converter->SetZoomLevel(state.words[S::kZoom]);
  sequencer->SetShowVideoFrames(state.words[S::kShowFrames] != 0);
  int32_t in = state.words[S::kMarkIn], out = state.words[S::kMarkOut];
  // Any negative stored mark is reduced to -1, the unset value. Time and scroll are likewise
  // raised to at least 0, but no upper limit is applied here.
  sequencer->SetMarks(in < 0 ? -1 : in, out < 0 ? -1 : out);
  sequencer->SetCurrentTime(std::max(state.words[S::kCurrentTime], 0), 0);
  *scroll = CPoint(std::max(state.words[S::kScrollX], 0), std::max(state.words[S::kScrollY], 0));
}

SequencerState CaptureSequencerState(const SequencerState& base, NLSequencer& sequencer,
                                     const NLSequencerTimeConverter& converter, CPoint scroll) {
  using S = SequencerState;
  // Starting from the base keeps the words not written below, so they survive a load and save. The
  // seven written are the same ones ApplySequencerState reads.
  SequencerState state = base;
  state.words[S::kShowFrames] = sequencer.GetShowVideoFrames() ? 1 : 0;
  state.words[S::kZoom] = converter.GetZoomLevel();
  state.words[S::kCurrentTime] = sequencer.GetCurrentTime();
  state.words[S::kMarkIn] = sequencer.GetMarkIn();
  state.words[S::kMarkOut] = sequencer.GetMarkOut();
  state.words[S::kScrollX] = scroll.x;
  state.words[S::kScrollY] = scroll.y;
  return state;
}

}  // namespace seq
