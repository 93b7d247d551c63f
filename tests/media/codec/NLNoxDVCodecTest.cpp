/*
 * Checks the DV codec and decoder from two sides. The CodecSetUp tests run against the fake
 * component, whose shared log shows which selectors were sent, so they can tell when a set-up is
 * repeated, which error comes back and what stays open. The DVCodecFrames tests push DV made by
 * ffmpeg through the registered DV components and compare the pixels with the library's own
 * decode. Both fixtures empty the component registry before and after a test, since it is shared
 * by the whole process. The last test covers the engine's single codec and its colour converter.
 */
#include "media/codec/NLNoxDVCodec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "../../platform/movie/CodecTestSupport.h"
#include "DVComponentFake.h"
#include "support/TempFolder.h"
#include "foundation/CPSPreferences.h"
#include "foundation/Failure.h"
#include "support/FailureCode.h"
#include "media/MediaErrors.h"
#include "movie/CodecPicture.h"
#include "support/FileBytes.h"
#include "support/MakeMedia.h"

namespace {

using testsupport::ErrorOf;

// ---------------------------------------------------------------- set-up rule
// (against the counting stand-in)

using CodecSetUp = dvfake::FakeDVComponents;

// Records that describe a real call; only their fields matter to the rule.
DVDecompressParams DecompressRecord(const uint8_t* frame) {
  DVDecompressParams p;
  p.frameWidth = 720;
  p.frameHeight = 480;
  // A Rect runs top, left, bottom, right, so this picture is 480 high and 720 wide; a test that
  // sets right to 360 halves the width.
  p.bounds = Rect{0, 0, 480, 720};
  // The address is just a number to compare, and the fake does not touch the pixels, so these
  // records must not be sent to a component that draws. The row bytes are 720 pixels of four
  // bytes, 2880.
  p.picture.pixels = reinterpret_cast<uint8_t*>(0x1000);
  p.picture.rowBytes = 2880;
  p.dvFrame = frame;
  p.dvFrameSize = 120000;
  return p;
}

// Repeated calls give records with equal fields, which is what lets a test send the same request
// twice and expect no second set-up.
DVCompressParams CompressRecord() {
  DVCompressParams p;
  p.sourceWidth = 720;
  p.sourceHeight = 480;
  p.bounds = Rect{0, 0, 480, 720};
  p.picture.pixels = reinterpret_cast<uint8_t*>(0x1000);
  p.picture.rowBytes = 2880;
  return p;
}

DVPlanarConvertParams ConvertRecord() {
  DVPlanarConvertParams p;
  p.width = 720;
  p.height = 480;
  p.pixels = reinterpret_cast<uint8_t*>(0x1000);
  p.rowBytes = 2880;
  p.yPlane = reinterpret_cast<uint8_t*>(0x2000);
  // This is one and a half bytes per pixel: 720 * 480 = 345600, and half as much again makes
  // 518400.
  p.planarSize = 518400;
  return p;
}

TEST_F(CodecSetUp, OpeningPicksThePlanarFormat) {
  // The format column has two uses: it is the planar format expected after a good open, and its
  // zero marks a type that must be refused. The last row is refused although the fixture registers
  // a component under that very subtype, so being in the registry is not enough to count as a
  // codec type.
  struct Case {
    OSType type;
    OSType format;  // 0: the open fails with kNoSuchComponent
  } cases[] = {
      {kDVCNTSCCodecType, kN411PixelFormat},
      {kDVCWideNTSCCodecType, kN411PixelFormat},
      {kDVCPALCodecType, kN420PixelFormat},
      {kDVCWidePALCodecType, kN420PixelFormat},
      {FOUR_CHAR("jpeg"), 0},
      {kN411PixelFormat, 0},
  };
  for (const Case& c : cases) {
    // Every row needs a new codec, because a second open on an open one fails. Its destructor also
    // does the closing that the count after the loop depends on.
    NLNoxDVCodec codec;
    const long err = ErrorOf([&] { codec.Open(c.type); });
    EXPECT_EQ(err, c.format ? 0 : long(kNoSuchComponent)) << std::hex << c.type;
    EXPECT_EQ(codec.IsOpen(), c.format != 0);
    EXPECT_EQ(codec.GetPlanarFormat(), c.format);
    EXPECT_EQ(codec.GetPixelDepth(), c.format ? 32 : 0);
    EXPECT_EQ(codec.GetCodecType(), c.format ? c.type : 0);
  }
  // Nothing stays open after the codecs went.
  ComponentDescription any{kImageCodecComponentType, 0, 0, 0, 0};
  // Zero fields in a component description match anything, so this walk visits the planar
  // converters as well as the DV codecs.
  for (Component c = FindNextComponent(nullptr, &any); c; c = FindNextComponent(c, &any))
    EXPECT_EQ(toolbox::ComponentRegistry::Instance().OpenInstanceCount(c), 0);
}

TEST_F(CodecSetUp, OpeningTwiceFailsAndKeepsTheOpenCodec) {
  NLNoxDVCodec codec;
  codec.Open(kDVCPALCodecType);
  EXPECT_EQ(ErrorOf([&] { codec.Open(kDVCNTSCCodecType); }), kComponentAlreadyOpen);
  EXPECT_TRUE(codec.IsOpen());
  EXPECT_EQ(codec.GetPlanarFormat(), kN420PixelFormat);
  uint8_t frame[1];
  // The call shows that the refused open left the first codec working, not merely marked as open.
  // The frame has one byte because the fake looks at no frame data.
  codec.Decompress(DecompressRecord(frame));
  EXPECT_EQ(log().Count(kDVDecompressSelect), 1);
}

// A part that is missing fails the open and leaves nothing open.
TEST_F(CodecSetUp, AMissingPartClosesTheOthers) {
  toolbox::ComponentRegistry& registry = toolbox::ComponentRegistry::Instance();
  // The fixture has already registered every part, so the registry is emptied again and just the
  // DV codec put back.
  registry.Reset();
  toolbox::ComponentResource r;
  r.type = kImageCodecComponentType;
  r.subtype = kDVCNTSCCodecType;
  r.manufacturer = kNoxsManufacturer;
  Component dv = registry.Register(r, dvfake::Entry);  // no 'N411' converter
  NLNoxDVCodec codec;
  EXPECT_EQ(ErrorOf([&] { codec.Open(kDVCNTSCCodecType); }), kNoSuchComponent);
  EXPECT_FALSE(codec.IsOpen());
  // The instance count is asked of the registry because the codec's own IsOpen could not reveal a
  // part that was opened and then left behind.
  EXPECT_EQ(registry.OpenInstanceCount(dv), 0);
}

// Each step is a call; after it, the set-up and run selectors sent so far.
TEST_F(CodecSetUp, SetUpIsSentOnlyWhenNeeded) {
  NLNoxDVCodec codec;
  codec.Open(kDVCNTSCCodecType);
  uint8_t a[1], b[1];
  DVDecompressParams moved = DecompressRecord(a);
  moved.bounds.right = 360;
  DVPlanarConvertParams other = ConvertRecord();
  // Only the block's address differs from ConvertRecord. Unlike the frame pointer of a decompress
  // record, it counts as a change, so the last step raises the set-ups from 2 to 3.
  other.yPlane = reinterpret_cast<uint8_t*>(0x3000);
  // The counts are running totals for the selector named in the row, so the rows depend on their
  // order. Decompress and compress displace each other's set-up: the third and fifth steps send
  // the same record, yet the compress between them takes the decompress set-ups from 2 to 3. The
  // two planar directions displace each other in the same way.
  struct Step {
    const char* what;
    std::function<void()> call;
    int16_t setUp, run;
    int setUps, runs;
  } steps[] = {
      {"first decompress", [&] { codec.Decompress(DecompressRecord(a)); }, kDVDecompressSetUpSelect,
       kDVDecompressSelect, 1, 1},
      {"same record, another frame (not compared)", [&] { codec.Decompress(DecompressRecord(b)); },
       kDVDecompressSetUpSelect, kDVDecompressSelect, 1, 2},
      {"another picture size", [&] { codec.Decompress(moved); }, kDVDecompressSetUpSelect,
       kDVDecompressSelect, 2, 3},
      {"compress after decompress", [&] { codec.CompressFrame(CompressRecord()); },
       kDVCompressSetUpSelect, kDVCompressSelect, 1, 1},
      {"decompress after compress", [&] { codec.Decompress(moved); }, kDVDecompressSetUpSelect,
       kDVDecompressSelect, 3, 4},
      {"compress again", [&] { codec.CompressFrame(CompressRecord()); }, kDVCompressSetUpSelect,
       kDVCompressSelect, 2, 2},
      {"compress, same record", [&] { codec.CompressFrame(CompressRecord()); },
       kDVCompressSetUpSelect, kDVCompressSelect, 2, 3},
      {"planar to 32-bit", [&] { codec.PlanarToRGB(ConvertRecord()); }, kDVConvertSetUpToRGBSelect,
       kDVConvertToRGBSelect, 1, 1},
      {"planar to 32-bit, same", [&] { codec.PlanarToRGB(ConvertRecord()); },
       kDVConvertSetUpToRGBSelect, kDVConvertToRGBSelect, 1, 2},
      {"32-bit to planar", [&] { codec.RGBToPlanar(ConvertRecord()); },
       kDVConvertSetUpFromRGBSelect, kDVConvertFromRGBSelect, 1, 1},
      {"planar to 32-bit after the other way", [&] { codec.PlanarToRGB(ConvertRecord()); },
       kDVConvertSetUpToRGBSelect, kDVConvertToRGBSelect, 2, 3},
      {"32-bit to planar after the other way", [&] { codec.RGBToPlanar(ConvertRecord()); },
       kDVConvertSetUpFromRGBSelect, kDVConvertFromRGBSelect, 2, 2},
      {"32-bit to planar, another block", [&] { codec.RGBToPlanar(other); },
       kDVConvertSetUpFromRGBSelect, kDVConvertFromRGBSelect, 3, 3},
  };
  for (const Step& s : steps) {
    s.call();
    EXPECT_EQ(log().Count(s.setUp), s.setUps) << s.what;
    EXPECT_EQ(log().Count(s.run), s.runs) << s.what;
  }
  // Reopening forgets every set-up.
  codec.Close();
  // The log belongs to the fake and outlives the close, so the decompress set-ups go on from 3 to
  // 4.
  codec.Open(kDVCNTSCCodecType);
  codec.Decompress(moved);
  EXPECT_EQ(log().Count(kDVDecompressSetUpSelect), 4);
}

// A set-up the component refuses is thrown with its code, nothing runs, and
// the same record sets up again on the next call.
TEST_F(CodecSetUp, AFailedSetUpIsSentAgain) {
  uint8_t frame[1];
  struct Direction {
    const char* what;
    int16_t setUp, run;
    std::function<void(NLNoxDVCodec&)> call;
  } directions[] = {
      {"decompress", kDVDecompressSetUpSelect, kDVDecompressSelect,
       [&](NLNoxDVCodec& c) { c.Decompress(DecompressRecord(frame)); }},
      {"compress", kDVCompressSetUpSelect, kDVCompressSelect,
       [](NLNoxDVCodec& c) { c.CompressFrame(CompressRecord()); }},
      {"planar to 32-bit", kDVConvertSetUpToRGBSelect, kDVConvertToRGBSelect,
       [](NLNoxDVCodec& c) { c.PlanarToRGB(ConvertRecord()); }},
      {"32-bit to planar", kDVConvertSetUpFromRGBSelect, kDVConvertFromRGBSelect,
       [](NLNoxDVCodec& c) { c.RGBToPlanar(ConvertRecord()); }},
  };
  for (const Direction& d : directions) {
    SCOPED_TRACE(d.what);
    // The four directions share one log, so the calls of the previous one are dropped before
    // counting from zero again.
    log().calls.clear();
    NLNoxDVCodec codec;
    codec.Open(kDVCNTSCCodecType);
    // One failure is armed, so the next set-up fails and the one after it succeeds.
    log().failures[d.setUp] = 1;
    EXPECT_EQ(ErrorOf([&] { d.call(codec); }), log().failure);
    EXPECT_EQ(log().Count(d.run), 0);
    d.call(codec);
    d.call(codec);
    // The fake records a call before it decides whether to fail it. The two set-ups are therefore
    // the refused one and its repeat; the third call found a good set-up and went straight to the
    // run, which leaves two runs.
    EXPECT_EQ(log().Count(d.setUp), 2);
    EXPECT_EQ(log().Count(d.run), 2);
    // A failing run is thrown too; the set-up stays good.
    log().failures[d.run] = 1;
    EXPECT_EQ(ErrorOf([&] { d.call(codec); }), log().failure);
    d.call(codec);
    // The failed run was sent without a new set-up and so was the call after it, so the total is
    // still 2. A codec that dropped its set-up on a failed run would reach 3.
    EXPECT_EQ(log().Count(d.setUp), 2);
  }
}

TEST_F(CodecSetUp, PlanarSizesAreAskedOnce) {
  NLNoxDVCodec codec;
  int32_t size = -1, offset = -1;
  // Here the error is the return value, whereas the decompress, compress and convert calls throw
  // the same code on a codec that is not open.
  EXPECT_EQ(codec.DecodeToPlanar(720, 480, 720, 480, &size, &offset), invalidComponentID);
  codec.Open(kDVCNTSCCodecType);
  ASSERT_EQ(codec.DecodeToPlanar(720, 480, 720, 480, &size, &offset), noErr);
  // These are the fake's made-up sizes, twice the pixel count and the pixel count itself, 691200
  // and 345600. Real planar blocks are checked further down.
  EXPECT_EQ(size, 720 * 480 * 2);
  EXPECT_EQ(offset, 720 * 480);
  // Both results are spoiled first, so the second answer has to be written again from what the
  // codec remembers and cannot be left over from the first call.
  size = offset = -1;
  ASSERT_EQ(codec.DecodeToPlanar(720, 480, 720, 480, &size, &offset), noErr);
  EXPECT_EQ(size, 720 * 480 * 2);
  EXPECT_EQ(offset, 720 * 480);
  EXPECT_EQ(log().Count(kDVPlanarSizeSelect), 1);
  ASSERT_TRUE(codec.ConvertFrame(720, 240, 360, 240, &size, &offset));
  // The fake multiplies the width and height it is handed, so 172800 shows that the last two
  // arguments, 360 and 240, are the ones that reach it.
  EXPECT_EQ(size, 360 * 240 * 2);
  EXPECT_EQ(log().Count(kDVPlanarSizeSelect), 2);
  // A failure is answered, not kept: the same question is asked again.
  log().failures[kDVPlanarSizeSelect] = 1;
  // This question was answered earlier, but the 360 by 240 one has since taken its place, so it
  // goes to the component again and meets the armed failure. One answer is remembered at a time.
  EXPECT_EQ(codec.DecodeToPlanar(720, 480, 720, 480, &size, &offset), log().failure);
  EXPECT_TRUE(codec.ConvertFrame(720, 480, 720, 480, &size, &offset));
  EXPECT_EQ(size, 720 * 480 * 2);
  // The four requests are the first question, the smaller picture, the failed one and its repeat.
  // The second DecodeToPlanar on the open codec added none.
  EXPECT_EQ(log().Count(kDVPlanarSizeSelect), 4);
}

TEST_F(CodecSetUp, AClosedCodecDoesNothing) {
  NLNoxDVCodec codec;
  codec.Open(kDVCPALCodecType);
  codec.Close();
  // What opening and closing may have sent is cleared, so the log must stay empty from here on.
  log().calls.clear();
  uint8_t frame[1];
  const std::function<void()> calls[] = {
      [&] { codec.Decompress(DecompressRecord(frame)); },
      [&] { codec.CompressFrame(CompressRecord()); },
      [&] { codec.PlanarToRGB(ConvertRecord()); },
      [&] { codec.RGBToPlanar(ConvertRecord()); },
      [&] {
        // This decoder was never opened, while the codec above was opened and closed again; both
        // states must give the same error.
        NLNoxDVDecoder decoder;
        decoder.Decompress(DecompressRecord(frame));
      },
  };
  for (const auto& call : calls) EXPECT_EQ(ErrorOf(call), invalidComponentID);
  EXPECT_TRUE(log().calls.empty());
  EXPECT_EQ(codec.GetPlanarFormat(), 0u);
}

// ---------------------------------------------------------------- settings

// The decompressor's settings word: the monitor bits are rewritten, the
// others kept.
TEST_F(CodecSetUp, ConfiguringRewritesOnlyTheMonitorBits) {
  struct Case {
    int32_t level;
    int16_t fields;
    bool a, b, c;
    uint32_t word;
  } cases[] = {
      {2, 2, true, true, false, 0xC00002B7},
      {0, 1, false, true, false, 0xC0000087},
      {1, 1, false, false, true, 0xC000208B},
      {0x12, 1, false, false, false, 0xC0000093},  // the level keeps to its four bits
  };
  for (const Case& c : cases) {
    // All fourteen low bits start set, so a monitor bit that should be cleared cannot pass
    // unnoticed. In the third row the two top bits and the lowest two survive, 0x80 is set, level
    // 1 gives 0x08 and the last flag 0x2000, which together make 0xC000208B.
    log().settings[2] = 0xC0003FFF;
    EXPECT_TRUE(ConfigureDVDecompressor(c.level, c.fields, c.a, c.b, c.c));
    EXPECT_EQ(log().settings[2], c.word) << std::hex << c.word;
    // The whole block of four words is read, changed and written back, so a word that is not
    // concerned must return as it was.
    EXPECT_EQ(log().settings[0], 1u);
  }
}

// A decompressor that is there but cannot be opened is a failure, not a
// success with nothing done; one that is not there at all is answered false.
TEST_F(CodecSetUp, ConfiguringAComponentThatCannotOpenFails) {
  log().settings[2] = 0x5;
  log().openAnswer = memFullErr;
  EXPECT_EQ(ErrorOf([] { ConfigureDVDecompressor(2, 2, true, true, true); }), kComponentCannotOpen);
  EXPECT_EQ(log().settings[2], 0x5u);
  // Opening works again, and the failure now comes while the settings are read. The instance is
  // open by then, which is why the count below must show that it was closed before the error got
  // out.
  log().openAnswer = noErr;
  log().failures[kImageCodecGetSettingsSelect] = 1;
  EXPECT_EQ(ErrorOf([] { ConfigureDVDecompressor(2, 2, true, true, true); }), log().failure);
  EXPECT_EQ(log().settings[2], 0x5u);
  ComponentDescription dv{kImageCodecComponentType, kDVCNTSCCodecType, kNoxsManufacturer, 0, 0};
  EXPECT_EQ(
      toolbox::ComponentRegistry::Instance().OpenInstanceCount(FindNextComponent(nullptr, &dv)), 0);
  toolbox::ComponentRegistry::Instance().Reset();
  // It starts as true so that the false below can only come from the call.
  bool configured = true;
  EXPECT_EQ(ErrorOf([&] { configured = ConfigureDVDecompressor(2, 2, true, true, true); }), 0);
  EXPECT_FALSE(configured);
}

TEST_F(CodecSetUp, MonitorModesFollowThePlaybackPreferences) {
  CPSPreferences prefs;
  prefs.SetPlaybackA(2);  // full quality
  prefs.SetPlaybackC(1);  // mode 2
  prefs.SetPlaybackD(0);  // mode 3
  prefs.SetPlaybackB(2);  // fields at full quality
  prefs.SetPlaybackFlag(1);
  prefs.SetLiveOutput1(1);
  CPSPreferences* saved = gPreferences;
  // The preferences are a local object, so the global pointer must be put back before the test
  // returns. The checks in the loop are EXPECTs, which do not leave early and skip that.
  gPreferences = &prefs;
  struct Case {
    int32_t mode;
    uint32_t word;
  } cases[] = {
      {0, 0x22B4}, {1, 0x22B4}, {2, 0x20AC}, {3, 0x20A4}, {4, 0x2084}, {7, 0x20BC},
  };
  for (const Case& c : cases) {
    // Bits outside the monitor group are kept, so the word is cleared for each mode to stop an
    // earlier result from showing through. The chosen quality is visible in 0x18: mode 0 takes 2
    // and gives 0x10, mode 2 takes 1 and gives 0x08, mode 3 takes 0 and gives neither.
    log().settings[2] = 0;
    SetDVDecompressMode(c.mode);
    EXPECT_EQ(log().settings[2], c.word) << "mode " << c.mode;
  }
  gPreferences = saved;
}

// ---------------------------------------------------------------- real frames
// (the DV components over FFmpeg, with DV that ffmpeg made)

std::vector<uint8_t> ReadAll(const std::string& path) {
  return testsupport::ReadFileBytes(path);
}

class DVCodecFrames : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The clips are made once for the whole suite and only read afterwards. If ffmpeg produces
    // nothing, the vector stays empty and SetUp stops each test with a message before Frame can
    // slice past the end.
    folder_ = new testsupport::TempFolder("dvcodec");
    for (bool pal : {false, true}) {
      const std::string path = *folder_ / (pal ? "pal.dv" : "ntsc.dv");
      if (testsupport::MakeMedia(
              path, testsupport::DVMovie(pal ? testsupport::kPAL : testsupport::kNTSC).Frames(2).Format("dv")))
        (pal ? pal_ : ntsc_) = ReadAll(path);
    }
  }
  static void TearDownTestSuite() {
    delete folder_;
    folder_ = nullptr;
  }
  void SetUp() override {
    ASSERT_EQ(ntsc_.size(), 2 * size_t(kDVNTSCFrameSize)) << "ffmpeg made no NTSC DV";
    ASSERT_EQ(pal_.size(), 2 * size_t(kDVPALFrameSize)) << "ffmpeg made no PAL DV";
    toolbox::ComponentRegistry::Instance().Reset();
    // Settings and live output are kept outside any one instance, so they are reset along with the
    // registry, before the components are registered.
    movie::ResetDVCodecState();
    movie::RegisterDVCodecComponents();
  }
  void TearDown() override {
    toolbox::ComponentRegistry::Instance().Reset();
    movie::ResetDVCodecState();
  }
  // Copies one frame out of the raw stream, where frames of a fixed size follow each other without
  // headers. PAL frame 1 is bytes 144000 up to 288000; with two frames per clip, index must be 0
  // or 1.
  static std::vector<uint8_t> Frame(bool pal, int index) {
    const std::vector<uint8_t>& all = pal ? pal_ : ntsc_;
    const size_t size = pal ? kDVPALFrameSize : kDVNTSCFrameSize;
    return std::vector<uint8_t>(all.begin() + index * size, all.begin() + (index + 1) * size);
  }

  static testsupport::TempFolder* folder_;
  static std::vector<uint8_t> ntsc_, pal_;
};
testsupport::TempFolder* DVCodecFrames::folder_ = nullptr;
std::vector<uint8_t> DVCodecFrames::ntsc_, DVCodecFrames::pal_;

