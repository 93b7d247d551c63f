// The session's dictionary: the standard tables, global names, class tests,
// registration while files are open, dynamic codes.
#include "ToolkitFixture.h"

#include "storage/toolkit/OMDictionary.h"

#include <cstring>
#include <map>
#include <set>

// Checks the table sizes against each other: 104 + 113 + 55 rows make the 272. There are fewer
// codes than rows because a code may have several, for another revision or another type. An entry
// added to or dropped from the tables changes these numbers.
TEST(StandardDictionary, CountsComeOutOfTheTables) {
  size_t n = 0;
  const omfsPropDesc* props = omfsStandardProperties(&n);
  EXPECT_EQ(n, 272u);
  std::map<int32_t, int> perRevision;
  std::set<int32_t> codes;
  for (size_t i = 0; i < n; ++i) {
    ++perRevision[props[i].revision];
    codes.insert(props[i].code);
  }
  EXPECT_EQ(perRevision[kOmDictRev1x], 104);
  EXPECT_EQ(perRevision[kOmDictRev2x], 113);
  EXPECT_EQ(perRevision[kOmDictRevBoth], 55);
  // From 1 to 243 without 222 there are 242 codes, so the 243 distinct ones include one below 1.
  EXPECT_EQ(codes.size(), 243u);
  EXPECT_EQ(*codes.rbegin(), 243);
  EXPECT_EQ(codes.count(222), 0u);

  const omfsTypeDesc* types = omfsStandardTypes(&n);
  std::set<int32_t> typeCodes;
  for (size_t i = 0; i < n; ++i) typeCodes.insert(types[i].code);
  // The same reckoning for types: 1 to 55 without 44 gives 54, and one code below 1 makes 55.
  EXPECT_EQ(typeCodes.size(), 55u);
  EXPECT_EQ(*typeCodes.rbegin(), 55);
  EXPECT_EQ(typeCodes.count(44), 0u);

  const omfsClassDesc* classes = omfsStandardClasses(&n);
  // Counts by revision and kind together. A pair that is missing from the table reads as 0 through
  // operator[], so it fails the comparison instead of going unnoticed.
  std::map<std::pair<int32_t, int32_t>, int> perKind;
  for (size_t i = 0; i < n; ++i) ++perKind[{classes[i].revision, classes[i].kind}];
  EXPECT_EQ((perKind[{kOmDictRev1x, 0}]), 34);
  EXPECT_EQ((perKind[{kOmDictRev1x, 2}]), 7);
  EXPECT_EQ((perKind[{kOmDictRev2x, 0}]), 53);
  EXPECT_EQ((perKind[{kOmDictRevBoth, 0}]), 3);
}

TEST_F(ToolkitFixture, PropertiesAndTypesCarryTheirGlobalNames) {
  // A private property is registered with its class part inside the name and no class argument.
  // The lookups below expect "OMFI:" in front of it in both revisions.
  ASSERT_EQ(omfsRegisterProp(session_, 0x4000004C, kOmfTstRevEither, "NLED:CPNT:Start", nullptr, 24,
                             kPropOptional),
            OM_ERR_NONE);
  // The same code can differ by revision: 41 has another name in each, and 64 has one type in the
  // first but two in the second. A lookup therefore needs revision and code together.
  struct {
    omfFileRev_t rev;
    omfProperty_t code;
    const char* name;
    std::vector<omfType_t> types;
  } props[] = {
      {kOmfRev1x, 64, "OMFI:MDFL:Length", {9}},
      {kOmfRev2x, 64, "OMFI:MDFL:Length", {27, 29}},
      {kOmfRev1x, 1, "OMFI:ObjID", {13}},
      {kOmfRev1x, 93, "OMFI:SEQU:Sequence", {11}},
      {kOmfRev1x, 41, "OMFI:Version", {25}},
      {kOmfRev2x, 41, "OMFI:HEAD:Version", {25}},
      {kOmfRev2x, 199, "OMFI:HEAD:ByteOrder", {15}},
      {kOmfRev2x, 155, "OMFI:OOBJ:ObjClass", {30}},
      {kOmfRev1x, 0x4000004C, "OMFI:NLED:CPNT:Start", {24}},
      {kOmfRev2x, 0x4000004C, "OMFI:NLED:CPNT:Start", {24}},
  };
  for (const auto& p : props) {
    omfPropRec rec;
    ASSERT_TRUE(omfsSessionFindProp(session_, p.rev, p.code, &rec)) << p.code;
    EXPECT_STREQ(rec.name, p.name);
    // Has to stop the test on a mismatch, because the loop below indexes rec.types by the expected
    // count.
    ASSERT_EQ(rec.numTypes, p.types.size()) << p.name;
    for (size_t i = 0; i < p.types.size(); ++i) {
      EXPECT_EQ(rec.types[i], p.types[i]) << p.name;
    }
  }
  omfPropRec rec;
  // Codes are confined to their revision: 1 is found above under kOmfRev1x and 155 under
  // kOmfRev2x, and neither may turn up in the other table.
  EXPECT_FALSE(omfsSessionFindProp(session_, kOmfRev2x, 1, &rec));
  EXPECT_FALSE(omfsSessionFindProp(session_, kOmfRev1x, 155, &rec));
  // Type names also depend on the revision, as code 15 shows, while the kind says whether values
  // need their bytes swapped.
  struct {
    omfFileRev_t rev;
    omfType_t code;
    const char* name;
    omfSwabCheck_t kind;
  } types[] = {
      {kOmfRev1x, 15, "omfi:Short", kNeedsSwab},
      {kOmfRev2x, 15, "omfi:Int16", kNeedsSwab},
      {kOmfRev1x, 11, "omfi:ObjRefArray", kNeverSwab},
      {kOmfRev2x, 50, "omfi:Int64", kNeedsSwab},
  };
  for (const auto& t : types) {
    omfTypeRec trec;
    ASSERT_TRUE(omfsSessionFindType(session_, t.rev, t.code, &trec));
    EXPECT_STREQ(trec.name, t.name);
    EXPECT_EQ(trec.kind, t.kind);
  }
}

