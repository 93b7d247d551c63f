// The host effects' pixels and settings, on the in-process code the modules
// are built from.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <cmath>
#include <cstring>
#include <functional>

#include "HostEffects.h"
#include "mqsdk/Atoms.h"

namespace {

using mqsdk::Atom;

// Renders the host effects directly, with no module or registry in between, and checks pixels
// against values worked out here. Picture owns packed pixels and the descriptor that points at
// them, Settings writes an atom container as bytes, and Render puts pictures and a time into a
// frame record for RenderFrame. An effect has to be prepared before it renders, with settings or
// with null for its defaults. Progress is time over scale, so time 25 at the usual scale of 100 is
// a quarter of the way.
struct Picture {
  int32_t width = 0, height = 0;
  std::vector<uint8_t> bytes;
  MQBufferDescriptor desc{};

  // Without a callback the pixels are all zero. desc points into this object's own buffer, so a
  // copied Picture goes on describing the original's pixels until its desc is built again.
  Picture(int32_t w, int32_t h, const std::function<uint32_t(int32_t, int32_t)>& bgra = nullptr)
      : width(w), height(h), bytes(size_t(w) * h * 4) {
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) Set(x, y, bgra ? bgra(x, y) : 0);
    desc = mqsdk::DescribePixels(bytes.data(), w, h, w * 4);
  }
  // 0xAARRGGBB as a number; in memory B, G, R, A.
  uint32_t At(int32_t x, int32_t y) const {
    // The value is put together with shifts, so it is the same number whatever the byte order of
    // the machine.
    const uint8_t* p = &bytes[(size_t(y) * width + x) * 4];
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  }
  void Set(int32_t x, int32_t y, uint32_t v) {
    uint8_t* p = &bytes[(size_t(y) * width + x) * 4];
    // Byte k takes bits 8k to 8k + 7: 0xFFFF0000 is stored as 00 00 FF FF, which is opaque red.
    for (int k = 0; k < 4; ++k) p[k] = uint8_t(v >> (8 * k));
  }
};

// The "what" atom names the effect the settings belong to; `more` adds that effect's own values
// beside it.
std::vector<uint8_t> Settings(uint32_t what, const std::function<void(Atom&)>& more = nullptr) {
  Atom root;
  root.AddI32(kMQAtomWhat, 1, int32_t(what));
  if (more) more(root);
  return mqsdk::WriteAtomContainer(root);
}

// A null a or b becomes a null descriptor, meaning the source is absent. dest can be const because
// the effect writes through the pointer in its descriptor.
int32_t Render(mqsdk::EffectComponent& e, const Picture& dest, const Picture* a, const Picture* b,
               int64_t time, int64_t scale = 100) {
  MQEffectFrame f{a ? &a->desc : nullptr, b ? &b->desc : nullptr, &dest.desc, time, scale};
  return e.RenderFrame(&f);
}

const auto kRed = [](int32_t, int32_t) { return 0xFFFF0000u; };
const auto kBlue = [](int32_t, int32_t) { return 0xFF0000FFu; };

TEST(HostEffects, TransitionsShowAAtTheStartAndBAtTheEnd) {
  const uint32_t transitions[] = {mqfx::kCrossDissolve, mqfx::kDipToColour, mqfx::kEdgeWipe,
                                  mqfx::kIrisWipe,      mqfx::kClockWipe,   mqfx::kPush};
  Picture a(64, 48, kRed), b(64, 48, kBlue), dest(64, 48);
  for (uint32_t type : transitions) {
    SCOPED_TRACE(type);
    auto e = mqfx::MakeHostEffect(type);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->Sources(), 2);
    // Null settings of size 0 are accepted and select the effect's defaults.
    ASSERT_EQ(e->Prepare(nullptr, 0, kMQEffectModeRender), 0);
    for (int64_t t : {int64_t(0), int64_t(100)}) {
      ASSERT_EQ(Render(*e, dest, &a, &b, t), 0);
      const Picture& want = t == 0 ? a : b;
      // Whole buffers are compared, alpha included, so an effect may not leave even a rounding
      // error at either end.
      EXPECT_EQ(dest.bytes, want.bytes) << "time " << t;
    }
  }
}

