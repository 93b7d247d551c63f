#include "edl/NLEDL.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "foundation/Failure.h"
#include "foundation/TimeValue.h"
#include "model/ModelServices.h"
#include "model/NLAttributeFilter.h"
#include "model/NLClip.h"
#include "model/NLMediaObject.h"
#include "model/NLNInputFilter.h"
#include "model/NLQTFilter.h"
#include "model/NLSequence.h"
#include "model/NLTransition.h"
#include "system/Paths.h"

namespace {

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

// Source frames played in count record frames at the speed.
int32_t ToSource(int32_t count, float speed) {
  return int32_t(std::lround(double(count) * std::fabs(double(speed))));
}

// The clip's source frame at its record end, when the last `cut` record
// frames of it lie under a transition.
int32_t SourceAtCut(const ClipAt& at, int32_t cut) {
  return at.clip->GetStart() + at.clip->GetLengthCount() - ToSource(cut, at.speed);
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

// A transition covers the last cut-point frames of the clip it leaves and
// the first (length - cut point) of the clip it enters, as far as each
// clip has them: a clip shorter than its side keeps all its frames in the
// timeline, and the transition plays beside it instead, on the media
// beyond the clip's end (or before its start).

// Record frames of the clip it leaves that the transition covers.
int32_t OutgoingCut(const NLTransition& t) {
  const NLComponent* out = t.GetOutgoingClip();
  return out ? std::max(-out->GetEffEndOff(), 0) : std::max(t.GetCutPoint(), 0);
}

// Record frames of the transition before the first frame the clip it
// enters plays on its own.
int32_t IncomingLead(const NLTransition& t) {
  const NLComponent* in = t.GetIncomingClip();
  const int32_t covered = in ? std::max(in->GetEffStartOff(), 0) : t.GetLengthAfterCut();
  return std::max(t.GetLengthCount() - covered, 0);
}

// Record frames by which a transition must start later so that the clip it
// leads into has every source frame it plays before its own frames: a
// source frame before the start of the tape does not exist.
int32_t HeadShortfall(NLComponent* item, const NLSequence* row) {
  auto* t = dynamic_cast<NLTransition*>(item);
  if (!t) return 0;
  const ClipAt incoming = Classify(t->GetIncomingClip(), row);
  if (!incoming.clip) return 0;
  const int32_t lead = IncomingLead(*t);
  const int32_t start = incoming.clip->GetStart();
  int32_t shift = 0;
  while (shift < lead && start - ToSource(lead - shift, incoming.speed) < 0) ++shift;
  return shift;
}

bool WritesReelNames(int16_t kind) {
  return kind == kEdlCMXNumbers || kind == kEdlCMXNames || kind == kEdlGVG;
}

// The reel column's width in characters (the CMX table's as well).
size_t ReelWidth(int16_t kind) {
  if (kind == kEdlCMXNumbers || kind == kEdlCMXNames) return 8;
  if (kind == kEdlGVG) return 6;
  return kEdlReelSize - 1;
}

}  // namespace

bool EdlAudioChannelsDistinct(const NLEDLOptions& o) {
  const bool sony = o.formatKind == kEdlSony || o.formatKind == kEdlSonyFourChannels ||
                    o.formatKind == kEdlSonyOther;
  return !sony || o.audioTracks[2] == kEdlNoAudio || o.audioTracks[3] == kEdlNoAudio;
}

NLEDL::NLEDL(NLModelDocument* document, const NLEDLOptions& options, bool pal)
    : options_(options), document_(document), pal_(pal) {
  if (NLNInputFilter* composition = document_ ? document_->GetTopComposition() : nullptr)
    if (const int16_t fps = EdlTimecodeRate(composition->GetEditRate())) fps_ = fps;
  options_.title[kEdlTitleSize - 1] = 0;
  // The title as typed may hold line breaks and any character; the list
  // holds printable ASCII.
  CopyEdlText(options_.title, sizeof options_.title, EdlPlainText(options_.title).c_str());
}

int16_t EdlTimecodeRate(const EditRate& rate) {
  if (rate.numerator <= 0 || rate.denominator <= 0) return 0;
  const long long fps =
      (2LL * rate.numerator + rate.denominator) / (2LL * rate.denominator);  // to nearest
  return fps >= 1 && fps <= 1000 ? int16_t(fps) : 0;
}

void NLEDL::ReadFrameRate(NLNInputFilter* composition) {
  const int16_t fps = EdlTimecodeRate(composition->GetEditRate());
  // A rate the timecode cannot count in is a damaged composition.
  if (fps == 0) FailWithError(paramErr);
  fps_ = fps;
}

std::string NLEDL::TimecodeText(int32_t frames, bool drop) const {
  drop = drop && !pal_;
  // The first frame of the next day: 24:00:00:00 in the mode.
  const char* midnight = drop ? "24:00:00;00" : "24:00:00:00";
  unsigned char text[16];
  text[0] = uint8_t(std::strlen(midnight));
  std::memcpy(text + 1, midnight, text[0]);
  long day = 0;
  ParseTimecode(&day, text, fps_, drop);
  long wrapped = frames;
  if (day > 0) wrapped = (wrapped % day + day) % day;
  FramesToTimecodeText(wrapped, text, fps_, drop);
  return std::string(reinterpret_cast<char*>(text + 1), text[0]);
}

std::string NLEDL::VersionText() { return UppercaseText(Shell().LoadString(kStrEDLVersion)); }

void NLEDL::AddFile(const std::string& path, std::string bytes) {
  files_.emplace_back(path, std::move(bytes));
}

void NLEDL::ReportSpeedClamped(NLEdlSpeedClamped clamped) {
  if (reportClamped_) speedsClamped_.push_back(std::move(clamped));
}

void NLEDL::ExportEDL(const std::string& path) {
  path_ = path;
  files_.clear();
  // An earlier export into the folder that stopped half way is brought back
  // together first, whether or not this one can be written.
  recoveries_ = FinishUnfinishedWrites(sys::FolderOf(path));
  if (!EdlAudioChannelsDistinct(options_)) FailWithError(kErrEDLSonyAudio34);
  NLNInputFilter* composition = document_ ? document_->GetTopComposition() : nullptr;
  if (composition) ReadFrameRate(composition);
  NLEdlEventList list;
  BuildEvents(&list);
  list.MergeBlack();
  if (options_.merge == 1) list.MergeChannels(options_.formatKind);
  list.Renumber(options_.firstEventNumber);
  speedsAsCuts_.clear();
  for (int32_t n = 1; n <= list.Count(); ++n) {
    const NLEdlEvent& e = *list.Get(n);
    // A longer transition would push the columns after it out of place.
    if (e.ClassifyEvent() == kEdlClassTransition && e.GetTransitionLength() > LongestTransition())
      FailWithError(kErrEDLTransitionTooLong);
    if (e.GetSpeed() != 1.0f && !MarksSpeed())
      speedsAsCuts_.push_back({e.GetChannelKind(), e.GetChannels(), e.GetRecordIn(), e.GetSpeed()});
  }
  NLEdlEventList bRoll;
  bRoll.SetDropFrame(list.GetDropFrame());
  if (options_.bRoll == 1) {
    list.BuildBRoll(&bRoll, options_.recordStart);
    bRoll.Renumber(options_.firstEventNumber);
  }
  std::string text;
  speedsClamped_.clear();
  reportClamped_ = true;
  WriteEDL(list, &text);
  reportClamped_ = false;
  files_.insert(files_.begin(), {path, std::move(text)});
  if (options_.bRoll == 1 && bRoll.Count() > 0) {
    const std::string suffix = Shell().LoadString(kStrEDLBRollSuffix);
    const std::string name =
        SiblingOf(path, BaseNameOf(path) + suffix + Shell().LoadString(kStrEDLExtension));
    const std::string title = options_.title;
    CopyEdlText(options_.title, sizeof options_.title, (title + suffix).c_str());
    text.clear();
    Export(bRoll, &text);
    // The writer's title stays the user's for its next export.
    CopyEdlText(options_.title, sizeof options_.title, title.c_str());
    AddFile(name, std::move(text));
  }
  auto files = std::move(files_);
  files_.clear();
  // A stopped export that could not be brought back together before is
  // found again as the files are written: it is told once.
  for (NLEdlRecovery& r : WriteFilesReplacing(std::move(files))) {
    const bool told = std::any_of(recoveries_.begin(), recoveries_.end(), [&](const auto& had) {
      return had.outcome == r.outcome && had.folder == r.folder && had.files == r.files;
    });
    if (!told) recoveries_.push_back(std::move(r));
  }
}

namespace {

// The text with each "%s" in turn replaced by the next of the words.
std::string Filled(std::string text, std::initializer_list<std::string> words) {
  size_t at = 0;
  for (const std::string& word : words) {
    at = text.find("%s", at);
    if (at == std::string::npos) break;
    text.replace(at, 2, word);
    at += word.size();
  }
  return text;
}

}  // namespace

std::string EdlRecoveryText(const NLEdlRecovery& r) {
  auto list = [&](const std::string& heading, const std::vector<std::string>& files) {
    if (files.empty()) return std::string();
    std::string text = heading + "\n";
    for (const std::string& name : files)
      text += "    " + (std::filesystem::path(r.folder.empty() ? "." : r.folder) / name).string() +
              "\n";
    return text;
  };
  auto names = [&](long heading, const std::vector<std::string>& files) {
    return list(Shell().LoadString(heading), files);
  };
  switch (r.outcome) {
    case NLEdlRecovery::kCompleted:
      return names(kStrEDLRecoveryCompleted, r.files);
    case NLEdlRecovery::kLeft:
      return names(kStrEDLRecoveryInACopy, r.files);
    case NLEdlRecovery::kKept:
      return list(Filled(Shell().LoadString(kStrEDLRecoveryKept), {std::strerror(r.error)}),
                  r.files);
    case NLEdlRecovery::kUnreached:
      return Filled(Shell().LoadString(kStrEDLRecoveryUnreached),
                    {r.folder, std::strerror(r.error)}) +
             "\n";
    case NLEdlRecovery::kPutBack:
      break;
  }
  std::vector<std::string> back;
  for (const std::string& name : r.files)
    if (std::find(r.changed.begin(), r.changed.end(), name) == r.changed.end() &&
        std::find(r.lost.begin(), r.lost.end(), name) == r.lost.end())
      back.push_back(name);
  std::string text = names(kStrEDLRecoveryPutBack, back);
  for (const auto& [heading, files] :
       {std::pair{kStrEDLRecoveryChanged, &r.changed}, std::pair{kStrEDLRecoveryLost, &r.lost}}) {
    const std::string part = names(heading, *files);
    if (!part.empty()) text += (text.empty() ? "" : "\n") + part;
  }
  return text;
}

void NLEDL::BuildEvents(NLEdlEventList* list) {
  reels_.clear();
  reported_.clear();
  reelChanges_.clear();
  shortened_.clear();
  // Names that readers take for black, colour bars, an auxiliary source or
  // the B-roll, and so no tape's.
  reelNamesTaken_ = {"BL", "BLK", "BLACK", "AX", "AUX", "BARS", "BROLL"};
  NLNInputFilter* composition = document_ ? document_->GetTopComposition() : nullptr;
  if (!composition) return;
  ClaimOwnReelNames(composition);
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
        NLComponent* after = n + 1 < count ? row->GetNthComponent(n + 2) : nullptr;
        AddTransitionEvents(&runs[e], item, row, next, after, n, entry.kind, entry.channel);
        if (next) ++n;  // the incoming component is part of the pair
        continue;
      }
      ClipAt at = Classify(item, row);
      if (at.black)
        AddBlackEvent(&runs[e], item, row, next, n, entry.kind, entry.channel);
      else if (at.clip)
        AddClipEvent(&runs[e], item, row, next, n, entry.kind, entry.channel);
    }
  }
  list->MergeSortedRuns(runs);
}

