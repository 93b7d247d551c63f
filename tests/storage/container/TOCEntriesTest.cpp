// Definitions in the in-memory TOC: object kinds from reference-only and
// real definitions, continued values, immediate values, and the checks made
// while a TOC is read.
#include "ContainerFixture.h"

using namespace cmtest;
using namespace cm;

namespace {

class TOCEntriesTest : public ContainerTest {
 protected:
  void SetUp() override {
    ContainerTest::SetUp();
    c_ = Create(Path("toc"));
    ASSERT_NE(c_, nullptr);
  }

  TOCObject* Define(uint32_t id, uint32_t prop, uint32_t type, const ValueBytes* data,
                    uint16_t segFlags, uint16_t kind, TOCValueHdr** value = nullptr) {
    try {
      return DefineObject(c_, id, prop, type, data, 1, segFlags, kind, value);
    } catch (const Failure&) {
      return nullptr;
    }
  }

  static ValueBytes Real(uint64_t offset, uint64_t length) {
    ValueBytes d;
    d.offset = offset;
    d.length = length;
    return d;
  }

  CMContainer c_ = nullptr;
};

TEST_F(TOCEntriesTest, ReferenceOnlyDefinitionsSettleTheKind) {
  ValueBytes data = Real(0, 0);
  auto kind = [](TOCObject* o) { return o ? o->flags & (kObjKindMask | kObjUndefined) : -1; };

  // Met first as a property id, then defined by its name: a defined property.
  TOCObject* p = Define(0x20001, 0, 0, nullptr, 0, kObjProperty | kObjUndefined);
  EXPECT_EQ(kind(p), kObjProperty | kObjUndefined);
  EXPECT_EQ(Define(0x20001, kPropertyNamePropID, kGlobalNameTypeID, &data, 0, kObjProperty), p);
  EXPECT_EQ(kind(p), kObjProperty);

  // A plain object later used as a type becomes a type.
  TOCObject* t = Define(0x20002, 0x10000, 0x10001, &data, 0, kObjObject);
  EXPECT_EQ(Define(0x20002, 0, 0, nullptr, 0, kObjType | kObjUndefined), t);
  EXPECT_EQ(kind(t), kObjType);

  // A property cannot become a type.
  Define(0x20003, kPropertyNamePropID, kGlobalNameTypeID, &data, 0, kObjProperty);
  EXPECT_EQ(Define(0x20003, 0, 0, nullptr, 0, kObjType | kObjUndefined), nullptr);
  EXPECT_EQ(FirstError(), 16);
  EXPECT_EQ(Reports().front().inserts.at(0), "131075");
}

TEST_F(TOCEntriesTest, ContinuedSegmentsMakeOneValue) {
  ValueBytes first = Real(0, 10), second = Real(100, 7);
  TOCValueHdr* value = nullptr;
  Define(0x30000, 0x10000, 0x10001, &first, kSegContinued, kObjObject, &value);
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->flags, kValueContinued);
  TOCValueHdr* same = nullptr;
  Define(0x30000, 0x10000, 0x10001, &second, 0, kObjObject, &same);
  EXPECT_EQ(same, value);
  EXPECT_EQ(value->flags, kValueComplete | kValueContinued);
  EXPECT_EQ(value->Size(), 17u);
  uint64_t inSegment = 99;
  EXPECT_EQ(FindSegmentAt(value, 10, &inSegment), value->LastSegment());  // the second starts at 10
  EXPECT_EQ(inSegment, 0u);

  // A continuation must keep the type.
  Define(0x30001, 0x10000, 0x10001, &first, kSegContinued, kObjObject);
  EXPECT_EQ(Define(0x30001, 0x10000, 0x10002, &second, 0, kObjObject), nullptr);
  EXPECT_EQ(FirstError(), 18);
}

