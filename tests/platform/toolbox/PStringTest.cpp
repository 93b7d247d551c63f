/*
 * Checks Pascal strings, whose first byte holds the length, so no text can exceed 255 characters.
 * Text goes in from C or std::string values, is copied or joined, and is read back and compared
 * with the same operation done on std::string. Raw byte buffers show that the free functions stop
 * at 255, while Str31, Str63 and Str255 show that the value types stop at their own size.
 */
#include "toolbox/PString.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// A 256-byte buffer with guard bytes behind it, to see writes past the end.
struct GuardedBuffer {
  unsigned char bytes[256 + 16];
  GuardedBuffer() { std::memset(bytes, 0xEE, sizeof bytes); }
  bool GuardIntact() const {
    for (size_t i = 256; i < sizeof bytes; ++i)
      if (bytes[i] != 0xEE) return false;
    return true;
  }
  std::string Text() const { return PStrToString(bytes); }
};

TEST(PStringTest, CToPStrCapsLongSourcesAt255) {
  struct Case {
    size_t sourceLength;
    size_t expectLength;
  };
  for (Case c : {Case{0, 0}, Case{1, 1}, Case{255, 255}, Case{256, 255}, Case{4096, 255}}) {
    SCOPED_TRACE(c.sourceLength);
    const std::string source(c.sourceLength, 'p');
    // Built anew for each case, so the guard bytes start at 0xEE and no earlier text remains.
    GuardedBuffer buffer;
    CToPStr(source.c_str(), buffer.bytes);
    EXPECT_EQ(buffer.bytes[0], c.expectLength);
    EXPECT_EQ(buffer.Text(), source.substr(0, c.expectLength));
    EXPECT_TRUE(buffer.GuardIntact());

    // A full string needs 255 characters and a terminator, which fill indexes 0 to 255. Index 256
    // must therefore keep its 0x7F.
    char back[256 + 16];
    std::memset(back, 0x7F, sizeof back);
    PToCStr(buffer.bytes, back);
    EXPECT_EQ(std::string(back), source.substr(0, c.expectLength));
    EXPECT_EQ(back[256], 0x7F);
  }
}

TEST(PStringTest, PStrCatCapsTheSum) {
  struct Case {
    size_t have, add, expect;
  };
  for (Case c : {Case{0, 0, 0}, Case{10, 20, 30}, Case{200, 55, 255}, Case{200, 100, 255},
                 Case{255, 255, 255}, Case{0, 255, 255}}) {
    SCOPED_TRACE(testing::Message() << c.have << "+" << c.add);
    GuardedBuffer dst;
    CToPStr(std::string(c.have, 'a').c_str(), dst.bytes);
    Str255 src(std::string(c.add, 'b'));
    PStrCat(dst.bytes, src);
    EXPECT_EQ(dst.Text(), (std::string(c.have, 'a') + std::string(c.add, 'b')).substr(0, c.expect));
    EXPECT_TRUE(dst.GuardIntact());

    // The value types cap at their own size.
    Str31 small(std::string(c.have, 'a'));
    PStrCat(small, src);
    // The inner minimum is what the constructor keeps, the outer one what the append leaves. With
    // 10 and 20 the result is 30; with 200 and 55 the string is already full at 31 and gains
    // nothing.
    EXPECT_EQ(small.size(), std::min<size_t>(31, std::min<size_t>(31, c.have) + c.add));
  }

  // Source and destination share one length byte here, so the append has to work from the length
  // as it was before the call. Reading it again after the update would copy too much.
  GuardedBuffer self;
  CToPStr("abc", self.bytes);
  PStrCat(self.bytes, self.bytes);
  EXPECT_EQ(self.Text(), "abcabc");
}

TEST(PStringTest, CopiesAndComparisonsWorkOnBytes) {
  const Str255 high(
      "\xAA\xFF"
      "x");
  GuardedBuffer copy;
  PStrCopy(copy.bytes, high);
  EXPECT_TRUE(EqualPString(copy.bytes, high));
  GuardedBuffer other;
  CopyPString(high, other.bytes);
  EXPECT_EQ(other.Text(),
            "\xAA\xFF"
            "x");

  struct Case {
    const char* a;
    const char* b;
    bool equal;
  };
  for (Case c : {Case{"", "", true}, Case{"Clip", "Clip", true}, Case{"Clip", "clip", false},
                 Case{"Clip", "Clip ", false}, Case{"\xAA", "\xAB", false}}) {
    EXPECT_EQ(EqualPString(Str255(c.a), Str255(c.b)), c.equal) << c.a << " vs " << c.b;
  }
  // Same characters after the length byte do not make equal strings.
  const unsigned char shortOne[] = {2, 'a', 'b', 'c'};
  const unsigned char longOne[] = {3, 'a', 'b', 'c'};
  EXPECT_FALSE(EqualPString(shortOne, longOne));

  // Null arguments do nothing and never crash.
  CToPStr(nullptr, copy.bytes);
  PStrCopy(copy.bytes, nullptr);
  PStrCat(nullptr, high);
  PToCStr(nullptr, nullptr);
  EXPECT_TRUE(EqualPString(copy.bytes, high));
  EXPECT_FALSE(EqualPString(nullptr, high));
  EXPECT_TRUE(EqualPString(nullptr, nullptr));
}

TEST(PStringTest, ValueTypeCapsAtItsSizeAndConvertsToStdString) {
  Str31 name(std::string(40, 'n'));
  EXPECT_EQ(name.size(), 31u);
  Str63 fromLong = Str63::FromP(Str255(std::string(200, 'z')));
  EXPECT_EQ(fromLong.str(), std::string(63, 'z'));
  Str31 copied;
  PStrCopy(copied, Str255(std::string(100, 'q')));
  EXPECT_EQ(copied.str(), std::string(31, 'q'));

  EXPECT_EQ(PStrFromString(std::string(300, 'x')).size(), 255u);
  EXPECT_EQ(PStrToString(PStrFromString("Take007")), "Take007");
  EXPECT_EQ(PStrToString(nullptr), "");
  Str255 indexed("Clip 9");
  // Index 0 is the length byte, so characters count from 1 and the last of six sits at index 6.
  EXPECT_EQ(indexed[0], 6);
  EXPECT_EQ(indexed[6], '9');
}

}  // namespace
