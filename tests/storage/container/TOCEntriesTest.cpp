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

  // Turns a refused definition into a null result, so a test can compare it directly. The error
  // stays in Reports(), where FirstError() finds it. `value` receives the value header when a test
  // asks for it.
  TOCObject* Define(uint32_t id, uint32_t prop, uint32_t type, const ValueBytes* data,
                    uint16_t segFlags, uint16_t kind, TOCValueHdr** value = nullptr) {
    try {
      return DefineObject(c_, id, prop, type, data, 1, segFlags, kind, value);
    } catch (const Failure&) {
      return nullptr;
    }
  }

  // Describes a segment by offset and length only. No bytes are written at that place, so these
  // tests exercise the bookkeeping and not the data.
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
  // Reduces the flags to the kind and the undefined mark. A null object gives -1, so a refused
  // definition shows as a mismatch and is not dereferenced.
  auto kind = [](TOCObject* o) { return o ? o->flags & (kObjKindMask | kObjUndefined) : -1; };

  // Met first as a property id, then defined by its name: a defined property.
  TOCObject* p = Define(0x20001, 0, 0, nullptr, 0, kObjProperty | kObjUndefined);
  EXPECT_EQ(kind(p), kObjProperty | kObjUndefined);
  // The same object must come back: the real definition completes the placeholder and clears its
  // undefined mark.
  EXPECT_EQ(Define(0x20001, kPropertyNamePropID, kGlobalNameTypeID, &data, 0, kObjProperty), p);
  EXPECT_EQ(kind(p), kObjProperty);

  // A plain object later used as a type becomes a type.
  TOCObject* t = Define(0x20002, 0x10000, 0x10001, &data, 0, kObjObject);
  // The reference asks for an undefined type, but the object already has a real definition, so
  // only its kind changes and no undefined mark appears.
  EXPECT_EQ(Define(0x20002, 0, 0, nullptr, 0, kObjType | kObjUndefined), t);
  EXPECT_EQ(kind(t), kObjType);

  // A property cannot become a type.
  Define(0x20003, kPropertyNamePropID, kGlobalNameTypeID, &data, 0, kObjProperty);
  EXPECT_EQ(Define(0x20003, 0, 0, nullptr, 0, kObjType | kObjUndefined), nullptr);
  EXPECT_EQ(FirstError(), 16);
  // The insert is the object's ID in decimal: 0x20003 is 131075.
  EXPECT_EQ(Reports().front().inserts.at(0), "131075");
}

TEST_F(TOCEntriesTest, ContinuedSegmentsMakeOneValue) {
  ValueBytes first = Real(0, 10), second = Real(100, 7);
  TOCValueHdr* value = nullptr;
  Define(0x30000, 0x10000, 0x10001, &first, kSegContinued, kObjObject, &value);
  ASSERT_NE(value, nullptr);
  // With more segments to come the value is not complete yet. The next definition, without
  // kSegContinued, adds the complete flag and leaves the continued one set.
  EXPECT_EQ(value->flags, kValueContinued);
  TOCValueHdr* same = nullptr;
  Define(0x30000, 0x10000, 0x10001, &second, 0, kObjObject, &same);
  EXPECT_EQ(same, value);
  EXPECT_EQ(value->flags, kValueComplete | kValueContinued);
  EXPECT_EQ(value->Size(), 17u);
  // Starts at 99 so that the expected 0 proves the call stored an offset. Position 10 is the first
  // byte after the 10 of the first segment, so it belongs to the second, at offset 0.
  uint64_t inSegment = 99;
  EXPECT_EQ(FindSegmentAt(value, 10, &inSegment), value->LastSegment());  // the second starts at 10
  EXPECT_EQ(inSegment, 0u);

  // A continuation must keep the type.
  Define(0x30001, 0x10000, 0x10001, &first, kSegContinued, kObjObject);
  // The open value has type 0x10001, and the next segment names 0x10002 under the same property,
  // which gives error 18.
  EXPECT_EQ(Define(0x30001, 0x10000, 0x10002, &second, 0, kObjObject), nullptr);
  EXPECT_EQ(FirstError(), 18);
}

