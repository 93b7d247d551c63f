// The project editor on a real project: bins, the clip grid, deleting and
// duplicating clips with their undo, and what goes up the chain.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/FakeDocument.h"
#include "EditingTestSupport.h"
#include "editing/EditingServices.h"
#include "editing/NLBinGrid.h"
#include "editing/NLProjectEditor.h"
#include "editing/NLProjectUndoTasks.h"
#include "foundation/CTask.h"
#include "model/ModelServices.h"
#include "model/NLClip.h"
#include "model/NLComponentBin.h"
#include "model/NLHeader.h"
#include "model/NLLinkRegistry.h"
#include "model/NLMediaDescriptor.h"
#include "model/NLMediaObject.h"
#include "model/NLNInputFilter.h"
#include "model/NLSequence.h"

namespace {

using Document = testsupport::FakeDocument;

// Runs the project editor on a real header with its bins and file list, and checks the bin layout,
// the file list, the notices and the posted steps. This class answers the editor's requests to the
// program and writes most of them into a log, so that their order can be compared. Notices listens
// to the editor and turns what it hears into text, which Take hands out and empties, so each
// comparison covers what happened since the last one. The fixture builds clips through helpers.
// Tests then call the editor and run Undo and Redo on the step left in app.held.
class EditorServices : public NLProjectEditorServices {
 public:
  // An id without an entry gives an empty string. The test that erases the copy name pattern
  // relies on this.
  std::string LoadString(long id) override {
    auto found = strings.find(id);
    return found == strings.end() ? std::string() : found->second;
  }
  void BeginWaitCursor() override { log += "wait "; }
  void EndWaitCursor() override { log += "/wait "; }
  // The change runs between the two log entries. If it throws, "reload" is not logged, which the
  // failed delete test uses to see how far it came.
  void ReloadMovieMedia(const std::function<void()>& change) override {
    log += "release ";
    change();
    log += "reload ";
  }
  void DeleteMediaFiles(NLMediaObject* file) override {
    // Throws before logging, so a failed removal leaves no "rm" entry.
    if (deleteFails) throw std::runtime_error("in use");
    log += "rm " + file->GetName() + " ";
  }
  void SetModifiedFlag() override { ++modified; }
  void SetWorkFolder(const std::string& path) override { folder = path; }

  // The second pattern names the copies of clips, so "A" becomes "A Copy".
  std::map<long, std::string> strings{{19000, "Bin"}, {19032, "%s Copy"}};
  std::string log;
  int modified = 0;
  std::string folder;
  bool deleteFails = false;
};

// "5005:1 5007:A 5010:1": each notice with its bin number, item or name.
class Notices : public CCollaborator {
 public:
  void OnProviderChange(CCollaborator*, long reason, void* info) override {
    std::string text = std::to_string(reason);
    // The payload type depends on the reason, so info is read just for the reasons listed here.
    // The others are logged as a bare number, such as "5002".
    switch (reason) {
      case kNoticeProjectActionBegin:
      case kNoticeProjectActionEnd:
      case kNoticeBinChosen:
        text += ":" + std::to_string(
                          NoticePayload<kNoticeProjectActionBegin, kNoticeProjectActionEnd, kNoticeBinChosen>(
                              reason, info)
                              ->bin);
        break;
      case kNoticeBinItemAdded:
      case kNoticeBinItemRemoved:
      case kNoticeBinItemMoved:
      case kNoticeBinItemChanged:
        text += ":" + NoticePayload<kNoticeBinItemAdded, kNoticeBinItemRemoved, kNoticeBinItemMoved,
                                    kNoticeBinItemChanged>(reason, info)
                          ->item->GetName();
        break;
      case kNoticeBinCreated:
      case kNoticeWorkFolderChanged:
        if (const char* name = NoticePayload<kNoticeBinCreated, kNoticeWorkFolderChanged>(reason, info)->text)
          text += ":" + std::string(name);
        else text += ":";
        break;
    }
    log += (log.empty() ? "" : " ") + text;
  }
  // Returns the log and leaves it empty in one step. Calling it without using the result discards
  // the notices of a preparation.
  std::string Take() { return std::exchange(log, std::string()); }
  std::string log;
};

class ProjectEditor : public testing::Test {
 protected:
  void SetUp() override {
    SetCurrentDocument(&doc);
    uint8_t settings[kSettingsBlockSize] = {};
    header = std::make_unique<NLHeader>(&doc, settings);
    doc.header = header.get();
    editor = std::make_unique<NLProjectEditor>(&app, &doc, &services);
    notices.AddDependency(editor.get());
  }
  void TearDown() override {
    // The step goes first, because its tasks refer to the editor and to clips and bins. The editor
    // goes before the header it works on, and the document stays current until both are gone.
    app.held.reset();
    editor.reset();
    header.reset();
    SetCurrentDocument(nullptr);
  }

