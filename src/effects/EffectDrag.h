#pragma once
// The payload of an effect dragged out of the effects window: the drag
// list the timeline reads under the effects-objects format. Each object
// tells the drop what it is through the toolkit's drag object (video or
// sound, filter row or transition), and carries the module or settings
// file and, for the host's effects, the listed record.
#include <memory>
#include <string>

#include "app/toolkit/DragTask.h"
#include "effects/EffectCatalog.h"

namespace effects {

class CDragEffectObject : public CDragObject {
 public:
  CDragEffectObject(EffectDragClass dragClass, std::string path, EffectItem record);
  EffectDragKind Kind() const { return class_.kind; }
  const std::string& GetPluginPath() const { return path_; }
  // The listed record (name, codes, type code).
  const EffectItem& GetPluginRecord() const { return record_; }

  bool HasVideo() const override { return !class_.audio; }
  bool HasAudio() const override { return class_.audio; }
  // Every effect, transitions too, goes on a track's effect rows.
  bool IsFilterTrackItem() const override { return true; }
  bool IsTransition() const override;

 private:
  EffectDragClass class_;
  std::string path_;
  EffectItem record_;
};

// A drag list of effects from the effects window.
class CDragPluginObjectList : public CDragObjectList {
 public:
  using CDragObjectList::CDragObjectList;
};

// The data source of a drag of one listed effect of a bin (the bin's
// folder is binPath), offered under the effects-objects format. Throws
// CGenericException 21516 for an item that cannot be dragged.
std::unique_ptr<CCustomOleDataSource> MakeEffectDragSource(CMontaqDoc* document,
                                                           const EffectCatalog& catalog,
                                                           const std::string& binPath,
                                                           const EffectItem& item);

// The effect drag list behind a data object, or null (what a drop target
// reads).
CDragPluginObjectList* EffectDragListOf(const COleDataObject* data);

}  // namespace effects
