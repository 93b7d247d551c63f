// The composition editor's trims, slips and slides, and trim mode.
//
// Trim mode makes every trim between BeginTrimMode and EndTrimMode one undo
// step. The first trim group of the run is held back by the editor; the
// later ones are posted as usual, each replacing the one before in the
// application's undo slot. When trim mode ends, the last group posted takes
// over the held-back group's state before the first trim, row by row, so
// undoing it goes back to where the run began.
//
// Safety of that hand-over: the groups posted in between are deleted by the
// application as the next trim begins, so every trim task of the run keeps
// the components it takes out of a row in one pool shared by the run; a
// clip that one trim shortens and a later one consumes stays alive for the
// snapshot that can put it back. The editor also remembers each trimmed row
// as the run left it: when anything else changed such a row in between, or
// the pairing of rows is not complete, the run is not joined and the last
// trim stays a step of its own.
#include <algorithm>
#include <limits>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "editing/EditingServices.h"
#include "editing/NLCompEditUndoList.h"
#include "editing/NLCompositionEditor.h"
#include "editing/NLCompositionUndoTask.h"
#include "editing/NLSequencer.h"
#include "editing/NLTrimUndoList.h"
#include "editing/NLTrimUndoTasks.h"
#include "model/NLLinkRegistry.h"
#include "model/NLNInputFilter.h"
#include "model/NLSequence.h"
#include "model/NLTransition.h"
#include "model/ObjectFactory.h"

namespace {

constexpr short kUndoTrim = 39;
constexpr short kUndoSlip = 52;
constexpr short kUndoSlide = 53;
constexpr int16_t kTrimMode = 2;

// Every group posted by a trim-mode run gets a mark no other group has.
uint64_t gNextTrimGroupMark = 0;

using RowKey = std::pair<int32_t, int32_t>;  // (track, row)

struct ComponentState {
  const NLComponent* component;
  int32_t start;
  int32_t length;
  bool operator==(const ComponentState&) const = default;
};

std::vector<ComponentState> StateOf(const NLSequence& row) {
  std::vector<ComponentState> state;
  for (int32_t i = 1; i <= row.CountComponents(); ++i) {
    const NLComponent* c = row.GetNthComponent(i);
    state.push_back({c, c->GetStart(), c->GetLengthCount()});
  }
  return state;
}

RowKey KeyOf(const NLTrimUndoTask& task) { return {task.GetTrack(), task.GetRowIndex()}; }

// A delta kept within the limits of its side (-1: no limit). Compared in
// 64 bits so the most negative delta has a magnitude.
void ClampDelta(int32_t* delta, int32_t limitEarlier, int32_t limitLater) {
  if (*delta < 0 && limitEarlier >= 0 && -int64_t(*delta) > limitEarlier) *delta = -limitEarlier;
  if (*delta > 0 && limitLater >= 0 && *delta > limitLater) *delta = limitLater;
}

int64_t Magnitude(int32_t value) { return value < 0 ? -int64_t(value) : int64_t(value); }

// How far a component at an edit may shrink: it keeps a unit of its own
// besides the frames a transition beside it takes.
int32_t Shrinkable(const NLComponent* component) {
  return std::max(0, component->GetEffectiveLengthCount() - 1);
}

// How much the other side of an edit may take from a component: all of it,
// unless a transition takes frames from it, which stay beside a unit of its
// own (used up, the component would leave the transition nothing to take).
int32_t Takeable(const NLComponent* component) {
  return component->GetEffectiveLengthCount() == component->GetLengthCount()
             ? component->GetLengthCount()
             : Shrinkable(component);
}

NLTrimUndoTask* FindTrimOnRow(const NLCompEditUndoList& list, const RowKey& key) {
  for (int i = 0; i < list.CountTasks(); ++i)
    if (auto* trim = dynamic_cast<NLTrimUndoTask*>(list.GetTask(i)); trim && KeyOf(*trim) == key)
      return trim;
  return nullptr;
}

// The transition whose cut is the edit at the time, or null.
NLTransition* TransitionAtEdit(NLSequence& row, int32_t time) {
  int32_t local = 0;
  NLComponent* c = row.GetComponentAtTimeEx(time, &local, nullptr);
  if (auto* t = dynamic_cast<NLTransition*>(c)) return local == t->GetCutPoint() ? t : nullptr;
  auto* before =
      c && local == 0 ? dynamic_cast<NLTransition*>(row.GetPreviousComponent(c)) : nullptr;
  return before && before->GetLengthAfterCut() == 0 ? before : nullptr;
}

// A transition at the edit shows the outgoing clip's media past its out
// point and the incoming clip's before its in point: a trim that moves
// either point into that media leaves the transition the frames it shows.
// The room is the media's past each point (below 0: no limit).
void LeaveTransitionItsMedia(NLSequence& row, int32_t time, int32_t* roomAfter,
                             int32_t* roomBefore) {
  NLTransition* t = TransitionAtEdit(row, time);
  if (!t) return;
  int32_t before = 0, after = 0;
  t->GetMediaLimits(&before, &after);
  if (*roomAfter >= 0 && after < kUnlimitedMedia)
    *roomAfter = std::min(*roomAfter, std::max(0, after - t->GetLengthAfterCut()));
  if (*roomBefore >= 0 && before < kUnlimitedMedia)
    *roomBefore = std::min(*roomBefore, std::max(0, before - t->GetCutPoint()));
}

}  // namespace