  NLBinList& Bins() { return header->GetBinList(); }
  // Bins are numbered from 1. The result is dereferenced unchecked, so the bin must exist.
  NLComponentBin& Bin(int n) { return *Bins().Get(n); }

  // A file media object in the file list.
  NLMediaObject* AddFile(const std::string& name) {
    auto file = std::make_unique<NLMediaObject>(
        EditRate{30, 1}, name.c_str(), 5, 50,
        std::make_unique<NLQuickTimeDescriptor>(std::make_unique<NLDigitalData>()));
    // Taken before the move, since the header owns the object afterwards and the unique_ptr is
    // empty.
    NLMediaObject* raw = file.get();
    header->AddToFileList(std::move(file));
    return raw;
  }
  // A master clip over the file (a new one when none is given).
  NLMediaObject* AddMaster(const std::string& name, NLBinCell cell, NLMediaObject* file = nullptr,
                           int bin = 1) {
    // The new file is named after the clip, so master "A" appears as "file A" in Files(). Passing
    // the file of another master makes the two share it.
    if (!file) file = AddFile("file " + name);
    std::unique_ptr<NLMediaObject> master = file->Duplicate(file);
    master->SetMaster(true);
    master->SetName(name.c_str());
    SetItemCell(*master, cell);
    return static_cast<NLMediaObject*>(Bin(bin).Add(std::move(master)));
  }
  NLMediaObject* AddSubclip(const std::string& name, NLMediaObject* master, NLBinCell cell) {
    // A duplicate of the master that is not itself marked as master, so GetMaster leads back to
    // the clip it was made from.
    std::unique_ptr<NLMediaObject> sub = master->Duplicate(master);
    sub->SetName(name.c_str());
    SetItemCell(*sub, cell);
    return static_cast<NLMediaObject*>(Bin(1).Add(std::move(sub)));
  }
  NLComponent* AddItem(const std::string& name, NLBinCell cell, int bin = 1) {
    auto item = std::make_unique<NLComponent>(EditRate{30, 1}, name.c_str());
    SetItemCell(*item, cell);
    return Bin(bin).Add(std::move(item));
  }
  // A group whose one track plays the media object, as a sequence does.
  std::unique_ptr<NLTrackGroup> SequencePlaying(NLMediaObject* media) {
    auto group = std::make_unique<NLTrackGroup>(EditRate{30, 1}, "Sequence");
    // Passed raw and not deleted here, because the group takes the track's component over. The
    // source clip in it is what makes the media object count as used.
    auto* row = new NLSequence(nullptr, EditRate{30, 1}, "V1");
    row->AppendComponent(std::make_unique<NLSourceClip>(EditRate{30, 1}, "used", 10, 0, media, 1));
    group->AddTrackForComponent(row, true, 1);
    return group;
  }

