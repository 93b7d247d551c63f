// The project window's behaviour without windows: the director's build,
// layout and view switch, the bin list's rules and the clip commands, on a
// project in memory.
#include <gtest/gtest.h>

#include <algorithm>

#include "ProjectTestProject.h"
#include "app/project/ProjectWindowLogic.h"
#include "app/project/ProjectWindowPrefs.h"
#include "model/NLProjectPreferences.h"
#include "ui/testing/UiTestApp.h"
#include "support/TestPaths.h"

namespace {

class Host : public ProjectWindowHost {
 public:
  void SetModified() override { ++modified; }
  NLProjectPreferences* ProjectPreferences() override { return prefs; }
  bool AskDeleteOptions(unsigned templateId, bool* removeFiles) override {
    asked.push_back(templateId);
    *removeFiles = false;
    return answerOK;
  }
  void ShowError(unsigned id) override { errors.push_back(id); }
  void RenameItem(NLComponent* item, const std::string& name) override {
    item->SetName(name.c_str());
    ++renames;
  }
  void ViewModeChanged(int16_t mode) override { modes.push_back(mode); }
  void ShowClipProperties(NLComponent* item) override { routed.push_back({"properties", item}); }
  void OpenClips(const std::vector<NLComponent*>& items) override {
    routed.push_back({"open", items.front()});
  }
  void PrintToVideo(NLComponent* item) override { routed.push_back({"print", item}); }
  bool AskDetachOptions(bool*, bool*) override {
    routed.push_back({"detach options", nullptr});
    return false;
  }
  std::string ChooseAttachFile() override { return attachFile; }
  bool AttachMediaFile(NLComponent* master, const std::string& path) override {
    routed.push_back({"attach " + path, master});
    return true;
  }

  int modified = 0;
  int renames = 0;
  bool answerOK = true;
  NLProjectPreferences* prefs = nullptr;
  std::vector<unsigned> asked, errors;
  std::vector<int16_t> modes;
  std::vector<std::pair<std::string, NLComponent*>> routed;
  std::string attachFile;
};

class ProjectWindowLogic : public testing::Test {
 protected:
  void SetUp() override {
    ui::UiTestApp::Get(testsupport::AppDir());
    WriteLayoutPreferences(SProjectLayout::Defaults());
    a = project.AddMaster("Alpha", {0, 0});
    b = project.AddMaster("Bravo", {0, 1});
    c = project.AddMaster("Charlie", {1, 0});
    director = std::make_unique<CProjectDirector>(project.editor.get(), &host, nullptr);
    director->Build(true);
  }
  void TearDown() override { director.reset(); }

