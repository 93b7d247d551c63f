// Any file opened as an interchange file, then read through the
// composition interface: every mob, its slots and their segments, sequence
// walks, source clips resolved, timecodes and media opened. Every call must
// answer a code; nothing may read or write out of bounds or loop.
#include "interchange/OMCompRead.h"
#include "interchange/OMIterators.h"
#include "interchange/OMMedia.h"
#include "interchange/OMSourceSearch.h"

#include "storage/toolkit/OMFile.h"
#include "storage/toolkit/OMSession.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

// Begun once, on the first call, and shared by all later inputs; media support is initialised with
// it because the target opens media too.
omfSessionHdl_t Session() {
  static omfSessionHdl_t session = [] {
    omfSessionHdl_t s = nullptr;
    omfsBeginSession(nullptr, &s);
    omfmInit(s);
    return s;
  }();
  return session;
}

// Asks the segment to answer as a source clip, a timecode and a sequence in turn, whatever it
// really is. Codes for the wrong kind are expected and ignored. Parts of a sequence are only asked
// for their info, not read in depth, so nested sequences cause no recursion here.
void ReadSegment(omfHdl_t file, omfSegObj_t segment) {
  omfDDefObj_t kind = nullptr;
  omfLength_t length = 0;
  omfiComponentGetInfo(file, segment, &kind, &length);
  char name[64];
  if (kind != nullptr) omfiDatakindGetName(file, kind, sizeof name, name);
  omfSourceRef_t ref;
  omfiSourceClipGetInfo(file, segment, nullptr, nullptr, &ref);
  omfMobObj_t source = nullptr;
  omfiSourceClipResolveRef(file, segment, &source);
  omfTimecode_t tc;
  omfiTimecodeGetInfo(file, segment, nullptr, nullptr, &tc);
  omfIterHdl_t iter = nullptr;
  if (omfiIteratorAlloc(file, &iter) != OM_ERR_NONE) return;
  omfPosition_t offset = 0;
  omfCpntObj_t part = nullptr;
  // Any code but success ends the walk, the normal end of the sequence included; the cap of 256
  // ends it when damaged data would go on.
  for (int n = 0;
       n < 256 && omfiSequenceGetNextCpnt(iter, segment, nullptr, &offset, &part) == OM_ERR_NONE;
       n++)
    omfiComponentGetInfo(file, part, &kind, &length);
  omfiIteratorDispose(file, iter);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The process id keeps fuzzers running side by side from overwriting each other's input.
  std::string path = "/tmp/fuzz-interchange-" + std::to_string(getpid()) + ".omf";
  FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) return 0;
  std::fwrite(data, 1, size, out);
  std::fclose(out);
  omfHdl_t file = nullptr;
  if (omfsOpenFile(path.c_str(), Session(), &file) == OM_ERR_NONE) {
    omfIterHdl_t mobs = nullptr;
    if (omfiIteratorAlloc(file, &mobs) == OM_ERR_NONE) {
      omfMobObj_t mob = nullptr;
      // At most 64 mobs, and 64 slots in each, bound the time one input can take.
      for (int m = 0; m < 64 && omfiGetNextMob(mobs, nullptr, &mob) == OM_ERR_NONE; m++) {
        char name[64];
        omfUID_t id;
        omfiMobGetInfo(file, mob, &id, sizeof name, name, nullptr, nullptr);
        omfErr_t error = OM_ERR_NONE;
        for (omfMobKind_t kind = kCompMob; kind <= kAllMob; kind++)
          omfiMobIsOfKind(file, mob, kind, &error);
        omfIterHdl_t slots = nullptr;
        if (omfiIteratorAlloc(file, &slots) != OM_ERR_NONE) continue;
        omfObject_t slot = nullptr;
        for (int s = 0; s < 64 && omfiMobGetNextSlot(slots, mob, nullptr, &slot) == OM_ERR_NONE;
             s++) {
          omfSegObj_t segment = nullptr;
          omfRational_t rate;
          omfTrackID_t trackID = 0;
          // If this fails, segment can stay null and trackID 0; the searches below are tried all
          // the same.
          omfiTrackGetInfo(file, mob, slot, &rate, sizeof name, name, nullptr, &trackID, &segment);
          if (segment != nullptr) ReadSegment(file, segment);
          omfSourceInfo_t info;
          omfEffectChoice_t choice = 3;
          omfiMobSearchSource(file, mob, trackID, 0, kAllMob, 0, &choice, nullptr, &info);
          omfiMobSearchSource(file, mob, trackID, 0, kTapeMob, 0, &choice, nullptr, &info);
          omfSearchHdl_t search = nullptr;
          if (omfiMobOpenSearch(file, mob, slot, &search) == OM_ERR_NONE) {
            // Only the end of the search leaves early. After any other error the same search is
            // asked again, up to 64 times, to see that it bears being continued.
            for (int n = 0; n < 64; n++) {
              omfErr_t step = omfiMobGetNextSource(search, kFileMob, 0, &choice, nullptr, nullptr,
                                                   &info, nullptr);
              if (step == OM_ERR_NO_MORE_OBJECTS) break;
            }
            omfiMobCloseSearch(file, search);
          }
          omfMediaHdl_t media = nullptr;
          // Media is opened only through a master mob, and closed only if the open succeeded.
          if (omfiIsAMasterMob(file, mob, &error) &&
              omfmMediaOpen(file, mob, trackID, nullptr, 0, 0, &media) == OM_ERR_NONE) {
            char buffer[256];
            omfUInt32 got = 0;
            omfmReadDataSamples(media, 4, sizeof buffer, buffer, &got);
            omfmMediaClose(media);
          }
        }
        omfiIteratorDispose(file, slots);
        omfTimecode_t tc;
        omfiOffsetToMobTimecode(file, mob, nullptr, 0, &tc);
        omfInt32 matches = 0;
        // The test accepts every object and the callback reports success, so neither cuts the walk
        // through the mob's objects short.
        omfiMobMatchAndExecute(
            file, mob, 0, ReturnBoolTrue, nullptr,
            [](omfHdl_t, omfObject_t, omfInt32, void*) { return omfErr_t(OM_ERR_NONE); }, nullptr,
            &matches);
      }
      // Iterators are disposed while the file they were allocated from is still open.
      omfiIteratorDispose(file, mobs);
    }
    omfsCloseFile(file);
  }
  // Reached whether or not the file opened, so no scratch file is left behind.
  std::remove(path.c_str());
  return 0;
}
