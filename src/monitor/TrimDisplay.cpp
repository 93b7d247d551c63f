/*
 * Trims the edits at the sequencer's trim points and shows the frames on either side of the cut in
 * two panes and on the DV output. Step commands, typed offsets, sliders and picture drags all end
 * in ApplyTrim, which has the composition editor move the edits and then brings offsets, fields,
 * time and pictures up to date. A drag runs from BeginInteractiveTrim through DragStep to
 * EndInteractiveTrim, which can undo it. While the display itself changes trim points or trims,
 * notBusy_ is false, so the notices this causes do not reset its offsets. A watch on the editor
 * drops the kept pictures after outside changes.
 */
#include "monitor/TrimDisplay.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstdio>
#include <vector>

#include "editing/EditingServices.h"
#include "editing/NLCompositionEditor.h"
#include "editing/NLSequencer.h"
#include "foundation/Preferences.h"
#include "model/NLNInputFilter.h"
#include "model/NLSequence.h"
#include "model/NLTrack.h"
#include "monitor/CMovieMonitor.h"
#include "monitor/MonitorDVOutput.h"
#include "monitor/MonitorText.h"
#include "toolbox/ResourceFormat.h"
#include "ui/MessageBox.h"

std::string TrimOffsetLogic::FormatValue(long value) const {
  // The sign is written even for zero: 5 gives "+5" and 0 gives "+0".
  char text[32];
  std::snprintf(text, sizeof text, "%+ld", value);
  return text;
}

// Strips leading spaces and one plus sign, which FormatValue writes, and leaves the rest to the
// base class: " +12" is parsed as "12".
long TrimOffsetLogic::ParseText(const std::string& text) const {
  size_t at = 0;
  while (at < text.size() && text[at] == ' ') ++at;
  if (at < text.size() && text[at] == '+') ++at;
  return NumberEditViewLogic::ParseText(text.substr(at));
}

bool TrimOffsetLogic::IsAcceptedChar(UINT c) const { return (c >= '0' && c <= '9') || c == '-' || c == '+'; }

// Swaps the fields the display listens to; any of them may be null. Setup runs while no field is
// linked, so the values it puts in do not come back as notices. Empty fields detach the display,
// as its destructor does.
void CTrimDisplay::SetFields(TrimFields fields) {
  for (NumberEditViewLogic* f : {fields_.outgoing, fields_.incoming, fields_.playRange})
    if (f) RemoveDependency(f);
  fields_ = fields;
  if (fields_.outgoing) fields_.outgoing->Setup(nullptr, offsetOut_, INT32_MIN, INT32_MAX);
  if (fields_.incoming) fields_.incoming->Setup(nullptr, offsetIn_, INT32_MIN, INT32_MAX);
  // The same limits as in the constructor and CommitPlayRange; the three must change together.
  if (fields_.playRange) fields_.playRange->Setup(nullptr, playRange_, 10, 300);
  for (NumberEditViewLogic* f : {fields_.outgoing, fields_.incoming, fields_.playRange})
    if (f) AddDependency(f);
}

// The offsets are also kept in the editor's monitor state, and whoever changes them here must call
// this. Without an editor nothing is stored.
void CTrimDisplay::StoreOffsets() {
  if (NLMonitorTrimState* holder = doc_.editor ? doc_.editor->GetMonitor() : nullptr)
    holder->SetTrimOffsets(offsetOut_, offsetIn_);
}

void CTrimDisplay::LoadOffsets() {
  if (NLMonitorTrimState* holder = doc_.editor ? doc_.editor->GetMonitor() : nullptr)
    holder->GetTrimOffsets(&offsetOut_, &offsetIn_);
  RefreshFields();
}

void CTrimDisplay::RefreshFields() {
  if (fields_.outgoing) fields_.outgoing->SetValue(offsetOut_);
  if (fields_.incoming) fields_.incoming->SetValue(offsetIn_);
  if (fields_.playRange) fields_.playRange->SetValue(playRange_);
}

