#pragma once
// The track list as a drop target: timeline components dragged within or
// between timelines, and effects from the effects window. While the drag
// moves it works out where the drop would land (snapped to edit points)
// and which rows it would cover; the drop places everything as one undo
// step, in the mode the keys or the right button's menu chose. Only
// formats registered by this run of the program are read, so a drag from
// another process never hands over an address.
#include <cstdint>
#include <string>

#include "app/toolkit/DragTask.h"
#include "editing/NLTrackLayout.h"
#include "sequencer/DropModes.h"
#include "ui/DragDrop.h"

class NLCompositionEditor;
class NLSequencer;
class NLSequencerTimeConverter;
class CDragSequencerObjectList;
class CDragMediaObjectList;

// Media objects from the project window placed one after the other from
// `time` on the track (mode 1 insert, 2 overwrite; `onlyTarget`: only the
// tracks under the drop take them) as one undo step; answers where the
// last one ends.
int32_t DropMediaObjects(NLCompositionEditor* editor, const CDragMediaObjectList& list,
                         int32_t track, int32_t time, int16_t mode, bool onlyTarget);

// What the drop target asks of the track list view.
class DropTargetView {
 public:
  virtual ~DropTargetView() = default;
  virtual CPoint ClientToDocument(CPoint client) const { return client; }
  virtual int32_t DocumentWidth() const = 0;
  // The drop marks changed (redraw them).
  virtual void InvalidateDropMarks() {}
  // The right button's drop menu; the command chosen, 0 when cancelled.
  virtual long PopupDropMenu(long menu, long defaultItem, CPoint client) { return 0; }
  // Tells the user why nothing was dropped (a box).
  virtual void TellDropRefused(const std::string& text) {}
};

class CTrackOleDropTarget : public COleDropTarget, private DropRowGeometry {
 public:
  CTrackOleDropTarget(NLSequencer* sequencer, const NLTrackLayout* layout,
                      const NLSequencerTimeConverter* converter, DropTargetView* view);

  DROPEFFECT OnDragEnter(CWnd* wnd, COleDataObject* data, DWORD keyState, CPoint point) override;
  DROPEFFECT OnDragOver(CWnd* wnd, COleDataObject* data, DWORD keyState, CPoint point) override;
  void OnDragLeave(CWnd* wnd) override;
  bool OnDrop(CWnd* wnd, COleDataObject* data, DROPEFFECT effect, CPoint point) override;
  // A title or filter let go where it cannot go: the user is told why and
  // where it can.
  void OnDropRefused(CWnd* wnd, COleDataObject* data, CPoint point) override;

  // The view starts dragging its selection: the pointer's document x plus
  // the offset is the x of the dragged span's start.
  void SetGrabOffset(int32_t time, CPoint documentPoint);
  // The dropped span on (track, row) while a drop is being planned.
  bool GetDropExtent(int32_t track, int32_t row, int32_t* left, int32_t* right) const;
  const DropTrackInfoList& GetDropInfos() const { return infos_; }
  int32_t GetLastDropTime() const { return lastTime_; }
  bool DropSucceeded() const { return dropSucceeded_; }

 private:
  // The right-button menu for clips of a bin pointed at the track.
  SMediaDropMenu MediaDropMenuAt(const CDragObjectList& list, int32_t track, const SMediaDrop& keys) const;
  bool GetTrackRowRect(CRect* rect, int32_t track, int32_t row, int32_t start,
                       int32_t length) const override;
  void HideMarks();

  NLSequencer* sequencer_;
  const NLTrackLayout* layout_;
  const NLSequencerTimeConverter* converter_;
  DropTargetView* view_;
  CompositionDropTracks tracks_;
  CDragObjectList* list_ = nullptr;  // the drag source's
  CLIPFORMAT format_ = 0;
  DropTrackInfoList infos_;
  bool infosValid_ = false;
  int32_t lastTrack_ = -1;
  int32_t lastRow_ = -1;
  int32_t lastTime_ = -1;
  int32_t refusedTrack_ = -1;  // where the drag was last refused
  int32_t refusedRow_ = -1;
  int32_t effectLength_ = 0;
  int32_t grabOffset_ = 0;
  bool rightButton_ = false;
  bool dropSucceeded_ = false;
};
