#include "app/project/ClipRows.h"

#include <algorithm>
#include <cmath>
#include <strings.h>

#include "app/toolkit/FieldLogic.h"
#include "foundation/AppStrings.h"
#include "editing/NLBinGrid.h"
#include "foundation/TimeValue.h"
#include "model/NLComponentBin.h"
#include "model/NLHeader.h"
#include "model/NLNInputFilter.h"
#include "model/ModelServices.h"
#include "model/NLMediaObject.h"

namespace {

constexpr long kMaxFrameRate = 120;
// The sound tracks' text of layout code c (2 to 9) is string
// kStrSoundLayoutBefore + c (" A1" to " A1-A2 (mono)").
constexpr long kStrSoundLayoutBefore = 20049;
constexpr int kLayoutStereoPair = 8;  // " A1-A2"
// The tape's channels a capture's audio mode takes, as the Tracks column
// writes them: mode 1 takes no sound, 2 channels 1 and 2, 3 channels 3 and
// 4, 4 to 7 one channel, 8 and 9 all four.
constexpr long kStrSoundA1 = 20051, kStrSoundA2 = 20052, kStrSoundA1A2 = 20057,
               kStrSoundA3 = 20090, kStrSoundA4 = 20091, kStrSoundA3A4 = 20092,
               kStrSoundA1ToA4 = 20093;

std::string Timecode(long frames, short fps, bool dropFrame) {
  return fps < 1 ? std::string() : FramesToTimecodeString(frames, fps, dropFrame);
}

// The item's frames per second; a rate beyond any frame rate is a movie's
// time scale, whose clip is shown in frames of the project.
short FramesPerSecond(const EditRate& rate, short projectFps) {
  if (rate.denominator <= 0 || rate.numerator <= 0) return projectFps;
  long fps = projectFps;
  GetFramesPerSecond(&rate, &fps);
  return fps < 1 || fps > kMaxFrameRate ? projectFps : short(fps);
}

// A count of the item's rate as frames of `fps`: a media object may keep
// its times in its movie's time scale rather than in frames.
long ToFrames(long count, const EditRate& rate, short fps) {
  if (rate.numerator <= 0 || rate.denominator <= 0) return count;
  const double perSecond = double(rate.numerator) / rate.denominator;
  if (std::fabs(perSecond - fps) < 1.0) return count;
  return long(std::llround(double(count) * fps / perSecond));
}

}  // namespace

std::string TracksText(int videoTracks, int audioTracks, int audioLayoutCode) {
  std::string text;
  if (videoTracks <= 0)
    text = "     ";
  else if (videoTracks == 1)
    text = "  V ";
  else
    text = "V1-V" + std::to_string(videoTracks);
  int code = audioLayoutCode;
  if (code < 1) code = audioTracks == 1 ? 2 : audioTracks == 2 ? 8 : 0;
  if (code >= 2 && code <= 9) text += LoadAppString(kStrSoundLayoutBefore + code);
  return text;
}

std::string CapturedSoundText(int audioMode) {
  static constexpr long kTexts[] = {0,           0,           kStrSoundA1A2, kStrSoundA3A4,
                                    kStrSoundA1, kStrSoundA2, kStrSoundA3,   kStrSoundA4,
                                    kStrSoundA1ToA4, kStrSoundA1ToA4};
  if (audioMode < 1 || audioMode > 9 || kTexts[audioMode] == 0) return {};
  return LoadAppString(kTexts[audioMode]);
}

unsigned MediaKindStringId(int32_t kind) {
  switch (kind) {
    case 1: return 20010;
    case 2: return 20011;
    case 4: return 20012;
    default: return 0;
  }
}

short ItemFramesPerSecond(NLComponent& item, short projectFps) {
  return FramesPerSecond(item.GetEditRate(), projectFps);
}

long ItemLengthFrames(NLComponent& item, short fps) {
  return ToFrames(item.GetPhysLength(), item.GetEditRate(), fps);
}

bool DescribeItem(NLComponent* item, ClipRow* row, short projectFps) {
  if (!item || item->GetType() == 1) return false;
  row->item = item;
  NLBinCell cell = GetItemCell(*item);
  row->cellRow = cell.row;
  row->cellColumn = cell.column;
  row->text[kFieldName] = item->GetName();
  const char* comments = item->GetComments();
  row->text[kFieldComments] = comments ? comments : "";
  auto* media = dynamic_cast<NLMediaObject*>(item);
  row->master = media && media->IsMaster();
  const short fps = FramesPerSecond(item->GetEditRate(), projectFps);
  const bool drop = item->IsDropFrame();
  const EditRate rate = item->GetEditRate();
  const long start = ToFrames(item->GetPhysStart(), rate, fps);
  const long length = ToFrames(item->GetPhysLength(), rate, fps);
  row->text[kFieldLength] = Timecode(length, fps, drop);
  row->text[kFieldStart] = Timecode(start, fps, drop);
  row->text[kFieldEnd] = Timecode(start + length, fps, drop);
  if (media) {
    // A clip logged or captured from tape shows the tape's channels its
    // audio mode takes, before its capture and after. Another: one sound
    // track holding a stereo pair carries channels 1 and 2, one of four
    // channels all four.
    const int32_t sound = media->CountTracksOfType(2);
    const int32_t video = media->CountTracksOfType(1);
    const NLDigitalData* data = sound == 1 ? media->GetDigitalData() : nullptr;
    const int channels = data ? data->GetSoundChannelCount() : 0;
    const int32_t mode = media->GetDigitiseSpecs();
    if (mode >= 1 && mode <= 9)
      row->text[kFieldTracks] = TracksText(video, 0, 0) + CapturedSoundText(int(mode));
    else if (channels == 4)
      row->text[kFieldTracks] = TracksText(video, 0, 0) + CapturedSoundText(8);
    else
      row->text[kFieldTracks] =
          TracksText(video, sound, channels == 2 ? kLayoutStereoPair : 0);
    unsigned kind = MediaKindStringId(media->GetMediaKind());
    row->text[kFieldMediaKind] = kind ? LoadAppString(long(kind)) : std::string();
    row->text[kFieldTape] = media->GetTapeName();
  }
  return true;
}

