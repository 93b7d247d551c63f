/*
 * Turns files into alias records of the toolbox and back, and stores the records as sized bytes in
 * the project. A locator keeps its record as a plain byte vector and copies it into a temporary
 * handle for each toolbox call. Locate resolves the record, tries once more relative to the
 * project file, and opens the movie found; its errors go through FailIfError, while null means the
 * descriptor is of another kind.
 */
#include "model/NLLocator.h"

#include "foundation/Failure.h"
#include "model/ModelErrors.h"
#include "model/ModelServices.h"
#include "model/NLMediaDescriptor.h"
#include "model/NLMediaObject.h"
#include "model/ObjectArrays.h"
#include "model/PrivateProperties.h"
#include "storage/compat/OMCompat.h"
#include "toolbox/Alias.h"
#include "toolbox/Memory.h"

#include <cstring>

namespace {
// The record in a handle for the toolbox's alias calls; disposed with it.
struct AliasInHandle {
  explicit AliasInHandle(const std::vector<uint8_t>& bytes) {
    // The handle may be left null when memory runs out, so users test it before resolving.
    PtrToHand(bytes.data(), &handle, Size(bytes.size()));
  }
  ~AliasInHandle() { DisposeHandle(handle); }
  Handle handle = nullptr;
};
}  // namespace

std::unique_ptr<NLDigitalData> NLLocator::Locate(NLMediaDescriptor*) { return nullptr; }

std::unique_ptr<NLMacAliasLocator> NLMacAliasLocator::FromSpec(const FSSpec& spec) {
  AliasHandle alias = nullptr;
  if (NewAliasMinimal(&spec, &alias) != noErr || !alias) return nullptr;
  std::vector<uint8_t> bytes(size_t(GetHandleSize(alias)));
  // The bytes have to be out of the handle before it is disposed below.
  if (!bytes.empty()) std::memcpy(bytes.data(), *alias, bytes.size());
  DisposeHandle(alias);
  return std::make_unique<NLMacAliasLocator>(std::move(bytes));
}

OSErr NLMacAliasLocator::ResolveToSpec(FSSpec* spec) const {
  if (alias_.empty()) return paramErr;
  AliasInHandle alias(alias_);
  if (!alias.handle) return memFullErr;
  Boolean changed = false;
  // The toolbox may update the record, but only in the temporary handle: alias_ keeps its stored
  // bytes, and the changed flag is ignored.
  return ResolveAlias(nullptr, alias.handle, spec, &changed);
}

std::unique_ptr<NLDigitalData> NLMacAliasLocator::Locate(NLMediaDescriptor* descriptor) {
  if (!dynamic_cast<NLQuickTimeDescriptor*>(descriptor)) return nullptr;
  FSSpec spec{};
  OSErr error = ResolveToSpec(&spec);
  // An empty record has nothing to resolve a second time, so its paramErr stands.
  if (error != noErr && !alias_.empty()) {
    // Not where it was: look for it beside the project, as the record's
    // relative path says.
    NLModelDocument* document = GetCurrentDocument();
    FSSpec project{};
    if (document && PathToFSSpec(document->GetPathName(), &project) == noErr) {
      AliasInHandle alias(alias_);
      Boolean changed = false;
      error = alias.handle ? ResolveAlias(&project, alias.handle, &spec, &changed) : -108;
    }
  }
  // Sees the result of the last try made: a second success clears the first error, and without a
  // usable project path the first error remains.
  FailIfError(error);
  long openError = 0;
  std::unique_ptr<NLDigitalData> movie = MediaEngine().OpenMovieFile(FSSpecPath(spec), &openError);
  FailIfError(openError);
  return movie;
}

void NLMacAliasLocator::Read(NLHeader*, omfObject_t object) {
  // A size that is missing or larger than the record stored is damage.
  ModelCheck(ReadSizedBytes(object, kMallAHandSize, kMallAHand, &alias_), kErrObjectRead);
}

void NLMacAliasLocator::Write(omfObject_t file, omfObject_t* object) {
  if (!*object) *object = omfsCompatObjectNew(file, "MALL");
  // The size is written beside the bytes because ReadSizedBytes refuses a record without one.
  ModelCheck(*object &&
                 WritePrivateBytes(*object, kMallAHand, alias_.data(), int32_t(alias_.size())) &&
                 WritePrivateInt32(*object, kMallAHandSize, int32_t(alias_.size())),
             kErrObjectWrite);
}

void NLAliasList::Read(NLHeader* context, omfObject_t object) {
  ReadObjectArray(*this, context, object, kAlliAliases);
}

void NLAliasList::Write(omfObject_t file, omfObject_t* object) {
  if (!*object) *object = omfsCompatObjectNew(file, "ALLI");
  ModelCheck(*object != nullptr, kErrObjectWrite);
  WriteObjectArray(*this, file, *object, kAlliAliases,
                   [](const NLMacAliasLocator& locator) { return !locator.HasAlias(); });
}
