#pragma once
// Following the mouse inside one view, and the payload of a drag between
// windows.
//
// CDragTask is the base of every drag that runs while a button is held in
// a view (trims, slips, key frames, audio scrubs): it holds the capture,
// coalesces mouse moves and scrolls the view sideways, paced by the
// document's idle notices, while the pointer is held beyond its left or
// right edge.
//
// CDragObjectList is what travels in a drag and drop between the program's
// windows. The data object carries a pointer-sized handle that the
// framework resolves only while the data source lives, so a drop never
// reads a truncated or stale address.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "app/base/DocumentNotices.h"
#include "app/toolkit/DragDocument.h"
#include "foundation/CBureaucrat.h"
#include "ui/DragDrop.h"
#include "ui/Timers.h"
#include "ui/UiTypes.h"

class NLNInputFilter;
class NLTrackLayout;
class NLComponent;

// ---- auto-scroll ----

// What an auto-scroll step needs of the view.
struct AutoScrollView {
  CRect client;       // the view's client rectangle
  CRect visibleDoc;   // the visible part of the document, in document coordinates
  int32_t docWidth = 0;
};

// The horizontal scroll of one auto-scroll step for a pointer at x: at
// most 100 pixels either way, shortened so that the view stops exactly at
// either end of the document; 0 while the pointer is over the view.
int32_t AutoScrollDelta(int32_t x, const AutoScrollView& view);

// Milliseconds at least between two auto-scroll steps.
constexpr uint32_t kAutoScrollIntervalMs = 30;
constexpr int32_t kAutoScrollMaxStep = 100;

// The view a drag task runs in (CLargeScrollView answers it).
class DragTaskView {
 public:
  virtual ~DragTaskView() = default;
  virtual AutoScrollView GetAutoScrollView() const = 0;
  // Scrolls by delta (document pixels), with scrolling on; false when
  // nothing moved.
  virtual bool ScrollViewBy(CSize delta) = 0;
  // The framework window, for capture, focus and repaints (null in tests).
  virtual CWnd* DragWindow() = 0;
};

class CDragTask : public CBureaucrat {
 public:
  // `idleSource`: the bureaucrat whose idle notices (kNoticeIdleTick) pace
  // auto-scroll, normally the current document (null: none). Stops the
  // document's monitor playback when it is one.
  CDragTask(DragTaskView* view, CPoint start, CBureaucrat* idleSource);
  // Releases the capture.
  ~CDragTask() override;
  CDragTask(const CDragTask&) = delete;
  CDragTask& operator=(const CDragTask&) = delete;

  void OnProviderChange(CCollaborator* provider, long reason, void* info) override;

  // Takes the capture and the focus, then tracks the start point.
  virtual long Begin();
  // Catches up with the newest queued move of the view, then tracks.
  virtual long MoveTo(CPoint point);
  // The button went up.
  virtual long Finish() { return 0; }
  // The derived task's work at `point`; `scrollDelta` is 0 after a move and
  // the sideways distance the view is about to scroll during auto-scroll.
  virtual long Track(int scrollDelta) = 0;

  // One auto-scroll decision at `nowMs` (the document's idle notice calls
  // it with the clock's time). True when the view scrolled.
  bool AutoScroll(uint32_t nowMs);

  CPoint GetPoint() const { return point_; }
  void SetAutoScroll(bool on) { autoScroll_ = on; }
  bool GetAutoScroll() const { return autoScroll_; }

 protected:
  DragTaskView* view_;          // not owned
  uint32_t lastScrollTick_ = 0;  // 0 until the first decision
  bool ticked_ = false;
  CPoint point_;
  bool autoScroll_ = true;
  // Idle passes keep coming while the pointer is still beyond the view.
  std::unique_ptr<ui::IdleTicket> idleTicket_;
};

// ---- drag payload ----

class CDragObject {
 public:
  virtual ~CDragObject() = default;
  virtual int32_t GetLength() const { return length_; }
  virtual bool HasVideo() const { return false; }
  virtual bool HasAudio() const { return false; }
  // 1 video, 2 audio; any other kind is false.
  virtual bool HasMediaKind(short kind) const;
  // Dropped on a track's media row.
  virtual bool IsTrackItem() const { return false; }
  // Dropped on an effect row.
  virtual bool IsFilterTrackItem() const { return false; }
  virtual bool IsTransition() const { return false; }
  // The existing timeline component the item carries, or null.
  virtual NLComponent* GetEffectComponent() const { return nullptr; }
  // The project's clip (media object) the item carries, or null.
  virtual NLComponent* GetMediaObject() const { return nullptr; }

 protected:
  int32_t length_ = 0;
};

// One track row a drop would cover.
struct SDropTrackInfo {
  int32_t track = 0;  // 1-based
  int32_t row = 0;    // 0 the media row, 1.. the effect rows
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};
using DropTrackInfoList = std::vector<SDropTrackInfo>;

// What the drop checks ask of the timeline's tracks.
class DropTrackQuery {
 public:
  virtual ~DropTrackQuery() = default;
  // Whether track n exists and takes drops.
  virtual bool TrackAcceptsDrop(int32_t track) const = 0;
  // 1 video, 2 audio.
  virtual short TrackMediaKind(int32_t track) const = 0;
  virtual int32_t TrackRowCount(int32_t track) const = 0;
};

// The tracks of a composition: every existing super track takes drops.
class CompositionDropTracks final : public DropTrackQuery {
 public:
  explicit CompositionDropTracks(NLNInputFilter* composition) : composition_(composition) {}
  bool TrackAcceptsDrop(int32_t track) const override;
  short TrackMediaKind(int32_t track) const override;
  int32_t TrackRowCount(int32_t track) const override;

 private:
  NLNInputFilter* composition_;
};

