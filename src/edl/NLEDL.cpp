#include "edl/NLEDL.h"

#include "system/PartFiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "foundation/Failure.h"
#include "foundation/TimeValue.h"
#include "model/ModelServices.h"
#include "model/NLAttributeFilter.h"
#include "model/NLClip.h"
#include "model/NLNInputFilter.h"
#include "model/NLQTFilter.h"
#include "model/NLSequence.h"
#include "model/NLTransition.h"

namespace {

constexpr long kBadParameter = -50;

// A clip on a media row, bare or behind a play-rate filter, with its speed.
struct ClipAt {
  NLSourceClip* clip = nullptr;
  float speed = 1.0f;
  bool black = false;
};

ClipAt Classify(NLComponent* c, const NLSequence* row) {
  ClipAt at;
  if (!c) return at;
  if (auto* filter = dynamic_cast<NLAttributeFilter*>(c)) {
    at.clip = dynamic_cast<NLSourceClip*>(filter->GetFirstTrackComponent());
    at.speed = filter->GetPlayRate();
  } else if (dynamic_cast<NLFillerClip*>(c) || (row && row->IsGap(c))) {
    at.black = true;
  } else {
    at.clip = dynamic_cast<NLSourceClip*>(c);
  }
  return at;
}

void SetClipFields(NLEdlEventRecord* r, NLSourceClip* clip, float speed, int32_t trackLevel) {
  r->dropFrame = clip->IsDropFrame() ? 1 : 0;
  CopyEdlText(r->reelName, sizeof r->reelName, clip->GetTapeName().c_str());
  CopyEdlText(r->clipName, sizeof r->clipName, clip->GetName().c_str());
  r->gainA = clip->GetAudioLevel();
  r->pan = clip->GetAudioPan();
  r->gainB = trackLevel;
  r->speed = speed;
}

void SetBlackFields(NLEdlEventRecord* r) {
  r->dropFrame = 0;
  CopyEdlText(r->reelName, sizeof r->reelName, "BL");
  r->clipName[0] = 0;
}

NLEdlEventRecord NewRecord(uint16_t kind, int32_t channel, int32_t counter, const char* type) {
  NLEdlEventRecord r;
  r.channelKind = kind;
  r.channel = channel;
  r.eventNumber = counter;
  CopyEdlText(r.editType, sizeof r.editType, type);
  return r;
}

}  // namespace

NLEDL::NLEDL(NLModelDocument* document, const NLEDLOptions& options, bool pal)
    : options_(options), document_(document), pal_(pal) {
  options_.title[kEdlTitleSize - 1] = 0;
}

void NLEDL::ReadFrameRate(NLNInputFilter* composition) {
  const EditRate rate = composition->GetEditRate();
  if (rate.numerator == 2997) {
    fps_ = 30;
    return;
  }
  const long fps = rate.denominator > 0 ? rate.numerator / rate.denominator : 0;
  // A rate the timecode cannot count in is a damaged composition.
  if (fps < 1 || fps > 1000) FailWithError(kBadParameter);
  fps_ = int16_t(fps);
}

std::string NLEDL::TimecodeText(int32_t frames, bool drop) const {
  unsigned char text[16];
  FramesToTimecodeText(frames, text, fps_, drop && !pal_);
  return std::string(reinterpret_cast<char*>(text + 1), text[0]);
}

std::string NLEDL::VersionText() { return UppercaseText(Shell().LoadString(kStrEDLVersion)); }

void NLEDL::ExportEDL(const std::string& path) {
  path_ = path;
  NLNInputFilter* composition = document_ ? document_->GetTopComposition() : nullptr;
  if (composition) ReadFrameRate(composition);
  NLEdlEventList list;
  BuildEvents(&list);
  list.MergeBlack();
  if (options_.merge == 1) list.MergeChannels(options_.formatKind);
  list.Renumber(options_.firstEventNumber);
  NLEdlEventList bRoll;
  bRoll.SetDropFrame(list.GetDropFrame());
  if (options_.bRoll == 1) {
    list.BuildBRoll(&bRoll, options_.recordStart);
    bRoll.Renumber(options_.firstEventNumber);
  }
  std::string text;
  WriteEDL(list, &text);
  WriteFileReplacing(path, text);
  if (options_.bRoll == 1 && bRoll.Count() > 0) {
    const std::string suffix = Shell().LoadString(kStrEDLBRollSuffix);
    const std::string name =
        FolderOf(path) + BaseNameOf(path) + suffix + Shell().LoadString(kStrEDLExtension);
    const std::string title = std::string(options_.title) + suffix;
    CopyEdlText(options_.title, sizeof options_.title, title.c_str());
    text.clear();
    Export(bRoll, &text);
    WriteFileReplacing(name, text);
  }
}