// What the editor keeps about the trim-mode run in progress.
struct NLCompositionEditor::TrimRun {
  std::shared_ptr<NLComponentPool> pool = std::make_shared<NLComponentPool>();
  // Each row a trim of the run changed, as the latest such trim left it.
  std::map<RowKey, std::vector<ComponentState>> rowsAfter;
  // The group count at which each row was first trimmed (1: the first).
  std::map<RowKey, int32_t> joinedAt;
  int32_t groups = 0;          // trim groups closed in the run
  uint64_t lastMark = 0;       // the latest group posted; 0: none yet
  bool broken = false;         // something else changed a trimmed row
  bool stateSetAside = false;  // the monitor's edit state was set aside

  // Before a trim of the row is recorded.
  void NoteRowBeforeTrim(const RowKey& key, const NLSequence& row) {
    auto it = rowsAfter.find(key);
    if (it != rowsAfter.end()) {
      if (it->second != StateOf(row)) broken = true;
    } else {
      joinedAt.emplace(key, groups + 1);
    }
  }
  bool RowsAsLeft(NLNInputFilter* composition) const {
    if (!composition) return false;
    for (const auto& [key, state] : rowsAfter) {
      NLSequence* row = composition->GetTrackSequence(key.first, key.second);
      if (!row || StateOf(*row) != state) return false;
    }
    return true;
  }
};

// ---- queries ----

void NLCompositionEditor::GetEditNeighbours(int32_t track, int32_t time, NLComponent** outgoing,
                                            NLComponent** incoming) {
  *outgoing = *incoming = nullptr;
  if (NLSequence* row = composition_ ? composition_->GetTrackSequence(track, 0) : nullptr)
    row->GetEditNeighbours(&time, outgoing, incoming);
}

void NLCompositionEditor::GetTrimLimitsOnRow(int32_t track, int32_t row, int32_t* editTime,
                                             int32_t* limits) {
  limits[0] = limits[1] = limits[2] = limits[3] = -1;
  if (NLSequence* sequence = composition_ ? composition_->GetTrackSequence(track, row) : nullptr) {
    NLComponent *outgoing = nullptr, *incoming = nullptr;
    sequence->GetEditAtTime(editTime, &outgoing, &limits[0], &limits[1], &incoming, &limits[2],
                            &limits[3]);
    // A clip whose out (or in) point is already past its media has no room
    // there: its room comes out below 0, which would read as no limit.
    if (outgoing) limits[1] = std::max(0, limits[1]);
    if (incoming) limits[2] = std::max(0, limits[2]);
    LeaveTransitionItsMedia(*sequence, *editTime, &limits[1], &limits[2]);
  }
}

