#include "effects/EffectDrag.h"

#include "app/CGenericException.h"
#include "app/InterfaceUtilities.h"

namespace effects {

CDragEffectObject::CDragEffectObject(EffectDragClass dragClass, std::string path, EffectItem record)
    : class_(dragClass), path_(std::move(path)), record_(std::move(record)) {}

bool CDragEffectObject::IsTransition() const {
  return class_.kind == EffectDragKind::TransitionPlugin ||
         class_.kind == EffectDragKind::CustomTransition ||
         class_.kind == EffectDragKind::HostTransition;
}

std::unique_ptr<CCustomOleDataSource> MakeEffectDragSource(CMontaqDoc* document,
                                                           const EffectCatalog& catalog,
                                                           const std::string& binPath,
                                                           const EffectItem& item) {
  auto dragClass = DragClassForCode(item.typeCode);
  if (!dragClass) throw CGenericException(21516, 0);
  // Host effects have no file: their record says which effect they are.
  std::string path;
  if (dragClass->kind != EffectDragKind::HostFilter && dragClass->kind != EffectDragKind::HostTransition)
    path = binPath + "/" + item.text + catalog.ExtensionForTypeCode(item.typeCode);
  auto list = std::make_unique<CDragPluginObjectList>(document);
  list->Add(new CDragEffectObject(*dragClass, std::move(path), item));
  if (gEffectsObjectsFormat == 0) RegisterSessionClipboardFormats();
  return std::make_unique<CCustomOleDataSource>(gEffectsObjectsFormat, std::move(list));
}

CDragPluginObjectList* EffectDragListOf(const COleDataObject* data) {
  return dynamic_cast<CDragPluginObjectList*>(
      CCustomOleDataSource::GetDragList(data, gEffectsObjectsFormat));
}

}  // namespace effects
