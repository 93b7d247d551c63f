/*
 * Keeps the choices of the EDL options dialog and carries them through an export. The constructor
 * takes starting values from the document, FillOptions turns the current fields into an options
 * record, and MakeWriter picks the writer for it. Accept runs that path and copies the writer's
 * findings back into this state, from which ExportReport and RecoveryReport make their text. The
 * reports therefore describe the last Accept only, and are empty before the first.
 */
#include "edl/EDLDialogState.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "edl/NLCMXEDL.h"
#include "edl/NLGVG4EDL.h"
#include "edl/NLSonyEDL.h"
#include "foundation/TimeValue.h"
#include "model/ModelServices.h"
#include "model/NLNInputFilter.h"

// A null document, or one without a composition, is allowed: the label lists stay empty, no track
// is chosen and the rate stays 30.
EDLDialogState::EDLDialogState(NLModelDocument* doc, bool isPal)
    : document(doc), pal(isPal), dropFrame(!isPal) {
  const std::string project = document ? BaseNameOf(document->GetPathName()) : std::string();
  title = project.empty() ? Shell().LoadString(kStrEDLDefaultTitle) : project;
  NLNInputFilter* composition = document ? document->GetTopComposition() : nullptr;
  if (composition) {
    // The record start counts as the list's record times do.
    dropFrame = !pal && composition->IsDropFrame();
    // A rate that timecode cannot count in comes back as 0 and leaves the default in place.
    if (const int16_t rate = EdlTimecodeRate(composition->GetEditRate())) fps = rate;
    // Labels are gathered per type in track order, so entry n of a combo is also the ordinal of
    // that track among those of its type.
    for (int32_t i = 1; i <= composition->CountTracks(); ++i) {
      const uint16_t type = composition->GetTrackType(i);
      if (type == 1) videoLabels.push_back(composition->GetTrackLabel(i));
      if (type == 2) audioLabels.push_back(composition->GetTrackLabel(i));
    }
  }
  const char* oneHour = dropFrame ? "01:00:00;00" : "01:00:00:00";
  unsigned char text[16];
  // The timecode routines take a length byte followed by the characters: here 11, then the text,
  // with no terminator.
  text[0] = uint8_t(std::strlen(oneHour));
  std::memcpy(text + 1, oneHour, text[0]);
  long frames = 0;
  // Needs the final fps and dropFrame, hence its place after the composition is read. One hour at
  // 25 frames a second is 90000 frames.
  ParseTimecode(&frames, text, fps, dropFrame);
  recordStart = int32_t(frames);
  // The first video track and the audio tracks in order, as far as there
  // are tracks; audio 3 and 4 wait for a format that writes them.
  videoIndex = videoLabels.empty() ? 0 : 1;
  // With a single audio track the four slots become 1, 0, 0, 0.
  for (int slot = 0; slot < 4; ++slot)
    audioIndex[slot] = slot < 2 && size_t(slot) < audioLabels.size() ? slot + 1 : 0;
}

// Kinds count from 1, so index 2 selects kind 3. Audio 3 and 4 open for indexes 1, 2 and 4; only
// the flag changes, and audioIndex keeps its entries.
void EDLDialogState::SelectFormat(int index) {
  if (index < 0 || index > 4) return;
  formatIndex = index;
  formatKind = int16_t(index + 1);
  audio34Enabled = !(index == 0 || index == 3);
}

NLEDLOptions EDLDialogState::FillOptions() const {
  NLEDLOptions o;
  o.videoTrack = videoIndex > 0 ? int16_t(videoIndex) : kEdlNoVideo;
  for (int slot = 0; slot < 4; ++slot)
    o.audioTracks[slot] = audioIndex[slot] > 0 ? int16_t(audioIndex[slot]) : kEdlNoAudio;
  o.formatKind = formatKind;
  o.bRoll = bRoll;
  o.levelNotes = levelNotes;
  o.clipNameNotes = clipNameNotes;
  o.merge = merge;
  CopyEdlText(o.title, sizeof o.title, title.c_str());
  // Clamped before rounding, so the conversion cannot overflow: 0.2 gives 1, 12.6 gives 13 and
  // 5000 gives 999.
  o.firstEventNumber = int32_t(std::lround(std::clamp(firstEventNumber, 1.0, 999.0)));
  o.recordStart = recordStart;
  return o;
}

// Works from its arguments alone, without reading any dialog state.
std::unique_ptr<NLEDL> EDLDialogState::MakeWriter(NLModelDocument* document,
                                                  const NLEDLOptions& options, bool pal) {
  switch (options.formatKind) {
    case kEdlCMXNumbers:
    case kEdlCMXNames:
      return std::make_unique<NLCMXEDL>(document, options, pal);
    case kEdlGVG:
      return std::make_unique<NLGVG4EDL>(document, options, pal);
    case kEdlSony:
    case kEdlSonyFourChannels:
    case kEdlSonyOther:
      return std::make_unique<NLSonyEDL>(document, options, pal);
    default:
      return nullptr;
  }
}

