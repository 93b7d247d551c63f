/*
 * Appends an event list as GVG edit list text to the caller's string: a header, one block per
 * event, and an end mark. One record, refilled for each event, feeds the event line and the
 * optional clip name and level notes below it.
 */
#include "edl/NLGVG4EDL.h"

#include <cstring>

namespace {

// The channel number counts only for kEdlAudio: 3 gives "A3", while 0 or 5 gives an empty code and
// so a blank column.
const char* Gvg4ChannelCode(uint16_t kind, int32_t channel) {
  static const char* const kAudio[] = {"A1", "A2", "A3", "A4"};
  switch (kind) {
    case kEdlVideo:
      return "V";
    case kEdlAudio:
      return channel >= 1 && channel <= 4 ? kAudio[channel - 1] : "";
    case kEdlVideoA1:
      return "A1V";
    case kEdlVideoA2:
      return "A2V";
    case kEdlA1A2:
      return "A12";
    case kEdlVideoA1A2:
      return "A12V";
    case kEdlA1A2A3:
      return "A123";
    case kEdlVideoA1A2A3:
      return "A123V";
    case kEdlA1A2A3A4:
      return "A1234";
    case kEdlVideoA1A2A3A4:
      return "A1234V";
    default:
      return "";
  }
}

}  // namespace

void NLGVG4EDL::WriteEDL(const NLEdlEventList& list, std::string* out) {
  UppercaseText(options_.title);
  AppendFormat(out, "\r\n%s\r\nGVG SUPER EDIT V4.x - V7.x          NORDIX EDIT %s\r\n",
               options_.title, VersionText().c_str());
  out->append("SMPTE FRAME CODE\r\n\r\n");
  const bool listDrop = list.GetDropFrame();
  NLEdlEventRecord r;
  for (int32_t n = 1; n <= list.Count(); ++n) {
    list.Get(n)->GetAll(&r);
    const std::string reel = !r.reelName[0]                   ? std::string("NONE")
                             : !std::strcmp(r.reelName, "BL") ? std::string("BLK")
                                                              : MakeReelName(r.reelName);
    // Width and precision together pad and cut, so "A12" still fills six places.
    AppendFormat(out, "%04d  %-6.6s %-6.6s %-4.4s ", EdlEventColumn(r.eventNumber, 4), reel.c_str(),
                 Gvg4ChannelCode(uint16_t(r.channelKind), r.channel), r.editType);
    // Four spaces match the width of "012 ", keeping the timecodes of cuts aligned.
    if (r.transitionLength != 0)
      AppendFormat(out, "%03d ", r.transitionLength);
    else
      out->append("    ");
    // Source times count by the event's own drop-frame flag, record times by the list's.
    AppendFormat(out, "%-11.11s %-11.11s %-11.11s %-11.11s \r\n",
                 TimecodeText(r.sourceIn, r.dropFrame).c_str(),
                 TimecodeText(r.sourceOut, r.dropFrame).c_str(),
                 TimecodeText(r.recordIn, listDrop).c_str(),
                 TimecodeText(r.recordOut, listDrop).c_str());
    if (options_.clipNameNotes && r.clipName[0])
      AppendFormat(out, "* ** CLIP NAME IS %-32.32s\r\n",
                   UppercaseText(std::string(r.clipName)).c_str());
    if (options_.levelNotes) {
      AppendFormat(out, "* ** CLIP VOLUME = %5.0f DB", EdlLevelDecibels(r.gainA, r.gainB));
      // The sign picks the side and is dropped in print: -30 becomes "LEFT   30".
      const double pan = EdlPanPercent(r.pan);
      if (pan < 0)
        AppendFormat(out, "* PAN LEFT  %3.0f PERCENT\r\n", -pan);
      else if (pan == 0)
        out->append("* CENTER PAN\r\n");
      else
        AppendFormat(out, "* PAN RIGHT %3.0f PERCENT\r\n", pan);
    }
    out->append("\r\n");
  }
  // 0x1A is Ctrl-Z, the DOS end-of-file character, so it must come last.
  out->append("\r\n\x1A");
}