TEST_F(TOCEntriesTest, ValueFlagsFollowTheSegment) {
  // An Imm16 value has size 2 although its length is given as 0, so the size follows from the kind
  // there. The segment marked as continued leaves out the complete flag.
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
    // A new ID for each case keeps the values apart; otherwise the continued case would take the
    // next definition as its continuation.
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
  // FirstError() answers the oldest report, so the 48 has to go before the next refusal, for
  // object ID 0, can be seen.
  Reports().clear();
  EXPECT_EQ(Define(0, 0x10000, 0x10001, &data, 0, kObjObject), nullptr);
  EXPECT_EQ(FirstError(), 107);
}

TEST_F(TOCEntriesTest, WhileReadingSegmentsMustLieInTheFile) {
  // Setting the flag by hand turns on the checks made while a TOC is read, against a file end of
  // 100. It is put back to 0 at the end, before the container is closed.
  c_->readingTOC = 1;
  c_->physicalEOFAtOpen = 100;
  // An empty segment may start exactly at the end, 100, but not at 101. In the last case 1 + (2^64
  // - 1) wraps round to 0, so a check that simply added offset and length would let it through.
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
    // Acceptance takes both an object and no report at all, for which FirstError() gives -1.
    EXPECT_EQ(object != nullptr && FirstError() == -1, c.accepted) << c.offset << "+" << c.length;
    if (!c.accepted) {
      EXPECT_EQ(FirstError(), 20);
    }
  }
  c_->readingTOC = 0;
}

