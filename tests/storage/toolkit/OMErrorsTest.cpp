/*
 * Checks how the toolkit words its error codes, joins container messages to them and keeps a trail
 * of where an error arose and passed. A small struct poses as the file: its address is the handle,
 * and two hooks cast that handle back to give out its trail buffer and container texts, so a test
 * can read what the error functions wrote. The hooks are global state, installed before each test
 * and taken out after it. A raise has to come before the passes that extend its trail.
 */
#include "storage/toolkit/OMErrors.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <string>

namespace {

// A stand-in for a toolkit file: its trail and the container errors of the
// file and of its session.
struct FakeFile {
  char trail[kOmDebugTrailSize] = {};
  const char* fileError = nullptr;
  const char* sessionError = nullptr;
};

// The capacity is the whole array, terminator included, so the longest trail has kOmDebugTrailSize
// - 1 characters, as the full-trail test expects.
char* TrailOf(omfHdl_t file, omfInt32* capacity) {
  *capacity = kOmDebugTrailSize;
  return reinterpret_cast<FakeFile*>(file)->trail;
}
// Either text may be null, which stands for no message at that level. The file's own text is
// preferred: with both set, the expanded string shows "bad TOC" and leaves "session" out.
const char* ContainerTextOf(omfHdl_t file, omfBool ofSession) {
  auto* f = reinterpret_cast<FakeFile*>(file);
  return ofSession ? f->sessionError : f->fileError;
}

class OMErrorsTest : public testing::Test {
 protected:
  void SetUp() override {
    omfsErrorInit();
    omfErrorFileHooks hooks = {TrailOf, ContainerTextOf};
    omfsSetErrorFileHooks(&hooks);
  }
  void TearDown() override { omfsSetErrorFileHooks(nullptr); }
  // The handle is the fake's address, so it may go only to functions that reach the file through
  // the hooks, not to code that reads a real file's fields.
  omfHdl_t Handle() { return reinterpret_cast<omfHdl_t>(&file); }
  FakeFile file;
};

TEST_F(OMErrorsTest, EveryCodeHasItsText) {
  const struct {
    omfErr_t code;
    const char* text;
  } cases[] = {
      {0, "OMFI: Success"},
      {OM_ERR_NULLOBJECT, "OMFI_ERR: Null OMFI/Bento object"},
      {OM_ERR_CODEC_INVALID, "CODEC invalid or not loaded"},
      {OM_ERR_PROP_NOT_PRESENT, "OMFI_ERR: Property missing from the file"},
      {OM_ERR_USE_PULLDOWN_REF,
       "OMFI_ERR: use omfmMobAddPulldownRef() instead of omfmMobAddPhysSourceRef() for pulldown"},
      {163, "OMFI_ERR: Unknown error code"},
      {OM_ERR_SEARCH_ITER_REQUIRED,
       "OMFI_ERR: This iterator handle must be allocated by omfiMobOpenSearch()"},
      {OM_ERR_CONTAINER_ERROR, "OMFI_ERR: Bento container error"},
      {OM_ERR_TEST_FAILED, "OMFI_TESTING_ERR: Test Failed"},
      {210, "OMFI_ERR: Unknown error code"},
      {-1, "OMFI_ERR: Unknown error code"},
  };
  for (const auto& c : cases) EXPECT_STREQ(omfsGetErrorString(c.code), c.text) << c.code;
  int withText = 0;
  // Adds 1 for each code whose text differs from the fallback. Gaps such as 163 add 0, so giving a
  // gap a text, or adding a code with one, changes the expected 209.
  for (omfErr_t code = 0; code <= OM_ERR_LAST_CODE; code++)
    withText += std::strcmp(omfsGetErrorString(code), "OMFI_ERR: Unknown error code") != 0;
  EXPECT_EQ(withText, 209);
}

TEST_F(OMErrorsTest, ExpandedTextAddsTheContainerMessageOnlyForContainerFailures) {
  const struct {
    omfErr_t code;
    const char* fileError;
    const char* sessionError;
    // Counts the terminator. The container text has 31 characters, so size 31 keeps 30 and loses
    // the final "r"; size 37 leaves 37 - 1 - 31 = 5 places, enough for the newline and "[bad".
    int bufferSize;
    std::string expected;
  } cases[] = {
      {OM_ERR_CONTAINER_ERROR, "bad TOC", "session", 200,
       "OMFI_ERR: Bento container error\n[bad TOC]"},
      {OM_ERR_FILE_NOT_FOUND, nullptr, "no such file", 200,
       "OMFI_ERR: File not found.\n[no such file]"},
      {OM_ERR_CONTAINER_ERROR, nullptr, nullptr, 200, "OMFI_ERR: Bento container error"},
      {OM_ERR_PROP_NOT_PRESENT, "bad TOC", nullptr, 200,
       "OMFI_ERR: Property missing from the file"},
      // Cut texts are terminated and carry no container message.
      {OM_ERR_CONTAINER_ERROR, "bad TOC", nullptr, 10, "OMFI_ERR:"},
      {OM_ERR_CONTAINER_ERROR, "bad TOC", nullptr, 31, "OMFI_ERR: Bento container erro"},
      {OM_ERR_CONTAINER_ERROR, "bad TOC", nullptr, 1, ""},
      // The container message itself is cut to the room left.
      {OM_ERR_CONTAINER_ERROR, "bad TOC", nullptr, 37, "OMFI_ERR: Bento container error\n[bad"},
  };
  for (const auto& c : cases) {
    file.fileError = c.fileError;
    file.sessionError = c.sessionError;
    char buffer[256];
    // The fill turns the byte at bufferSize into a guard, so the array must stay larger than the
    // largest size in the table, 200.
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(omfsGetExpandedErrorString(Handle(), c.code, c.bufferSize, buffer), buffer);
    EXPECT_EQ(std::string(buffer), c.expected) << c.code << " in " << c.bufferSize;
    EXPECT_EQ(buffer[c.bufferSize], 'x');  // nothing written past the buffer
  }
  char buffer[64];
  EXPECT_STREQ(omfsGetExpandedErrorString(nullptr, OM_ERR_CONTAINER_ERROR, 64, buffer),
               "OMFI_ERR: Bento container error");
}

void Innermost(omfHdl_t file) { omfRegErrDebug(file, OM_ERR_BAD_PROP, "omAcces.cpp", 10); }
void Middle(omfHdl_t file) {
  Innermost(file);
  omfReregErrDebug(file, OM_ERR_BAD_PROP, "omUtils.cpp", 20);
}
// Three nested calls copy how an error climbs: the innermost raises it, then each caller registers
// the pass after its callee returns, so the trail reads from the inside out: 10, 20, 30.
void Outer(omfHdl_t file) {
  Middle(file);
  omfReregErrDebug(file, OM_ERR_BAD_PROP, "omFile.cpp", 30);
}

TEST_F(OMErrorsTest, TrailRecordsWhereAnErrorWasRaisedAndWhereItPassed) {
  // Old text put in first shows that a raise starts the trail afresh, while the passes append to
  // it.
  std::strcpy(file.trail, "an older failure\n");
  Outer(Handle());
  EXPECT_STREQ(file.trail,
               "Error Raised <119>OMFI_ERR: Property code out of range @ 10 in 'omAcces.cpp'\n"
               "   Error <119>OMFI_ERR: Property code out of range propagated  @ 20 in "
               "'omUtils.cpp'\n"
               "   Error <119>OMFI_ERR: Property code out of range propagated  @ 30 in "
               "'omFile.cpp'\n");

  testing::internal::CaptureStdout();
  omfPrintStackTrace(Handle());
  std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(printed, std::string("***Stack trace from last error****\n") + file.trail + "\n");

  testing::internal::CaptureStdout();
  omfsPrintContainerError(12, "cannot open", 77, "omFile.cpp");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "<Bento 12>cannot open @ 77 in 'omFile.cpp'\n");
}

