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
class NLDigitalData;
struct EditRate;
struct FSSpec;
class NLHeader;
class NLMediaObject;
class NLModelDocument;
class NLProjectEditorServices;
class NLProjectUndoList;


// The bin a project action or a choice is about (numbered from 1).
struct BinNotice {
  long bin = 0;
};

// The item a bin gained, lost, moved or changed; null when the change is
// not one item's.
struct BinItemNotice {
  NLComponent* item = nullptr;
};

// A bin's name or a folder's path; null for none.
struct ProjectTextNotice {
  const char* text = nullptr;
};

// Notices of the project editor to its dependents.
inline constexpr NoticeName<void> kNoticeBinDeleted{5002};
// The bin's name or null.
inline constexpr NoticeName<const ProjectTextNotice> kNoticeBinCreated{5003};
inline constexpr NoticeName<void> kNoticeBinRenamed{5004};
inline constexpr NoticeName<const BinNotice> kNoticeProjectActionBegin{5005};
inline constexpr NoticeName<const BinItemNotice> kNoticeBinItemAdded{5006};
inline constexpr NoticeName<const BinItemNotice> kNoticeBinItemRemoved{5007};
inline constexpr NoticeName<const BinItemNotice> kNoticeBinItemMoved{5008};
// The item or null.
inline constexpr NoticeName<const BinItemNotice> kNoticeBinItemChanged{5009};
inline constexpr NoticeName<const BinNotice> kNoticeProjectActionEnd{5010};
// The media object.
inline constexpr NoticeName<const BinItemNotice> kNoticeMasterMediaChanged{5011};
inline constexpr NoticeName<const BinNotice> kNoticeBinChosen{5012};
// The folder's path.
inline constexpr NoticeName<const ProjectTextNotice> kNoticeWorkFolderChanged{5013};
// Media attachment: the master clip.
inline constexpr NoticeName<const BinItemNotice> kNoticeMasterTapeChanged{5015};

// String ids of the resource library.
constexpr long kStrNewBinName = 19000;
constexpr long kStrCopiedClipName = 19032;
constexpr long kStrStillImagesRefused = 19031;

// Errors of media import and attachment (each also the string id of its text).
enum : long {
  kErrNotAMovie = -2048,          // a still image given to the movie import
  kErrMediaFileInUse = -47,       // a media file to be removed is in use
  kErrTrackLayoutDiffers = 3514,  // the new media's tracks differ from the clip's
  kErrEditRateDiffers = 3515,
  kErrMediaTooShort = 3516,    // the new media does not cover the clip's range
  kErrMediaNotStill = 3519,    // a still picture's clip given other media
  kErrMediaIsStill = 3520,     // a clip of moving media given a still picture
  kErrMovieHasNoMedia = 3522,  // neither picture nor sound
  // Why a file cannot be imported, as the user is told it.
  kErrImportUnreadable = 3523,  // no movie, sound or picture of a kind this program reads
  kErrImportDamaged = 3524,
  kErrImportCutShort = 3525,  // its end is missing
};
// The alert of a file that cannot be imported; %s twice: the file's name,
// then why.
constexpr long kStrImportRefused = 19104;
// What an import tells of files of the other TV standard; %s three times:
// their names, their standard, the project's.
constexpr long kStrOtherStandardImported = 19106;

// How a movie's rate is checked against the project's when it comes in.
enum NLImportKind : int16_t {
  kImportNoCheck = 1,
  kImportConform = 2,  // a movie at another rate is made to play at the project's
  kImportRefuseMismatch = 3,
};

