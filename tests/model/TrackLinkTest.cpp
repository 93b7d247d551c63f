// Tracks and track lists, component links and linked-edit limits, and the
// composition walkers.
#include "ModelTestSupport.h"

#include "model/CompositionWalkers.h"
#include "model/NLMediaDescriptor.h"
#include "model/NLSuperTrack.h"
#include "model/TimelineCheck.h"

using namespace modeltest;

namespace {

class Tracks : public ModelTest {};

// A composition of super tracks of the given types, each with a media track.
std::unique_ptr<NLNInputFilter> Composition(
    const std::vector<std::pair<uint16_t, std::string>>& rows) {
  auto root = std::make_unique<NLNInputFilter>();
  for (auto& [type, items] : rows) {
    auto track = MakeTrack(items).release();
    root->AddTrack(std::make_unique<NLSuperTrack>(nullptr, track, type));
  }
  return root;
}

struct Lookup : NLTrackLookup {
  explicit Lookup(NLNInputFilter& root) : root(root) {}
  NLComponent* FindTrack(int32_t trackIndex, int32_t) override {
    return root.GetTrackComponent(trackIndex);
  }
  NLNInputFilter& root;
};

}  // namespace

TEST_F(Tracks, FlagsOnFileAndTheirOldMeaning) {
  // Files of version 2.1 bring mask 8 up to date.
  omfObject_t head = omfsCompatCreateFile(Path("old.mtq").c_str());
  uint8_t version[2] = {2, 1};
  WritePrivateBytes(head, kPrjpFileVersion, version, 2);
  omfsCompatCloseFile(head);
  NLOMFFile file;
  file.SetFileName(Path("old.mtq"));
  std::unique_ptr<NLHeader> old = file.Load(&doc_);

  head = omfsCompatCreateFile(Path("t.mtq").c_str());
  auto stored = [&](int16_t type, int32_t* flags) {
    omfObject_t track = omfsCompatObjectNew(head, "TRAK");
    WritePrivateInt16(track, kTrakType, type);
    if (flags) WritePrivateInt32(track, kTrakFlags, *flags);
    return track;
  };
  NLTrack plain;
  plain.Read(nullptr, stored(1, nullptr));
  EXPECT_EQ(plain.GetFlags(), kTrackDefaultFlags);
  EXPECT_EQ(plain.GetComponent(), nullptr);
  int32_t noMask1 = 0;
  NLTrack audio;
  audio.Read(old.get(), stored(2, &noMask1));
  EXPECT_FALSE(audio.IsMonitored());
  NLTrack video;
  video.Read(old.get(), stored(1, &noMask1));
  EXPECT_TRUE(video.IsMonitored());
  NLTrack current;
  current.Read(nullptr, stored(1, &noMask1));
  EXPECT_FALSE(current.IsMonitored());
  omfObject_t untyped = omfsCompatObjectNew(head, "TRAK");
  EXPECT_EQ(ErrorOf([&] { NLTrack().Read(nullptr, untyped); }), 3121);
  omfObject_t notComponent = stored(1, nullptr);
  omfsCompatWriteTrackComponent(notComponent, stored(1, nullptr));
  EXPECT_EQ(ErrorOf([&] { NLTrack().Read(nullptr, notComponent); }), 3121);
  omfsCompatCloseFile(head);
}

TEST_F(Tracks, RequestsPassByTypeAndCopiesOwnOnlyWhatTheyOwned) {
  struct Probe : NLComponent {
    void DispatchAtTime(int16_t, int16_t*, intptr_t* out, TimeValue*, TimeValue*,
                        NLRequest*) override {
      *out = 9;
    }
  };
  NLTrack audio(nullptr, new Probe, true, 2);
  int16_t kind = 0;
  intptr_t out = 5;
  TimeValue t{0, {30, 1}};
  audio.DispatchAtTime(kSelectVideo, &kind, &out, &t, &t, nullptr);
  EXPECT_EQ(out, 0);
  audio.DispatchAtTime(kSelectRenderKind, &kind, &out, &t, &t, nullptr);
  EXPECT_EQ(out, 9);
  EXPECT_EQ(audio.GetComponent()->GetType(), 2);

  NLFillerClip shared;
  NLTrack borrowing(nullptr, &shared, false, 1);
  NLTrack copy(borrowing);
  EXPECT_EQ(copy.GetComponent(), nullptr);
  NLTrack owning(nullptr, new NLFillerClip, true, 2);
  NLTrack owningCopy(owning);
  EXPECT_NE(owningCopy.GetComponent(), nullptr);
  EXPECT_NE(owningCopy.GetComponent(), owning.GetComponent());
  // The flags given to a new track are its ownership, not its flag word.
  NLNInputFilter group;
  NLTrack* added = group.AddTrackForComponent(new NLFillerClip, true, 2);
  EXPECT_EQ(added->GetFlags(), kTrackDefaultFlags);
  EXPECT_TRUE(added->OwnsComponent());
  EXPECT_EQ(added->GetTrackIndex(), 1);
}

