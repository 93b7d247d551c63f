// The property layer and typed access: byte order, arrays, references,
// strings, variable bytes, positions and lengths, 80-bit floats.
#include "ToolkitFixture.h"

#include "storage/toolkit/OMInterchangeHooks.h"

#include <cmath>
#include <cstring>
#include <functional>

namespace {

// Raw bytes of a value as the container holds them.
std::vector<uint8_t> Stored(omfHdl_t file, omfObject_t obj, omfProperty_t prop, omfType_t type) {
  // The toolkit's property and type codes are first translated to the container's own ids for this
  // file, so the lookup names one exact type. The bytes come back unswapped, which lets a test see
  // the stored order.
  CMValue value = CMUseValue(obj, omfsGetBentoProperty(file, prop), omfsGetBentoType(file, type));
  // A property that is absent, or present only under another type, gives an empty vector, so
  // comparing it with expected bytes fails cleanly.
  if (!value) return {};
  std::vector<uint8_t> bytes(CMGetValueSize(value));
  CMReadValueData(value, bytes.data(), 0, static_cast<CMCount>(bytes.size()));
  // Gives back the use taken by CMUseValue; an early return added between the two would have to
  // release the value as well.
  CMReleaseValue(value);
  return bytes;
}

// The array tests pick between the first and third of these by revision: kSequence for 1.x files,
// kComponents for 2.x ones. kObjRefArray is the type code in both.
constexpr omfProperty_t kSequence = 93, kTracks = 117, kComponents = 94, kName = 26;
constexpr omfType_t kObjRefArray = 11;

}  // namespace

// Runs a test once per file revision. The parameter decides which property codes and which
// reference size the body works with, so a test here must not assume 1.x or 2.x numbers.
class PropertyLayer : public ToolkitFixture, public ::testing::WithParamInterface<omfFileRev_t> {};

// Writes the same number under two byte orders and looks at the raw bytes as well as the value
// read back. The read alone would also pass if neither direction swapped.
TEST_F(ToolkitFixture, Int32IsStoredInTheObjectsByteOrderAndReadsBackAsWritten) {
  omfHdl_t file = Create("order.omf", kOmfRev1x);
  omfObject_t clip = NewObject(file, "SCLP");
  ASSERT_EQ(omfsWriteInt32(file, clip, 85, 0x01020304), OM_ERR_NONE);
  // Before an order is set on the object its values are little-endian, so 0x01020304 is stored
  // with 04 first.
  EXPECT_EQ(Stored(file, clip, 85, 9), (std::vector<uint8_t>{4, 3, 2, 1}));

  // An object with its own big-endian order keeps its numbers that way, and
  // they read back as written.
  ASSERT_EQ(omfsPutByteOrder(file, clip, kOmfByteOrderBig), OM_ERR_NONE);
  ASSERT_EQ(omfsWriteInt32(file, clip, 85, 0x01020304), OM_ERR_NONE);
  EXPECT_EQ(Stored(file, clip, 85, 9), (std::vector<uint8_t>{1, 2, 3, 4}));
  omfInt32 value = 0;
  ASSERT_EQ(omfsReadInt32(file, clip, 85, &value), OM_ERR_NONE);
  EXPECT_EQ(value, 0x01020304);
  // A negative prefix and a major with four different bytes make a missed or misplaced swap show
  // up in one of the words.
  omfUID_t uid = {-3, 0xA0B0C0D0u, 7};
  ASSERT_EQ(omfsWriteUID(file, clip, 83, uid), OM_ERR_NONE);
  // The prefix -3 is 0xFFFFFFFD. Its first byte is FF in big-endian order and would be FD in
  // little-endian order.
  EXPECT_EQ(Stored(file, clip, 83, 19)[0], 0xFF);
  omfUID_t back = {};
  ASSERT_EQ(omfsReadUID(file, clip, 83, &back), OM_ERR_NONE);
  EXPECT_EQ(std::memcmp(&back, &uid, sizeof uid), 0);
  EXPECT_EQ(omfsCloseFile(file), OM_ERR_NONE);
}

// WAVE objects keep little-endian words even in a big-endian file, while AIFC objects follow the
// file. The order used for writing must be found again when the file is reopened, or the
// identifiers come back swapped.
TEST_F(ToolkitFixture, WaveObjectsOfABigEndianFileKeepTheirValuesThroughAModify) {
  omfHdl_t file = Create("mm.omf", kOmfRev1x);
  // The handle's field is what this session works with, and the property on the head object is
  // what the file itself carries. They are set together so that the two agree.
  file->byteOrder = kOmfByteOrderBig;
  ASSERT_EQ(omfsPutByteOrder(file, file->head, kOmfByteOrderBig), OM_ERR_NONE);
  omfObject_t wave = NewObject(file, "WAVE");
  omfObject_t aifc = NewObject(file, "AIFC");
  omfObject_t spine[] = {wave, aifc};
  omfUID_t uid = {1, 0x11223344u, 0x55667788u};
  for (omfObject_t o : spine) {
    // Objects are hung on an array of the head so that they can be found by position after the
    // file is reopened; the old handles are of no use then.
    ASSERT_EQ(omfsAppendObjRefArray(file, file->head, 49, o), OM_ERR_NONE);
    ASSERT_EQ(omfsWriteUID(file, o, 242, uid), OM_ERR_NONE);
  }
  // Index 4 is the first byte of the major, behind the four-byte prefix. For 0x11223344 that byte
  // is 44 in little-endian order and 11 in big-endian order.
  EXPECT_EQ(Stored(file, wave, 242, 19)[4], 0x44);  // little-endian words
  EXPECT_EQ(Stored(file, aifc, 242, 19)[4], 0x11);  // big-endian words
  ASSERT_EQ(omfsCloseFile(file), OM_ERR_NONE);

  ASSERT_EQ(omfsModifyFile(Path("mm.omf").c_str(), session_, &file), OM_ERR_NONE);
  // Array positions count from 1, so 1 is the WAVE object and 2 the AIFC one, in the order they
  // were appended.
  for (omfInt32 n = 1; n <= 2; ++n) {
    omfObject_t o = nullptr;
    ASSERT_EQ(omfsGetNthObjRefArray(file, file->head, 49, &o, n), OM_ERR_NONE);
    omfUID_t back = {};
    ASSERT_EQ(omfsReadUID(file, o, 242, &back), OM_ERR_NONE);
    EXPECT_EQ(std::memcmp(&back, &uid, sizeof uid), 0) << n;
  }
  EXPECT_EQ(omfsCloseFile(file), OM_ERR_NONE);
}

