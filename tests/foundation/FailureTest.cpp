/*
 * Tests the failure helpers, the alert reporting and the loading of application strings. Calls
 * that may fail run through a helper that turns the thrown CTCLException into an optional number,
 * so success and failure fit in the same table. The fixture resets the failure state and installs
 * a recording sink in place of dialogs; a derived fixture adds the message texts from which the
 * expected boxes are worked out. The string-loading test needs no fixture and installs its own
 * table.
 */
#include "foundation/Failure.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "FakeResourceStrings.h"
#include "foundation/AppStrings.h"
#include "movie/Movies.h"
#include "toolbox/Memory.h"

namespace {

struct Box {
  std::string text;
  long error = 0;
  short icon = 0;
  bool hex = false;
};

// Keeps what would have been shown, in order, and gives each confirmation the preset answer, which
// is no until a test changes it.
class RecordingSink : public ErrorAlertSink {
 public:
  void ShowErrorBox(const std::string& text, long error, short icon, bool hex) override {
    boxes.push_back({text, error, icon, hex});
  }
  bool Confirm(const std::string& text) override {
    confirmed.push_back(text);
    return answer;
  }
  std::vector<Box> boxes;
  std::vector<std::string> confirmed;
  bool answer = false;
};

// Leaves a pending error in the resource layer (a look-up that finds
// nothing) or clears it (one that finds something).
void LookUpResource(bool found) { toolbox::LoadResourceString(found ? 1 : 999); }

// Leaves a pending error in the movie layer (a call on no movie) or clears it.
void CallMovies(bool fails) {
  if (fails)
    GetMovieTrackCount(nullptr);
  else
    EnterMovies();
}

class FailureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetFailureState();
    LookUpResource(true);
    CallMovies(false);
    SetErrorAlertSink(&sink);
  }
  void TearDown() override {
    ResetFailureState();
    MemoryTestFailAllocationsAfter(-1);
  }

  // The error a call failed with, or nullopt when it returned.
  static std::optional<long> FailedWith(const std::function<void()>& call) {
    // The number in the exception and the global must agree; checking it here covers each failing
    // row of the tables.
    try {
      call();
    } catch (const CTCLException& e) {
      EXPECT_EQ(gLastError, e.error);
      return e.error;
    }
    return std::nullopt;
  }

  // Id 1 exists and 999 does not, which is what LookUpResource relies on to succeed or fail.
  FakeResourceStrings resources{{{1, "one"}}};
  RecordingSink sink;
};

TEST_F(FailureTest, FailureRecordsBothNumbersAndThrows) {
  try {
    Failure(3119, 19040);
    FAIL() << "Failure returned";
  } catch (const CTCLException& e) {
    EXPECT_EQ(e.error, 3119);
    EXPECT_EQ(e.message, 19040);
  }
  EXPECT_EQ(gLastError, 3119);
  EXPECT_EQ(gLastMessage, 19040);
  ClearLastFailure();
  EXPECT_EQ(gLastError, 0);
  EXPECT_EQ(gLastMessage, 0);
}

