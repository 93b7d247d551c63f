// Components and clips: what they store, their derived values and requests.
#include "ModelTestSupport.h"

#include "model/NLAttributeFilter.h"
#include "model/NLComponentBin.h"
#include "model/NLMediaDescriptor.h"
#include "model/NLMediaTrack.h"
#include "model/NLNInputFilter.h"
#include "model/NLSuperTrack.h"

using namespace modeltest;

namespace {

class Components : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    head_ = omfsCompatCreateFile(Path("c.mtq").c_str());
    ASSERT_NE(head_, nullptr);
  }
  void TearDown() override {
    omfsCompatCloseFile(head_);
    ModelTest::TearDown();
  }
  bool Has(omfObject_t object, long index) {
    int32_t value = 0;
    int16_t small = 0;
    char text[8];
    return ReadPrivateInt32(object, index, &value) || ReadPrivateInt16(object, index, &small) ||
           ReadPrivateString(object, index, text, sizeof text) ||
           LengthPrivateBytes(object, index) > 0;
  }
  omfObject_t head_ = nullptr;
};

// A media object whose requests are answered by the test.
struct ScriptedMedia : NLMediaObject {
  void ConvertTimesToMaster(int16_t, int16_t selector, int16_t*, intptr_t* out, TimeValue* time,
                            TimeValue*, NLRequest*) override {
    lastSelector = selector;
    lastTime = time->count;
    *out = answer;
  }
  intptr_t answer = 0;
  int16_t lastSelector = 0;
  int32_t lastTime = -1;
};

struct FakeSegments : NLSoundSegments {
  void SetSoundLevels(intptr_t, const NLComponent&, int32_t v, int16_t b) override {
    volume = v;
    balance = b;
  }
  void TagSoundTrack(intptr_t, const NLRequest*) override { ++tags; }
  intptr_t ConvertAndDispose(intptr_t, uint32_t, bool scale) override {
    setScale = scale;
    return 77;
  }
  intptr_t NewSilence(int32_t n, uint32_t) override {
    samples = n;
    return 88;
  }
  void Dispose(intptr_t) override { ++disposed; }
  int32_t Duration(intptr_t) override { return duration; }
  void ScaleDuration(intptr_t segment, float by) override {
    scaled = segment;
    factor = by;
  }
  intptr_t scaled = 0;
  float factor = 0;
  int32_t volume = -1, samples = -1, duration = 0, tags = 0, disposed = 0;
  int16_t balance = -1;
  bool setScale = false;
};

}  // namespace

TEST_F(Components, BinLocationsAsPointsAndAsStored) {
  // Point {v, h} and the stored pair (HLoc, VLoc), each way.
  struct Case {
    Point point;
    int32_t h, v;
    bool stored;
  } cases[] = {{{5, 3}, 3, 5, true}, {{-1, -1}, -1, -1, false}, {{0, 7}, 7, 0, true},
               {{-32768, 32767}, 32767, -32768, true}};
  for (const Case& c : cases) {
    NLFillerClip gap(EditRate{30, 1}, "g", 12);
    gap.SetLocationPoint(c.point);
    int32_t h = 0, v = 0;
    gap.GetLocation(&h, &v);
    EXPECT_EQ(h, c.h);
    EXPECT_EQ(v, c.v);
    omfObject_t object = nullptr;
    gap.Write(head_, &object);
    int32_t storedH = 0, storedV = 0;
    EXPECT_EQ(ReadPrivateInt32(object, kCpntHLoc, &storedH) &&
                  ReadPrivateInt32(object, kCpntVLoc, &storedV),
              c.stored);
    NLFillerClip back;
    back.Read(nullptr, object);
    Point point = back.GetLocationPoint();
    if (c.stored) {
      EXPECT_EQ(storedH, c.h);
      EXPECT_EQ(storedV, c.v);
      EXPECT_EQ(point.v, c.point.v);
      EXPECT_EQ(point.h, c.point.h);
    }
  }
}

