// DV and JPEG frames against FFmpeg's own tools: what we compress decodes
// there without a message, and what they make we decode to their pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "CodecInteropSupport.h"
#include "graphics/GWorld.h"
#include "movie/ImageCompression.h"

namespace {

using codecinterop::HaveTool;
using codecinterop::ReadFile;
using codecinterop::ScratchFolder;

// Fills a 32-bit world with a blue ramp across, a green ramp down and red bars 45 pixels wide, so
// a frame holds smooth slopes as well as hard edges. The seed moves the blue ramp by 7 a step,
// which makes successive frames differ. Returns null when the world can't be made; otherwise the
// caller disposes of it.
GWorldPtr Pattern(int w, int h, int seed) {
  GWorldPtr world = nullptr;
  Rect r{0, 0, int16_t(h), int16_t(w)};
  if (NewGWorld(&world, 32, &r, nullptr, nullptr, 0) != noErr) return nullptr;
  PixMapHandle pm = GetGWorldPixMap(world);
  auto* base = reinterpret_cast<uint8_t*>(GetPixBaseAddr(pm));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Rows are found through the pixmap's row bytes, which may be more than 4 * w.
      uint8_t* p = base + size_t(y) * GetPixRowBytes(pm) + 4 * x;
      // The ramps wrap at 256: with seed 4, x = 227 gives 255 and x = 228 gives 0.
      p[0] = uint8_t(x + seed * 7);
      p[1] = uint8_t(y * 2);
      p[2] = uint8_t((x / 45 % 2) ? 220 : 30);
      p[3] = 255;
    }
  return world;
}

// The description starts all zero and belongs to the caller, who frees it with DisposeHandle.
ImageDescriptionHandle NewDesc() {
  return reinterpret_cast<ImageDescriptionHandle>(NewHandleClear(sizeof(ImageDescription)));
}

// Frames compressed from 32-bit pictures are DV that FFmpeg reads as its
// standard and aspect, and decodes without a single message.
TEST(CodecInterop, OurDVDecodesInFFmpegWithoutAMessage) {
  if (!HaveTool("ffmpeg") || !HaveTool("ffprobe")) GTEST_SKIP() << "ffmpeg is not installed";
  ScratchFolder dir;
  ASSERT_TRUE(dir.ok());
  struct Case {
    CodecType type;
    int h;
    const char* probe;
  } cases[] = {
      {kDVCNTSCCodecType, 480, "dvvideo,720,480,4:3,yuv411p"},
      {kDVCPALCodecType, 576, "dvvideo,720,576,4:3,yuv420p"},
      {kDVCWideNTSCCodecType, 480, "dvvideo,720,480,16:9,yuv411p"},
      {kDVCWidePALCodecType, 576, "dvvideo,720,576,16:9,yuv420p"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.probe);
    std::vector<uint8_t> stream;
    for (int i = 0; i < 5; ++i) {
      GWorldPtr w = Pattern(720, c.h, i);
      // Room for a PAL frame, the larger of the two; an NTSC frame fills only 120000 bytes of it.
      std::vector<char> frame(144000);
      ImageDescriptionHandle desc = NewDesc();
      ASSERT_EQ(CompressImage(GetGWorldPixMap(w), nullptr, codecNormalQuality, c.type, desc,
                              frame.data()),
                noErr);
      // Only the dataSize bytes that the compressor reports are kept. The frames follow one
      // another with nothing between them, since a raw DV file has no container around them.
      stream.insert(stream.end(), frame.begin(), frame.begin() + (*desc)->dataSize);
      DisposeHandle(reinterpret_cast<Handle>(desc));
      DisposeGWorld(w);
    }
    const std::string file = dir / "ours.dv";
    ASSERT_TRUE(codecinterop::WriteFile(file, stream));
    bool ok = false;
    // The format is forced, so the file is read as raw DV whatever its contents look like.
    EXPECT_EQ(testsupport::DecodeComplaints(file, "-f dv", &ok), "");
    EXPECT_TRUE(ok);
    // The probe's line may end in newlines and commas; they are stripped before the comparison.
    std::string probe = testsupport::Probe(file, "stream=codec_name,width,height,pix_fmt,display_aspect_ratio",
                                           "-select_streams v");
    while (!probe.empty() && (probe.back() == '\n' || probe.back() == ',')) probe.pop_back();
    EXPECT_EQ(probe, c.probe);
  }
}

