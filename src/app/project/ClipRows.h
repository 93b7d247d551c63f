#pragma once
// What the two clip views show of a bin's items, as plain rows: the texts
// of the eight fields of the text list, computed once per item, and the
// rules both views share (which items are shown, ordering, the grid's row
// count, what a delete and a drop may do).
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "app/project/ProjectLayout.h"

class NLComponent;
class NLComponentBin;
class NLModelDocument;

enum ClipField : int {
  kFieldName = 0,
  kFieldLength,
  kFieldStart,
  kFieldEnd,
  kFieldTracks,
  kFieldComments,
  kFieldMediaKind,
  kFieldTape,
};

// String ids of the field titles, media kinds and audio layouts.
constexpr unsigned kFieldTitleIds[kClipFieldCount] = {20003, 20004, 20005, 20006,
                                                      20007, 20008, 20009, 20050};
constexpr bool kFieldCentred[kClipFieldCount] = {false, true, true, true,
                                                 false, false, true, false};

struct ClipRow {
  NLComponent* item = nullptr;
  bool master = false;
  int16_t cellRow = -1, cellColumn = -1;  // the item's place in the picture grid
  std::array<std::string, kClipFieldCount> text;
};

// The tracks text: the video part from the number of video tracks, then
// the text of the audio layout (string 20049 + code) when the code is
// 2..9; a code below 1 is taken from the audio track count.
std::string TracksText(int videoTracks, int audioTracks, int audioLayoutCode);
// The tape's sound channels a capture's audio mode (1 to 9) takes, as the
// Tracks column writes them after the video (" A3-A4"); empty for mode 1
// (no sound) and a mode outside 1..9.
std::string CapturedSoundText(int audioMode);
// String id of the media-kind text, 0 for an empty cell.
unsigned MediaKindStringId(int32_t kind);

// The row of one item (texts through the resource library); items of
// type 1 are never shown and give false. Times are shown in frames of the
// item's rate, or of the project's when the item keeps a movie's time
// scale.
bool DescribeItem(NLComponent* item, ClipRow* row, short projectFps = 30);
// The item's frames per second (the project's when its rate is a movie's
// time scale) and its physical length in those frames.
short ItemFramesPerSecond(NLComponent& item, short projectFps);
long ItemLengthFrames(NLComponent& item, short fps);
// The rows of the bin's shown items, in the bin's order.
std::vector<ClipRow> DescribeBin(NLComponentBin* bin, short projectFps = 30);

// Case-insensitive order of the field's texts (at most 256 characters
// compared); negative, 0 or positive, negated when descending.
int CompareRows(const ClipRow& a, const ClipRow& b, int field, bool ascending);
void SortRows(std::vector<ClipRow>* rows, int field, bool ascending);

// A header click: the same field toggles the direction, another field
// sorts ascending by it.
struct SortState {
  int field = kFieldName;
  bool ascending = true;
  void Click(int clicked);
};

// The columns a layout shows: the field of each shown column and its width
// in pixels (a width of 0 is the timecode's width).
struct ShownColumn {
  int field = 0;
  int width = 0;
};
std::vector<ShownColumn> ColumnsOfLayout(const SProjectLayout& layout, int charWidth,
                                         int timecodeWidth);
// A column's pixel width back into the record's units: 0 when it is the
// timecode's width, else rounded to whole characters.
int16_t WidthInCharacters(int pixels, int charWidth, int timecodeWidth);

// The picture grid's rows: the next multiple of 5 above the highest used
// row, at least 25, and 5 more when fewer than 5 rows would stay free.
int PictureGridRows(int columns, int items, int highestUsedRow);

// Whether a bin's item may be deleted: by the model's rule of use, the
// same the project editor deletes by (it skips what is still used), so the
// window refuses only what the editor would keep.
bool ItemCanBeDeleted(NLComponent* item, NLModelDocument* document);
// A delete of these items is refused outright when none of them could go.
bool DeleteRefused(const std::vector<NLComponent*>& items, NLModelDocument* document);

// ---- drops ----
enum class DropFormat { None, MediaObjects, Files };
enum DropEffectKind : int { kDropNone = 0, kDropCopy = 1, kDropMove = 2 };
// The bin list: over a row the target is that bin (1-based row + 1), else
// the current bin; clips copy with Ctrl, else move, and a move onto the
// bin they come from is refused; files always copy.
struct BinDrop {
  int effect = kDropNone;
  int targetBin = 0;
};
BinDrop DecideBinListDrop(DropFormat format, bool control, int rowUnderPoint, int currentBin);
// The clip views: nothing above the text list's header (y < 20); clips
// from elsewhere copy, and so do clips dragged from this same view with
// Ctrl held; without Ctrl the grid moves its own clips to the cell, while
// the text list, which has no places to move them to, takes nothing.
// Files copy.
int DecideClipViewDrop(DropFormat format, bool control, bool fromThisView, int y, bool textList);