std::string NLEDL::OwnName(NLSourceClip* clip) {
  const std::string tape = clip->GetTapeName();
  return tape.empty() ? BaseNameOf(clip->GetName()) : tape;
}

std::pair<std::string, std::string> NLEDL::SourceOf(NLSourceClip* clip) {
  const std::string tape = clip->GetTapeName();
  std::string key, base;
  if (!tape.empty()) {
    key = "tape " + tape;
    base = tape;
  } else {
    // A clip without a tape is its own source: named after its media.
    const omfUID_t& id = clip->GetSourceID();
    base = BaseNameOf(clip->GetName());
    key = MobIDIsZero(id) ? "clip " + clip->GetName()
                          : "media " + std::to_string(id.prefix) + "." + std::to_string(id.major) +
                                "." + std::to_string(id.minor);
  }
  std::string name = MakeReelName(EdlPlainText(base));
  if (name.empty()) name = "NONE";
  return {key, name};
}

// A source whose name is a reel name as it stands claims it first; then
// those whose names become one only once made into reel names (capitals,
// '_' for spaces and signs, accents dropped) claim what is left: "ABC"
// keeps its name beside "abc".
void NLEDL::ClaimOwnReelNames(NLNInputFilter* composition) {
  const size_t width = ReelWidth(options_.formatKind);
  auto claim = [&](NLComponent* item, const NLSequence* row, bool asItStands) {
    const ClipAt at = Classify(item, row);
    if (!at.clip) return;
    auto [key, name] = SourceOf(at.clip);
    if (reels_.count(key) || name.size() > width || reelNamesTaken_.count(name)) return;
    if (asItStands && name != OwnName(at.clip)) return;
    reels_.emplace(key, name);
    reelNamesTaken_.insert(name);
  };
  const int16_t ordinals[] = {options_.videoTrack, options_.audioTracks[0], options_.audioTracks[1],
                              options_.audioTracks[2], options_.audioTracks[3]};
  for (bool asItStands : {true, false})
    for (size_t e = 0; e < 5; ++e) {
      const uint16_t type = e == 0 ? 1 : 2;
      if (ordinals[e] < 1 || ordinals[e] > composition->CountTracksOfType(type)) continue;
      NLSequence* row =
          composition->GetTrackSequence(composition->GetTypeOrdinal(ordinals[e], type), 0);
      if (!row) continue;
      for (int32_t n = 1; n <= row->CountComponents(); ++n)
        claim(row->GetNthComponent(n), row, asItStands);
    }
}