TEST_F(ToolkitFixture, ClassTestsWalkTheSuperclassChain) {
  struct {
    omfFileRev_t rev;
    const char* cls;
    const char* asked;
    bool is;
  } cases[] = {
      {kOmfRev1x, "SCLP", "SCLP", true},  {kOmfRev1x, "SCLP", "CLIP", true},
      {kOmfRev1x, "SCLP", "CPNT", true},  {kOmfRev1x, "SCLP", "TRKG", false},
      {kOmfRev2x, "SCLP", "SEGM", true},  {kOmfRev2x, "SCLP", "OOBJ", true},
      {kOmfRev2x, "SCLP", "CLIP", false}, {kOmfRev1x, "ZZZZ", "ZZZZ", true},
      {kOmfRev1x, "ZZZZ", "CPNT", false}, {kOmfRev1x, "RGBA", "MDES", true},
  };
  // Indexed directly by the revision, which leaves the middle slot unused and null. The closing
  // loop has to skip it.
  omfHdl_t files[3] = {Create("one.omf", kOmfRev1x), nullptr, Create("two.omf", kOmfRev2x)};
  for (const auto& c : cases) {
    omfHdl_t file = files[c.rev];
    omfObject_t o = NewObject(file, c.cls);
    // Starts as a value that is not OM_ERR_NONE, so the check below fails if the call forgets to
    // set it. An unknown class such as ZZZZ is no error: it counts as itself and as nothing else.
    omfErr_t err = -1;
    EXPECT_EQ(omfsIsTypeOf(file, o, c.asked, &err), c.is) << c.cls << " " << c.asked;
    EXPECT_EQ(err, OM_ERR_NONE);
  }
  char super[4] = {1};
  omfBool found = 0;
  EXPECT_EQ(omfsClassFindSuperClass(files[0], "MASK", super, &found), OM_ERR_NONE);
  EXPECT_TRUE(found);
  // A class name is four characters without a terminating zero, so the length must be given.
  EXPECT_EQ(std::string(super, 4), "WARP");
  // An unknown class gives OM_ERR_NONE with found false. The buffer still holds WARP from the call
  // before, so a zero in super[0] shows that it was cleared.
  EXPECT_EQ(omfsClassFindSuperClass(files[0], "QQQQ", super, &found), OM_ERR_NONE);
  EXPECT_FALSE(found);
  EXPECT_EQ(super[0], 0);
  omfErr_t err = 0;
  // A null file handle gives false as well as an error, so the answer alone cannot tell "not of
  // this class" from a failed call.
  EXPECT_FALSE(omfsIsTypeOf(nullptr, files[0]->head, "HEAD", &err));
  EXPECT_EQ(err, OM_ERR_BAD_FHDL);
  for (omfHdl_t f : files)
    if (f) {
      EXPECT_EQ(omfsCloseFile(f), OM_ERR_NONE);
    }
}

