#include "interchange/OMProps.h"
#include "interchange/OMSourceSearch.h"

#include "interchange/OMMediaChoice.h"

#include "interchange/OMIterators.h"
#include "interchange/OMMobBuild.h"
#include "interchange/OMLocal.h"
#include "storage/toolkit/OMAccess.h"
#include "storage/toolkit/OMErrors.h"
#include "storage/toolkit/OMFile.h"
#include "storage/toolkit/OMSession.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace {

using namespace omfx::prop;

constexpr omfx::Source kSearchSource{"omSearch.cpp"};
constexpr omfUInt32 kSearchMagic = OMF_FOURCC('M', 'O', 'B', 'F');
// Deeper than any chain or segment tree a real file holds.
enum { kMaxHops = 64, kMaxDepth = 64 };

using omfx::Is1x;

using omfx::IsClass;

omfLength_t LengthOf(omfHdl_t file, omfObject_t obj) {
  omfLength_t length = 0;
  omfiComponentGetLength(file, obj, &length);
  return length;
}

// One scope the walk is inside: a mob (its searched track's index among
// its slots) or a nested scope (the slot being walked, its last).
struct Scope {
  omfObject_t object = nullptr;
  omfInt32 slot = 0;
};

// What a search needs of a mob's track, found by its ID.
struct TrackFacts {
  omfRational_t rate = {};
  omfPosition_t origin = 0;
  omfSegObj_t segment = nullptr;
  omfInt32 index = 0;      // of the track among the mob's slots, from 1
  omfLength_t length = 0;  // of the segment
};

// The tracks a search has found. Every step of a search over a long track
// goes down through the same few mobs, and finding a track by its ID reads
// every slot of the mob; a search keeps what it found, as it keeps the
// track's components, for as long as it is open.
using TrackCache = std::map<std::pair<omfObject_t, omfTrackID_t>, TrackFacts>;

// What a search keeps between its steps: the tracks it has found, and each
// class it has met with its superclasses.
struct SearchMemo {
  TrackCache tracks;
  std::map<omfUInt32, std::vector<omfUInt32>> classChains;
};

struct Walk {
  // A walk of a file for a kind of mob; its answer goes to `answer`, or,
  // where the caller wants none, to a record of the walk's own.
  Walk(omfHdl_t f, omfMobKind_t k, const omfEffectChoice_t* effectChoice, omfSourceInfo_t* answer)
      : file(f),
        kind(k),
        choice(effectChoice != nullptr ? *effectChoice : 0),
        info(answer != nullptr ? answer : &own) {}
  Walk(const Walk&) = delete;
  Walk& operator=(const Walk&) = delete;

  omfHdl_t file = nullptr;
  omfMobKind_t kind = kAllMob;
  omfEffectChoice_t choice = 0;
  bool findForm = false;  // the older search: renderings, no scope references
  omfSourceInfo_t own = {};
  omfSourceInfo_t* info = nullptr;
  omfMediaCriteria_t criteria = 0;  // which choice of a media group
  std::vector<Scope> scopes;
  std::set<std::pair<omfObject_t, omfTrackID_t>> visited;
  SearchMemo ownMemo;
  SearchMemo* memo = &ownMemo;  // a search's, when the walk is one of its steps
};

// A leaf of the walk down a segment tree, and the offset into it.
struct Leaf {
  omfObject_t object = nullptr;
  omfPosition_t offset = 0;
};

omfErr_t WalkDown(Walk& w, omfObject_t seg, omfPosition_t pos, omfLength_t* minLen, Leaf* leaf,
                  omfObject_t before, omfObject_t after, int depth);

// An effect's or a transition's rendering.
omfErr_t Rendering(Walk& w, omfObject_t obj, omfObject_t* render) {
  *render = nullptr;
  omfHdl_t file = w.file;
  if (Is1x(file)) {
    omfsReadObjRef(file, obj, kPropPrecomputed, render);
  } else {
    omfObject_t effect = obj;
    if (IsClass(file, obj, "TRAN")) omfsReadObjRef(file, obj, kPropTRANEffect, &effect);
    if (effect != nullptr) omfsReadObjRef(file, effect, kPropEFFEFinal, render);
  }
  return *render != nullptr ? OM_ERR_NONE : OM_ERR_EFFECT_RENDERING_MISSING;
}

