#include "edl/NLCMXEDL.h"

#include <algorithm>
#include <cstring>

#include "edl/NLEdlReelTable.h"

namespace {

const char* ChannelCode(uint16_t kind, int32_t channel) {
  switch (kind) {
    case kEdlVideo:
      return "V";
    case kEdlAudio:
      return channel == 1 ? "A" : channel == 2 ? "A2" : "NONE";
    case kEdlVideoA1:
      return "B";
    case kEdlVideoA2:
      return "A2/V";
    case kEdlA1A2:
      return "AA";
    case kEdlVideoA1A2:
      return "AA/V";
    default:
      return "";
  }
}

// Black and auxiliary sources: no tape, no source timecode, no number.
bool IsNoTape(const char* reel) { return !std::strcmp(reel, "BL") || !std::strcmp(reel, "AX"); }

void AppendLevelNote(std::string* out, const NLEdlEventRecord& r) {
  AppendFormat(out, "NOTE: CLIP VOLUME = %5.0f DB", EdlLevelDecibels(r.gainA, r.gainB));
  const double pan = EdlPanPercent(r.pan);
  if (pan < 0)
    AppendFormat(out, "  PAN LEFT  %3.0f PERCENT\r\n", -pan);
  else if (pan == 0)
    out->append("  CENTER PAN\r\n");
  else
    AppendFormat(out, "  PAN RIGHT %3.0f PERCENT\r\n", pan);
}

}  // namespace

// CMX timecodes use ':' throughout; the frame code mode lines say whether
// the count is drop frame.
std::string NLCMXEDL::CMXTimecode(int32_t frames, bool drop) const {
  std::string text = TimecodeText(frames, drop);
  std::replace(text.begin(), text.end(), ';', ':');
  return text;
}

// The list's frame code mode line, at its head, is the mode of the
// sequence: every record time counts in it. An event whose source counts in
// the other mode is preceded by a frame code mode line for its source times;
// the mode stays in force for the sources of the events after it until
// another such line. Black has no source timecode and keeps the mode in
// force.
void NLCMXEDL::WriteEDL(const NLEdlEventList& list, std::string* out) {
  const bool numbers = options_.formatKind == kEdlCMXNumbers;
  AppendFormat(out, "TITLE: %s          NORDIX EDIT %s\r\n", options_.title, VersionText().c_str());
  auto frameCodeMode = [&](bool drop) {
    out->append(drop ? "FCM: DROP FRAME\r\n" : "FCM: NON-DROP FRAME\r\n");
  };
  const bool listDrop = list.GetDropFrame() && !IsPAL();
  bool mode = listDrop;
  frameCodeMode(mode);
  NLEdlReelTable reels;
  NLEdlEventRecord r;
  for (int32_t n = 1; n <= list.Count(); ++n) {
    list.Get(n)->GetAll(&r);
    const bool noTape = IsNoTape(r.reelName);
    if (!IsPAL() && !noTape && (r.dropFrame != 0) != mode) {
      mode = r.dropFrame != 0;
      frameCodeMode(mode);
    }
    const int cls = ClassifyEdlRecord(r);
    if (cls == kEdlClassSplit)
      AppendFormat(out, "%s%-11.11s \r\n",
                   r.channelKind == kEdlVideo ? "SPLIT: AUDIO DELAY= " : "SPLIT: VIDEO DELAY= ",
                   TimecodeText(r.transitionLength, false).c_str());
    const std::string reel = MakeReelName(r.reelName[0] ? r.reelName : "NONE");
    // The reel as the event line's column shows it (the M2 line repeats it).
    std::string reelColumn;
    if (numbers && !noTape)
      AppendFormat(&reelColumn, "%03d", reels.Number(reel));
    else
      reelColumn = reel;
    AppendFormat(out, "%03d  %-8.8s ", EdlEventColumn(r.eventNumber, 3), reelColumn.c_str());
    AppendFormat(out, "%-5.5s %-4.4s ", ChannelCode(uint16_t(r.channelKind), r.channel),
                 cls == kEdlClassSplit ? "C" : r.editType);
    if (cls == kEdlClassTransition)
      AppendFormat(out, "%03d ", r.transitionLength);
    else
      out->append("    ");
    AppendFormat(out, "%-11.11s %-11.11s %-11.11s %-11.11s  \r\n",
                 CMXTimecode(r.sourceIn, mode).c_str(), CMXTimecode(r.sourceOut, mode).c_str(),
                 CMXTimecode(r.recordIn, listDrop).c_str(),
                 CMXTimecode(r.recordOut, listDrop).c_str());
    if (r.channelKind == kEdlAudio && (r.channel == 3 || r.channel == 4))
      AppendFormat(out, "AUD   %1d\r\n", r.channel);
    if (r.speed != 1.0f) {
      const double fps = double(GetFrameRate()) * double(r.speed);
      bool clamped = false;
      const std::string speed = EdlSpeedField(fps, &clamped);
      AppendFormat(out, "M2   %-8.8s %-5.5s          %-11.11s\r\n", reelColumn.c_str(),
                   speed.c_str(), CMXTimecode(r.sourceIn, mode).c_str());
      // The field keeps its width; the note says what the clip plays.
      if (clamped) {
        AppendFormat(out, "* SPEED %.1f FPS WRITTEN AS %s\r\n", fps, speed.c_str());
        ReportSpeedClamped({uint16_t(r.channelKind), r.channel, r.recordIn, r.speed, speed});
      }
    }
    if (options_.clipNameNotes && r.clipName[0])
      AppendFormat(out, "* FROM CLIP NAME: %s\r\n", UppercaseText(std::string(r.clipName)).c_str());
    if (options_.levelNotes && !noTape) AppendLevelNote(out, r);
  }
  // The table only when there are reels to convert: a table without rows
  // is one that readers refuse.
  if (numbers && !reels.Names().empty()) {
    out->append("=>\r\n=> CONVERTED CMX 3600 EDL.  REEL NAME CONVERSIONS:\r\n");
    const auto& names = reels.Names();
    for (size_t i = 0; i < names.size(); ++i) {
      AppendFormat(out, i % 3 == 0 ? "->   %-8.8s=%03d \t" : "%-8.8s=%03d \t", names[i].c_str(),
                   int(i + 1));
      if (i % 3 == 2 || i + 1 == names.size()) out->append("\r\n");
    }
  }
  // The list ends with its last line: readers take any text after it, an
  // end-of-file byte included, for a line of the list.
}
