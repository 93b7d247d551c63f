// omfdump: prints an interchange file's mobs (those its header lists, else
// in a 1.x file every mob object it holds), their slots and the components
// in them as a tree; with -s, the source chain of every clip of
// the composition mobs down to its physical source. It uses only the
// exported interface.
#include "interchange/OMCompRead.h"
#include "interchange/OMIterators.h"
#include "interchange/OMMedia.h"
#include "interchange/OMSourceSearch.h"
#include "storage/toolkit/OMAccess.h"
#include "storage/toolkit/OMErrors.h"
#include "storage/toolkit/OMFile.h"
#include "storage/toolkit/OMSession.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A 2.x file is asked for a class ID, an earlier one for an object tag. The buffer is zeroed and
// one byte longer than a four-character code, so the text stays terminated.
std::string ClassOf(omfHdl_t file, omfObject_t obj) {
  char cls[5] = {};
  omfFileRev_t rev = 0;
  omfsFileGetRev(file, &rev);
  if (rev == kOmfRev2x)
    omfsReadClassID(file, obj, 155, cls);
  else
    omfsReadObjectTag(file, obj, 1, cls);
  return cls;
}

// Gives "?" when the component has no datakind or either lookup fails. The ten characters of the
// common prefix are dropped, so "omfi:data:Sound" prints as "Sound"; other names print whole.
std::string KindName(omfHdl_t file, omfObject_t obj) {
  omfDDefObj_t kind = nullptr;
  char name[64] = {};
  if (omfiComponentGetInfo(file, obj, &kind, nullptr) == OM_ERR_NONE && kind != nullptr &&
      omfiDatakindGetName(file, kind, sizeof name, name) == OM_ERR_NONE)
    return std::strncmp(name, "omfi:data:", 10) == 0 ? name + 10 : name;
  return "?";
}

// The longest text, a negative ten-digit prefix and two ten-digit numbers, takes 33 characters, so
// 48 bytes are enough.
std::string UID(const omfUID_t& id) {
  char text[48];
  std::snprintf(text, sizeof text, "%" PRId32 ".%" PRIu32 ".%" PRIu32, id.prefix, id.major,
                id.minor);
  return text;
}

void Indent(int depth) { std::printf("%*s", depth * 2, ""); }

// Prints one line for the component and calls itself for the parts of a sequence, one level
// deeper. Other components that hold components are not opened. A negative `at` means there is no
// offset to print.
void Component(omfHdl_t file, omfObject_t obj, omfPosition_t at, int depth) {
  // A slot without a segment arrives here as null and prints nothing. The depth limit ends the
  // recursion on deeply nested or circular sequences.
  if (obj == nullptr || depth > 32) return;
  omfLength_t length = 0;
  omfiComponentGetLength(file, obj, &length);
  Indent(depth);
  std::printf("%s %s length %" PRId64, ClassOf(file, obj).c_str(), KindName(file, obj).c_str(),
              length);
  if (at >= 0) std::printf(" at %" PRId64, at);
  omfSourceRef_t ref = {};
  omfTimecode_t tc = {};
  if (omfiIsASourceClip(file, obj, nullptr) && omfiSourceClipGetRef(file, obj, &ref) == OM_ERR_NONE)
    std::printf(" -> %s track %" PRId32 " from %" PRId64, UID(ref.sourceID).c_str(),
                ref.sourceTrackID, ref.startTime);
  else if (omfiIsATimecodeClip(file, obj, nullptr) &&
           omfiTimecodeGetInfo(file, obj, nullptr, nullptr, &tc) == OM_ERR_NONE)
    std::printf(" start %" PRIu32 " fps %u%s", tc.startFrame, unsigned(tc.fps),
                tc.drop == kTcDrop ? " drop" : "");
  std::printf("\n");
  if (omfiIsASequence(file, obj, nullptr)) {
    // Each level needs its own iterator, since the caller's is still in the middle of its walk.
    omfIterHdl_t iter = nullptr;
    if (omfiIteratorAlloc(file, &iter) != OM_ERR_NONE) return;
    omfPosition_t offset = 0;
    omfCpntObj_t part = nullptr;
    while (omfiSequenceGetNextCpnt(iter, obj, nullptr, &offset, &part) == OM_ERR_NONE)
      Component(file, part, offset, depth + 1);
    omfiIteratorDispose(file, iter);
  }
}

// The tests run in order and the first match names the mob; "source" is what remains when none
// matches.
const char* MobKind(omfHdl_t file, omfMobObj_t mob) {
  if (omfiIsACompositionMob(file, mob, nullptr)) return "composition";
  if (omfiIsAMasterMob(file, mob, nullptr)) return "master";
  if (omfiIsAFileMob(file, mob, nullptr)) return "file";
  if (omfiIsATapeMob(file, mob, nullptr)) return "tape";
  if (omfiIsAFilmMob(file, mob, nullptr)) return "film";
  return "source";
}

