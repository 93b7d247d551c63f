#pragma once
// The project editor: every change of the project's bins goes through it
// as an undo task, so that the project window's commands become undo steps
// like the composition editor's. It keeps one project undo list open at a
// time; the task posted last is the one undo step the application keeps.
//
// Bins are numbered from 1. Items are placed in the cells of a bin's
// picture grid, which has the column count the project window sets.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "editing/NLBinGrid.h"
#include "foundation/CBureaucrat.h"

class NLComponent;
class NLComponentBin;
class NLHeader;
class NLMediaObject;
class NLModelDocument;
class NLProjectEditorServices;
class NLProjectUndoList;

// Notices of the project editor to its dependents. The info of a bin notice
// points to a long (the bin number); of an item notice, it is the item.
enum : long {
  kNoticeBinDeleted = 5002,          // no info
  kNoticeBinCreated = 5003,          // info: the bin's name (char*) or none
  kNoticeBinRenamed = 5004,          // no info
  kNoticeProjectActionBegin = 5005,  // info: the bin
  kNoticeBinItemAdded = 5006,        // info: the item
  kNoticeBinItemRemoved = 5007,      // info: the item
  kNoticeBinItemMoved = 5008,        // info: the item
  kNoticeBinItemChanged = 5009,      // info: the item
  kNoticeProjectActionEnd = 5010,    // info: the bin
  kNoticeMasterMediaChanged = 5011,  // info: the media object
  kNoticeBinChosen = 5012,           // info: the bin
  kNoticeWorkFolderChanged = 5013,   // info: the folder's path (char*)
};

// String ids of the resource library.
constexpr long kStrNewBinName = 19000;
constexpr long kStrCopiedClipName = 19032;

class NLProjectEditor : public CBureaucrat {
 public:
  using Items = std::vector<NLComponent*>;

  // The supervisor is the document; services may be null (the defaults).
  NLProjectEditor(CBureaucrat* supervisor, NLModelDocument* document,
                  NLProjectEditorServices* services);
  ~NLProjectEditor() override;

  // A task posted while a list is open joins the list without running.
  // Otherwise it runs, then goes up the chain as the one undo step. Null
  // drops an open list and goes up, leaving no undo step. In every case the
  // document is marked modified.
  void PostTask(CTask* task) override;
  // Opens a new list (dropping a pending one).
  void BeginUndo(short nameIndex, long beforeCode, long afterCode, long info);
  // Closes the list: one that holds tasks runs when asked and goes up the
  // chain; an empty one is deleted.
  void EndUndo(bool run);
  bool IsUndoListOpen() const { return listOpen_; }

  // ---- bins ----
  // Each posts its task and answers true; false (nothing posted) for a bin
  // number that names no bin, and for a delete of the only bin or of a bin
  // that holds items.
  bool RenameBin(int bin, const char* name);
  bool DeleteBin(int bin);
  // The name of string 19000 and the number of the new bin, lined up.
  std::string NewBinName();
  void NewBin();
  void CreateBin(const char* name, bool nameInNotice);

  // ---- bin items ----
  // Deletes the items as one undo step: first the ones that are not master
  // clips, then the master clips, each from the last listed to the first;
  // effects (type 1) stay. With removeMediaFiles the media files of the
  // master clips go from the disk as well, the monitor letting go of its
  // movies around it, and no undo step remains. When nothing could be
  // deleted nothing is posted.
  void DeleteClips(const Items& items, int bin, bool removeMediaFiles);
  void DeleteItems(const Items& items, int bin, bool removeMediaFiles) {
    DeleteClips(items, bin, removeMediaFiles);
  }
  void EmptyBin(int bin, bool removeMediaFiles);
  // Copies of the media objects among the items into the bin, as one undo
  // step: in free cells from the start cell on when one is given, else each
  // in the first free cell of the bin.
  void DuplicateClips(const Items& items, int bin, const NLBinCell* start);
  void DuplicateItems(const Items& items, int bin, const NLBinCell* start) {
    DuplicateClips(items, bin, start);
  }
  // Moves the items of fromBin to the first free cells of toBin; no undo
  // step remains. Nothing when the bins are the same.
  void MoveItemsToBin(const Items& items, int fromBin, int toBin);
  // Places the items of the bin anew, in order, in the free cells from the
  // start cell on; no undo step remains.
  void RepackBin(const Items& items, NLBinCell start, int bin);
  void MoveItemsToCell(const Items& items, int bin, NLBinCell cell) { RepackBin(items, cell, bin); }
  void RepackAll(int bin);
  // Rebuilds the thumbnail of every bin item whose master clip it is.
  void RebuildThumbnails(NLMediaObject* master);
  // The length, in frames of its own rate, of a still picture's media
  // object; no undo step remains.
  void SetStillLength(NLComponent* item, int32_t frames);
  void SetWorkFolder(const std::string& path);

  // ---- the grid ----
  // Items of every bin beyond the last column of a smaller count move to
  // the first free cell from where they were (the next row on).
  void SetBinColumnCount(int16_t count);
  int16_t GetBinColumnCount() const { return columns_; }
  // The first free cell of the bin from (0, 0), or from the cell given when
  // fromGiven is set; the answer is also written to the cell. A count
  // below 1 is taken as one column.
  NLBinCell FindFreeBinCell(bool fromGiven, NLBinCell* cell, int bin);

  // The bin the project window shows (and logged clips go to), from 1.
  int GetCurrentBin() const { return currentBin_; }
  // Tells the dependents that the bin was chosen.
  void SetCurrentBin(int bin);

  NLModelDocument* GetDocument() const { return document_; }
  NLHeader* GetHeader() const;
  NLComponentBin* GetBin(int bin) const;
  NLProjectEditorServices& Services() const { return *services_; }

  // Notices with a long, an item, or nothing.
  void NotifyLong(long reason, long value);
  void NotifyItem(long reason, NLComponent* item);

 private:
  void DropOpenList();
  void SetModified();

  NLModelDocument* document_;
  NLProjectEditorServices* services_;
  std::unique_ptr<NLProjectEditorServices> defaultServices_;
  std::unique_ptr<NLProjectUndoList> list_;
  bool listOpen_ = false;
  int16_t columns_ = 0;
  int currentBin_ = 1;
};
