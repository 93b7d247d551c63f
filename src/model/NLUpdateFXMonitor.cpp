/*
 * Gives the monitor an effect frame matching its picture when constructed, and reaches that frame
 * and the effect view through Monitors() on each call.
 */
#include "model/NLUpdateFXMonitor.h"

#include "model/ModelServices.h"

NLUpdateFXMonitor::NLUpdateFXMonitor() {
  NLMonitorServices& monitor = Monitors();
  if (!monitor.HasMonitor()) return;
  int16_t rect[4];
  monitor.GetMonitorRect(rect);
  int16_t width = int16_t(rect[2] - rect[0]), height = int16_t(rect[3] - rect[1]);
  int16_t w = 0, h = 0;
  // A frame already of this size is kept; otherwise the old one is cleared before the new one is
  // made.
  if (monitor.GetFXFrameSize(&w, &h) && w == width && h == height) return;
  monitor.ClearFXFrame();
  monitor.NewFXFrame(width, height);
}

void* NLUpdateFXMonitor::GetFrame() const {
  return Monitors().HasMonitor() ? Monitors().GetFXFrame() : nullptr;
}

void NLUpdateFXMonitor::Show() {
  NLMonitorServices& monitor = Monitors();
  monitor.RefreshIfChanged();
  monitor.SetEffectMode();
  monitor.RefreshFXMonitor();
}
