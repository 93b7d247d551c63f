/*
 * Takes presses and cursor requests only while the monitor mode passed in is 2, and refuses them
 * at once in other modes. The layout turns a point into the time of the edit under it; the
 * sequencer holds the trim points, so nothing is remembered here between presses.
 */
#include "sequencer/CTrimHandler.h"

#include "editing/NLSequencer.h"
#include "sequencer/CTrackListDragTask.h"
#include "ui/UiConstants.h"

bool CTrimHandler::WantsCursor(NLPoint point, int32_t monitorMode) const {
  int32_t time = -1;
  return monitorMode == kTrimMonitorMode && layout_->HitTestComponentBoundary(point, &time);
}

bool CTrimHandler::OnMouseDown(NLPoint point, int32_t track, int32_t row, int32_t monitorMode) {
  if (monitorMode != kTrimMonitorMode) return false;
  int32_t time = -1;
  if (!layout_->HitTestComponentBoundary(point, &time)) return false;
  if (!IsKeyHeld(VK_SHIFT) && !IsKeyHeld(VK_CONTROL)) {
    sequencer_->SelectOnlyTrimPoint(track, row, time);
    return true;
  }
  // A point held at another time is not removed: with the row's point at 100, Ctrl on 100 takes it
  // away, while Ctrl on 250 passes 250 to AddTrimPoint.
  int32_t held = -1;
  if (sequencer_->FindTrimPoint(track, row, &held) && held == time)
    sequencer_->RemoveTrimPoint(track, row);
  else
    sequencer_->AddTrimPoint(track, row, time);
  return true;
}

bool CTrimHandler::GetTrimMarkRect(int32_t track, int32_t time, NLRect* rect) const {
  NLRect row;
  if (!layout_->GetTrackRowRect(&row, track, 0, time, 0)) return false;
  // A row from 40 to 60 has its middle at 50, so the mark runs from 42 to 59.
  int middle = (row.bottom - row.top) / 2 + row.top;
  *rect = NLRect{row.left - 6, middle - 8, row.left + 6, middle + 9};
  return true;
}
