#pragma once
// The monitor window off screen over a real composition (the sources of
// CompositionFixture). MonitorAppFixture is the test application with the
// DV codecs; MonitorWindowFixture adds its main frame, the composition
// editor and sequencer a document makes, and the monitor window of a
// document of its own. A test makes the editors and opens the window when
// its composition is ready.
#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>
#include <memory>
#include <string>

#include "../editing/EditingTestSupport.h"
#include "../media/movie/CompositionFixture.h"
#include "app/NLMonitor.h"
#include "app/ShellDirectors.h"
#include "model/ModelServices.h"
#include "monitor/EffectDisplay.h"
#include "monitor/MonitorWindow.h"
#include "monitor/TrimDisplay.h"
#include "ui/CDocument.h"
#include "ui/CWinApp.h"
#include "ui/UiApplication.h"
#include "ui/testing/UiTestApp.h"
#include "movie/DVCodecComponents.h"
#include "support/TestPaths.h"

namespace monitortest {

// The test application of the window framework, reset, and the DV codecs.
class MonitorAppFixture : public compositiontest::CompositionFixture {
 protected:
  void SetUp() override {
    CompositionFixture::SetUp();
    ui_ = &ui::UiTestApp::Get(testsupport::AppDir());
    ui_->Reset();
    movie::RegisterDVCodecComponents();
    movie::RegisterCodecFrameDecoders();
  }

  ui::UiTestApp* ui_ = nullptr;
};

class MonitorWindowFixture : public MonitorAppFixture {
 protected:
  explicit MonitorWindowFixture(const char* appName) : app_(appName) {}

  void SetUp() override {
    MonitorAppFixture::SetUp();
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

  // Every master covers its source's 90 frames, of which a clip plays a part.
  void CoverWholeSources() {
    for (auto& [name, media] : media_) {
      media->SetPhysStart(0);
      media->SetPhysLength(kSourceFrames);
    }
  }

  // The composition editor over the composition and, unless told not to,
  // the sequencer, wired to each other as a document wires them.
  void MakeEditors(bool withSequencer = true) {
    // The document's monitor model holds the trim offsets, as in the program.
    monitorModel_ = std::make_unique<NLMonitor>(&undo_);
    editor_ = std::make_unique<NLCompositionEditor>(&doc_, &root_, &undo_, monitorModel_.get());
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

  // The programme in the program pane at 320 x 240, following the
  // composition editor's changes.
  void ShowProgramme() {
    ASSERT_TRUE(view_->Program()->BuildMovie(&root_, sequencer_.get(), 320, 240, kVideoScale, kFrame, 48000));
    view_->Program()->AddDependency(editor_.get());
  }

  // Trim mode at the edit at `at`, its display working on the editors and
  // the composition (and with what `doc` brings besides).
  void EnterTrimMode(TrimDocument doc, int32_t at) {
    trim_ = view_->Trim();
    ASSERT_NE(trim_, nullptr);
    doc.editor = editor_.get();
    doc.sequencer = sequencer_.get();
    doc.composition = &root_;
    trim_->SetDocument(std::move(doc));
    sequencer_->SetCurrentTime(at, 0);
    ASSERT_TRUE(view_->OnCmdMsg(32866, CN_COMMAND, nullptr, nullptr));
    ASSERT_EQ(view_->Director()->Mode(), 2);
  }

  // What the effect preview works on: the editors and the composition, the
  // program pane's picture at a time, and the monitor model's frame.
  FXDocument PreviewDocument() {
    FXDocument doc;
    doc.editor = editor_.get();
    doc.sequencer = sequencer_.get();
    doc.composition = &root_;
    CProgramMonitor* program = view_->Program();
    doc.render = [program](int32_t t) { return program->Playing()->PictureAt(program->Info().MovieInfoFrameToTime(t)); };
    doc.modelFrame = [] { return ModelFXFrame(); };
    doc.clearModelFrame = [] { Monitors().ClearFXFrame(); };
    return doc;
  }

  // Trim mode's button at (x, y) from pane A's picture's bottom right (the
  // picture is (0, 21)-(320, 261); the buttons sit from (320, 178)).
  static CPoint Button(int x, int y) { return CPoint(320 + x + 12, 21 + 240 + 37 + y + 11); }

  // The window as drawn at 640 x 480, saved in the artifacts folder.
  void Screenshot(const std::string& name) {
    QImage image;
    RenderMonitor(*view_->Director(), view_->Source(), view_->Program(), 640, 480, &image);
    std::filesystem::create_directories(testsupport::ArtifactDir());
    EXPECT_TRUE(
        image.save(QString::fromStdString(std::string(testsupport::ArtifactDir()) + "/" + name)));
  }

  CWinApp app_;
  CMDIFrameWnd* main_ = nullptr;
  std::unique_ptr<CMultiDocTemplate> tmpl_;
  CDocument* document_ = nullptr;
  CFrameWnd* frame_ = nullptr;
  CMonitorView* view_ = nullptr;
  CTrimDisplay* trim_ = nullptr;
  edittest::FakeApplication undo_;
  edittest::FakeKeyboard keyboard_;
  std::unique_ptr<NLMonitor> monitorModel_;
  std::unique_ptr<NLCompositionEditor> editor_;
  std::unique_ptr<NLSequencer> sequencer_;
};

}  // namespace monitortest
