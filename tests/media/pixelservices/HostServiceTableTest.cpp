// The host service table as a plug-in meets it: every slot filled and
// typed, the guard around each call, and the refusals of what a plug-in
// that misbehaves passes (numbers where addresses go, sizes that do not
// fit, calls out of order).
#include "PluginHostFixtures.h"

#include <climits>

#include "media/pixelservices/EffectCalls.h"
#include "foundation/DVArithmetic.h"
#include "media/NLPixMap.h"
#include "media/movie/QTWrappers.h"
#include "support/ShownAlerts.h"

using namespace hosttest;
using media::Callbacks;

namespace {

using MessageSink = testsupport::ShownAlerts;

}  // namespace

// Reaches the host as a plug-in does, through numbered slots: Entry gives a slot the type it is
// called by, and Ref names the effect. A slot answers with an error code or, where it returns a
// pointer or a number, with null or 0, and LastError then tells why. Even the three slots without
// a service must hold a function that can be called, since a call through a null entry would
// crash. The nesting depth must be back at 0 once the calls have returned.
TEST_F(HostTest, EveryOneOfTheSlotsIsFilledAndTheUnprovidedOnesSaySo) {
  const MQHostTable& table = effect_->GetHostTable();
  EXPECT_EQ(table.count, 92);
  EXPECT_EQ(table.version, 0x10500);
  for (int i = 0; i < MQ_HOST_ENTRY_COUNT; ++i) EXPECT_NE(table.entries[i], nullptr) << i;
  for (int i : {40, 51, 64}) {
    EXPECT_EQ(Entry<MQHostPlainProc>(i)(), kMQHostNotProvided) << i;
    EXPECT_EQ(LastError(), kMQHostNotProvided);
  }
  EXPECT_EQ(Callbacks().depth, 0);
}

TEST_F(HostTest, AFailedCallbackRestoresThePortAndTheNextStartsClean) {
  ColourWorld port(4, 4, 0);
  SetGWorld(reinterpret_cast<CGrafPtr>(port.world), nullptr);
  CGrafPtr before = nullptr;
  GDHandle device = nullptr;
  GetGWorld(&before, &device);
  int32_t buffer = 0;
  // An unknown parameter: the effect refuses, the guard answers 3000.
  EXPECT_EQ(Entry<MQHostGetParameterValueProc>(2)(Ref(), "Nothing", 0, &buffer, 4),
            kMQHostEffectRefused);
  EXPECT_EQ(LastError(), kMQHostEffectRefused);
  CGrafPtr after = nullptr;
  GetGWorld(&after, &device);
  EXPECT_EQ(after, before);
  EXPECT_EQ(Callbacks().depth, 0);
  int32_t width = 0, height = 0;
  EXPECT_EQ(Entry<MQHostWordPairProc>(9)(Ref(), &width, &height), 0);
  EXPECT_EQ(LastError(), 0);
  EXPECT_EQ(width, 720);
  EXPECT_EQ(height, 480);
}

TEST_F(HostTest, CallbacksNestedBeyondAHundredAreRefusedWithoutRunning) {
  // The counter is set to its limit by hand instead of nesting real calls. The refused calls must
  // leave the -7 values and the counter itself as they were; a refusal that still counted up or
  // down would upset the calls around it.
  Callbacks().depth = kMQHostMaxNesting;
  int32_t width = -7, height = -7;
  EXPECT_EQ(Entry<MQHostWordPairProc>(9)(Ref(), &width, &height), kMQHostOutOfMemory);
  EXPECT_EQ(width, -7);
  EXPECT_EQ(Entry<MQHostNewBlockProc>(15)(Ref(), 16), nullptr);
  EXPECT_EQ(Callbacks().depth, kMQHostMaxNesting);
  Callbacks().depth = 0;
}