TEST_F(ToolkitFixture, RegistrationErrors) {
  // Fails because the first revision's table already has SCLP; a duplicate is refused, not merged.
  EXPECT_EQ(omfsNewClass(session_, 0, kOmfTstRev1x, "SCLP", "CLIP"), OM_ERR_TABLE_DUP_KEY);
  EXPECT_EQ(omfsNewClass(session_, 0, kOmfTstRev1x, nullptr, ""), OM_ERR_NULL_PARAM);
  EXPECT_EQ(omfsNewClass(session_, 0, kOmfTstRev1x, "NEWC", nullptr), OM_ERR_NULL_PARAM);
  EXPECT_EQ(omfsRegisterType(session_, 9, kOmfTstRev1x, "Again", kNeedsSwab), OM_ERR_TABLE_DUP_KEY);
  // A third type for one code.
  EXPECT_EQ(omfsRegisterProp(session_, 64, kOmfTstRev2x, "Length", "MDFL", 9, kPropRequired),
            OM_ERR_TOO_MANY_TYPES);
  // The same type again changes nothing.
  EXPECT_EQ(omfsRegisterProp(session_, 64, kOmfTstRev2x, "Length", "MDFL", 29, kPropRequired),
            OM_ERR_NONE);
  EXPECT_EQ(omfsNewClass(nullptr, 0, 0, "AAAA", ""), OM_ERR_BAD_SESSION);
  EXPECT_EQ(omfsEndSession(nullptr), OM_ERR_BAD_SESSION);
  // Seventy characters are more than a property name may have. The result is an error and not a
  // shortened name.
  std::string longName(70, 'x');
  EXPECT_EQ(omfsRegisterProp(session_, 0x40001000, kOmfTstRevEither, longName.c_str(), nullptr, 24,
                             kPropOptional),
            OM_ERR_BAD_PROP);
}

TEST_F(ToolkitFixture, DynamicCodesAreHandedOutOnceAndFoundByName) {
  omfType_t type = 0;
  ASSERT_EQ(omfsRegisterDynamicType(session_, kOmfTstRevEither, "Fancy", kNeedsSwab, &type),
            OM_ERR_NONE);
  // The first dynamic code is two past 55, the largest standard type. For properties, 245 is
  // likewise two past 243.
  EXPECT_EQ(type, 57);
  omfProperty_t first = 0, again = 0, other = 0;
  ASSERT_EQ(
      omfsRegisterDynamicProp(session_, kOmfTstRev1x, "Extra", "ZZZZ", 9, kPropOptional, &first),
      OM_ERR_NONE);
  EXPECT_EQ(first, 245);
  // Same name and class, now for either revision: the existing code comes back and the second
  // revision is added to it.
  ASSERT_EQ(omfsRegisterDynamicProp(session_, kOmfTstRevEither, "Extra", "ZZZZ", 9, kPropOptional,
                                    &again),
            OM_ERR_NONE);
  EXPECT_EQ(again, first);
  omfPropRec rec;
  EXPECT_TRUE(omfsSessionFindProp(session_, kOmfRev2x, first, &rec));  // now in both tables
  ASSERT_EQ(
      omfsRegisterDynamicProp(session_, kOmfTstRev2x, "Other", "ZZZZ", 9, kPropOptional, &other),
      OM_ERR_NONE);
  // Directly follows 245, so repeating "Extra" used up no code.
  EXPECT_EQ(other, 246);
  // A standard name gives its standard code.
  ASSERT_EQ(omfsRegisterDynamicProp(session_, kOmfTstRev1x, "Sequence", "SEQU", 11, 0, &again),
            OM_ERR_NONE);
  EXPECT_EQ(again, 93);
}

TEST_F(ToolkitFixture, PrivatePropertyRegisteredWhileAFileIsOpenIsUsableAtOnce) {
  omfHdl_t file = Create("late.omf", kOmfRev1x);
  omfObject_t o = NewObject(file, "SEQU");
  omfInt32 value = 0;
  // The same write succeeds further down. Failing here shows that it is the registration that
  // makes the code usable, without reopening the file.
  EXPECT_EQ(omfsWriteInt32(file, o, 0x40000050, 5), OM_ERR_BAD_PROP);
  ASSERT_EQ(omfsRegisterProp(session_, 0x40000050, kOmfTstRevEither, "NLED:SEQU:EditFlags", nullptr,
                             24, kPropOptional),
            OM_ERR_NONE);
  ASSERT_EQ(omfsWriteInt32(file, o, 0x40000050, 5), OM_ERR_NONE);
  ASSERT_EQ(omfsReadInt32(file, o, 0x40000050, &value), OM_ERR_NONE);
  EXPECT_EQ(value, 5);
  // Links the object into the file's head, as the other tests do before closing.
  ASSERT_EQ(omfsAppendObjRefArray(file, file->head, 49, o), OM_ERR_NONE);
  ASSERT_EQ(omfsCloseFile(file), OM_ERR_NONE);
  std::vector<uint8_t> bytes = Bytes(Path("late.omf"));
  std::string text(bytes.begin(), bytes.end());
  // The name in the file is the global one, with "OMFI:" in front. Another session can recognise
  // the property by it without knowing the number 0x40000050.
  EXPECT_NE(text.find("OMFI:NLED:SEQU:EditFlags"), std::string::npos);
}

