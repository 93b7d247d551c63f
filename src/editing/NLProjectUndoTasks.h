#pragma once
// The undo tasks of the project editor: bins created, deleted and renamed,
// bin items deleted and duplicated, and the list that makes one undo step of
// several of them. Each task tells the project editor's dependents what it
// changed, through the editor.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "editing/NLBinGrid.h"
#include "editing/NLProjectEditor.h"
#include "foundation/CTask.h"

class NLComponent;
class NLComponentBin;
class NLMediaObject;
class NLProjectEditor;

// Undo names (string ids of the Undo and Redo menu entries).
enum : short {
  kUndoDeleteClips = 37,
  kUndoDuplicateClips = 38,
  kUndoCreateBin = 46,
  kUndoDeleteBin = 47,
  kUndoRenameBin = 48,
};

// One undoable project action made of several tasks. Do, Undo and Redo each
// tell the before code, run the same operation on every task from the first
// added to the last (Undo too: each task puts back only what it took itself,
// so no task depends on another's Undo having run), then tell the after code.
// A code of 0 is not told. The info word goes with both codes.
class NLProjectUndoList : public CTask {
 public:
  NLProjectUndoList(NLProjectEditor* editor, short nameIndex, NoticeName<const BinNotice> beforeCode,
                    NoticeName<const BinNotice> afterCode, long info);
  ~NLProjectUndoList() override;

  void AddTask(std::unique_ptr<CTask> task);
  bool IsEmpty() const { return tasks_.empty(); }
  int CountTasks() const { return int(tasks_.size()); }

  void Do() override;
  bool Undo() override;
  bool Redo() override;

 private:
  template <class Run>
  void RunAll(Run run);

  NLProjectEditor* editor_;
  NoticeName<const BinNotice> beforeCode_, afterCode_;
  long info_;
  std::vector<std::unique_ptr<CTask>> tasks_;
};

// Deletes a bin; its Undo makes a bin of the same name and kind at the end
// of the bin list. Only an empty bin that is not the project's only bin is
// deleted; a delete that is refused changes nothing, and then its Undo does
// nothing either (it never makes a second bin of the name).
class CDeleteBinTask : public CTask {
 public:
  CDeleteBinTask(NLProjectEditor* editor, NLComponentBin* bin);
  void Do() override { DeleteBin(); }
  bool Undo() override;
  bool Redo() override;

  // The bin the task made or is to delete; null while it is deleted.
  NLComponentBin* GetBin() const { return bin_; }

 protected:
  // For a bin not yet made: the name it gets, and whether the creation
  // notice carries the name.
  CDeleteBinTask(NLProjectEditor* editor, const char* name, bool nameInNotice, short nameIndex);
  bool DeleteBin();
  void RecreateBin();

  NLProjectEditor* editor_;
  NLComponentBin* bin_ = nullptr;  // not owned: the bin list owns it
  char name_[256] = {};
  uint8_t kind_ = 0;
  bool nameInNotice_ = true;
};

// Creating a bin is the undo of deleting one.
class CCreateBinTask : public CDeleteBinTask {
 public:
  CCreateBinTask(NLProjectEditor* editor, const char* name, bool nameInNotice)
      : CDeleteBinTask(editor, name, nameInNotice, kUndoCreateBin) {}
  void Do() override { RecreateBin(); }
  bool Undo() override;
  bool Redo() override;
};

// Gives a bin the other name; Do, Undo and Redo are the same swap.
class CRenameBinTask : public CTask {
 public:
  CRenameBinTask(NLProjectEditor* editor, NLComponentBin* bin, const char* name);
  void Do() override { Swap(); }
  bool Undo() override;
  bool Redo() override;

 private:
  void Swap();

  NLProjectEditor* editor_;
  NLComponentBin* bin_;
  char name_[256] = {};
};

// Deletes a bin item, or duplicates a media object into a bin.
//
// A delete takes the item out of its bin and, for a master clip, its file
// media object out of the file list. What something else still uses stays
// where it is: an item that other bin items or a composition refer to (its
// subclips, copies, the timeline's clips), the document's composition, and
// a file media object that another clip still refers to. A delete that took
// nothing changes nothing. With removeMediaFiles the media files of a file
// media object taken out are deleted from the disk, and Undo and Redo do
// nothing after that.
//
// A duplicate is a new media object over the same media: for a master clip,
// a master clip of its own over the same file media object; for another
// media object, one that refers to what the original refers to. It gets the
// original's physical start and length, the name of string kStrCopiedClipName, the given
// cell or else the bin's first free one, and goes at the end of the bin.
//
// Whatever the task holds out of the project it deletes with itself.
class DupDeleteMOBTask : public CTask {
 public:
  static std::unique_ptr<DupDeleteMOBTask> NewDelete(NLProjectEditor* editor, NLComponent* item,
                                                     bool removeMediaFiles);
  static std::unique_ptr<DupDeleteMOBTask> NewDuplicate(NLProjectEditor* editor,
                                                        NLMediaObject* original, int32_t bin,
                                                        std::optional<NLBinCell> cell);
  ~DupDeleteMOBTask() override;

  void Do() override;
  bool Undo() override;
  bool Redo() override;

  // Whether the item (a delete) or the copy (a duplicate) is out of the
  // project now, held by the task.
  bool HoldsItem() const { return heldItem_ != nullptr; }
  // Whether the last Do changed the project.
  bool Changed() const { return changed_; }
  NLComponent* GetItem() const { return item_; }
  NLMediaObject* GetFileMedia() const { return fileMedia_; }

 private:
  DupDeleteMOBTask(NLProjectEditor* editor, short nameIndex);
  void TakeOut();
  void PutBack();
  void MakeCopy();

  NLProjectEditor* editor_;
  NLMediaObject* original_ = nullptr;  // a duplicate's original
  NLComponent* item_ = nullptr;        // the deleted item, or the copy
  NLMediaObject* fileMedia_ = nullptr;
  std::unique_ptr<NLComponent> heldItem_;
  std::unique_ptr<NLComponent> heldFileMedia_;
  std::optional<NLBinCell> cell_;
  int32_t bin_ = 0;
  bool removeMediaFiles_ = false;
  bool mediaFilesRemoved_ = false;
  bool changed_ = false;
};
