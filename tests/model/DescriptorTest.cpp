// Media descriptors, locators and alias lists.
#include "ModelTestSupport.h"

#include "model/NLLocator.h"
#include "model/NLMediaDescriptor.h"
#include "model/NLSuperTrack.h"
#include "toolbox/Alias.h"
#include "toolbox/FileSpec.h"

#include <fstream>

using namespace modeltest;

namespace {
class Descriptors : public ModelTest {
 protected:
  // Turns a path into alias bytes by way of a file spec. When no locator can be made the result is
  // empty, and the caller gets no other sign of it.
  std::vector<uint8_t> AliasOf(const std::string& path) {
    FSSpec spec{};
    EXPECT_EQ(PathToFSSpec(path, &spec), noErr);
    auto locator = NLMacAliasLocator::FromSpec(spec);
    return locator ? locator->GetAlias() : std::vector<uint8_t>{};
  }
};
}  // namespace

TEST_F(Descriptors, MissingMediaIsAskedAboutOnce) {
  uint8_t settings[kSettingsBlockSize] = {};
  NLHeader header(&doc_, settings);
  // The movie that opens stands third, after missing ones, so the test also shows that answering
  // "no" stops the searching and not the opening of media that is there.
  for (const char* name : {"missing1", "missing2", "present", "missing3"}) {
    auto media = std::make_unique<NLMediaObject>();
    omfUID_t id;
    NewMobID(&id);
    media->SetMobID(id);
    media->SetDescriptor(
        std::make_unique<NLQuickTimeDescriptor>(std::make_unique<FakeMovie>(name)));
    header.AddToFileList(std::move(media));
  }
  NLOMFFile file;
  file.SetFileName(Path("p.mtq"));
  file.Save(&header);
  shell_.answerYes = false;
  std::unique_ptr<NLHeader> loaded = file.Load(&doc_);
  // Three movies are missing, yet one question is asked; the count of missing media still reaches
  // 3.
  EXPECT_EQ(shell_.questions, std::vector<long>({19002}));
  EXPECT_EQ(loaded->GetMissingMediaCount(), 3);
  EXPECT_FALSE(loaded->GetKeepLooking());
  EXPECT_TRUE(loaded->GetChangedWhileReading());
  EXPECT_EQ(engine_.lastMode, 2);  // no more searching after "no"
  auto* present = static_cast<NLMediaObject*>(loaded->GetFileList().Get(3));
  EXPECT_NE(present->GetDigitalData(), nullptr);
  EXPECT_TRUE(static_cast<NLMediaObject*>(loaded->GetFileList().Get(1))->IsDummy());
  // A second read asks again.
  loaded = file.Load(&doc_);
  // The list of questions keeps growing across loads: one from the first and one from the second
  // make 2.
  EXPECT_EQ(shell_.questions.size(), 2u);
}

TEST_F(Descriptors, AMovieThatDidNotOpenIsSavedAsItWasStored) {
  uint8_t settings[kSettingsBlockSize] = {};
  NLHeader header(&doc_, settings);
  auto media = std::make_unique<NLMediaObject>();
  omfUID_t id;
  NewMobID(&id);
  media->SetMobID(id);
  auto movie = std::make_unique<FakeMovie>("shot");
  movie->refs = {Path("media/shot.dv")};
  media->SetDescriptor(std::make_unique<NLQuickTimeDescriptor>(std::move(movie)));
  header.AddToFileList(std::move(media));
  auto composition = std::make_unique<NLNInputFilter>();
  // The clip refers to the media object already in the header's file list, which lets the end of
  // the test follow the reference back after loading.
  auto clip = std::make_unique<NLSourceClip>(EditRate{30, 1}, "c", 40, 0,
                                             static_cast<NLMediaObject*>(header.GetFileList().Get(1)), 1);
  auto track = std::make_unique<NLMediaTrack>(nullptr, EditRate{30, 1}, "V1");
  track->AppendComponent(std::move(clip));
  composition->AddTrack(std::make_unique<NLSuperTrack>(nullptr, track.release(), 1));
  header.GetBinList().AddToBin(1, std::move(composition));
  NLOMFFile file;
  file.SetFileName(Path("p.mtq"));
  file.Save(&header);

  // The movie's file goes; the project opens with a placeholder and is saved.
  engine_.gone.insert("shot");
  std::unique_ptr<NLHeader> loaded = file.Load(&doc_);
  EXPECT_TRUE(static_cast<NLMediaObject*>(loaded->GetFileList().Get(1))->IsDummy());
  // Saves over the project while its movie is a placeholder. The stored movie data has to survive
  // this although nothing was opened.
  file.Save(loaded.get());
  loaded.reset();
  // The raw bytes are searched because, with the movie gone, a reload would show a placeholder
  // whether or not its data had been kept.
  std::vector<uint8_t> bytes = FileBytes(Path("p.mtq"));
  for (std::string stored : {"MOVIE:shot|" + Path("media/shot.dv"), std::string("media/shot.dv")})
    EXPECT_NE(std::search(bytes.begin(), bytes.end(), stored.begin(), stored.end()), bytes.end())
        << stored;

  // The file is back: the clip reaches its movie again, references and all.
  engine_.gone.clear();
  loaded = file.Load(&doc_);
  auto* back = static_cast<NLMediaObject*>(loaded->GetFileList().Get(1));
  ASSERT_FALSE(back->IsDummy());
  auto* data = dynamic_cast<FakeMovie*>(back->GetDigitalData());
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->name, "shot");
  EXPECT_EQ(data->refs, std::vector<std::string>{Path("media/shot.dv")});
  doc_.header = loaded.get();
  auto* top = dynamic_cast<NLNInputFilter*>(loaded->GetBinList().Get(1)->Get(1));
  ASSERT_NE(top, nullptr);
  auto* row = static_cast<NLMediaTrack*>(top->GetTrackComponent(1));
  auto* reached = static_cast<NLSourceClip*>(row->GetNthComponent(1))->GetMediaObject();
  // Compares pointers: the clip must reach the very object in the file list, not a second one with
  // equal contents.
  EXPECT_EQ(reached, back);
}