TEST_F(Tracks, LinkRegistry) {
  NLComponent video, audio;
  LinkID first{1, 1}, second{1, 2};
  doc_.registry.Register(first, &video);
  doc_.registry.Register(second, &video);
  EXPECT_EQ(doc_.registry.CountEntries(), 1u);
  EXPECT_EQ(video.GetLinkID(), second);
  {
    NLComponent partner;
    doc_.registry.Register(second, &partner);
    EXPECT_TRUE(doc_.registry.HasLinkedPartner(&video, false));
    EXPECT_FALSE(doc_.registry.HasLinkedPartner(&video, true));  // nothing placed
    NLLinkIterator it(doc_.registry, &video, false);
    NLComponent* found = nullptr;
    EXPECT_TRUE(it.Next(&found, nullptr, nullptr));
    EXPECT_EQ(found, &video);
    EXPECT_FALSE(it.Next(&found, nullptr, nullptr));
  }  // the partner is gone (and unregistered itself)
  doc_.registry.RemoveUnpairedLinks();
  EXPECT_TRUE(video.GetLinkID().IsZero());
  EXPECT_EQ(doc_.registry.CountEntries(), 0u);

  sys::SimClock still(0);  // the same seed every time
  sys::SetClock(&still);
  for (int i = 0; i < 5; ++i) {
    LinkID id = doc_.registry.MakeNewLinkID();
    EXPECT_FALSE(doc_.registry.Entries().count(id));
    doc_.registry.Register(id, i % 2 ? &audio : &video);
    if (i % 2) doc_.registry.Register(id, &video);
  }
  doc_.registry.Unregister(&video);
  doc_.registry.Unregister(&audio);
}

TEST_F(Tracks, LinkedEditLimits) {
  NLMediaObject media;
  media.SetPhysStart(0);
  media.SetPhysLength(100);
  auto root = Composition({{1, "C10 C20 C10"}, {2, "C10 F20 C10"}});
  auto* v = static_cast<NLMediaTrack*>(root->GetTrackComponent(1));
  auto* a = static_cast<NLMediaTrack*>(root->GetTrackComponent(2));
  auto* clip = static_cast<NLSourceClip*>(v->GetNthComponent(2));
  clip->SetMediaObject(&media);
  clip->SetStart(30);
  auto* partner = a->GetNthComponent(2);
  LinkID id{7, 7};
  doc_.registry.Register(id, clip);
  doc_.registry.Register(id, partner);
  Lookup lookup(*root);
  int32_t earlier, later, extra, copy;
  ComputeLinkedSlipLimits(doc_.registry, lookup, clip, &earlier, &later, true);
  EXPECT_EQ(earlier, 30);
  EXPECT_EQ(later, 50);
  ComputeLinkedTrimLimitsAtTail(doc_.registry, lookup, clip, &earlier, &later, &copy, &extra, true);
  EXPECT_EQ(earlier, 19);  // shorter: a length of at least one stays
  EXPECT_EQ(later, 50);    // media after the clip; the filler partner has no end
  EXPECT_TRUE(AllLinkedClipsHaveNeighbours(doc_.registry, lookup, clip, true));
  ComputeLinkedSlideLimits(doc_.registry, lookup, clip, &earlier, &later, false);
  EXPECT_EQ(earlier, 9);
  EXPECT_EQ(later, 9);
}

TEST_F(Tracks, Walkers) {
  auto root = Composition({{1, "C10"}, {1, "C10"}, {2, "C10"}});
  EXPECT_FALSE(EnsureOneMonitoredVideoTrack(root.get(), false));
  EXPECT_TRUE(EnsureOneMonitoredVideoTrack(root.get(), true));
  EXPECT_TRUE(root->GetTrack(1)->IsMonitored());
  EXPECT_FALSE(root->GetTrack(2)->IsMonitored());
  auto audioOnly = Composition({{2, "C10"}});
  EXPECT_FALSE(EnsureOneMonitoredVideoTrack(audioOnly.get(), false));
  EXPECT_TRUE(EnsureOneMonitoredVideoTrack(audioOnly.get(), true));

  auto late = Composition({{1, "F20 C10"}});
  EXPECT_FALSE(HasSourceClipsFrom(late.get(), 5, 5, false, false, true));
  EXPECT_TRUE(HasSourceClipsFrom(late.get(), 0, 10, false, false, true));
  EXPECT_FALSE(HasSourceClipsFrom(late.get(), 0, 10, true, false, true));

  NLMediaObject missing;
  missing.SetDescriptor(
      std::make_unique<NLQuickTimeDescriptor>(std::make_unique<FakeMovie>("gone", true)));
  auto offline = Composition({{1, "C10"}});
  static_cast<NLSourceClip*>(
      static_cast<NLMediaTrack*>(offline->GetTrackComponent(1))->GetNthComponent(1))
      ->SetMediaObject(&missing);
  EXPECT_TRUE(HasOfflineMedia(offline.get(), -1, -1, false, false, false));
  offline->GetTrack(1)->SetAuxiliary(true);
  EXPECT_FALSE(HasOfflineMedia(offline.get(), -1, -1, false, false, true));
  NLFillerClip gap;
  EXPECT_TRUE(AcceptsOnTrackKind(&gap, 1));
  EXPECT_FALSE(AcceptsOnTrackKind(&gap, 2));
  NLFillerFilter effectGap;
  EXPECT_TRUE(AcceptsOnTrackKind(&effectGap, 2));
}

