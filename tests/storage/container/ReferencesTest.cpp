// References: keys in a value's data that name objects, kept in the value's
// own table and resolved again after the container is reopened.
#include "ContainerFixture.h"

using namespace cmtest;
using namespace cm;

namespace {

class ReferencesTest : public ContainerTest {
 protected:
  void Make(int revision) {
    path_ = Path("refs" + std::to_string(revision));
    c_ = Create(path_, revision);
    ASSERT_NE(c_, nullptr);
    p_ = CMRegisterProperty(c_, "p");
    t_ = CMRegisterType(c_, "t");
    holder_ = CMNewObject(c_);
    value_ = CMNewValue(holder_, p_, t_);
  }

  static Bytes RefsData(CMValue v) {
    TOCValueHdr* refs = FindReferencesValue(v);
    if (!refs) return {};
    Bytes data(static_cast<size_t>(refs->Size()));
    CMReadValueData(refs, data.data(), 0, static_cast<CMCount>(data.size()));
    return data;
  }

  std::string path_;
  CMContainer c_ = nullptr;
  CMProperty p_ = nullptr;
  CMType t_ = nullptr;
  CMObject holder_ = nullptr;
  CMValue value_ = nullptr;
};

TEST_F(ReferencesTest, ANewReferenceIsTheObjectIdInTheContainersOrder) {
  Make(1);
  while (CMGetObjectID(CMNewObject(c_)) < 0x10004) {
  }
  CMObject target = CMNewObject(c_);
  ASSERT_EQ(CMGetObjectID(target), 0x10005u);
  CMReference key;
  ASSERT_EQ(CMNewReference(value_, target, key), key);
  EXPECT_EQ(Bytes(key, key + 4), (Bytes{0x05, 0x00, 0x01, 0x00}));
  EXPECT_EQ(RefsData(value_), (Bytes{0x05, 0x00, 0x01, 0x00, 0x05, 0x00, 0x01, 0x00}));
  EXPECT_EQ(CMGetReferencedObject(value_, key), target);
}

TEST_F(ReferencesTest, TheTableIsWrittenOnlyWhenItChanges) {
  Make(1);
  CMObject a = CMNewObject(c_);
  CMObject b = CMNewObject(c_);
  CMReference key = {0x2A, 0, 0, 0};
  CMSetReference(value_, a, key);
  Bytes once = RefsData(value_);
  uint64_t end = c_->physicalEOF;
  CMSetReference(value_, a, key);  // the same again: nothing written
  EXPECT_EQ(c_->physicalEOF, end);
  EXPECT_EQ(RefsData(value_), once);
  CMSetReference(value_, b, key);  // a known key names another object: in place
  Bytes changed = RefsData(value_);
  EXPECT_EQ(changed.size(), 8u);
  EXPECT_EQ(Bytes(changed.begin() + 4, changed.end()),
            (Bytes{static_cast<uint8_t>(CMGetObjectID(b)), 0, 1, 0}));
  EXPECT_EQ(CMGetReferencedObject(value_, key), b);

  CMReference zero = {0, 0, 0, 0};
  EXPECT_EQ(CMSetReference(value_, a, zero), nullptr);
  EXPECT_EQ(FirstError(), 133);
}

TEST_F(ReferencesTest, ReferencesResolveAfterReopening) {
  for (int revision : {0, 1}) {
    Make(revision);
    std::vector<CMObject> targets;
    Bytes keys;
    for (int i = 0; i < 70; ++i) {  // more records than one 512-byte read
      targets.push_back(CMNewObject(c_));
      CMWriteValueData(CMNewValue(targets.back(), p_, t_), "t", 0,
                       1);  // objects without values are not kept
      CMReference key;
      CMNewReference(value_, targets.back(), key);
      keys.insert(keys.end(), key, key + 4);
    }
    CMWriteValueData(value_, keys.data(), 0, static_cast<CMCount>(keys.size()));
    std::vector<CMObjectID> ids;
    for (CMObject o : targets) ids.push_back(CMGetObjectID(o));
    CMObjectID holderID = CMGetObjectID(holder_);
    CMCloseContainer(c_);

    CMContainer c = Open(path_);
    ASSERT_NE(c, nullptr) << Reports().front().message;
    CMObject holder = nullptr;
    for (CMObject o = CMGetNextObject(c, nullptr); o && !holder; o = CMGetNextObject(c, o))
      if (CMGetObjectID(o) == holderID) holder = o;
    CMValue v = CMUseValue(holder, CMRegisterProperty(c, "p"), CMRegisterType(c, "t"));
    ASSERT_NE(v, nullptr);
    Bytes stored(keys.size());
    CMReadValueData(v, stored.data(), 0, static_cast<CMCount>(stored.size()));
    for (size_t i = 0; i < ids.size(); ++i) {
      CMObject o = CMGetReferencedObject(v, stored.data() + 4 * i);
      ASSERT_NE(o, nullptr) << i;
      EXPECT_EQ(CMGetObjectID(o), ids[i]) << "revision " << revision << " key " << i;
    }
    // A version-1 container keeps no tables: its keys are the object ids.
    EXPECT_EQ(v->RefsObject() == nullptr, revision == 0);
    CMCloseContainer(c);
    EXPECT_TRUE(Reports().empty()) << Reports().front().message;
  }
}

// A container written as version 1 (a project file) keeps no table: the key
// is the object id, nothing goes into the file for it and no object id is
// taken; a key that is not the id, which the file could not keep, is refused
// rather than lost when the container is written.
TEST_F(ReferencesTest, AVersion1ContainerKeepsKeysAsIdsAndRefusesOthers) {
  Make(0);
  CMObject target = CMNewObject(c_);
  const uint64_t end = c_->physicalEOF;
  CMReference key;
  ASSERT_EQ(CMNewReference(value_, target, key), key);
  EXPECT_EQ(value_->RefsObject(), nullptr);
  EXPECT_EQ(c_->physicalEOF, end);
  EXPECT_EQ(CMGetReferencedObject(value_, key), target);
  EXPECT_EQ(CMGetObjectID(CMNewObject(c_)), CMGetObjectID(target) + 1);
  EXPECT_TRUE(Reports().empty());

  CMReference other = {0x2A, 0, 0, 0};
  EXPECT_EQ(CMSetReference(value_, target, other), nullptr);
  EXPECT_EQ(FirstError(), kCMErrReferenceKeyNotObjectID);
  EXPECT_EQ(CMGetReferencedObject(value_, key), target);
}

TEST_F(ReferencesTest, AKeyForAnUndefinedObjectIsReported) {
  Make(0);
  CMWriteValueData(value_, "x", 0, 1);
  CMCloseContainer(c_);
  CMContainer c = Open(path_);
  ASSERT_NE(c, nullptr);
  CMValue v = CMGetNextValue(CMGetNextObject(c, CMRegisterType(c, "t")), CMRegisterProperty(c, "p"),
                             nullptr);
  CMReference key = {0x99, 0x99, 0x09, 0};
  EXPECT_EQ(CMGetReferencedObject(v, key), nullptr);
  EXPECT_EQ(FirstError(), 59);
  EXPECT_EQ(Reports().front().inserts.at(0), "629145");
  CMCloseContainer(c);
}

TEST_F(ReferencesTest, ObjectsOfAnotherContainerCannotBeReferenced) {
  Make(1);
  CMContainer other = Create(Path("other"));
  CMReference key;
  EXPECT_EQ(CMNewReference(value_, CMNewObject(other), key), nullptr);
  EXPECT_EQ(FirstError(), 119);
}

}  // namespace