// Two of the numbers are plain made-up addresses, and two belong to real objects, a frame's map
// and the effect, that a plug-in never got as pixmaps. An address therefore has to be judged
// without reading through it: 0x10 could crash at once, and the last two would lead to live memory
// of the wrong kind.
TEST_F(HostTest, AddressesTheHostNeverHandedOutAreRefused) {
  // Numbers a plug-in stored where objects go: refused, never followed.
  void* forged[] = {reinterpret_cast<void*>(0x10), reinterpret_cast<void*>(0x7fff12345678),
                    frame_.Map(), effect_.get()};
  for (void* f : forged) {
    auto map = reinterpret_cast<MQPixMapRef>(f);
    MQBufferDescriptor d{};
    intptr_t code = 0;
    EXPECT_EQ(Entry<MQHostPixMapProc>(19)(map), kMQHostBadParameter);
    EXPECT_EQ(Entry<MQHostPixMapProc>(69)(map), kMQHostBadParameter);
    EXPECT_EQ(Entry<MQHostDisposeProc>(18)(f), kMQHostBadParameter);
    EXPECT_EQ(Entry<MQHostDisposeProc>(16)(f), kMQHostBadParameter);
    EXPECT_EQ(Entry<MQHostDescribeBufferProc>(26)(1, f, &d), kMQHostBadParameter);
    EXPECT_EQ(Entry<MQHostDescribeBufferProc>(26)(2, f, &d), kMQHostBadParameter);
    EXPECT_EQ(Entry<MQHostLockBufferProc>(31)(2, f), nullptr);
    EXPECT_EQ(Entry<MQHostGetAlphaMapProc>(55)(map), nullptr);
    EXPECT_EQ(Entry<MQHostGetObjectAttributeProc>(58)(1, f, 1, &code), kMQHostBadParameter);
    EXPECT_EQ(Entry<MQHostConvertSoundProc>(41)(f, f, 5, 3), kMQHostBadParameter);
    int16_t holder = 0;
    const float level = 50;
    EXPECT_EQ(Entry<MQHostCompositeOverProc>(22)(map, map, &holder), kMQHostBadParameter);
    EXPECT_EQ(Entry<MQHostMixPixMapsProc>(52)(map, map, &level, map), kMQHostBadParameter);
    EXPECT_EQ(Entry<MQHostPixMapProc>(87)(map), kMQHostBadParameter);
    EXPECT_EQ(Entry<MQHostSetTrackAttributeProc>(12)(Ref(), 1, 2, intptr_t(f)),
              kMQHostBadParameter);
  }
  EXPECT_EQ(Entry<MQHostConvertSoundProc>(41)(nullptr, nullptr, 1, 2), -1);
}

