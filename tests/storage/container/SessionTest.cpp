// Sessions, the metahandler registry and the texts of numbered errors.
#include "ContainerFixture.h"

using namespace cmtest;

namespace {

std::string ErrorText(int32_t number, std::vector<const char*> inserts, size_t max = 256) {
  // `max` does not count the terminator, so it must stay below 1100; the largest used here is
  // 1000. The returned string ends at the first zero byte, so the tests also depend on the text
  // being terminated.
  char buffer[1100];
  CMGetErrorString(buffer, max, number, inserts.data(), static_cast<int32_t>(inserts.size()));
  return buffer;
}

// Expected texts are compared whole, odd spellings included, so correcting a template's wording
// fails here. The "%q" case shows that a percent sign in a template is plain text and not a
// format.
TEST(ErrorText, TemplatesExpandTheirInsertsExactly) {
  struct Case {
    int32_t number;
    std::vector<const char*> inserts;
    const char* expected;
  } cases[] = {
      {12,
       {"proj.mtq", "A4434DA5486472D7", "0000000000000000"},
       "Invalid magic byte sequence in label for container \"proj.mtq\" - expected "
       "\"A4434DA5486472D7\", got \"0000000000000000\""},
      {13,
       {"f", "2", "0", "2", "1"},
       "Invalid version fields in label for container \"f\" - expected 2.0, got 2.1"},
      {0, {"a handler's own message"}, "a handler's own message"},
      // The texts are kept as they have always read.
      {25, {"c"}, "Have global name tied to value of wrong type in containter \"c\""},
      {28,
       {"5", "n", "c"},
       "Object 5 alread defined -- trying to redefine it for \"n\" (container \"c\")"},
      {74, {"c"}, "Connot allocate space for an object reference in container \"c\")"},
      {79, {}, "Memory allocator and dealocator handlers must be supplied"},
      {83, {"c"}, "Attempt to define additional data for a immediate value in container \"c\""},
      {135, {"c"}, "Invalid global name (file \"c\" possibly transfered as text at some point)"},
      {90,
       {"q", "t", "c"},
       "Invalid metadata format string (%q) for type \"t\" in container \"c\""},
      // Numbers outside the table take the fallback, the same each time.
      {200, {"ignored"}, "Undefined error message for error #200"},
      {200, {}, "Undefined error message for error #200"},
      {-1, {}, "Undefined error message for error #-1"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ErrorText(c.number, c.inserts), c.expected) << "error " << c.number;
}

TEST(ErrorText, IsCutToTheMaximumLength) {
  // The maximum counts characters without the terminator: "Invalid ma" is exactly 10. A maximum of
  // 0 still gives a terminated, empty string.
  EXPECT_EQ(ErrorText(12, {"name", "x", "y"}, 10), "Invalid ma");
  EXPECT_EQ(ErrorText(200, {}, 9), "Undefined");
  EXPECT_EQ(ErrorText(13, {"f", "2", "0", "2", "1"}, 0), "");
  // A long insert never runs past the maximum.
  std::string longName(3000, 'n');
  EXPECT_EQ(ErrorText(37, {longName.c_str()}, 1000).size(), 1000u);
}

TEST(ErrorText, CaretsWithoutDigitsStayAndMissingInsertsAreEmpty) {
  // A caret and the digits after it name an insert by index, counted from 0. "^10!" asks for index
  // 10 and not for index 1 followed by "0", and with one insert given only "!" is left. In "^^0"
  // the first caret has no digit behind it and stays.
  struct Case {
    const char* text;
    std::vector<const char*> inserts;
    const char* expected;
  } cases[] = {
      {"end^", {"x"}, "end^"}, {"^a and ^0", {"x"}, "^a and x"},
      {"^1|^0", {"a"}, "|a"},  // index 1 was not given
      {"^10!", {"a"}, "!"},    // digits read as one number
      {"^^0", {"a"}, "^a"},
  };
  for (const Case& c : cases) {
    // Expansion happens in place, so each literal is copied into a writable buffer first. The
    // limit of 63 leaves the last of the 64 bytes for the terminator.
    char text[64];
    std::snprintf(text, sizeof text, "%s", c.text);
    ExpandErrorInserts(text, 63, c.inserts.data(), static_cast<int32_t>(c.inserts.size()));
    EXPECT_STREQ(text, c.expected) << c.text;
  }
}

TEST(ErrorText, NumberTexts) {
  // The width is a minimum: negative pads with zeros, positive with spaces, and longer numbers are
  // not cut, as 0x1234 at -2 shows. A minus sign counts towards it, so -7 at -4 becomes "-007".
  // The smallest value is written as a subtraction because 2147483648 does not fit in an int.
  struct Case {
    int32_t value;
    int16_t width;
    bool hex;
    const char* expected;
  } cases[] = {
      {24, -2, true, "18"},    {5, -2, true, "05"},      {0x1234, -2, true, "1234"},
      {-7, -4, false, "-007"}, {0, 1, false, "0"},       {0, -2, false, "00"},
      {42, 5, false, "   42"}, {0x2A, -4, true, "002A"}, {-2147483647 - 1, 1, false, "-2147483648"},
  };
  for (const Case& c : cases) {
    char buffer[80];
    EXPECT_STREQ(cm::NumberText(c.value, c.width, c.hex, buffer), c.expected) << c.value;
  }
  char buffer[80];
  // Both numbers need more than 32 bits; cut to 32, the first would read "0".
  EXPECT_STREQ(cm::Number64Text(0x100000000ll, 1, false, buffer), "4294967296");
  EXPECT_STREQ(cm::Number64Text(0x1ABCDEF012ll, 1, true, buffer), "1ABCDEF012");
}

// ---- starting a session ----

std::vector<int32_t>& StartErrors() {
  // The handlers are plain functions without a data argument of their own, so the numbers are kept
  // in one shared list. Each case has to clear it before starting.
  static std::vector<int32_t> errors;
  return errors;
}
void RecordStartError(CMSession, CMContainer, int32_t number, const char* const*, int32_t) {
  StartErrors().push_back(number);
}
void* NoMemory(CMContainer, size_t) { return nullptr; }
void NoFree(CMContainer, void*) {}

// Every operation but the error report is passed on to the usual session handler, so the missing
// one is the only reason to refuse.
CMHandlerAddr WithoutReport(CMContainer c, const char* op) {
  return std::strcmp(op, CMErrorOpType) == 0 ? nullptr : omfsSessionMetaHandler(c, op);
}
CMHandlerAddr WithoutAllocator(CMContainer c, const char* op) {
  if (std::strcmp(op, CMErrorOpType) == 0) return reinterpret_cast<CMHandlerAddr>(RecordStartError);
  return std::strcmp(op, CMAllocOpType) == 0 ? nullptr : omfsSessionMetaHandler(c, op);
}
// The allocator is present here but returns null. The start therefore gets past the check for
// missing handlers, error 79, and fails on the allocation itself with error 2.
CMHandlerAddr OutOfMemory(CMContainer, const char* op) {
  if (std::strcmp(op, CMErrorOpType) == 0) return reinterpret_cast<CMHandlerAddr>(RecordStartError);
  if (std::strcmp(op, CMAllocOpType) == 0) return reinterpret_cast<CMHandlerAddr>(NoMemory);
  if (std::strcmp(op, CMFreeOpType) == 0) return reinterpret_cast<CMHandlerAddr>(NoFree);
  return nullptr;
}

TEST(StartSession, RefusesWhatItCannotRunWith) {
  struct Case {
    CMMetaHandler meta;
    std::vector<int32_t> errors;
  } cases[] = {
      {nullptr, {}},
      {WithoutReport, {}},  // nothing could be told
      {WithoutAllocator, {79}},
      {OutOfMemory, {2}},
  };
  for (const Case& c : cases) {
    StartErrors().clear();
    EXPECT_EQ(CMStartSession(c.meta, nullptr), nullptr);
    EXPECT_EQ(StartErrors(), c.errors);
  }
}

CMHandlerAddr FirstMeta(CMContainer, const char*) { return nullptr; }
CMHandlerAddr SecondMeta(CMContainer, const char*) { return nullptr; }

class SessionTest : public ContainerTest {};

TEST_F(SessionTest, RegisteringATypeAgainAnswersTheHandlerItReplaces) {
  // The first registration replaces nothing and so answers null; the second answers the handler it
  // displaced.
  EXPECT_EQ(CMSetMetaHandler(session_, "Other", FirstMeta), nullptr);
  EXPECT_EQ(CMSetMetaHandler(session_, "Other", SecondMeta), FirstMeta);
  EXPECT_EQ(CMGetMetaHandler(session_, "Other"), SecondMeta);
  EXPECT_EQ(CMGetMetaHandler(session_, "other"), nullptr);  // names are case-sensitive
}

TEST_F(SessionTest, OpeningAnUnregisteredTypeReportsSix) {
  omfsStreamRefCon* refCon = omfsCreateRefCon(session_, Path("x").c_str(), nullptr, nullptr);
  EXPECT_EQ(CMOpenNewContainer(session_, refCon, "NOPE", kCMWriting, 1, 0), nullptr);
  // No container came of the call, so the test closes the refCon itself.
  omfsCloseRefCon(refCon);
  ASSERT_EQ(FirstError(), 6);
  EXPECT_EQ(Reports().front().message, "Metahandler was not defined for type \"NOPE\"");
}

TEST_F(SessionTest, MissingHandlersAreListedByName) {
  // Both hooks are cleared before the container is created, and one report has to name them
  // together, separated by a comma.
  ContainerHooks()[CMWriteOpType] = nullptr;
  ContainerHooks()[CMWriteLblOpType] = nullptr;
  EXPECT_EQ(Create(Path("x")), nullptr);
  ASSERT_EQ(FirstError(), 9);
  EXPECT_EQ(
      Reports().front().message,
      "Handler routine(s) missing for operation type(s): Apple:WriteStream, Apple:WriteLabel");
}

TEST_F(SessionTest, EndingWithoutClosingReportsSeventyAndLeavesTheFile) {
  std::string path = Path("left");
  // A complete file is made first, so there are bytes to compare with. The object and value added
  // after reopening exist only in the session and must not reach the file.
  CMCloseContainer(Create(path));
  Bytes before = ReadFile(path);
  CMContainer c = Open(path, kCMReuseFreeSpace);
  ASSERT_NE(c, nullptr);
  CMObject object = CMNewObject(c);
  CMValue value = CMNewValue(object, CMRegisterProperty(c, "p"), CMRegisterType(c, "t"));
  CMWriteValueData(value, "x", 0, 1);
  CMEndSession(session_, 0);
  // The session is gone after CMEndSession, so the fixture's member must not keep the old handle.
  session_ = nullptr;
  ASSERT_EQ(FirstError(), 70);
  EXPECT_EQ(Reports().front().inserts.at(0), path);
  EXPECT_EQ(ReadFile(path), before);
}

TEST_F(SessionTest, AbortingTheSessionClosesContainersWithoutWriting) {
  std::string path = Path("aborted");
  CMContainer c = Create(path);
  ASSERT_NE(c, nullptr);
  CMAbortSession(session_);
  session_ = nullptr;
  // Create succeeded, yet the file has no bytes: neither a TOC nor a label was written on the way
  // out.
  EXPECT_TRUE(ReadFile(path).empty());
  EXPECT_TRUE(Reports().empty());
}

}  // namespace