TEST_F(ToolkitFixture, OldPrivateNamesMeetingCurrentOnesStillRegister) {
  // A file written by an older program holds a private name this session
  // does not know yet: opening gives it a dynamic code.
  omfSessionHdl_t writer = nullptr;
  // A session of its own, so that the names registered here stay unknown to session_, which opens
  // the file later.
  ASSERT_EQ(omfsBeginSession(nullptr, &writer), OM_ERR_NONE);
  ASSERT_EQ(omfsRegisterProp(writer, 0x40000060, kOmfTstRevEither, "NLED:FILT:Level", nullptr, 24,
                             kPropOptional),
            OM_ERR_NONE);
  ASSERT_EQ(
      omfsRegisterProp(writer, 0x40000061, kOmfTstRevEither, "Lonely", nullptr, 24, kPropOptional),
      OM_ERR_NONE);
  omfHdl_t file = nullptr;
  ASSERT_EQ(omfsCreateFile(Path("old.omf").c_str(), writer, kOmfRev1x, &file), OM_ERR_NONE);
  omfObject_t o = NewObject(file, "FILT");
  ASSERT_EQ(omfsAppendObjRefArray(file, file->head, 49, o), OM_ERR_NONE);
  ASSERT_EQ(omfsWriteInt32(file, o, 0x40000060, 77), OM_ERR_NONE);
  ASSERT_EQ(omfsWriteInt32(file, o, 0x40000061, 78), OM_ERR_NONE);
  ASSERT_EQ(omfsCloseFile(file), OM_ERR_NONE);
  ASSERT_EQ(omfsEndSession(writer), OM_ERR_NONE);

  file = Open("old.omf");
  ASSERT_NE(file, nullptr);
  // Positions in these arrays count from 1.
  ASSERT_EQ(omfsGetNthObjRefArray(file, file->head, 49, &o, 1), OM_ERR_NONE);
  omfInt32 value = 0;
  // 245 is the first dynamic property code of a session. The file's private name received it on
  // opening, since session_ had no code for it.
  EXPECT_EQ(omfsReadInt32(file, o, 245, &value), OM_ERR_NONE);
  EXPECT_EQ(value, 77);
  // A name without a class part is left without a code.
  omfProperty_t code = 0;
  EXPECT_FALSE(
      omfsFindPropertyCode(file, CMRegisterProperty(file->container, "OMFI:Lonely"), &code));
  // Registering the same name under its fixed code must not fail: both
  // codes reach the one property.
  ASSERT_EQ(omfsRegisterProp(session_, 0x40000060, kOmfTstRevEither, "NLED:FILT:Level", nullptr, 24,
                             kPropOptional),
            OM_ERR_NONE);
  EXPECT_EQ(omfsReadInt32(file, o, 0x40000060, &value), OM_ERR_NONE);
  EXPECT_EQ(value, 77);
  // Looking up the other way, from property to code, can give just one answer. After the
  // registration it is the fixed code, even when the property was reached through 245.
  EXPECT_TRUE(omfsFindPropertyCode(file, omfsGetBentoProperty(file, 245), &code));
  EXPECT_EQ(code, 0x40000060);
  EXPECT_EQ(omfsCloseFile(file), OM_ERR_NONE);
}