// Blocks come from slot 15 and go back through 16, pixmaps come from 17 and go back through 18,
// and a block is not accepted as a pixmap. A second disposal of the same address is refused, while
// disposing of a null block succeeds.
TEST_F(HostTest, ObjectsLiveUntilTheirOwnerDisposesOfThemOnce) {
  auto newMap = Entry<MQHostNewPixMapProc>(17);
  struct Case {
    int16_t kind;
    int32_t width, height;
    bool made;
    int16_t depth;
  } cases[] = {{5, 16, 8, true, 32}, {3, 16, 8, true, 8},     {4, 16, 8, true, 1},
               {5, 0, 8, false, 0},  {5, -1, 8, false, 0},    {5, 70000, 8, false, 0},
               {5, 16, INT_MIN, false, 0}};
  for (const Case& c : cases) {
    MQPixMapRef map = newMap(c.kind, c.width, c.height, 0);
    ASSERT_EQ(map != nullptr, c.made) << c.width << "x" << c.height;
    if (!map) {
      EXPECT_EQ(LastError(), kMQHostBadParameter);
      continue;
    }
    auto* pixels = reinterpret_cast<NLPixMap*>(map);
    EXPECT_EQ(pixels->GetDepth(), c.depth);
    intptr_t format = 0;
    EXPECT_EQ(Entry<MQHostGetObjectAttributeProc>(58)(1, map, 1, &format), 0);
    EXPECT_EQ(format, c.kind);
    EXPECT_EQ(Entry<MQHostDisposeProc>(18)(map), 0);
    EXPECT_EQ(Entry<MQHostDisposeProc>(18)(map), kMQHostBadParameter);  // no double free
  }
  for (int32_t size : {0, -1, INT_MAX}) EXPECT_EQ(Entry<MQHostNewBlockProc>(15)(Ref(), size), nullptr);
  void* block = Entry<MQHostNewBlockProc>(15)(Ref(), 64);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(Entry<MQHostDisposeProc>(18)(block), kMQHostBadParameter);  // a block is not an object
  EXPECT_EQ(Entry<MQHostDisposeProc>(16)(block), 0);
  EXPECT_EQ(Entry<MQHostDisposeProc>(16)(block), kMQHostBadParameter);
  EXPECT_EQ(Entry<MQHostDisposeProc>(16)(nullptr), 0);
  // Unlocks out of order are the plug-in's mistake.
  MQPixMapRef map = newMap(5, 4, 4, 0);
  // A pixel service reached through the table: the rectangle and colour
  // records as plug-ins pass them.
  const MQColorRecord red{5, {0xFFFF, 0, 0}, 0};
  const MQRect firstTwo{0, 0, 1, 2};
  EXPECT_EQ(Entry<MQHostFillRectProc>(84)(map, &red, &firstTwo), 0);
  PixMapHandle pixels = reinterpret_cast<NLPixMap*>(map)->GetPixMapHandle();
  EXPECT_EQ(PixelOf(pixels, 1, 0) & 0xFFFFFF, 0xFF0000u);
  EXPECT_NE(PixelOf(pixels, 2, 0) & 0xFFFFFF, 0xFF0000u);
  EXPECT_NE(PixelOf(pixels, 0, 1) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(Entry<MQHostFillRectProc>(84)(map, nullptr, &firstTwo), kMQHostBadParameter);
  // Slot 70 undoes a call of slot 69, so it is refused before such a call and succeeds after one.
  EXPECT_EQ(Entry<MQHostPixMapProc>(70)(map), kMQHostBadParameter);
  EXPECT_EQ(Entry<MQHostPixMapProc>(69)(map), 0);
  EXPECT_EQ(Entry<MQHostPixMapProc>(70)(map), 0);
  // An alpha map handed out is its owner's: it cannot be disposed of, and
  // once the owner drops it the address is refused.
  MQPixMapRef alpha = Entry<MQHostGetAlphaMapProc>(55)(map);
  ASSERT_NE(alpha, nullptr);
  EXPECT_EQ(Entry<MQHostDisposeProc>(18)(alpha), kMQHostBadParameter);
  // Setting a null alpha map makes the owner drop the one it had, so alpha is now a stale address.
  // The test passes it on below only as a number and does not read through it.
  EXPECT_EQ(Entry<MQHostSetAlphaMapProc>(54)(nullptr, map), 0);
  EXPECT_EQ(Entry<MQHostPixMapProc>(19)(alpha), kMQHostBadParameter);
  EXPECT_EQ(Entry<MQHostDisposeProc>(18)(map), 0);
}

// The code tells who refused: kMQHostBadParameter when the host turns down the arguments,
// kMQHostEffectRefused when the effect turns down a call that the host let through. define
// differs, answering 1 for a new parameter and 0 otherwise, so a 0 has to be read together with
// LastError.
TEST_F(HostTest, SizesAPluginPassesAreCheckedBeforeAnyByteMoves) {
  int32_t level = 7;
  auto define = Entry<MQHostDefineParameterProc>(0);
  EXPECT_EQ(define(Ref(), "Level", kParamLong, 0x0101, &level, nullptr, nullptr), 1);
  EXPECT_EQ(define(Ref(), "Nothing", 0, 0, nullptr, nullptr, nullptr), 0);
  // One byte over the limit, with a default of only four bytes behind it: copying before checking
  // would read far past level.
  int32_t huge = kMaxParamBlockSize + 1;
  EXPECT_EQ(define(Ref(), "Block", kParamBlock, 0x0102, &level, &huge, nullptr), 0);
  EXPECT_EQ(LastError(), kMQHostBadParameter);
  // A name with no end inside 255 bytes.
  std::string endless(300, 'x');
  EXPECT_EQ(define(Ref(), endless.c_str(), kParamLong, 0x0103, &level, nullptr, nullptr), 0);
  // Looks for a list under the first 255 characters, to rule out that the name was cut to fit and
  // defined anyway.
  EXPECT_EQ(effect_->FindListByName(endless.substr(0, 255)), nullptr);

  auto get = Entry<MQHostGetParameterValueProc>(2);
  uint8_t buffer[8];
  std::memset(buffer, 0xEE, sizeof buffer);
  EXPECT_EQ(get(Ref(), "Level", 0, buffer, 3), kMQHostEffectRefused);
  EXPECT_EQ(buffer[0], 0xEE);
  EXPECT_EQ(get(Ref(), "Level", 0, buffer, -5), kMQHostEffectRefused);
  EXPECT_EQ(get(Ref(), "Level", 0, buffer, 4), 0);
  EXPECT_EQ(buffer[0], 7);
  EXPECT_EQ(buffer[4], 0xEE);

  auto set = Entry<MQHostSetParameterValueProc>(3);
  int32_t twenty = 20;
  EXPECT_EQ(set(Ref(), "Level", 5, &twenty, 2), kMQHostBadParameter);
  EXPECT_EQ(set(Ref(), "Level", 5, &twenty, 4), 0);
  int32_t value = 0;
  EXPECT_TRUE(effect_->GetParameterValue("Level", 5, &value));
  EXPECT_EQ(value, 20);
  // A text value must end inside the size it comes with.
  char text[4] = {'a', 'b', 'c', 'd'};
  EXPECT_EQ(define(Ref(), "Title", kParamText, 0x0104, "hi", nullptr, nullptr), 1);
  EXPECT_EQ(set(Ref(), "Title", 0, text, 4), kMQHostBadParameter);
  // Defined again: the list keeps its type and reads as many bytes as its
  // default holds, so another type or a shorter value is refused.
  EXPECT_EQ(define(Ref(), "Title", kParamLong, 0x0104, &level, nullptr, nullptr), 0);
  EXPECT_EQ(LastError(), kMQHostBadParameter);
  int32_t two = 2;
  EXPECT_EQ(define(Ref(), "Block", kParamBlock, 0x0102, text, &huge, nullptr), 0);
  EXPECT_EQ(define(Ref(), "Bytes", kParamBlock, 0x0105, text, &two, nullptr), 1);
  int32_t one = 1;
  EXPECT_EQ(define(Ref(), "Bytes", kParamBlock, 0x0105, text, &one, nullptr), 0);
  EXPECT_EQ(LastError(), kMQHostBadParameter);
  // The same definition again is no error: 0 says that no new list was made, and LastError stays
  // 0, unlike after the shorter value just before.
  EXPECT_EQ(define(Ref(), "Bytes", kParamBlock, 0x0105, text, &two, nullptr), 0);
  EXPECT_EQ(LastError(), 0);

  char name[4];
  effect_->SetDisplayName("A long display name");
  EXPECT_EQ(Entry<MQHostGetDisplayNameProc>(14)(Ref(), name, sizeof name), 0);
  EXPECT_STREQ(name, "A l");
  EXPECT_EQ(Entry<MQHostGetDisplayNameProc>(14)(Ref(), name, 0), kMQHostBadParameter);
  int16_t method = 0;
  EXPECT_EQ(Entry<MQHostGetParameterInfoProc>(53)(Ref(), 1, "Level", &method), 0);
  EXPECT_EQ(method, kMethodEase);
  EXPECT_EQ(Entry<MQHostGetParameterInfoProc>(53)(Ref(), 9, "Level", &method), kMQHostBadParameter);
  EXPECT_EQ(Entry<MQHostGetParameterInfoProc>(53)(Ref(), 2, "Nothing", &method),
            kMQHostEffectRefused);
}

// A null part still gets its separators, hence the four newlines between two and four. The second
// message would need 900 + 2 + 900 + 2 + 1 + 2 + 1 = 1808 characters and is cut to the buffer less
// its terminating zero.
TEST_F(HostTest, MessagesAreJoinedByBlankLinesAndCutToTheirBuffer) {
  MessageSink sink;
  SetErrorAlertSink(&sink);
  auto show = Entry<MQHostShowMessageProc>(62);
  EXPECT_EQ(show("one", "two", nullptr, "four"), 0);
  std::string long1(900, 'a'), long2(900, 'b');
  EXPECT_EQ(show(long1.c_str(), long2.c_str(), "c", "d"), 0);
  // Taken out before the assertions: ASSERT_EQ leaves the function when it fails, and the
  // registered pointer would then outlast the local sink.
  SetErrorAlertSink(nullptr);
  ASSERT_EQ(sink.shown.size(), 2u);
  EXPECT_EQ(sink.shown[0], "one\n\ntwo\n\n\n\nfour");
  EXPECT_EQ(sink.shown[1].size(), size_t(kMQHostMessageBytes - 1));
  EXPECT_EQ(sink.shown[1].substr(900, 2), "\n\n");
}

// The host allocates each list, and the plug-in frees it through slot 16 like any other block.
// Entries are parted by # with none at the end, and Current comes first in both lists spelled out
// here.
TEST_F(HostTest, SettingsNamesFitTheirBlockAndTheBlockIsThePluginsToFree) {
  char* text = nullptr;
  MQSettingsNamesRecord record{};
  auto names = Entry<MQHostGetSettingsNamesProc>(28);
  // No track qualifies: only "Current", its "#" removed.
  EXPECT_EQ(names(Ref(), &text, &record, 0), 0);
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "Current");
  EXPECT_EQ(record.trackCount, 3);
  EXPECT_EQ(Entry<MQHostDisposeProc>(16)(text), 0);
  // Marked tracks: the first is word 18, the last word 19.
  top_->GetTrack(2)->SetAuxiliary(true);
  top_->GetTrack(3)->SetAuxiliary(true);
  EXPECT_EQ(names(Ref(), &text, &record, 1 | 4 | 8), 0);
  EXPECT_STREQ(text, "Current#V1#VP#VP");
  EXPECT_EQ(record.firstMarked, 2);
  EXPECT_EQ(record.lastMarked, 3);
  EXPECT_EQ(Entry<MQHostDisposeProc>(16)(text), 0);
  // Labels that no longer fit are left out whole.
  top_->AddTracks(200, 1);
  EXPECT_EQ(names(Ref(), &text, &record, 1 | 2), 0);
  const std::string all(text);
  EXPECT_LT(all.size(), size_t(kMQHostSettingsNamesBytes));
  // Cutting the text at the buffer's end could leave a bare # or part of a label, so the last
  // entry must exist and begin with V.
  EXPECT_EQ(all.back() != '#', true);
  EXPECT_EQ(all.substr(all.rfind('#') + 1).front(), 'V');
  EXPECT_EQ(Entry<MQHostDisposeProc>(16)(text), 0);
  EXPECT_EQ(names(Ref(), nullptr, &record, 0), kMQHostBadParameter);
}

