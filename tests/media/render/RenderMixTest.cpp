// A cross dissolve between two DV sources of the render's own format is
// mixed in the codec's planar format: each of its frames is the two source
// frames decoded as they are stored, mixed with the effect's weights and
// encoded, never passing through 32-bit pictures; the render's progress
// dialog still sees a picture of it.
#include <dirent.h>
#include <sched.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "RenderFixture.h"
#include "media/codec/NLNoxDVCodec.h"
#include "movie/CodecPicture.h"

using namespace rendertest;

namespace {

// Keeps a copy of each preview the dialog is shown.
class Previews : public NLRenderProgress {
 public:
  explicit Previews(std::vector<std::vector<uint8_t>>* into) : into_(into) {}
  void SetPhase(long, int16_t, double, const std::string&) override {}
  void ShowPreview(PixMapHandle frame) override {
    Rect r;
    GetPixBounds(frame, &r);
    const auto* base = reinterpret_cast<const uint8_t*>(GetPixBaseAddr(frame));
    std::vector<uint8_t> pixels;
    for (int y = 0; y < r.bottom - r.top; ++y)
      pixels.insert(pixels.end(), base + ptrdiff_t(y) * GetPixRowBytes(frame),
                    base + ptrdiff_t(y) * GetPixRowBytes(frame) + 4 * (r.right - r.left));
    into_->push_back(std::move(pixels));
  }

 private:
  std::vector<std::vector<uint8_t>>* into_;
};

class WithPreviews : public NLRenderHost {
 public:
  std::unique_ptr<NLRenderProgress> NewProgressDialog() override {
    return std::make_unique<Previews>(&previews);
  }
  bool UserAborted() override { return false; }
  std::vector<std::vector<uint8_t>> previews;
};

// A DV frame decoded into the codec's planar layout, and a planar picture
// encoded, by a codec of the test's own.
struct Planar {
  movie::PlanarLayout layout;
  std::vector<uint8_t> block;
  Planar() {
    movie::ComputePlanarLayout(kN411PixelFormat, 720, 480, &layout);
    block.resize(size_t(layout.totalSize));
  }
  DVPicture Picture() {
    DVPicture p;
    p.pixelFormat = kN411PixelFormat;
    p.yPlane = block.data();
    p.uPlane = block.data() + layout.yPlaneSize;
    p.vPlane = p.uPlane + layout.chromaPlaneSize;
    p.yStride = layout.yStride;
    p.chromaStride = layout.chromaStride;
    return p;
  }
};

class RenderMix : public RenderFixture {};

TEST_F(RenderMix, ADissolveOfDVFramesIsTheirPlanarMixEncoded) {
  Source('A', "testsrc", 40);
  Source('B', "mandelbrot", 40);
  // The dissolve runs over programme frames 15-24: A's frames 15-24 into
  // B's 0-9, B weighted k / 10 at its frame k.
  Row("A0:20 D10 B5:20");
  const std::string out = Path("Mix-pr001.mov");
  NLQTRenderer renderer;
  WithPreviews host;
  renderer.SetHost(&host);
  NLCompositionRenderTarget target(root_, renderer, 720, 480);
  renderer.BeginRender(target, out, 0, root_.GetLengthCount(), kRenderNoAudio | kRenderNoNaming);
  ASSERT_TRUE(renderer.IsReady());
  EXPECT_EQ(renderer.FramesEncoded(), 10);

  const auto rendered = RawFrames(out);
  const auto a = RawFrames(paths_['A']);
  const auto b = RawFrames(paths_['B']);
  ASSERT_EQ(rendered.size(), 40u);
  NLNoxDVCodec codec;
  codec.Open(FOUR_CHAR("dvc "));
  for (int k = 0; k < 10; ++k) {
    Planar pa, pb;
    codec.DecodeFrame(a[size_t(15 + k)].data(), kDVFrame, pa.Picture(), 720, 480);
    codec.DecodeFrame(b[size_t(k)].data(), kDVFrame, pb.Picture(), 720, 480);
    const uint32_t wb = uint32_t(std::lround(k / 10.0 * 256)), wa = 256 - wb;
    for (size_t i = 0; i < pa.block.size(); ++i)
      pa.block[i] = uint8_t((pa.block[i] * wa + pb.block[i] * wb + 128) >> 8);
    std::vector<uint8_t> want(kDVFrame);
    DVCompressParams p;
    p.bounds = Rect{0, 0, 480, 720};
    p.sourceWidth = p.outputWidth = 720;
    p.sourceHeight = p.outputHeight = 480;
    p.picture = pa.Picture();
    p.dvFrame = want.data();
    codec.CompressFrame(p);
    EXPECT_TRUE(rendered[size_t(15 + k)] == want) << "dissolve frame " << k;
  }

  // The dialog was shown the first dissolve frame (the runs of stored
  // frames show none): the planar mix drawn, at weight 0 A's frame 15.
  ASSERT_EQ(host.previews.size(), 1u);
  std::vector<uint8_t> drawn(size_t(720) * 480 * 4);
  codec.DecodeFrameToBGRA(rendered[15].data(), kDVFrame, drawn.data(), 720 * 4, 720, 480);
  ASSERT_EQ(host.previews[0].size(), drawn.size());
  double sum = 0;
  for (size_t i = 0; i < drawn.size(); ++i)
    if (i % 4 != 3) sum += std::pow(double(drawn[i]) - host.previews[0][i], 2);
  const double mse = sum / (drawn.size() * 3 / 4);
  EXPECT_GT(10 * std::log10(255.0 * 255.0 / std::max(mse, 1e-9)), 35.0);
}

// The threads the process has now.
int ThreadCount() {
  int n = 0;
  if (DIR* tasks = opendir("/proc/self/task")) {
    while (dirent* e = readdir(tasks)) n += e->d_name[0] != '.';
    closedir(tasks);
  }
  return n;
}

// The render goes through its frames one after another: the dissolve's
// frames are decoded and encoded whole on the render's own thread, never
// split into slices over threads for every processor (which a busy machine
// makes wait, and which made a render on every processor slower than on
// one).
TEST_F(RenderMix, ADissolveIsDecodedAndEncodedOnTheRendersOwnThread) {
  cpu_set_t allowed;
  ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
  if (CPU_COUNT(&allowed) < 2) GTEST_SKIP() << "on one processor no codec makes slice threads";
  Source('A', "testsrc", 40);
  Source('B', "mandelbrot", 40);
  Row("A0:20 D10 B5:20");
  NLQTRenderer renderer;
  NLCompositionRenderTarget target(root_, renderer, 720, 480);
  const int before = ThreadCount();
  int most = before;
  // Asked for the time at every frame.
  renderer.SetTickSource([&] {
    most = std::max(most, ThreadCount());
    return 0u;
  });
  renderer.BeginRender(target, Path("Threads-pr001.mov"), 0, root_.GetLengthCount(),
                       kRenderNoAudio | kRenderSilent | kRenderNoNaming);
  ASSERT_TRUE(renderer.IsReady());
  EXPECT_EQ(renderer.FramesEncoded(), 10);
  // The sample cache's reader and the file writer's reader and writer.
  EXPECT_LE(most - before, 3);
}

}  // namespace
