// The folder picker, answered through the modal-answer seam.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "FoundationTestSupport.h"
#include "dialogs/DialogLayer.h"
#include "toolbox/ToolboxTypes.h"
#include "ui/ModalAnswers.h"
#include "ui/testing/ScriptedModalAnswers.h"

namespace {

class FolderPickerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The earlier answers are kept so that TearDown can restore them before answers_ is destroyed.
    previousAnswers_ = &ui::CurrentModalAnswers();
    ui::SetModalAnswers(&answers_);
  }
  void TearDown() override { ui::SetModalAnswers(previousAnswers_); }

  ui::ScriptedModalAnswers answers_;
  ui::ModalAnswers* previousAnswers_ = nullptr;
};

TEST_F(FolderPickerTest, BrowseForFolderAnswersCancelChoiceOrFailure) {
  ScratchFolder dir;
  std::string path = "unchanged";
  answers_.AnswerFolder(std::nullopt);
  // Cancel answers 0 and leaves the caller's path as it was, which the marker text shows.
  EXPECT_EQ(BrowseForFolder(dir.path().c_str(), "Work folder", path), 0);
  EXPECT_EQ(path, "unchanged");
  ASSERT_EQ(answers_.Asked().size(), 1u);
  EXPECT_EQ(answers_.Asked()[0].text, "Work folder");

  answers_.AnswerFolder(dir.path());
  // The starting folder and the title may both be null. A choice answers 1 and overwrites the
  // path.
  EXPECT_EQ(BrowseForFolder(nullptr, nullptr, path), 1);
  EXPECT_EQ(path, dir.path());

  // A chosen folder that does not exist is raised as a failure with ioErr, not answered as a
  // cancel.
  answers_.AnswerFolder(dir / "nowhere");
  EXPECT_EQ(FailureOf([&] { BrowseForFolder(nullptr, "t", path); }), ioErr);
  EXPECT_EQ(answers_.Remaining(), 0u);
}

}  // namespace
