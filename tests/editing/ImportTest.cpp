// The project editor's import: dropped files and folders, movies made into
// master clips (and what is left when that fails), media attached to master
// clips and taken offline, and logged clips. The movies here are stand-ins
// that answer what a file of each kind would; the real media engine's files
// are imported end to end in ImportEndToEndTest.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "EditingTestSupport.h"
#include "editing/EditingServices.h"
#include "editing/NLProjectEditor.h"
#include "editing/ProjectImportFiles.h"
#include "foundation/Failure.h"
#include "model/ModelServices.h"
#include "model/NLComponentBin.h"
#include "model/NLHeader.h"
#include "model/NLMediaDescriptor.h"
#include "model/NLMediaObject.h"
#include "model/NLProjectPreferences.h"
#include "support/FakeDocument.h"
#include "support/TempFolder.h"
#include "toolbox/FileSpec.h"

namespace {

namespace fs = std::filesystem;

// What a file opens as.
struct MovieFacts {
  // As they stand, the facts describe a movie with a picture and two sound channels, a hundred
  // frames at 30 a second, on no tape; a test names just the facts it changes.
  int32_t picture = 1;
  int32_t channels = 2;
  EditRate rate{30, 1};
  int32_t start = 0;
  int32_t length = 100;
  std::string reel;
  bool dropFrame = false;
  // The tests give 7 to the movies that stand for still images; with 3 a movie is taken as moving
  // pictures.
  int32_t status = 3;
  // Fails (with 3101) when its tracks are asked for the nth time.
  int failOnTrackQuestion = 0;
};

// A movie without a file behind it: its answers come from the facts it was made with, and the
// paths it is said to play from are handed over separately, so a test can let one movie name
// several files.
class FakeMovie : public NLDigitalData {
 public:
  FakeMovie(MovieFacts facts, std::vector<std::string> files)
      : facts_(std::move(facts)), files_(std::move(files)) {}
  NLMovieClass GetMovieClass() const override { return NLMovieClass::kMovie; }
  bool GetStatusRecord(NLMediaStatusRecord* record) const override {
    record->status = facts_.status;
    return true;
  }
  EditRate GetEditRate() const override { return facts_.rate; }
  // The times are counted in the same rate that GetEditRate gives, so the two answers cannot
  // disagree.
  bool GetSourceTimes(int32_t* start, int32_t* length, int32_t* num, int32_t* den) const override {
    *start = facts_.start;
    *length = facts_.length;
    *num = facts_.rate.numerator;
    *den = facts_.rate.denominator;
    return true;
  }
  bool IsDropFrame() const override { return facts_.dropFrame; }
  // Kind 1 is the picture and kind 2 the sound; other kinds are not there. Unlike HasPicture, this
  // is not counted as a track question.
  bool HasMediaOfKind(int32_t kind) const override {
    return kind == 1 ? facts_.picture > 0 : kind == 2 && facts_.channels > 0;
  }
  // The one answer that is counted, so failOnTrackQuestion = 2 lets the first call through and
  // fails the second.
  int32_t HasPicture() const override {
    Question();
    return facts_.picture;
  }
  int32_t GetAudioChannelCount() const override { return facts_.channels; }
  // The name is written even when it is empty; the result tells whether there is a tape name to
  // use.
  bool GetReelName(std::string* name) const override {
    *name = facts_.reel;
    return !facts_.reel.empty();
  }
  // Records the requested length without changing the facts, so GetSourceTimes goes on giving the
  // old one.
  void SetDuration(const TimeValue& duration) override { durations.push_back(duration.count); }
  const std::vector<std::string>& Files() const { return files_; }
  std::vector<int32_t> durations;

