// Progress procedures with their cancel question, and the delayed status
// prompt.
#include <gtest/gtest.h>

#include <map>

#include "app/toolkit/MovieUtilities.h"
#include "app/toolkit/ProgressProcs.h"
#include "app/toolkit/StatusPrompt.h"
#include "ui/UiConstants.h"
#include "ui/testing/UiTestApp.h"
#include "support/TestPaths.h"

namespace {

// Runs the progress procedures and the status prompt with scripted services in place of real
// dialogs, questions, timers and string tables. A Script carries both the inputs, a pending key
// and the answer to the question, and the results, a log of dialog events and a count of
// questions. Services builds callbacks that refer to the Script, so it must outlive the object
// that receives them. The abort-key test instead works on the shared test application's input
// queue, and the component search on the shared registry; both are reset before and after use.
struct Script {
  std::vector<std::string> log;
  bool keyPressed = false;
  bool answerYes = false;
  int questions = 0;
};

class LoggingDialog final : public ProgressDialogPort {
 public:
  // Opening and closing are logged by the constructor and destructor, so the log shows exactly how
  // long the dialog's owner keeps it alive.
  explicit LoggingDialog(Script& s) : s_(s) { s_.log.push_back("open"); }
  ~LoggingDialog() override { s_.log.push_back("close"); }
  void Update(short kind, const std::string& text, float fraction) override {
    // The fraction becomes a whole percentage, cut off and not rounded: 0xE000 / 0x10000 = 0.875
    // is logged as 87. An empty text leaves two spaces in a row.
    s_.log.push_back("update " + std::to_string(kind) + " " + text + " " +
                     std::to_string(int(fraction * 100)));
  }
  void Repaint() override { s_.log.push_back("repaint"); }

 private:
  Script& s_;
};

ProgressServices Services(Script& s) {
  ProgressServices p;
  // The callbacks hold the script by reference; they share its state and do not copy it.
  p.openDialog = [&s] { return std::make_unique<LoggingDialog>(s); };
  p.abortKeyPressed = [&s] {
    // Reading the key also clears it, so one press leads to one question. Otherwise each later
    // report would ask again.
    const bool k = s.keyPressed;
    s.keyPressed = false;
    return k;
  };
  p.askCancel = [&s](const std::string&) {
    ++s.questions;
    return s.answerYes;
  };
  // The made-up text contains its id, so the log proves which string was loaded: 19100 appears as
  // "s19100".
  p.loadString = [](UINT id) { return "s" + std::to_string(id); };
  return p;
}

}  // namespace

TEST(ProgressProcTest, ShowsProgressAndAsksBeforeCancelling) {
  Script s;
  CQTProgressProc proc(nullptr, 19100, true, Services(s));
  EXPECT_EQ(proc.Progress(movieProgressOpen, 0), 0);
  // The percentage is a 16.16 fixed-point number in which 0x10000 is the whole, so 0x8000 is 50
  // percent.
  EXPECT_EQ(proc.Progress(movieProgressUpdatePercent, 0x8000), 0);
  s.keyPressed = true;  // No: the operation goes on
  EXPECT_EQ(proc.Progress(movieProgressUpdatePercent, 0xC000), 0);
  s.keyPressed = true;
  s.answerYes = true;
  EXPECT_EQ(proc.Progress(movieProgressUpdatePercent, 0xE000), userCanceledErr);
  // Each update is shown before the key is looked at. Only the answer No is followed by a repaint,
  // as the dialog stays in use after the question. No "close" appears because proc is still alive
  // at this point.
  EXPECT_EQ(s.log, (std::vector<std::string>{"open", "update 0 s19100 0", "update 1  50",
                                             "update 1  75", "repaint", "update 1  87"}));
  EXPECT_EQ(s.questions, 2);
}

TEST(ProgressProcTest, AKeyAsTheDialogClosesNeverFailsAFinishedOperation) {
  Script s;
  s.answerYes = true;
  CQTProgressProc proc(nullptr, 1, true, Services(s));
  proc.Progress(movieProgressOpen, 0);
  s.keyPressed = true;
  // The key is already waiting when the close message arrives. Closing must return 0 without
  // asking, or work that is complete would be reported as cancelled.
  EXPECT_EQ(proc.Progress(movieProgressClose, 0), 0);
  EXPECT_EQ(s.questions, 0);
  EXPECT_FALSE(proc.DialogOpen());
  // Not cancellable: never asked.
  Script t;
  t.answerYes = true;
  CQTProgressProc fixed(nullptr, 1, false, Services(t));
  fixed.Progress(movieProgressOpen, 0);
  t.keyPressed = true;
  EXPECT_EQ(fixed.Progress(movieProgressUpdatePercent, 0x1000), 0);
  EXPECT_EQ(t.questions, 0);
}

// An export or a saved copy reports fractions: the dialog opens at the first
// report, a cancel answers false, and the dialog closes when the work ends,
// whether it reported or not.
TEST(ProgressProcTest, FractionReportsOpenTheDialogAndItClosesAtTheEnd) {
  Script s;
  {
    // The inner scope ends the object before the log is compared, which puts "close" into it.
    FractionProgress progress(19100, Services(s));
    // The first report opens the dialog, sends an opening update at 0 and then its own 50 percent,
    // hence two updates in the log.
    EXPECT_TRUE(progress.Report(0.5));
    s.keyPressed = true;
    s.answerYes = true;
    EXPECT_FALSE(progress.Report(0.75));
  }
  EXPECT_EQ(s.log, (std::vector<std::string>{"open", "update 0 s19100 0", "update 1  50",
                                             "update 1  75", "close"}));
  Script none;
  { FractionProgress unused(1, Services(none)); }
  EXPECT_TRUE(none.log.empty());
}

