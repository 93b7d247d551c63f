#pragma once
// Trim mode of the monitor (display mode 2): the two sides of the edit
// points at the sequencer's current time, pane A (5) the outgoing frame on
// the left and pane B (4) the incoming frame on the right. Every trim goes
// through the composition editor on all of the sequencer's trim points at
// once: by the trim buttons (-10, -1, +1, +10 on the chosen side), by
// typing an offset, by moving a pane's slider, or by dragging in a picture.
// A drag or a slider move is one trim session of the editor and so one
// undo step; a cancelled one is undone, and only when it filed an edit.
#include <QImage>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/base/MonitorCommands.h"
#include "app/base/ShellCommands.h"
#include "app/base/TrackLabelCommands.h"
#include "app/toolkit/FieldLogic.h"
#include "monitor/CMonitorDisplay.h"
#include "monitor/MonitorNotices.h"
#include "monitor/TrimRules.h"

class NLCompositionEditor;
class NLSequencer;
class NLNInputFilter;
class CMovieMonitor;
class MonitorDVOutput;

// Commands of trim mode (its edit-point search is the ribbon bar's too:
// MonitorCommands.h).
enum : long {
  kCmdTrimBack10 = 32857,
  kCmdTrimBack1 = 32858,
  kCmdTrimForward1 = 32859,
  kCmdTrimForward10 = 32860,
  kCmdTrimSideOutgoing = 32861,
  kCmdTrimSideIncoming = 32862,
  kCmdTrimSideBoth = 32863,
  kCmdTrimPlay = 32864,
};

constexpr unsigned kPrefTrimPlayRange = 20506;

// The information text's strings.
constexpr long kStrTrimNoPoints = 20515;
constexpr long kStrTrimOneTrack = 20517;    // %s: the track's label
constexpr long kStrTrimTracks = 20518;      // %s: the labels joined
constexpr long kStrTrimManyTracks = 20519;  // %d video tracks, %d sound tracks
// Why a trim by a button or a field moved less than asked, under the
// tracks: moved some (%d moved, %d asked, %s the reason) or none (%s).
constexpr long kStrTrimMovedPart = 20526;
constexpr long kStrTrimNotMoved = 20527;
// The reasons, by TrimShortfall (kTrimOutgoingMediaAfter first).
constexpr long kStrTrimShortfall = 20528;
// The labels are joined with kStrTrackLabelJoin (app/base/TrackLabelCommands.h).

// The offset fields' logic: a signed offset "%+ld" over the whole 32-bit
// range, typed with digits, '-' and '+'.
class TrimOffsetLogic : public NumberEditViewLogic {
 public:
  std::string FormatValue(long value) const override;
  long ParseText(const std::string& text) const override;
  bool IsAcceptedChar(UINT c) const override;
};

// The fields of trim mode: the outgoing (850) and incoming (851) offsets
// and the play range (852).
struct TrimFields {
  NumberEditViewLogic* outgoing = nullptr;
  NumberEditViewLogic* incoming = nullptr;
  NumberEditViewLogic* playRange = nullptr;
};

// What trim mode reaches in its document and the program.
struct TrimDocument {
  NLCompositionEditor* editor = nullptr;
  NLSequencer* sequencer = nullptr;
  NLNInputFilter* composition = nullptr;
  // The program's Undo command: a cancelled drag is undone through it.
  std::function<void()> undo;
  // The asterisk sound of a trim that cannot move (none: the system's).
  std::function<void()> beep;
};

class CTrimDisplay : public CMonitorDisplay {
 public:
  CTrimDisplay();
  ~CTrimDisplay() override;

  void SetDocument(TrimDocument document);
  // The program pane: trim mode plays the range around the edit through it.
  void SetPlayer(CMovieMonitor* player) { player_ = player; }
  // The fields the display shows its offsets in and takes typed ones from.
  void SetFields(TrimFields fields);
  // Where the panes' pictures come from: the programme's picture at a frame
  // (null image: none). Without one the display keeps no pictures.
  void SetPictureSource(std::function<QImage(int32_t frame)> source);
  // The project's live DV output (null: none). Each picture the display
  // draws anew for a new frame goes out, the last one drawn staying on the
  // device; a roll, the end of a drag and the end of playing first drop
  // what is queued.
  void SetDVOutput(MonitorDVOutput* output) { dvOutput_ = output; }

  bool Create(long) override;
  void ActivatePane(int, bool focus) override { SetActivePane(5, focus); }
  void TogglePane() override { side_ = ToggleTrimSide(side_); }
  void Activate(int oldMode) override;
  void Deactivate(int newMode) override;
  void StopPlayback() override;
  bool DoDisplayCommand(long command) override;
  void DoTransportCommand(long command) override;
  void OnProviderChange(CCollaborator* provider, long reason, void* info) override;