TEST(HostEffects, DissolveAndWipesPlacePixelsWhereTheTestComputesThem) {
  // The colours change with both x and y, so a pixel taken from the wrong place shows up. The
  // factors keep each channel within its byte: 39 * 6 = 234 and 19 * 12 = 228.
  Picture a(40, 20, [](int32_t x, int32_t y) {
    return 0xFF000000u | uint32_t(x * 6) << 16 | uint32_t(y * 12);
  });
  Picture b(40, 20, [](int32_t x, int32_t y) {
    // An alpha of 0x80 against a's 0xFF shows that alpha is mixed in the same way as the colours.
    return 0x80000000u | uint32_t(y * 12) << 8 | uint32_t(250 - x);
  });
  Picture dest(40, 20);

  auto dissolve = mqfx::MakeHostEffect(mqfx::kCrossDissolve);
  ASSERT_EQ(dissolve->Prepare(nullptr, 0, kMQEffectModeRender), 0);
  for (int64_t t : {25, 50, 90}) {
    ASSERT_EQ(Render(*dissolve, dest, &a, &b, t), 0);
    // b's share in 256ths: 64 at t 25, 128 at 50 and 230 at 90. The + 128 in the expected value
    // rounds to nearest before the shift.
    const uint32_t w = uint32_t(std::lround(t / 100.0 * 256));
    // Steps of 7 and 9 sample 15 pixels spread over the picture instead of checking all 800.
    for (int32_t y = 0; y < 20; y += 7)
      for (int32_t x = 0; x < 40; x += 9)
        for (int k = 0; k < 4; ++k) {
          const uint32_t ca = (a.At(x, y) >> (8 * k)) & 255, cb = (b.At(x, y) >> (8 * k)) & 255;
          EXPECT_EQ((dest.At(x, y) >> (8 * k)) & 255, (ca * (256 - w) + cb * w + 128) >> 8)
              << "t " << t << " x " << x << " y " << y << " byte " << k;
        }
  }

  struct Wipe {
    int32_t direction;
    std::function<bool(int32_t x, int32_t y)> inB;  // at progress 0.25
  };
  // A quarter of 40 columns is 10 and of 20 rows is 5. b comes in from the edge the direction
  // starts at, so right to left shows it from column 30 and bottom to top from row 15.
  const Wipe wipes[] = {
      {mqfx::kLeftToRight, [](int32_t x, int32_t) { return x < 10; }},
      {mqfx::kRightToLeft, [](int32_t x, int32_t) { return x >= 30; }},
      {mqfx::kTopToBottom, [](int32_t, int32_t y) { return y < 5; }},
      {mqfx::kBottomToTop, [](int32_t, int32_t y) { return y >= 15; }},
  };
  auto wipe = mqfx::MakeHostEffect(mqfx::kEdgeWipe);
  for (const Wipe& w : wipes) {
    SCOPED_TRACE(w.direction);
    const std::vector<uint8_t> s =
        Settings(mqfx::kEdgeWipe, [&](Atom& r) { r.AddI32(mqfx::kDirectionAtom, 1, w.direction); });
    // The same wipe is prepared again for each direction, so new settings have to replace the
    // earlier ones.
    ASSERT_EQ(wipe->Prepare(s.data(), s.size(), kMQEffectModeRender), 0);
    ASSERT_EQ(Render(*wipe, dest, &a, &b, 25), 0);
    for (int32_t y = 0; y < 20; ++y)
      for (int32_t x = 0; x < 40; ++x)
        ASSERT_EQ(dest.At(x, y), (w.inB(x, y) ? b : a).At(x, y)) << "x " << x << " y " << y;
  }
}