// A segment holds at most 2^40 - 1 bytes: a TOC naming a longer one is
// refused like one past the end, even from a stream that claims to be that
// large, whether the segment is a value's first or continues it.
TEST_F(TOCEntriesTest, WhileReadingASegmentLongerThanASegmentHoldsIsRefused) {
  constexpr uint64_t kMax = TOCSegment::kMaxLength;
  static_assert(kMax == (uint64_t{1} << 40) - 1);
  c_->readingTOC = 1;
  // With the end at 2^50, each segment in the table lies inside the file, even 2^49 plus the
  // maximum length. A refusal can therefore come only from the length.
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
    // A 10-byte segment opens the value first. With kMax accepted after it, the value's size is
    // 2^40 + 9, which shows that the limit applies to one segment and not to the whole value.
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

namespace {

// What a walk saw, with the answers its actions give: each action answers
// from its table by what it is shown, 3 ("visit") when the table is silent.
struct WalkScript {
  std::string trace;
  std::map<std::string, int> answers;
  CMContainer failIn = nullptr;  // set: the action reporting "fail" raises a failure

  int Answer(const std::string& what) {
    // The step is recorded before its answer is looked up, so an action that fails still appears
    // in the trace.
    trace += what + " ";
    auto it = answers.find(what);
    if (it == answers.end()) return 3;
    if (it->second < 0) Fail(failIn, kCMErrDeletedValue, {"x"});
    return it->second;
  }
  static WalkScript& Of(void* data) { return *static_cast<WalkScript*>(data); }
  static int Object(TOCObject* o, void* data) {
    // IDs are shown relative to the base the test adds, so 0x30001 reads "o1". Properties and
    // types do the same with their own bases.
    return Of(data).Answer("o" + std::to_string(o->id - 0x30000));
  }
  static int Property(TOCObject*, uint32_t id, void* data) {
    return Of(data).Answer("p" + std::to_string(id - 0x10000));
  }
  static int Value(TOCValueHdr* v, void* data) {
    return Of(data).Answer("v" + std::to_string(v->TypeID() - 0x20000));
  }
  static int Segment(TOCValueHdr*, TOCSegment* s, void* data) {
    return Of(data).Answer("s" + std::to_string(s->offset));
  }
};

TEST_F(TOCEntriesTest, WalksVisitWhatTheirActionsAskFor) {
  // Object 0: property 0 with values 0 (segments at 10 and 20) and 1
  // (segment 30), property 1 with value 0 (segment 40). Object 1: property 0
  // with value 0 (segment 50).
  struct Def {
    uint32_t object, property, type;
    uint64_t offset;
    uint16_t segFlags;
  } defs[] = {{0, 0, 0, 10, kSegContinued},
              {0, 0, 0, 20, 0},
              {0, 0, 1, 30, 0},
              {0, 1, 0, 40, 0},
              {1, 0, 0, 50, 0}};
  for (const Def& d : defs) {
    ValueBytes bytes = Real(d.offset, 4);
    ASSERT_NE(Define(0x30000 + d.object, 0x10000 + d.property, 0x20000 + d.type, &bytes, d.segFlags,
                     kObjObject),
              nullptr);
  }
  const std::string all = "o0 p0 v0 s10 s20 v1 s30 p1 v0 s40 o1 p0 v0 s50 ";
  // The answer names the level where the walk goes on: 0 the next object, 1 the next property, 2
  // the next value, 3 further down. With "s10" answering 1, segment 20 and value 1 are left out
  // and "p1" follows. Answers go by label, so "p0" applies to both objects.
  struct Case {
    const char* what;
    std::map<std::string, int> answers;
    bool onlyObjects;
    std::string trace;
  } cases[] = {
      {"everything", {}, false, all},
      {"only objects", {}, true, "o0 o1 "},
      {"an object skipped", {{"o0", 0}}, false, "o0 o1 p0 v0 s50 "},
      {"a property passed over", {{"p0", 1}}, false, "o0 p0 p1 v0 s40 o1 p0 "},
      {"a property stops the object", {{"p0", 0}}, false, "o0 p0 o1 p0 "},
      {"a value without its segments", {{"v0", 2}}, false, "o0 p0 v0 v1 s30 p1 v0 o1 p0 v0 "},
      {"a value ends its property", {{"v0", 1}}, false, "o0 p0 v0 p1 v0 o1 p0 v0 "},
      {"a segment ends its value",
       {{"s10", 2}},
       false,
       "o0 p0 v0 s10 v1 s30 p1 v0 s40 o1 p0 v0 s50 "},
      {"a segment ends its property", {{"s10", 1}}, false, "o0 p0 v0 s10 p1 v0 s40 o1 p0 v0 s50 "},
      {"a segment stops the object", {{"s30", 0}}, false, "o0 p0 v0 s10 s20 v1 s30 o1 p0 v0 s50 "},
  };
  for (const Case& k : cases) {
    WalkScript script{"", k.answers};
    // The ID range takes in the test's own objects and leaves out those with IDs below 0x30000. A
    // walk that runs to its end answers 0, even when actions skipped parts of it.
    int answer = WalkTOC(c_, c_->toc, 0x30000, 0x3FFFF, &script, WalkScript::Object,
                         k.onlyObjects ? nullptr : WalkScript::Property,
                         k.onlyObjects ? nullptr : WalkScript::Value,
                         k.onlyObjects ? nullptr : WalkScript::Segment);
    EXPECT_EQ(answer, 0) << k.what;
    EXPECT_EQ(script.trace, k.trace) << k.what;
  }

  // One object; without property and value actions, straight to the segments.
  WalkScript one;
  // Without an action for a level, the walk goes through it as if the answer were 3, so all four
  // segments of the object are met in order.
  EXPECT_EQ(WalkObject(IndexLookUp(c_->toc, 0x30000), &one, nullptr, nullptr, nullptr,
                       WalkScript::Segment),
            0);
  EXPECT_EQ(one.trace, "s10 s20 s30 s40 ");

  // A failure reported in an action ends the walk.
  WalkScript failing{"", {{"v1", -1}}, c_};
  // The negative answer makes the action fail at "v1". The walk answers 1, and neither property 1
  // nor object 1 is visited any more.
  EXPECT_EQ(WalkTOC(c_, c_->toc, 0x30000, 0x3FFFF, &failing, nullptr, nullptr, WalkScript::Value,
                    nullptr),
            1);
  EXPECT_EQ(failing.trace, "v0 v1 ");
  EXPECT_EQ(FirstError(), kCMErrDeletedValue);
  WalkScript failingOne{"", {{"s20", -1}}, c_};
  // WalkObject handles a failure the same way, here from a segment action: the caller gets 1 and
  // not an exception.
  EXPECT_EQ(WalkObject(IndexLookUp(c_->toc, 0x30000), &failingOne, nullptr, nullptr, nullptr,
                       WalkScript::Segment),
            1);
}

}  // namespace
