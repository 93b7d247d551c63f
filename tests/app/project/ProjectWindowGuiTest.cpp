// The project window in the running program, offscreen, driven by scripted
// input: bins made and renamed, clips dragged between bins and out to
// another window, deleted and brought back, the view changed, and the
// layout found again when the project is opened; a clip's property sheet.
// Screenshots of both views and of the sheet over DV clips made by ffmpeg go
// to the artifacts folder.
#include <gtest/gtest.h>

#include <QDir>
#include <QDropEvent>
#include <QApplication>
#include <QUrl>
#include <QMimeData>
#include <QMainWindow>
#include <QSplitter>
#include <QTabBar>
#include <QImage>
#include <QPainter>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>

#include "ProjectAppHarness.h"
#include "ProjectDocumentFixture.h"
#include "ProjectTestSupport.h"
#include "support/ReadMedia.h"
#include "app/CMontaqDoc.h"
#include "app/base/InterfaceUtilities.h"
#include "app/ShellDirectors.h"
#include "app/project/CProjectWindow.h"
#include "app/project/CImportImageDialog.h"
#include "support/ForeignFiles.h"
#include "app/project/CPreferencesDialog.h"
#include "dv/DVFW.h"
#include "app/toolkit/CCustomGetFile.h"
#include "app/project/CPropertyDialog.h"
#include "foundation/CPSPreferences.h"
#include "app/CPresetsUtils.h"
#include "foundation/Preferences.h"
#include "model/NLNInputFilter.h"
#include "model/NLProjectPreferences.h"
#include "editing/NLCompositionEditor.h"
#include "app/project/ProjectDrag.h"
#include "editing/NLProjectEditor.h"
#include "media/MediaEngineService.h"
#include "movie/DVCodecComponents.h"
#include "media/MediaSeams.h"
#include "model/ModelServices.h"
#include "model/NLComponent.h"
#include "model/NLComponentBin.h"
#include "model/NLDigitalData.h"
#include "model/NLHeader.h"
#include "model/NLMediaObject.h"
#include "support/MakeMedia.h"
#include "support/TempFolder.h"
#include "ui/CDialog.h"
#include "ui/CButton.h"
#include "ui/Controls.h"
#include "ui/DragDrop.h"
#include "ui/UiApplication.h"
#include "ui/UiConstants.h"
#include "ui/testing/UiTestApp.h"
#include "support/TestPaths.h"

// In a file of its own: the movie layer's names clash with the model's.
void RegisterMovieCodecs();

namespace {

constexpr UINT kIdEditUndo = 57643;
constexpr UINT kIdEditRedo = 57644;

bool Exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// A window that takes clips dropped on it, as the timeline does.
class ClipDropWindow : public CView {
 public:
  class Target : public COleDropTarget {
   public:
    DROPEFFECT OnDragEnter(CWnd*, COleDataObject* data, DWORD, CPoint) override { return Over(data); }
    DROPEFFECT OnDragOver(CWnd*, COleDataObject* data, DWORD, CPoint) override { return Over(data); }
    bool OnDrop(CWnd*, COleDataObject* data, DROPEFFECT, CPoint) override {
      CDragObjectList* list = CCustomOleDataSource::GetDragList(data, gMediaObjectsFormat);
      if (!list) return false;
      lengths.clear();
      for (long n = 1; n <= list->GetCount(); ++n) lengths.push_back(list->GetAt(n)->GetLength());
      video = list->HasVideo();
      return true;
    }
    DROPEFFECT Over(COleDataObject* data) {
      return CCustomOleDataSource::GetDragList(data, gMediaObjectsFormat) ? DROPEFFECT_COPY
                                                                          : DROPEFFECT_NONE;
    }
    std::vector<int32_t> lengths;
    bool video = false;
  };
  void PostNcDestroy() override {}
  Target target;
};

class ProjectWindowGui : public projecttest::ProjectDocumentFixture {
 protected:
  ProjectWindowGui() : ProjectDocumentFixture("project-window") {}
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ProjectDocumentFixture::SetUp());
    movie::RegisterDVCodecComponents();
    InstallProjectWindow();
  }
  static CMontaqDoc* Project(ProjectAppHarness& app) {
    return dynamic_cast<CMontaqDoc*>(app.OpenProjectDocument());
  }
  // The program started with a new project whose window is shown at `size`.
  static void OpenShown(ProjectAppHarness& app, CSize size, CMontaqDoc** doc,
                        CProjectWindow** window) {
    *doc = StartWithNewProject(app);
    ASSERT_NE(*doc, nullptr);
    *window = Window(*doc);
    ASSERT_NE(*window, nullptr);
    (*window)->ShowFrame();
    (*window)->SetWindowPos(nullptr, 0, 0, size.cx, size.cy, 0);
    ui::PumpEvents();
  }
  static CProjectWindow* Window(CMontaqDoc* doc) {
    for (CView* view : doc->GetViews())
      if (auto* frame = dynamic_cast<CProjectWindow*>(view->GetParentFrame())) return frame;
    return nullptr;
  }
  static ui::InputScript& Script() { return ui::UiTestApp::Get(testsupport::AppDir()).Script(); }
  static void Type(CWnd* edit, const std::string& text) {
    edit->SetWindowText("");
    for (char c : text) Script().Key(std::string(1, c));
    Script().Run();
  }
  static std::string BinNames(CMontaqDoc* doc) {
    std::string text;
    NLBinList& bins = doc->GetHeader()->GetBinList();
    for (int32_t k = 1; k <= bins.Count(); ++k)
      text += std::string(text.empty() ? "" : "|") + bins.Get(k)->Name();
    return text;
  }
  static std::string ClipNames(CMontaqDoc* doc, int bin) {
    std::string text;
    NLComponentBin* b = doc->GetHeader()->GetBinList().Get(bin);
    for (int32_t k = 1; b && k <= b->Count(); ++k)
      if (b->Get(k)->GetType() != 1) text += (text.empty() ? "" : " ") + b->Get(k)->GetName();
    return text;
  }
  static void Log(CMontaqDoc* doc, const char* name, int frames) {
    NLLoggedClip clip;
    clip.tapeName = "Tape 1";
    clip.name = name;
    clip.length = frames;
    clip.bin = 1;
    doc->GetProjectEditor()->AddLoggedClip(clip);
  }
  // The centre of the text list's row of the item.
  static CPoint RowPoint(CProjectWindow* window, const char* name) {
    ClipViewLogic& clips = window->Director()->Clips();
    for (size_t i = 0; i < clips.Rows().size(); ++i)
      if (clips.Rows()[i].text[kFieldName] == name)
        return CPoint(40, kTextListHeaderHeight + int(i) * CTextListView::kRowHeight + 8);
    ADD_FAILURE() << "no row " << name;
    return CPoint();
  }
  static CPoint BinPoint(int bin) { return CPoint(20, (bin - 1) * CBinListView::kRowHeight + 8); }
};

