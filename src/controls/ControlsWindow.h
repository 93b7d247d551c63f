#pragma once
// The controls window: a tool window with one tab per page of the shown
// effect. Its widgets are made from the page list's records and turn their
// events into the list's calls (a slider's moves and release, a typed
// number or readout value on Enter or when focus leaves, a check, a choice);
// the list moves their values back when the effect's value changes.
#include <QWidget>

#include <functional>
#include <optional>
#include <string>

#include "controls/PickerLogic.h"
#include "controls/Swatches.h"

class QPushButton;
class QTabWidget;

namespace controls {

class FilterPageList;
class CAudioControlsPageList;

// Where the window's command keys go (a command id for the main frame).
// The program's default sends it to the main frame; tests set their own.
using ControlsCommandSink = std::function<void(unsigned command)>;
void SetControlsCommandSink(ControlsCommandSink sink);

class ControlsWindow final : public QWidget {
 public:
  explicit ControlsWindow(QWidget* parent = nullptr);
  ~ControlsWindow() override;
  // Shows the list's pages with that 1-based page active; null clears.
  void ShowPages(FilterPageList* list, int page);
  FilterPageList* Shown() const { return list_; }
  // Shows the audio page of the current audio track (null clears).
  void ShowAudioPage(CAudioControlsPageList* list);
  CAudioControlsPageList* ShownAudio() const { return audio_; }
  // Moves every widget to its record's value.
  void Refresh();
  // Every number edit commits its typed text (the window is left).
  void CommitTyped();
  // What the window says while it shows no pages.
  void SetHint(const std::string& text);
  std::string Hint() const;

 protected:
  // Keys of the window and its widgets: Enter commits every widget, the
  // keypad's point goes to a text widget, other keys are tried against
  // the window's accelerator tables (the main frame's, the window's edit
  // keys, then kAccelFrames with a document
  // when the focused widget does not take the key itself).
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool HandleKey(QWidget* focused, class QKeyEvent* key);
  // The typing rules of a number edit or typable readout; null for others.
  const NumberEditLogic* NumberLogicOf(QWidget* w) const;
  QWidget* MakePage(size_t index);
  // Empties the tab strip; the audio page goes back to its list.
  void ClearPages();
  // The tabs while there are pages, else the hint.
  void ShowTabsOrHint();
  QTabWidget* tabs_;
  class QLabel* hint_;
  QPushButton* reset_;
  FilterPageList* list_ = nullptr;
  CAudioControlsPageList* audio_ = nullptr;
};

}  // namespace controls