void NLCompositionEditor::GetTrimLimitsAt(int32_t track, int32_t* editTime,
                                          int32_t* limitOutEarlier, int32_t* limitOutLater,
                                          int32_t* limitInEarlier, int32_t* limitInLater) {
  int32_t limits[4];
  GetTrimLimitsOnRow(track, 0, editTime, limits);
  *limitOutEarlier = limits[0];
  *limitOutLater = limits[1];
  *limitInEarlier = limits[2];
  *limitInLater = limits[3];
}

void NLCompositionEditor::GetTrimLimits(const std::vector<NLTrimPoint>& trimPoints,
                                        int32_t* limitOutEarlier, int32_t* limitOutLater,
                                        int32_t* limitInEarlier, int32_t* limitInLater) {
  int32_t* out[4] = {limitOutEarlier, limitOutLater, limitInEarlier, limitInLater};
  for (int32_t* o : out) *o = -1;
  for (const NLTrimPoint& point : trimPoints) {
    int32_t time = point.time;
    int32_t limits[4];
    GetTrimLimitsOnRow(point.track, point.row, &time, limits);
    for (int k = 0; k < 4; ++k)
      if (limits[k] != -1 && (*out[k] == -1 || limits[k] < *out[k])) *out[k] = limits[k];
  }
}

// ---- trims ----

void NLCompositionEditor::PostRowTask(CTask* task) {
  std::unique_ptr<CTask> owned(task);
  if (groupOpen_ && openGroup_ && openGroup_->PerformsChildren()) {
    // The group performs it when it closes. Inside a trim-mode run the
    // components it takes out go to the run's pool (the group may share
    // its own pool with its tasks when it takes them, so this comes after).
    PostTask(owned.release());
    if (trimRun_ && dynamic_cast<NLTrimUndoList*>(openGroup_.get()))
      if (auto* rowTask = dynamic_cast<NLCompositionUndoTask*>(task))
        rowTask->SharePool(trimRun_->pool);
    return;
  }
  task->Do();
  PostTask(owned.release());
}

void NLCompositionEditor::RippleTrimOnRow(int32_t track, int32_t row, int32_t editTime,
                                          int32_t* deltaOut, int32_t* deltaIn) {
  NLSequence* sequence = composition_ ? composition_->GetTrackSequence(track, row) : nullptr;
  if (!sequence || !deltaOut || !deltaIn) return;
  int32_t roomAfter = kUnlimitedMedia, roomBefore = kUnlimitedMedia;
  LeaveTransitionItsMedia(*sequence, editTime, &roomAfter, &roomBefore);
  *deltaOut = std::min(*deltaOut, roomAfter);
  *deltaIn = std::max(*deltaIn, -roomBefore);
  if (trimRun_) trimRun_->NoteRowBeforeTrim({track, row}, *sequence);
  NLEditLocation location;
  FillLocationRecord(&location, sequence, track, row, editTime, -1, nullptr);
  location.deltas = {*deltaOut, *deltaIn};
  PostRowTask(new NLTrimUndoTask({.kind = kUndoTrim, .location = location, .mode = kTrimMode}));
}

void NLCompositionEditor::RippleTrim(int32_t track, int32_t editTime, int32_t* deltaOut,
                                     int32_t* deltaIn) {
  RippleTrimOnRow(track, 0, editTime, deltaOut, deltaIn);
}

