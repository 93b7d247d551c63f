// Toolkit files: creating, opening and closing, the HEAD and identification,
// the class dictionary, open errors, golden bytes.
#include "ToolkitFixture.h"

#include <cstring>

TEST_F(ToolkitFixture, NewProjectFileHasItsHeadAndReopens) {
  omfHdl_t file = Create("a.omf", kOmfRev1x);
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(omfsCloseFile(file), OM_ERR_NONE);
  file = Open("a.omf");
  ASSERT_NE(file, nullptr);
  omfFileRev_t rev = -1;
  EXPECT_EQ(omfsFileGetRev(file, &rev), OM_ERR_NONE);
  EXPECT_EQ(rev, kOmfRev1x);
  omfObject_t head = nullptr;
  ASSERT_EQ(omfsGetHeadObject(file, &head), OM_ERR_NONE);
  char tag[4] = {};
  EXPECT_EQ(omfsReadObjectTag(file, head, 1, tag), OM_ERR_NONE);
  EXPECT_EQ(std::string(tag, 4), "HEAD");
  EXPECT_EQ(omfsCloseFile(file), OM_ERR_NONE);
}