std::vector<ClipRow> DescribeBin(NLComponentBin* bin, short projectFps) {
  std::vector<ClipRow> rows;
  if (!bin) return rows;
  rows.reserve(size_t(bin->Count()));
  for (int32_t k = 1; k <= bin->Count(); ++k) {
    ClipRow row;
    if (DescribeItem(bin->Get(k), &row, projectFps)) rows.push_back(std::move(row));
  }
  return rows;
}

int CompareRows(const ClipRow& a, const ClipRow& b, int field, bool ascending) {
  if (field < 0 || field >= kClipFieldCount) return 0;
  int order = strncasecmp(a.text[field].c_str(), b.text[field].c_str(), 256);
  order = order < 0 ? -1 : order > 0 ? 1 : 0;
  return ascending ? order : -order;
}

void SortRows(std::vector<ClipRow>* rows, int field, bool ascending) {
  std::stable_sort(rows->begin(), rows->end(), [&](const ClipRow& a, const ClipRow& b) {
    return CompareRows(a, b, field, ascending) < 0;
  });
}

void SortState::Click(int clicked) {
  if (clicked == field) {
    ascending = !ascending;
  } else {
    field = clicked;
    ascending = true;
  }
}

std::vector<ShownColumn> ColumnsOfLayout(const SProjectLayout& layout, int charWidth,
                                         int timecodeWidth) {
  std::vector<ShownColumn> columns;
  for (int i = 0; i < kClipFieldCount; ++i) {
    if (!layout.columns[i].visible) continue;
    int width = layout.columns[i].width ? layout.columns[i].width * charWidth : timecodeWidth;
    columns.push_back({i, width});
  }
  return columns;
}

int16_t WidthInCharacters(int pixels, int charWidth, int timecodeWidth) {
  if (pixels == timecodeWidth || charWidth <= 0) return 0;
  return int16_t((pixels + charWidth / 2) / charWidth);
}

int PictureGridRows(int columns, int items, int highestUsedRow) {
  if (columns < 1) columns = 1;
  int rows = (highestUsedRow / 5 + 1) * 5;
  if (rows < 25) rows = 25;
  if ((columns * rows - items) / columns < 5) rows += 5;
  return rows;
}

bool ItemCanBeDeleted(NLComponent* item, NLModelDocument* document) {
  if (!item || item->GetType() == 1) return false;
  // Being listed by the project (what a media object's IsAttached answers)
  // is true of every clip of a bin and keeps nothing. What keeps an item is
  // use: the document's composition itself, a media object that other
  // items or a composition refer to, or one the composition plays.
  NLNInputFilter* top = document ? document->GetTopComposition() : nullptr;
  if (top && item == top) return false;
  auto* media = dynamic_cast<NLMediaObject*>(item);
  if (!media) return true;
  NLHeader* header = document ? document->GetHeader() : nullptr;
  if (!header) return true;
  if (header->IsMediaObjectReferenced(media)) return false;
  return !(top && header->IndexOfBinContaining(top) < 1 && PlaysMob(top, media->GetMobID()));
}

bool DeleteRefused(const std::vector<NLComponent*>& items, NLModelDocument* document) {
  return std::none_of(items.begin(), items.end(),
                      [&](NLComponent* item) { return ItemCanBeDeleted(item, document); });
}

BinDrop DecideBinListDrop(DropFormat format, bool control, int rowUnderPoint, int currentBin) {
  BinDrop drop;
  drop.targetBin = rowUnderPoint >= 0 ? rowUnderPoint + 1 : currentBin;
  switch (format) {
    case DropFormat::Files:
      drop.effect = kDropCopy;
      break;
    case DropFormat::MediaObjects:
      drop.effect = control ? kDropCopy : kDropMove;
      if (drop.effect == kDropMove && drop.targetBin == currentBin) drop.effect = kDropNone;
      break;
    case DropFormat::None:
      break;
  }
  if (drop.effect == kDropNone) drop.targetBin = 0;
  return drop;
}

int DecideClipViewDrop(DropFormat format, bool control, bool fromThisView, int y, bool textList) {
  if (textList && y < 20) return kDropNone;
  switch (format) {
    case DropFormat::Files: return kDropCopy;
    case DropFormat::MediaObjects:
      if (!fromThisView || control) return kDropCopy;
      // The list keeps its own order, so its own clips have nowhere to move.
      return textList ? kDropNone : kDropMove;
    case DropFormat::None: return kDropNone;
  }
  return kDropNone;
}
