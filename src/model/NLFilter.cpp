/*
 * Runs an effect of the model whose work is done by a plug-in component, looked up by its stored
 * name. Once the name is known, SetUp fills the host table, opens the component and sends it the
 * requested updates; later messages go out through CallPlugin, and CheckPluginResult turns
 * failures into raised errors. Parameter values live as key-frame lists in params_, where position
 * 1 is kept for the master list and loops start at 2; edits go through EffectEditor() and values
 * are computed by Tweener(). DispatchAtTime serves requests: it notes the time, has the plug-in
 * render, and reads the answer from an attribute. Control pages are built when first needed and
 * show the values at the current time.
 */
#include "model/NLFilter.h"

#include "model/NLClip.h"

#include <cstring>
#include <vector>

#include "model/EffectChanges.h"
#include "model/ModelErrors.h"
#include "model/ModelServices.h"
#include "model/NLClip.h"
#include "model/PrivateProperties.h"
#include "storage/compat/OMCompat.h"
#include "toolbox/ComponentRegistry.h"

namespace {

constexpr OSType kPluginMaker = FOUR_CHAR("MNTQ");

// Opens and closes a compound undo step around a piece of work; a failure
// inside closes it as failed.
class UndoGroup {
 public:
  explicit UndoGroup(int nameIndex) { EffectEditor().BeginUndoGroup(nameIndex); }
  ~UndoGroup() {
    // open_ is still set here only when the scope was left before Close, for instance by an
    // exception, so no group stays open.
    if (open_) EffectEditor().EndUndoGroup(true);
  }
  void Close(bool failed) {
    // Cleared before the call, so that the destructor cannot end the same group a second time.
    open_ = false;
    EffectEditor().EndUndoGroup(failed);
  }

 private:
  bool open_ = true;
};

// Negative results are failures, except kMQBadSelector: a plug-in that does not know a message has
// not failed. Zero and positive results pass.
bool Failed(int32_t result) { return result < 0 && result != kMQBadSelector; }

}  // namespace

// ---- construction ----

NLFilter::NLFilter() { SetRequestTime(-1); }

NLFilter::NLFilter(NLOMFObject* owner) {
  SetOwner(owner);
  // -1 means that no request is being served; GetLocalTime then goes by the sequencer's current
  // time.
  SetRequestTime(-1);
}

// Prepares the parameters and the name but does not open the plug-in; SetUp has to follow, as in
// the NLOneInputFilter constructor. With an empty name params_ stays null, which is why the
// parameter methods test it.
NLFilter::NLFilter(NLOMFObject* owner, const std::string& pluginName) : NLFilter(owner) {
  if (pluginName.empty()) return;
  params_ = std::make_unique<NLComplexParamList>();
  params_->SetOwner(this);
  // Added before any parameter, so that the master list gets position 1, which the parameter loops
  // skip.
  EnsureMasterList();
  SetPlugInName(pluginName);
}

// The instance, the host table and the pages are not taken over from the source. SetUp gives a
// bound copy its own instance and table, and its pages wait for a later update.
NLFilter::NLFilter(const NLFilter& other)
    : NLTrackGroup(other),
      plugInName_(other.plugInName_),
      displayName_(other.displayName_),
      mediaKind_(other.mediaKind_) {
  SetRequestTime(-1);
  if (other.params_) {
    params_ = std::make_unique<NLComplexParamList>();
    params_->SetOwner(this);
    params_->CopyFrom(*other.params_);
  }
  // Only an effect that was bound to its plug-in binds its copy; the
  // movie layer's effects have no plug-in and bind their own way.
  if (!plugInName_.empty() && other.instance_) SetUp(kUpdateSetup);
}

NLFilter::~NLFilter() {
  // The controls are brought up to date while the pages still exist, and the pages go before the
  // plug-in is closed.
  if (pages_) {
    Controls().UpdateForSelection();
    pages_.reset();
  }
  try {
    ClosePlugin();
  } catch (...) {
    // A plug-in failing its release notice must not stop the effect going.
  }
}

// The order matters: the frame record and the host table must be ready before the first message,
// and UpdatePlugin needs the open instance to learn which messages it takes. OpenPlugin raises an
// error when no component has the name, and then nothing is sent.
void NLFilter::SetUp(uint32_t flags) {
  InitFrameRecord();
  InstallHostCallbacks();
  OpenPlugin();
  UpdatePlugin(flags);
}

// For kQueryEnclosingFilter, result must point to an NLFilter pointer, which receives this effect.
// Other codes are left to the track group.
bool NLFilter::Query(long code, NLOMFObject* requester, void* result) {
  if (code == kQueryEnclosingFilter) {
    *static_cast<NLFilter**>(result) = this;
    return true;
  }
  return NLTrackGroup::Query(code, requester, result);
}

// The subtype of the bound component decides: 1 for the first three subtypes, 2 for the next
// three. An effect without a component, or with another subtype, has the type of its track group.
uint16_t NLFilter::GetType() const {
  ComponentDescription description;
  std::string name;
  if (component_ &&
      toolbox::ComponentRegistry::Instance().GetInfo(component_, &description, &name) == noErr) {
    switch (description.componentSubType) {
      case kMQPluginTransition:
      case kMQPluginOneInput:
      case kMQPluginManyInputs:
        return 1;
      case kMQPluginSoundTransition:
      case kMQPluginOneSoundInput:
      case FOUR_CHAR("NINS"):
        return 2;
      default:
        break;
    }
  }
  return NLTrackGroup::GetType();
}

