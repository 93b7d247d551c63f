// The container file on disk: the exact bytes of new containers in both TOC
// versions, label checks, and the errors of damaged labels and TOCs.
#include "ContainerFixture.h"

#include <functional>

using namespace cmtest;

namespace {

// Checks container files byte by byte and error by error through the ContainerTest fixture. Some
// tests write a container with Create and compare it with the golden arrays or with a DumpTree
// taken before closing. Others alter a good file, or build a version-2 file with V2File, and
// expect Open to answer null with a given error number. Reports() is one list for all of them, so
// the loops that look for one case's error clear it first. The label is the last 24 bytes of a
// file, so tests reach it by counting back from the end.
const Bytes kGoldenVersion1 = {
    // object 1: seed, min seed, TOC offset/size, container size, deleted space
    0x01, 0, 0, 0, 0x02, 0, 0, 0, 0x13, 0, 0, 0, 0x00, 0x00, 0x01, 0x00, 0x04, 0, 0, 0, 1, 0, 1, 0,
    0x01, 0, 0, 0, 0x03, 0, 0, 0, 0x13, 0, 0, 0, 0x00, 0x00, 0x01, 0x00, 0x04, 0, 0, 0, 1, 0, 1, 0,
    0x01, 0, 0, 0, 0x04, 0, 0, 0, 0x13, 0, 0, 0, 0x00, 0x00, 0x00, 0x00, 0x78, 0, 0, 0, 1, 0, 0, 0,
    0x01, 0, 0, 0, 0x05, 0, 0, 0, 0x13, 0, 0, 0, 0x00, 0x00, 0x00, 0x00, 0x90, 0, 0, 0, 1, 0, 0, 0,
    0x01, 0, 0, 0, 0x06, 0, 0, 0, 0x13, 0, 0, 0, 0x00, 0x00, 0x00, 0x00, 0x04, 0, 0, 0, 1, 0, 1, 0,
    // label
    0xA4, 0x43, 0x4D, 0xA5, 0x48, 0x64, 0x72, 0xD7, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x78, 0x00, 0x00, 0x00};

// The sizes stored inside must agree with the bytes around them. The entries take 87 bytes, the
// 0x18 makes 88 (0x58), and the 24-byte label brings the file to 112 (0x70). In version 1, five
// entries of 24 bytes make 120 (0x78), and 144 (0x90) with the label. Tests below copy the magic
// from offset 88 of this array, so that offset has to follow any change of length.
const Bytes
    kGoldenVersion2 = {0x01, 1,    0,    0,    0,    2,    0,    0,    0,    0x13, 0,    0,
                       0,                             // object 1, property 2, type 19
                       0x04, 1,    0,    0,    0,     // generation 1
                       0x0D, 0x00, 0x00, 0x01, 0x00,  // immediate 4 bytes: seed
                       0x02, 3,    0,    0,    0,    0x13, 0,    0,    0,  // property 3
                       0x0D, 0x00, 0x00, 0x01, 0x00,                       // min seed
                       0x02, 4,    0,    0,    0,    0x13, 0,    0,    0,  // property 4
                       0x05, 0,    0,    0,    0,    0x58, 0,    0,    0,  // TOC at 0, 88 bytes
                       0x02, 5,    0,    0,    0,    0x13, 0,    0,    0,  // property 5
                       0x05, 0,    0,    0,    0,    0x70, 0,    0,    0,  // container 0, 112 bytes
                       0x02, 6,    0,    0,    0,    0x13, 0,    0,    0,  // property 6
                       0x0D, 0,    0,    0,    0,                          // deleted space 0
                       0x18,                                               // end of buffer
                       0xA4, 0x43, 0x4D, 0xA5, 0x48, 0x64, 0x72, 0xD7, 0x01, 0x01, 0x01, 0x00,
                       0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x58, 0x00, 0x00, 0x00};

class ContainerFileTest : public ContainerTest {};

TEST_F(ContainerFileTest, NewContainersClosedAtOnceAreTheGoldenFiles) {
  struct Case {
    int revision;
    const Bytes* golden;
  } cases[] = {{0, &kGoldenVersion1}, {1, &kGoldenVersion2}};
  for (const Case& c : cases) {
    std::string path = Path("golden" + std::to_string(c.revision));
    CMContainer container = Create(path, c.revision);
    ASSERT_NE(container, nullptr);
    CMCloseContainer(container);
    EXPECT_EQ(ReadFile(path), *c.golden) << "revision " << c.revision;
    // GoogleTest evaluates the streamed message only when the check fails, so front() is not
    // called on an empty list here.
    EXPECT_TRUE(Reports().empty()) << Reports().front().message;
  }
}

// Open gets its default revision 1 even for the version-1 file, so reading must not depend on the
// revision the host answers.
TEST_F(ContainerFileTest, GoldenFilesOpenAndCloseByteForByte) {
  for (int revision : {0, 1}) {
    std::string path = Path("stable" + std::to_string(revision));
    CMCloseContainer(Create(path, revision));
    Bytes first = ReadFile(path);
    CMContainer c = Open(path);
    ASSERT_NE(c, nullptr) << Reports().front().message;
    CMCloseContainer(c);
    EXPECT_EQ(ReadFile(path), first);
    EXPECT_TRUE(Reports().empty());
  }
}

// ---- hand-made version-2 files ----

// Builds a version-2 container file: value data from offset 0, object 1's
// entries, the given entries, the label. Words are in the file's order.
struct V2File {
  // Starts at file offset 0, so an index into it is also the offset a segment entry must name.
  Bytes data;
  Bytes entries;  // after object 1's entries; make them with Word()
  // Word() uses the order set at the moment of the call, so set this before adding entries.
  bool bigEndian = false;
  uint16_t major = 2, minor = 0;
  bool withObject1 = true;
  // Negative means the label gets the true TOC size. Zero is a real override and makes the case
  // without a TOC.
  int64_t tocSizeOverride = -1;

