// The project file: a saved project opens again identical, an interrupted
// or failed save never costs the project the user had, failed loads close
// what they opened; saved-effect and preset files.
#include "EffectTestSupport.h"

#include "model/NLComponentBin.h"
#include "model/NLFilter.h"
#include "model/NLMediaDescriptor.h"
#include "model/NLPreset.h"
#include "model/NLProjectPreferences.h"
#include "model/NLSuperTrack.h"
#include "storage/toolkit/OMSession.h"
#include "system/DiskSpace.h"
#include "support/ForeignFiles.h"
#include "system/PartFiles.h"

#include <algorithm>
#include <csignal>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace modeltest;

namespace {

// BuildProject and Load share the fixture's one doc_, whose header is a bare pointer: the test
// owns the header through the unique_ptr it gets back. BuildProject sets doc_.header itself; Load
// does not, so a test that saves a loaded project points doc_.header at it first.
class ProjectFile : public ModelTest {
 protected:
  // Every save starts from the same clock, so equal projects give equal bytes.
  void FreshClock() {
    // The member owns the clock, because sys::SetClock is given a bare pointer and the clock must
    // still exist while the save runs. A new one per save keeps time spent in one save out of the
    // bytes of the next.
    saveClock_ = std::make_unique<sys::SimClock>(1);
    saveClock_->SetWallTime(1700000000);
    sys::SetClock(saveClock_.get());
  }

  void Save(NLHeader& header, const std::string& path) {
    NLOMFFile file;
    file.SetFileName(path);
    FreshClock();
    file.Save(&header);
  }

  std::unique_ptr<NLHeader> Load(const std::string& path) {
    NLOMFFile file;
    file.SetFileName(path);
    return file.Load(&doc_);
  }

  // A project with every kind of object the first half of the model stores.
  std::unique_ptr<NLHeader> BuildProject(int clipsPerTrack = 3) {
    // The dimensions are stored low byte first: 0xD0 + 0x02 * 256 = 208 + 512 = 720, and 0xE0 +
    // 0x01 * 256 = 224 + 256 = 480.
    uint8_t settings[kSettingsBlockSize] = {};
    settings[68] = 0xD0, settings[69] = 0x02;  // 720 wide
    settings[72] = 0xE0, settings[73] = 0x01;  // 480 high
    auto header = std::make_unique<NLHeader>(&doc_, settings);
    doc_.header = header.get();

    auto tape = std::make_unique<NLMediaObject>();
    omfUID_t tapeID;
    NewMobID(&tapeID);
    tape->SetMobID(tapeID);
    tape->SetName("Tape 1");
    tape->SetDescriptor(std::make_unique<NLTapeDescriptor>("Tape 1"));
    header->AddToTapeList(std::move(tape));

    auto media = std::make_unique<NLMediaObject>();
    omfUID_t mediaID;
    NewMobID(&mediaID);
    media->SetMobID(mediaID);
    media->SetRefMobID(tapeID);
    media->SetName("Shot 1");
    media->SetLengthCount(900);
    auto movie = std::make_unique<FakeMovie>("shot1");
    movie->refs = {Path("media/shot1.dv")};
    media->SetDescriptor(std::make_unique<NLQuickTimeDescriptor>(std::move(movie)));
    media->AddTrackForComponent(new NLFillerClip(EditRate{30, 1}, "v", 900), true, 1);
    media->AddTrackForComponent(new NLFillerClip(EditRate{30, 1}, "a", 900), true, 2);
    // Taken before the move: the unique_ptr changes hands, but the object keeps its address, and
    // the clips below refer to it.
    NLMediaObject* shot = media.get();
    header->AddToFileList(std::move(media));

    auto composition = std::make_unique<NLNInputFilter>();
    composition->SetName("Sequence 1");
    for (uint16_t type : {uint16_t(1), uint16_t(2)}) {
      auto track = std::make_unique<NLMediaTrack>(nullptr, EditRate{30, 1}, "row 0");
      for (int i = 0; i < clipsPerTrack; ++i) {
        auto clip = std::make_unique<NLSourceClip>(EditRate{30, 1}, "c", 40, 10 * i, shot, type);
        clip->SetAudioLevel(200 + i);
        if (i == 1) clip->AddMarker(12);
        track->AppendComponent(std::move(clip));
        track->AppendComponent(std::make_unique<NLFillerClip>(EditRate{30, 1}, "Gap", 5));
      }
      track->AppendComponent(
          std::make_unique<NLSourceClip>(EditRate{30, 1}, "d", 40, 0, shot, type));
      auto transition = std::make_unique<NLTransition>();
      transition->SetLengthCount(10);
      transition->SetAlignment(kAlignCentre);
      // Position CountComponents() is that of the last clip, so the transition goes in before it.
      // With three clips the track holds 3 * 2 + 1 = 7 components; the transition becomes number 7
      // and clip "d" moves to 8.
      track->InsertComponentAt(std::move(transition), track->CountComponents());
      auto super = std::make_unique<NLSuperTrack>(nullptr, track.release(), type);
      super->SetAudioLevel(type == 2 ? 128 : 256);
      composition->AddTrack(std::move(super));
    }
    // Video and audio of the first clip are linked.
    LinkID id = doc_.registry.MakeNewLinkID();
    doc_.registry.Register(
        id, static_cast<NLMediaTrack*>(composition->GetTrackComponent(1))->GetNthComponent(1));
    doc_.registry.Register(
        id, static_cast<NLMediaTrack*>(composition->GetTrackComponent(2))->GetNthComponent(1));
    header->GetBinList().AddToBin(1, std::move(composition));
    NLComponentBin* second = header->GetBinList().AddBin("Clips", 0);
    auto clip = std::make_unique<NLSourceClip>(EditRate{30, 1}, "loose", 90, 100, shot, 1);
    clip->SetComments("a comment");
    clip->SetLocation(12, 34);
    second->Add(std::move(clip));
    header->GetPreferences()->SetFirstName("Project");
    return header;
  }

