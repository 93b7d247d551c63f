// The movie layer's effects: settings containers, rendering through the
// host effect modules, the stored settings of filters and transitions, and
// frames rendered whole or field by field.
#include "EffectTestSupport.h"

#include <cstring>

#include "graphics/GWorld.h"
#include "model/ModelErrors.h"
#include "model/NLQTFilter.h"
#include "model/NLUpdateFXMonitor.h"
#include "movie/EffectSequence.h"
#include "toolbox/ByteOrder.h"
#include "support/TestPaths.h"

using namespace modeltest;

namespace {

constexpr uint32_t kDissolve = FOUR_CHAR("dslv");
constexpr uint32_t kBlur = FOUR_CHAR("blur");

// memcpy reads the pixel whatever its alignment. The four bytes come back as one number in the
// machine's byte order, so colours compare as they are written here. x and y must lie inside the
// map.
uint32_t PixelOf(PixMapHandle map, int x, int y) {
  uint32_t v = 0;
  std::memcpy(&v, World::Pixel(map, x, y), 4);
  return v;
}

std::vector<std::pair<OSType, int32_t>> TopAtoms(QTAtomContainer c) {
  std::vector<std::pair<OSType, int32_t>> atoms;
  // Each call gives the atom after a: starting from 0 gives the first child, and a 0 coming back
  // ends the loop after the last. An error ends it too, so a broken container shows up as a short
  // list.
  for (QTAtom a = 0; QTNextChildAnyType(c, kParentAtomIsContainer, a, &a) == noErr && a;) {
    QTAtomType type = 0;
    QTAtomID id = 0;
    QTGetAtomTypeAndID(c, a, &type, &id);
    atoms.push_back({type, id});
  }
  return atoms;
}

class QTEffects : public EffectTest {
 protected:
  void SetUp() override {
    EffectTest::SetUp();
    // A fatal failure in SetUp makes the test body be skipped, so no test here runs without its
    // effect modules.
    ASSERT_EQ(movie::RegisterHostEffects(testsupport::AppDir()), 12);
  }
};

// Answers video requests with a frame of its own colour.
class Colour : public NLFillerClip {
 public:
  Colour(int32_t length, uint32_t colour)
      : NLFillerClip(EditRate{30, 1}, "c", length), world(8, 4, colour) {}
  void DispatchAtTime(int16_t selector, int16_t*, intptr_t* out, TimeValue* time, TimeValue*,
                      NLRequest*) override {
    // Hands out the map of its own world, not a copy, so the clip must outlive the use of the
    // frame and the receiver may not dispose of it.
    if (selector == kSelectVideo && out) *out = reinterpret_cast<intptr_t>(world.Map());
    asked.push_back(time->count);
  }
  World world;
  std::vector<int32_t> asked;
};

}  // namespace

// The dialog comes from the window layer; with none installed no dialog
// can be made, and running one fails.
TEST_F(QTEffects, WithoutADialogMakerNoDialogCanBeMade) {
  QTEffect blur(kBlur, 1);
  EXPECT_EQ(ErrorOf([&] { blur.CreateDialog("Blur"); }), kErrEffectDialog);
  EXPECT_FALSE(blur.HasDialog());
  EXPECT_EQ(ErrorOf([&] { blur.RunDialog(nullptr, nullptr, nullptr, 0, 1, {}); }),
            kErrEffectNoDialog);
}

TEST_F(QTEffects, NewSettingsNameTheEffectAndItsSources) {
  QTEffect transition(kDissolve, 2);
  auto atoms = TopAtoms(transition.GetSettings());
  ASSERT_GE(atoms.size(), 3u);
  EXPECT_EQ(atoms[0], std::make_pair(FOUR_CHAR("what"), 1));
  EXPECT_EQ(atoms[1], std::make_pair(FOUR_CHAR("src "), 1));
  EXPECT_EQ(atoms[2], std::make_pair(FOUR_CHAR("src "), 2));
  QTAtom b = QTFindChildByID(transition.GetSettings(), kParentAtomIsContainer, FOUR_CHAR("src "), 2,
                             nullptr);
  uint8_t data[4] = {};
  int32_t size = 0;
  ASSERT_EQ(QTCopyAtomDataToPtr(transition.GetSettings(), b, false, 4, data, &size), noErr);
  EXPECT_EQ(toolbox::ReadU32BE(data), FOUR_CHAR("srcB"));

  QTEffect blur(kBlur, 1);
  atoms = TopAtoms(blur.GetSettings());
  EXPECT_EQ(atoms.size(), 3u);  // 'what', 'src ' 1 and the radius with its default
  EXPECT_EQ(QTCountChildrenOfType(blur.GetSettings(), kParentAtomIsContainer, FOUR_CHAR("src ")),
            1);

  // A type of 0, a type that no module has and settings without a 'what' atom give the same error,
  // each already in the constructor.
  EXPECT_EQ(ErrorOf([] { QTEffect none(uint32_t(0), 1); }), kErrPluginOpen);
  EXPECT_EQ(ErrorOf([] { QTEffect unknown(FOUR_CHAR("zzzz"), 1); }), kErrPluginOpen);
  QTAtomContainer empty = nullptr;
  QTNewAtomContainer(&empty);
  EXPECT_EQ(ErrorOf([&] { QTEffect noWhat(empty, 2); }), kErrPluginOpen);
  QTDisposeAtomContainer(empty);
}

