// Track renders: the stretches a track's range needs rendered, and a render
// of a range named, added to the bin and placed back on the track.
#include <sys/stat.h>

#include <filesystem>

#include "RenderFixture.h"
#include "foundation/AppStrings.h"
#include "foundation/Failure.h"
#include "support/ReadMedia.h"
#include "media/render/RenderTracks.h"
#include "toolbox/ResourceFormat.h"
#include "toolbox/ResourceModule.h"

using namespace rendertest;

namespace {

// Rows of clips are built in memory and ranges of them are rendered through a Services object that
// records what it is asked to do. The finished file goes to AddRenderedMovieToBin, the clip that
// returns goes to PlaceRenderedClip, and a clip the track refuses goes to WithdrawRenderedClip.
// The tests then read what Services recorded, which files are in the folder and whether the shared
// renderer is idle again. FindNextClipInTrack is tested by itself, on rows of named clips that
// have no media.
class RenderTracks : public RenderFixture {};

// "name:length" items; "F:length" a filler.
std::unique_ptr<NLMediaTrack> Named(const std::string& items) {
  auto row = std::make_unique<NLMediaTrack>(nullptr, kNTSC, "V");
  std::istringstream in(items);
  std::string item;
  while (in >> item) {
    const size_t colon = item.find(':');
    const std::string name = item.substr(0, colon);
    const int32_t length = std::atoi(item.c_str() + colon + 1);
    // The name F is taken for fillers, so no clip in these rows can be called that.
    if (name == "F")
      row->AppendComponent(std::make_unique<NLFillerClip>(kNTSC, "Gap", length));
    else
      row->AppendComponent(
          std::make_unique<NLSourceClip>(kNTSC, name.c_str(), length, 0, nullptr, 1));
  }
  // The lengths become places on the track only here: "a:10 b:10" puts b at 10-20.
  row->UpdatePositions();
  return row;
}

TEST_F(RenderTracks, StretchesEndAtFillersAndDraftRenders) {
  // 0-10 a, 10-20 b, 20-30 gap, 30-40 Show-DR001.mov, 40-50 c.
  auto row = Named("a:10 b:10 F:10 Show-DR001.mov:10 c:10");
  // Each case lists the stretches in the order found. Without drafts, 0-50 breaks at the gap and
  // at the draft clip, giving 0-20 and 40-50; with drafts, the clip at 30-40 joins c as 30-50. The
  // range also cuts clips: 5-45 starts inside a and ends inside c.
  struct Case {
    bool renderDrafts;
    int32_t from, to;
    std::vector<std::pair<int32_t, int32_t>> stretches;
  } cases[] = {
      {false, 0, 50, {{0, 20}, {40, 50}}},
      {true, 0, 50, {{0, 20}, {30, 50}}},
      {false, 5, 45, {{5, 20}, {40, 45}}},
      {false, 20, 40, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::pair<int32_t, int32_t>> got;
    int32_t index = 1, start = 0, end = 0;
    bool done = false;
    // The index carries the search from one call to the next, so it must not be reset inside the
    // loop. A call may finish the track without finding a stretch, which is why the result and
    // done are looked at separately. The guard turns a search that never finishes into a failed
    // test.
    for (int guard = 0; guard < 10 && !done; ++guard)
      if (FindNextClipInTrack(*row, c.renderDrafts, &index, c.from, c.to, &start, &end, &done))
        got.emplace_back(start, end);
    EXPECT_TRUE(done);
    EXPECT_EQ(got, c.stretches) << c.from << "-" << c.to << " drafts " << c.renderDrafts;
  }
}

class Services : public NLTrackRenderServices {
 public:
  NLNInputFilter* GetTopComposition() override { return top; }
  std::string GetDocumentName() override { return "Show.mtq"; }
  std::string GetRenderFolder() override { return folder; }
  NLRenderRecord& GetRenderRecord() override { return record; }
  void GetProjectFrameSize(int16_t* w, int16_t* h) override {
    *w = 720;
    *h = height;
  }
  // With `uses`, the project refers to the render once it is in the bin.
  bool UsesPath(const std::string& path) override { return uses && path == added; }
  NLComponent* AddRenderedMovieToBin(const std::string& path) override {
    // The path is kept before either failure below, so a test can look for the file of a render
    // the bin refused. UsesPath compares against it too, and so does not claim the render's name
    // before this call.
    added = path;
    if (binGivesNoClip) return nullptr;
    if (binFails) FailWithError(binFails);
    // Services owns the clip and the caller gets a bare pointer, valid until the next call or the
    // end of Services.
    clip = std::make_unique<NLSourceClip>(kNTSC, "r", clipLength, 0, nullptr, 1);
    return clip.get();
  }
  void PlaceRenderedClip(NLComponent*, int32_t track, int32_t start, int32_t length) override {
    // A refusal leaves placed empty, which is how the tests tell that nothing reached the track.
    if (placeFails) FailWithError(placeFails);
    placed = {track, start, length};
  }
  void WithdrawRenderedClip(NLComponent* withdrawnClip) override {
    // True only for the very clip the bin gave out; null or another clip does not count.
    withdrawn = withdrawnClip != nullptr && withdrawnClip == clip.get();
  }
  NLNInputFilter* top = nullptr;
  std::string folder, added;
  NLRenderRecord record;
  int32_t clipLength = 40;
  int16_t height = 480;
  bool uses = false, binGivesNoClip = false, withdrawn = false;
  // Zero means no failure; another value is the error code thrown.
  long binFails = 0, placeFails = 0;
  std::unique_ptr<NLSourceClip> clip;
  std::vector<int32_t> placed;
};

TEST_F(RenderTracks, ARangeIsNamedRenderedAddedAndPlaced) {
  Source('A', "testsrc", 90);
  Row("A0:60");
  Services services;
  services.top = &root_;
  services.folder = folder_.path();
  services.record.counter = 4;
  // False means that the user did not abort; failures are thrown instead. The counter of 4 gives
  // the name pr004 and moves on to 5, and the range 10-50 is 40 frames long, both in the file and
  // on the track.
  EXPECT_FALSE(RenderTrackRange(services, 1, 1, 10, 50));
  EXPECT_EQ(services.added, Path("Show-pr004.mov"));
  EXPECT_EQ(services.record.counter, 5);
  EXPECT_EQ(services.placed, (std::vector<int32_t>{1, 10, 40}));
  EXPECT_EQ(testsupport::Probe(services.added, "stream=nb_read_frames", "-count_frames -select_streams v:0"), "40\n");
  EXPECT_FALSE(IsRendererBusy());

  int16_t w = 720, h = 480;
  // The last 1 asks for a quarter of each side: 720 becomes 180 and 480 becomes 120.
  NLRenderRecord quarter{1, 0, 1};
  RenderFrameSize(quarter, &w, &h);
  EXPECT_EQ(w, 180);
  EXPECT_EQ(h, 120);
}

// A render that finds no name for its file says so: the command never
// quietly does nothing.
TEST_F(RenderTracks, ARenderWithNoNameForItsFileFailsAndPlacesNothing) {
  Source('A', "testsrc", 30);
  Row("A0:20");
  struct Case {
    const char* what;
    std::string folder;
    long error;
  } cases[] = {
      {"no render folder", "", dirNFErr},
      {"a folder too deep for a file record", folder_.path() + "/" + std::string(250, 'd'),
       bdNamErr},
  };
  for (const Case& c : cases) {
    Services services;
    services.top = &root_;
    services.folder = c.folder;
    // If nothing is thrown this stays 0 and differs from both expected codes, so a quiet return
    // fails the test.
    long error = 0;
    try {
      RenderTrackRange(services, 1, 1, 0, 20);
    } catch (const CTCLException& e) {
      error = e.error;
    }
    EXPECT_EQ(error, c.error) << c.what;
    EXPECT_TRUE(services.added.empty()) << c.what;
    EXPECT_TRUE(services.placed.empty()) << c.what;
    // The refused name uses up no number.
    EXPECT_EQ(services.record.counter, 1) << c.what;
    EXPECT_FALSE(IsRendererBusy()) << c.what;
  }
}

// A PAL project's renders are PAL DV (the renderer's own default is NTSC).
TEST_F(RenderTracks, APALProjectsRangeIsRenderedAsPALDV) {
  const std::string path = Path("P.mov");
  std::string said;
  ASSERT_TRUE(testsupport::MakeNumberedDV(path, 0, 30, {2500, 2500, "2500"}, true, &said)) << said;
  Adopt('P', path, true);
  Row("P0:20 D4 P10:10");
  Services services;
  services.top = &root_;
  services.folder = folder_.path();
  // The project's frame height is what tells the render that this is PAL; the default in Services
  // is 480.
  services.height = 576;
  services.clipLength = 30;
  EXPECT_FALSE(RenderTrackRange(services, 1, 1, 0, 30));
  // The pixel format matters as well as the size: PAL DV decodes to yuv420p, while NTSC DV decodes
  // to yuv411p.
  EXPECT_EQ(testsupport::Probe(services.added, "stream=codec_name,width,height,pix_fmt",
                               "-select_streams v:0"),
            "dvvideo,720,576,yuv420p\n");
}

// A render the bin or the track does not take is a failure the user is
// told of, never a quiet success: nothing is placed, a clip the bin took
// leaves it again, and the file made for it goes unless the project refers
// to it.
TEST_F(RenderTracks, ARenderTheBinOrTrackDoesNotTakeFailsSayingWhyAndLeavesNoFile) {
  const toolbox::ResourceModule* before = toolbox::CurrentResourceSource();
  setenv("MONTAQ_APP_DIR", testsupport::AppDir(), 1);
  // The resources must be loaded before the table of cases is built, because its expected texts
  // are looked up as it is initialised.
  ASSERT_TRUE(toolbox::LoadProgramResources());
  Source('A', "testsrc", 30);
  Row("A0:20");
  const std::string invalid = "A value passed to an operation was not valid.";
  struct Case {
    const char* what;
    bool noClip;
    long fails;
    long placeFails;
    bool uses;
    // A bin that gives no clip supplies no code of its own, so paramErr is expected; a code thrown
    // by the bin or the track comes through unchanged, as fnfErr does.
    long error;
    std::string says;
  } cases[] = {
      {"the bin gives no clip", true, 0, 0, false, paramErr,
       toolbox::FormatResource(kStrRenderNotInBin, LoadAppString(kStrRenderBinNotMade))},
      {"the movie cannot be opened", false, fnfErr, 0, false, fnfErr,
       toolbox::FormatResource(kStrRenderNotInBin, "The file cannot be found.")},
      {"a file the project refers to stays", true, 0, 0, true, paramErr,
       toolbox::FormatResource(kStrRenderNotInBin, LoadAppString(kStrRenderBinNotMade))},
      {"the track does not take the clip", false, 0, paramErr, false, paramErr,
       toolbox::FormatResource(kStrRenderNotPlaced, invalid)},
  };
  for (const Case& c : cases) {
    Services services;
    services.top = &root_;
    services.folder = folder_.path();
    services.binGivesNoClip = c.noClip;
    services.binFails = c.fails;
    services.placeFails = c.placeFails;
    services.uses = c.uses;
    long error = 0;
    std::string text;
    try {
      RenderTrackRange(services, 1, 1, 0, 20);
      ADD_FAILURE() << c.what << ": reported as rendered";
    } catch (const NLRenderFailure& failure) {
      error = failure.error;
      text = failure.Text();
    } catch (const CTCLException& failure) {
      ADD_FAILURE() << c.what << ": a failure without words: " << failure.error;
    }
    EXPECT_EQ(error, c.error) << c.what;
    EXPECT_EQ(text, c.says) << c.what;
    EXPECT_EQ(services.withdrawn, c.placeFails != 0) << c.what << ": the bin's clip withdrawn";
    EXPECT_EQ(services.added, Path("Show-pr001.mov")) << c.what;
    // The file outlives the failure only in the case where the project refers to it.
    EXPECT_EQ(std::filesystem::exists(services.added), c.uses) << c.what;
    // Each case starts with a new record at counter 1. A file left here would make the next case
    // skip to pr002 and miss the name expected above.
    if (c.uses) std::filesystem::remove(services.added);
    EXPECT_TRUE(services.placed.empty()) << c.what;
    EXPECT_FALSE(IsRendererBusy()) << c.what;
  }
  toolbox::SetResourceSource(before);
}

// A sound range with no sound in it has nothing to render: no file, nothing
// placed, and no abort, so that a clip-by-clip render goes on to the next
// clip (only the user's abort ends it).
TEST_F(RenderTracks, ASoundRangeWithNoSoundIsPassedOverNotAborted) {
  Source('A', "testsrc", 30);
  Row("A0:20");  // pictures only
  Services services;
  services.top = &root_;
  services.folder = folder_.path();
  // The 2 asks for sound, where the picture renders pass 1. False here keeps "nothing to render"
  // apart from an abort.
  EXPECT_FALSE(RenderTrackRange(services, 2, 1, 0, 20));
  EXPECT_TRUE(services.added.empty());
  EXPECT_TRUE(services.placed.empty());
  // The whole folder is searched because added stays empty and gives no path to check. rfind with
  // position 0 matches only at the start of a name, so npos means the name does not begin with
  // Show.
  for (const auto& entry : std::filesystem::directory_iterator(folder_.path()))
    EXPECT_EQ(entry.path().filename().string().rfind("Show", 0), std::string::npos) << entry.path();
  EXPECT_FALSE(IsRendererBusy());

  // The user's abort is one.
  struct AbortAtOnce : NLRenderHost {
    bool UserAborted() override { return true; }
  } host;
  TheRenderer().SetHost(&host);
  EXPECT_TRUE(RenderTrackRange(services, 1, 1, 0, 20));
  // The host is a local of this test and the renderer is shared, so it must let go of the host
  // before the test returns.
  TheRenderer().SetHost(nullptr);
  EXPECT_TRUE(services.added.empty());
  EXPECT_TRUE(services.placed.empty());
}

}  // namespace