  std::unique_ptr<sys::SimClock> saveClock_;
};

// Whatever path is asked about, it answers 1 GiB in total, 512-byte sectors and the free space
// given to it. It is installed by bare pointer, so it must be taken out again before the object
// ends.
class StagedVolume : public sys::FreeSpaceSource {
 public:
  explicit StagedVolume(uint64_t free) : free_(free) {}
  uint32_t Query(const std::string&, sys::VolumeSpace* out) override {
    out->totalBytes = 1ull << 30;
    out->freeBytes = free_;
    out->sectorSize = 512;
    return 0;
  }
  uint64_t free_;
};

bool Contains(const std::vector<uint8_t>& bytes, const std::string& text) {
  return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
}

bool NoFileOpen() { return omfsCompatSession && !omfsCompatSession->topFile; }

}  // namespace

// The original is saved as a, a is loaded, and the loaded project is saved as b. Equal bytes show
// that what reached the file survived the load; the checks on the loaded objects then cover what
// bytes cannot show, such as pointers between them.
TEST_F(ProjectFile, SavedProjectOpensIdenticalAndSavesToTheSameBytes) {
  // Other programs' files beside the project stay as they are.
  const testsupport::ForeignFiles foreign(dir_);
  std::unique_ptr<NLHeader> header = BuildProject();
  Save(*header, Path("a.mtq"));
  std::unique_ptr<NLHeader> loaded = Load(Path("a.mtq"));
  doc_.header = loaded.get();
  Save(*loaded, Path("b.mtq"));
  Save(*loaded, Path("b.mtq"));
  EXPECT_EQ(foreign.Missing(), "");
  std::vector<uint8_t> first = FileBytes(Path("a.mtq")), second = FileBytes(Path("b.mtq"));
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(first.size(), second.size());
  if (first != second) {
    // Walks to the first differing byte and prints up to 80 bytes from there out of each file. If
    // one file is just the start of the other, its half of the message is empty.
    size_t at = 0;
    while (at < first.size() && at < second.size() && first[at] == second[at]) ++at;
    ADD_FAILURE() << "the files differ from byte " << at << ": "
                  << std::string(first.begin() + at,
                                 first.begin() + std::min(first.size(), at + 80))
                  << " | "
                  << std::string(second.begin() + at,
                                 second.begin() + std::min(second.size(), at + 80));
  }
  EXPECT_TRUE(Contains(first, "OMFI:NLED:CPNT:Start"));
  EXPECT_TRUE(Contains(first, "OMFI:NLED:PRJP:PrefsPtr"));

  // What came back is the project that was saved.
  EXPECT_EQ(loaded->GetTapeList().Count(), 1);
  EXPECT_EQ(loaded->GetFileList().Count(), 1);
  ASSERT_EQ(loaded->GetBinList().Count(), 2);
  EXPECT_STREQ(loaded->GetBinList().Get(2)->Name(), "Clips");
  EXPECT_EQ(loaded->GetPreferences()->GetFirstName(), "Project");
  auto* composition = dynamic_cast<NLNInputFilter*>(loaded->GetBinList().GetBinItem(1, 1));
  ASSERT_NE(composition, nullptr);
  ASSERT_EQ(composition->CountTracks(), 2);
  auto* audio = dynamic_cast<NLSuperTrack*>(composition->GetTrack(2));
  ASSERT_NE(audio, nullptr);
  EXPECT_EQ(audio->GetAudioLevel(), 128);
  NLMediaTrack* track = audio->GetMediaTrack();
  ASSERT_NE(track, nullptr);
  std::unique_ptr<NLHeader>& original = header;
  auto* originalTrack =
      static_cast<NLSuperTrack*>(
          static_cast<NLNInputFilter*>(original->GetBinList().GetBinItem(1, 1))->GetTrack(2))
          ->GetMediaTrack();
  EXPECT_EQ(Describe(*track), Describe(*originalTrack));
  EXPECT_EQ(Ranges(*track), Ranges(*originalTrack));
  auto* first1 = static_cast<NLSourceClip*>(track->GetNthComponent(1));
  EXPECT_FALSE(first1->GetLinkID().IsZero());
  // Components 1 and 2 are the first clip and its gap, so 3 is the clip that was given a marker.
  // The count there is 2 after a single AddMarker call, not 1.
  EXPECT_EQ(static_cast<NLSourceClip*>(track->GetNthComponent(3))->CountMarkers(), 2);
  // Compares addresses: the loaded clip has to point at the shot in the loaded file list, not at
  // the original's, which is still in memory.
  EXPECT_EQ(first1->GetMediaObject(), loaded->GetFileList().Get(1));
  auto* transition =
      dynamic_cast<NLTransition*>(track->GetNthComponent(track->CountComponents() - 1));
  ASSERT_NE(transition, nullptr);
  // Centred on the cut, a transition of 10 has its cut point at 10 / 2 = 5.
  EXPECT_EQ(transition->GetCutPoint(), 5);
  EXPECT_NE(transition->GetOutgoingClip(), nullptr);
  // BuildProject gave the movie a path inside the test folder; the engine gets the part relative
  // to the project's folder, with a closing zero. The zero is added separately because a literal's
  // own terminator is dropped when it becomes a string.
  EXPECT_EQ(engine_.lastPaths, "media/shot1.dv" + std::string(1, '\0'));
  // loaded is destroyed when the test body ends, while doc_ lives as long as the fixture.
  doc_.header = nullptr;
}

