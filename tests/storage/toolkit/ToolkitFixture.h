// A toolkit session on a virtual clock with a scratch folder for its files.
#pragma once

#include "storage/toolkit/OMAccess.h"
#include "storage/toolkit/OMFile.h"
#include "storage/toolkit/OMSession.h"
#include "system/Clock.h"

#include <gtest/gtest.h>

#include "support/TempFolder.h"
#include "support/FileBytes.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Each test gets its own object, and with it a new clock, folder and session. The clock goes in
// before the session begins and comes out after it ends.
class ToolkitFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    clock_.SetQuantum(0);
    sys::SetClock(&clock_);
    ASSERT_TRUE(folder_.ok());
    dir_ = folder_.path();
    omfProductIdentification_t ident = {};
    ident.companyName = "Test Company";
    ident.productName = "Test Product";
    ident.productID = 42;
    ident.productVersion = {1, 2, 3, 4, 5};
    ASSERT_EQ(omfsBeginSession(&ident, &session_), OM_ERR_NONE);
  }

  void TearDown() override {
    // TearDown also runs when SetUp stopped at a failed assertion, and then there may be no
    // session to end.
    if (session_) {
      EXPECT_EQ(omfsEndSession(session_), OM_ERR_NONE);
    }
    session_ = nullptr;
    // Must happen before the fixture is destroyed, since the installed clock is its member.
    sys::ResetClock();
  }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

  static std::vector<uint8_t> Bytes(const std::string& path) {
    return testsupport::ReadFileBytes(path);
  }

  // Uses EXPECT because ASSERT cannot be used in a function that returns a value. The caller must
  // check the handle itself before relying on it.
  omfHdl_t Create(const std::string& name, omfFileRev_t rev) {
    omfHdl_t file = nullptr;
    EXPECT_EQ(omfsCreateFile(Path(name).c_str(), session_, rev, &file), OM_ERR_NONE);
    return file;
  }

  // Opens read-only; tests that change a file call omfsModifyFile themselves.
  omfHdl_t Open(const std::string& name) {
    omfHdl_t file = nullptr;
    EXPECT_EQ(omfsOpenFile(Path(name).c_str(), session_, &file), OM_ERR_NONE);
    return file;
  }

  omfObject_t NewObject(omfHdl_t file, const char* classID) {
    omfObject_t object = nullptr;
    EXPECT_EQ(omfsObjectNew(file, classID, &object), OM_ERR_NONE);
    return object;
  }

  sys::SimClock clock_{0};
  testsupport::TempFolder folder_{"toolkit"};
  std::string dir_;
  omfSessionHdl_t session_ = nullptr;
};