void NLFilter::GetAttributeRecord(int kind, void* dest) {
  if (kind == 1) {
    uint8_t record[kAttributeRecordSize];
    // Called on the base class by name, since a plain call would come back into this override.
    // Four zero bytes at the start mean that the record was not filled yet, so it is filled from
    // the document before it is handed out.
    NLTrackGroup::GetAttributeRecord(1, record);
    uint32_t first = 0;
    std::memcpy(&first, record, 4);
    if (first == 0) InitFrameRecord();
  }
  NLTrackGroup::GetAttributeRecord(kind, dest);
}

// ---- the plug-in ----

const MQHostTable& NLFilter::GetHostTable() const {
  // Stands in until the effect has its own table, so that the returned reference is valid even
  // before SetUp.
  static const MQHostTable kNone = {};
  return hostTable_ ? *hostTable_ : kNone;
}

void NLFilter::InstallHostCallbacks() {
  // The table keeps its place: a plug-in may hold on to it.
  if (!hostTable_) hostTable_ = std::make_unique<MQHostTable>();
  *hostTable_ = {};
  hostTable_->count = MQ_HOST_TABLE_COUNT;
  hostTable_->version = MQ_HOST_TABLE_VERSION;
  // Without host services the entries keep the zeros of the reset above, and only count and
  // version are set.
  if (const MQHostTable* services = HostServices())
    std::memcpy(hostTable_->entries, services->entries, sizeof hostTable_->entries);
}

void NLFilter::OpenPlugin() {
  auto& registry = toolbox::ComponentRegistry::Instance();
  // Cleared first, so that a failed search does not leave the component of an earlier binding in
  // place.
  component_ = nullptr;
  ComponentDescription looking;
  looking.componentType = kMQEffectPluginType;
  looking.componentManufacturer = kPluginMaker;
  // Bound by the exact component name: a saved project never depends on
  // where a module lies or in which order modules were registered.
  for (Component c = registry.FindNext(nullptr, looking); c; c = registry.FindNext(c, looking)) {
    ComponentDescription description;
    std::string name;
    // Components without a name are passed over, so an effect with an empty plug-in name matches
    // nothing and ends in kErrPluginOpen.
    if (registry.GetInfo(c, &description, &name) == noErr && !name.empty() && name == plugInName_) {
      component_ = c;
      break;
    }
  }
  ModelCheck(component_ != nullptr, kErrPluginOpen);
  MQComponentInstance instance = nullptr;
  ComponentResult opened = registry.Open(component_, &instance);
  ModelCheck(opened == 0 && instance, kErrPluginOpen);
  // Stored only after both checks, so a failed open does not change instance_.
  instance_ = instance;
}

void NLFilter::ClosePlugin() {
  if (!instance_) return;
  MQComponentInstance instance = instance_;
  // Closes the instance on every way out, also when the release notice below raises an error.
  struct Closer {
    MQComponentInstance instance;
    ~Closer() { toolbox::ComponentRegistry::Instance().Close(instance); }
  } closer{instance};
  // Must come before instance_ is cleared: without an instance ImplementsSelector says no and the
  // notice would be dropped.
  NotifyChange(kChangeReleased, 0, kFullQuality);
  instance_ = nullptr;
}

bool NLFilter::ImplementsSelector(int32_t selector) { return CapabilityAnswer(selector) > 0; }

int32_t NLFilter::CapabilityAnswer(int32_t selector) {
  // Without an instance the answer is 0, so each selector counts as not implemented and the
  // guarded messages are skipped. Effects without a plug-in rely on this.
  return instance_ ? toolbox::ComponentRegistry::Instance().CanDo(instance_, int16_t(selector)) : 0;
}

// Says whether DispatchAtTime serves a request itself or leaves it to the first track. Picture and
// sound depend on the plug-in; the kind and count requests are answered by the effect, even
// without one.
bool NLFilter::CanHandle(int32_t kind) {
  switch (kind) {
    case kSelectVideo:
      return ImplementsSelector(kMQRenderVideo);
    case kSelectAudio:
      return ImplementsSelector(kMQRenderSound);
    case kSelectRenderKind:
    case kSelectCount:
      return true;
    default:
      return false;
  }
}

void NLFilter::CheckPluginResult(int32_t result) {
  // A result of 0 is not taken as success yet: the plug-in may have left an error on its instance,
  // and that is then judged instead.
  if (result == 0 && instance_)
    result = toolbox::ComponentRegistry::Instance().InstanceError(instance_);
  if (Failed(result)) ModelCheck(false, result);
}

// Needs an open instance, so callers ask ImplementsSelector or hold to an earlier answer. The
// slots live only for the length of the call. SendSelector10006(3, 4), for example, passes four:
// the effect, the table, 3 and 4.
int32_t NLFilter::CallPlugin(int16_t selector, std::initializer_list<intptr_t> extra) {
  // Pointer-sized slots: the effect and its host table first.
  if (!hostTable_) hostTable_ = std::make_unique<MQHostTable>();
  std::vector<intptr_t> params{reinterpret_cast<intptr_t>(this),
                               reinterpret_cast<intptr_t>(hostTable_.get())};
  params.insert(params.end(), extra.begin(), extra.end());
  return toolbox::ComponentRegistry::Instance().Call(instance_, selector, params.data(),
                                                     int(params.size()));
}

