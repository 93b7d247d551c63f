// Any file opened as an interchange file: opening must refuse it or take it,
// and walking its HEAD, class dictionary and every object's values must
// answer codes, never read or write out of bounds.
#include "storage/toolkit/OMAccess.h"
#include "storage/toolkit/OMFile.h"
#include "storage/toolkit/OMSession.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

// The static initializer runs on the first call only, so every input is opened in the same
// session.
omfSessionHdl_t Session() {
  static omfSessionHdl_t session = [] {
    omfSessionHdl_t s = nullptr;
    omfsBeginSession(nullptr, &s);
    return s;
  }();
  return session;
}

// Reads a class ID and a string from each element that can be fetched, whatever the array really
// holds.
void WalkArray(omfHdl_t file, omfObject_t object, omfProperty_t prop) {
  omfInt32 count = omfsLengthObjRefArray(file, object, prop);
  // Elements are numbered from 1. The count comes from the fuzzed file, so the cap of 64 keeps a
  // huge one from stalling the run.
  for (omfInt32 n = 1; n <= count && n <= 64; ++n) {
    omfObject_t element = nullptr;
    if (omfsGetNthObjRefArray(file, object, prop, &element, n) != OM_ERR_NONE) continue;
    char id[4];
    omfsReadClassID(file, element, 1, id);
    char name[32];
    omfsReadString(file, element, 26, name, sizeof name);
  }
}

void WalkValues(omfHdl_t file, CMObject object) {
  // Passing null asks for the first property, and passing the last one seen asks for the next. The
  // value and object loops step the same way.
  for (CMProperty p = CMGetNextObjectProperty(object, nullptr); p;
       p = CMGetNextObjectProperty(object, p)) {
    omfProperty_t prop = 0;
    // The omfs calls below take a property code, so a property without one cannot be asked for and
    // is passed over.
    if (!omfsFindPropertyCode(file, p, &prop)) continue;
    for (CMValue v = CMGetNextValue(object, p, nullptr); v; v = CMGetNextValue(object, p, v)) {
      CMType t = nullptr;
      CMGetValueInfo(v, nullptr, nullptr, nullptr, &t, nullptr);
      omfType_t type = 0;
      if (!t || !omfsFindTypeCode(file, t, &type)) continue;
      omfInt64 length = 0;
      OMLengthProp(file, object, prop, type, 0, &length);
      uint8_t bytes[16];
      // Five sizes with two byte orders make ten reads per value. The largest size, 16, equals the
      // buffer, so a correct read never needs more room.
      for (omfInt32 size : {1, 2, 4, 8, 16})
        for (omfInt32 kind : {OMSwab, OMNoSwab})
          OMReadProp(file, object, prop, 0, kind, type, size, bytes);
      // From here each reader is tried on the value whatever its type is, so most calls may meet
      // data they were not meant for. Their results are ignored because an error code is a fine
      // answer.
      omfInt32 count = 0;
      omfsGetArrayLength(file, object, prop, type, 4, &count);
      omfObject_t ref = nullptr;
      omfsReadObjRef(file, object, prop, &ref);
      omfsGetNthObjRefArray(file, object, prop, &ref, 1);
      omfObjIndexElement_t entry;
      omfsGetNthObjIndex(file, object, prop, &entry, 1);
      char text[16];
      omfsReadString(file, object, prop, text, sizeof text);
      omfUInt32 got = 0;
      omfsReadVarLenBytes(file, object, prop, 2, sizeof bytes, bytes, &got);
      omfsReadDataValue(file, object, prop, nullptr, bytes, 0, sizeof bytes, &got);
      omfPosition_t position = 0;
      omfsReadPosition(file, object, prop, &position);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The process ID keeps fuzzers running side by side from overwriting each other's file. Within
  // one process each input replaces the last.
  static const std::string path = "/tmp/toolkit-fuzz-" + std::to_string(getpid()) + ".omf";
  if (FILE* out = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, out);
    std::fclose(out);
  } else {
    return 0;
  }
  omfHdl_t file = nullptr;
  if (omfsOpenFile(path.c_str(), Session(), &file) == OM_ERR_NONE) {
    omfObject_t head = nullptr;
    omfsGetHeadObject(file, &head);
    for (omfProperty_t prop : {49, 43, 203, 45, 44, 46, 157, 156, 201}) WalkArray(file, head, prop);
    int objects = 0;
    // The walk stops after 256 objects, which bounds the time one input can take.
    for (CMObject o = CMGetNextObject(file->container, nullptr); o && objects < 256;
         o = CMGetNextObject(file->container, o), ++objects) {
      WalkValues(file, o);
      omfsIsTypeOf(file, o, "CPNT", nullptr);
    }
    omfsCloseFile(file);
  }
  std::remove(path.c_str());
  return 0;
}