// Any change the composition editor reports may change what a frame of the
// programme shows.
class CTrimDisplay::EditWatch final : public CCollaborator {
 public:
  explicit EditWatch(CTrimDisplay* display) : display_(display) {}
  void OnProviderChange(CCollaborator*, long reason, void* info) override {
    display_->DropPictures();
    // An undo or a redo may have moved the edits or taken them away: the
    // display sets itself up again at the edit when it is whole.
    if (const BatchNotice* batch = NoticePayload<kNoticeEndBatch>(reason, info);
        batch && (batch->code == 2 || batch->code == 3))
      display_->SetUpAgainAtTheEdit();
    // This is where changed offsets are taken up; the display's own OnProviderChange ignores the
    // notice.
    if (reason == kNoticeTrimOffsets) display_->LoadOffsets();
  }

 private:
  CTrimDisplay* display_;
};

void CTrimDisplay::SetDocument(TrimDocument document) {
  doc_ = std::move(document);
  // The watch on the former editor goes first. Without a new editor there is none.
  editWatch_.reset();
  DropPictures();
  if (doc_.editor) {
    editWatch_ = std::make_unique<EditWatch>(this);
    editWatch_->AddDependency(doc_.editor);
  }
}

void CTrimDisplay::SetPictureSource(std::function<QImage(int32_t frame)> source) {
  pictureSource_ = std::move(source);
  DropPictures();
}

void CTrimDisplay::DropPictures() {
  for (PanePictureKept& kept : kept_) kept.valid = false;
}

// Pane 5 is the outgoing side in slot 0, and any other pane the incoming side in slot 1. The
// picture source is asked only when the slot is invalid or its frame has changed. A negative frame
// or a missing source gives an empty image, which is kept like any other. The reference points
// into the slot, so a later call can change what it shows.
const QImage& CTrimDisplay::PanePicture(int pane) {
  PanePictureKept& kept = kept_[pane == 5 ? 0 : 1];
  const int32_t frame = pane == 5 ? OutgoingFrame() : IncomingFrame();
  if (!kept.valid || kept.frame != frame) {
    kept.frame = frame;
    kept.valid = true;
    kept.image = frame >= 0 && pictureSource_ ? pictureSource_(frame) : QImage();
  }
  return kept.image;
}

// Asks for the pictures anew even when the frame numbers are the same, since an edit can change
// what a frame shows.
void CTrimDisplay::RepaintPanes(bool a, bool b) {
  if (a) kept_[0].valid = false;
  if (b) kept_[1].valid = false;
  if (a) PanePicture(5);
  if (b) PanePicture(4);
}

void CTrimDisplay::ShowFrames() {
  RepaintPanes(true, true);
  SendPictures(dvOutput_, {&kept_[0].image, &kept_[1].image});
}

void CTrimDisplay::BringDVOutputIntoStep() {
  RepaintPanes(true, true);
  SendInStep(dvOutput_, {&kept_[0].image, &kept_[1].image});
}

CTrimDisplay::CTrimDisplay() : CMonitorDisplay(2) {
  playRange_ = std::clamp<int32_t>(static_cast<int32_t>(GetPrefInt(kPrefTrimPlayRange, 90)), 10, 300);
}

CTrimDisplay::~CTrimDisplay() {
  // What the pictures come from and go to may be gone already.
  dvOutput_ = nullptr;
  pictureSource_ = nullptr;
  // Ending a trim draws the panes and sends them out, so it has to come after the two resets
  // above.
  if (interactive_) EndInteractiveTrim(false);
  SetFields({});
  WritePrefInt(kPrefTrimPlayRange, playRange_);
}

bool CTrimDisplay::Create(long) {
  activePane_ = 5;
  return true;
}

int32_t CTrimDisplay::CountTrimPoints() const {
  return doc_.sequencer ? doc_.sequencer->CountTrimPoints() : 0;
}

void CTrimDisplay::Activate(int oldMode) {
  CMonitorDisplay::Activate(oldMode);
  activePane_ = 5;
  if (!doc_.sequencer || !doc_.composition) return;
  // Clearing and adding points sends notices that would otherwise reset the offsets once for each
  // point.
  notBusy_ = false;
  doc_.sequencer->ClearTrimPoints();
  // The search below may move t onto the edit. It finishes before the loop's first pass, so the
  // points and SetUpTrim all get the moved time.
  int32_t t = doc_.sequencer->GetCurrentTime();
  // Every track that takes part in edits and has an edit at t gets a trim
  // point.
  for (int32_t track : TracksWithAnEditAt(&t)) doc_.sequencer->AddTrimPoint(track, 0, t);
  notBusy_ = true;
  SetUpTrim(t);
}