// The steps run in this order whatever flags are combined. Pages come before the definitions, and
// showing comes last because it needs the pageCount_ that BuildControlPages sets; so one call with
// all the flags is enough for an effect that has no pages yet.
void NLFilter::UpdatePlugin(uint32_t flags) {
  if ((flags & kUpdateSetup) && ImplementsSelector(kMQSetup))
    CheckPluginResult(CallPlugin(kMQSetup, {}));
  if (flags & kUpdatePages) BuildControlPages();
  if ((flags & kUpdateDefine) && ImplementsSelector(kMQDefinePages))
    CheckPluginResult(CallPlugin(kMQDefinePages, {}));
  if ((flags & kUpdateShow) && pageCount_ > 0) {
    if (IsCurrentTimeInside())
      Controls().ShowFilterPages(*this, currentPage_);
    else
      Controls().UpdateForSelection();
  }
}

// The shown and released notices go out for every effect and switch active_. All other codes are
// held back while transient_ is set. A release draws no preview.
void NLFilter::NotifyChange(int16_t code, int32_t value, int16_t flags) {
  if (code == kChangeShown) {
    SendParameterChanged(kChangeShown, value);
    RenderPreview(kChangeShown, value, flags);
    // Set only after the preview, since RenderPreview does nothing for a transient effect that is
    // active. Such an effect therefore gets one preview when it is shown and no more until it is
    // released.
    active_ = true;
  } else if (code == kChangeReleased) {
    SendParameterChanged(kChangeReleased, value);
    active_ = false;
  } else if (!transient_) {
    SendParameterChanged(code, value);
    RenderPreview(code, value, flags);
  }
}

// Only a failure comes back from this call; DispatchAtTime takes the rendered picture from
// attribute 1 afterwards. The sound message below works the same way with attribute 2.
void NLFilter::SendSelector10001() {
  if (ImplementsSelector(kMQRenderVideo)) CheckPluginResult(CallPlugin(kMQRenderVideo, {}));
}

void NLFilter::SendSelector10005() {
  if (ImplementsSelector(kMQRenderSound)) CheckPluginResult(CallPlugin(kMQRenderSound, {}));
}

void NLFilter::SendSelector10006(int32_t a, int32_t b) {
  if (ImplementsSelector(kMQPlayPreview)) CheckPluginResult(CallPlugin(kMQPlayPreview, {a, b}));
}

void NLFilter::SendParameterChanged(int16_t code, int32_t value) {
  if (!ImplementsSelector(kMQParameterChanged)) return;
  int32_t result = CallPlugin(kMQParameterChanged, {code, value});
  // The follow-up notice comes back through this method, but its code is a different one, so it
  // goes no deeper. The result of the first call is checked last, so that the follow-up is sent
  // even when that call failed.
  if (code == kChangeShown && IsCurrentTimeInside()) NotifyChange(kChangeAfterShown, 0, 0);
  CheckPluginResult(result);
}

namespace {

// The monitor's picture rectangle as the plug-ins take it.
MQPreviewRect PreviewRect() {
  int16_t r[4];
  Monitors().GetMonitorRect(r);
  // The second and third numbers change places: a monitor rectangle of 10, 20, 30, 40 is passed on
  // as 10, 30, 20, 40.
  return MQPreviewRect{r[0], r[2], r[1], r[3]};
}

}  // namespace

void NLFilter::RenderPreview(int16_t code, int32_t value, int16_t flags) {
  NLMonitorServices& monitor = Monitors();
  if (!monitor.HasMonitor() || (transient_ && active_)) return;
  if (!ImplementsSelector(kMQPreview)) {
    // A plug-in without a preview must not leave an earlier effect's picture standing on the
    // monitor.
    monitor.ClearFXFrame();
  } else {
    MQPreviewRect rect = PreviewRect();
    int32_t result = 0;
    if (ImplementsSelector(kMQCapOwnPreview)) {
      // With this capability the plug-in gets no preview message and the monitor's effect frame is
      // dropped; result stays 0.
      monitor.ClearFXFrame();
    } else {
      int16_t width = int16_t(rect.right - rect.left), height = int16_t(rect.bottom - rect.top);
      int16_t w = 0, h = 0;
      // The frame is kept as long as its size fits and is made anew only when there is none or the
      // monitor's picture changed size. With edges 0 and 320 across and 0 and 240 down, a frame of
      // 320 by 240 is used again.
      if (!monitor.GetFXFrameSize(&w, &h) || w != width || h != height) {
        monitor.ClearFXFrame();
        monitor.NewFXFrame(width, height);
      }
      monitor.BeginDrawing();
      result = CallPlugin(kMQPreview, {reinterpret_cast<intptr_t>(&rect), code, value, flags,
                                       reinterpret_cast<intptr_t>(monitor.GetFXFrame())});
      monitor.RefreshIfChanged();
      monitor.EndDrawing();
    }
    // Checked after EndDrawing, so that a failure the plug-in reports does not leave the drawing
    // open. When it is raised, the effect mode and the refresh below are not reached.
    CheckPluginResult(result);
    monitor.SetEffectMode();
  }
  monitor.RefreshFXMonitor();
}

// Draws into the frame that RenderPreview left behind. It makes no frame, does nothing without
// one, and leaves the refresh of the monitor to the caller.
void NLFilter::RenderPreviewForView(int16_t code, int32_t value, int16_t flags) {
  NLMonitorServices& monitor = Monitors();
  if (!monitor.HasMonitor() || !monitor.GetFXFrame() || (transient_ && active_)) return;
  MQPreviewRect rect = PreviewRect();
  CheckPluginResult(CallPlugin(kMQPreview, {reinterpret_cast<intptr_t>(&rect), code, value, flags,
                                            reinterpret_cast<intptr_t>(monitor.GetFXFrame())}));
}

