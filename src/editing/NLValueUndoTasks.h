#pragma once
// Undo tasks that keep an old and a new value of one property of a
// component (its name or comments, markers, link id, play rate, a
// transition's length and cut point, a movie-layer effect's settings) and
// put one or the other back. Each announces what it changed through the
// current composition editor after every run.
#include <cstdint>
#include <vector>

#include "editing/EditorNotices.h"
#include "editing/NLCompEditUndoTask.h"
#include "model/NLLinkRegistry.h"
#include "model/QTEffect.h"

class NLAttributeFilter;
class NLComponent;
class NLEffectSettingsDialog;
class NLFilter;
class NLSequence;
class NLTransition;

// The shortest a speed change may leave a clip: it must outlast the
// transitions that overlap it.
constexpr long kErrPlayRateTooShort = 3518;

// Sends a notice with the location through the current editor; nothing
// when there is none.
void NotifyCurrentEditor(long notice, NLEditLocation location);
// A location naming only the object.
NLEditLocation ObjectLocation(NLOMFObject* object);

// A component's name (kNoticeName) or its comments (any other code); either
// text holds up to 255 characters.
class NLCompStringUndoTask : public NLCompEditUndoTask {
 public:
  NLCompStringUndoTask(int32_t code, const NLEditLocation& location, const char* text);
  void Do() override;
  bool Undo() override;

  const char* GetOldText() const { return oldText_; }
  const char* GetNewText() const { return newText_; }

 private:
  void Apply(const char* text);

  char oldText_[256] = {};
  char newText_[256] = {};
};

// Adds (kNoticeMarkerAdded) or removes (kNoticeMarkerRemoved) the marker at
// the location's time. A run
// that found nothing to change (the marker was already there, or was not)
// leaves the markers alone when it is undone and redone as well.
class NLMarkerUndoTask : public NLCompEditUndoTask {
 public:
  NLMarkerUndoTask(int32_t code, const NLEditLocation& location);
  void Do() override;
  bool Undo() override;
  bool Redo() override;

 private:
  void Apply(bool add);

  bool changed_ = true;
};

// Moves a component to another link id; the all-zero id takes it out of
// the links.
class NLChangeLinkTask : public NLCompEditUndoTask {
 public:
  NLChangeLinkTask(int32_t code, const NLEditLocation& location, uint32_t idFirst,
                   uint32_t idSecond);
  void Do() override;
  bool Undo() override;

 private:
  void Apply(const LinkID& id);

  LinkID oldID_;
  LinkID newID_;
};

// A transition's length and cut point, as one step.
class NLTransUndoTask : public NLCompEditUndoTask {
 public:
  NLTransUndoTask(int32_t code, const NLEditLocation& location, int32_t newLength,
                  int32_t newCutPoint);
  void Do() override;
  bool Undo() override;

 private:
  void Apply(int32_t length, int32_t cutPoint);

  NLTransition* transition_;
  NLSequence* row_;  // the transition's row, or null
  int32_t oldLength_, oldCutPoint_;
  int32_t newLength_, newCutPoint_;
};

// A clip's play rate and freeze flag (the speed filter's frozen bit). The
// length follows the rate: trunc(length * |old rate| / |new rate| + 0.5).
// The first run refuses a rate of 0 (paramErr), a length shorter than the
// transitions on the clip leave room for (kErrPlayRateTooShort), and a rate
// at which a transition beside the clip that fitted its media no longer
// does (kErrTransitionTooShort, as the transition's own settings refuse it);
// each leaves the filter as it was. The location's object becomes the
// filter's row when it has one.
class NLPlayRateUndoTask : public NLCompEditUndoTask {
 public:
  NLPlayRateUndoTask(int32_t code, const NLEditLocation& location, float newRate, bool newFlag);
  void Do() override;
  bool Undo() override;
  bool Redo() override;

  NLAttributeFilter* GetFilter() const { return filter_; }

 private:
  void Apply(float rate, bool flag, bool rescale);

  NLAttributeFilter* filter_;
  NLSequence* row_;  // the filter's row, or null
  float oldRate_, newRate_;
  bool oldFlag_, newFlag_;
  int32_t oldLength_;
  int32_t effectiveLength_;
  bool firstDo_ = true;
  // What rescaling cannot bring back exactly: the filter's own start and
  // its input's length before the first run.
  int32_t oldStoredStart_ = 0;
  int32_t oldInputLength_ = 0;
  // The transitions beside the clip that fitted it before the first run.
  std::vector<NLTransition*> fitting_;
};

// The settings of a movie-layer effect (a filter or a transition). The first
// run shows the effect's settings dialog; a cancelled dialog fails with 1
// (nothing shown) unless keep is set. Undo puts the settings from before the
// dialog back, Redo those after it.
class NLQTFilterSettingsUndoTask : public NLCompEditUndoTask {
 public:
  NLQTFilterSettingsUndoTask(int32_t code, const NLEditLocation& location, bool keep,
                             NLEffectSettingsDialog* dialog);
  ~NLQTFilterSettingsUndoTask() override;
  void Do() override;
  bool Undo() override;
  bool Redo() override;

 private:
  QTEffect* Effect() const;
  void RefreshIfCurrent();

  NLFilter* effect_;
  bool keep_;
  NLEffectSettingsDialog* dialog_;
  QTAtomContainer before_ = nullptr;
  QTAtomContainer after_ = nullptr;
};