void NLEDL::BuildEvents(NLEdlEventList* list) {
  NLNInputFilter* composition = document_ ? document_->GetTopComposition() : nullptr;
  if (!composition) return;
  struct Entry {
    int32_t ordinal;
    uint16_t kind;
    int32_t channel;
  };
  std::vector<Entry> entries;
  if (options_.videoTrack != kEdlNoVideo) entries.push_back({options_.videoTrack, kEdlVideo, 0});
  // The channel is the user's slot (A1 to A4), whichever track feeds it.
  for (int32_t slot = 1; slot <= 4; ++slot)
    if (options_.audioTracks[slot - 1] != kEdlNoAudio)
      entries.push_back({options_.audioTracks[slot - 1], kEdlAudio, slot});
  list->SetDropFrame(composition->IsDropFrame());

  // Each track's events come in record order: they are collected per
  // track and merged once.
  std::vector<NLEdlEventList> runs(entries.size());
  for (size_t e = 0; e < entries.size(); ++e) {
    const Entry& entry = entries[e];
    const uint16_t type = entry.kind == kEdlVideo ? 1 : 2;
    if (entry.ordinal < 1 || entry.ordinal > composition->CountTracksOfType(type)) continue;
    const int32_t track = composition->GetTypeOrdinal(entry.ordinal, type);
    trackAudioLevel_ = composition->GetTrackAudioLevel(track);
    NLSequence* row = composition->GetTrackSequence(track, 0);
    if (!row) continue;
    const int32_t count = row->CountComponents();
    for (int32_t n = 1; n <= count; ++n) {
      NLComponent* item = row->GetNthComponent(n);
      NLComponent* next = n < count ? row->GetNthComponent(n + 1) : nullptr;
      if (dynamic_cast<NLTransition*>(item)) {
        AddTransitionEvents(&runs[e], item, row, next, n, entry.kind, entry.channel);
        if (next) ++n;  // the incoming component is part of the pair
        continue;
      }
      ClipAt at = Classify(item, row);
      if (at.black)
        AddBlackEvent(&runs[e], item, row, n, entry.kind, entry.channel);
      else if (at.clip)
        AddClipEvent(&runs[e], item, row, next, n, entry.kind, entry.channel);
    }
  }
  list->MergeSortedRuns(runs);
}

void NLEDL::AddClipEvent(NLEdlEventList* run, NLComponent* item, NLSequence* row, NLComponent* next,
                         int32_t counter, uint16_t kind, int32_t channel) {
  ClipAt at = Classify(item, row);
  NLEdlEventRecord r = NewRecord(kind, channel, counter, "C");
  SetClipFields(&r, at.clip, at.speed, trackAudioLevel_);
  r.sourceIn = at.clip->GetStart();
  r.sourceOut = r.sourceIn + at.clip->GetLengthCount();
  if (auto* t = dynamic_cast<NLTransition*>(next)) r.sourceOut -= t->GetCutPoint();
  int32_t start = 0, end = 0;
  row->GetExtent(item, &start, &end);
  r.recordIn = start + options_.recordStart;
  r.recordOut = end + options_.recordStart;
  AddEvent(run, r);
}

void NLEDL::AddBlackEvent(NLEdlEventList* run, NLComponent* filler, NLSequence* row,
                          int32_t counter, uint16_t kind, int32_t channel) {
  NLEdlEventRecord r = NewRecord(kind, channel, counter, "C");
  SetBlackFields(&r);
  int32_t start = 0, end = 0;
  row->GetExtent(filler, &start, &end);
  r.sourceIn = 0;
  r.sourceOut = end - start;
  r.recordIn = start + options_.recordStart;
  r.recordOut = end + options_.recordStart;
  AddEvent(run, r);
}

// A dissolve in the list: the plug-in dissolves by their names, and the
// host's own cross dissolve by its effect type, whatever name it is listed
// under. Every other transition is a wipe.
static bool IsDissolve(const NLTransition& t) {
  const std::string& effect = t.GetPlugInName();
  if (effect == "Dissolve" || effect == "Cross Fade Audio") return true;
  constexpr uint32_t kHostCrossDissolve = FOUR_CHAR("dslv");
  auto* host = dynamic_cast<const NLQTTransition*>(&t);
  return host != nullptr && host->GetEffectType() == kHostCrossDissolve;
}