omfErr_t WalkSequence(Walk& w, omfObject_t seq, omfPosition_t pos, omfLength_t* minLen, Leaf* leaf,
                      int depth) {
  omfHdl_t file = w.file;
  omfProperty_t list = Is1x(file) ? kOmPropSequence1x : kOmPropComponents;
  omfInt32 n = omfsLengthObjRefArray(file, seq, list);
  std::vector<omfObject_t> parts;
  for (omfInt32 i = 1; i <= n; i++) {
    omfObject_t c = nullptr;
    if (omfsGetNthObjRefArray(file, seq, list, &c, i) == OM_ERR_NONE && c != nullptr)
      parts.push_back(c);
  }
  omfPosition_t offset = 0;
  for (size_t i = 0; i < parts.size(); i++) {
    omfLength_t length = LengthOf(file, parts[i]);
    bool transition = IsClass(file, parts[i], "TRAN");
    if (transition) {
      // A transition starts inside the component before it.
      omfPosition_t start = offset - length;
      if (pos >= start && pos < offset && length > 0)
        return WalkDown(w, parts[i], pos - start, minLen, leaf, i > 0 ? parts[i - 1] : nullptr,
                        i + 1 < parts.size() ? parts[i + 1] : nullptr, depth + 1);
      offset -= length;
      continue;
    }
    if (length == 0) continue;
    omfLength_t span = length;
    if (i + 1 < parts.size() && IsClass(file, parts[i + 1], "TRAN"))
      span -= LengthOf(file, parts[i + 1]);
    if (pos >= offset && pos < offset + span) {
      *minLen = std::min(*minLen, offset + span - pos);
      return WalkDown(w, parts[i], pos - offset, minLen, leaf, nullptr, nullptr, depth + 1);
    }
    offset += length;
  }
  return OM_ERR_TRAVERSAL_FAILED;
}

// An object's class and its superclasses, read once for the run of class
// tests the walk makes of every segment and clip it meets (each test on its
// own would read the object's class again).
class ClassChain {
 public:
  ClassChain(const ClassChain&) = delete;
  ClassChain& operator=(const ClassChain&) = delete;
  ClassChain(Walk& w, omfObject_t obj) {
    omfHdl_t file = w.file;
    char current[4] = {};
    if (obj == nullptr ||
        omfsReadClassID(file, obj, Is1x(file) ? omtk::kPropObjID : omtk::kPropObjClass, current) !=
            OM_ERR_NONE) {
      chain_ = &none_;
      return;
    }
    auto [at, added] = w.memo->classChains.try_emplace(ID(current));
    chain_ = &at->second;
    if (!added) return;
    static const char kZero[4] = {};
    // A class dictionary read from a file may chain its classes in a circle.
    for (int depth = 0; depth < 64; depth++) {
      at->second.push_back(ID(current));
      char super[4] = {};
      omfBool found = 0;
      if (omfsClassFindSuperClass(file, current, super, &found) != OM_ERR_NONE || !found ||
          std::memcmp(super, kZero, 4) == 0)
        break;
      std::memcpy(current, super, 4);
    }
  }
  bool Is(const char* cls) const {
    char wanted[4] = {};
    for (int i = 0; i < 4 && cls[i]; i++) wanted[i] = cls[i];
    return std::find(chain_->begin(), chain_->end(), ID(wanted)) != chain_->end();
  }

 private:
  static omfUInt32 ID(const char c[4]) {
    omfUInt32 id = 0;
    std::memcpy(&id, c, 4);
    return id;
  }
  const std::vector<omfUInt32>* chain_ = nullptr;
  std::vector<omfUInt32> none_;
};

