// A whole project with effects: a composition root, a track of two clips
// joined by a Cross Dissolve and a clip under a plug-in filter with key
// frames, saved, loaded and saved again to the same bytes; the dissolve of
// the loaded project rendered from the clips' media.
#include "EffectTestSupport.h"

#include <cmath>
#include <cstring>

#include "graphics/GWorld.h"
#include "model/NLMediaDescriptor.h"
#include "model/NLQTFilter.h"
#include "model/NLSuperTrack.h"
#include "movie/EffectSequence.h"
#include "support/TestPaths.h"

using namespace modeltest;

namespace {

// Tiny on purpose: a uniform frame needs few pixels, but at least two rows and two columns,
// because the test at the end samples the second pixel of the second row.
constexpr int16_t kWidth = 8, kHeight = 4;

// Media whose every frame is one colour, named "colour-RRGGBB".
class ColourMovie : public FakeMovie {
 public:
  explicit ColourMovie(const std::string& name) : FakeMovie(name) {
    // The seven characters of "colour-" are skipped and the rest is read as hex, so
    // "colour-102030" gives 0xFF102030. Copied to memory on a little-endian machine that is 30 20
    // 10 FF: blue, green, red, alpha, the order of k32BGRAPixelFormat. A name without hex digits
    // there makes std::stoul throw.
    colour = 0xFF000000u | uint32_t(std::stoul(name.substr(7), nullptr, 16));
    Rect r{0, 0, kHeight, kWidth};
    QTNewGWorld(&world, k32BGRAPixelFormat, &r, nullptr, nullptr, 0);
    PixMapHandle map = GetGWorldPixMap(world);
    // Rows are stepped by GetPixRowBytes, not by kWidth * 4, since a GWorld may pad its rows.
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x)
        std::memcpy(GetPixBaseAddr(map) + y * GetPixRowBytes(map) + x * 4, &colour, 4);
  }
  ~ColourMovie() override { DisposeGWorld(world); }
  // Hands out the movie's own pixel map, whatever the time asked for. The GWorld stays with the
  // movie, so the handle is good only while the movie lives.
  void GetSample(int16_t selector, int16_t* kind, intptr_t* out, TimeValue*, TimeValue*,
                 NLRequest*) override {
    if (selector == kSelectVideo && out) *out = reinterpret_cast<intptr_t>(GetGWorldPixMap(world));
  }
  uint32_t colour;
  GWorldPtr world = nullptr;
};

class ColourEngine : public FakeEngine {
 public:
  // A project loaded from disk gets its movies through here, so this is what gives the clips
  // pixels after loading. The base engine resolves the record first, then its movie is replaced by
  // a ColourMovie of the same name; a failed open, with no data, goes back unchanged.
  NLOpenedMovie OpenMovie(const std::vector<uint8_t>& record, int16_t mode, MediaFileFinder* finder,
                          const std::vector<uint8_t>* paths, bool composition) override {
    NLOpenedMovie opened = FakeEngine::OpenMovie(record, mode, finder, paths, composition);
    if (opened.data) {
      std::string name = static_cast<FakeMovie&>(*opened.data).name;
      opened.data = std::make_unique<ColourMovie>(name);
    }
    return opened;
  }
};

class EndToEnd : public EffectTest {
 protected:
  // The base set-up runs first, then its media engine is replaced by the colour engine. "Layer"
  // and "Tint" have to be registered before BuildProject, because filters bind to their plug-ins
  // as they are constructed.
  void SetUp() override {
    EffectTest::SetUp();
    SetMediaEngine(&colours_);
    ASSERT_EQ(movie::RegisterHostEffects(testsupport::AppDir()), 12);
    FakePlugin::Register("Layer", kMQPluginManyInputs);
    FakePlugin::Register("Tint", kMQPluginOneInput);
    Plugin().implemented = {kMQSetup};
  }