// Names and comments are kept to 255 bytes, however they come: made,
// set, copied or read back; short names and long ones alike (a short one
// is kept in the component itself).
TEST_F(Components, TextsAreKeptToTheirLongest) {
  const std::string longText(300, 'n'), kept(255, 'n');
  struct Case {
    std::string text, expected;
  } cases[] = {{"", ""},
               {"Clip 7", "Clip 7"},
               {std::string(15, 'f'), std::string(15, 'f')},
               {std::string(16, 's'), std::string(16, 's')},
               {longText, kept},
               {kept, kept}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.size());
    NLFillerClip gap(EditRate{30, 1}, c.text.c_str(), 12);
    EXPECT_EQ(gap.GetName(), c.expected);
    gap.SetComments(c.text.c_str());
    EXPECT_EQ(gap.GetComments(), c.expected);
    NLFillerClip copy(gap);
    EXPECT_EQ(copy.GetName(), c.expected);
    EXPECT_EQ(copy.GetComments(), c.expected);
    omfObject_t object = nullptr;
    gap.Write(head_, &object);
    NLFillerClip back;
    back.SetName("before");
    back.Read(nullptr, object);
    EXPECT_EQ(back.GetName(), c.expected);
    EXPECT_EQ(back.GetComments(), c.expected);
    // Renamed to a shorter and a longer name, and to its own.
    for (const std::string& name : {std::string("x"), std::string(40, 'l'), c.expected}) {
      copy.SetName(name.c_str());
      EXPECT_EQ(copy.GetName(), name);
    }
    const std::string own = gap.GetName();
    gap.SetName(own.c_str());
    EXPECT_EQ(gap.GetName(), c.expected);
  }
}

// A project holds its components by the hundred thousand: a clip, a track
// and a sequence each take no more than their fields need (names in place,
// no room for comments or a plug-in's table until they are had).
TEST(ComponentMemory, ClipsTracksAndSequencesStaySmall) {
  EXPECT_LE(sizeof(NLComponent), 128u);
  EXPECT_LE(sizeof(NLSourceClip), 160u);
  EXPECT_LE(sizeof(NLMediaTrack), 160u);
  EXPECT_LE(sizeof(NLNInputFilter), 400u);
}

TEST_F(Components, StoresOnlyWhatItHas) {
  NLFillerClip gap(EditRate{30, 1}, "g", 12);
  gap.SetLocation(-1, 5);
  omfObject_t object = nullptr;
  EXPECT_EQ(ErrorOf([&] { gap.Write(head_, &object); }), 0);  // unlinked: success
  EXPECT_TRUE(Has(object, kCpntStart));
  EXPECT_TRUE(Has(object, kCpntLength));
  EXPECT_TRUE(Has(object, kCpntPosterTime));
  for (long absent : {kCpntHLoc, kCpntHSize, kCpntPhysStart, kCpntPhysLength, kCpntComments,
                      kCpntCompFlags, kCpntType, kCpntLinkID, kCpntMarkerList})
    EXPECT_FALSE(Has(object, absent)) << absent;
  NLFillerClip back;
  back.Read(nullptr, object);
  EXPECT_EQ(back.GetLengthCount(), 12);
  EXPECT_EQ(back.GetName(), "g");
  EXPECT_STREQ(back.GetComments(), "");
  EXPECT_EQ(back.GetType(), 0);

  omfObject_t missing = omfsCompatObjectNew(head_, "FILL");
  omfRational_t rate = {30, 1};
  omfsCompatWriteEditRate(missing, &rate);
  WritePrivateInt32(missing, kCpntLength, 3);
  EXPECT_EQ(ErrorOf([&] { NLFillerClip().Read(nullptr, missing); }), 3103);
  WritePrivateInt32(missing, kCpntStart, 0);
  // Rates no time conversion takes are refused as the component is read.
  for (omfRational_t bad : {omfRational_t{0, 1}, omfRational_t{30, 0}, omfRational_t{100, 2997}}) {
    omfsCompatWriteEditRate(missing, &bad);
    EXPECT_EQ(ErrorOf([&] { NLFillerClip().Read(nullptr, missing); }), 3103)
        << bad.numerator << "/" << bad.denominator;
  }
}

TEST_F(Components, RatesPosterTimeMarkersAndCopies) {
  NLComponent c;
  c.SetStart(30);
  c.ChangeEditRate(EditRate{25, 1});
  EXPECT_EQ(c.GetStart(), 25);
  EXPECT_EQ(c.GetLengthCount(), 0);
  c.ChangeEditRate(EditRate{25, 1});
  EXPECT_EQ(c.GetStart(), 25);

  // The poster time is kept inside the physical range once one is given.
  NLComponent poster;
  poster.SetPosterTime(10);
  poster.SetPhysLength(50);
  poster.SetPhysStart(100);
  EXPECT_EQ(poster.GetPosterTime(), 100);
  poster.SetPosterTime(200);
  EXPECT_EQ(poster.GetPosterTime(), 150);

  c.AddMarker(40);
  EXPECT_EQ(c.CountMarkers(), 2);
  EXPECT_EQ(c.GetNthMarker(1), -1);
  EXPECT_EQ(c.GetNthMarker(2), 40);
  doc_.registry.Register(LinkID{1, 2}, &c);
  NLComponent copy(c);
  EXPECT_TRUE(copy.GetLinkID().IsZero());
  EXPECT_EQ(copy.CountMarkers(), 0);
  EXPECT_EQ(copy.GetStart(), 25);
}

