// The engine's dialogs: their rules without windows, then the dialogs built
// offscreen from the program's own templates.
#include <gtest/gtest.h>

#include <QEvent>
#include <QImage>
#include <QLabel>
#include <QObject>
#include <QPixmap>
#include <cmath>
#include <map>
#include <memory>
#include <optional>

#include "dialogs/DialogLayer.h"
#include "foundation/Failure.h"
#include "foundation/MediaFileFinder.h"
#include "toolbox/ResourceModule.h"
#include "ui/CButton.h"
#include "ui/CWinApp.h"
#include "ui/Icons.h"
#include "ui/ModalAnswers.h"
#include "ui/testing/UiTestApp.h"
#include "support/TestPaths.h"

namespace {

// ---- Rules

TEST(DialogRules, IconKindsAndCodeLines) {
  // Kind 0 means no icon, and 1 and 3 have icons of their own. Other kinds, 2 as well as an
  // unknown -7, give the asterisk, which is why a message box asked for kind 5 further down shows
  // it.
  EXPECT_EQ(IconIdForKind(0), 0u);
  EXPECT_EQ(IconIdForKind(1), IDI_EXCLAMATION);
  EXPECT_EQ(IconIdForKind(3), IDI_HAND);
  EXPECT_EQ(IconIdForKind(2), IDI_ASTERISK);
  EXPECT_EQ(IconIdForKind(-7), IDI_ASTERISK);

  struct Case {
    const char* format;
    long code;
    bool hex;
    const char* want;
  };
  // As hex, -43 is 4294967296 - 43, or ffffffd5: eight digits even where long has 64 bits. The
  // 100%% row shows that an accepted format follows printf rules, so the doubled sign comes out as
  // one.
  const Case cases[] = {
      {"Error code: %s", 255, true, "Error code: ff"},
      {"Error code: %s", 255, false, "Error code: 255"},
      {"Error code: %s", -43, true, "Error code: ffffffd5"},  // the code's 32 bits, as stored
      {"Error code: %s", -43, false, "Error code: -43"},
      {"(%s) 100%%", 7, false, "(7) 100%"},
      // Texts that do not take exactly one string are shown as they stand,
      // never used to read arguments that are not there.
      {"Error code: %d", 255, true, "Error code: %d"},
      {"%s and %s", 1, false, "%s and %s"},
      {"Code %n", 1, false, "Code %n"},
      {"No number here", 9, false, "No number here"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    EXPECT_EQ(FormatErrorCodeLine(c.format, c.code, c.hex), c.want);
  }
}

TEST(DialogRules, ProgressMeterMovesOnlyOnANewValidPosition) {
  struct Step {
    float fraction;
    bool moves;
    int position;
  };
  // The rows share one meter, so their order matters: whether a row moves depends on the position
  // the rows before it left. Fractions become rounded hundredths: 0.504 gives 50, 0.505 gives 51
  // and 0.004 gives 0. Where nothing moves, the position column holds the older value that must
  // survive.
  const Step steps[] = {
      {1.2f, false, 0},   {-0.1f, false, 0},   {NAN, false, 0},   {INFINITY, false, 0},
      {0.0f, false, 0},                                            // already at 0
      {0.504f, true, 50}, {0.504f, false, 50}, {0.5f, false, 50},  // the same position sends
                                                                   // nothing
      {0.505f, true, 51}, {1.0f, true, 100},   {0.004f, true, 0},
  };
  CPSProgressMeter meter;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.fraction);
    int position = -1;
    EXPECT_EQ(meter.Take(s.fraction, &position), s.moves);
    // The out value is compared only after a move. For a refused fraction the check is that
    // LastPosition still answers the earlier position.
    if (s.moves) {
      EXPECT_EQ(position, s.position);
    }
    EXPECT_EQ(meter.LastPosition(), s.position);
  }
}

// A picture that tells when it is deleted.
class CountedPicture : public CPSImagePicture {
 public:
  // The counter belongs to the caller and must outlive the picture, since the destructor writes to
  // it.
  CountedPicture(int* deleted) : CPSImagePicture(4, 3), itsDeleted(deleted) {}
  ~CountedPicture() override { ++*itsDeleted; }