void NLCompositionEditor::TrimNoRipple(int32_t track, int32_t editTime, int32_t* deltaOut,
                                       int32_t* deltaIn) {
  NLSequence* sequence = composition_ ? composition_->GetTrackSequence(track, 0) : nullptr;
  if (!sequence || !deltaOut || !deltaIn) return;
  // The row applies the deltas as they come: kept here within what the two
  // components at the edit have. Without ripple the side that shrinks keeps
  // a unit of its own at least, and the side that grows takes at most the
  // room of the component on the other side, which it may consume unless a
  // transition takes frames from it.
  int32_t at = editTime;
  NLComponent *outgoing = nullptr, *incoming = nullptr;
  int32_t limits[4];
  sequence->GetEditAtTime(&at, &outgoing, &limits[0], &limits[1], &incoming, &limits[2],
                          &limits[3]);
  if (!outgoing) *deltaOut = 0;
  if (!incoming) *deltaIn = 0;
  // A clip whose in or out point is already past its media has no room
  // there (its limit comes out below 0, which would read as no limit).
  int32_t mediaAfter = std::max(0, limits[1]), mediaBefore = std::max(0, limits[2]);
  LeaveTransitionItsMedia(*sequence, at, &mediaAfter, &mediaBefore);
  if (outgoing && incoming) {
    ClampDelta(deltaOut, Shrinkable(outgoing), std::min(mediaAfter, Takeable(incoming)));
    ClampDelta(deltaIn, std::min(mediaBefore, Takeable(outgoing)), Shrinkable(incoming));
  } else if (outgoing) {
    ClampDelta(deltaOut, Shrinkable(outgoing), mediaAfter);
  } else if (incoming) {
    ClampDelta(deltaIn, mediaBefore, Shrinkable(incoming));
  }
  if (*deltaOut == 0 && *deltaIn == 0) return;
  if (trimRun_) trimRun_->NoteRowBeforeTrim({track, 0}, *sequence);
  NLEditLocation location;
  FillLocationRecord(&location, sequence, track, 0, editTime, -1, nullptr);
  location.deltas = {*deltaOut, *deltaIn};
  PostRowTask(
      new NLTrimNoRippleUndoTask({.kind = kUndoTrim, .location = location, .mode = kTrimMode}));
}

bool NLCompositionEditor::ApplyTrim(const std::vector<NLTrimPoint>& trimPoints, int32_t* deltaOut,
                                    int32_t* deltaIn) {
  if (trimPoints.empty() || !deltaOut || !deltaIn) return false;
  // The trim points may be the sequencer's own list, which the trims move.
  const std::vector<NLTrimPoint> points = trimPoints;
  const bool equal = *deltaOut == *deltaIn;  // a roll, or a trim of linked sides
  int32_t limits[4];
  GetTrimLimits(points, &limits[0], &limits[1], &limits[2], &limits[3]);
  ClampDelta(deltaOut, limits[0], limits[1]);
  ClampDelta(deltaIn, limits[2], limits[3]);
  if (equal && *deltaOut != *deltaIn) {
    int32_t smaller = Magnitude(*deltaOut) <= Magnitude(*deltaIn) ? *deltaOut : *deltaIn;
    *deltaOut = *deltaIn = smaller;
  }
  if (*deltaOut == 0 && *deltaIn == 0) return false;

  PostTask(nullptr);
  if (sequencer_) sequencer_->DeselectAll(true);
  BeginUndoGroup(kUndoTrim);
  auto* list = dynamic_cast<NLTrimUndoList*>(openGroup_.get());
  for (const NLTrimPoint& point : points)
    RippleTrimOnRow(point.track, point.row, point.time, deltaOut, deltaIn);
  if (!list || list->IsEmpty()) {  // no trim point names a row: dropped
    EndUndoGroup();
    return false;
  }
  EndUndoGroup();
  // The answer is this trim's, whether trim mode held it back or it was
  // posted.
  if (pendingTrimList_.get() == list) return list->AnyTrimChanged();
  if (undoSlot_ && undoSlot_->GetCurrentTask() == list) return list->AnyTrimChanged();
  return false;
}

bool NLCompositionEditor::ApplyTrimToSelection(int32_t* deltaOut, int32_t* deltaIn) {
  if (!sequencer_) return false;
  return ApplyTrim(sequencer_->GetTrimPointList(), deltaOut, deltaIn);
}

// ---- slip and slide ----