  // "name@row,col" of every item of the bin, in order.
  std::string Layout(int bin) {
    std::string text;
    for (int32_t k = 1; k <= Bin(bin).Count(); ++k) {
      // Items come in bin order and not by cell, so a clip that is deleted and brought back moves
      // to the end of the text even though its cell is the same.
      NLComponent* item = Bin(bin).Get(k);
      NLBinCell cell = GetItemCell(*item);
      text += (text.empty() ? "" : " ") + item->GetName() + "@" + std::to_string(cell.row) + "," +
              std::to_string(cell.column);
    }
    return text;
  }
  std::string Files() {
    std::string text;
    for (int32_t k = 1; k <= header->GetFileList().Count(); ++k)
      text += (text.empty() ? "" : " ") + header->GetFileList().Get(k)->GetName();
    return text;
  }
  // Joined with "|" because bin names may contain spaces, as "Bin   2" does.
  std::string BinNames() {
    std::string text;
    for (int32_t k = 1; k <= Bins().Count(); ++k)
      text += std::string(text.empty() ? "" : "|") + Bins().Get(k)->Name();
    return text;
  }

  // The document, the application and the services are declared before the editor that gets their
  // addresses, so they are destroyed after it.
  Document doc;
  edittest::FakeApplication app;
  EditorServices services;
  Notices notices;
  std::unique_ptr<NLHeader> header;
  std::unique_ptr<NLProjectEditor> editor;
};

// ---- bins ----

TEST_F(ProjectEditor, NewBinsAreNumberedAndLinedUpAndUndoRemovesThem) {
  // The number is the bin count after the new one, set to the right in four places: three blanks
  // before 2, two before 10 and one before 100.
  struct Case {
    int binsBefore;
    const char* name;
  } cases[] = {{1, "Bin   2"}, {9, "Bin  10"}, {99, "Bin 100"}};
  for (const Case& c : cases) {
    while (Bins().Count() > c.binsBefore) Bins().RemoveAt(Bins().Count());
    while (Bins().Count() < c.binsBefore) Bins().AddBin("x", 0);
    // Discards anything announced while the bins were brought to the starting count.
    notices.Take();
    editor->NewBin();
    EXPECT_EQ(Bins().Count(), c.binsBefore + 1);
    EXPECT_STREQ(Bins().Get(Bins().Count())->Name(), c.name);
    EXPECT_EQ(notices.Take(), std::string("5003:") + c.name);
    ASSERT_NE(app.held, nullptr);
    EXPECT_EQ(app.held->GetNameIndex(), kUndoCreateBin);
    app.held->Undo();
    EXPECT_EQ(Bins().Count(), c.binsBefore);
    EXPECT_EQ(notices.Take(), "5002");
    app.held->Redo();
    EXPECT_STREQ(Bins().Get(Bins().Count())->Name(), c.name);
  }
}

TEST_F(ProjectEditor, RenameUndoAndRedoSwapTheNames) {
  Bin(1).SetName("Old");
  ASSERT_TRUE(editor->RenameBin(1, "New"));
  EXPECT_STREQ(Bin(1).Name(), "New");
  app.held->Undo();
  EXPECT_STREQ(Bin(1).Name(), "Old");
  app.held->Redo();
  EXPECT_STREQ(Bin(1).Name(), "New");
  // One notice each for the rename, its undo and its redo.
  EXPECT_EQ(notices.Take(), "5004 5004 5004");
  EXPECT_EQ(app.held->GetNameIndex(), kUndoRenameBin);
  // There is no bin 2, so the rename is refused and adds no notice.
  EXPECT_FALSE(editor->RenameBin(2, "None"));
}

TEST_F(ProjectEditor, DeletingAnEmptyBinIsUndoneWithABinOfItsNameAtTheEnd) {
  Bin(1).SetName("First");
  Bins().AddBin("Empty", 0);
  Bins().AddBin("Last", 0);
  ASSERT_TRUE(editor->DeleteBin(2));
  EXPECT_EQ(BinNames(), "First|Last");
  app.held->Undo();
  EXPECT_EQ(BinNames(), "First|Last|Empty");
  // After the undo "Empty" is bin 3 and "Last" is bin 2. Redo must therefore find the bin it made
  // again, as deleting by the old number 2 would hit "Last".
  app.held->Redo();
  EXPECT_EQ(BinNames(), "First|Last");
  EXPECT_EQ(notices.Take(), "5002 5003:Empty 5002");
  EXPECT_EQ(app.held->GetNameIndex(), kUndoDeleteBin);
}

TEST_F(ProjectEditor, ARefusedBinDeletePostsNothingAndItsUndoMakesNoBin) {
  Bin(1).SetName("Only");
  struct Case {
    const char* what;
    int bin;
  } cases[] = {{"the only bin", 1}, {"no such bin", 4}};
  auto* previous = new CTask(99);
  // The application owns this task. The raw pointer is kept to show later that the same step is
  // still in place.
  app.held.reset(previous);
  for (const Case& c : cases) {
    EXPECT_FALSE(editor->DeleteBin(c.bin)) << c.what;
    EXPECT_EQ(BinNames(), "Only") << c.what;
  }
  // With two bins the next delete can no longer be refused for taking the only bin, so the refusal
  // comes from the item in it.
  Bins().AddBin("Full", 0);
  AddItem("clip", {0, 0}, 2);
  EXPECT_FALSE(editor->DeleteBin(2));
  EXPECT_EQ(app.posts, 0);
  EXPECT_EQ(app.held.get(), previous);
  EXPECT_EQ(services.modified, 0);
  EXPECT_EQ(notices.Take(), "");
  // A task whose delete is refused when it runs does not make a second bin.
  CDeleteBinTask task(editor.get(), &Bin(2));
  task.Do();
  task.Undo();
  task.Redo();
  EXPECT_EQ(BinNames(), "Only|Full");
  EXPECT_EQ(notices.Take(), "");
}

// ---- the grid ----

TEST_F(ProjectEditor, FreeCellsAreSearchedRowByRowFromTheStart) {
  struct Case {
    const char* what;
    int16_t columns;
    std::vector<NLBinCell> taken;
    // When false, the cell in from is ignored, as the first case shows by passing (3, 3) and
    // expecting (0, 0).
    bool fromGiven;
    NLBinCell from, answer;
  } cases[] = {
      {"empty bin, from (0, 0)", 4, {}, false, {3, 3}, {0, 0}},
      {"empty bin answers the start", 4, {}, true, {2, 1}, {2, 1}},
      {"first row full", 4, {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 1}}, false, {}, {1, 0}},
      {"taken cells move it on", 4, {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 0}}, true, {0, 2}, {1, 1}},
      {"column beyond the grid starts the next row", 4, {{2, 0}}, true, {1, 4}, {2, 1}},
      {"negative start", 4, {{0, 0}}, true, {-1, -1}, {0, 1}},
      {"no columns: one column", 0, {{0, 0}, {1, 0}}, false, {}, {2, 0}},
      {"items beyond the last column hold nothing", 2, {{0, 0}, {0, 5}}, false, {}, {0, 1}},
  };
  for (const Case& c : cases) {
    while (Bin(1).Count() > 0) Bin(1).RemoveAt(1);
    for (NLBinCell cell : c.taken) AddItem("i", cell);
    // Set after the items are placed, so a smaller count would move items. The last case follows
    // one with 0 columns, so its count grows and the item at column 5 stays where it is.
    editor->SetBinColumnCount(c.columns);
    // A copy, because the editor writes the answer into the cell as well as returning it.
    NLBinCell cell = c.from;
    NLBinCell answer = editor->FindFreeBinCell(c.fromGiven, &cell, 1);
    EXPECT_EQ(answer, c.answer) << c.what;
    EXPECT_EQ(cell, c.answer) << c.what;
  }
}