// One table drives the whole test: each row writes one typed value to a private property of its
// own, then checks it while the file is open and again after closing and reopening. The second
// check shows that the value really reached the file.
TEST_P(PropertyLayer, EveryTypedPairRoundTripsThroughAClosedFile) {
  omfFileRev_t rev = GetParam();
  // Private properties exist in both dictionaries; the type of each call
  // decides how its value is stored, as long as that type exists in the
  // file's revision.
  constexpr omfProperty_t kFirst = 0x40000100;
  // Row i of the table below uses the property kFirst + i. The table has 30 rows and 40 codes are
  // registered, so a table grown past 40 rows needs this bound raised too.
  for (omfProperty_t code = kFirst; code < kFirst + 40; ++code) {
    std::string name = "NLED:TEST:P" + std::to_string(code - kFirst);
    ASSERT_EQ(omfsRegisterProp(session_, code, kOmfTstRevEither, name.c_str(), nullptr, 24,
                               kPropOptional),
              OM_ERR_NONE);
  }
  omfHdl_t file = Create("typed.omf", rev);
  omfObject_t o = NewObject(file, "ZZZZ");
  ASSERT_EQ(omfsAppendObjRefArray(file, file->head, rev == kOmfRev2x ? 157 : 49, o), OM_ERR_NONE);
  // The ObjRef row captures this variable by reference, so its write and check use whatever handle
  // it holds when they run.
  omfObject_t target = NewObject(file, "ZZZY");
  unsigned char float80[10];
  // Encoded once here and stored as ten plain bytes by the Float80 row, because that row goes
  // through the variable-bytes calls.
  omfsDoubleToIEEE80(-1234.5, float80);
  // Bit flags: kBoth is 1 | 2, and the loops select a row with a bitwise and. A row for 2.x only
  // has the value 2, and 2 & 1 is 0, so a 1.x run skips it.
  enum { k1x = 1, k2x = 2, kBoth = 3 };
  // A row's write hands back the toolkit's error code, while its check answers true only if the
  // read succeeded and the value matches.
  struct Case {
    const char* name;
    int revisions;
    std::function<omfErr_t(omfHdl_t, omfObject_t, omfProperty_t)> write;
    std::function<bool(omfHdl_t, omfObject_t, omfProperty_t)> check;
  };
  // The checks negate the read's result because success is zero. The values are picked to expose a
  // wrong width or sign: -300 does not fit one byte, -70000 does not fit two, and 250 and 60000
  // would turn negative if read as signed.
  std::vector<Case> cases = {
      {"Boolean", kBoth, [](auto f, auto o, auto p) { return omfsWriteBoolean(f, o, p, 1); },
       [](auto f, auto o, auto p) {
         omfBool v = 0;
         return !omfsReadBoolean(f, o, p, &v) && v == 1;
       }},
      {"Int8", kBoth, [](auto f, auto o, auto p) { return omfsWriteInt8(f, o, p, -5); },
       [](auto f, auto o, auto p) {
         omfInt8 v = 0;
         return !omfsReadInt8(f, o, p, &v) && v == -5;
       }},
      {"Int16", kBoth, [](auto f, auto o, auto p) { return omfsWriteInt16(f, o, p, -300); },
       [](auto f, auto o, auto p) {
         omfInt16 v = 0;
         return !omfsReadInt16(f, o, p, &v) && v == -300;
       }},
      {"Int32", kBoth, [](auto f, auto o, auto p) { return omfsWriteInt32(f, o, p, -70000); },
       [](auto f, auto o, auto p) {
         omfInt32 v = 0;
         return !omfsReadInt32(f, o, p, &v) && v == -70000;
       }},
      {"UInt8", kBoth, [](auto f, auto o, auto p) { return omfsWriteUInt8(f, o, p, 250); },
       [](auto f, auto o, auto p) {
         omfUInt8 v = 0;
         return !omfsReadUInt8(f, o, p, &v) && v == 250;
       }},
      {"UInt16", kBoth, [](auto f, auto o, auto p) { return omfsWriteUInt16(f, o, p, 60000); },
       [](auto f, auto o, auto p) {
         omfUInt16 v = 0;
         return !omfsReadUInt16(f, o, p, &v) && v == 60000;
       }},
      {"UInt32", kBoth,
       [](auto f, auto o, auto p) { return omfsWriteUInt32(f, o, p, 0xFFFFFFF0u); },
       [](auto f, auto o, auto p) {
         omfUInt32 v = 0;
         return !omfsReadUInt32(f, o, p, &v) && v == 0xFFFFFFF0u;
       }},
      {"CharSet", k1x, [](auto f, auto o, auto p) { return omfsWriteCharSetType(f, o, p, 3); },
       [](auto f, auto o, auto p) {
         omfInt16 v = 0;
         return !omfsReadCharSetType(f, o, p, &v) && v == 3;
       }},
      {"TrackType", k1x, [](auto f, auto o, auto p) { return omfsWriteTrackType(f, o, p, 2); },
       [](auto f, auto o, auto p) {
         omfTrackType_t v = 0;
         return !omfsReadTrackType(f, o, p, &v) && v == 2;
       }},
      {"PhysicalMob", k1x,
       [](auto f, auto o, auto p) { return omfsWritePhysicalMobType(f, o, p, 4); },
       [](auto f, auto o, auto p) {
         omfInt16 v = 0;
         return !omfsReadPhysicalMobType(f, o, p, &v) && v == 4;
       }},
      {"JPEGTable", kBoth,
       [](auto f, auto o, auto p) { return omfsWriteJPEGTableIDType(f, o, p, 77); },
       [](auto f, auto o, auto p) {
         omfInt32 v = 0;
         return !omfsReadJPEGTableIDType(f, o, p, &v) && v == 77;
       }},
      {"UsageCode", k1x, [](auto f, auto o, auto p) { return omfsWriteUsageCodeType(f, o, p, 6); },
       [](auto f, auto o, auto p) {
         omfInt32 v = 0;
         return !omfsReadUsageCodeType(f, o, p, &v) && v == 6;
       }},
      {"ArgID", k2x, [](auto f, auto o, auto p) { return omfsWriteArgIDType(f, o, p, -9); },
       [](auto f, auto o, auto p) {
         omfInt32 v = 0;
         return !omfsReadArgIDType(f, o, p, &v) && v == -9;
       }},
      {"FadeType", k2x, [](auto f, auto o, auto p) { return omfsWriteFadeType(f, o, p, -2); },
       [](auto f, auto o, auto p) {
         omfInt32 v = 0;
         return !omfsReadFadeType(f, o, p, &v) && v == -2;
       }},
      {"PulldownDirection", k2x,
       [](auto f, auto o, auto p) { return omfsWritePulldownDirectionType(f, o, p, 1); },
       [](auto f, auto o, auto p) {
         omfInt32 v = 0;
         return !omfsReadPulldownDirectionType(f, o, p, &v) && v == 1;
       }},
      {"Layout", kBoth, [](auto f, auto o, auto p) { return omfsWriteLayoutType(f, o, p, 4); },
       [](auto f, auto o, auto p) {
         omfInt32 v = 0;
         return !omfsReadLayoutType(f, o, p, &v) && v == 4;
       }},
      {"Rational", kBoth,
       [](auto f, auto o, auto p) {
         return omfsWriteRational(f, o, p, omfRational_t{4, 3});
       },
       [](auto f, auto o, auto p) {
         omfRational_t v{};
         return !omfsReadRational(f, o, p, &v) && v.numerator == 4 && v.denominator == 3;
       }},
      {"EditRate", k1x,
       [](auto f, auto o, auto p) { return omfsWriteExactEditRate(f, o, p, 30000, 1001); },
       [](auto f, auto o, auto p) {
         // Numerator and denominator are compared separately, so a rate that went through a
         // floating-point number, such as 29.97, would not pass.
         omfRational_t v{};
         return !omfsReadExactEditRate(f, o, p, &v) && v.numerator == 30000 &&
                v.denominator == 1001;
       }},
      {"UID", kBoth,
       [](auto f, auto o, auto p) {
         return omfsWriteUID(f, o, p, omfUID_t{-2, 5, 6});
       },
       [](auto f, auto o, auto p) {
         omfUID_t v{};
         return !omfsReadUID(f, o, p, &v) && v.prefix == -2 && v.major == 5 && v.minor == 6;
       }},
      {"TimeStamp", kBoth,
       [](auto f, auto o, auto p) {
         return omfsWriteTimeStamp(f, o, p, omfTimeStamp_t{123456, 1});
       },
       [](auto f, auto o, auto p) {
         omfTimeStamp_t v{};
         return !omfsReadTimeStamp(f, o, p, &v) && v.TimeVal == 123456 && v.IsGMT == 1;
       }},
      {"Version", kBoth,
       [](auto f, auto o, auto p) {
         return omfsWriteVersionType(f, o, p, omfVersionType_t{3, 9});
       },
       [](auto f, auto o, auto p) {
         omfVersionType_t v{};
         return !omfsReadVersionType(f, o, p, &v) && v.major == 3 && v.minor == 9;
       }},
      {"ProductVersion", kBoth,
       [](auto f, auto o, auto p) {
         return omfsWriteProductVersionType(f, o, p, omfProductVersion_t{1, 2, 3, 4, 5});
       },
       [](auto f, auto o, auto p) {
         omfProductVersion_t v{};
         return !omfsReadProductVersionType(f, o, p, &v) && v.major == 1 && v.patchLevel == 4 &&
                v.type == 5;
       }},
      {"ObjectTag", k1x, [](auto f, auto o, auto p) { return omfsWriteObjectTag(f, o, p, "MDAT"); },
       [](auto f, auto o, auto p) {
         // A tag is four characters with no terminator, hence memcmp on exactly four bytes; a
         // string compare would run past the array.
         char v[4] = {};
         return !omfsReadObjectTag(f, o, p, v) && !std::memcmp(v, "MDAT", 4);
       }},
      {"String", kBoth, [](auto f, auto o, auto p) { return omfsWriteString(f, o, p, "a name"); },
       [](auto f, auto o, auto p) {
         char v[16] = {};
         // The stored length counts the terminator: "a name" has six characters and the answer is
         // 7.
         return !omfsReadString(f, o, p, v, 16) && std::string(v) == "a name" &&
                omfsLengthString(f, o, p) == 7;
       }},
      {"UniqueName", k2x,
       [](auto f, auto o, auto p) { return omfsWriteUniqueName(f, o, p, "omfi:data:X"); },
       [](auto f, auto o, auto p) {
         char v[16] = {};
         return !omfsReadUniqueName(f, o, p, v, 16) && std::string(v) == "omfi:data:X";
       }},
      {"VarLenBytes", k1x,
       [](auto f, auto o, auto p) { return omfsWriteVarLenBytes(f, o, p, 0, 5, "hello"); },
       [](auto f, auto o, auto p) {
         // Variable bytes carry no terminator, so the length is 5 for "hello", unlike the string
         // row. The count handed back through n is the number of bytes delivered.
         char v[5];
         omfUInt32 n = 0;
         return !omfsReadVarLenBytes(f, o, p, 0, 5, v, &n) && n == 5 &&
                !std::memcmp(v, "hello", 5) && omfsLengthVarLenBytes(f, o, p) == 5;
       }},
      {"Float80", k1x,
       [&](auto f, auto o, auto p) { return omfsWriteVarLenBytes(f, o, p, 0, 10, float80); },
       [](auto f, auto o, auto p) {
         unsigned char v[10];
         omfUInt32 n = 0;
         // Exact equality is right here: -1234.5 is a multiple of one half and has an exact form
         // both as a double and in 80 bits.
         return !omfsReadVarLenBytes(f, o, p, 0, 10, v, &n) && omfsIEEE80ToDouble(v) == -1234.5;
       }},
      {"ObjRef", kBoth, [&](auto f, auto o, auto p) { return omfsWriteObjRef(f, o, p, target); },
       [&](auto f, auto o, auto p) {
         omfObject_t v = nullptr;
         // Compares object ids and not handles, since an id stays the same across sessions and a
         // handle belongs to one open container.
         return !omfsReadObjRef(f, o, p, &v) && CMGetObjectID(v) == CMGetObjectID(target);
       }},
      {"Length", kBoth, [](auto f, auto o, auto p) { return omfsWriteLength(f, o, p, 1000); },
       [](auto f, auto o, auto p) {
         omfLength_t v = 0;
         return !omfsReadLength(f, o, p, &v) && v == 1000;
       }},
      {"Position", kBoth, [](auto f, auto o, auto p) { return omfsWritePosition(f, o, p, -25); },
       [](auto f, auto o, auto p) {
         omfPosition_t v = 0;
         return !omfsReadPosition(f, o, p, &v) && v == -25;
       }},
  };
  // Skipped rows still use up their index, so a row has the same property in the write loop and in
  // both check loops.
  for (size_t i = 0; i < cases.size(); ++i)
    if (cases[i].revisions & (rev == kOmfRev2x ? k2x : k1x)) {
      EXPECT_EQ(cases[i].write(file, o, kFirst + i), OM_ERR_NONE) << cases[i].name;
    }
  // The object index is tested for 1.x only. Its entry pairs an identifier with a reference, so
  // the element mixes swapped numbers with a container key.
  omfObjIndexElement_t entry = {{9, 8, 7}, target};
  if (rev != kOmfRev2x) {
    ASSERT_EQ(omfsAppendObjIndex(file, file->head, 45, &entry), OM_ERR_NONE);
  }
  for (size_t i = 0; i < cases.size(); ++i)
    if (cases[i].revisions & (rev == kOmfRev2x ? k2x : k1x)) {
      EXPECT_TRUE(cases[i].check(file, o, kFirst + i)) << cases[i].name << " before closing";
    }
  ASSERT_EQ(omfsCloseFile(file), OM_ERR_NONE);

  file = Open("typed.omf");
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(omfsGetNthObjRefArray(file, file->head, rev == kOmfRev2x ? 157 : 49, &o, 1),
            OM_ERR_NONE);
  // The old handle died with the closed file. It has to be replaced before the check loop runs,
  // because the ObjRef row would otherwise ask a dead object for its id.
  target = nullptr;
  // Looks the row up by name so that the table can be reordered. At present the index is 27, which
  // makes the property 0x40000100 + 27 = 0x4000011B.
  size_t refCase = 0;
  while (std::string(cases[refCase].name) != "ObjRef") ++refCase;
  ASSERT_EQ(omfsReadObjRef(file, o, kFirst + refCase, &target), OM_ERR_NONE);
  for (size_t i = 0; i < cases.size(); ++i)
    if (cases[i].revisions & (rev == kOmfRev2x ? k2x : k1x)) {
      EXPECT_TRUE(cases[i].check(file, o, kFirst + i)) << cases[i].name << " after reopening";
    }
  if (rev != kOmfRev2x) {
    omfObjIndexElement_t back = {};
    ASSERT_EQ(omfsGetNthObjIndex(file, file->head, 45, &back, 1), OM_ERR_NONE);
    EXPECT_EQ(back.Mobid.prefix, 9);
    EXPECT_EQ(back.Mobid.minor, 7u);
    // The index entry and the ObjRef property were written separately with the same target, so
    // after reopening they must lead to the same object handle.
    EXPECT_EQ(back.Mob, target);
  }
  EXPECT_EQ(omfsCloseFile(file), OM_ERR_NONE);
}

