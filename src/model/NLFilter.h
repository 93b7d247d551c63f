#pragma once
// Effects: a track group whose tracks are the effect's inputs, whose
// parameters are key-frame lists (the "Master" list first, marking the times
// at which every parameter has a key frame) and which is computed by an
// effect plug-in found by its component name. Edits of parameter values go
// through the composition editor so that they are undoable; the effect only
// finds the right list and tells the plug-in, the controls window and the
// effect monitor.
#include <memory>
#include <string>
#include <vector>

#include "model/NLParameter.h"
#include "model/NLTrackGroup.h"
#include "plugin_abi/MQEffectPlugin.h"

class NLFilterPages;
struct ComponentRecord;

// Update flags of UpdatePlugin, handled in this order.
enum : uint32_t {
  kUpdateSetup = 1,   // kMQSetup
  kUpdatePages = 2,   // the controls pages
  kUpdateDefine = 4,  // kMQDefinePages
  kUpdateShow = 8,    // the controls window shows the pages
};

class NLFilter : public NLTrackGroup {
 public:
  static constexpr int kUndoKeyFrames = 22;

  NLFilter();
  explicit NLFilter(NLOMFObject* owner);
  // An effect computed by the plug-in of that name: a parameter list with
  // its "Master" list. Subclasses run the set-up with their flags.
  NLFilter(NLOMFObject* owner, const std::string& pluginName);
  NLFilter(const NLFilter& other);
  ~NLFilter() override;
  NLOMFObject* Clone() const override { return new NLFilter(*this); }

  void Read(NLHeader* context, omfObject_t object) override;
  void Write(omfObject_t file, omfObject_t* object) override;
  // Code 5: the nearest filter is this one.
  bool Query(long code, NLOMFObject* requester, void* result) override;
  void DispatchAtTime(int16_t selector, int16_t* kind, intptr_t* out, TimeValue* time,
                      TimeValue* duration, NLRequest* record) override;
  // From the plug-in's subtype: 1 for video kinds, 2 for sound kinds; the
  // stored type otherwise.
  uint16_t GetType() const override;
  // Record 1 is filled from the document on first use.
  void GetAttributeRecord(int kind, void* dest) override;

  const std::string& GetPlugInName() const { return plugInName_; }
  void SetPlugInName(const std::string& name) { plugInName_ = name.substr(0, 255); }
  const std::string& GetDisplayName() const { return displayName_; }
  void SetDisplayName(const std::string& name) { displayName_ = name.substr(0, 255); }
  // The media kind the effect handles (1 video, 2 audio); 0 until bound.
  virtual bool HasMediaKind(int kind) const { return kind == mediaKind_; }
  void SetMediaKind(int kind) { mediaKind_ = kind; }
  // The effect type the sequence classifies with.
  virtual int32_t GetFilterType() const { return 0; }
  NLComplexParamList* GetParameters() const { return params_.get(); }
  // The table the plug-in is called with: empty until the host's callbacks
  // are installed.
  const MQHostTable& GetHostTable() const;
  MQComponentInstance GetPluginInstance() const { return instance_; }
  bool IsActive() const { return active_; }
  bool IsTransient() const { return transient_; }
  void SetTransientFlag() { transient_ = true; }
  void ClearTransientFlag() { transient_ = false; }
  void SetActiveFlag(bool active) { active_ = active; }

  // ---- the plug-in ----
  // Set-up after creation and after reading.
  void SetUp(uint32_t flags);
  virtual void InstallHostCallbacks();
  // Finds the component by exact name and opens it; kErrPluginOpen when none.
  virtual void OpenPlugin();
  virtual void ClosePlugin();
  virtual void UpdatePlugin(uint32_t flags);
  virtual bool ImplementsSelector(int32_t selector);
  // The plug-in's can-do answer (a count for kMQCapVideoInputs and kMQCapSoundInputs); 0 for no.
  int32_t CapabilityAnswer(int32_t selector);
  virtual bool CanHandle(int32_t kind);
  // 0 becomes the instance's error; negative results (but "not
  // implemented") are thrown.
  virtual void CheckPluginResult(int32_t result);
  // A change (an EffectChange, model/EffectChanges.h) told to the plug-in
  // and rendered at the quality in `flags` unless renders are held.
  virtual void NotifyChange(int16_t code, int32_t value, int16_t flags);
  virtual void SendSelector10001();
  virtual void SendSelector10005();
  // A plug-in's sound answer to a segment request, made a movie segment.
  void ReplaceSoundWithMovie(int16_t* code, intptr_t* value, const TimeValue& time);
  virtual void SendSelector10006(int32_t a, int32_t b);
  virtual void SendParameterChanged(int16_t code, int32_t value);
  virtual void RenderPreview(int16_t code, int32_t value, int16_t flags);
  void RenderPreviewForView(int16_t code, int32_t value, int16_t flags);
  // event: the plug-in's event record, or null.
  virtual void RunSettingsDialog(const MQEventRecord* event);
  void ApplyPresetChoice();

