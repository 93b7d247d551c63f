#pragma once
// The common base of the program's child frames (project, sequencer and
// monitor windows, tool windows): the frame's placement kept in the
// preferences under its own preference id, keyboard shortcuts from the two
// tables every frame shares plus an optional table of its own (keys a
// control takes for itself stay with it), and every command routed through
// the current project's pre-step.
//
// The placement text and the order in which the tables are tried are plain
// functions, so they are checked without windows.
#include <cstdint>
#include <string>

#include "foundation/CBureaucrat.h"
#include "ui/CFrameWnd.h"

// The shared accelerator tables.
constexpr UINT kAccelFrames = 513;
constexpr UINT kAccelFramesMore = 518;
// Told to the dependents when the frame's window goes.
inline constexpr NoticeName<void> kNoticeWindowGone{8900};

// A saved placement: show command, normal rectangle in the workspace,
// whether the frame was open.
struct SavedPlacement {
  UINT showCmd = 1;
  CRect rect;
  bool open = true;
};
// "%u,%d,%d,%d,%d,%u"; false unless all six values are there.
bool ParsePlacement(const std::string& text, SavedPlacement* out);
std::string FormatPlacement(const SavedPlacement& placement);
// A rectangle of which less than `margin` pixels would stay inside the area
// is moved back to 0 on that axis.
CRect EnsureRectVisible(const CRect& rect, const CRect& area, int margin = 30);

// Which tables a key message is offered to, in order.
struct KeyPlan {
  bool ownTable = false;
  bool sharedTable = false;      // kAccelFrames
  bool moreSharedTable = false;  // kAccelFramesMore
};
struct KeyFacts {
  bool controlWantsKey = false;  // the focused control takes the key itself
  bool enter = false;
  bool extended = false;  // the keypad's Enter
  bool systemF10 = false;
  bool hasDocument = false;
  int monitorMode = 0;
};
KeyPlan PlanKeyTranslation(const KeyFacts& facts);

class CCustomChildWnd : public CMDIChildWnd, public CBureaucrat {
 public:
  CCustomChildWnd();
  ~CCustomChildWnd() override;

  // 0: the placement is neither saved nor restored.
  virtual UINT GetPlacementPrefId() const { return 0; }
  // 0: no table of the frame's own.
  virtual UINT GetAcceleratorId() const { return 0; }
  // The saved placement, fitted into the workspace; false when none valid.
  virtual bool RestorePlacement(UINT* showCmd, bool* open);
  // Where the frame goes when nothing is saved; the default leaves it.
  virtual void MoveToDefaultPosition() {}
  // After the frame is made: tables, placement, shown or kept hidden.
  virtual void InitFrame();
  // Closes the frame as "not open" (its placement saved that way).
  virtual void CloseFrame();
  virtual void SavePlacement(UINT prefId);
  virtual void OnViewNotify(long a, long b) {}
  // Whether the frame's own views take a key themselves before any table is
  // tried (the project window's lists move their selection with the arrow
  // keys, which the shared tables give to stepping the monitors).
  virtual bool ViewsTakeKey(const MSG& msg) const { return false; }

  bool DestroyWindow() override;
  bool PreTranslateMessage(MSG* msg) override;
  bool OnCommand(WPARAM wParam, LPARAM lParam) override;
  // The close box closes the document.
  void OnClose() override;
  // The frame the close command acts on: the one whose close box is being
  // answered, else the main window's active child.
  static CMDIChildWnd* FrameToClose(CMDIFrameWnd* main);
  void OnNcLButtonDown(UINT hitTest, CPoint point) override;

  bool WasMinimizedWhenClosed() const { return minimizedWhenClosed_; }
  bool IsPlacementRestored() const { return placementRestored_; }
  // The Left or Right key while it auto-repeats; 0 otherwise.
  static UINT LastArrowKey();

 private:
  bool windowOpen_ = true;
  bool minimizedWhenClosed_ = false;
  bool placementRestored_ = false;
  HACCEL ownTable_ = nullptr;
};
