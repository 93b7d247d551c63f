// Media objects: tracks from their media, references between them (also
// damaged ones), what they store, and play copies made only when used.
#include "ModelTestSupport.h"

#include "model/ModelErrors.h"
#include "model/NLMediaDescriptor.h"

using namespace modeltest;

namespace {

// Takes media objects from creation through references, status and storage to playback. Objects
// are made in memory around a fake movie, so a test decides with a few numbers whether the media
// is there and which tracks it gives. Tests that store an object write it into a toolkit file and
// read it into a fresh one, which brings in the fake engine; the test that looks up a reference by
// ID first puts a header into the fixture's document.
class MediaObjects : public ModelTest {
 protected:
  // Ownership nests from object to descriptor to movie, so the caller holds just the outer
  // pointer. The counts must be set before the movie is moved into the descriptor, since the local
  // pointer is empty afterwards.
  std::unique_ptr<NLMediaObject> FileMedia(const std::string& name, bool placeholder = false,
                                           int32_t pictures = 0, int32_t channels = 0) {
    auto movie = std::make_unique<FakeMovie>(name, placeholder);
    movie->pictures = pictures;
    movie->channels = channels;
    return std::make_unique<NLMediaObject>(
        EditRate{30, 1}, name.c_str(), 10, 90,
        std::make_unique<NLQuickTimeDescriptor>(std::move(movie)));
  }
};

// Notes each requested path and answers 0 without making a file, so a test can count the requests.
class Capturing : public NLCaptureServices {
 public:
  long PostCompressClip(NLComponent&, const std::string& path) override {
    paths.push_back(path);
    return 0;
  }
  std::vector<std::string> paths;
};

}  // namespace

TEST_F(MediaObjects, TracksComeFromTheMediaAndFollowTheObject) {
  auto media = FileMedia("stereo", false, 1, 2);
  // One picture and two audio channels give 1 + 2 = 3 tracks, numbered from 1 with the picture
  // first.
  ASSERT_EQ(media->CountTracks(), 3);
  EXPECT_EQ(media->GetTrackLabel(1), "V1");
  EXPECT_EQ(media->GetTrackLabel(2), "A1");
  EXPECT_EQ(media->GetTrackLabel(3), "A2");
  auto* clip = dynamic_cast<NLSourceClip*>(media->GetTrackComponent(3));
  ASSERT_NE(clip, nullptr);
  EXPECT_EQ(clip->GetLengthCount(), 90);
  // A new start on the object has to reach the component of every track, or the tracks would show
  // another part of the media than the object says.
  media->SetStart(25);
  for (int32_t i = 1; i <= 3; ++i) EXPECT_EQ(media->GetTrackComponent(i)->GetStart(), 25);
  EXPECT_EQ(FileMedia("offline", true, 1, 2)->CountTracks(), 0);

  NLMediaObject plain;
  EXPECT_EQ(plain.GetRefMediaObject(), nullptr);
  EXPECT_TRUE(MobIDIsZero(plain.GetRefMobID()));
  EXPECT_EQ(GetMediaStatus(nullptr), 1);
  EXPECT_EQ(plain.GetMediaStatus(), 1);
}

TEST_F(MediaObjects, KindsFollowReferencesToTheTape) {
  NLMediaObject tape;
  tape.SetDescriptor(std::make_unique<NLTapeDescriptor>("Reel 7"));
  auto offline = FileMedia("gone", true);
  EXPECT_EQ(offline->GetMediaKind(), 4);
  // Until here the placeholder has no reference and is kind 4. With the tape as its reference it
  // becomes kind 2, and the tape name is read through that reference.
  offline->CopyTracksFrom(&tape);
  EXPECT_EQ(offline->GetMediaKind(), 2);
  EXPECT_EQ(offline->GetTapeName(), "Reel 7");
  EXPECT_EQ(FileMedia("here")->GetMediaKind(), 1);
}

TEST_F(MediaObjects, ReferenceCyclesEnd) {
  NLMediaObject a, b;
  omfUID_t ida, idb;
  NewMobID(&ida);
  NewMobID(&idb);
  a.SetMobID(ida);
  b.SetMobID(idb);
  // a refers to b and b back to a, so whatever follows references needs an end of its own. With no
  // master set, the answers are a itself, kind 4, no data and an empty tape name.
  a.CopyTracksFrom(&b);
  b.CopyTracksFrom(&a);
  EXPECT_EQ(a.GetMaster(), &a);
  EXPECT_EQ(a.GetMediaKind(), 4);
  EXPECT_EQ(a.GetDigitalData(), nullptr);
  EXPECT_EQ(a.GetTapeName(), "");
  a.SetMaster(true);
  b.SetMaster(true);
  // The qualified name picks the base class's version, past any override in NLMediaObject. a then
  // holds 3 and b still 0, the two results accepted below.
  a.NLComponent::SetPhysStart(3);
  // Each master takes the other's value; the chain gives up at its depth
  // with one of the two stored values.
  int32_t start = a.GetPhysStart();
  EXPECT_TRUE(start == 3 || start == 0) << start;
  EXPECT_EQ(b.GetMaster(), &b);
}