omfErr_t WalkDown(Walk& w, omfObject_t seg, omfPosition_t pos, omfLength_t* minLen, Leaf* leaf,
                  omfObject_t before, omfObject_t after, int depth) {
  omfHdl_t file = w.file;
  if (seg == nullptr || depth > kMaxDepth) return OM_ERR_TRAVERSAL_FAILED;
  const ClassChain segClass(w, seg);
  if (segClass.Is("FILL") || segClass.Is("SCLP") || segClass.Is("TCCP") || segClass.Is("ECCP") ||
      segClass.Is("PDWN") || (w.findForm && (segClass.Is("CVAL") || segClass.Is("VVAL")))) {
    *minLen = std::min(*minLen, LengthOf(file, seg));
    *leaf = {seg, pos};
    return OM_ERR_NONE;
  }
  if (segClass.Is("MASK")) {
    // Worth a line in the trail when reading a file: 1.x pulldowns are rare.
    omfReregErrDebug(file, OM_ERR_NONE, "***** FOUND MASK OBJECT *****", __LINE__);
    *minLen = std::min(*minLen, LengthOf(file, seg));
    *leaf = {seg, pos};
    return OM_ERR_NONE;
  }
  if (segClass.Is("SEQU")) return WalkSequence(w, seg, pos, minLen, leaf, depth);
  if (segClass.Is("SLCT")) {
    omfSegObj_t selected = nullptr;
    if (omfiSelectorGetInfo(file, seg, nullptr, nullptr, &selected) != OM_ERR_NONE ||
        selected == nullptr)
      return OM_ERR_TRAVERSAL_FAILED;
    return WalkDown(w, selected, pos, minLen, leaf, nullptr, nullptr, depth + 1);
  }
  if (segClass.Is("MGRP")) {
    // The choice the criteria pick among those whose media is at hand; the
    // first choice when none is, the still frame when there is no choice.
    omfObject_t choice = nullptr;
    const omfMediaCriteria_s criteria = {w.criteria, nullptr};
    omfx::ChooseRepresentation(file, seg, &criteria, &choice);
    if (choice == nullptr &&
        omfsGetNthObjRefArray(file, seg, kPropMGRPChoices, &choice, 1) != OM_ERR_NONE)
      omfsReadObjRef(file, seg, kPropMGRPStill, &choice);
    return WalkDown(w, choice, pos, minLen, leaf, nullptr, nullptr, depth + 1);
  }
  if (segClass.Is("TRAN")) {
    omfObject_t next = nullptr;
    if (!w.findForm && w.choice == 1)
      next = before;
    else if (!w.findForm && w.choice == 2)
      next = after;
    else if (omfErr_t e = Rendering(w, seg, &next))
      return e;
    return WalkDown(w, next, pos, minLen, leaf, nullptr, nullptr, depth + 1);
  }
  if (segClass.Is("EFFE")) {
    omfObject_t next = nullptr;
    if (w.findForm || w.choice == 3) {
      if (omfErr_t e = Rendering(w, seg, &next)) return e;
    } else if (w.choice >= 0 && w.choice <= 2) {
      if (w.info != nullptr) {
        w.info->effeObject = seg;
        w.info->minLength = std::min(*minLen, LengthOf(file, seg));
      }
      return OM_ERR_EFFECT_NEEDS_INFO;
    } else {
      omfArgIDType_t want = 3 - w.choice;
      omfInt32 n = omfsLengthObjRefArray(file, seg, kPropEFFESlots);
      for (omfInt32 i = 1; i <= n && next == nullptr; i++) {
        omfObject_t slot = nullptr;
        omfInt32 arg = 0;
        if (omfsGetNthObjRefArray(file, seg, kPropEFFESlots, &slot, i) == OM_ERR_NONE &&
            omfsReadArgIDType(file, slot, kPropESLTArgID, &arg) == OM_ERR_NONE && arg == want)
          omfsReadObjRef(file, slot, kPropESLTArgValue, &next);
      }
      if (next == nullptr) return OM_ERR_TRAVERSAL_FAILED;
    }
    return WalkDown(w, next, pos, minLen, leaf, nullptr, nullptr, depth + 1);
  }
  if (segClass.Is("NEST")) {
    omfInt32 n = omfsLengthObjRefArray(file, seg, kPropNESTSlots);
    omfObject_t last = nullptr;
    if (n == 0 || omfsGetNthObjRefArray(file, seg, kPropNESTSlots, &last, n) != OM_ERR_NONE)
      return OM_ERR_TRAVERSAL_FAILED;
    w.scopes.push_back({seg, n});
    omfErr_t e = WalkDown(w, last, pos, minLen, leaf, nullptr, nullptr, depth + 1);
    w.scopes.pop_back();
    return e;
  }
  if (segClass.Is("SREF")) {
    omfUInt32 relScope = 0, relSlot = 0;
    if (w.findForm ||
        omfiScopeRefGetInfo(file, seg, nullptr, nullptr, &relScope, &relSlot) != OM_ERR_NONE ||
        relScope >= w.scopes.size())
      return OM_ERR_TRAVERSAL_FAILED;
    const Scope& s = w.scopes[w.scopes.size() - 1 - relScope];
    omfInt64 index = omfInt64(s.slot) - omfInt64(relSlot);
    omfObject_t slot = nullptr, target = nullptr;
    if (IsClass(file, s.object, "NEST")) {
      if (omfsGetNthObjRefArray(file, s.object, kPropNESTSlots, &target, omfInt32(index)) !=
          OM_ERR_NONE)
        return OM_ERR_TRAVERSAL_FAILED;
    } else if (omfsGetNthObjRefArray(file, s.object, kOmPropSlots, &slot, omfInt32(index)) !=
                   OM_ERR_NONE ||
               omfiMobSlotGetInfo(file, slot, nullptr, &target) != OM_ERR_NONE) {
      return OM_ERR_TRAVERSAL_FAILED;
    }
    return WalkDown(w, target, pos, minLen, leaf, nullptr, nullptr, depth + 1);
  }
  if (Is1x(file) && segClass.Is("TRKG")) {
    omfInt32 n = omfsLengthObjRefArray(file, seg, kOmPropTracks);
    for (omfInt32 i = 1; i <= n; i++) {
      omfObject_t track = nullptr, inner = nullptr;
      omfTrackType_t kind = kTrackNone;
      if (omfsGetNthObjRefArray(file, seg, kOmPropTracks, &track, i) == OM_ERR_NONE &&
          omfsReadObjRef(file, track, kOmPropTrackComponent, &inner) == OM_ERR_NONE &&
          omfsReadTrackType(file, inner, kOmPropTrackKind, &kind) == OM_ERR_NONE &&
          (kind == kTrackPicture || kind == kTrackSound))
        return WalkDown(w, inner, pos, minLen, leaf, nullptr, nullptr, depth + 1);
    }
    return OM_ERR_TRAVERSAL_FAILED;
  }
  return OM_ERR_TRAVERSAL_FAILED;
}

