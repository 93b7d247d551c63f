#pragma once
// The sound monitor window: the sound of the clip in the source pane as a
// waveform along a time axis, with a bar at the bottom to zoom and to
// choose how a drag in it scrubs (position, jog, shuttle). Ctrl-click
// zooms in and Shift-click out about the time under the click, the wheel
// zooms, and any other press scrubs the clip's sound under the mouse.
#include <functional>
#include <memory>
#include <vector>

#include "app/base/ShellCommands.h"
#include "app/CCustomChildWnd.h"
#include "app/ShellDirectors.h"
#include "foundation/CBureaucrat.h"
#include "monitor/MonitorNotices.h"
#include "monitor/SoundMonitor.h"
#include "ui/CFrameWnd.h"

class CSourceMonitor;
class CSoundMonitorDirector;

enum : long {
  kCmdScrubPosition = 32902,
  kCmdScrubJog = 32903,
  kCmdScrubShuttle = 32904,
};
constexpr unsigned kPrefScrubMode = 24007;
constexpr unsigned kPrefSoundMonitorPlacement = 24002;

class CSoundMonitorView : public CView {
 public:
  explicit CSoundMonitorView(CSoundMonitorDirector* director);
  ~CSoundMonitorView() override;

  // The source pane followed (null: none); the sound is loaded again.
  void SetSource(CSourceMonitor* source);
  // The clip's sound, again (a new clip, or the clip changed).
  void LoadSound();
  void SetScrubMode(int mode) { mode_ = mode; }
  bool ZoomIn(int aboutX);
  bool ZoomOut(int aboutX);

  const CSoundMonitorConverter& Converter() const { return converter_; }
  int ScrollX() const { return scrollX_; }
  int Channels() const { return channels_; }
  size_t SampleFrames() const { return channels_ ? samples_.size() / channels_ : 0; }
  CAudioScrubTask* Scrub() { return scrub_.get(); }
  // The picture the view draws (the waveform and the bar) at w x h.
  QImage Render(int width, int height) const;

  void OnDraw(CDC* dc) override;
  void OnLButtonDown(UINT flags, CPoint point) override;
  void OnMouseMove(UINT flags, CPoint point) override;
  void OnLButtonUp(UINT flags, CPoint point) override;
  void OnKeyDown(UINT vk, UINT repeat, UINT flags) override;
  void OnCancelMode() override;
  bool OnMouseWheel(UINT flags, short delta, CPoint point) override;

  static constexpr int kBarHeight = 26;

 private:
  void EndScrub();
  // Movie time per the waveform's sample rate.
  double SamplesPerPixel() const;

  CSoundMonitorDirector* director_;
  CSourceMonitor* source_ = nullptr;
  CSoundMonitorConverter converter_{600};
  std::vector<uint8_t> samples_;  // 8-bit offset binary at the waveform's rate
  int channels_ = 0;
  int32_t duration_ = 0;  // movie time
  int32_t timeScale_ = 600;
  int scrollX_ = 0;
  int mode_ = 0;
  std::unique_ptr<CAudioScrubTask> scrub_;
};

class CSoundMonitorWindow : public CCustomChildWnd {
 public:
  explicit CSoundMonitorWindow(CSoundMonitorDirector* director) : director_(director) {}
  UINT GetPlacementPrefId() const override { return kPrefSoundMonitorPlacement; }
  void OnGetMinMaxInfo(MINMAXINFO* info) override;
  bool DestroyWindow() override;
  void ForgetDirector() { director_ = nullptr; }

 private:
  CSoundMonitorDirector* director_;
};

class CSoundMonitorDirector final : public CToolWindowDirector, public CBureaucrat {
 public:
  // `findSource` names the source pane of the open project (null: none).
  explicit CSoundMonitorDirector(std::function<CSourceMonitor*()> findSource = {});
  ~CSoundMonitorDirector() override;
  bool IsAvailable() const override { return true; }
  void Initialize(CAboutDlg* splash, bool toolTipsEnabled) override;
  void ShowWindow(bool toolTipsEnabled) override;

  // kCmdScrubPosition position, kCmdScrubJog jog, kCmdScrubShuttle shuttle: kept in the
  // preferences.
  void SetDisplayMode(long command);
  int Mode() const { return mode_; }
  CSoundMonitorWindow* Window() const { return window_; }
  CSoundMonitorView* View() const { return view_; }
  // Follows the source pane: a new clip there is shown here.
  void Follow(CSourceMonitor* source);
  void WindowGone();
  void OnProviderChange(CCollaborator* provider, long reason, void* info) override;
  // The source pane going away (its project closed) is followed no more.
  void UnlinkProvider(CCollaborator* provider) override;

 private:
  std::function<CSourceMonitor*()> findSource_;
  CSoundMonitorWindow* window_ = nullptr;
  CSoundMonitorView* view_ = nullptr;
  CSourceMonitor* source_ = nullptr;
  int mode_ = 0;
};

// The maker the program installs for the sound monitor's director.
std::unique_ptr<CToolWindowDirector> MakeSoundMonitorDirector();