TEST_F(ProjectEditor, ShrinkingTheColumnsMovesOnlyTheItemsBeyondTheLastColumn) {
  editor->SetBinColumnCount(6);
  AddItem("a", {0, 0});
  AddItem("e", {0, 4});
  AddItem("f", {0, 5});
  AddItem("b", {1, 0});
  AddItem("g", {1, 5});
  Bins().AddBin("Other", 0);
  AddItem("h", {0, 3}, 2);
  AddItem("i", {3, 2}, 2);
  editor->SetBinColumnCount(3);
  // An item beyond the last column goes on from the start of the next row, even if its own row has
  // room. For e that is (1, 0), but b holds it although b comes later in the bin, so e gets (1, 1)
  // and f gets (1, 2).
  EXPECT_EQ(Layout(1), "a@0,0 e@1,1 f@1,2 b@1,0 g@2,0");
  EXPECT_EQ(Layout(2), "h@1,0 i@3,2");
  editor->SetBinColumnCount(8);
  // Widening the grid does not send the moved items back.
  EXPECT_EQ(Layout(1), "a@0,0 e@1,1 f@1,2 b@1,0 g@2,0");
  EXPECT_EQ(notices.Take(), "");
}

TEST_F(ProjectEditor, RepackPlacesTheItemsInOrderAroundTheOthers) {
  editor->SetBinColumnCount(3);
  NLComponent* a = AddItem("a", {4, 0});
  AddItem("keep", {0, 1});
  NLComponent* b = AddItem("b", {0, 2});
  NLComponent* c = AddItem("c", {7, 1});
  editor->MoveItemsToCell({c, a, b}, 1, {0, 0});
  // The moved items give up their cells first, then are placed in the order of the call: c at (0,
  // 0), a past "keep" at (0, 2), which b held before, and b at (1, 0).
  EXPECT_EQ(Layout(1), "a@0,2 keep@0,1 b@1,0 c@0,0");
  EXPECT_EQ(notices.Take(), "5008:c 5008:a 5008:b 5010:1");
  EXPECT_EQ(app.posts, 1);
  // One post with nothing held afterwards: the move goes up to the application but cannot be
  // undone.
  EXPECT_EQ(app.held, nullptr);
  EXPECT_EQ(services.modified, 1);
}

