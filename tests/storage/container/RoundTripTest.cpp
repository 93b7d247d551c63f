// Whole containers through close and reopen: random content in both TOC
// versions, the coded TOC's buffer layout, and a big-endian file.
#include "ContainerFixture.h"

#include <random>

using namespace cmtest;

namespace {

// Objects with values of random sizes, written in pieces, interleaved so
// values get several segments, with deletes in between.
void RandomPopulate(CMContainer c, uint32_t seed, int objects) {
  // The seed fixes the sequence of draws, so a failing seed named in a test message can be run
  // again.
  std::mt19937 rng(seed);
  std::vector<CMProperty> props;
  std::vector<CMType> types;
  for (int i = 0; i < 6; ++i)
    props.push_back(CMRegisterProperty(c, ("OMFI:TEST:prop" + std::to_string(i)).c_str()));
  for (int i = 0; i < 3; ++i)
    types.push_back(CMRegisterType(c, ("omfi:type" + std::to_string(i)).c_str()));
  std::vector<CMValue> values;
  for (int i = 0; i < objects; ++i) {
    CMObject o = CMNewObject(c);
    // One to four attempts are made. A repeated pair is skipped, so an object may end with fewer
    // values than `count`, but the first attempt on a new object finds nothing in its way.
    int count = 1 + static_cast<int>(rng() % 4);
    for (int k = 0; k < count; ++k) {
      CMProperty p = props[rng() % props.size()];
      CMType t = types[rng() % types.size()];
      // An object holds one value for a property and type pair, and a second CMNewValue for the
      // same pair would be an error.
      if (CMCountValues(o, p, t)) continue;
      CMValue v = CMNewValue(o, p, t);
      std::string data(1 + rng() % 60, 0);
      for (char& ch : data) ch = static_cast<char>(rng());
      size_t at = 0;
      while (at < data.size()) {
        // A piece is at least 1 byte and at most what is left, so the loop ends exactly at
        // data.size(). With 60 bytes and `at` at 50, the piece is 1 to 10 bytes.
        size_t piece = 1 + rng() % (data.size() - at);
        CMWriteValueData(v, data.data() + at, at, static_cast<CMCount>(piece));
        at += piece;
        // `v` joins `values` only after this loop, so `other` is a different value and `at` stays
        // the right offset for the next piece of `v`.
        if (!values.empty() && rng() % 3 == 0) {  // another value grows in between
          CMValue other = values[rng() % values.size()];
          std::string more(1 + rng() % 8, 'm');
          CMWriteValueData(other, more.data(), CMGetValueSize(other),
                           static_cast<CMCount>(more.size()));
        }
      }
      // The deleted range starts at 0 to 4 and is 1 to 5 bytes long, so it ends at byte 8 at the
      // latest. The test for more than 10 bytes keeps it inside the value.
      if (data.size() > 10 && rng() % 4 == 0) CMDeleteValueData(v, rng() % 5, 1 + rng() % 5);
      // The size is asked for again because the delete may have shortened the value. The overwrite
      // starts at 0 to size - 2, so its two bytes never make the value longer: with size 3 it
      // starts at 0 or 1.
      CMSize size = CMGetValueSize(v);
      if (size > 2 && rng() % 5 == 0) CMWriteValueData(v, "##", rng() % (size - 1), 2);
      values.push_back(v);
    }
  }
}

class RoundTripTest : public ContainerTest {};

TEST_F(RoundTripTest, RandomContentReadsBackTheSame) {
  for (int revision : {0, 1}) {
    for (uint32_t seed : {1u, 2u, 3u}) {
      std::string path = Path("random" + std::to_string(revision) + "-" + std::to_string(seed));
      CMContainer c = Create(path, revision);
      RandomPopulate(c, seed, 150);
      // The text is taken before closing, since the container and its handles are gone afterwards.
      // Comparing texts also avoids comparing handles of two different openings.
      std::string tree = DumpTree(c);
      CMCloseContainer(c);
      // Checked after the close because writing the TOC can report errors too. The message is
      // evaluated only on failure, when the list has a first entry.
      ASSERT_TRUE(Reports().empty()) << Reports().front().message;
      Bytes file = ReadFile(path);

      c = Open(path);
      ASSERT_NE(c, nullptr) << Reports().front().message;
      EXPECT_EQ(DumpTree(c), tree) << "revision " << revision << " seed " << seed;
      CMCloseContainer(c);
      EXPECT_EQ(ReadFile(path), file);  // reading changes nothing
    }
  }
}

// Walks a coded TOC as written: no entry crosses a 1024-byte buffer, a buffer
// ends in code 24 and 0xFF padding, and the TOC ends on a multiple of 4. With
// `toBigEndian` every field is turned to big-endian order on the way.
void CheckAndConvertV2(Bytes& file, bool toBigEndian) {
  // Indexed by entry code, this gives the number of bytes after the code byte. Code 0 is refused
  // and code 24 is handled before the look-up, so their zeros are not used. Each size is a
  // multiple of 4, which the word-by-word reversal below relies on.
  static const uint8_t kPayload[27] = {0, 12, 8, 4, 4, 8, 8, 12, 12, 0,  4, 4,  4, 4,
                                       4, 4,  4, 4, 8, 8, 8, 12, 12, 12, 0, 16, 16};
  // The label is the last 24 bytes of the file, with the TOC's offset at byte 16 and its size at
  // byte 20. Both are read here as little-endian, before the label itself is converted.
  size_t labelAt = file.size() - 24;
  auto le32 = [&](size_t at) {
    return static_cast<uint32_t>(file[at] | file[at + 1] << 8 | file[at + 2] << 16 |
                                 static_cast<uint32_t>(file[at + 3]) << 24);
  };
  size_t tocOffset = le32(labelAt + 16), tocSize = le32(labelAt + 20);
  ASSERT_EQ(tocOffset % 4, 0u);
  size_t end = tocOffset + tocSize, pos = tocOffset, lastEnd = tocOffset;
  while (pos < end) {
    // Buffers are counted from the start of the TOC, not of the file. With the TOC at 4096 and
    // `pos` at 5200, the distance 1104 lies in the second buffer, which ends at 4096 + 2048 =
    // 6144. The last buffer is cut off at the TOC's end.
    size_t bufferEnd = std::min(tocOffset + ((pos - tocOffset) / 1024 + 1) * 1024, end);
    uint8_t code = file[pos];
    if (code == 24) {
      for (size_t i = pos + 1; i < bufferEnd; ++i) ASSERT_EQ(file[i], 0xFF) << "padding at " << i;
      pos = bufferEnd;
      continue;
    }
    ASSERT_GE(code, 1);
    ASSERT_LE(code, 26);
    size_t size = kPayload[code];
    // This must hold before anything is reversed, as the conversion below would otherwise change
    // bytes beyond the entry's buffer.
    ASSERT_LE(pos + 1 + size, bufferEnd) << "entry crosses a buffer at " << pos;
    if (toBigEndian) {
      // Immediates, object 1's seeds among them, lie as they lie in memory.
      bool immediate = code >= 9 && code <= 14;
      // Each 4-byte word is reversed on its own, so a payload of 12 bytes keeps the order of its
      // three words.
      if (!immediate)
        for (size_t w = pos + 1; w < pos + 1 + size; w += 4)
          std::reverse(file.begin() + static_cast<long>(w),
                       file.begin() + static_cast<long>(w) + 4);
    }
    pos += 1 + size;
    lastEnd = pos;
  }
  // An end off the boundary is rounded up: 4097, 4098 and 4099 all give 4100. An end already on a
  // multiple of 4 needs its own case, because the formula would add 4 to it.
  if (lastEnd % 4 == 0)
    EXPECT_EQ(lastEnd, end);
  else
    EXPECT_EQ(end, (lastEnd + 4) & ~size_t{3});
  // The label comes last, after the walk has used its little-endian fields. Its three 16-bit
  // fields from byte 10 are swapped in pairs, and the two 32-bit fields from byte 16 are reversed
  // whole.
  if (toBigEndian) {
    file[labelAt + 8] = file[labelAt + 9] = 0;  // no little-endian bits
    for (size_t at = labelAt + 10; at < labelAt + 16; at += 2) std::swap(file[at], file[at + 1]);
    for (size_t at = labelAt + 16; at < labelAt + 24; at += 4)
      std::reverse(file.begin() + static_cast<long>(at), file.begin() + static_cast<long>(at) + 4);
  }
}

TEST_F(RoundTripTest, CodedTOCsKeepTheirBufferLayout) {
  std::string path = Path("layout");
  CMContainer c = Create(path);
  RandomPopulate(c, 7, 400);
  CMCloseContainer(c);
  Bytes file = ReadFile(path);
  ASSERT_GT(file.size(), 4096u);
  CheckAndConvertV2(file, false);
}

TEST_F(RoundTripTest, ABigEndianFileReadsAndStaysBigEndianWhenUpdated) {
  std::string path = Path("little");
  CMContainer c = Create(path);
  RandomPopulate(c, 11, 120);
  std::string tree = DumpTree(c);
  CMCloseContainer(c);
  Bytes file = ReadFile(path);
  // Only the TOC and the label change. The value data stays byte for byte as written, so the dump
  // of the converted file can be compared with the one taken before.
  CheckAndConvertV2(file, true);
  std::string big = Path("big");
  WriteFile(big, file);

  c = Open(big, kCMReuseFreeSpace);
  ASSERT_NE(c, nullptr) << Reports().front().message;
  EXPECT_EQ(DumpTree(c), tree);
  // Update it: references made now are written in the file's order too.
  CMProperty p = CMRegisterProperty(c, "OMFI:TEST:ref");
  CMType t = CMRegisterType(c, "omfi:ref");
  CMObject holder = CMNewObject(c);
  CMObject target = CMNewObject(c);
  CMWriteValueData(CMNewValue(target, p, t), "target", 0, 6);
  CMValue v = CMNewValue(holder, p, t);
  CMReference key;
  CMNewReference(v, target, key);
  CMWriteValueData(v, key, 0, 4);
  std::string updated = DumpTree(c);
  // Handles end with the container, so the objects are remembered by their IDs, which are stored
  // in the file.
  CMObjectID holderID = CMGetObjectID(holder), targetID = CMGetObjectID(target);
  CMCloseContainer(c);
  ASSERT_TRUE(Reports().empty()) << Reports().front().message;

  // Positions are counted from the end because the update moves the label. With a label of 24
  // bytes, 16 back is its byte 8, the flags, and 12 back is its byte 12, the major version.
  Bytes after = ReadFile(big);
  EXPECT_EQ(after[after.size() - 16], 0);  // flags: still big-endian
  EXPECT_EQ(after[after.size() - 15], 0);
  EXPECT_EQ(after[after.size() - 12], 0);  // version 2.0 in big-endian order
  EXPECT_EQ(after[after.size() - 11], 2);
  c = Open(big);
  ASSERT_NE(c, nullptr) << Reports().front().message;
  EXPECT_EQ(DumpTree(c), updated);
  CMObject o = nullptr;
  for (CMObject i = CMGetNextObject(c, nullptr); i; i = CMGetNextObject(c, i))
    if (CMGetObjectID(i) == holderID) o = i;
  CMValue again =
      CMUseValue(o, CMRegisterProperty(c, "OMFI:TEST:ref"), CMRegisterType(c, "omfi:ref"));
  uint8_t stored[4];
  CMReadValueData(again, stored, 0, 4);
  EXPECT_EQ(stored[0], 0);  // the key in big-endian order
  EXPECT_EQ(CMGetObjectID(CMGetReferencedObject(again, stored)), targetID);
  CMCloseContainer(c);
}

}  // namespace