// Frames FFmpeg encodes from its test source decode with us to exactly the
// pixels that FFmpeg's own decode and conversion to BGRA give.
TEST(CodecInterop, FFmpegFramesDecodeToFFmpegsPixels) {
  if (!HaveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
  ScratchFolder dir;
  ASSERT_TRUE(dir.ok());
  struct Case {
    CodecType type;
    testsupport::VideoCodec codec;
    const char* pixels;
    const char* rate;   // the pictures retimed to, "" for the source's 25
    const char* demux;  // the file's format
    int w, h;
    size_t frameSize;  // 0: one frame in the file
    double minPsnr;    // 99: exact
  } cases[] = {
      {kDVCNTSCCodecType, testsupport::VideoCodec::kDV, "yuv411p", "30000/1001", "dv", 720, 480, 120000, 99},
      {kDVCPALCodecType, testsupport::VideoCodec::kDV, "yuv420p", "25", "dv", 720, 576, 144000, 99},
      {kJPEGCodecType, testsupport::VideoCodec::kMjpeg, "yuvj420p", "", "mjpeg", 320, 240, 0, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.demux + std::string(" ") + c.pixels);
    const std::string src = dir / "src.bin";
    std::string said;
    ASSERT_TRUE(testsupport::MakeMedia(src,
                                       testsupport::MediaSpec()
                                           .Picture("testsrc")
                                           .Rate("25")
                                           .Frames(3)
                                           .ScaledTo(std::to_string(c.w) + "x" + std::to_string(c.h))
                                           .RetimedTo(c.rate)
                                           .Codec(c.codec)
                                           .PixelFormat(c.pixels)
                                           .Format(c.demux),
                                       &said))
        << said;
    bool ok = false;
    // The reference pictures come back to back as tightly packed BGRA, four bytes a pixel.
    const std::vector<uint8_t> ref =
        testsupport::DecodedPictures(src, "bgra", "", 0, std::string("-f ") + c.demux, &ok);
    ASSERT_TRUE(ok);
    const std::vector<uint8_t> bytes = ReadFile(src);
    const size_t pictureBytes = size_t(c.w) * c.h * 4;
    ASSERT_GE(ref.size(), pictureBytes);
    // The number of DV frames is taken from the file's length, as retiming can change it from the
    // three made: 432000 bytes of PAL are 432000 / 144000 = 3. With no fixed frame size the whole
    // file goes to the decoder once and is held against the first reference picture.
    const size_t frames = c.frameSize ? bytes.size() / c.frameSize : 1;
    ASSERT_GE(frames, 1u);
    ImageDescriptionHandle desc = NewDesc();
    // The bare stream brings no image description, so one is built from the case's codec and size.
    ASSERT_EQ(MakeImageDescriptionForCodec(desc, c.type, int16_t(c.w), int16_t(c.h), 24, 0, 0),
              noErr);
    GWorldPtr world = nullptr;
    Rect r{0, 0, int16_t(c.h), int16_t(c.w)};
    ASSERT_EQ(NewGWorld(&world, 32, &r, nullptr, nullptr, 0), noErr);
    PixMapHandle pm = GetGWorldPixMap(world);
    for (size_t f = 0; f < frames; ++f) {
      const size_t size = c.frameSize ? c.frameSize : bytes.size();
      ASSERT_EQ(movie::DecompressImageSized(bytes.data() + f * size, size, desc, pm, nullptr,
                                            nullptr, srcCopy, nullptr),
                noErr);
      double se = 0;
      size_t differing = 0;
      for (int y = 0; y < c.h; ++y) {
        const uint8_t* ours =
            reinterpret_cast<uint8_t*>(GetPixBaseAddr(pm)) + size_t(y) * GetPixRowBytes(pm);
        // Reference rows are exactly c.w * 4 bytes apart, unlike ours, so each side steps by its
        // own row length.
        const uint8_t* theirs = ref.data() + f * pictureBytes + size_t(y) * c.w * 4;
        for (int x = 0; x < c.w * 4; ++x) {
          // Every fourth byte is alpha, which is no part of the coded picture.
          if (x % 4 == 3) continue;
          const double d = double(ours[x]) - theirs[x];
          se += d * d;
          // Counts channel bytes, not pixels: one pixel can add up to three.
          differing += d != 0;
        }
      }
      if (c.minPsnr >= 99) {
        EXPECT_EQ(differing, 0u) << "frame " << f;
      } else {
        // The squared error is averaged over three channels a pixel. At 320 by 240 that is 230400
        // values, so 40 dB allows a mean of 6.5025, or a sum of about 1498176. A sum of zero would
        // divide by zero and is given as 99.
        const double psnr =
            se == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / (se / (double(c.w) * c.h * 3)));
        EXPECT_GE(psnr, c.minPsnr) << "frame " << f;
      }
    }
    // One world and one description serve all frames of a case, so they are freed only after the
    // last.
    DisposeGWorld(world);
    DisposeHandle(reinterpret_cast<Handle>(desc));
  }
}

}  // namespace