// Adding markers and removing them again leaves the component storing what
// it stored before: no marker list once the last marker is gone. A list
// that still holds a marker stays, and removing a time without a marker
// changes nothing.
TEST_F(Components, RemovingTheLastMarkerTakesItsListAlong) {
  NLFillerClip gap(EditRate{30, 1}, "g", 12);
  auto storesMarkers = [&] {
    omfObject_t object = nullptr, markers = nullptr;
    gap.Write(head_, &object);
    return ReadPrivateObjRef(object, kCpntMarkerList, &markers) && markers;
  };
  gap.AddMarker(4);
  gap.AddMarker(9);
  gap.RemoveMarker(4);
  EXPECT_EQ(gap.CountMarkers(), 2);
  EXPECT_EQ(gap.GetNthMarker(2), 9);
  gap.RemoveMarker(7);
  EXPECT_EQ(gap.CountMarkers(), 2);
  EXPECT_TRUE(storesMarkers());
  gap.RemoveMarker(9);
  EXPECT_EQ(gap.CountMarkers(), 0);
  EXPECT_FALSE(storesMarkers());
  gap.AddMarker(9);
  EXPECT_EQ(gap.CountMarkers(), 2);
  EXPECT_EQ(gap.GetNthMarker(1), -1);
}

TEST_F(Components, ClipsWithoutMedia) {
  NLSourceClip clip(EditRate{30, 1}, "own", 10, 0, nullptr, 1);
  EXPECT_EQ(clip.GetMediaKind(), 4);
  EXPECT_TRUE(clip.IsKind4());
  EXPECT_FALSE(clip.HasVideo());
  EXPECT_EQ(clip.GetDigitalData(), nullptr);
  EXPECT_EQ(clip.GetTapeName(), "");
  omfObject_t object = nullptr;
  clip.Write(head_, &object);
  NLSourceClip back;
  back.Read(nullptr, object);
  EXPECT_EQ(back.GetAudioLevel(), 256);

  NLFillerClip a;
  NLFillerClip b(a);
  EXPECT_NE(a.GetDigitalData(), nullptr);
  EXPECT_NE(a.GetDigitalData(), b.GetDigitalData());
}

TEST_F(Components, NamesOfClipsInBinsAndSequences) {
  NLMediaObject media;
  media.SetName("Media name");
  media.SetMobID(omfUID_t{-1, 2, 3});
  NLComponentBin bin("B", 0);
  NLComponent* inBin =
      bin.Add(std::make_unique<NLSourceClip>(EditRate{30, 1}, "own", 10, 0, &media, 1));
  EXPECT_EQ(inBin->GetName(), "own");
  auto track = MakeTrack("");
  NLComponent* placed = track->AppendComponent(
      std::make_unique<NLSourceClip>(EditRate{30, 1}, "own", 10, 0, &media, 1));
  EXPECT_EQ(placed->GetName(), "Media name");

  // A source id that names no media object fails with 3504.
  uint8_t settings[kSettingsBlockSize] = {};
  NLHeader header(&doc_, settings);
  doc_.header = &header;
  NLSourceClip lost(EditRate{30, 1}, "x", 10, 0, &media, 1);
  lost.SetMediaObject(nullptr);
  omfObject_t object = nullptr;
  lost.Write(head_, &object);
  NLSourceClip read;
  read.Read(nullptr, object);
  EXPECT_EQ(ErrorOf([&] { read.GetMediaObject(); }), 3504);
  doc_.header = nullptr;
}

