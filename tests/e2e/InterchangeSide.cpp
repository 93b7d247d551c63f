// The saved project read by the exported interchange library, loaded by
// path and used by name only, as a program outside this one would: every
// object of the file walked, counted by its class.
#include <dlfcn.h>

#include <map>
#include <string>

#include "EndToEndSupport.h"
#include "storage/toolkit/OMTypes.h"
#include "support/TestPaths.h"

namespace e2e {

std::map<std::string, int> InterchangeObjectClasses(const std::string& path, std::string* failure) {
  std::map<std::string, int> classes;
  // Kept mapped after dlclose: the library keeps container memory for later
  // sessions in its own statics.
  void* lib =
      dlopen(testsupport::InBuild(MQ_OMF_LIBRARY).c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (lib == nullptr) {
    *failure = dlerror();
    return classes;
  }
  auto get = [lib](const char* name) { return dlsym(lib, name); };
  auto begin = reinterpret_cast<omfErr_t (*)(const omfProductIdentification_t*, omfSessionHdl_t*)>(
      get("omfsBeginSession"));
  auto open = reinterpret_cast<omfErr_t (*)(const char*, omfSessionHdl_t, omfHdl_t*)>(
      get("omfsOpenFile"));
  auto close = reinterpret_cast<omfErr_t (*)(omfHdl_t)>(get("omfsCloseFile"));
  auto end = reinterpret_cast<omfErr_t (*)(omfSessionHdl_t)>(get("omfsEndSession"));
  auto iterAlloc = reinterpret_cast<omfErr_t (*)(omfHdl_t, omfIterHdl_t*)>(get("omfiIteratorAlloc"));
  auto iterDispose = reinterpret_cast<omfErr_t (*)(omfHdl_t, omfIterHdl_t)>(get("omfiIteratorDispose"));
  auto nextObject = reinterpret_cast<omfErr_t (*)(omfIterHdl_t, omfObject_t*)>(get("omfiGetNextObject"));
  auto readTag = reinterpret_cast<omfErr_t (*)(omfHdl_t, omfObject_t, omfProperty_t, char*)>(
      get("omfsReadObjectTag"));
  if (!begin || !open || !close || !end || !iterAlloc || !iterDispose || !nextObject || !readTag) {
    *failure = "a call is missing from the library";
    dlclose(lib);
    return classes;
  }
  omfSessionHdl_t session = nullptr;
  omfHdl_t file = nullptr;
  if (begin(nullptr, &session) != OM_ERR_NONE) {
    *failure = "no session";
  } else if (omfErr_t err = open(path.c_str(), session, &file); err != OM_ERR_NONE) {
    *failure = "the file does not open: " + std::to_string(int(err));
  } else {
    omfIterHdl_t iter = nullptr;
    if (iterAlloc(file, &iter) == OM_ERR_NONE) {
      for (omfObject_t object = nullptr; nextObject(iter, &object) == OM_ERR_NONE;) {
        char tag[5] = {};
        if (readTag(file, object, 1, tag) == OM_ERR_NONE) ++classes[tag];
      }
      iterDispose(file, iter);
    }
    close(file);
  }
  if (session) end(session);
  dlclose(lib);
  return classes;
}

}  // namespace e2e