 private:
  void Question() const {
    // The count is raised before it is compared, so the first question is number 1 and the default
    // of 0 matches none.
    if (++questions_ == facts_.failOnTrackQuestion) FailWithError(kErrObjectRead);
  }
  MovieFacts facts_;
  std::vector<std::string> files_;
  // Mutable because the questions are asked through const methods.
  mutable int questions_ = 0;
};

// Opens the files it knows by their names.
class FakeEngine : public NLMediaEngine {
 public:
  // The name is noted before the lookup, so opened also lists files that were refused. Facts are
  // found by file name without the folder, so two files of one name in different folders would
  // share them. A missing file, or a link to nowhere, gives -43; one that exists but is not known
  // gives -206.
  std::unique_ptr<NLDigitalData> OpenMovieFile(const std::string& path, long* error) override {
    opened.push_back(fs::path(path).filename().string());
    auto found = movies.find(fs::path(path).filename().string());
    if (found == movies.end() || !fs::exists(path)) {
      *error = fs::exists(path) ? -206 : -43;
      return nullptr;
    }
    // Each opening makes a new movie from a copy of the facts, with its count of track questions
    // back at zero.
    return std::make_unique<FakeMovie>(found->second, std::vector<std::string>{path});
  }
  // Gives back the paths the movie was made with, which is how a test decides which files a clip
  // plays from. Media that is not a FakeMovie names no files.
  std::vector<std::string> AliasDataRefPaths(const NLDigitalData& movie) override {
    auto* fake = dynamic_cast<const FakeMovie*>(&movie);
    return fake ? fake->Files() : std::vector<std::string>{};
  }
  std::map<std::string, MovieFacts> movies;
  std::vector<std::string> opened;
};

// Alerts, messages and reloads go into one string in the order they happen, each followed by a
// space, so a single comparison checks their number, order and content.
class Services : public NLProjectEditorServices {
 public:
  void ReportError(long error) override { log += "alert " + std::to_string(error) + " "; }
  void ReportImportRefusal(const std::string& name, long reason) override {
    log += "alert " + name + " " + std::to_string(reason) + " ";
  }
  void ShowMessage(long id) override { log += "message " + std::to_string(id) + " "; }
  // An empty result means that no movie was made of the still. Otherwise only the path is made up:
  // the test must have put the ".mov" file there with Movie, or opening it fails.
  std::string ConvertStillImage(const std::string& path) override {
    return convertStills ? path + ".mov" : std::string();
  }
  // The name is recorded before the check, so deleted lists attempts and not successes. A file in
  // use gives the Toolbox's file-busy error, -47, and stays; the others go to the base class, so
  // the tests can look for them on disk.
  long DeleteMediaFile(const std::string& path) override {
    std::string name = fs::path(path).filename().string();
    deleted.push_back(name);
    if (inUse.count(name)) return -47;
    return NLProjectEditorServices::DeleteMediaFile(path);
  }
  // The change runs between the two words, so "release reload " shows that the whole change went
  // through a single reload.
  void ReloadMovieMedia(const std::function<void()>& change) override {
    log += "release ";
    change();
    log += "reload ";
  }
  std::string log;
  bool convertStills = false;
  std::vector<std::string> deleted;
  std::set<std::string> inUse;
};

// Runs the project editor on a real header and real files in a temporary folder, with the media
// engine, application and services replaced by fakes. The document and the engine are installed as
// globals that point at members of the fixture, so they must be withdrawn before it is destroyed.
class Import : public testing::Test {
 protected:
  // Also called by hand between the cases of a test, after TearDown, so it has to build a complete
  // new project each time.
  void SetUp() override {
    ASSERT_TRUE(folder.ok());
    SetCurrentDocument(&doc);
    SetMediaEngine(&engine);
    uint8_t settings[kSettingsBlockSize] = {};
    header = std::make_unique<NLHeader>(&doc, settings);
    // An NTSC project of 720 x 480.
    header->GetPreferences()->SetSettingsWord(60, 2997);
    // 2997 over 100 is the project's rate of 29.97 frames a second. The facts default to 30/1, so
    // most movies here differ from it in rate.
    header->GetPreferences()->SetSettingsWord(64, 100);
    header->GetPreferences()->SetSettingsWord(68, 720);
    header->GetPreferences()->SetSettingsWord(72, 480);
    doc.header = header.get();
    editor = std::make_unique<NLProjectEditor>(&app, &doc, &services);
    editor->SetBinColumnCount(4);
    // From here on the editor's notices are recorded; tests clear the list before the step they
    // look at.
    notices.AddDependency(editor.get());
  }
  void TearDown() override {
    // What is held for undo goes first, then the editor, then the header they work on. The globals
    // are cleared last, while the engine and document they point at still exist.
    app.held.reset();
    editor.reset();
    header.reset();
    SetMediaEngine(nullptr);
    SetCurrentDocument(nullptr);
  }

