// Writes the seed corpus of the interchange-file fuzz target: a few small
// valid files of both revisions, from an empty one to objects with names,
// numbers, rates, references and arrays, written through the toolkit as the
// program writes them. Time stands still, so the files come out the same on
// every run. Usage: make_toolkit_file_corpus <folder>
#include "storage/toolkit/OMAccess.h"
#include "storage/toolkit/OMFile.h"
#include "storage/toolkit/OMSession.h"
#include "system/Clock.h"

#include <cstdio>
#include <string>

namespace {

bool Write(omfSessionHdl_t session, const std::string& path, omfFileRev_t rev, int clips) {
  std::remove(path.c_str());
  omfHdl_t file = nullptr;
  if (omfsCreateFile(path.c_str(), session, rev, &file) != OM_ERR_NONE) return false;
  omfObject_t previous = nullptr;
  for (int i = 0; i < clips; ++i) {
    omfObject_t clip = nullptr;
    if (omfsObjectNew(file, "SCLP", &clip) != OM_ERR_NONE) return false;
    omfsWriteTrackType(file, clip, 24, 1);
    omfsWriteExactEditRate(file, clip, 25, 30000, 1001);
    omfsWriteString(file, clip, 26, ("Clip " + std::to_string(i)).c_str());
    omfsWriteInt32(file, clip, 18, 100 + i);
    omfsWriteInt16(file, clip, 84, 1);
    omfsWriteInt32(file, clip, 85, 30 * i);
    if (previous) omfsWriteObjRef(file, clip, 29, previous);
    omfsAppendObjRefArray(file, file->head, 49, clip);
    previous = clip;
  }
  return omfsCloseFile(file) == OM_ERR_NONE;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  sys::SimClock clock{0};
  clock.SetQuantum(0);
  sys::SetClock(&clock);
  omfProductIdentification_t ident = {};
  ident.companyName = "Montaq";
  ident.productName = "Corpus";
  ident.productVersion = {1, 0, 0, 0, 0};
  omfSessionHdl_t session = nullptr;
  if (omfsBeginSession(&ident, &session) != OM_ERR_NONE) return 1;
  struct File {
    const char* name;
    omfFileRev_t rev;
    int clips;
  } files[] = {
      {"empty-1x.omf", kOmfRev1x, 0},
      {"empty-2x.omf", kOmfRev2x, 0},
      {"clips-1x.omf", kOmfRev1x, 3},
      {"clips-2x.omf", kOmfRev2x, 3},
  };
  int failed = 0;
  for (const File& f : files)
    if (!Write(session, std::string(argv[1]) + "/" + f.name, f.rev, f.clips)) {
      std::fprintf(stderr, "%s: not written\n", f.name);
      failed = 1;
    }
  omfsEndSession(session);
  sys::SetClock(nullptr);
  return failed;
}
