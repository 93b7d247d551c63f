#pragma once
// The main frame: the workspace of the project's windows, with the status
// bar. It remembers its own placement, follows system setting and colour
// changes, tells the open project when the program gains or loses
// activation (live DV output follows the program), passes modifier-key
// changes on to the active window, and destroys its child windows first
// when it goes.
#include <memory>
#include <string>
#include <vector>

#include "ui/CFrameWnd.h"

constexpr UINT kMainFrameResource = 128;
// The menu bar of an open project (the project template's resource).
constexpr UINT kProjectMenuResource = 129;
constexpr UINT ID_VIEW_STATUS_BAR_TOGGLE = 59393;
constexpr UINT ID_INDICATOR_CAPS_LOCK = 59137;
constexpr UINT ID_INDICATOR_NUM_LOCK = 59138;
constexpr UINT ID_INDICATOR_SCROLL_LOCK = 59139;
constexpr UINT ID_STATUS_TEXT = 32926;
constexpr unsigned kPrefMainPlacement = 514;
constexpr unsigned kPrefStatusBarVisible = 538;
// Media files dropped while no project is open.
constexpr UINT kStrDropNeedsProject = 21590;

class CMainFrame : public CMDIFrameWnd {
 public:
  CMainFrame();
  ~CMainFrame() override;

  // Reads the stored placement (pulled back into the work area) and makes
  // the frame from resource 128 with its status bar.
  bool LoadFrame(UINT resourceId, DWORD style = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE,
                 CWnd* parent = nullptr) override;
  // Stores the placement when it is larger than 100 by 100, then the child
  // frames go, then the frame.
  bool DestroyWindow() override;
  // Ctrl, Shift and Alt going down or up are told to the active child
  // (OnViewNotify with the key and whether it is a plain key-down).
  bool PreTranslateMessage(MSG* msg) override;
  // While a project is open every window shows the project's menus: its
  // own windows and the tool windows (effects, controls, sound monitor)
  // that have no menu of their own.
  CMenu* MenuForChild(CMDIChildWnd* child) override;
  // A command from a window without a document of its own (a tool window)
  // goes to the open project after that window, so the project's menus
  // work whichever window is active.
  bool OnCmdMsg(UINT id, int code, void* extra, CmdHandlerInfo* info) override;

  // The show command of the stored placement (3: maximised), 1 without one.
  int RestoredShowCommand() const { return showCmd_; }
  bool PlacementRestored() const { return placementRestored_; }
  bool StatusBarVisible() const { return statusBarVisible_; }
  CStatusBar* StatusBar() { return statusBar_.get(); }
  void SetStatusText(const std::string& text) { statusText_ = text; }
  // Whether DestroyWindow stores the placement (not after a failed start,
  // which writes nothing over the user's settings).
  void SetStorePlacement(bool store) { storePlacement_ = store; }

  void OnToggleStatusBar();
  // The program gained (true) or lost activation.
  void OnActivateApp(bool active);
  // System changes: wheel lines, standard colours, cached bitmaps.
  void OnSettingChange();
  void OnSysColorChange();
  void OnDisplayChange();
  // Files dropped from other programs onto the frame: a project file opens
  // (the first one, as one project is open at a time); the other files and
  // folders are imported into the current bin of the open project. Without
  // an open project nothing is imported and the user is told why; when a
  // dropped project did not open, nothing is imported either.
  void OnDropFiles(const std::vector<std::string>& paths);
  // Whether a file name has one of the project extensions of the open
  // dialog's first filter.
  static bool IsProjectFileName(const std::string& path);

  // Placement text "%u,%d,%d,%d,%d": show command, left, top, right,
  // bottom. False when it does not hold five numbers.
  static bool ParsePlacement(const std::string& text, UINT* showCmd, CRect* rect);
  static std::string FormatPlacement(UINT showCmd, const CRect& rect);
  // Only a window larger than 100 by 100 is worth restoring next time.
  static bool PlacementWorthStoring(const CRect& rect) {
    return rect.Width() > 100 && rect.Height() > 100;
  }
  // A child rectangle fitted above a bar whose top is `barTop`: it shrinks
  // by the overlap, down to `minHeight` at most, and moves up by the rest.
  static CRect FitAboveBar(const CRect& child, int barTop, int minHeight);
  // Cascade: the windows (their outer sizes, in stacking order) placed one
  // `step` further right and down each, inside an area of `width` by
  // `height`. Each keeps its size (only one larger than the area is cut to
  // it); the stack starts again at the corner where the next would run out.
  static std::vector<CRect> CascadeRects(const std::vector<CSize>& sizes, int width, int height,
                                         int step);

 private:
  std::unique_ptr<CStatusBar> statusBar_;
  CMenu projectMenu_;
  std::unique_ptr<QObject> signals_;
  class SystemChanges;
  std::unique_ptr<SystemChanges> systemChanges_;
  int showCmd_ = 1;
  bool statusBarVisible_ = true;
  bool placementRestored_ = false;
  bool storePlacement_ = true;
  std::string statusText_;
};