  // Bins, like the items in them, count from 1.
  NLComponentBin& Bin(int n) { return *header->GetBinList().Get(n); }
  // "name@row,col" of the items of the bin.
  std::string Layout(int n) {
    // Items are listed in the bin's own order and not by cell, so an item put in earlier comes
    // first even if its cell is further right.
    std::string text;
    for (int32_t k = 1; k <= Bin(n).Count(); ++k) {
      NLBinCell cell = GetItemCell(*Bin(n).Get(k));
      text += (text.empty() ? "" : " ") + Bin(n).Get(k)->GetName() + "@" +
              std::to_string(cell.row) + "," + std::to_string(cell.column);
    }
    return text;
  }
  std::string BinNames() {
    // The names are joined as they are stored, which is why the first bin shows up as "    1" with
    // its leading spaces.
    std::string text;
    for (int32_t k = 1; k <= header->GetBinList().Count(); ++k)
      text += std::string(text.empty() ? "" : "|") + header->GetBinList().Get(k)->Name();
    return text;
  }
  // A file of the folder that opens with the facts.
  std::string Movie(const std::string& relative, MovieFacts facts = {}) {
    // Registered under the file name alone, so a later call with the same name replaces the facts.
    // The file itself must exist too, because the engine looks for it on disk.
    engine.movies[fs::path(relative).filename().string()] = facts;
    return folder.File(relative, "movie");
  }
  // The file is not registered with the engine, so trying to open it as a movie would fail and
  // leave its name in opened.
  std::string Still(const std::string& relative, const std::string& signature) {
    return folder.File(relative, signature + "rest of the picture");
  }
  std::vector<FSSpec> Specs(const std::vector<std::string>& paths) {
    std::vector<FSSpec> specs;
    for (const std::string& path : paths) {
      FSSpec spec;
      // A path that cannot be turned into a spec fails the test, but the list keeps its length.
      EXPECT_EQ(PathToFSSpec(path, &spec), noErr);
      specs.push_back(spec);
    }
    return specs;
  }
  // Returns the last item of bin 1. When the import adds nothing that is an earlier clip, or null
  // in an empty bin, so a test of a failed import has to look at Counts instead of the result.
  NLMediaObject* Import1(const std::string& path) {
    editor->ImportMediaFile(Specs({path}), 1, nullptr);
    return Bin(1).Count() ? static_cast<NLMediaObject*>(Bin(1).Get(Bin(1).Count())) : nullptr;
  }
  std::string Counts() {
    return std::to_string(header->GetTapeList().Count()) + " tapes, " +
           std::to_string(header->GetFileList().Count()) + " files, " +
           std::to_string(Bin(1).Count()) + " clips";
  }