void NLFilter::RunSettingsDialog(const MQEventRecord* event) {
  if (!ImplementsSelector(kMQSettingsEvent)) return;
  MQPreviewRect rect = PreviewRect();
  // Gathers the changes the plug-in makes while it handles the event into one undo step.
  UndoGroup group(kUndoKeyFrames);
  int32_t result = CallPlugin(
      kMQSettingsEvent, {reinterpret_cast<intptr_t>(&rect), reinterpret_cast<intptr_t>(event)});
  Monitors().RefreshIfChanged();
  // Closed before the check, because the check may raise an error; the group has then already been
  // ended with the right outcome.
  group.Close(Failed(result));
  CheckPluginResult(result);
}

// Has the plug-in define its pages once more. A parameter it defines again keeps its key frames,
// since DefineParameter then only replaces the default.
void NLFilter::ApplyPresetChoice() {
  if (ImplementsSelector(kMQDefinePages)) CheckPluginResult(CallPlugin(kMQDefinePages, {}));
}

// ---- parameters ----

NLKeyFrameList* NLFilter::FindListByName(const std::string& name) const {
  return params_ ? params_->FindList(name) : nullptr;
}

NLKeyFrameList* NLFilter::FindListByControl(int16_t controlID) const {
  // Positions count from 1, and the master list at 1 carries control ID 0, so it must not be
  // searched. Of several lists with the same ID the first is found.
  for (int32_t i = 2; params_ && i <= params_->Count(); ++i)
    if (params_->Get(i)->GetControlID() == controlID) return params_->Get(i);
  return nullptr;
}

bool NLFilter::DefineParameter(const std::string& name, int16_t type, int16_t controlID,
                               const void* value, const int32_t* size) {
  // A name that is already known keeps its list and key frames and only gets the new default;
  // false tells the caller that nothing was added. This lets a plug-in define its parameters again
  // over values read from a project.
  if (FindListByName(name)) {
    SetParameterDefault(name, value);
    return false;
  }
  if (!params_) {
    params_ = std::make_unique<NLComplexParamList>();
    params_->SetOwner(this);
  }
  // Only block parameters take their size from the caller, and a missing size counts as 0. For
  // other types the size is asked from the new parameter.
  int32_t bytes = type == kParamBlock ? (size ? *size : 0) : 0;
  auto parameter = std::make_unique<NLParameter>(type, value, bytes);
  int32_t valueSize = parameter->GetDataSize();
  // A list starts with one key frame at time 0 holding the given value, so it is not empty when it
  // is first evaluated. Blocks hold their value; other types ease.
  auto frame = std::make_unique<NLKeyFrame>(0, std::move(parameter), 0.f, 0.f, 0.f, 0.f, 0.f,
                                            type == kParamBlock ? kMethodConstant : kMethodEase);
  auto list = std::make_unique<NLKeyFrameList>(name, type, controlID, value, valueSize);
  list->InsertKeyFrame(std::move(frame));
  list->SetOwner(params_.get());
  params_->Append(std::move(list));
  return true;
}

void NLFilter::SetParameterDefault(const std::string& name, const void* value) {
  if (NLKeyFrameList* list = FindListByName(name)) list->SetDefaultValue(value);
}

// Returns a new value owned by the caller, or null when the parameter is still unknown after the
// plug-in was asked.
std::unique_ptr<NLParameter> NLFilter::NewParameterValueAt(const std::string& name, int32_t time) {
  NLKeyFrameList* list = FindListByName(name);
  if (!list) {
    // A parameter the project does not know yet: the plug-in is asked for
    // its parameters again and the search repeated once.
    UpdatePlugin(kUpdatePages | kUpdateDefine);
    list = FindListByName(name);
  }
  return list ? Tweener().Interpolate(*list, time) : nullptr;
}

bool NLFilter::GetParameterValue(const std::string& name, int32_t time, void* out) {
  std::unique_ptr<NLParameter> value = NewParameterValueAt(name, time);
  // An unknown parameter leaves out untouched.
  if (!value) return false;
  value->GetValue(out);
  return true;
}

// True means that the parameter exists, not that its value changed. The sequencer hears only of
// real changes, and only when the effect has an owner. render is 0 for no preview; any other value
// is passed on as the preview's flags.
bool NLFilter::SetParameterValue(const std::string& name, const void* value, int32_t time,
                                 int16_t render) {
  NLKeyFrameList* list = FindListByName(name);
  if (!list) return false;
  bool changed =
      EffectEditor().SetParameterValue(*this, *list, value, time, 0, params_->IndexOf(list));
  if (changed && GetOwner()) Sequencer().Broadcast(kNoticeParameterChanged);
  int16_t control = list->GetControlID();
  if (!list->IsOff() && pages_) pages_->CheckControlRange(control);
  // The control on screen follows only when its page is showing and the current time lies inside
  // the effect.
  if (pages_ && GetPageOfControl(control) == currentPage_ && IsCurrentTimeInside()) {
    Controls().ShowFilterPages(*this, currentPage_);
    pages_->SetControlValue(control, value);
  }
  if (render != 0) RenderPreview(kChangeParameter, control, render);
  return true;
}

// The same edit as SetParameterValue but without notice, controls or preview, and the result tells
// whether the value changed.
bool NLFilter::RecordParameterValue(const std::string& name, const void* value, int32_t time) {
  NLKeyFrameList* list = FindListByName(name);
  return list &&
         EffectEditor().SetParameterValue(*this, *list, value, time, 0, params_->IndexOf(list));
}

// Puts a master key frame beside a parameter's key frame. A master list whose first item has type
// 4 is left as it is.
void NLFilter::AddMasterUnlessConstant(int32_t time) {
  NLKeyFrameList* master = params_ ? params_->GetMasterList() : nullptr;
  if (master && !master->FirstItemHasType4()) AddMasterKeyFrame(time);
}