// Frames drawn into 32-bit pixels are the library's decode, byte for byte,
// whatever DV type the decoder was opened for: the frame's size tells its
// standard (a PAL clip in an NTSC project).
TEST_F(DVCodecFrames, DecodeLikeTheLibrary) {
  struct Case {
    OSType openedFor;
    bool pal;
    int16_t width, height;
  } cases[] = {
      {kDVCNTSCCodecType, false, 720, 480},     {kDVCPALCodecType, true, 720, 576},
      {kDVCWideNTSCCodecType, false, 720, 480}, {kDVCNTSCCodecType, true, 720, 576},
      {kDVCPALCodecType, true, 360, 288},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.openedFor << std::dec << " pal " << c.pal
                                    << " " << c.width << "x" << c.height);
    NLNoxDVDecoder decoder;
    decoder.Open(c.openedFor);
    // Rows wider than the picture: the decoder keeps to the row bytes.
    const int32_t rowBytes = c.width * 4 + 64;
    // The filler makes stray writes visible. At 720 pixels a row is 2944 bytes, of which 2880 are
    // picture, and the first byte after the picture must still be 0xEE.
    std::vector<uint8_t> pixels(size_t(rowBytes) * c.height, 0xEE);
    for (int i = 0; i < 2; ++i) {
      const std::vector<uint8_t> frame = Frame(c.pal, i);
      decoder.DecodeFrameToBGRA(frame.data(), frame.size(), pixels.data(), rowBytes, c.width,
                                c.height);
      // DV frames do not depend on one another, so a single frame can be given to the library on
      // its own as the reference.
      const std::vector<uint8_t> ref =
          codectest::DecodeWithLibrary(AV_CODEC_ID_DVVIDEO, frame, c.width, c.height);
      ASSERT_EQ(ref.size(), size_t(c.width) * c.height * 4);
      size_t differ = 0;
      for (int y = 0; y < c.height; ++y) {
        // Rows are compared one by one because the reference has no padding: row y starts at y *
        // 2944 in the decoder's buffer but at y * 2880 in the reference.
        differ += std::memcmp(pixels.data() + size_t(y) * rowBytes,
                              ref.data() + size_t(y) * c.width * 4, size_t(c.width) * 4) != 0;
        EXPECT_EQ(pixels[size_t(y) * rowBytes + c.width * 4], 0xEE);
      }
      EXPECT_EQ(differ, 0u) << "frame " << i;
    }
  }
}

