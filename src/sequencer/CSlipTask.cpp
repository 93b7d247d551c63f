/*
 * Runs the drag that slips or slides a clip, and commits it as one edit on release. The
 * constructor works out how far the clip may move each way; Begin collects the clips to draw and
 * switches the monitor to the slip display. Track turns the pointer's distance into a clamped
 * frame offset and only refreshes pictures and outlines. The sequence stays untouched until Finish
 * hands the final offset to the composition editor. The flags begun_ and ended_ make sure the
 * monitor's mode is given back once, whether the drag finishes or is dropped.
 */
#include "sequencer/CSlipTask.h"

#include <algorithm>

#include "editing/NLCompositionEditor.h"
#include "foundation/AppStrings.h"
#include "editing/NLSequencer.h"
#include "editing/NLSequencerTimeConverter.h"
#include "model/NLComponent.h"
#include "model/NLClip.h"
#include "model/NLLinkRegistry.h"
#include "model/NLNInputFilter.h"
#include "model/NLSequence.h"
#include "model/ObjectFactory.h"
#include "sequencer/SequencerPanes.h"
#include "ui/UiConstants.h"

namespace {
// The captions: the tracks the linked clips are on (one, two to nine, ten
// or more), and the line beside the offset.
constexpr long kSlipCaptionIds[] = {21022, 21023, 21028, 21026};
constexpr long kSlideCaptionIds[] = {21024, 21025, 21029, 21027};

// A picture of `component`'s source clip at `frame` with marks in .. out.
SSlipPicture PictureOf(NLComponent* component, bool firstFrame, int32_t headShift, int32_t tailShift) {
  SSlipPicture p;
  NLSourceClip* source = component != nullptr ? GetSourceClip(component) : nullptr;
  if (source == nullptr) return p;
  p.clip = source;
  // The shifts move the used range only for display. With start 10, length 50 and both shifts 5,
  // the range is 15 to 65, so the last picture shows frame 64.
  p.in = source->GetStart() + headShift;
  p.out = source->GetStart() + source->GetLengthCount() + tailShift;
  p.frame = firstFrame ? p.in : p.out - 1;
  return p;
}
}  // namespace

SlipPictures SlipPicturesFor(NLComponent* clip, bool slide, int32_t offset) {
  NLComponent* before = nullptr;
  NLComponent* after = nullptr;
  // Neighbours are found only when the clip's direct owner is a sequence; otherwise both stay null
  // and pictures 0 and 3 come out empty.
  if (auto* row = clip != nullptr ? dynamic_cast<NLSequence*>(clip->GetOwner()) : nullptr) {
    // Positions count from 1, so the first component has nothing before it and the last, at
    // CountComponents(), nothing after.
    const int32_t n = row->IndexOfComponent(clip);
    if (n > 1) before = row->GetNthComponent(n - 1);
    if (n >= 1 && n < row->CountComponents()) after = row->GetNthComponent(n + 1);
  }
  // Only one of the two is ever nonzero. A slide of 5 moves the out point of the clip before and
  // the in point of the clip after 5 frames later, and leaves the clip's own range alone.
  const int32_t slip = slide ? 0 : offset, follow = slide ? offset : 0;
  SlipPictures p{PictureOf(before, false, 0, follow), PictureOf(clip, true, slip, slip),
                 PictureOf(clip, false, slip, slip), PictureOf(after, true, follow, 0)};
  // Each slider marks the edge its picture shows.
  for (int i = 0; i < 4; ++i) {
    p[i].firstIndicator = i == 1 || i == 3;
    p[i].secondIndicator = i == 0 || i == 2;
  }
  return p;
}

int32_t PixelDistanceToTime(const NLSequencerTimeConverter& converter, int32_t d) {
  constexpr int32_t m = NLSequencerTimeConverter::kLeftMargin;
  // The left margin is added because the converter takes pixel positions, not distances. A
  // distance of -12 gives the exact negative of the time for 12.
  return d >= 0 ? converter.PixelToTime(d + m) : -converter.PixelToTime(m - d);
}

CSlipTask::CSlipTask(DragTaskView* view, CPoint start, NLComponent* clip, NLSequencer* sequencer,
                     const NLSequencerTimeConverter* converter, SlipDisplayHost* monitor,
                     CBureaucrat* idleSource)
    : CSlipTask(view, start, clip, sequencer, converter, monitor, idleSource, false) {}

CSlipTask::CSlipTask(DragTaskView* view, CPoint start, NLComponent* clip, NLSequencer* sequencer,
                     const NLSequencerTimeConverter* converter, SlipDisplayHost* monitor,
                     CBureaucrat* idleSource, bool slide)
    : CTrackListDragTask(view, start, sequencer, converter, idleSource),
      clip_(clip),
      monitor_(monitor),
      slide_(slide),
      linked_(!IsKeyHeld(VK_CONTROL)) {
  // Must be read before Begin changes the mode, since EndDisplay restores this value.
  if (monitor_ != nullptr) savedMode_ = monitor_->GetMonitorMode();
  pressX_ = DocumentX(0);
  earlier_ = later_ = 0;
  NLLinkRegistry* registry = sequencer_->GetLinkRegistry();
  NLCompositionEditor* editor = sequencer_->GetEditor();
  if (registry != nullptr && editor != nullptr) {
    if (slide_)
      ComputeLinkedSlideLimits(*registry, editor->GetTrackLookup(), clip_, &earlier_, &later_,
                               linked_);
    else
      ComputeLinkedSlipLimits(*registry, editor->GetTrackLookup(), clip_, &earlier_, &later_,
                              linked_);
  }
  // Both limits are distances, not signed positions. Keeping them at 0 or above gives the clamp in
  // Track a valid range that contains 0; without a registry or editor both are 0 and the drag
  // cannot move.
  earlier_ = std::max(earlier_, 0);
  later_ = std::max(later_, 0);
  int32_t end = 0;
  clip_->GetEffectiveExtent(&initialStart_, &end);
}