TEST_F(ProjectWindowGui, BinsClipsDragsDeleteUndoViewAndLayoutThroughTheWindow) {
  const std::string path = folder_ / "Layout.mtq";
  {
    ProjectAppHarness app;
    CMontaqDoc* doc = StartWithNewProject(app);
    ASSERT_NE(doc, nullptr);
    CProjectWindow* window = Window(doc);
    ASSERT_NE(window, nullptr) << "the project's frame is not the project window";
    ASSERT_TRUE(window->IsBuilt());
    window->ShowFrame();
    window->SetWindowPos(nullptr, 0, 0, 700, 420, 0);
    ui::PumpEvents();
    Log(doc, "Alpha", 90);
    Log(doc, "Bravo", 45);
    Log(doc, "Charlie", 30);
    ui::PumpEvents();
    ASSERT_EQ(window->Director()->Clips().Rows().size(), 3u);

    // A new bin through the window's command; it becomes current.
    app.Send(kCmdNewBin);
    ASSERT_EQ(doc->GetHeader()->GetBinList().Count(), 2);
    EXPECT_EQ(window->Director()->CurrentBin(), 2);

    // Rename it: F2 in the bin list, type, Return.
    CBinListView* bins = window->BinList();
    Script().Click(bins, BinPoint(2)).Key("F2");
    Script().Run();
    ASSERT_NE(bins->Editor(), nullptr);
    Type(bins->Editor(), "INTERVIEWS");  // typed without Shift
    Script().Key("Enter");
    Script().Run();
    EXPECT_EQ(BinNames(doc).substr(BinNames(doc).find('|') + 1), "interviews");

    // Back to bin 1 by a click; drag Bravo onto bin 2 in the list.
    Script().Click(bins, BinPoint(1));
    Script().Run();
    ASSERT_EQ(window->Director()->CurrentBin(), 1);
    auto* list = dynamic_cast<CTextListView*>(window->ClipPane());
    ASSERT_NE(list, nullptr);
    const CPoint bravo = RowPoint(window, "Bravo");
    Script()
        .Press(list, bravo)
        .Move(list, CPoint(bravo.x + 12, bravo.y + 4))
        .Move(bins, BinPoint(2))
        .Move(bins, BinPoint(2))
        .Release(bins, BinPoint(2));
    Script().Run();
    EXPECT_EQ(ClipNames(doc, 2), "Bravo");
    EXPECT_EQ(ClipNames(doc, 1).find("Bravo"), std::string::npos);
    EXPECT_EQ(window->Director()->Clips().Rows().size(), 2u);

    // Drag Alpha out to another window: it gets the clip's length, and a
    // copy leaves the bin as it was.
    ClipDropWindow other;
    ASSERT_TRUE(other.CreateEx(0, "MontaqWnd", "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 120, 80),
                               window->BinList(), 4242));
    other.target.Register(&other);
    const CPoint alpha = RowPoint(window, "Alpha");
    Script()
        .Press(list, alpha)
        .Move(list, CPoint(alpha.x + 15, alpha.y))
        .Move(&other, CPoint(30, 30))
        .Move(&other, CPoint(31, 30))
        .Release(&other, CPoint(31, 30));
    Script().Run();
    EXPECT_EQ(other.target.lengths, std::vector<int32_t>{90});
    EXPECT_NE(ClipNames(doc, 1).find("Alpha"), std::string::npos);
    other.target.Revoke();
    other.DestroyWindow();

    // Delete Charlie with the Delete key (the options answered OK), then
    // undo brings it back.
    const CPoint charlie = RowPoint(window, "Charlie");
    Script().Press(list, charlie).Release(list, charlie);
    Script().Run();
    app.Runner().Add([](CDialog& d) { d.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0); });
    Script().Key("Delete");
    Script().Run();
    EXPECT_EQ(ClipNames(doc, 1).find("Charlie"), std::string::npos);
    app.Send(kIdEditUndo);
    EXPECT_NE(ClipNames(doc, 1).find("Charlie"), std::string::npos);
    EXPECT_EQ(window->Director()->Clips().Rows().size(), 2u);


    // The picture grid, by a click on the ribbon's button; Save keeps the
    // layout.
    ASSERT_NE(window->Ribbon().Button(2), nullptr);
    Script().Click(window->Ribbon().Button(2), CPoint(12, 11));
    Script().Run();
    EXPECT_NE(dynamic_cast<CPictureGridView*>(window->ClipPane()), nullptr);
    EXPECT_EQ(window->Director()->ViewMode(), kViewPictureGrid);
    Script().Click(bins, BinPoint(2));
    Script().Run();
    app.Answers().AnswerFile({path});
    app.Send(ID_FILE_SAVE);
    ASSERT_TRUE(Exists(path));
    app.Send(ID_CLOSE_PROJECT);
  }
  ProjectAppHarness app;
  ASSERT_TRUE(app.Start());
  ASSERT_NE(app.OpenDocumentFile(path), nullptr);
  CMontaqDoc* doc = Project(app);
  CProjectWindow* window = Window(doc);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->Director()->ViewMode(), kViewPictureGrid);
  EXPECT_NE(dynamic_cast<CPictureGridView*>(window->ClipPane()), nullptr);
  EXPECT_EQ(window->Director()->CurrentBin(), 2);
  EXPECT_EQ(BinNames(doc).substr(BinNames(doc).find('|') + 1), "interviews");
  EXPECT_FALSE(doc->IsModified()) << "opening the project changed it";
}

// Clips dragged in the text list and let go on the same list: without Ctrl
// nothing happens (no delete question, nothing deleted, for one clip or
// several, on another row or on empty space); with Ctrl they are copied.
TEST_F(ProjectWindowGui, ClipsDroppedOnTheirOwnTextListAreNeverDeletedAndCtrlCopiesThem) {
  ProjectAppHarness app;
  CMontaqDoc* doc = nullptr;
  CProjectWindow* window = nullptr;
  ASSERT_NO_FATAL_FAILURE(OpenShown(app, CSize(700, 420), &doc, &window));
  const size_t dialogs = app.Runner().Ran().size();
  app.Send(kCmdTextListView);
  Log(doc, "Alpha", 90);
  Log(doc, "Bravo", 45);
  Log(doc, "Charlie", 30);
  ui::PumpEvents();
  auto* list = dynamic_cast<CTextListView*>(window->ClipPane());
  ASSERT_NE(list, nullptr);
  const CPoint empty(60, kTextListHeaderHeight + 6 * CTextListView::kRowHeight);
  struct Case {
    const char* what;
    bool both;   // Alpha and Charlie, else Alpha alone
    bool onRow;  // let go on Bravo's row, else on empty space
  };
  for (const Case& c : {Case{"one clip on a row", false, true}, Case{"one clip below", false, false},
                        Case{"two clips on a row", true, true}}) {
    SCOPED_TRACE(c.what);
    Script().Click(list, empty).Click(list, RowPoint(window, "Alpha"));
    if (c.both) Script().KeyDown("Ctrl+F24").Click(list, RowPoint(window, "Charlie")).KeyUp("Ctrl+F24");
    Script().Run();
    const CPoint from = RowPoint(window, "Alpha");
    const CPoint to = c.onRow ? RowPoint(window, "Bravo") : empty;
    Script()
        .Press(list, from)
        .Move(list, CPoint(from.x + 12, from.y + 6))
        .Move(list, to)
        .Move(list, CPoint(to.x + 1, to.y))
        .Release(list, CPoint(to.x + 1, to.y));
    Script().Run();  // a delete question here would be a script failure
    EXPECT_EQ(app.Runner().Ran().size(), dialogs);
    EXPECT_EQ(ClipNames(doc, 1), "Alpha Bravo Charlie");
    EXPECT_EQ(window->Director()->Clips().Rows().size(), 3u);
  }
  // Ctrl held through the drag copies Alpha into the bin.
  const CPoint alpha = RowPoint(window, "Alpha");
  const CPoint bravo = RowPoint(window, "Bravo");
  Script().Click(list, empty).Click(list, alpha).Run();
  // Ctrl at the press would select instead: it goes down once the drag runs.
  Script()
      .Press(list, alpha)
      .Move(list, CPoint(alpha.x + 12, alpha.y + 6))
      .KeyDown("Ctrl+F24")
      .Move(list, bravo)
      .Move(list, CPoint(bravo.x + 1, bravo.y))
      .Release(list, CPoint(bravo.x + 1, bravo.y))
      .KeyUp("Ctrl+F24");
  Script().Run();
  EXPECT_EQ(app.Runner().Ran().size(), dialogs);
  EXPECT_EQ(window->Director()->Clips().Rows().size(), 4u);
  const std::string names = ClipNames(doc, 1);
  EXPECT_NE(names.find("Alpha"), names.rfind("Alpha")) << names;
  EXPECT_NE(names.find("Bravo"), std::string::npos);
  EXPECT_NE(names.find("Charlie"), std::string::npos);
  app.Answers().AnswerMessageBox(IDNO);
}

// Moving the splitter's divider is one undo step: undo puts the bin list
// back at its width, redo moves it again. The wheel scrolls a long list a
// notch down and the same back up, and clicks land on the rows drawn.
TEST_F(ProjectWindowGui, ASplitterMoveIsUndoneAndRedoneAndTheWheelScrollsTheList) {
  ProjectAppHarness app;
  CMontaqDoc* doc = nullptr;
  CProjectWindow* window = nullptr;
  ASSERT_NO_FATAL_FAILURE(OpenShown(app, CSize(700, 400), &doc, &window));
  const int before = window->BinListWidth();
  auto* split = qobject_cast<QSplitter*>(window->Splitter().GetSafeHwnd());
  ASSERT_NE(split, nullptr);
  // The user drags the divider 90 pixels right and lets go.
  QList<int> sizes = split->sizes();
  ASSERT_EQ(sizes.size(), 2);
  sizes[1] -= 90;
  sizes[0] += 90;
  split->setSizes(sizes);
  window->Splitter().OnTrackingEnded();
  const int moved = window->BinListWidth();
  EXPECT_NE(moved, before);
  app.Send(kIdEditUndo);
  EXPECT_EQ(window->BinListWidth(), before);
  EXPECT_EQ(split->sizes()[0], before);
  app.Send(kIdEditRedo);
  EXPECT_EQ(window->BinListWidth(), moved);

  // A long list: the wheel scrolls it down a notch and back up the same.
  app.Send(kCmdTextListView);
  for (int i = 0; i < 80; ++i) Log(doc, ("Clip " + std::to_string(100 + i)).c_str(), 30);
  ui::PumpEvents();
  auto* list = dynamic_cast<CTextListView*>(window->ClipPane());
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->GetScrollPosition().y, 0);
  Script().Wheel(list, CPoint(60, 80), -120);
  Script().Run();
  const int down = list->GetScrollPosition().y;
  EXPECT_GT(down, 0);
  Script().Wheel(list, CPoint(60, 80), 120);
  Script().Run();
  EXPECT_EQ(list->GetScrollPosition().y, 0);
  // A click on a row scrolled into view selects the clip drawn there.
  Script().Wheel(list, CPoint(60, 80), -120);
  Script().Run();
  const CPoint point(40, kTextListHeaderHeight + 8);
  Script().Click(list, point);
  Script().Run();
  const int row = TextListRowAt(point, int(window->Director()->Clips().Rows().size()), list->Geometry());
  ASSERT_GT(row, 0);
  EXPECT_EQ(window->Director()->Clips().Selection(),
            std::vector<NLComponent*>{window->Director()->Clips().Rows()[size_t(row)].item});
  app.Answers().AnswerMessageBox(IDNO);
}

