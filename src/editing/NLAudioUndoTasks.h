#pragma once
// Undo tasks of the audio controls: a track's level, a clip's level and pan,
// and the reset of all three at the current time.
#include <cstdint>

#include "editing/NLCompEditUndoTask.h"

class NLNInputFilter;
class NLSequencer;
class NLSourceClip;

// A task that sets one number of the audio controls and puts the old one
// back.
class NLAudioValueUndoTask : public NLCompEditUndoTask {
 public:
  NLAudioValueUndoTask(int32_t code, const NLEditLocation& location, short nameIndex,
                       int32_t newValue, int32_t oldValue)
      : NLCompEditUndoTask(code, location, nameIndex), newValue_(newValue), oldValue_(oldValue) {}
  void Do() override { Apply(newValue_); }
  bool Undo() override {
    Apply(oldValue_);
    return CTask::Undo();
  }

 protected:
  virtual void Apply(int32_t value) = 0;

 private:
  int32_t newValue_, oldValue_;
};

// The level of the location's track in the current document's composition.
class NLTrackAudioUndoTask : public NLAudioValueUndoTask {
 public:
  NLTrackAudioUndoTask(int32_t code, const NLEditLocation& location, int32_t newLevel,
                       int32_t oldLevel)
      : NLAudioValueUndoTask(code, location, 42, newLevel, oldLevel) {}

 protected:
  void Apply(int32_t level) override;
};

// The level of the location's clip (a source clip, or a speed-changed one).
class NLClipAudioUndoTask : public NLAudioValueUndoTask {
 public:
  NLClipAudioUndoTask(int32_t code, const NLEditLocation& location, int32_t newLevel,
                      int32_t oldLevel)
      : NLAudioValueUndoTask(code, location, 43, newLevel, oldLevel) {}

 protected:
  void Apply(int32_t level) override;
};

// The pan of the location's clip (0: centre).
class NLClipPanUndoTask : public NLAudioValueUndoTask {
 public:
  NLClipPanUndoTask(int32_t code, const NLEditLocation& location, int32_t newPan, int32_t oldPan)
      : NLAudioValueUndoTask(code, location, 44, newPan, oldPan) {}

 protected:
  void Apply(int32_t pan) override;
};

// The controls page's reset of the current track: track level and the
// level of the clip at the current time back to unity, its pan to centre.
// What it restores is read from the current editor's sequencer and
// composition when it is made.
class NLAudioControlsUndoTask : public CTask {
 public:
  explicit NLAudioControlsUndoTask(int32_t code);
  void Do() override;
  bool Undo() override;
  bool Redo() override;

  int32_t GetTrack() const { return track_; }
  NLSourceClip* GetClip() const { return clip_; }

 private:
  void Locate();
  void Apply(int32_t trackLevel, int32_t clipLevel, int32_t pan);

  NLNInputFilter* composition_ = nullptr;
  NLSequencer* sequencer_ = nullptr;
  int32_t track_ = 0;
  NLSourceClip* clip_ = nullptr;
  int32_t oldTrackLevel_ = 0;
  int32_t oldClipLevel_ = 0;
  int32_t oldPan_ = 0;
};