// Applies to the PropertyLayer tests defined further down as well, not only to the one above.
INSTANTIATE_TEST_SUITE_P(BothRevisions, PropertyLayer, ::testing::Values(kOmfRev1x, kOmfRev2x),
                         [](const ::testing::TestParamInfo<omfFileRev_t>& info) {
                           // Becomes the last part of the test's name; GoogleTest accepts only
                           // letters, digits and underscores there.
                           return std::string(info.param == kOmfRev1x ? "Revision1x"
                                                                      : "Revision2x");
                         });

// Checks the array both as raw bytes and through the calls: a two-byte count followed by elements
// of one size, positions counted from 1, and gaps never created.
TEST_P(PropertyLayer, ObjectReferenceArraysKeepACountAndFixedElements) {
  omfFileRev_t rev = GetParam();
  omfHdl_t file = Create("array.omf", rev);
  omfProperty_t prop = rev == kOmfRev2x ? kComponents : kSequence;
  // A stored reference takes 4 bytes in a 2.x file and 8 in a 1.x file.
  size_t element = rev == kOmfRev2x ? 4 : 8;
  omfObject_t seq = NewObject(file, "SEQU");
  omfObject_t items[4];
  for (omfObject_t& item : items) item = NewObject(file, "FILL");
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(omfsAppendObjRefArray(file, seq, prop, items[i]), OM_ERR_NONE);
  }
  std::vector<uint8_t> bytes = Stored(file, seq, prop, kObjRefArray);
  // With three elements the value is 2 + 3 * 4 = 14 bytes in 2.x and 2 + 3 * 8 = 26 in 1.x.
  ASSERT_EQ(bytes.size(), 2 + 3 * element);
  // Puts the count together low byte first, as a new file stores it; the shift binds tighter than
  // the or.
  EXPECT_EQ(bytes[0] | bytes[1] << 8, 3);

  ASSERT_EQ(omfsRemoveNthObjRefArray(file, seq, prop, 2), OM_ERR_NONE);
  bytes = Stored(file, seq, prop, kObjRefArray);
  // Removing an element has to shorten the value as well as lower the count. A leftover tail would
  // keep the size at three elements.
  EXPECT_EQ(bytes.size(), 2 + 2 * element);
  EXPECT_EQ(bytes[0] | bytes[1] << 8, 2);
  // Inserting at 1 moves the others up: items 0 and 2 were left after the removal, so the order
  // becomes 3, 0, 2.
  ASSERT_EQ(omfsInsertObjRefArray(file, seq, prop, items[3], 1), OM_ERR_NONE);

  std::vector<omfObject_t> expected = {items[3], items[0], items[2]};
  ASSERT_EQ(omfsLengthObjRefArray(file, seq, prop), 3);
  for (omfInt32 n = 1; n <= 3; ++n) {
    omfObject_t got = nullptr;
    ASSERT_EQ(omfsGetNthObjRefArray(file, seq, prop, &got, n), OM_ERR_NONE);
    EXPECT_EQ(got, expected[n - 1]) << n;
  }
  omfObject_t got = nullptr;
  omfInt64 offset = 0;
  // The array holds three elements at this point, so reading allows 1 to 3 and putting allows 1 to
  // 4.
  struct {
    omfInt32 n;
    omfErr_t get, put;
  } bounds[] = {
      {0, OM_ERR_INDEX_RANGE, OM_ERR_INDEX_RANGE},
      {4, OM_ERR_INDEX_RANGE, OM_ERR_NONE},  // putting count + 1 appends
      {6, OM_ERR_INDEX_RANGE, OM_ERR_INDEX_RANGE},
  };
  for (const auto& b : bounds) {
    // The get has to come before the put in each round: position 4 must be looked up while the
    // array still ends at 3.
    EXPECT_EQ(omfsGetNthObjRefArray(file, seq, prop, &got, b.n), b.get) << b.n;
    EXPECT_EQ(OMPutNthPropHdr(file, seq, prop, b.n, kObjRefArray, element, &offset), b.put) << b.n;
  }
  // Position 6 is out of range whether or not the put at 4 above raised the count, since inserting
  // reaches at most one past the end.
  EXPECT_EQ(omfsInsertObjRefArray(file, seq, prop, items[1], 6), OM_ERR_INDEX_RANGE);
  // Missing arrays: a length of 0, and only the first element can be made.
  omfProperty_t other = rev == kOmfRev2x ? 72 : kTracks;
  EXPECT_EQ(omfsLengthObjRefArray(file, seq, other), 0);
  // A missing array is reported as a missing property and not as a bad index, so a caller can tell
  // it from an array that is too short.
  EXPECT_EQ(omfsGetNthObjRefArray(file, seq, other, &got, 1), OM_ERR_PROP_NOT_PRESENT);
  EXPECT_EQ(omfsPutNthObjRefArray(file, seq, other, items[0], 2), OM_ERR_INDEX_RANGE);
  EXPECT_EQ(omfsInsertObjRefArray(file, seq, other, items[0], 1), OM_ERR_NONE);
  EXPECT_EQ(omfsLengthObjRefArray(file, seq, other), 1);
  EXPECT_EQ(omfsCloseFile(file), OM_ERR_NONE);
}