// At the end of an action on the shown bin the first selected item is
// scrolled into view.
TEST_F(ProjectWindowGui, TheEndOfABinActionScrollsTheSelectionIntoView) {
  ProjectAppHarness app;
  CMontaqDoc* doc = nullptr;
  CProjectWindow* window = nullptr;
  ASSERT_NO_FATAL_FAILURE(OpenShown(app, CSize(700, 300), &doc, &window));
  app.Send(kCmdTextListView);
  for (int i = 0; i < 60; ++i) Log(doc, ("Clip " + std::to_string(100 + i)).c_str(), 30);
  ui::PumpEvents();
  auto* list = dynamic_cast<CTextListView*>(window->ClipPane());
  ASSERT_NE(list, nullptr);
  list->ScrollToPosition(0, 0);
  const CPoint first(40, kTextListHeaderHeight + 8);
  Script().Click(list, first).Run();
  ClipViewLogic& clips = window->Director()->Clips();
  ASSERT_EQ(clips.Selection().size(), 1u);
  NLComponent* selected = clips.Selection().front();
  // Scrolled away from it, then a copy of a clip further down is made.
  list->ScrollToPosition(0, 40 * CTextListView::kRowHeight);
  ASSERT_GT(list->GetScrollPosition().y, 0);
  doc->GetProjectEditor()->DuplicateItems({clips.Rows()[45].item}, clips.Bin(), nullptr);
  ui::PumpEvents();
  ASSERT_EQ(clips.Rows().size(), 61u);
  ASSERT_EQ(clips.Selection(), std::vector<NLComponent*>{selected});
  const int y = kTextListHeaderHeight + clips.RowOf(selected) * CTextListView::kRowHeight -
                list->GetScrollPosition().y;
  CRect client;
  list->GetClientRect(&client);
  EXPECT_GE(y, kTextListHeaderHeight) << "the selected clip is above the view";
  EXPECT_LE(y + CTextListView::kRowHeight, client.bottom);
  app.Answers().AnswerMessageBox(IDNO);
}

// Both views over a bin of DV clips made by ffmpeg now: each clip shows its
// first frame, each picture is made once however often the grid repaints,
// and a screenshot of each view goes to the artifacts folder.
TEST_F(ProjectWindowGui, BothViewsOfABinOfRealClipsAreShotToTheArtifacts) {
  const char* sources[] = {"testsrc", "smptebars", "testsrc2", "rgbtestsrc", "mandelbrot",
                           "yuvtestsrc"};
  std::vector<std::string> movies;
  for (const char* source : sources) {
    const std::string movie = folder_ / (std::string(source) + ".mov");
    if (!testsupport::MakeMedia(movie, testsupport::DVMovie().Picture(source).Seconds("0.3")) || !Exists(movie))
      GTEST_SKIP() << "no ffmpeg";
    movies.push_back(movie);
  }
  media::InstallMediaSeams();
  RegisterMovieCodecs();  // the pictures are decoded frames
  static media::MediaEngineService engine;
  long error = 0;
  if (!MediaEngine().OpenMovieFile(movies[0], &error)) SetMediaEngine(&engine);
  if (!MediaEngine().OpenMovieFile(movies[0], &error))
    GTEST_SKIP() << "the media engine does not open movie files (" << error << ")";

  ProjectAppHarness app;
  CMontaqDoc* doc = StartWithNewProject(app);
  ASSERT_NE(doc, nullptr);
  CProjectWindow* window = Window(doc);
  ASSERT_NE(window, nullptr);
  window->ShowFrame();
  window->SetWindowPos(nullptr, 0, 0, 760, 460, 0);
  app.Answers().AnswerFile(movies);  // imported; the dialog then cancelled
  app.Send(ID_IMPORT_MEDIA);
  ui::PumpEvents();
  // Several movies at once are imported while the one dialog stays open for
  // more (its hook keeps it): no second dialog opens.
  int fileDialogs = 0;
  for (const auto& q : app.Answers().Asked())
    if (q.kind == ui::ScriptedModalAnswers::Kind::File) {
      ++fileDialogs;
      EXPECT_TRUE(q.refused) << "the import dialog stays open after the import";
    }
  EXPECT_EQ(fileDialogs, 1);
  std::string names;
  for (const ClipRow& row : window->Director()->Clips().Rows()) names += row.text[kFieldName] + " ";
  // The sequence (type 1) is never shown.
  ASSERT_EQ(window->Director()->Clips().Rows().size(), movies.size()) << names;

  const std::string folder = testsupport::ArtifactDir();
  QDir().mkpath(QString::fromStdString(folder));
  auto shoot = [&](const char* name) {
    ui::PumpEvents();
    QImage shot = window->MainWindow()->grab().toImage();
    EXPECT_FALSE(shot.isNull());
    EXPECT_TRUE(shot.save(QString::fromStdString(folder + "/" + name)));
    return shot;
  };
  // A new project takes the view the program last closed with.
  app.Send(kCmdTextListView);
  ASSERT_NE(dynamic_cast<CTextListView*>(window->ClipPane()), nullptr);
  shoot("project-window-text-list.png");

  app.Send(kCmdPictureGridView);
  ASSERT_NE(dynamic_cast<CPictureGridView*>(window->ClipPane()), nullptr);
  shoot("project-window-picture-grid.png");
  // Every clip's picture is a frame of its movie, not an empty one.
  ThumbnailCache& thumbnails = window->Thumbnails();
  int pictures = 0;
  for (const ClipRow& row : window->Director()->Clips().Rows()) {
    if (!row.master) continue;
    const QImage& image = thumbnails.Get(row.item);
    ASSERT_FALSE(image.isNull()) << row.text[kFieldName];
    EXPECT_NE(image.pixel(10, 10), image.pixel(70, 50)) << row.text[kFieldName] << " is flat";
    ++pictures;
  }
  EXPECT_EQ(pictures, int(movies.size()));
  const long made = thumbnails.Decodes();
  window->ClipPane()->Window()->Invalidate();
  shoot("project-window-picture-grid.png");
  EXPECT_EQ(thumbnails.Decodes(), made) << "a repaint made a picture again";
  app.Answers().AnswerMessageBox(IDNO);  // the imported clips are not kept
}

// The clip property sheet of a real clip: its three pages read the movie;
// OK without a change leaves the project as it was; a changed comment is
// one undo step. A screenshot of the sheet goes to the artifacts folder.
std::vector<std::string> ListLines(CWnd* page, int id) {
  std::vector<std::string> lines;
  auto* list = dynamic_cast<CListBox*>(page->GetDlgItem(id));
  for (int i = 0; list && i < list->GetCount(); ++i) lines.push_back(list->GetText(i));
  return lines;
}
// A real click on a control of the page (a radio button checks itself).
void ClickControl(CWnd* page, int id) {
  CWnd* control = page->GetDlgItem(id);
  ASSERT_NE(control, nullptr) << id;
  CRect r;
  control->GetClientRect(&r);
  ui::UiTestApp::Get(testsupport::AppDir())
      .Script()
      .Click(control, CPoint(4, r.Height() / 2))
      .Run();
}
void PressButton(CWnd* dialog, UINT id) { dialog->SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }

TEST_F(ProjectWindowGui, TheSheetOfARealClipReadsItsMovieAndOnlyAChangedCommentIsAStep) {
  const std::string movie = folder_ / "bars.mov";
  const testsupport::MediaSpec bars =
      testsupport::DVMovie().Picture("smptebars").Sound(48000, 2).Tone(440).Codec("pcm_s16le").Seconds("0.5");
  struct stat st {};
  if (!testsupport::MakeMedia(movie, bars) || ::stat(movie.c_str(), &st) != 0)
    GTEST_SKIP() << "no ffmpeg";
  media::InstallMediaSeams();
  RegisterMovieCodecs();
  static media::MediaEngineService engine;
  long error = 0;
  if (!MediaEngine().OpenMovieFile(movie, &error)) SetMediaEngine(&engine);
  if (!MediaEngine().OpenMovieFile(movie, &error))
    GTEST_SKIP() << "the media engine does not open movie files (" << error << ")";

  ProjectAppHarness app;
  CMontaqDoc* doc = StartWithNewProject(app);
  ASSERT_NE(doc, nullptr);
  CProjectWindow* window = Window(doc);
  ASSERT_NE(window, nullptr);
  window->ShowFrame();
  app.Answers().AnswerFile({movie});  // imported; the dialog then cancelled
  app.Send(ID_IMPORT_MEDIA);
  ui::PumpEvents();
  ClipViewLogic& clips = window->Director()->Clips();
  ASSERT_EQ(clips.Rows().size(), 1u);
  NLComponent* clip = clips.Rows()[0].item;
  const std::string name = clip->GetName();
  clips.SelectOnly(clip);
  doc->SetModifiedFlag(false);

  // 1. Read every page, shoot the sheet, close with OK untouched.
  std::vector<std::string> tracks, files;
  std::string size, frame, duration, summary, created;
  app.Runner().Add([&](CDialog& d) {
    auto& sheet = dynamic_cast<CPropertyDialog&>(d);
    EXPECT_EQ(sheet.GetWindowText(), "Properties");
    CPropertyPage* general = sheet.GetPage(0);
    EXPECT_EQ(general->GetDlgItemText(20023), name);
    size = general->GetDlgItemText(20018);
    created = general->GetDlgItemText(20030);
    frame = general->GetDlgItemText(20019);
    duration = general->GetDlgItemText(20012);
    ASSERT_TRUE(sheet.SetActivePage(1));
    tracks = ListLines(sheet.GetPage(1), 20028);
    ASSERT_TRUE(sheet.SetActivePage(2));
    files = ListLines(sheet.GetPage(2), 20026);
    summary = sheet.GetPage(2)->GetDlgItemText(20027);
    ASSERT_TRUE(sheet.SetActivePage(0));
    ui::PumpEvents();
    const std::string folder = testsupport::ArtifactDir();
    QDir().mkpath(QString::fromStdString(folder));
    const QImage shot = sheet.GetSafeHwnd()->grab().toImage();
    EXPECT_TRUE(shot.save(QString::fromStdString(folder + "/clip-property-sheet.png")));
    PressButton(&sheet, IDOK);
  });
  app.Send(kCmdClipProperties);
  EXPECT_EQ(app.Runner().Remaining(), 0u);

  const long bytes = long(st.st_size);
  // The media's data is most of the file: its kilobytes are near the file's.
  const long kb = std::atol(size.c_str());
  EXPECT_GT(kb, bytes / 1024 / 2) << size;
  EXPECT_LE(kb, bytes / 1024) << size;
  EXPECT_NE(size.find("KB"), std::string::npos) << size;
  EXPECT_EQ(frame, "720 x 480 pixels");
  EXPECT_EQ(duration, "00:00:00:15");
  EXPECT_FALSE(created.empty());
  ASSERT_EQ(tracks.size(), 2u) << testing::PrintToString(tracks);
  std::sort(tracks.begin(), tracks.end(), std::greater<>());  // the video line first
  EXPECT_EQ(tracks[0].rfind("Video\t", 0), 0u) << tracks[0];
  EXPECT_NE(tracks[0].find("\t24\t"), std::string::npos) << "depth: " << tracks[0];
  // The movie plays at the project's rate (29.97, or 30 when made to play at it).
  EXPECT_TRUE(tracks[0].find("\t29.97") != std::string::npos ||
              tracks[0].find("\t30.00") != std::string::npos)
      << tracks[0];
  EXPECT_EQ(tracks[1], "Sound\t16-bit PCM\t16\t48000 Hz, Stereo");
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(std::filesystem::path(files[0]).filename(), "bars.mov");
  EXPECT_EQ(summary, name + " plays from one file.");
  EXPECT_FALSE(doc->IsModified()) << "OK without a change changed the project";

  // 2. A new comment is stored and is one undo step; Cancel stores nothing.
  app.Runner().Add([&](CDialog& d) {
    auto& sheet = dynamic_cast<CPropertyDialog&>(d);
    sheet.GetPage(0)->SetDlgItemText(20036, "best take");
    PressButton(&sheet, IDOK);
  });
  app.Send(kCmdClipProperties);
  EXPECT_STREQ(clip->GetComments(), "best take");
  app.Runner().Add([&](CDialog& d) {
    auto& sheet = dynamic_cast<CPropertyDialog&>(d);
    sheet.GetPage(0)->SetDlgItemText(20036, "discarded");
    PressButton(&sheet, IDCANCEL);
  });
  app.Send(kCmdClipProperties);
  EXPECT_STREQ(clip->GetComments(), "best take");
  app.Send(kIdEditUndo);
  EXPECT_STREQ(clip->GetComments() ? clip->GetComments() : "", "");
  app.Answers().AnswerMessageBox(IDNO);
}


// The preferences sheet over an open project: OK without a change leaves
// the project unmodified; a change is written on OK and read back; Cancel
// writes nothing and the next sheet opens on the page last shown; a bad
// grid column count keeps the sheet open.
TEST_F(ProjectWindowGui, PreferencesAreWrittenOnOkOnlyAsChangedAndCancelKeepsThem) {
  ProjectAppHarness app;
  CMontaqDoc* doc = StartWithNewProject(app);
  ASSERT_NE(doc, nullptr);
  ASSERT_NE(gPreferences, nullptr);
  CPSPreferences& prefs = *gPreferences;
  prefs.SetCaptureLevel(50);
  prefs.SetDraftFrameSkip(2);
  prefs.SetPlaybackA(2);
  const long number1 = prefs.GetCaptureNumber1();
  doc->SetModifiedFlag(false);
  CPreferencesDialog::SetLastPage(0);
  const SProjectLayout layoutBefore = Window(doc)->Director()->GetLayout();

  // 1. Every page shown, OK untouched: values as they were, project clean.
  app.Runner().Add([&](CDialog& d) {
    auto& sheet = dynamic_cast<CPreferencesDialog&>(d);
    EXPECT_EQ(sheet.GetPageCount(), 8);
    // Every tab shows whole in one row, the buttons within the sheet.
    auto* bar = qobject_cast<QTabBar*>(sheet.GetTabControl()->GetSafeHwnd());
    ASSERT_NE(bar, nullptr);
    for (int i = 0; i < bar->count(); ++i)
      EXPECT_TRUE(bar->rect().contains(bar->tabRect(i))) << "tab " << i << " cut off";
    for (int id : {int(IDOK), int(IDCANCEL), int(ID_APPLY_NOW)})
      EXPECT_TRUE(sheet.GetSafeHwnd()->rect().contains(sheet.GetDlgItem(id)->GetSafeHwnd()->geometry()))
          << id;
    QDir().mkpath(testsupport::ArtifactDir());
    EXPECT_TRUE(sheet.GetSafeHwnd()->grab().toImage().save(QString(testsupport::ArtifactDir()) +
                                                           "/preferences-tabs.png"));
    for (int i = 0; i < sheet.GetPageCount(); ++i) ASSERT_TRUE(sheet.SetActivePage(i));
    EXPECT_EQ(sheet.capture_.level, 1) << "50 shows the middle button";
    auto* skip = dynamic_cast<CComboBox*>(sheet.draft_.GetDlgItem(1074));
    ASSERT_NE(skip, nullptr);
    EXPECT_EQ(skip->GetCurSel(), -1) << "2 is none of the entries";
    ASSERT_TRUE(sheet.SetActivePage(0));
    PressButton(&sheet, IDOK);
  });
  ShowPreferences(doc, Window(doc));
  EXPECT_EQ(app.Runner().Remaining(), 0u);
  EXPECT_FALSE(doc->IsModified()) << "OK without a change modified the project";
  EXPECT_TRUE(Window(doc)->Director()->GetLayout() == layoutBefore);
  EXPECT_EQ(prefs.GetDraftFrameSkip(), 2) << "no entry chosen: nothing written";
  EXPECT_EQ(prefs.GetCaptureLevel(), 65) << "the middle button stores 65";
  EXPECT_EQ(prefs.GetCaptureNumber1(), number1);

  // 2. Changes: playback A to its last button (value 0), capture number
  // typed; the grid column count 0 is refused first, then 5 is taken.
  app.Runner().Add([&](CDialog& d) {
    auto& sheet = dynamic_cast<CPreferencesDialog&>(d);
    EXPECT_EQ(sheet.GetActiveIndex(), 0);
    sheet.projectWindow_.SetDlgItemText(ProjectWindowPrefs::kGridColumnsEdit, "0");
    app.Answers().AnswerMessageBox(IDOK);  // the range check's message
    PressButton(&sheet, IDOK);
    EXPECT_FALSE(sheet.HasEnded()) << "0 columns is refused";
    sheet.projectWindow_.SetDlgItemText(ProjectWindowPrefs::kGridColumnsEdit, "5");
    ASSERT_TRUE(sheet.SetActivePage(1));
    ClickControl(&sheet.playback_, 1058);
    EXPECT_TRUE(sheet.IsApplyEnabled()) << "a click marks the page modified";
    ASSERT_TRUE(sheet.SetActivePage(7));
    sheet.capture_.SetDlgItemText(1082, "12x");
    sheet.capture_.SetDlgItemText(1083, "later");
    ui::PumpEvents();
    const std::string folder = testsupport::ArtifactDir();
    QDir().mkpath(QString::fromStdString(folder));
    ASSERT_TRUE(sheet.SetActivePage(1));
    EXPECT_TRUE(sheet.GetSafeHwnd()->grab().toImage().save(
        QString::fromStdString(folder + "/preferences-dialog.png")));
    ASSERT_TRUE(sheet.SetActivePage(7));
    PressButton(&sheet, IDOK);
  });
  ShowPreferences(doc, Window(doc));
  EXPECT_EQ(prefs.GetPlaybackA(), 0);
  EXPECT_EQ(prefs.GetCaptureNumber1(), 12);
  EXPECT_EQ(prefs.GetCaptureNumber2(), 0) << "no number reads as 0";
  EXPECT_EQ(Window(doc)->Director()->GetLayout().gridColumns, 5);
  EXPECT_TRUE(doc->IsModified()) << "a changed layout marks the project";

  // 3. Cancel writes nothing; the next sheet opens where this one closed.
  doc->SetModifiedFlag(false);
  app.Runner().Add([&](CDialog& d) {
    auto& sheet = dynamic_cast<CPreferencesDialog&>(d);
    EXPECT_EQ(sheet.GetActiveIndex(), 7) << "the page last closed on";
    ASSERT_TRUE(sheet.SetActivePage(1));
    ClickControl(&sheet.playback_, 1056);
    ASSERT_TRUE(sheet.SetActivePage(7));
    ClickControl(&sheet.capture_, 1087);
    PressButton(&sheet, IDCANCEL);
  });
  ShowPreferences(doc, Window(doc));
  EXPECT_EQ(prefs.GetPlaybackA(), 0);
  EXPECT_EQ(prefs.GetCaptureLevel(), 65);
  EXPECT_FALSE(doc->IsModified());
  EXPECT_EQ(CPreferencesDialog::LastPage(), 7);
  CPreferencesDialog::SetLastPage(0);
  app.Answers().AnswerMessageBox(IDNO);
}


