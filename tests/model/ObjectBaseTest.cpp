// The object base, the private property registry and the factory.
#include "ModelTestSupport.h"

#include "model/NLAttributeFilter.h"
#include "model/NLComponentBin.h"
#include "model/NLFilter.h"
#include "model/NLLocator.h"
#include "model/NLMediaDescriptor.h"
#include "model/NLPreset.h"
#include "model/NLProjectPreferences.h"
#include "model/NLQTFilter.h"
#include "model/NLSuperTrack.h"
#include "storage/toolkit/OMSession.h"

using namespace modeltest;

namespace {
// Adds nothing to ModelTest; each test here starts with a new session, an empty property registry
// and a reset ID counter. The tests go from questions climbing the container tree, through storage
// and the factory, to the free functions for names, colours, edits and sync.
class ObjectBase : public ModelTest {};

// Counts its deletions.
struct Counted : NLOMFObject {
  // The counter belongs to the test and has to outlive the object.
  explicit Counted(int* deaths) : deaths(deaths) {}
  ~Counted() override { ++*deaths; }
  int* deaths;
};
}  // namespace

TEST_F(ObjectBase, QuestionsWithoutAnAnswerKeepTheirPresets) {
  NLComponent free;
  // The 7s show which calls write: the frame size and the extent come back as 0 even for a
  // component that stands alone.
  int32_t a = 7, b = 7;
  EXPECT_FALSE(free.Query(kQueryTrackIndex, &free, &a));
  EXPECT_EQ(free.QueryCode4(), -1);
  EXPECT_EQ(free.GetTrackIndex(), -1);
  EXPECT_EQ(free.GetEnclosingFilterTrackIndex(), -1);
  EXPECT_FALSE(free.QueryCode2());
  free.GetFrameSize(&a, &b);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(free.GetEnclosingFilter(), nullptr);
  EXPECT_FALSE(free.IsAttached());
  free.GetExtentInSequence(&a, &b);
  EXPECT_EQ(a + b, 0);
  EXPECT_EQ(free.GetEnclosingSuperTrack(), nullptr);

  // Codes 2 and 4 climb to the root unanswered; others are answered by the
  // nearest container, which sees its direct child as the requester.
  NLNInputFilter root;
  root.SetFrameSize(720, 480);
  // Builds the tree from filter over super track and media track down to the clips. The raw
  // pointer stays good after the next line, as root then owns the super track.
  auto* super = new NLSuperTrack(nullptr, new NLMediaTrack(nullptr, EditRate{30, 1}, "m"), 1);
  root.AddTrack(std::unique_ptr<NLTrack>(super));
  NLMediaTrack* track = super->GetMediaTrack();
  Fill(*track, "C10 C10");
  NLComponent* clip = track->GetNthComponent(2);
  EXPECT_EQ(clip->QueryCode4(), -1);
  EXPECT_FALSE(clip->QueryCode2());
  clip->GetFrameSize(&a, &b);
  EXPECT_EQ(a, 720);
  EXPECT_EQ(b, 480);
  EXPECT_EQ(clip->GetEnclosingSuperTrack(), super);
  EXPECT_EQ(clip->GetEnclosingFilter(), &root);
  EXPECT_EQ(clip->GetTrackIndex(), 1);
  EXPECT_EQ(clip->GetEnclosingFilterTrackIndex(), 0);
  EXPECT_TRUE(clip->IsAttached());
  // The second clip of length 10 begins where the first ends, so it covers 10 up to but not
  // including 20.
  clip->GetExtentInSequence(&a, &b);
  EXPECT_EQ(a, 10);
  EXPECT_EQ(b, 20);
}

TEST_F(ObjectBase, DeleteAllStopsAtANullFirstItem) {
  int deaths = 0;
  NLList list;
  list.Append(nullptr);
  list.Append(new Counted(&deaths));
  // With null in front the list neither deletes the second item nor empties itself, so both
  // entries remain.
  list.DeleteAll();
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(deaths, 0);
  // Still alive, so the test deletes it itself: the first of the three deaths. The owned list
  // below adds the other two.
  delete list.Get(2);
  auto owned = std::make_unique<NLList>();
  owned->Append(new Counted(&deaths));
  owned->Append(new Counted(&deaths));
  NLList::DeleteAllAndSelf(std::move(owned));
  EXPECT_EQ(deaths, 3);
}

TEST_F(ObjectBase, WritingTwiceMakesTwoObjects) {
  omfObject_t head = omfsCompatCreateFile(Path("two.mtq").c_str());
  ASSERT_NE(head, nullptr);
  NLFillerClip gap(EditRate{30, 1}, "Gap", 5);
  // An object keeps no memory of having been written: each Write makes a new toolkit object and
  // hands it back through the pointer.
  omfObject_t first = nullptr, second = nullptr;
  gap.Write(head, &first);
  gap.Write(head, &second);
  EXPECT_NE(first, nullptr);
  EXPECT_NE(first, second);
  omfsCompatCloseFile(head);
}