TEST_F(FailureTest, ChecksFailOnlyWhenTheyShould) {
  int something = 0;
  struct Case {
    const char* name;
    std::function<void()> call;
    std::optional<long> error;
  };
  // Each row gives a call and the error it must fail with, nullopt meaning that it returns. Some
  // passing calls sit inside an EXPECT because the helpers also hand back a result.
  const std::vector<Case> cases = {
      {"FailWithError", [] { FailWithError(3101); }, 3101},
      {"FailIfError 0", [] { FailIfError(0); }, std::nullopt},
      {"FailIfError -43", [] { FailIfError(-43); }, -43},
      {"FailIfNull null", [] { FailIfNull(nullptr); }, -108},
      {"FailIfNull set", [&] { FailIfNull(&something); }, std::nullopt},
      {"FailIfFalse false", [] { FailIfFalse(false, 3200); }, 3200},
      {"FailIfFalse true", [] { EXPECT_TRUE(FailIfFalse(true, 3200)); }, std::nullopt},
      {"read", [] { FailIfReadFailed(false); }, 3101},
      {"read ok", [] { EXPECT_TRUE(FailIfReadFailed(true)); }, std::nullopt},
      {"write", [] { FailIfWriteFailed(false); }, 3102},
      {"preset read", [] { FailIfPresetReadFailed(false); }, 3130},
      {"preset write", [] { FailIfPresetWriteFailed(false); }, 3131},
      {"preset write ok", [] { EXPECT_TRUE(FailIfPresetWriteFailed(true)); }, std::nullopt},
      {"record", [] { FailRecordError(); }, 1026},
      {"plug-in", [] { FailPluginOpen(); }, 1059},
      {"null resource, nothing pending", [] { FailIfNullResource(nullptr); }, -192},
      {"null resource, look-up failed",
       [] {
         LookUpResource(false);
         FailIfNullResource(nullptr);
       },
       -192},
      {"resource present, look-up failed",
       [&] {
         // A pending look-up error alone is no failure here: the pointer is not null, so the call
         // returns. FailIfResourceError in the next row fails on the same pending error.
         LookUpResource(false);
         FailIfNullResource(&something);
       },
       std::nullopt},
      {"resource error pending",
       [] {
         LookUpResource(false);
         FailIfResourceError();
       },
       -192},
      {"resource error none", [] { EXPECT_EQ(FailIfResourceError(), 0); }, std::nullopt},
      {"movies error pending",
       [] {
         CallMovies(true);
         FailMoviesError();
       },
       -2010},
      {"movies error none", [] { FailMoviesError(); }, std::nullopt},
      {"memory error pending",
       [] {
         // Failures are switched off right after the one failed NewHandle, while its memory error,
         // -108, is still there for FailIfMemoryError to find.
         MemoryTestFailAllocationsAfter(0);
         Handle h = NewHandle(16);
         MemoryTestFailAllocationsAfter(-1);
         EXPECT_EQ(h, nullptr);
         FailIfMemoryError();
       },
       -108},
      {"memory error none",
       [] {
         Handle h = NewHandle(16);
         EXPECT_EQ(FailIfMemoryError(), 0);
         DisposeHandle(h);
       },
       std::nullopt},
  };
  for (const auto& c : cases) {
    // Both layers keep their last error, so a successful call to each comes before every row;
    // otherwise an error left by one row could make a later row fail.
    LookUpResource(true);
    CallMovies(false);
    EXPECT_EQ(FailedWith(c.call), c.error) << c.name;
  }
}

TEST_F(FailureTest, SystemCodesMapOntoApplicationNumbers) {
  // Different codes may share a number, as -28 and -900 both give 3601. A code outside the table
  // comes through unchanged: -12021 becomes 3607, but its neighbour -12022 stays -12022. Zero is
  // no failure.
  const std::vector<std::pair<short, std::optional<long>>> cases = {
      {0, std::nullopt}, {-17, 3612},    {-18, 3613},      {-28, 3601},    {-34, 3604},
      {-50, 3609},       {-108, 3610},   {-900, 3601},     {-2824, 3611},  {-4160, 3608},
      {-12000, 3602},    {-12001, 3603}, {-12010, 3604},   {-12011, 3605}, {-12020, 3606},
      {-12021, 3607},    {-43, -43},     {-12022, -12022}, {5, 5},
  };
  // The init-capture copies the code because a lambda cannot capture a structured binding by name
  // in C++17.
  for (auto [code, error] : cases)
    EXPECT_EQ(FailedWith([code = code] { FailOSErrorMapped(code); }), error) << code;
}

class AlertTest : public FailureTest {
 protected:
  // Built after the base fixture's table, so this one becomes the active source. A positive error
  // is its own string id; a negative one is looked up at 4000 minus the error, so -108 reads 4108
  // and -13999 reads 17999.
  FakeResourceStrings strings{{
      {1024, "First application error."},
      {3613, "The disk is locked."},
      {4108, "There is not enough memory."},
      {17999, "Last system text."},
      {19035, "The operation could not be completed. %s"},
      {19036, "An unknown error occurred."},
      {19040, "Custom %d [%s] %s 100%%"},
      {19050, "Replace the tape?"},
  }};
};