// The capture page's check box asks for each captured clip's name: it
// shows and stores that preference (19073, the one capture reads), and
// leaves 19071, which no page edits, as it was. A line below says what
// serves the DV devices.
TEST_F(ProjectWindowGui, TheCapturePagesCheckBoxAsksForEachClipsName) {
  ProjectAppHarness app;
  CMontaqDoc* doc = StartWithNewProject(app);
  ASSERT_NE(doc, nullptr);
  ASSERT_NE(gPreferences, nullptr);
  CPSPreferences& prefs = *gPreferences;
  prefs.SetCaptureFlag(0);
  CPreferencesDialog::SetLastPage(7);
  for (const long stored : {1L, 0L}) {
    SCOPED_TRACE(stored);
    prefs.SetCaptureCheck(stored);
    app.Runner().Add([&](CDialog& d) {
      auto& sheet = dynamic_cast<CPreferencesDialog&>(d);
      ASSERT_EQ(sheet.GetActiveIndex(), 7);
      auto* box = dynamic_cast<CButton*>(sheet.capture_.GetDlgItem(1088));
      ASSERT_NE(box, nullptr);
      EXPECT_EQ(box->GetWindowText(), "Ask for each clip's name");
      EXPECT_EQ(box->GetCheck(), stored ? 1 : 0) << "the box shows the stored choice";
      // The test programs' DV devices are the simulated ones.
      CWnd* backend = sheet.capture_.GetDlgItem(1100);
      ASSERT_NE(backend, nullptr);
      EXPECT_EQ(backend->GetWindowText(), "DV devices: the simulated deck");
      if (stored) {
        const std::string folder = testsupport::ArtifactDir();
        QDir().mkpath(QString::fromStdString(folder));
        EXPECT_TRUE(sheet.GetSafeHwnd()->grab().toImage().save(
            QString::fromStdString(folder + "/preferences-capture-page.png")));
      }
      ClickControl(&sheet.capture_, 1088);
      EXPECT_TRUE(sheet.IsApplyEnabled()) << "a click marks the page modified";
      PressButton(&sheet, IDOK);
    });
    ShowPreferences(doc, Window(doc));
    EXPECT_EQ(app.Runner().Remaining(), 0u);
    EXPECT_EQ(prefs.GetCaptureCheck(), stored ? 0 : 1) << "the click is stored under 19073";
    EXPECT_EQ(prefs.GetCaptureFlag(), 0) << "19071 is on no page";
  }
  // A recorded packet stream serving the devices is named by its file.
  DVFWInstallBackend(nullptr);
  setenv("MONTAQ_DV_BACKEND", "replay:/tapes/Deck 1/monday.dump", 1);
  app.Runner().Add([&](CDialog& d) {
    auto& sheet = dynamic_cast<CPreferencesDialog&>(d);
    CWnd* backend = sheet.capture_.GetDlgItem(1100);
    ASSERT_NE(backend, nullptr);
    EXPECT_EQ(backend->GetWindowText(), "DV devices: a recorded packet stream, monday.dump");
    PressButton(&sheet, IDCANCEL);
  });
  ShowPreferences(doc, Window(doc));
  EXPECT_EQ(app.Runner().Remaining(), 0u);
  setenv("MONTAQ_DV_BACKEND", "sim", 1);
  CPreferencesDialog::SetLastPage(0);
  app.Answers().AnswerMessageBox(IDNO);
}