  void Code(uint8_t code) { entries.push_back(code); }
  void Word(uint32_t w) {
    size_t at = entries.size();
    entries.resize(at + 4);
    Put32(entries, at, w, bigEndian);
  }
  void Entry(uint8_t code, std::initializer_list<uint32_t> words) {
    Code(code);
    for (uint32_t w : words) Word(w);
  }
  // The four bytes go in as given, whatever bigEndian says. A code for a shorter value still takes
  // four, the rest being filler.
  void Immediate(uint8_t code, Bytes four) {
    Code(code);
    entries.insert(entries.end(), four.begin(), four.end());
  }

  // Lays out data, TOC and label, then fills in the sizes object 1 states about the file it lies
  // in. With no data and no entries the result is kGoldenVersion2 byte for byte. For
  // AHandMadeFileReads, 10 data bytes are filled up to 12 and 149 bytes of entries to 152, and the
  // label makes 188.
  Bytes Build() const {
    Bytes file = data;
    while (file.size() % 4) file.push_back(0xFF);
    uint32_t tocOffset = static_cast<uint32_t>(file.size());
    V2File toc;
    toc.bigEndian = bigEndian;
    size_t prop4 = 0, prop5 = 0;
    if (withObject1) {
      Bytes seed = bigEndian ? Bytes{0, 1, 0, 0} : Bytes{0, 0, 1, 0};
      toc.Entry(1, {1, 2, 19});
      toc.Entry(4, {1});
      toc.Immediate(13, seed);
      toc.Entry(2, {3, 19});
      toc.Immediate(13, seed);
      toc.Entry(2, {4, 19});
      // The + 1 steps over the code byte to the first of the two words: this entry starts at 46,
      // so prop4 is 47, and prop5 is 65. Zeros hold the places until the sizes are known.
      prop4 = toc.entries.size() + 1;
      toc.Entry(5, {0, 0});
      toc.Entry(2, {5, 19});
      prop5 = toc.entries.size() + 1;
      toc.Entry(5, {0, 0});
      toc.Entry(2, {6, 19});
      toc.Immediate(13, {0, 0, 0, 0});
    }
    Bytes t = toc.entries;
    t.insert(t.end(), entries.begin(), entries.end());
    // The end code and filler are added only when the length is not a multiple of four. Object 1
    // alone has 87 bytes and gets one 0x18. The cut entry among the damaged TOCs adds 9 for 96 and
    // gets nothing, so its missing word really lies past the end.
    if (t.size() % 4) {
      t.push_back(0x18);
      while (t.size() % 4) t.push_back(0xFF);
    }
    uint32_t tocSize = static_cast<uint32_t>(t.size());
    uint32_t total = tocOffset + tocSize + 24;
    if (withObject1) {
      Put32(t, prop4, tocOffset, bigEndian);
      Put32(t, prop4 + 4, tocSize, bigEndian);
      // Property 5 covers the whole container, label included, so its offset stays 0 and only its
      // size is filled in.
      Put32(t, prop5 + 4, total, bigEndian);
    }
    file.insert(file.end(), t.begin(), t.end());
    Bytes label(24);
    std::memcpy(label.data(), kGoldenVersion2.data() + 88, 8);
    // Tells a reader which order the label's numbers use. Both bytes are equal, so the flag reads
    // the same before the order is known.
    Put16(label, 8, bigEndian ? 0 : 0x0101, bigEndian);
    Put16(label, 10, 1, bigEndian);
    Put16(label, 12, major, bigEndian);
    Put16(label, 14, minor, bigEndian);
    Put32(label, 16, tocOffset, bigEndian);
    Put32(label, 20, tocSizeOverride >= 0 ? static_cast<uint32_t>(tocSizeOverride) : tocSize,
          bigEndian);
    file.insert(file.end(), label.begin(), label.end());
    return file;
  }
};

// A name in the data and the entry that makes object `id` the type or
// property it names.
void AddName(V2File& f, uint32_t id, uint32_t nameProperty, const std::string& textWithEnd) {
  uint32_t offset = static_cast<uint32_t>(f.data.size());
  f.data.insert(f.data.end(), textWithEnd.begin(), textWithEnd.end());
  f.Entry(1, {id, nameProperty, 21});
  f.Entry(5, {offset, static_cast<uint32_t>(textWithEnd.size())});
}

TEST_F(ContainerFileTest, AHandMadeFileReads) {
  V2File f;
  AddName(f, 0x10000, 24, std::string("prop\0", 5));
  AddName(f, 0x10001, 23, std::string("type\0", 5));
  f.Entry(1, {0x10002, 0x10000, 0x10001});
  // Code 12 holds three bytes, so 0x99 is filler and must not be read back.
  f.Immediate(12, {'a', 'b', 'c', 0x99});
  std::string path = Path("hand");
  WriteFile(path, f.Build());
  CMContainer c = Open(path);
  ASSERT_NE(c, nullptr) << Reports().front().message;
  CMProperty p = CMRegisterProperty(c, "prop");
  CMType t = CMRegisterType(c, "type");
  ASSERT_NE(p, nullptr);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(CMGetObjectID(p), 0x10000u);
  CMObject o = CMGetNextObject(c, t);
  ASSERT_NE(o, nullptr);
  CMValue v = CMUseValue(o, p, t);
  char text[4] = {};
  EXPECT_EQ(CMGetValueSize(v), 3u);
  // Asking for 4 bytes answers the 3 there are. The last byte of text keeps its zero from the
  // initializer, which the string compare needs.
  EXPECT_EQ(CMReadValueData(v, text, 0, 4), 3u);
  EXPECT_STREQ(text, "abc");
  // The seed was 0x10000, in use already: new objects take free ids.
  EXPECT_EQ(CMGetObjectID(CMNewObject(c)), 0x10003u);
  CMCloseContainer(c);
  EXPECT_TRUE(Reports().empty());
}

// Each case damages a fresh V2File, so nothing carries over to the next. The last report is the
// one compared, as a failed open may leave several. An empty firstInsert means the inserts are not
// checked.
TEST_F(ContainerFileTest, DamagedTOCsGiveTheirErrors) {
  struct Case {
    const char* what;
    std::function<void(V2File&)> damage;
    int32_t error;
    std::string firstInsert;
  } cases[] = {
      {"unknown code", [](V2File& f) { f.Code(0x1B); }, 124, "1B"},
      {"first entry not an object",
       [](V2File& f) {
         f.withObject1 = false;
         f.Entry(2, {3, 19});
       },
       126, "02"},
      {"generation after a segment", [](V2File& f) { f.Entry(4, {1}); }, 127, "04"},
      {"reserved code", [](V2File& f) { f.Entry(16, {1}); }, 127, "10"},
      {"entry cut by the end of the TOC",
       [](V2File& f) {
         f.Entry(1, {0x10000, 0x10001});
       },
       125, ""},
      {"segment beyond the file",
       [](V2File& f) {
         f.Entry(1, {0x10000, 0x10001, 0x10002});
         f.Entry(5, {0, 1 << 20});
       },
       20, "0"},
      {"64-bit segment beyond the file",
       [](V2File& f) {
         f.Entry(1, {0x10000, 0x10001, 0x10002});
         // With the high words first, as the insert "4" shows, this is offset 4 and size 2^64 - 1.
         // Their sum wraps round to 3 in 64 bits, so a bounds check that merely added them would
         // let the segment pass.
         f.Entry(25, {0, 4, 0xFFFFFFFF, 0xFFFFFFFF});
       },
       20, "4"},
      {"undefined property",
       [](V2File& f) {
         // 70000 is above 0x10000, where user objects start, and no entry defines an object with
         // that id.
         f.Entry(1, {0x10000, 70000, 19});
         f.Immediate(10, {1, 0, 0, 0});
       },
       21, "1"},
      {"name ending in a carriage return", [](V2File& f) { AddName(f, 0x10000, 24, "abc\r"); }, 135,
       ""},
      {"name ending in a line feed", [](V2File& f) { AddName(f, 0x10000, 24, "abc\n"); }, 135, ""},
      {"name without its zero", [](V2File& f) { AddName(f, 0x10000, 24, "abcd"); }, 32, ""},
      {"empty name", [](V2File& f) { AddName(f, 0x10000, 24, ""); }, 32, ""},
      {"one name twice",
       [](V2File& f) {
         AddName(f, 0x10000, 24, std::string("ab\0", 3));
         AddName(f, 0x10001, 24, std::string("ab\0", 3));
       },
       27, "ab"},
      {"TOC larger than the file", [](V2File& f) { f.tocSizeOverride = 0x10000; }, 14, ""},
      {"no TOC at all", [](V2File& f) { f.tocSizeOverride = 0; }, 37, ""},
      {"no object 1",
       [](V2File& f) {
         f.withObject1 = false;
         f.Entry(1, {0x10000, 2, 19});
         f.Immediate(13, {0, 0, 1, 0});
       },
       37, ""},
      {"bad magic",
       [](V2File& f) {
         f.major = 2;
         f.data = {1};
         f.entries = {};
         f.tocSizeOverride = -1;
       },
       -2, ""},
      {"version 2.1", [](V2File& f) { f.minor = 1; }, 13, ""},
      {"version 3.0", [](V2File& f) { f.major = 3; }, 13, ""},
  };
  int n = 0;
  for (const Case& c : cases) {
    Reports().clear();
    V2File f;
    c.damage(f);
    Bytes file = f.Build();
    // Build() writes the magic itself, out of reach of the damage functions, so this case changes
    // the finished file. Size - 20 is the label's fifth byte, and 0x48 becomes 0xB7. The -2 is
    // only a mark in this table; the error expected is 12.
    if (c.error == -2) file[file.size() - 20] ^= 0xFF;  // a magic byte
    std::string path = Path("damaged" + std::to_string(n++));
    WriteFile(path, file);
    EXPECT_EQ(Open(path), nullptr) << c.what;
    int32_t expected = c.error == -2 ? 12 : c.error;
    ASSERT_FALSE(Reports().empty()) << c.what;
    EXPECT_EQ(Reports().back().number, expected) << c.what << ": " << Reports().back().message;
    if (!c.firstInsert.empty()) {
      EXPECT_EQ(Reports().back().inserts.at(0), c.firstInsert) << c.what;
    }
  }
}

// The starting file has 144 bytes, so its label begins at 120. Counted from the end, the magic is
// at 24, the byte order flag at 16, the major version at 12 and the minor at 10.
TEST_F(ContainerFileTest, LabelChecks) {
  std::string path = Path("label");
  CMCloseContainer(Create(path, 0));
  Bytes golden = ReadFile(path);
  struct Case {
    const char* what;
    std::function<void(Bytes&)> change;
    int32_t error;  // -1: opens
    std::vector<std::string> inserts;
  } cases[] = {
      {"version 1.0", [](Bytes&) {}, -1, {}},
      {"bad magic",
       [](Bytes& b) { b[b.size() - 24] = 0xA5; },
       12,
       {path, "A4434DA5486472D7", "A5434DA5486472D7"}},
      {"version 2.1",
       [](Bytes& b) {
         // The version-1 label has 0 here although its numbers are little-endian. In a version-2
         // label 0 would mean big-endian, and the version below would be read the wrong way round.
         Put16(b, b.size() - 16, 0x0101);  // little-endian
         Put16(b, b.size() - 12, 2);
         Put16(b, b.size() - 10, 1);
       },
       13,
       {path, "2", "0", "2", "1"}},
      {"shorter than a label", [](Bytes& b) { b.resize(10); }, 12, {}},
  };
  // The short file must stay the last case, because the checks after the loop read the reports it
  // leaves.
  for (const Case& c : cases) {
    Reports().clear();
    Bytes file = golden;
    c.change(file);
    WriteFile(path, file);
    CMContainer container = Open(path);
    if (c.error < 0) {
      EXPECT_NE(container, nullptr) << c.what;
      CMCloseContainer(container);
      continue;
    }
    EXPECT_EQ(container, nullptr) << c.what;
    ASSERT_FALSE(Reports().empty());
    EXPECT_EQ(Reports().back().number, c.error) << c.what;
    if (!c.inserts.empty()) {
      EXPECT_EQ(Reports().back().inserts, c.inserts) << c.what;
    }
  }
  // A short file is first reported by the label handler in its own words.
  EXPECT_EQ(Reports().front().number, 0);
  EXPECT_EQ(Reports().front().message,
            "Incorrect byte length read while reading label from container \"" + path + "\"!");

  // Versions 0.x are accepted by the label check (whatever follows).
  Bytes file = golden;
  // Makes the version 0.7. Only the absence of error 13 is checked, so the open itself may succeed
  // or fail.
  Put16(file, file.size() - 12, 0);
  Put16(file, file.size() - 10, 7);
  WriteFile(path, file);
  Reports().clear();
  CMCloseContainer(Open(path));
  EXPECT_FALSE(WasReported(13));
}

// No stream is given, so the calls must be refused for their flags or generation alone, each with
// exactly one report. Combined flags appear by name in a single insert.
TEST_F(ContainerFileTest, OpenFlagsAndGenerationAreChecked) {
  std::string path = Path("flags");
  struct Case {
    std::function<CMContainer()> open;
    int32_t error;
    std::vector<std::string> inserts;
  } cases[] = {
      {[&] {
         return CMOpenContainer(session_, nullptr, "OMFI", kCMConverting | kCMUpdateByAppend);
       },
       11,
       {"OMFI", "kCMConverting, kCMUpdateByAppend"}},
      {[&] { return CMOpenNewContainer(session_, nullptr, "OMFI", kCMWriting, 0, 0); },
       73,
       {"0", "CMOpenNewContainer", "OMFI"}},
      {[&] {
         return CMOpenNewContainer(session_, nullptr, "OMFI", kCMUpdateByAppend | kCMUpdateTarget,
                                   1, 0);
       },
       97,
       {"OMFI", "kCMUpdateByAppend, kCMUpdateTarget"}},
      {[&] { return CMOpenNewContainer(session_, nullptr, "OMFI", kCMReuseFreeSpace, 1, 0); },
       4,
       {"OMFI"}},
      {[&] { return CMOpenNewContainer(session_, nullptr, "OMFI", kCMUpdateTarget, 1, 0); },
       99,
       {"OMFI"}},
  };
  for (const Case& c : cases) {
    Reports().clear();
    EXPECT_EQ(c.open(), nullptr);
    ASSERT_EQ(Reports().size(), 1u);
    EXPECT_EQ(Reports()[0].number, c.error);
    EXPECT_EQ(Reports()[0].inserts, c.inserts);
  }
}

// Builds a little content: two properties, a type, two objects.
void Populate(CMContainer c, const std::string& tag) {
  CMProperty name = CMRegisterProperty(c, "test:name");
  CMProperty data = CMRegisterProperty(c, "test:data");
  CMType text = CMRegisterType(c, "test:text");
  for (int i = 0; i < 2; ++i) {
    CMObject o = CMNewObject(c);
    std::string s = tag + std::to_string(i);
    CMWriteValueData(CMNewValue(o, name, text), s.c_str(), 0, static_cast<CMCount>(s.size() + 1));
    std::string big(100 + i, static_cast<char>('a' + i));
    CMWriteValueData(CMNewValue(o, data, text), big.data(), 0, static_cast<CMCount>(big.size()));
  }
}

TEST_F(ContainerFileTest, UpdatingInPlaceKeepsTheOldAndAddsTheNew) {
  for (int revision : {0, 1}) {
    std::string path = Path("update" + std::to_string(revision));
    CMContainer c = Create(path, revision);
    Populate(c, "first");
    std::string before = DumpTree(c);
    CMCloseContainer(c);
    size_t firstSize = ReadFile(path).size();

    c = Open(path, kCMReuseFreeSpace, revision);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(DumpTree(c), before);
    Populate(c, "second");
    std::string after = DumpTree(c);
    CMCloseContainer(c);

    Bytes file = ReadFile(path);
    EXPECT_GT(file.size(), firstSize);
    // This is the low byte of the label's major version: an update must keep the format the file
    // was created in.
    EXPECT_EQ(file[file.size() - 12], revision == 0 ? 1 : 2) << "label version";
    c = Open(path);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(DumpTree(c), after);
    CMCloseContainer(c);
    EXPECT_TRUE(Reports().empty()) << Reports().front().message;
  }
}

TEST_F(ContainerFileTest, AnAbortedContainerWritesNothingMore) {
  std::string path = Path("abort");
  CMContainer c = Create(path, 0);
  Populate(c, "x");
  CMCloseContainer(c);
  Bytes before = ReadFile(path);

  c = Open(path, kCMReuseFreeSpace, 0);
  ASSERT_NE(c, nullptr);
  CMObject o = CMNewObject(c);
  CMWriteValueData(CMNewValue(o, CMRegisterProperty(c, "p"), CMRegisterType(c, "t")), "ab", 0, 2);
  // The new object, names and value would all change a saved file, so equal bytes show that none
  // of them reached it.
  CMAbortContainer(c);
  EXPECT_EQ(ReadFile(path), before);

  std::string fresh = Path("abort-new");
  CMAbortContainer(Create(fresh));
  EXPECT_TRUE(ReadFile(fresh).empty());
  EXPECT_TRUE(Reports().empty());
}

TEST_F(ContainerFileTest, StaleBytesBehindTheDataStillEndInALabel) {
  std::string path = Path("stale");
  CMContainer c = Create(path);
  Populate(c, "s");
  std::string tree = DumpTree(c);
  // Bytes the container does not know of lie behind its data, as an earlier
  // TOC and label would.
  Bytes junk(300, 0x5A);
  // Writes to the stream directly, so the container's own idea of where its data ends now falls
  // 300 bytes short. A label written there would have junk behind it, and a reader looking at the
  // last 24 bytes would miss it.
  uint64_t end = c->handler.sizeStream(c->refCon);
  c->handler.setPosStream(c->refCon, end, 0);
  c->handler.writeStream(c->refCon, junk.data(), 1, junk.size());
  CMCloseContainer(c);
  Bytes file = ReadFile(path);
  EXPECT_EQ(std::memcmp(file.data() + file.size() - 24, kGoldenVersion2.data() + 88, 8), 0);
  c = Open(path);
  ASSERT_NE(c, nullptr) << Reports().front().message;
  EXPECT_EQ(DumpTree(c), tree);
  CMCloseContainer(c);
}

TEST_F(ContainerFileTest, WhatTheLabelCannotDescribeIsRefused) {
  // Version 1 keeps 24-bit property and type ids.
  std::string path = Path("bigid");
  CMContainer c = Create(path, 0);
  // This is the first id that needs 25 bits. The object takes it, so the property and type
  // registered afterwards lie beyond it too, whichever argument is evaluated first.
  c->nextUserObjectID = 0x1000000;
  CMObject o = CMNewObject(c);
  CMWriteValueData(CMNewValue(o, CMRegisterProperty(c, "p"), CMRegisterType(c, "t")), "x", 0, 1);
  CMCloseContainer(c);
  EXPECT_TRUE(WasReported(128));
  EXPECT_EQ(Open(path), nullptr);

  // Data beyond 4 GiB fits neither version's label.
  for (int revision : {0, 1}) {
    Reports().clear();
    std::string big = Path("big" + std::to_string(revision));
    WriteFile(big, {});
    // Sets the length without writing the data. The TOC has to go behind these 2^32 + 100 bytes,
    // and the label has only 32 bits for its offset.
    std::filesystem::resize_file(big, (1ull << 32) + 100);
    omfsStreamRefCon* refCon = omfsCreateRefCon(session_, big.c_str(), nullptr, File(revision));
    c = CMOpenNewContainer(session_, refCon, "OMFI", kCMConverting, 1, 0);
    ASSERT_NE(c, nullptr);
    if (revision == 0) MarkOldFormatContainer(c);
    o = CMNewObject(c);
    CMWriteValueData(CMNewValue(o, CMRegisterProperty(c, "p"), CMRegisterType(c, "t")),
                     "0123456789", 0, 10);
    CMCloseContainer(c);
    EXPECT_TRUE(WasReported(128)) << "revision " << revision;
    EXPECT_EQ(Open(big), nullptr);
    std::filesystem::remove(big);
  }
}

}  // namespace
