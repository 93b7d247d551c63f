// Values and their segments: immediate data, growth at the end of the file,
// overwriting, reading across segments and deleting byte ranges.
#include "ContainerFixture.h"

using namespace cmtest;
using namespace cm;

namespace {

class ValuesTest : public ContainerTest {
 protected:
  void SetUp() override {
    ContainerTest::SetUp();
    path_ = Path("values");
    c_ = Create(path_);
    ASSERT_NE(c_, nullptr);
    p_ = CMRegisterProperty(c_, "p");
    q_ = CMRegisterProperty(c_, "q");
    t_ = CMRegisterType(c_, "t");
  }

  CMValue NewValue(CMProperty property = nullptr) {
    return CMNewValue(CMNewObject(c_), property ? property : p_, t_);
  }

  static std::string Read(CMValue v, CMSize offset = 0, CMCount count = 1000) {
    std::string s(count, '\0');
    s.resize(static_cast<size_t>(CMReadValueData(v, s.data(), offset, count)));
    return s;
  }

  static std::vector<std::pair<uint64_t, uint64_t>> Segments(CMValue v) {
    std::vector<std::pair<uint64_t, uint64_t>> out;  // where each starts in the value, its length
    uint64_t start = 0;
    for (TOCSegment* s = v->segments.First(); s; s = v->NextSegment(s)) {
      out.emplace_back(start, uint64_t{s->length});
      start += s->length;
    }
    return out;
  }