TEST_F(TOCEntriesTest, ValueFlagsFollowTheSegment) {
  struct Case {
    ValueBytes::Kind kind;
    uint64_t length;
    uint16_t segFlags;
    uint16_t valueFlags;
    uint64_t size;
  } cases[] = {
      {ValueBytes::Immediate, 3, kSegImmediate, kValueComplete | kValueImmediate, 3},
      {ValueBytes::Imm16, 0, kSegImmediate, kValueComplete | kValueImmediate, 2},
      {ValueBytes::Immediate, 4, kSegImmediate | kSegContinued, kValueImmediate | kValueContinued,
       4},
      {ValueBytes::Real, 9, 0, kValueComplete, 9},
  };
  uint32_t id = 0x40000;
  for (const Case& c : cases) {
    ValueBytes data;
    data.kind = c.kind;
    data.length = c.length;
    TOCValueHdr* value = nullptr;
    Define(++id, 0x10000, 0x10001, &data, c.segFlags, kObjObject, &value);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->flags, c.valueFlags) << id;
    EXPECT_EQ(value->Size(), c.size) << id;
  }
  // Unknown segment flags are reported and leave the value's flags alone.
  ValueBytes data = Real(0, 1);
  TOCValueHdr* value = nullptr;
  Define(++id, 0x10000, 0x10001, &data, 0x0100, kObjObject, &value);
  EXPECT_EQ(FirstError(), 53);
  EXPECT_EQ(Reports().front().inserts.at(0), "0100");
}

TEST_F(TOCEntriesTest, OutsideTOCReadingASecondValueOfOneTypeIsRefused) {
  ValueBytes data = Real(0, 1);
  Define(0x50000, 0x10000, 0x10001, &data, 0, kObjObject);
  EXPECT_EQ(Define(0x50000, 0x10000, 0x10001, &data, 0, kObjObject), nullptr);
  EXPECT_EQ(FirstError(), 48);
  Reports().clear();
  EXPECT_EQ(Define(0, 0x10000, 0x10001, &data, 0, kObjObject), nullptr);
  EXPECT_EQ(FirstError(), 107);
}

TEST_F(TOCEntriesTest, WhileReadingSegmentsMustLieInTheFile) {
  c_->readingTOC = 1;
  c_->physicalEOFAtOpen = 100;
  struct Case {
    uint64_t offset, length;
    bool accepted;
  } cases[] = {{0, 100, true}, {99, 1, true},   {100, 0, true},
               {99, 2, false}, {101, 0, false}, {1, 0xFFFFFFFFFFFFFFFFull, false}};
  uint32_t id = 0x60000;
  for (const Case& c : cases) {
    Reports().clear();
    ValueBytes data = Real(c.offset, c.length);
    TOCObject* object = Define(++id, 0x10000, 0x10001, &data, 0, kObjObject);
    EXPECT_EQ(object != nullptr && FirstError() == -1, c.accepted) << c.offset << "+" << c.length;
    if (!c.accepted) {
      EXPECT_EQ(FirstError(), 20);
    }
  }
  c_->readingTOC = 0;
}

// A segment holds at most 2^47 - 1 bytes: a TOC naming a longer one is
// refused like one past the end, even from a stream that claims to be that
// large, whether the segment is a value's first or continues it.
TEST_F(TOCEntriesTest, WhileReadingASegmentLongerThanASegmentHoldsIsRefused) {
  constexpr uint64_t kMax = TOCSegment::kMaxLength;
  static_assert(kMax == (uint64_t{1} << 47) - 1);
  c_->readingTOC = 1;
  c_->physicalEOFAtOpen = uint64_t{1} << 50;
  struct Case {
    uint64_t offset, length;
    bool continuing, accepted;
  } cases[] = {{0, kMax, false, true},
               {uint64_t{1} << 49, kMax, false, true},
               {0, kMax + 1, false, false},
               {uint64_t{1} << 48, kMax + 1, false, false},
               {0, uint64_t{1} << 49, false, false},
               {10, kMax, true, true},
               {10, kMax + 1, true, false}};
  uint32_t id = 0x70000;
  for (const Case& c : cases) {
    Reports().clear();
    ++id;
    if (c.continuing) {
      ValueBytes first = Real(0, 10);
      ASSERT_NE(Define(id, 0x10000, 0x10001, &first, kSegContinued, kObjObject), nullptr);
    }
    ValueBytes data = Real(c.offset, c.length);
    TOCValueHdr* value = nullptr;
    TOCObject* object = Define(id, 0x10000, 0x10001, &data, 0, kObjObject, &value);
    EXPECT_EQ(object != nullptr && FirstError() == -1, c.accepted) << c.offset << "+" << c.length;
    if (c.accepted) {
      ASSERT_NE(value, nullptr);
      EXPECT_EQ(value->LastSegment()->length, c.length);
      EXPECT_EQ(value->Size(), c.length + (c.continuing ? 10 : 0));
    } else {
      EXPECT_EQ(FirstError(), 20) << c.offset << "+" << c.length;
    }
  }
  c_->readingTOC = 0;
}

}  // namespace
