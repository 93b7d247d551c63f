// A project's child frames: closing hides them and showing brings them back
// as they were; the template opens a project under its canonical path.
#include <gtest/gtest.h>

#include <QMdiSubWindow>
#include <QPointer>
#include <filesystem>
#include <fstream>

#include "AppHarness.h"
#include "app/CMontaqChildWnd.h"
#include "support/TestPaths.h"

namespace {

class ProjectFramesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_.Keys().SetDown(VK_CAPITAL, true);
    ASSERT_TRUE(app_.Start());
    app_.Keys().SetDown(VK_CAPITAL, false);
  }
  AppHarness app_;
};

struct ProbeFrame : CMontaqChildWnd {
  QWidget* Sub() const { return OuterWidget(); }
};

TEST_F(ProjectFramesTest, AClosedFrameComesBackMaximisedWhenItWas) {
  auto* sequencer = new ProbeFrame();
  ASSERT_TRUE(sequencer->LoadFrame(129, WS_OVERLAPPEDWINDOW, app_.Frame()));
  auto* other = new ProbeFrame();
  ASSERT_TRUE(other->LoadFrame(129, WS_OVERLAPPEDWINDOW, app_.Frame()));
  other->ShowFrame();
  sequencer->ShowFrame();
  sequencer->Sub()->showMaximized();
  ui::PumpEvents();
  ASSERT_EQ(app_.Frame()->MDIGetActive(), sequencer);

  sequencer->CloseFrame();
  EXPECT_FALSE(sequencer->Sub()->isVisible()) << "closing must hide, not destroy";
  EXPECT_FALSE(sequencer->IsShown());
  EXPECT_TRUE(sequencer->WasMaximized());
  EXPECT_EQ(app_.Frame()->MDIGetActive(), other) << "the next child was not activated";

  sequencer->ShowFrame();
  ui::PumpEvents();
  EXPECT_TRUE(sequencer->Sub()->isVisible());
  EXPECT_TRUE(sequencer->Sub()->isMaximized());
  EXPECT_EQ(app_.Frame()->MDIGetActive(), sequencer);

  // A frame that was shown normally comes back normal.
  sequencer->Sub()->showNormal();
  sequencer->CloseFrame();
  sequencer->ShowFrame();
  EXPECT_FALSE(sequencer->Sub()->isMaximized());
  sequencer->DestroyWindow();
  other->DestroyWindow();
}

TEST_F(ProjectFramesTest, AFrameWithoutAProjectClosesWhenAskedTo) {
  // No document takes the close command for this frame, so it comes back
  // to the frame, which must close rather than send it around forever.
  auto* frame = new ProbeFrame();
  ASSERT_TRUE(frame->LoadFrame(129, WS_OVERLAPPEDWINDOW, app_.Frame()));
  frame->ShowFrame();
  ui::PumpEvents();
  QPointer<QWidget> sub = frame->Sub();
  frame->SendMessage(WM_CLOSE, 0, 0);
  ui::PumpEvents();
  EXPECT_TRUE(sub.isNull() || !sub->isVisible());
}

std::vector<std::string> gOpened;
struct Recorder : CDocument {
  bool OnOpenDocument(const std::string& path) override {
    gOpened.push_back(path);
    return true;
  }
};

TEST_F(ProjectFramesTest, ATemplateOpensAProjectUnderItsCanonicalPath) {
  namespace fs = std::filesystem;
  const fs::path folder = fs::path(testsupport::TestTmp()) / "canonical-open";
  fs::create_directories(folder / "sub");
  std::ofstream(folder / "Show.mtq") << "x";
  CMontaqMultiDocTemplate tmpl(
      129, [] { return new Recorder(); }, &MakeNew<CMDIChildWnd>, &MakeNew<CView>);
  gOpened.clear();
  const std::string roundabout = (folder / "sub" / ".." / "Show.mtq").string();
  CDocument* doc = tmpl.OpenDocumentFile(roundabout.c_str());
  ASSERT_NE(doc, nullptr);
  ASSERT_EQ(gOpened.size(), 1u);
  EXPECT_EQ(gOpened[0], fs::canonical(folder / "Show.mtq").string());
  doc->OnCloseDocument();
  // A missing file keeps the path it was given (the document says why it
  // cannot open it).
  const std::string missing = (folder / "sub" / ".." / "Gone.mtq").string();
  doc = tmpl.OpenDocumentFile(missing.c_str());
  ASSERT_EQ(gOpened.size(), 2u);
  EXPECT_EQ(gOpened[1], missing);
  if (doc) doc->OnCloseDocument();
}

}  // namespace

namespace {

struct ListeningFrame : CMontaqChildWnd {
  std::vector<std::pair<long, long>> notices;
  void OnViewNotify(long a, long b) override { notices.emplace_back(a, b); }
  QWidget* Sub() const { return OuterWidget(); }
};

TEST_F(ProjectFramesTest, TheCloseWindowCommandHidesTheActiveProjectFrame) {
  EXPECT_FALSE(app_.Command(ID_FILE_CLOSE).enabled) << "no child window to close";
  auto* frame = new ListeningFrame();
  ASSERT_TRUE(frame->LoadFrame(129, WS_OVERLAPPEDWINDOW, app_.Frame()));
  frame->ShowFrame();
  ui::PumpEvents();
  ASSERT_TRUE(app_.Command(ID_FILE_CLOSE).enabled);
  // The application's own handler, which the command reaches when no
  // document on the route takes it.
  app_.App().OnCloseWindow();
  EXPECT_FALSE(frame->Sub()->isVisible());
  EXPECT_NE(frame->GetSafeHwnd(), nullptr) << "closing a project frame destroyed it";
  frame->DestroyWindow();
}

TEST_F(ProjectFramesTest, ModifierKeysReachTheActiveFrame) {
  auto* frame = new ListeningFrame();
  ASSERT_TRUE(frame->LoadFrame(129, WS_OVERLAPPEDWINDOW, app_.Frame()));
  frame->ShowFrame();
  ui::PumpEvents();
  const struct {
    UINT message;
    UINT vk;
  } keys[] = {{WM_KEYDOWN, VK_SHIFT},
              {WM_KEYUP, VK_SHIFT},
              {WM_SYSKEYDOWN, VK_MENU},
              {WM_KEYDOWN, 'A'},
              {WM_KEYDOWN, VK_CONTROL}};
  for (const auto& k : keys) {
    MSG msg{};
    msg.message = k.message;
    msg.wParam = k.vk;
    app_.Frame()->PreTranslateMessage(&msg);
  }
  // Pressed only for a plain key-down; other keys are not told.
  EXPECT_EQ(frame->notices, (std::vector<std::pair<long, long>>{
                                {VK_SHIFT, 1}, {VK_SHIFT, 0}, {VK_MENU, 0}, {VK_CONTROL, 1}}));
  frame->DestroyWindow();
}

}  // namespace