void NLFilter::SetParameterAtCurrentTime(int16_t controlID, const void* value, int16_t notify) {
  NLKeyFrameList* list = FindListByControl(controlID);
  if (!list) return;
  int32_t now = GetCurrentLocalTime();
  AddMasterUnlessConstant(now);
  bool changed =
      EffectEditor().SetParameterValue(*this, *list, value, now, 1, params_->IndexOf(list));
  // A plug-in with this capability gets no broadcast here. The notice below still reaches it when
  // notify is not 0, and that number doubles as the preview's flags.
  if (!ImplementsSelector(kMQCapBand) && changed && GetOwner())
    Sequencer().Broadcast(kNoticeParameterChanged);
  if (notify != 0) NotifyChange(kChangeParameter, controlID, notify);
}

// Several parameters can share one widget, and all of them get a key frame. If lists 2 and 4 have
// widget 7 and list 3 has widget 8, a call for 7 touches 2 and 4.
void NLFilter::AddKeyFrameForWidget(int32_t time, int16_t widgetID) {
  for (int32_t i = 2; params_ && i <= params_->Count(); ++i) {
    NLKeyFrameList* list = params_->Get(i);
    if (list->GetWidgetID() != widgetID) continue;
    AddMasterUnlessConstant(time);
    // The value is taken from the curve as it stands, so the new key frame records what the effect
    // already has at that time.
    std::unique_ptr<NLParameter> value = NewParameterValueAt(list->GetName(), time);
    EffectEditor().SetParameterValue(*this, *list, value ? value->GetData() : nullptr, time, 0, i);
  }
}

void NLFilter::AddKeyFrameForName(const std::string& name, int32_t time) {
  if (NLKeyFrameList* list = FindListByName(name)) AddKeyFrameForWidget(time, list->GetWidgetID());
}

void NLFilter::AddKeyFrameForControlID(int32_t time, int16_t controlID) {
  if (NLKeyFrameList* list = FindListByControl(controlID))
    AddKeyFrameForWidget(time, list->GetWidgetID());
}

void NLFilter::AddKeyFramesAtCurrentTime() {
  // One undo step for all the parameters; an error on the way closes it as failed.
  UndoGroup group(kUndoKeyFrames);
  int32_t now = GetCurrentLocalTime();
  for (int32_t i = 2; params_ && i <= params_->Count(); ++i) {
    NLKeyFrameList* list = params_->Get(i);
    AddMasterUnlessConstant(now);
    std::unique_ptr<NLParameter> value = NewParameterValueAt(list->GetName(), now);
    EffectEditor().SetParameterValue(*this, *list, value ? value->GetData() : nullptr, now, 0, i);
  }
  group.Close(false);
}

void NLFilter::AddKeyFrameForControl(int16_t controlID, int32_t time) {
  NLKeyFrameList* list = FindListByControl(controlID);
  if (!list) return;
  AddMasterUnlessConstant(time);
  std::unique_ptr<NLParameter> value = NewParameterValueAt(list->GetName(), time);
  EffectEditor().SetParameterValue(*this, *list, value ? value->GetData() : nullptr, time, 0,
                                   params_->IndexOf(list));
}

void NLFilter::SetMethodForAllParameters(int16_t method) {
  for (int32_t i = 2; params_ && i <= params_->Count(); ++i)
    params_->Get(i)->SetMethodForAll(method);
}

// True only when the list was added, so repeated calls do no harm.
bool NLFilter::EnsureMasterList() {
  if (!params_) {
    params_ = std::make_unique<NLComplexParamList>();
    params_->SetOwner(this);
  }
  if (params_->HasList("Master")) return false;
  // The master list carries times but no values: it has no default, and AddMasterKeyFrame passes a
  // null value.
  auto master = std::make_unique<NLKeyFrameList>("Master", kParamLong, 0, nullptr, 0);
  master->InsertKeyFrame(std::make_unique<NLKeyFrame>(0));
  master->SetWidgetID(-1);
  master->SetOwner(params_.get());
  params_->Append(std::move(master));
  return true;
}

void NLFilter::AddMasterKeyFrame(int32_t time) {
  NLKeyFrameList* master = params_ ? params_->GetMasterList() : nullptr;
  if (master && EffectEditor().SetParameterValue(*this, *master, nullptr, time, 0, 1) && GetOwner())
    Sequencer().Broadcast(kNoticeParameterChanged);
}

// Kind 1 edits at time 0 and kind 2 at the current time. Kind 3 switches the parameter: a first
// byte other than 0 turns it on, while a 0 byte or a null value turns it off.
void NLFilter::EditKeyFrame(const std::string& name, int kind, const void* value) {
  NLKeyFrameList* list = FindListByName(name);
  if (!list) return;
  if (kind == 1)
    EffectEditor().EditKeyFrame(1, *this, *list, 0, value);
  else if (kind == 2)
    EffectEditor().EditKeyFrame(2, *this, *list, GetCurrentLocalTime(), value);
  else if (kind == 3)
    list->SetOff(!(value && *static_cast<const uint8_t*>(value)));
}

void NLFilter::ControlEvent(int16_t controlID, int event, int32_t a, int32_t b) {
  if (event == 1) EffectEditor().ControlEvent(*this, controlID, a, b);
}

// out must have room for 2 bytes with kind 1, the method of the first key frame, and for 4 bytes
// with kind 2, the size of the value. Kind 1 fails on an empty list.
bool NLFilter::GetParameterInfo(const std::string& name, int kind, void* out) {
  NLKeyFrameList* list = FindListByName(name);
  if (!list) return false;
  if (kind == 1 && list->Count() > 0) {
    int16_t method = list->Get(1)->GetMethod();
    std::memcpy(out, &method, 2);
    return true;
  }
  if (kind == 2) {
    int32_t size = list->GetValueSize();
    std::memcpy(out, &size, 4);
    return true;
  }
  return false;
}

