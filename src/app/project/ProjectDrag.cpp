/*
 * Packs dragged clips into one data source and reads them back on a drop. NewClipsDataSource
 * stores each clip twice, as a drag object and in a payload that also names the origin;
 * ClipsOfDataObject returns only the payload.
 */
#include "app/project/ProjectDrag.h"

#include "app/base/InterfaceUtilities.h"
#include "model/NLComponent.h"
#include "model/NLMediaObject.h"
#include "ui/InputState.h"


// The item must not be null, as its length is read at once. If either rate is not positive, the
// length stays in the item's own rate.
CDragMediaObject::CDragMediaObject(NLComponent* item, const EditRate& compositionRate)
    : item_(item) {
  TimeValue length = item->GetLength();
  if (compositionRate.numerator > 0 && compositionRate.denominator > 0 &&
      length.rate.numerator > 0 && length.rate.denominator > 0)
    ConvertTimeRate(&length, &compositionRate);
  length_ = length.count;
  if (auto* media = dynamic_cast<NLMediaObject*>(item)) {
    hasVideo_ = media->CountTracksOfType(1) > 0;
    hasAudio_ = media->CountTracksOfType(2) > 0;
  }
}

long CDragMediaObjectList::ChooseDropMode() {
  editMode_ = (GetKeyState(VK_SHIFT) & 0x8000) ? 1 : 2;
  // The high bit means the key is held down, so a latched Caps Lock alone does not set the flag.
  capsFlag_ = (GetKeyState(VK_CAPITAL) & 0x8000) ? 1 : 0;
  return 1;
}

std::unique_ptr<CCustomOleDataSource> NewClipsDataSource(const std::vector<NLComponent*>& items,
                                                         int fromBin, const void* fromView,
                                                         const EditRate& compositionRate) {
  auto list = std::make_unique<CDragMediaObjectList>();
  for (NLComponent* item : items) list->Add(new CDragMediaObject(item, compositionRate));
  auto payload = std::make_unique<ProjectClipsPayload>();
  payload->items = items;
  payload->fromBin = fromBin;
  payload->fromView = fromView;
  return std::make_unique<CCustomOleDataSource>(CLIPFORMAT(gMediaObjectsFormat), std::move(list),
                                                std::move(payload));
}

const ProjectClipsPayload* ClipsOfDataObject(const COleDataObject* data) {
  if (!data || !gMediaObjectsFormat || !data->IsDataAvailable(gMediaObjectsFormat)) return nullptr;
  // The cast gives null when the converted list is of another kind.
  return dynamic_cast<const ProjectClipsPayload*>(CCustomOleDataSource::GetConvertedList(data));
}
