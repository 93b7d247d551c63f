#pragma once
// Makes sure the document's monitor has a 32-bit effect frame of its
// picture's size for one preview or one settings dialog, and shows the
// monitor's effect view when asked. The frame belongs to the monitor.
class NLUpdateFXMonitor {
 public:
  NLUpdateFXMonitor();
  virtual ~NLUpdateFXMonitor() = default;
  // The monitor's effect frame; null without a monitor.
  void* GetFrame() const;
  void Show();
};