TEST_F(ProjectEditor, MovingToAnotherBinTakesItsFirstFreeCellsAndLeavesNoUndo) {
  editor->SetBinColumnCount(2);
  NLComponent* a = AddItem("a", {0, 0});
  NLComponent* b = AddItem("b", {0, 1});
  Bins().AddBin("Other", 0);
  AddItem("there", {0, 0}, 2);
  app.held = std::make_unique<CTask>(99);
  // The target is the bin they are already in, so nothing is posted and the older step stays.
  editor->MoveItemsToBin({a, b}, 1, 1);
  EXPECT_EQ(app.posts, 0);
  editor->MoveItemsToBin({a, b}, 1, 2);
  EXPECT_EQ(Layout(1), "");
  // With two columns and (0, 0) taken, a gets (0, 1) and b gets (1, 0), whatever cells they had in
  // the first bin.
  EXPECT_EQ(Layout(2), "there@0,0 a@0,1 b@1,0");
  EXPECT_EQ(notices.Take(), "5008:a 5008:b");
  EXPECT_EQ(app.posts, 1);
  EXPECT_EQ(app.held, nullptr);
  EXPECT_EQ(services.modified, 1);
}

// ---- deleting and duplicating clips ----

TEST_F(ProjectEditor, DeletedClipsGoWithTheirFilesAndComeBackOnUndo) {
  NLMediaObject* a = AddMaster("A", {0, 0});
  NLMediaObject* sub = AddSubclip("subA", a, {0, 1});
  NLMediaObject* b = AddMaster("B", {0, 2});
  AddItem("stays", {1, 0});
  EXPECT_EQ(Files(), "file A file B");
  editor->DeleteClips({a, sub, b}, 1, false);
  // The subclip first, then the masters from the last listed.
  EXPECT_EQ(notices.Take(), "5005:1 5007:subA 5007:B 5007:A 5010:1");
  EXPECT_EQ(Layout(1), "stays@1,0");
  EXPECT_EQ(Files(), "");
  // The last argument of the delete was false, so no media was released and no file removed, just
  // the file objects in the list.
  EXPECT_EQ(services.log, "wait /wait ");
  ASSERT_NE(app.held, nullptr);
  EXPECT_EQ(app.held->GetNameIndex(), kUndoDeleteClips);
  EXPECT_EQ(services.modified, 1);

  app.held->Undo();
  // Undo adds the clips in the order in which they were removed, which is why the bin and the file
  // list below end with B before A.
  EXPECT_EQ(notices.Take(), "5005:1 5006:subA 5006:B 5006:A 5010:1");
  EXPECT_EQ(Layout(1), "stays@1,0 subA@0,1 B@0,2 A@0,0");
  EXPECT_EQ(Files(), "file B file A");
  // The subclip came back before its master, and its link still leads to the same object.
  EXPECT_EQ(sub->GetMaster(), a);
  app.held->Redo();
  EXPECT_EQ(Layout(1), "stays@1,0");
  EXPECT_EQ(Files(), "");
  EXPECT_EQ(notices.Take(), "5005:1 5007:subA 5007:B 5007:A 5010:1");
}

