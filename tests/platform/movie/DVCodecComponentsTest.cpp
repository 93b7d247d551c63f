/*
 * Exercises the DV codec and planar converter components through the component calls a client
 * would use: find by subtype, open, then send a selector with the address of a parameter record.
 * Frames and pictures are compared with what libavcodec and libswscale give directly. Codec
 * settings and the output port are shared by the process, not kept per instance, so the fixture
 * resets that state around each test. Set-up selectors check a record before the matching work
 * selector is sent, though the work selector is also tried alone.
 */
#include "movie/DVCodecComponents.h"

#include <gtest/gtest.h>

#include <vector>

#include "CodecTestSupport.h"
#include "movie/CodecPicture.h"
#include "toolbox/ComponentRegistry.h"

namespace {

// Remembers the instances it opens so that TearDown can close them while their components are
// still registered; a test must therefore not close one itself.
class DVComponents : public ::testing::Test {
 protected:
  void SetUp() override {
    toolbox::ComponentRegistry::Instance().Reset();
    movie::ResetDVCodecState();
    movie::RegisterDVCodecComponents();
  }
  void TearDown() override {
    for (ComponentInstance ci : open_) CloseComponent(ci);
    toolbox::ComponentRegistry::Instance().Reset();
    movie::ResetDVCodecState();
  }
  // Uses EXPECT because a function that returns a value cannot use ASSERT. On failure the test
  // goes on and the caller gets null.
  ComponentInstance Open(OSType subtype) {
    ComponentDescription d{kImageCodecComponentType, subtype, kNoxsManufacturer, 0, 0};
    Component c = FindNextComponent(nullptr, &d);
    EXPECT_NE(c, nullptr);
    ComponentInstance ci = c ? OpenComponent(c) : nullptr;
    EXPECT_NE(ci, nullptr);
    if (ci) open_.push_back(ci);
    return ci;
  }
  // The component receives the record's address as its single parameter and may write results into
  // the record, despite the const here. The planar size test reads its answers back that way.
  static ComponentResult Send(ComponentInstance ci, int16_t selector, const void* record) {
    return CallComponent(ci, selector, {reinterpret_cast<intptr_t>(record)});
  }
  std::vector<ComponentInstance> open_;
};

TEST_F(DVComponents, RegisteredAndAnsweringTheirSelectors) {
  ComponentDescription any{kImageCodecComponentType, 0, kNoxsManufacturer, 0, 0};
  // Subtype 0 matches any subtype. The six are the four DV codecs and two planar formats that the
  // cases below open.
  EXPECT_EQ(CountComponents(&any), 6);
  struct Case {
    OSType subtype;
    int16_t selector;
    bool answers;
  } cases[] = {
      {kDVCNTSCCodecType, kDVDecompressSelect, true},
      {kDVCPALCodecType, kDVCompressSelect, true},
      {kDVCWidePALCodecType, kDVPlanarSizeSelect, true},
      {kDVCWideNTSCCodecType, kDVOutputOnSelect, true},
      {kDVCNTSCCodecType, kDVConvertToRGBSelect, true},
      {kDVCNTSCCodecType, kDVConvertFromRGBSelect, false},
      {kN411PixelFormat, kDVConvertFromRGBSelect, true},
      {kN420PixelFormat, kDVConvertToRGBSelect, true},
      {kN420PixelFormat, kDVDecompressSelect, false},
      {kN411PixelFormat, 0x7777, false},
  };
  for (const Case& c : cases) {
    ComponentInstance ci = Open(c.subtype);
    EXPECT_EQ(ComponentFunctionImplemented(ci, c.selector) > 0, c.answers)
        << std::hex << c.selector;
    // Asking whether a selector is implemented and calling it must agree, or a client that probes
    // first would be misled.
    if (!c.answers) {
      EXPECT_EQ(CallComponent(ci, c.selector, {0}), badComponentSelector);
    }
  }
}

// The settings are one block for the process: what one instance writes,
// the next one reads; the decompressor follows its word 2.
TEST_F(DVComponents, SettingsAreSharedAndSetTheDecodeSize) {
  ComponentInstance a = Open(kDVCNTSCCodecType);
  // The get call resizes the empty handle to hold the block: four 32-bit words, 16 bytes.
  Handle h = NewHandle(0);
  ASSERT_EQ(CallComponent(a, kImageCodecGetSettingsSelect, {reinterpret_cast<intptr_t>(h)}), noErr);
  ASSERT_EQ(GetHandleSize(h), 16);
  // The quality level sits in word 2 from bit 3 up, so 5 << 3 is level 5. With both fields at that
  // level no reduction is allowed; one field allows 1 step, and level 0 allows 2.
  struct Case {
    uint32_t word2;
    int maxLowres;
  } cases[] = {
      {0, 0},                                                    // never configured
      {kDVDecodeConfigured | kDVDecodeTwoFields | (5 << 3), 0},  // full quality, both fields
      {kDVDecodeConfigured | (5 << 3) | kDVDecodeFlagB, 1},      // one field
      {kDVDecodeConfigured | kDVDecodeFlagB, 2},                 // level 0
  };
  for (const Case& c : cases) {
    // Changes word 2 alone and sends the other three words back as they were read.
    reinterpret_cast<uint32_t*>(*h)[2] = c.word2;
    ASSERT_EQ(CallComponent(a, kImageCodecSetSettingsSelect, {reinterpret_cast<intptr_t>(h)}),
              noErr);
    // The reader is a new instance of another codec, so the value can only come from state shared
    // between components.
    ComponentInstance b = Open(kDVCPALCodecType);
    Handle got = NewHandle(0);
    ASSERT_EQ(CallComponent(b, kImageCodecGetSettingsSelect, {reinterpret_cast<intptr_t>(got)}),
              noErr);
    EXPECT_EQ(reinterpret_cast<uint32_t*>(*got)[2], c.word2);
    EXPECT_EQ(movie::DVDecodeMaxLowres(), c.maxLowres);
    DisposeHandle(got);
  }
  // Eight bytes hold just words 0 and 1, so the block lacks the word that sets the decode size.
  SetHandleSize(h, 8);
  EXPECT_EQ(CallComponent(a, kImageCodecSetSettingsSelect, {reinterpret_cast<intptr_t>(h)}),
            paramErr);
  DisposeHandle(h);
}

// The offset is where chroma starts, which is the size of the luma plane. For 360 x 240 in 4:1:1,
// chroma rows are 360 / 4 = 90, padded to 92, so the size is 86400 + 2 * 92 * 240 = 130560 and the
// offset 86400. A planar format that does not suit the frame size gives codecSizeErr, while a
// format that is not planar gives paramErr.
TEST_F(DVComponents, PlanarBlockSizes) {
  ComponentInstance ci = Open(kDVCNTSCCodecType);
  struct Case {
    int16_t fw, fh, w, h;
    OSType format;
    OSErr err;
    int32_t size, offset;
  } cases[] = {
      {720, 480, 720, 480, kN411PixelFormat, noErr, 720 * 480 + 2 * 180 * 480, 720 * 480},
      {720, 576, 720, 576, kN420PixelFormat, noErr, 720 * 576 + 2 * 360 * 288, 720 * 576},
      {720, 240, 360, 240, kN411PixelFormat, noErr, 360 * 240 + 2 * 92 * 240, 360 * 240},
      {720, 576, 721, 576, kN420PixelFormat, noErr, 724 * 576 + 2 * 360 * 288, 724 * 576},
      {720, 480, 720, 480, kN420PixelFormat, codecSizeErr, 0, 0},
      {640, 480, 720, 480, kN411PixelFormat, codecSizeErr, 0, 0},
      {720, 480, 0, 480, kN411PixelFormat, codecSizeErr, 0, 0},
      {720, 480, 720, 480, k32BGRAPixelFormat, paramErr, 0, 0},
  };
  for (const Case& c : cases) {
    // Size and offset start at 99, so the zeros expected on failure show that the component clears
    // them.
    DVPlanarSizeParams p{c.fw, c.fh, c.w, c.h, 32, c.format, 99, 99};
    EXPECT_EQ(Send(ci, kDVPlanarSizeSelect, &p), c.err) << c.w << "x" << c.h;
    EXPECT_EQ(p.size, c.size);
    EXPECT_EQ(p.offset, c.offset);
  }
}

// Compress a picture to a DV frame, then decompress it into a 32-bit
// picture and into the planar block; the converter brings the planar one
// back to 32 bits.
TEST_F(DVComponents, CompressDecompressAndConvert) {
  for (bool pal : {false, true}) {
    SCOPED_TRACE(pal ? "PAL" : "NTSC");
    const int16_t h = pal ? 576 : 480;
    const OSType planarFormat = pal ? kN420PixelFormat : kN411PixelFormat;
    ComponentInstance codec = Open(pal ? kDVCPALCodecType : kDVCNTSCCodecType);
    ComponentInstance conv = Open(planarFormat);
    GWorldPtr src = codectest::MakePatternWorld(720, h);
    PixMapHandle spm = GetGWorldPixMap(src);
    // The length of a DV frame is fixed by the standard, so the buffer can be allocated before
    // compressing.
    std::vector<uint8_t> frame(pal ? 144000 : 120000);

    DVCompressParams cp;
    cp.bounds = Rect{0, 0, h, 720};
    cp.flags = pal ? kDVFlagPAL : 0;
    cp.picture.pixelFormat = k32BGRAPixelFormat;
    cp.picture.pixels = reinterpret_cast<uint8_t*>(GetPixBaseAddr(spm));
    cp.picture.rowBytes = GetPixRowBytes(spm);
    cp.dvFrame = frame.data();
    ASSERT_EQ(Send(codec, kDVCompressSetUpSelect, &cp), noErr);
    ASSERT_EQ(Send(codec, kDVCompressSelect, &cp), noErr);
    // A real DV frame of that standard: the library decodes it.
    std::vector<uint8_t> ref = codectest::DecodeWithLibrary(AV_CODEC_ID_DVVIDEO, frame, 720, h);
    ASSERT_FALSE(ref.empty());
    EXPECT_GE(codectest::Psnr(codectest::WorldPixels(src), ref), 30);

    std::vector<uint8_t> rgb(size_t(720) * h * 4);
    DVDecompressParams dp;
    dp.bounds = Rect{0, 0, h, 720};
    dp.picture.pixels = rgb.data();
    dp.picture.rowBytes = 720 * 4;
    dp.dvFrame = frame.data();
    dp.dvFrameSize = int32_t(frame.size());
    ASSERT_EQ(Send(codec, kDVDecompressSetUpSelect, &dp), noErr);
    ASSERT_EQ(Send(codec, kDVDecompressSelect, &dp), noErr);
    // Exact equality holds only while the component decodes at full size and converts to BGRA just
    // as the library helper does; another scaler setting would break it.
    EXPECT_EQ(rgb, ref);

    movie::PlanarLayout l;
    ASSERT_TRUE(movie::ComputePlanarLayout(planarFormat, 720, h, &l));
    std::vector<uint8_t> block(size_t(l.totalSize));
    DVDecompressParams pp = dp;
    // Clears the 32-bit pointer and row length copied from dp, so the planar planes are the only
    // destination.
    pp.picture = DVPicture{};
    pp.picture.pixelFormat = planarFormat;
    // The planes lie back to back in one block. For NTSC, Y takes 345600 bytes and U 86400, so V
    // starts at 432000 and the block ends at 518400.
    pp.picture.yPlane = block.data();
    pp.picture.uPlane = block.data() + l.yPlaneSize;
    pp.picture.vPlane = block.data() + l.yPlaneSize + l.chromaPlaneSize;
    ASSERT_EQ(Send(codec, kDVDecompressSelect, &pp), noErr);

    std::vector<uint8_t> back(rgb.size());
    DVPlanarConvertParams tp;
    tp.width = 720;
    tp.height = h;
    tp.pixels = back.data();
    tp.rowBytes = 720 * 4;
    // The converter gets only the start and length of the block and has to find the chroma planes
    // from the layout, so the decompressor must have used the same one.
    tp.yPlane = block.data();
    tp.planarSize = l.totalSize;
    ASSERT_EQ(Send(conv, kDVConvertSetUpToRGBSelect, &tp), noErr);
    ASSERT_EQ(Send(conv, kDVConvertToRGBSelect, &tp), noErr);
    EXPECT_GE(codectest::Psnr(back, ref), 40);
    // 32-bit to planar through the converter gives the same block.
    std::vector<uint8_t> block2(block.size());
    DVPlanarConvertParams fp = tp;
    // The source is the picture just converted from the planar block, so the second block differs
    // from the first by rounding in both directions. Under 1% of the bytes may be off by more than
    // 3, which for NTSC is fewer than 5184 of 518400.
    fp.pixels = back.data();
    fp.yPlane = block2.data();
    ASSERT_EQ(Send(conv, kDVConvertFromRGBSelect, &fp), noErr);
    int far = 0;
    for (size_t i = 0; i < block.size(); ++i) far += std::abs(int(block[i]) - int(block2[i])) > 3;
    EXPECT_LT(far, int(block.size() / 100));
    DisposeGWorld(src);
  }
}

// Each record is spoiled in one respect and repaired before the next check, so an error can be
// tied to its cause.
TEST_F(DVComponents, MalformedRecordsAreRefused) {
  ComponentInstance codec = Open(kDVCNTSCCodecType);
  ComponentInstance conv = Open(kN411PixelFormat);
  std::vector<uint8_t> pixels(64 * 48 * 4), block(64 * 48 * 2), frame(120000);
  DVDecompressParams dp;
  dp.bounds = Rect{0, 0, 48, 64};
  dp.picture.pixels = pixels.data();
  dp.picture.rowBytes = 64 * 4;
  dp.dvFrame = frame.data();
  dp.dvFrameSize = 1000;  // not a DV frame size
  EXPECT_EQ(Send(codec, kDVDecompressSelect, &dp), paramErr);
  dp.dvFrameSize = 120000;
  // A row of 64 pixels at 4 bytes needs 256 bytes.
  dp.picture.rowBytes = 100;  // rows shorter than the picture
  EXPECT_EQ(Send(codec, kDVDecompressSetUpSelect, &dp), paramErr);
  dp.picture.rowBytes = 64 * 4;
  dp.version = 0;
  EXPECT_EQ(Send(codec, kDVDecompressSetUpSelect, &dp), paramErr);
  EXPECT_EQ(Send(codec, kDVCompressSelect, nullptr), paramErr);

  DVPlanarConvertParams tp;
  tp.width = 64;
  tp.height = 48;
  tp.pixels = pixels.data();
  tp.rowBytes = 64 * 4;
  tp.yPlane = block.data();
  // In 4:1:1 this picture needs 64 * 48 + 2 * 16 * 48 = 4608 bytes. 3072 is refused, and the 6144
  // given next is accepted, so a larger block than needed is allowed.
  tp.planarSize = 64 * 48;  // smaller than the block the layout needs
  EXPECT_EQ(Send(conv, kDVConvertFromRGBSelect, &tp), paramErr);
  tp.planarSize = int32_t(block.size());
  EXPECT_EQ(Send(conv, kDVConvertFromRGBSelect, &tp), noErr);
}

// Counts starts and stops and notes the size of each frame presented. It keeps the frame's address
// and not its bytes, so a test can tell whether the caller's own buffer was passed on; the address
// is good only as long as that buffer.
class RecordingPort : public movie::DVOutputPort {
 public:
  OSErr Start() override {
    ++starts;
    return noErr;
  }
  OSErr Stop() override {
    ++stops;
    return noErr;
  }
  OSErr Present(const uint8_t* frame, size_t size) override {
    presented.push_back(size);
    last = frame;
    return noErr;
  }
  int starts = 0, stops = 0;
  std::vector<size_t> presented;
  const uint8_t* last = nullptr;
};

// Output on and off go to the port; the priming record is presented while
// output is on, a decompressed frame only while the user's DV output option
// is set in the settings as well.
TEST_F(DVComponents, OutputGoesThroughThePort) {
  ComponentInstance codec = Open(kDVCNTSCCodecType);
  GWorldPtr black = codectest::MakePatternWorld(720, 480);
  PixMapHandle pm = GetGWorldPixMap(black);
  std::vector<uint8_t> frame = codectest::EncodeDVWithLibrary(
      reinterpret_cast<uint8_t*>(GetPixBaseAddr(pm)), GetPixRowBytes(pm), false);
  DVFrameConvertRecord r;
  r.width = 720;
  r.height = 480;
  r.options = 0x2035;
  r.pictureWidth = 720;
  r.pictureHeight = 480;
  r.pixels = reinterpret_cast<uint8_t*>(GetPixBaseAddr(pm));
  r.rowBytes = GetPixRowBytes(pm);
  r.dvFrame = frame.data();
  r.dvFrameSize = 120000;
  r.options72 = 0x2000;

  // Without a port everything answers 0.
  EXPECT_EQ(CallComponent(codec, kDVOutputOnSelect, {0}), noErr);
  EXPECT_EQ(Send(codec, kDVConvertToRGBSelect, &r), noErr);

  RecordingPort port;
  movie::SetDVOutputPort(&port);
  EXPECT_EQ(CallComponent(codec, kDVOutputOnSelect, {0}), noErr);
  EXPECT_EQ(port.starts, 1);
  DVFrameConvertRecord bad = r;
  // The 120000 bytes of the record do not fit the PAL flag, whose frames have 144000, so set-up
  // must refuse it.
  bad.flags = kDVFlagPAL;  // a PAL record with an NTSC frame
  EXPECT_EQ(Send(codec, kDVConvertSetUpToRGBSelect, &bad), paramErr);
  EXPECT_EQ(Send(codec, kDVConvertSetUpToRGBSelect, &r), noErr);
  EXPECT_EQ(Send(codec, kDVConvertToRGBSelect, &r), noErr);
  // Two set-ups and one conversion were sent since the port was installed, and one frame arrived:
  // set-up presents nothing.
  ASSERT_EQ(port.presented.size(), 1u);
  EXPECT_EQ(port.presented[0], 120000u);
  EXPECT_EQ(port.last, frame.data());

  std::vector<uint8_t> rgb(180 * 120 * 4);
  DVDecompressParams dp;
  // The picture is a quarter of the frame's width and height, so this decompression also scales
  // down.
  dp.bounds = Rect{0, 0, 120, 180};
  dp.picture.pixels = rgb.data();
  dp.picture.rowBytes = 180 * 4;
  dp.dvFrame = frame.data();
  dp.dvFrameSize = 120000;
  EXPECT_FALSE(movie::DVOutputOptionIsOn());
  EXPECT_EQ(Send(codec, kDVDecompressSelect, &dp), noErr);
  EXPECT_EQ(port.presented.size(), 1u) << "the option is off";
  uint32_t words[4];
  // Reads the settings first so that adding the option keeps the other bits and words. No instance
  // is involved, yet the open codec follows the change on its next frame.
  movie::GetDVCodecSettings(words);
  words[2] |= kDVDecodeOutputOption;
  movie::SetDVCodecSettings(words);
  EXPECT_TRUE(movie::DVOutputOptionIsOn());
  EXPECT_EQ(Send(codec, kDVDecompressSelect, &dp), noErr);
  EXPECT_EQ(port.presented.size(), 2u);

  EXPECT_EQ(CallComponent(codec, kDVOutputOffSelect, {0}), noErr);
  EXPECT_EQ(port.stops, 1);
  // The option is still set, but output is off: the frame is decompressed without error and the
  // port sees nothing new.
  EXPECT_EQ(Send(codec, kDVDecompressSelect, &dp), noErr);
  EXPECT_EQ(port.presented.size(), 2u);
  DisposeGWorld(black);
}

}  // namespace