// Looks in the named list, or with all set in every parameter list, and then stores the name of
// the list that won. Flag 1 picks the smallest time found, otherwise the largest wins: from 14 and
// 12 it takes 12 with the flag and 14 without. Flag 8 ends the search at a key frame exactly at
// time. -1 means none, and name is then unchanged.
int32_t NLFilter::FindKeyFrameTime(std::string* name, int32_t time, uint32_t flags, bool all) {
  if (!params_) return -1;
  if (!all) {
    NLKeyFrameList* list = FindListByName(*name);
    return list ? list->FindNearestKeyFrameTime(time, flags) : -1;
  }
  int32_t best = -1;
  for (int32_t i = 2; i <= params_->Count(); ++i) {
    NLKeyFrameList* list = params_->Get(i);
    int32_t t = list->FindNearestKeyFrameTime(time, flags);
    if (t == -1) continue;
    if ((flags & 8) && t == time) {
      *name = list->GetName();
      return t;
    }
    bool better = best == -1 || ((flags & 1) ? t < best : t > best);
    if (better) {
      best = t;
      *name = list->GetName();
    }
  }
  return best;
}

int16_t NLFilter::GetParameterControlID(const std::string& name) const {
  NLKeyFrameList* list = FindListByName(name);
  return list ? list->GetControlID() : 0;
}

// The page has to be worked out from the control ID first, because the pages look a control up by
// both.
void* NLFilter::GetParameterControl(const std::string& name) const {
  NLKeyFrameList* list = FindListByName(name);
  if (!list || !pages_) return nullptr;
  return pages_->GetControl(GetPageOfControl(list->GetControlID()), list->GetControlID());
}

std::vector<std::unique_ptr<NLParameter>> NLFilter::EvaluateParametersAt(int32_t time) const {
  if (!params_) return {};
  return Tweener().InterpolateList(*params_, time);
}

int16_t NLFilter::GetParameterType(const std::string& name) const {
  NLKeyFrameList* list = FindListByName(name);
  return list ? list->GetType() : 0;
}

int16_t NLFilter::GetParameterWidgetID(const std::string& name) const {
  NLKeyFrameList* list = FindListByName(name);
  return list ? list->GetWidgetID() : 0;
}

void NLFilter::SetParameterWidgetID(const std::string& name, int16_t id) {
  if (NLKeyFrameList* list = FindListByName(name)) list->SetWidgetID(id);
}

int16_t NLFilter::GetWidgetIDOfControl(int16_t controlID) const {
  NLKeyFrameList* list = FindListByControl(controlID);
  return list ? list->GetWidgetID() : 0;
}

bool NLFilter::GetParameterName(int16_t controlID, std::string* name) const {
  NLKeyFrameList* list = FindListByControl(controlID);
  if (list) *name = list->GetName();
  return list != nullptr;
}

// ---- time ----

bool NLFilter::IsCurrentTimeInside() {
  return Sequencer().HasSequencer() && Sequencer().IsCurrentTimeInComponent(*this);
}

// Counts from the start of the effect: at sequence time 130 an effect starting at 100 is at 30.
// Before its start the result is negative.
int32_t NLFilter::GetCurrentLocalTime() {
  int32_t start = 0, end = 0;
  GetExtentInSequence(&start, &end);
  return Sequencer().GetCurrentTime() - start;
}

int32_t NLFilter::GetLocalTime() {
  // The time of a request goes first, so a value asked for during rendering belongs to the frame
  // being rendered and not to the current time in the sequence.
  if (GetRequestTime() != -1) return GetRequestTime();
  return Sequencer().HasSequencer() ? GetCurrentLocalTime() : 0;
}

TimeValue NLFilter::MakeFieldTimeValue(int32_t count, int16_t field) {
  TimeValue value = MakeTimeValue(count);
  uint8_t record[kAttributeRecordSize];
  NLTrackGroup::GetAttributeRecord(1, record);
  int16_t frameField = 0;
  std::memcpy(&frameField, record + 16, 2);
  // A frame field of 0 leaves the time in whole frames. Otherwise it is counted in fields at twice
  // the rate: with frame field 1, frame 50 becomes 100 for field 1 and 101 for field 2.
  if (frameField != 0) {
    value.count = 2 * count + (field != frameField ? 1 : 0);
    value.rate.numerator *= 2;
  }
  return value;
}

void NLFilter::InitFrameRecord() {
  uint8_t record[kAttributeRecordSize] = {};
  NLModelDocument* document = GetCurrentDocument();
  // Stored only when the document fills it, so without a document the existing record stays.
  if (document && document->SetupDVOutput(record)) SetAttributeRecord(1, record);
}

// ---- controls pages ----

void NLFilter::BuildControlPages() {
  // Built once. Existing pages are kept, so asking again with kUpdatePages costs nothing.
  if (!ImplementsSelector(kMQDefinePages) || pages_) return;
  pages_ = Controls().NewFilterPages(*this);
  pageCount_ = pages_ ? pages_->CountPages() : 0;
  // Pages count from 1, and 0 means that there are none.
  currentPage_ = pageCount_ >= 1 ? 1 : 0;
}

int16_t NLFilter::GetPageOfControl(int16_t controlID) const {
  // The high byte of a control ID is its page, and 0 there stands for page 1: 0x0305 lies on page
  // 3, 0x0005 on page 1.
  int16_t page = int16_t((uint16_t(controlID) >> 8) & 0xFF);
  return page == 0 ? 1 : page;
}