TEST_F(Descriptors, PlaceholdersAndEmptyLocatorsStoreNothing) {
  omfObject_t head = omfsCompatCreateFile(Path("d.mtq").c_str());
  NLQuickTimeDescriptor placeholder(std::make_unique<FakeMovie>("gone", true));
  omfObject_t object = nullptr;
  placeholder.Write(head, &object);
  int32_t size = 0;
  // The reads must fail, meaning the size entries are absent, not stored as zero.
  EXPECT_FALSE(ReadPrivateInt32(object, kQtidMHandSize, &size));
  EXPECT_FALSE(ReadPrivateInt32(object, kQtidReltHandSize, &size));

  NLAliasList list;
  list.Append(std::make_unique<NLMacAliasLocator>(std::vector<uint8_t>{1, 2}));
  // The locator without an alias sits in the middle, so skipping it must close the gap: two are
  // stored, and the last one comes back as number 2.
  list.Append(std::make_unique<NLMacAliasLocator>());
  list.Append(std::make_unique<NLMacAliasLocator>(std::vector<uint8_t>{3}));
  omfObject_t listObject = nullptr;
  list.Write(head, &listObject);
  EXPECT_EQ(LengthPrivateObjRefArray(listObject, kAlliAliases), 2);
  NLAliasList back;
  back.Read(nullptr, listObject);
  ASSERT_EQ(back.Count(), 2);
  EXPECT_EQ(back.Get(2)->GetAlias(), std::vector<uint8_t>{3});

  // A stored size that is missing or larger than the record is damage.
  omfObject_t damaged = omfsCompatObjectNew(head, "MALL");
  WritePrivateBytes(damaged, kMallAHand, "abc", 3);
  NLMacAliasLocator locator;
  // The record has its three bytes but no size entry yet.
  EXPECT_EQ(ErrorOf([&] { locator.Read(nullptr, damaged); }), 3101);
  // Claims 1,073,741,824 bytes where three are stored.
  WritePrivateInt32(damaged, kMallAHandSize, 1 << 30);
  EXPECT_EQ(ErrorOf([&] { locator.Read(nullptr, damaged); }), 3101);
  // With the size matching the three bytes the same locator reads without error, so the earlier
  // failures did not spoil it.
  WritePrivateInt32(damaged, kMallAHandSize, 3);
  EXPECT_EQ(ErrorOf([&] { locator.Read(nullptr, damaged); }), 0);
  omfsCompatCloseFile(head);
}

TEST_F(Descriptors, LocatingOpensMoviesReadOnly) {
  std::filesystem::create_directories(Path("media"));
  // The temporary stream closes at the end of the statement, so the file exists on disk before
  // AliasOf looks it up.
  std::ofstream(Path("media/clip.mov")) << "x";
  NLMacAliasLocator locator(AliasOf(Path("media/clip.mov")));
  NLTapeDescriptor tape("T");
  // Tape and plain file descriptors get no movie and no error. The list of opened files below
  // holds a single path, which shows that neither attempt opened anything.
  EXPECT_EQ(locator.Locate(&tape), nullptr);
  NLFileDescriptor plain;
  EXPECT_EQ(locator.Locate(&plain), nullptr);
  NLQuickTimeDescriptor movie;
  EXPECT_NE(locator.Locate(&movie), nullptr);
  EXPECT_EQ(engine_.openedFiles, std::vector<std::string>({Path("media/clip.mov")}));
  std::filesystem::remove(Path("media/clip.mov"));
  // The alias still names the removed file, so locating it now raises an error instead of
  // answering null.
  EXPECT_NE(ErrorOf([&] { locator.Locate(&movie); }), 0);
  FSSpec spec{};
  // A locator without an alias reports failure through its return code.
  EXPECT_EQ(NLMacAliasLocator().ResolveToSpec(&spec), -50);
}
