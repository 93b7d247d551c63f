/*
 * Drags the head or tail of a clip, together with its linked clips. The constructor fixes the
 * starting edge and how far it may travel, Begin makes one record per clip and starts the
 * monitor's preview, and Track moves only these records and the preview. The composition is edited
 * in Finish, which applies the total distance in one group. The begun_ and ended_ flags make calls
 * outside that order do nothing, and the destructor takes the display down if Finish hasn't.
 */
#include "sequencer/CTrimClipTask.h"

#include <algorithm>
#include <climits>

#include "editing/NLCompositionEditor.h"
#include "editing/NLSequencer.h"
#include "editing/NLSequencerTimeConverter.h"
#include "model/NLClip.h"
#include "model/NLComponent.h"
#include "model/NLLinkRegistry.h"
#include "model/ObjectFactory.h"
#include "sequencer/CEditGroupScope.h"
#include "ui/UiConstants.h"

namespace {
constexpr short kTrimGroup = 39;
constexpr short kPreviewTimeFlags = 3;
constexpr int32_t kMovieMode = 1;
}  // namespace

CTrimClipTask::CTrimClipTask(DragTaskView* view, CPoint start, NLComponent* clip, int32_t side,
                             NLSequencer* sequencer, const NLSequencerTimeConverter* converter,
                             TrimPreviewHost* monitor, CBureaucrat* idleSource)
    : CTrackListDragTask(view, start, sequencer, converter, idleSource),
      clip_(clip),
      source_(GetSourceClip(clip)),
      side_(side),
      monitor_(monitor),
      ripple_(!IsKeyHeld(VK_SHIFT)),
      linked_(!IsKeyHeld(VK_CONTROL)) {
  int32_t start0 = 0, end0 = 0, effStart = 0, effEnd = 0;
  clip_->GetExtentInSequence(&start0, &end0);
  clip_->GetEffectiveExtent(&effStart, &effEnd);
  int32_t pressX = DocumentX(0);
  int32_t preview = 0;
  if (side_ == kTail) {
    initialEdit_ = end0;
    // The distance from the edge to the press keeps the edge from jumping to the pointer: pressed
    // at pixel 205 with the edge at 200, it is 5, and Track subtracts it.
    grab_ = pressX - converter_->TimeToPixel(end0);
    preview = effEnd;
  } else {
    initialEdit_ = start0;
    grab_ = pressX - converter_->TimeToPixel(start0);
    // The time just before the clip's head. For a clip starting at 0 this is -1, which the preview
    // >= 0 test below leaves out.
    preview = effStart - 1;
  }
  // No limit from the composition means any distance (the editor still
  // clamps what it is asked); kept in 64 bits so that none overflows.
  int32_t a = INT32_MAX, b = INT32_MAX, c = INT32_MAX, d = INT32_MAX;
  NLLinkRegistry* registry = sequencer_->GetLinkRegistry();
  NLCompositionEditor* editor = sequencer_->GetEditor();
  if (registry != nullptr && editor != nullptr) {
    if (side_ == kTail)
      ComputeLinkedTrimLimitsAtTail(*registry, editor->GetTrackLookup(), clip_, &a, &b, &c, &d,
                                    linked_);
    else
      ComputeLinkedTrimLimitsAtHead(*registry, editor->GetTrackLookup(), clip_, &a, &b, &c, &d,
                                    linked_);
  }
  // The limits are distances to either side of the edge, turned here into absolute times. With the
  // edge at 100, a of 30 and b of 50, a ripple trim may reach 70 to 150; c and d do the same for a
  // trim without ripple.
  rippleLo_ = int64_t(initialEdit_) - a;
  rippleHi_ = int64_t(initialEdit_) + b;
  plainLo_ = int64_t(initialEdit_) - c;
  plainHi_ = int64_t(initialEdit_) + d;
  if (preview >= 0 && monitor_ != nullptr && monitor_->GetMonitorMode() == kMovieMode)
    sequencer_->SetCurrentTime(preview, kPreviewTimeFlags);
}

CTrimClipTask::~CTrimClipTask() {
  if (begun_ && !ended_) {
    // The source range is put back while the preview is still open, since EndDisplay closes it.
    if (monitor_ != nullptr) monitor_->RestoreSourceRange(initialIn_, initialOut_);
    EndDisplay();
  }
}

long CTrimClipTask::Begin() {
  records_.clear();
  auto add = [&](NLComponent* c, int32_t track, int32_t row) {
    STrimInfo r{c, track, row};
    int32_t s = 0, e = 0;
    c->GetExtentInSequence(&s, &e);
    r.left = converter_->TimeToPixel(s);
    r.right = converter_->TimeToPixel(e);
    // Holds the edge being dragged, tail or head, and is what Track moves.
    r.editTime = side_ == kTail ? e : s;
    if (c == clip_) clicked_ = records_.size();
    records_.push_back(r);
  };
  NLLinkRegistry* registry = sequencer_->GetLinkRegistry();
  if (linked_ && registry != nullptr) {
    NLLinkIterator links(*registry, clip_, false);
    NLComponent* c = nullptr;
    int32_t track = 0, row = 0;
    while (links.Next(&c, &track, &row)) add(c, track, row);
  }
  bool hasClip = std::any_of(records_.begin(), records_.end(),
                             [&](const STrimInfo& r) { return r.component == clip_; });
  // The link iterator may not deliver the clicked clip, and it isn't used when linking is off.
  // Adding the clip here makes sure clicked_ points at a real record.
  if (!hasClip) add(clip_, clip_->GetTrackIndex(), clip_->GetEnclosingFilterTrackIndex());
  if (source_ != nullptr) {
    initialIn_ = in_ = source_->GetStart();
    initialOut_ = out_ = source_->GetStart() + source_->GetLengthCount();
  }
  if (monitor_ != nullptr) {
    monitor_->ShowSourceClip(source_ != nullptr ? source_->GetMediaObject() : nullptr);
    monitor_->BeginTrimPreview(in_, out_, side_ == kTail ? out_ : in_);
  }
  begun_ = true;
  return CDragTask::Begin();
}

