// Finding moved media files: what is asked, what is remembered, and which
// references are rewritten, with a scripted prompter and a fake movie.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "FakeResourceStrings.h"
#include "FoundationTestSupport.h"
#include "foundation/Failure.h"
#include "foundation/MediaFileFinder.h"
#include "movie/Movies.h"
#include "toolbox/Alias.h"
#include "toolbox/Memory.h"

namespace {

namespace fs = std::filesystem;

constexpr OSType kUrlType = FOUR_CHAR("url ");

// A movie's tracks and their references, as bytes. Relink hands them to the
// finder as a real movie (one media per track holding the track's
// references) and reads back what the finder left there.
class FakeMovie {
 public:
  struct Ref {
    OSType type = 0;
    std::vector<uint8_t> bytes;
  };
  std::vector<std::vector<Ref>> tracks;
  // The tracks whose references the last relink replaced.
  std::vector<long> changedTracks;

  // Builds a real movie from tracks, runs the finder on it and copies the result back into tracks.
  // The local Disposer frees the movie on every way out, since RelinkMovieDataRefs may throw. On a
  // throw ReadBack is not reached, so tracks and changedTracks keep what they held and the same
  // FakeMovie can be relinked again.
  void Relink(MediaFileFinder& finder, bool mayAsk, Handle relativePaths, bool* changed) {
    Movie movie = Build();
    struct Disposer {
      Movie m;
      ~Disposer() { DisposeMovie(m); }
    } disposer{movie};
    // Clears the flag after building, so that ReadBack sees only changes made by the finder.
    ClearMovieChanged(movie);
    finder.RelinkMovieDataRefs(movie, mayAsk, relativePaths, changed);
    ReadBack(movie);
  }

  // Where the alias of a reference leads now.
  std::string AliasPath(size_t track, size_t index) const {
    // Track and index count from 1, as in the movie calls, while the vectors count from 0.
    const Ref& r = tracks.at(track - 1).at(index - 1);
    AliasRecordInfo info;
    if (ReadAliasRecord(r.bytes.data(), r.bytes.size(), &info) != noErr) return "<damaged>";
    return info.absolutePath;
  }

 private:
  // Gives the caller a new handle to dispose of; Build does so as soon as the reference has been
  // added.
  static Handle BytesOf(const Ref& r) {
    Handle h = nullptr;
    EXPECT_EQ(PtrToHand(r.bytes.data(), &h, Size(r.bytes.size())), noErr);
    return h;
  }
  Movie Build() const {
    Movie movie = NewMovie(0);
    for (const auto& refs : tracks) {
      Track track = NewMovieTrack(movie, 0, 0, 0);
      // The first reference goes in with the media itself and the others are added after it, so
      // that refs[i] becomes reference i + 1, the order ReadBack counts on.
      Handle first = refs.empty() ? nullptr : BytesOf(refs[0]);
      Media media =
          NewTrackMedia(track, FOUR_CHAR("vide"), 600, first, refs.empty() ? 0 : refs[0].type);
      EXPECT_NE(media, nullptr);
      DisposeHandle(first);
      for (size_t i = 1; i < refs.size(); ++i) {
        Handle more = BytesOf(refs[i]);
        int16_t index = 0;
        EXPECT_EQ(AddMediaDataRef(media, &index, more, refs[i].type), noErr);
        DisposeHandle(more);
      }
    }
    return movie;
  }
  // Overwrites each stored reference with the movie's and lists a track once, however many of its
  // references differ in type or bytes. A reference replaced by an identical one therefore does
  // not show in changedTracks.
  void ReadBack(Movie movie) {
    changedTracks.clear();
    for (size_t t = 0; t < tracks.size(); ++t) {
      Media media = GetTrackMedia(GetMovieIndTrack(movie, long(t + 1)));
      bool trackChanged = false;
      for (size_t i = 0; i < tracks[t].size(); ++i) {
        Handle data = nullptr;
        OSType type = 0;
        ASSERT_EQ(GetMediaDataRef(media, int16_t(i + 1), &data, &type, nullptr), noErr);
        std::vector<uint8_t> bytes(*data, *data + GetHandleSize(data));
        DisposeHandle(data);
        if (bytes != tracks[t][i].bytes || type != tracks[t][i].type) trackChanged = true;
        tracks[t][i] = {type, std::move(bytes)};
      }
      if (trackChanged) changedTracks.push_back(long(t + 1));
    }
    // The movie's own flag must agree with the comparison of bytes, in both directions.
    EXPECT_EQ(bool(HasMovieChanged(movie)), !changedTracks.empty());
  }
};

// Answers in order; records what was asked.
class ScriptedPrompter : public MediaFilePrompter {
 public:
  struct Asked {
    char kind = 0;  // 'm' message box, 'f' file dialog, 'c' folder confirmation
    std::string text;
    LocateFileRequest request;
  };
  // One queue of answers for each kind of question. A question that finds its queue empty fails
  // the test, so a test has to script every question it expects.
  std::deque<long> boxAnswers;
  std::deque<std::optional<std::string>> fileAnswers;
  std::deque<long> confirmAnswers;
  std::vector<Asked> asked;

