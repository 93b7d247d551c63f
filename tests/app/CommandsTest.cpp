// The application's commands: their enabled states without a project, the
// single undo slot with its menu texts, and the commands that act on the
// open project or the desktop.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <QApplication>
#include <QPlainTextEdit>
#include <fstream>
#include <map>
#include <sstream>

#include "AppHarness.h"
#include "app/CAboutDlg.h"
#include "app/CMontaqDoc.h"
#include "foundation/AppStrings.h"
#include "foundation/CTask.h"
#include "foundation/Preferences.h"
#include "ui/CMenu.h"
#include "support/TestPaths.h"

namespace {

int gUndone = 0;
int gRedone = 0;

class CountingTask : public CTask {
 public:
  explicit CountingTask(short name) : CTask(name) {}
  bool Undo() override {
    ++gUndone;
    return CTask::Undo();
  }
  bool Redo() override {
    ++gRedone;
    return CTask::Redo();
  }
};

std::vector<std::string> gOpenedPaths;

class RecordingProject : public CDocument {
 public:
  bool OnOpenDocument(const std::string& path) override {
    gOpenedPaths.push_back(path);
    return true;
  }
};

class ShellCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gUndone = gRedone = 0;
    gOpenedPaths.clear();
    ShellWindowMakers makers;
    makers.projectDocument = [] { return new RecordingProject(); };
    SetShellWindowMakers(makers);
    app_.ClearSettings();  // no recent projects from an earlier test
    app_.Keys().SetDown(VK_CAPITAL, true);  // start with no project
    EXPECT_TRUE(app_.Start());
    app_.Keys().SetDown(VK_CAPITAL, false);
  }
  void TearDown() override { SetShellWindowMakers({}); }

  CDocument* OpenProject(const std::string& path) { return app_.App().OpenDocumentFile(path); }

  AppHarness app_;
};

// Every command of the menu bar without a project, as the menu shows it.
// The windows later layers build are disabled until they exist.
TEST_F(ShellCommandsTest, EveryMenuCommandWithoutAProjectIsEnabledAsExpected) {
  struct Expected {
    bool enabled;
    int checked;
  };
  const std::map<UINT, Expected> expected = {
      {57600, {true, 0}},   // New Project
      {57601, {true, 0}},   // Open Project
      {57616, {false, 0}},  // recent projects: none yet
      {57665, {true, 0}},   // Quit
      {57643, {false, 0}},  // Undo: nothing held
      {57644, {false, 0}},  // Redo
      {32854, {false, 0}},  // Controls window: not built yet
      {32882, {false, 0}},  // Effects window
      {32905, {false, 0}},  // Sound monitor
      {32870, {true, 1}},   // Tool tips, on by default
      {59393, {true, 1}},   // Status bar, shown
      {32921, {true, 0}},   // Help
      {57664, {true, 0}},   // About
  };
  CMenu menu;
  ASSERT_TRUE(menu.LoadMenu(128));
  size_t seen = 0;
  for (int i = 0; i < menu.GetMenuItemCount(); ++i) {
    CMenu* sub = menu.GetSubMenu(i);
    ASSERT_NE(sub, nullptr);
    for (int j = 0; j < sub->GetMenuItemCount(); ++j) {
      const UINT id = sub->GetMenuItemID(j);
      if (id == 0 || id == UINT(-1)) continue;
      ++seen;
      const auto it = expected.find(id);
      ASSERT_NE(it, expected.end()) << "no expectation for menu item " << id;
      const ui::CmdUIState state = app_.Command(id);
      EXPECT_EQ(state.enabled, it->second.enabled) << "item " << id;
      EXPECT_EQ(state.checked, it->second.checked) << "item " << id;
    }
  }
  EXPECT_EQ(seen, expected.size());
}

