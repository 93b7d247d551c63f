// The damaged source frames a render concealed are told to the user when
// the render ends, each by its file and frame.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/RenderProgress.h"
#include "media/render/NLRenderer.h"
#include "ui/UiConstants.h"
#include "ui/testing/UiTestApp.h"
#include "support/TestPaths.h"

namespace {

TEST(RenderReport, TheUserIsToldWhichDamagedFramesTheRenderConcealed) {
  ui::UiTestApp& app = ui::UiTestApp::Get(testsupport::AppDir());
  app.Reset();
  struct Case {
    int count;
    const char* says;
    int lastListed;  // the last frame named; the rest are counted
    const char* rest;
  } cases[] = {
      {1, "1 damaged source frame could not be decoded", 52, nullptr},
      {23, "23 damaged source frames could not be decoded", 71, "and 3 more."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    app.Answers().Clear();
    std::vector<std::string> frames;
    for (int i = 0; i < c.count; ++i) frames.push_back("frame " + std::to_string(52 + i) + " of Clip.mov");
    app.Answers().AnswerMessageBox(IDOK);
    ProgramRenderHost().ReportConcealedFrames(frames);
    ASSERT_EQ(app.Answers().Asked().size(), 1u);
    const std::string& text = app.Answers().Asked()[0].text;
    EXPECT_NE(text.find(c.says), std::string::npos) << text;
    EXPECT_NE(text.find("frame 52 of Clip.mov"), std::string::npos) << text;
    EXPECT_NE(text.find("frame " + std::to_string(c.lastListed) + " of Clip.mov"), std::string::npos) << text;
    EXPECT_EQ(text.find("frame " + std::to_string(c.lastListed + 1) + " of"), std::string::npos) << text;
    if (c.rest) {
      EXPECT_NE(text.find(c.rest), std::string::npos) << text;
    }
  }
  app.Answers().Clear();
}

}  // namespace