// A tape range logged for capture: it becomes a master clip over placeholder
// media until the range is captured. Times count frames of the project's rate.
struct NLLoggedClip {
  std::string tapeName;
  std::string name;
  int32_t start = 0;
  int32_t length = 0;
  int32_t videoTracks = 1;
  int32_t audioTracks = 2;
  bool dropFrame = false;
  int32_t audioSettings = 0;  // the capture's audio settings word
  int bin = 1;
  // Where the clip goes in the bin; none: the first free cell. A caller
  // adding many clips keeps its own grid of the bin and gives each its cell.
  NLBinCell cell;
};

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
  void BeginUndo(short nameIndex, NoticeName<const BinNotice> beforeCode,
                 NoticeName<const BinNotice> afterCode, long info);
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
  // The name of string kStrNewBinName and the number of the new bin, lined up.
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
  // Takes a master clip that was just added (a render the timeline did not
  // take) back out of its bin, with its file media object unless another
  // clip refers to it; its media files stay on the disk. No undo step is
  // posted or dropped. False when it is in no bin or still in use.
  bool WithdrawAddedClip(NLComponent* master);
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

  // ---- import, media attachment and logged clips ----
  // Dropped paths: shortcuts (symbolic links) are followed; a folder brings
  // its files, not those of its sub-folders, either into a new bin named
  // after it (foldersAsBins) or among the other files, which go into the
  // bin from the cell (or the first free one). kNoticeBinRenamed when a bin was made.
  void ImportDroppedFiles(const std::vector<std::string>& paths, int bin, const NLBinCell* cell,
                          bool foldersAsBins);
  // Each file becomes a master clip of the bin, in the free cells from the
  // cell on; each file is one undo-less step. A file that fails is shown
  // with its error and the others go on; still images that no movie could
  // be made of are told of once, after the loop.
  void ImportMediaFile(const std::vector<FSSpec>& files, int bin, const NLBinCell* cell);
  // A master clip over a file media object of the movie, placed in the bin
  // at the cell; 5006. Null (nothing added) when the rate check refuses or
  // the movie lasts nothing. Whatever fails, nothing is left in the project.
  NLMediaObject* CreateMediaObjectForMovie(int bin, std::unique_ptr<NLDigitalData> movie,
                                           const std::string& path, int16_t kind,
                                           NLBinCell cell);
  // Whether a movie of the kind may come in at the project's rate; one at
  // another rate is made to play at it, in memory only (the file is never
  // written).
  bool CheckMovieRate(int16_t kind, NLDigitalData& movie, const EditRate& rate);
  // Gives the master clip's file media object the movie (after capture, or a
  // relink); false when the rate check refuses or the clip has no file
  // media. Media of another rate, track layout, kind or a shorter range is
  // refused with its error.
  bool LinkMediaToMasterClip(NLMediaObject* master, std::unique_ptr<NLDigitalData> movie,
                             const std::string& path, int16_t kind);
  // Opens the file as a movie and links it (conformed).
  bool RelinkMasterClip(NLMediaObject* master, const FSSpec& file);
  // Takes the media of the master clips offline (placeholders at the project
  // frame size) and deletes their media files from the disk, each once. A
  // file that another clip still plays from stays. Cannot be undone. Files
  // in use are skipped and the call then fails with -47.
  void RemoveMediaFiles(const Items& clips, bool takeOffline);
  // A master clip for the logged range over placeholder media, tied to the
  // tape of the name (made when the project has none); kNoticeBinItemAdded; no undo step
  // remains. Answers the new master clip.
  NLMediaObject* AddLoggedClip(const NLLoggedClip& clip);
  // The master clip's range in its media (end exclusive, in its rate).
  void SetMasterClipRange(NLMediaObject* master, int32_t start, int32_t end);
  // The length of the master clip's media, in the master's rate; 5009.
  void SetMasterClipDuration(NLMediaObject* master, int32_t duration);
  // Makes the master clip's movie from its file media object again; 5011.
  void AttachMasterClipMedia(NLMediaObject* master);
  void SetMasterClipTrackCounts(NLMediaObject* master, int32_t videoTracks, int32_t audioTracks);
  // Ties the master clip's media to the tape media object; 5015.
  void SetMasterClipTape(NLMediaObject* master, NLMediaObject* tape);
  // The project's rate and frame size, as media is made to match them.
  EditRate GetProjectRate() const;
  void GetProjectFrameSize(int32_t* width, int32_t* height) const;

  NLModelDocument* GetDocument() const { return document_; }
  NLHeader* GetHeader() const;
  NLComponentBin* GetBin(int bin) const;
  NLProjectEditorServices& Services() const { return *services_; }

  // Notices with a bin number (BinNotice) or an item (BinItemNotice).
  void NotifyBin(NoticeName<const BinNotice> reason, long bin);
  void NotifyItem(NoticeName<const BinItemNotice> reason, NLComponent* item);

 private:
  void DropOpenList();
  void SetModified();

  NLModelDocument* document_;
  NLProjectEditorServices* services_;
  std::unique_ptr<NLProjectEditorServices> defaultServices_;
  std::unique_ptr<NLProjectUndoList> list_;
  bool listOpen_ = false;
  // The media was changed under the master clip: thumbnails, kNoticeMasterMediaChanged and the
  // clips of the sequence that play it.
  void MasterMediaChanged(NLMediaObject* master);

  int16_t columns_ = 0;
  int currentBin_ = 1;
};