std::string NLEDL::ReelOf(NLSourceClip* clip) {
  auto [key, own] = SourceOf(clip);
  std::string name;
  const auto given = reels_.find(key);
  if (given != reels_.end()) {
    name = given->second;
  } else {
    // Its own name is another source's, or cannot be held: one made up
    // from it that is no source's own.
    name = UniqueName(own, ReelWidth(options_.formatKind), reelNamesTaken_);
    reels_.emplace(key, name);
    reelNamesTaken_.insert(name);
  }
  const std::string tape = clip->GetTapeName();
  if (reported_.insert(key).second && WritesReelNames(options_.formatKind) &&
      (tape.empty() || name != UppercaseText(tape)))
    reelChanges_.push_back({tape.empty() ? clip->GetName() : tape, tape.empty(), name});
  return name;
}

void NLEDL::SetClipFields(NLEdlEventRecord* r, NLSourceClip* clip, float speed) {
  r->dropFrame = clip->IsDropFrame() ? 1 : 0;
  CopyEdlText(r->reelName, sizeof r->reelName, ReelOf(clip).c_str());
  CopyEdlText(r->clipName, sizeof r->clipName, EdlPlainText(clip->GetName()).c_str());
  r->gainA = clip->GetAudioLevel();
  r->pan = clip->GetAudioPan();
  r->gainB = trackAudioLevel_;
  r->speed = speed;
}