// The ratio depends on the frame size, the standard and the wide flag together, but not on the
// render scale: half scale still gives 144 to 135. A 720 x 480 frame under the PAL flag fits no
// standard size and gives 1 to 1, as 640 x 480 does. The pairs are compared as they stand, not
// reduced.
TEST_F(HostTest, FrameSizesAndPixelAspectRatiosFollowTheProject) {
  struct Case {
    int32_t width, height;
    bool pal, wide;
    int32_t scale;
    int32_t h, v;
  } cases[] = {
      {720, 576, true, false, 0x10000, 144, 135}, {720, 576, true, true, 0x10000, 36, 25},
      {720, 576, true, false, 0x8000, 144, 135},  {720, 480, true, false, 0x10000, 1, 1},
      {720, 480, false, false, 0x10000, 8, 9},    {720, 480, false, true, 0x8000, 6, 5},
      {640, 480, false, false, 0x10000, 1, 1},
  };
  for (const Case& c : cases) {
    // Bit 0 of the header byte is the PAL flag and bit 1 the wide flag, the two that slots 66 and
    // 67 read back below. The globals are set to the same values so that both sources agree.
    MakeHeader(c.width, c.height, uint8_t((c.pal ? 1 : 0) | (c.wide ? 2 : 0)));
    gTVStandardPAL = c.pal;
    media::gTVStandardWide = c.wide;
    SetScale(c.scale, c.scale);
    int32_t h = 0, v = 0;
    EXPECT_EQ(Entry<MQHostWordPairProc>(65)(Ref(), &h, &v), 0);
    EXPECT_EQ(h, c.h) << c.width << "x" << c.height << " scale " << c.scale;
    EXPECT_EQ(v, c.v) << c.width << "x" << c.height << " scale " << c.scale;
    int16_t bit0 = -1, bit1 = -1;
    EXPECT_EQ(Entry<MQHostSettingsBitProc>(66)(Ref(), &bit0), 0);
    EXPECT_EQ(Entry<MQHostSettingsBitProc>(67)(Ref(), &bit1), 0);
    EXPECT_EQ(bit0, c.pal ? 1 : 0);
    EXPECT_EQ(bit1, c.wide ? 1 : 0);
  }
  gTVStandardPAL = 0;
  media::gTVStandardWide = 0;
  // A scale a plug-in set through an override that would make a frame
  // larger than any map: refused.
  SetScale(0x7FFFFFFF, 0x10000);
  int32_t w = 0, h = 0;
  // Scales are 16.16 fixed point, so 0x7FFFFFFF is nearly 32768. With the 640-pixel header left by
  // the last case, that asks for a width of about 21 million.
  EXPECT_EQ(Entry<MQHostWordPairProc>(9)(Ref(), &w, &h), kMQHostBadParameter);
  SetScale(-0x10000, 0x10000);
  EXPECT_EQ(Entry<MQHostWordPairProc>(9)(Ref(), &w, &h), kMQHostBadParameter);
}