// One search is opened for the track. Its outer loop steps from source to source, and the inner
// loop questions the same search about the place just reached, so omfiMobGetNextSource has to come
// before omfiMobGetThisSource.
void SourceChain(omfHdl_t file, omfMobObj_t mob, omfObject_t track) {
  omfSearchHdl_t search = nullptr;
  if (omfiMobOpenSearch(file, mob, track, &search) != OM_ERR_NONE) return;
  // A failed step is printed and the walk goes on, so the bound is what ends a search that keeps
  // failing without reporting its end.
  for (int n = 0; n < 100000; n++) {
    omfCpntObj_t part = nullptr;
    omfPosition_t at = 0;
    omfSourceInfo_t info = {};
    omfEffectChoice_t choice = 3;  // through effects by their renderings
    omfErr_t status = omfiMobGetNextSource(search, kAllMob, 0, &choice, &part, &at, &info, nullptr);
    if (status == OM_ERR_NO_MORE_OBJECTS) break;
    Indent(3);
    std::printf("at %" PRId64 ":", at);
    if (status != OM_ERR_NONE) {
      std::printf(" %s\n", omfsGetErrorString(status));
      continue;
    }
    // Down the chain one mob at a time, to the last source.
    for (omfMobKind_t kind : {kMasterMob, kFileMob, kTapeMob, kFilmMob}) {
      omfSourceInfo_t down = {};
      // The choice is passed by address, so it is set again before each call.
      choice = 3;
      if (omfiMobGetThisSource(search, kind, 0, &choice, nullptr, nullptr, &down, nullptr) !=
          OM_ERR_NONE)
        continue;
      char name[64] = {};
      omfiMobGetInfo(file, down.mob, nullptr, sizeof name, name, nullptr, nullptr);
      std::printf(" %s \"%s\" track %" PRId32 " at %" PRId64 " for %" PRId64 ";",
                  MobKind(file, down.mob), name, down.mobTrackID, down.position, down.minLength);
    }
    std::printf("\n");
  }
  omfiMobCloseSearch(file, search);
}

// The file's mobs: those its header lists, and in a 1.x file that lists
// none (a project keeps its objects under the header's object spine
// instead of the mob indexes) every mob object the file holds.
std::vector<omfMobObj_t> Mobs(omfHdl_t file, omfFileRev_t rev) {
  std::vector<omfMobObj_t> mobs;
  omfIterHdl_t iter = nullptr;
  if (omfiIteratorAlloc(file, &iter) != OM_ERR_NONE) return mobs;
  omfMobObj_t mob = nullptr;
  while (omfiGetNextMob(iter, nullptr, &mob) == OM_ERR_NONE) mobs.push_back(mob);
  omfiIteratorDispose(file, iter);
  // The conditions are tested left to right, so the second iterator is allocated only for an empty
  // list in a file that is not 2.x, and the early return leaves none undisposed.
  if (!mobs.empty() || rev == kOmfRev2x || omfiIteratorAlloc(file, &iter) != OM_ERR_NONE)
    return mobs;
  omfObject_t object = nullptr;
  while (omfiGetNextObject(iter, &object) == OM_ERR_NONE)
    if (omfiIsAMob(file, object, nullptr)) mobs.push_back(object);
  omfiIteratorDispose(file, iter);
  return mobs;
}

}  // namespace

// The -s flag may stand anywhere, and the last other argument is taken as the path. The exit code
// is 2 for a missing path, 1 when the file can't be opened and 0 otherwise.
int main(int argc, char** argv) {
  bool sources = false;
  const char* path = nullptr;
  for (int i = 1; i < argc; i++) {
    if (std::strcmp(argv[i], "-s") == 0)
      sources = true;
    else
      path = argv[i];
  }
  if (path == nullptr) {
    std::fprintf(stderr, "usage: omfdump [-s] file\n");
    return 2;
  }
  omfSessionHdl_t session = nullptr;
  omfHdl_t file = nullptr;
  // Each step runs only if the one before it succeeded, so the message reports the first failure.
  omfErr_t status = omfsBeginSession(nullptr, &session);
  if (status == OM_ERR_NONE) status = omfmInit(session);
  if (status == OM_ERR_NONE) status = omfsOpenFile(path, session, &file);
  if (status != OM_ERR_NONE) {
    std::fprintf(stderr, "omfdump: %s: %s\n", path, omfsGetErrorString(status));
    return 1;
  }
  omfFileRev_t rev = 0;
  omfsFileGetRev(file, &rev);
  const std::vector<omfMobObj_t> mobs = Mobs(file, rev);
  std::printf("%s: revision %s, %zu mobs\n", path, rev == kOmfRev2x ? "2.x" : "1.x", mobs.size());
  for (omfMobObj_t mob : mobs) {
    omfUID_t id = {};
    char name[64] = {};
    omfiMobGetInfo(file, mob, &id, sizeof name, name, nullptr, nullptr);
    std::printf("%s mob \"%s\" %s\n", MobKind(file, mob), name, UID(id).c_str());
    omfIterHdl_t slots = nullptr;
    omfiIteratorAlloc(file, &slots);
    omfObject_t slot = nullptr;
    while (omfiMobGetNextSlot(slots, mob, nullptr, &slot) == OM_ERR_NONE) {
      // These start afresh for every slot, so whatever omfiTrackGetInfo does not fill prints as
      // zero or an empty name, not as the previous slot's value.
      omfRational_t rate = {};
      omfTrackID_t trackID = 0;
      omfSegObj_t segment = nullptr;
      char trackName[64] = {};
      omfiTrackGetInfo(file, mob, slot, &rate, sizeof trackName, trackName, nullptr, &trackID,
                       &segment);
      std::printf("  %s %" PRId32 " \"%s\" at %" PRId32 "/%" PRId32 "\n",
                  omfiMobSlotIsTrack(file, slot, nullptr) ? "track" : "slot", trackID, trackName,
                  rate.numerator, rate.denominator);
      // The segment itself has no offset, hence -1. Depth 2 indents it four spaces, under the
      // slot's two.
      Component(file, segment, -1, 2);
      if (sources && omfiIsACompositionMob(file, mob, nullptr)) SourceChain(file, mob, slot);
    }
    omfiIteratorDispose(file, slots);
  }
  // The file belongs to the session, so it is closed first.
  omfsCloseFile(file);
  omfsEndSession(session);
  return 0;
}