int16_t NLFilter::MakeControlID(int16_t control) const {
  // The counterpart of GetPageOfControl: control 5 on page 3 becomes 0x0305. Without pages the
  // number is used as it is.
  if (pageCount_ > 0) return int16_t((currentPage_ << 8) | (control & 0xFF));
  return control;
}

void NLFilter::SetCurrentPage(int16_t page) {
  if (pageCount_ == 0 || pageCount_ == 1 || page > pageCount_) return;
  // The plug-in is told before currentPage_ changes, so an error it raises leaves the old page
  // current.
  NotifyChange(kChangePage, page, kFullQuality);
  currentPage_ = page;
}

// Writes the defaults as key frames at the current time, for the parameters of the current page
// only, and then into the controls. Unlike RefreshControlsAtCurrentTime, this changes the effect.
void NLFilter::RefreshPageControls() {
  int32_t now = GetCurrentLocalTime();
  for (int32_t i = 2; params_ && i <= params_->Count(); ++i) {
    NLKeyFrameList* list = params_->Get(i);
    if (GetPageOfControl(list->GetControlID()) != currentPage_) continue;
    AddMasterUnlessConstant(now);
    EffectEditor().SetParameterValue(*this, *list, list->GetDefaultValueData(), now, 0, i);
    if (pages_) pages_->SetControlValue(list->GetControlID(), list->GetDefaultValueData());
  }
  NotifyChange(kChangePageReset, currentPage_, kFullQuality);
  Sequencer().Broadcast(kNoticeParameterChanged);
}

void NLFilter::RefreshControlsAtCurrentTime() {
  // Only the selected effect may fill the controls, and only while the current time lies inside
  // it.
  if (!pages_ || !IsCurrentTimeInside() || EffectEditor().GetSelectedFilter() != this) return;
  int32_t now = GetCurrentLocalTime();
  for (int32_t i = 2; params_ && i <= params_->Count(); ++i) {
    NLKeyFrameList* list = params_->Get(i);
    if (GetPageOfControl(list->GetControlID()) != currentPage_) continue;
    std::unique_ptr<NLParameter> value = NewParameterValueAt(list->GetName(), now);
    pages_->SetControlValue(list->GetControlID(), value ? value->GetData() : nullptr);
  }
}

void NLFilter::UpdateControls() {
  // A page count above 0 means that the pages and parameters were set up before, so showing them
  // is enough; otherwise all three steps are needed.
  UpdatePlugin(pageCount_ > 0 ? kUpdateShow : kUpdatePages | kUpdateDefine | kUpdateShow);
  // The controls show the values the effect has now. Resetting them to the
  // defaults (RefreshPageControls, the page's reset button) here wrote the
  // defaults over a reopened effect's own values the first time it was
  // shown.
  if (!pages_) return;
  const int32_t now = GetCurrentLocalTime();
  for (int32_t i = 2; params_ && i <= params_->Count(); ++i) {
    NLKeyFrameList* list = params_->Get(i);
    if (GetPageOfControl(list->GetControlID()) != currentPage_) continue;
    std::unique_ptr<NLParameter> value = NewParameterValueAt(list->GetName(), now);
    pages_->SetControlValue(list->GetControlID(), value ? value->GetData() : nullptr);
  }
}

void NLFilter::SyncWithCurrentTime() {
  if (!IsCurrentTimeInside()) {
    Controls().UpdateForSelection();
    return;
  }
  // Comes first, so that the pages and parameters are in place when the plug-in gets the shown
  // notice.
  UpdateControls();
  NotifyChange(kChangeShown, 0, kFullQuality);
  NotifyChange(kChangeAfterShown, 0, kFullQuality);
}

void NLFilter::ReleaseControls() {
  // The plug-in hears of the release while its page is still there.
  NotifyChange(kChangeReleased, 0, kFullQuality);
  Controls().ClearEffectPage(*this);
}

// ---- requests ----

void NLFilter::ReplaceSoundWithMovie(int16_t* code, intptr_t* value, const TimeValue& time) {
  NLSoundSegments* segments = SoundSegments();
  if (!segments) return;
  // Requests timed in the 29.97 rate count in samples of the document's
  // sound; others in the movies' usual 600 a second.
  int32_t scale = 600;
  if (time.rate.numerator == 2997) {
    NLModelDocument* document = GetCurrentDocument();
    // The upper 16 bits hold the whole samples per second: 48000 shifted left by 16 gives 48000
    // again. No document or a rate of 0 leaves the scale at 600.
    int32_t rate = document ? int32_t(document->GetSoundSampleRate() >> 16) : 0;
    if (rate > 0) scale = rate;
  }
  // Code and value change together or not at all; when no movie can be made the caller gets the
  // sound data as answered.
  if (intptr_t movie = segments->MovieFromSound(*value, scale)) {
    *value = movie;
    *code = 3;
  }
}

