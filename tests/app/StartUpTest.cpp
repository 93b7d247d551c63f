// The application's start-up: its steps in order, every way it ends the
// program, and the keys held while it runs.
#include <gtest/gtest.h>

#include <algorithm>

#include "AppHarness.h"
#include "app/CAboutDlg.h"
#include "foundation/AppStrings.h"
#include "ui/CFrameWnd.h"
#include "support/TestPaths.h"

namespace {

// A project document that opens any path and keeps what it was asked.
struct ProjectLog {
  std::vector<std::string> opened;
  int created = 0;
};
// Global because the application creates the documents itself and the tests hold no pointer to
// them.
ProjectLog gProjects;

class FakeProject : public CDocument {
 public:
  bool OnNewDocument() override {
    ++gProjects.created;
    return CDocument::OnNewDocument();
  }
  // Succeeds without touching the file, so the project paths used in these tests need not exist.
  bool OnOpenDocument(const std::string& path) override {
    gProjects.opened.push_back(path);
    return true;
  }
};

class ShellStartUpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gProjects = {};
    // Only the project document is supplied; the other makers stay empty unless a test adds them.
    ShellWindowMakers makers;
    makers.projectDocument = [] { return new FakeProject(); };
    SetShellWindowMakers(makers);
  }
  void TearDown() override { SetShellWindowMakers({}); }

  static bool Has(const std::vector<std::string>& trace, const std::string& step) {
    return std::find(trace.begin(), trace.end(), step) != trace.end();
  }
  // Gives the last start-up step reached. Shut-down adds its own entries to the same trace, also
  // after a failed start, so those beginning with "exit:" are passed over: "engine", "exit:
  // engine", "exit: framework" gives "engine". A trace without start-up steps gives an empty
  // string.
  static std::string Last(const std::vector<std::string>& trace, const char* prefix = "") {
    std::string last;
    for (const std::string& s : trace)
      if (s.rfind("exit:", 0) != 0) last = s;
    return last;
  }
};

TEST_F(ShellStartUpTest, StartsInItsFixedOrderAndOpensTheProjectOnTheCommandLine) {
  AppHarness app;
  app.Setup().args = {"/tmp/Show.mtq"};
  ASSERT_TRUE(app.Start());
  const std::vector<std::string> expected = {"resources",
                                             "framework",
                                             "display",
                                             "profile",
                                             "preferences",
                                             "drawing",
                                             "main frame",
                                             "splash",
                                             "engine",
                                             "movie layer version",
                                             "effect components",
                                             "document manager",
                                             "project template",
                                             "shell types",
                                             "window templates",
                                             "directors",
                                             "command line",
                                             "splash gone",
                                             "after start",
                                             "process command line"};
  // The whole trace is compared, so a step that is added, dropped or moved fails here. Other tests
  // rely on this order, for example that "display" comes before "main frame" and "directors"
  // before "splash gone".
  EXPECT_EQ(app.App().Trace(), expected);
  EXPECT_EQ(gProjects.opened, std::vector<std::string>{"/tmp/Show.mtq"});
  ASSERT_NE(app.Frame(), nullptr);
  EXPECT_TRUE(app.Frame()->IsWindowVisible());
  EXPECT_EQ(app.App().Splash(), nullptr) << "the splash outlived start-up";
  EXPECT_TRUE(app.App().StartedUp());
  EXPECT_TRUE(app.Quit());
}

TEST_F(ShellStartUpTest, WithoutAProjectOnTheCommandLineANewOneIsMade) {
  AppHarness app;
  ASSERT_TRUE(app.Start());
  EXPECT_EQ(gProjects.created, 1);
  EXPECT_TRUE(gProjects.opened.empty());
}