TEST_F(MediaObjects, AReferenceTheHeaderLacksFailsWith3504) {
  uint8_t settings[kSettingsBlockSize] = {};
  NLHeader header(&doc_, settings);
  doc_.header = &header;
  auto tape = NewMediaObjectForFile(EditRate{30, 1}, true, "Reel 1");
  // The list takes over the pointer on the next line, so the address is kept here for the
  // comparison below.
  NLMediaObject* reel = tape.get();
  header.AddToTapeList(std::move(tape));
  auto media = FileMedia("gone", true);
  omfUID_t elsewhere;
  // A fresh ID that neither list holds: resolving it raises a failure instead of returning null,
  // and ErrorOf turns that failure into its number.
  NewMobID(&elsewhere);
  media->SetRefMobID(elsewhere);
  header.AddToFileList(std::move(media));
  auto* file = static_cast<NLMediaObject*>(header.GetFileList().Get(1));
  EXPECT_EQ(ErrorOf([&] { file->GetRefMediaObject(); }), 3504);
  // The same object is pointed at a listed ID after the failed lookup, and now resolves: the
  // failure leaves nothing behind that blocks a later reference.
  file->SetRefMobID(reel->GetMobID());
  EXPECT_EQ(file->GetRefMediaObject(), reel);
  EXPECT_EQ(file->GetMediaKind(), 2);

  // Listed objects are attached, loose ones not.
  EXPECT_TRUE(file->IsAttached());
  EXPECT_TRUE(reel->IsAttached());
  EXPECT_FALSE(FileMedia("loose")->IsAttached());
  // The header is a local of this test while doc_ lives on into TearDown, so the pointer is
  // cleared before the header goes.
  doc_.header = nullptr;
}

TEST_F(MediaObjects, StatusRecords) {
  shell_.statusValue = 0xA1B2C3D4;
  FakeMovie movie("shot");
  NLDigitalData other;
  FakeMovie placeholder("gone", true);
  struct Case {
    const NLDigitalData* data;
    int32_t status;
  };
  // Null data and data that is no movie share status 1; a placeholder gives 2, and a movie without
  // a stored record gives 3.
  for (Case c : {Case{nullptr, 1}, Case{&other, 1}, Case{&placeholder, 2}, Case{&movie, 3}})
    EXPECT_EQ(GetMediaStatus(c.data), c.status);
  NLMediaStatusRecord record;
  // The fake movie starts with status -1, so there is no record to fetch until the refresh stores
  // one. That refresh takes its application value from the shell and its status from the argument.
  EXPECT_FALSE(RefreshMediaFileInfo(movie, &record));
  RefreshDigitalData(&movie, 7);
  EXPECT_TRUE(IsMediaStatus7(&movie));
  ASSERT_TRUE(RefreshMediaFileInfo(movie, &record));
  EXPECT_EQ(record.applicationValue, 0xA1B2C3D4u);
  EXPECT_EQ(record.status, 7);
  // Data that is no movie keeps no record: refreshing it does nothing, and
  // storing into it is refused with a number.
  RefreshDigitalData(&other, 7);
  RefreshDigitalData(nullptr, 7);
  EXPECT_EQ(GetMediaStatus(&other), 1);
  EXPECT_EQ(ErrorOf([&] { RefreshMediaFile(other, 7); }), -2000);
}