// Rows counting in the other TV standard's frames (30/1 rows of a PAL
// sequence, as older saves made them) are brought to the sequence's rate
// with all they hold: lengths, in points, a transition's cut, its key
// frames and a clip's markers. Rows of the sequence's own standard, and
// sequences of no standard, stay.
TEST_F(Tracks, RowsAtTheOtherStandardsRateAreBroughtToTheirSequences) {
  auto pal = Composition({{1, "C60 T30/12 C120"}, {2, "C60 F30 C60"}});
  pal->SetEditRate(EditRate{25, 1});
  NLSequence* video = pal->GetTrackSequence(1, 0);
  video->GetNthComponent(3)->SetStart(120);
  auto keyed = std::make_unique<NLKeyFrameList>("Opacity", kParamLong, 1, nullptr, 0);
  for (int32_t time : {0, 15, 30}) keyed->InsertKeyFrame(std::make_unique<NLKeyFrame>(time));
  NLKeyFrameList* keys = keyed.get();
  auto* dissolveEffect = dynamic_cast<NLFilter*>(video->GetNthComponent(2));
  ASSERT_NE(dissolveEffect, nullptr);
  dissolveEffect->EnsureMasterList();
  dissolveEffect->GetParameters()->Append(std::move(keyed));
  video->GetNthComponent(1)->AddMarker(30);
  EXPECT_TRUE(RepairTrackRates(*pal));
  std::vector<int32_t> keyTimes;
  for (int32_t k = 1; k <= keys->Count(); ++k) keyTimes.push_back(keys->Get(k)->GetTime());
  EXPECT_EQ(keyTimes, (std::vector<int32_t>{0, 13, 25})) << "a second in, at 25 a second";
  EXPECT_EQ(video->GetNthComponent(1)->GetNthMarker(2), 25);
  for (int32_t i = 1; i <= 2; ++i) {
    const EditRate rate = pal->GetTrackSequence(i, 0)->GetEditRate();
    EXPECT_TRUE(EditRatesEqual(&rate, &pal->GetEditRate())) << i;
  }
  auto* dissolve = dynamic_cast<NLTransition*>(video->GetNthComponent(2));
  ASSERT_NE(dissolve, nullptr);
  EXPECT_EQ(video->GetNthComponent(1)->GetLengthCount(), 50);
  EXPECT_EQ(dissolve->GetLengthCount(), 25);
  EXPECT_EQ(dissolve->GetCutPoint(), 10);
  EXPECT_EQ(video->GetNthComponent(3)->GetLengthCount(), 100);
  EXPECT_EQ(video->GetNthComponent(3)->GetStart(), 100);
  EXPECT_EQ(pal->GetTrackSequence(2, 0)->GetLength().count, 125);
  EXPECT_EQ(DescribeTimelineFaults(FindTimelineFaults(*pal)), "");
  EXPECT_FALSE(RepairTrackRates(*pal)) << "once is enough";

  auto other = Composition({{1, "C60 T30/12 C120"}});
  other->SetEditRate(EditRate{24, 1});
  EXPECT_FALSE(RepairTrackRates(*other));
  EXPECT_EQ(other->GetTrackSequence(1, 0)->GetEditRate().numerator, 30);
  EXPECT_EQ(other->GetTrackSequence(1, 0)->GetNthComponent(3)->GetLengthCount(), 120);
}

// Older saves of 29.97 sequences counted their rows at 30/1, and the older
// program timed those rows by seconds. They come to the sequence's rate the
// same way as the rows of a PAL sequence: every item plays where it played
// (a long clip's count a frame in a thousand less at 29.97), a transition
// keeps its cut and the clips beside it take what the cut says, so the
// timeline is sound for the edits to come.
TEST_F(Tracks, RowsAtAnotherRateOfATVStandardComeToTheSequencesRateByTime) {
  struct Case {
    EditRate sequence;
    std::vector<int32_t> lengths;  // of "C60 T30/12 C3000 T16/7 C500" brought over
  } cases[] = {
      {{2997, 100}, {60, 30, 2997, 16, 500}},
      {{25, 1}, {50, 25, 2500, 13, 417}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sequence.numerator);
    auto composition = Composition({{1, "C60 T30/12 C3000 T16/7 C500"}, {2, "C60 F30 C60"}});
    composition->SetEditRate(c.sequence);
    EXPECT_TRUE(RepairTrackRates(*composition));
    EXPECT_EQ(DescribeTimelineFaults(FindTimelineFaults(*composition)), "");
    NLSequence* video = composition->GetTrackSequence(1, 0);
    std::vector<int32_t> lengths;
    for (int32_t k = 1; k <= video->CountComponents(); ++k)
      lengths.push_back(video->GetNthComponent(k)->GetLengthCount());
    EXPECT_EQ(lengths, c.lengths);
    EXPECT_FALSE(RepairTrackRates(*composition)) << "once is enough";
  }
}