  testsupport::TempFolder folder{"import"};
  testsupport::FakeDocument doc;
  FakeEngine engine;
  edittest::FakeApplication app;
  Services services;
  edittest::NoticeRecorder notices;
  std::unique_ptr<NLHeader> header;
  std::unique_ptr<NLProjectEditor> editor;
};

// Neither signature holds a zero byte, so the plain literals keep their full length of eight and
// four bytes.
const std::string kPNG = "\x89PNG\r\n\x1a\n";
const std::string kJPEG = "\xFF\xD8\xFF\xE0";

// ---- dropped files and folders ----

TEST_F(Import, DroppedFolderBecomesABinOfItsOwnFilesOnlyEvenThroughAShortcut) {
  Movie("Shots/a.mov");
  Movie("Shots/b.wav", {.picture = 0});
  // A folder inside the dropped one: its file is expected in none of the cases, whether the folder
  // becomes a bin or not.
  Movie("Shots/Deeper/c.mov");
  Movie("loose.mov");
  fs::create_symlink(folder / "Shots", folder / "Link to Shots.lnk");
  struct Case {
    std::string dropped;
    bool foldersAsBins;
    // The last bin is the new one when the folder becomes a bin. Otherwise bin 1 is also the last,
    // so the same layout is expected twice.
    std::string bins, bin1, lastBin;
  } cases[] = {
      {"Shots", true, "    1|Shots", "loose@0,0", "a@0,0 b@0,1"},
      {"Link to Shots.lnk", true, "    1|Shots", "loose@0,0", "a@0,0 b@0,1"},
      {"Shots", false, "    1", "loose@0,0 a@0,1 b@0,2", "loose@0,0 a@0,1 b@0,2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dropped);
    // Gives the case a new project. The folder, the engine's movies, the log and the recorded
    // notices are members that live on, so the notices are cleared separately.
    TearDown();
    SetUp();
    notices.notices.clear();
    editor->ImportDroppedFiles({folder / "loose.mov", folder / c.dropped}, 1, nullptr,
                               c.foldersAsBins);
    EXPECT_EQ(BinNames(), c.bins);
    EXPECT_EQ(Layout(1), c.bin1);
    EXPECT_EQ(Layout(header->GetBinList().Count()), c.lastBin);
    // The notice must come exactly once when the folder becomes a bin; the case without a new bin
    // must not give that count.
    bool renamed = std::count(notices.notices.begin(), notices.notices.end(), 5004) == 1;
    EXPECT_EQ(renamed, c.foldersAsBins);
    EXPECT_EQ(services.log, "");
  }
}

TEST_F(Import, StillImagesAreToldOfOnceUnlessAMovieIsMadeOfThem) {
  std::vector<std::string> paths = {Movie("one.mov"), Still("two.png", kPNG), Movie("three.mov"),
                                    Still("four.jpg", kJPEG), Movie("five.dv")};
  editor->ImportMediaFile(Specs(paths), 1, nullptr);
  // The stills take no cells: the movies around them stand side by side. Two pictures in one
  // import give a single message.
  EXPECT_EQ(Layout(1), "one@0,0 three@0,1 five@0,2");
  EXPECT_EQ(services.log, "message 19031 ");
  // The pictures were never opened as movies.
  EXPECT_EQ(engine.opened, (std::vector<std::string>{"one.mov", "three.mov", "five.dv"}));

  // With the windows that make a movie of a still, the movie comes in.
  services.log.clear();
  services.convertStills = true;
  // The file that ConvertStillImage will name for two.png. It has to exist beforehand, as the fake
  // converter makes nothing.
  Movie("two.png.mov", {.channels = 0, .status = 7});
  editor->ImportMediaFile(Specs({paths[1]}), 1, nullptr);
  // The clip's name loses just the last extension, so "two.png.mov" becomes "two.png".
  EXPECT_EQ(Layout(1), "one@0,0 three@0,1 five@0,2 two.png@0,3");
  EXPECT_EQ(services.log, "");
}

TEST_F(Import, AFileThatFailsIsShownAndTheOthersGoOnIntoFreeCells) {
  std::string broken = folder / "gone.lnk";
  // The link exists but its target does not, so the failure is reported under the link's name.
  fs::create_symlink(folder / "nowhere.mov", broken);
  NLBinCell taken{0, 1};
  auto item = std::make_unique<NLComponent>(EditRate{30, 1}, "there");
  SetItemCell(*item, taken);
  Bin(1).Add(std::move(item));
  // Good files stand at both ends with three different failures between them: a dead link, a file
  // the engine does not know and a movie with neither picture nor sound.
  std::vector<std::string> paths = {Movie("a.mov"), broken, folder.File("text.txt", "hello"),
                                    Movie("silent.mov", {.picture = 0, .channels = 0}),
                                    Movie("b.mov")};
  NLBinCell from{0, 0};
  editor->ImportDroppedFiles(paths, 1, &from, false);
  // Placing starts at 0,0 and steps over the cell already taken: a gets 0,0, and b gets 0,2
  // because 0,1 holds "there". The failed files between them use up no cells.
  EXPECT_EQ(Layout(1), "there@0,1 a@0,0 b@0,2");
  // Each refusal names its file; bytes that are no movie are said to be so.
  EXPECT_EQ(services.log, "alert gone.lnk -43 alert text.txt 3523 alert silent.mov 3522 ");
  // The failures in between must not break the pair: the end notice still comes last.
  EXPECT_EQ(notices.notices.front(), kNoticeProjectActionBegin);
  EXPECT_EQ(notices.notices.back(), kNoticeProjectActionEnd);
  // Each file is its own step, none left to undo.
  EXPECT_EQ(app.held, nullptr);
}

// ---- master clips of movies ----

TEST_F(Import, MasterClipKeepsTheMoviesTapeDropFrameAndStillMarks) {
  NLMediaObject* a = Import1(Movie("a.mov", {.rate = {2997, 100}, .start = 10, .length = 90,
                                             .reel = "Reel 7", .dropFrame = true}));
  NLMediaObject* b = Import1(Movie("b.mov", {.reel = "Reel 7"}));
  NLMediaObject* still = Import1(Movie("c.mov", {.channels = 0, .status = 7}));
  ASSERT_TRUE(a && b && still);
  // The two movies of "Reel 7" share one tape, while each import adds a file object of its own;
  // the still names no tape.
  EXPECT_EQ(Counts(), "1 tapes, 3 files, 3 clips");
  NLMediaObject* file = a->GetRefMediaObject();
  ASSERT_NE(file, nullptr);
  EXPECT_TRUE(a->IsMaster());
  EXPECT_TRUE(file->HasFileDescriptor());
  EXPECT_EQ(a->GetTapeName(), "Reel 7");
  EXPECT_EQ(b->GetTapeName(), "Reel 7");
  // The chain runs from master clip to file to tape, and the file must point at the very tape
  // object in the header's list, not at one that just has the same name.
  EXPECT_EQ(file->GetRefMediaObject(), header->FindTapeByName("Reel 7"));
  EXPECT_EQ(a->GetPhysStart(), 10);
  EXPECT_EQ(a->GetPhysLength(), 90);
  EXPECT_EQ(a->CountTracksOfType(1), 1);
  EXPECT_EQ(a->CountTracksOfType(2), 2);
  EXPECT_TRUE(a->IsDropFrame() && file->IsDropFrame());
  EXPECT_FALSE(b->IsDropFrame());
  // Status 7 reaches both the master and its file object as this flag; an ordinary movie does not
  // have it.
  EXPECT_TRUE(still->TestCompFlag32() && still->GetRefMediaObject()->TestCompFlag32());
  EXPECT_FALSE(a->TestCompFlag32());
}

TEST_F(Import, AMovieThatComesToNothingLeavesNothingBehind) {
  struct Case {
    const char* name;
    // Each movie names a tape that the project lacks, so a tape left over from the failed import
    // would show. An empty movie is dropped without an alert. The last one answers the first track
    // question and fails on the second, so the import breaks off when it is already under way.
    MovieFacts facts;
    std::string log;
  } cases[] = {
      {"empty.mov", {.length = 0, .reel = "Reel 9"}, ""},
      {"mute.mov", {.picture = 0, .channels = 0, .reel = "Reel 9"}, "alert mute.mov 3522 "},
      {"breaks.mov", {.reel = "Reel 9", .failOnTrackQuestion = 2}, "alert breaks.mov 3101 "},
  };
  // With one good clip already there, the counts also show that clearing up after a failure does
  // not take away what was in the project before.
  Import1(Movie("kept.mov", {.reel = "Reel 1"}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    services.log.clear();
    Import1(Movie(c.name, c.facts));
    EXPECT_EQ(Counts(), "1 tapes, 1 files, 1 clips");
    EXPECT_EQ(header->FindTapeByName("Reel 9"), nullptr);
    EXPECT_EQ(services.log, c.log);
  }
}

// ---- media attached to master clips ----

TEST_F(Import, LinkingMediaRefusesWhatDoesNotFitTheClip) {
  // The clip uses frames 10 to 59 of its media, and new media must cover them. The short case runs
  // from 20 to 69 and lacks the first ten; the fitting one runs from 0 to 99.
  NLMediaObject* master = Import1(Movie("a.mov", {.start = 10, .length = 50}));
  NLMediaObject* still = Import1(Movie("s.mov", {.channels = 0, .length = 1, .status = 7}));
  ASSERT_TRUE(master && still);
  struct Case {
    const char* what;
    NLMediaObject* clip;
    MovieFacts facts;
    long error;
  } cases[] = {
      {"other rate", master, {.rate = {25, 1}, .start = 10, .length = 50}, 3515},
      {"no sound", master, {.channels = 0, .start = 10, .length = 50}, 3514},
      {"still for movie", master, {.start = 10, .length = 50, .status = 7}, 3520},
      {"movie for still", still, {.channels = 0, .length = 1}, 3519},
      {"short", master, {.start = 20, .length = 50}, 3516},
      {"fits", master, {.start = 0, .length = 100}, 0},
  };
  // The fitting case stands last because it changes the clip's media; the refused ones leave the
  // clip as the next case needs it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    notices.notices.clear();
    auto movie = std::make_unique<FakeMovie>(c.facts, std::vector<std::string>{"/x/new.mov"});
    // Kept because ownership passes to the editor. After a refusal the movie may be gone, so the
    // pointer is compared but not followed.
    NLDigitalData* raw = movie.get();
    long error = 0;
    try {
      EXPECT_TRUE(editor->LinkMediaToMasterClip(c.clip, std::move(movie), "/x/new.mov", 2));
    } catch (const CTCLException& e) {
      // Stays 0 when nothing is thrown, which is what the fitting case expects.
      error = e.error;
    }
    EXPECT_EQ(error, c.error);
    // The new movie is attached exactly when no error came; the same goes for the notice below, so
    // a refusal neither changes the clip nor announces a change.
    EXPECT_EQ(c.clip->GetRefMediaObject()->GetDigitalData() == raw, c.error == 0);
    bool told = !notices.notices.empty() && notices.notices.back() == kNoticeMasterMediaChanged;
    EXPECT_EQ(told, c.error == 0);
  }
}

TEST_F(Import, RemovingMediaFilesDeletesEachFileOnceAndSparesFilesStillPlayed) {
  NLMediaObject* a = Import1(Movie("a.mov"));
  NLMediaObject* b = Import1(Movie("b.mov"));
  NLMediaObject* shared = Import1(Movie("shared.mov"));
  NLMediaObject* keeper = Import1(Movie("keeper.mov"));
  // a's play copy and its movie name the same file; shared's movie plays
  // from a file that keeper, staying online, plays from too.
  a->GetRefMediaObject()->SetPlayMedia(std::make_unique<NLQuickTimeDescriptor>(
      std::make_unique<FakeMovie>(MovieFacts{}, std::vector<std::string>{folder / "a.mov"})));
  // One movie that plays from two files, the second of which belongs to a clip that is not being
  // taken offline.
  auto twoFiles = std::make_unique<FakeMovie>(
      MovieFacts{}, std::vector<std::string>{folder / "shared.mov", folder / "keeper.mov"});
  shared->GetRefMediaObject()->SetDescriptor(
      std::make_unique<NLQuickTimeDescriptor>(std::move(twoFiles)));
  fs::remove(folder / "b.mov");  // already gone: as good as deleted

  // a.mov is named three times, by the clip given twice and by its play copy, yet may be deleted
  // once.
  editor->RemoveMediaFiles({a, b, shared, a}, true);
  // b.mov is on the list although it was gone: the deletion is tried, and its absence is not
  // reported as an error. keeper.mov is not even tried.
  EXPECT_EQ(services.deleted, (std::vector<std::string>{"a.mov", "b.mov", "shared.mov"}));
  EXPECT_FALSE(fs::exists(folder / "a.mov"));
  EXPECT_FALSE(fs::exists(folder / "shared.mov"));
  EXPECT_TRUE(fs::exists(folder / "keeper.mov"));
  for (NLMediaObject* clip : {a, b, shared}) EXPECT_TRUE(clip->GetRefMediaObject()->IsDummy());
  EXPECT_FALSE(keeper->GetRefMediaObject()->IsDummy());
  EXPECT_EQ(services.log, "release reload ");
  EXPECT_EQ(app.held, nullptr);
}

TEST_F(Import, AFileInUseIsSkippedAndReportedAfterTheOthersAreDeleted) {
  NLMediaObject* a = Import1(Movie("a.mov"));
  NLMediaObject* b = Import1(Movie("b.mov"));
  // The busy file belongs to the first clip, so the deletion of b.mov shows that the work goes on
  // after a failure.
  services.inUse = {"a.mov"};
  long error = 0;
  try {
    editor->RemoveMediaFiles({a, b}, true);
  } catch (const CTCLException& e) {
    error = e.error;
  }
  // The error is thrown once the other files have been dealt with, so a caller who catches it must
  // expect part of the files to be gone.
  EXPECT_EQ(error, -47);
  EXPECT_TRUE(fs::exists(folder / "a.mov"));
  EXPECT_FALSE(fs::exists(folder / "b.mov"));
}

// ---- logged clips ----

TEST_F(Import, LoggedClipIsANewMasterOverPlaceholderMediaOnItsTape) {
  // Becomes bin 2, which the log names and the editor has as its current bin.
  header->GetBinList().AddBin("Logs", 0);
  editor->SetCurrentBin(2);
  NLLoggedClip log{.tapeName = "Tape A", .name = "Shot 1", .start = 300, .length = 150,
                   .videoTracks = 1, .audioTracks = 2, .dropFrame = true,
                   .audioSettings = 12, .bin = 2};
  NLMediaObject* first = editor->AddLoggedClip(log);
  log.name = "Shot 2";
  NLMediaObject* second = editor->AddLoggedClip(log);
  log.tapeName = "tape a";  // tapes are told apart byte by byte
  log.name = "Shot 3";
  NLMediaObject* third = editor->AddLoggedClip(log);
  ASSERT_TRUE(first && second && third);
  EXPECT_EQ(header->GetTapeList().Count(), 2);
  // The clips on "Tape A" share the tape but not the placeholder, so three clips make three file
  // objects on two tapes.
  EXPECT_EQ(header->GetFileList().Count(), 3);
  EXPECT_EQ(Layout(2), "Shot 1@0,0 Shot 2@0,1 Shot 3@0,2");
  EXPECT_EQ(first->GetTapeName(), "Tape A");
  EXPECT_EQ(third->GetTapeName(), "tape a");
  EXPECT_TRUE(first->IsMaster());
  EXPECT_EQ(first->GetPhysStart(), 300);
  EXPECT_EQ(first->GetPhysLength(), 150);
  EXPECT_EQ(first->GetEditRate().numerator, 2997);
  EXPECT_EQ(first->GetDigitiseSpecs(), 12);
  EXPECT_TRUE(first->IsDropFrame());
  NLMediaObject* file = first->GetRefMediaObject();
  // The placeholder has a file descriptor like real media but counts as offline.
  EXPECT_TRUE(file->HasFileDescriptor() && file->IsDummy());
  EXPECT_EQ(file->CountTracksOfType(1), 1);
  EXPECT_EQ(file->CountTracksOfType(2), 2);
  EXPECT_EQ(app.held, nullptr);

  // Track counts follow the capture's settings.
  editor->SetMasterClipTrackCounts(first, 0, 1);
  // The master and its file object must change together, here to a single sound track.
  EXPECT_EQ(first->CountTracks(), 1);
  EXPECT_EQ(file->CountTracks(), 1);
  editor->SetMasterClipTrackCounts(first, 1, 2);
  EXPECT_EQ(first->CountTracksOfType(1), 1);
  EXPECT_EQ(first->CountTracksOfType(2), 2);
  // The picture track comes first again, although it was added when a sound track was already
  // there.
  EXPECT_EQ(file->GetTrackType(1), 1);
  // Tracks that were added later must be filled as well; an empty one would have no component.
  for (int32_t n = 1; n <= first->CountTracks(); ++n)
    EXPECT_NE(first->GetTrackComponent(n), nullptr);
}

TEST_F(Import, MasterClipRangeIsTakenToTheRateOfItsMedia) {
  NLMediaObject* master = Import1(Movie("a.mov", {.rate = {25, 1}, .length = 1000}));
  ASSERT_NE(master, nullptr);
  // The master counts at the project's rate here; its media at 25.
  master->ChangeEditRate(EditRate{2997, 100});
  // The end is exclusive: 30 to 91 makes 61 frames of the master.
  editor->SetMasterClipRange(master, 30, 91);
  NLMediaObject* file = master->GetRefMediaObject();
  EXPECT_EQ(master->GetStoredPhysStart(), 30);
  EXPECT_EQ(master->GetStoredPhysLength(), 61);
  EXPECT_EQ(file->GetStoredPhysStart(), 25);  // 30 / 29.97 * 25 = 25.03
  EXPECT_EQ(file->GetStoredPhysLength(), 51);  // 91 -> 75.9 = 76, less 25
  EXPECT_EQ(notices.notices.back(), kNoticeMasterMediaChanged);
  EXPECT_FALSE(file->IsDummy());  // its media stays online

  // A logged clip's placeholder follows the new range.
  NLLoggedClip log{.tapeName = "T", .name = "logged", .start = 0, .length = 10};
  NLMediaObject* logged = editor->AddLoggedClip(log);
  // The placeholder counts at the master's own rate, so the 50 - 5 = 45 frames arrive unchanged.
  editor->SetMasterClipRange(logged, 5, 50);
  EXPECT_TRUE(logged->GetRefMediaObject()->IsDummy());
  EXPECT_EQ(logged->GetRefMediaObject()->GetStoredPhysLength(), 45);
}

TEST_F(Import, MasterClipDurationAndTapeReachItsMedia) {
  NLMediaObject* still = Import1(Movie("s.mov", {.channels = 0, .length = 1, .status = 7}));
  ASSERT_NE(still, nullptr);
  // The cast holds because the fixture's engine makes nothing but FakeMovies.
  auto* movie = static_cast<FakeMovie*>(still->GetRefMediaObject()->GetDigitalData());
  notices.notices.clear();
  editor->SetMasterClipDuration(still, 90);
  // The movie is told the new length once, as a count of 90.
  EXPECT_EQ(movie->durations, std::vector<int32_t>{90});
  EXPECT_EQ(notices.notices, std::vector<long>{kNoticeBinItemChanged});

  auto tape = NewMediaObjectForFile(EditRate{30, 1}, false, "Reel 3");
  // Taken before the move, since the header's list owns the tape afterwards.
  NLMediaObject* reel = tape.get();
  header->AddToTapeList(std::move(tape));
  notices.notices.clear();
  editor->SetMasterClipTape(still, reel);
  EXPECT_EQ(still->GetTapeName(), "Reel 3");
  EXPECT_EQ(notices.notices, std::vector<long>{kNoticeMasterTapeChanged});
}

TEST_F(Import, ADroppedPathThatNamesNoFileStopsTheDrop) {
  // 300 characters are more than the usual 255 a file name may have, so the path cannot become a
  // spec; -37 is the Toolbox's bad-name error.
  std::string tooLong = folder / std::string(300, 'n');
  long error = 0;
  try {
    editor->ImportDroppedFiles({Movie("a.mov"), tooLong}, 1, nullptr, false);
  } catch (const CTCLException& e) {
    error = e.error;
  }
  EXPECT_EQ(error, -37);
  // a.mov stands before the bad path and is still not imported, so the paths have to be checked
  // before the first import begins.
  EXPECT_EQ(Bin(1).Count(), 0);
}

TEST(ImportFiles, StillImagesAreKnownByTheirFirstBytes) {
  struct Case {
    // Signatures with a zero byte need their length given. Without it the literal ends at the
    // zero: "MM\0*" comes out as just "MM" and is refused, while the same text with length 4 is a
    // TIFF. The last case is a QuickTime movie's opening and must not pass for a picture.
    std::string bytes;
    bool still;
  } cases[] = {{kPNG, true},           {kJPEG, true},
               {"GIF89a", true},       {std::string("II*\0", 4), true},
               {"MM\0*", false},       {std::string("MM\0*", 4), true},
               {std::string("BM\x10\0\0\0\0\0\0\0", 10), true},
               {"BMx", false},         {"\x89PN", false},
               {"", false},            {std::string("\0\0\0\x14" "ftypqt  ", 12), false}};
  for (const Case& c : cases)
    EXPECT_EQ(projectimport::IsStillImageSignature(
                  reinterpret_cast<const unsigned char*>(c.bytes.data()), c.bytes.size()),
              c.still)
        << c.bytes;
}

}  // namespace