TEST_F(MediaObjects, MadeForMoviesAndTapes) {
  struct CompositionMovie : FakeMovie {
    CompositionMovie() : FakeMovie("composition") {}
    NLMovieClass GetMovieClass() const override { return NLMovieClass::kCompositionMovie; }
  };
  EXPECT_NE(dynamic_cast<NLCompMovieDescriptor*>(
                NewDescriptorForDigitalData(std::make_unique<CompositionMovie>()).get()),
            nullptr);
  auto plain = NewDescriptorForDigitalData(std::make_unique<FakeMovie>("shot"));
  ASSERT_NE(plain, nullptr);
  // A dynamic_cast would also accept a class derived from the expected one; comparing typeid
  // through a reference to the object demands exactly that class.
  const auto& plainRef = *plain;
  EXPECT_EQ(typeid(plainRef), typeid(NLQuickTimeDescriptor));
  EXPECT_EQ(NewDescriptorForDigitalData(std::make_unique<NLDigitalData>()), nullptr);

  auto movie = std::make_unique<FakeMovie>("shot");
  movie->pictures = 1;
  auto media = NewMediaObjectForMovie(std::move(movie), EditRate{25, 1}, 5, 50, "Shot");
  EXPECT_EQ(media->GetName(), "Shot");
  EXPECT_EQ(media->GetMediaKind(), 1);
  EXPECT_EQ(media->CountTracks(), 1);
  EXPECT_EQ(media->GetPhysStart(), 5);
  EXPECT_EQ(media->GetPhysLength(), 50);
  EXPECT_EQ(media->GetStart(), 5);

  auto tape = NewMediaObjectForFile(EditRate{30, 1}, true, "Reel 2");
  EXPECT_EQ(tape->GetTapeName(), "Reel 2");
  EXPECT_EQ(tape->GetName(), "Reel 2");
  EXPECT_TRUE(tape->IsDropFrame());
  EXPECT_EQ(tape->GetLengthCount(), 0);
  EXPECT_FALSE(tape->TestCompFlag32());
  tape->SetCompFlag32(true);
  EXPECT_TRUE(tape->TestCompFlag32());
  EXPECT_TRUE(tape->IsDropFrame());
  // Drop frame and flag 32 share one flag word. Clearing the second must leave the first, so the
  // word ends as 1.
  tape->SetCompFlag32(false);
  EXPECT_EQ(tape->GetCompFlags(), 1u);
}

TEST_F(MediaObjects, StoredPropertiesAndWhatIsLeftOut) {
  omfObject_t head = omfsCompatCreateFile(Path("m.mtq").c_str());
  auto media = FileMedia("stored", false, 1, 0);
  omfObject_t object = nullptr;
  media->Write(head, &object);
  int32_t value = -1;
  // A usage code and digitise specs of 0 are not written at all, and an object read without them
  // shows 0 again.
  EXPECT_FALSE(omfsCompatReadUsageCode(object, &value));
  EXPECT_FALSE(ReadPrivateInt32(object, kMobjDigSpecs, &value));
  NLMediaObject back;
  back.Read(nullptr, object);
  EXPECT_EQ(back.GetUsageCode(), 0);
  EXPECT_EQ(back.GetDigitiseSpecs(), 0);
  EXPECT_TRUE(MobIDsEqual(back.GetMobID(), media->GetMobID()));

  media->SetMaster(true);
  media->SetDigitiseSpecs(12);
  omfObject_t second = nullptr;
  media->Write(head, &second);
  NLMediaObject master;
  master.Read(nullptr, second);
  EXPECT_TRUE(master.IsMaster());
  EXPECT_EQ(master.GetDigitiseSpecs(), 12);
  omfsCompatCloseFile(head);
}

TEST_F(MediaObjects, PlayCopiesAreMadeWhenTheMediaIsUsedNotWhileLoading) {
  Capturing capture;
  SetCaptureServices(&capture);
  doc_.playCopies = true;
  omfObject_t head = omfsCompatCreateFile(Path("p.mtq").c_str());
  // The fake engine gives a movie whose name begins with "status7" the status 7 when it opens it,
  // so the object read back has a stored status although this one has none.
  auto media = FileMedia("status7 shot");
  omfObject_t object = nullptr;
  media->Write(head, &object);
  NLMediaObject back;
  back.Read(nullptr, object);
  EXPECT_TRUE(capture.paths.empty());
  EXPECT_TRUE(back.PlayCopyPending());
  // The first use makes the play copy: one compress request, and playable data that differs from
  // the object's own digital data.
  NLDigitalData* played = back.GetPlayableData();
  ASSERT_EQ(capture.paths.size(), 1u);
  EXPECT_NE(capture.paths[0].find("re proxy"), std::string::npos);
  EXPECT_NE(played, back.GetDigitalData());
  EXPECT_TRUE(back.IsPlayMediaCurrent());
  // A second use finds the copy current and must not ask for another, so the count stays 1.
  back.GetPlayableData();
  EXPECT_EQ(capture.paths.size(), 1u);
  omfsCompatCloseFile(head);
}

TEST_F(MediaObjects, VideoRequestsMayComeWithoutADuration) {
  auto media = FileMedia("v", false, 1, 0);
  NLSourceClip clip(EditRate{30, 1}, "c", 20, 0, media.get(), 1);
  int16_t kind = 2;
  intptr_t out = 0;
  TimeValue at{3, EditRate{30, 1}};
  // Both arguments after the time are null. The request has to come through without reading them,
  // and out keeps its 0.
  clip.DispatchAtTime(kSelectVideo, &kind, &out, &at, nullptr, nullptr);
  EXPECT_EQ(out, 0);
}