long EDLDialogState::RefusalError() const {
  return EdlAudioChannelsDistinct(FillOptions()) ? 0 : kErrEDLSonyAudio34;
}

bool EDLDialogState::Accept(EDLFileChooser& chooser) {
  // Emptied before anything can return, so that after a refusal or a cancelled question the
  // reports do not repeat an earlier export.
  reelChanges.clear();
  shortenedTransitions.clear();
  speedsAsCuts.clear();
  speedsClamped.clear();
  recoveries.clear();
  if (RefusalError() != 0) return false;
  std::string path;
  if (!chooser.ChooseSaveFile(Shell().LoadString(kStrEDLExtension),
                              Shell().LoadString(kStrEDLFilter), &path))
    return false;
  const NLEDLOptions options = FillOptions();
  std::unique_ptr<NLEDL> writer = MakeWriter(document, options, pal);
  if (writer) {
    try {
      writer->ExportEDL(path);
    } catch (...) {
      // ExportEDL looks for unfinished exports before it does anything that can fail, so its
      // findings are worth keeping even when it throws. The other lists stay empty then.
      recoveries = writer->GetRecoveries();
      throw;
    }
    recoveries = writer->GetRecoveries();
    reelChanges = writer->GetReelChanges();
    shortenedTransitions = writer->GetShortenedTransitions();
    speedsAsCuts = writer->GetSpeedsAsCuts();
    speedsClamped = writer->GetSpeedsClamped();
  }
  return true;
}

std::string EDLDialogState::RecoveryReport() const {
  std::string text;
  for (const NLEdlRecovery& r : recoveries) {
    const std::string part = EdlRecoveryText(r);
    // Each part ends with its own line break, so the one added between parts makes a blank line.
    if (!part.empty()) text += (text.empty() ? "" : "\n") + part;
  }
  return text;
}

// Sections come in a fixed order and only when they have entries; a blank line separates each from
// the one before.
std::string EDLDialogState::ExportReport() const {
  std::string text;
  if (!reelChanges.empty()) {
    text += Shell().LoadString(kStrEDLReelsChanged) + "\n";
    for (const NLEdlReelChange& change : reelChanges) {
      text += "    " + change.source;
      if (change.noTape) text += " " + Shell().LoadString(kStrEDLNoTapeName);
      text += "  ->  " + change.reel + "\n";
    }
  }
  // Starts a line with the track and the record time, such as "    A2  01:00:05:00". The label
  // comes back with a length byte in front, which is why the text begins at label + 1.
  auto at = [&](uint16_t kind, int32_t channel, int32_t recordIn) {
    unsigned char label[16];
    FramesToTimecodeText(recordIn, label, fps, dropFrame);
    const std::string track = kind == kEdlVideo ? std::string("V") : "A" + std::to_string(channel);
    return "    " + track + "  " + std::string(reinterpret_cast<char*>(label + 1), label[0]);
  };
  if (!shortenedTransitions.empty()) {
    if (!text.empty()) text += "\n";
    text += Shell().LoadString(kStrEDLTransitionsShortened) + "\n";
    for (const NLEdlShortenedTransition& t : shortenedTransitions)
      text += at(t.channelKind, t.channel, t.recordIn) + "  " + std::to_string(t.lengthBefore) +
              "  ->  " + std::to_string(t.lengthAfter) + "\n";
  }
  if (!speedsAsCuts.empty()) {
    if (!text.empty()) text += "\n";
    text += Shell().LoadString(kStrEDLSpeedsAsCuts) + "\n";
    for (const NLEdlSpeedAsCut& s : speedsAsCuts) {
      char speed[32];
      // %g leaves out trailing zeros: 2.0 reads "2" and 0.5 reads "0.5".
      std::snprintf(speed, sizeof speed, "%g", double(s.speed));
      text += at(s.channelKind, s.channel, s.recordIn) + "  " + speed + "x\n";
    }
  }
  if (!speedsClamped.empty()) {
    if (!text.empty()) text += "\n";
    text += Shell().LoadString(kStrEDLSpeedsClamped) + "\n";
    for (const NLEdlSpeedClamped& s : speedsClamped) {
      char speed[32];
      std::snprintf(speed, sizeof speed, "%g", double(s.speed));
      // The left side is a multiple of normal speed, the right side the field as written, in
      // frames a second: 40x in a 30-frame sequence is 1200, shown as "40x  ->  999.9".
      text += at(s.channelKind, s.channel, s.recordIn) + "  " + speed + "x  ->  " + s.written +
              "\n";
    }
  }
  return text;
}