TEST(HostEffects, BlurKeepsFlatAreasAndSpreadsAPointOverItsWindow) {
  // The flat colour must also survive at the borders, where the window reaches outside the
  // picture, so nothing dark may be mixed in there.
  Picture flat(30, 20, [](int32_t, int32_t) { return 0x80402010u; }), dest(30, 20);
  auto blur = mqfx::MakeHostEffect(mqfx::kBlur);
  // A radius of 2 covers two pixels on each side of the centre, a window of 2 * 2 + 1 = 5.
  const std::vector<uint8_t> s =
      Settings(mqfx::kBlur, [](Atom& r) { r.AddI32(mqfx::kRadiusAtom, 1, 2); });
  ASSERT_EQ(blur->Prepare(s.data(), s.size(), kMQEffectModeRender), 0);
  ASSERT_EQ(Render(*blur, dest, &flat, nullptr, 0), 0);
  EXPECT_EQ(dest.bytes, flat.bytes);

  // 250 at (15, 10) over a 5 x 5 window: 10 in each pixel of the window.
  Picture point(30, 20, [](int32_t x, int32_t y) { return x == 15 && y == 10 ? 250u : 0u; });
  ASSERT_EQ(Render(*blur, dest, &point, nullptr, 0), 0);
  for (int32_t y = 0; y < 20; ++y)
    for (int32_t x = 0; x < 30; ++x)
      ASSERT_EQ(dest.At(x, y), std::abs(x - 15) <= 2 && std::abs(y - 10) <= 2 ? 10u : 0u)
          << x << "," << y;
}

TEST(HostEffects, SettingsAreCheckedAndFallBackToDefaults) {
  // x + y is at most 14, so only the lowest byte changes, from 0x30 up to 0x3E.
  Picture src(8, 8, [](int32_t x, int32_t y) { return 0xFF102030u + uint32_t(x + y); }), dest(8, 8);
  auto tint = mqfx::MakeHostEffect(mqfx::kColourTint);
  struct Case {
    const char* name;
    std::vector<uint8_t> settings;
    int32_t want;
    int32_t amount;  // the amount in force afterwards
  };
  std::vector<uint8_t> truncated = Settings(mqfx::kColourTint);
  // Cutting three bytes off the end leaves a container shorter than what was written into it.
  truncated.resize(truncated.size() - 3);
  const Case cases[] = {
      {"none", {}, 0, 50},
      {"in range", Settings(mqfx::kColourTint, [](Atom& r) { r.AddI32(mqfx::kAmountAtom, 1, 0); }),
       0, 0},
      {"above the maximum",
       Settings(mqfx::kColourTint, [](Atom& r) { r.AddI32(mqfx::kAmountAtom, 1, 101); }), 0, 50},
      {"wrong size",
       Settings(mqfx::kColourTint, [](Atom& r) { r.AddText(mqfx::kAmountAtom, 1, "ab"); }), 0, 50},
      {"unknown atoms",
       Settings(mqfx::kColourTint, [](Atom& r) { r.AddI32(MQ_FOURCC('z', 'z', 'z', 'z'), 1, 3); }),
       0, 50},
      {"another effect's", Settings(mqfx::kBlur), kMQEffectBadSettings, 50},
      {"damaged", truncated, kMQEffectBadSettings, 50},
  };
  // The cases share one effect and their order matters. "In range" leaves the amount at 0, so the
  // 50 found after "above the maximum" shows that a bad value falls back to the default and not to
  // the previous setting. Bad values and unknown atoms still return 0; settings for another effect
  // or a damaged container are refused.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(tint->Prepare(c.settings.data(), c.settings.size(), kMQEffectModeRender), c.want);
    EXPECT_EQ(tint->Number(mqfx::kAmountAtom), c.amount);
  }
  // Amount 0 leaves the picture as it was.
  const std::vector<uint8_t> none =
      Settings(mqfx::kColourTint, [](Atom& r) { r.AddI32(mqfx::kAmountAtom, 1, 0); });
  ASSERT_EQ(tint->Prepare(none.data(), none.size(), kMQEffectModeRender), 0);
  ASSERT_EQ(Render(*tint, dest, &src, nullptr, 0), 0);
  EXPECT_EQ(dest.bytes, src.bytes);
}

