#pragma once
// The monitor window off screen over a real composition (the sources of
// CompositionFixture): the test application and its main frame, the DV
// codecs, the composition editor and sequencer a document makes, and the
// monitor window of a document of its own. A test makes the editors and
// opens the window when its composition is ready.
#include <gtest/gtest.h>

#include <memory>

#include "../editing/EditingTestSupport.h"
#include "../media/CompositionFixture.h"
#include "app/ShellDirectors.h"
#include "monitor/MonitorWindow.h"
#include "ui/CDocument.h"
#include "ui/CWinApp.h"
#include "ui/UiApplication.h"
#include "ui/testing/UiTestApp.h"
#define TimeValue MovieTime
#include "movie/DVCodecComponents.h"
#undef TimeValue

namespace monitortest {

class MonitorWindowFixture : public compositiontest::CompositionFixture {
 protected:
  explicit MonitorWindowFixture(const char* appName) : app_(appName) {}

  void SetUp() override {
    CompositionFixture::SetUp();
    ui_ = &ui::UiTestApp::Get(MQ_APP_DIR);
    ui_->Reset();
    movie::RegisterDVCodecComponents();
    movie::RegisterCodecFrameDecoders();
    main_ = new CMDIFrameWnd();
    ASSERT_TRUE(main_->LoadFrame(128));
    // Large enough to hold the whole monitor window, where input lands.
    main_->SetWindowPos(nullptr, 0, 0, 1000, 800, SWP_NOZORDER);
    main_->ShowWindow(SW_SHOW);
    app_.m_pMainWnd = main_;
  }
  void TearDown() override {
    if (frame_) frame_->DestroyWindow();
    if (app_.m_pMainWnd) app_.m_pMainWnd->DestroyWindow();
    ui::PumpEvents();
    ui_->Reset();
    undo_.held.reset();
    sequencer_.reset();
    editor_.reset();
    CompositionFixture::TearDown();
  }

  // The composition editor over the composition and, unless told not to,
  // the sequencer, wired to each other as a document wires them.
  void MakeEditors(bool withSequencer = true) {
    editor_ = std::make_unique<NLCompositionEditor>(&doc_, &root_, &undo_, nullptr);
    editor_->SetSupervisor(&undo_);
    if (!withSequencer) return;
    sequencer_ = std::make_unique<NLSequencer>(&undo_, &root_, editor_.get(), &keyboard_);
    editor_->SetSequencer(sequencer_.get());
  }

  // The monitor window of a document of its own (closed with its last view).
  void OpenMonitorWindow() {
    InstallMonitorWindows();
    tmpl_.reset(GetShellWindowMakers().monitorTemplate());
    document_ = new CDocument();
    frame_ = tmpl_->CreateNewFrame(document_, nullptr);
    ASSERT_NE(frame_, nullptr);
    tmpl_->InitialUpdateFrame(frame_, document_, true);
    view_ = dynamic_cast<CMonitorView*>(frame_->GetActiveView());
    ASSERT_NE(view_, nullptr);
  }

  ui::UiTestApp* ui_ = nullptr;
  CWinApp app_;
  CMDIFrameWnd* main_ = nullptr;
  std::unique_ptr<CMultiDocTemplate> tmpl_;
  CDocument* document_ = nullptr;
  CFrameWnd* frame_ = nullptr;
  CMonitorView* view_ = nullptr;
  edittest::FakeApplication undo_;
  edittest::FakeKeyboard keyboard_;
  std::unique_ptr<NLCompositionEditor> editor_;
  std::unique_ptr<NLSequencer> sequencer_;
};

}  // namespace monitortest