// The capture page's Sound channels box shows the channels stored for
// capture and stores the one chosen (with its keys) on OK; Cancel keeps
// them, and so does OK without a choice (mode 9 shows as all four channels,
// as mode 8, and stays 9).
TEST_F(ProjectWindowGui, TheCapturePageChoosesTheSoundChannelsOfCaptures) {
  ProjectAppHarness app;
  CMontaqDoc* doc = StartWithNewProject(app);
  ASSERT_NE(doc, nullptr);
  ASSERT_NE(gPreferences, nullptr);
  CPSPreferences& prefs = *gPreferences;
  CPreferencesDialog::SetLastPage(7);
  struct Case {
    int stored;
    const char* shown;
    const char* key;  // null: no choice made
    UINT button;
    int after;
  } cases[] = {{2, "Channels 1/2 in stereo", "Down", IDOK, 3},
               {9, "All four channels", "Up", IDOK, 7},
               {9, "All four channels", nullptr, IDOK, 9},  // what it shows is kept
               {1, "No sound", "Down", IDCANCEL, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    prefs.SetCaptureSound(c.stored);
    app.Runner().Add([&](CDialog& d) {
      auto& sheet = dynamic_cast<CPreferencesDialog&>(d);
      auto* box = dynamic_cast<CComboBox*>(sheet.capture_.GetDlgItem(1089));
      ASSERT_NE(box, nullptr);
      ASSERT_EQ(box->GetCount(), 8);
      EXPECT_EQ(box->GetLBText(box->GetCurSel()), c.shown);
      if (c.key) {
        // The sheet takes the keys as the window system's active window.
        QApplication::setActiveWindow(sheet.GetSafeHwnd());
        box->SetFocus();
        ui::UiTestApp::Get(testsupport::AppDir()).Script().Key(c.key).Run();
        EXPECT_TRUE(sheet.IsApplyEnabled()) << "a choice marks the page modified";
      }
      PressButton(&sheet, c.button);
    });
    ShowPreferences(doc, Window(doc));
    EXPECT_EQ(app.Runner().Remaining(), 0u);
    EXPECT_EQ(prefs.GetCaptureSound(), c.after);
  }
  CPreferencesDialog::SetLastPage(0);
  app.Answers().AnswerMessageBox(IDNO);
}

// The live-output page's first box is the DV output option: applied, it
// reaches the DV codec at once, so the frames the monitor decodes go to the
// device, or stop going, without waiting for the output to start again.
TEST_F(ProjectWindowGui, TheDVOutputOptionReachesTheDVCodecWhenApplied) {
  ProjectAppHarness app;
  CMontaqDoc* doc = StartWithNewProject(app);
  ASSERT_NE(doc, nullptr);
  ASSERT_NE(gPreferences, nullptr);
  CPreferencesDialog::SetLastPage(6);
  for (const bool on : {true, false}) {
    SCOPED_TRACE(on);
    gPreferences->SetLiveOutput1(on ? 0 : 1);
    app.Runner().Add([&](CDialog& d) {
      auto& sheet = dynamic_cast<CPreferencesDialog&>(d);
      ASSERT_EQ(sheet.GetActiveIndex(), 6);
      ClickControl(&sheet.liveOutput_, 1089);
      PressButton(&sheet, IDOK);
    });
    ShowPreferences(doc, Window(doc));
    EXPECT_EQ(gPreferences->GetLiveOutput1(), on ? 1 : 0);
    EXPECT_EQ(movie::DVOutputOptionIsOn(), on);
  }
  CPreferencesDialog::SetLastPage(0);
  app.Answers().AnswerMessageBox(IDNO);
}


// The project's Preferences command (on the project's menu) opens the sheet.
// Its project page lists the presets with the project's own one chosen;
// choosing another shows its description and, on OK, gives its settings to
// the project. The sequencer page sets the composition's drop-frame
// timecode and the linking of dropped clips.
TEST_F(ProjectWindowGui, ThePreferencesCommandChangesTheProjectsPresetAndSequencerOptions) {
  folder_.Folder("Presets");
  auto writePreset = [&](const std::string& name, bool pal) {
    auto preset = MakeDefaultPreset();
    PresetFormat f = ReadPresetFormat(*preset);
    if (pal) {
      f.flags = project_settings::kFlagPAL;
      f.codecType = project_settings::kCodecDVPAL;
      f.height = 576;
      f.rateNumerator = 600;
      f.rateDenominator = 24;
    }
    WritePresetFormat(*preset, f);
    SetPresetDescription(*preset, BuildPresetDescription(f, {}));
    NLPresetFile(folder_ / ("Presets/" + name + ".mtp")).SavePreset(*preset);
  };
  ProjectAppHarness app;
  ASSERT_TRUE(app.Start());
  writePreset("A NTSC", false);
  writePreset("B PAL", true);
  WritePrefString(kPrefLastPreset, "A NTSC");
  CMontaqDoc* doc = NewProject(app);
  ASSERT_NE(doc, nullptr);
  ASSERT_EQ(gProjectIsPAL, 0);
  EXPECT_TRUE(app.Enabled(ID_PREFERENCES));
  doc->SetModifiedFlag(false);
  NLNInputFilter* composition = doc->GetTopComposition();
  ASSERT_NE(composition, nullptr);
  const bool dropFrame = composition->IsDropFrame();
  CPreferencesDialog::SetLastPage(0);

  // 1. The drop-frame timecode of the NTSC project.
  app.Runner().Add([&](CDialog& d) {
    auto& sheet = dynamic_cast<CPreferencesDialog&>(d);
    EXPECT_EQ(sheet.GetWindowText(), "Preferences");
    ASSERT_TRUE(sheet.SetActivePage(5));
    EXPECT_TRUE(sheet.sequencer_.GetDlgItem(1077)->IsWindowEnabled()) << "an NTSC project";
    ClickControl(&sheet.sequencer_, 1077);
    PressButton(&sheet, IDOK);
  });
  app.Send(ID_PREFERENCES);
  EXPECT_EQ(app.Runner().Remaining(), 0u);
  EXPECT_EQ(composition->IsDropFrame(), !dropFrame);
  EXPECT_TRUE(doc->IsModified());

  // 2. The PAL preset, and dropped clips no longer linked.
  doc->SetModifiedFlag(false);
  std::string shownDescription;
  app.Runner().Add([&](CDialog& d) {
    auto& sheet = dynamic_cast<CPreferencesDialog&>(d);
    EXPECT_EQ(sheet.GetActiveIndex(), 5) << "the page last closed on";
    ASSERT_TRUE(sheet.SetActivePage(4));
    auto* presets = dynamic_cast<CComboBox*>(sheet.project_.GetDlgItem(1075));
    ASSERT_NE(presets, nullptr);
    ASSERT_EQ(presets->GetCount(), 2);
    EXPECT_EQ(presets->GetLBText(0), "A NTSC") << "names without their extension";
    EXPECT_EQ(presets->GetCurSel(), 0) << "the project's own preset";
    presets->SetCurSel(1);
    sheet.project_.SendMessage(WM_COMMAND, MAKEWPARAM(1075, CBN_SELCHANGE), 0);
    EXPECT_TRUE(sheet.IsApplyEnabled());
    shownDescription = sheet.project_.GetDlgItem(1076)->GetWindowText();
    const std::string folder = testsupport::ArtifactDir();
    QDir().mkpath(QString::fromStdString(folder));
    EXPECT_TRUE(sheet.GetSafeHwnd()->grab().toImage().save(
        QString::fromStdString(folder + "/preferences-project-page.png")));
    ASSERT_TRUE(sheet.SetActivePage(5));
    ClickControl(&sheet.sequencer_, 1079);
    PressButton(&sheet, IDOK);
  });
  app.Send(ID_PREFERENCES);
  EXPECT_EQ(app.Runner().Remaining(), 0u);
  EXPECT_NE(shownDescription.find("PAL"), std::string::npos) << shownDescription;
  const PresetFormat now = ReadPresetFormat(*doc->GetProjectPreferences()->MakePreset());
  EXPECT_EQ(now.flags & project_settings::kFlagPAL, project_settings::kFlagPAL);
  EXPECT_EQ(now.height, 576);
  EXPECT_EQ(gProjectIsPAL, 1) << "the program now works as with the project opened again";
  EXPECT_FALSE(doc->GetCompositionEditor()->GetLinkOnDrop());
  EXPECT_TRUE(doc->IsModified());

  // 3. OK without touching the pages changes nothing; PAL has no drop
  // frames to choose.
  doc->SetModifiedFlag(false);
  app.Runner().Add([&](CDialog& d) {
    auto& sheet = dynamic_cast<CPreferencesDialog&>(d);
    ASSERT_TRUE(sheet.SetActivePage(4));
    auto* presets = dynamic_cast<CComboBox*>(sheet.project_.GetDlgItem(1075));
    EXPECT_EQ(presets->GetCurSel(), 1) << "the project now holds the PAL preset";
    ASSERT_TRUE(sheet.SetActivePage(5));
    EXPECT_FALSE(sheet.sequencer_.GetDlgItem(1077)->IsWindowEnabled()) << "a PAL project";
    PressButton(&sheet, IDOK);
  });
  app.Send(ID_PREFERENCES);
  EXPECT_FALSE(doc->IsModified());
  EXPECT_EQ(composition->IsDropFrame(), !dropFrame);
  CPreferencesDialog::SetLastPage(0);
  app.Answers().AnswerMessageBox(IDNO);
}

// A still image picked in the import dialog opens the still-image dialog:
// the picture without alpha starts opaque, fitted into the frame; a typed
// width applies once the field is left; 0 frames are refused; OK asks where
// the movie goes and the one-frame 'rle ' movie of the chosen duration
// comes into the bin. The next picture of that size starts where this one
// ended; cancelling it imports nothing and says nothing.
TEST_F(ProjectWindowGui, AStillImageBecomesAOneFrameMovieOfTheChosenDuration) {
  const std::string picture = folder_ / "card.png";
  QImage card(320, 240, QImage::Format_RGB32);
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 320; ++x) card.setPixel(x, y, qRgb(x * 255 / 320, y, 90));
  ASSERT_TRUE(card.save(QString::fromStdString(picture)));
  const std::string movie = folder_ / "card.mov";
  // Other programs' files beside the movie stay as they are.
  const testsupport::ForeignFiles foreign(folder_.path());
  media::InstallMediaSeams();
  RegisterMovieCodecs();
  static media::MediaEngineService engine;
  SetMediaEngine(&engine);
  RememberedStillImport() = StillImportSettings{};

  ProjectAppHarness app;
  CMontaqDoc* doc = StartWithNewProject(app);
  ASSERT_NE(doc, nullptr);
  const int bin = std::max(1, doc->GetProjectEditor()->GetCurrentBin());
  const int before = doc->GetHeader()->GetBinList().CountBinItems(bin);

  app.Answers().AnswerFile({picture});
  app.Answers().AnswerFile({movie});  // where the movie goes
  app.Answers().AnswerFile({});       // the import dialog again: done
  app.Runner().Add([&](CDialog& d) {
    auto& still = dynamic_cast<CImportImageDialog&>(d);
    EXPECT_TRUE(still.GetDlgItem(kCtlImageOpaque)->SendMessage(BM_GETCHECK) == BST_CHECKED);
    EXPECT_FALSE(still.GetDlgItem(kCtlImageKeepAlpha)->IsWindowEnabled()) << "no alpha";
    EXPECT_EQ(still.GetSourceRect(), CRect(0, 0, 320, 240));
    EXPECT_EQ(still.GetOutputRect(), CRect(0, 0, 640, 480)) << "4:3 fills the frame";
    // The width typed, applied when the next field takes the focus.
    still.GetDlgItem(kCtlImageFirstField)->SetFocus();
    still.SetDlgItemText(kCtlImageFirstField, "160");
    still.GetDlgItem(kCtlImageFirstField + 1)->SetFocus();
    ui::PumpEvents();
    EXPECT_EQ(still.GetSourceRect(), CRect(0, 0, 160, 240));
    still.SetOutputRect(CRect(100, 60, 420, 300));
    still.CentreOutput();
    EXPECT_EQ(still.GetOutputRect(), CRect(160, 120, 480, 360));
    // The lock gives the output the selection's shape (2:3), and a drag of
    // its corner keeps it.
    still.GetDlgItem(kCtlImageLock)->SendMessage(BM_SETCHECK, BST_CHECKED);
    still.SendMessage(WM_COMMAND, MAKEWPARAM(kCtlImageLock, BN_CLICKED), 0);
    EXPECT_EQ(still.GetOutputRect(), CRect(160, 120, 320, 360));
    CPixMapWndWSelection& view = still.OutputView();
    const CRect shown = view.Logic().SelectionInWindow();
    const CPoint corner(shown.right - 1, shown.bottom - 1);
    Script()
        .Press(&view, corner)
        .Move(&view, CPoint(corner.x + 20, corner.y + 4))
        .Release(&view, CPoint(corner.x + 20, corner.y + 4))
        .Run();
    const CRect dragged = still.GetOutputRect();
    EXPECT_GT(dragged.Width(), 160) << "the drag took";
    EXPECT_NEAR(double(dragged.Width()) / dragged.Height(), 2.0 / 3.0, 0.02);
    still.SendMessage(WM_COMMAND, MAKEWPARAM(kCtlImageReset, BN_CLICKED), 0);
    EXPECT_EQ(still.GetOutputRect(), CRect(0, 0, 640, 480)) << "reset";
    EXPECT_EQ(still.GetDlgItem(kCtlImageLock)->SendMessage(BM_GETCHECK), BST_UNCHECKED);
    still.SetSourceRect(CRect(0, 0, 160, 240));
    still.SetOutputRect(CRect(160, 120, 480, 360));
    still.SetDlgItemText(kCtlImageDuration, "0");
    PressButton(&still, IDOK);
    EXPECT_FALSE(still.HasEnded()) << "0 frames refused";
    const std::string folder = testsupport::ArtifactDir();
    QDir().mkpath(QString::fromStdString(folder));
    EXPECT_TRUE(still.GetSafeHwnd()->grab().toImage().save(
        QString::fromStdString(folder + "/still-image-import.png")));
    still.SetDlgItemText(kCtlImageDuration, "00:00:01:00");
    PressButton(&still, IDOK);
  });
  app.Send(ID_IMPORT_MEDIA);
  EXPECT_EQ(app.Runner().Remaining(), 0u);
  ASSERT_TRUE(Exists(movie));
  EXPECT_EQ(foreign.Missing(), "");
  EXPECT_EQ(doc->GetHeader()->GetBinList().CountBinItems(bin), before + 1);
  auto probe = [&](const std::string& what) { return testsupport::Probe(movie, what, "-select_streams v:0"); };
  EXPECT_EQ(probe("stream=codec_name,width,height,nb_frames"), "qtrle,720,480,1\n");
  const double seconds = std::atof(probe("stream=duration").c_str());
  EXPECT_NEAR(seconds, 30 * 100 / 2997.0, 0.002) << "one second of NTSC frames";
  EXPECT_EQ(RememberedStillImport().frames, 30);

  // The same size again: the last choices; Cancel imports nothing, quietly.
  app.Answers().AnswerFile({picture});
  app.Answers().AnswerFile({});
  app.Runner().Add([&](CDialog& d) {
    auto& still = dynamic_cast<CImportImageDialog&>(d);
    EXPECT_EQ(still.GetSourceRect(), CRect(0, 0, 160, 240));
    EXPECT_EQ(still.GetOutputRect(), CRect(160, 120, 480, 360));
    EXPECT_EQ(still.GetFrames(), 30);
    PressButton(&still, IDCANCEL);
  });
  app.Send(ID_IMPORT_MEDIA);
  EXPECT_EQ(app.Runner().Remaining(), 0u) << "no message after a cancel";
  EXPECT_EQ(doc->GetHeader()->GetBinList().CountBinItems(bin), before + 1);
  app.Answers().AnswerMessageBox(IDNO);
}