// A clip read from a project knows its media by id only: asked what it
// holds, it answers as the clip that was saved did (the timeline draws a
// sound clip in the same colour before and after the project is reopened).
TEST_F(Components, AClipReadBackAnswersAsItsMedia) {
  uint8_t settings[kSettingsBlockSize] = {};
  NLHeader header(&doc_, settings);
  doc_.header = &header;
  auto owned = std::make_unique<NLMediaObject>();
  owned->SetMobID(omfUID_t{-1, 7, 8});
  owned->AddTrackForComponent(new NLFillerClip, true, 1);
  owned->AddTrackForComponent(new NLFillerClip, true, 2);
  owned->SetDropFrame(true);
  NLMediaObject* media = owned.get();
  header.AddToFileList(std::move(owned));
  NLSourceClip saved(EditRate{30, 1}, "sound", 10, 0, media, 2);
  omfObject_t object = nullptr;
  saved.Write(head_, &object);
  NLSourceClip read;
  read.Read(nullptr, object);
  EXPECT_EQ(read.GetMediaKind(), saved.GetMediaKind());
  EXPECT_EQ(read.IsDropFrame(), saved.IsDropFrame());
  RGB16 before{}, after{}, frame{};
  GetComponentDisplayColors(&saved, &before, &frame);
  NLSourceClip again;
  again.Read(nullptr, object);
  GetComponentDisplayColors(&again, &after, &frame);
  EXPECT_EQ(after, before);
  doc_.header = nullptr;
}

TEST_F(Components, PlayRateZeroIsDamage) {
  NLAttributeFilter filter;
  omfObject_t object = nullptr;
  filter.Write(head_, &object);
  WritePrivateFloat(object, kAttfPlayRate, 0.0f);
  EXPECT_EQ(ErrorOf([&] { NLAttributeFilter().Read(nullptr, object); }), 3101);
  WritePrivateFloat(object, kAttfPlayRate, 0.5f);
  NLAttributeFilter back;
  back.Read(nullptr, object);
  EXPECT_EQ(back.GetPlayRate(), 0.5f);
}

TEST_F(Components, SoundLevelsMultiplyWithinTheVolumeRange) {
  EXPECT_EQ(CombinedSoundLevel(256, 256), 256);
  EXPECT_EQ(CombinedSoundLevel(256, 128), 128);
  EXPECT_EQ(CombinedSoundLevel(300, 300), 351);
  EXPECT_EQ(CombinedSoundLevel(1 << 20, 1 << 20), kMaxTrackVolume);
  EXPECT_EQ(CombinedSoundLevel(-256, 256), 0);
}

// Sound through a speed change: the clip is asked for a movie segment, the
// segment is stretched by the inverse of the speed and, when sound data was
// asked for, converted; at normal speed the request passes untouched.
TEST_F(Components, SoundAtAnotherSpeedIsAStretchedSegment) {
  FakeSegments segments;
  SetSoundSegments(&segments);
  ScriptedMedia media;
  media.answer = 1234;
  NLAttributeFilter filter(EditRate{30, 1}, "speed");
  filter.SetInput(new NLSourceClip(EditRate{30, 1}, "c", 40, 0, &media, 1));
  filter.GetTrack(1)->SetType(2);  // a sound clip's track
  struct Case {
    float rate;
    int16_t kind;
    int32_t length;
    intptr_t out;
    int16_t kindAfter;
    float factor;  // 0: not scaled
    int32_t lengthAsked;
  } cases[] = {{1.0f, 5, 10, 1234, 5, 0, 10},   {0.5f, 5, 10, 77, 5, 2.0f, 5},
               {2.0f, 5, 10, 77, 5, 0.5f, 20},   {-2.0f, 3, 10, 1234, 3, 0.5f, 21},
               {0.5f, 3, 1, 1234, 3, 2.0f, 1}};
  for (const Case& c : cases) {
    filter.SetPlayRate(c.rate);
    segments = FakeSegments{};
    int16_t kind = c.kind;
    intptr_t out = 0;
    TimeValue time{4, {30, 1}}, length{c.length, {30, 1}};
    filter.DispatchAtTime(kSelectAudio, &kind, &out, &time, &length, nullptr);
    EXPECT_EQ(out, c.out) << c.rate << " kind " << c.kind;
    EXPECT_EQ(kind, c.kindAfter) << c.rate;
    EXPECT_EQ(segments.factor, c.factor) << c.rate;
    EXPECT_EQ(segments.scaled, c.factor ? 1234 : 0) << c.rate;
    EXPECT_EQ(length.count, c.lengthAsked) << c.rate;
  }
  // No segment answered: nothing to stretch, and the caller still gets sound.
  media.answer = 0;
  filter.SetPlayRate(0.5f);
  segments = FakeSegments{};
  int16_t kind = 5;
  intptr_t out = 9;
  TimeValue time{4, {30, 1}}, length{10, {30, 1}};
  filter.DispatchAtTime(kSelectAudio, &kind, &out, &time, &length, nullptr);
  EXPECT_EQ(out, 0);
  EXPECT_EQ(kind, 5);
  EXPECT_EQ(segments.scaled, 0);
  SetSoundSegments(nullptr);
}