TEST_F(ObjectBase, PrivatePropertyCodesAndRegistration) {
  // 0 and 93 come back unchanged, while the named codes get the base 0x4000004B added; 0x400000A7
  // lies 92 above it.
  EXPECT_EQ(GetPrivatePropertyID(nullptr, 0), 0u);
  EXPECT_EQ(GetPrivatePropertyID(nullptr, 93), 93u);
  EXPECT_EQ(GetPrivatePropertyID(nullptr, kCpntStart), 0x4000004Bu + 29);
  EXPECT_EQ(GetPrivatePropertyID(nullptr, kQtidReltHandSize), 0x400000A7u);
  // The switch takes no object, so it holds for the calls that follow until it is turned back.
  // With it on, code 74 gives the bare base, while 75 is added as usual: 0x4B + 75 = 0x96.
  SetLegacyPropertyNames(true);
  EXPECT_EQ(GetPrivatePropertyID(nullptr, 74), 0x4000004Bu);
  EXPECT_EQ(GetPrivatePropertyID(nullptr, 75), 0x40000096u);
  EXPECT_STREQ(PrivatePropertyName(kCpntStart), "NLED:CPNT:ComponentStart");
  SetLegacyPropertyNames(false);
  EXPECT_STREQ(PrivatePropertyName(kCpntStart), "NLED:CPNT:Start");

  // Registered once: the session knows the name after the first call.
  omfPropRec record;
  // Asking for an ID also registers the property, so the session must not know it yet. The name it
  // is registered under carries "OMFI:" in front.
  EXPECT_FALSE(omfsSessionFindProp(omfsCompatSession, kOmfRev1x, 0x4000004B + kTrakFlags, &record));
  GetPrivatePropertyID(nullptr, kTrakFlags);
  GetPrivatePropertyID(nullptr, kTrakFlags);
  ASSERT_TRUE(omfsSessionFindProp(omfsCompatSession, kOmfRev1x, 0x4000004B + kTrakFlags, &record));
  EXPECT_STREQ(record.name, "OMFI:NLED:TRAK:Flags");
}

TEST_F(ObjectBase, FloatsTravelAsTenBytes) {
  omfObject_t head = omfsCompatCreateFile(Path("f.mtq").c_str());
  omfObject_t object = omfsCompatObjectNew(head, "KEYF");
  float value = 0;
  // 0.5 has an exact binary form, so it can be compared for equality after the trip through the
  // longer format.
  ASSERT_TRUE(WritePrivateFloat(object, kKeyfBias, 0.5f));
  ASSERT_TRUE(ReadPrivateFloat(object, kKeyfBias, &value));
  EXPECT_EQ(value, 0.5f);
  // A property that is there with the wrong length is refused just like the one below that was
  // never written.
  uint8_t nine[9] = {};
  ASSERT_TRUE(WritePrivateBytes(object, kKeyfTension, nine, 9));
  EXPECT_FALSE(ReadPrivateFloat(object, kKeyfTension, &value));
  EXPECT_FALSE(ReadPrivateFloat(object, kKeyfEIn, &value));
  omfsCompatCloseFile(head);
}

TEST_F(ObjectBase, TheFactoryMakesWhatTheWritersStore) {
  // Every class of the table writes an object of its own id, and that id
  // makes the same class again.
  omfObject_t head = omfsCompatCreateFile(Path("ids.mtq").c_str());
  size_t count = 0;
  const NLClassMaker* table = ModelClassTable(&count);
  // Pins the size of the table, so a class added to it needs this number changed too.
  EXPECT_EQ(count, 27u);
  for (size_t i = 0; i < count; ++i) {
    std::unique_ptr<NLOMFObject> made(table[i].make());
    if (dynamic_cast<NLMacAliasLocator*>(made.get()))  // a locator stores its alias
      made = std::make_unique<NLMacAliasLocator>(std::vector<uint8_t>{1, 2, 3});
    if (auto* c = dynamic_cast<NLComponent*>(made.get())) c->SetLengthCount(3);
    omfObject_t object = nullptr;
    {
      // Puts the table index into each failure message, since the checks inside run for every
      // class.
      SCOPED_TRACE(i);
      EXPECT_EQ(ErrorOf([&] { made->Write(head, &object); }), 0);
      char tag[4];
      ASSERT_TRUE(omfsCompatReadObjID(object, tag));
      uint32_t id = 0;
      ClassIDFromTag(tag, &id);
      EXPECT_EQ(id, table[i].classID) << std::string(tag, 4);
      std::unique_ptr<NLOMFObject> again = CreateObjectForClass(nullptr, object);
      ASSERT_NE(again, nullptr) << std::string(tag, 4);
      const auto& againRef = *again;
      const auto& madeRef = *made;
      EXPECT_EQ(typeid(againRef), typeid(madeRef)) << std::string(tag, 4);
    }
  }
  // A plain sequence or movie-layer effect is stored under its own id and
  // reads back.
  NLSequence sequence(nullptr, EditRate{30, 1}, "plain");
  omfObject_t stored = nullptr;
  sequence.Write(head, &stored);
  EXPECT_NE(dynamic_cast<NLSequence*>(CreateObjectForClass(nullptr, stored).get()), nullptr);
  NLQTFilter effect;
  stored = nullptr;
  effect.Write(head, &stored);
  EXPECT_NE(dynamic_cast<NLQTFilter*>(CreateObjectForClass(nullptr, stored).get()), nullptr);
  // An id the factory does not make raises 3101; it does not return null.
  omfObject_t unknown = omfsCompatObjectNew(head, "FILN");
  EXPECT_EQ(ErrorOf([&] { CreateObjectForClass(nullptr, unknown); }), 3101);
  omfsCompatCloseFile(head);
}