TEST_F(ToolkitFixture, EndingTheSessionFinishesFilesStillOpen) {
  omfHdl_t written = Create("left.omf", kOmfRev1x);
  omfObject_t o = NewObject(written, "SEQU");
  ASSERT_EQ(omfsAppendObjRefArray(written, written->head, 49, o), OM_ERR_NONE);
  ASSERT_NE(Create("also.omf", kOmfRev2x), nullptr);
  // Neither file has been closed: ending the session has to complete both, or the one reopened
  // below would lack its contents.
  ASSERT_EQ(omfsEndSession(session_), OM_ERR_NONE);
  // The old handle is finished, so session_ needs a live session again before a file can be
  // opened.
  ASSERT_EQ(omfsBeginSession(nullptr, &session_), OM_ERR_NONE);
  omfHdl_t file = Open("left.omf");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(omfsLengthObjRefArray(file, file->head, 49), 1);
  // The test itself never writes property 43. Its 8 entries come from the toolkit, so finding them
  // shows that the file was properly finished.
  EXPECT_EQ(omfsLengthObjRefArray(file, file->head, 43), 8);  // the class dictionary
  EXPECT_EQ(omfsCloseFile(file), OM_ERR_NONE);
}

TEST_F(ToolkitFixture, TypesMadeWhileAFileIsOpenKeepTheirStorageKind) {
  // A program with a type of its own writes four bytes of it.
  omfSessionHdl_t writer = nullptr;
  ASSERT_EQ(omfsBeginSession(nullptr, &writer), OM_ERR_NONE);
  // Marked kNeverSwab, so these four bytes are a sequence and not a number. That is what has to
  // survive the trip through the file.
  ASSERT_EQ(omfsRegisterType(writer, 70, kOmfTstRevEither, "Tag4", kNeverSwab), OM_ERR_NONE);
  ASSERT_EQ(omfsRegisterProp(writer, 0x40000070, kOmfTstRevEither, "NLED:SEQU:Tag", nullptr, 70,
                             kPropOptional),
            OM_ERR_NONE);
  omfHdl_t file = nullptr;
  ASSERT_EQ(omfsCreateFile(Path("tag.omf").c_str(), writer, kOmfRev1x, &file), OM_ERR_NONE);
  omfObject_t o = NewObject(file, "SEQU");
  ASSERT_EQ(omfsAppendObjRefArray(file, file->head, 49, o), OM_ERR_NONE);
  ASSERT_EQ(OMWriteProp(file, o, 0x40000070, 0, 70, 4, "abcd"), OM_ERR_NONE);
  ASSERT_EQ(omfsCloseFile(file), OM_ERR_NONE);
  ASSERT_EQ(omfsEndSession(writer), OM_ERR_NONE);

  // Opening it here makes the unknown type a dynamic one while the file is
  // open; it stays a type of bytes, read without swapping.
  ASSERT_EQ(omfsModifyFile(Path("tag.omf").c_str(), session_, &file), OM_ERR_NONE);
  ASSERT_EQ(omfsGetNthObjRefArray(file, file->head, 49, &o, 1), OM_ERR_NONE);
  omfType_t type = 0;
  omfProperty_t prop = 0;
  // The number 70 means nothing to session_, so type and property are found through the global
  // names stored in the file.
  ASSERT_TRUE(omfsFindTypeCode(file, CMRegisterType(file->container, "omfi:Tag4"), &type));
  ASSERT_TRUE(
      omfsFindPropertyCode(file, CMRegisterProperty(file->container, "OMFI:NLED:SEQU:Tag"), &prop));
  // The fifth byte stays zero and ends the string for the comparison.
  char bytes[5] = {};
  EXPECT_EQ(OMReadProp(file, o, prop, 0, OMNoSwab, type, 4, bytes), OM_ERR_NONE);
  EXPECT_STREQ(bytes, "abcd");
  // Asking for swapped bytes of a type that is never swapped is refused, not quietly read as it
  // stands.
  EXPECT_EQ(OMReadProp(file, o, prop, 0, OMSwab, type, 4, bytes), OM_ERR_BAD_TYPE);

  // A number type registered now swaps like the standard ones.
  ASSERT_EQ(omfsRegisterType(session_, 71, kOmfTstRevEither, "Count", kNeedsSwab), OM_ERR_NONE);
  // Four different bytes, so a swap made on one side but not on the other would change the value.
  const omfInt32 count = 0x01020304;
  // Writes under type 71, registered while the file was already open, to the property that held a
  // Tag4. The swapping read below succeeds where the one for the byte type failed.
  ASSERT_EQ(OMWriteProp(file, o, prop, 0, 71, 4, &count), OM_ERR_NONE);
  omfInt32 back = 0;
  EXPECT_EQ(OMReadProp(file, o, prop, 0, OMSwab, 71, 4, &back), OM_ERR_NONE);
  EXPECT_EQ(back, count);
  EXPECT_EQ(omfsCloseFile(file), OM_ERR_NONE);
}