TEST_F(QTEffects, ProgressIsTimeOverScale) {
  QTEffect dissolve(kDissolve, 2);
  World a(8, 4, 0xFF204080u), b(8, 4, 0xFF80C0E0u), dest(8, 4);
  // Progress is 0 / 600 = 0 here and 600 / 600 = 1 below, and the two ends must give exactly the
  // first and the second source, with no trace of the other.
  dissolve.Render(a.Map(), b.Map(), dest.Map(), 0, 600, false);
  EXPECT_EQ(PixelOf(dest.Map(), 3, 2), 0xFF204080u);
  dissolve.Render(a.Map(), b.Map(), dest.Map(), 600, 600, true);
  EXPECT_EQ(PixelOf(dest.Map(), 3, 2), 0xFF80C0E0u);
  EXPECT_TRUE(dissolve.IsPrepared());
}

TEST_F(QTEffects, StoredSettingsRoundTripAndShortOnesAreDamage) {
  omfObject_t head = omfsCompatCreateFile(Path("qt.mtq").c_str());
  NLFillerClip out(EditRate{30, 1}, "o", 40), in(EditRate{30, 1}, "i", 40);
  NLQTTransition transition(nullptr, "Cross Dissolve", 1, kDissolve, 12, &out, &in);
  transition.SetCutPoint(4);
  omfObject_t object = nullptr;
  transition.Write(head, &object);
  int32_t cut = 0;
  // The cut point is not stored as the toolkit's own property; it travels in the private settings
  // block, where byte 4 is checked below.
  EXPECT_FALSE(omfsCompatReadCutPoint(object, &cut));
  int32_t size = LengthPrivateBytes(object, kQtfxSettings);
  ASSERT_GT(size, 8);
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  ReadPrivateBytes(object, kQtfxSettings, bytes.data(), size);
  EXPECT_EQ(bytes[0], 12);  // little-endian length, then the cut point
  EXPECT_EQ(bytes[4], 4);
  // Offset 44 is made up of 8 bytes of length and cut point, 12 of container header, 20 of the
  // root atom's header and the 4-byte size of the first child, whose type comes next.
  EXPECT_EQ(toolbox::ReadU32BE(bytes.data() + 8 + 12 + 20 + 4),
            FOUR_CHAR("what"));  // the first atom under the root

  NLQTTransition back;
  back.Read(nullptr, object);
  EXPECT_EQ(back.GetLengthCount(), 12);
  EXPECT_EQ(back.GetCutPoint(), 4);
  EXPECT_EQ(back.GetPlugInName(), "Cross Dissolve");
  ASSERT_NE(back.GetEffect(), nullptr);
  EXPECT_EQ(back.GetEffectType(), kDissolve);

  // A bare filter made by the factory reads back with its effect.
  NLQTFilter blur(nullptr, "Blur", kBlur);
  blur.SetLengthCount(30);
  omfObject_t filterObject = nullptr;
  blur.Write(head, &filterObject);
  NLQTFilter bare;
  bare.Read(nullptr, filterObject);
  ASSERT_NE(bare.GetEffect(), nullptr);
  EXPECT_EQ(bare.GetLengthCount(), 30);

  // The blocks fail at different places: 3 bytes cannot hold a 4-byte length, 7 cannot hold a
  // transition's length and cut point, and the last has a readable length but no valid container
  // after it.
  struct Case {
    std::vector<uint8_t> bytes;
    bool transition;
  } damaged[] = {
      {{1, 2, 3}, false}, {{1, 0, 0, 0, 2, 0, 0}, true}, {{1, 0, 0, 0, 9, 9, 9, 9, 9, 9}, false}};
  for (const Case& c : damaged) {
    omfObject_t stored = omfsCompatObjectNew(head, c.transition ? "QTTX" : "QTFX");
    // Writing a plain component into stored gives it the ordinary properties, which leaves the
    // settings block as the thing that makes the read fail.
    NLComponent part(EditRate{30, 1}, "x");
    part.Write(head, &stored);
    WritePrivateBytes(stored, kQtfxSettings, c.bytes.data(), int32_t(c.bytes.size()));
    long error = c.transition ? ErrorOf([&] {
      NLQTTransition t;
      t.Read(nullptr, stored);
    })
                              : ErrorOf([&] {
                                  NLQTFilter f;
                                  f.Read(nullptr, stored);
                                });
    EXPECT_EQ(error, kErrObjectRead) << c.bytes.size();
  }
  omfsCompatCloseFile(head);
}