// The track of a mob with an ID, its edit rate, origin and segment, and its
// index among the mob's slots.
omfErr_t FindTrack(omfHdl_t file, omfMobObj_t mob, omfTrackID_t trackID, TrackFacts* facts) {
  omfTrackObj_t track = nullptr;
  omfErr_t status = omfiMobFindTrackByID(file, mob, trackID, &track);
  if (status == OM_ERR_NONE)
    status = omfiTrackGetInfo(file, mob, track, &facts->rate, 0, nullptr, &facts->origin, nullptr,
                              &facts->segment);
  facts->index = 0;
  omfProperty_t slots = Is1x(file) ? kOmPropTracks : kOmPropSlots;
  omfInt32 n = omfsLengthObjRefArray(file, mob, slots);
  for (omfInt32 i = 1; i <= n && facts->index == 0; i++) {
    omfObject_t s = nullptr;
    if (omfsGetNthObjRefArray(file, mob, slots, &s, i) == OM_ERR_NONE && s == track)
      facts->index = i;
  }
  if (status == OM_ERR_NONE) facts->length = LengthOf(file, facts->segment);
  return status;
}

// A track of a mob, from the walk's cache when it has been found before
// (failures are looked up afresh, so that each is reported).
omfErr_t TrackOf(Walk& w, omfMobObj_t mob, omfTrackID_t trackID, TrackFacts* facts) {
  auto key = std::make_pair(static_cast<omfObject_t>(mob), trackID);
  auto found = w.memo->tracks.find(key);
  if (found != w.memo->tracks.end()) {
    *facts = found->second;
    return OM_ERR_NONE;
  }
  omfErr_t status = FindTrack(w.file, mob, trackID, facts);
  if (status == OM_ERR_NONE) w.memo->tracks.emplace(key, *facts);
  return status;
}

