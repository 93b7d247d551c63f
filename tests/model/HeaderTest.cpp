// The project header, bins and project preferences.
#include "ModelTestSupport.h"

#include "foundation/CPSPreferences.h"
#include "foundation/NLFSSpecArray.h"
#include "model/NLComponentBin.h"
#include "model/NLMediaDescriptor.h"
#include "model/NLProjectPreferences.h"
#include "model/NLSuperTrack.h"
#include "storage/toolkit/OMSession.h"

#include <cstring>

using namespace modeltest;

namespace {

class Header : public ModelTest {
 protected:
  // A project file written by hand: the version bytes and whatever `fill`
  // puts on the HEAD.
  std::string RawProject(uint8_t major, uint8_t minor,
                         const std::function<void(omfObject_t)>& fill = {}) {
    // A running number keeps the paths apart, so one test can write several projects without
    // overwriting the earlier ones.
    std::string path = Path("raw" + std::to_string(++made_) + ".mtq");
    omfObject_t head = omfsCompatCreateFile(path.c_str());
    EXPECT_NE(head, nullptr);
    uint8_t version[2] = {major, minor};
    EXPECT_TRUE(WritePrivateBytes(head, kPrjpFileVersion, version, 2));
    if (fill) fill(head);
    // The file is closed here so that the loader opens a finished one. The checks are EXPECT
    // because googletest's ASSERT macros cannot be used in a function that returns a value.
    EXPECT_TRUE(omfsCompatCloseFile(head));
    return path;
  }

  // Returns 0 when loading succeeds, otherwise the error thrown. `out` is assigned only on
  // success; after an error it keeps whatever header it held before.
  long LoadError(const std::string& path, std::unique_ptr<NLHeader>* out = nullptr) {
    NLOMFFile file;
    file.SetFileName(path);
    return ErrorOf([&] {
      auto header = file.Load(&doc_);
      if (out) *out = std::move(header);
    });
  }

  // A preferences object on the HEAD with a settings block of `size` bytes
  // and the blocks `fill` adds.
  static void Preferences(omfObject_t head, int32_t size,
                          const std::function<void(omfObject_t)>& fill = {}) {
    omfObject_t prefs = omfsCompatObjectNew(head, "PRJP");
    // A negative size gives an empty block, while the size property written below still holds the
    // negative number. That lets a test store a size that disagrees with the data.
    std::vector<uint8_t> block(size_t(std::max(size, 0)), 0);
    if (size >= 76) {
      block[68] = 0x40, block[69] = 0x01;  // 320
      block[72] = 0xF0;                    // 240
    }
    // The stored full frame, 17 by 34, is deliberately unrelated to the 320 by 240 above, so a
    // test can tell which of the two a size came from. The size checks keep short blocks from
    // being written past their end.
    if (size >= 360) block[352] = 0x11, block[356] = 0x22;
    WritePrivateBytes(prefs, kPrjpPrefsPtr, block.data(), int32_t(block.size()));
    WritePrivateInt32(prefs, kPrjpPrefsPtrSize, size);
    if (fill) fill(prefs);
    omfsCompatAppendObjectSpine(head, prefs);
  }

  int made_ = 0;
};

}  // namespace

TEST_F(Header, VersionsAreComparedUnsigned) {
  // As signed bytes 128 and 200 would be negative and pass for old versions; unsigned, they are
  // newer than 5 and refused like 6. Version 5.9 loads, so a higher minor number alone does not
  // refuse a file.
  struct {
    uint8_t major, minor;
    long error;
  } cases[] = {{6, 0, 3506}, {200, 0, 3506}, {128, 0, 3506}, {5, 9, 0}, {2, 0, 0}, {5, 0, 0}};
  for (auto& c : cases)
    EXPECT_EQ(LoadError(RawProject(c.major, c.minor)), c.error)
        << int(c.major) << "." << int(c.minor);
  // Without a version the file is no project of ours.
  omfObject_t head = omfsCompatCreateFile(Path("none.mtq").c_str());
  ASSERT_TRUE(omfsCompatCloseFile(head));
  EXPECT_EQ(LoadError(Path("none.mtq")), 3119);
}