  std::string path_;
  CMContainer c_ = nullptr;
  CMProperty p_ = nullptr, q_ = nullptr;
  CMType t_ = nullptr;
};

TEST_F(ValuesTest, SmallValuesAreImmediateUntilTheyOutgrowFourBytes) {
  CMValue v = NewValue();
  CMWriteValueData(v, "abc", 0, 3);
  EXPECT_EQ(v->flags & (kValueImmediate | kValueComplete), kValueImmediate | kValueComplete);
  EXPECT_EQ(c_->handler.sizeStream(c_->refCon), 0u);  // nothing in the file yet
  CMWriteValueData(v, "d", 3, 1);
  EXPECT_TRUE(v->flags & kValueImmediate);
  CMWriteValueData(v, "ef", 4, 2);
  EXPECT_FALSE(v->flags & kValueImmediate);
  EXPECT_EQ(Read(v), "abcdef");
  EXPECT_EQ(Segments(v), (std::vector<std::pair<uint64_t, uint64_t>>{{0, 6}}));
  EXPECT_EQ(v->segments.First()->offset, 0u);
}

TEST_F(ValuesTest, OverwritingAnImmediateKeepsTheBytesBeforeTheOffset) {
  CMValue v = NewValue();
  CMWriteValueData(v, "AB", 0, 2);
  CMWriteValueData(v, "X", 1, 1);
  EXPECT_EQ(Read(v), "AX");
  CMWriteValueData(v, "YZ", 1, 2);  // over the end: grows within the four bytes
  EXPECT_EQ(Read(v), "AYZ");
}

TEST_F(ValuesTest, WritesPastTheEndGrowTheLastSegmentUntilAnotherValueIntervenes) {
  CMValue v = NewValue();
  CMValue w = NewValue(q_);
  CMWriteValueData(v, "0123456789", 0, 10);
  CMWriteValueData(v, "abcde", 10, 5);
  EXPECT_EQ(v->SegmentCount(), 1u);
  CMWriteValueData(w, "wwwwwwww", 0, 8);
  CMWriteValueData(v, "XYZ", 15, 3);
  EXPECT_EQ(Segments(v), (std::vector<std::pair<uint64_t, uint64_t>>{{0, 15}, {15, 3}}));
  EXPECT_EQ(Read(v), "0123456789abcdeXYZ");
  // Overwriting across the segment boundary writes in place.
  CMWriteValueData(v, "++++", 13, 4);
  EXPECT_EQ(Read(v), "0123456789abc++++Z");
  EXPECT_EQ(Read(w), "wwwwwwww");
  EXPECT_EQ(Read(v, 4, 10), "456789abc+");
  EXPECT_EQ(Read(v, 10, 100), "abc++++Z");
  EXPECT_EQ(Read(v, 18), "");
  CMCloseContainer(c_);
  c_ = nullptr;
  CMContainer c = Open(path_);
  ASSERT_NE(c, nullptr);
  EXPECT_NE(DumpTree(c).find("size 18 = 30 31 32 33 34 35 36 37 38 39 61 62 63 2B 2B 2B 2B 5A"),
            std::string::npos);
  CMCloseContainer(c);
}

TEST_F(ValuesTest, WritesThatCannotBeDoneAreReportedAndChangeNothing) {
  CMValue v = NewValue();
  CMWriteValueData(v, "abc", 0, 3);
  struct Case {
    CMSize offset;
    int32_t error;
  } cases[] = {{4, 52}, {1000, 52}};
  for (const Case& c : cases) {
    Reports().clear();
    CMWriteValueData(v, "zz", c.offset, 2);
    EXPECT_EQ(FirstError(), c.error);
    EXPECT_EQ(Read(v), "abc");
  }
  Reports().clear();
  CMWriteValueData(NewValue(), "x", 3, 1);  // a new value starts at 0
  EXPECT_EQ(FirstError(), 52);

  // Global names and protected values cannot be written.
  Reports().clear();
  TOCValueHdr* name = p_->values.first;
  CMWriteValueData(name, "x", 0, 1);
  EXPECT_EQ(FirstError(), 51);
  Reports().clear();
  CMWriteValueData(c_->seedValue, "x", 0, 1);
  EXPECT_EQ(FirstError(), 62);
}

TEST_F(ValuesTest, DeletingRangesKeepsPositionsRight) {
  struct Case {
    const char* what;
    CMSize offset, count;
    std::vector<std::pair<uint64_t, uint64_t>> segments;
  } cases[] = {
      {"middle of one segment", 45, 10, {{0, 45}, {45, 45}}},
      {"everything", 0, 100, {{0, 0}}},
      {"the head", 0, 30, {{0, 70}}},
      {"the tail, cut at the end", 90, 50, {{0, 90}}},
  };
  for (const Case& c : cases) {
    std::string data(100, 0);
    for (int i = 0; i < 100; ++i) data[i] = static_cast<char>('A' + i % 26);
    CMValue v = NewValue();
    CMWriteValueData(v, data.data(), 0, 100);
    CMDeleteValueData(v, c.offset, c.count);
    std::string expected = data;
    expected.erase(c.offset, c.count);
    EXPECT_EQ(Read(v), expected) << c.what;
    EXPECT_EQ(CMGetValueSize(v), expected.size()) << c.what;
    EXPECT_EQ(Segments(v), c.segments) << c.what;
  }
  // Deleting everything leaves an empty immediate value.
  CMValue v = NewValue();
  CMWriteValueData(v, std::string(20, 'x').data(), 0, 20);
  CMDeleteValueData(v, 0, 20);
  EXPECT_TRUE(v->flags & kValueImmediate);
  EXPECT_EQ(v->segments.First()->flags, kSegImmediate);
}

// The first segment is held in the value and the rest are chained from
// its extras: removing whole segments anywhere keeps the chain, the count
// and the last segment right, so reading, growing and a reopen agree.
TEST_F(ValuesTest, DeletingWholeSegmentsKeepsTheRestInOrder) {
  struct Case {
    const char* what;
    CMSize offset, count;
    std::vector<std::pair<uint64_t, uint64_t>> segments;
  } cases[] = {
      {"the first", 0, 10, {{0, 10}, {10, 10}, {20, 10}}},
      {"the second", 10, 10, {{0, 10}, {10, 10}, {20, 10}}},
      {"the third", 20, 10, {{0, 10}, {10, 10}, {20, 10}}},
      {"the last", 30, 10, {{0, 10}, {10, 10}, {20, 10}}},
      {"the first two", 0, 20, {{0, 10}, {10, 10}}},
      {"all but the first", 10, 30, {{0, 10}}},
      {"all but the last", 0, 30, {{0, 10}}},
  };
  const std::string data = "0123456789abcdefghijKLMNOPQRSTklmnopqrst";
  std::vector<std::pair<CMValue, std::string>> made;
  for (const Case& c : cases) {
    CMValue v = NewValue();
    CMValue w = NewValue(q_);
    for (CMSize at = 0; at < 40; at += 10) {  // another value between: four segments
      CMWriteValueData(v, data.data() + at, at, 10);
      CMWriteValueData(w, "wwwwwwww", at / 10 * 8, 8);
    }
    ASSERT_EQ(v->SegmentCount(), 4u) << c.what;
    const uint32_t uses = v->UseCount();
    CMDeleteValueData(v, c.offset, c.count);
    // The value's own fields stay, whichever segment went.
    EXPECT_TRUE(v->flags & kValueComplete) << c.what;
    EXPECT_EQ(v->UseCount(), uses) << c.what;
    std::string expected = data;
    expected.erase(c.offset, c.count);
    EXPECT_EQ(Segments(v), c.segments) << c.what;
    EXPECT_EQ(CMCountValueSegments(v), c.segments.size()) << c.what;
    EXPECT_EQ(Read(v), expected) << c.what;
    for (CMSize at = 0; at < expected.size(); ++at)
      EXPECT_EQ(Read(v, at, 1), expected.substr(at, 1)) << c.what << " " << at;
    CMWriteValueData(v, "+-", expected.size(), 2);  // goes after the last one
    expected += "+-";
    EXPECT_EQ(Read(v), expected) << c.what;
    made.emplace_back(v, expected);
  }
  std::string tree = DumpTree(c_);
  CMCloseContainer(c_);
  c_ = nullptr;
  CMContainer c = Open(path_);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(DumpTree(c), tree);
  CMCloseContainer(c);
}

// A segment holds at most 2^40 - 1 bytes; defined bytes that would grow one
// past that start another, and the value's size keeps counting them all.
TEST_F(ValuesTest, DefinedBytesBeyondWhatASegmentHoldsGoToAnotherSegment) {
  constexpr uint64_t kMax = TOCSegment::kMaxLength;
  c_->useFlags |= kCMConverting;
  c_->physicalEOFAtOpen = uint64_t{1} << 50;  // as if the file were that large
  CMValue v = NewValue();
  ValueBytes most;  // (one call defines at most 4 GiB)
  most.length = kMax - 10;
  AddValueSegment(v, most, 0);
  CMDefineValueData(v, kMax - 10, 10);  // follows in the file: the segment grows to the most
  EXPECT_EQ(Segments(v), (std::vector<std::pair<uint64_t, uint64_t>>{{0, kMax}}));
  CMDefineValueData(v, kMax, 20);  // follows too, but would not fit
  EXPECT_EQ(Segments(v), (std::vector<std::pair<uint64_t, uint64_t>>{{0, kMax}, {kMax, 20}}));
  EXPECT_EQ(CMGetValueSize(v), kMax + 20);
  EXPECT_EQ(CMGetValueDataOffset(v, kMax + 5, nullptr), kMax + 5);
  EXPECT_TRUE(Reports().empty());
  // Not written out: the file is not that large.
  CMDeleteValueData(v, 0, CMGetValueSize(v));
  c_->useFlags &= ~kCMConverting;
}

TEST_F(ValuesTest, DeletingBeforeLaterSegmentsMovesTheirLogicalStartsBack) {
  CMValue v = NewValue();
  CMValue w = NewValue(q_);
  CMWriteValueData(v, "0123456789", 0, 10);
  CMWriteValueData(w, "wwwww", 0, 5);
  CMWriteValueData(v, "abcdefghij", 10, 10);
  CMWriteValueData(w, "wwwwwwwwww", 5, 10);
  CMWriteValueData(v, "KLMNOPQRST", 20, 10);
  ASSERT_EQ(v->SegmentCount(), 3u);
  CMDeleteValueData(v, 2, 3);   // inside the first segment
  CMDeleteValueData(v, 7, 10);  // the first's tail and the second's head
  std::string expected = "0123456789abcdefghijKLMNOPQRST";
  expected.erase(2, 3);
  expected.erase(7, 10);
  EXPECT_EQ(Read(v), expected);
  uint64_t start = 0;
  for (TOCSegment* s = v->segments.First(); s; s = v->NextSegment(s)) {
    uint64_t inSegment = 99;
    if (s->length) {
      EXPECT_EQ(FindSegmentAt(v, start, &inSegment), s) << start;
    }
    start += s->length;
  }
  for (CMSize at = 0; at < expected.size(); ++at)
    EXPECT_EQ(Read(v, at, 1), expected.substr(at, 1)) << at;
  CMCloseContainer(c_);
  c_ = nullptr;
  CMContainer c = Open(path_);
  ASSERT_NE(c, nullptr);
  CMValue again = CMUseValue(CMGetNextObject(c, CMRegisterType(c, "t")), CMRegisterProperty(c, "p"),
                             CMRegisterType(c, "t"));
  EXPECT_EQ(Read(again), expected);
  CMCloseContainer(c);
}

TEST_F(ValuesTest, DeletingFromAnImmediateShiftsTheRestDown) {
  CMValue v = NewValue();
  CMWriteValueData(v, "ABCD", 0, 4);
  CMDeleteValueData(v, 2, 4);  // cut at the end: two bytes go
  EXPECT_EQ(Read(v), "AB");
  CMWriteValueData(v, "CD", 2, 2);
  CMDeleteValueData(v, 0, 1);
  EXPECT_EQ(Read(v), "BCD");
  CMDeleteValueData(v, 3, 1);  // at the end: nothing
  CMDeleteValueData(v, 0, 0);
  EXPECT_EQ(Read(v), "BCD");
}

TEST_F(ValuesTest, ImmediateDataMovesToTheFileOnAnAlignedOffset) {
  CMSetValueAlignment(c_, 8);
  CMValue filler = NewValue(q_);
  CMWriteValueData(filler, "0123456789abc", 0, 13);
  EXPECT_EQ(c_->handler.sizeStream(c_->refCon), 13u);
  CMValue v = NewValue();
  CMWriteValueData(v, "abcd", 0, 4);
  CMWriteValueData(v, "e", 4, 1);
  EXPECT_EQ(v->segments.First()->offset, 16u);
  EXPECT_EQ(v->flags, kValueComplete);
  EXPECT_EQ(Read(v), "abcde");
  CMCloseContainer(c_);
  c_ = nullptr;
  Bytes file = ReadFile(path_);
  EXPECT_EQ(Bytes(file.begin() + 13, file.begin() + 21), (Bytes{0, 0, 0, 'a', 'b', 'c', 'd', 'e'}));
}

TEST_F(ValuesTest, ReadingAndReleasing) {
  CMValue v = NewValue();
  std::string twelve = "0123456789ab";
  CMWriteValueData(v, twelve.data(), 0, 12);
  EXPECT_EQ(Read(v, 4, 10), "456789ab");
  EXPECT_EQ(Read(v, 12, 10), "");
  EXPECT_EQ(CMReadValueData(v, nullptr, 0, 4), 0u);

  CMValue empty = NewValue(q_);
  EXPECT_EQ(Read(empty), "");
  EXPECT_EQ(FirstError(), 49);

  Reports().clear();
  EXPECT_EQ(CMReleaseValue(v), 0u);
  EXPECT_EQ(CMReleaseValue(v), 0u);
  EXPECT_EQ(FirstError(), 45);

  uint16_t failure = 1;
  EXPECT_EQ(CMGetValueDataOffset(v, 3, &failure), v->segments.First()->offset + 3);
  EXPECT_EQ(failure, 0);
  CMGetValueDataOffset(v, 12, &failure);
  EXPECT_EQ(failure, 0xFFFF);
}

// Uses are counted however many there are: every one can be released, and
// only the release after the last is refused.
TEST_F(ValuesTest, UsesBeyondSixteenBitsAreEachReleased) {
  CMObject o = CMNewObject(c_);
  CMValue v = CMNewValue(o, p_, t_);
  CMWriteValueData(v, "abc", 0, 3);
  constexpr uint32_t kUses = 0x10001;  // the one CMNewValue gave, and these
  for (uint32_t i = 1; i < kUses; ++i) ASSERT_EQ(CMUseValue(o, p_, t_), v);
  for (uint32_t left = kUses; left-- > 0;) ASSERT_EQ(CMReleaseValue(v), left);
  EXPECT_TRUE(Reports().empty());
  EXPECT_EQ(CMReleaseValue(v), 0u);
  EXPECT_EQ(FirstError(), 45);
}

TEST_F(ValuesTest, AValueNeverWrittenIsReportedAtCloseAndKeptEmpty) {
  CMObject o = CMNewObject(c_);
  CMNewValue(o, q_, t_);
  CMCloseContainer(c_);
  c_ = nullptr;
  ASSERT_EQ(FirstError(), 43);
  EXPECT_EQ(Reports().front().inserts, (std::vector<std::string>{"65539", "q", path_}));
  Reports().clear();
  CMContainer c = Open(path_);
  ASSERT_NE(c, nullptr);
  EXPECT_NE(DumpTree(c).find("65537 : 65538 gen 1 size 0 ="), std::string::npos) << DumpTree(c);
  CMCloseContainer(c);
}

TEST_F(ValuesTest, ValuesOfAReadOnlyContainerCannotChange) {
  CMWriteValueData(NewValue(), "abc", 0, 3);
  CMCloseContainer(c_);
  c_ = Open(path_);
  ASSERT_NE(c_, nullptr);
  CMValue v = CMGetNextValue(CMGetNextObject(c_, CMRegisterType(c_, "t")),
                             CMRegisterProperty(c_, "p"), nullptr);
  ASSERT_NE(v, nullptr);
  CMWriteValueData(v, "x", 0, 1);
  CMDeleteValueData(v, 0, 1);
  EXPECT_EQ(Reports().size(), 2u);
  EXPECT_EQ(FirstError(), 61);
  EXPECT_EQ(Read(v), "abc");
}

TEST_F(ValuesTest, CountingAndFindingValues) {
  CMObject o = CMNewObject(c_);
  CMType t2 = CMRegisterType(c_, "t2");
  CMNewValue(o, p_, t_);
  CMNewValue(o, p_, t2);
  EXPECT_EQ(CMCountValues(o, p_, nullptr), 2u);
  EXPECT_EQ(CMCountValues(o, p_, t2), 1u);
  EXPECT_EQ(CMCountValues(o, q_, nullptr), 0u);
  EXPECT_EQ(CMNewValue(o, p_, t_), nullptr);
  EXPECT_EQ(FirstError(), 48);
  CMValue first = CMGetNextValue(o, p_, nullptr);
  CMValue second = CMGetNextValue(o, p_, first);
  EXPECT_EQ(CMGetNextValue(o, p_, second), nullptr);
  CMType type = nullptr;
  CMObject object = nullptr;
  CMProperty property = nullptr;
  CMGetValueInfo(second, nullptr, &object, &property, &type, nullptr);
  EXPECT_EQ(object, o);
  EXPECT_EQ(property, p_);
  EXPECT_EQ(type, t2);
}

// Whether an object has a property is answered right whatever order its
// values came in: in property order, out of it, alternating with another
// object's, and after close and reopen.
TEST_F(ValuesTest, AnObjectHasExactlyThePropertiesGivenIt) {
  constexpr int kProperties = 24;
  std::vector<CMProperty> properties;
  for (int i = 0; i < kProperties; ++i)
    properties.push_back(CMRegisterProperty(c_, ("prop" + std::to_string(i)).c_str()));
  // Up, then down, then every third: each way of adding a value to the list.
  std::vector<int> order;
  for (int i = 0; i < 8; ++i) order.push_back(i);
  for (int i = 15; i >= 8; --i) order.push_back(i);
  for (int i = 16; i < kProperties; ++i) order.push_back(16 + (i - 16) * 3 % 8);
  CMObject objects[2] = {CMNewObject(c_), CMNewObject(c_)};
  std::vector<bool> has(kProperties, false);
  auto bytesOf = [](int object, int i) { return std::string(object ? "w" : "v") + std::to_string(i); };
  auto check = [&](CMObject object, int which, const std::vector<CMProperty>& props) {
    for (int i = 0; i < kProperties; ++i) {
      ASSERT_EQ(CMCountValues(object, props[i], nullptr), has[i] ? 1u : 0u) << which << " " << i;
      CMValue v = CMUseValue(object, props[i], t_);
      ASSERT_EQ(v != nullptr, has[i]) << which << " " << i;
      if (v) {
        EXPECT_EQ(Read(v), bytesOf(which, i));
        CMReleaseValue(v);
      }
    }
  };
  for (int i : order) {
    for (int which : {0, 1}) {
      std::string bytes = bytesOf(which, i);
      CMValue v = CMNewValue(objects[which], properties[i], t_);
      CMWriteValueData(v, bytes.data(), 0, static_cast<CMSize>(bytes.size()));
      CMReleaseValue(v);
    }
    has[i] = true;
    check(objects[0], 0, properties);
    check(objects[1], 1, properties);
  }
  const CMObjectID ids[2] = {CMGetObjectID(objects[0]), CMGetObjectID(objects[1])};
  CMCloseContainer(c_);
  c_ = Open(path_);
  ASSERT_NE(c_, nullptr);
  t_ = CMRegisterType(c_, "t");
  for (int i = 0; i < kProperties; ++i)
    properties[i] = CMRegisterProperty(c_, ("prop" + std::to_string(i)).c_str());
  for (int which : {0, 1}) {
    CMObject reopened = CMGetNextObject(c_, nullptr);
    while (reopened && CMGetObjectID(reopened) != ids[which])
      reopened = CMGetNextObject(c_, reopened);
    ASSERT_NE(reopened, nullptr);
    check(reopened, which, properties);
  }
  EXPECT_TRUE(Reports().empty());
}

// An object's values stay grouped by property in the order the properties
// came, and each names its object, through deletes at the front, middle
// and end of the object's values and through close and reopen.
TEST_F(ValuesTest, AnObjectsValuesStayGroupedAndNameTheirObject) {
  CMObject o = CMNewObject(c_);
  CMType t2 = CMRegisterType(c_, "t2");
  CMProperty r = CMRegisterProperty(c_, "r");
  CMValue pt = CMNewValue(o, p_, t_);
  CMValue qt = CMNewValue(o, q_, t_);
  CMValue pt2 = CMNewValue(o, p_, t2);  // joins p's values, before q's
  CMValue rt = CMNewValue(o, r, t_);
  for (CMValue v : {pt, qt, pt2, rt}) CMWriteValueData(v, "value", 0, 5);
  auto properties = [](CMObject object) {
    std::vector<CMProperty> out;
    for (CMProperty each = CMGetNextObjectProperty(object, nullptr); each;
         each = CMGetNextObjectProperty(object, each))
      out.push_back(each);
    return out;
  };
  auto objectOf = [](CMValue v) {
    CMObject object = nullptr;
    CMGetValueInfo(v, nullptr, &object, nullptr, nullptr, nullptr);
    return object;
  };
  EXPECT_EQ(properties(o), (std::vector<CMProperty>{p_, q_, r}));
  EXPECT_EQ(CMGetNextValue(o, p_, pt), pt2);
  EXPECT_EQ(CMGetNextValue(o, p_, pt2), nullptr);
  for (CMValue v : {pt, qt, pt2, rt}) EXPECT_EQ(objectOf(v), o);

  CMDeleteObjectProperty(o, r);  // the last values
  EXPECT_EQ(properties(o), (std::vector<CMProperty>{p_, q_}));
  EXPECT_EQ(objectOf(qt), o);
  CMDeleteObjectProperty(o, p_);  // the first ones
  EXPECT_EQ(properties(o), (std::vector<CMProperty>{q_}));
  EXPECT_EQ(objectOf(qt), o);
  CMValue rt2 = CMNewValue(o, r, t2);
  CMWriteValueData(rt2, "again", 0, 5);
  EXPECT_EQ(properties(o), (std::vector<CMProperty>{q_, r}));
  EXPECT_EQ(objectOf(rt2), o);
  EXPECT_TRUE(Reports().empty());
  CMObjectID id = CMGetObjectID(o);

  CMCloseContainer(c_);
  c_ = Open(path_);
  ASSERT_NE(c_, nullptr);
  CMObject again = nullptr;
  for (CMObject each = CMGetNextObject(c_, nullptr); each; each = CMGetNextObject(c_, each))
    if (CMGetObjectID(each) == id) again = each;
  ASSERT_NE(again, nullptr);
  CMProperty q = CMRegisterProperty(c_, "q");
  r = CMRegisterProperty(c_, "r");
  EXPECT_EQ(properties(again), (std::vector<CMProperty>{q, r}));
  CMValue read = CMUseValue(again, r, CMRegisterType(c_, "t2"));
  EXPECT_EQ(Read(read), "again");
  EXPECT_EQ(objectOf(read), again);
}

// Values are most often used one after another in their object's order, and
// the one after the value last used is tried first; used in any other order,
// of objects in turn, after some are deleted and others made, and after the
// container is read again, each still answers its own bytes.
TEST_F(ValuesTest, ValuesUsedInAnyOrderAnswerTheirOwnBytes) {
  CMType t2 = CMRegisterType(c_, "t2");
  CMProperty r = CMRegisterProperty(c_, "r");
  CMObject objects[2] = {CMNewObject(c_), CMNewObject(c_)};
  struct Key {
    int object;
    CMProperty property;
    CMType type;
  };
  std::vector<Key> keys;
  std::vector<std::string> texts;
  for (int o : {0, 1})
    for (CMProperty p : {p_, q_, r})
      for (CMType t : {t_, t2}) {
        keys.push_back({o, p, t});
        texts.push_back("value " + std::to_string(keys.size()));
        CMValue v = CMNewValue(objects[o], p, t);
        CMWriteValueData(v, texts.back().data(), 0, texts.back().size());
        CMReleaseValue(v);
      }
  auto readInOrder = [&](const std::vector<size_t>& order) {
    std::string got, want;
    for (size_t i : order) {
      CMValue v = CMUseValue(objects[keys[i].object], keys[i].property, keys[i].type);
      got += (v ? Read(v) : std::string("none")) + ";";
      want += (texts[i].empty() ? std::string("none") : texts[i]) + ";";
      if (v) CMReleaseValue(v);
    }
    EXPECT_EQ(got, want);
  };
  auto orders = [&] {
    size_t n = keys.size();
    std::vector<std::vector<size_t>> out(4);
    for (size_t i = 0; i < n; ++i) {
      out[0].push_back(i);                              // in order
      out[1].push_back(n - 1 - i);                      // backwards
      out[2].push_back(i % 2 ? n / 2 + i / 2 : i / 2);  // the two objects in turn
      out[3].push_back((i * 5) % n);                    // skipping
    }
    return out;
  };
  for (const auto& order : orders()) readInOrder(order);

  CMDeleteObjectProperty(objects[0], q_);  // values in the middle of the first object's
  texts[2].clear();
  texts[3].clear();
  readInOrder(orders()[0]);
  CMValue again = CMNewValue(objects[0], q_, t2);  // now after r's values
  CMWriteValueData(again, "made again", 0, 10);
  texts[3] = "made again";
  for (const auto& order : orders()) readInOrder(order);
  EXPECT_TRUE(Reports().empty());

  CMObjectID ids[2] = {CMGetObjectID(objects[0]), CMGetObjectID(objects[1])};
  CMCloseContainer(c_);
  c_ = Open(path_);
  ASSERT_NE(c_, nullptr);
  for (CMObject each = CMGetNextObject(c_, nullptr); each; each = CMGetNextObject(c_, each))
    for (int o : {0, 1})
      if (CMGetObjectID(each) == ids[o]) objects[o] = each;
  CMProperty names[3] = {CMRegisterProperty(c_, "p"), CMRegisterProperty(c_, "q"),
                         CMRegisterProperty(c_, "r")};
  CMType types[2] = {CMRegisterType(c_, "t"), CMRegisterType(c_, "t2")};
  for (size_t i = 0; i < keys.size(); ++i) {
    keys[i].property = names[(i / 2) % 3];
    keys[i].type = types[i % 2];
  }
  for (const auto& order : orders()) readInOrder(order);
  EXPECT_TRUE(Reports().empty());
}

// Values with an immediate segment among others come from other writers
// (ours appends file segments only); they are made here in memory, written,
// and read back, so each update starts from what a reader builds.
class MixedSegmentsTest : public ContainerTest {
 protected:
  // Writes a container holding one value of `build`'s making; answers its object's id.
  CMObjectID Write(const std::string& path, int revision, void (*build)(CMValue)) {
    CMContainer c = Create(path, revision);
    CMObject o = CMNewObject(c);
    build(CMNewValue(o, CMRegisterProperty(c, "p"), CMRegisterType(c, "t")));
    CMObjectID id = CMGetObjectID(o);
    CMCloseContainer(c);
    return id;
  }

