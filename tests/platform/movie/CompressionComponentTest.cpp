/*
 * Drives the standard compression component through its settings, single-image and sequence calls.
 * A test stores a codec choice in the open instance with SCSetInfo, and the later compress calls
 * work from that stored choice instead of taking a codec as an argument. Sequences add state of
 * their own: frames are accepted only between begin and end. Pictures come from MakePatternWorld,
 * and results are judged by error codes, description fields and data sizes.
 */
#include "movie/CompressionComponent.h"

#include <gtest/gtest.h>

#include "CodecTestSupport.h"

namespace {

// Gives a test one open instance in a registry emptied beforehand, so no component left by another
// test can be picked as the default. The instance is closed before the registry is emptied again.
class StandardCompression : public ::testing::Test {
 protected:
  void SetUp() override {
    toolbox::ComponentRegistry::Instance().Reset();
    movie::RegisterStandardCompressionComponent();
    ci_ = OpenDefaultComponent(StandardCompressionType, StandardCompressionSubType);
    ASSERT_NE(ci_, nullptr);
  }
  void TearDown() override {
    CloseComponent(ci_);
    toolbox::ComponentRegistry::Instance().Reset();
  }
  // Replaces the whole spatial record, so depth and quality are reset along with the codec.
  void UseCodec(CodecType type, int16_t depth = 24) {
    SCSpatialSettings s{type, nullptr, depth, codecNormalQuality};
    ASSERT_EQ(SCSetInfo(ci_, scSpatialSettingsType, &s), noErr);
  }
  ComponentInstance ci_ = nullptr;
};

TEST_F(StandardCompression, SettingsRoundTrip) {
  SCSpatialSettings sp;
  ASSERT_EQ(SCGetInfo(ci_, scSpatialSettingsType, &sp), noErr);
  EXPECT_EQ(sp.codecType, kJPEGCodecType);
  EXPECT_EQ(sp.spatialQuality, codecNormalQuality);

  SCSpatialSettings s{kDVCPALCodecType, nullptr, 24, 0x5000};  // quality past lossless is capped
  // The frame rate is 16.16 fixed point, so 25 << 16 means 25 frames a second. The data rate below
  // fits it: 1000 / 25 = 40 ms a frame, and 25 frames of 144000 bytes make 3600000.
  SCTemporalSettings t{codecHighQuality, 25 << 16, 10};
  SCDataRateSettings d{3600000, 40, codecLowQuality, codecMinQuality};
  ASSERT_EQ(SCSetInfo(ci_, scSpatialSettingsType, &s), noErr);
  ASSERT_EQ(SCSetInfo(ci_, scTemporalSettingsType, &t), noErr);
  ASSERT_EQ(SCSetInfo(ci_, scDataRateSettingsType, &d), noErr);
  // Reading starts only after the three records are stored, so one kind overwriting another would
  // show.
  SCSpatialSettings s2;
  SCTemporalSettings t2;
  SCDataRateSettings d2;
  ASSERT_EQ(SCGetInfo(ci_, scSpatialSettingsType, &s2), noErr);
  ASSERT_EQ(SCGetInfo(ci_, scTemporalSettingsType, &t2), noErr);
  ASSERT_EQ(SCGetInfo(ci_, scDataRateSettingsType, &d2), noErr);
  EXPECT_EQ(s2.codecType, kDVCPALCodecType);
  EXPECT_EQ(s2.spatialQuality, codecLosslessQuality);
  EXPECT_EQ(t2.frameRate, 25 << 16);
  EXPECT_EQ(t2.keyFrameRate, 10);
  EXPECT_EQ(d2.frameDuration, 40);
  EXPECT_EQ(d2.dataRate, 3600000);

  int32_t dummy = 0;
  EXPECT_EQ(SCSetInfo(ci_, FOUR_CHAR("wxyz"), &dummy), scTypeNotFoundErr);
  EXPECT_EQ(SCGetInfo(ci_, scSpatialSettingsType, nullptr), paramErr);
  // Settings belong to the instance.
  ComponentInstance other =
      OpenDefaultComponent(StandardCompressionType, StandardCompressionSubType);
  // s2 still holds the DV PAL codec from the first instance, so reading JPEG here proves that the
  // call filled it with this instance's default.
  ASSERT_EQ(SCGetInfo(other, scSpatialSettingsType, &s2), noErr);
  EXPECT_EQ(s2.codecType, kJPEGCodecType);
  CloseComponent(other);
}

TEST_F(StandardCompression, CompressImageGivesNewHandles) {
  struct Case {
    CodecType type;
    int16_t depth;
    int w, h;
    // DV frames have a fixed length and raw ones take width * height * depth / 8, here 800 and 600
    // bytes. The JPEG and Animation lengths depend on the picture, so only their agreement with
    // the description is checked.
    Size size;  // 0: any
  } cases[] = {
      {kDVCNTSCCodecType, 24, 720, 480, 120000}, {kDVCWidePALCodecType, 24, 720, 576, 144000},
      {kRawCodecType, 32, 20, 10, 20 * 10 * 4},  {kRawCodecType, 24, 20, 10, 20 * 10 * 3},
      {kJPEGCodecType, 24, 40, 30, 0},           {kAnimationCodecType, 32, 40, 30, 0},
      {kAnimationCodecType, 24, 40, 30, 0},
  };
  for (const Case& c : cases) {
    UseCodec(c.type, c.depth);
    GWorldPtr w = codectest::MakePatternWorld(c.w, c.h);
    ImageDescriptionHandle desc = nullptr;
    Handle data = nullptr;
    ASSERT_EQ(SCCompressImage(ci_, GetGWorldPixMap(w), nullptr, &desc, &data), noErr);
    ASSERT_NE(desc, nullptr);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ((*desc)->cType, c.type);
    EXPECT_EQ((*desc)->depth, c.depth);
    EXPECT_EQ((*desc)->dataSize, GetHandleSize(data));
    if (c.size) {
      EXPECT_EQ(GetHandleSize(data), c.size);
    }
    // Both handles were made by the call and belong to the caller, who disposes them.
    DisposeHandle(reinterpret_cast<Handle>(desc));
    DisposeHandle(data);
    DisposeGWorld(w);
  }
}

TEST_F(StandardCompression, Sequences) {
  UseCodec(kDVCNTSCCodecType);
  GWorldPtr w = codectest::MakePatternWorld(360, 240);
  PixMapHandle pm = GetGWorldPixMap(w);
  Handle data = nullptr;
  long size = 0;
  // A value the component should never leave here, so the 0 expected below must have been written
  // by the call.
  int16_t notSync = 5;
  EXPECT_EQ(SCCompressSequenceFrame(ci_, pm, nullptr, &data, &size, &notSync), scNoSequenceErr);
  ImageDescriptionHandle desc = nullptr;
  ASSERT_EQ(SCCompressSequenceBegin(ci_, pm, nullptr, &desc), noErr);
  ASSERT_NE(desc, nullptr);
  // The source is 360 x 240, but a DV NTSC frame has one size, so the description gives the size
  // of the coded frame and not of the source.
  EXPECT_EQ((*desc)->width, 720);
  EXPECT_EQ((*desc)->height, 480);
  Handle first = nullptr;
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(SCCompressSequenceFrame(ci_, pm, nullptr, &data, &size, &notSync), noErr);
    EXPECT_EQ(size, 120000);
    EXPECT_EQ(notSync, 0);
    // The handle may be larger than the frame; the valid length is the returned size.
    EXPECT_GE(GetHandleSize(data), size);
    if (!first) first = data;
    EXPECT_EQ(data, first);  // the component's handle, reused
  }
  EXPECT_EQ(SCCompressSequenceEnd(ci_), noErr);
  EXPECT_EQ(SCCompressSequenceFrame(ci_, pm, nullptr, &data, &size, &notSync), scNoSequenceErr);
  // A codec the program does not have is kept, and compressing says so.
  UseCodec(FOUR_CHAR("ZQMB"));
  EXPECT_EQ(SCCompressSequenceBegin(ci_, pm, nullptr, &desc), noCodecErr);
  ImageDescriptionHandle d2 = nullptr;
  EXPECT_EQ(SCCompressImage(ci_, pm, nullptr, &d2, &data), noCodecErr);
  EXPECT_EQ(d2, nullptr);
  DisposeGWorld(w);
}

}  // namespace
