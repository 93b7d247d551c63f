// Projects in the running program: made, saved, closed, reopened from the
// recent files, the save question answered each way, a save that fails,
// refused files, media imported, and which project commands are enabled
// with and without a project.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <map>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QDropEvent>
#include <QLabel>
#include <QProgressBar>
#include <QMimeData>
#include <QUrl>

#include "ProjectDocumentFixture.h"
#include "app/CGraphicDebugWindow.h"
#include "app/CMainFrame.h"
#include "app/CMontaqDoc.h"
#include "app/CPresetsUtils.h"
#include "app/MediaImport.h"
#include "app/NLMonitor.h"
#include "app/RenderProgress.h"
#include "foundation/Utilities.h"
#include "media/render/RenderTracks.h"
#include "toolbox/ResourceFormat.h"
#include "foundation/AppStrings.h"
#include "app/ShellDirectors.h"
#include "dialogs/DialogLayer.h"
#include "ui/CDC.h"
#include "ui/CMenu.h"
#include "ui/CDialog.h"
#include "ui/UiConstants.h"
#include "editing/NLProjectEditor.h"
#include "editing/NLSequencer.h"
#include "model/NLComponentBin.h"
#include "model/ObjectFactory.h"
#include "model/NLAttributeFilter.h"
#include "model/NLClip.h"
#include "model/NLMediaObject.h"
#include "model/NLProjectPreferences.h"
#include "model/NLSequence.h"
#include "model/NLTrack.h"
#include "model/NLTransition.h"
#include "editing/NLCompositionEditor.h"
#include "editing/EditorNotices.h"
#include "media/movie/NLCompositionMovie.h"
#include "movie/DVCodecComponents.h"
#include "foundation/Failure.h"
#include "model/ModelServices.h"
#include "model/NLDigitalData.h"
#include "model/NLHeader.h"
#include "model/NLLinkRegistry.h"
#include "model/NLNInputFilter.h"
#include "media/MediaEngineService.h"
#include "media/MediaSeams.h"
#include "model/NLOMFFile.h"
#include "model/NLPreset.h"
#include "ProjectTestSupport.h"
#include "support/MakeMedia.h"
#include "support/TempFolder.h"
#include "system/SettingsStore.h"
#include "ui/CDocument.h"
#include "ui/CFrameWnd.h"
#include "ui/CWinApp.h"

namespace {

constexpr UINT kIdEditUndo = 57643;
constexpr UINT kIdEditRedo = 57644;
constexpr UINT kIdWindowClose = 57602;

using projecttest::Exists;

class ProjectLifecycleTest : public projecttest::ProjectDocumentFixture {
 protected:
  ProjectLifecycleTest() : ProjectDocumentFixture("projects") {}
  void TearDown() override {
    SetSaveFaultHookForTests(nullptr);
    ProjectDocumentFixture::TearDown();
  }