TEST_F(ShellCommandsTest, UndoAndRedoActOnTheSingleSlotAndNameTheTask) {
  CMontaqApp& app = app_.App();
  const std::string trim = LoadAppString(18039);
  ASSERT_FALSE(trim.empty());
  EXPECT_EQ(app_.Command(57643).text, FormatWithOneString(LoadAppString(500), ""));

  app.PostTask(new CountingTask(39));
  EXPECT_TRUE(app_.Command(57643).enabled);
  EXPECT_FALSE(app_.Command(57644).enabled);
  EXPECT_EQ(app_.Command(57643).text, FormatWithOneString(LoadAppString(500), trim));

  app_.Send(57643);
  EXPECT_EQ(gUndone, 1);
  EXPECT_FALSE(app_.Command(57643).enabled) << "Undo stays enabled right after an Undo";
  EXPECT_TRUE(app_.Command(57644).enabled);
  EXPECT_EQ(app_.Command(57644).text, FormatWithOneString(LoadAppString(501), trim));
  app_.Send(57643);  // disabled: not carried out
  EXPECT_EQ(gUndone, 1);

  app_.Send(57644);
  EXPECT_EQ(gRedone, 1);
  EXPECT_TRUE(app_.Command(57643).enabled);

  // A second task replaces the first; a null task empties the slot.
  app.PostTask(new CountingTask(0));
  EXPECT_EQ(app_.Command(57643).text, FormatWithOneString(LoadAppString(500), ""));
  app.PostTask(nullptr);
  EXPECT_FALSE(app_.Command(57643).enabled);
  EXPECT_FALSE(app_.Command(57644).enabled);
}

// A command that empties the slot before it runs (a render, a save) leaves
// the Undo item saying which command ended undo, until the next step.
TEST_F(ShellCommandsTest, UndoSaysWhichCommandEndedIt) {
  CMontaqApp& app = app_.App();
  CMontaqDoc document;
  document.SetSupervisor(&app);
  const std::string plain = FormatWithOneString(LoadAppString(500), "");
  struct {
    UINT command;
    bool kept;
    std::string text;
  } cases[] = {
      {32891, false, FormatWithOneString(LoadAppString(508), "Render Both")},
      {32889, false, FormatWithOneString(LoadAppString(508), "Render Video")},
      {57603, false, FormatWithOneString(LoadAppString(508), "Save")},
      {32809, true, ""},  // a transport key keeps the step
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    app.PostTask(new CountingTask(0));
    document.PreRouteCommand(c.command);
    EXPECT_EQ(app.GetCurrentTask() != nullptr, c.kept);
    EXPECT_EQ(app_.Command(57643).enabled, c.kept);
    EXPECT_EQ(app_.Command(57643).text, c.kept ? plain : c.text);
    // An emptied slot stays explained by the command that emptied it.
    document.PreRouteCommand(32891);
    EXPECT_EQ(app_.Command(57643).text, c.kept ? FormatWithOneString(LoadAppString(508), "Render Both") : c.text);
  }
  app.PostTask(new CountingTask(0));
  EXPECT_EQ(app_.Command(57643).text, plain);
  app.PostTask(nullptr);
  EXPECT_EQ(app_.Command(57643).text, plain) << "an emptied slot without a command says nothing";
}

TEST_F(ShellCommandsTest, ToolTipsFlipAndAreRemembered) {
  app_.Send(32870);
  EXPECT_FALSE(app_.App().ToolTipsEnabled());
  EXPECT_EQ(app_.Command(32870).checked, 0);
  EXPECT_EQ(GetPrefInt(539, 1), 0);
  app_.Send(32870);
  EXPECT_EQ(GetPrefInt(539, 0), 1);
}