TEST_F(ShellStartUpTest, MediaOnTheCommandLineGoAsADropIntoTheProjectNamedOrANewOne) {
  // Media alone lead to one new project, however many files there are. In the third case the
  // project stands between two media files and is still the one opened, and no new one is created.
  struct Case {
    std::vector<std::string> args;
    int created;
    std::vector<std::string> opened;
  } cases[] = {
      {{"/tmp/a.dv", "/tmp/b.wav"}, 1, {}},
      {{"/tmp/a.dv"}, 1, {}},
      {{"/tmp/a.dv", "/tmp/Show.mtq", "/tmp/b.wav"}, 0, {"/tmp/Show.mtq"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front());
    // SetUp runs once for the test and not once for each case, so the log is emptied here to keep
    // the counts from adding up.
    gProjects = {};
    AppHarness app;
    app.Setup().args = c.args;
    // The project here is no editor's: the drop's media are refused with
    // the drop's own message, which shows that they went as a drop.
    app.Answers().AnswerMessageBox(IDOK);
    ASSERT_TRUE(app.Start());
    EXPECT_EQ(gProjects.created, c.created);
    EXPECT_EQ(gProjects.opened, c.opened);
    EXPECT_TRUE(app.Quit());
  }
}

TEST_F(ShellStartUpTest, CapsLockHeldSkipsTheCommandLine) {
  AppHarness app;
  app.Setup().args = {"/tmp/Show.mtq"};
  // The key has to be down before Start is called and stay down until it returns, because it is
  // start-up that looks at it.
  app.Keys().SetDown(VK_CAPITAL, true);
  ASSERT_TRUE(app.Start());
  app.Keys().SetDown(VK_CAPITAL, false);
  // Skipping leaves a trace step of its own, so the test can tell it from a start that never got
  // this far.
  EXPECT_TRUE(Has(app.App().Trace(), "command line skipped"));
  EXPECT_FALSE(Has(app.App().Trace(), "process command line"));
  EXPECT_TRUE(gProjects.opened.empty());
  // Not even the empty project is made that a start without arguments would create.
  EXPECT_EQ(gProjects.created, 0);
  EXPECT_NE(app.Frame(), nullptr) << "the program runs, with no project";
}

// Each way start-up ends the program: the last step it reached, what the
// user was shown, and that shut-down ran after it.
struct FailedStart {
  const char* name;
  std::function<void(AppHarness&)> arrange;
  // Compared with Last(), so it names the step during which start-up gave up, not a shut-down
  // step.
  const char* lastStep;
  // Exactly one of these tells the user.
  const char* messageBox = nullptr;  // text of a message box, as the start of the text
  // Looked for anywhere in the box's text, whereas messageBox has to match from the first
  // character.
  long errorBoxString = 0;           // an error box with this string's text
  UINT dialog = 0;                   // a dialog of this template
  // False for the failures at "resources" and "display", which come before the "main frame" step.
  bool mainWindowMade = true;
};

void PrintTo(const FailedStart& f, std::ostream* os) { *os << f.name; }

// Builds on the start-up fixture to reuse its fake project, Has and Last. WithParamInterface adds
// just the parameter; TestWithParam would bring in a second ::testing::Test base.
class ShellFailedStartTest : public ShellStartUpTest,
                             public ::testing::WithParamInterface<FailedStart> {};

TEST_P(ShellFailedStartTest, EndsTheProgramAfterTellingWhy) {
  const FailedStart& f = GetParam();
  AppHarness app;
  // Changes the harness's setup, or the window makers, and so must run before Start.
  f.arrange(app);
  // The expected box or dialog must be announced before Start, since it comes up while Start is
  // still running. A case with none of the three set announces nothing and expects no message box.
  if (f.errorBoxString != 0 || f.dialog != 0) app.ExpectErrorBox();
  if (f.messageBox != nullptr) app.Answers().AnswerMessageBox(IDOK);
  EXPECT_FALSE(app.Start());
  const std::vector<std::string>& trace = app.App().Trace();
  EXPECT_EQ(Last(trace), f.lastStep);
  EXPECT_EQ(Has(trace, "main frame"), f.mainWindowMade);
  // Quit is not called here: a start that fails has already run the shut-down by the time it
  // returns false.
  EXPECT_TRUE(Has(trace, "exit: framework")) << "shut-down did not run";
  EXPECT_EQ(app.App().m_pMainWnd, nullptr);
  EXPECT_EQ(app.App().Splash(), nullptr);
  if (f.messageBox != nullptr) {
    ASSERT_EQ(app.MessageTexts().size(), 1u);
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // prefix test.
    EXPECT_EQ(app.MessageTexts()[0].rfind(f.messageBox, 0), 0u) << app.MessageTexts()[0];
  } else {
    EXPECT_TRUE(app.MessageTexts().empty());
  }
  if (f.errorBoxString != 0) {
    ASSERT_EQ(app.ErrorTexts().size(), 1u);
    EXPECT_NE(app.ErrorTexts()[0].find(LoadAppString(f.errorBoxString)), std::string::npos)
        << app.ErrorTexts()[0];
  }
  if (f.dialog != 0) {
    // Comparing the whole list also checks that the dialog ran once and that no other ran.
    EXPECT_EQ(app.Runner().Ran(), std::vector<UINT>{f.dialog});
  }
  EXPECT_TRUE(gProjects.opened.empty());
}

// The cases follow the order of the start-up steps. Those that end in "engine" each replace a
// single engine service and leave the others as the harness set them, so the text shown can be
// traced to that one service.
const FailedStart kFailedStarts[] = {
    {"NoResourceLibrary", [](AppHarness& a) { a.Setup().resourceLibrary = false; }, "resources",
     "Cannot find the MontaqRes.so file - please make sure that you have installed the "
     "application properly.",
     0, 0, false},
    {"DisplayOf8Bits", [](AppHarness& a) { a.Setup().displayDepth = 8; }, "display",
     "Montaq needs a display of 16 bits", 0, 0, false},
    {"MoviePlatform",
     [](AppHarness& a) {
       a.Setup().engine = [](EngineServices& e) { e.startPlatform = [] { return -1L; }; };
     },
     "engine", nullptr, kStrMoviePlatformFailed},
    {"MovieToolbox",
     [](AppHarness& a) {
       a.Setup().engine = [](EngineServices& e) { e.enterMovies = [] { return -2L; }; };
     },
     "engine", nullptr, kStrMovieToolboxFailed},
    {"ToolkitSession",
     [](AppHarness& a) {
       a.Setup().engine = [](EngineServices& e) { e.beginSession = [] { return false; }; };
     },
     "engine", nullptr, kErrToolkitSession},
    {"NoCompressionComponent",
     [](AppHarness& a) {
       a.Setup().engine = [](EngineServices& e) {
         e.openCompression = []() -> void* { return nullptr; };
       };
     },
     "engine", nullptr, 0, kDlgNoCompression},
    {"MovieLayerTooOld",
     [](AppHarness& a) {
       // The call itself returns 0 and only the version it reports is low, so the start passes
       // "engine" and ends one step later, at the version check.
       a.Setup().engine = [](EngineServices& e) {
         e.movieVersion = [](long* v) {
           *v = 0x03020000;
           return 0L;
         };
       };
     },
     "movie layer version", "This version of the movie layer is too old"},
    {"ForeignFailure",
     [](AppHarness& a) {
       // A plain standard exception, not one of the program's own, carries no string number; the
       // user gets the general text, and "broken" is not looked for.
       a.Setup().engine = [](EngineServices& e) {
         e.registerProperties = [] { throw std::runtime_error("broken"); };
       };
     },
     "engine", nullptr, kStrNoErrorText},
    {"ProjectOnTheCommandLineDoesNotOpen",
     [](AppHarness& a) {
       a.Setup().args = {"/tmp/Refused.mtq"};
       // Takes back the makers that SetUp installed. The failure comes after the main window was
       // made and the splash removed, so mainWindowMade keeps its default.
       SetShellWindowMakers({});  // no project document: nothing can open it
     },
     "process command line"},
};

// The case names become part of the test names, where GoogleTest accepts only letters, digits and
// underscores and wants each to be unique.
INSTANTIATE_TEST_SUITE_P(EveryExit, ShellFailedStartTest, ::testing::ValuesIn(kFailedStarts),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ShellStartUpTest, CtrlAndShiftHeldAcceptAnOldMovieLayer) {
  AppHarness app;
  // The same version that ends the start in the MovieLayerTooOld case, so the two held keys make
  // the difference.
  app.Setup().engine = [](EngineServices& e) {
    e.movieVersion = [](long* v) {
      *v = 0x03020000;
      return 0L;
    };
  };
  app.Keys().SetDown(VK_CONTROL, true);
  app.Keys().SetDown(VK_SHIFT, true);
  EXPECT_TRUE(app.Start());
  app.Keys().SetDown(VK_CONTROL, false);
  app.Keys().SetDown(VK_SHIFT, false);
  EXPECT_TRUE(app.MessageTexts().empty());
}

TEST_F(ShellStartUpTest, MissingEffectComponentsAreSkippedInSilence) {
  const std::string folder = std::string(testsupport::TestTmp()) + "/no-plug-ins/";
  AppHarness app;
  app.Setup().programFolder = folder;
  ASSERT_TRUE(app.Start());
  EXPECT_TRUE(app.MessageTexts().empty());
  EXPECT_TRUE(app.ErrorTexts().empty());
}

TEST_F(ShellStartUpTest, TheSplashReportsEachStageUnderTheProgramsLine) {
  // Declared before the harness, so it is destroyed after it and the recorders' pointers stay
  // valid while the application runs.
  std::vector<std::string> lines;
  // Starts from the makers SetUp installed, so the fake project stays in place and only the
  // director is added.
  ShellWindowMakers makers = GetShellWindowMakers();
  makers.director = [&lines](ToolWindow which) -> std::unique_ptr<CToolWindowDirector> {
    struct Recorder : CToolWindowDirector {
      // A local struct cannot use the variables of the function around it, so the list is handed
      // over as a pointer after construction.
      std::vector<std::string>* lines;
      bool IsAvailable() const override { return false; }
      void Initialize(CAboutDlg* splash, bool) override {
        if (splash != nullptr) lines->push_back(splash->GetStatusText());
      }
    };
    auto r = std::make_unique<Recorder>();
    r->lines = &lines;
    return r;
  };
  SetShellWindowMakers(makers);
  AppHarness app;
  ASSERT_TRUE(app.Start());
  // Has to be an ASSERT, because the next line reads the first element.
  ASSERT_FALSE(lines.empty()) << "the directors saw no splash";
  // The status text is two lines: string 130 stays on top and the stage's own text, here string
  // 132, goes below it. Only what the first director saw is compared.
  EXPECT_EQ(lines[0], LoadAppString(130) + "\n" + LoadAppString(132));
}

}  // namespace
