#pragma once
// The logic of the sequencer window's smaller panes: the overview strip
// (the whole sequence in a strip, the visible range as a frame that can be
// dragged), the play-head's states and what a move repaints, and the
// track labels' buttons and their commands.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/base/TransportCommands.h"
#include "sequencer/SequencerGeometry.h"
#include "sequencer/TrackListModel.h"
#include "ui/UiTypes.h"

class CDC;
class NLCompositionEditor;
class NLComponent;
class NLLinkRegistry;
class NLNInputFilter;
class NLSequencer;

namespace seq {

// ---------------------------------------------------------------- overview
class OverviewModel {
 public:
  explicit OverviewModel(const TrackListModel* list) : list_(list) {}

  // The strip's inner rectangle (inside its sunken border) and the track
  // list's client width and scroll position.
  void SetInner(const CRect& inner) { inner_ = inner; }
  void SetList(int clientWidth, int scrollX) { listWidth_ = clientWidth, scrollX_ = scrollX; }
  const CRect& Inner() const { return inner_; }

  SkyScale Scale() const;
  // Tracks + shown effect rows + 1 (the marks band).
  int Rows() const;
  int RowHeight() const { return SkyRowHeight(inner_.Height(), Rows()); }
  // The visible range of the list as a strip rectangle; empty when the
  // whole sequence fits the list.
  CRect VisibleFrame() const;
  void Paint(CDC& dc) const;

  // ---- dragging the frame ----
  void BeginFrameDrag(int x);
  // The frame follows the pointer, its left kept in 0..inner width - 3;
  // answers the time under the frame's middle (for the monitors).
  int32_t DragFrame(int x);
  // The list's new scroll x.
  int EndFrameDrag();
  // Escape: the frame where it was.
  void CancelFrameDrag();
  bool Dragging() const { return dragging_; }
  int FrameLeft() const { return dragging_ ? frameLeft_ : VisibleFrame().left - inner_.left; }

 private:
  const TrackListModel* list_;
  CRect inner_;
  int listWidth_ = 0;
  int scrollX_ = 0;
  bool dragging_ = false;
  int grab_ = 0;
  int frameLeft_ = 0;
  int startLeft_ = 0;
};

// ---------------------------------------------------------------- play head
// The play head: drawn normally; while the time is tracked (a drag in the
// ruler) it is drawn inverted at once; while playing, the ruler inverts only
// its upper band and the track list shows no line.
class PlayHeadState {
 public:
  enum State { kNormal, kTracking, kPlaying };
  // kNoticeBeginTracking tracking, kNoticeBeginPlayback playing, kNoticeEndTracking and
  // kNoticeEndPlayback back to normal.
  void OnNotice(long reason);
  State GetState() const { return state_; }
  bool Inverts() const { return state_ != kNormal; }
  bool ShowsTrackListLine() const { return state_ != kPlaying; }
  // The ruler's line spans y 0..22 while playing, its whole height otherwise.
  int RulerLineBottom(int rulerHeight) const { return state_ == kPlaying ? 22 : rulerHeight; }
  // The rectangles to repaint for a move to x (none when x is unchanged):
  // the old line and the new, `height` tall.
  std::vector<CRect> MoveTo(int x, int height);
  int X() const { return x_; }