// A new reference value is written once, with the key the container makes
// foreseen; a wrong foresight is written over and the right order learned,
// and a key that cannot be made leaves zeros.
TEST_P(PropertyLayer, NewReferenceValuesHoldTheContainersKey) {
  omfFileRev_t rev = GetParam();
  constexpr omfProperty_t kRef = 0x40000200;
  ASSERT_EQ(omfsRegisterProp(session_, kRef, kOmfTstRevEither, "NLED:TEST:Ref", nullptr, 12,
                             kPropOptional),
            OM_ERR_NONE);
  omfHdl_t file = Create("refs.omf", rev);
  // A second container is needed only to supply an object that the first one cannot make a
  // reference to.
  omfHdl_t other = Create("other.omf", rev);
  size_t element = rev == kOmfRev2x ? 4 : 8;
  omfObject_t target = NewObject(file, "ZZZY");
  omfObject_t stranger = NewObject(other, "ZZZY");
  omfObject_t holders[3];
  for (omfObject_t& h : holders) {
    h = NewObject(file, "ZZZZ");
    ASSERT_EQ(omfsAppendObjRefArray(file, file->head, rev == kOmfRev2x ? 157 : 49, h), OM_ERR_NONE);
  }
  // The expected bytes are the object's id in the first four; in a 1.x file the other four stay
  // zero.
  std::vector<uint8_t> key(element, 0);
  uint32_t id = CMGetObjectID(target);
  std::memcpy(key.data(), &id, 4);  // the container's order is the machine's here

  ASSERT_EQ(omfsWriteObjRef(file, holders[0], kRef, target), OM_ERR_NONE);
  EXPECT_EQ(Stored(file, holders[0], kRef, 12), key);
  file->referenceKeysReversed = true;  // foreseen wrong: written over, and learned
  ASSERT_EQ(omfsWriteObjRef(file, holders[1], kRef, target), OM_ERR_NONE);
  EXPECT_EQ(Stored(file, holders[1], kRef, 12), key);
  // The flag going back to false is the learning step: the next new reference is foreseen in the
  // right order again.
  EXPECT_FALSE(file->referenceKeysReversed);
  // The exact error code is left open; what counts is that the write does not report success.
  EXPECT_NE(omfsWriteObjRef(file, holders[2], kRef, stranger), OM_ERR_NONE);
  omfsClearBentoError(file);
  // The value exists at full element size, filled with zeros. An empty vector would mean that no
  // value had been made at all.
  EXPECT_EQ(Stored(file, holders[2], kRef, 12), std::vector<uint8_t>(element, 0));
  EXPECT_EQ(omfsCloseFile(other), OM_ERR_NONE);
  ASSERT_EQ(omfsCloseFile(file), OM_ERR_NONE);

  file = Open("refs.omf");
  ASSERT_NE(file, nullptr);
  // Stops at the second holder because the third one holds only zeros and has no target to compare
  // with.
  for (omfInt32 n = 1; n <= 2; ++n) {
    omfObject_t holder = nullptr, got = nullptr;
    ASSERT_EQ(omfsGetNthObjRefArray(file, file->head, rev == kOmfRev2x ? 157 : 49, &holder, n),
              OM_ERR_NONE);
    ASSERT_EQ(omfsReadObjRef(file, holder, kRef, &got), OM_ERR_NONE) << n;
    EXPECT_EQ(CMGetObjectID(got), id) << n;
  }
  EXPECT_EQ(omfsCloseFile(file), OM_ERR_NONE);
}

