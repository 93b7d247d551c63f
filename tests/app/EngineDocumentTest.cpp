// The engine document: new projects, the project file written and read
// back, saves that fail on the way, damaged files refused, and the engine
// commands.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>
#include <sys/stat.h>

#include "app/CPresetSettingsDialog.h"
#include "app/CPresetsUtils.h"
#include "app/DVDriver.h"
#include "app/NLOMFDoc.h"
#include "editing/EditingServices.h"
#include "editing/NLCompositionEditor.h"
#include "editing/NLProjectEditor.h"
#include "editing/NLSequencer.h"
#include "foundation/CPSPreferences.h"
#include "foundation/CTask.h"
#include "foundation/Failure.h"
#include "media/codec/NLNoxDVCodec.h"
#include "model/NLClip.h"
#include "model/NLComponentBin.h"
#include "model/NLSequence.h"
#include "model/NLHeader.h"
#include "model/NLMediaDescriptor.h"
#include "model/NLMediaObject.h"
#include "model/NLNInputFilter.h"
#include "model/NLOMFFile.h"
#include "model/NLProjectPreferences.h"
#include "model/NLTrack.h"
#include "model/TimelineCheck.h"
#include "movie/DVCodecComponents.h"
#include "model/ObjectFactory.h"
#include "model/PrivateProperties.h"
#include "storage/compat/OMCompat.h"
#include "ProjectTestSupport.h"
#include "support/TempFolder.h"
#include "../platform/dv/SimTestSupport.h"
#include "dv/DVOutModule.h"
#include "dv/DVOutput.h"
#include "toolbox/ModuleLoader.h"
#include "support/TestPaths.h"

namespace ps = project_settings;

namespace {

// The top of the chain: keeps the last task as the one undo step.
class FakeEngineApp : public CBureaucrat, public NLUndoSlot {
 public:
  void PostTask(CTask* task) override {
    held.reset(task);
    ++posts;
  }
  CTask* GetCurrentTask() override { return held.get(); }
  bool IsRunningTask() const override { return false; }
  std::unique_ptr<CTask> held;
  int posts = 0;
};

bool OnDisk(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

void DefaultSettings(ProjectSettingsBlock& block, bool pal = false) {
  auto preset = MakeDefaultPreset();
  if (pal) {
    PresetFormat f = ReadPresetFormat(*preset);
    f.flags = ps::kFlagPAL;
    f.codecType = ps::kCodecDVPAL;
    f.height = 576;
    f.rateNumerator = 600;
    f.rateDenominator = 24;
    WritePresetFormat(*preset, f);
  }
  preset->CopyToProjectSettings(block);
}

class EngineDocumentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.ok());
    omfsCompatReset();
    ResetPrivatePropertyRegistry();
    ResetMobIDCounter();
    RegisterBuiltEffectModules();
    // A new project opens the DV codec of its type.
    movie::RegisterDVCodecComponents();
    ASSERT_TRUE(omfsCompatBeginSession());
    SetCtrlAltHeldQuery([] { return false; });
  }
  void TearDown() override {
    SetSaveFaultHookForTests(nullptr);
    SetCtrlAltHeldQuery(nullptr);
    omfsCompatReset();
    ResetPrivatePropertyRegistry();
    ResetModelServices();
  }
  std::unique_ptr<NLOMFDoc> NewDoc() { return std::make_unique<NLOMFDoc>(&app_, &app_); }
  // A new project of the preset at the rate, with a logged clip of the
  // length from the source start dropped on V1 at the time; null when the
  // clip could not be logged.
  std::unique_ptr<NLOMFDoc> NewProjectWithClip(const char* preset, bool pal, EditRate rate,
                                               int32_t sourceStart, int32_t length, int32_t at) {
    ProjectSettingsBlock settings{};
    CPresetSettingsDialog::MakeDVPreset(pal, 2, preset)->CopyToProjectSettings(settings);
    ps::SetWord(settings, ps::kRateNumerator, rate.numerator);
    ps::SetWord(settings, ps::kRateDenominator, rate.denominator);
    auto doc = NewDoc();
    doc->NewProject(settings);
    NLLoggedClip logged;
    logged.tapeName = "Reel 1";
    logged.name = "Logged";
    logged.start = sourceStart;
    logged.length = length;
    NLMediaObject* master = doc->GetProjectEditor()->AddLoggedClip(logged);
    EXPECT_NE(master, nullptr);
    if (!master) return nullptr;
    doc->GetCompositionEditor()->DropComponent(master, 1, 0, at, 2, false, false, false);
    doc->GetCompositionEditor()->EndUndoGroup();
    return doc;
  }
  std::unique_ptr<NLOMFDoc> NewProject(bool pal = false) {
    auto doc = NewDoc();
    ProjectSettingsBlock settings{};
    DefaultSettings(settings, pal);
    doc->NewProject(settings);
    return doc;
  }
  // Opens the file in a document of its own; the error it fails with, or 0.
  long OpenError(const std::string& path) {
    auto doc = NewDoc();
    try {
      doc->OpenProject(path);
    } catch (const CTCLException& e) {
      return e.error;
    }
    return 0;
  }
  // Writes a project file whose header is made by `make`, without any
  // document-side check.
  void WriteRawProject(const std::string& path, NLHeader& header) {
    NLOMFFile file;
    file.SetFileName(path);
    file.Save(&header);
  }

  FakeEngineApp app_;
  testsupport::TempFolder folder_{"enginedoc"};
};

