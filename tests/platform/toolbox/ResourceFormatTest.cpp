/*
 * Checks printf-like formatting that tests each argument's kind against the conversion before
 * using it. A text either formats completely or comes back unchanged, so a bad translation or a
 * wrong call shows the raw text and never reads a wrong argument. FormatConversions exposes the
 * list of expected kinds, and FormatResource applies the same formatting to a string looked up by
 * id in the current resource source.
 */
#include <gtest/gtest.h>

#include <string>

#include "toolbox/ResourceFormat.h"
#include "toolbox/ResourceTable.h"

using namespace toolbox;

TEST(ResourceFormat, MatchingArgumentsAreFormatted) {
  const std::string folder = "/media/old";
  EXPECT_EQ(FormatText("Error: %s", "disk full"), "Error: disk full");
  EXPECT_EQ(
      FormatText("%s moved; let %s look in %s?", folder, "Montaq", std::string_view("/media/new")),
      "/media/old moved; let Montaq look in /media/new?");
  EXPECT_EQ(FormatText("code %ld", 3101L), "code 3101");
  EXPECT_EQ(FormatText("code %x", 255), "code ff");
  // The l modifier keeps all 64 bits of the long, hence sixteen digits; without it, as in the next
  // line, only 32 bits count.
  EXPECT_EQ(FormatText("code %lx", -1L), "code ffffffffffffffff");
  EXPECT_EQ(FormatText("%u", -1), "4294967295");
  // 70000 - 65536 = 4464, the low 16 bits.
  EXPECT_EQ(FormatText("%hd", 70000), "4464");  // narrowed as printf does
  EXPECT_EQ(FormatText("%.1f%s", 1.0, " MB"), "1.0 MB");
  EXPECT_EQ(FormatText("%5.2f|%-4d|%04d", 3.14159f, 7, 42), " 3.14|7   |0042");
  EXPECT_EQ(FormatText("%-6s|%6s|%.3s", "ab", "cd", "abcdef"), "ab    |    cd|abc");
  // Each star takes an integer argument ahead of the value: 4 is the width for 1, 3 the width for
  // 2, and the last 2 cuts "xyz" to "xy".
  EXPECT_EQ(FormatText("%*d|%-*d|%.*s", 4, 1, 3, 2, 2, "xyz"), "   1|2  |xy");
  // A negative width from an argument means left alignment, so -3 pads on the right.
  EXPECT_EQ(FormatText("%*d", -3, 5), "5  ");
  EXPECT_EQ(FormatText("100%% done"), "100% done");
  EXPECT_EQ(FormatText("%c%c", 'o', 'k'), "ok");
  EXPECT_EQ(FormatText("%s", static_cast<const char*>(nullptr)), "");
  EXPECT_EQ(FormatText("no conversions"), "no conversions");
  // How a pointer is printed depends on the C library, so only the presence of some text is
  // checked.
  EXPECT_EQ(FormatText("%p", nullptr).empty(), false);
}

// A text whose conversions do not fit the arguments is shown as it stands.
TEST(ResourceFormat, MismatchShowsTheRawText) {
  EXPECT_EQ(FormatText("%s and %s", "one"), "%s and %s");  // too few
  EXPECT_EQ(FormatText("%s", "one", "two"), "%s");         // too many
  EXPECT_EQ(FormatText("no conversions", 1), "no conversions");
  EXPECT_EQ(FormatText("%d items", "three"), "%d items");  // text for a number
  EXPECT_EQ(FormatText("%s", 12), "%s");                   // number for a text
  EXPECT_EQ(FormatText("%f", 12), "%f");                   // int for a double
  EXPECT_EQ(FormatText("%d", 1.5), "%d");
  EXPECT_EQ(FormatText("%s", static_cast<const void*>("x")), "%s");  // pointer for a text
  EXPECT_EQ(FormatText("%*d", "4", 1), "%*d");
  EXPECT_EQ(FormatText("%n", 1), "%n");
  EXPECT_EQ(FormatText("%1$s", "a"), "%1$s");
  EXPECT_EQ(FormatText("%ls", "a"), "%ls");
  EXPECT_EQ(FormatText("%Ld", 1), "%Ld");
  EXPECT_EQ(FormatText("50%", 1), "50%");
  EXPECT_EQ(FormatText("%q", 1), "%q");
  EXPECT_EQ(FormatText("%99999d", 1), "%99999d");
  // The width limit holds for a width passed as an argument too, not just for one written in the
  // text.
  EXPECT_EQ(FormatText("%*d", 100000, 1), "%*d");
}

TEST(ResourceFormat, ConversionKinds) {
  using K = FormatArgKind;
  // Both stars are listed as integers before the text they apply to, and %% adds nothing because
  // it takes no argument.
  EXPECT_EQ(FormatConversions("a %s b %ld %.1f %p %*.*s %%"),
            (std::vector<K>{K::kText, K::kInteger, K::kFloating, K::kPointer, K::kInteger,
                            K::kInteger, K::kText}));
  // An empty list means a valid text without conversions; a malformed or unsupported one gives no
  // value at all.
  EXPECT_EQ(FormatConversions("plain"), std::vector<K>{});
  EXPECT_FALSE(FormatConversions("%"));
  EXPECT_FALSE(FormatConversions("%lc"));
}

TEST(ResourceFormat, FormatResourceReadsTheCurrentSource) {
  std::string text = "The file %s cannot be found.";
  auto bytes = WriteResourceTable({{kStringType, 19102, {text.begin(), text.end()}}});
  auto module = ReadResourceTable(bytes.data(), bytes.size());
  ASSERT_TRUE(module);
  // The source is a plain pointer to a module this test owns, so it is reset at the end, before
  // the module is destroyed.
  SetResourceSource(module.get());
  EXPECT_EQ(FormatResource(19102, "/a/b.mov"), "The file /a/b.mov cannot be found.");
  EXPECT_EQ(FormatResource(19102, 5), text);
  EXPECT_EQ(FormatResource(19103, "x"), "");
  SetResourceSource(nullptr);
}