  // A new project whose media folder is the test's "Media", with `movie`
  // (a DV movie) imported through the program's own seams: the project,
  // that folder and the movie's master clip (null when any step failed).
  struct ImportedMovie {
    CMontaqDoc* doc = nullptr;
    std::string mediaFolder;
    NLComponent* master = nullptr;
  };
  ImportedMovie NewProjectWithMovie(ProjectAppHarness& app, const std::string& movie) {
    media::InstallMediaSeams();
    movie::RegisterDVCodecComponents();
    static media::MediaEngineService engine;
    long error = 0;
    if (!MediaEngine().OpenMovieFile(movie, &error)) SetMediaEngine(&engine);
    ImportedMovie imported;
    if (!MediaEngine().OpenMovieFile(movie, &error)) {
      ADD_FAILURE() << "the movie does not open: " << error;
      return imported;
    }
    imported.doc = StartWithNewProject(app);
    imported.mediaFolder = folder_.Folder("Media");
    if (!imported.doc || !imported.doc->GetProjectPreferences()->SetMediaFolder(imported.mediaFolder)) {
      ADD_FAILURE() << "no new project with its media folder";
      return imported;
    }
    Import(app, movie);
    NLHeader* header = imported.doc->GetHeader();
    const int bin = CurrentBin(imported.doc);
    NLComponent* master = header->GetBinList().GetBinItem(bin, header->GetBinList().CountBinItems(bin));
    if (dynamic_cast<NLMediaObject*>(master)) imported.master = master;
    return imported;
  }
  // The first content track and the render track of each kind (1 video,
  // 2 sound) of a composition.
  struct RenderTracksOf {
    explicit RenderTracksOf(NLNInputFilter* comp) {
      for (int32_t i = 1; i <= comp->CountTracks(); ++i) {
        const uint16_t type = comp->GetTrackType(i);
        if (type != 1 && type != 2) continue;
        int32_t& slot = comp->GetTrack(i)->IsAuxiliary() ? render[type] : content[type];
        if (slot == 0) slot = i;
      }
    }
    bool Complete() const { return content[1] && content[2] && render[1] && render[2]; }
    int32_t content[3] = {}, render[3] = {};
  };
  // The master clip with its sound over [0, its length) of the programme,
  // from the track.
  static void PlaceWhole(CMontaqDoc* doc, NLComponent* master, int32_t track) {
    doc->GetSequencer()->SetCurrentTrack(track);
    const int32_t zero = 0, length = master->GetLengthCount();
    ASSERT_EQ(doc->GetCompositionEditor()->InsertOrOverwrite(
                  NLCompositionEditor::kThreePointEdit, 2, master, &zero, &length, &zero, &length,
                  true, false),
              0);
  }
  static CMontaqDoc* Project(ProjectAppHarness& app) {
    return dynamic_cast<CMontaqDoc*>(app.OpenProjectDocument());
  }
  static int32_t Tracks(CMontaqDoc* doc) {
    return doc && doc->GetTopComposition() ? doc->GetTopComposition()->CountTracks() : -1;
  }
  // An undoable change: a video track more.
  static void Change(CMontaqDoc* doc) { doc->NLOMFDoc::DoCommand(kCmdAddVideoTrack); }
  // The number of tracks of the project in the file (-1: it does not
  // open), read beside the program's own project.
  static int32_t TracksInFile(const std::string& path) {
    struct Reader : NLModelDocument {
      std::string GetPathName() const override { return path; }
      NLLinkRegistry& GetLinkRegistry() override { return links; }
      NLHeader* GetHeader() override { return header.get(); }
      NLNInputFilter* GetTopComposition() override {
        return header ? header->FindFirstNInputFilter() : nullptr;
      }
      void CreateBlankMovie(const NLProjectPreferences&) override {}
      uint32_t GetSoundSampleRate() const override { return 0; }
      std::string path;
      NLLinkRegistry links;
      std::unique_ptr<NLHeader> header;
    } reader;
    reader.path = path;
    NLModelDocument* current = GetCurrentDocument();
    SetCurrentDocument(&reader);
    int32_t tracks = -1;
    try {
      NLOMFFile file;
      file.SetFileName(path);
      reader.header = file.Load(&reader);
      if (NLNInputFilter* comp = reader.GetTopComposition()) tracks = comp->CountTracks();
    } catch (const CTCLException&) {
    }
    reader.header.reset();
    SetCurrentDocument(current);
    return tracks;
  }
  // Makes a saved project of the default preset; answers its track count.
  int32_t MakeSavedProject(const std::string& path) {
    ProjectAppHarness app;
    CMontaqDoc* doc = StartWithNewProject(app);
    EXPECT_NE(doc, nullptr);
    if (!doc) return -1;
    app.Answers().AnswerFile({path});
    app.Send(ID_FILE_SAVE);
    return Tracks(doc);
  }
};

TEST_F(ProjectLifecycleTest, NewSaveCloseAndReopenFromTheRecentFiles) {
  const std::string path = folder_ / "Show.mtq";
  ProjectAppHarness app;
  CMontaqDoc* doc = StartWithNewProject(app);
  ASSERT_NE(doc, nullptr);
  EXPECT_FALSE(doc->IsModified());
  int32_t ntsc = -1;
  sys::SettingsKey key;
  ASSERT_EQ(sys::OpenSettingsKey(kDVSharedKey, &key), 0u);
  key.GetInt(kDVSharedNTSCValue, &ntsc);
  EXPECT_EQ(ntsc, 1) << "the default preset is NTSC";

  Change(doc);
  EXPECT_TRUE(doc->IsModified());
  EXPECT_TRUE(app.Enabled(kIdEditUndo));
  const int32_t tracks = Tracks(doc);
  app.Answers().AnswerFile({path});
  app.Send(ID_FILE_SAVE);
  EXPECT_TRUE(Exists(path));
  EXPECT_FALSE(Exists(BackupNameFor(path))) << "a first save has nothing to keep";
  EXPECT_FALSE(doc->IsModified());
  EXPECT_EQ(doc->CDocument::GetPathName(), path);
  EXPECT_FALSE(app.Enabled(kIdEditUndo)) << "saving ends undo";
  ASSERT_FALSE(app.RecentFiles().empty());
  EXPECT_EQ(app.RecentFiles().front(), path);

  app.Send(ID_CLOSE_PROJECT);
  EXPECT_EQ(Project(app), nullptr);
  for (const auto& q : app.Answers().Asked())
    EXPECT_NE(q.kind, ui::ScriptedModalAnswers::Kind::MessageBox)
        << "nothing to ask about an unchanged project: " << q.text;

  app.Send(ID_FILE_MRU_FILE1);
  doc = Project(app);
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(Tracks(doc), tracks);
  EXPECT_FALSE(doc->IsModified());
}

// The settings file, replaced by another process with one holding a large
// value, is read once from the start of the program through the opening of
// a project, whichever way the project is opened.
TEST_F(ProjectLifecycleTest, OpeningAProjectReadsTheSettingsFileAtMostOnce) {
  const std::string path = folder_ / "Settled.mtq";
  ASSERT_GT(MakeSavedProject(path), 0);
  const std::string settings = sys::SettingsRoot() + "/software.ini";
  struct Way {
    const char* name;
    std::function<void(ProjectAppHarness&)> open;
  } ways[] = {
      {"shell", [&](ProjectAppHarness& app) { app.OpenDocumentFile(path); }},
      {"Open dialog",
       [&](ProjectAppHarness& app) {
         app.Answers().AnswerFile({path});
         app.Send(ID_FILE_OPEN);
       }},
      {"recent files", [](ProjectAppHarness& app) { app.Send(ID_FILE_MRU_FILE1); }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    {
      std::ifstream in(settings, std::ios::binary);
      std::stringstream kept;
      kept << in.rdbuf();
      std::ofstream(settings + ".new", std::ios::binary)
          << kept.str() << "\n[Software\\Elsewhere]\nLarge=str:" << std::string(2 << 20, 'v')
          << "\n";
      std::filesystem::rename(settings + ".new", settings);
    }
    const uint64_t before = sys::SettingsFileReads();
    ProjectAppHarness app;
    ASSERT_TRUE(app.Start());
    way.open(app);
    ASSERT_NE(Project(app), nullptr);
    EXPECT_EQ(Project(app)->CDocument::GetPathName(), path);
    EXPECT_LE(sys::SettingsFileReads() - before, 1u);
  }
}

TEST_F(ProjectLifecycleTest, TheSaveQuestionAnsweredEachWay) {
  const std::string path = folder_ / "Question.mtq";
  const int32_t saved = MakeSavedProject(path);
  ASSERT_GT(saved, 0);
  struct Case {
    int answer;
    bool stillOpen;
    int32_t tracksInFile;
  } cases[] = {{IDCANCEL, true, saved}, {IDNO, false, saved}, {IDYES, false, saved + 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    ProjectAppHarness app;
    ASSERT_TRUE(app.Start());
    ASSERT_NE(app.OpenDocumentFile(path), nullptr);
    CMontaqDoc* doc = Project(app);
    Change(doc);
    app.Answers().AnswerMessageBox(c.answer);
    app.Send(ID_CLOSE_PROJECT);
    EXPECT_EQ(Project(app) != nullptr, c.stillOpen);
    EXPECT_EQ(TracksInFile(path), c.tracksInFile);
    if (c.stillOpen) {
      app.Answers().AnswerMessageBox(IDNO);  // asked again on the way out
    }
  }
}

TEST_F(ProjectLifecycleTest, AFailedSaveLeavesTheLastProjectOpenable) {
  const std::string path = folder_ / "Fragile.mtq";
  const int32_t saved = MakeSavedProject(path);
  ASSERT_GT(saved, 0);
  ProjectAppHarness app;
  ASSERT_TRUE(app.Start());
  ASSERT_NE(app.OpenDocumentFile(path), nullptr);
  CMontaqDoc* doc = Project(app);
  Change(doc);
  SetSaveFaultHookForTests([](SaveStep step) { return step == SaveStep::Rename ? -36L : 0L; });
  app.ExpectErrorBox();
  app.Send(ID_FILE_SAVE);
  EXPECT_EQ(app.ErrorTexts().size(), 1u) << "the failure is shown";
  EXPECT_TRUE(doc->IsModified()) << "the changes are not saved";
  EXPECT_EQ(doc->CDocument::GetPathName(), path);
  EXPECT_EQ(TracksInFile(path), saved) << "the project on disk is the last one saved";

  // Saving from the close question fails again: the project stays open.
  app.Answers().AnswerMessageBox(IDYES);
  app.ExpectErrorBox();
  app.Send(ID_CLOSE_PROJECT);
  ASSERT_NE(Project(app), nullptr);
  EXPECT_EQ(TracksInFile(path), saved);

  SetSaveFaultHookForTests(nullptr);
  app.Send(ID_FILE_SAVE);
  EXPECT_FALSE(doc->IsModified());
  EXPECT_EQ(TracksInFile(path), saved + 1);
  EXPECT_EQ(TracksInFile(BackupNameFor(path)), saved);
}

TEST_F(ProjectLifecycleTest, FilesThatAreNotProjectsAreRefused) {
  const std::string text = folder_.File("notes.txt", "hello");
  const std::string garbage = folder_.File("Garbage.mtq", "not a project at all");
  const std::string upper = folder_ / "LOUD.MTQ";
  ASSERT_GT(MakeSavedProject(upper), 0);
  const std::string empty = folder_.File("Empty.mtq", "");
  ASSERT_TRUE(std::remove(empty.c_str()) == 0);
  { FILE* f = std::fopen(empty.c_str(), "w"); std::fclose(f); }

  ProjectAppHarness app;
  ASSERT_TRUE(app.Start());
  app.ExpectErrorBox();
  EXPECT_EQ(app.OpenDocumentFile(text), nullptr);
  app.ExpectErrorBox();
  EXPECT_EQ(app.OpenDocumentFile(folder_ / "Missing.mtq"), nullptr);
  // A damaged file is reported (by the message loop) and opens nothing.
  app.ExpectErrorBox();
  EXPECT_EQ(app.OpenDocumentFile(garbage), nullptr);
  ASSERT_EQ(app.ErrorTexts().size(), 3u);
  EXPECT_NE(app.ErrorTexts()[0].find("notes.txt"), std::string::npos) << app.ErrorTexts()[0];
  EXPECT_NE(app.ErrorTexts()[1].find("Missing.mtq"), std::string::npos) << app.ErrorTexts()[1];
  EXPECT_EQ(Project(app), nullptr);

  EXPECT_NE(app.OpenDocumentFile(upper), nullptr) << "the extension is compared without case";
  app.Send(ID_CLOSE_PROJECT);

  // An empty project file is a new project that keeps its path.
  app.Runner().Add(
      [](CDialog& d) { d.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0); });
  ASSERT_NE(app.OpenDocumentFile(empty), nullptr);
  EXPECT_EQ(Project(app)->CDocument::GetPathName(), empty);
  app.Send(ID_FILE_SAVE);
  EXPECT_GT(TracksInFile(empty), 0);
}

// A project that cannot be read opens nothing: neither a file that is no
// project nor one whose clip refers to media the project does not hold (as
// a damaged file may) leaves a document or a window of it behind.
TEST_F(ProjectLifecycleTest, AFailedOpenLeavesNoHalfOpenProjectOrEmptyWindow) {
  const std::string movie = folder_ / "clip.mov";
  if (!testsupport::MakeMedia(movie, testsupport::DVMovie().Frames(6)) || !Exists(movie))
    GTEST_SKIP() << "no ffmpeg";
  media::InstallMediaSeams();
  static media::MediaEngineService engine;
  long error = 0;
  if (!MediaEngine().OpenMovieFile(movie, &error)) SetMediaEngine(&engine);
  const std::string garbage = folder_.File("Garbage.mtq", "not a project at all");
  const std::string broken = folder_ / "Broken.mtq";
  {
    // A master clip whose file entry is taken out of the project before it
    // is saved: the file refers to media it does not hold.
    ProjectAppHarness app;
    CMontaqDoc* doc = StartWithNewProject(app);
    ASSERT_NE(doc, nullptr);
    Import(app, movie);
    NLHeader* header = doc->GetHeader();
    ASSERT_EQ(header->GetFileList().Count(), 1);
    auto* file = static_cast<NLMediaObject*>(header->GetFileList().Get(1));
    std::unique_ptr<NLComponent> kept = header->RemoveMediaObject(file);
    app.Answers().AnswerFile({broken});
    app.Send(ID_FILE_SAVE);
    ASSERT_TRUE(Exists(broken));
    app.Answers().AnswerMessageBox(IDNO);
    ASSERT_TRUE(app.Quit());
  }
  ProjectAppHarness app;
  ASSERT_TRUE(app.Start());
  auto windows = [] {
    auto* main = dynamic_cast<CMDIFrameWnd*>(AfxGetMainWnd());
    return main && main->Workspace() ? int(main->Workspace()->subWindowList().size()) : -1;
  };
  ASSERT_EQ(windows(), 0);
  for (const std::string& path : {garbage, broken}) {
    SCOPED_TRACE(path);
    app.ExpectErrorBox();
    EXPECT_EQ(app.OpenDocumentFile(path), nullptr);
    EXPECT_EQ(Project(app), nullptr);
    EXPECT_EQ(windows(), 0) << "no window of the project is left";
  }
  ASSERT_EQ(app.ErrorTexts().size(), 2u);
  EXPECT_NE(app.ErrorTexts()[1].find("A clip refers to media that is not in the project."),
            std::string::npos)
      << app.ErrorTexts()[1];
}

// Damaged copies of a project with a clip (4 bytes zeroed): the parts of
// its stored movie, and every 4 KB of the file. Each is either refused once,
// leaving no project and nothing changed, or opens unchanged; a damaged
// stored movie is refused, never opened with its clip taken for offline and
// the project marked changed. A good project opens after each.
TEST_F(ProjectLifecycleTest, ADamagedProjectIsRefusedOnceAndLaterOpensWork) {
  const std::string movie = folder_ / "clip.mov";
  if (!testsupport::MakeMedia(movie, testsupport::DVMovie().Frames(6)) || !Exists(movie))
    GTEST_SKIP() << "no ffmpeg";
  media::InstallMediaSeams();
  static media::MediaEngineService engine;
  long error = 0;
  if (!MediaEngine().OpenMovieFile(movie, &error)) SetMediaEngine(&engine);
  const std::string good = folder_ / "Good.mtq";
  {
    ProjectAppHarness app;
    CMontaqDoc* doc = StartWithNewProject(app);
    ASSERT_NE(doc, nullptr);
    Import(app, movie);
    app.Answers().AnswerFile({good});
    app.Send(ID_FILE_SAVE);
    ASSERT_TRUE(app.Quit());
  }
  std::string bytes;
  {
    std::ifstream in(good, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  struct Damage {
    std::string what;
    std::vector<size_t> at;
  };
  std::vector<Damage> damages;
  // The size of an atom of the stored movie, wherever the file holds it.
  for (const char* atom : {"mvhd", "trak", "mdia", "stsd", "stsz", "stco", "dref"}) {
    Damage d{atom, {}};
    for (size_t found = bytes.find(atom); found != std::string::npos;
         found = bytes.find(atom, found + 4))
      if (found >= 4) d.at.push_back(found - 4);
    ASSERT_FALSE(d.at.empty()) << atom;
    damages.push_back(d);
  }
  for (size_t at = 0; at + 4 <= bytes.size(); at += 4096)
    damages.push_back({"at " + std::to_string(at), {at}});

  ProjectAppHarness app;
  ASSERT_TRUE(app.Start());
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.what);
    std::string copy = bytes;
    for (size_t at : d.at) std::fill_n(copy.begin() + std::ptrdiff_t(at), 4, '\0');
    const std::string path = folder_ / "Damaged.mtq";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << copy;
    app.Runner().Clear();
    app.ExpectErrorBox();
    app.ExpectErrorBox();  // a second box would be one too many
    const size_t before = app.ErrorTexts().size();
    CDocument* doc = app.OpenDocumentFile(path);
    const size_t boxes = app.ErrorTexts().size() - before;
    EXPECT_LE(boxes, 1u);
    EXPECT_EQ(doc == nullptr, boxes == 1) << "a refusal, and only a refusal, is told";
    if (CDocument* open = Project(app)) {
      EXPECT_FALSE(open->IsModified()) << "a damaged project opened marked changed";
      open->SetModifiedFlag(false);
      app.Send(ID_CLOSE_PROJECT);
    }
    app.Runner().Clear();
    ASSERT_NE(app.OpenDocumentFile(good), nullptr) << "the program no longer opens a project";
    EXPECT_FALSE(Project(app)->IsModified());
    app.Send(ID_CLOSE_PROJECT);
  }
  app.Runner().Clear();
  EXPECT_TRUE(app.Quit());
}

// A window of the project that cannot read what it shows of a damaged
// project ("Damaged.mtq") when it is first updated.
class UnreadableProjectView final : public CView {
 public:
  void OnDraw(CDC*) override {}
  void OnInitialUpdate() override {
    if (GetDocument()->GetPathName().find("Damaged.mtq") != std::string::npos) Failure(kErrObjectRead, 0);
  }
};

TEST_F(ProjectLifecycleTest, AProjectItsWindowsCannotReadIsRefusedOnceAndLaterOpensWork) {
  const std::string damaged = folder_ / "Damaged.mtq", sound = folder_ / "Sound.mtq";
  ASSERT_GT(MakeSavedProject(damaged), 0);
  ASSERT_GT(MakeSavedProject(sound), 0);
  ShellWindowMakers makers = GetShellWindowMakers();
  makers.sequencerTemplate = [] {
    return new CMultiDocTemplate(
        129, nullptr, [] { return static_cast<CFrameWnd*>(new CMDIChildWnd()); },
        [] { return static_cast<CView*>(new UnreadableProjectView()); });
  };
  SetShellWindowMakers(makers);
  ProjectAppHarness app;
  ASSERT_TRUE(app.Start());
  auto windows = [] {
    auto* main = dynamic_cast<CMDIFrameWnd*>(AfxGetMainWnd());
    return main && main->Workspace() ? int(main->Workspace()->subWindowList().size()) : -1;
  };
  for (int attempt = 0; attempt < 2; ++attempt) {
    SCOPED_TRACE(attempt);
    app.ExpectErrorBox();
    app.ExpectErrorBox();  // a second box would be one too many
    EXPECT_EQ(app.OpenDocumentFile(damaged), nullptr);
    ASSERT_EQ(app.ErrorTexts().size(), size_t(attempt + 1));
    EXPECT_NE(app.ErrorTexts().back().find(LoadAppString(kErrObjectRead)), std::string::npos)
        << app.ErrorTexts().back();
    EXPECT_EQ(Project(app), nullptr);
    EXPECT_EQ(windows(), 0) << "no window of the project is left";
    app.Runner().Clear();
  }
  // The program goes on: a sound project opens.
  CMontaqDoc* doc = dynamic_cast<CMontaqDoc*>(app.OpenDocumentFile(sound));
  ASSERT_NE(doc, nullptr);
  EXPECT_FALSE(doc->IsModified());
  EXPECT_EQ(app.ErrorTexts().size(), 2u);
  app.Answers().AnswerMessageBox(IDNO);
  EXPECT_TRUE(app.Quit());
}

TEST_F(ProjectLifecycleTest, SaveACopyAndReadOnlyFiles) {
  const std::string path = folder_ / "Original.mtq";
  const int32_t saved = MakeSavedProject(path);
  ASSERT_GT(saved, 0);
  ProjectAppHarness app;
  ASSERT_TRUE(app.Start());
  ASSERT_NE(app.OpenDocumentFile(path), nullptr);
  CMontaqDoc* doc = Project(app);
  Change(doc);
  const std::string title = doc->GetTitle();

  // A copy: written elsewhere; the project keeps its path, title and changes.
  const std::string copy = folder_ / "Copy.mtq";
  app.Answers().AnswerFile({copy});
  app.Send(ID_FILE_SAVE_COPY);
  EXPECT_EQ(TracksInFile(copy), saved + 1);
  EXPECT_EQ(doc->CDocument::GetPathName(), path);
  EXPECT_EQ(doc->GetTitle(), title);
  EXPECT_TRUE(doc->IsModified());
  EXPECT_EQ(TracksInFile(path), saved);

  // A read-only project file is saved under a new name.
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  const std::string renamed = folder_ / "Renamed.mtq";
  app.Answers().AnswerFile({renamed});
  app.Send(ID_FILE_SAVE);
  EXPECT_EQ(TracksInFile(renamed), saved + 1);
  EXPECT_EQ(TracksInFile(path), saved);
  EXPECT_EQ(doc->CDocument::GetPathName(), renamed);
  EXPECT_FALSE(doc->IsModified());
  ::chmod(path.c_str(), 0644);
}

TEST_F(ProjectLifecycleTest, TheTVStandardIsWrittenForTheDVTools) {
  ProjectAppHarness app;
  ASSERT_TRUE(app.Start());
  // A PAL preset beside the default one.
  auto preset = MakeDefaultPreset();
  PresetFormat pal = ReadPresetFormat(*preset);
  pal.flags = project_settings::kFlagPAL;
  pal.codecType = project_settings::kCodecDVPAL;
  pal.height = 576;
  pal.rateNumerator = 600;
  pal.rateDenominator = 24;
  WritePresetFormat(*preset, pal);
  folder_.Folder("Presets");
  NLPresetFile(folder_ / "Presets/PAL.mtp").SavePreset(*preset);

  auto ntscValue = [] {
    int32_t value = -1;
    sys::SettingsKey key;
    if (sys::OpenSettingsKey(kDVSharedKey, &key) == 0) key.GetInt(kDVSharedNTSCValue, &value);
    return value;
  };
  app.NewProject();
  ASSERT_NE(Project(app), nullptr);
  EXPECT_EQ(ntscValue(), 0) << "the PAL preset is the only one listed";
  const std::string path = folder_ / "Pal.mtq";
  app.Answers().AnswerFile({path});
  app.Send(ID_FILE_SAVE);
  app.Send(ID_CLOSE_PROJECT);

  sys::SettingsKey key;
  ASSERT_EQ(sys::CreateSettingsKey(kDVSharedKey, &key), 0u);
  key.SetInt(kDVSharedNTSCValue, 1);
  ASSERT_NE(app.OpenDocumentFile(path), nullptr);
  EXPECT_EQ(ntscValue(), 0) << "opening a PAL project";
}

TEST_F(ProjectLifecycleTest, ClosingTheProjectsOnlyWindowClosesTheProject) {
  ProjectAppHarness app;
  CMontaqDoc* doc = StartWithNewProject(app);
  ASSERT_NE(doc, nullptr);
  Change(doc);
  app.Answers().AnswerMessageBox(IDNO);
  app.Send(kIdWindowClose);
  EXPECT_EQ(Project(app), nullptr);
  ASSERT_EQ(app.Answers().Asked().size(), 1u);
  EXPECT_NE(app.Answers().Asked()[0].text.find("Untitled"), std::string::npos)
      << app.Answers().Asked()[0].text;
}

TEST_F(ProjectLifecycleTest, ToolModeCommandsSelectAndCycle) {
  ProjectAppHarness app;
  CMontaqDoc* doc = StartWithNewProject(app);
  ASSERT_NE(doc, nullptr);
  NLSequencer& seq = *doc->GetSequencer();
  struct Step {
    UINT id;
    int mode;
  } steps[] = {{ID_TOOL_NEXT, 1}, {ID_TOOL_NEXT, 2}, {ID_TOOL_NEXT, 0},
               {ID_TOOL_SLIDE, 2}, {ID_TOOL_SLIDE, 2}, {ID_TOOL_SELECT, 0}};
  for (const Step& s : steps) {
    app.Send(s.id);
    EXPECT_EQ(int(seq.GetEditMode()), s.mode) << s.id;
  }
}

TEST_F(ProjectLifecycleTest, TheGraphicDebugWindowShowsAPictureUntilTheProjectCloses) {
  ProjectAppHarness app;
  ASSERT_NE(StartWithNewProject(app), nullptr);
  CGraphicDebugWindow* window = OpenGraphicDebugWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(OpenGraphicDebugWindow(), window) << "one at most";
  CPSImagePicture picture(10, 10);
  for (int i = 0; i < 100; ++i) picture.Pixels()[i] = 0xFFFF0000;  // red
  window->SetPicture(&picture);
  CDC* dc = window->GetPictureView()->GetDC();
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(dc->GetPixel(0, 0), RGB(255, 0, 0));
  EXPECT_EQ(dc->GetPixel(15, 15), RGB(0, 0, 0));
  window->GetPictureView()->ReleaseDC(dc);
  // The window belongs to no project: the project is closed as the
  // application closes it.
  Project(app)->OnCloseDocument();
  EXPECT_EQ(Project(app), nullptr);
  EXPECT_EQ(GraphicDebugWindow(), nullptr);
}

TEST_F(ProjectLifecycleTest, CancellingTheNewProjectDialogLeavesNoProject) {
  ProjectAppHarness app;
  ASSERT_TRUE(app.Start());
  app.Runner().Add(
      [](CDialog& d) { d.SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0); });
  app.Send(ID_FILE_NEW);
  EXPECT_EQ(Project(app), nullptr);
}

TEST_F(ProjectLifecycleTest, ProjectCommandsNeedAProject) {
  struct Case {
    UINT id;
    bool withProject;
  } cases[] = {
      {ID_CLOSE_PROJECT, true},       {ID_FILE_SAVE_COPY, true},
      {ID_IMPORT_MEDIA, true},        {ID_SHOW_PROJECT_WINDOW, true},
      // The sequencer window does not exist yet: its commands stay off.
      {ID_ADD_VIDEO_TRACK, false},    {ID_DELETE_CURRENT_TRACK, false},
      {ID_CLOSE_GAPS, false},         {ID_ADD_RENDER_VIDEO_TRACK, false},
      {ID_SHOW_SEQUENCER_WINDOW, false},
  };
  ProjectAppHarness app;
  ASSERT_TRUE(app.Start());
  for (const Case& c : cases) EXPECT_FALSE(app.Enabled(c.id)) << c.id << " without";
  ASSERT_NE(NewProject(app), nullptr);
  for (const Case& c : cases) EXPECT_EQ(app.Enabled(c.id), c.withProject) << c.id;
  app.Send(ID_CLOSE_PROJECT);
  for (const Case& c : cases) EXPECT_FALSE(app.Enabled(c.id)) << c.id << " after";
}

// A DV movie made by ffmpeg now comes in as a master clip, and is there
// after the project is saved and opened again.
TEST_F(ProjectLifecycleTest, ImportedDVMovieIsKeptInTheProject) {
  const std::string movie = folder_ / "clip.mov";
  if (!testsupport::MakeMedia(movie, testsupport::DVMovie().Seconds("0.5")) || !Exists(movie))
    GTEST_SKIP() << "no ffmpeg";
  media::InstallMediaSeams();
  // The engine's movies, as the program will have them once its start-up
  // installs them.
  static media::MediaEngineService engine;
  long error = 0;
  if (!MediaEngine().OpenMovieFile(movie, &error)) SetMediaEngine(&engine);
  if (!MediaEngine().OpenMovieFile(movie, &error))
    GTEST_SKIP() << "the media engine does not open movie files yet (" << error << ")";

  const std::string path = folder_ / "Imported.mtq";
  int items = 0;
  {
    ProjectAppHarness app;
    CMontaqDoc* doc = StartWithNewProject(app);
    ASSERT_NE(doc, nullptr);
    Import(app, movie);
    items = doc->GetHeader()->GetBinList().CountBinItems(CurrentBin(doc));
    EXPECT_GE(items, 2) << "the sequence and the new clip";
    // The dialog stays open for more after a movie is imported: its
    // buttons say so (OK imports, the other ends the import).
    const auto& asked = app.Answers().Asked();
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.back().kind, ui::ScriptedModalAnswers::Kind::File);
    EXPECT_TRUE(asked.back().refused) << "the import dialog closed after the movie";
    EXPECT_EQ(asked.back().acceptText, "Import");
    EXPECT_EQ(asked.back().rejectText, "Done");
    EXPECT_TRUE(doc->IsModified());
    app.Answers().AnswerFile({path});
    app.Send(ID_FILE_SAVE);
  }
  ProjectAppHarness app;
  ASSERT_TRUE(app.Start());
  ASSERT_NE(app.OpenDocumentFile(path), nullptr);
  EXPECT_EQ(Project(app)->GetHeader()->GetBinList().CountBinItems(1), items);
}