CSlipTask::~CSlipTask() {
  // Covers a drag destroyed without Finish: the display is restored and no edit is made.
  if (begun_ && !ended_) EndDisplay();
}

long CSlipTask::Begin() {
  records_.clear();
  NLLinkRegistry* registry = sequencer_->GetLinkRegistry();
  if (linked_ && registry != nullptr) {
    NLLinkIterator links(*registry, clip_, false);
    NLComponent* c = nullptr;
    int32_t track = 0, row = 0;
    while (links.Next(&c, &track, &row)) records_.push_back({c, track, row});
  }
  // Reached when Ctrl was held, there is no registry, or the iterator yielded nothing, so there is
  // at least one record to draw.
  if (records_.empty())
    records_.push_back({clip_, clip_->GetTrackIndex(), clip_->GetEnclosingFilterTrackIndex()});
  PlaceRecords();
  pictures_ = SlipPicturesFor(clip_, slide_, 0);
  if (monitor_ != nullptr) {
    monitor_->SetMonitorMode(kSlipDisplayMode);
    const long* ids = slide_ ? kSlideCaptionIds : kSlipCaptionIds;
    std::string caption;
    NLLinkRegistry* registry = sequencer_->GetLinkRegistry();
    if (linked_ && registry != nullptr && sequencer_->GetComposition() != nullptr)
      caption = seq::LinkPrompt(*registry, clip_, *sequencer_->GetComposition(),
                           [](long id) { return LoadAppString(id); }, ids[0], ids[1], ids[2]);
    monitor_->LoadSlipPictures(pictures_, caption, ids[3]);
  }
  begun_ = true;
  return CDragTask::Begin();
}

void CSlipTask::PlaceRecords() {
  // The extents still come from the unedited sequence, so a slide adds the offset here: a clip at
  // 100 to 150 slid by 10 is drawn at 110 to 160. A slip keeps its place.
  int32_t shift = slide_ ? offset_ : 0;
  for (SSlipInfo& r : records_) {
    int32_t start = 0, end = 0;
    r.component->GetEffectiveExtent(&start, &end);
    r.left = converter_->TimeToPixel(start + shift);
    r.right = converter_->TimeToPixel(end + shift);
  }
  if (CWnd* wnd = view_ != nullptr ? view_->DragWindow() : nullptr) wnd->Invalidate();
}

long CSlipTask::Track(int scrollDelta) {
  // A slip keeps the clip where it is, so the view's scroll moves nothing.
  int32_t d = DocumentX(slide_ ? scrollDelta : 0) - pressX_;
  // With limits of 5 earlier and 20 later, a pull of 30 frames gives 20 and one of -8 gives -5.
  int32_t offset = std::clamp(PixelDistanceToTime(*converter_, d), -earlier_, later_);
  // Pointer moves within the same frame stop here, which spares the monitor and the window
  // needless repaints.
  if (offset == offset_) return 0;
  offset_ = offset;
  pictures_ = SlipPicturesFor(clip_, slide_, offset_);
  if (monitor_ != nullptr) {
    if (slide_)
      monitor_->ShowSlipFrames(3, pictures_[3], 0, pictures_[0], offset_);
    else
      monitor_->ShowSlipFrames(1, pictures_[1], 2, pictures_[2], offset_);
  }
  if (slide_) {
    PlaceRecords();
    int32_t t = initialStart_ + offset_;
    DragTimeNotice notice{t};
    Notify(kNoticeDragTime, &notice);
  }
  return 0;
}

void CSlipTask::EndDisplay() {
  ended_ = true;
  if (CWnd* wnd = view_ != nullptr ? view_->DragWindow() : nullptr) wnd->Invalidate();
  if (monitor_ != nullptr) monitor_->SetMonitorMode(savedMode_);
  if (slide_) Notify(kNoticeDragEnded, nullptr);
}

long CSlipTask::Finish() {
  if (!begun_ || ended_) return 0;
  // The display ends before the edit, even for an offset of 0, so the monitor is back in its
  // former mode when the editor changes the sequence.
  EndDisplay();
  if (offset_ == 0) return 0;
  NLCompositionEditor* editor = sequencer_->GetEditor();
  if (editor == nullptr) return 0;
  // Each is one undo step of its own: the editor posts a null task first
  // and closes its group itself. The slide goes to the clip that was
  // pressed, whose limits bounded the offset (the records' order is the
  // link registry's).
  if (slide_)
    editor->Slide(clip_, offset_, linked_);
  else
    editor->Slip(clip_, offset_, linked_);
  return 1;
}

bool CSlipTask::GetEditedSpan(int32_t track, int32_t row, int32_t* left, int32_t* right) const {
  // Outside a running drag there is no span, and the outputs are left unset whenever the answer is
  // false.
  if (!begun_ || ended_) return false;
  for (const SSlipInfo& r : records_) {
    if (r.track == track && r.row == row) {
      *left = r.left;
      *right = r.right;
      return true;
    }
  }
  return false;
}