// Slots 71 and 75 return 0 and leave the reason in LastError, while 74 returns the code itself.
// The pixmap is an ordinary 32-bit one, which can be made and disposed of without the codec.
TEST_F(HostTest, ThePlanarServicesNeedTheCodecOpen) {
  EXPECT_EQ(Entry<MQHostPlainProc>(71)(), 0);
  EXPECT_EQ(LastError(), kMQHostCodecNotOpen);
  MQPixMapRef map = Entry<MQHostNewPixMapProc>(17)(5, 8, 8, 0);
  EXPECT_EQ(Entry<MQHostPixMapValueProc>(74)(map, 0), kMQHostCodecNotOpen);
  EXPECT_EQ(Entry<MQHostDecodeToPlanarProc>(75)(Ref(), 0, map, map), 0);
  EXPECT_EQ(LastError(), kMQHostCodecNotOpen);
  EXPECT_EQ(Entry<MQHostDisposeProc>(18)(map), 0);
}

// Setting accepts any number; the check waits until a fetch uses the number as a format. kind is
// set to 2 again before each further fetch, because it is passed by address and the host may
// change it.
TEST_F(HostTest, TheSharedValueIsAFormatCodeAndNeverAnAddress) {
  auto fetch = Entry<MQHostFetchInputProc>(10);
  int16_t kind = 2;
  // A plug-in stores an address-like number: the fetch refuses it.
  EXPECT_EQ(Entry<MQHostSetSharedValueProc>(73)(Ref(), intptr_t(0x7fff00001234)), 0);
  EXPECT_EQ(Entry<MQHostGetSharedValueProc>(72)(), intptr_t(0x7fff00001234));
  EXPECT_EQ(fetch(Ref(), 1, 1, &kind, 0, 1, nullptr), 0);
  EXPECT_EQ(LastError(), kMQHostBadParameter);
  // A planar format without the codec open: -3000.
  Entry<MQHostSetSharedValueProc>(73)(Ref(), intptr_t(kPlanarFormatN411));
  kind = 2;
  EXPECT_EQ(fetch(Ref(), 1, 1, &kind, 0, 1, nullptr), 0);
  EXPECT_EQ(LastError(), kMQHostCodecNotOpen);
  // 0: 32-bit frames as they come.
  Entry<MQHostSetSharedValueProc>(73)(Ref(), 0);
  kind = 2;
  intptr_t got = fetch(Ref(), 1, 1, &kind, 3, 1, nullptr);
  ASSERT_NE(got, 0);
  EXPECT_EQ(kind, 2);
  EXPECT_EQ(Entry<MQHostDisposeProc>(18)(reinterpret_cast<void*>(got)), 0);
}