TEST_F(ProjectFile, SavesKeepOneBackupOfThePreviousProject) {
  std::unique_ptr<NLHeader> header = BuildProject(1);
  std::string path = Path("p.mtq");
  Save(*header, path);
  EXPECT_FALSE(std::filesystem::exists(Path("p.old.mtq")));
  std::vector<uint8_t> firstSave = FileBytes(path);
  header->GetBinList().AddBin("More", 0);
  Save(*header, path);
  EXPECT_EQ(FileBytes(Path("p.old.mtq")), firstSave);
  std::vector<uint8_t> secondSave = FileBytes(path);
  header->GetBinList().AddBin("Even more", 0);
  Save(*header, path);
  EXPECT_EQ(FileBytes(Path("p.old.mtq")), secondSave);
  size_t files = 0;
  for (auto& entry : std::filesystem::directory_iterator(dir_)) files += entry.is_regular_file();
  EXPECT_EQ(files, 2u);
  // Only the last part of the path decides: the dot in the folder b.c is not an extension, so clip
  // gets .old at its end, while Clip.mtq gets it before the extension.
  EXPECT_EQ(BackupNameFor("/a/b.c/clip"), "/a/b.c/clip.old");
  EXPECT_EQ(BackupNameFor("/a/Clip.mtq"), "/a/Clip.old.mtq");
}

