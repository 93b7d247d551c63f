// The movie layer's effect sequence and effects list over the shipped host
// effect modules.
#include <cmath>
#include <cstring>

#include "PluginTestSupport.h"
#include "graphics/GWorld.h"
#include "movie/EffectSequence.h"
#include "toolbox/ByteOrder.h"

namespace {

// Runs effects through the movie layer and compares the lists, pixels and error codes that come
// out. World owns a 32-bit pixel buffer and gives access to its bytes, and SettingsFor builds a
// container that holds just the effect's type. The fixture registers the host effects first, so
// that lists and sequences can find them. A sequence is begun from settings, given its sources and
// a time, and then asked for a frame; the caller disposes the settings afterwards.
struct World {
  GWorldPtr world = nullptr;
  explicit World(int16_t w, int16_t h, uint32_t fill = 0) {
    // A Rect is ordered top, left, bottom, right, which puts the height before the width.
    Rect r{0, 0, h, w};
    EXPECT_EQ(QTNewGWorld(&world, k32BGRAPixelFormat, &r, nullptr, nullptr, 0), noErr);
    for (int16_t y = 0; y < h; ++y)
      for (int16_t x = 0; x < w; ++x) std::memcpy(Pixel(x, y), &fill, 4);
  }
  ~World() { DisposeGWorld(world); }
  PixMapHandle Map() const { return GetGWorldPixMap(world); }
  uint8_t* Pixel(int x, int y) const {
    // Steps by the map's own row bytes, since rows may be longer than four bytes per pixel.
    return reinterpret_cast<uint8_t*>(GetPixBaseAddr(Map())) + y * GetPixRowBytes(Map()) + x * 4;
  }
};

QTAtomContainer SettingsFor(OSType type) {
  QTAtomContainer c = nullptr;
  EXPECT_EQ(QTNewAtomContainer(&c), noErr);
  uint8_t what[4];
  // Atom data is big-endian, so the type is written byte by byte rather than copied from the
  // integer.
  toolbox::WriteU32BE(what, type);
  EXPECT_EQ(QTInsertChild(c, kParentAtomIsContainer, FOUR_CHAR("what"), 1, 0, 4, what, nullptr),
            noErr);
  return c;
}

class EffectSequenceTest : public RegistryTest {
 protected:
  void SetUp() override {
    RegistryTest::SetUp();
    // The twelve are the names listed below: six with two sources, one with none and five with
    // one.
    ASSERT_EQ(movie::RegisterHostEffects(AppDir()), 12);
  }
};

TEST_F(EffectSequenceTest, EffectsListsAreSortedByNameAndFilteredBySources) {
  struct Case {
    int16_t min, max;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {2, 2, {"Clock Wipe", "Cross Dissolve", "Dip to Colour", "Edge Wipe", "Iris Wipe", "Push"}},
      {0, 0, {"Solid Colour"}},
      {1, 1, {"Blur", "Colour Tint", "Credits", "Lower Third", "Simple Title"}},
  };
  for (const Case& c : cases) {
    QTAtomContainer list = nullptr;
    ASSERT_EQ(movie::NewEffectsList(c.min, c.max, &list), noErr);
    ASSERT_EQ(QTCountChildrenOfType(list, kParentAtomIsContainer, FOUR_CHAR("name")),
              int16_t(c.names.size()));
    for (size_t i = 0; i < c.names.size(); ++i) {
      // Ids start at 1 and follow the sorted order, so name i has id i + 1.
      QTAtom name = QTFindChildByID(list, kParentAtomIsContainer, FOUR_CHAR("name"),
                                    QTAtomID(i + 1), nullptr);
      int32_t size = 0;
      Ptr data = nullptr;
      ASSERT_EQ(QTGetAtomDataPtr(list, name, &size, &data), noErr);
      // The atom's text is taken by its size, with no terminator expected, and copied before the
      // list is disposed.
      EXPECT_EQ(std::string(data, size_t(size)), c.names[i]);
    }
    QTDisposeAtomContainer(list);
  }
}

TEST_F(EffectSequenceTest, CrossDissolveRendersThroughItsModule) {
  QTAtomContainer description = nullptr;
  ASSERT_EQ(movie::GetEffectParameterDescription(FOUR_CHAR("blur"), &description), noErr);
  EXPECT_EQ(QTCountChildrenOfType(description, kParentAtomIsContainer, FOUR_CHAR("parm")), 1);
  QTDisposeAtomContainer(description);

  World a(32, 16, 0xFF204080u), b(32, 16, 0x80F0E0D0u), dest(32, 16);
  QTAtomContainer settings = SettingsFor(FOUR_CHAR("dslv"));
  std::unique_ptr<movie::EffectSequence> seq;
  ASSERT_EQ(movie::EffectSequence::Begin(settings, movie::kEffectModeRender, &seq), noErr);
  EXPECT_EQ(seq->SourceCount(), 2);
  // A two-source effect refuses to draw until its sources are set, and the sequence stays usable
  // afterwards.
  EXPECT_EQ(seq->Frame(dest.Map()), movie::effectSourceErr) << "no sources yet";
  ASSERT_EQ(seq->SetDataSource(movie::kEffectSourceA, a.Map()), noErr);
  ASSERT_EQ(seq->SetDataSource(movie::kEffectSourceB, b.Map()), noErr);
  for (int64_t t : {0, 150, 300, 600}) {
    seq->SetTimeBase(t, 600);
    ASSERT_EQ(seq->Frame(dest.Map()), noErr);
    // The weight of b in 256ths. At t 150 it is 64, so the lowest byte, 0x80 in a and 0xD0 in b,
    // becomes (128 * 192 + 208 * 64 + 128) >> 8 = 148.
    const uint32_t w = uint32_t(std::lround(t / 600.0 * 256));
    for (int k = 0; k < 4; ++k)
      EXPECT_EQ(dest.Pixel(5, 7)[k],
                (a.Pixel(5, 7)[k] * (256 - w) + b.Pixel(5, 7)[k] * w + 128) >> 8)
          << "t " << t << " byte " << k;
  }
  // The sequence goes before its settings, so it cannot outlive them.
  seq.reset();
  QTDisposeAtomContainer(settings);
}

TEST_F(EffectSequenceTest, BeginRefusesSettingsWithoutAKnownEffect) {
  QTAtomContainer empty = nullptr;
  ASSERT_EQ(QTNewAtomContainer(&empty), noErr);
  QTAtomContainer unknown = SettingsFor(FOUR_CHAR("nope"));
  std::unique_ptr<movie::EffectSequence> seq;
  // Three failures have codes of their own: no "what" atom, a type that is not registered, and no
  // container at all. The sequence pointer stays null through all of them.
  EXPECT_EQ(movie::EffectSequence::Begin(empty, movie::kEffectModeRender, &seq), cannotFindAtomErr);
  EXPECT_EQ(movie::EffectSequence::Begin(unknown, movie::kEffectModeRender, &seq),
            featureUnsupported);
  EXPECT_EQ(movie::EffectSequence::Begin(nullptr, movie::kEffectModeRender, &seq),
            invalidAtomContainerErr);
  EXPECT_EQ(seq, nullptr);
  QTDisposeAtomContainer(empty);
  QTDisposeAtomContainer(unknown);
}

}  // namespace