TEST(HostEffects, FramesThatDoNotFitAreRefused) {
  auto dissolve = mqfx::MakeHostEffect(mqfx::kCrossDissolve);
  Picture a(8, 8), b(8, 8), small(4, 8), dest(8, 8);
  // The frame itself is valid here, so the error comes only from the missing Prepare.
  EXPECT_EQ(Render(*dissolve, dest, &a, &b, 0), kMQEffectNotPrepared);
  ASSERT_EQ(dissolve->Prepare(nullptr, 0, kMQEffectModePreview), 0);
  EXPECT_EQ(Render(*dissolve, dest, &a, nullptr, 0), kMQEffectBadFrame) << "a source missing";
  EXPECT_EQ(Render(*dissolve, dest, &a, &small, 0), kMQEffectBadFrame) << "sizes differ";
  EXPECT_EQ(Render(*dissolve, dest, &a, &b, 0, 0), kMQEffectBadFrame) << "scale 0";
  Picture narrow(8, 8);
  // Eight pixels of four bytes need 32 bytes a row. Only the descriptor is changed; the buffer
  // keeps its full size.
  narrow.desc.rowBytes = 16;
  EXPECT_EQ(Render(*dissolve, narrow, &a, &b, 0), kMQEffectBadFrame)
      << "rows shorter than the width";
  Picture sixteen(8, 8);
  sixteen.desc.bitsPerPixel = 16;
  EXPECT_EQ(Render(*dissolve, sixteen, &a, &b, 0), kMQEffectBadFrame);
  EXPECT_EQ(dissolve->Prepare(nullptr, 0, 7), kMQEffectBadSettings) << "an unknown mode";
}

TEST(HostEffects, SolidColourAndTitlesDrawOverTheirSource) {
  Picture src(64, 48, kRed), dest(64, 48);
  auto solid = mqfx::MakeHostEffect(mqfx::kSolidColour);
  EXPECT_EQ(solid->Sources(), 0);
  ASSERT_EQ(solid->Prepare(nullptr, 0, kMQEffectModeRender), 0);
  // An effect with no sources takes null for both. The default colour is opaque blue, and opposite
  // corners are read to see that the fill reaches across the picture.
  ASSERT_EQ(Render(*solid, dest, nullptr, nullptr, 0), 0);
  EXPECT_EQ(dest.At(0, 0), 0xFF0000FFu);
  EXPECT_EQ(dest.At(63, 47), 0xFF0000FFu);

  int argc = 1;
  char name[] = "plugins_tests";
  char* argv[] = {name, nullptr};
  // Qt needs an application object before fonts are used, and it keeps references to argc and
  // argv, so both must outlive it.
  QGuiApplication app(argc, argv);  // fonts for the text
  for (uint32_t type : {mqfx::kSimpleTitle, mqfx::kLowerThird, mqfx::kCredits}) {
    SCOPED_TRACE(type);
    auto title = mqfx::MakeTitle(type);
    ASSERT_TRUE(title);
    const std::vector<uint8_t> big =
        Settings(type, [](Atom& r) { r.AddI32(mqfx::kSizeAtom, 1, 200); });
    ASSERT_EQ(title->Prepare(big.data(), big.size(), kMQEffectModeRender), 0);
    ASSERT_EQ(Render(*title, dest, &src, nullptr, 50), 0);
    int changed = 0;
    for (int32_t y = 0; y < 48; ++y)
      for (int32_t x = 0; x < 64; ++x) changed += dest.At(x, y) != src.At(x, y);
    EXPECT_GT(changed, 20) << "something was drawn";
    EXPECT_LT(changed, 64 * 48 / 2) << "over the source, not instead of it";
  }
}