TEST_F(QTEffects, FixedAnswersAndNoticesThatRenderNothing) {
  NLQTFilter blur(nullptr, "Blur", kBlur);
  EXPECT_FALSE(blur.ImplementsSelector(kMQSettingsEvent));
  EXPECT_TRUE(blur.ImplementsSelector(kMQCapOwnPreview));
  EXPECT_FALSE(blur.ImplementsSelector(kMQCapRenderFlag));
  NLQTTransition t(nullptr, "Cross Dissolve", 1, kDissolve, 10, nullptr, nullptr);
  EXPECT_TRUE(t.ImplementsSelector(kMQCapRenderFlag));
  blur.RunSettingsDialog(nullptr);  // no plug-in to ask: nothing happens
  blur.NotifyChange(4, 0x0102, 256);
  EXPECT_EQ(monitor_.framesMade, 0);
}

TEST_F(QTEffects, FramesRenderWholeOrFieldByField) {
  Colour out(40, 0xFF000000u), in(40, 0xFF0000FFu);
  NLQTTransition t(nullptr, "Cross Dissolve", 1, kDissolve, 10, &out, &in);
  // The frame belongs to the caller, who gives it back through DisposeEffectFrame. kind goes in as
  // 0, so the 2 checked here was written by the transition.
  auto frameAt = [&](int32_t time) {
    int16_t kind = 0;
    intptr_t result = 0;
    TimeValue at{time, EditRate{30, 1}};
    TimeValue one{1, EditRate{30, 1}};
    t.DispatchAtTime(kSelectVideo, &kind, &result, &at, &one, nullptr);
    EXPECT_EQ(kind, 2);
    return reinterpret_cast<PixMapHandle>(result);
  };
  // The low byte is 0 in out and 0xFF in in, so it shows the weight directly: (255 * 128 + 128) >>
  // 8 = 32768 >> 8 = 128.
  PixMapHandle whole = frameAt(5);
  ASSERT_NE(whole, nullptr);
  EXPECT_FALSE(t.IsFieldRendering());
  // 5 of 10: half way (weight 128 of 256).
  EXPECT_EQ(PixelOf(whole, 0, 0) & 0xFF, uint32_t((0xFF * 128 + 128) >> 8));
  DisposeEffectFrame(whole);

  uint8_t record[24] = {};
  record[0] = 1;
  record[16] = 1;  // the output is in fields, field 1 first
  t.SetAttributeRecord(1, record);
  PixMapHandle fields = frameAt(5);
  EXPECT_TRUE(t.IsFieldRendering());
  // Field 2 (odd rows) is rendered at the first field time (10 of 20
  // fields), field 1 (even rows) at the second (11 of 20).
  EXPECT_EQ(PixelOf(fields, 0, 1) & 0xFF, uint32_t((0xFF * 128 + 128) >> 8));
  // 11 of 20 gives a weight of 256 * 11 / 20 = 140.8, rounded to 141, and (255 * 141 + 128) >> 8 =
  // 36083 >> 8 = 140, against 128 in the odd rows.
  EXPECT_EQ(PixelOf(fields, 0, 0) & 0xFF, uint32_t((0xFF * 141 + 128) >> 8));
  DisposeEffectFrame(fields);
}

TEST_F(QTEffects, PreviewsReuseTheMonitorsFrameWhileItsSizeHolds) {
  {
    NLUpdateFXMonitor first;
    NLUpdateFXMonitor second;
    EXPECT_NE(second.GetFrame(), nullptr);
    second.Show();
  }
  // Two monitors were set up but one frame was made, so the second used the frame that was there.
  EXPECT_EQ(monitor_.framesMade, 1);
  EXPECT_EQ(monitor_.effectModes, 1);
  // rect[2] sets the frame's width, as frameSize[0] shows below. Once it changes, the old frame no
  // longer fits and the next monitor has a second one made.
  monitor_.rect[2] = 640;
  NLUpdateFXMonitor resized;
  EXPECT_EQ(monitor_.framesMade, 2);
  EXPECT_EQ(monitor_.frameSize[0], 640);
}