// A project opened from its file is the one the model works on: the clips
// of its sequence find their media (the master clip in the bin) through it.
TEST_F(ProjectLifecycleTest, AReopenedProjectsClipsFindTheirMedia) {
  const std::string movie = folder_ / "shot.mov";
  if (!testsupport::MakeMedia(movie, testsupport::DVMovie().Seconds("0.5")) || !Exists(movie))
    GTEST_SKIP() << "no ffmpeg";
  media::InstallMediaSeams();
  static media::MediaEngineService engine;
  long error = 0;
  if (!MediaEngine().OpenMovieFile(movie, &error)) SetMediaEngine(&engine);
  ASSERT_TRUE(MediaEngine().OpenMovieFile(movie, &error)) << error;

  const std::string path = folder_ / "Clips.mtq";
  {
    ProjectAppHarness app;
    CMontaqDoc* doc = StartWithNewProject(app);
    ASSERT_NE(doc, nullptr);
    Import(app, movie);
    NLComponentBin* bin = doc->GetHeader()->GetBinList().Get(1);
    NLMediaObject* shot = nullptr;
    for (int32_t k = 1; bin && k <= bin->Count() && !shot; ++k)
      if (bin->Get(k)->GetName() == "shot") shot = dynamic_cast<NLMediaObject*>(bin->Get(k));
    ASSERT_NE(shot, nullptr);
    NLCompositionEditor* editor = doc->GetCompositionEditor();
    editor->PostTask(nullptr);
    editor->BeginUndoGroup(34);
    editor->DropComponent(shot, 1, 0, 0, 2, false, false, false);
    editor->EndUndoGroup();
    app.Answers().AnswerFile({path});
    app.Send(ID_FILE_SAVE);
  }
  ProjectAppHarness app;
  ASSERT_TRUE(app.Start());
  auto* doc = dynamic_cast<CMontaqDoc*>(app.OpenDocumentFile(path));
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(GetCurrentDocument(), static_cast<NLModelDocument*>(doc));
  NLSequence* row = doc->GetTopComposition()->GetTrackSequence(1, 0);
  ASSERT_NE(row, nullptr);
  int clips = 0;
  for (int32_t i = 1; i <= row->CountComponents(); ++i) {
    NLComponent* item = row->GetNthComponent(i);
    auto* clip = dynamic_cast<NLSourceClip*>(item);
    if (auto* wrapper = dynamic_cast<NLAttributeFilter*>(item)) clip = wrapper->GetSourceClipInput();
    if (!clip) continue;
    ++clips;
    NLMediaObject* media = nullptr;
    EXPECT_NO_THROW(media = clip->GetMediaObject());
    EXPECT_NE(media, nullptr);
  }
  EXPECT_EQ(clips, 1);
  EXPECT_TRUE(app.Quit());
  EXPECT_EQ(GetCurrentDocument(), nullptr) << "the closed project stays the model's";
}