// Appends one object 4096 times, which also shows that an array may hold the same reference more
// than once.
TEST_F(ToolkitFixture, ArrayCountFieldSaysFFFFFromFourThousandNinetySixElements) {
  omfHdl_t file = Create("big.omf", kOmfRev2x);
  omfObject_t seq = NewObject(file, "SEQU");
  omfObject_t fill = NewObject(file, "FILL");
  for (int i = 0; i < 4096; ++i) {
    ASSERT_EQ(omfsAppendObjRefArray(file, seq, kComponents, fill), OM_ERR_NONE);
  }
  std::vector<uint8_t> bytes = Stored(file, seq, kComponents, kObjRefArray);
  // The field now holds a marker and no longer the number of elements, so the 4096 reported below
  // cannot have come from it. Code that reads the count directly from the bytes would get 65535.
  EXPECT_EQ(bytes[0] | bytes[1] << 8, 0xFFFF);
  EXPECT_EQ(omfsLengthObjRefArray(file, seq, kComponents), 4096);
  EXPECT_EQ(omfsCloseFile(file), OM_ERR_NONE);
}

// Goes through values that are too short, buffers that are too small, and wrong codes and handles.
// Each must give an error or a shortened result, and the file must still close normally
// afterwards.
TEST_F(ToolkitFixture, DamagedAndShortValuesAnswerErrors) {
  omfHdl_t file = Create("short.omf", kOmfRev1x);
  omfObject_t seq = NewObject(file, "SEQU");
  // An array value of one byte has no room for its count.
  uint8_t one = 7;
  ASSERT_EQ(OMWriteProp(file, seq, kSequence, 0, kObjRefArray, 1, &one), OM_ERR_NONE);
  // Starts at -1 so that the zero checked below proves the call sets the count even when it fails.
  omfInt32 count = -1;
  EXPECT_EQ(omfsGetArrayLength(file, seq, kSequence, kObjRefArray, 8, &count), OM_ERR_END_OF_DATA);
  EXPECT_EQ(count, 0);
  // This call returns the length itself and has no room for an error code, so a damaged array
  // looks empty here.
  EXPECT_EQ(omfsLengthObjRefArray(file, seq, kSequence), 0);
  omfObject_t got = nullptr;
  EXPECT_NE(omfsGetNthObjRefArray(file, seq, kSequence, &got, 1), OM_ERR_NONE);
  // An append must not build on a broken count; the value is refused and not quietly repaired.
  EXPECT_NE(omfsAppendObjRefArray(file, seq, kSequence, seq), OM_ERR_NONE);

  // Strings: a zero-size buffer is refused and left alone.
  ASSERT_EQ(omfsWriteString(file, seq, kName, "123456789"), OM_ERR_NONE);
  char buffer[8] = "xxxxxxx";
  EXPECT_EQ(omfsReadString(file, seq, kName, buffer, 0), OM_ERR_SMALL_BUFFER);
  EXPECT_EQ(buffer[0], 'x');
  // Five bytes hold four characters and the terminator. Cutting the text short is not an error, so
  // the code alone does not tell a caller that something was lost.
  EXPECT_EQ(omfsReadString(file, seq, kName, buffer, 5), OM_ERR_NONE);
  EXPECT_STREQ(buffer, "1234");
  EXPECT_EQ(omfsReadString(file, seq, 27, buffer, 5), OM_ERR_PROP_NOT_PRESENT);
  // A shorter text replaces a longer one completely.
  ASSERT_EQ(omfsWriteString(file, seq, kName, "ab"), OM_ERR_NONE);
  // Two characters and the terminator; any more would be the tail of the ten bytes stored before.
  EXPECT_EQ(omfsLengthString(file, seq, kName), 3);

  // Variable bytes read past their end deliver what is there.
  ASSERT_EQ(omfsWriteVarLenBytes(file, seq, 129, 0, 6, "abcdef"), OM_ERR_NONE);
  char bytes[10] = {};
  omfUInt32 read = 0;
  // Six bytes are stored. Offset 4 with size 2 ends exactly at the end and succeeds, while a read
  // that reaches further delivers what remains, if anything, together with the error.
  struct {
    omfInt64 offset;
    omfInt32 size;
    omfErr_t err;
    omfUInt32 count;
  } reads[] = {
      {0, 10, OM_ERR_END_OF_DATA, 6},
      {4, 2, OM_ERR_NONE, 2},
      {6, 1, OM_ERR_END_OF_DATA, 0},
      {9, 1, OM_ERR_END_OF_DATA, 0},
  };
  for (const auto& r : reads) {
    EXPECT_EQ(omfsReadVarLenBytes(file, seq, 129, r.offset, r.size, bytes, &read), r.err)
        << r.offset;
    EXPECT_EQ(read, r.count) << r.offset;
  }
  // Property 2 is never written in this test, yet the answer is end of data. The string read of
  // property 27, also never written, reported a missing property.
  EXPECT_EQ(omfsReadVarLenBytes(file, seq, 2, 0, 1, bytes, &read), OM_ERR_END_OF_DATA);
  // Wrong kinds and unknown codes.
  omfInt32 value = 0;
  // The property exists but holds a string, so asking for it as another type is a type error and
  // not a missing property.
  EXPECT_EQ(OMReadProp(file, seq, kName, 0, OMSwab, 16, 4, &value), OM_ERR_BAD_TYPE);
  EXPECT_EQ(omfsReadInt32(file, seq, 100000, &value), OM_ERR_BAD_PROP);
  EXPECT_EQ(OMReadProp(file, seq, 85, 0, OMSwab, 100000, 4, &value), OM_ERR_BAD_TYPE);
  // A null object and a null file handle have separate codes and are caught before either is used.
  EXPECT_EQ(omfsReadInt32(file, nullptr, 85, &value), OM_ERR_NULL_OBJ);
  EXPECT_EQ(omfsReadInt32(nullptr, seq, 85, &value), OM_ERR_BAD_FHDL);
  EXPECT_EQ(omfsCloseFile(file), OM_ERR_NONE);
}