// Help shows the manual page the program ships (its batch-list format
// among it) in a window of the program's; a program folder without one
// hands its help document to the desktop, and with neither, or when the
// desktop cannot open it, the user is told.
TEST(ShellHelpTest, ShowsTheManualPageOrSaysWhyNot) {
  const std::string folder = ::testing::TempDir() + "help-folder/";
  std::system(("rm -rf '" + folder + "' && mkdir -p '" + folder + "help'").c_str());
  AppHarness app;
  app.Setup().programFolder = folder;
  app.Keys().SetDown(VK_CAPITAL, true);  // no project
  ASSERT_TRUE(app.Start());
  app.Keys().SetDown(VK_CAPITAL, false);
  auto write = [](const std::string& path, const std::string& text) {
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
      std::fwrite(text.data(), 1, text.size(), f);
      std::fclose(f);
    }
  };
  auto helpWindow = []() -> QWidget* {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == "MontaqHelp" && w->isVisible()) return w;
    return nullptr;
  };
  struct Case {
    const char* name;
    bool manual, document;
    long desktopAnswer;
    bool shown, opened, told;
  } cases[] = {
      {"nothing shipped", false, false, 42, false, false, true},
      {"a help document the desktop opens", false, true, 42, false, true, false},
      {"a help document the desktop cannot open", false, true, 2, false, true, true},
      {"the manual page", true, true, 42, true, false, false},
  };
  for (const Case& c : cases) {
    std::remove((folder + "help/montaq.1").c_str());
    std::remove((folder + LoadAppString(546)).c_str());
    if (c.manual) {
      std::ifstream in(std::string(testsupport::SourceDir()) + "/resources/desktop/montaq.1");
      std::ostringstream page;
      page << in.rdbuf();
      write(folder + "help/montaq.1", page.str());
    }
    if (c.document) write(folder + LoadAppString(546), "<html></html>");
    app.SetDesktopAnswer(c.desktopAnswer);
    const size_t opened = app.DesktopOpened().size();
    const size_t told = app.ErrorTexts().size();
    if (c.told) app.ExpectErrorBox();
    app.Send(32921);
    EXPECT_EQ(app.DesktopOpened().size(), opened + (c.opened ? 1 : 0)) << c.name;
    ASSERT_EQ(app.ErrorTexts().size(), told + (c.told ? 1 : 0)) << c.name;
    if (c.told) {
      EXPECT_EQ(app.ErrorTexts().back(), LoadAppString(547)) << c.name;
    }
    QWidget* help = helpWindow();
    EXPECT_EQ(help != nullptr, c.shown) << c.name;
    if (help == nullptr) continue;
    auto* text = help->findChild<QPlainTextEdit*>("MontaqHelpText");
    ASSERT_NE(text, nullptr);
    const std::string shown = text->toPlainText().toStdString();
    for (const char* part : {"SYNOPSIS", "BATCH LISTS", "Batch List 1.5", "MONTAQ_DV_BACKEND"})
      EXPECT_NE(shown.find(part), std::string::npos) << "the help says nothing of " << part;
    EXPECT_EQ(shown.find(".TP"), std::string::npos) << "roff requests shown";
    EXPECT_EQ(shown.find("\\f"), std::string::npos) << "font escapes shown";
    help->close();
  }
}

// The music link reads "getmusic.txt" in the program folder: its first 260
// bytes (without the line end) go to the desktop; a missing or empty file
// is reported and opens nothing.
TEST(ShellMusicLinkTest, OpensTheLinkOfTheProgramFolderOrSaysItIsMissing) {
  const std::string folder = ::testing::TempDir() + "music-link/";
  std::system(("mkdir -p '" + folder + "'").c_str());
  const std::string file = folder + "getmusic.txt";
  std::remove(file.c_str());
  AppHarness app;
  app.Setup().programFolder = folder;
  app.Keys().SetDown(VK_CAPITAL, true);  // no project
  ASSERT_TRUE(app.Start());
  app.Keys().SetDown(VK_CAPITAL, false);
  struct Case {
    const char* content;  // null: no file
    std::string opened;   // empty: the error box
  } cases[] = {{nullptr, ""},
               {"", ""},
               {"https://example.test/music\n", "https://example.test/music"},
               {nullptr, std::string(260, 'x')}};
  for (Case& c : cases) {
    std::remove(file.c_str());
    std::string content = c.content ? c.content : "";
    if (c.opened.size() == 260) content = std::string(300, 'x');
    if (c.content || c.opened.size() == 260)
      if (std::FILE* f = std::fopen(file.c_str(), "wb")) {
        std::fwrite(content.data(), 1, content.size(), f);
        std::fclose(f);
      }
    const size_t opened = app.DesktopOpened().size();
    const size_t errors = app.ErrorTexts().size();
    if (c.opened.empty()) app.ExpectErrorBox();
    app.Send(32922);
    if (c.opened.empty()) {
      EXPECT_EQ(app.DesktopOpened().size(), opened);
      ASSERT_EQ(app.ErrorTexts().size(), errors + 1);
      EXPECT_EQ(app.ErrorTexts().back(), LoadAppString(20059));
    } else {
      ASSERT_EQ(app.DesktopOpened().size(), opened + 1);
      EXPECT_EQ(app.DesktopOpened().back(), c.opened);
    }
  }
  std::remove(file.c_str());
}