// Reads raise the same few errors at the same few places again and again;
// whatever the trail held before, it shows the error raised last.
TEST_F(OMErrorsTest, TheTrailShowsTheErrorRaisedLastAmongRepeatedOnes) {
  const std::string absent =
      "Error Raised <123>OMFI_ERR: Property missing from the file @ 5 in 'omAcces.cpp'\n";
  const std::string bad = "Error Raised <119>OMFI_ERR: Property code out of range @ 7 in 'omAcces.cpp'\n";
  const std::string other = "Error Raised <123>OMFI_ERR: Property missing from the file @ 5 in 'omFile.cpp'\n";
  char source[] = "omAcces.cpp";  // the same place named by another text
  const struct {
    omfErr_t code;
    const char* source;
    int line;
    bool passOn;  // a pass of the error up the calls after its raising
    const std::string* trail;
  } steps[] = {
      {OM_ERR_PROP_NOT_PRESENT, "omAcces.cpp", 5, false, &absent},
      {OM_ERR_BAD_PROP, "omAcces.cpp", 7, false, &bad},
      {OM_ERR_PROP_NOT_PRESENT, "omAcces.cpp", 5, false, &absent},
      {OM_ERR_PROP_NOT_PRESENT, "omAcces.cpp", 5, true, &absent},
      {OM_ERR_PROP_NOT_PRESENT, "omAcces.cpp", 5, false, &absent},
      {OM_ERR_PROP_NOT_PRESENT, "omFile.cpp", 5, false, &other},
      {OM_ERR_PROP_NOT_PRESENT, source, 5, false, &absent},
      {OM_ERR_BAD_PROP, "omAcces.cpp", 7, false, &bad},
  };
  for (size_t i = 0; i < std::size(steps); ++i) {
    const auto& step = steps[i];
    // Step 4 raises the same error as step 3, but the trail has been changed from outside. The
    // raise must write its text again rather than count on what it left there.
    if (i == 4) std::strcpy(file.trail, "written over\n");
    omfRegErrDebug(Handle(), step.code, step.source, step.line);
    if (step.passOn) {
      omfReregErrDebug(Handle(), step.code, "omUtils.cpp", 9);
      EXPECT_NE(std::string(file.trail), *step.trail) << i;
    } else {
      EXPECT_EQ(std::string(file.trail), *step.trail) << i;
    }
  }
  // Pointer, code and line now match step 6, but the characters behind the pointer have changed.
  // Telling places apart by address would still show omAcces.cpp here, so the text has to count.
  std::strcpy(source, "omTable.cpp");
  omfRegErrDebug(Handle(), OM_ERR_PROP_NOT_PRESENT, source, 5);
  EXPECT_EQ(std::string(file.trail),
            "Error Raised <123>OMFI_ERR: Property missing from the file @ 5 in 'omTable.cpp'\n");
}

TEST_F(OMErrorsTest, AFullTrailStaysTerminatedWithinItsBuffer) {
  omfRegErrDebug(Handle(), OM_ERR_BAD_PROP, "omAcces.cpp", 1);
  for (int i = 0; i < 100; i++) omfReregErrDebug(Handle(), OM_ERR_BAD_PROP, "omUtils.cpp", i);
  // The passes offer more than the buffer holds, so the trail ends exactly one short of its size,
  // leaving that byte for the terminator.
  EXPECT_EQ(std::strlen(file.trail), static_cast<size_t>(kOmDebugTrailSize - 1));
  // Without a file, or before the file layer installs its hooks, nothing is kept.
  omfRegErrDebug(nullptr, OM_ERR_BAD_PROP, "omAcces.cpp", 1);
  omfsSetErrorFileHooks(nullptr);
  // Emptying the first byte makes a write visible: with the hooks gone, the handle alone must lead
  // to no trail.
  file.trail[0] = 0;
  omfRegErrDebug(Handle(), OM_ERR_BAD_PROP, "omAcces.cpp", 1);
  EXPECT_EQ(file.trail[0], 0);
}

}  // namespace