// In 2.x files the value decides the type it is stored under, and rewriting a property must not
// leave a value under the former type. In 1.x files there is one narrow form, so a value too large
// for it is refused.
TEST_F(ToolkitFixture, TwoXPositionsAndLengthsChooseTheirWidth) {
  omfHdl_t file = Create("wide.omf", kOmfRev2x);
  omfObject_t clip = NewObject(file, "SCLP");
  // Lengths use the unsigned 32-bit range: 0xFFFFFFFF still fits type 27, one more needs 29, and
  // so does -1. The rows alternate between the types so that each write after the first has to
  // replace the other one.
  struct {
    omfInt64 value;
    omfType_t stored;
  } lengths[] = {{0xFFFFFFFFll, 27}, {0x100000000ll, 29}, {5, 27}, {-1, 29}};
  for (const auto& c : lengths) {
    ASSERT_EQ(omfsWriteLength(file, clip, 86, c.value), OM_ERR_NONE);
    EXPECT_TRUE(omfsIsPropPresent(file, clip, 86, c.stored)) << c.value;
    EXPECT_FALSE(omfsIsPropPresent(file, clip, 86, c.stored == 27 ? 29 : 27)) << c.value;
    omfLength_t back = 0;
    ASSERT_EQ(omfsReadLength(file, clip, 86, &back), OM_ERR_NONE);
    EXPECT_EQ(back, c.value);
  }
  // Positions use the signed range: 0x7FFFFFFF fits type 26, and -0x80000001, one below the lowest
  // 32-bit number, needs 28. The ll suffix matters: without it that literal is unsigned and its
  // negation would be 0x7FFFFFFF.
  struct {
    omfInt64 value;
    omfType_t stored;
  } positions[] = {{-5, 26}, {0x100000000ll, 28}, {0x7FFFFFFF, 26}, {-0x80000001ll, 28}, {0, 26}};
  for (const auto& c : positions) {
    ASSERT_EQ(omfsWritePosition(file, clip, 91, c.value), OM_ERR_NONE);
    EXPECT_TRUE(omfsIsPropPresent(file, clip, 91, c.stored)) << c.value;
    omfPosition_t back = 0;
    ASSERT_EQ(omfsReadPosition(file, clip, 91, &back), OM_ERR_NONE);
    EXPECT_EQ(back, c.value);
  }
  EXPECT_EQ(omfsCloseFile(file), OM_ERR_NONE);

  file = Create("narrow.omf", kOmfRev1x);
  clip = NewObject(file, "CLIP");
  // 0x100000000 has its only set bit above the low 32, so cutting it down would store 0; the write
  // answers an error instead. The next write shows that negative lengths are accepted.
  EXPECT_EQ(omfsWriteLength(file, clip, 18, 0x100000000ll), OM_ERR_TRUNCATION);
  EXPECT_EQ(omfsWriteLength(file, clip, 18, -7), OM_ERR_NONE);
  omfLength_t back = 0;
  EXPECT_EQ(omfsReadLength(file, clip, 18, &back), OM_ERR_NONE);
  EXPECT_EQ(back, -7);
  EXPECT_EQ(omfsCloseFile(file), OM_ERR_NONE);
}