// A leaf into the mob and track its clip names, with the position there.
omfErr_t Resolve(Walk& w, omfRational_t fromRate, const Leaf& leaf, omfLength_t* minLen,
                 omfMobObj_t* nextMob, omfTrackID_t* nextTrack, omfPosition_t* nextPos) {
  omfHdl_t file = w.file;
  omfObject_t clip = leaf.object;
  omfObject_t pulldown = nullptr;
  const ClassChain leafClass(w, clip);
  if (leafClass.Is("MASK")) {
    omfObject_t track = nullptr;
    pulldown = clip;
    clip = nullptr;
    if (omfsGetNthObjRefArray(file, pulldown, kOmPropTracks, &track, 1) == OM_ERR_NONE)
      omfsReadObjRef(file, track, kOmPropTrackComponent, &clip);
    if (!IsClass(file, clip, "SCLP")) return OM_ERR_END_OF_CHAIN;
  } else if (leafClass.Is("PDWN")) {
    pulldown = clip;
    clip = nullptr;
    omfsReadObjRef(file, pulldown, kPropPDWNInput, &clip);
    if (!IsClass(file, clip, "SCLP")) return OM_ERR_END_OF_CHAIN;
  } else if (leafClass.Is("FILL")) {
    return OM_ERR_FILL_FOUND;
  } else if (!leafClass.Is("SCLP")) {
    return OM_ERR_TRAVERSAL_FAILED;
  }
  omfPosition_t offset = leaf.offset;
  omfErr_t status = OM_ERR_NONE;
  if (pulldown != nullptr) {
    omfInt32 phase = 0;
    omfPosition_t mapped = 0;
    if ((status = omfiPulldownMapOffset(file, pulldown, *minLen, 0, &mapped, &phase)) !=
        OM_ERR_NONE)
      return status;
    *minLen = mapped;
    bool filmToTape = false;
    if (Is1x(file)) {
      omfBool isDouble = 1;
      omfsReadBoolean(file, pulldown, kPropMaskIsDouble, &isDouble);
      filmToTape = !isDouble;
    } else {
      omfInt32 direction = 0;
      omfsReadPulldownDirectionType(file, pulldown, kPropPDWNDirection, &direction);
      filmToTape = direction == 1;
    }
    if (w.info != nullptr) {
      (filmToTape ? w.info->filmTapePdwn : w.info->tapeFilmPdwn) = pulldown;
      (filmToTape ? w.info->filmTapePhase : w.info->tapeFilmPhase) = phase;
    }
    if ((status = omfiPulldownMapOffset(file, pulldown, offset, 0, &offset, nullptr)) !=
        OM_ERR_NONE)
      return status;
  }
  *minLen = std::min(*minLen, LengthOf(file, clip));
  omfSourceRef_t ref = {};
  if ((status = omfiSourceClipGetRef(file, clip, &ref)) != OM_ERR_NONE) return status;
  const omfUID_t& id = ref.sourceID;
  if ((id.prefix == 0 && id.major == 0 && id.minor == 0) ||
      (id.prefix == 1 && id.major == 0 && id.minor == 1))
    return OM_ERR_TRAVERSAL_FAILED;
  // The clip's reference is read already: only its mob is looked up.
  omfMobCacheRec_t* source = omfsMobCacheFind(file, id);
  if (source == nullptr || source->mob == nullptr)
    return kSearchSource.Raise(file, OM_ERR_MOB_NOT_FOUND, __LINE__);
  *nextMob = source->mob;
  *nextTrack = ref.sourceTrackID;
  if (Is1x(file)) {
    omfTrackType_t kind = kTrackNone;
    omfsReadTrackType(file, clip, kOmPropTrackKind, &kind);
    if ((status = omfsMobCacheFindTrackID(file, id, omfInt16(ref.sourceTrackID), kind,
                                          nextTrack)) != OM_ERR_NONE)
      return status;
  }
  TrackFacts next;
  if ((status = TrackOf(w, *nextMob, *nextTrack, &next)) != OM_ERR_NONE) return status;
  const omfRational_t toRate = next.rate;
  // The offset into the clip counts in the clip's track's units; the clip's
  // start counts in the source track's: convert before adding.
  if (pulldown == nullptr) {
    if ((status =
             omfiConvertEditRate(fromRate.numerator, fromRate.denominator, offset, toRate.numerator,
                                 toRate.denominator, kRoundFloor, &offset)) != OM_ERR_NONE ||
        (status = omfiConvertEditRate(fromRate.numerator, fromRate.denominator, *minLen,
                                      toRate.numerator, toRate.denominator, kRoundFloor, minLen)) !=
            OM_ERR_NONE)
      return status;
  }
  *nextPos = offset + ref.startTime;
  return OM_ERR_NONE;
}

