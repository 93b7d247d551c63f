// Effect parameters and key frames through the composition editor and the
// effects' adapter, with their undo.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "EditingTestSupport.h"
#include "editing/NLEffectEditorAdapter.h"
#include "editing/NLKeyFrameUndoList.h"
#include "editing/NLSelectionList.h"
#include "model/NLFilter.h"
#include "model/NLParameter.h"

using namespace edittest;

namespace {

// Drives parameter edits on one effect through the composition editor, and in the last test
// through the adapter, and compares the key frame lists as text before and after undo and redo.
// Each test starts from "Level" at 40, "Width" at 5, a block "Shape" and a master list whose key
// frames are shown as bare times. Edits made between BeginUndoGroup and EndUndoGroup end up as one
// step in app.held, which app.Undo and app.Redo run. Edits made without a group take effect at
// once. The list pointers are looked up once in SetUp and point into the fixture's effect.
class KeyFrameEdit : public EditingTest {
 protected:
  void SetUp() override {
    Load("V: C100");
    effect.EnsureMasterList();
    int32_t level = 40, width = 5;
    int32_t size = 3;
    effect.DefineParameter("Level", kParamLong, 0x0101, &level, nullptr);
    effect.DefineParameter("Width", kParamLong, 0x0102, &width, nullptr);
    // A block parameter needs its size, passed by pointer. Three bytes are taken from "abc",
    // without the terminating null.
    effect.DefineParameter("Shape", kParamBlock, 0x0103, "abc", &size);
    master = effect.GetParameters()->GetMasterList();
    levelList = effect.FindListByName("Level");
    widthList = effect.FindListByName("Width");
    shape = effect.FindListByName("Shape");
  }
  // "0=40 10=7": the key frames of a list with their values ("0" without).
  static std::string Frames(const NLKeyFrameList* list) {
    std::string text;
    for (int32_t i = 1; i <= list->Count(); ++i) {
      NLKeyFrame* frame = list->Get(i);
      text += (i > 1 ? " " : "") + std::to_string(frame->GetTime());
      // The type check keeps GetValue to values that fit the int32_t. Key frames without a long
      // value, such as those of the master list, appear as a time alone, as in "0 9".
      if (NLParameter* value = frame->GetParameter(); value && value->GetType() == kParamLong) {
        int32_t v = 0;
        value->GetValue(&v);
        text += "=" + std::to_string(v);
      }
    }
    return text;
  }
  // Returns the editor's answer, which is true when the value made a new key frame at that time
  // and false when it replaced the value of one already there.
  bool Set(NLKeyFrameList* list, int32_t value, int32_t time) {
    return editor->SetParameterValue(&effect, list, &value, time);
  }
  // The recorder's notices add up over the whole test, so callers clear them before the edits they
  // want counted.
  size_t Count(long notice) const {
    return size_t(std::count(recorder.notices.begin(), recorder.notices.end(), notice));
  }

  NLFilter effect;
  NLKeyFrameList* master = nullptr;
  NLKeyFrameList* levelList = nullptr;
  NLKeyFrameList* widthList = nullptr;
  NLKeyFrameList* shape = nullptr;
};

TEST_F(KeyFrameEdit, TheFirstValueTypedIntoAListIsTheOneUndoRestores) {
  struct Case {
    int32_t time;
    bool fresh;  // the first value made the key frame
    const char* undone;
    const char* redone;
  };
  // At 5 the list has no key frame, so undo must remove the one that was made. At 0 the key frame
  // from SetUp exists, so undo must put 40 back into it.
  const Case cases[] = {
      {5, true, "0=40", "0=40 5=30"},
      {0, false, "0=40", "0=30"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.time);
    editor->BeginUndoGroup(NLFilter::kUndoKeyFrames);
    EXPECT_EQ(Set(levelList, 10, c.time), c.fresh);
    // Further values for the same list and time join the task of the first one. Undo therefore
    // goes back to the state before 10 and not to 20, and redo goes straight to 30.
    EXPECT_FALSE(Set(levelList, 20, c.time));
    EXPECT_FALSE(Set(levelList, 30, c.time));
    Set(widthList, 6, c.time);
    editor->EndUndoGroup();
    auto* group = dynamic_cast<NLKeyFrameUndoList*>(app.held.get());
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->CountTasks(), 2);  // one per list
    EXPECT_EQ(group->GetEffect(), &effect);
    // The second round shows that a redone step can be undone again with the same result.
    for (int round = 0; round < 2; ++round) {
      app.Undo();
      EXPECT_EQ(Frames(levelList), c.undone);
      EXPECT_EQ(Frames(widthList), "0=5");
      app.Redo();
      EXPECT_EQ(Frames(levelList), c.redone);
    }
    // The loop ends on a redo, so this undo brings back the values of SetUp for the next case.
    app.Undo();
  }
}