TEST(ProgressProcTest, EnterIsNoAbortKey) {
  ui::UiTestApp& app = ui::UiTestApp::Get(testsupport::AppDir());
  app.Reset();
  struct Case {
    UINT vk;
    bool ctrl;
    bool abort;
  } cases[] = {{VK_RETURN, false, false}, {VK_ESCAPE, false, true}, {'C', true, true},
               {'C', false, false},       {VK_CANCEL, false, true}};
  for (const Case& c : cases) {
    app.Input().PushKey(c.vk, c.ctrl);
    EXPECT_EQ(ProgressAbortKeyPressed(), c.abort) << c.vk;
    // Drops whatever the check left in the queue, so that it cannot affect the next case.
    app.Input().Clear();
  }
  // Keys after the abort key stay for later.
  app.Input().PushKey(VK_RETURN);
  app.Input().PushKey(VK_ESCAPE);
  app.Input().PushKey('X');
  EXPECT_TRUE(ProgressAbortKeyPressed());
  // Of three keys one remains: the search takes the Return in front of Escape and Escape itself,
  // but not the X behind it.
  EXPECT_EQ(app.Input().Pending().size(), 1u);
  app.Reset();
}

TEST(StatusPromptTest, ThePromptWaitsWhenComingFromIdleAndChangesAtOnceBetweenButtons) {
  std::map<UINT, std::string> strings = {{32000, "Generic\nTip"},
                                         {32857, ""},
                                         {32801, "Delete the track\nDelete track"},
                                         {32802, "Add a track\nAdd track"},
                                         {kIdleMessageId, "Ready"}};
  std::vector<std::string> shown;
  std::function<void()> pending;
  int timers = 0;
  StatusPromptServices s;
  // Checks for the id first, because operator[] on a map would add an empty entry for an unknown
  // one.
  s.loadString = [&](UINT id) { return strings.count(id) ? strings[id] : std::string(); };
  s.showText = [&](const std::string& t) { shown.push_back(t); };
  // Keeps the callback instead of waiting, so time passes only when the test calls it.
  s.startTimer = [&](int ms, std::function<void()> fire) {
    EXPECT_EQ(ms, 300);
    pending = std::move(fire);
    return ++timers;
  };
  s.killTimer = [&](int) { pending = nullptr; };
  StatusPrompt prompt(s);

  std::string text;
  // The string of 32857 is empty, so the generic one is loaded and its id returned in place of the
  // one asked for.
  EXPECT_EQ(prompt.LoadPromptString(32857, &text), 32000u);
  EXPECT_EQ(text, "Generic\nTip");

  // From the empty area onto a button: shown only after the delay.
  prompt.Update(32801);
  EXPECT_TRUE(shown.empty());
  ASSERT_TRUE(pending);
  // Works on a copy, because firing may kill the timer, and that would clear pending while its
  // function is still running.
  std::function<void()> fire = pending;
  fire();
  // Only the part before the line break goes to the status line.
  EXPECT_EQ(shown, (std::vector<std::string>{"Delete the track"}));
  // Between two buttons: at once.
  prompt.Update(32802);
  EXPECT_EQ(shown.back(), "Add a track");
  // Leaving: the idle message comes back.
  prompt.Update(-1);
  EXPECT_EQ(shown.back(), "Ready");
  // Passing over a button and leaving before the delay shows nothing.
  shown.clear();
  prompt.Update(32801);
  prompt.Update(-1);
  EXPECT_FALSE(pending) << "the timer was killed";
  // The idle message is not repeated either, since no prompt had replaced it.
  EXPECT_TRUE(shown.empty());
  // The tool tip is the part after the line break, cut from 100 to 80 characters.
  EXPECT_EQ(PromptToolTip("a\n" + std::string(100, 'x')).size(), 80u);
  EXPECT_EQ(PromptFirstLine("first\nsecond"), "first");
}

namespace {
// Registration takes an entry point; this one answers 0 to each call.
int32_t NoEntry(MQComponentCall*, void*) { return 0; }
}  // namespace

TEST(MovieUtilitiesTest, AComponentIsFoundByItsExactName) {
  toolbox::ComponentRegistry& registry = toolbox::ComponentRegistry::Instance();
  registry.Reset();
  auto add = [&](OSType type, const char* name) {
    toolbox::ComponentResource r;
    r.type = type;
    r.subtype = FOUR_CHAR("test");
    r.name = name;
    return registry.Register(r, &NoEntry);
  };
  add(FOUR_CHAR("spit"), "DV Stream");
  const Component wanted = add(FOUR_CHAR("spit"), "Movie File");
  add(FOUR_CHAR("imdc"), "Wave");
  // Only the type is set in the search, and components registered with the subtype "test" are
  // still found.
  ComponentDescription exporters;
  exporters.componentType = FOUR_CHAR("spit");
  EXPECT_EQ(FindComponentByName("Movie File", exporters), wanted);
  EXPECT_EQ(FindComponentByName("Movie", exporters), nullptr) << "the whole name only";
  EXPECT_EQ(FindComponentByName("Wave", exporters), nullptr) << "another type";
  registry.Reset();
}