  long AskToLocate(const std::string& text) override {
    asked.push_back({'m', text, {}});
    if (boxAnswers.empty()) return Unscripted("message box");
    long a = boxAnswers.front();
    boxAnswers.pop_front();
    return a;
  }
  std::optional<std::string> ChooseFile(const LocateFileRequest& request) override {
    asked.push_back({'f', request.title, request});
    if (fileAnswers.empty()) {
      Unscripted("file dialog");
      return std::nullopt;
    }
    auto a = fileAnswers.front();
    fileAnswers.pop_front();
    return a;
  }
  long ConfirmFolder(const std::string& fileName, const std::string& oldFolder,
                     const std::string& newFolder) override {
    asked.push_back({'c', fileName + "|" + oldFolder + "|" + newFolder, {}});
    if (confirmAnswers.empty()) return Unscripted("folder confirmation");
    long a = confirmAnswers.front();
    confirmAnswers.pop_front();
    return a;
  }
  // Puts the questions in one string, so their order can be compared at once: mfc is message box,
  // file dialog, folder confirmation.
  std::string Kinds() const {
    std::string k;
    for (const Asked& a : asked) k += a.kind;
    return k;
  }
  // Locates `chosen`: the message box's Locate, then the file dialog.
  void WillLocate(const std::string& chosen) {
    boxAnswers.push_back(1);
    fileAnswers.push_back(chosen);
  }

