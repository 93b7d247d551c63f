#pragma once
// Starting the drag of a listed effect: the toolkit's effect drag objects
// (which the timeline's drop reads) made from the effects list's items.
#include <memory>
#include <string>

#include "app/toolkit/DragPlugin.h"
#include "effects/EffectCatalog.h"

class CMontaqDoc;

namespace effects {

// The data source of a drag of one listed effect of a bin (the bin's
// folder is binPath), offered under the effects-objects format: the file's
// path for modules and saved settings, the bin and the effect's name and
// its listed record for the host's effects. Throws CGenericException kStrNoDragRepresentation
// for an item that cannot be dragged.
std::unique_ptr<CCustomOleDataSource> MakeEffectDragSource(CMontaqDoc* document,
                                                           const EffectCatalog& catalog,
                                                           const std::string& binPath,
                                                           const EffectItem& item);

// The effect drag list behind a data object, or null (what a drop target
// reads).
inline CDragPluginObjectList* EffectDragListOf(const COleDataObject* data) {
  return PluginDragListOf(data);
}

}  // namespace effects