TEST_F(ObjectBase, MobIDsIncreaseWithinATick) {
  // Replaces the fixture's clock with one that the test leaves standing, so both IDs fall into the
  // same tick and have to differ by the counter in minor.
  sys::SimClock still(0);
  sys::SetClock(&still);
  omfUID_t a, b;
  NewMobID(&a);
  NewMobID(&b);
  EXPECT_EQ(a.prefix, -1);
  EXPECT_EQ(b.minor, a.minor + 1);
}

TEST_F(ObjectBase, ClassTestsAndColours) {
  // Ten characters, as many as "-DR" with seven digits, but without the mark: length alone does
  // not make a draft render name.
  NLSourceClip clip(EditRate{30, 1}, "0123456789", 10, 0, nullptr, 1);
  EXPECT_FALSE(IsDraftRenderName(&clip));
  clip.SetName("Shot-DR1234567");
  EXPECT_TRUE(IsDraftRenderName(&clip));
  // An eighth digit is one too many, so the name no longer counts.
  clip.SetName("Shot-DR12345678");
  EXPECT_FALSE(IsDraftRenderName(&clip));

  RGB16 fill, frame;
  NLFillerClip gap;
  GetComponentDisplayColors(&gap, &fill, &frame);
  EXPECT_EQ(fill, (RGB16{0x7530, 0x7530, 0x7530}));
  EXPECT_EQ(frame, fill);
  NLQTTransition qt;
  GetComponentDisplayColors(&qt, &fill, &frame);
  EXPECT_EQ(fill, (RGB16{0xFFFF, 0xFFFF, 0x7FFF}));
  NLTransition plain;
  plain.SetMediaKind(2);
  GetComponentDisplayColors(&plain, &fill, &frame);
  EXPECT_EQ(fill, (RGB16{0xFFFF, 0x9999, 0x0000}));
  NLMediaObject media;
  media.AddTrackForComponent(new NLFillerClip, true, 1);
  // Seven digits after "-DR" again, so the media object carries a draft render name when its
  // colour is asked for.
  media.SetName("Render-DR0000000");
  GetComponentDisplayColors(&media, &fill, &frame);
  EXPECT_EQ(fill, (RGB16{0xFFFF, 0x6666, 0x6666}));
  GetComponentDisplayColors(&clip, &fill, &frame);  // no media: neither kind
  EXPECT_EQ(fill, (RGB16{0x9999, 0xB333, 0x9999}));
}

