/*
 * Checks still-picture and sequence compression, and the frame decoders the movie layer draws
 * through. Most tests take a pattern world, compress its pixel map into bytes plus an image
 * description, draw those two into a second world and compare the pixels with the source or with a
 * plain libavcodec decode. The description links the two halves: compression fills it, and
 * decompression relies on it for type and size. Other tests pin the result codes for damaged or
 * unknown input. Worlds free themselves, but description handles are disposed of by hand, and
 * tests that use the shared decoder registry reset it before and after.
 */
#include "movie/ImageCompression.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <memory>

#include "CodecTestSupport.h"
#include "movie/FrameDecoder.h"

namespace {

using codectest::MakePatternWorld;
using codectest::Psnr;
using codectest::WorldPixels;

// DisposeGWorld for unique_ptr, so a world is freed even when an ASSERT leaves the test early;
// unique_ptr does not call it for null.
struct WorldDeleter {
  void operator()(CGrafPort* w) const { DisposeGWorld(w); }
};
using World = std::unique_ptr<CGrafPort, WorldDeleter>;

// Rect runs top, left, bottom, right, so the height comes first. EXPECT is used because ASSERT
// cannot return from a function with a result.
World NewWorld(int depth, int w, int h) {
  GWorldPtr g = nullptr;
  Rect r{0, 0, int16_t(h), int16_t(w)};
  EXPECT_EQ(NewGWorld(&g, int16_t(depth), &r, nullptr, nullptr, 0), noErr);
  return World(g);
}

// A zeroed record of full size for the codec calls to fill. The caller disposes of it.
ImageDescriptionHandle NewDesc() {
  return reinterpret_cast<ImageDescriptionHandle>(NewHandleClear(Size(sizeof(ImageDescription))));
}

// The coded sizes are what the description must report, which for DV are the standard's, whatever
// the source's size. A minPsnr of 99 in effect asks for an exact copy: one byte off by one among
// the 868 of the 31 by 7 raw picture already gives only about 77 dB.
struct RoundTripCase {
  const char* name;  // the test's name: letters, digits and underscores
  CodecType type;
  int width, height;
  int codedWidth, codedHeight;
  int dataSize;  // 0: any
  double minPsnr;
};

class CodecRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

// Every codec type compresses a picture and draws it back close to what it
// was; DV frames come out at their standard's size and frame length.
TEST_P(CodecRoundTrip, CompressThenDecompress) {
  const RoundTripCase c = GetParam();
  World src(MakePatternWorld(c.width, c.height));
  ASSERT_TRUE(src);
  PixMapHandle spm = GetGWorldPixMap(src.get());
  long maxSize = 0;
  // Asked first because CompressImage is given only a pointer, so the buffer must hold the largest
  // result.
  ASSERT_EQ(GetMaxCompressionSize(spm, nullptr, 32, codecNormalQuality, c.type, nullptr, &maxSize),
            noErr);
  std::vector<char> data(static_cast<size_t>(maxSize));
  ImageDescriptionHandle desc = NewDesc();
  ASSERT_EQ(CompressImage(spm, nullptr, codecHighQuality, c.type, desc, data.data()), noErr);
  EXPECT_EQ((*desc)->cType, c.type);
  EXPECT_EQ((*desc)->width, c.codedWidth);
  EXPECT_EQ((*desc)->height, c.codedHeight);
  EXPECT_EQ((*desc)->idSize, 86);
  EXPECT_EQ((*desc)->clutID, -1);
  if (c.dataSize) {
    EXPECT_EQ((*desc)->dataSize, c.dataSize);
  }
  // DV frames carry a timecode pack in their subcode, as frames from a deck do.
  if (movie::IsDVCodecType(c.type)) {
    // DV data comes in 80-byte blocks, the first a header and the second subcode. The 3-byte block
    // ID and the 3-byte ID of the first sync block put the first pack at 86; 0x13 marks a timecode
    // pack.
    EXPECT_EQ(uint8_t(data[80 + 3 + 3]), 0x13);
  }
  EXPECT_GT((*desc)->dataSize, 0);
  EXPECT_LE((*desc)->dataSize, maxSize);

  // The source's size, not the coded one: a 640 by 480 picture is scaled up to 720 for DV and back
  // down here before it is compared.
  World dst = NewWorld(32, c.width, c.height);
  PixMapHandle dpm = GetGWorldPixMap(dst.get());
  Rect r = (*dpm)->bounds;
  ASSERT_EQ(DecompressImage(data.data(), desc, dpm, nullptr, &r, srcCopy, nullptr), noErr);
  EXPECT_GE(Psnr(WorldPixels(src.get()), WorldPixels(dst.get())), c.minPsnr);
  DisposeHandle(reinterpret_cast<Handle>(desc));
}

// A DV frame is 150 blocks of 80 bytes per sequence: 10 sequences make 120000 bytes for NTSC, 12
// make 144000 for PAL. JPEG and run-length sizes depend on the picture, hence 0.
INSTANTIATE_TEST_SUITE_P(
    Types, CodecRoundTrip,
    ::testing::Values(
        RoundTripCase{"DVNTSC", kDVCNTSCCodecType, 720, 480, 720, 480, 120000, 30},
        RoundTripCase{"DVPAL", kDVCPALCodecType, 720, 576, 720, 576, 144000, 30},
        RoundTripCase{"DVWideNTSC", kDVCWideNTSCCodecType, 720, 480, 720, 480, 120000, 30},
        RoundTripCase{"DVWidePAL", kDVCWidePALCodecType, 720, 576, 720, 576, 144000, 30},
        // A 'dvc ' picture of PAL height is a PAL frame.
        RoundTripCase{"DVNTSCTypeAtPALHeight", kDVCNTSCCodecType, 720, 576, 720, 576, 144000, 30},
        // Other sizes are scaled to the standard's.
        RoundTripCase{"DVNTSCScaledFromSmaller", kDVCNTSCCodecType, 640, 480, 720, 480, 120000, 30},
        RoundTripCase{"JPEG", kJPEGCodecType, 320, 240, 320, 240, 0, 30},
        RoundTripCase{"JPEGOddSize", kJPEGCodecType, 33, 17, 33, 17, 0, 18},
        RoundTripCase{"Raw", kRawCodecType, 31, 7, 31, 7, 31 * 7 * 4, 99},
        RoundTripCase{"RunLength", kAnimationCodecType, 64, 48, 64, 48, 0, 99},
        RoundTripCase{"RunLengthTiny", kAnimationCodecType, 7, 3, 7, 3, 0, 99}),
    [](const ::testing::TestParamInfo<RoundTripCase>& info) {
      return std::string(info.param.name);
    });

// Our decode of frames made by libavcodec's own DV encoder is the plain
// library's decode-and-convert, pixel for pixel, whether it lands in the
// whole world or in a rectangle inside it.
TEST(DecompressImage, DVMatchesThePlainLibraryExactly) {
  for (bool pal : {false, true}) {
    SCOPED_TRACE(pal ? "PAL" : "NTSC");
    const int h = pal ? 576 : 480;
    World src(MakePatternWorld(720, h, 3));
    PixMapHandle spm = GetGWorldPixMap(src.get());
    std::vector<uint8_t> frame = codectest::EncodeDVWithLibrary(
        reinterpret_cast<uint8_t*>(GetPixBaseAddr(spm)), GetPixRowBytes(spm), pal);
    ASSERT_EQ(frame.size(), size_t(pal ? 144000 : 120000));
    ImageDescriptionHandle desc = NewDesc();
    ASSERT_EQ(MakeImageDescriptionForCodec(desc, pal ? kDVCPALCodecType : kDVCNTSCCodecType, 720,
                                           int16_t(h), 24, codecNormalQuality, 0),
              noErr);
    for (int dw : {720, 360, 100}) {
      const int dh = dw * h / 720;
      SCOPED_TRACE(dw);
      // Ten columns and six rows more than the picture, which at column 5, row 3 leaves a border
      // of 5 at each side and 3 above and below.
      World dst = NewWorld(32, dw + 10, dh + 6);
      PixMapHandle dpm = GetGWorldPixMap(dst.get());
      Rect r{3, 5, int16_t(3 + dh), int16_t(5 + dw)};
      ASSERT_EQ(movie::DecompressImageSized(frame.data(), frame.size(), desc, dpm, nullptr, &r,
                                            srcCopy, nullptr),
                noErr);
      std::vector<uint8_t> want = codectest::DecodeWithLibrary(AV_CODEC_ID_DVVIDEO, frame, dw, dh);
      ASSERT_FALSE(want.empty());
      const uint8_t* base = reinterpret_cast<uint8_t*>(GetPixBaseAddr(dpm));
      const int rb = GetPixRowBytes(dpm);
      // Counts rows that differ, with one memcmp a row, since the world's rows are longer than the
      // picture's.
      int differing = 0;
      for (int y = 0; y < dh; ++y)
        differing += std::memcmp(base + size_t(y + 3) * rb + 5 * 4,
                                 want.data() + size_t(y) * dw * 4, size_t(dw) * 4) != 0;
      EXPECT_EQ(differing, 0);
      // The border around the rectangle is untouched.
      EXPECT_EQ(base[0], 0);
      // The last pixel of the row just under the rectangle. Both checks count on a new world
      // starting out as zeroes.
      EXPECT_EQ(base[size_t(dh + 3) * rb + 4 * (dw + 9)], 0);
    }
    DisposeHandle(reinterpret_cast<Handle>(desc));
  }
}

// A smaller destination may decode at a lower resolution; the picture
// stays the same picture.
TEST(DecompressImage, LowresForSmallDestinations) {
  World src(MakePatternWorld(720, 480));
  PixMapHandle spm = GetGWorldPixMap(src.get());
  std::vector<uint8_t> frame = codectest::EncodeDVWithLibrary(
      reinterpret_cast<uint8_t*>(GetPixBaseAddr(spm)), GetPixRowBytes(spm), false);
  ImageDescriptionHandle desc = NewDesc();
  ASSERT_EQ(MakeImageDescriptionForCodec(desc, kDVCNTSCCodecType, 720, 480, 24, 0, 0), noErr);
  std::vector<uint8_t> full = codectest::DecodeWithLibrary(AV_CODEC_ID_DVVIDEO, frame, 180, 120);
  for (int lowres : {0, 1, 2, 3}) {
    World dst = NewWorld(32, 180, 120);
    PixMapHandle dpm = GetGWorldPixMap(dst.get());
    ASSERT_EQ(movie::DecompressImageSized(frame.data(), frame.size(), desc, dpm, nullptr, nullptr,
                                          srcCopy, nullptr, lowres),
              noErr);
    // In libavcodec each lowres step halves both sides: 2 gives 180 by 120 directly, 3 gives 90 by
    // 60, which has to be enlarged. At 0 the result must be exact, as one byte off by one in 86400
    // would give about 97.5 dB; the others need only look alike.
    EXPECT_GE(Psnr(WorldPixels(dst.get()), full), lowres == 0 ? 99 : 24) << lowres;
  }
  DisposeHandle(reinterpret_cast<Handle>(desc));
}

// Other depths, masks and rectangles that leave the map go through a copy.
TEST(DecompressImage, OtherDepthsAndClippedRectangles) {
  World src(MakePatternWorld(64, 48));
  PixMapHandle spm = GetGWorldPixMap(src.get());
  std::vector<char> data(64 * 48 * 4);
  ImageDescriptionHandle desc = NewDesc();
  ASSERT_EQ(CompressImage(spm, nullptr, 0, kRawCodecType, desc, data.data()), noErr);
  for (int depth : {8, 16, 32}) {
    SCOPED_TRACE(depth);
    World dst = NewWorld(depth, 64, 48);
    PixMapHandle dpm = GetGWorldPixMap(dst.get());
    World back = NewWorld(32, 64, 48);
    PixMapHandle bpm = GetGWorldPixMap(back.get());
    // Brings the map to 32 bits so one comparison serves all depths. The before and after pictures
    // take the same path, so what the copy itself does to colours cancels out.
    auto snapshot = [&] {
      CopyBits(reinterpret_cast<BitMap*>(*dpm), reinterpret_cast<BitMap*>(*bpm), &(*dpm)->bounds,
               &(*bpm)->bounds, srcCopy, nullptr);
      return WorldPixels(back.get());
    };
    const std::vector<uint8_t> before = snapshot();
    // Half of the rectangle lies outside the map.
    Rect r{-24, 32, 24, 96};
    // The rectangle is 64 by 48, the picture's own size, so nothing is scaled: map columns 32 to
    // 63 and rows 0 to 23 receive picture columns 0 to 31 and rows 24 to 47.
    ASSERT_EQ(DecompressImage(data.data(), desc, dpm, nullptr, &r, srcCopy, nullptr), noErr);
    const std::vector<uint8_t> after = snapshot();
    // The left half is untouched; the top right quarter now shows the
    // picture's lower left quarter (its gradients).
    int leftChanged = 0, rightChanged = 0;
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 64; ++x) {
        const size_t i = (size_t(y) * 64 + x) * 4;
        const bool changed = std::memcmp(&before[i], &after[i], 3) != 0;
        if (x < 32)
          leftChanged += changed;
        else if (y < 24)
          rightChanged += changed;
      }
    EXPECT_EQ(leftChanged, 0);
    // A picture pixel may happen to equal what was there before, so more than 384 of the 768 is
    // enough.
    EXPECT_GT(rightChanged, 32 * 24 / 2);
  }
  DisposeHandle(reinterpret_cast<Handle>(desc));
}