void CTrimDisplay::Deactivate(int newMode) {
  // Leaving the display keeps a trim in progress rather than cancelling it.
  if (interactive_) EndInteractiveTrim(false);
  StopPlayback();
  // 2 is the number this display gives its base class; going to that mode again keeps the trim
  // points.
  if (newMode != 2) {
    if (doc_.sequencer) doc_.sequencer->ClearTrimPoints();
    frame_ = -1;
    DropPictures();
  }
  CMonitorDisplay::Deactivate(newMode);
}

// The tracks that take part in edits and have a clip ending or starting at
// t (the search may move t onto the edit).
std::vector<int32_t> CTrimDisplay::TracksWithAnEditAt(int32_t* t) const {
  std::vector<int32_t> tracks;
  if (!doc_.composition) return tracks;
  for (int32_t track = 1; track <= doc_.composition->CountTracks(); ++track) {
    NLTrack* info = doc_.composition->GetTrack(track);
    NLSequence* row = doc_.composition->GetTrackSequence(track, 0);
    if (!info || !info->IsPatched() || !row) continue;
    NLComponent* outgoing = nullptr;
    NLComponent* incoming = nullptr;
    // t is passed on from track to track, so once one search has moved it, later tracks are
    // searched at the moved time.
    row->GetEditNeighbours(t, &outgoing, &incoming);
    if (outgoing || incoming) tracks.push_back(track);
  }
  return tracks;
}

// Prefers the current time when a trim point lies there, else takes the first point. With points
// at 100 and 150, a current time of 150 gives 150 and one of 120 gives 100.
int32_t CTrimDisplay::EditTime() const {
  if (!doc_.sequencer) return frame_;
  const int32_t now = doc_.sequencer->GetCurrentTime();
  const std::vector<NLTrimPoint>& points = doc_.sequencer->GetTrimPointList();
  if (points.empty()) return now;
  for (const NLTrimPoint& p : points)
    if (p.time == now) return now;
  return points.front().time;
}

void CTrimDisplay::SetUpAgainAtTheEdit() {
  // Undo and redo notices that arrive while the display is working on the points itself are left
  // alone.
  if (!active_ || !notBusy_ || !doc_.sequencer || !doc_.composition) return;
  notBusy_ = false;
  // The trim points that still sit at an edit of their rows stay; when none
  // does, the edits at the current time are taken, as on entering.
  std::vector<NLTrimPoint> points = doc_.sequencer->GetTrimPointList();
  // Kept to tell whether the points change; if they do not, the offsets survive the undo.
  const std::vector<NLTrimPoint> before = points;
  std::erase_if(points, [&](const NLTrimPoint& p) {
    NLSequence* row = doc_.composition->GetTrackSequence(p.track, p.row);
    if (!row) return true;
    // The search can move the time it is given, so it gets a copy and the point keeps its own.
    int32_t at = p.time;
    NLComponent* outgoing = nullptr;
    NLComponent* incoming = nullptr;
    row->GetEditNeighbours(&at, &outgoing, &incoming);
    return !outgoing && !incoming;
  });
  if (points.empty()) {
    int32_t t = doc_.sequencer->GetCurrentTime();
    for (int32_t track : TracksWithAnEditAt(&t)) points.push_back({track, 0, t});
  }
  if (points != before) {
    doc_.sequencer->ClearTrimPoints();
    for (const NLTrimPoint& p : points) doc_.sequencer->AddTrimPoint(p.track, p.row, p.time);
    // Other edits: the offsets start again from them.
    offsetOut_ = offsetIn_ = 0;
    StoreOffsets();
  }
  notBusy_ = true;
  shortfall_.clear();
  frame_ = EditTime();
  RefreshFields();
  DropPictures();
}

// Starts over at t: both sides selected, offsets at zero, no shortfall text, and both pictures
// drawn and sent.
void CTrimDisplay::SetUpTrim(int32_t t) {
  shortfall_.clear();
  side_ = kTrimBoth;
  offsetOut_ = offsetIn_ = 0;
  StoreOffsets();
  frame_ = t;
  RefreshFields();
  ShowFrames();
}