TEST_F(Components, RequestsOfASourceClip) {
  FakeSegments segments;
  SetSoundSegments(&segments);
  ScriptedMedia media;
  NLNInputFilter root;
  auto* super = new NLSuperTrack(nullptr, new NLMediaTrack(nullptr, EditRate{30, 1}, "a"), 2);
  super->SetAudioLevel(300);
  root.AddTrack(std::unique_ptr<NLTrack>(super));
  auto* clip = static_cast<NLSourceClip*>(super->GetMediaTrack()->AppendComponent(
      std::make_unique<NLSourceClip>(EditRate{30, 1}, "c", 10, 5, &media, 1)));
  clip->SetAudioLevel(300);
  TimeValue time{40, {30, 1}}, length{30, {30, 1}};
  NLRequest record;
  int16_t kind = 2;
  intptr_t out = 0;
  // No range test: a time past the clip's end reaches the media.
  clip->DispatchAtTime(kSelectVideo, &kind, &out, &time, &length, &record);
  EXPECT_EQ(media.lastTime, 45);
  EXPECT_EQ(record.requester, clip);
  // Sound data inside a super track: the media answers into the clip's own
  // slot; no segment gives 0.
  NLRequest untouched;
  kind = 5;
  out = 5;
  clip->DispatchAtTime(kSelectAudio, &kind, &out, &time, &length, &untouched);
  EXPECT_EQ(out, 0);
  EXPECT_EQ(untouched.requester, nullptr);
  // A segment without duration becomes silence in the document's rate.
  media.answer = 1234;
  segments.duration = 0;
  clip->DispatchAtTime(kSelectAudio, &kind, &out, &time, &length, nullptr);
  EXPECT_EQ(out, 88);
  EXPECT_EQ(segments.samples, 48000);
  EXPECT_EQ(segments.volume, 351);
  EXPECT_EQ(segments.disposed, 1);
  segments.duration = 100;
  TimeValue ntsc{40, {2997, 100}};
  clip->DispatchAtTime(kSelectAudio, &kind, &out, &ntsc, &length, nullptr);
  EXPECT_EQ(out, 77);
  EXPECT_TRUE(segments.setScale);
  // Kind 3 tags the caller's segment.
  kind = 3;
  clip->DispatchAtTime(kSelectAudio, &kind, &out, &time, &length, &record);
  EXPECT_EQ(segments.tags, 1);
  SetSoundSegments(nullptr);

  NLPictClip picture(EditRate{30, 1}, "p", 10, 0, &media, 1);
  NLRequest render;
  kind = 0;
  picture.DispatchAtTime(kSelectRenderKind, &kind, &out, &time, &length, &render);
  EXPECT_EQ(render.flags & 4, 4u);
  EXPECT_EQ(render.kind, 2);
}

TEST_F(Components, ThumbnailsShowTheMediaOrWhyNot) {
  NLComponent plain;
  EXPECT_NE(plain.GetThumbnail(), nullptr);
  EXPECT_NE(plain.GetThumbnail(), nullptr);  // built once
  NLSourceClip silent(EditRate{30, 1}, "s", 10, 0, nullptr, 1);
  silent.GetThumbnail();
  NLMediaObject media;
  media.AddTrackForComponent(new NLFillerClip, true, 1);
  media.SetDescriptor(std::make_unique<NLQuickTimeDescriptor>(std::make_unique<FakeMovie>("m")));
  NLSourceClip shown(EditRate{30, 1}, "v", 10, 7, &media, 1);
  shown.GetThumbnail();
  NLMediaObject lost;
  lost.AddTrackForComponent(new NLFillerClip, true, 1);
  lost.SetDescriptor(
      std::make_unique<NLQuickTimeDescriptor>(std::make_unique<FakeMovie>("x", true)));
  NLSourceClip offline(EditRate{30, 1}, "o", 10, 0, &lost, 1);
  offline.GetThumbnail();
  EXPECT_EQ(engine_.thumbnails, std::vector<std::string>({"19000", "157", "frame m 7", "261"}));
}