TEST_F(KeyFrameEdit, UndoKeepsTheKeyFrameOfAConstantList) {
  editor->BeginUndoGroup(NLFilter::kUndoKeyFrames);
  // A constant list holds its value in its key frame at 0, whatever the time.
  EXPECT_FALSE(editor->SetParameterValue(&effect, shape, "xyz", 7));
  editor->EndUndoGroup();
  // Gives the three bytes of the single key frame, read by length because no terminator is
  // assured. Had the edit at 7 added a key frame, the text would be "2 key frames" and the
  // comparison would fail.
  auto bytes = [&] {
    return shape->Count() == 1
               ? std::string(
                     reinterpret_cast<const char*>(shape->Get(1)->GetParameter()->GetData()), 3)
               : std::to_string(shape->Count()) + " key frames";
  };
  EXPECT_EQ(bytes(), "xyz");
  app.Undo();
  EXPECT_EQ(bytes(), "abc");
  app.Redo();
  EXPECT_EQ(bytes(), "xyz");
}

TEST_F(KeyFrameEdit, MasterKeyFramesAreAnnouncedAndListRunsEndWith4045) {
  editor->BeginUndoGroup(NLFilter::kUndoKeyFrames);
  recorder.notices.clear();
  // The master list takes no value, hence the null. The first call makes the key frame at 9 and
  // the second finds it there and answers false.
  EXPECT_TRUE(editor->SetParameterValue(&effect, master, nullptr, 9));
  EXPECT_FALSE(editor->SetParameterValue(&effect, master, nullptr, 9));
  Set(levelList, 11, 9);
  EXPECT_EQ(Count(kNoticeMasterKeyFrames), 1u);
  // Each of the three calls sends this notice, also the repeated one that made nothing. The master
  // notice came once, for the one key frame made in the master list.
  EXPECT_EQ(Count(kNoticeParameterSet), 3u);
  editor->EndUndoGroup();
  EXPECT_EQ(Frames(master), "0 9");

  for (bool undo : {true, false}) {
    recorder.notices.clear();
    undo ? app.Undo() : app.Redo();
    EXPECT_EQ(Frames(master), undo ? "0" : "0 9");
    EXPECT_EQ(Count(kNoticeMasterKeyFrames), 1u);
    // Stops the test here if no notice came, since back() of an empty vector is undefined.
    ASSERT_FALSE(recorder.notices.empty());
    EXPECT_EQ(recorder.notices.back(), kNoticeKeyFramesChanged);
  }
}

TEST_F(KeyFrameEdit, OutsideAGroupAValueIsSetAtOnceAndIsNoUndoStep) {
  // Puts an older step in place, so that the null at the end proves the direct values closed it
  // and that it was not empty from the start.
  app.held.reset(new CTask);
  recorder.notices.clear();
  EXPECT_TRUE(Set(levelList, 12, 20));
  EXPECT_EQ(Frames(levelList), "0=40 20=12");
  EXPECT_TRUE(editor->SetParameterValue(&effect, master, nullptr, 20));
  EXPECT_FALSE(editor->SetParameterValue(&effect, master, nullptr, 20));
  EXPECT_EQ(Frames(master), "0 20");
  EXPECT_EQ(Count(kNoticeParameterSet), 3u);
  EXPECT_EQ(app.held, nullptr);  // the step before is closed, nothing new is kept
}