// The import dialog offers raw DV streams, and the media engine opens them
// (a stream it could not open would fail with a message the user could not
// act on); it offers no kind of file the engine refuses.
TEST_F(ProjectLifecycleTest, TheImportDialogOffersRawDVStreamsAndTheyOpen) {
  const std::string stream = folder_ / "tape.dv";
  if (!testsupport::MakeMedia(stream, testsupport::DVStream().Sound(0).Seconds("0.2")) || !Exists(stream))
    GTEST_SKIP() << "no ffmpeg";
  media::InstallMediaSeams();
  static media::MediaEngineService engine;
  SetMediaEngine(&engine);
  long error = 0;
  EXPECT_NE(MediaEngine().OpenMovieFile(stream, &error), nullptr) << "error " << error;
  // The filter is the program's own text: the program has to be running.
  ProjectAppHarness app;
  ASSERT_TRUE(app.Start());
  const std::string filter = LoadAppString(kStrImportFilter);
  const size_t patterns = filter.find(")|");
  ASSERT_NE(patterns, std::string::npos) << filter;
  EXPECT_NE(filter.find("*.dv;"), std::string::npos) << filter;
  EXPECT_NE(filter.find("*.dv;", patterns), std::string::npos) << "the media files' patterns: " << filter;
  // A DV movie in an AVI file is offered only if the engine opens it.
  const std::string avi = folder_ / "camera.avi";
  if (testsupport::MakeMedia(avi, testsupport::DVMovie().Frames(3)) && Exists(avi)) {
    const bool opens = MediaEngine().OpenMovieFile(avi, &error) != nullptr;
    EXPECT_EQ(filter.find("*.avi") != std::string::npos, opens) << filter;
  }
}

