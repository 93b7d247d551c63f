#pragma once
// What a drag of clips out of the project window carries: one drag object
// per clip (its length in the composition's rate, whether it has picture
// and sound) for the windows that drop on tracks, and the clips themselves
// with the bin and the view they come from, for the project window's own
// views. Both travel as pointer-sized values of the drag's data source.
#include <memory>
#include <vector>

#include "app/toolkit/DragTask.h"
#include "foundation/TimeValue.h"

class NLComponent;

class CDragMediaObject : public CDragObject {
 public:
  // `compositionRate`: the rate of the composition the clip is dropped in
  // (its length is converted to it, rounded to the nearest frame).
  CDragMediaObject(NLComponent* item, const EditRate& compositionRate);
  bool HasVideo() const override { return hasVideo_; }
  bool HasAudio() const override { return hasAudio_; }
  bool IsTrackItem() const override { return true; }
  NLComponent* GetMediaObject() const override { return item_; }
  NLComponent* Item() const { return item_; }

 private:
  NLComponent* item_;
  bool hasVideo_ = false;
  bool hasAudio_ = false;
};

class CDragMediaObjectList : public CDragObjectList {
 public:
  using CDragObjectList::CDragObjectList;
  // Shift drops as an overwrite (1), otherwise an insert (2); Caps Lock
  // down sets the caps flag.
  long ChooseDropMode() override;
  int EditMode() const { return editMode_; }
  int CapsFlag() const { return capsFlag_; }
  int maxAudioTracks = 2;

 private:
  int editMode_ = 2;
  int capsFlag_ = 0;
};

// The clips themselves, for drops inside the project window.
class ProjectClipsPayload : public CConvertedDragList {
 public:
  std::vector<NLComponent*> items;
  int fromBin = 0;
  const void* fromView = nullptr;  // the view the drag started in
};

// A data source of the media-objects format over the clips.
std::unique_ptr<CCustomOleDataSource> NewClipsDataSource(const std::vector<NLComponent*>& items,
                                                         int fromBin, const void* fromView,
                                                         const EditRate& compositionRate);
// The clips a data object carries, or null.
const ProjectClipsPayload* ClipsOfDataObject(const COleDataObject* data);