  // Every save runs under a clock set to the same wall time, so a time stamp cannot make two files
  // differ. The local clock dies on return, hence the fixture's clock is put back at the end.
  void Save(NLHeader& header, const std::string& path) {
    sys::SimClock clock(1);
    clock.SetWallTime(1700000000);
    sys::SetClock(&clock);
    NLOMFFile file;
    file.SetFileName(path);
    file.Save(&header);
    sys::SetClock(&clock_);
  }

  std::unique_ptr<NLHeader> Load(const std::string& path) {
    NLOMFFile file;
    file.SetFileName(path);
    return file.Load(&doc_);
  }

  // The header's file list takes ownership of the media; the raw pointer returned is for the
  // source clips and is good as long as the header keeps the object.
  NLMediaObject* Media(NLHeader& header, const std::string& colour) {
    auto media = std::make_unique<NLMediaObject>(
        EditRate{30, 1}, colour.c_str(), 0, 300,
        std::make_unique<NLQuickTimeDescriptor>(std::make_unique<ColourMovie>(colour)));
    media->AddTrackForComponent(new NLFillerClip(EditRate{30, 1}, "v", 300), true, 1);
    NLMediaObject* raw = media.get();
    header.AddToFileList(std::move(media));
    return raw;
  }

  std::unique_ptr<NLHeader> BuildProject() {
    uint8_t settings[kSettingsBlockSize] = {};
    auto header = std::make_unique<NLHeader>(&doc_, settings);
    doc_.header = header.get();
    NLMediaObject* first = Media(*header, "colour-102030");
    NLMediaObject* second = Media(*header, "colour-F0C080");
    NLMediaObject* third = Media(*header, "colour-00FF00");

    auto root = std::make_unique<NLNInputFilter>(nullptr, "Layer", kUpdateSetup, EditRate{30, 1});
    root->SetName("Sequence 1");
    root->SetFrameSize(kWidth, kHeight);
    NLSuperTrack* video = root->GetSuperTrack(1);
    NLMediaTrack* row = video->GetMediaTrack();
    row->AppendComponent(std::make_unique<NLSourceClip>(EditRate{30, 1}, "a", 40, 0, first, 1));
    row->AppendComponent(std::make_unique<NLSourceClip>(EditRate{30, 1}, "b", 40, 50, second, 1));
    row->AppendComponent(std::make_unique<NLSourceClip>(EditRate{30, 1}, "c", 30, 0, third, 1));
    auto dissolve = std::make_unique<NLQTTransition>(nullptr, "Cross Dissolve", 1,
                                                     FOUR_CHAR("dslv"), 10, nullptr, nullptr);
    // Positions count from 1, so the dissolve goes between the first two clips and the row becomes
    // a, dissolve, b, c. That is why the third clip is fetched as component 4 below.
    row->InsertComponentAt(std::move(dissolve), 2);
    row->UpdatePositions();

    // The third clip under a plug-in filter whose level is key-framed.
    NLFilterTrack* effects = video->GetFilterTrack(1);
    int32_t gap = row->GetComponentPositionInRate(row->GetNthComponent(4));
    // The filter track runs beside the media row. A filler as long as everything before the third
    // clip brings the filter level with that clip, and makes the filter component 2 of its track.
    effects->AppendComponent(effects->MakeGapObject(gap));
    auto tint = std::make_unique<NLOneInputFilter>(nullptr, "Tint", kUpdateSetup);
    tint->SetLengthCount(30);
    int32_t level = 10;
    tint->DefineParameter("Level", kParamLong, 0x0101, &level, nullptr);
    level = 90;
    // The filter is 30 frames long, so 29 is its last frame. Level starts at 10 and reaches 90
    // there; list 1 is "Master", which gets a key frame at the same time.
    tint->FindListByName("Level")->SetValueAtTime(&level, 29);
    tint->GetParameters()->Get(1)->AddKeyFrameAt(29);
    effects->AppendComponent(std::move(tint));
    effects->UpdatePositions();
    header->GetBinList().AddToBin(1, std::move(root));
    return header;
  }

