// Objects, types and properties: registration by global name, ids, use
// counts, iteration and deletion.
#include "ContainerFixture.h"

using namespace cmtest;

namespace {

// Checks through the public calls how objects, types and properties get ids, share names, count
// uses and are deleted or refused deletion. The fixture gives each test a new container; tests of
// what persists close it, open the same path again and search the text from DumpTree. Errors are
// read from the collected reports, which have to be cleared before FirstError can show a later
// one. A second fixture covers updates of a file whose stored id seed cannot be relied on.
class ObjectsTest : public ContainerTest {
 protected:
  void SetUp() override {
    ContainerTest::SetUp();
    path_ = Path("objects");
    c_ = Create(path_);
    ASSERT_NE(c_, nullptr);
  }
  std::string path_;
  CMContainer c_ = nullptr;
};

TEST_F(ObjectsTest, IdsComeFromOneCounterStartingAt0x10000) {
  CMObject first = CMNewObject(c_);
  EXPECT_EQ(CMGetObjectID(first), 0x10000u);
  // Types draw from the same counter as plain objects, so this one takes 0x10001 and the next
  // object gets 0x10002.
  CMType t = CMRegisterType(c_, "t");
  EXPECT_EQ(CMGetObjectID(t), 0x10001u);
  EXPECT_EQ(CMGetObjectID(CMNewObject(c_)), 0x10002u);
  EXPECT_EQ(CMGetObjectContainer(first), c_);
}

TEST_F(ObjectsTest, RegisteringANameAgainAnswersTheSameObject) {
  CMProperty p = CMRegisterProperty(c_, "OMFI:CPNT:Length");
  EXPECT_EQ(CMRegisterProperty(c_, "OMFI:CPNT:Length"), p);
  // Each registration counts as a use, even when it answers an existing object.
  EXPECT_EQ(p->useCount, 2u);
  EXPECT_TRUE(CMIsProperty(p));
  EXPECT_FALSE(CMIsType(p));
  EXPECT_STREQ(CMGetGlobalName(p), "OMFI:CPNT:Length");
  EXPECT_EQ(CMGetGlobalName(CMNewObject(c_)), nullptr);
}

TEST_F(ObjectsTest, ANameRegisteredAsOneKindIsRefusedAsTheOther) {
  CMRegisterType(c_, "omfi:Int32");
  CMRegisterProperty(c_, "OMFI:Name");
  EXPECT_EQ(CMRegisterProperty(c_, "omfi:Int32"), nullptr);
  EXPECT_EQ(CMRegisterType(c_, "OMFI:Name"), nullptr);
  ASSERT_EQ(Reports().size(), 2u);
  EXPECT_EQ(Reports()[0].number, 76);
  // The inserts are the kind asked for, the name, the container's path and the kind the name
  // already has.
  EXPECT_EQ(Reports()[0].inserts,
            (std::vector<std::string>{"property", "omfi:Int32", path_, "type"}));
  EXPECT_EQ(Reports()[1].inserts,
            (std::vector<std::string>{"type", "OMFI:Name", path_, "property"}));
}

TEST_F(ObjectsTest, UseCountsRiseWithWhatIsHandedOutAndNeverGoBelowZero) {
  CMObject o = CMNewObject(c_);
  CMProperty p1 = CMRegisterProperty(c_, "p1");
  CMProperty p2 = CMRegisterProperty(c_, "p2");
  CMType t = CMRegisterType(c_, "t");
  // The properties need values on o, because the iteration below covers only properties the object
  // has.
  CMWriteValueData(CMNewValue(o, p1, t), "a", 0, 1);
  CMWriteValueData(CMNewValue(o, p2, t), "b", 0, 1);

  // Every property handed out is counted, the first included.
  CMProperty got1 = CMGetNextObjectProperty(o, nullptr);
  CMProperty got2 = CMGetNextObjectProperty(o, got1);
  EXPECT_EQ(got1, p1);
  EXPECT_EQ(got2, p2);
  EXPECT_EQ(CMGetNextObjectProperty(o, got2), nullptr);
  // One use is from the registration and one from the iteration. Passing got1 back in to reach the
  // next property does not release it, so the caller must.
  EXPECT_EQ(p1->useCount, 2u);
  CMReleaseObject(got1);
  CMReleaseObject(got2);
  EXPECT_EQ(p1->useCount, 1u);
  EXPECT_EQ(p2->useCount, 1u);

  CMReleaseObject(o);
  EXPECT_TRUE(Reports().empty());
  // CMNewObject gave one use and the release above took it. This one is reported, and the unsigned
  // count stays at 0 instead of wrapping round.
  CMReleaseObject(o);
  EXPECT_EQ(FirstError(), 130);
  EXPECT_EQ(o->useCount, 0u);
}

TEST_F(ObjectsTest, DeletingIsRefusedWhileHeldProtectedOrReadOnly) {
  CMObject held = CMNewObject(c_);
  // A delete goes through with the single use CMNewObject gives, as for "gone" in the next test,
  // but not with a second one.
  ++held->useCount;  // held twice
  CMDeleteObject(held);
  EXPECT_EQ(FirstError(), 129);
  EXPECT_NE(CMGetObjectID(held), 0u);

  // A predefined object is protected: the refused delete leaves its count.
  Reports().clear();
  CMProperty seed = CMRegisterProperty(c_, "Apple:Global_Name_TOC_Seed");
  uint32_t count = seed->useCount;
  CMDeleteObject(seed);
  EXPECT_EQ(FirstError(), 67);
  EXPECT_EQ(seed->useCount, count);
  // This gives back the use taken by registering the name; error 130 here would mean the refused
  // delete had already taken it.
  CMReleaseObject(seed);
  EXPECT_FALSE(WasReported(130));
  CMCloseContainer(c_);

  Reports().clear();
  CMContainer readOnly = Open(path_);
  ASSERT_NE(readOnly, nullptr);
  CMDeleteObject(CMNewObject(readOnly));
  EXPECT_EQ(FirstError(), 82);
  EXPECT_EQ(Reports().front().inserts.at(0), "object");
  c_ = nullptr;
}

TEST_F(ObjectsTest, ADeletedObjectIsGoneAndReportedWhenUsed) {
  CMProperty p = CMRegisterProperty(c_, "p");
  CMType t = CMRegisterType(c_, "t");
  CMObject keep = CMNewObject(c_);
  CMObject gone = CMNewObject(c_);
  // Both objects need a value, since objects without values are not kept in the file: without one,
  // the absence of "gone" would prove nothing.
  CMWriteValueData(CMNewValue(keep, p, t), "keep", 0, 4);
  CMWriteValueData(CMNewValue(gone, p, t), "gone", 0, 4);
  CMDeleteObject(gone);
  EXPECT_TRUE(Reports().empty());
  // The pointer to a deleted object is still recognised: the call reports error 41 and answers
  // nullptr.
  EXPECT_EQ(CMUseValue(gone, p, t), nullptr);
  EXPECT_EQ(FirstError(), 41);
  CMCloseContainer(c_);

  CMContainer c = Open(path_);
  ASSERT_NE(c, nullptr);
  std::string tree = DumpTree(c);
  // p and t took 65536 and 65537, which leaves 65538 and 65539 for the two objects.
  EXPECT_NE(tree.find("object 65538"), std::string::npos);  // keep
  EXPECT_EQ(tree.find("object 65539"), std::string::npos);  // gone
  CMCloseContainer(c);
}

TEST_F(ObjectsTest, PropertiesWithProtectedValuesStay) {
  CMObject object1 = nullptr;
  // Object 1 carries the container's own values, the seed among them, and is found here by walking
  // the objects.
  for (CMObject o = CMGetNextObject(c_, nullptr); o; o = CMGetNextObject(c_, o))
    if (CMGetObjectID(o) == 1) object1 = o;
  ASSERT_NE(object1, nullptr);
  CMDeleteObjectProperty(object1, CMRegisterProperty(c_, "Apple:Global_Name_TOC_Seed"));
  EXPECT_EQ(FirstError(), 68);
}

TEST_F(ObjectsTest, IterationStaysInItsContainer) {
  CMContainer other = Create(Path("other"));
  ASSERT_NE(other, nullptr);
  CMObject foreign = CMNewObject(other);
  // An object of another container cannot serve as the starting point, even though it is valid in
  // its own.
  EXPECT_EQ(CMGetNextObject(c_, foreign), nullptr);
  EXPECT_EQ(FirstError(), 42);

  // Types iterate in registration order after the predefined ones.
  CMType a = CMRegisterType(c_, "a");
  CMType b = CMRegisterType(c_, "b");
  std::vector<CMType> types;
  for (CMType t = CMGetNextType(c_, nullptr); t; t = CMGetNextType(c_, t)) types.push_back(t);
  ASSERT_GE(types.size(), 2u);
  // Only the last two places are checked, so the test does not depend on how many types are
  // predefined.
  EXPECT_EQ(types[types.size() - 2], a);
  EXPECT_EQ(types.back(), b);
}

// The seed of object 1 is only a hint. A big-endian container whose seed
// another writer stored in memory order (read in the container's order it
// was 0x100), or a seed damaged to 0x100, must not hand out reserved ids:
// the TOC writer leaves their values out, so every new object was lost.
class ObjectSeedTest : public ContainerTest {};

// Each case prepares a file, opens it for update, adds an object with a value and reopens the file
// to see that the value was kept. The first case has no objects of its own in the file; the second
// has one, whose id and data must survive the update.
TEST_F(ObjectSeedTest, UpdatesNeverHandOutReservedOrUsedIds) {
  struct Case {
    const char* name;
    bool bigEndian;
    bool damageSeed;
  } cases[] = {{"big-endian, empty", true, false}, {"seed damaged to 0x100", false, true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    std::string path = Path(k.bigEndian ? "big-endian" : "damaged");
    CMContainer c = Create(path);
    ASSERT_NE(c, nullptr);
    CMObjectID firstID = 0;
    if (k.damageSeed) {
      CMObject o = CMNewObject(c);
      // Stays 0 in the big-endian case, where the later comparison with it therefore adds nothing.
      firstID = CMGetObjectID(o);
      CMWriteValueData(CMNewValue(o, CMRegisterProperty(c, "p"), CMRegisterType(c, "t")), "old", 0,
                       3);
    }
    // Has to be set before the close to affect what the close writes.
    if (k.bigEndian) static_cast<omfsStreamRefCon*>(c->refCon)->swap = 1;
    CMCloseContainer(c);
    if (k.damageSeed) {
      // The seed is the first immediate of the TOC: object 1's first value.
      Bytes bytes = ReadFile(path);
      // The label is the last 24 bytes of the file, with the TOC offset at byte 16, lowest byte
      // first. The top byte is cast before its shift because a promoted int could overflow.
      size_t label = bytes.size() - 24;
      uint32_t tocOffset = bytes[label + 16] | bytes[label + 17] << 8 | bytes[label + 18] << 16 |
                           static_cast<uint32_t>(bytes[label + 19]) << 24;
      // The seed entry follows 13 bytes for object 1 and 5 for the generation. The assertion on
      // its first byte stops the test before the wrong bytes are overwritten if the layout
      // differs.
      size_t seed = tocOffset + 13 + 5;  // object 1 entry, generation entry
      ASSERT_EQ(bytes[seed], 0x0D);
      Put32(bytes, seed + 1, 0x100);
      WriteFile(path, bytes);
    }

    c = Open(path, kCMReuseFreeSpace);
    ASSERT_NE(c, nullptr) << FirstError();
    CMObject o = CMNewObject(c);
    CMObjectID id = CMGetObjectID(o);
    // A trusted seed of 0x100 would fail this check. Starting again at 0x10000 would pass it but
    // fail the next one in the damaged case, where the old object has that id.
    EXPECT_GE(id, 0x10000u);
    EXPECT_GT(id, firstID);
    CMWriteValueData(CMNewValue(o, CMRegisterProperty(c, "p"), CMRegisterType(c, "t")), "new", 0,
                     3);
    CMCloseContainer(c);

    c = Open(path);
    ASSERT_NE(c, nullptr);
    std::string tree = DumpTree(c);
    // The dump prints ids in decimal; finding the object here shows that its value was not left
    // out on writing.
    EXPECT_NE(tree.find("object " + std::to_string(id) + " kind 2\n"), std::string::npos) << tree;
    EXPECT_NE(tree.find("= 6E 65 77"), std::string::npos) << tree;  // "new"
    if (k.damageSeed) {
      EXPECT_NE(tree.find("= 6F 6C 64"), std::string::npos) << tree;  // "old"
    }
    CMCloseContainer(c);
  }
}

}  // namespace