TEST_F(KeyFrameEdit, InterpolationChangesSkipTheMasterListAndUndoAsOneStep) {
  // Level and the master list now have two key frames each, at 0 and 10, while Width keeps its
  // one. The expected methods below have these lengths.
  Set(levelList, 1, 10);
  editor->SetParameterValue(&effect, master, nullptr, 10);
  struct Case {
    const char* name;
    // A plain function pointer, so the lambdas cannot capture anything and get the editor, the
    // effect and the level list as arguments.
    void (*change)(NLCompositionEditor&, NLFilter&, NLKeyFrameList*);
    std::vector<int16_t> level, width;  // methods after the change
  };
  const Case cases[] = {
      {"all lists",
       [](NLCompositionEditor& e, NLFilter& f, NLKeyFrameList*) {
         // As an int16_t this is -1. It reaches Level and Width alike, whereas 0x0102 in the next
         // case is the id of Width alone.
         e.SetControlKeyFrameLists(&f, int16_t(0xFFFF), kMethodTCB);
       },
       {kMethodTCB, kMethodTCB},
       {kMethodTCB}},
      {"one control",
       [](NLCompositionEditor& e, NLFilter& f, NLKeyFrameList*) {
         e.SetControlKeyFrameLists(&f, 0x0102, kMethodTCB);
       },
       {kMethodEase, kMethodEase},
       {kMethodTCB}},
      {"one list",
       [](NLCompositionEditor& e, NLFilter& f, NLKeyFrameList* level) {
         e.SetKeyFrameListValue(&f, level, kMethodTCB);
       },
       {kMethodTCB, kMethodTCB},
       {kMethodEase}},
  };
  auto methods = [](NLKeyFrameList* list) {
    std::vector<int16_t> m;
    for (int32_t i = 1; i <= list->Count(); ++i) m.push_back(list->Get(i)->GetMethod());
    return m;
  };
  for (const Case& c : cases) {
    for (bool grouped : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (grouped ? " grouped" : " direct"));
      if (grouped) editor->BeginUndoGroup(NLFilter::kUndoKeyFrames);
      c.change(*editor, effect, levelList);
      if (grouped) editor->EndUndoGroup();
      EXPECT_EQ(methods(levelList), c.level);
      EXPECT_EQ(methods(widthList), c.width);
      EXPECT_EQ(methods(master), (std::vector<int16_t>{kMethodEase, kMethodEase}));
      if (grouped) {
        app.Undo();
        EXPECT_EQ(methods(levelList), (std::vector<int16_t>{kMethodEase, kMethodEase}));
        EXPECT_EQ(methods(widthList), std::vector<int16_t>{kMethodEase});
        // Drops the undone step, so that the direct pass starts without one.
        app.held.reset();
      } else {
        // The direct change is put back by hand, so that the next case again starts with
        // kMethodEase everywhere.
        levelList->SetMethodForAll(kMethodEase);
        widthList->SetMethodForAll(kMethodEase);
      }
    }
  }
}