// From a mob, track and position down to a mob of the kind asked for.
omfErr_t Descend(Walk& w, omfMobObj_t mob, omfTrackID_t trackID, omfPosition_t pos,
                 omfLength_t length) {
  omfHdl_t file = w.file;
  if (w.kind == kPrimaryMob || w.kind < kCompMob || w.kind > kAllMob)
    return OM_ERR_INVALID_MOB_KIND;
  for (int hop = 0; hop < kMaxHops; hop++) {
    // A chain that comes back to a track it has passed would loop forever.
    if (!w.visited.insert({mob, trackID}).second) return OM_ERR_TRAVERSAL_FAILED;
    TrackFacts track;
    omfErr_t status = TrackOf(w, mob, trackID, &track);
    if (status != OM_ERR_NONE) return status;
    const omfRational_t rate = track.rate;
    const omfSegObj_t segment = track.segment;
    const omfInt32 index = track.index;
    pos += track.origin > 0 ? track.origin : 0;
    length = std::min(length, track.length - pos);
    omfErr_t ignored = OM_ERR_NONE;
    if (omfiMobIsOfKind(file, mob, w.kind, &ignored)) {
      if (w.info != nullptr) {
        w.info->mob = mob;
        w.info->mobTrackID = trackID;
        w.info->position = pos;
        w.info->editrate = rate;
        w.info->minLength = length;
      }
      return OM_ERR_NONE;
    }
    w.scopes.clear();
    w.scopes.push_back({mob, index});
    Leaf leaf;
    if ((status = WalkDown(w, segment, pos, &length, &leaf, nullptr, nullptr, 0)) != OM_ERR_NONE ||
        (status = Resolve(w, rate, leaf, &length, &mob, &trackID, &pos)) != OM_ERR_NONE)
      return status;
  }
  return OM_ERR_TRAVERSAL_FAILED;
}

void ClearInfo(omfSourceInfo_t* info) {
  if (info != nullptr) {
    *info = {};
    info->editrate = {0, 1};
  }
}

}  // namespace

struct omfSearchRec {
  omfUInt32 cookie = 0;
  omfHdl_t file = nullptr;
  omfMobObj_t mob = nullptr;
  omfTrackObj_t track = nullptr;
  omfTrackID_t trackID = 0;
  omfRational_t rate = {0, 1};
  omfSegObj_t segment = nullptr;
  // The track's components with their starts (transitions overlap the one
  // before); one entry when the track holds no sequence.
  std::vector<std::pair<omfCpntObj_t, omfPosition_t>> parts;
  omfInt32 current = -1;
  omfPosition_t searchPos = 0;
  // Where the last step searched from: searching this source again (with
  // another effect choice, say) starts there.
  omfPosition_t stepPos = 0;
  SearchMemo memo;
};

