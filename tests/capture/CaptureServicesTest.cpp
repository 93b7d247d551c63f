// The capture layer fills the document's capture command at start-up.
#include <gtest/gtest.h>

#include "app/CaptureCommand.h"
#include "capture/NLCaptureServices.h"

TEST(CaptureServices, InstallingFillsTheDocumentsCaptureCommand) {
  SetCaptureCommand({});
  EXPECT_FALSE(GetCaptureCommand());
  capture::InstallCaptureServices();
  EXPECT_TRUE(GetCaptureCommand());
  SetCaptureCommand({});
}