TEST_F(KeyFrameEdit, DeletingKeyFramesIsOneStepAcrossListsAndTimes) {
  for (int32_t t : {10, 20}) {
    Set(levelList, t, t);
    Set(widthList, t, t);
    editor->SetParameterValue(&effect, master, nullptr, t);
  }
  // Nothing at the time, or at 0: no step.
  app.held.reset(new CTask);
  // Kept for comparing identity: a step posted by either delete would put another pointer, or
  // null, into app.held.
  CTask* before = app.held.get();
  editor->DeleteKeyFrames(&effect, 15);
  editor->DeleteKeyFrames(&effect, 0);
  EXPECT_EQ(app.held.get(), before);

  editor->DeleteKeyFrames(&effect, 10);
  EXPECT_EQ(Frames(levelList), "0=40 20=20");
  EXPECT_EQ(Frames(master), "0 20");
  app.Undo();
  EXPECT_EQ(Frames(levelList), "0=40 10=10 20=20");
  EXPECT_EQ(Frames(master), "0 10 20");

  // A command deleting the key frames at several times is one step.
  int posts = app.posts;
  editor->BeginUndoGroup(30);
  editor->DeleteKeyFrames(&effect, 10);
  editor->DeleteKeyFrames(&effect, 20);
  editor->EndUndoGroup();
  // Compared with the count taken just before, because the earlier delete has already posted a
  // step of its own.
  EXPECT_EQ(app.posts, posts + 1);
  EXPECT_EQ(Frames(widthList), "0=5");
  for (int round = 0; round < 2; ++round) {
    app.Undo();
    EXPECT_EQ(Frames(widthList), "0=5 10=10 20=20");
    EXPECT_EQ(Frames(master), "0 10 20");
    app.Redo();
    EXPECT_EQ(Frames(widthList), "0=5");
    EXPECT_EQ(Frames(master), "0");
  }
}

TEST_F(KeyFrameEdit, MovingKeyFramesReplacesTheOnesAtTheNewTimeUndoably) {
  Set(levelList, 1, 10);
  Set(levelList, 2, 20);
  Set(widthList, 3, 10);  // nothing at 20 in this list
  editor->SetParameterValue(&effect, master, nullptr, 10);
  app.held.reset(new CTask);
  CTask* before = app.held.get();
  // A move to the same time and a move of the key frame at 0 both leave the step before in place.
  editor->MoveKeyFrames(&effect, 10, 10);
  editor->MoveKeyFrames(&effect, 0, 30);
  EXPECT_EQ(app.held.get(), before);

  editor->MoveKeyFrames(&effect, 10, 20);
  // The key frame from 10 keeps its value 1 and takes the place of the one at 20, whose value 2 is
  // gone. Undo has to bring back both, the moved one and the replaced one.
  EXPECT_EQ(Frames(levelList), "0=40 20=1");
  EXPECT_EQ(Frames(widthList), "0=5 20=3");
  EXPECT_EQ(Frames(master), "0 20");
  for (int round = 0; round < 2; ++round) {
    app.Undo();
    EXPECT_EQ(Frames(levelList), "0=40 10=1 20=2");
    EXPECT_EQ(Frames(widthList), "0=5 10=3");
    EXPECT_EQ(Frames(master), "0 10");
    app.Redo();
    EXPECT_EQ(Frames(levelList), "0=40 20=1");
  }
}

TEST_F(KeyFrameEdit, ADraggedKeyFrameDoesNotLandOnAnother) {
  Set(levelList, 1, 10);
  Set(levelList, 2, 20);
  editor->BeginUndoGroup(NLFilter::kUndoKeyFrames);
  int32_t v = 7;
  // The first time is where the drag began. It stays 10 in the later calls too, although the key
  // frame is at 15 after this one.
  editor->RecordKeyFrameMove(&effect, levelList, &v, 10, 15);
  EXPECT_EQ(Frames(levelList), "0=40 15=7 20=2");
  v = 8;
  editor->RecordKeyFrameMove(&effect, levelList, &v, 10, 20);  // taken: it stays
  EXPECT_EQ(Frames(levelList), "0=40 15=8 20=2");
  v = 9;
  editor->RecordKeyFrameMove(&effect, levelList, &v, 10, 25);
  // The list stays sorted by time, so the dragged key frame now comes after the one at 20, which
  // was left alone.
  EXPECT_EQ(Frames(levelList), "0=40 20=2 25=9");
  editor->EndUndoGroup();
  for (int round = 0; round < 2; ++round) {
    app.Undo();
    // One undo goes back to before the drag, to value 1 at 10, and does not stop at 15 or at the
    // values 7 and 8.
    EXPECT_EQ(Frames(levelList), "0=40 10=1 20=2");
    app.Redo();
    EXPECT_EQ(Frames(levelList), "0=40 20=2 25=9");
  }
  // Without a key-frame group nothing is recorded or moved.
  EXPECT_FALSE(editor->RecordKeyFrameMove(&effect, levelList, &v, 25, 30));
  EXPECT_EQ(Frames(levelList), "0=40 20=2 25=9");
}