 private:
  State state_ = kNormal;
  int x_ = -1;
};

// ---------------------------------------------------------------- labels
// Bit of a media row's flags: the row shows its sound's waveform (the
// track list reads the same bit).
constexpr uint32_t kSequenceShowsWaveform = 2;

struct TrackLabelInfo {
  int32_t track;
  bool audio;
  int32_t ordinal;  // among the tracks of its type
  LabelButtonIds ids;
};
// One label per track of the composition, in track order.
std::vector<TrackLabelInfo> TrackLabelsFor(const NLNInputFilter& composition);
// Commands kCmdEffectRowsFirst+ (effect rows shown or hidden) and
// kCmdWaveformFirst+ (waveform of a sound track); false for other ids or tracks the composition lacks. Hiding
// the current track's rows while one of them is current deselects.
bool RunLabelCommand(unsigned id, NLNInputFilter& composition, NLSequencer* sequencer);
// Where a label's buttons are, in the label strip (the media row's band).
CRect EffectRowsButtonRect(int trackTop);
CRect WaveformButtonRect(int trackTop);
// The name button (checked: patched), the enable button (flag 1) and the
// monitor button (flag 8, the eye or the speaker).
CRect NameButtonRect(int trackTop);
CRect EnableButtonRect(int trackTop);
CRect MonitorButtonRect(int trackTop);

// The track flag a track flag command switches: 2 (patched) from
// kCmdTrackPatchFirst, 8 (monitored) from kCmdTrackMonitorFirst, 1
// (enabled) from kCmdTrackEnableFirst; 0 outside.
int TrackFlagOfCommand(unsigned id);
// The track a flag command names (its type's ordinal-th), 0 when the
// composition has no such track.
int32_t TrackOfFlagCommand(unsigned id, const NLNInputFilter& composition);
// Track flag commands: the flag of the named track is inverted through the
// editor. With `allOfType` (Shift held) every track of its type changes:
// the track gets the flag alone, or, when it is already the only one of its
// type with it, loses it while the others get it. False (nothing done) for
// other ids and tracks the composition lacks.
bool RunTrackFlagCommand(unsigned id, NLNInputFilter& composition, NLCompositionEditor& editor,
                         bool allOfType);

// The link prompt's strings.
constexpr long kStrLinkOneTrack = 21030;    // %s: the track's label
constexpr long kStrLinkTracks = 21031;      // %s: the labels joined
constexpr long kStrLinkManyTracks = 21032;  // %d video tracks, %d sound tracks

// The status bar's description of the clips linked to `component`: the
// labels of their tracks ("V1", "A2", in track order, separated by
// kStrTrackLabelJoin) in kStrLinkOneTrack (one track) or kStrLinkTracks
// (two to nine), or the numbers of video and sound tracks in
// kStrLinkManyTracks (ten or more). Empty when it has no links.
// `loadString` gives a resource string. The slip and slide displays
// caption their drags with strings of their own in place of the three.
std::string LinkPrompt(const NLLinkRegistry& registry, NLComponent* component,
                       const NLNInputFilter& composition,
                       const std::function<std::string(long id)>& loadString,
                       long oneTrack = kStrLinkOneTrack, long severalTracks = kStrLinkTracks,
                       long manyTracks = kStrLinkManyTracks);

// ---------------------------------------------------------------- commands
// The step, go-to and mark commands (kCmdBack10 to kCmdClearMarks): false for other ids.
// Steps are clamped to 0 .. the sequence length; a go-to an unset mark does
// nothing; `marksChanged` is set by the mark commands (the document is then
// modified).
bool RunNavigationCommand(unsigned id, NLSequencer& sequencer, int32_t sequenceLength,
                          int32_t compositionLength, bool* marksChanged);
// A time typed in the timecode field: never before 0; the track list is
// widened to show it before the time is set.
int32_t CommitTypedTime(int32_t typed, TrackListModel& list, int screenWidth);

// ---------------------------------------------------------------- state
// The window's state in the project's sequencer record: show-frames, zoom,
// current time, marks and scroll position; the other words are kept as the
// record has them. A zoom outside the converter's levels leaves the zoom as
// it is, and negative scroll positions count as 0.
void ApplySequencerState(const SequencerState& state, NLSequencer* sequencer,
                         NLSequencerTimeConverter* converter, CPoint* scroll);
SequencerState CaptureSequencerState(const SequencerState& base, NLSequencer& sequencer,
                                     const NLSequencerTimeConverter& converter, CPoint scroll);

}  // namespace seq