// The outgoing line (no source material, at the transition's start) and
// the transition line. The transition line carries the incoming material
// from the transition's start to the end of the component it consumes, so
// that nothing of the incoming clip is lost.
void NLEDL::AddTransitionEvents(NLEdlEventList* run, NLComponent* item, NLSequence* row,
                                NLComponent* consumed, int32_t counter, uint16_t kind,
                                int32_t channel) {
  auto* t = static_cast<NLTransition*>(item);
  int32_t start = 0, end = 0;
  row->GetExtent(t, &start, &end);
  const int32_t cut = t->GetCutPoint();

  NLEdlEventRecord out = NewRecord(kind, channel, counter, "C");
  ClipAt outgoing = Classify(t->GetOutgoingClip(), row);
  if (outgoing.clip) {
    SetClipFields(&out, outgoing.clip, outgoing.speed, trackAudioLevel_);
    out.sourceIn = out.sourceOut =
        outgoing.clip->GetStart() + outgoing.clip->GetLengthCount() - cut;
  } else {
    SetBlackFields(&out);
  }
  out.recordIn = out.recordOut = start + options_.recordStart;
  AddEvent(run, out);

  NLEdlEventRecord in = NewRecord(kind, channel, counter, IsDissolve(*t) ? "D" : "W001");
  in.transitionLength = t->GetLengthCount();
  int32_t recordEnd = end;
  if (consumed) {
    int32_t s = 0;
    row->GetExtent(consumed, &s, &recordEnd);
  }
  in.recordIn = start + options_.recordStart;
  in.recordOut = recordEnd + options_.recordStart;
  const int32_t length = recordEnd - start;
  ClipAt incoming = Classify(t->GetIncomingClip(), row);
  if (incoming.clip) {
    SetClipFields(&in, incoming.clip, incoming.speed, trackAudioLevel_);
    // The transition reaches back before the incoming clip's start; it
    // cannot reach before the start of its tape.
    in.sourceOut = incoming.clip->GetStart() - cut + length;
    in.sourceIn = std::max(incoming.clip->GetStart() - cut, 0);
  } else {
    SetBlackFields(&in);
    in.sourceIn = 0;
    in.sourceOut = length;
  }
  AddEvent(run, in);
}

void NLEDL::AddEvent(NLEdlEventList* run, const NLEdlEventRecord& record) {
  run->InsertSorted(
      std::make_unique<NLEdlEvent>(uint8_t(record.dropFrame), record.eventNumber, record));
}

void UppercaseText(char* text) {
  for (; *text; ++text)
    if (*text >= 'a' && *text <= 'z') *text = char(*text - 'a' + 'A');
}

std::string UppercaseText(std::string text) {
  UppercaseText(text.data());
  return text;
}

std::string MakeReelName(const std::string& text) {
  std::string name = UppercaseText(text);
  for (char& c : name) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < '!' || u >= '`') c = '_';
  }
  return name;
}

void AppendFormat(std::string* out, const char* format, ...) {
  char buffer[512];
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  if (n < 0) return;
  if (size_t(n) < sizeof buffer) {
    out->append(buffer, size_t(n));
    return;
  }
  std::string big(size_t(n) + 1, '\0');
  va_start(args, format);
  std::vsnprintf(big.data(), big.size(), format, args);
  va_end(args);
  out->append(big.data(), size_t(n));
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string BaseNameOf(const std::string& path) {
  std::string name = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return name;
}

void WriteFileReplacing(const std::string& path, const std::string& bytes) {
  static unsigned counter = 0;
  // What killed saves left in the folder goes; this one holds its file.
  sys::RemoveLeftovers(sys::FolderOfPath(path));
  std::string temp;
  int fd = -1;
  sys::HeldFile hold;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = path + ".saving-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
    if (fd >= 0 && !hold.HoldOpen(fd)) {
      ::close(fd);
      fd = -1;
    }
  }
  if (fd < 0) FailWithError(kErrEDLWrite);
  bool ok = true;
  size_t done = 0;
  while (ok && done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += size_t(n);
  }
  ok = ok && ::fsync(fd) == 0;
  // Held until it has its name.
  ok = ok && ::rename(temp.c_str(), path.c_str()) == 0;
  ::close(fd);
  if (!ok) {
    ::unlink(temp.c_str());
    FailWithError(kErrEDLWrite);
  }
  (void)sys::SyncFolder(sys::FolderOfPath(path));
}