TEST_F(ToolkitFixture, EnumerationsLayoutsAndAttributeKinds) {
  omfHdl_t file = Create("enum.omf", kOmfRev1x);
  omfObject_t o = NewObject(file, "ATTB");
  omfInt32 value = 0;
  EXPECT_EQ(omfsWriteLayoutType(file, o, 193, 0), OM_ERR_UNKNOWN_FRAME_LAYOUT_IN_FILE);
  EXPECT_EQ(omfsWriteLayoutType(file, o, 193, 5), OM_ERR_UNKNOWN_FRAME_LAYOUT_IN_FILE);
  ASSERT_EQ(omfsWriteInt16(file, o, 193, 9), OM_ERR_NONE);  // wrong type: not a layout
  // The layout read looks only for a value of the layout type, so the 16-bit number just written
  // does not count as one.
  EXPECT_EQ(omfsReadLayoutType(file, o, 193, &value), OM_ERR_PROP_NOT_PRESENT);
  omfInt16 stored = 4;
  // Goes below the layout call to store a raw 4. The reader rejects it although
  // omfsWriteLayoutType accepts 4 in the table test above, so the stored number and the number
  // used by the calls are not the same.
  ASSERT_EQ(OMWriteBaseProp(file, o, 193, 45, 2, &stored), OM_ERR_NONE);
  EXPECT_EQ(omfsReadLayoutType(file, o, 193, &value), OM_ERR_UNKNOWN_FRAME_LAYOUT_IN_FILE);
  ASSERT_EQ(omfsWriteFilmType(file, o, 36, 0x18000), OM_ERR_NONE);  // keeps the low 16 bits
  EXPECT_EQ(omfsReadFilmType(file, o, 36, &value), OM_ERR_NONE);
  // 0x18000 cut to its low 16 bits is 0x8000, which reads as -32768 when taken as signed.
  EXPECT_EQ(value, -32768);

  // The stored kind stays 0 from here on, yet the kind read back changes with the values present:
  // a string gives 2, and adding an integer beside it gives 1, so the integer wins over the
  // string.
  ASSERT_EQ(omfsWriteAttrKind(file, o, 10, 0), OM_ERR_NONE);
  EXPECT_EQ(omfsReadAttrKind(file, o, 10, &value), OM_ERR_NONE);
  EXPECT_EQ(value, 0);
  ASSERT_EQ(omfsWriteString(file, o, 13, "text"), OM_ERR_NONE);
  EXPECT_EQ(omfsReadAttrKind(file, o, 10, &value), OM_ERR_NONE);
  EXPECT_EQ(value, 2);
  ASSERT_EQ(omfsWriteInt32(file, o, 12, 3), OM_ERR_NONE);
  EXPECT_EQ(omfsReadAttrKind(file, o, 10, &value), OM_ERR_NONE);
  EXPECT_EQ(value, 1);

  omfObject_t a = NewObject(file, "ATTB"), b = NewObject(file, "ATTB");
  EXPECT_EQ(omfsNumAttributes(file, o, 48), 0);
  ASSERT_EQ(omfsAppendAttribute(file, o, 48, a), OM_ERR_NONE);
  ASSERT_EQ(omfsAppendAttribute(file, o, 48, b), OM_ERR_NONE);
  EXPECT_EQ(omfsNumAttributes(file, o, 48), 2);
  omfObject_t got = nullptr;
  ASSERT_EQ(omfsGetNthAttribute(file, o, 48, 2, &got), OM_ERR_NONE);
  EXPECT_EQ(got, b);
  EXPECT_EQ(omfsCloseFile(file), OM_ERR_NONE);
}

// While the hook reports an open media stream, property writes are refused and leave nothing
// behind, for numbers, strings and arrays alike.
TEST_F(ToolkitFixture, WritesWaitWhileAMediaStreamIsBeingWritten) {
  omfHdl_t file = Create("media.omf", kOmfRev1x);
  omfObject_t o = NewObject(file, "SCLP");
  omfsInterchangeHooks hooks = {};
  hooks.writeMediaOpen = [](omfHdl_t) -> omfBool { return 1; };
  // The hooks are set without naming a file or session, so they must be taken out again below: the
  // local struct ends with this test, and later writes would otherwise be refused as well.
  omfsSetInterchangeHooks(&hooks);
  EXPECT_EQ(omfsWriteInt32(file, o, 85, 1), OM_ERR_NONCONTIGUOUS_MEDIA);
  EXPECT_EQ(omfsWriteString(file, o, kName, "x"), OM_ERR_NONCONTIGUOUS_MEDIA);
  EXPECT_EQ(omfsAppendObjRefArray(file, o, kSequence, o), OM_ERR_NONCONTIGUOUS_MEDIA);
  omfsSetInterchangeHooks(nullptr);
  EXPECT_FALSE(omfsIsPropPresent(file, o, 85, 9));
  EXPECT_FALSE(omfsIsPropPresent(file, o, kName, 16));
  EXPECT_EQ(omfsCloseFile(file), OM_ERR_NONE);
}