  projtest::Project project;
  Host host;
  std::unique_ptr<CProjectDirector> director;
  NLMediaObject *a = nullptr, *b = nullptr, *c = nullptr;
};

TEST_F(ProjectWindowLogic, OkWithoutAChangeLeavesTheProjectUnmodified) {
  SProjectLayout same = director->GetLayout();
  director->SetLayout(same);
  EXPECT_EQ(host.modified, 0) << "an unchanged layout marked the project modified";
  SProjectLayout changed = same;
  changed.columns[3].visible = 0;
  director->SetLayout(changed);
  EXPECT_EQ(host.modified, 1);
  EXPECT_EQ(director->GetLayout().columns[3].visible, 0);
}

TEST_F(ProjectWindowLogic, ChoosingTheShownViewDoesNothingAndASwitchKeepsTheSelection) {
  ClipViewLogic& clips = director->Clips();
  clips.SelectOnly(b);
  clips.Toggle(c);
  director->SwitchView(kViewTextList);
  EXPECT_TRUE(host.modes.empty()) << "the shown view was rebuilt";
  director->SwitchView(kViewPictureGrid);
  EXPECT_EQ(host.modes, std::vector<int16_t>{kViewPictureGrid});
  EXPECT_FALSE(clips.IsTextList());
  EXPECT_EQ(clips.Selection(), (std::vector<NLComponent*>{b, c}));
  // The grid places the items by their cells.
  EXPECT_EQ(clips.Placement().At(0, 1), clips.RowOf(b));
  EXPECT_EQ(clips.Placement().At(1, 0), clips.RowOf(c));
  EXPECT_EQ(clips.Placement().At(1, 1), -1);
  EXPECT_EQ(director->GetLayout().viewMode, kViewPictureGrid);
}

TEST_F(ProjectWindowLogic, DeletingFollowsTheEditorsRuleOfWhoStillUsesAClip) {
  ClipViewLogic& clips = director->Clips();
  // Every master clip is listed by the project; that alone must not keep
  // it from being deleted.
  ASSERT_TRUE(a->IsAttached());
  clips.SelectOnly(a);
  EXPECT_EQ(clips.DeleteSelection(), ClipViewLogic::DeleteOutcome::Deleted);
  EXPECT_EQ(project.Names(1), "Bravo Charlie");
  EXPECT_EQ(host.asked, std::vector<unsigned>{kDlgDeleteClips});
  // The view followed the editor's notices.
  EXPECT_EQ(clips.RowOf(a), -1);
  EXPECT_TRUE(clips.Selection().empty());
  // Undo brings it back into the view.
  ASSERT_TRUE(project.app.Undo());
  EXPECT_EQ(project.Names(1), "Bravo Charlie Alpha");
  EXPECT_GE(clips.RowOf(a), 0);

  // A clip the sequence plays cannot go: refused before any question.
  project.UseInSequence(b);
  host.asked.clear();
  clips.SelectOnly(b);
  EXPECT_EQ(clips.DeleteSelection(), ClipViewLogic::DeleteOutcome::Refused);
  EXPECT_EQ(host.errors, std::vector<unsigned>{kErrNothingDeletable});
  EXPECT_TRUE(host.asked.empty());
  // With one that can go among them, the editor deletes that one only.
  clips.Toggle(c);
  EXPECT_EQ(clips.DeleteSelection(), ClipViewLogic::DeleteOutcome::Deleted);
  EXPECT_EQ(project.Names(1), "Bravo Alpha");
  // Cancelling the options deletes nothing.
  host.answerOK = false;
  clips.SelectOnly(a);
  EXPECT_EQ(clips.DeleteSelection(), ClipViewLogic::DeleteOutcome::Cancelled);
  EXPECT_EQ(project.Names(1), "Bravo Alpha");
}

TEST_F(ProjectWindowLogic, BinsComeAndGoThroughTheEditor) {
  BinListLogic& bins = director->Bins();
  ASSERT_EQ(bins.Count(), 1);
  EXPECT_FALSE(bins.CanDeleteBin(1)) << "the only bin";
  director->RunCommand(kCmdNewBin);
  ASSERT_EQ(bins.Count(), 2);
  EXPECT_EQ(director->CurrentBin(), 2) << "a new bin becomes the current one";
  EXPECT_TRUE(director->Clips().Rows().empty());
  EXPECT_TRUE(bins.CanDeleteBin(2));
  EXPECT_FALSE(bins.CanDeleteBin(1)) << "a bin holding clips";
  // A rename that changes nothing is not an edit.
  const int postsBefore = project.app.posts;
  EXPECT_FALSE(bins.CommitRename(2, bins.Names()[1]));
  EXPECT_FALSE(bins.CommitRename(2, ""));
  EXPECT_EQ(project.app.posts, postsBefore);
  EXPECT_TRUE(bins.CommitRename(2, "Interviews"));
  EXPECT_EQ(bins.Names()[1], "Interviews");
  ASSERT_TRUE(project.app.Undo());
  EXPECT_EQ(std::string(project.Bin(2).Name()), bins.Names()[1]);
  EXPECT_NE(bins.Names()[1], "Interviews");

  // Clips moved to another bin leave the view.
  director->SetCurrentBin(1);
  director->Clips().SelectOnly(a);
  director->Clips().DropAtCell({a}, 1, false, 0, 0);  // a move inside the bin
  EXPECT_EQ(director->Clips().Rows().size(), 3u);
  project.editor->MoveItemsToBin({a}, 1, 2);
  EXPECT_EQ(director->Clips().Rows().size(), 2u);
  EXPECT_TRUE(director->Clips().Selection().empty());

  // Empty bin: enabled only with clips, and asks with its own template.
  EXPECT_TRUE(director->CanEmptyCurrentBin());
  director->RunCommand(kCmdEmptyBin);
  EXPECT_EQ(host.asked.back(), unsigned(kDlgEmptyBin));
  EXPECT_EQ(project.Bin(1).Count(), 0);
  EXPECT_FALSE(director->CanEmptyCurrentBin());
}

TEST_F(ProjectWindowLogic, TheLayoutGoesIntoTheProjectAndComesBackOnOpening) {
  NLProjectPreferences prefs;
  host.prefs = &prefs;
  director->SwitchView(kViewPictureGrid);
  director->RunCommand(kCmdNewBin);
  SProjectLayout layout = director->GetLayout();
  director->OnProviderChange(nullptr, kNoticeStoreWindowState, nullptr);

  // Opening: the layout comes from the project.
  Host other;
  other.prefs = &prefs;
  CProjectDirector reopened(project.editor.get(), &other, nullptr);
  project.editor->SetCurrentBin(1);
  reopened.Build(false);
  EXPECT_EQ(reopened.GetLayout(), layout);
  EXPECT_EQ(reopened.CurrentBin(), 2);
  EXPECT_FALSE(reopened.Clips().IsTextList());
}

TEST_F(ProjectWindowLogic, ARenameIsCommittedOnlyWhenTheNameChanged) {
  ClipViewLogic& clips = director->Clips();
  EXPECT_FALSE(clips.CommitRename(a, "Alpha"));
  EXPECT_FALSE(clips.CommitRename(a, ""));
  EXPECT_EQ(host.renames, 0);
  EXPECT_TRUE(clips.CommitRename(a, std::string(300, 'x')));
  EXPECT_EQ(a->GetName(), std::string(255, 'x'));
}

TEST_F(ProjectWindowLogic, ThePreferencesPageChangesTheProjectOnlyWhenSomethingChanged) {
  // OK without a change.
  ProjectWindowPrefs page(director->GetLayout());
  EXPECT_TRUE(page.Apply(*director));
  EXPECT_EQ(host.modified, 0);
  // A column count outside 1..100 keeps the page open and applies nothing.
  for (long bad : {0L, 101L}) {
    ProjectWindowPrefs refused(director->GetLayout());
    refused.gridColumns = bad;
    refused.shown[2] = false;
    EXPECT_FALSE(refused.Apply(*director)) << bad;
  }
  EXPECT_EQ(host.modified, 0);
  // A hidden field and another grid: applied, to the editor's grid too.
  ProjectWindowPrefs changed(director->GetLayout());
  changed.shown[3] = false;  // tracks
  changed.gridColumns = 5;
  EXPECT_TRUE(changed.Apply(*director));
  EXPECT_EQ(host.modified, 1);
  EXPECT_EQ(director->GetLayout().columns[kFieldTracks].visible, 0);
  EXPECT_EQ(director->GetLayout().columns[kFieldName].visible, 1);
  EXPECT_EQ(project.editor->GetBinColumnCount(), 5);
}

}  // namespace