 private:
  int* itsDeleted = nullptr;
};

// The window lives in an inner block so that its destructor has run before the count is read.
// Borrowed and made pictures alternate, so each kind of replacement happens once, and the window
// ends while holding a borrowed one.
TEST(DialogRules, PixMapWindowDeletesOnlyThePicturesItMade) {
  int deleted = 0;
  CountedPicture theirs(&deleted);
  {
    CPSPixMapWnd wnd;
    EXPECT_EQ(wnd.GetPixMap(), nullptr);
    wnd.SetPixMap(&theirs);
    EXPECT_FALSE(wnd.OwnsPixMap());
    wnd.SetPixMap(&theirs);  // again: kept, not released
    EXPECT_EQ(wnd.GetPixMap(), &theirs);
    // Making a picture replaces the borrowed one and turns ownership on. The borrowed picture is
    // only let go, which the zero count at the end proves.
    wnd.CreatePixMap(8, 6, 32);
    EXPECT_TRUE(wnd.OwnsPixMap());
    auto* made = dynamic_cast<CPSImagePicture*>(wnd.GetPixMap());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetWidth(), 8);
    EXPECT_EQ(made->GetHeight(), 6);
    // The mask drops the top byte, so only the three colour bytes have to be zero.
    EXPECT_EQ(made->Pixels()[0] & 0xFFFFFFu, 0u) << "made black";
    wnd.SetPixMap(nullptr);  // the made one goes
    EXPECT_FALSE(wnd.OwnsPixMap());
    wnd.SetPixMap(&theirs);
  }
  // This is read while the caller's picture is still alive. Its own destructor raises the count
  // only when the test returns, so anything above 0 here would be the window's doing.
  EXPECT_EQ(deleted, 0) << "the caller's picture outlives the window";
}

// ---- Dialogs from the program's templates

// The program's resources, with test additions laid over them.
class OverlayResources : public toolbox::ResourceModule {
 public:
  // Borrowed, not owned. While it is null, only the entries laid over it are found.
  const toolbox::ResourceModule* base = nullptr;
  std::map<int32_t, std::string> strings;
  std::map<int32_t, toolbox::DialogTemplate> dialogs;

  // Raw data has no overlay: it comes straight from the base, as do the ids listed below, so
  // strings and dialogs added by a test do not appear in Ids.
  std::optional<std::vector<uint8_t>> Data(ResType type, int32_t id) const override {
    return base ? base->Data(type, id) : std::nullopt;
  }
  std::optional<std::string> String(int32_t id) const override {
    if (auto it = strings.find(id); it != strings.end()) return it->second;
    return base ? base->String(id) : std::nullopt;
  }
  std::optional<toolbox::DialogTemplate> Dialog(int32_t id) const override {
    // An entry here hides the base's template of the same id, which lets a test change one of the
    // program's dialogs, such as 19015, without touching the shared module.
    if (auto it = dialogs.find(id); it != dialogs.end()) return it->second;
    return base ? base->Dialog(id) : std::nullopt;
  }
  std::vector<int32_t> Ids(ResType type) const override {
    return base ? base->Ids(type) : std::vector<int32_t>{};
  }
};

// The library is loaded on the first call and shared by the tests until the process ends. A failed
// load is kept as null too, which SetUp turns into a failure.
const toolbox::ResourceModule* ProgramResources() {
  static std::unique_ptr<toolbox::ResourceModule> module = toolbox::LoadResourceLibrary(
      std::string(testsupport::AppDir()) + "/" + toolbox::kProgramResourceLibrary);
  return module.get();
}

// Counts the paints a window receives.
class PaintCounter : public QObject {
 public:
  int paints = 0;
  // Returning false lets the event go on to the window, so counting does not stop it from
  // painting.
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) ++paints;
    return false;
  }
};