  static NLNInputFilter* Root(NLHeader& header) {
    NLComponentBin* bin = header.GetBinList().Get(1);
    for (int32_t i = 1; i <= bin->Count(); ++i)
      if (auto* root = dynamic_cast<NLNInputFilter*>(bin->Get(i))) return root;
    return nullptr;
  }

  ColourEngine colours_;
};

// Expected blend in 8-bit fixed point: b's weight is rounded to 256ths, and 128 is added so the
// shift rounds to nearest. For 0x30 and 0x80 at 3 of 10 the weight is 77, and (48 * 179 + 128 * 77
// + 128) >> 8 gives 72. At time 0 the result is exactly a.
uint8_t Mix(uint8_t a, uint8_t b, int32_t time, int32_t length) {
  uint32_t wb = uint32_t(std::lround(double(time) / length * 256.0));
  return uint8_t((a * (256 - wb) + b * wb + 128) >> 8);
}

}  // namespace

TEST_F(EndToEnd, AProjectWithEffectsSavesLoadsAndSavesTheSame) {
  std::unique_ptr<NLHeader> header = BuildProject();
  Save(*header, Path("a.mtq"));
  // The first header is destroyed, and the document's pointer to it cleared, before loading, so
  // everything checked below has come from the file.
  header.reset();
  doc_.header = nullptr;
  std::unique_ptr<NLHeader> loaded = Load(Path("a.mtq"));
  ASSERT_NE(loaded, nullptr);
  doc_.header = loaded.get();
  Save(*loaded, Path("b.mtq"));
  EXPECT_EQ(FileBytes(Path("a.mtq")), FileBytes(Path("b.mtq")));

  NLNInputFilter* root = Root(*loaded);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->GetPlugInName(), "Layer");
  NLSuperTrack* video = root->GetSuperTrack(1);
  NLMediaTrack* row = video->GetMediaTrack();
  auto* dissolve = dynamic_cast<NLQTTransition*>(row->GetNthComponent(2));
  ASSERT_NE(dissolve, nullptr);
  EXPECT_EQ(dissolve->GetEffectType(), FOUR_CHAR("dslv"));
  EXPECT_EQ(dissolve->GetCutPoint(), 5);
  ASSERT_NE(dissolve->GetOutgoingClip(), nullptr);
  auto* tint = dynamic_cast<NLOneInputFilter*>(video->GetFilterTrack(1)->GetNthComponent(2));
  ASSERT_NE(tint, nullptr);
  int32_t level = 0;
  EXPECT_TRUE(tint->GetParameterValue("Level", 29, &level));
  EXPECT_EQ(level, 90);
  EXPECT_EQ(tint->GetFirstTrackComponent(), row);

  // The dissolve mixes the two clips' colours byte by byte.
  const uint8_t a[4] = {0x30, 0x20, 0x10, 0xFF}, b[4] = {0x80, 0xC0, 0xF0, 0xFF};
  // First frame, a frame before the cut, the cut itself and the last frame. At 9 of 10 the weight
  // is 230 of 256, so even the last frame is still a mixture.
  for (int32_t time : {0, 3, 5, 9}) {
    int16_t kind = 0;
    intptr_t out = 0;
    TimeValue at{time, EditRate{30, 1}}, one{1, EditRate{30, 1}};
    dissolve->DispatchAtTime(kSelectVideo, &kind, &out, &at, &one, nullptr);
    auto frame = reinterpret_cast<PixMapHandle>(out);
    ASSERT_NE(frame, nullptr) << time;
    const uint8_t* pixel =
        reinterpret_cast<uint8_t*>(GetPixBaseAddr(frame)) + GetPixRowBytes(frame) + 4;
    for (int c = 0; c < 4; ++c)
      EXPECT_EQ(pixel[c], Mix(a[c], b[c], time, 10)) << "time " << time << " byte " << c;
    // The rendered frame belongs to the caller, unlike the clip's own frames, so each pass of the
    // loop disposes of the one it was given.
    DisposeEffectFrame(frame);
  }
}