TEST_F(DVCodecFrames, FramesOfAnotherSizeAreRefused) {
  NLNoxDVDecoder decoder;
  decoder.Open(kDVCNTSCCodecType);
  std::vector<uint8_t> frame = Frame(false, 0);
  std::vector<uint8_t> pixels(720 * 480 * 4);
  // The sizes lie right beside the two accepted ones, 120000 and 144000. The last claims more
  // bytes than the buffer holds, so the refusal has to come before the frame is read.
  for (size_t size : {size_t(0), size_t(119999), size_t(120001), size_t(144000) - 1}) {
    EXPECT_EQ(ErrorOf([&] {
                decoder.DecodeFrameToBGRA(frame.data(), size, pixels.data(), 2880, 720, 480);
              }),
              paramErr)
        << size;
  }
  EXPECT_EQ(
      ErrorOf([&] { decoder.DecodeFrameToBGRA(nullptr, 120000, pixels.data(), 2880, 720, 480); }),
      paramErr);
}

// A frame decoded into the planar block, converted to 32 bits and back, and
// a picture compressed into a DV frame that the library decodes.
TEST_F(DVCodecFrames, PlanarBlocksAndCompressionRoundTrip) {
  for (bool pal : {false, true}) {
    SCOPED_TRACE(pal ? "PAL" : "NTSC");
    const int16_t h = pal ? 576 : 480;
    NLNoxDVCodec codec;
    codec.Open(pal ? kDVCPALCodecType : kDVCNTSCCodecType);
    int32_t size = 0, offset = 0;
    // The size comes from the component and the layout from a separate computation; they must
    // agree, because the plane pointers below are built from both.
    ASSERT_EQ(codec.DecodeToPlanar(720, h, 720, h, &size, &offset), noErr);
    movie::PlanarLayout l;
    ASSERT_TRUE(movie::ComputePlanarLayout(codec.GetPlanarFormat(), 720, h, &l));
    ASSERT_EQ(size, l.totalSize);
    ASSERT_EQ(offset, l.yPlaneSize);
    std::vector<uint8_t> block(static_cast<size_t>(size));
    DVPicture planar;
    planar.pixelFormat = codec.GetPlanarFormat();
    planar.yPlane = block.data();
    planar.uPlane = block.data() + offset;
    planar.vPlane = block.data() + offset + l.chromaPlaneSize;
    const std::vector<uint8_t> frame = Frame(pal, 1);
    codec.DecodeFrame(frame.data(), frame.size(), planar, 720, h);

    std::vector<uint8_t> rgb(size_t(720) * h * 4);
    DVPlanarConvertParams convert;
    convert.width = 720;
    convert.height = h;
    convert.pixels = rgb.data();
    convert.rowBytes = 720 * 4;
    // The conversion record names just the start of the block, so the converter must find the
    // chroma planes by the same layout that the decode used. Swapping this one pointer later
    // redirects the whole block.
    convert.yPlane = block.data();
    convert.planarSize = size;
    codec.PlanarToRGB(convert);
    const std::vector<uint8_t> ref =
        codectest::DecodeWithLibrary(AV_CODEC_ID_DVVIDEO, frame, 720, h);
    // Going through the planar block rounds differently from the library's direct path, so
    // closeness is asked for here and not equal bytes.
    EXPECT_GE(codectest::Psnr(rgb, ref), 40);
    std::vector<uint8_t> again(block.size());
    convert.yPlane = again.data();
    codec.RGBToPlanar(convert);
    // Back to planar: close on average (colours the 32-bit picture clips
    // and chroma resampled twice keep it from being exact).
    for (int plane = 0; plane < 2; ++plane) {
      // The first pass covers luma, up to the offset, and the second takes both chroma planes
      // together as one range.
      const size_t from = plane == 0 ? 0 : size_t(offset);
      const size_t to = plane == 0 ? size_t(offset) : block.size();
      double diff = 0;
      for (size_t i = from; i < to; ++i) diff += std::abs(int(block[i]) - int(again[i]));
      EXPECT_LT(diff / double(to - from), 1.5) << (plane == 0 ? "luma" : "chroma");
    }

    std::vector<uint8_t> dv(pal ? kDVPALFrameSize : kDVNTSCFrameSize);
    DVCompressParams compress;
    compress.bounds = Rect{0, 0, h, 720};
    // The standard has to be flagged for compression, since there is no finished frame yet whose
    // size could tell it.
    compress.flags = pal ? kDVFlagPAL : 0;
    compress.picture.pixelFormat = k32BGRAPixelFormat;
    compress.picture.pixels = rgb.data();
    compress.picture.rowBytes = 720 * 4;
    compress.dvFrame = dv.data();
    codec.CompressFrame(compress);
    // The result is measured against the picture that was compressed, not the original frame. The
    // limit is lower than before because DV compression itself loses detail.
    EXPECT_GE(codectest::Psnr(codectest::DecodeWithLibrary(AV_CODEC_ID_DVVIDEO, dv, 720, h), rgb),
              30);
  }
}