// File > Import Media of pictures and a movie as users have them: a good
// TIFF becomes a still clip; a PNG cut short and a DV movie in a container
// the program does not read are each refused in a box that names the file
// and says why, and the import goes on past them.
TEST_F(ProjectWindowGui, ImportedPicturesComeInOrAreRefusedByNameWithTheReason) {
  const std::string tiff = folder_ / "card.tif";
  QImage card(320, 240, QImage::Format_RGB32);
  card.fill(qRgb(20, 90, 160));
  ASSERT_TRUE(card.save(QString::fromStdString(tiff), "TIFF")) << "no TIFF writer";
  const std::string png = folder_ / "broken.png";
  ASSERT_TRUE(card.save(QString::fromStdString(folder_ / "whole.png")));
  ASSERT_EQ(std::system(("head -c 60 \"" + folder_ / "whole.png" + "\" > \"" + png + "\"").c_str()), 0);
  const std::string avi = folder_ / "camera.avi";
  if (!testsupport::MakeMedia(avi, testsupport::DVMovie().Frames(5)))
    GTEST_SKIP() << "no ffmpeg";
  media::InstallMediaSeams();
  RegisterMovieCodecs();
  static media::MediaEngineService engine;
  SetMediaEngine(&engine);
  RememberedStillImport() = StillImportSettings{};

  ProjectAppHarness app;
  CMontaqDoc* doc = StartWithNewProject(app);
  ASSERT_NE(doc, nullptr);
  const int bin = std::max(1, doc->GetProjectEditor()->GetCurrentBin());
  const int before = doc->GetHeader()->GetBinList().CountBinItems(bin);

  app.Answers().AnswerFile({tiff, png, avi});
  app.Answers().AnswerFile({folder_ / "card.mov"});  // where the still's movie goes
  app.Answers().AnswerFile({});                       // the import dialog again: done
  app.Runner().Add([](CDialog& d) { PressButton(&dynamic_cast<CImportImageDialog&>(d), IDOK); });
  app.ExpectErrorBox();
  app.ExpectErrorBox();
  app.Send(ID_IMPORT_MEDIA);
  EXPECT_EQ(app.Runner().Remaining(), 0u);
  EXPECT_EQ(app.ErrorTexts(),
            (std::vector<std::string>{
                "broken.png cannot be imported. The file is cut short: its end is missing.",
                "camera.avi cannot be imported. It is not a movie, sound or picture of a kind "
                "Montaq reads. Montaq reads DV movies in QuickTime files (.mov), DV streams "
                "(.dv), WAVE (.wav) and AIFF (.aif, .aiff, .aifc) sound, and PNG, JPEG, GIF, BMP "
                "and TIFF pictures."}));
  EXPECT_EQ(doc->GetHeader()->GetBinList().CountBinItems(bin), before + 1) << "the TIFF came in";
  app.Answers().AnswerMessageBox(IDNO);
}

// Files dragged from another program (local URLs) onto the project window
// are imported: onto the clip list into the current bin, onto a row of the
// bin list into that bin. A drag without files is refused.
TEST_F(ProjectWindowGui, FilesDroppedFromAnotherProgramAreImported) {
  const std::string movie = folder_ / "dropped.mov";
  if (!testsupport::MakeMedia(movie, testsupport::DVMovie().Frames(6)) || !Exists(movie))
    GTEST_SKIP() << "no ffmpeg";
  media::InstallMediaSeams();
  RegisterMovieCodecs();
  static media::MediaEngineService engine;
  SetMediaEngine(&engine);
  ProjectAppHarness app;
  CMontaqDoc* doc = nullptr;
  CProjectWindow* window = nullptr;
  OpenShown(app, CSize(700, 420), &doc, &window);
  ASSERT_NE(window, nullptr);
  app.Send(kCmdNewBin);  // bin 2, current
  ASSERT_EQ(window->Director()->CurrentBin(), 2);
  NLBinList& bins = doc->GetHeader()->GetBinList();
  const int32_t inFirst = bins.CountBinItems(1);

  auto drop = [&](CWnd* view, CPoint at, QMimeData* mime) {
    QWidget* widget = view->GetSafeHwnd();
    QDragEnterEvent enter(QPoint(at.x, at.y), Qt::CopyAction | Qt::MoveAction, mime,
                          Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &enter);
    if (!enter.isAccepted()) return false;
    QDropEvent dropped(QPointF(at.x, at.y), Qt::CopyAction | Qt::MoveAction, mime,
                       Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &dropped);
    return dropped.isAccepted() && dropped.dropAction() == Qt::CopyAction;
  };
  QMimeData files;
  files.setUrls({QUrl::fromLocalFile(QString::fromStdString(movie))});
  QMimeData text;
  text.setText("not a file");

  EXPECT_FALSE(drop(window->ClipPane() ? dynamic_cast<CWnd*>(window->ClipPane()) : nullptr,
                    CPoint(40, 40), &text))
      << "no files: refused";
  EXPECT_TRUE(drop(dynamic_cast<CWnd*>(window->ClipPane()), CPoint(40, 40), &files));
  EXPECT_EQ(bins.CountBinItems(2), 1) << "into the current bin";
  EXPECT_TRUE(drop(window->BinList(), BinPoint(1), &files));
  EXPECT_EQ(bins.CountBinItems(1), inFirst + 1) << "into the bin under the pointer";
  app.Answers().AnswerMessageBox(IDNO);
}