extern "C" {

omfErr_t omfiMobOpenSearch(omfHdl_t file, omfMobObj_t mob, omfTrackObj_t track,
                           omfSearchHdl_t* search) {
  if (search == nullptr) return OM_ERR_NULL_PARAM;
  *search = nullptr;
  if (!omfsIsFileHandle(file)) return kSearchSource.Raise(nullptr, OM_ERR_BAD_FHDL, __LINE__);
  if (mob == nullptr || track == nullptr)
    return kSearchSource.Raise(file, OM_ERR_NULL_OBJ, __LINE__);
  auto* s = new (std::nothrow) omfSearchRec();
  if (s == nullptr) return kSearchSource.Raise(file, OM_ERR_NO_MEMORY, __LINE__);
  s->file = file;
  s->mob = mob;
  s->track = track;
  omfErr_t status =
      omfiTrackGetInfo(file, mob, track, &s->rate, 0, nullptr, nullptr, &s->trackID, &s->segment);
  if (status == OM_ERR_NONE && IsClass(file, s->segment, "SEQU")) {
    omfIterHdl_t iter = nullptr;
    if ((status = omfiIteratorAlloc(file, &iter)) == OM_ERR_NONE) {
      omfPosition_t at = 0;
      omfCpntObj_t part = nullptr;
      while (omfiSequenceGetNextCpnt(iter, s->segment, nullptr, &at, &part) == OM_ERR_NONE)
        if (LengthOf(file, part) > 0) s->parts.push_back({part, at});
      omfiIteratorDispose(file, iter);
    }
  } else if (status == OM_ERR_NONE) {
    s->parts.push_back({s->segment, 0});
  }
  if (status != OM_ERR_NONE) {
    delete s;
    return kSearchSource.Raise(file, status, __LINE__);
  }
  s->cookie = kSearchMagic;
  *search = s;
  return OM_ERR_NONE;
}

omfErr_t omfiMobCloseSearch(omfHdl_t, omfSearchHdl_t search) {
  if (search != nullptr) {
    search->cookie = 0;
    delete search;
  }
  return OM_ERR_NONE;
}

static omfErr_t SearchStep(omfSearchHdl_t search, bool move, omfMobKind_t mobKind,
                           omfMediaCriteria_t criteria, omfEffectChoice_t* effectChoice,
                           omfCpntObj_t* component, omfPosition_t* position, omfSourceInfo_t* info,
                           omfBool* foundTransition) {
  if (component != nullptr) *component = nullptr;
  if (position != nullptr) *position = 0;
  if (foundTransition != nullptr) *foundTransition = 0;
  ClearInfo(info);
  if (search == nullptr || search->cookie != kSearchMagic)
    return kSearchSource.Raise(nullptr, OM_ERR_SEARCH_ITER_REQUIRED, __LINE__);
  omfHdl_t file = search->file;
  if (move) {
    // Stay on a component a previous step covered only part of.
    bool inside =
        search->current >= 0 &&
        search->searchPos < search->parts[size_t(search->current)].second +
                                LengthOf(file, search->parts[size_t(search->current)].first);
    if (!inside) {
      if (search->current + 1 >= omfInt32(search->parts.size())) return OM_ERR_NO_MORE_OBJECTS;
      search->current++;
      search->searchPos = search->parts[size_t(search->current)].second;
    }
    search->stepPos = search->searchPos;
  } else if (search->current < 0) {
    return kSearchSource.Raise(file, OM_ERR_NO_MORE_OBJECTS, __LINE__);
  } else {
    search->searchPos = search->stepPos;
  }
  auto [part, start] = search->parts[size_t(search->current)];
  if (foundTransition != nullptr) *foundTransition = IsClass(file, part, "TRAN");
  if (component != nullptr) *component = part;
  if (position != nullptr) *position = start;
  Walk w(file, mobKind, effectChoice, info);
  w.criteria = criteria;
  w.memo = &search->memo;
  TrackFacts own;
  TrackOf(w, search->mob, search->trackID, &own);
  w.scopes.push_back({search->mob, own.index});
  w.visited.insert({search->mob, search->trackID});
  omfLength_t length = LengthOf(file, part) - (search->searchPos - start);
  Leaf leaf;
  omfMobObj_t next = nullptr;
  omfTrackID_t nextTrack = 0;
  omfPosition_t nextPos = 0;
  omfErr_t status =
      WalkDown(w, part, search->searchPos - start, &length, &leaf, nullptr, nullptr, 0);
  if (status == OM_ERR_NONE)
    status = Resolve(w, search->rate, leaf, &length, &next, &nextTrack, &nextPos);
  if (status == OM_ERR_NONE) status = Descend(w, next, nextTrack, nextPos, length);
  // The next step goes on where this answer stops being valid.
  omfLength_t covered = status == OM_ERR_NONE ? w.info->minLength : length;
  search->searchPos += covered > 0 ? covered : LengthOf(file, part);
  return status == OM_ERR_NONE ? OM_ERR_NONE : kSearchSource.Raise(file, status, __LINE__);
}

omfErr_t omfiMobGetNextSource(omfSearchHdl_t search, omfMobKind_t mobKind, omfMediaCriteria_t crit,
                              omfEffectChoice_t* effectChoice, omfCpntObj_t* component,
                              omfPosition_t* position, omfSourceInfo_t* info,
                              omfBool* foundTransition) {
  return SearchStep(search, true, mobKind, crit, effectChoice, component, position, info,
                    foundTransition);
}

omfErr_t omfiMobGetThisSource(omfSearchHdl_t search, omfMobKind_t mobKind, omfMediaCriteria_t crit,
                              omfEffectChoice_t* effectChoice, omfCpntObj_t* component,
                              omfPosition_t* position, omfSourceInfo_t* info,
                              omfBool* foundTransition) {
  return SearchStep(search, false, mobKind, crit, effectChoice, component, position, info,
                    foundTransition);
}

omfErr_t omfiMobSearchSource(omfHdl_t file, omfMobObj_t mob, omfTrackID_t trackID,
                             omfPosition_t offset, omfMobKind_t mobKind, omfMediaCriteria_t crit,
                             omfEffectChoice_t* effectChoice, omfCpntObj_t* component,
                             omfSourceInfo_t* info) {
  if (component != nullptr) *component = nullptr;
  ClearInfo(info);
  if (omfErr_t bad = kSearchSource.Check(file, mob, OM_ERR_NULL_OBJ, __LINE__)) return bad;
  omfErr_t status = OM_ERR_NONE;
  if (omfiIsACompositionMob(file, mob, &status))
    return kSearchSource.Raise(file, OM_ERR_INVALID_MOB_KIND, __LINE__);
  Walk w(file, mobKind, effectChoice, info);
  w.criteria = crit;
  status = Descend(w, mob, trackID, offset, INT64_MAX);
  return kSearchSource.Raise(file, status, __LINE__);
}

omfErr_t omfiMobFindSource(omfHdl_t file, omfMobObj_t mob, omfTrackID_t trackID,
                           omfPosition_t offset, omfMobKind_t mobKind, omfMediaCriteria_t crit,
                           omfUID_t* sourceID, omfTrackID_t* sourceTrackID,
                           omfPosition_t* sourcePosition, omfLength_t* minLength,
                           omfMobObj_t* sourceMob) {
  if (sourceID != nullptr) *sourceID = {};
  if (sourceTrackID != nullptr) *sourceTrackID = 0;
  if (sourcePosition != nullptr) *sourcePosition = 0;
  if (minLength != nullptr) *minLength = 0;
  if (sourceMob != nullptr) *sourceMob = nullptr;
  if (omfErr_t bad = kSearchSource.Check(file, mob, OM_ERR_NULL_OBJ, __LINE__)) return bad;
  omfSourceInfo_t info = {};
  Walk w(file, mobKind, nullptr, &info);
  w.findForm = true;
  w.criteria = crit;
  omfErr_t status = Descend(w, mob, trackID, offset, INT64_MAX);
  if (minLength != nullptr) *minLength = info.minLength;
  if (status != OM_ERR_NONE) return kSearchSource.Raise(file, status, __LINE__);
  if (sourceID != nullptr) omfiMobGetMobID(file, info.mob, sourceID);
  if (sourceTrackID != nullptr) *sourceTrackID = info.mobTrackID;
  if (sourcePosition != nullptr) *sourcePosition = info.position;
  if (sourceMob != nullptr) *sourceMob = info.mob;
  return OM_ERR_NONE;
}

}  // extern "C"