TEST_F(Header, MissingPartsAreMadeAndSystemBinsAreFoundByName) {
  std::unique_ptr<NLHeader> header;
  ASSERT_EQ(LoadError(RawProject(5, 0), &header), 0);
  EXPECT_NE(header->GetPreferences(), nullptr);
  EXPECT_EQ(header->GetTapeList().Count(), 0);
  EXPECT_STREQ(header->GetFileList().Name(), "File List");
  EXPECT_EQ(header->GetBinList().Count(), 0);
  EXPECT_EQ(doc_.blankMovies, 0);

  // A bin named "File List" before the real one is taken as the file list;
  // the second goes to the bins.
  std::string path = RawProject(5, 0, [](omfObject_t head) {
    Preferences(head, 892);
    // The order matters: the first "File List" is claimed as the system bin, which leaves "Mine"
    // and the second "File List" as bins 1 and 2.
    for (const char* name : {"File List", "Mine", "File List"}) {
      omfObject_t bin = omfsCompatObjectNew(head, "CMBI");
      WritePrivateString(bin, kCmbiName, name);
      WritePrivateInt32(bin, kCmbiSelected, 0);
      omfsCompatAppendObjectSpine(head, bin);
    }
  });
  ASSERT_EQ(LoadError(path, &header), 0);
  EXPECT_EQ(doc_.blankMovies, 1);
  ASSERT_EQ(header->GetBinList().Count(), 2);
  EXPECT_STREQ(header->GetBinList().Get(1)->Name(), "Mine");
  EXPECT_STREQ(header->GetBinList().Get(2)->Name(), "File List");

  // Written back: one PRJP and one CMBI per bin, the empty system bins left out.
  NLOMFFile file;
  file.SetFileName(Path("back.mtq"));
  file.Save(header.get());
  omfObject_t head = omfsCompatOpenFile(Path("back.mtq").c_str());
  // One preferences object and the two ordinary bins make 3.
  EXPECT_EQ(omfsCompatLengthObjectSpine(head), 3);
  omfsCompatCloseFile(head);
}

TEST_F(Header, DamagedBinsAndSettingsAreReadErrors) {
  // A track where a component belongs.
  std::string trackInBin = RawProject(5, 0, [](omfObject_t head) {
    omfObject_t bin = omfsCompatObjectNew(head, "CMBI");
    WritePrivateString(bin, kCmbiName, "B");
    WritePrivateInt32(bin, kCmbiSelected, 0);
    omfObject_t track = omfsCompatObjectNew(head, "TRAK");
    int16_t type = 1;
    omfsCompatWriteInt16(track, GetPrivatePropertyID(nullptr, kTrakType), &type);
    AppendPrivateObjRef(bin, kCmbiComps, track);
    omfsCompatAppendObjectSpine(head, bin);
  });
  EXPECT_EQ(LoadError(trackInBin), 3101);
  // A settings block shorter than ours is damage, not a newer file.
  EXPECT_EQ(LoadError(RawProject(5, 0, [](omfObject_t head) { Preferences(head, 800); })), 3101);
  // A negative size is damage too and must be caught as a read error. A block of 1000 bytes,
  // longer than the 892 other tests store, is accepted in the next check.
  EXPECT_EQ(LoadError(RawProject(5, 0, [](omfObject_t head) { Preferences(head, -5); })), 3101);
  EXPECT_EQ(LoadError(RawProject(5, 0, [](omfObject_t head) { Preferences(head, 1000); })), 0);
  // After the failed loads no file may be left open in the session, so the error path has to close
  // what it opened.
  EXPECT_TRUE(omfsCompatSession && !omfsCompatSession->topFile);
}

TEST_F(Header, PreferencesBlocksFallBackToTheirDefaults) {
  std::unique_ptr<NLHeader> header;
  std::string path = RawProject(5, 0, [](omfObject_t head) {
    Preferences(head, 892, [](omfObject_t prefs) {
      // Forty bytes are fewer than the sequencer block holds. They are laid over the defaults:
      // bytes 0 to 39 read back as 0x55 and the words from 40 on keep their default 1.
      uint8_t forty[40];
      std::memset(forty, 0x55, sizeof forty);
      WritePrivateBytes(prefs, kPrjpSWPrefs, forty, 40);
      WritePrivateInt32(prefs, kPrjpSWPrefsSize, 40);
      // This block is treated differently from the sequencer's: its sixty zero bytes do not show
      // through, and the defaults 1 and 110 are read back instead.
      uint8_t sixty[60] = {};
      WritePrivateBytes(prefs, kPrjpPWPrefs, sixty, 60);
      WritePrivateInt32(prefs, kPrjpPWPrefsSize, 60);
    });
  });
  ASSERT_EQ(LoadError(path, &header), 0);
  uint8_t sequencer[kSequencerBlockSize];
  header->GetPreferences()->GetSequencerBlock(sequencer);
  EXPECT_EQ(sequencer[0], 0x55);
  EXPECT_EQ(sequencer[39], 0x55);
  EXPECT_EQ(sequencer[40], 1);  // the default word at 40
  EXPECT_EQ(sequencer[44], 1);
  uint8_t window[kProjectWindowBlockSize];
  header->GetPreferences()->GetProjectWindowBlock(window);
  EXPECT_EQ(window[0], 1);
  EXPECT_EQ(window[2], 110);
  // No render block was stored at all, so these values are purely defaults.
  uint8_t render[kRenderBlockSize];
  header->GetPreferences()->GetRenderPrefs(render);
  EXPECT_EQ(render[0], 3);
  EXPECT_EQ(render[4], 16);
  EXPECT_FALSE(header->GetPreferences()->MediaFolderSet());
  EXPECT_GT(engine_.pushes, 0);
  // Version 5 keeps its stored full frame; 2.0 makes it from the frame.
  int32_t w = 0, h = 0;
  header->GetFullFrameSize(&w, &h);
  EXPECT_EQ(w, 0x11);
  // The same settings block under version 2.0: the stored 0x11 is ignored and the 320 by 240 frame
  // is doubled to 640 by 480.
  ASSERT_EQ(LoadError(RawProject(2, 0, [](omfObject_t head) { Preferences(head, 892); }), &header),
            0);
  header->GetFullFrameSize(&w, &h);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 480);
}