TEST_F(ShellCommandsTest, NewOrOpenAsksToSaveAModifiedProjectAndCancelKeepsIt) {
  CDocument* doc = OpenProject("/tmp/First.mtq");
  ASSERT_NE(doc, nullptr);
  doc->SetModifiedFlag(true);
  // Cancel: the open project stays and nothing is opened.
  app_.Answers().AnswerMessageBox(IDCANCEL);
  EXPECT_EQ(OpenProject("/tmp/Second.mtq"), nullptr);
  app_.Answers().AnswerMessageBox(IDCANCEL);
  app_.Send(57600);
  EXPECT_EQ(app_.App().OpenProjectDocument(), doc);
  EXPECT_EQ(gOpenedPaths, std::vector<std::string>{"/tmp/First.mtq"});
  // No: the project closes without saving and the other one opens.
  app_.Answers().AnswerMessageBox(IDNO);
  CDocument* second = OpenProject("/tmp/Second.mtq");
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(app_.App().OpenProjectDocument(), second);
  EXPECT_EQ(app_.App().ProjectTemplate()->GetDocuments().size(), 1u) << "one project at a time";
}

TEST_F(ShellCommandsTest, OpenAsksForAProjectFileAndACancelOpensNothing) {
  app_.Answers().AnswerFile({});
  app_.Send(57601);
  EXPECT_TRUE(gOpenedPaths.empty());
  app_.Answers().AnswerFile({"/tmp/Chosen.mtq"});
  app_.Send(57601);
  EXPECT_EQ(gOpenedPaths, std::vector<std::string>{"/tmp/Chosen.mtq"});
  ASSERT_EQ(app_.Answers().Asked().size(), 2u);
  EXPECT_EQ(app_.Answers().Asked()[0].text, LoadAppString(kStrOpenFileTitle));
}

TEST_F(ShellCommandsTest, RevertReopensTheSavedProjectOnlyWhenConfirmed) {
  CDocument* doc = OpenProject("/tmp/Show.mtq");
  ASSERT_NE(doc, nullptr);
  EXPECT_FALSE(app_.Command(32792).enabled) << "nothing to revert";
  doc->SetModifiedFlag(true);
  ASSERT_TRUE(app_.Command(32792).enabled);
  app_.Answers().AnswerMessageBox(IDCANCEL);
  app_.Send(32792);
  EXPECT_EQ(gOpenedPaths.size(), 1u);
  app_.Answers().AnswerMessageBox(IDOK);
  app_.Send(32792);
  EXPECT_EQ(gOpenedPaths, (std::vector<std::string>{"/tmp/Show.mtq", "/tmp/Show.mtq"}));
  ASSERT_NE(app_.App().OpenProjectDocument(), nullptr);
  EXPECT_FALSE(app_.App().OpenProjectDocument()->IsModified());
}

TEST_F(ShellCommandsTest, AKeyEndsTheAboutBoxButNotTheSplash) {
  app_.Runner().Add([](CDialog& d) {
    auto& about = dynamic_cast<CAboutDlg&>(d);
    EXPECT_EQ(about.GetStatusText(), LoadAppString(130) + "\n" + LoadAppString(509));
    MSG key{};
    key.message = WM_KEYDOWN;
    key.wParam = 'A';
    EXPECT_TRUE(about.PreTranslateMessage(&key));
    EXPECT_TRUE(about.HasEnded());
  });
  app_.Send(57664);
  EXPECT_EQ(app_.Runner().Ran(), std::vector<UINT>{500});

  CAboutDlg splash(true);
  ASSERT_TRUE(splash.Create(500, app_.Frame()));
  splash.SetStatusTextId(510);
  EXPECT_EQ(splash.GetStatusText(), LoadAppString(130) + "\n" + LoadAppString(510));
  MSG key{};
  key.message = WM_KEYDOWN;
  key.wParam = 'A';
  EXPECT_FALSE(splash.PreTranslateMessage(&key));
  splash.OnLButtonDown(0, CPoint(5, 5));
  EXPECT_FALSE(splash.HasEnded());
  splash.DestroyWindow();
}

TEST(AboutBoxLayout, StatusLineSitsUnderThePictureAndTheDialogFitsIt) {
  EXPECT_EQ(CAboutDlg::StatusPosition(CSize(222, 120), CSize(200, 18)), CPoint(11, 86));
  EXPECT_EQ(CAboutDlg::StatusPosition(CSize(300, 100), CSize(260, 20)), CPoint(0, 64));
  EXPECT_EQ(CAboutDlg::SizeForPicture(CSize(230, 150), CSize(222, 125), CSize(333, 180)),
            CSize(341, 205));
}

}  // namespace