TEST_F(EngineDocumentTest, NewProjectHasItsSequenceTracksAndFormat) {
  for (bool pal : {false, true}) {
    auto doc = NewProject(pal);
    NLNInputFilter* comp = doc->GetTopComposition();
    ASSERT_NE(comp, nullptr);
    EXPECT_EQ(gProjectIsPAL, pal ? 1 : 0);
    EXPECT_EQ(gProjectIsDV, 1);
    EXPECT_EQ(comp->GetEditRate().numerator, pal ? 600 : 2997);
    EXPECT_GE(comp->CountTracks(), 2);
    EXPECT_NE(doc->GetCompositionEditor(), nullptr);
    EXPECT_NE(doc->GetSequencer(), nullptr);
    EXPECT_NE(doc->GetProjectEditor(), nullptr);
    EXPECT_EQ(GetCurrentDocument(), doc.get());
  }
  EXPECT_EQ(GetCurrentDocument(), nullptr) << "a document that goes is no longer current";
}

TEST_F(EngineDocumentTest, SavedProjectOpensWithItsTracks) {
  const std::string path = folder_ / "Show.mtq";
  int32_t tracks = 0;
  {
    auto doc = NewProject(true);
    doc->DoRenderCommand(kCmdAddRenderVideoTrack);
    tracks = doc->GetTopComposition()->CountTracks();
    doc->SaveProject(path);
    EXPECT_EQ(app_.held, nullptr) << "saving ends undo";
  }
  EXPECT_TRUE(OnDisk(path));
  EXPECT_FALSE(OnDisk(BackupNameFor(path))) << "the first save has no previous file to keep";
  auto doc = NewDoc();
  doc->OpenProject(path);
  ASSERT_NE(doc->GetTopComposition(), nullptr);
  EXPECT_EQ(doc->GetTopComposition()->CountTracks(), tracks);
  EXPECT_EQ(gProjectIsPAL, 1);
  doc->SaveProject(path);
  EXPECT_TRUE(OnDisk(BackupNameFor(path))) << "a second save keeps the first as the .old copy";
  EXPECT_EQ(OpenError(BackupNameFor(path)), 0);
}

// A clip logged in the project's frames and placed on the sequence keeps
// them there: its source start and length, and its place, are those of the
// bin clip, in a new project of each standard's preset and once that
// project is saved and opened again.
TEST_F(EngineDocumentTest, PlacedClipsCountInTheProjectsFrames) {
  struct Case {
    const char* preset;
    bool pal;
    EditRate rate;
  } cases[] = {
      {"DV PAL 48 kHz", true, {600, 24}},
      {"DV PAL 48 kHz", true, {25, 1}},
      {"DV NTSC 48 kHz", false, {2997, 100}},
  };
  // Ten minutes and more into the tape, where a rate off by a thousandth
  // is frames off.
  constexpr int32_t kSourceStart = 18000, kLength = 100, kAt = 50;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.preset) + " at " + std::to_string(c.rate.numerator) + "/" +
                 std::to_string(c.rate.denominator));
    const std::string path = folder_ / "Placed.mtq";
    auto check = [&](NLOMFDoc& doc) {
      NLNInputFilter& comp = *doc.GetTopComposition();
      EXPECT_TRUE(EditRatesEqual(&comp.GetEditRate(), &c.rate));
      int placed = 0;
      for (int32_t i = 1; i <= comp.CountTracks(); ++i) {
        NLSequence* row = comp.GetTrackSequence(i, 0);
        NLSourceClip* clip = GetSourceClip(row->GetComponentAtTime(kAt));
        if (!clip) continue;
        ++placed;
        EXPECT_EQ(clip->GetStart(), kSourceStart) << "track " << i;
        EXPECT_EQ(clip->GetLengthCount(), kLength) << "track " << i;
        EXPECT_EQ(row->GetLength().count, kAt + kLength) << "track " << i;
        EXPECT_EQ(row->GetComponentAtTime(kAt + kLength - 1), row->GetComponentAtTime(kAt));
      }
      EXPECT_EQ(placed, 3) << "the picture and both sound channels";
    };
    {
      auto doc = NewProjectWithClip(c.preset, c.pal, c.rate, kSourceStart, kLength, kAt);
      ASSERT_TRUE(doc);
      check(*doc);
      doc->SaveProject(path);
    }
    auto doc = NewDoc();
    doc->OpenProject(path);
    check(*doc);
  }
}