TEST_F(Header, FrameScaleWithoutAFullFrameIsOne) {
  uint8_t settings[kSettingsBlockSize] = {};
  NLHeader header(&doc_, settings);
  NLNInputFilter top;
  top.SetFrameSize(360, 240);
  // The document only points at this local filter, so the pointer is cleared at the end of the
  // test, before the filter goes away.
  doc_.top = &top;
  int32_t h = 0, v = 0;
  header.GetFrameScale(&h, &v);
  // The scale is 16.16 fixed point, so 0x10000 is one. The settings are all zero, and a full frame
  // of zero must give this instead of a division by zero.
  EXPECT_EQ(h, 0x10000);
  EXPECT_EQ(v, 0x10000);
  // Words 352 and 356 hold the full frame's width and height. With 720 by 480 the scale is 360 /
  // 720 and 240 / 480, one half each, or 0x8000.
  header.GetPreferences()->SetSettingsWord(352, 720);
  header.GetPreferences()->SetSettingsWord(356, 480);
  header.GetFrameScale(&h, &v);
  EXPECT_EQ(h, 0x8000);
  EXPECT_EQ(v, 0x8000);
  doc_.top = nullptr;
}

TEST_F(Header, MediaLookups) {
  uint8_t settings[kSettingsBlockSize] = {};
  NLHeader header(&doc_, settings);
  // A `ref` of 0 gives an all-zero reference id, meaning no source; any other number refers to the
  // media whose id was made from the same number.
  auto makeMedia = [](std::unique_ptr<NLMediaDescriptor> descriptor, uint32_t id, uint32_t ref) {
    auto media = std::make_unique<NLMediaObject>();
    media->SetMobID(omfUID_t{-1, 1, id});
    media->SetRefMobID(omfUID_t{ref ? -1 : 0, ref ? 1u : 0u, ref});
    media->SetDescriptor(std::move(descriptor));
    return media;
  };
  auto tape = makeMedia(std::make_unique<NLTapeDescriptor>("T1"), 1, 0);
  EXPECT_TRUE(header.AddTapeOfMediaObject(tape));
  auto again = makeMedia(std::make_unique<NLTapeDescriptor>("T1"), 2, 0);
  EXPECT_FALSE(header.AddTapeOfMediaObject(again));
  // Media 3 refers to id 1, the tape "T1". This one reference is what makes the tape count as used
  // and stops RemoveUnusedTape below.
  header.AddToFileList(makeMedia(std::make_unique<NLQuickTimeDescriptor>(), 3, 1));
  NLMediaObject* t1 = header.FindTapeByName("T1");
  ASSERT_NE(t1, nullptr);
  EXPECT_EQ(header.FindTapeByMobID(omfUID_t{-1, 1, 1}), t1);
  // Tapes and files are searched separately: the tape's id is known to the tape lookup but finds
  // nothing among the files.
  EXPECT_EQ(header.FindFileByMobID(omfUID_t{-1, 1, 1}), nullptr);
  EXPECT_NE(header.FindFileByMobID(omfUID_t{-1, 1, 3}), nullptr);
  EXPECT_TRUE(header.IsMediaObjectReferenced(t1));
  EXPECT_FALSE(header.RemoveUnusedTape("T1"));
  // Renaming to the name it already has changes nothing and reports false.
  EXPECT_FALSE(header.RenameTape("T1", "T1"));
  EXPECT_TRUE(header.RenameTape("T1", "T2"));
  EXPECT_EQ(header.FindTapeByName("T1"), nullptr);
  header.AddToBin(std::make_unique<NLFillerClip>(), 1);
  EXPECT_EQ(header.IndexOfBinContaining(header.GetBinList().GetBinItem(1, 1)), 1);
  EXPECT_EQ(header.RemoveBinIfEmpty(1), 1);
}