// A fetch gives the plug-in a pixmap that it holds until it either disposes of it or hands it back
// as the output. Handing it back ends that hold, so a later disposal of the same address is
// refused.
TEST_F(HostTest, AFetchedInputIsTheInputsPixelsAndComesBackAsTheOutput) {
  auto fetch = Entry<MQHostFetchInputProc>(10);
  int16_t kind = 2;
  MQAttributeRecord override{};
  override.top = 1;
  override.bottom = 4;
  intptr_t got = fetch(Ref(), 1, 1, &kind, 3, 1, &override);
  ASSERT_NE(got, 0);
  auto* map = reinterpret_cast<NLPixMap*>(got);
  EXPECT_EQ(PixelOf(map->GetPixMapHandle(), 7, 3), 0xFF102030u);
  // The override's zero scales keep the effect's own; its rectangle is taken.
  MQAttributeRecord now{};
  effect_->GetAttributeRecord(1, &now);
  EXPECT_EQ(now.horizontalScale, 0x10000);
  EXPECT_EQ(now.bottom, 4);
  EXPECT_EQ(input_->times.back(), 3);
  // Inputs that do not exist, kinds the host does not know.
  kind = 2;
  EXPECT_EQ(fetch(Ref(), 9, 1, &kind, 0, 1, nullptr), 0);
  EXPECT_EQ(fetch(Ref(), 1, 77, &kind, 0, 1, nullptr), 0);
  EXPECT_EQ(fetch(Ref(), 1, 1, nullptr, 0, 1, nullptr), 0);

  // Handing the map back as the output: the renderer gets a frame of the
  // same pixels, and the plug-in no longer holds the map.
  EXPECT_EQ(Entry<MQHostSetTrackAttributeProc>(12)(Ref(), 1, 2, got), 0);
  int16_t code = 0;
  intptr_t value = 0;
  effect_->GetAttribute(1, &code, &value);
  EXPECT_EQ(code, 2);
  auto frame = reinterpret_cast<PixMapHandle>(value);
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(PixelOf(frame, 0, 0), 0xFF102030u);
  EXPECT_EQ(Entry<MQHostDisposeProc>(18)(reinterpret_cast<void*>(got)), kMQHostBadParameter);
  DisposeEffectFrame(frame);
  // Numbers that are not frames pass as numbers.
  EXPECT_EQ(Entry<MQHostSetTrackAttributeProc>(12)(Ref(), 2, 7, 1234), 0);
  effect_->GetAttribute(2, &code, &value);
  EXPECT_EQ(value, 1234);
}