 private:
  // ADD_FAILURE marks the test failed without stopping it, so a value has to be returned to let
  // the finder go on.
  static long Unscripted(const char* what) {
    ADD_FAILURE() << "unexpected " << what;
    return 2;
  }
};

class MediaFileFinderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = scratch_.path();
    ASSERT_FALSE(root_.empty());
    fs::create_directories(root_ + "/project");
    project_ = root_ + "/project/show.mtq";
    Touch(project_);
    // Counted last in SetUp. TearDown runs after the test body's locals are gone, so the finder
    // has been destroyed by then and a higher count means a leak.
    handlesBefore_ = MemoryLiveHandleCount();
  }
  void TearDown() override {
    EXPECT_EQ(MemoryLiveHandleCount(), handlesBefore_) << "handles leaked";
  }

  std::string Touch(const std::string& path) {
    fs::create_directories(fs::path(path).parent_path());
    FILE* f = std::fopen(path.c_str(), "w");
    EXPECT_NE(f, nullptr);
    if (f) std::fclose(f);
    return path;
  }
  // An alias reference of the file at path (made while it is there).
  static FakeMovie::Ref AliasRef(const std::string& path) {
    // The record's bytes are copied out of the handle, so the reference goes on naming the old
    // place after the file is moved or removed.
    FSSpec spec;
    EXPECT_EQ(PathToFSSpec(path, &spec), noErr) << path;
    AliasHandle alias = nullptr;
    EXPECT_EQ(NewAliasMinimal(&spec, &alias), noErr);
    FakeMovie::Ref r;
    r.type = rAliasType;
    if (alias) r.bytes.assign(*alias, *alias + GetHandleSize(alias));
    DisposeHandle(alias);
    return r;
  }
  // Files a, b of folder `from` referred to by one movie track each, then
  // the folder moved to `to`.
  FakeMovie MovedPair(const std::string& from, const std::string& to) {
    FakeMovie movie;
    // The aliases are made before the rename, so they lead to places that no longer exist. Only
    // the parent of to is created, as the rename brings the folder itself.
    movie.tracks = {{AliasRef(Touch(from + "/a.mov"))}, {AliasRef(Touch(from + "/b.mov"))}};
    fs::create_directories(fs::path(to).parent_path());
    fs::rename(from, to);
    return movie;
  }
  static Handle Paths(const std::vector<std::string>& paths, bool terminateLast = true) {
    // Packs the paths one after another, each ended by a zero byte, into a handle the caller
    // disposes of. Two paths a and b take 4 bytes, or 3 when terminateLast is false, where the end
    // of the handle has to end the last path.
    std::string bytes;
    for (size_t i = 0; i < paths.size(); ++i) {
      bytes += paths[i];
      if (terminateLast || i + 1 < paths.size()) bytes.push_back('\0');
    }
    Handle h = nullptr;
    PtrToHand(bytes.data(), &h, Size(bytes.size()));
    return h;
  }

  // Texts of the message box, the dialog title and the file filter; the filter takes the extension
  // twice, giving Media (*.mov)|*.mov|All|*||.
  FakeResourceStrings strings_{{
      {19102, "Missing: %s"},
      {19098, "Where is %s?"},
      {19099, "Media (*%s)|*%s|All|*||"},
  }};
  ScratchFolder scratch_{"locate"};
  std::string root_;
  std::string project_;
  long handlesBefore_ = 0;
};

TEST_F(MediaFileFinderTest, OneAnswerAboutAMovedFolderRepairsEveryFileOfIt) {
  const std::string from = root_ + "/media/day1", to = root_ + "/archive/day1";
  FakeMovie movie = MovedPair(from, to);
  ScriptedPrompter prompter;
  prompter.WillLocate(to + "/a.mov");
  // Yes lets the finder remember that day1 moved, which is why track 2 finds b.mov without a
  // question although only a.mov was located.
  prompter.confirmAnswers = {kAnswerYes};

  MediaFileFinder finder(project_.c_str(), &prompter);
  EXPECT_EQ(finder.GetProjectFolder(), root_ + "/project");
  bool changed = false;
  movie.Relink(finder, true, nullptr, &changed);

  EXPECT_EQ(prompter.Kinds(), "mfc") << "asked once, for the first file only";
  EXPECT_EQ(prompter.asked[0].text, "Missing: " + from + "/a.mov");
  const LocateFileRequest& r = prompter.asked[1].request;
  EXPECT_EQ(r.title, "Where is " + from + "/a.mov?");
  EXPECT_EQ(r.filter, "Media (*.mov)|*.mov|All|*||");
  EXPECT_EQ(r.defaultExtension, "mov");
  EXPECT_EQ(r.fileName, from + "/a.mov");
  EXPECT_EQ(r.initialFolder, root_ + "/media") << "the nearest folder still there";
  EXPECT_EQ(r.flags, 0x1006u);
  EXPECT_EQ(prompter.asked[2].text, "a.mov|" + from + "|" + to);

  EXPECT_TRUE(changed);
  EXPECT_EQ(movie.changedTracks, (std::vector<long>{1, 2}));
  EXPECT_EQ(movie.AliasPath(1, 1), to + "/a.mov");
  EXPECT_EQ(movie.AliasPath(2, 1), to + "/b.mov");
  EXPECT_FALSE(finder.IsFirstPrompt());

  // Nothing is asked when everything resolves, and nothing changes.
  bool again = false;
  movie.changedTracks.clear();
  movie.Relink(finder, true, nullptr, &again);
  EXPECT_FALSE(again);
  EXPECT_TRUE(movie.changedTracks.empty());
  EXPECT_EQ(prompter.asked.size(), 3u);
}