// time must not be null; kind, out, duration and record may be.
void NLFilter::DispatchAtTime(int16_t selector, int16_t* kind, intptr_t* out, TimeValue* time,
                              TimeValue* duration, NLRequest* record) {
  // The time of the request being served; -1 again afterwards, also when
  // the plug-in fails.
  struct Serving {
    NLFilter* filter;
    ~Serving() { filter->SetRequestTime(-1); }
  } serving{this};
  // Set before any message goes out, since GetLocalTime hands this time to whatever is evaluated
  // during the request.
  SetRequestTime(ConvertToEditRate(*time));
  SetRequestValue(duration ? duration->count : 0);
  if (!CanHandle(selector)) {
    // What the plug-in cannot do is answered by the first track, so the effect lets its input
    // through. Without tracks the outputs stay as they were.
    if (CountTracks() > 0) GetTrackEnd(1, selector, kind, out, time, duration, record);
    return;
  }
  int16_t code = 0;
  intptr_t value = 0;
  switch (selector) {
    case kSelectVideo:
    case kSelectAudio: {
      int attribute = selector == kSelectVideo ? 1 : 2;
      // Tells the plug-in which kind is wanted and clears the value, so a plug-in that stores no
      // answer yields 0 and not the result of an earlier request.
      SetAttribute(attribute, kind ? *kind : 0, 0);
      if (selector == kSelectVideo)
        SendSelector10001();
      else
        SendSelector10005();
      GetAttribute(attribute, &code, &value);
      // Asked for a movie segment, a plug-in may answer with sound data
      // instead: it is placed in a movie of its own so that the caller gets
      // the segment it asked for.
      if (selector == kSelectAudio && kind && *kind == 3 && code == 5 && value)
        ReplaceSoundWithMovie(&code, &value, *time);
      if (kind) *kind = code;
      if (out) *out = value;
      if (selector == kSelectVideo) InitFrameRecord();
      break;
    }
    case kSelectRenderKind:
      // Picture goes before sound: an effect that renders both reports 2, one with sound only 5,
      // and one with neither keeps the kind already there. The record then goes on to the first
      // track.
      if (record)
        record->kind = CanHandle(kSelectVideo) ? 2 : CanHandle(kSelectAudio) ? 5 : record->kind;
      GetTrackEnd(1, selector, kind, out, time, duration, record);
      break;
    case kSelectCount:
      if (record) {
        // Each effect adds itself before passing the same record to its first track, so the count
        // grows along the chain and a flag once set is not cleared here.
        record->count += 1;
        record->flags |= ImplementsSelector(kMQCapRenderFlag) ? 1u : 0u;
      }
      GetTrackEnd(1, selector, kind, out, time, duration, record);
      break;
    default:
      break;
  }
}

// ---- storage ----

void NLFilter::Read(NLHeader* context, omfObject_t object) {
  // The stored parameters must be in place before SetUp runs the plug-in: if it defines them
  // during setup, DefineParameter finds them and keeps their key frames.
  NLTrackGroup::Read(context, object);
  omfObject_t stored = nullptr;
  if (ReadPrivateObjRef(object, kFobjFParams, &stored) && stored) {
    params_ = std::make_unique<NLComplexParamList>();
    params_->SetOwner(this);
    params_->Read(context, stored);
    // The first stored list is taken as the master list and gets the same widget ID as in
    // EnsureMasterList.
    if (params_->Count() > 0) params_->Get(1)->SetWidgetID(-1);
  }
  char name[256] = {};
  if (ReadPrivateString(object, kFobjPIName, name, sizeof name) && name[0]) {
    plugInName_ = name;
    // Raises kErrPluginOpen when no registered component has the stored name. An effect stored
    // without a name is left unbound.
    SetUp(kUpdateSetup);
  }
}

void NLFilter::Write(omfObject_t file, omfObject_t* object) {
  // An object is made only when the caller brings none.
  if (!*object) *object = omfsCompatObjectNew(file, "FOBJ");
  ModelCheck(*object != nullptr, kErrFilterWrite);
  WriteFilterPart(file, object);
}

// Shared by the derived filters, whose Write methods differ only in the class of the object they
// create; the object must exist by now.
void NLFilter::WriteFilterPart(omfObject_t file, omfObject_t* object) {
  ModelCheck(*object != nullptr, kErrObjectWrite);
  if (params_) {
    omfObject_t stored = nullptr;
    // Written first, because the reference stored in the effect needs the finished object.
    params_->Write(file, &stored);
    ModelCheck(stored && WritePrivateObjRef(*object, kFobjFParams, stored), kErrFilterWrite);
  }
  if (!plugInName_.empty())
    ModelCheck(WritePrivateString(*object, kFobjPIName, plugInName_.c_str()), kErrFilterWrite);
  WriteGroupPart(file, object);
}

// ---- one input, fillers ----

NLOneInputFilter::NLOneInputFilter(NLOMFObject* owner, const std::string& pluginName,
                                   uint32_t flags)
    : NLFilter(owner, pluginName) {
  // The base constructor has already set the name and the master list, so the plug-in can be
  // opened here, with the updates the caller asks for.
  if (!pluginName.empty()) SetUp(flags);
}

void NLOneInputFilter::Write(omfObject_t file, omfObject_t* object) {
  if (!*object) *object = omfsCompatObjectNew(file, "ONEF");
  ModelCheck(*object != nullptr, kErrObjectWrite);
  WriteFilterPart(file, object);
}

NLFillerFilter::NLFillerFilter(NLOMFObject* owner, const char* name, int32_t length)
    : NLFilter(owner) {
  SetName(name);
  SetLengthCount(length);
}

void NLFillerFilter::DispatchAtTime(int16_t selector, int16_t* kind, intptr_t* out, TimeValue* time,
                                    TimeValue* duration, NLRequest* record) {
  // A filler answers nothing itself: it leaves the request time alone, adds nothing to a count,
  // and lets its first track reply.
  GetTrackEnd(1, selector, kind, out, time, duration, record);
}

void NLFillerFilter::Write(omfObject_t file, omfObject_t* object) {
  if (!*object) *object = omfsCompatObjectNew(file, "FILF");
  ModelCheck(*object != nullptr, kErrObjectWrite);
  WriteFilterPart(file, object);
}
