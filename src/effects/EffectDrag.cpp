/*
 * Turns a listed effect into a drag data source: the type code picks the drag kind, and the
 * plug-in object goes into the list behind the source.
 */
#include "effects/EffectDrag.h"

#include "app/base/CGenericException.h"
#include "app/CMontaqDoc.h"

namespace effects {

std::unique_ptr<CCustomOleDataSource> MakeEffectDragSource(CMontaqDoc* document,
                                                           const EffectCatalog& catalog,
                                                           const std::string& binPath,
                                                           const EffectItem& item) {
  auto dragClass = DragClassForCode(item.typeCode);
  if (!dragClass) throw CGenericException(kStrNoDragRepresentation, 0);
  const bool host = dragClass->kind == EffectDragKind::HostFilter ||
                    dragClass->kind == EffectDragKind::HostTransition;
  // Host effects have no file: the path ends with their listed name.
  const std::string path = binPath + "/" + item.text + catalog.ExtensionForTypeCode(item.typeCode);
  auto list = std::make_unique<CDragPluginObjectList>(document);
  auto object = std::make_unique<CDragPlugin>(dragClass->kind);
  object->SetPlugin(document, path, dragClass->audio);
  // A host effect's path names no file, so the record carries its name and type from the list.
  if (host) object->SetPluginRecord(SPluginRecord{item.text, item.code, item.value, 0});
  // Ownership passes to the list here, so the object must be fully set up before.
  list->Add(object.release());
  return MakePluginDragSource(std::move(list));
}

}  // namespace effects