TEST_F(ProjectEditor, WhatIsStillUsedIsNotDeleted) {
  NLMediaObject* a = AddMaster("A", {0, 0});
  NLMediaObject* copy = AddMaster("A2", {0, 1}, a->GetMediaFileObject());
  NLMediaObject* used = AddMaster("Used", {0, 2});
  NLMediaObject* subbed = AddMaster("Subbed", {0, 3});
  AddSubclip("sub", subbed, {1, 0});
  Bin(1).Add(SequencePlaying(used));
  // A master used by a sequence, or by a subclip that stays, is refused
  // outright: nothing is posted.
  app.held = std::make_unique<CTask>(99);
  editor->DeleteClips({used, subbed}, 1, false);
  EXPECT_EQ(app.posts, 0);
  EXPECT_EQ(app.held->GetNameIndex(), 99);
  EXPECT_EQ(services.modified, 0);
  // The action is still opened and closed with notices although no clip was removed.
  EXPECT_EQ(notices.Take(), "5005:1 5010:1");
  EXPECT_EQ(Bin(1).IndexOf(used) > 0 && Bin(1).IndexOf(subbed) > 0, true);

  // A master whose file another master shares goes without the file; when
  // the task is deleted the file is still the other's.
  editor->DeleteClips({a}, 1, false);
  EXPECT_EQ(Files(), "file A file Used file Subbed");
  // Destroys the step and with it the clip "A" it kept. The shared file must survive this, since
  // the copy still refers to it.
  app.held.reset();
  EXPECT_EQ(copy->GetMediaFileObject()->GetName(), "file A");
  // The last one takes the file with it.
  editor->DeleteClips({copy}, 1, false);
  EXPECT_EQ(Files(), "file Used file Subbed");
}

TEST_F(ProjectEditor, TheDocumentsCompositionAndClipsItPlaysStay) {
  NLMediaObject* used = AddMaster("Used", {0, 0});
  auto top = std::make_unique<NLNInputFilter>();
  auto played = SequencePlaying(used);
  // The composition takes over the group, so the unique_ptr has to give it up.
  top->AddTrackForComponent(played.release(), true, 1);
  doc.top = top.get();
  // Nothing in the bin plays the clip at this point. The document's composition does, and that is
  // enough to refuse the delete.
  editor->DeleteClips({used}, 1, false);
  EXPECT_EQ(Bin(1).IndexOf(used), 1);
  NLComponent* inBin = Bin(1).Add(std::move(top));
  editor->DeleteClips({inBin, used}, 1, false);
  EXPECT_EQ(Bin(1).Count(), 2);
  EXPECT_EQ(app.posts, 0);
  // The composition now belongs to the bin and is destroyed with the header, so the document must
  // not keep the pointer.
  doc.top = nullptr;
}