TEST_F(Header, BinsAreNumberedAndSorted) {
  NLBinList twelve(12);
  // Numbers are padded with spaces to three places. A space sorts before any digit, so "Bin   9"
  // comes before "Bin  10" when names are compared as text.
  EXPECT_STREQ(twelve.Get(1)->Name(), "Bin   1");
  EXPECT_STREQ(twelve.Get(9)->Name(), "Bin   9");
  EXPECT_STREQ(twelve.Get(10)->Name(), "Bin  10");
  EXPECT_STREQ(twelve.Get(12)->Name(), "Bin  12");
  EXPECT_EQ(NLBinList::NumberedName("Bin", 100), "Bin 100");
  NLBinList list;
  for (const char* name : {"b", "A", "a"}) EXPECT_NE(list.AddBin(name, 0), nullptr);
  // The argument is the place in order of adding: "b" came first and sorts to position 3, after
  // "A" and "a". Names that differ only in case are still different bins, so looking for "B" finds
  // nothing.
  EXPECT_EQ(list.GetSortedPosition(1), 3);  // "b" ends last
  EXPECT_STREQ(list.Get(1)->Name(), "A");
  EXPECT_STREQ(list.Get(2)->Name(), "a");
  int32_t at = 0;
  EXPECT_TRUE(list.FindByName("a", &at));
  EXPECT_EQ(at, 2);
  EXPECT_FALSE(list.FindByName("B", &at));
  list.AddToBin(2, std::make_unique<NLFillerClip>());
  // Taking a component out hands its ownership back to the caller and leaves the bin empty.
  std::unique_ptr<NLComponent> taken = list.RemoveFromBin(2, list.GetBinItem(2, 1));
  EXPECT_NE(taken, nullptr);
  EXPECT_EQ(list.CountBinItems(2), 0);
}

TEST_F(Header, MediaFolderLivesInTheSettingsBlock) {
  NLProjectPreferences prefs;
  std::filesystem::create_directories(Path("media"));
  // A folder that does not exist is refused.
  EXPECT_FALSE(prefs.SetMediaFolder(Path("nowhere")));
  ASSERT_TRUE(prefs.SetMediaFolder(Path("media")));
  EXPECT_TRUE(prefs.HasMediaFolder());
  EXPECT_EQ(prefs.GetMediaFolder(), Path("media"));
  const uint8_t* block = prefs.Settings();
  // The folder is kept as a flag at byte 84, a two-byte length at 86 with the low byte first, and
  // the path's text from 88.
  EXPECT_EQ(block[84], 1);
  EXPECT_EQ(size_t(block[86] | block[87] << 8), Path("media").size());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(block + 88), Path("media").size()),
            Path("media"));
  // Written with its alias; an alias that no longer resolves leaves the
  // folder unset on reading.
  uint8_t settings[kSettingsBlockSize] = {};
  NLHeader header(&doc_, settings);
  header.GetPreferences()->SetMediaFolder(Path("media"));
  NLOMFFile file;
  file.SetFileName(Path("p.mtq"));
  file.Save(&header);
  auto loaded = file.Load(&doc_);
  EXPECT_TRUE(loaded->GetPreferences()->HasMediaFolder());
  // The same file is loaded a second time with its folder gone, so only the alias failing to
  // resolve can account for the different result.
  std::filesystem::remove(Path("media"));
  loaded = file.Load(&doc_);
  EXPECT_FALSE(loaded->GetPreferences()->MediaFolderSet());
}

TEST_F(Header, SearchFoldersComeFromTheProgramAndTravelAsAliases) {
  std::filesystem::create_directories(Path("search"));
  std::filesystem::create_directories(Path("work"));
  CPSPreferences program;
  NLFSSpecArray folders;
  FSSpec spec{};
  ASSERT_EQ(PathToFSSpec(Path("search"), &spec), noErr);
  folders.AddSpec(spec);
  program.SetFolderList(&folders);
  program.SetWorkFolder(Path("work"));
  CPSPreferences* saved = gPreferences;
  // The program's preferences are a global pointer, set to a local object just while the header is
  // built, since that is when a new project takes over the search folders and the work folder.
  gPreferences = &program;
  uint8_t settings[kSettingsBlockSize] = {};
  NLHeader header(&doc_, settings);
  EXPECT_EQ(header.GetPreferences()->GetSpecList(), std::vector<std::string>({Path("search")}));
  EXPECT_EQ(header.GetPreferences()->GetMediaFolder(), Path("work"));
  // Put back before saving and loading, so the search folder found in the loaded project must have
  // come from the file and not from the program. It also keeps the global from outliving the local
  // object.
  gPreferences = saved;
  NLOMFFile file;
  file.SetFileName(Path("p.mtq"));
  file.Save(&header);
  auto loaded = file.Load(&doc_);
  EXPECT_EQ(loaded->GetPreferences()->GetSpecList(), std::vector<std::string>({Path("search")}));
}