TEST_F(ObjectBase, ThreePointEdits) {
  // Marks a point that the user has not set.
  const int32_t U = -1;
  // The first four are the source and record marks, the e fields what they should become. In the
  // first row the record range is 130 - 100 = 30 long, so the source out is 10 + 30 = 40. Failing
  // rows still list results: 5 - 30 = -25 lies before the media, 280 + 30 = 310 past its end at
  // 300, and 20 - 30 = -10 before the record start.
  struct {
    int32_t sIn, sOut, rIn, rOut;
    long result;
    int32_t eIn, eOut, eRIn, eROut;
  } cases[] = {
      {10, U, 100, 130, 0, 10, 40, 100, 130},    // source out from the record range
      {10, 40, U, U, 0, 10, 40, 500, 530},       // record in by default, record out follows
      {U, 40, 100, 130, 0, 10, 40, 100, 130},    // source in from the record range
      {10, 40, U, 130, 0, 10, 40, 100, 130},     // record in backwards
      {U, U, U, U, 0, 0, 300, 500, 800},         // all from the limits
      {10, 40, 100, 200, 0, 10, 110, 100, 200},  // four marks: the source out follows the record
      {U, 5, 100, 130, 3501, -25, 5, 100, 130},  // before the media
      {280, U, 100, 130, 3501, 280, 310, 100, 130},
      {10, 40, U, 20, 3502, 10, 40, -10, 20},  // before the record start
  };
  for (auto& c : cases) {
    // The call writes its results over the marks, so it works on copies and the messages can still
    // show the input.
    int32_t sIn = c.sIn, sOut = c.sOut, rIn = c.rIn, rOut = c.rOut;
    // The source may run from 0 to 300, and a missing record in becomes 500. With no marks at all
    // that gives 0 to 300 and 500 to 800.
    EXPECT_EQ(ResolveThreePointEdit(&sIn, &sOut, 0, 300, &rIn, &rOut, 500, 0), c.result)
        << c.sIn << " " << c.sOut << " " << c.rIn << " " << c.rOut;
    EXPECT_EQ(std::vector<int32_t>({sIn, sOut, rIn, rOut}),
              std::vector<int32_t>({c.eIn, c.eOut, c.eRIn, c.eROut}))
        << c.sIn << " " << c.sOut << " " << c.rIn << " " << c.rOut;
  }
}

TEST_F(ObjectBase, SyncOffsetsCompareAcrossRates) {
  auto video = MakeTrack("C10 C20");
  auto audio = std::make_unique<NLMediaTrack>(nullptr, EditRate{60, 1}, "A1");
  audio->AppendComponent(std::make_unique<NLSourceClip>(EditRate{60, 1}, "a", 60, 0, nullptr, 2));
  NLComponent* v = video->GetNthComponent(2);  // at 10, shows its media from 0
  v->SetStart(5);                              // sync offset 10 - 5 = 5 (30/1)
  NLComponent* a = audio->GetNthComponent(1);  // at 0, media from 20 at 60/1: -10 at 30/1
  a->SetStart(20);
  // The second offset minus the first, at the first's rate: -10 - 5 = -15.
  EXPECT_EQ(GetSyncOffsetDifference(v, a), -15);
  EXPECT_EQ(GetSyncOffsetDifference(v, v), 0);
}

TEST_F(ObjectBase, SyncAgainstTheVideoOfTheSameSource) {
  NLMediaObject media;
  media.SetMobID(omfUID_t{-1, 5, 5});
  NLNInputFilter root;
  for (uint16_t type : {uint16_t(1), uint16_t(2)}) {
    // First clips of different length put the second clips at 10 and 12, and that gap is the
    // offset to be found.
    auto track = MakeTrack(type == 1 ? "C10 C20" : "C12 C20");
    root.AddTrack(std::make_unique<NLSuperTrack>(nullptr, track.release(), type));
  }
  auto* video = static_cast<NLMediaTrack*>(root.GetTrackComponent(1));
  auto* audio = static_cast<NLMediaTrack*>(root.GetTrackComponent(2));
  auto* picture = static_cast<NLSourceClip*>(video->GetNthComponent(2));  // at 10
  auto* sound = static_cast<NLSourceClip*>(audio->GetNthComponent(2));    // at 12
  picture->SetMediaObject(&media);
  sound->SetMediaObject(&media);
  int32_t offset = 0;
  EXPECT_FALSE(GetSourceTimeAtSequenceTime(&root, sound, &offset, false, 0));  // video is type 0
  picture->SetType(1);
  // Both clips show the same media from the same start, so the offset is the distance of their
  // positions, 12 - 10 = 2.
  ASSERT_TRUE(GetSourceTimeAtSequenceTime(&root, sound, &offset, false, 0));
  EXPECT_EQ(offset, 2);
  // With true, and a last argument equal to the offset just found, the answer is false and offset
  // is set to the largest int32.
  EXPECT_FALSE(GetSourceTimeAtSequenceTime(&root, sound, &offset, true, 2));
  EXPECT_EQ(offset, 0x7FFFFFFF);
}

TEST_F(ObjectBase, TrackNumbersFollowTypeAndOrdinal) {
  NLNInputFilter target, source;
  for (uint16_t type : {1, 1, 2}) target.AddTrackForComponent(new NLFillerClip, true, type);
  for (uint16_t type : {1, 2, 2}) source.AddTrackForComponent(new NLFillerClip, true, type);
  // Each source track takes the number of the target track with the same type and the same place
  // within that type. The first audio track of the source meets the target's third track; the
  // second finds no partner and gets 1.
  AssignTrackNumbersByType(&target, &source);
  EXPECT_EQ(source.GetTrack(1)->GetTrackNumber(), 1);
  EXPECT_EQ(source.GetTrack(2)->GetTrackNumber(), 3);
  EXPECT_EQ(source.GetTrack(3)->GetTrackNumber(), 1);  // no second audio track
}