TEST_F(AlertTest, ReportErrorChoosesTextAndFormat) {
  const std::string kDefault = "The operation could not be completed. ";
  struct Case {
    long error;
    long formatId;
    std::optional<std::string> shown;  // nullopt: no box at all
  };
  // Error 1 shows no box, with or without a format. Format id 0 selects string 19035, and 19036
  // fills in when an error has no text. The edges are 1023 below the first text, -14000 one past
  // the last system text, and LONG_MIN, whose negation does not fit in a long.
  const std::vector<Case> cases = {
      {1, 0, std::nullopt},
      {1, 19040, std::nullopt},
      {3613, 0, kDefault + "The disk is locked."},
      {3614, 0, kDefault + "An unknown error occurred."},
      {1024, 0, kDefault + "First application error."},
      {1023, 0, kDefault + "An unknown error occurred."},
      {500, 0, kDefault + "An unknown error occurred."},
      {0, 0, kDefault + "An unknown error occurred."},
      {-108, 0, kDefault + "There is not enough memory."},
      {-13999, 0, kDefault + "Last system text."},
      {-14000, 0, kDefault + "An unknown error occurred."},
      {LONG_MIN, 0, kDefault + "An unknown error occurred."},
      // Only the first %s takes the text; other conversions are left as written.
      {3613, 19040, "Custom %d [The disk is locked.] %s 100%"},
      // A format id with no text falls back to the bare error text.
      {3613, 19999, "The disk is locked."},
  };
  for (const auto& c : cases) {
    sink.boxes.clear();
    ReportError(c.error, 12345, c.formatId);
    if (!c.shown) {
      EXPECT_TRUE(sink.boxes.empty()) << c.error;
      continue;
    }
    ASSERT_EQ(sink.boxes.size(), 1u) << c.error;
    EXPECT_EQ(sink.boxes[0].text, *c.shown) << c.error;
    EXPECT_EQ(sink.boxes[0].error, c.error);
    EXPECT_EQ(sink.boxes[0].icon, 1);
    EXPECT_FALSE(sink.boxes[0].hex);
  }
}

TEST_F(AlertTest, ErrorTextIsLengthPrefixedAndCut) {
  unsigned char text[256];
  memset(text, 0xEE, sizeof text);
  EXPECT_EQ(GetErrorText(-108, 0, text), text);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(text + 1), text[0]), "There is not enough memory.");
  // Error 500 has no string: here the result is an empty text, while ReportError shows the
  // unknown-error text for it.
  GetErrorText(500, 0, text);
  EXPECT_EQ(text[0], 0);

  // This table replaces the fixture's as the source. Its own 19035 is a bare %s, so the box shows
  // just the error text, cut from 400 to 255 characters.
  FakeResourceStrings longText{{{3000, std::string(400, 'x')}, {19035, "%s"}}};
  GetErrorText(3000, 0, text);
  EXPECT_EQ(text[0], 255);
  ReportError(3000, 0, 0);
  ASSERT_EQ(sink.boxes.size(), 1u);
  EXPECT_EQ(sink.boxes[0].text, std::string(255, 'x'));
}

TEST_F(AlertTest, ConfirmShowsTheStringAndAnswersTheUser) {
  sink.answer = true;
  EXPECT_TRUE(ConfirmWithMessage(19050));
  sink.answer = false;
  EXPECT_FALSE(ConfirmWithMessage(19050));
  EXPECT_EQ(sink.confirmed, (std::vector<std::string>{"Replace the tape?", "Replace the tape?"}));

  // Without a dialog layer nothing is confirmed.
  SetErrorAlertSink(nullptr);
  EXPECT_FALSE(ConfirmWithMessage(19050));
}

TEST(AppStrings, LoadsCutsAndPrefixes) {
  const std::string accented = "Caf\xC3\xA9";  // the é takes two bytes
  FakeResourceStrings strings{
      {{19039, "Filler"}, {19100, accented}, {19101, std::string(300, 'a')}}};

  EXPECT_EQ(LoadAppString(19039), "Filler");
  EXPECT_EQ(LoadAppString(4242), "");

  char buffer[8];
  // The result counts bytes without the terminator, 6 for Filler; a missing id gives 0 and empties
  // the buffer, which still held Filler.
  EXPECT_EQ(LoadAppString(buffer, 19039, sizeof buffer), 6);
  EXPECT_STREQ(buffer, "Filler");
  EXPECT_EQ(LoadAppString(buffer, 4242, sizeof buffer), 0);
  EXPECT_STREQ(buffer, "");
  // Room for 4 bytes: the cut never leaves half a character.
  EXPECT_EQ(LoadAppString(buffer, 19100, 5), 3);
  EXPECT_STREQ(buffer, "Caf");
  EXPECT_EQ(LoadAppString(buffer, 19100, 6), 5);
  EXPECT_EQ(std::string(buffer), accented);

  unsigned char p[256];
  // A length-prefixed text has no terminator: of 256 bytes one is the length and 255 are text, up
  // to p[255]. In the same way 4 bytes hold a length of 3 and Fil.
  EXPECT_EQ(LoadAppPString(p, 19101, sizeof p), 255);
  EXPECT_EQ(p[0], 255);
  EXPECT_EQ(p[255], 'a');
  unsigned char small[4] = {9, 9, 9, 9};
  EXPECT_EQ(LoadAppPString(small, 19039, sizeof small), 3);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(small + 1), small[0]), "Fil");
}

}  // namespace
