/*
 * Hands an output service to the run-time module as a table of plain C functions. DVOutModuleHost
 * records the service, Storage gives its pointer out as an opaque value, and OutputReady and
 * SkipSync act only when that same pointer comes back to them.
 */
#include "dv/DVOutModule.h"

#include "dv/DVOutput.h"
#include "toolbox/ComponentRegistry.h"

namespace dv {

namespace {

DVOutputService* gService = nullptr;

void* Storage() { return gService; }

int32_t OutputReady(void* storage) {
  if (!storage || storage != gService || !DVFWIsLoaded()) return 0;
  DVFWRefList list{1, 0, {0}};
  return FillInDVFWDrvrRefNumList(&list) == kDVFWNoErr && list.count > 0 ? 1 : 0;
}

int32_t CodecOpen(void* instance) {
  if (!instance) return 0;
  const Component c =
      toolbox::ComponentRegistry::Instance().ComponentOf(static_cast<ComponentInstance>(instance));
  ComponentDescription cd{};
  if (!c || GetComponentInfo(c, &cd, nullptr, nullptr, nullptr) != noErr) return 0;
  const bool dv =
      cd.componentSubType == FOUR_CHAR("dvc ") || cd.componentSubType == FOUR_CHAR("dvcp") ||
      cd.componentSubType == FOUR_CHAR("dvl ") || cd.componentSubType == FOUR_CHAR("dvlp");
  return cd.componentType == kImageCodecComponentType &&
                 cd.componentManufacturer == kNoxsManufacturer && dv
             ? 1
             : 0;
}

void SkipSync(void* storage) {
  if (storage && storage == gService) gService->SkipSync();
}

const DVOutHostTable kTable = {kDVOutHostVersion, Storage, OutputReady, CodecOpen, SkipSync};

}  // namespace

// Table and service pointer are shared, so a later call redirects tables already handed out; after
// null, outputReady answers 0 and skipSync does nothing.
const DVOutHostTable* DVOutModuleHost(DVOutputService* service) {
  gService = service;
  return &kTable;
}

}  // namespace dv