// Live output on and off through the glue: while it is on, every frame
// record the codecs are given goes out, and every frame the decoder draws
// while the user's DV output option is set (SetDVOutputOption changes that
// bit of the settings and no other).
TEST_F(DVCodecFrames, OutputGlueReachesThePort) {
  struct Port : movie::DVOutputPort {
    int starts = 0, stops = 0;
    std::vector<size_t> presented;
    OSErr Start() override { return ++starts, noErr; }
    OSErr Stop() override { return ++stops, noErr; }
    OSErr Present(const uint8_t*, size_t size) override {
      presented.push_back(size);
      return noErr;
    }
  } port;
  movie::SetDVOutputPort(&port);
  // This instance switches the output, while the drawing is done by the decoder's own. That the
  // decoder's frames still reach the port shows that the output state is shared between instances.
  ComponentInstance output = OpenDefaultComponent(kImageCodecComponentType, kDVCPALCodecType);
  ASSERT_NE(output, nullptr);
  NLNoxDVDecoder decoder;
  decoder.Open(kDVCPALCodecType);
  const std::vector<uint8_t> frame = Frame(true, 0);
  std::vector<uint8_t> pixels(size_t(720) * 576 * 4);
  decoder.DecodeFrameToBGRA(frame.data(), frame.size(), pixels.data(), 720 * 4, 720, 576);
  EXPECT_TRUE(port.presented.empty());

  ASSERT_EQ(DVOutputStart(output), noErr);
  ASSERT_TRUE(SetDVOutputOption(false));
  decoder.DecodeFrameToBGRA(frame.data(), frame.size(), pixels.data(), 720 * 4, 720, 576);
  EXPECT_TRUE(port.presented.empty()) << "the option is off";
  uint32_t before[4], after[4];
  // The settings are taken while the option is off, so the comparison below shows exactly the one
  // bit being added.
  movie::GetDVCodecSettings(before);
  ASSERT_TRUE(SetDVOutputOption(true));
  movie::GetDVCodecSettings(after);
  EXPECT_EQ(after[2], before[2] | kDVDecodeOutputOption);
  EXPECT_TRUE(std::equal(before, before + 2, after) && before[3] == after[3]);
  decoder.DecodeFrameToBGRA(frame.data(), frame.size(), pixels.data(), 720 * 4, 720, 576);
  DVFrameConvertRecord record;
  record.width = 720;
  record.height = 576;
  record.flags = kDVFlagPAL;
  record.dvFrame = frame.data();
  record.dvFrameSize = int32_t(frame.size());
  ASSERT_EQ(DVConvertSetUpToRGB(output, &record), noErr);
  ASSERT_EQ(DVConvertToRGB(output, &record), noErr);
  ASSERT_EQ(DVOutputStop(output), noErr);
  decoder.DecodeFrameToBGRA(frame.data(), frame.size(), pixels.data(), 720 * 4, 720, 576);
  EXPECT_EQ(port.starts, 1);
  EXPECT_EQ(port.stops, 1);
  // Of the decoder's four draws, the first came before the start, the second with the option off
  // and the last after the stop, so just the third went out. The other entry is the record's
  // conversion; its set-up sent nothing.
  EXPECT_EQ(port.presented, (std::vector<size_t>{144000, 144000}));
  // Stopping the output does not clear the option, so it is switched off separately.
  ASSERT_TRUE(SetDVOutputOption(false));
  EXPECT_FALSE(movie::DVOutputOptionIsOn());
  CloseComponent(output);
  movie::SetDVOutputPort(nullptr);
}

// The engine's one codec is made on first use with its colour converter.
TEST(EngineDVCodec, MadeOnceAndDisposed) {
  // An earlier test in the same process may have made the codec, so the start state is forced.
  // Disposing is also allowed when there is none.
  DisposeEngineDVCodec();
  EXPECT_EQ(CurrentEngineDVCodec(), nullptr);
  EXPECT_EQ(CurrentColorConverter(), nullptr);
  NLNoxDVCodec& codec = EngineDVCodec();
  EXPECT_EQ(&EngineDVCodec(), &codec);
  EXPECT_EQ(CurrentEngineDVCodec(), &codec);
  // Nobody asked for the converter; making the codec brought it along, and one dispose call
  // removes both.
  EXPECT_NE(CurrentColorConverter(), nullptr);
  // First use makes the codec but does not open it, so a caller still has to choose a DV type.
  EXPECT_FALSE(codec.IsOpen());
  DisposeEngineDVCodec();
  EXPECT_EQ(CurrentEngineDVCodec(), nullptr);
  EXPECT_EQ(CurrentColorConverter(), nullptr);
}

}  // namespace
