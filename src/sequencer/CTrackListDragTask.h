#pragma once
// The base of the drag tasks over the track area: the sequencer and the
// track list's time converter, the span the track list draws a dragged
// object at, and the pointer in document coordinates.
#include <cstdint>

#include "app/toolkit/DragTask.h"
#include "model/SequencerNotices.h"

class NLSequencer;
class NLSequencerTimeConverter;

class CTrackListDragTask : public CDragTask {
 public:
  CTrackListDragTask(DragTaskView* view, CPoint start, NLSequencer* sequencer,
                     const NLSequencerTimeConverter* converter, CBureaucrat* idleSource);

  // The pixels [left, right) a dragged object covers on (track, row); false
  // when the task draws nothing there.
  virtual bool GetEditedSpan(int32_t track, int32_t row, int32_t* left, int32_t* right) const {
    return false;
  }

 protected:
  // The pointer's x in document coordinates, moved by the coming scroll.
  int32_t DocumentX(int scrollDelta) const;
  // The pointer's y in document coordinates.
  int32_t DocumentY() const;
  // The visible part of the document moved by the coming scroll.
  CRect VisibleDocument(int scrollDelta) const;
  // x clamped to 6 pixels inside the visible document.
  int32_t ClampToVisible(int32_t x, int scrollDelta) const;
  // Tells the sequencer's dependents; the info must be the notice's payload.
  template <class P>
  void Notify(NoticeName<P> reason, std::type_identity_t<P*> info) {
    NotifySequencer(reason, NoticeInfoPointer<P>(info));
  }
  void NotifySequencer(long reason, void* info);

  NLSequencer* sequencer_;
  const NLSequencerTimeConverter* converter_;
};

// Whether a key is held now, through the program's keyboard state.
bool IsKeyHeld(UINT vk);
