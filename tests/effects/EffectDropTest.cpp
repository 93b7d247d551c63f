// Effects dragged from the effects window and dropped on a timeline: each
// drag object makes the effect it stands for and the drop places them all
// as one undoable step; a module that cannot be read is refused and leaves
// the timeline as it was.
#include "EditingTestSupport.h"

#include "app/toolkit/DragPlugin.h"
#include "effects/EffectFixtures.h"
#include "model/NLQTFilter.h"
#include "movie/EffectSequence.h"
#include "toolbox/ComponentRegistry.h"
#include "toolbox/ModuleLoader.h"
#include "support/TestPaths.h"

using namespace edittest;

namespace {

class EffectDrop : public EditingTest {
 protected:
  void SetUp() override {
    toolbox::ComponentRegistry::Instance().Reset();
    movie::RegisterHostEffects(testsupport::AppDir());
    ASSERT_EQ(toolbox::RegisterModuleFile(effects::Module("wipe.mfx")), 1);
    ASSERT_EQ(toolbox::RegisterModuleFile(effects::Module("echo.mfx")), 1);
    Load("V: C50 C50 | A: C100");
    composition->EnsureEffectRow(1);
    composition->EnsureEffectRow(2);
  }
  void TearDown() override {
    EditingTest::TearDown();
    toolbox::ComponentRegistry::Instance().Reset();
  }
  // A list of one object, as the effects window makes it.
  std::unique_ptr<CDragPluginObjectList> Drag(DragPluginKind kind, const std::string& path,
                                              bool audio, uint32_t type = 0) {
    auto list = std::make_unique<CDragPluginObjectList>();
    auto object = std::make_unique<CDragPlugin>(kind);
    object->SetPlugin(&document, path, audio);
    if (type != 0) object->SetPluginRecord({path.substr(path.rfind('/') + 1), type, 2, 0});
    list->Add(object.release());
    return list;
  }
};

TEST_F(EffectDrop, EachKindMakesItsEffectAsOneUndoableStep) {
  struct Case {
    DragPluginKind kind;
    std::string path;
    bool audio;
    uint32_t type;
    int32_t track, row, time;
    std::string name, plugin;
    int32_t length;
  } cases[] = {
      {DragPluginKind::FilterPlugin, effects::Module("echo.mfx"), true, 0, 2, 1, 10, "echo",
       "Fx Echo", 20},
      {DragPluginKind::HostFilter, "/bins/Standard Filters/Blur.Soft", false, FOUR_CHAR("blur"), 1,
       1, 5, "Blur.Soft", "Blur.Soft", 20},
      // A transition covers one second of the composition at the cut.
      {DragPluginKind::TransitionPlugin, effects::Module("wipe.mfx"), false, 0, 1, 0, 50, "wipe",
       "Fx Wipe", 30},
      {DragPluginKind::HostTransition, "/bins/Standard Transitions/Dissolve", false,
       FOUR_CHAR("dslv"), 1, 0, 50, "Dissolve", "Dissolve", 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string before = Timeline();
    NLSequence* row = Row(c.track, c.row);
    const std::string rowBefore = DescribeRow(*row);
    auto list = Drag(c.kind, c.path, c.audio, c.type);
    EXPECT_EQ(list->AllTransitions(), c.row == 0);
    list->SetDropMode(CDragPluginObjectList::ModeFor(list->AllTransitions(), false));
    const int posts = app.posts;
    list->DropEffects(editor.get(), c.time, 20, c.track, c.row);
    EXPECT_FALSE(editor->IsGroupOpen());
    EXPECT_EQ(app.posts, posts + 2);  // the null task, then the drop
    NLFilter* placed = nullptr;
    for (int32_t i = 1; i <= row->CountComponents(); ++i)
      if (auto* f = dynamic_cast<NLFilter*>(row->GetNthComponent(i)); f && f->GetName() == c.name)
        placed = f;
    ASSERT_NE(placed, nullptr) << DescribeRow(*row);
    EXPECT_EQ(placed->GetPlugInName(), c.plugin);
    EXPECT_EQ(placed->GetLengthCount(), c.length);
    EXPECT_EQ(row->GetComponentPositionInRate(placed) + (c.row == 0 ? c.length / 2 : 0), c.time);
    const bool host = c.kind == DragPluginKind::HostFilter || c.kind == DragPluginKind::HostTransition;
    EXPECT_EQ(dynamic_cast<NLQTFilter*>(placed) != nullptr ||
                  dynamic_cast<NLQTTransition*>(placed) != nullptr,
              host);
    const std::string rowAfter = DescribeRow(*row);
    app.Undo();
    EXPECT_EQ(Timeline(), before);
    EXPECT_EQ(DescribeRow(*row), rowBefore);
    app.Redo();
    EXPECT_EQ(DescribeRow(*row), rowAfter);
    app.Undo();
  }
}

TEST_F(EffectDrop, ADropMarksOneRowOfItsOwnLength) {
  struct Rows : DropRowGeometry {
    bool GetTrackRowRect(CRect* rect, int32_t, int32_t row, int32_t start,
                         int32_t length) const override {
      *rect = CRect(start, row * 10, start + length, row * 10 + 10);
      return true;
    }
  } rows;
  auto filter = Drag(DragPluginKind::HostFilter, "/bins/Standard Filters/Blur", false, FOUR_CHAR("blur"));
  DropTrackInfoList infos;
  filter->BuildDropTrackInfos(1, 1, 40, rows, 12, &infos);
  filter->BuildDropTrackInfos(1, 0, 40, rows, 12, &infos);
  ASSERT_EQ(infos.size(), 2u);
  EXPECT_EQ(infos[0].right - infos[0].left, 12);  // no length of its own: the effect length
  EXPECT_EQ(infos[1].right - infos[1].left, 0);   // nothing on a media row
  // The drop menu's answers.
  int16_t mode = 0;
  EXPECT_FALSE(CDragPluginObjectList::ModeFromMenuItem(0, &mode));
  EXPECT_FALSE(CDragPluginObjectList::ModeFromMenuItem(2, &mode));
  EXPECT_TRUE(CDragPluginObjectList::ModeFromMenuItem(ID_DROP_INSERT_ALL, &mode));
  EXPECT_EQ(mode, 1);
  EXPECT_TRUE(CDragPluginObjectList::ModeFromMenuItem(ID_DROP_OVERLAY_ALL, &mode));
  EXPECT_EQ(mode, 2);
  EXPECT_EQ(CDragPluginObjectList::ModeFor(true, true), 2);
  EXPECT_EQ(CDragPluginObjectList::ModeFor(false, true), 1);
  EXPECT_EQ(CDragPluginObjectList::ModeFor(false, false), 2);
}

TEST_F(EffectDrop, AModuleThatCannotBeReadIsRefusedAndChangesNothing) {
  testsupport::TempFolder folder{"fxdrop"};
  folder.File("Garbage.mfx", "this is not a module");
  const std::string before = DescribeRow(*Row(1, 1));
  auto list = Drag(DragPluginKind::FilterPlugin, folder / "Garbage.mfx", false);
  EXPECT_ANY_THROW(list->DropEffects(editor.get(), 10, 20, 1, 1));
  EXPECT_FALSE(editor->IsGroupOpen());
  EXPECT_EQ(DescribeRow(*Row(1, 1)), before);
  // The next drop is a step of its own.
  auto good = Drag(DragPluginKind::HostFilter, "/bins/Standard Filters/Blur", false, FOUR_CHAR("blur"));
  good->DropEffects(editor.get(), 10, 20, 1, 1);
  EXPECT_NE(DescribeRow(*Row(1, 1)), before);
  app.Undo();
  EXPECT_EQ(DescribeRow(*Row(1, 1)), before);
}

// A new transition dropped on a cut of clips shorter than it is made to
// fit there, as one undoable step: shortened to the room both clips give
// and centred, or its cut point moved into the shorter outgoing clip.
TEST_F(EffectDrop, ANewTransitionFitsTheCutItIsDroppedOn) {
  Load("V: C10 C12 C50 | A: C72");
  const struct {
    DragPluginKind kind;
    std::string path;
    uint32_t type;
    int32_t cut;
    std::string row;
  } cases[] = {
      {DragPluginKind::HostTransition, "/bins/Standard Transitions/Dissolve", FOUR_CHAR("dslv"), 10,
       "C10 T20/9 C12 C50"},
      {DragPluginKind::HostTransition, "/bins/Standard Transitions/Dissolve", FOUR_CHAR("dslv"), 22,
       "C10 C12 T30/11 C50"},
      {DragPluginKind::TransitionPlugin, effects::Module("wipe.mfx"), 0, 10, "C10 T20/9 C12 C50"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path + " at " + std::to_string(c.cut));
    auto list = Drag(c.kind, c.path, false, c.type);
    ASSERT_NO_THROW(list->DropEffects(editor.get(), c.cut, 20, 1, 0));
    EXPECT_EQ(DescribeRow(*Row(1, 0)), c.row);
    app.Undo();
    EXPECT_EQ(DescribeRow(*Row(1, 0)), "C10 C12 C50");
  }
}

}  // namespace