  int Side() const { return side_; }
  void SetSide(int side) { side_ = side; }
  int32_t OutgoingOffset() const { return offsetOut_; }
  int32_t IncomingOffset() const { return offsetIn_; }
  // The frame pane B shows (pane A shows the one before; none below 1).
  int32_t IncomingFrame() const { return frame_; }
  int32_t OutgoingFrame() const { return frame_ >= 1 ? frame_ - 1 : -1; }
  int32_t PlayRange() const { return playRange_; }
  // The picture of pane 5 (A, the outgoing frame) or 4 (B, the incoming
  // one), drawn when first asked for after a change and kept (null image:
  // no frame or no picture source).
  const QImage& PanePicture(int pane);
  bool HasPictureSource() const { return static_cast<bool>(pictureSource_); }
  // The tracks being trimmed and, after a trim by a button or a field that
  // moved less than asked, why, on a line of its own.
  std::string InfoText() const;
  TrimSliderRange SliderRange(bool incoming) const;

  // Trims by (dOut, dIn) on every trim point; beeps when it cannot move
  // (with beep) and moves the sequencer's time to the edit (with update).
  void ApplyTrim(int32_t dOut, int32_t dIn, bool beep, bool update);
  // A committed offset field: the outgoing (850) or incoming (851) one.
  void CommitOffset(bool outgoing, int32_t value);
  void CommitPlayRange(int32_t frames);
  // A slider moved to `value` (kNoticeSliderIncoming, kNoticeSliderOutgoing).
  void SliderMoved(bool incoming, int32_t value);

  // An interactive trim: begun for a side, stepped by frames, ended or
  // cancelled (cancelling undoes what it filed, and nothing else).
  void BeginInteractiveTrim(int side);
  void DragStep(int32_t frames);
  void EndInteractiveTrim(bool cancel);
  bool InInteractiveTrim() const { return interactive_; }

  // A drag in a picture of `width` pixels: pane 5 (A) or 4 (B); left of
  // the split the zone's first side, right of it the second.
  static int SideAt(int pane, int x, int width);
  void PicturePress(int pane, int x, int width);
  void PictureMove(int x);
  void PictureRelease() { EndInteractiveTrim(false); }
  void PictureCancel() { EndInteractiveTrim(true); }

  int32_t CountTrimPoints() const;
  // After an undo or a redo: the trim points that still sit at an edit
  // stay (all of them taken anew at the current time when none does), and
  // the panes show the edit again.
  void SetUpAgainAtTheEdit();
  // From another mode: the edit that the first track taking part in edits
  // finds from the current time (code 73 or 74) becomes the current time;
  // false (nothing changes) when there is none.
  bool OpenAtEdit(uint32_t code);

 private:
  void SetUpTrim(int32_t t);
  std::string TracksText() const;
  std::vector<int32_t> TracksWithAnEditAt(int32_t* t) const;
  // The edit the panes show: the trim point at the current time, else the
  // first one, else the current time.
  int32_t EditTime() const;
  TrimLimits Limits() const;
  void MoveToEdit(uint32_t code);
  void DragStepFor(int side, int32_t frames);
  void RefreshFields();
  // The offsets live in the editor's monitor model when it has one, which
  // undo and redo set back (notice kNoticeTrimOffsets): written after every change,
  // read back on the notice.
  void StoreOffsets();
  void LoadOffsets();
  void Beep();
  // The panes' pictures drawn anew now (pane A, then pane B).
  void RepaintPanes(bool a, bool b);
  void DropPictures();
  // Shows the frames at the edit: both pictures drawn anew and sent.
  void ShowFrames();
  // Drops the frames queued for the DV device, then draws both pictures
  // anew and sends them, pane B last.
  void BringDVOutputIntoStep();
  // The play range about the edit, in the program pane or out to the DV
  // device.
  void Play(bool toDevice = false);

  TrimDocument doc_;
  CMovieMonitor* player_ = nullptr;
  TrimFields fields_;
  int side_ = kTrimBoth;
  int32_t offsetOut_ = 0, offsetIn_ = 0;
  int32_t frame_ = -1;
  std::string shortfall_;  // why the last trim moved less than asked
  int32_t playRange_ = 90;
  bool notBusy_ = true;
  bool interactive_ = false;
  int32_t savedOut_ = 0, savedIn_ = 0;
  TrimSessionRecord session_;
  TrimPixelDrag pixels_;
  std::function<QImage(int32_t frame)> pictureSource_;
  MonitorDVOutput* dvOutput_ = nullptr;
  // The pictures kept for panes A and B and the frames they show.
  struct PanePictureKept {
    int32_t frame = -1;
    bool valid = false;
    QImage image;
  };
  PanePictureKept kept_[2];
  // Drops the kept pictures whenever the composition editor reports a change.
  class EditWatch;
  std::unique_ptr<EditWatch> editWatch_;
};