// A project an older program saved: its PAL sequence counted at 25 but its
// tracks, and what it placed on them, at 30/1 (a clip's source start and
// length 30/25 of the bin clip's). Opened, each such track counts at its
// sequence's rate again and the clip is the bin clip's. 30/1 rows of a
// 29.97 sequence, which the older program timed by seconds, come over the
// same way.
TEST_F(EngineDocumentTest, OlderTracksAtTheOtherStandardsRateAreBroughtToTheirSequencesOnOpen) {
  struct Case {
    const char* preset;
    bool pal;
    EditRate rate;
    EditRate opened;  // the rows' rate once opened
    int32_t start, length, at;
  } cases[] = {
      {"DV PAL 48 kHz", true, {600, 24}, {600, 24}, 18000, 100, 50},
      {"DV PAL 48 kHz", true, {25, 1}, {25, 1}, 18000, 100, 50},
      {"DV NTSC 48 kHz", false, {2997, 100}, {2997, 100}, 18000, 100, 50},
  };
  constexpr int32_t kSourceStart = 18000, kLength = 100, kAt = 50;
  const EditRate old{30, 1};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.preset) + " at " + std::to_string(c.rate.numerator) + "/" +
                 std::to_string(c.rate.denominator));
    const std::string path = folder_ / "Older.mtq";
    {
      auto doc = NewProjectWithClip(c.preset, c.pal, c.rate, kSourceStart, kLength, kAt);
      ASSERT_TRUE(doc);
      // Made as the older program made it: every row and all on it at 30/1.
      NLNInputFilter& comp = *doc->GetTopComposition();
      for (int32_t i = 1; i <= comp.CountTracks(); ++i) {
        NLSequence* row = comp.GetTrackSequence(i, 0);
        for (int32_t k = 1; k <= row->CountComponents(); ++k) row->GetNthComponent(k)->ChangeEditRate(old);
        row->ChangeEditRate(old);
        row->UpdatePositions();
      }
      if (c.pal) {
        NLSourceClip* clip = GetSourceClip(comp.GetTrackSequence(1, 0)->GetComponentAtTime(kAt * 6 / 5));
        ASSERT_NE(clip, nullptr);
        ASSERT_EQ(clip->GetStart(), kSourceStart * 6 / 5) << "the older program's clip";
      }
      doc->SaveProject(path);
    }
    auto doc = NewDoc();
    doc->OpenProject(path);
    NLNInputFilter& comp = *doc->GetTopComposition();
    EXPECT_TRUE(EditRatesEqual(&comp.GetEditRate(), &c.rate));
    int placed = 0;
    for (int32_t i = 1; i <= comp.CountTracks(); ++i) {
      NLSequence* row = comp.GetTrackSequence(i, 0);
      EXPECT_TRUE(EditRatesEqual(&row->GetEditRate(), &c.opened)) << "track " << i;
      NLSourceClip* clip = GetSourceClip(row->GetComponentAtTime(c.at));
      if (!clip) continue;
      ++placed;
      EXPECT_EQ(clip->GetStart(), c.start) << "track " << i;
      EXPECT_EQ(clip->GetLengthCount(), c.length) << "track " << i;
      EXPECT_EQ(row->GetLength().count, c.at + c.length) << "track " << i;
    }
    EXPECT_EQ(placed, 3) << "the picture and both sound channels";
  }
}

// A 29.97 project the older program saved with its rows at 30/1 opens into
// a sound timeline, and the edits made on it keep it so: drops from the bin
// in both modes, a new effect row and track, a ripple delete, an undo, and
// a save opened again.
TEST_F(EngineDocumentTest, AnOlderNtscProjectStaysSoundUnderEdits) {
  const std::string path = folder_ / "Older29.mtq";
  {
    auto doc = NewProjectWithClip("DV NTSC 48 kHz", false, {2997, 100}, 18000, 100, 50);
    ASSERT_TRUE(doc);
    NLNInputFilter& comp = *doc->GetTopComposition();
    for (int32_t i = 1; i <= comp.CountTracks(); ++i) {
      NLSequence* row = comp.GetTrackSequence(i, 0);
      for (int32_t k = 1; k <= row->CountComponents(); ++k)
        row->GetNthComponent(k)->ChangeEditRate(EditRate{30, 1});
      row->ChangeEditRate(EditRate{30, 1});
      row->UpdatePositions();
    }
    doc->SaveProject(path);
  }
  auto doc = NewDoc();
  doc->OpenProject(path);
  NLNInputFilter& comp = *doc->GetTopComposition();
  auto faults = [&] {
    return DescribeTimelineFaults(FindTimelineFaults(comp, &doc->GetLinkRegistry()));
  };
  EXPECT_EQ(faults(), "") << "as opened";
  NLMediaObject* master = nullptr;
  NLBinList& bins = doc->GetHeader()->GetBinList();
  for (int32_t bin = 1; bin <= bins.Count() && !master; ++bin)
    for (int32_t item = 1; item <= bins.CountBinItems(bin) && !master; ++item)
      master = dynamic_cast<NLMediaObject*>(bins.GetBinItem(bin, item));
  ASSERT_NE(master, nullptr);
  NLCompositionEditor& editor = *doc->GetCompositionEditor();
  const std::vector<std::pair<const char*, std::function<void()>>> edits = {
      {"overwrite drop", [&] { editor.DropComponent(master, 1, 0, 300, 2, false, false, false); }},
      {"insert drop", [&] { editor.DropComponent(master, 1, 0, 0, 1, false, false, false); }},
      {"effect row", [&] { editor.AddFilterTrack(1); }},
      {"video track", [&] { editor.AddTrack(1); }},
      {"ripple delete", [&] { editor.RemoveRangeAllTracks(60, 90, true); }},
      {"undo", [&] { ASSERT_TRUE(app_.held && app_.held->Undo()); }},
  };
  for (const auto& [name, edit] : edits) {
    edit();
    editor.EndUndoGroup();
    EXPECT_EQ(faults(), "") << "after the " << name;
  }
  doc->SaveProject(path);
  auto again = NewDoc();
  again->OpenProject(path);
  EXPECT_EQ(DescribeTimelineFaults(
                FindTimelineFaults(*again->GetTopComposition(), &again->GetLinkRegistry())),
            "")
      << "saved after the edits and opened";
}