TEST_F(KeyFrameEdit, AKeyFrameDragInterruptedByAnotherEditIsDropped) {
  editor->BeginUndoGroup(NLFilter::kUndoKeyFrames);
  Set(levelList, 5, 30);
  editor->AddFilterTrack(1);  // another edit
  EXPECT_FALSE(editor->IsGroupOpen());
  // The answer true means there was no key frame at 30, so the 5 set inside the group was taken
  // back when the other edit interrupted it.
  EXPECT_EQ(Set(levelList, 6, 30), true);  // set at once, no group any more
  editor->EndUndoGroup();
  EXPECT_EQ(app.held, nullptr);  // the direct value closed the step
  EXPECT_EQ(Frames(levelList), "0=40 30=6");
}

TEST_F(KeyFrameEdit, KeyFramesThatLeaveTheirListLeaveTheSelection) {
  NLSelectionList selection;
  editor->SetKeyFrameSelection(&selection);
  editor->BeginUndoGroup(NLFilter::kUndoKeyFrames);
  Set(levelList, 5, 30);
  editor->EndUndoGroup();
  // The pointer is used on both sides of undo and redo, so the same key frame object must come
  // back and not a new one with equal values.
  NLKeyFrame* made = levelList->FindKeyFrameAt(30);
  selection.SelectOnly(made);
  app.Undo();
  EXPECT_FALSE(selection.Contains(made));
  app.Redo();
  EXPECT_TRUE(selection.Contains(made));

  editor->DeleteKeyFrames(&effect, 30);
  EXPECT_EQ(selection.CountItems(), 0);
  app.Undo();
  EXPECT_TRUE(selection.Contains(made));
  // The selection is a local of this test while the editor belongs to the fixture, so the editor
  // must let go of it before the test returns.
  editor->SetKeyFrameSelection(nullptr);
}

TEST_F(KeyFrameEdit, TheEffectsReachTheEditorThroughTheAdapter) {
  NLEffectEditorAdapter adapter;
  SetEffectEditor(&adapter);
  // A typed value at the current time: set at once.
  int32_t v = 55;
  EXPECT_TRUE(effect.SetParameterValue("Level", &v, 12, 0));
  EXPECT_EQ(Frames(levelList), "0=40 12=55");
  // Kind 2 inside a group that fails: undone and dropped.
  adapter.BeginUndoGroup(NLFilter::kUndoKeyFrames);
  v = 66;
  // Overwrites the 55 at 12, and the next call makes a new key frame at 14. The failed end must
  // undo both kinds of change.
  adapter.EditKeyFrame(2, effect, *levelList, 12, &v);
  adapter.EditKeyFrame(2, effect, *levelList, 14, &v);
  EXPECT_EQ(Frames(levelList), "0=40 12=66 14=66");
  adapter.EndUndoGroup(true);
  EXPECT_EQ(Frames(levelList), "0=40 12=55");
  EXPECT_FALSE(editor->IsGroupOpen());
  // Kind 1 and control event 1: the interpolation method.
  int16_t method = kMethodTCB;
  adapter.EditKeyFrame(1, effect, *levelList, 0, &method);
  // The time passed was 0, yet the second key frame, the one at 12, has the new method: the change
  // goes to the whole list. For kind 1 the pointer leads to an int16_t method and not to a long
  // value.
  EXPECT_EQ(levelList->Get(2)->GetMethod(), kMethodTCB);
  adapter.ControlEvent(effect, 0x0102, kMethodConstant, 0);
  EXPECT_EQ(widthList->Get(1)->GetMethod(), kMethodConstant);
  EXPECT_EQ(adapter.GetSelectedFilter(), nullptr);
  // The adapter is a local, so it is taken out again before it is destroyed.
  SetEffectEditor(nullptr);
}

}  // namespace