TEST_F(ProjectEditor, RemovingMediaFilesLeavesNoUndoStep) {
  NLMediaObject* a = AddMaster("A", {0, 0});
  NLMediaObject* shared = AddMaster("Shared", {0, 1});
  AddMaster("Sharer", {0, 2}, shared->GetMediaFileObject());
  NLMediaObject* sub = AddSubclip("sub", a, {1, 0});
  editor->DeleteClips({a, sub, shared}, 1, true);
  // The shared file stays, and so do its media files.
  EXPECT_EQ(services.log, "wait release rm file A reload /wait ");
  EXPECT_EQ(Files(), "file Shared");
  EXPECT_EQ(Layout(1), "Sharer@0,2");
  // Removing media files cannot be undone, so a second post follows that of the list and leaves no
  // step held. The document is marked modified for each of the two.
  EXPECT_EQ(app.posts, 2);
  EXPECT_EQ(app.held, nullptr);
  EXPECT_EQ(services.modified, 2);
}

TEST_F(ProjectEditor, AFailedDeleteStillEndsTheActionAndTheCursor) {
  NLMediaObject* a = AddMaster("A", {0, 0});
  services.deleteFails = true;
  EXPECT_THROW(editor->DeleteClips({a}, 1, true), std::runtime_error);
  // The clip had already left the bin when the removal threw, and the closing notice was sent all
  // the same.
  EXPECT_EQ(notices.Take(), "5005:1 5007:A 5010:1");
  EXPECT_EQ(services.log, "wait release /wait ");
  // The pending list goes with the next action; the clip with it.
  EXPECT_TRUE(editor->IsUndoListOpen());
  // Posting null drops the open list without running it.
  editor->PostTask(nullptr);
  EXPECT_FALSE(editor->IsUndoListOpen());
  EXPECT_EQ(Bin(1).Count(), 0);
}

TEST_F(ProjectEditor, CopiesFillTheFreeCellsAfterTheGivenOneRowByRow) {
  editor->SetBinColumnCount(4);
  NLMediaObject* a = AddMaster("A", {0, 0});
  NLMediaObject* b = AddMaster("B", {0, 1});
  AddItem("x", {0, 2});
  AddItem("y", {0, 3});
  AddItem("z", {1, 1});
  NLMediaObject* sub = AddSubclip("s", a, {2, 3});
  NLBinCell start{0, 2};
  editor->DuplicateClips({a, b, sub}, 1, &start);
  // From (0, 2) the search passes x and y and gives (1, 0) to the copy of A. It then skips z at
  // (1, 1) and gives (1, 2) and (1, 3) to the other two.
  EXPECT_EQ(Layout(1), "A@0,0 B@0,1 x@0,2 y@0,3 z@1,1 s@2,3 A Copy@1,0 B Copy@1,2 s Copy@1,3");
  EXPECT_EQ(notices.Take(), "5005:1 5006:A Copy 5006:B Copy 5006:s Copy 5010:1");
  ASSERT_NE(app.held, nullptr);
  EXPECT_EQ(app.held->GetNameIndex(), kUndoDuplicateClips);
  // Six items were there before, so the copies are the items 7 to 9.
  auto* copy = static_cast<NLMediaObject*>(Bin(1).Get(7));
  EXPECT_TRUE(copy->IsMaster());
  // The copy shares the file of its original, so duplicating adds nothing to the file list and
  // undo takes nothing from it.
  EXPECT_EQ(copy->GetMediaFileObject(), a->GetMediaFileObject());
  EXPECT_EQ(copy->GetStoredPhysStart(), a->GetPhysStart());
  EXPECT_EQ(copy->GetStoredPhysLength(), a->GetPhysLength());
  EXPECT_EQ(copy->GetPhysLength(), 50);
  auto* subCopy = static_cast<NLMediaObject*>(Bin(1).Get(9));
  EXPECT_FALSE(subCopy->IsMaster());
  EXPECT_EQ(subCopy->GetMaster(), a);

  app.held->Undo();
  EXPECT_EQ(Layout(1), "A@0,0 B@0,1 x@0,2 y@0,3 z@1,1 s@2,3");
  EXPECT_EQ(Files(), "file A file B");
  EXPECT_EQ(notices.Take(), "5005:1 5007:A Copy 5007:B Copy 5007:s Copy 5010:1");
  app.held->Redo();
  EXPECT_EQ(Layout(1), "A@0,0 B@0,1 x@0,2 y@0,3 z@1,1 s@2,3 A Copy@1,0 B Copy@1,2 s Copy@1,3");
  app.held->Undo();  // the copies, undone, go with the task
  app.held.reset();
  EXPECT_EQ(Bin(1).Count(), 6);
}