// A clip's cut. When a transition follows, the clip's last frames belong to
// the transition's lines: the cut ends where the transition starts (later
// when the transition has to be shortened), its source at the frame the
// clip has reached there at its speed. A clip that keeps no frame of its
// own is not written.
void NLEDL::AddClipEvent(NLEdlEventList* run, NLComponent* item, NLSequence* row, NLComponent* next,
                         int32_t counter, uint16_t kind, int32_t channel) {
  ClipAt at = Classify(item, row);
  int32_t start = 0, end = 0;
  row->GetExtent(item, &start, &end);
  int32_t cut = 0;
  if (auto* t = dynamic_cast<NLTransition*>(next)) {
    const int32_t shift = HeadShortfall(t, row);
    cut = OutgoingCut(*t) - shift;
    end += shift;
  }
  if (end <= start) return;
  NLEdlEventRecord r = NewRecord(kind, channel, counter, "C");
  SetClipFields(&r, at.clip, at.speed);
  r.sourceIn = at.clip->GetStart();
  r.sourceOut = SourceAtCut(at, cut);
  r.recordIn = start + options_.recordStart;
  r.recordOut = end + options_.recordStart;
  AddEvent(run, r);
}

void NLEDL::AddBlackEvent(NLEdlEventList* run, NLComponent* filler, NLSequence* row,
                          NLComponent* next, int32_t counter, uint16_t kind, int32_t channel) {
  int32_t start = 0, end = 0;
  row->GetExtent(filler, &start, &end);
  end += HeadShortfall(next, row);
  if (end <= start) return;
  NLEdlEventRecord r = NewRecord(kind, channel, counter, "C");
  SetBlackFields(&r);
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
// that nothing of the incoming clip is lost; its source runs at the clip's
// speed. When the incoming clip's tape does not reach back to the frames
// before the cut, the transition starts later and is shorter by as many
// frames, the outgoing side playing on until then.
void NLEDL::AddTransitionEvents(NLEdlEventList* run, NLComponent* item, NLSequence* row,
                                NLComponent* consumed, NLComponent* after, int32_t counter,
                                uint16_t kind, int32_t channel) {
  auto* t = static_cast<NLTransition*>(item);
  int32_t start = 0, end = 0;
  row->GetExtent(t, &start, &end);
  const int32_t cut = OutgoingCut(*t);
  const int32_t lead = IncomingLead(*t);
  const int32_t shift = HeadShortfall(t, row);
  const int32_t length = t->GetLengthCount() - shift;
  if (shift > 0)
    shortened_.push_back(
        {kind, channel, start + shift + options_.recordStart, t->GetLengthCount(), length});

  ClipAt outgoing = Classify(t->GetOutgoingClip(), row);
  if (!outgoing.clip && !outgoing.black && shift > 0) {
    // Nothing before the transition: black until it starts.
    NLEdlEventRecord black = NewRecord(kind, channel, counter, "C");
    SetBlackFields(&black);
    black.sourceOut = shift;
    black.recordIn = start + options_.recordStart;
    black.recordOut = black.recordIn + shift;
    AddEvent(run, black);
  }
  if (length > 0) {
    NLEdlEventRecord out = NewRecord(kind, channel, counter, "C");
    if (outgoing.clip) {
      SetClipFields(&out, outgoing.clip, outgoing.speed);
      out.sourceIn = out.sourceOut = SourceAtCut(outgoing, cut - shift);
    } else {
      SetBlackFields(&out);
    }
    out.recordIn = out.recordOut = start + shift + options_.recordStart;
    AddEvent(run, out);
  }

  // No frame of the transition left: the incoming side is a plain cut.
  NLEdlEventRecord in = NewRecord(kind, channel, counter,
                                  length <= 0      ? "C"
                                  : IsDissolve(*t) ? "D"
                                                   : "W001");
  in.transitionLength = std::max(length, 0);
  int32_t recordEnd = end;
  int32_t nextCut = 0;
  if (consumed) {
    int32_t s = 0;
    row->GetExtent(consumed, &s, &recordEnd);
    if (auto* following = dynamic_cast<NLTransition*>(after)) {
      const int32_t nextShift = HeadShortfall(following, row);
      recordEnd += nextShift;
      nextCut = OutgoingCut(*following) - nextShift;
    }
  }
  in.recordIn = start + shift + options_.recordStart;
  in.recordOut = recordEnd + options_.recordStart;
  ClipAt incoming = Classify(t->GetIncomingClip(), row);
  if (incoming.clip) {
    SetClipFields(&in, incoming.clip, incoming.speed);
    in.sourceIn = incoming.clip->GetStart() - ToSource(lead - shift, incoming.speed);
    in.sourceOut = SourceAtCut(incoming, nextCut);
  } else {
    SetBlackFields(&in);
    in.sourceIn = 0;
    in.sourceOut = recordEnd - start - shift;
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

int32_t EdlEventColumn(int32_t number, int digits) {
  int32_t largest = 1;
  for (int d = 0; d < digits; ++d) largest *= 10;
  --largest;
  if (number >= 1) return (number - 1) % largest + 1;
  return ((number % (largest + 1)) + largest + 1) % (largest + 1);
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

namespace {

// The letter without its accent of a character of U+00C0 to U+00FF; 0 for
// the signs among them.
char Unaccented(uint32_t c) {
  static const char kLetters[] =
      "AAAAAAACEEEEIIII"    // C0
      "DNOOOOO\0OUUUUYTs"   // D0 (D7, the times sign, has none)
      "aaaaaaaceeeeiiii"    // E0
      "dnooooo\0ouuuuyty";  // F0 (F7, the division sign, has none)
  return c >= 0xC0 && c <= 0xFF ? kLetters[c - 0xC0] : 0;
}

}  // namespace

std::string EdlPlainText(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const unsigned char b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      out += b >= 0x20 && b < 0x7F ? char(b) : '_';
      ++i;
      continue;
    }
    // One UTF-8 character, whole: its lead byte says how many follow.
    const size_t more = b >= 0xF0 && b < 0xF8 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
    uint32_t c = more == 3 ? b & 0x07u : more == 2 ? b & 0x0Fu : b & 0x1Fu;
    size_t n = 1;
    bool whole = more > 0;
    for (; whole && n <= more; ++n) {
      const unsigned char f = i + n < text.size() ? static_cast<unsigned char>(text[i + n]) : 0;
      if ((f & 0xC0u) != 0x80u) {
        whole = false;
        break;
      }
      c = (c << 6) | (f & 0x3Fu);
    }
    const char letter = whole ? Unaccented(c) : 0;
    out += letter ? letter : '_';
    i += whole ? more + 1 : std::max<size_t>(n, 1);
  }
  return out;
}

std::string UniqueName(const std::string& text, size_t width,
                       const std::unordered_set<std::string>& taken) {
  auto free = [&](const std::string& name) { return taken.count(name) == 0; };
  std::string name = text.substr(0, width);
  for (unsigned n = 1; !free(name); ++n) {
    const std::string number = std::to_string(n);
    name = text.substr(0, width > number.size() ? width - number.size() : 0) + number;
  }
  return name;
}

std::string EdlSpeedField(double fps, bool* clamped) {
  constexpr int kWidth = 5;
  auto text = [](double value, int decimals) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%0*.*f", kWidth, decimals, value);
    return std::string(buffer);
  };
  *clamped = !std::isfinite(fps) || text(fps, 1).size() > size_t(kWidth);
  if (*clamped) fps = std::isnan(fps) ? 0.0 : fps < 0 ? -99.9 : 999.9;
  std::string best = text(fps, 1);
  // A speed is given back when the text reads as it to a float's precision.
  const double close = std::max(std::fabs(fps), 1.0) * 1e-5;
  for (int decimals = 2; decimals <= 3 && std::fabs(std::strtod(best.c_str(), nullptr) - fps) > close;
       ++decimals) {
    const std::string finer = text(fps, decimals);
    if (finer.size() > size_t(kWidth)) break;
    best = finer;
  }
  return best;
}
