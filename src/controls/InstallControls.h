#pragma once
// The controls window's part of the program: its director (the shell's maker
// for ToolWindow::Controls) and the model's controls services, which make
// an effect's pages from its module and show them.
#include <memory>

#include "app/ShellDirectors.h"
#include "controls/ControlsFollower.h"
#include "model/ModelServices.h"

class CMontaqDoc;

namespace controls {

class CAudioControlsPageList;

class ControlsWindow;
class FilterPageList;

class ControlsServices final : public NLControlsServices {
 public:
  std::unique_ptr<NLFilterPages> NewFilterPages(NLFilter& effect) override;
  void ShowFilterPages(NLFilter& effect, int16_t page) override;
  void ClearEffectPage(NLFilter& effect) override;
  void UpdateForSelection() override;
  // The window pages are shown in; made by the director (null before).
  void SetWindow(ControlsWindow* window) { window_ = window; }
  ControlsWindow* Window() const { return window_; }
  // The shown effect follows the current editor's time and edits.
  ControlsFollower& Follower() { return follower_; }
  // The audio page when the editor's current track is an audio track and
  // no single effect is selected; otherwise the audio page goes.
  void ChooseAudioPage(NLCompositionEditor* editor);
  CAudioControlsPageList* AudioPages() const { return audio_.get(); }

 private:
  ControlsWindow* window_ = nullptr;
  std::unique_ptr<CAudioControlsPageList> audio_;
  ControlsFollower follower_{[this] { return window_; },
                             [this](NLCompositionEditor* editor) { ChooseAudioPage(editor); }};
};

class CControlsDirector final : public CToolWindowDirector, public CCollaborator {
 public:
  CControlsDirector();
  ~CControlsDirector() override;
  bool IsAvailable() const override { return true; }
  void ShowWindow(bool toolTipsEnabled) override;
  // Follows the project whose windows were just made: the shown effect
  // follows its time and edits, whether or not the window was ever shown.
  // When the project closes the director lets go of it and the window
  // shows no pages.
  void SetDocument(CMontaqDoc* document) override;
  CMontaqDoc* Document() const { return document_; }
  void OnProviderChange(CCollaborator* provider, long reason, void* info) override;
  // A document that goes without telling is forgotten all the same.
  void UnlinkProvider(CCollaborator* provider) override;
  ControlsWindow* Window() const { return window_.get(); }

 private:
  // A window with no place of its own yet opens in the main window's work
  // area, at its top right, below the menu bar.
  void PlaceInWorkArea();
  bool placed_ = false;
  void LetGoOfDocument();

  std::unique_ptr<ControlsWindow> window_;
  CMontaqDoc* document_ = nullptr;
  CCollaborator* documentLink_ = nullptr;
};

// The one services object the model is given.
ControlsServices& TheControlsServices();

// For the composition root: installs the model's controls services and
// answers the director maker for ToolWindow::Controls (null for others, so
// the caller keeps its maker for them).
std::function<std::unique_ptr<CToolWindowDirector>(ToolWindow)> InstallControlsWindow();

}  // namespace controls