TEST_F(ProjectFile, RefusedSavesLeaveTheProjectAsItWas) {
  std::unique_ptr<NLHeader> header = BuildProject(1);
  std::string path = Path("p.mtq");
  Save(*header, path);
  std::vector<uint8_t> before = FileBytes(path);

  StagedVolume full(511999);
  sys::SetFreeSpaceSource(&full);
  EXPECT_EQ(ErrorOf([&] { Save(*header, path); }), -34);
  // Done before the next save, which would otherwise still meet the full volume and fail with -34
  // instead of 1049.
  sys::ResetFreeSpaceSource();
  EXPECT_EQ(FileBytes(path), before);

  // A backup that cannot be removed (a folder in its place) stops the save.
  std::filesystem::create_directory(Path("p.old.mtq"));
  // The entry inside matters: a plain remove() can delete an empty folder, and the save would then
  // go on.
  std::filesystem::create_directory(Path("p.old.mtq/keep"));
  EXPECT_EQ(ErrorOf([&] { Save(*header, path); }), 1049);
  EXPECT_EQ(FileBytes(path), before);
  EXPECT_TRUE(sys::TempFilesIn(dir_).empty());
  EXPECT_TRUE(NoFileOpen());
}

TEST_F(ProjectFile, AFailureAtAnyStepLeavesTheOldProjectUnderItsName) {
  std::unique_ptr<NLHeader> header = BuildProject(1);
  std::string path = Path("p.mtq");
  const SaveStep steps[] = {SaveStep::Create, SaveStep::Write,        SaveStep::Close,
                            SaveStep::Sync,   SaveStep::DeleteBackup, SaveStep::Backup,
                            SaveStep::Rename};
  for (SaveStep failing : steps) {
    Save(*header, path);
    Save(*header, path);  // so that there is a backup to replace
    std::vector<uint8_t> before = FileBytes(path);
    // Makes the next save differ from before. Without a change, the check after the failed save
    // would prove nothing and the one after the good save would fail.
    header->GetBinList().AddBin("changed", 0);
    // A nonzero result from the hook makes the save fail with that number at that step; 0 lets the
    // step run. The lambda refers to failing by reference, so the hook is removed before the loop
    // moves on.
    SetSaveFaultHookForTests([&](SaveStep step) { return step == failing ? -36L : 0L; });
    EXPECT_EQ(ErrorOf([&] { Save(*header, path); }), -36) << int(failing);
    SetSaveFaultHookForTests(nullptr);
    EXPECT_EQ(FileBytes(path), before) << int(failing);
    EXPECT_TRUE(sys::TempFilesIn(dir_).empty()) << int(failing);
    EXPECT_TRUE(NoFileOpen());
    EXPECT_NE(Load(path), nullptr);
    // The next save goes through.
    Save(*header, path);
    EXPECT_NE(FileBytes(path), before);
  }
}