TEST_F(HostTest, AnInputIsDescribedWithItsQueriesAnswersOrTheirAbsence) {
  // Kept as a plain pointer so that the answers can be switched on between the two descriptions,
  // after the track has been given the source.
  auto* source = new FrameSource(frame_.Map());
  top_->RemoveTrack(1);
  top_->InsertTrack(std::make_unique<NLTrack>(&top_->GetTrackList(), source, true, 1), 1);
  MQInputDescription d{};
  auto describe = Entry<MQHostDescribeInputProc>(27);
  // The effect sits on no track of the composition: refused.
  EXPECT_EQ(describe(Ref(), 1, 0, &d), kMQHostBadParameter);
  // The top composition's own input 1 answers nothing to either query.
  MQEffectRef top = reinterpret_cast<MQEffectRef>(top_.get());
  EXPECT_EQ(describe(top, 1, 0, &d), 0);
  EXPECT_EQ(d.word[5], -1);
  EXPECT_EQ(d.word[9], -1);
  EXPECT_EQ(d.word[4], 1);
  source->answers = true;
  EXPECT_EQ(describe(top, 1, 0, &d), 0);
  EXPECT_EQ(d.word[5], 1);
  EXPECT_EQ(d.word[6], 2);
  EXPECT_EQ(d.word[7] & 8, 8);
  EXPECT_EQ(d.word[10], 2);
}