// Runs each test with the scripted modal runner and with an overlay as the current resource
// source. A test queues one script per modal dialog, then makes the call that shows it.
class DialogLayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_ = &ui::UiTestApp::Get(testsupport::AppDir());
    app_->Reset();
    ASSERT_NE(ProgramResources(), nullptr) << "the resource library is built with the program";
    res_.base = ProgramResources();
    // The earlier source is kept before it is replaced, because TearDown must put it back before
    // res_ is destroyed with the fixture.
    previous_ = toolbox::CurrentResourceSource();
    toolbox::SetResourceSource(&res_);
  }
  void TearDown() override {
    ResetFailureState();
    toolbox::SetResourceSource(previous_);
    // A script's mistakes are gathered while the dialog runs and handed back by Reset, so they are
    // turned into test failures here.
    for (const std::string& f : app_->Reset()) ADD_FAILURE() << "script failure: " << f;
    EXPECT_EQ(app_->Answers().Remaining(), 0u);
    EXPECT_EQ(app_->Runner().Remaining(), 0u);
  }

  ui::ScriptedModalRunner& Runner() { return app_->Runner(); }
  // A failed assertion returns only from Click, not from the script that called it, so the dialog
  // is then left without this answer.
  static void Click(CDialog& d, int id) {
    auto* button = dynamic_cast<CButton*>(d.GetDlgItem(id));
    ASSERT_NE(button, nullptr) << id;
    button->Click();
  }
  // Answers 0 for a missing icon control or one of another class, the same value the kIconNone
  // case expects, so a 0 does not tell these apart.
  static UINT IconOf(CDialog& d) {
    auto* icon = dynamic_cast<CStatic*>(d.GetDlgItem(kCtlBoxIcon));
    return icon ? StandardIconId(icon->GetIcon()) : 0;
  }

  ui::UiTestApp* app_ = nullptr;
  const toolbox::ResourceModule* previous_ = nullptr;
  OverlayResources res_;
};