void CTrimDisplay::StopPlayback() {
  if (!player_ || !player_->IsPlaying()) return;
  player_->Stop(true);
  // Playback may have left other frames on the device, so the trim pictures are sent again, but
  // only if something was really stopped.
  BringDVOutputIntoStep();
}

TrimLimits CTrimDisplay::Limits() const {
  // -1 in all four stands when there is no editor or no trim point to ask about.
  TrimLimits l{-1, -1, -1, -1};
  if (doc_.editor && doc_.sequencer && CountTrimPoints() > 0)
    doc_.editor->GetTrimLimits(doc_.sequencer->GetTrimPointList(), &l.a, &l.b, &l.c, &l.d);
  return l;
}

TrimSliderRange CTrimDisplay::SliderRange(bool incoming) const {
  return incoming ? IncomingSlider(Limits()) : OutgoingSlider(Limits());
}

void CTrimDisplay::Beep() {
  if (doc_.beep) {
    doc_.beep();
  } else {
    MessageBeep(0x40);  // the asterisk sound
  }
}

// The editor writes back into dOut and dIn how far the sides really moved, and everything after
// the call works with those numbers. beep is for single steps and typed values, which also explain
// a shortfall; update moves the sequencer's time along.
void CTrimDisplay::ApplyTrim(int32_t dOut, int32_t dIn, bool beep, bool update) {
  if (!doc_.editor || !doc_.sequencer || CountTrimPoints() == 0) {
    RefreshFields();
    if (beep) Beep();
    return;
  }
  // The room there is before the trim tells why it moves less than asked.
  const TrimDeltas asked{dOut, dIn};
  // Must be read before the trim, which uses up the room.
  const TrimLimits room = beep ? Limits() : TrimLimits{-1, -1, -1, -1};
  const std::vector<NLTrimPoint>& points = doc_.sequencer->GetTrimPointList();
  // The list is not empty here, and it is a reference into the sequencer, so the edit's time is
  // copied before the trim can change it.
  int32_t t = points.front().time;
  for (const NLTrimPoint& p : points) {
    if (p.time == doc_.sequencer->GetCurrentTime()) {
      t = p.time;
      break;
    }
  }
  notBusy_ = false;
  bool changedNeighbours = false;
  try {
    changedNeighbours = doc_.editor->ApplyTrim(&dOut, &dIn);
  } catch (...) {
    // Restored before the exception goes on, or the display would ignore trim point notices from
    // then on.
    notBusy_ = true;
    throw;
  }
  notBusy_ = true;
  // The session learns what really moved, and a cancel asks it whether there is anything to undo.
  if (interactive_) session_.Applied({dOut, dIn});
  if (beep && dOut == 0 && dIn == 0) Beep();
  shortfall_.clear();
  if (const TrimShortfall why = beep ? WhyTrimFellShort(asked, room) : kTrimNotShort) {
    // The reason strings follow one another in the order of the shortfall values, so the distance
    // from the first value selects the string.
    const std::string reason = Text(kStrTrimShortfall + (why - kTrimOutgoingMediaAfter));
    // The larger of the two sides counts, in 64 bits so that the absolute value of the lowest
    // 32-bit number still fits. Asked for 10 on both sides and moved by 4, the text gets 4 and 10.
    auto size = [](TrimDeltas d) { return std::max(std::abs(int64_t(d.out)), std::abs(int64_t(d.in))); };
    const long moved = static_cast<long>(size({dOut, dIn})), wanted = static_cast<long>(size(asked));
    shortfall_ = moved == 0 ? toolbox::FormatResource(kStrTrimNotMoved, reason)
                            : toolbox::FormatResource(kStrTrimMovedPart, moved, wanted, reason);
  }
  if (changedNeighbours) {
    // With other clips at the edit, the old offsets no longer measure anything, so counting starts
    // again.
    offsetOut_ = offsetIn_ = 0;
  } else {
    offsetOut_ += dOut;
    offsetIn_ += dIn;
  }
  StoreOffsets();
  RefreshFields();
  // The cut follows the outgoing side: from 100, an outgoing trim of 5 puts it at 105, while an
  // incoming trim alone leaves it at 100.
  const int32_t moved = t + dOut;
  frame_ = moved;
  DropPictures();
  if (update) doc_.sequencer->SetCurrentTime(moved, 0);
  // Both pictures are drawn anew now (drawing DV media may hand its frames
  // to the output too, so none is left to a later paint), then those of the
  // sides that moved go to the DV output, after the sequencer's time (whose
  // panes may draw as well), so that the device ends on the side being
  // trimmed. A roll first drops what is queued and ends on the incoming side.
  if (update && dOut != 0 && dIn != 0) {
    BringDVOutputIntoStep();
  } else {
    RepaintPanes(true, true);
    // A null picture stands for a side that did not move.
    SendPictures(dvOutput_, {dOut != 0 ? &kept_[0].image : nullptr, dIn != 0 ? &kept_[1].image : nullptr});
  }
}