// Each recorded render shows the three track switches and the time: 001@5 is track 3 alone at time
// 5, and 100@6 is the one track below layer 2. Both functions change the switches of the shared
// composition to get there, so they must put them back afterwards.
TEST_F(HostTest, LayerRendersPutEveryTrackSwitchBackAlsoWhenTheyFail) {
  top_->frame = frame_.Map();
  // Track 2 starts switched off, so the right state at the end is 101. Simply turning every track
  // on again would leave 111 and be caught.
  top_->SetTrackFlag(2, 1, false);
  EXPECT_EQ(media::RenderSingleLayer(3, 5, 1), frame_.Map());
  EXPECT_EQ(media::RenderLayersFrom(2, 6, 1, 720, 480), frame_.Map());
  ASSERT_EQ(top_->renders.size(), 2u);
  EXPECT_EQ(top_->renders[0], "001@5");
  EXPECT_EQ(top_->renders[1], "100@6");
  EXPECT_EQ(top_->sizes, (std::vector<std::string>{"-", "720x480"}))
      << "the layers below an effect come at the effect's frame size";
  top_->fail = true;
  // The exception skips the ordinary return, so the switches have to be restored while it passes
  // through the function.
  EXPECT_THROW(media::RenderSingleLayer(1, 0, 1), CTCLException);
  EXPECT_EQ(top_->renders.back(), "100@0");
  const std::string after = std::string(top_->GetTrackFlag(1, 1) ? "1" : "0") +
                            (top_->GetTrackFlag(2, 1) ? "1" : "0") +
                            (top_->GetTrackFlag(3, 1) ? "1" : "0");
  EXPECT_EQ(after, "101");
}

TEST_F(HostTest, RenderInformationCarriesTheScalesAndAPointerSizedInstance) {
  MQRenderInfo info{};
  EXPECT_EQ(Entry<MQHostGetRenderInfoProc>(35)(Ref(), &info), 0);
  EXPECT_EQ(info.horizontalScale, 0x10000);
  EXPECT_EQ(info.verticalScale, 0x10000);
  MakeHeader(720, 540, 1);
  // Half scale on a 720 x 540 header means a 360 x 270 frame, and the reported scales are that
  // frame divided by the header's size.
  SetScale(0x8000, 0x8000);
  EXPECT_EQ(Entry<MQHostGetRenderInfoProc>(35)(Ref(), &info), 0);
  EXPECT_EQ(info.horizontalScale, 0x8000);  // 360 / 720
  EXPECT_EQ(info.verticalScale, 0x8000);    // 270 / 540
  EXPECT_EQ(Entry<MQHostGetRenderInfoProc>(35)(Ref(), nullptr), kMQHostBadParameter);
}