TEST_F(DialogLayerTest, ErrorBoxShowsItsCodeLineOnlyForANonZeroCode) {
  struct Case {
    long code;
    long hex;
    long icon;
    bool lineShown;
    const char* line;
    UINT iconId;
  };
  // 255 with the hex flag reads ff, while 3101 without it stays decimal. For code 0 the line
  // control still exists but is hidden, so its text is not compared.
  const Case cases[] = {
      {255, 1, kIconWarning, true, "Error code: ff", IDI_EXCLAMATION},
      {3101, 0, kIconStop, true, "Error code: 3101", IDI_HAND},
      {0, 0, kIconNone, false, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    // The script has to be queued before the box is shown, since the call below returns only when
    // the dialog has ended. Its click supplies the result that call answers.
    Runner().Add([&](CDialog& d) {
      EXPECT_EQ(d.GetWindowText(), "Montaq") << "an empty caption shows the program's title";
      EXPECT_EQ(d.GetDlgItemText(kCtlBoxText), "The disk is full.");
      EXPECT_EQ(IconOf(d), c.iconId);
      CWnd* line = d.GetDlgItem(kCtlErrorCodeLine);
      ASSERT_NE(line, nullptr);
      EXPECT_EQ(line->IsWindowVisible(), c.lineShown);
      if (c.lineShown) {
        EXPECT_EQ(line->GetWindowText(), c.line);
      }
      Click(d, IDOK);
    });
    EXPECT_EQ(ShowErrorBox("The disk is full.", c.code, c.icon, c.hex), IDOK);
  }
  EXPECT_EQ(Runner().Ran(), std::vector<UINT>(3, 19003u));
}

TEST_F(DialogLayerTest, MessageBoxKeepsAGivenCaptionAndTheTemplatesText) {
  // The copy goes into the overlay under an id of its own, leaving the program's template as it
  // is. Item 1 must be the text control, because the script reads the new text back through
  // kCtlBoxText.
  toolbox::DialogTemplate t = *ProgramResources()->Dialog(19004);
  t.id = 700;
  t.caption = "Import";
  t.items[1].text = "template text";
  res_.dialogs[700] = t;
  res_.strings[701] = "From a string";

  Runner().Add([](CDialog& d) {
    EXPECT_EQ(d.GetWindowText(), "Import");
    EXPECT_EQ(d.GetDlgItemText(kCtlBoxText), "template text") << "no text given";
    EXPECT_EQ(IconOf(d), IDI_ASTERISK);
    Click(d, IDCANCEL);
  });
  EXPECT_EQ(ShowMessageDialog(700, 5, nullptr), IDCANCEL);
  Runner().Add([](CDialog& d) {
    EXPECT_EQ(d.GetDlgItemText(kCtlBoxText), "From a string");
    Click(d, IDOK);
  });
  // The text is looked up as string 701 in the current resource source, so it is found in the
  // overlay and replaces the template's text.
  EXPECT_EQ(ShowMessageDialogId(700, kIconWarning, 701), IDOK);
  // With no template 4242 no dialog runs, so no script is queued for it. The answer -1 differs
  // from both button ids.
  EXPECT_EQ(ShowMessageDialog(4242, kIconWarning, "no template"), -1);
}

TEST_F(DialogLayerTest, FailureAlertsShowTheseBoxesOnceInstalled) {
  // From here on, reported errors and confirmations come up as the program's own boxes, which the
  // scripted runner can answer.
  InstallDialogAlertSink();
  Runner().Add([](CDialog& d) {
    EXPECT_EQ(d.GetDlgItemText(kCtlBoxText), "No work folder could be found or created.");
    EXPECT_EQ(d.GetDlgItemText(kCtlErrorCodeLine), "Error code: 1060");
    Click(d, IDOK);
  });
  ReportError(1060, 0, 0);
  // Only OK counts as a yes: the loop ends the same question with each button and expects true for
  // IDOK and false for IDCANCEL.
  for (int answer : {IDOK, IDCANCEL}) {
    Runner().Add([answer](CDialog& d) {
      EXPECT_EQ(d.GetDlgItemText(kCtlBoxText), "The disk is full.");
      Click(d, answer);
    });
    res_.strings[705] = "The disk is full.";
    EXPECT_EQ(ConfirmWithMessage(705), answer == IDOK);
  }
  EXPECT_EQ(Runner().Ran(), (std::vector<UINT>{19003, 19004, 19004}));
}

TEST_F(DialogLayerTest, FolderConfirmationFormatsItsQuestionAndEndsWithEachButton) {
  // The pressed control's id is itself the dialog's result, for the button with its own control id
  // as well as for the standard ones.
  for (int button : {kCtlConfirmFolderForAll, IDNO, IDOK, IDCANCEL}) {
    SCOPED_TRACE(button);
    Runner().Add([button](CDialog& d) {
      EXPECT_EQ(d.GetDlgItemText(kCtlConfirmFolderText),
                "Files of the folder /old/media seem to have moved. Should Montaq look for the "
                "other missing "
                "files of that folder in /new/media?");
      EXPECT_EQ(IconOf(d), IDI_ASTERISK);
      Click(d, button);
    });
    CPSConfirmFolderDialog dialog("a.mov", "/old/media", "/new/media");
    EXPECT_EQ(dialog.DoModal(), button);
  }
  // A question text that does not take three texts is shown as it stands.
  toolbox::DialogTemplate t = *ProgramResources()->Dialog(19015);
  // The item is found by its id, so this does not depend on the order of the template's items.
  for (toolbox::DialogItem& item : t.items)
    if (item.id == kCtlConfirmFolderText) item.text = "Use %d?";
  // Stored under the program's own id, the altered template hides the original, and it has to be
  // in place before the next dialog is made.
  res_.dialogs[19015] = t;
  Runner().Add([](CDialog& d) {
    EXPECT_EQ(d.GetDlgItemText(kCtlConfirmFolderText), "Use %d?");
    Click(d, IDOK);
  });
  CPSConfirmFolderDialog odd("a.mov", "/old", "/new");
  EXPECT_EQ(odd.DoModal(), IDOK);
}

TEST_F(DialogLayerTest, StatusDialogFitsItsLinesAndGoesAway) {
  auto* status = new CPSInitDialog();
  ASSERT_TRUE(status->IsWindow());
  EXPECT_EQ(status->GetWindowText(), "Montaq");
  EXPECT_FALSE(status->IsWindowVisible());
  status->ShowNow();
  EXPECT_TRUE(status->IsWindowVisible());

  status->SetMessage(kStrProgressWorking);
  EXPECT_EQ(status->GetDlgItemText(kCtlInitMessage), "Working...");
  const std::string longPath =
      "/home/editor/projects/holiday/footage/day-one/morning/interviews/clip-0042.mov";
  status->SetSectionText(longPath.c_str());
  status->SetItemText("Clip 1");
  const std::string fitted = status->GetDlgItemText(kCtlInitSection);
  EXPECT_NE(fitted, longPath);
  EXPECT_NE(fitted.find("..."), std::string::npos);
  // The file name clip-0042.mov has 13 characters, so this compares exactly the end of the
  // shortened path. The dots stand for folders left out before it.
  EXPECT_EQ(fitted.substr(fitted.size() - 13), "clip-0042.mov") << "the file name stays";
  CWnd* section = status->GetDlgItem(kCtlInitSection);
  CRect client;
  section->GetClientRect(&client);
  // The text is measured by the control itself and must leave 3 pixels of its width free: in a
  // client area 200 wide it may take up 197.
  EXPECT_LE(section->GetTextExtent(fitted).cx, client.Width() - 3);
  EXPECT_EQ(status->GetDlgItemText(kCtlInitItem), "Clip 1");
  status->ClearStatus();
  EXPECT_EQ(status->GetDlgItemText(kCtlInitSection), "");
  EXPECT_EQ(status->GetDlgItemText(kCtlInitItem), "");

  CDialog* held = status;
  // The call takes the pointer's address so that it can clear it. The other copy, status, keeps
  // the old address and must not be used after this.
  DestroyModelessDialog(&held);
  EXPECT_EQ(held, nullptr);
  DestroyModelessDialog(&held);  // nothing held: nothing happens
}

class MainWindowTest : public DialogLayerTest {
 protected:
  void SetUp() override {
    // The base comes first because the application and the resources must be ready before a window
    // is created.
    DialogLayerTest::SetUp();
    ASSERT_TRUE(main_.CreateEx(0, "static", "main", WS_POPUP | WS_VISIBLE, CRect(0, 0, 200, 100),
                               nullptr, 0));
    app_object_.m_pMainWnd = &main_;
    // The window's first paint is flushed before the counter is attached, so the count covers only
    // repaints caused later.
    main_.UpdateWindow();
    main_.GetSafeHwnd()->installEventFilter(&counter_);
  }
  void TearDown() override {
    // The pointer is cleared while main_ still exists, so nothing in the base's cleanup can reach
    // the window through it.
    app_object_.m_pMainWnd = nullptr;
    DialogLayerTest::TearDown();
  }

  CWinApp app_object_;
  CWnd main_;
  PaintCounter counter_;
};

TEST_F(MainWindowTest, ProgressDialogUpdatesAndRepaintsTheMainWindowWhenItGoes) {
  // Made on the heap because the test deletes it itself, to watch what its destruction does to the
  // main window.
  auto* progress = new CPSProgressDialog(kDlgRenderProgress, kStrRenderProgressTitle);
  ASSERT_TRUE(progress->IsWindow());
  EXPECT_EQ(progress->GetWindowText(), "Rendering");
  auto* bar = dynamic_cast<CProgressCtrl*>(progress->GetDlgItem(kCtlProgressBar));
  ASSERT_NE(bar, nullptr);

  // The second argument is the kind of update: 0 starts and shows the dialog, 1 moves the bar, and
  // 2 ends and hides it. A null text at the start gives the standard working text.
  progress->Update(0, 0, nullptr, 0.504f);
  EXPECT_TRUE(progress->IsWindowVisible());
  EXPECT_EQ(progress->GetDlgItemText(kCtlProgressText), "Working...");
  EXPECT_EQ(bar->GetPos(), 50);
  for (float bad : {1.2f, -0.1f}) {
    progress->Update(0, 1, "ignored", bad);
    EXPECT_EQ(bar->GetPos(), 50);
  }
  progress->Update(0, 1, "ignored", 0.75f);
  EXPECT_EQ(bar->GetPos(), 75);
  EXPECT_EQ(progress->GetDlgItemText(kCtlProgressText), "Working...") << "kind 1 leaves the text";

  const int before = counter_.paints;
  // At the end both the text and the fraction are ignored: the bar goes to 0, not 90.
  progress->Update(0, 2, "ignored", 0.9f);
  EXPECT_FALSE(progress->IsWindowVisible());
  EXPECT_EQ(bar->GetPos(), 0);
  EXPECT_EQ(progress->GetDlgItemText(kCtlProgressText), "");
  EXPECT_GT(counter_.paints, before) << "hiding repaints the main window";

  const int beforeDelete = counter_.paints;
  // The dialog is already hidden, so a further paint can only come from its destruction. No event
  // loop runs before the check, so the repaint has to happen within the delete.
  delete progress;
  EXPECT_GT(counter_.paints, beforeDelete) << "going away repaints the main window at once";
}

TEST_F(MainWindowTest, RenderProgressShowsPhaseNameSizeAndPreview) {
  // The name source is global and outlives the dialog, so the test puts an empty one back at its
  // end.
  SetRenderOutputNameSource([] { return std::string("/render/seq-1.#Res"); });
  CPSRenderProgressDialog dialog;
  ASSERT_TRUE(dialog.IsWindow());
  EXPECT_EQ(dialog.GetWindowText(), "Rendering");

  // The preview: 80 x 60, black, inside its frame.
  CPSPixMapWnd& preview = dialog.Preview();
  ASSERT_EQ(dialog.GetDlgItem(kCtlRenderPreview), &preview);
  CRect client;
  preview.GetClientRect(&client);
  EXPECT_EQ(client.Width(), 80);
  EXPECT_EQ(client.Height(), 60);
  // Both rectangles are in screen coordinates, so they can be compared although they come from
  // different windows.
  CRect p, f;
  preview.GetWindowRect(&p);
  dialog.GetDlgItem(kCtlRenderPreviewFrame)->GetWindowRect(&f);
  EXPECT_TRUE(p.left >= f.left && p.top >= f.top && p.right <= f.right && p.bottom <= f.bottom);
  auto* label = qobject_cast<QLabel*>(preview.GetSafeHwnd());
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->pixmap().toImage().pixel(10, 10), qRgb(0, 0, 0));

  dialog.SetPhase(0, 0, "Clip 3", "Rendering transitions", 0.25f);
  EXPECT_EQ(dialog.GetDlgItemText(kCtlRenderPhase), "Rendering transitions");
  EXPECT_EQ(dialog.GetDlgItemText(kCtlProgressText), "Clip 3");
  EXPECT_EQ(dialog.GetLastPosition(), 25);
  // A null phase clears its line, while a null name in an update of kind 1 leaves the earlier name
  // standing.
  dialog.SetPhase(0, 1, nullptr, nullptr, 0.5f);
  EXPECT_EQ(dialog.GetDlgItemText(kCtlRenderPhase), "");
  EXPECT_EQ(dialog.GetDlgItemText(kCtlProgressText), "Clip 3");

  EXPECT_FALSE(dialog.GetDlgItem(kCtlRenderName)->IsWindowVisible());
  dialog.ShowFileName();
  EXPECT_TRUE(dialog.GetDlgItem(kCtlRenderName)->IsWindowVisible());
  EXPECT_EQ(dialog.GetDlgItemText(kCtlRenderName), "/render/seq-1.#Res");
  dialog.HideFileName();
  EXPECT_FALSE(dialog.GetDlgItem(kCtlRenderName)->IsWindowVisible());

  // The size says what it is: the free space, once it is known.
  ASSERT_NE(dialog.GetDlgItem(kCtlRenderSizeLabel), nullptr);
  EXPECT_FALSE(dialog.GetDlgItem(kCtlRenderSizeLabel)->IsWindowVisible());
  // The amount is in kilobytes: 2048 / 1024 is shown as 2.0 MB. Setting it also brings up the
  // label that was hidden until now.
  dialog.SetSizeText(2048);
  EXPECT_EQ(dialog.GetDlgItemText(kCtlRenderSize), "2.0 MB");
  EXPECT_TRUE(dialog.GetDlgItem(kCtlRenderSizeLabel)->IsWindowVisible());
  EXPECT_EQ(dialog.GetDlgItemText(kCtlRenderSizeLabel), "Free space:");

  CPSImagePicture red(16, 12);
  // Opaque red fills 16 x 12 pixels, which grow five times each way to 80 x 60. Pixel (40, 30)
  // then comes from the middle and (79, 59) from the last source pixel, so an unscaled copy would
  // fail both checks.
  for (int i = 0; i < 16 * 12; ++i) red.Pixels()[i] = 0xFFFF0000u;
  dialog.UpdatePreview(red);
  EXPECT_EQ(label->pixmap().toImage().pixel(40, 30), qRgb(255, 0, 0))
      << "scaled over the whole preview";
  EXPECT_EQ(label->pixmap().toImage().pixel(79, 59), qRgb(255, 0, 0));

  dialog.SetPhase(0, 2, nullptr, "ignored", 0);
  EXPECT_EQ(dialog.GetDlgItemText(kCtlRenderPhase), "");
  EXPECT_FALSE(dialog.IsWindowVisible());
  SetRenderOutputNameSource({});
}