TEST_F(ProjectEditor, CopiesWithoutACellTakeTheFirstFreeOnes) {
  editor->SetBinColumnCount(2);
  NLMediaObject* a = AddMaster("A", {0, 1});
  services.strings.erase(kStrCopiedClipName);
  editor->DuplicateClips({a, a}, 1, nullptr);
  // Without the pattern the copies keep the name "A". The clip is listed twice and copied twice,
  // into (0, 0) and then past its own cell (0, 1) into (1, 0).
  EXPECT_EQ(Layout(1), "A@0,1 A@0,0 A@1,0");
}

// ---- posting ----

TEST_F(ProjectEditor, PostingRunsOrCollectsTasksAndAlwaysMarksTheDocument) {
  struct Counting : CTask {
    // Counts through a pointer to the test's variable, since the posted tasks are handed over and
    // may be gone when the count is checked.
    explicit Counting(int* runs) : runs(runs) {}
    void Do() override { ++*runs; }
    int* runs;
  };
  int runs = 0;
  editor->PostTask(new Counting(&runs));
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(app.posts, 1);
  editor->BeginUndo(37, kNoticeProjectActionBegin, kNoticeProjectActionEnd, 3);
  // With a list open the task is collected and not run, so runs stays at 1 until EndUndo runs both
  // and posts the list as one step.
  editor->PostTask(new Counting(&runs));
  editor->PostTask(new Counting(&runs));
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(app.posts, 1);
  editor->EndUndo(true);
  EXPECT_EQ(runs, 3);
  EXPECT_EQ(app.posts, 2);
  EXPECT_EQ(notices.Take(), "5005:3 5010:3");
  // A list dropped by null is neither run nor kept; null still goes up.
  editor->BeginUndo(37, kNoticeProjectActionBegin, kNoticeProjectActionEnd, 3);
  editor->PostTask(new Counting(&runs));
  editor->PostTask(nullptr);
  EXPECT_FALSE(editor->IsUndoListOpen());
  EXPECT_EQ(runs, 3);
  EXPECT_EQ(app.posts, 3);
  EXPECT_EQ(app.held, nullptr);
  // An empty list goes nowhere.
  editor->BeginUndo(38, kNoticeProjectActionBegin, kNoticeProjectActionEnd, 1);
  editor->EndUndo(true);
  EXPECT_EQ(app.posts, 3);
  // One for the first task, two for those collected, one for the list posted by EndUndo, one for
  // the dropped task and one for the null. The empty list adds none.
  EXPECT_EQ(services.modified, 6);
}

TEST_F(ProjectEditor, WorkFolderCurrentBinAndStillLengthAreTold) {
  NLMediaObject* still = AddMaster("Still", {0, 0});
  editor->SetStillLength(still, 90);
  EXPECT_EQ(still->GetLengthCount(), 90);
  EXPECT_EQ(notices.Take(), "5009:Still");
  EXPECT_EQ(app.posts, 1);
  // The new length is posted but leaves no step to undo.
  EXPECT_EQ(app.held, nullptr);
  editor->SetWorkFolder("/media/work");
  EXPECT_EQ(services.folder, "/media/work");
  EXPECT_EQ(editor->GetCurrentBin(), 1);
  editor->SetCurrentBin(2);
  EXPECT_EQ(editor->GetCurrentBin(), 2);
  EXPECT_EQ(notices.Take(), "5013:/media/work 5012:2");
}

}  // namespace