// Where a drop track's rectangle comes from (the timeline's track layout).
class DropRowGeometry {
 public:
  virtual ~DropRowGeometry() = default;
  virtual bool GetTrackRowRect(CRect* rect, int32_t track, int32_t row, int32_t start,
                               int32_t length) const = 0;
};

class CDragObjectList {
 public:
  // `tracks` answers the drop checks (null: every check refuses).
  explicit CDragObjectList(DragDocument* document = nullptr, const DropTrackQuery* tracks = nullptr);
  virtual ~CDragObjectList();
  CDragObjectList(const CDragObjectList&) = delete;
  CDragObjectList& operator=(const CDragObjectList&) = delete;

  // Takes the item over; adds its length and updates the flags.
  virtual void Add(CDragObject* item);
  long GetCount() const { return long(items_.size()); }
  // 1-based; null outside.
  CDragObject* GetAt(long n) const;

  DragDocument* GetDocument() const { return document_; }
  void SetTracks(const DropTrackQuery* tracks) { tracks_ = tracks; }
  int32_t GetTotalLength() const { return totalLength_; }
  bool HasVideo() const { return hasVideo_; }
  bool HasAudio() const { return hasAudio_; }
  bool HasTrackItems() const { return hasTrackItems_; }
  bool HasFilterTrackItems() const { return hasFilterTrackItems_; }
  bool AllTransitions() const { return allTransitions_; }
  bool HasComponentItems() const { return hasComponentItems_; }

  bool HasMediaKind(short kind) const;
  bool CanDropOnTrack(short kind) const { return hasTrackItems_ && HasMediaKind(kind); }
  bool CanDropOnFilterTrack(short kind) const { return hasFilterTrackItems_ && HasMediaKind(kind); }

  virtual bool CanDropInSequence() const { return false; }
  virtual bool IsFromSequence() const { return false; }
  // The drop keeps the start and covers the total length, which it answers.
  virtual int32_t GetDropSpan(long a, long b, int32_t start, int32_t* outStart,
                              int32_t* outLength) const;
  virtual bool CanDropOnTrackOf(int32_t track) const;
  virtual bool CanDropOnFilterTrackOf(int32_t track, int32_t row) const;
  virtual void BuildDropTrackInfos(int32_t track, int32_t row, int32_t time,
                                   const DropRowGeometry& layout, long spare,
                                   DropTrackInfoList* list) const;
  // 1: drop as it is.
  virtual long ChooseDropMode() { return 1; }
  virtual void Drop() {}

  // Appends the record for (track, row) covering `length` from `time`.
  static void AddDropTrackInfo(int32_t track, int32_t row, int32_t time,
                               const DropRowGeometry& layout, int32_t length,
                               DropTrackInfoList* list);

 private:
  std::vector<std::unique_ptr<CDragObject>> items_;
  DragDocument* document_;
  const DropTrackQuery* tracks_;
  int32_t totalLength_ = 0;
  bool hasVideo_ = false;
  bool hasAudio_ = false;
  bool hasTrackItems_ = false;
  bool hasFilterTrackItems_ = false;
  bool allTransitions_ = true;
  bool hasComponentItems_ = false;
};

// The converted payload of a media-objects drag: whatever list the window
// that starts the drag builds (the project window's media objects). Owned
// by the data source.
class CConvertedDragList {
 public:
  virtual ~CConvertedDragList() = default;
};

// Offers a drag list through the framework's drag and drop. The value of
// each format is a pointer-sized handle the framework answers only while
// this source lives.
class CCustomOleDataSource : public COleDataSource {
 public:
  // Takes the list over. With the media-objects format, `converted` (taken
  // over, may be null) is offered under the converted-objects format too.
  CCustomOleDataSource(CLIPFORMAT format, std::unique_ptr<CDragObjectList> list,
                       std::unique_ptr<CConvertedDragList> converted = nullptr);
  ~CCustomOleDataSource() override;

  CDragObjectList* GetDragList() const { return dragList_.get(); }
  CConvertedDragList* GetConvertedList() const { return convertedList_.get(); }
  CLIPFORMAT GetFormat() const { return format_; }

  // The value for a format: the list for the source's own format, the
  // converted list for the converted-objects format; 0 otherwise.
  uintptr_t RenderData(CLIPFORMAT format) const;

  // Used by every drop target: the value a data object carries for the
  // format, 0 when it has none or its source has gone.
  static uintptr_t GetDragData(const COleDataObject* data, CLIPFORMAT format);
  // The drag list behind a data object for `format`, or null.
  static CDragObjectList* GetDragList(const COleDataObject* data, CLIPFORMAT format);
  static CConvertedDragList* GetConvertedList(const COleDataObject* data);

 private:
  std::unique_ptr<CDragObjectList> dragList_;
  std::unique_ptr<CConvertedDragList> convertedList_;
  CLIPFORMAT format_;
};

// Decides when the drag begins and which buttons drop and cancel.
class CCustomOleDropSource : public COleDropSource {
 public:
  explicit CCustomOleDropSource(DragDocument* document = nullptr) : document_(document) {}

  // Answers whether the drag began (the pointer left `startRect`, screen
  // coordinates). When it began: the document's playback stops and a null
  // task empties the undo slot.
  bool OnBeginDrag(CWnd* wnd, const CRect& startRect);

  // The held button drops, the other one cancels.
  static void ChooseButtons(bool leftDown, bool rightDown, UINT* dropButton, UINT* cancelButton);

  bool DragStarted() const { return dragStarted_; }
  UINT DropButton() const { return dropButton_; }
  UINT CancelButton() const { return cancelButton_; }

 private:
  DragDocument* document_;
  bool dragStarted_ = false;
  UINT dropButton_ = 0;
  UINT cancelButton_ = 0;
};
