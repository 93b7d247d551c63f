// A render whose source cannot be read fails the way every entry point of
// the render library fails: it throws, says where it stopped, what it was
// rendering there and why, and leaves no file behind.
#include <sys/stat.h>
#include <unistd.h>

#include "support/TestPaths.h"
#include "RenderFixture.h"
#include "foundation/AppStrings.h"
#include "foundation/Failure.h"
#include "toolbox/ResourceModule.h"

using namespace rendertest;

namespace {

class RenderFailure : public RenderFixture {
 protected:
  void SetUp() override {
    RenderFixture::SetUp();
    before_ = toolbox::CurrentResourceSource();
    setenv("MONTAQ_APP_DIR", testsupport::AppDir(), 1);
    ASSERT_TRUE(toolbox::LoadProgramResources());
  }
  void TearDown() override {
    toolbox::SetResourceSource(before_);
    RenderFixture::TearDown();
  }
  const toolbox::ResourceModule* before_ = nullptr;
};

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

std::string ErrorText(long error) {
  unsigned char text[256];
  GetErrorText(error, 0, text);
  const std::string said(reinterpret_cast<const char*>(text + 1), text[0]);
  return said.empty() ? LoadAppString(kStrNoErrorText) : said;
}

TEST_F(RenderFailure, AnUnreadableSourceFailsTheRenderNamingWhereAndLeavesNoFile) {
  Source('A', "testsrc", 30)->SetName("A.mov");
  Source('B', "testsrc2", 30)->SetName("B.mov");
  Row("A0:20 D10 B0:20");
  // Each case makes one more source unreadable: the file is still there,
  // but its frames are gone.
  struct Case {
    const char* what;
    char unreadable;
    const char* stoppedAt;
    const char* shown;  // what the message says was rendered there
  } cases[] = {
      {"the clip after the dissolve", 'B', "00:00:00;", " on V1"},
      {"the first clip", 'A', "00:00:00;00", "\"A.mov\" on V1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(truncate(paths_[c.unreadable].c_str(), 4096), 0);
    const std::string out = Path(std::string("Out") + c.unreadable + ".mov");
    NLQTRenderer renderer;
    NLCompositionRenderTarget target(root_, renderer, 720, 480);
    std::string text;
    long error = 0;
    try {
      renderer.BeginRender(target, out, 0, root_.GetLengthCount(), kRenderSilent | kRenderNoNaming);
    } catch (const NLRenderFailure& failure) {
      error = failure.error;
      text = failure.Text();
    } catch (const CTCLException& failure) {
      ADD_FAILURE() << "a failure that does not say where: " << failure.error;
    }
    EXPECT_NE(error, 0);
    EXPECT_EQ(text.rfind(std::string("The render stopped at ") + c.stoppedAt, 0), 0u) << text;
    EXPECT_NE(text.find(c.shown), std::string::npos) << text;
    EXPECT_EQ(text.size() - text.rfind(": " + ErrorText(error)), ErrorText(error).size() + 2) << text;
    EXPECT_FALSE(renderer.IsReady());
    EXPECT_FALSE(renderer.IsBusy());
    EXPECT_FALSE(Exists(out));
    EXPECT_FALSE(Exists(RenderPartPath(out)));
  }
}

}  // namespace