// Records the file question and answers it.
class FileAnswers : public ui::ModalAnswers {
 public:
  // Stays empty until a file is asked for, which shows whether the question was put at all.
  std::optional<ui::FileChoiceRequest> asked;
  std::optional<std::string> answer;
  int MessageBox(const ui::MessageBoxRequest&) override { return IDCANCEL; }
  std::optional<ui::FileChoice> ChooseFile(const ui::FileChoiceRequest& request) override {
    // The request is recorded before the answer is looked at, so a cancelled question is kept too.
    // An empty answer stands for cancel.
    asked = request;
    if (!answer) return std::nullopt;
    ui::FileChoice c;
    c.paths = {*answer};
    return c;
  }
  std::optional<std::string> ChooseFolder(const ui::FolderChoiceRequest&) override {
    return std::nullopt;
  }
  void Beep() override {}
};

TEST_F(DialogLayerTest, LocatingAsksWithTheProgramsDialogs) {
  MediaFilePrompter& prompter = DialogMediaFilePrompter();

  Runner().Add([](CDialog& d) {
    EXPECT_EQ(d.GetDlgItemText(kCtlBoxText), "The media file /m/a.mov cannot be found.");
    EXPECT_EQ(IconOf(d), IDI_HAND);
    Click(d, IDOK);
  });
  EXPECT_EQ(prompter.AskToLocate("The media file /m/a.mov cannot be found."), IDOK);

  FileAnswers answers;
  answers.answer = "/n/a.mov";
  // File choices go to the modal answers rather than the dialog runner, so only this part swaps
  // them. The fixture's answers are put back before the local object goes out of scope.
  ui::SetModalAnswers(&answers);
  LocateFileRequest request;
  request.title = "Where is /m/a.mov?";
  // Names and patterns alternate between bars and a double bar ends the list, so these two pairs
  // must arrive as two filters, the first with *.mov as its only pattern.
  request.filter = "Media Files (*.mov)|*.mov|All Files (*)|*||";
  request.defaultExtension = "mov";
  request.fileName = "/m/a.mov";
  request.initialFolder = "/m";
  EXPECT_EQ(prompter.ChooseFile(request), std::optional<std::string>("/n/a.mov"));
  ASSERT_TRUE(answers.asked.has_value());
  EXPECT_TRUE(answers.asked->open);
  EXPECT_EQ(answers.asked->title, "Where is /m/a.mov?");
  EXPECT_EQ(answers.asked->initialFolder, "/m");
  EXPECT_EQ(answers.asked->defaultExtension, "mov");
  EXPECT_EQ(answers.asked->flags, 0x1006u);
  ASSERT_EQ(answers.asked->filters.size(), 2u);
  EXPECT_EQ(answers.asked->filters[0].patterns, std::vector<std::string>{"*.mov"});
  answers.answer.reset();
  EXPECT_EQ(prompter.ChooseFile(request), std::nullopt) << "cancelled";
  ui::SetModalAnswers(&app_->Answers());

  Runner().Add([](CDialog& d) { Click(d, kCtlConfirmFolderForAll); });
  // The button's control id is translated into the prompter's own answer value here, unlike
  // DoModal, which gives back the id itself.
  EXPECT_EQ(prompter.ConfirmFolder("a.mov", "/m", "/n"), kAnswerFolderForAll);
  // The file choice between the two boxes leaves no entry, as it ran none of the program's
  // templates.
  EXPECT_EQ(Runner().Ran(), (std::vector<UINT>{19014, 19015}));
}

}  // namespace