// Damaged input gives a code, never a crash or a read past the bytes.
TEST(DecompressImage, DamagedSamples) {
  World dst = NewWorld(32, 64, 48);
  PixMapHandle dpm = GetGWorldPixMap(dst.get());
  // Each row breaks one thing: a DV frame of 1000 bytes where 120000 are due, bytes that are no
  // JPEG, raw data one byte short, a width of 0, and a type without a codec.
  struct Case {
    CodecType type;
    int w, h;
    size_t size;
    uint8_t fill;
    OSErr want;
  } cases[] = {
      {kDVCNTSCCodecType, 720, 480, 1000, 0x1F, codecBadDataErr},
      {kJPEGCodecType, 64, 48, 500, 0xAB, codecBadDataErr},
      {kRawCodecType, 64, 48, 64 * 48 * 4 - 1, 0, codecBadDataErr},
      {kRawCodecType, 0, 48, 100, 0, codecSizeErr},
      {FOUR_CHAR("zzzz"), 64, 48, 100, 0, noCodecErr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    ImageDescriptionHandle desc = NewDesc();
    (*desc)->idSize = 86;
    (*desc)->cType = c.type;
    (*desc)->width = int16_t(c.w);
    (*desc)->height = int16_t(c.h);
    (*desc)->depth = 32;
    std::vector<uint8_t> bytes(c.size, c.fill);
    EXPECT_EQ(movie::DecompressImageSized(bytes.data(), bytes.size(), desc, dpm, nullptr, nullptr,
                                          srcCopy, nullptr),
              c.want);
    DisposeHandle(reinterpret_cast<Handle>(desc));
  }
  // A description handle shorter than the record is refused.
  Handle shortDesc = NewHandleClear(20);
  uint8_t byte = 0;
  EXPECT_EQ(
      movie::DecompressImageSized(&byte, 1, reinterpret_cast<ImageDescriptionHandle>(shortDesc),
                                  dpm, nullptr, nullptr, srcCopy, nullptr),
      paramErr);
  DisposeHandle(shortDesc);
}

// A buffer too small for the frame is refused rather than overrun.
TEST(CompressImage, RefusesTooSmallPointerBlocks) {
  World src(MakePatternWorld(720, 480));
  ImageDescriptionHandle desc = NewDesc();
  // CompressImage is told no length. This block comes from NewPtr, whose size the Memory Manager
  // knows, unlike that of a plain C++ buffer.
  Ptr small = NewPtr(1000);
  EXPECT_EQ(CompressImage(GetGWorldPixMap(src.get()), nullptr, codecNormalQuality,
                          kDVCNTSCCodecType, desc, small),
            codecSizeErr);
  DisposePtr(small);
  EXPECT_EQ(CompressImage(GetGWorldPixMap(src.get()), nullptr, 0, FOUR_CHAR("zzzz"), desc, small),
            noCodecErr);
  DisposeHandle(reinterpret_cast<Handle>(desc));
}

// A sequence lasts from CompressSequenceBegin until CDSequenceEnd; after that its number must be
// refused, by a frame call and by a second end alike.
TEST(CompressSequence, EveryFrameIsAKeyFrame) {
  World src(MakePatternWorld(720, 576));
  PixMapHandle spm = GetGWorldPixMap(src.get());
  ImageDescriptionHandle desc = NewDesc();
  ImageSequence seq = 0;
  ASSERT_EQ(
      CompressSequenceBegin(&seq, spm, nullptr, nullptr, nullptr, 24, kDVCPALCodecType, nullptr,
                            codecNormalQuality, codecNormalQuality, 0, nullptr, 0, desc),
      noErr);
  EXPECT_EQ((*desc)->cType, kDVCPALCodecType);
  EXPECT_EQ((*desc)->height, 576);
  std::vector<char> data(144000);
  for (int i = 0; i < 3; ++i) {
    long size = 0;
    // Starts at a value other than the 0 that marks a key frame, so a call that never writes it
    // fails the test.
    uint8_t similarity = 77;
    ASSERT_EQ(CompressSequenceFrame(seq, spm, nullptr, 0, data.data(), &size, &similarity, nullptr),
              noErr);
    EXPECT_EQ(size, 144000);
    EXPECT_EQ(similarity, 0);
  }
  EXPECT_EQ(CDSequenceEnd(seq), noErr);
  long size = 0;
  EXPECT_EQ(CompressSequenceFrame(seq, spm, nullptr, 0, data.data(), &size, nullptr, nullptr),
            paramErr);
  EXPECT_EQ(CDSequenceEnd(seq), paramErr);
  DisposeHandle(reinterpret_cast<Handle>(desc));
}

TEST(GetCodecInfo, FromTheCodecTable) {
  for (CodecType t : {kDVCNTSCCodecType, kDVCPALCodecType, kDVCWideNTSCCodecType,
                      kDVCWidePALCodecType, kJPEGCodecType, kRawCodecType, kAnimationCodecType}) {
    CodecInfo info;
    ASSERT_EQ(GetCodecInfo(&info, t, nullptr), noErr);
    // Bit 10: samples stand on their own and may be handed on compressed.
    EXPECT_TRUE(info.formatFlags & (1u << 10));
    EXPECT_FALSE(info.compressFlags & codecInfoDoesTemporal);
    // A Pascal string: byte 0 is its length.
    EXPECT_GT(info.typeName[0], 0);
  }
  CodecInfo info;
  EXPECT_EQ(GetCodecInfo(&info, FOUR_CHAR("ZQMB"), nullptr), noCodecErr);
  EXPECT_EQ(GetCodecInfo(nullptr, kRawCodecType, nullptr), paramErr);
}

// The movie layer finds a decoder for every codec type and draws through it.
TEST(FrameDecoders, RegisteredForEveryCodecType) {
  // The registry is shared by the whole process, so the test starts from an empty one and empties
  // it again at the end.
  movie::ImageDecoderRegistry::Shared().Reset();
  movie::RegisterCodecFrameDecoders();
  for (CodecType t : {kDVCNTSCCodecType, kDVCPALCodecType, kDVCWideNTSCCodecType,
                      kDVCWidePALCodecType, kJPEGCodecType, kRawCodecType})
    EXPECT_NE(movie::ImageDecoderRegistry::Shared().Find(t), nullptr);
  World src(MakePatternWorld(40, 30));
  std::vector<char> data(40 * 30 * 4);
  ImageDescriptionHandle desc = NewDesc();
  ASSERT_EQ(CompressImage(GetGWorldPixMap(src.get()), nullptr, 0, kRawCodecType, desc, data.data()),
            noErr);
  World dst = NewWorld(32, 40, 30);
  PixMapHandle dpm = GetGWorldPixMap(dst.get());
  EXPECT_EQ(movie::ImageDecoderRegistry::Shared()
                .Find(kRawCodecType)
                ->Decode(reinterpret_cast<uint8_t*>(data.data()), data.size(), desc, true, **dpm,
                         (*dpm)->bounds),
            noErr);
  // Raw loses nothing and the sizes match, so the pixels must be equal, not just close.
  EXPECT_EQ(WorldPixels(dst.get()), WorldPixels(src.get()));
  DisposeHandle(reinterpret_cast<Handle>(desc));
  movie::ImageDecoderRegistry::Shared().Reset();
}

// Frames drawn for display, one after another, are decoded whole on the
// drawing thread: the decoder starts no slice threads (which cost wake-ups
// and, on a busy machine, wait for the slowest slice), and the picture is
// the plain library's.
TEST(FrameDecoders, DVFramesAreDecodedOnTheDrawingThread) {
  // Linux lists one entry per live thread of the process in this folder.
  const auto threads = [] {
    return std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                         std::filesystem::directory_iterator());
  };
  movie::ImageDecoderRegistry::Shared().Reset();
  movie::RegisterCodecFrameDecoders();
  World src(MakePatternWorld(720, 480, 5));
  PixMapHandle spm = GetGWorldPixMap(src.get());
  const std::vector<uint8_t> frame = codectest::EncodeDVWithLibrary(
      reinterpret_cast<uint8_t*>(GetPixBaseAddr(spm)), GetPixRowBytes(spm), false);
  ImageDescriptionHandle desc = NewDesc();
  ASSERT_EQ(MakeImageDescriptionForCodec(desc, kDVCNTSCCodecType, 720, 480, 24, codecNormalQuality, 0),
            noErr);
  World dst = NewWorld(32, 360, 240);
  PixMapHandle dpm = GetGWorldPixMap(dst.get());
  // Taken after the library's encoder has run, so threads it may have left are in the count
  // already.
  const auto before = threads();
  EXPECT_EQ(movie::ImageDecoderRegistry::Shared()
                .Find(kDVCNTSCCodecType)
                ->Decode(frame.data(), frame.size(), desc, true, **dpm, (*dpm)->bounds),
            noErr);
  // Not equality, since an older thread may end in the meantime. The reference decode comes only
  // after this, as it may start threads of its own.
  EXPECT_LE(threads(), before);
  const std::vector<uint8_t> want = codectest::DecodeWithLibrary(AV_CODEC_ID_DVVIDEO, frame, 360, 240);
  EXPECT_EQ(WorldPixels(dst.get()), want);
  DisposeHandle(reinterpret_cast<Handle>(desc));
  movie::ImageDecoderRegistry::Shared().Reset();
}

}  // namespace