// Whatever step of a save fails, the project on disk is the last one saved
// and opens; the next save then succeeds and keeps that one as ".old".
TEST_F(EngineDocumentTest, FailedSaveNeverCostsTheLastGoodProject) {
  for (SaveStep step : {SaveStep::Create, SaveStep::Write, SaveStep::Close, SaveStep::Sync,
                        SaveStep::DeleteBackup, SaveStep::Backup, SaveStep::Rename}) {
    SCOPED_TRACE(int(step));
    testsupport::TempFolder folder("failedsave");
    const std::string path = folder / "Show.mtq";
    auto doc = NewProject();
    doc->SaveProject(path);
    doc->SaveProject(path);  // a backup exists, so every step runs
    doc->DoRenderCommand(kCmdAddRenderAudioTrack);
    const int32_t tracksSaved = doc->GetTopComposition()->CountTracks() - 1;
    SetSaveFaultHookForTests([step](SaveStep s) { return s == step ? -36L : 0L; });
    EXPECT_THROW(doc->SaveProject(path), CTCLException);
    // Retried while the fault lasts: still nothing lost.
    EXPECT_THROW(doc->SaveProject(path), CTCLException);
    SetSaveFaultHookForTests(nullptr);
    {
      auto reader = NewDoc();
      reader->OpenProject(path);
      EXPECT_EQ(reader->GetTopComposition()->CountTracks(), tracksSaved);
    }
    doc->SaveProject(path);
    auto reader = NewDoc();
    reader->OpenProject(path);
    EXPECT_EQ(reader->GetTopComposition()->CountTracks(), tracksSaved + 1);
    EXPECT_EQ(OpenError(BackupNameFor(path)), 0);
  }
}