namespace {

struct Placed {
  NLComponent* component;
  int32_t track;
  int32_t row;
};

// The clip and, when asked, its placed linked partners.
std::vector<Placed> ClipAndPartners(NLModelDocument* document, NLComponent* clip,
                                    bool includeLinked) {
  std::vector<Placed> placed;
  if (!includeLinked || !document) {
    placed.push_back({clip, clip->GetTrackIndex(), clip->GetEnclosingFilterTrackIndex()});
    return placed;
  }
  NLLinkIterator links(document->GetLinkRegistry(), clip, false);
  NLComponent* component = nullptr;
  int32_t track = -1, row = -1;
  while (links.Next(&component, &track, &row)) placed.push_back({component, track, row});
  return placed;
}

// A slip that moves a clip's media later takes frames from past its out
// point, which a transition after it shows; earlier, from before its in
// point, which a transition before it shows. The delta kept so that they
// still find their frames there.
void LeaveTransitionsTheirMedia(NLSequence& row, NLComponent* clip, int32_t* delta) {
  if (*delta > 0) {
    auto* t = dynamic_cast<NLTransition*>(row.GetNextComponent(clip));
    if (!t || t->GetOutgoingClip() != clip) return;
    int32_t before = 0, after = 0;
    t->GetMediaLimits(&before, &after);
    if (after < kUnlimitedMedia)
      *delta = std::min(*delta, std::max(0, after - t->GetLengthAfterCut()));
  } else if (*delta < 0) {
    auto* t = dynamic_cast<NLTransition*>(row.GetPreviousComponent(clip));
    if (!t || t->GetIncomingClip() != clip) return;
    int32_t before = 0, after = 0;
    t->GetMediaLimits(&before, &after);
    if (before < kUnlimitedMedia)
      *delta = std::max(*delta, -std::max(0, before - t->GetCutPoint()));
  }
}

}  // namespace

void NLCompositionEditor::Slip(NLComponent* clip, int32_t delta, bool includeLinked) {
  if (!clip) return;
  PostTask(nullptr);
  const std::vector<Placed> placed = ClipAndPartners(document_, clip, includeLinked);
  // Linked clips slip together, by what every one of them allows.
  for (const Placed& p : placed)
    if (NLSequence* row = composition_ ? composition_->GetTrackSequence(p.track, p.row) : nullptr)
      if (row->IndexOfComponent(p.component) != 0)
        LeaveTransitionsTheirMedia(*row, p.component, &delta);
  if (delta == 0) return;
  BeginUndoGroup(kUndoSlip);
  for (const Placed& p : placed) {
    if (!GetSourceClip(p.component)) continue;  // nothing to slip in a gap or an effect
    NLSequence* row = composition_ ? composition_->GetTrackSequence(p.track, p.row) : nullptr;
    if (!row || row->IndexOfComponent(p.component) == 0) continue;
    NLEditLocation location;
    FillLocationRecord(&location, row, p.track, p.row, -1, -1, p.component);
    PostRowTask(new NLSlipUndoTask(kUndoSlip, location, delta));
  }
  EndUndoGroup();
}

void NLCompositionEditor::Slide(NLComponent* clip, int32_t delta, bool includeLinked) {
  if (!clip) return;
  PostTask(nullptr);
  BeginUndoGroup(kUndoSlide);
  for (const Placed& p : ClipAndPartners(document_, clip, includeLinked)) {
    NLSequence* row = composition_ ? composition_->GetTrackSequence(p.track, p.row) : nullptr;
    if (!row || row->IndexOfComponent(p.component) == 0) continue;
    NLComponent* previous = row->GetPreviousClip(p.component);
    NLComponent* next = row->GetNextClip(p.component);
    // A clip at either end of its row cannot slide: nothing gives or takes
    // the time.
    if (!previous || !next) continue;
    NLEditLocation location;
    FillLocationRecord(&location, row, p.track, p.row, -1, -1, p.component);
    PostRowTask(new NLSlideUndoTask(kUndoSlide, location, previous, next, delta));
  }
  EndUndoGroup();
}

// ---- trim mode ----

void NLCompositionEditor::BeginTrimMode() {
  // A run still open ends first, so nothing it held is lost.
  if (trimModeActive_ || pendingTrimList_) EndTrimMode();
  trimRun_ = std::make_shared<TrimRun>();
  trimModeActive_ = true;
}