long CTrimClipTask::Track(int scrollDelta) {
  if (!begun_ || ended_) return 0;
  CRect r = VisibleDocument(scrollDelta);
  int32_t x = std::min(DocumentX(scrollDelta) - grab_,
                       int32_t(r.right) - NLSequencerTimeConverter::kLeftMargin);
  int64_t t = 0;
  // If a ripple trim can't go below time 0, the pointer is held inside the left margin. Otherwise
  // the edge may pass 0, and the signed conversion keeps such times negative.
  if (rippleLo_ >= 0) {
    x = std::max(x, int32_t(r.left) + NLSequencerTimeConverter::kLeftMargin);
    t = converter_->PixelToTime(x);
  } else {
    t = converter_->PixelToTimeSigned(x);
  }
  // Shift is read again on each move, so the user can switch ripple during the drag, and Finish
  // uses the last state. linked_ stays as it was at the press, because the records depend on it.
  ripple_ = !IsKeyHeld(VK_SHIFT);
  int64_t lo = ripple_ ? rippleLo_ : plainLo_;
  int64_t hi = ripple_ ? rippleHi_ : plainHi_;
  t = std::max(t, lo);
  t = std::min(t, hi);
  auto time = int32_t(t);
  // A step from the previous position, not from the start, and added to each record alike. From
  // 100, moves to 110 and then 107 give 10 and -3, which leaves editTime 7 past the start.
  int32_t d = time - Clicked().editTime;
  // The first call goes through even without movement, so that the notice and the preview are sent
  // once at the start.
  if (d == 0 && !first_) return 0;
  for (size_t i = 0; i < records_.size(); ++i) {
    STrimInfo& rec = records_[i];
    rec.editTime += d;
    (side_ == kTail ? rec.right : rec.left) = converter_->TimeToPixel(std::max(rec.editTime, 0));
    bool negative = rec.editTime < 0;
    // A record that has just returned to 0 or later gets one more call, with 0, to clear the time
    // shown. At -5 the monitor receives 5.
    if (monitor_ != nullptr && (negative || rec.negativeShown))
      monitor_->ShowNegativeTime(i, rec.track, rec.row, negative ? -rec.editTime : 0);
    rec.negativeShown = negative;
  }
  if (CWnd* wnd = view_ != nullptr ? view_->DragWindow() : nullptr) wnd->Invalidate();
  first_ = false;
  DragTimeNotice notice{time};
  Notify(kNoticeDragTime, &notice);
  if (side_ == kTail)
    out_ += d;
  else
    in_ += d;
  if (monitor_ != nullptr) monitor_->UpdateTrimPreview(in_, out_, side_ == kTail ? out_ : in_);
  return 0;
}

void CTrimClipTask::EndDisplay() {
  // Set before the redraw is requested, so GetEditedSpan no longer reports the dragged spans when
  // the window paints.
  ended_ = true;
  if (monitor_ != nullptr) {
    monitor_->EndTrimPreview();
    for (size_t i = 0; i < records_.size(); ++i)
      if (records_[i].negativeShown) {
        monitor_->ShowNegativeTime(i, records_[i].track, records_[i].row, 0);
        records_[i].negativeShown = false;
      }
  }
  if (CWnd* wnd = view_ != nullptr ? view_->DragWindow() : nullptr) wnd->Invalidate();
  Notify(kNoticeDragEnded, nullptr);
}

long CTrimClipTask::Finish() {
  if (!begun_ || ended_) return 0;
  EndDisplay();
  int32_t d = Clicked().editTime - initialEdit_;
  if (d == 0) return 0;
  NLCompositionEditor* editor = sequencer_->GetEditor();
  if (editor == nullptr) return 0;
  // The references are taken before any edit moves the clips.
  struct Edit {
    int32_t track, reference;
  };
  std::vector<Edit> edits;
  for (const STrimInfo& rec : records_) {
    int32_t s = 0, e = 0;
    rec.component->GetEffectiveExtent(&s, &e);
    edits.push_back({rec.track, side_ == kTail ? e : s});
  }
  {
    CEditGroupScope group(editor, kTrimGroup);
    // Only the timeline's clips change: the trims below move their in and
    // out points. The bin's media object (what the source monitor showed)
    // keeps its own.
    for (const Edit& e : edits) {
      // Set afresh for each clip: the editor receives pointers to these values, so a change it
      // made for one clip can't carry over to the next.
      int32_t tail = side_ == kTail ? d : 0;
      int32_t head = side_ == kTail ? 0 : d;
      if (ripple_)
        editor->RippleTrim(e.track, e.reference, &tail, &head);
      else
        editor->TrimNoRipple(e.track, e.reference, &tail, &head);
    }
  }
  if (side_ == kTail && monitor_ != nullptr && monitor_->GetMonitorMode() == kMovieMode)
    sequencer_->SetCurrentTime(Clicked().editTime, kPreviewTimeFlags);
  return 1;
}

bool CTrimClipTask::GetEditedSpan(int32_t track, int32_t row, int32_t* left, int32_t* right) const {
  if (!begun_ || ended_) return false;
  for (const STrimInfo& r : records_) {
    if (r.track == track && r.row == row) {
      *left = r.left;
      *right = r.right;
      return true;
    }
  }
  return false;
}