  // ---- parameters ----
  virtual bool DefineParameter(const std::string& name, int16_t type, int16_t controlID,
                               const void* value, const int32_t* size);
  virtual void SetParameterDefault(const std::string& name, const void* value);
  virtual std::unique_ptr<NLParameter> NewParameterValueAt(const std::string& name, int32_t time);
  virtual bool GetParameterValue(const std::string& name, int32_t time, void* out);
  // render: when not 0 the preview is rendered with it as flags.
  virtual bool SetParameterValue(const std::string& name, const void* value, int32_t time,
                                 int16_t render);
  virtual bool RecordParameterValue(const std::string& name, const void* value, int32_t time);
  virtual void SetParameterAtCurrentTime(int16_t controlID, const void* value, int16_t notify);
  virtual void AddKeyFramesAtCurrentTime();
  virtual void AddKeyFrameForControl(int16_t controlID, int32_t time);
  virtual void AddKeyFrameForWidget(int32_t time, int16_t widgetID);
  virtual void AddKeyFrameForName(const std::string& name, int32_t time);
  virtual void AddKeyFrameForControlID(int32_t time, int16_t controlID);
  virtual void SetMethodForAllParameters(int16_t method);
  virtual bool EnsureMasterList();
  virtual void AddMasterKeyFrame(int32_t time);
  virtual void EditKeyFrame(const std::string& name, int kind, const void* value);
  virtual void ControlEvent(int16_t controlID, int event, int32_t a, int32_t b);
  // Kind 1: the first key frame's method (16-bit); kind 2: the value size.
  virtual bool GetParameterInfo(const std::string& name, int kind, void* out);
  // all: every list (the name of the one that answered comes back in name).
  virtual int32_t FindKeyFrameTime(std::string* name, int32_t time, uint32_t flags, bool all);
  NLKeyFrameList* FindListByName(const std::string& name) const;
  NLKeyFrameList* FindListByControl(int16_t controlID) const;
  virtual int16_t GetParameterControlID(const std::string& name) const;
  // The window of the parameter's control on its page; null when the effect
  // has no pages or no such parameter.
  virtual void* GetParameterControl(const std::string& name) const;
  // The value of every parameter list at the effect-local time, in the
  // lists' order; empty without parameters.
  virtual std::vector<std::unique_ptr<NLParameter>> EvaluateParametersAt(int32_t time) const;
  virtual int16_t GetParameterType(const std::string& name) const;
  virtual int16_t GetParameterWidgetID(const std::string& name) const;
  virtual void SetParameterWidgetID(const std::string& name, int16_t id);
  virtual int16_t GetWidgetIDOfControl(int16_t controlID) const;
  virtual bool GetParameterName(int16_t controlID, std::string* name) const;

  // ---- time ----
  virtual int32_t GetCurrentLocalTime();
  virtual int32_t GetLocalTime();
  TimeValue MakeTimeValue(int32_t count) const { return TimeValue{count, GetEditRate()}; }
  // In fields when the output frame record asks for fields.
  virtual TimeValue MakeFieldTimeValue(int32_t count, int16_t field);
  virtual TimeValue GetLocalTimeValue(int16_t field) {
    return MakeFieldTimeValue(GetLocalTime(), field);
  }
  virtual void InitFrameRecord();

  // ---- controls pages ----
  virtual void BuildControlPages();
  int16_t GetPageCount() const { return pageCount_; }
  // The controls pages made for the effect; null when none are made.
  NLFilterPages* GetPages() const { return pages_.get(); }
  int16_t GetCurrentPage() const { return currentPage_; }
  virtual int16_t GetPageOfControl(int16_t controlID) const;
  virtual int16_t MakeControlID(int16_t control) const;
  virtual void SetCurrentPage(int16_t page);
  virtual void RefreshPageControls();
  virtual void RefreshControlsAtCurrentTime();
  void UpdateControls();
  virtual void SyncWithCurrentTime();
  virtual void ReleaseControls();

 protected:
  // Writes the filter part (and the group below it) into an object made by
  // the subclass.
  void WriteFilterPart(omfObject_t file, omfObject_t* object);
  // Master key frame at the time unless the master list is not animated.
  void AddMasterUnlessConstant(int32_t time);
  bool IsCurrentTimeInside();
  int32_t CallPlugin(int16_t selector, std::initializer_list<intptr_t> extra);

  std::unique_ptr<NLComplexParamList> params_;
  std::string plugInName_;
  std::string displayName_;
  ComponentRecord* component_ = nullptr;
  MQComponentInstance instance_ = nullptr;
  std::unique_ptr<NLFilterPages> pages_;
  int16_t currentPage_ = 0;
  int16_t pageCount_ = 0;
  bool active_ = false;
  bool transient_ = false;
  // Made when the host's callbacks are installed: most filters of a project
  // (every sequence is one) never call a plug-in, and the table is large.
  std::unique_ptr<MQHostTable> hostTable_;

 private:
  int mediaKind_ = 0;
};

class NLOneInputFilter : public NLFilter {
 public:
  using NLFilter::NLFilter;
  NLOneInputFilter(NLOMFObject* owner, const std::string& pluginName, uint32_t flags);
  NLOMFObject* Clone() const override { return new NLOneInputFilter(*this); }
  void Write(omfObject_t file, omfObject_t* object) override;
  // The stored length, not the inputs'.
  TimeValue GetLength() const override { return NLComponent::GetLength(); }
};

// The empty effect filling gaps on effect rows: requests fall through to
// its input, the row below.
class NLFillerFilter : public NLFilter {
 public:
  using NLFilter::NLFilter;
  NLFillerFilter(NLOMFObject* owner, const char* name, int32_t length);
  NLOMFObject* Clone() const override { return new NLFillerFilter(*this); }
  void Write(omfObject_t file, omfObject_t* object) override;
  void DispatchAtTime(int16_t selector, int16_t* kind, intptr_t* out, TimeValue* time,
                      TimeValue* duration, NLRequest* record) override;
  // The stored length, not the inputs'.
  TimeValue GetLength() const override { return NLComponent::GetLength(); }
};