bool NLCompositionEditor::TakeTrimModeGroup(std::unique_ptr<NLCompEditUndoList>& group) {
  auto* list = dynamic_cast<NLTrimUndoList*>(group.get());
  if (!list || !trimRun_) return false;
  TrimRun& run = *trimRun_;
  ++run.groups;
  for (int i = 0; i < list->CountTasks(); ++i)
    if (auto* task = dynamic_cast<NLCompositionUndoTask*>(list->GetTask(i)))
      if (NLSequence* row = task->GetRow())
        run.rowsAfter[{task->GetLocation().track, task->GetLocation().row}] = StateOf(*row);
  if (!pendingTrimList_) {
    pendingTrimList_ = std::move(group);
    savedMonitorEditState_ = monitor_ ? monitor_->TakeEditState() : nullptr;
    run.stateSetAside = true;
    return true;
  }
  list->SetTrimModeRun(run.lastMark = ++gNextTrimGroupMark);
  // The held-back group keeps the old values of everything the run
  // changes on its rows, since the groups in between do not stay.
  for (int i = 0; i < list->CountTasks(); ++i)
    if (auto* trim = dynamic_cast<NLTrimUndoTask*>(list->GetTask(i)))
      if (NLTrimUndoTask* first = FindTrimOnRow(*pendingTrimList_, KeyOf(*trim)))
        first->NoteLaterChanges(*trim);
  return false;
}

void NLCompositionEditor::RestoreMonitorEditState() {
  void* saved = savedMonitorEditState_;
  savedMonitorEditState_ = nullptr;
  if (!monitor_) return;
  void* current = monitor_->TakeEditState();
  monitor_->RestoreEditState(saved);
  // Last: the disposal may fail, and the saved state is back by then.
  if (current) monitor_->DisposeEditState(current);
}

void NLCompositionEditor::EndTrimMode() {
  std::shared_ptr<TrimRun> run = std::move(trimRun_);
  std::unique_ptr<NLCompEditUndoList> held = std::move(pendingTrimList_);
  trimModeActive_ = false;
  auto* first = dynamic_cast<NLTrimUndoList*>(held.get());
  if (first && run && !run->broken && run->RowsAsLeft(composition_)) {
    auto* last = undoSlot_ ? dynamic_cast<NLTrimUndoList*>(undoSlot_->GetCurrentTask()) : nullptr;
    if (run->lastMark == 0) {
      // The run's only trim: it is the undo step.
      PostTask(held.release());
    } else if (last && last->GetTrimModeRun() == run->lastMark && !last->IsUndone()) {
      // Pair the two groups' trims by row. Every row of the first must be
      // trimmed by the last; a row of the last that the first did not trim
      // must have been trimmed by the last only, or its older state is gone.
      std::vector<std::pair<NLTrimUndoTask*, NLTrimUndoTask*>> pairs;
      bool complete = true;
      for (int i = 0; i < first->CountTasks() && complete; ++i) {
        auto* early = dynamic_cast<NLTrimUndoTask*>(first->GetTask(i));
        NLTrimUndoTask* late = early ? FindTrimOnRow(*last, KeyOf(*early)) : nullptr;
        if (!late) complete = false;
        pairs.emplace_back(late, early);
      }
      for (int i = 0; i < last->CountTasks() && complete; ++i) {
        auto* late = dynamic_cast<NLTrimUndoTask*>(last->GetTask(i));
        if (!late) {
          complete = false;
        } else if (!FindTrimOnRow(*first, KeyOf(*late))) {
          auto joined = run->joinedAt.find(KeyOf(*late));
          complete = joined != run->joinedAt.end() && joined->second == run->groups;
        }
      }
      if (complete) {
        for (auto& [late, early] : pairs) late->TakeOverStateBefore(*early);
        int32_t outgoing = 0, incoming = 0;
        first->GetOffsetsAtBegin(&outgoing, &incoming);
        last->SetOffsetsAtBegin(outgoing, incoming);
        last->SetTimeAtBegin(first->GetTimeAtBegin());
      }
    }
  }
  held.reset();
  if (run && run->stateSetAside) RestoreMonitorEditState();
}