bool CTrimDisplay::DoDisplayCommand(long command) {
  switch (command) {
    case kCmdTrimBack10:
    case kCmdTrimBack1:
    case kCmdTrimForward1:
    case kCmdTrimForward10: {
      if (!active_) return true;
      static constexpr int32_t kSteps[4] = {-10, -1, 1, 10};
      // The four step commands must keep consecutive ids in this order.
      const int32_t d = kSteps[command - kCmdTrimBack10];
      // With both sides selected each gets the same step, which rolls the edit; otherwise the
      // other side gets 0.
      ApplyTrim(side_ == kTrimIncoming ? 0 : d, side_ == kTrimOutgoing ? 0 : d, true, true);
      return true;
    }
    case kCmdTrimSideOutgoing: side_ = kTrimOutgoing; return true;
    case kCmdTrimSideIncoming: side_ = kTrimIncoming; return true;
    case kCmdTrimSideBoth: side_ = kTrimBoth; return true;
    case kCmdTrimPlay:
      DoTransportCommand(command);
      return true;
    case ID_PRINT_TO_TAPE:
      // Unlike the play command, which stops a running playback and leaves it at that, this one
      // stops it and starts again to the device.
      if (player_ && player_->IsPlaying()) StopPlayback();
      Play(true);
      return true;
    case kCmdTrimPreviousEdit:
      if (active_) MoveToEdit(74);
      return true;
    case kCmdTrimNextEdit:
      if (active_) MoveToEdit(73);
      return true;
    default:
      return false;
  }
}

void CTrimDisplay::DoTransportCommand(long) {
  if (player_ && player_->IsPlaying()) {
    StopPlayback();
    return;
  }
  Play();
}

void CTrimDisplay::Play(bool toDevice) {
  if (!player_ || !player_->Info().Movie() || !doc_.sequencer) return;
  const int32_t t = doc_.sequencer->GetCurrentTime();
  // Plays the range on either side of the current time, cut to the movie: at 500 with a range of
  // 90, that is 410 to 590.
  const int32_t from = std::max(player_->Info().First(), t - playRange_);
  const int32_t to = std::min(player_->Info().Last(), t + playRange_);
  if (toDevice)
    player_->PlayToDevice(from, to);
  else
    player_->Play(from, to);
}

// Moves each trim point to the next edit its row finds in the given direction. Points without one
// are removed, and the first one found sets the current time. If none is found the time stays as
// it is.
void CTrimDisplay::MoveToEdit(uint32_t code) {
  if (!doc_.sequencer || !doc_.composition) return;
  // A copy, because the loop removes and moves points in the sequencer's own list.
  std::vector<NLTrimPoint> points = doc_.sequencer->GetTrimPointList();
  bool first = true;
  for (const NLTrimPoint& p : points) {
    NLSequence* row = doc_.composition->GetTrackSequence(p.track, p.row);
    const int32_t found = row ? row->FindEditPoint(p.time, code) : -1;
    if (found == -1) {
      doc_.sequencer->RemoveTrimPoint(p.track, p.row);
      continue;
    }
    doc_.sequencer->SetTrimPointTime(p.track, p.row, found);
    if (first) doc_.sequencer->SetCurrentTime(found, 0);
    first = false;
  }
  SetUpTrim(doc_.sequencer->GetCurrentTime());
}

