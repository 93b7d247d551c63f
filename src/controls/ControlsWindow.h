#pragma once
// The controls window: a tool window with one tab per page of the shown
// effect. Its widgets are made from the page list's records and turn their
// events into the list's calls (a slider's moves and release, a typed
// number on Enter or when focus leaves, a check, a choice); the list moves
// their values back when the effect's value changes.
#include <QWidget>

#include <functional>
#include <optional>

#include "controls/PickerLogic.h"
#include "controls/Swatches.h"

class QTabWidget;

namespace controls {

class FilterPageList;

class ControlsWindow final : public QWidget {
 public:
  explicit ControlsWindow(QWidget* parent = nullptr);
  // Shows the list's pages with that 1-based page active; null clears.
  void ShowPages(FilterPageList* list, int page);
  FilterPageList* Shown() const { return list_; }
  // Moves every widget to its record's value.
  void Refresh();
  // Every number edit commits its typed text (the window is left).
  void CommitTyped();

 private:
  QWidget* MakePage(size_t index);
  QTabWidget* tabs_;
  FilterPageList* list_ = nullptr;
};

}  // namespace controls