// Files dropped from another program onto the main window: media without
// a project are refused with a message that says why; a project file opens;
// media then come into the open project's current bin. A project that does
// not open (the user keeps the changed one) takes the media with it nowhere.
TEST_F(ProjectLifecycleTest, FilesDroppedOnTheMainWindowOpenProjectsAndImportMedia) {
  const std::string movie = folder_ / "dropped.mov";
  if (!testsupport::MakeMedia(movie, testsupport::DVMovie().Frames(6)) || !Exists(movie))
    GTEST_SKIP() << "no ffmpeg";
  media::InstallMediaSeams();
  static media::MediaEngineService engine;
  SetMediaEngine(&engine);
  const std::string path = folder_ / "Dropped.mtq";
  ASSERT_GT(MakeSavedProject(path), 0);

  ProjectAppHarness app;
  ASSERT_TRUE(app.Start());
  auto drop = [](const std::vector<std::string>& files) {
    QMimeData mime;
    QList<QUrl> urls;
    for (const std::string& file : files) urls.push_back(QUrl::fromLocalFile(QString::fromStdString(file)));
    mime.setUrls(urls);
    QWidget* window = AfxGetMainWnd()->GetSafeHwnd();
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &enter);
    if (!enter.isAccepted()) return false;
    QDropEvent dropped(QPointF(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &dropped);
    return dropped.isAccepted();
  };
  EXPECT_TRUE(CMainFrame::IsProjectFileName("/a/B.MTQ"));
  EXPECT_TRUE(CMainFrame::IsProjectFileName("/a/b.kpq"));
  EXPECT_FALSE(CMainFrame::IsProjectFileName("/a.mtq/clip.mov"));

  app.Answers().AnswerMessageBox(IDOK);
  ASSERT_TRUE(drop({movie}));
  EXPECT_EQ(Project(app), nullptr);
  ASSERT_EQ(app.Answers().Asked().size(), 1u);
  EXPECT_NE(app.Answers().Asked().back().text.find("No project is open"), std::string::npos);

  ASSERT_TRUE(drop({path}));
  CMontaqDoc* doc = Project(app);
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->CDocument::GetPathName(), path);
  NLBinList& bins = doc->GetHeader()->GetBinList();
  const int32_t before = bins.CountBinItems(1);
  ASSERT_TRUE(drop({movie}));
  EXPECT_EQ(bins.CountBinItems(1), before + 1) << "into the current bin";
  EXPECT_TRUE(doc->IsModified());

  // The changed project is kept (Cancel): the project and movie dropped
  // together open and import nothing.
  app.Answers().AnswerMessageBox(IDCANCEL);
  ASSERT_TRUE(drop({movie, path}));
  EXPECT_EQ(Project(app), doc);
  EXPECT_EQ(bins.CountBinItems(1), before + 1);
  app.Answers().AnswerMessageBox(IDNO);  // asked again on the way out
}