// Every effect, with rows an odd number of bytes long starting at odd
// addresses, and with the destination one of its own sources: the picture
// is the one rendered on packed rows into a buffer of its own.
TEST(HostEffects, EveryEffectRendersOddRowsAndIntoOneOfItsSources) {
  int argc = 1;
  char name[] = "plugins_tests";
  char* argv[] = {name, nullptr};
  QGuiApplication app(argc, argv);  // fonts for the titles
  const uint32_t types[] = {mqfx::kCrossDissolve, mqfx::kDipToColour, mqfx::kEdgeWipe,
                            mqfx::kIrisWipe,      mqfx::kClockWipe,   mqfx::kPush,
                            mqfx::kColourTint,    mqfx::kBlur,        mqfx::kSolidColour,
                            mqfx::kSimpleTitle,   mqfx::kLowerThird,  mqfx::kCredits};
  // With a width of 37 the odd layout below has rows of 149 bytes, which start at offsets 1, 150,
  // 299 and so on in its buffer.
  constexpr int32_t kW = 37, kH = 23;
  const Picture a(kW, kH, [](int32_t x, int32_t y) {
    return 0xFF000000u | uint32_t(x * 6) << 16 | uint32_t(y * 11) << 8 | uint32_t(x ^ y);
  });
  const Picture b(kW, kH, [](int32_t x, int32_t y) {
    return 0xC0000000u | uint32_t(y * 9) << 16 | uint32_t(250 - x) << 8 | uint32_t(x * y);
  });
  // A copy of a picture in rows of 4 * width + 1 bytes, one byte into its buffer.
  struct Odd {
    std::vector<uint8_t> bytes;
    MQBufferDescriptor desc{};
    // One spare byte per row and one in front of the first: 149 * 23 + 1 = 3428 bytes for this
    // size.
    explicit Odd(const Picture& p) : bytes(size_t(p.width * 4 + 1) * p.height + 1) {
      const int32_t row = p.width * 4 + 1;
      for (int32_t y = 0; y < p.height; ++y)
        std::memcpy(&bytes[1 + size_t(y) * row], &p.bytes[size_t(y) * p.width * 4],
                    size_t(p.width) * 4);
      desc = mqsdk::DescribePixels(bytes.data() + 1, p.width, p.height, row);
    }
    // Drops each row's spare byte, so the result can be compared directly with a packed Picture.
    std::vector<uint8_t> Packed() const {
      std::vector<uint8_t> out;
      for (int32_t y = 0; y < desc.bottom; ++y) {
        const uint8_t* r = desc.base + size_t(y) * desc.rowBytes;
        out.insert(out.end(), r, r + size_t(desc.right) * 4);
      }
      return out;
    }
  };
  for (uint32_t type : types) {
    SCOPED_TRACE(type);
    auto e = mqfx::MakeHostEffect(type);
    // MakeHostEffect gives null for the titles, which have a maker of their own.
    if (!e) e = mqfx::MakeTitle(type);
    ASSERT_TRUE(e);
    ASSERT_EQ(e->Prepare(nullptr, 0, kMQEffectModeRender), 0);
    // `one` means at least one source, so it also holds for two-source effects and a is passed for
    // both kinds.
    const bool two = e->Sources() == 2, one = e->Sources() >= 1;
    Picture want(kW, kH);
    // The reference result: packed rows, separate buffers, progress 0.3. Both renders below must
    // match it byte for byte.
    ASSERT_EQ(Render(*e, want, one ? &a : nullptr, two ? &b : nullptr, 30), 0);

    const Odd oa(a), ob(b);
    Odd od(Picture(kW, kH));
    MQEffectFrame odd{one ? &oa.desc : nullptr, two ? &ob.desc : nullptr, &od.desc, 30, 100};
    ASSERT_EQ(e->RenderFrame(&odd), 0);
    EXPECT_EQ(od.Packed(), want.bytes) << "odd rows";

    // Solid colour has no sources and skips this loop; a two-source effect runs it once for each
    // source.
    for (int source = 0; source < e->Sources(); ++source) {
      Picture in = source == 0 ? a : b;
      // The copied desc still points at the pixels of a or b. Without this line the effect would
      // draw into those shared pictures and spoil the later rounds.
      in.desc = mqsdk::DescribePixels(in.bytes.data(), kW, kH, kW * 4);
      const MQBufferDescriptor* srcA = source == 0 ? &in.desc : &a.desc;
      const MQBufferDescriptor* srcB = !two ? nullptr : source == 1 ? &in.desc : &b.desc;
      // The same descriptor is source and destination, so an effect must not read a pixel that it
      // has already overwritten as if it were still the source.
      MQEffectFrame f{srcA, srcB, &in.desc, 30, 100};
      ASSERT_EQ(e->RenderFrame(&f), 0);
      EXPECT_EQ(in.bytes, want.bytes) << "into source " << source;
    }
  }
}

}  // namespace
