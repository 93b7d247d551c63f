/*
 * Opens, reopens and closes the component wrapper against the fake DV component, and checks the
 * thrown error codes, the wrapper's own state and the registry's count of open instances side by
 * side. The fake's answers come from one shared log, which the fixture starts afresh for every
 * test.
 */
#include "media/codec/NLAppleComponent.h"

#include <gtest/gtest.h>

#include "DVComponentFake.h"
#include "foundation/Failure.h"
#include "media/MediaErrors.h"

namespace {

using AppleComponent = dvfake::FakeDVComponents;

// Turns the thrown code into a return value, with 0 when the open succeeds; an exception of
// another type passes through and fails the test.
long OpenError(NLAppleComponent& c, OSType subtype) {
  try {
    c.Open(kImageCodecComponentType, subtype, kNoxsManufacturer);
  } catch (const CTCLException& e) {
    return e.error;
  }
  return 0;
}

Component DVComponent() {
  ComponentDescription d{kImageCodecComponentType, kDVCNTSCCodecType, kNoxsManufacturer, 0, 0};
  return FindNextComponent(nullptr, &d);
}

int OpenCount() { return toolbox::ComponentRegistry::Instance().OpenInstanceCount(DVComponent()); }

TEST_F(AppleComponent, OpenTwiceKeepsTheFirstInstance) {
  NLAppleComponent c;
  EXPECT_FALSE(c.IsOpen());
  ComponentInstance first = c.Open(kImageCodecComponentType, kDVCNTSCCodecType, kNoxsManufacturer);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(OpenError(c, kDVCNTSCCodecType), kComponentAlreadyOpen);
  EXPECT_EQ(OpenError(c, kDVCPALCodecType), kComponentAlreadyOpen);
  EXPECT_TRUE(c.IsOpen());
  EXPECT_EQ(c.GetInstance(), first);
  EXPECT_EQ(OpenCount(), 1);
  // The fake answers noErr to this selector, so the call shows that the first instance still works
  // after the two refused opens.
  EXPECT_EQ(CallComponent(first, kDVDecompressSelect, {0}), noErr);
}

TEST_F(AppleComponent, FailedOpensLeaveItClosed) {
  // An unregistered subtype is not found, while a component that refuses to open is reported as
  // kComponentCannotOpen and its own memFullErr is not passed on.
  struct Case {
    OSType subtype;
    OSErr openAnswer;
    long error;
  } cases[] = {
      {FOUR_CHAR("none"), noErr, kNoSuchComponent},
      {kDVCNTSCCodecType, memFullErr, kComponentCannotOpen},
  };
  for (const Case& k : cases) {
    log().openAnswer = k.openAnswer;
    NLAppleComponent c;
    EXPECT_EQ(OpenError(c, k.subtype), k.error);
    EXPECT_FALSE(c.IsOpen());
    EXPECT_EQ(c.GetInstance(), nullptr);
  }
}

// Close throws the component's answer but is closed all the same; the
// destructor closes silently.
TEST_F(AppleComponent, ClosingReportsTheCloseResult) {
  {
    NLAppleComponent c;
    c.Open(kImageCodecComponentType, kDVCNTSCCodecType, kNoxsManufacturer);
    log().closeAnswer = -50;
    long error = 0;
    try {
      c.Close();
    } catch (const CTCLException& e) {
      error = e.error;
    }
    EXPECT_EQ(error, -50);
    EXPECT_FALSE(c.IsOpen());
    EXPECT_EQ(OpenCount(), 0);
    c.Close();  // closed: nothing to do, nothing thrown
  }
  {
    // The fake still answers -50 to a close here, because the log is not reset between the two
    // blocks.
    NLAppleComponent c;
    c.Open(kImageCodecComponentType, kDVCNTSCCodecType, kNoxsManufacturer);
    EXPECT_EQ(OpenCount(), 1);
  }
  EXPECT_EQ(OpenCount(), 0);
}

}  // namespace