// The whole video range rendered: the movie is named after the project in
// its media folder, comes into the render bin and lies on the video render
// track over the range; one undo takes it off the track again.
TEST_F(ProjectLifecycleTest, ARenderedRangeLiesOnTheRenderTrackAndInTheRenderBin) {
  const std::string movie = folder_ / "clip.mov";
  if (!testsupport::MakeMedia(movie, testsupport::DVMovie().Frames(12)) || !Exists(movie))
    GTEST_SKIP() << "no ffmpeg";
  ProjectAppHarness app;
  const ImportedMovie imported = NewProjectWithMovie(app, movie);
  ASSERT_NE(imported.master, nullptr);
  CMontaqDoc* doc = imported.doc;
  NLComponent* master = imported.master;
  const std::string& media = imported.mediaFolder;

  // The clip on the first video track, [0, 12), and rendered: the rendering
  // dialog shows what goes on while the render looks for the abort keys.
  InstallProgramRenderHost();
  std::vector<std::string> seen;  // the dialog's texts at each look
  SetUserAbortPoll([&seen] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (!w->isVisible() || w->windowTitle() != "Rendering") continue;
      std::string texts;
      for (QLabel* label : w->findChildren<QLabel*>())
        if (!label->text().isEmpty()) texts += label->text().toStdString() + "|";
      if (auto* bar = w->findChild<QProgressBar*>()) texts += std::to_string(bar->value());
      seen.push_back(texts);
    }
    return false;
  });
  int32_t content = 0, render = 0;
  ASSERT_NO_FATAL_FAILURE(PlaceAndRenderVideo(doc, master, &content, &render));
  SetUserAbortPoll(nullptr);
  TheRenderer().SetHost(nullptr);
  ASSERT_GE(seen.size(), 2u) << "the dialog shows while the frames render";
  EXPECT_NE(seen.front().find("Rendering video..."), std::string::npos) << seen.front();
  EXPECT_GT(std::atoi(seen.back().substr(seen.back().rfind('|') + 1).c_str()), 50)
      << "the bar moves on: " << seen.back();
  for (QWidget* w : QApplication::topLevelWidgets())
    EXPECT_FALSE(w->isVisible() && w->windowTitle() == "Rendering") << "gone at the end";
  NLNInputFilter* comp = doc->GetTopComposition();
  NLSequence* row = comp->GetTrackSequence(render, 0);
  EXPECT_EQ(doc->GetSequencer()->GetCurrentTrack(), content) << "the current track comes back";
  EXPECT_TRUE(comp->GetTrack(content)->IsPatched());
  EXPECT_TRUE(Exists(media + "/Untitled-pr001.mov"));

  app.Send(kIdEditUndo);
  EXPECT_EQ(GetSourceClip(row->GetComponentAtTime(0)), nullptr) << "undone";

  // An abort key at the first look stops the render: nothing is placed and
  // the dialog goes.
  InstallProgramRenderHost();
  SetUserAbortPoll([] { return true; });
  NLOMFDoc::SetOfflineMediaQuestion([] { return true; });
  doc->DoRenderCommand(kCmdRenderVideo);
  NLOMFDoc::SetOfflineMediaQuestion({});
  SetUserAbortPoll(nullptr);
  TheRenderer().SetHost(nullptr);
  EXPECT_EQ(GetSourceClip(row->GetComponentAtTime(0)), nullptr) << "aborted";
  for (QWidget* w : QApplication::topLevelWidgets())
    EXPECT_FALSE(w->isVisible() && w->windowTitle() == "Rendering") << "gone after the abort";
  app.Answers().AnswerMessageBox(IDNO);
}

// A render that fails tells the user in its own words where it stopped,
// what it was rendering there and why, with the error's number: here the
// clip's file lost its frames. Nothing is placed.
TEST_F(ProjectLifecycleTest, AFailedRenderSaysWhereItStoppedInWhatAndWhy) {
  const std::string movie = folder_ / "clip.mov";
  if (!testsupport::MakeMedia(movie, testsupport::DVMovie().Frames(12)) || !Exists(movie))
    GTEST_SKIP() << "no ffmpeg";
  ProjectAppHarness app;
  const ImportedMovie imported = NewProjectWithMovie(app, movie);
  ASSERT_NE(imported.master, nullptr);
  CMontaqDoc* doc = imported.doc;
  NLComponent* master = imported.master;
  const std::string& media = imported.mediaFolder;
  NLNInputFilter* comp = doc->GetTopComposition();
  int32_t content = 0, render = 0;
  for (int32_t i = 1; i <= comp->CountTracks(); ++i)
    if (comp->GetTrackType(i) == 1) *(comp->GetTrack(i)->IsAuxiliary() ? &render : &content) = i;
  ASSERT_GT(content, 0);
  ASSERT_GT(render, 0);
  doc->GetSequencer()->SetCurrentTrack(content);
  const int32_t zero = 0, length = master->GetLengthCount();
  ASSERT_EQ(doc->GetCompositionEditor()->InsertOrOverwrite(NLCompositionEditor::kThreePointEdit, 2,
                                                           master, &zero, &length, &zero, &length,
                                                           true, true),
            0);
  ASSERT_EQ(truncate(movie.c_str(), 4096), 0);

  doc->GetSequencer()->SetMarks(-1, -1);
  NLOMFDoc::SetOfflineMediaQuestion([] { return true; });
  app.ExpectErrorBox();
  doc->DoRenderCommand(kCmdRenderVideo);
  NLOMFDoc::SetOfflineMediaQuestion({});
  ASSERT_EQ(app.ErrorTexts().size(), 1u);
  const std::string& said = app.ErrorTexts()[0];
  EXPECT_EQ(said.rfind("The render stopped at 00:00:00;00, in \"" + master->GetName() + "\" on V1: ", 0), 0u)
      << said;
  EXPECT_EQ(GetSourceClip(comp->GetTrackSequence(render, 0)->GetComponentAtTime(0)), nullptr);
  EXPECT_TRUE(comp->GetTrack(render)->IsEnabled()) << "the render track is back on";
  EXPECT_FALSE(Exists(media + "/Untitled-pr001.mov"));
  app.Answers().AnswerMessageBox(IDNO);
}