namespace {

// A value keeps its generation, however large, through close and reopen
// (the coded TOC holds 32 bits).
TEST_F(RoundTripTest, GenerationsOfEverySizeReadBack) {
  // The values lie on both sides of the limits of one and two bytes, where a narrower stored form
  // would first lose bits.
  for (CMGeneration generation : {1u, 0xFEu, 0xFFu, 0x100u, 0xFFFEu, 0xFFFFu, 0x10000u, 0x12345678u}) {
    std::string path = Path("gen" + std::to_string(generation));
    CMContainer c = Create(path, 1, kCMWriting, generation);
    ASSERT_NE(c, nullptr) << generation;
    CMProperty p = CMRegisterProperty(c, "p");
    CMType t = CMRegisterType(c, "t");
    CMObject o = CMNewObject(c);
    CMObject second = CMNewObject(c);
    CMWriteValueData(CMNewValue(o, p, t), "data of a value", 0, 15);
    CMWriteValueData(CMNewValue(second, p, t), "ab", 0, 2);
    CMCloseContainer(c);

    c = Open(path);
    ASSERT_NE(c, nullptr) << generation;
    p = CMRegisterProperty(c, "p");
    t = CMRegisterType(c, "t");
    int seen = 0;
    for (CMObject each = CMGetNextObject(c, nullptr); each; each = CMGetNextObject(c, each)) {
      // The walk may also meet objects without this pair, so they are passed over. The count of 2
      // after the loop makes sure the comparison really ran for both values.
      if (!CMCountValues(each, p, t)) continue;
      CMGeneration read = 0;
      CMGetValueInfo(CMUseValue(each, p, t), nullptr, nullptr, nullptr, nullptr, &read);
      EXPECT_EQ(read, generation);
      ++seen;
    }
    EXPECT_EQ(seen, 2) << generation;
    CMCloseContainer(c);
  }
  EXPECT_TRUE(Reports().empty());
}

// Values name their property and type through a table of the pairs in
// use; many pairs, more than its quick look-up holds, each keep their own
// value through close and reopen.
TEST_F(RoundTripTest, EveryPropertyAndTypePairKeepsItsValue) {
  // That makes 1200 pairs, all on one object, so a mix-up between two pairs shows as the wrong
  // text.
  constexpr int kProperties = 40, kTypes = 30;
  auto bytesOf = [](int p, int t) { return "p" + std::to_string(p) + "t" + std::to_string(t); };
  std::string path = Path("pairs");
  CMContainer c = Create(path);
  ASSERT_NE(c, nullptr);
  CMObject o = CMNewObject(c);
  for (int p = 0; p < kProperties; ++p)
    for (int t = 0; t < kTypes; ++t) {
      std::string bytes = bytesOf(p, t);
      CMValue v = CMNewValue(o, CMRegisterProperty(c, ("p" + std::to_string(p)).c_str()),
                             CMRegisterType(c, ("t" + std::to_string(t)).c_str()));
      CMWriteValueData(v, bytes.data(), 0, static_cast<CMSize>(bytes.size()));
      CMReleaseValue(v);
    }
  CMCloseContainer(c);

  c = Open(path);
  ASSERT_NE(c, nullptr);
  o = CMGetNextObject(c, nullptr);
  // A null type counts values of any type under the property. The object has to be searched for,
  // since it need not be the first one the walk gives.
  while (o && !CMCountValues(o, CMRegisterProperty(c, "p0"), nullptr))
    o = CMGetNextObject(c, o);
  ASSERT_NE(o, nullptr);
  // Properties are read in the reverse of the order they were written, so the look-ups do not
  // simply repeat the writing sequence.
  for (int p = kProperties - 1; p >= 0; --p) {
    CMProperty property = CMRegisterProperty(c, ("p" + std::to_string(p)).c_str());
    ASSERT_EQ(CMCountValues(o, property, nullptr), static_cast<CMCount>(kTypes)) << p;
    for (int t = 0; t < kTypes; ++t) {
      CMType type = CMRegisterType(c, ("t" + std::to_string(t)).c_str());
      CMValue v = CMUseValue(o, property, type);
      ASSERT_NE(v, nullptr) << p << " " << t;
      // The longest text, such as "p39t29", has 6 characters. Asking for 16 and cutting to the
      // count read exposes both missing and surplus bytes.
      std::string bytes(16, '\0');
      bytes.resize(static_cast<size_t>(CMReadValueData(v, bytes.data(), 0, 16)));
      EXPECT_EQ(bytes, bytesOf(p, t));
      CMProperty readProperty = nullptr;
      CMType readType = nullptr;
      CMGetValueInfo(v, nullptr, nullptr, &readProperty, &readType, nullptr);
      EXPECT_EQ(readProperty, property);
      EXPECT_EQ(readType, type);
      CMReleaseValue(v);
    }
  }
  CMCloseContainer(c);
  EXPECT_TRUE(Reports().empty());
}

}  // namespace