TEST_F(ProjectWindowLogic, TheClipCommandsFollowTheSelectionAndGoWhereTheyBelong) {
  ClipViewLogic& clips = director->Clips();
  // Enabled with: nothing, one master clip, two master clips selected.
  struct Case {
    unsigned id;
    bool none, one, two;
  } cases[] = {
      {kCmdAttachMedia, false, true, false},     {kCmdDetachMedia, false, true, true},
      {ID_OPEN_SELECTION, false, true, false},        {kCmdClipProperties, false, true, false},
      {ID_PRINT_TO_TAPE, false, true, false},
  };
  for (const Case& c : cases) {
    clips.ClearSelection();
    EXPECT_EQ(director->CommandEnabled(c.id), c.none) << c.id << " with nothing";
    clips.SelectOnly(a);
    EXPECT_EQ(director->CommandEnabled(c.id), c.one) << c.id << " with one";
    clips.Toggle(b);
    EXPECT_EQ(director->CommandEnabled(c.id), c.two) << c.id << " with two";
  }

  clips.SelectOnly(b);
  for (unsigned id : {unsigned(kCmdClipProperties), ID_OPEN_SELECTION, ID_PRINT_TO_TAPE,
                      unsigned(kCmdDetachMedia)})
    EXPECT_TRUE(director->RunCommand(id));
  // A cancelled attach changes nothing; a chosen file is linked and the
  // project is marked.
  EXPECT_TRUE(director->RunCommand(kCmdAttachMedia));
  EXPECT_EQ(host.modified, 0);
  host.attachFile = "/media/take2.mov";
  director->RunCommand(kCmdAttachMedia);
  EXPECT_EQ(host.modified, 1);
  using Step = std::pair<std::string, NLComponent*>;
  EXPECT_EQ(host.routed, (std::vector<Step>{{"properties", b},
                                            {"open", b},
                                            {"print", b},
                                            {"detach options", nullptr},
                                            {"attach /media/take2.mov", b}}));
  // Nothing selected: the commands do nothing.
  clips.ClearSelection();
  host.routed.clear();
  director->RunCommand(kCmdClipProperties);
  EXPECT_TRUE(host.routed.empty());
}

// Shift and a click: the run from the focus row to the clicked row, either
// way, and the run's start stays for the next Shift-click; with no focus
// row the clicked item alone.
TEST_F(ProjectWindowLogic, ShiftClickSelectsTheRunFromTheFocusRow) {
  ClipViewLogic& clips = director->Clips();
  auto rowsOf = [&] {
    std::vector<int> rows;
    for (NLComponent* item : clips.Selection()) rows.push_back(clips.RowOf(item));
    std::sort(rows.begin(), rows.end());
    return rows;
  };
  NLComponent* first = clips.Rows()[0].item;
  NLComponent* second = clips.Rows()[1].item;
  NLComponent* third = clips.Rows()[2].item;
  clips.SelectOnly(first);
  clips.ExtendTo(third);
  EXPECT_EQ(rowsOf(), (std::vector<int>{0, 1, 2}));
  clips.ExtendTo(second);
  EXPECT_EQ(rowsOf(), (std::vector<int>{0, 1})) << "the run's start moved";
  clips.SelectOnly(third);
  clips.ExtendTo(first);
  EXPECT_EQ(rowsOf(), (std::vector<int>{0, 1, 2}));
  clips.ClearSelection();
  clips.ExtendTo(second);
  EXPECT_EQ(rowsOf(), (std::vector<int>{1}));
}
