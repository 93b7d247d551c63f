#pragma once
// The effects' way into the composition editor: the model calls these when
// a parameter, a key frame or a control of an effect changes, and each goes
// to the current document's editor so that it is undoable. Without an
// editor the model's own behaviour (the value set at once) applies.
#include "model/ModelServices.h"

class NLCompositionEditor;

class NLEffectEditorAdapter : public NLEffectEditor {
 public:
  // flag and index are not needed: the list names the parameter.
  bool SetParameterValue(NLFilter& effect, NLKeyFrameList& list, const void* value, int32_t time,
                         int flag, int32_t index) override;
  void BeginUndoGroup(int nameIndex) override;
  // A failed group is undone and dropped.
  void EndUndoGroup(bool failed) override;
  // Kind 1: value points to a 16-bit interpolation method for every key
  // frame of the list; kind 2: value is the parameter's value at the time.
  void EditKeyFrame(int kind, NLFilter& effect, NLKeyFrameList& list, int32_t time,
                    const void* value) override;
  // a is the interpolation method for the lists of the control; b is not
  // used.
  void ControlEvent(NLFilter& effect, int16_t controlID, int32_t a, int32_t b) override;
  NLFilter* GetSelectedFilter() override;

 private:
  static NLCompositionEditor* Editor();
};

// The model's view of the current document's sequencer: its current time,
// whether that time lies in a component, and its change broadcast.
class NLSequencerServicesAdapter : public NLSequencerServices {
 public:
  bool HasSequencer() override;
  int32_t GetCurrentTime() override;
  bool IsCurrentTimeInComponent(NLComponent& component) override;
  void Broadcast(long notice) override;
};