bool CTrimDisplay::OpenAtEdit(uint32_t code) {
  if (!doc_.sequencer || !doc_.composition) return false;
  for (int32_t track = 1; track <= doc_.composition->CountTracks(); ++track) {
    NLTrack* info = doc_.composition->GetTrack(track);
    NLSequence* row = doc_.composition->GetTrackSequence(track, 0);
    if (!info || !info->IsPatched() || !row) continue;
    const int32_t t = row->FindEditPoint(doc_.sequencer->GetCurrentTime(), code);
    // The first patched track with a row decides alone; later tracks are not searched when it has
    // no such edit.
    if (t == -1) return false;
    doc_.sequencer->SetCurrentTime(t, 1);
    return true;
  }
  return false;
}

void CTrimDisplay::CommitOffset(bool outgoing, int32_t value) {
  if (outgoing) {
    side_ = kTrimOutgoing;
    // The typed value is a total, so only the difference is trimmed: with an offset of 3, typing
    // 10 trims by 7. If less is possible, ApplyTrim puts the offset reached back in the field.
    ApplyTrim(value - offsetOut_, 0, true, false);
  } else {
    side_ = kTrimIncoming;
    ApplyTrim(0, value - offsetIn_, true, false);
  }
}

void CTrimDisplay::CommitPlayRange(int32_t frames) {
  playRange_ = std::clamp<int32_t>(frames, 10, 300);
  // Shows the value after limiting, so a 5 turns into 10.
  RefreshFields();
  PostTask(nullptr);
}

void CTrimDisplay::SliderMoved(bool incoming, int32_t value) {
  const TrimSliderRange range = SliderRange(incoming);
  // The slider reports a position, not a step. The range is worked out from the current limits on
  // each call, so the difference is what is still to be trimmed.
  const int32_t d = value - range.reference;
  if (incoming) {
    DragStepFor(kTrimIncoming, d);
  } else {
    DragStepFor(kTrimOutgoing, d);
  }
}

void CTrimDisplay::BeginInteractiveTrim(int side) {
  // A second begin during a trim is ignored, so the saved offsets remain those from before the
  // drag.
  if (interactive_) return;
  side_ = side;
  StopPlayback();
  interactive_ = true;
  savedOut_ = offsetOut_;
  savedIn_ = offsetIn_;
  session_.Begin();
  if (doc_.sequencer) doc_.sequencer->BeginTimeTracking(0);
  if (doc_.editor) doc_.editor->BeginTrimSession();
}

void CTrimDisplay::DragStep(int32_t frames) { DragStepFor(side_, frames); }

void CTrimDisplay::DragStepFor(int side, int32_t frames) {
  if (frames == 0) return;
  // The step is worked out against the room left now. A step that comes to nothing on both sides
  // ends here without a beep, as do those ApplyTrim shortens.
  const TrimDeltas d = TrimDragStep(side, frames, Limits());
  if (d.out == 0 && d.in == 0) return;
  ApplyTrim(d.out, d.in, false, true);
}

void CTrimDisplay::EndInteractiveTrim(bool cancel) {
  if (!interactive_) return;
  interactive_ = false;
  // Closed in the reverse order of BeginInteractiveTrim.
  if (doc_.editor) doc_.editor->EndTrimSession();
  if (doc_.sequencer) doc_.sequencer->EndTimeTracking(0);
  // A cancelled trim is undone as the one step it filed; one that filed
  // nothing leaves the step before it alone.
  if (cancel && session_.UndoOnCancel()) {
    if (doc_.undo) doc_.undo();
    // Set after the undo, whose notice can make the display set itself up again and zero the
    // offsets.
    offsetOut_ = savedOut_;
    offsetIn_ = savedIn_;
    StoreOffsets();
    frame_ = EditTime();
    RefreshFields();
  }
  DropPictures();
  BringDVOutputIntoStep();
}

// A press near the cut between the pictures rolls both sides. In a pane 320 wide, x below 140 is
// the outgoing side and the rest of pane 5 is both; in the other pane the first 20 pixels are
// both.
int CTrimDisplay::SideAt(int pane, int x, int width) {
  if (pane == 5) return x < width / 2 - 20 ? kTrimOutgoing : kTrimBoth;
  return x < 20 ? kTrimBoth : kTrimIncoming;
}

void CTrimDisplay::PicturePress(int pane, int x, int width) {
  BeginInteractiveTrim(SideAt(pane, x, width));
  pixels_.Begin(x);
}