// Needs no file or session, because the two functions only convert between a double and ten bytes.
TEST(Float80, ConvertsBothWays) {
  // The first two bytes hold the sign and an exponent with 16383 added, and the other eight a
  // mantissa whose leading 1 is stored. For 44100 the exponent is 0x400E = 16398, so 15, and the
  // mantissa starts with 44100 itself, 0xAC44. For one third the 53 bits of the double are
  // followed by 11 zero bits, which is why it ends in A8 00.
  struct {
    double value;
    uint8_t bytes[10];
  } cases[] = {
      {44100.0, {0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}},
      {1.0, {0x3F, 0xFF, 0x80, 0, 0, 0, 0, 0, 0, 0}},
      {-2.0, {0xC0, 0x00, 0x80, 0, 0, 0, 0, 0, 0, 0}},
      {0.5, {0x3F, 0xFE, 0x80, 0, 0, 0, 0, 0, 0, 0}},
      {0.0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {-0.0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {1.0 / 3.0, {0x3F, 0xFD, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xA8, 0x00}},
  };
  for (const auto& c : cases) {
    unsigned char out[10];
    omfsDoubleToIEEE80(c.value, out);
    EXPECT_EQ(std::memcmp(out, c.bytes, 10), 0) << c.value;
    // Negative zero is stored as ten zero bytes and loses its sign; the comparison still holds
    // because 0.0 equals -0.0.
    EXPECT_EQ(omfsIEEE80ToDouble(c.bytes), c.value);
  }
  // The remaining eight bytes are zero, so this is the largest exponent with an empty mantissa,
  // which reads as infinity.
  unsigned char huge[10] = {0x7F, 0xFF};
  EXPECT_EQ(omfsIEEE80ToDouble(huge), HUGE_VAL);
  huge[0] = 0xFF;
  EXPECT_EQ(omfsIEEE80ToDouble(huge), -HUGE_VAL);
  unsigned char out[10];
  omfsDoubleToIEEE80(INFINITY, out);
  EXPECT_EQ(out[0], 0x7F);
  EXPECT_EQ(out[1], 0xFF);
  omfsDoubleToIEEE80(4.9406564584124654e-324, out);  // the smallest double stays representable
  // This is 2 to the power -1074, a denormal as a double but well inside the 80-bit exponent
  // range: 16383 - 1074 = 15309.
  EXPECT_EQ(omfsIEEE80ToDouble(out), 4.9406564584124654e-324);
}

// Reading a reference hands out a plain handle: the object can still be
// deleted afterwards, in a file being written and in one being modified.
TEST_P(PropertyLayer, ObjectsReachedThroughReferencesCanStillBeDeleted) {
  omfFileRev_t rev = GetParam();
  omfProperty_t array = rev == kOmfRev2x ? kComponents : kSequence;
  omfProperty_t single = rev == kOmfRev2x ? 78 : 111;  // Segment, TrackComponent
  omfProperty_t spine = rev == kOmfRev2x ? 157 : 49;   // Mobs, ObjectSpine
  omfHdl_t file = Create("delete.omf", rev);
  omfObject_t seq = NewObject(file, "SEQU");
  omfObject_t fills[2] = {NewObject(file, "FILL"), NewObject(file, "FILL")};
  ASSERT_EQ(omfsAppendObjRefArray(file, file->head, spine, seq), OM_ERR_NONE);
  for (omfObject_t o : fills) {
    ASSERT_EQ(omfsAppendObjRefArray(file, seq, array, o), OM_ERR_NONE);
  }
  // The id is kept because the handle will not survive closing. This second object is the one
  // deleted in the modify round.
  CMObjectID lastID = omfsGetBentoID(file, fills[1]);

  // The first element is read through both kinds of reference, twice each,
  // taken out of the array and deleted.
  auto readTwiceAndDelete = [&]() {
    // The lambda captures by reference, so the second call works on the file and sequence handles
    // fetched after the reopen.
    omfObject_t first = nullptr, again = nullptr;
    ASSERT_EQ(omfsGetNthObjRefArray(file, seq, array, &first, 1), OM_ERR_NONE);
    ASSERT_EQ(omfsWriteObjRef(file, seq, single, first), OM_ERR_NONE);
    for (int i = 0; i < 2; ++i) {
      ASSERT_EQ(omfsGetNthObjRefArray(file, seq, array, &again, 1), OM_ERR_NONE);
      ASSERT_EQ(omfsReadObjRef(file, seq, single, &again), OM_ERR_NONE);
    }
    // Takes the object out of the array first, so that the single reference is the only one left
    // pointing at it.
    ASSERT_EQ(omfsRemoveNthObjRefArray(file, seq, array, 1), OM_ERR_NONE);
    EXPECT_EQ(omfsObjectDelete(file, first), OM_ERR_NONE);
    // The reference left to it no longer resolves.
    EXPECT_EQ(omfsReadObjRef(file, seq, single, &again), OM_ERR_CONTAINER_ERROR);
  };
  readTwiceAndDelete();
  ASSERT_EQ(omfsCloseFile(file), OM_ERR_NONE);

  ASSERT_EQ(omfsModifyFile(Path("delete.omf").c_str(), session_, &file), OM_ERR_NONE);
  ASSERT_EQ(omfsGetNthObjRefArray(file, file->head, spine, &seq, 1), OM_ERR_NONE);
  // Only the second object is left, and it has moved up to position 1, where the lambda looks for
  // it.
  ASSERT_EQ(omfsLengthObjRefArray(file, seq, array), 1);
  readTwiceAndDelete();
  ASSERT_EQ(omfsCloseFile(file), OM_ERR_NONE);

  file = Open("delete.omf");
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(omfsGetNthObjRefArray(file, file->head, spine, &seq, 1), OM_ERR_NONE);
  EXPECT_EQ(omfsLengthObjRefArray(file, seq, array), 0);
  bool found = false;
  // Walks the objects of the container itself, since an empty array would not show whether the
  // object was deleted or merely no longer referred to.
  for (CMObject o = CMGetNextObject(file->container, nullptr); o;
       o = CMGetNextObject(file->container, o))
    found = found || CMGetObjectID(o) == lastID;
  EXPECT_FALSE(found);
  EXPECT_EQ(omfsCloseFile(file), OM_ERR_NONE);
}