  static CMValue ValueOf(CMContainer c, CMObjectID id) {
    for (CMObject o = CMGetNextObject(c, nullptr); o; o = CMGetNextObject(c, o))
      if (CMGetObjectID(o) == id)
        return CMUseValue(o, CMRegisterProperty(c, "p"), CMRegisterType(c, "t"));
    return nullptr;
  }

  static std::string Read(CMValue v) {
    std::string s(64, '\0');
    s.resize(static_cast<size_t>(CMReadValueData(v, s.data(), 0, 64)));
    return s;
  }

  // Opens `path` for update, changes the value, closes; answers the value as read afterwards.
  std::string UpdateAndReadBack(const std::string& path, int revision, CMObjectID id,
                                void (*change)(CMValue)) {
    CMContainer c = Open(path, kCMReuseFreeSpace, revision);
    if (!c) return "(not opened)";
    change(ValueOf(c, id));
    CMCloseContainer(c);
    c = Open(path);
    if (!c) return "(not reopened)";
    std::string s = Read(ValueOf(c, id));
    CMCloseContainer(c);
    return s;
  }
};

// A four-byte immediate that more segments follow, then file bytes.
void ImmediateThenFile(CMValue v) {
  CMWriteValueData(v, "ABCD", 0, 4);
  AppendValueData(v, "EFGH", 4);
}

TEST_F(MixedSegmentsTest, DeletingInsideAContinuedImmediateKeepsItsSizeAfterReopening) {
  for (int revision : {0, 1}) {
    SCOPED_TRACE(revision);
    std::string path = Path("continued" + std::to_string(revision));
    CMObjectID id = Write(path, revision, ImmediateThenFile);
    EXPECT_EQ(UpdateAndReadBack(path, revision, id, [](CMValue v) { CMDeleteValueData(v, 1, 1); }),
              "ACDEFGH");
    EXPECT_EQ(UpdateAndReadBack(path, revision, id, [](CMValue v) { CMDeleteValueData(v, 0, 2); }),
              "DEFGH");
    EXPECT_TRUE(Reports().empty()) << Reports().front().message;
  }
}

TEST_F(MixedSegmentsTest, WritingPastAValueEndingInAnImmediateMovesThatOneToTheFile) {
  std::string path = Path("trailing");
  CMObjectID id = Write(path, 1, [](CMValue v) {
    CMWriteValueData(v, "0123456789", 0, 10);
    v->LastSegment()->flags |= kSegContinued;
    ValueBytes tail;
    tail.kind = ValueBytes::Immediate;
    tail.length = 2;
    std::memcpy(tail.imm, "XY", 2);
    AddValueSegment(v, tail, kSegImmediate);
  });
  EXPECT_EQ(UpdateAndReadBack(path, 1, id, [](CMValue v) { CMWriteValueData(v, "Zz", 12, 2); }),
            "0123456789XYZz");
  EXPECT_TRUE(Reports().empty()) << Reports().front().message;
}

}  // namespace