// A range marked from an In inside the programme: each render's clip
// counts its frames from its timecode, the time of In, and lies on its
// render track over the range playing from its own first frame, while the
// program monitor follows every edit; nothing to tell the user.
TEST_F(ProjectLifecycleTest, AMarkedRangeRendersOntoTheRenderTracksFromItsIn) {
  const std::string movie = folder_ / "clip.mov";
  if (!testsupport::MakeMedia(movie, testsupport::DVMovie().Frames(60).Sound(48000)) ||
      !Exists(movie))
    GTEST_SKIP() << "no ffmpeg";
  ProjectAppHarness app;
  const ImportedMovie imported = NewProjectWithMovie(app, movie);
  // Closing the project at the end: not saved.
  app.Answers().AnswerMessageBox(IDNO);
  ASSERT_NE(imported.master, nullptr);
  CMontaqDoc* doc = imported.doc;
  NLComponent* master = imported.master;
  NLNInputFilter* comp = doc->GetTopComposition();
  const RenderTracksOf tracks(comp);
  ASSERT_TRUE(tracks.Complete());
  PlaceWhole(doc, master, tracks.content[1]);
  // The program monitor's programme, kept in step with the edits.
  const EditRate rate = comp->GetEditRate();
  NLCompositionMovie program(comp, 360, 240, rate.numerator,
                             int32_t(doc->GetSoundSampleRate() >> 16));
  doc->GetMonitor()->SetProgramMovie(&program);

  NLOMFDoc::SetOfflineMediaQuestion([] { return true; });
  NLBinList& bins = doc->GetHeader()->GetBinList();
  struct Case {
    long code;
    int32_t in, out;
    std::vector<int> kinds;  // the render tracks that take the range
  } cases[] = {
      {kCmdRenderAudio, 25, -1, {2}},
      {kCmdRenderBoth, 11, 40, {1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    doc->GetSequencer()->SetMarks(c.in, c.out);
    EXPECT_NO_THROW(doc->DoRenderCommand(c.code));
    const int32_t end = c.out < 0 ? master->GetLengthCount() : c.out;
    int32_t renderBin = 0;
    ASSERT_TRUE(bins.FindByName("Rendered Clips", &renderBin));
    for (int kind : c.kinds) {
      SCOPED_TRACE(kind);
      NLSequence* row = comp->GetTrackSequence(tracks.render[kind], 0);
      NLComponent* placed = row->GetComponentAtTime(c.in);
      ASSERT_NE(GetSourceClip(placed), nullptr) << "the render lies on its track from In";
      EXPECT_EQ(GetSourceClip(row->GetComponentAtTime(c.in - 1)), nullptr);
      int32_t from = 0, to = 0;
      row->GetExtent(placed, &from, &to);
      EXPECT_EQ(from, c.in);
      EXPECT_EQ(to, end);
      NLMediaObject* rendered = GetSourceClip(placed)->GetMediaObject();
      ASSERT_NE(rendered, nullptr);
      NLComponent* binned = nullptr;
      for (int32_t k = 1; k <= bins.CountBinItems(renderBin); ++k)
        if (auto* item = dynamic_cast<NLMediaObject*>(bins.GetBinItem(renderBin, k));
            item && item->GetMediaFileObject() == rendered->GetMediaFileObject())
          binned = item;
      ASSERT_NE(binned, nullptr) << "the render's clip is in the render bin";
      EXPECT_EQ(binned->GetStart(), c.in) << "its timecode is the time of In";
      EXPECT_EQ(GetSourceClip(placed)->GetStart(), binned->GetStart())
          << "it plays from its first frame";
    }
  }
  NLOMFDoc::SetOfflineMediaQuestion({});
  doc->GetMonitor()->SetProgramMovie(nullptr);
}

// Render Both whose sound the track does not take keeps nothing: the video
// render comes off its track, neither render stays in the render bin and
// their files are deleted; the user is told in words what happened and
// why.
TEST_F(ProjectLifecycleTest, RenderBothThatFailsKeepsNothingAndSaysWhy) {
  const std::string movie = folder_ / "clip.mov";
  if (!testsupport::MakeMedia(movie, testsupport::DVMovie().Frames(30).Sound(48000)) ||
      !Exists(movie))
    GTEST_SKIP() << "no ffmpeg";
  ProjectAppHarness app;
  const ImportedMovie imported = NewProjectWithMovie(app, movie);
  // Closing the project at the end: not saved.
  app.Answers().AnswerMessageBox(IDNO);
  ASSERT_NE(imported.master, nullptr);
  CMontaqDoc* doc = imported.doc;
  NLNInputFilter* comp = doc->GetTopComposition();
  const RenderTracksOf tracks(comp);
  ASSERT_TRUE(tracks.Complete());
  PlaceWhole(doc, imported.master, tracks.content[1]);
  // A window that cannot take the sound render's placement.
  struct Refuser : CCollaborator {
    int32_t track = 0;
    void OnProviderChange(CCollaborator*, long reason, void* info) override {
      const NLEditLocation* at = EditLocationOf(reason, info);
      if (reason == kNoticePlaced && at && at->track == track) FailWithError(paramErr);
    }
  } refuser;
  refuser.track = tracks.render[2];
  refuser.AddDependency(doc->GetCompositionEditor());
  const size_t binsBefore = size_t(doc->GetHeader()->GetBinList().Count());

  doc->GetSequencer()->SetMarks(5, 20);
  NLOMFDoc::SetOfflineMediaQuestion([] { return true; });
  app.ExpectErrorBox();
  doc->DoRenderCommand(kCmdRenderBoth);
  NLOMFDoc::SetOfflineMediaQuestion({});
  refuser.RemoveDependency(doc->GetCompositionEditor());

  ASSERT_EQ(app.ErrorTexts().size(), 1u);
  const std::string& said = app.ErrorTexts()[0];
  EXPECT_EQ(said.rfind(toolbox::FormatResource(
                           kStrRenderNotPlaced, "A value passed to an operation was not valid."),
                       0),
            0u)
      << said;
  EXPECT_NE(said.find("Nothing of Render Both was kept"), std::string::npos) << said;
  for (int kind : {1, 2})
    EXPECT_EQ(GetSourceClip(comp->GetTrackSequence(tracks.render[kind], 0)->GetComponentAtTime(5)),
              nullptr)
        << kind;
  EXPECT_EQ(size_t(doc->GetHeader()->GetBinList().Count()), binsBefore)
      << "the render bin made for them goes too";
  for (const char* name : {"/Untitled-pr001.mov", "/Untitled-pr002.mov"})
    EXPECT_FALSE(Exists(imported.mediaFolder + name)) << name;
  EXPECT_TRUE(comp->GetTrack(tracks.render[1])->IsEnabled());
  EXPECT_TRUE(comp->GetTrack(tracks.render[2])->IsEnabled());
}

// The batch list from the sequence: a range without clips on tape says so
// and makes no bin; otherwise a new bin holds one logged clip per tape range
// (the same range once), each timeline clip plays from its logged clip, and
// one undo points the timeline clips back.
TEST_F(ProjectLifecycleTest, BatchListFromTheSequenceLogsTheClipsStillOnTape) {
  struct {
    long number;
    const char* name;
  } names[] = {{2, "Batch List   2"}, {10, "Batch List  10"}, {100, "Batch List 100"}};
  for (const auto& n : names) EXPECT_EQ(CMontaqDoc::BatchBinName("Batch List", n.number), n.name);

  ProjectAppHarness app;
  CMontaqDoc* doc = StartWithNewProject(app);
  ASSERT_NE(doc, nullptr);
  NLHeader* header = doc->GetHeader();
  const int32_t bins = header->GetBinList().Count();
  app.Answers().AnswerMessageBox(IDOK);  // "no clip whose media is still on tape"
  app.Send(ID_BATCH_LIST_FROM_SEQUENCE);
  EXPECT_EQ(app.Answers().Remaining(), 0u);
  EXPECT_EQ(header->GetBinList().Count(), bins);

  // A logged clip of tape "Reel 7", on the first video track twice.
  NLLoggedClip shot;
  shot.tapeName = "Reel 7";
  shot.name = "shot";
  shot.start = 300;
  shot.length = 60;
  NLMediaObject* logged = doc->GetProjectEditor()->AddLoggedClip(shot);
  ASSERT_NE(logged, nullptr);
  NLNInputFilter* comp = doc->GetTopComposition();
  int32_t video = 0;
  for (int32_t i = comp->CountTracks(); i >= 1; --i)
    if (comp->GetTrackType(i) == 1 && !comp->GetTrack(i)->IsAuxiliary()) video = i;
  ASSERT_GT(video, 0);
  doc->GetSequencer()->SetCurrentTrack(video);
  for (int32_t at : {0, 60}) {
    const int32_t sourceIn = 300, sourceOut = 360, destIn = at, destOut = at + 60;
    ASSERT_EQ(doc->GetCompositionEditor()->InsertOrOverwrite(
                  NLCompositionEditor::kThreePointEdit, 2, logged, &sourceIn, &sourceOut,
                  &destIn, &destOut, true, true),
              0);
  }
  NLSequence* row = comp->GetTrackSequence(video, 0);
  NLSourceClip* first = GetSourceClip(row->GetComponentAtTime(10));
  NLSourceClip* second = GetSourceClip(row->GetComponentAtTime(70));
  ASSERT_TRUE(first && second);
  NLMediaObject* before = first->GetMediaObject();
  doc->GetSequencer()->SetMarks(-1, -1);
  app.Send(ID_BATCH_LIST_FROM_SEQUENCE);

  int32_t batch = 0;
  ASSERT_TRUE(header->GetBinList().FindByName(
      CMontaqDoc::BatchBinName("Batch List", bins + 1).c_str(), &batch));
  ASSERT_EQ(header->GetBinList().CountBinItems(batch), 1) << "the same range is logged once";
  auto* entry = dynamic_cast<NLMediaObject*>(header->GetBinList().GetBinItem(batch, 1));
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->GetTapeName(), "Reel 7");
  EXPECT_EQ(entry->GetPhysStart(), 300);
  EXPECT_EQ(entry->GetPhysLength(), 60);
  EXPECT_EQ(first->GetMediaObject(), entry);
  EXPECT_EQ(second->GetMediaObject(), before) << "its range was logged already";
  EXPECT_EQ(doc->GetProjectEditor()->GetCurrentBin(), batch);
  EXPECT_TRUE(doc->IsModified());
  app.Send(kIdEditUndo);
  EXPECT_EQ(first->GetMediaObject(), before);
  app.Send(kIdEditRedo);
  EXPECT_EQ(first->GetMediaObject(), entry);
  app.Answers().AnswerMessageBox(IDNO);
}

// A transition's handles widen the logged ranges: the clip before it gets
// the part after the cut, the clip after it the part before; a head handle
// never starts the range before the tape's first frame.
TEST_F(ProjectLifecycleTest, BatchListHandlesNeverStartBeforeTheTape) {
  ProjectAppHarness app;
  CMontaqDoc* doc = StartWithNewProject(app);
  ASSERT_NE(doc, nullptr);
  NLLoggedClip shot;
  shot.tapeName = "Reel 9";
  shot.name = "shot";
  shot.start = 0;
  shot.length = 200;
  NLMediaObject* logged = doc->GetProjectEditor()->AddLoggedClip(shot);
  ASSERT_NE(logged, nullptr);
  NLNInputFilter* comp = doc->GetTopComposition();
  int32_t video = 0;
  for (int32_t i = comp->CountTracks(); i >= 1; --i)
    if (comp->GetTrackType(i) == 1 && !comp->GetTrack(i)->IsAuxiliary()) video = i;
  NLSequence* row = comp->GetTrackSequence(video, 0);
  ASSERT_NE(row, nullptr);
  const EditRate rate = comp->GetEditRate();
  // "out" [100, 130) on tape, a 20-frame transition cut at 8, "in" from 4.
  row->AppendComponent(std::make_unique<NLSourceClip>(rate, "out", 30, 100, logged, 1));
  auto transition = std::make_unique<NLTransition>();
  transition->SetLengthCount(20);
  transition->SetCutPoint(8);
  row->AppendComponent(std::move(transition));
  row->AppendComponent(std::make_unique<NLSourceClip>(rate, "in", 30, 4, logged, 1));
  row->UpdatePositions();
  doc->GetSequencer()->SetMarks(-1, -1);
  app.Send(ID_BATCH_LIST_FROM_SEQUENCE);

  NLHeader* header = doc->GetHeader();
  int32_t batch = 0;
  ASSERT_TRUE(header->GetBinList().FindByName(
      CMontaqDoc::BatchBinName("Batch List", header->GetBinList().Count()).c_str(), &batch));
  ASSERT_EQ(header->GetBinList().CountBinItems(batch), 2);
  auto range = [&](int32_t item) {
    auto* m = dynamic_cast<NLMediaObject*>(header->GetBinList().GetBinItem(batch, item));
    return m ? std::make_pair(m->GetPhysStart(), m->GetPhysLength()) : std::make_pair(-1, -1);
  };
  EXPECT_EQ(range(1), std::make_pair(100, 30 + 12)) << "the tail after the cut";
  EXPECT_EQ(range(2), std::make_pair(0, 30 + 4)) << "8 wanted before 4: from the tape's start";
  app.Answers().AnswerMessageBox(IDNO);
}

// Every command of the menu bar with a project, in a program that has the
// project document only: what needs the sequencer, the monitor, the project
// window (its preferences, cascading it) or the export dialog stays off;
// the rest is on.
TEST_F(ProjectLifecycleTest, EveryMenuCommandWithAProjectIsEnabledAsExpected) {
  ProjectAppHarness app;
  ASSERT_NE(StartWithNewProject(app), nullptr);
  const std::map<UINT, bool> expected = {
      {57600, true},  {57601, true},  {57602, true},  {57603, true},  {57604, true},
      {32777, true},  {32932, false}, {32948, false}, {32954, true},
      {57665, true},  {57643, false}, {57644, false},
      {57632, false}, {57642, false}, {32805, false}, {32841, false},
      {32806, false}, {32894, false}, {32949, true},  {32950, true},  {32951, true},
      {32880, false}, {32881, false}, {32886, false}, {32887, false}, {32888, false},
      {32889, false}, {32890, false}, {32891, false}, {32892, false}, {32956, false}, {32802, false},
      {57650, true},  {57651, true},  {57664, true},
  };
  CMenu menu;
  ASSERT_TRUE(menu.LoadMenu(129));
  size_t seen = 0;
  for (int i = 0; i < menu.GetMenuItemCount(); ++i) {
    CMenu* sub = menu.GetSubMenu(i);
    ASSERT_NE(sub, nullptr);
    for (int j = 0; j < sub->GetMenuItemCount(); ++j) {
      const UINT id = sub->GetMenuItemID(j);
      // The recent projects are those of the tests before this one.
      if (id == 0 || id == UINT(-1) || id == 57616) continue;
      ++seen;
      // Items the windows of later layers add are theirs to check.
      const auto it = expected.find(id);
      if (it == expected.end()) {
        --seen;
        continue;
      }
      EXPECT_EQ(app.Enabled(id), it->second) << "item " << id;
    }
  }
  EXPECT_EQ(seen, expected.size()) << "an item is no longer in the menu";
  app.Answers().AnswerMessageBox(IDNO);
}

}  // namespace