// The attach command's file dialog previews the movie the user picks: the
// pane shows its first frame, fitted above the controller bar; turning the
// preview off clears it. The chosen movie becomes the clip's media.
TEST_F(ProjectWindowGui, TheAttachDialogPreviewsThePickedMoviesFrame) {
  const std::string movie = folder_ / "bars.mov";
  if (!testsupport::MakeMedia(movie, testsupport::DVMovie().Picture("smptebars").Seconds("0.2")) || !Exists(movie))
    GTEST_SKIP() << "no ffmpeg";
  media::InstallMediaSeams();
  RegisterMovieCodecs();
  static media::MediaEngineService engine;
  long error = 0;
  if (!MediaEngine().OpenMovieFile(movie, &error)) SetMediaEngine(&engine);
  if (!MediaEngine().OpenMovieFile(movie, &error))
    GTEST_SKIP() << "the media engine does not open movie files (" << error << ")";
  ProjectAppHarness app;
  ASSERT_TRUE(app.Start());
  CCustomGetFile::SetPreviewOn(true);
  QImage shown;
  CRect place, pane;
  bool pictureButton = true;
  std::string chosen;
  CAttachDialog* open = nullptr;
  app.Answers().AnswerFile({movie}, 1, [&](ui::ScriptedFileDialog& files) {
    files.GoTo(folder_.path());
    files.Select("bars.mov");
    ASSERT_NE(open, nullptr);
    shown = open->Preview().Image();
    place = open->Preview().ImageRect();
    open->Preview().GetClientRect(&pane);
    pictureButton = open->GetDlgItem(kCtlShowPicture)->IsWindowEnabled();
    // Preview off: the pane empties, and the switch is the program's.
    open->GetDlgItem(kCtlPreviewCheck)->SendMessage(BM_SETCHECK, 0);
    open->SendMessage(WM_COMMAND, MAKEWPARAM(kCtlPreviewCheck, BN_CLICKED), 0);
    EXPECT_TRUE(open->Preview().Image().isNull());
  });
  CAttachDialog dialog;
  open = &dialog;
  ASSERT_EQ(dialog.DoModal(), IDOK);
  EXPECT_EQ(dialog.GetPathName(), movie);
  EXPECT_FALSE(CCustomGetFile::PreviewOn());
  CCustomGetFile::SetPreviewOn(true);
  ASSERT_FALSE(shown.isNull()) << "no frame in the preview";
  // Fitted 3:2 into the pane less the controller's 25 pixels, centred.
  EXPECT_LE(place.bottom, pane.Height() - CPreviewWnd::kControllerHeight);
  EXPECT_NEAR(double(place.Width()) / place.Height(), 720.0 / 480.0, 0.05);
  EXPECT_FALSE(pictureButton) << "a movie is no picture to show";
  // Colour bars: the left of the frame is not the colour of its right.
  const int y = shown.height() / 3;
  EXPECT_NE(shown.pixel(shown.width() / 14, y), shown.pixel(shown.width() * 13 / 14, y));
  const std::string folder = testsupport::ArtifactDir();
  QDir().mkpath(QString::fromStdString(folder));
  EXPECT_TRUE(shown.save(QString::fromStdString(folder + "/file-dialog-preview.png")));
}


// A text-list column is resized by dragging its header divider; the resize
// is one undo step (Undo and Redo swap the widths), and Escape during the
// drag gives the start width back without a step.
TEST_F(ProjectWindowGui, AColumnResizeIsUndoneAndRedoneAndEscapeGivesTheStartBack) {
  ProjectAppHarness app;
  CMontaqDoc* doc = nullptr;
  CProjectWindow* window = nullptr;
  ASSERT_NO_FATAL_FAILURE(OpenShown(app, CSize(760, 400), &doc, &window));
  app.Send(kCmdTextListView);
  ui::PumpEvents();
  auto* list = dynamic_cast<CTextListView*>(window->ClipPane());
  ASSERT_NE(list, nullptr);
  CProjectDirector* director = window->Director();
  const int16_t before = director->ColumnWidth(kFieldName);
  const int right = list->Columns()[0].width;
  const CPoint start(right, 6), end(right + 60, 6);
  Script().Press(list, start).Move(list, end).Release(list, end).Run();
  const int16_t wider = director->ColumnWidth(kFieldName);
  EXPECT_GT(wider, before);
  EXPECT_EQ(list->Columns()[0].width, wider * (right / before)) << "the list draws the new width";
  EXPECT_TRUE(director->Clips().Sort().ascending) << "a divider drag is no header click";
  app.Send(kIdEditUndo);
  EXPECT_EQ(director->ColumnWidth(kFieldName), before);
  app.Send(kIdEditRedo);
  EXPECT_EQ(director->ColumnWidth(kFieldName), wider);

  // Escape in the middle of a drag: the width it began with, and the undo
  // step is still the last resize.
  const int edge = list->Columns()[0].width;
  Script().Press(list, CPoint(edge, 6)).Move(list, CPoint(edge - 50, 6)).Run();
  EXPECT_LT(director->ColumnWidth(kFieldName), wider);
  Script().Key("Escape").Release(list, CPoint(edge - 50, 6)).Run();
  EXPECT_EQ(director->ColumnWidth(kFieldName), wider);
  app.Send(kIdEditUndo);
  EXPECT_EQ(director->ColumnWidth(kFieldName), before);
  app.Answers().AnswerMessageBox(IDNO);
}


// A double click on a clip opens it in the source monitor (through the
// opener the monitor installs); on empty space it imports media, in the
// text list, the picture grid and the bin list alike.
TEST_F(ProjectWindowGui, ADoubleClickOpensTheClipOrImportsOnEmptySpace) {
  ProjectAppHarness app;
  CMontaqDoc* doc = nullptr;
  CProjectWindow* window = nullptr;
  ASSERT_NO_FATAL_FAILURE(OpenShown(app, CSize(760, 400), &doc, &window));
  Log(doc, "Alpha", 30);
  std::vector<std::string> opened;
  SetProjectClipOpener([&](CMontaqDoc*, const std::vector<NLComponent*>& items) {
    for (NLComponent* item : items) opened.push_back(item->GetName());
  });
  app.Send(kCmdTextListView);
  ui::PumpEvents();
  auto* list = dynamic_cast<CTextListView*>(window->ClipPane());
  ASSERT_NE(list, nullptr);
  Script().DoubleClick(list, RowPoint(window, "Alpha")).Run();
  EXPECT_EQ(opened, std::vector<std::string>{"Alpha"});

  // The ribbon's music link reaches the application from the window (the
  // test's program folder holds no link: the error box says so).
  app.ExpectErrorBox();
  window->SendMessage(WM_COMMAND, MAKEWPARAM(ID_MUSIC_LINK, BN_CLICKED), 0);
  EXPECT_EQ(app.ErrorTexts().size(), 1u) << "the music link's error box";

  const size_t asked = app.Answers().Asked().size();
  auto importAsked = [&] {
    ui::PumpEvents();
    return app.Answers().Asked().size();
  };
  app.Answers().AnswerFile({});  // the import's file choice, cancelled
  Script().DoubleClick(list, CPoint(40, 300)).Run();
  EXPECT_EQ(importAsked(), asked + 1) << "empty space in the list imports";
  app.Answers().AnswerFile({});
  Script().DoubleClick(window->BinList(), CPoint(20, 300)).Run();
  EXPECT_EQ(importAsked(), asked + 2) << "empty space in the bin list imports";

  app.Send(kCmdPictureGridView);
  ui::PumpEvents();
  auto* grid = dynamic_cast<CPictureGridView*>(window->ClipPane());
  ASSERT_NE(grid, nullptr);
  CPoint cell;
  ASSERT_TRUE(grid->FindItemCell(window->Director()->Clips().Rows()[0].item, &cell));
  const CRect rect = grid->DocToClient(grid->Grid().CellRect(cell));
  Script().DoubleClick(grid, CPoint((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2)).Run();
  EXPECT_EQ(opened, (std::vector<std::string>{"Alpha", "Alpha"}));
  app.Answers().AnswerFile({});
  const CRect empty = grid->DocToClient(grid->Grid().CellRect(CPoint(2, 2)));
  Script().DoubleClick(grid, CPoint((empty.left + empty.right) / 2, (empty.top + empty.bottom) / 2)).Run();
  EXPECT_EQ(importAsked(), asked + 3) << "an empty cell imports";
  SetProjectClipOpener({});
  app.Send(kCmdTextListView);
  app.Answers().AnswerMessageBox(IDNO);
}

}  // namespace

// Print to Tape has one rule wherever it is chosen: with one clip selected
// in the project window that clip goes out, else the monitor's active
// pane. With no clip selected the project window leaves the command to the
// document's route (which takes it to the monitor; this program has none),
// so the File menu's item is never greyed while the monitor would print.
TEST_F(ProjectWindowGui, PrintToTapeFallsToTheMonitorWithNoClipSelected) {
  ProjectAppHarness app;
  CMontaqDoc* doc = StartWithNewProject(app);
  ASSERT_NE(doc, nullptr);
  CProjectWindow* window = Window(doc);
  ASSERT_NE(window, nullptr);
  window->ShowFrame();
  ui::PumpEvents();
  Log(doc, "Alpha", 90);
  ui::PumpEvents();
  ClipViewLogic& clips = window->Director()->Clips();
  ASSERT_EQ(clips.Rows().size(), 1u);
  clips.RestoreSelection({});
  EXPECT_FALSE(app.Command(ID_PRINT_TO_TAPE).handled) << "kept by the project window";
  clips.RestoreSelection({clips.Rows()[0].item});
  EXPECT_TRUE(app.Enabled(ID_PRINT_TO_TAPE)) << "a selected clip";
  app.Answers().AnswerMessageBox(IDNO);
}