TEST_F(ProjectFile, ASaveKilledPartWayLeavesAProjectThatOpens) {
  std::unique_ptr<NLHeader> header = BuildProject(20);
  std::string path = Path("p.mtq");
  Save(*header, path);
  std::vector<uint8_t> old = FileBytes(path);
  header->GetBinList().AddBin("new", 0);
  // A save under another name gives the bytes that a finished save to path would give, since the
  // same clock and project make the same file. With them the checks can tell a complete new
  // project from a half-written one.
  Save(*header, Path("new.mtq"));
  std::vector<uint8_t> fresh = FileBytes(Path("new.mtq"));

  // The save runs in a forked child, so the kill and the hook set by arm stay out of the test
  // process. waitpid returns once the child is gone, so the files have stopped changing when the
  // parent looks.
  auto killedSave = [&](const std::function<void()>& arm) {
    pid_t child = fork();
    if (child == 0) {
      arm();
      try {
        Save(*header, path);
      } catch (...) {
      }
      _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return status;
  };
  // Killed at each step, and at moments part-way through writing.
  for (int step = 0; step <= int(SaveStep::Rename); ++step) {
    killedSave([step] {
      SetSaveFaultHookForTests([step](SaveStep s) -> long {
        // SIGKILL cannot be caught, so no destructor or catch block in the child gets to tidy up.
        if (int(s) == step) raise(SIGKILL);
        return 0;
      });
    });
    std::vector<uint8_t> now = FileBytes(path);
    EXPECT_TRUE(now == old || now == fresh) << step;
    EXPECT_NE(Load(path), nullptr) << step;
    Save(*header, path);  // what a crash left behind is cleared
    old = FileBytes(path);
  }
  // Delays are in microseconds. The child saves over and over until killed, so the kill can land
  // inside a step as well as between steps. Its saves share one clock value and one project, which
  // is why a finished one equals fresh.
  for (useconds_t delay : {200u, 1000u, 3000u, 10000u}) {
    pid_t child = fork();
    if (child == 0) {
      for (;;) Save(*header, path);
    }
    usleep(delay);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    std::vector<uint8_t> now = FileBytes(path);
    EXPECT_TRUE(now == old || now == fresh) << delay;
    EXPECT_NE(Load(path), nullptr) << delay;
  }
}

TEST_F(ProjectFile, ASaveKeepsTheFilesModeOwnerAndLink) {
  std::unique_ptr<NLHeader> header = BuildProject(1);
  std::string path = Path("p.mtq");
  Save(*header, path);
  struct Case {
    mode_t mode;
    uid_t owner;
    gid_t group;
  } cases[] = {{0600, 1234, 5678}, {0640, 0, 5678}, {0664, 1234, 0}};
  for (const Case& c : cases) {
    ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
    // Only root may give a file to another user. Without root the owner and group stay as they
    // were, and comparing with before still holds.
    if (::geteuid() == 0) {
      ASSERT_EQ(::chown(path.c_str(), c.owner, c.group), 0);
    }
    struct stat before {
    }, after{};
    ::stat(path.c_str(), &before);
    Save(*header, path);
    ::stat(path.c_str(), &after);
    EXPECT_EQ(after.st_mode & 07777, c.mode);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
  }

  // Through a link: the file it names is saved, with its backup beside it.
  std::filesystem::create_directory(Path("real"));
  Save(*header, Path("real/q.mtq"));
  ASSERT_EQ(::symlink("real/q.mtq", Path("q.mtq").c_str()), 0);
  header->GetBinList().AddBin("through the link", 0);
  Save(*header, Path("q.mtq"));
  // A rename onto the link's own name would put a plain file in its place, so the save has to
  // follow the link first.
  EXPECT_TRUE(std::filesystem::is_symlink(Path("q.mtq")));
  EXPECT_EQ(FileBytes(Path("real/q.mtq")), FileBytes(Path("q.mtq")));
  EXPECT_TRUE(std::filesystem::exists(Path("real/q.old.mtq")));
  EXPECT_FALSE(std::filesystem::exists(Path("q.old.mtq")));
  EXPECT_NE(Load(Path("q.mtq")), nullptr);

  // A file marked read-only is not replaced.
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  std::vector<uint8_t> kept = FileBytes(path);
  // Renaming over a file needs write permission on the folder, not on the file, so the save must
  // look at the file's mode itself to refuse here.
  EXPECT_EQ(ErrorOf([&] { Save(*header, path); }), 3127);
  EXPECT_EQ(FileBytes(path), kept);
  EXPECT_TRUE(NoFileOpen());
}

TEST_F(ProjectFile, LongNamesSaveAndKilledSavesLeaveNothingForGood) {
  std::unique_ptr<NLHeader> header = BuildProject(1);
  // The names a save writes beside the project (its backup too) are cut to fit.
  std::string path = Path(std::string(250, 'p') + ".mtq");
  // The name has 250 + 4 = 254 characters; with .old added it would have 258, past the 255 that
  // common file systems allow. The first save makes the project, the second has to make the backup
  // too.
  EXPECT_EQ(ErrorOf([&] { Save(*header, path); }), 0);
  EXPECT_EQ(ErrorOf([&] { Save(*header, path); }), 0);
  EXPECT_NE(Load(path), nullptr);

  // What a killed save left beside the project goes when the project opens.
  path = Path("p.mtq");
  Save(*header, path);
  // (Made by a process that is gone.)
  std::ofstream(Path(".montaq-p.mtq.999999999-AAAAAAAAAA.mqtmp")) << "left over";
  // The leftover was written after the last save, so it is the load that must remove it.
  EXPECT_NE(Load(path), nullptr);
  std::vector<std::string> names;
  for (auto& entry : std::filesystem::directory_iterator(dir_))
    names.push_back(entry.path().filename().string());
  // p.mtq was saved once and has no backup; the long name was saved twice and has one.
  std::vector<std::string> expected = {
      "p.mtq", std::string(250, 'p') + ".mtq",
      std::filesystem::path(BackupNameFor(Path(std::string(250, 'p') + ".mtq"))).filename()};
  std::sort(names.begin(), names.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names, expected);
}

TEST_F(ProjectFile, AFailedLoadClosesWhatItOpened) {
  // A file of a newer program.
  {
    omfObject_t head = omfsCompatCreateFile(Path("newer.mtq").c_str());
    ASSERT_NE(head, nullptr);
    // Read as a signed byte, 200 would be -56 and pass for an old version.
    uint8_t version[2] = {200, 0};  // above 127: newer, not older
    ASSERT_TRUE(WritePrivateBytes(head, kPrjpFileVersion, version, 2));
    ASSERT_TRUE(omfsCompatCloseFile(head));
  }
  NLOMFFile file;
  file.SetFileName(Path("newer.mtq"));
  // The version can be read only from the open file, so the failing load has to close it and also
  // end the state that LoadInProgress reports.
  EXPECT_EQ(ErrorOf([&] { file.Load(&doc_); }), 3506);
  EXPECT_EQ(file.GetFileHandle(), nullptr);
  EXPECT_TRUE(NoFileOpen());
  EXPECT_FALSE(LoadInProgress());
  file.SetFileName(Path("other.mtq"));
  EXPECT_EQ(ErrorOf([&] { file.Create(kCreatorCode, kProjectFileType); }), 0);
  file.Close();
  file.Close();  // closing what is not open does nothing
  EXPECT_EQ(ErrorOf([&] { Load(Path("nothing-here.mtq")); }), 3125);
}

TEST_F(ProjectFile, SavedEffectsAndTheLegacyNames) {
  toolbox::ComponentRegistry::Instance().Reset();
  FakePlugin::Register("Blur");
  NLOneInputFilter effect;
  effect.SetLengthCount(45);
  effect.SetEditRate(EditRate{25, 1});
  effect.SetPlugInName("Blur");
  NLCannedFilterFile file(Path("blur.nlf"));
  file.SaveEffect(effect);
  NLEffectLength length;
  file.ReadLength(&length);
  EXPECT_EQ(length.length, 45);
  EXPECT_EQ(length.rateNumerator, 25);
  std::unique_ptr<NLFilter> loaded = file.LoadEffect(nullptr);
  ASSERT_NE(dynamic_cast<NLOneInputFilter*>(loaded.get()), nullptr);
  EXPECT_EQ(loaded->GetPlugInName(), "Blur");
  EXPECT_FALSE(LegacyPropertyNames());

  // Version 1.0 files are read with the old names; a failed read clears the
  // flag and closes the file.
  {
    // The file holds a version but no effect, so the read gets far enough to switch to the old
    // names and then fails. The flag is not tied to one file object; left set, it would affect the
    // next file as well.
    omfObject_t head = omfsCompatCreateFile(Path("old.nlf").c_str());
    uint8_t version[2] = {1, 0};
    ASSERT_TRUE(WritePrivateBytes(head, kPrjpFileVersion, version, 2));
    ASSERT_TRUE(omfsCompatCloseFile(head));
  }
  NLCannedFilterFile old(Path("old.nlf"));
  EXPECT_EQ(ErrorOf([&] { old.ReadLength(&length); }), 3128);
  EXPECT_FALSE(LegacyPropertyNames());
  EXPECT_TRUE(NoFileOpen());
  loaded.reset();
  toolbox::ComponentRegistry::Instance().Reset();
}

namespace {
// Writes the preset through the toolkit, past NLPresetFile, so that the size of the options block
// or the class ID can be wrong while the rest is in order.
void WritePresetFile(const std::string& path, int32_t optionsSize, const char* classID) {
  omfObject_t head = omfsCompatCreateFile(path.c_str());
  omfVersionType_t version = {1, 1};
  omfsCompatWriteVersion(head, &version);
  omfObject_t object = omfsCompatObjectNew(head, classID);
  std::vector<uint8_t> options(size_t(optionsSize), 7);
  uint8_t twelve[12] = {}, twenty[20] = {};
  WritePrivateBytes(object, kPresROptions, options.data(), optionsSize);
  WritePrivateBytes(object, kPresStudSetts, twelve, 12);
  WritePrivateBytes(object, kPresSizeSetts, twenty, 20);
  WritePrivateString(object, kPresDesc, "d");
  WritePrivateString(object, kPresUserDesc, "u");
  WritePrivateString(object, kPresPName, "n");
  omfsCompatAppendObjectSpine(head, object);
  omfsCompatCloseFile(head);
}
}  // namespace

TEST_F(ProjectFile, PresetFiles) {
  uint8_t settings[kSettingsBlockSize] = {};
  for (size_t i = 0; i < kSettingsBlockSize; ++i) settings[i] = uint8_t(i * 7);
  // Bytes 623 and 879 become zero, so a string that starts at 368 or 624 ends within 256 bytes.
  settings[368 + 255] = 0;
  settings[624 + 255] = 0;
  NLPreset preset(settings);
  EXPECT_STREQ(preset.GetPresetName(), "");
  preset.SetPresetName("DV NTSC");
  NLPresetFile file(Path("ntsc.prs"));
  file.SavePreset(preset);
  std::unique_ptr<NLPreset> loaded = file.LoadPreset();
  ASSERT_NE(loaded, nullptr);
  EXPECT_STREQ(loaded->GetPresetName(), "DV NTSC");
  EXPECT_EQ(loaded->GetTypeCode(), kPresetType);
  uint8_t back[kSettingsBlockSize] = {};
  loaded->CopyToProjectSettings(back);
  // 0 and 83 are the ends of an 84-byte range and 348 and 367 those of a 20-byte one, sizes that
  // WritePresetFile also uses. 400 and 700 lie before the first zeros of the strings from 368 and
  // 624, which i * 7 puts at 512 and 768; bytes behind those zeros are not compared.
  for (size_t at : {0u, 83u, 348u, 367u, 400u, 700u, 891u}) EXPECT_EQ(back[at], settings[at]) << at;
  NLPreset defaults;
  EXPECT_STREQ(defaults.GetPresetName(), "Preset");
  EXPECT_STREQ(defaults.GetDescription(), " ");

  // One byte short and one byte over: the options must be exactly 84 bytes, the size used below
  // where only the class ID is wrong.
  for (int32_t size : {83, 85}) {
    WritePresetFile(Path("bad.prs"), size, "PRES");
    NLPresetFile bad(Path("bad.prs"));
    EXPECT_EQ(ErrorOf([&] { bad.LoadPreset(); }), 3130) << size;
    EXPECT_TRUE(NoFileOpen());
  }
  WritePresetFile(Path("filn.prs"), 84, "FILN");
  NLPresetFile wrong(Path("filn.prs"));
  EXPECT_EQ(ErrorOf([&] { wrong.LoadPreset(); }), 3130);
  EXPECT_TRUE(NoFileOpen());
}
