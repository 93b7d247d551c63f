/*
 * Builds the list as fixed-column text: a heading, then notes and one line for each event, then
 * the total times. WriteEDL has Export append the plain text to the caller's buffer, hands a copy
 * to AddFile and only then turns the same bytes into their parity form; the other way round, the
 * plain copy would carry parity bits. The format strings set the columns, so a changed width
 * shifts what follows it on the line.
 */
#include "edl/NLSonyEDL.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "edl/NLEdlReelTable.h"

namespace {

constexpr const char* kEnd = "\r\n\x0f";

// The blanks inside a code hold its place: V stands in column 1, A1 in 2 and 3, A2 in 4 and 5. The
// caller pads to five, so an unknown kind leaves the field blank.
const char* SonyChannelCode(uint16_t kind, int32_t channel) {
  switch (kind) {
    case kEdlVideo:
      return "V";
    case kEdlAudio:
      return channel == 1 ? " A1" : channel == 2 ? "   A2" : " A";
    case kEdlVideoA1:
      return "VA1";
    case kEdlVideoA2:
      return "V  A2";
    case kEdlA1A2:
      return " A1A2";
    case kEdlVideoA1A2:
      return "VA1A2";
    default:
      return "";
  }
}

// Bit 7 of the input is dropped before the count, so a second run changes nothing. 'A' (0x41, two
// 1 bits) stays 0x41; 'C' (0x43, three) becomes 0xC3.
void SetEvenParity(char* begin, char* end) {
  for (char* c = begin; c != end; ++c) {
    const unsigned low = static_cast<unsigned char>(*c) & 0x7Fu;
    *c = char(std::popcount(low) % 2 ? low | 0x80u : low);
  }
}

// More than an event line and its notes take: the text is given room for
// every event at once.
constexpr size_t kBytesPerEvent = 256;

}  // namespace

std::string WithEvenParity(const std::string& text) {
  std::string out(text);
  SetEvenParity(out.data(), out.data() + out.size());
  return out;
}

std::string NLSonyEDL::SonyTimecode(int32_t frames, bool drop) const {
  std::string text = TimecodeText(frames, drop);
  // The separator before the frames: '.' for non-drop (':' stays in PAL),
  // ',' for drop frame.
  const size_t last = text.find_last_of(":;");
  if (last != std::string::npos) {
    // The ';' is tested first, so drop frame gets its ',' in PAL too.
    if (text[last] == ';')
      text[last] = ',';
    else if (!IsPAL())
      text[last] = '.';
  }
  return text;
}

void NLSonyEDL::WriteEDL(const NLEdlEventList& list, std::string* out) {
  // The buffer may already hold text; only what is appended from here on is copied and given
  // parity.
  const size_t from = out->size();
  Export(list, out);
  AddFile(SiblingOf(GetPath(), BaseNameOf(GetPath()) + " (Text).EDL"), out->substr(from));
  SetEvenParity(out->data() + from, out->data() + out->size());
}

void NLSonyEDL::Export(const NLEdlEventList& list, std::string* out) {
  out->reserve(out->size() + (size_t(list.Count()) + 16) * kBytesPerEvent);
  AppendFormat(out, "%s%s          @%s          NORDIX EDIT %s%s", kEnd, kEnd,
               UppercaseText(std::string(options_.title)).c_str(), VersionText().c_str(), kEnd);
  out->append(79, '-');
  for (int i = 0; i < 5; ++i) out->append(kEnd);
  AppendFormat(out,
               "EDT REL MODE  TYP P S   T     P-VTR IN     P-VTR OUT    R-VTR IN     R-VTR OUT   "
               "%sBLOCK  001%s          EDL SEQ.%s",
               kEnd, kEnd, kEnd);
  // Record times follow the list's drop flag, source times the flag of their own event.
  const bool listDrop = list.GetDropFrame();
  const int32_t fps = GetFrameRate();
  NLEdlReelTable reels;
  NLEdlEventRecord r;
  // Starting at the record start makes the total of an empty list zero.
  int32_t lastOut = options_.recordStart;
  for (int32_t n = 1; n <= list.Count(); ++n) {
    list.Get(n)->GetAll(&r);
    const int cls = ClassifyEdlRecord(r);
    if (cls != kEdlClassNoSource) {
      if (options_.clipNameNotes && r.clipName[0])
        AppendFormat(out, "          FROM CLIP NAME: %-32.32s%s",
                     UppercaseText(std::string(r.clipName)).c_str(), kEnd);
      if (options_.levelNotes) {
        // No line end here: each of the three pan branches below finishes this line.
        AppendFormat(out, "          CLIP VOLUME = %5.0f DB", EdlLevelDecibels(r.gainA, r.gainB));
        const double pan = EdlPanPercent(r.pan);
        if (pan < 0)
          AppendFormat(out, "          PAN LEFT  %3.0f PERCENT%s", -pan, kEnd);
        else if (pan == 0)
          AppendFormat(out, "          CENTER PAN%s", kEnd);
        else
          AppendFormat(out, "          PAN RIGHT %3.0f PERCENT%s", pan, kEnd);
      }
    }
    const std::string reel = !r.reelName[0]                   ? std::string("NONE")
                             : !std::strcmp(r.reelName, "BL") ? std::string("BLK")
                                                              : MakeReelName(r.reelName);
    AppendFormat(out, "%03d %03d %-5.5s ", EdlEventColumn(r.eventNumber, 3), reels.Number(reel),
                 SonyChannelCode(uint16_t(r.channelKind), r.channel));
    if (cls == kEdlClassTransition) {
      std::string code = r.editType;
      code[0] = '0';
      AppendFormat(out, "%-2.1s %-4.4s  ", r.editType, code.c_str());
      // Seconds and frames; a length of a minute or more counts its
      // minutes into the seconds rather than drop them.
      const int32_t length = std::max(r.transitionLength, 0);
      // At 25 frames a second, 1510 frames give 60:10, and the longest transition, 2499 frames,
      // gives 99:24.
      AppendFormat(out, "%02d:%02d ", length / fps, length % fps);
    } else {
      // Both branches fill 15 columns, 9 + 6 above and 8 + 7 here, so the timecodes line up.
      AppendFormat(out, "%-3.3s     ", r.editType);
      out->append(7, ' ');
    }
    AppendFormat(out, "%-11.11s  %-11.11s  %-11.11s  %-11.11s  ",
                 SonyTimecode(r.sourceIn, r.dropFrame).c_str(),
                 SonyTimecode(r.sourceOut, r.dropFrame).c_str(),
                 SonyTimecode(r.recordIn, listDrop).c_str(),
                 SonyTimecode(r.recordOut, listDrop).c_str());
    out->append(4 + 10 + 33, ' ');
    out->append(kEnd);
    // An event may end before an earlier one does, so the latest end counts.
    lastOut = std::max(lastOut, r.recordOut);
  }
  const std::string total = TimecodeText(lastOut - options_.recordStart, false);
  // The 61 blanks after the dot and the 53 after END put TIME in column 63 on both lines.
  AppendFormat(out, ".%*sTIME  %-11.11s%s", 61, "", total.c_str(), kEnd);
  AppendFormat(out, "END%*sTOTAL TIME  %-11.11s%s", 53, "", total.c_str(), kEnd);
  for (int i = 0; i < 13; ++i) out->append(kEnd);
}