TEST_F(EngineDocumentTest, DamagedProjectsAreRefusedWithTheirNumber) {
  ProjectSettingsBlock settings{};
  DefaultSettings(settings);
  auto holder = NewDoc();  // the document the raw headers belong to
  struct Case {
    const char* name;
    bool withComposition;
    int32_t width, height;
    long error;
  } cases[] = {
      {"no composition", false, 720, 480, kErrNoComposition},
      {"zero width", true, 0, 480, kErrNoPictureSize},
      {"zero height", true, 720, 0, kErrNoPictureSize},
      {"whole", true, 720, 480, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProjectSettingsBlock s;
    std::memcpy(s, settings, sizeof s);
    ps::SetWord(s, ps::kOutputWidth, c.width);
    ps::SetWord(s, ps::kOutputHeight, c.height);
    NLHeader header(holder.get(), s);
    if (c.withComposition) {
      auto comp = std::make_unique<NLNInputFilter>(nullptr, "Layer", 15, EditRate{2997, 100});
      comp->SetFrameSize(720, 480);
      header.GetBinList().AddToBin(1, std::move(comp));
    }
    const std::string path = folder_ / (std::string(c.name) + ".mtq");
    WriteRawProject(path, header);
    EXPECT_EQ(OpenError(path), c.error);
  }
  // A new project of a zero size is refused the same way.
  ps::SetWord(settings, ps::kOutputWidth, 0);
  auto doc = NewDoc();
  try {
    doc->NewProject(settings);
    ADD_FAILURE() << "a zero picture size was taken";
  } catch (const CTCLException& e) {
    EXPECT_EQ(e.error, kErrNoPictureSize);
  }
  EXPECT_EQ(doc->GetCompositionEditor(), nullptr);
}

TEST_F(EngineDocumentTest, ExactlyOneVideoTrackIsMonitoredAfterOpening) {
  auto doc = NewProject();
  NLNInputFilter& comp = *doc->GetTopComposition();
  doc->DoCommand(kCmdAddVideoTrack);
  doc->DoCommand(kCmdAddVideoTrack);
  std::vector<int32_t> video;
  for (int32_t i = 1; i <= comp.CountTracks(); ++i)
    if (comp.GetTrackType(i) == 1) video.push_back(i);
  ASSERT_GE(video.size(), 3u);
  // Marked tracks before (by position among the video tracks) -> changed.
  struct Case {
    std::vector<bool> marked;
    bool changed;
  } cases[] = {{{false, false, false}, true}, {{true, false, true}, true},
               {{false, true, false}, false}, {{true, true, true}, true}};
  for (const Case& c : cases) {
    for (size_t k = 0; k < 3; ++k) comp.SetTrackFlag(video[k], kTrackMonitored, c.marked[k]);
    EXPECT_EQ(NLOMFDoc::RepairMonitoredVideoTrack(comp), c.changed);
    int marked = 0;
    for (int32_t i : video) marked += comp.GetTrackFlag(i, kTrackMonitored);
    EXPECT_EQ(marked, 1);
    if (c.changed) {
      EXPECT_TRUE(comp.GetTrackFlag(video[0], kTrackMonitored));
    }
  }
}

TEST_F(EngineDocumentTest, RangeCommandsNeedBothMarks) {
  auto doc = NewProject();
  NLSequencer& seq = *doc->GetSequencer();
  struct Case {
    int32_t in, out;
    bool fails;
  } cases[] = {{-1, -1, true}, {10, -1, true}, {-1, 10, true}, {0, 10, false}};
  for (const Case& c : cases) {
    seq.SetMarks(c.in, c.out);
    long error = 0;
    try {
      doc->DoRangeCommand(kCmdRemoveRange);
    } catch (const CTCLException& e) {
      error = e.error;
    }
    EXPECT_EQ(error, c.fails ? kErrRangeNeedsMarks : 0) << c.in << " " << c.out;
  }
}

TEST_F(EngineDocumentTest, RenderCommandsAddTheRenderTracksAndToggleTheOption) {
  auto doc = NewProject();
  NLNInputFilter& comp = *doc->GetTopComposition();
  auto countAux = [&](uint16_t type) {
    int n = 0;
    for (int32_t i = 1; i <= comp.CountTracks(); ++i)
      n += comp.GetTrackType(i) == type && comp.GetTrack(i)->IsAuxiliary();
    return n;
  };
  doc->DoRenderCommand(kCmdAddRenderVideoTrack);
  doc->DoRenderCommand(kCmdAddRenderAudioTrack);
  EXPECT_EQ(countAux(1), 1);
  EXPECT_EQ(countAux(2), 1);
  // The render tracks keep their enabled flag across a command.
  for (int32_t i = 1; i <= comp.CountTracks(); ++i)
    if (comp.GetTrack(i)->IsAuxiliary()) {
      EXPECT_TRUE(comp.GetTrackFlag(i, kTrackEnabled));
    }

  auto flags = [&] {
    uint8_t block[kRenderBlockSize];
    doc->GetProjectPreferences()->GetRenderPrefs(block);
    return ps::Word(block, 4);
  };
  const int32_t before = flags();
  doc->DoRenderCommand(kCmdToggleRenderOption);
  EXPECT_EQ(flags(), before ^ 0x100);
  doc->DoRenderCommand(kCmdToggleRenderOption);
  EXPECT_EQ(flags(), before);
}

// The render commands over the range between the marks (the whole
// composition without them): clip by clip they render the stretches of the
// first track of their kind between fillers, and go on walking without
// rendering once the user cancelled; the whole-range kinds render at once,
// and "both" leaves one undo step for the two renders. Offline media in the
// range asks first.
TEST_F(EngineDocumentTest, RenderCommandsRenderTheRangeClipByClipOrAtOnce) {
  std::unique_ptr<NLMediaObject> offline;  // outlives the clip that plays it
  auto doc = NewProject();
  NLNInputFilter& comp = *doc->GetTopComposition();
  doc->DoRenderCommand(kCmdAddRenderVideoTrack);
  doc->DoRenderCommand(kCmdAddRenderAudioTrack);
  auto firstTrack = [&](uint16_t type, bool aux) {
    for (int32_t i = 1; i <= comp.CountTracks(); ++i)
      if (comp.GetTrackType(i) == type && comp.GetTrack(i)->IsAuxiliary() == aux) return i;
    return int32_t(0);
  };
  const int32_t renderVideo = firstTrack(1, true), renderAudio = firstTrack(2, true);
  ASSERT_GT(renderVideo, 0);
  ASSERT_GT(renderAudio, 0);
  // Video: clips at [0, 30) and [30, 50), a gap to 60, a clip of offline
  // media to 100. Sound: one clip [0, 80).
  const EditRate rate = comp.GetEditRate();
  NLSequence* video = comp.GetTrackSequence(firstTrack(1, false), 0);
  NLSequence* audio = comp.GetTrackSequence(firstTrack(2, false), 0);
  ASSERT_TRUE(video && audio);
  video->AppendComponent(std::make_unique<NLSourceClip>(rate, "a", 30, 0, nullptr, 1));
  video->AppendComponent(std::make_unique<NLSourceClip>(rate, "b", 20, 0, nullptr, 1));
  video->AppendComponent(std::make_unique<NLFillerClip>(rate, "", 10));
  offline = std::make_unique<NLMediaObject>(rate, "offline", 0, 40, nullptr);
  video->AppendComponent(std::make_unique<NLSourceClip>(rate, "c", 40, 0, offline.get(), 1));
  audio->AppendComponent(std::make_unique<NLSourceClip>(rate, "s", 80, 0, nullptr, 2));

  struct Render {
    int kind;
    int32_t track, start, end;
    bool operator==(const Render&) const = default;
  };
  std::vector<Render> renders;
  size_t cancelAt = 99;  // the render the user cancels
  int asked = 0;
  bool answer = true;
  NLOMFDoc::SetOfflineMediaQuestion([&] {
    ++asked;
    return answer;
  });
  NLOMFDoc::SetTrackRenderCall([&](NLTrackRenderServices&, int kind, int32_t track,
                                   int32_t start, int32_t end) {
    renders.push_back({kind, track, start, end});
    // Each render leaves an undo step, as the real one does.
    doc->PostTask(new CTask(short(renders.size())));
    return renders.size() == cancelAt;
  });
  struct Case {
    const char* name;
    long code;
    int32_t in, out;
    size_t cancelAt;
    std::vector<Render> expected;
  } cases[] = {
      {"video clip by clip", kCmdRenderVideoClips, -1, -1, 99,
       {{1, renderVideo, 0, 50}, {1, renderVideo, 60, 100}}},
      {"marks cut the stretches", kCmdRenderVideoClips, 20, 70, 99,
       {{1, renderVideo, 20, 50}, {1, renderVideo, 60, 70}}},
      {"audio clip by clip", kCmdRenderAudioClips, -1, -1, 99, {{2, renderAudio, 0, 80}}},
      {"a cancel stops the later renders, audio too", kCmdRenderClips, -1, -1, 1,
       {{1, renderVideo, 0, 50}}},
      {"both clip by clip", kCmdRenderClips, -1, -1, 99,
       {{1, renderVideo, 0, 50}, {1, renderVideo, 60, 100}, {2, renderAudio, 0, 80}}},
      {"whole video range", kCmdRenderVideo, 10, 90, 99, {{1, renderVideo, 10, 90}}},
      {"whole audio range", kCmdRenderAudio, -1, -1, 99, {{2, renderAudio, 0, 100}}},
      {"an empty range: nothing", kCmdRenderVideo, 100, -1, 99, {}},
      {"both at once", kCmdRenderBoth, -1, -1, 99,
       {{1, renderVideo, 0, 100}, {2, renderAudio, 0, 100}}},
      {"both at once, video cancelled", kCmdRenderBoth, -1, -1, 1, {{1, renderVideo, 0, 100}}},
  };
  for (const Case& c : cases) {
    renders.clear();
    cancelAt = c.cancelAt;
    doc->GetSequencer()->SetMarks(c.in, c.out);
    doc->DoRenderCommand(c.code);
    EXPECT_EQ(renders, c.expected) << c.name;
    // The render tracks are back on after every command.
    EXPECT_TRUE(comp.GetTrack(renderVideo)->IsEnabled()) << c.name;
    EXPECT_TRUE(comp.GetTrack(renderAudio)->IsEnabled()) << c.name;
  }
  EXPECT_EQ(asked, 7) << "every range over the offline video clip asks";

  // "Both at once": the two steps are one; undo reverts both, redo both.
  doc->GetSequencer()->SetMarks(-1, -1);
  cancelAt = 99;
  renders.clear();
  app_.held.reset();
  doc->DoRenderCommand(kCmdRenderBoth);
  ASSERT_NE(app_.held, nullptr);
  EXPECT_EQ(app_.held->GetNameIndex(), 2) << "named after the audio render";
  EXPECT_TRUE(app_.held->Undo());
  EXPECT_FALSE(app_.held->Redo());

  // Declining the offline question renders nothing.
  answer = false;
  renders.clear();
  doc->DoRenderCommand(kCmdRenderVideo);
  EXPECT_TRUE(renders.empty());
  NLOMFDoc::SetTrackRenderCall({});
  NLOMFDoc::SetOfflineMediaQuestion({});
}

// Without a complete DV output library the output is the monitor's picture,
// scaled from the project's picture size.
TEST_F(EngineDocumentTest, OutputGeometryFallsBackToTheMonitorPicture) {
  struct Monitor : NLMonitorServices {
    bool HasMonitor() override { return present; }
    bool present = false;
    void GetMonitorRect(int16_t rect[4]) override {
      rect[0] = 0, rect[1] = 0, rect[2] = 360, rect[3] = 240;
    }
  } monitor;
  SetMonitorServices(&monitor);
  CPSPreferences prefs;
  prefs.SetLiveOutput1(1);
  CPSPreferences* saved = gPreferences;
  gPreferences = &prefs;
  auto doc = NewProject();
  for (int entries = 0; entries <= 2; ++entries) {
    auto library = std::make_unique<NLDVOutputLibrary>();
    if (entries > 0) library->skipDVSyncDecode = [](int32_t, void*) {};
    if (entries > 1) library->getDVOutStorage = [] { return static_cast<void*>(nullptr); };
    doc->SetDVOutputLibrary(std::move(library));
    NLOutputScale record;
    int32_t pw = 0, ph = 0, ow = 0, oh = 0;
    bool dv = true;
    doc->GetOutputGeometry(&record, true, &pw, &ph, &ow, &oh, &dv);
    EXPECT_FALSE(dv) << entries;
    EXPECT_EQ(pw, 720);
    EXPECT_EQ(ph, 480);
    EXPECT_EQ(ow, 360);
    EXPECT_EQ(oh, 240);
    EXPECT_EQ(record.mode, 2);
    EXPECT_EQ(record.horizontal, 0x8000);
    EXPECT_EQ(record.vertical, 0x8000);
  }
  doc->GetOutputGeometry(nullptr, true, nullptr, nullptr, nullptr, nullptr, nullptr);
  // The effects' copy of it: only once there is a monitor.
  uint8_t record[24] = {};
  EXPECT_FALSE(doc->SetupDVOutput(record));
  monitor.present = true;
  ASSERT_TRUE(doc->SetupDVOutput(record));
  NLOutputScale kept;
  std::memcpy(&kept, record, sizeof kept);
  EXPECT_EQ(kept.horizontal, 0x8000);
  EXPECT_EQ(kept.vertical, 0x8000);
  EXPECT_EQ(kept.mode, 2);
  gPreferences = saved;
  SetMonitorServices(nullptr);
}

// The project's live DV output: on with a black frame once the editors
// are made, never with Ctrl and Alt held, and off when the project closes.
TEST_F(EngineDocumentTest, LiveOutputStartsWithABlackFrameUnlessCtrlAltHeld) {
  struct Port : movie::DVOutputPort {
    OSErr Start() override { return 0; }
    OSErr Stop() override { return 0; }
    OSErr Present(const uint8_t*, size_t size) override {
      sizes.push_back(size);
      return 0;
    }
    std::vector<size_t> sizes;
  } port;
  movie::RegisterDVCodecComponents();
  movie::SetDVOutputPort(&port);
  for (bool pal : {false, true}) {
    for (bool held : {false, true}) {
      SCOPED_TRACE(std::string(pal ? "PAL" : "NTSC") + (held ? ", Ctrl+Alt held" : ""));
      port.sizes.clear();
      SetCtrlAltHeldQuery([held] { return held; });
      auto doc = NewProject(pal);
      EXPECT_TRUE(doc->HasDVCodec());
      EXPECT_TRUE(EngineDVCodec().IsOpen()) << "the engine's codec, for the project's type";
      EXPECT_EQ(doc->IsDVOutputAllowed(), !held);
      EXPECT_EQ(movie::DVOutputIsOn(), !held);
      if (held) {
        EXPECT_TRUE(port.sizes.empty());
      } else {
        EXPECT_EQ(port.sizes, std::vector<size_t>{pal ? 144000u : 120000u});
      }
      doc->CloseProject();
      EXPECT_FALSE(movie::DVOutputIsOn());
      EXPECT_FALSE(doc->HasDVCodec());
    }
  }
  GiveBackDVDriver();
  movie::SetDVOutputPort(nullptr);
  movie::ResetDVCodecState();
}

// Starting the project's DV output hands the user's DV output option to the
// DV codec: the frames the monitor decodes go to the device only with it on.
TEST_F(EngineDocumentTest, TheDVOutputOptionDecidesWhetherDecodedFramesGoOut) {
  struct Port : movie::DVOutputPort {
    OSErr Start() override { return 0; }
    OSErr Stop() override { return 0; }
    OSErr Present(const uint8_t*, size_t) override { return ++frames, 0; }
    int frames = 0;
  } port;
  movie::RegisterDVCodecComponents();
  movie::SetDVOutputPort(&port);
  CPSPreferences prefs;
  CPSPreferences* const saved = gPreferences;
  gPreferences = &prefs;
  const std::vector<uint8_t> frame(120000, 0);
  for (bool option : {true, false}) {
    SCOPED_TRACE(option ? "option on" : "option off");
    prefs.SetLiveOutput1(option ? 1 : 0);
    auto doc = NewProject(false);
    ASSERT_TRUE(movie::DVOutputIsOn());
    EXPECT_EQ(movie::DVOutputOptionIsOn(), option);
    port.frames = 0;
    movie::PresentDecodedDVFrame(frame.data(), frame.size());
    EXPECT_EQ(port.frames, option ? 1 : 0);
    // Switched by the user while the output runs, it follows at the next
    // start of the output (the program's activation).
    prefs.SetLiveOutput1(option ? 0 : 1);
    doc->StopDVOutput(false);
    doc->StartDVOutput(false);
    EXPECT_EQ(movie::DVOutputOptionIsOn(), !option);
    doc->CloseProject();
  }
  gPreferences = saved;
  GiveBackDVDriver();
  movie::SetDVOutputPort(nullptr);
  movie::ResetDVCodecState();
}

// The DV output module beside the program, loaded by every new document:
// with a deck on the bus the output is on for either system, a picture of
// any size goes out as one DV frame, and bringing the output into step
// drops what is queued. A library without its skip entry does nothing.
TEST_F(EngineDocumentTest, TheDVOutputModuleFindsTheDeckAndTakesPictures) {
  struct Monitor : NLMonitorServices {
    bool HasMonitor() override { return true; }
    void GetMonitorRect(int16_t rect[4]) override { rect[0] = 0, rect[1] = 0, rect[2] = 320, rect[3] = 240; }
  } monitor;
  SetMonitorServices(&monitor);
  CPSPreferences prefs;
  prefs.SetLiveOutput1(1);
  CPSPreferences* saved = gPreferences;
  gPreferences = &prefs;
  dvsim::Bus bus;
  dv::DVOutputService service;
  movie::SetDVOutputPort(&service);
  toolbox::RegisterModuleHost("NoxDVOutLib", dv::DVOutModuleHost(&service), kDVOutHostVersion);
  NLOMFDoc::SetDVOutputLibraryLoader([] {
    return LoadDVOutputLibrary(std::string(testsupport::AppDir()) + "/" + kDVOutputModuleName);
  });
  EXPECT_EQ(LoadDVOutputLibrary(folder_.path() + "/none.so"), nullptr);
  auto usingDV = [](NLOMFDoc& doc, int32_t* ow = nullptr, int32_t* oh = nullptr) {
    NLOutputScale record;
    bool dv = false;
    doc.GetOutputGeometry(&record, true, nullptr, nullptr, ow, oh, &dv);
    return dv;
  };
  dv::SimDeck* deck = nullptr;
  for (bool pal : {false, true}) {
    SCOPED_TRACE(pal ? "PAL" : "NTSC");
    auto doc = NewProject(pal);
    const NLDVOutputLibrary* library = doc->GetDVOutputLibrary();
    ASSERT_NE(library, nullptr);
    EXPECT_TRUE(library->skipDVSyncDecode && library->getDVOutStorage && library->dvOutputAvail);
    if (!deck) {
      EXPECT_FALSE(usingDV(*doc)) << "no deck yet";
      deck = &bus.Deck();
    }
    int32_t ow = 0, oh = 0;
    EXPECT_TRUE(usingDV(*doc, &ow, &oh));
    EXPECT_EQ(ow, 360);
    EXPECT_EQ(oh, pal ? 288 : 240);
    const uint64_t before = service.FramesSent();
    std::vector<uint8_t> picture(size_t(ow) * size_t(oh) * 4, 0x80);
    doc->SendPictureToDVOutput(picture.data(), ow * 4, int16_t(ow), int16_t(oh));
    EXPECT_EQ(service.FramesSent(), before + 1);
    EXPECT_EQ(bus.bus->SessionCount(deck->Ref()), 1);
    EXPECT_TRUE(doc->SkipDVOutputQueue());
    EXPECT_EQ(bus.bus->SessionCount(deck->Ref()), 0) << "what was queued is dropped";
    doc->CloseProject();
  }
  // Without a library, or without its skip entry, nothing is skipped.
  auto doc = NewProject();
  auto partial = std::make_unique<NLDVOutputLibrary>(*doc->GetDVOutputLibrary());
  partial->skipDVSyncDecode = nullptr;
  doc->SetDVOutputLibrary(std::move(partial));
  EXPECT_FALSE(doc->SkipDVOutputQueue());
  doc->SetDVOutputLibrary(nullptr);
  EXPECT_FALSE(doc->SkipDVOutputQueue());
  EXPECT_FALSE(usingDV(*doc));
  doc->CloseProject();

  NLOMFDoc::SetDVOutputLibraryLoader(nullptr);
  dv::DVOutModuleHost(nullptr);
  movie::SetDVOutputPort(nullptr);
  GiveBackDVDriver();
  movie::ResetDVCodecState();
  gPreferences = saved;
  SetMonitorServices(nullptr);
}

}  // namespace