TEST_F(MediaFileFinderTest, AnsweringForEveryFurtherFileStopsTheConfirmations) {
  FakeMovie first = MovedPair(root_ + "/m/one", root_ + "/n/one");
  FakeMovie second = MovedPair(root_ + "/m/two", root_ + "/n/two");
  ScriptedPrompter prompter;
  prompter.WillLocate(root_ + "/n/one/a.mov");
  // The answer is kept in the finder, not in the movie, so it still holds when the second movie is
  // relinked.
  prompter.confirmAnswers = {kAnswerFolderForAll};
  prompter.WillLocate(root_ + "/n/two/a.mov");

  MediaFileFinder finder(project_.c_str(), &prompter);
  first.Relink(finder, true, nullptr, nullptr);
  EXPECT_TRUE(finder.IsApplyToAll());
  second.Relink(finder, true, nullptr, nullptr);

  // The second folder is still located by the user, but its move is
  // remembered without a confirmation, so its second file needs nothing.
  EXPECT_EQ(prompter.Kinds(), "mfcmf");
  EXPECT_EQ(prompter.asked[3].request.initialFolder, "")
      << "only the first question offers a folder";
  EXPECT_EQ(second.AliasPath(2, 1), root_ + "/n/two/b.mov");
}

TEST_F(MediaFileFinderTest, WhatIsRememberedDependsOnTheNameAndTheAnswer) {
  struct Case {
    const char* what;
    const char* chosenName;  // in the new folder
    long confirm;            // 0: no confirmation expected
    const char* secondAsks;  // what the folder's second file asks
    bool firstPathKnown;     // the first file's own path is remembered
  };
  // The second file tells whether the folder was remembered; the first file, looked for again,
  // tells whether its own path was. An empty secondAsks means that b.mov is found without a
  // question, and mfc that the user has to locate it as well.
  const Case cases[] = {
      {"same name, yes: the folder", "a.mov", kAnswerYes, "", true},
      {"same name, no: this file only", "a.mov", kAnswerNo, "mfc", true},
      {"a different name: that path only", "other.mov", 0, "mfc", true},
      {"same name, dialog gone without an answer: nothing", "a.mov", -1, "mfc", false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string from = root_ + "/src" + std::to_string(n),
                      to = root_ + "/dst" + std::to_string(n);
    ++n;
    FakeMovie movie = MovedPair(from, to);
    Touch(to + "/other.mov");
    // Puts one track into a movie of its own. Each relink then sees a single file, and only the
    // finder's memory connects them.
    auto track = [&](size_t t) {
      FakeMovie m;
      m.tracks = {movie.tracks[t]};
      return m;
    };
    ScriptedPrompter prompter;
    prompter.WillLocate(to + "/" + c.chosenName);
    if (c.confirm != 0) prompter.confirmAnswers = {c.confirm};

    MediaFileFinder finder(project_.c_str(), &prompter);
    FakeMovie first = track(0);
    first.Relink(finder, true, nullptr, nullptr);
    // The chosen file is used for this reference in each case, even when the confirmation gave no
    // answer and nothing was remembered.
    EXPECT_EQ(first.AliasPath(1, 1), to + "/" + c.chosenName);

    // Marks where the first file's questions end. In the first case nothing is queued below, so a
    // question about b.mov would fail as unscripted.
    const size_t askedBefore = prompter.asked.size();
    if (*c.secondAsks) {
      prompter.WillLocate(to + "/b.mov");
      prompter.confirmAnswers = {kAnswerNo};
    }
    FakeMovie second = track(1);
    second.Relink(finder, true, nullptr, nullptr);
    EXPECT_EQ(prompter.Kinds().substr(askedBefore), c.secondAsks);
    EXPECT_EQ(second.AliasPath(1, 1), to + "/b.mov");

    // A fresh copy with the old alias, relinked without permission to ask, can succeed only
    // through what the finder remembers; otherwise it fails with -128.
    FakeMovie firstAgain = track(0);
    const long error = FailureOf([&] { firstAgain.Relink(finder, false, nullptr, nullptr); });
    EXPECT_EQ(error, c.firstPathKnown ? 0 : -128);
    if (c.firstPathKnown) {
      EXPECT_EQ(firstAgain.AliasPath(1, 1), to + "/" + c.chosenName);
    }
  }
}

TEST_F(MediaFileFinderTest, EveryRefusalFailsWithMinus128AndLeavesTheMovieAlone) {
  struct Case {
    const char* what;
    bool mayAsk;
    long box;
    bool chooseFile;
    long confirm;
    const char* kinds;
  };
  // Each row stops one step later than the row before, and kinds shows how far the questions got.
  // With kAnswerYes in box, chooseFile false makes the dialog return no file, which is the cancel.
  const Case cases[] = {
      {"may not ask", false, 0, false, 0, ""},
      {"cancel in the message box", true, kAnswerCancel, false, 0, "m"},
      {"cancel in the file dialog", true, kAnswerYes, false, 0, "mf"},
      {"cancel in the folder confirmation", true, kAnswerYes, true, kAnswerCancel, "mfc"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string from = root_ + "/r" + std::to_string(n),
                      to = root_ + "/s" + std::to_string(n);
    ++n;
    FakeMovie movie = MovedPair(from, to);
    const FakeMovie original = movie;
    ScriptedPrompter prompter;
    if (c.box) prompter.boxAnswers = {c.box};
    if (c.box == kAnswerYes)
      prompter.fileAnswers = {c.chooseFile ? std::optional<std::string>(to + "/a.mov")
                                           : std::nullopt};
    if (c.confirm) prompter.confirmAnswers = {c.confirm};

    MediaFileFinder finder(project_.c_str(), &prompter);
    bool changed = false;
    EXPECT_EQ(FailureOf([&] { movie.Relink(finder, c.mayAsk, nullptr, &changed); }), -128);
    EXPECT_EQ(prompter.Kinds(), c.kinds);
    EXPECT_FALSE(changed);
    EXPECT_EQ(movie.AliasPath(1, 1), original.AliasPath(1, 1));
    EXPECT_TRUE(movie.changedTracks.empty());
  }
}

// A finder given no prompter asks the installed one; with none installed
// nobody can answer, so locating gives up as a refusal would.
TEST_F(MediaFileFinderTest, WithoutAPrompterTheInstalledOneAsksOrLocatingGivesUp) {
  const std::string from = root_ + "/gone", to = root_ + "/here";
  FakeMovie movie = MovedPair(from, to);
  {
    // Asking is allowed here, yet with nobody to ask the failure is the same -128 as a refusal.
    // The FakeMovie keeps its old references, so it serves again below.
    MediaFileFinder finder(project_.c_str());
    EXPECT_EQ(FailureOf([&] { movie.Relink(finder, true, nullptr, nullptr); }), -128);
  }
  ScriptedPrompter prompter;
  prompter.boxAnswers = {kAnswerYes};
  prompter.fileAnswers = {to + "/a.mov"};
  prompter.confirmAnswers = {kAnswerYes};
  SetMediaFilePrompter(&prompter);
  MediaFileFinder finder(project_.c_str());
  bool changed = false;
  movie.Relink(finder, true, nullptr, &changed);
  // Taken out again before the local prompter is destroyed, so later tests start with none
  // installed.
  SetMediaFilePrompter(nullptr);
  EXPECT_EQ(prompter.Kinds(), "mfc");
  EXPECT_TRUE(changed);
  EXPECT_EQ(movie.AliasPath(1, 1), to + "/a.mov");
}

TEST_F(MediaFileFinderTest, RelativePathsBeatTheAliasAndHaveTheirOwnAnswers) {
  // The alias in track 1 leads to a file that exists, so the relative path has to win over a
  // working alias, not just stand in for a broken one.
  const std::string aliasTarget = Touch(root_ + "/elsewhere/clip.mov");
  Touch(root_ + "/project/media/clip.mov");
  Touch(root_ + "/project/media/Clip.mov");
  Touch(root_ + "/project/media/same.mov");

  FakeMovie movie;
  FakeMovie::Ref url;
  url.type = kUrlType;
  url.bytes = {'x'};
  movie.tracks = {
      {url, AliasRef(aliasTarget)},                   // url refs take no relative path
      {AliasRef(root_ + "/project/media/same.mov")},  // relative path leads to the same file
      {AliasRef(root_ + "/project/media/clip.mov")},  // case matters: Clip.mov is another file
      {AliasRef(Touch(root_ + "/gone/lost.mov"))}};   // neither resolves
  fs::remove_all(root_ + "/gone");
  Touch(root_ + "/found/lost.mov");
  // The paths go in order to the references that take one: url is skipped, so the first path
  // belongs to reference 2 of track 1 and the other three to tracks 2, 3 and 4. The first is
  // written with a backslash, and the last has no closing zero byte.
  Handle paths = Paths({"media\\clip.mov", "media/same.mov", "media/Clip.mov", "media/lost.mov"},
                       /*terminateLast=*/false);

  ScriptedPrompter prompter;
  prompter.WillLocate(root_ + "/found/lost.mov");
  prompter.confirmAnswers = {kAnswerYes};
  MediaFileFinder finder(project_.c_str(), &prompter);
  bool changed = false;
  movie.Relink(finder, true, paths, &changed);
  DisposeHandle(paths);

  EXPECT_TRUE(changed);
  EXPECT_EQ(movie.tracks[0][0].bytes, std::vector<uint8_t>{'x'});
  EXPECT_EQ(movie.AliasPath(1, 2), root_ + "/project/media/clip.mov") << "the relative path wins";
  EXPECT_EQ(movie.AliasPath(2, 1), root_ + "/project/media/same.mov");
  EXPECT_EQ(movie.AliasPath(3, 1), root_ + "/project/media/Clip.mov");
  EXPECT_EQ(movie.AliasPath(4, 1), root_ + "/found/lost.mov");
  // Track 2 is missing from the list because its relative path leads to the file its alias already
  // named, so that reference stays as it was.
  EXPECT_EQ(movie.changedTracks, (std::vector<long>{1, 3, 4}));

  // The missing relative file was asked about by its relative path, without
  // a starting folder, and its folder is remembered for relative paths only.
  ASSERT_EQ(prompter.Kinds(), "mfc");
  EXPECT_EQ(prompter.asked[0].text, "Missing: media/lost.mov");
  EXPECT_EQ(prompter.asked[1].request.initialFolder, "");
  Touch(root_ + "/found/next.mov");
  FSSpec spec;
  // The folder media was remembered as moved to found, so media/next.mov resolves without asking.
  // The absolute spelling of the same place does not share that memory and fails with -128.
  finder.LocateRelative("media/next.mov", false, &spec);
  EXPECT_EQ(FSSpecPath(spec), root_ + "/found/next.mov");
  EXPECT_EQ(FailureOf([&] {
              finder.LocateAbsolute((root_ + "/project/media/next.mov").c_str(), false, &spec);
            }),
            -128);
}

// The moved-folder question names the folder the missing file was looked
// for in, also for a path relative to the project: beside it, below it or
// beside its folder.
TEST_F(MediaFileFinderTest, TheMovedFolderQuestionNamesTheFolderOfARelativePath) {
  struct Case {
    const char* relative;
    std::string looked;
  } cases[] = {{"lost.mov", root_ + "/project"},
               {"media/lost.mov", root_ + "/project/media"},
               {"../clips/lost.mov", root_ + "/clips"}};
  // Neither media nor clips exists in this test, so the folder's name has to come from the path:
  // root_/project joined with ../clips/lost.mov gives root_/clips.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.relative);
    FakeMovie movie;
    movie.tracks = {{AliasRef(Touch(root_ + "/gone/lost.mov"))}};
    fs::remove_all(root_ + "/gone");
    const std::string found = Touch(root_ + "/found/lost.mov");
    Handle paths = Paths({c.relative});
    ScriptedPrompter prompter;
    prompter.WillLocate(found);
    prompter.confirmAnswers = {kAnswerYes};
    // A new finder for each row, so no answer from the row before is remembered.
    MediaFileFinder finder(project_.c_str(), &prompter);
    bool changed = false;
    movie.Relink(finder, true, paths, &changed);
    DisposeHandle(paths);
    ASSERT_EQ(prompter.Kinds(), "mfc");
    EXPECT_EQ(prompter.asked[2].text, "lost.mov|" + c.looked + "|" + root_ + "/found");
    EXPECT_EQ(movie.AliasPath(1, 1), found);
  }
}

TEST_F(MediaFileFinderTest, ADamagedAliasFailsWithoutTouchingAnything) {
  FakeMovie movie;
  FakeMovie::Ref bad;
  bad.type = rAliasType;
  // A good alias cut to 40 bytes. Damage gives paramErr, not the -128 of a refusal, and no
  // question is asked although asking is allowed.
  bad.bytes = AliasRef(project_).bytes;
  bad.bytes.resize(40);  // cut inside the header
  movie.tracks = {{bad}};
  ScriptedPrompter prompter;
  MediaFileFinder finder(project_.c_str(), &prompter);
  EXPECT_EQ(FailureOf([&] { movie.Relink(finder, true, nullptr, nullptr); }), paramErr);
  EXPECT_TRUE(prompter.asked.empty());
}

TEST_F(MediaFileFinderTest, PathHelpers) {
  Touch(root_ + "/project/media/a.mov");
  // A folder with a file's name, to show that only a file counts as found.
  fs::create_directories(root_ + "/project/folder.mov");
  struct Resolve {
    const char* folder;
    const char* relative;
    bool want;
  };
  const std::string projectFolder = root_ + "/project";
  // Backslashes, . and .. all lead to the same full path; an empty folder or an empty relative
  // path finds nothing.
  const Resolve resolves[] = {
      {projectFolder.c_str(), "media/a.mov", true},
      {projectFolder.c_str(), "media\\a.mov", true},
      {projectFolder.c_str(), "./media/../media/a.mov", true},
      {projectFolder.c_str(), "", false},
      {projectFolder.c_str(), "media/b.mov", false},
      {projectFolder.c_str(), "folder.mov", false},
      {"", "media/a.mov", false},
  };
  for (const Resolve& r : resolves) {
    SCOPED_TRACE(r.relative);
    std::string full;
    FSSpec spec;
    EXPECT_EQ(MediaFileFinder::ResolveRelativePath(r.folder, r.relative, &full, &spec), r.want);
    if (r.want) {
      EXPECT_EQ(full, projectFolder + "/media/a.mov");
      EXPECT_EQ(FSSpecPath(spec), full);
    }
  }

  struct Nearest {
    std::string path;
    std::string want;
  };
  // The search starts at the parent of what the path names, so project/media/ with its trailing
  // slash gives project although media exists. With x and y missing it climbs two levels to
  // project. A bare name has no folder, so the result is empty.
  const Nearest nearest[] = {
      {root_ + "/project/media/a.mov", root_ + "/project/media"},
      {root_ + "/project/x/y/z.mov", root_ + "/project"},
      {root_ + "/project/media/", root_ + "/project"},
      {"/no-such-top/clip.mov", "/"},
      {"clip.mov", ""},
  };
  for (const Nearest& n : nearest) {
    SCOPED_TRACE(n.path);
    // Starting from junk shows that the result is overwritten even when it is empty.
    std::string out = "junk";
    MediaFileFinder::NearestExistingFolder(&out, n.path.c_str());
    EXPECT_EQ(out, n.want);
  }
}

}  // namespace