void CTrimDisplay::PictureMove(int x) {
  if (!interactive_) return;
  // pixels_ turns the mouse's x into a step in frames, counted from the press that began it.
  DragStep(pixels_.Move(x));
}

std::string CTrimDisplay::InfoText() const {
  const std::string tracks = TracksText();
  return shortfall_.empty() ? tracks : tracks + "\n" + shortfall_;
}

std::string CTrimDisplay::TracksText() const {
  const int32_t count = CountTrimPoints();
  if (count == 0 || !doc_.composition) return Text(kStrTrimNoPoints);
  const std::vector<NLTrimPoint>& points = doc_.sequencer->GetTrimPointList();
  // Up to ten tracks are named one by one; beyond that only video (type 1) and sound (type 2) are
  // counted, and other types are left out.
  if (count > 10) {
    int video = 0, sound = 0;
    for (const NLTrimPoint& p : points) {
      const uint16_t type = doc_.composition->GetTrackType(p.track);
      video += type == 1;
      sound += type == 2;
    }
    return toolbox::FormatResource(kStrTrimManyTracks, video, sound);
  }
  std::string labels;
  const std::string join = Text(kStrTrackLabelJoin);
  for (const NLTrimPoint& p : points) {
    if (!labels.empty()) labels += join;
    labels += doc_.composition->GetTrackLabel(p.track);
  }
  return toolbox::FormatResource(count == 1 ? kStrTrimOneTrack : kStrTrimTracks, labels);
}

void CTrimDisplay::OnProviderChange(CCollaborator* provider, long reason, void* info) {
  switch (reason) {
    case kNoticeTrimDragBegin:
      if (const TrimDragBeginNotice* begin = NoticePayload<kNoticeTrimDragBegin>(reason, info))
        BeginInteractiveTrim(begin->side);
      return;
    case kNoticeTrimDragStep:
      if (const TrimDragStepNotice* step = NoticePayload<kNoticeTrimDragStep>(reason, info)) DragStep(step->frames);
      return;
    case kNoticeTrimSliderDragStart: {
      const TrimSliderDragNotice* drag = NoticePayload<kNoticeTrimSliderDragStart>(reason, info);
      // A notice without a payload counts as the outgoing slider.
      BeginInteractiveTrim(drag && drag->slider == kNoticeSliderIncoming ? kTrimIncoming
                                                                         : kTrimOutgoing);
      return;
    }
    case kNoticeSliderIncoming:
    case kNoticeSliderOutgoing:
      if (const TrimSliderNotice* slider = NoticePayload<kNoticeSliderIncoming, kNoticeSliderOutgoing>(reason, info))
        SliderMoved(reason == kNoticeSliderIncoming, slider->value);
      return;
    case kNoticeTrimDragEnd:
    case kSliderDragEnd:
      EndInteractiveTrim(false);
      return;
    case kNoticeTrimDragCancel:
    case kSliderDragCancel:
      EndInteractiveTrim(true);
      return;
    case kNoticeTrimPointAdded:
    case kNoticeTrimPointRemoved:
      // Points added or removed from outside make the old offsets meaningless. The display's own
      // changes set theirs themselves, and the fields are refreshed either way.
      if (active_ && notBusy_) {
        offsetOut_ = offsetIn_ = 0;
        StoreOffsets();
      }
      RefreshFields();
      return;
    case kNoticeFieldCommitted: {
      // A typed offset trims to it; a typed play range is kept.
      const FieldValueNotice* typed = NoticePayload<kNoticeFieldCommitted>(reason, info);
      const long value = typed ? static_cast<long>(typed->value) : 0;
      // The sender tells which field was committed. The null tests keep a missing field from
      // matching a null provider.
      if (fields_.outgoing && provider == fields_.outgoing) CommitOffset(true, static_cast<int32_t>(value));
      if (fields_.incoming && provider == fields_.incoming) CommitOffset(false, static_cast<int32_t>(value));
      if (fields_.playRange && provider == fields_.playRange) CommitPlayRange(static_cast<int32_t>(value));
      return;
    }
    case kNoticeTrimOffsets:
      return;
    default:
      CMonitorDisplay::OnProviderChange(provider, reason, info);
      return;
  }
}
