/*
 * Builds widget records from the dialogs of an effect's module, keeps their shown values and
 * readouts, and turns window events into edits of the effect. Make fills the list once; LoadValues
 * then asks the target for the current values, which come back through SetControlValue. Events run
 * the other way: the control id finds the record, and the record's logic object or a commit helper
 * works on the effect through EffectTarget. The list and its target hold references to the effect,
 * so the effect must outlive both.
 */
#include "controls/FilterPages.h"

#include <algorithm>
#include <cstring>

#include "controls/DialLogic.h"
#include "editing/NLCompositionEditor.h"
#include "model/NLFilter.h"
#include "model/NLParameter.h"
#include "plugin_abi/MQEffectPlugin.h"
#include "toolbox/ComponentRegistry.h"
#include "toolbox/ModuleResources.h"

namespace controls {
namespace {

// Make stores the index from FindWidgetClass as the record's kind and the code compares it with
// these values, so their order must stay that of the class names.
enum WidgetKind : size_t {
  kCheckbox = 0,
  kSlider = 1,
  kFloatSlider = 2,
  kColourPicker = 3,
  kDualColourPicker = 4,
  kDualOpacityPicker = 5,
  kFloatDial = 6,
  kComboBox = 7,
  kNumberEdit = 8,
  kFloatNumberEdit = 9,
  kBitmapButton = 10,
  kRichText = 11
};

// Only the first name is lowered before comparing, so the second must be given in lower case.
bool SameClass(const std::string& a, const char* b) {
  if (a.size() != std::strlen(b)) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != b[i]) return false;
  return true;
}

}  // namespace

// ---- the target ----

void EffectTarget::PostNullTask() {
  // With no current editor the task and the group calls do nothing, while SetAtCurrentTime and
  // NotifyChange still reach the effect.
  if (NLCompositionEditor* editor = NLCompositionEditor::GetCurrent()) editor->PostTask(nullptr);
}

void EffectTarget::BeginGroup(int16_t nameIndex) {
  if (NLCompositionEditor* editor = NLCompositionEditor::GetCurrent())
    editor->BeginUndoGroup(nameIndex);
}

void EffectTarget::EndGroup() {
  if (NLCompositionEditor* editor = NLCompositionEditor::GetCurrent()) editor->EndUndoGroup();
}

void EffectTarget::AbandonGroup() {
  if (NLCompositionEditor* editor = NLCompositionEditor::GetCurrent()) editor->AbandonUndoGroup();
}

void EffectTarget::SetAtCurrentTime(int16_t controlID, const void* value, int16_t quality) {
  effect_.SetParameterAtCurrentTime(controlID, value, quality);
}

void EffectTarget::NotifyChange(int16_t code, int16_t controlID, int16_t quality) {
  effect_.NotifyChange(code, controlID, quality);
}

// The value is a temporary that dies on return; this works because SetControlValue copies its
// bytes into the record. An unknown control, or a target made without pages, leaves everything as
// it was.
void EffectTarget::ShowCurrentValue(int16_t controlID) {
  std::string name;
  if (!effect_.GetParameterName(controlID, &name)) return;
  std::unique_ptr<NLParameter> value = effect_.NewParameterValueAt(name, effect_.GetLocalTime());
  if (value && pages_) pages_->SetControlValue(controlID, value->GetData());
}

bool ReadParameter(NLFilter& effect, const std::string& name, int32_t time, void* buffer,
                   size_t capacity) {
  std::unique_ptr<NLParameter> value = effect.NewParameterValueAt(name, time);
  // The size is checked before anything is copied, so a failed read leaves the buffer untouched.
  // An empty value succeeds and leaves it untouched too.
  if (!value || value->GetDataSize() < 0 || size_t(value->GetDataSize()) > capacity) return false;
  if (value->GetDataSize() > 0 && value->GetData())
    std::memcpy(buffer, value->GetData(), size_t(value->GetDataSize()));
  return true;
}

std::unique_ptr<toolbox::ResourceModule> LoadEffectModule(NLFilter& effect) {
  auto& registry = toolbox::ComponentRegistry::Instance();
  Component c = registry.FindByName(kMQEffectPluginType, FOUR_CHAR("MNTQ"), effect.GetPlugInName());
  const toolbox::ComponentResource* resource = c ? registry.Resource(c) : nullptr;
  if (!resource || resource->modulePath.empty()) return nullptr;
  return toolbox::OpenModuleResources(resource->modulePath);
}

// ---- the page list ----

std::unique_ptr<FilterPageList> FilterPageList::Make(NLFilter& effect,
                                                     const toolbox::ResourceModule& module) {
  std::unique_ptr<FilterPageList> list(new FilterPageList(effect));
  // The page number is packed into one byte of the control id, hence at most 255 pages.
  for (int32_t id = kFirstPageDialog; id < kFirstPageDialog + 255; ++id) {
    std::optional<toolbox::DialogTemplate> dialog = module.Dialog(id);
    if (!dialog) break;
    const int16_t page = int16_t(list->pages_.size() + 1);
    FilterPage made;
    made.caption = dialog->caption;
    const auto& items = dialog->items;
    for (size_t i = 0; i < items.size(); ++i) {
      std::optional<size_t> kind = FindWidgetClass(items[i].className);
      // An id has to fit the low byte, and 0 there means no control to FindWidget. Items skipped
      // here can still serve as a neighbour's label or readout, because those are looked up in the
      // dialog's items and not among the widgets.
      if (!kind || items[i].id <= 0 || items[i].id > 255) continue;
      PageWidget w;
      // Item 3 of page 2 becomes 2 * 256 + 3 = 515.
      w.controlID = int16_t((page << 8) | items[i].id);
      w.kind = *kind;
      w.text = items[i].text;
      w.x = items[i].x, w.y = items[i].y, w.cx = items[i].cx, w.cy = items[i].cy;
      if (i > 0 && SameClass(items[i - 1].className, "static") &&
          items[i - 1].id == items[i].id - 1) {
        w.hasLabel = true;
        w.label = items[i - 1].text;
      }
      if (i + 1 < items.size() && SameClass(items[i + 1].className, "edit") &&
          items[i + 1].id == items[i].id + 1)
        w.hasReadout = true;
      if (w.kind == kSlider || w.kind == kFloatSlider)
        w.slider = std::make_unique<SliderLogic>(w.controlID, w.kind == kFloatSlider);
      if (w.kind == kNumberEdit || w.kind == kFloatNumberEdit)
        w.number = std::make_unique<NumberEditLogic>(w.controlID, w.kind == kFloatNumberEdit);
      // The readouts of the sliders and the dial take typed values: the
      // slider's range (the dial's limit), 2 decimals for floats.
      if (w.hasReadout && (w.kind == kSlider || w.kind == kFloatSlider || w.kind == kFloatDial)) {
        w.readoutEdit = std::make_unique<NumberEditLogic>(w.controlID, w.kind != kSlider);
        // The dial has to be told apart first: it has no slider object to take a range from.
        if (w.kind == kFloatDial)
          w.readoutEdit->SetRange(-kDialTypedLimit, kDialTypedLimit);
        else
          w.readoutEdit->SetRange(w.slider->Minimum(), w.slider->Maximum());
        if (w.kind != kSlider) w.readoutEdit->SetDecimals(2);
      }
      made.widgets.push_back(std::move(w));
    }
    // The dialog is moved only after the loop, since items refers into it.
    made.dialog = std::move(*dialog);
    // Pages are added nowhere else, so the pointers FindWidget gives out stay valid as long as the
    // list lives.
    list->pages_.push_back(std::move(made));
  }
  if (list->pages_.empty()) return nullptr;
  return list;
}

// Splits the id into page and item: the page picks the vector, so only the item byte is compared.
// Item 0, a page outside the list and an item that made no widget all give null, which the callers
// treat as nothing to do.
PageWidget* FilterPageList::FindWidget(int16_t controlID) {
  if (ControlOnPage(controlID) == 0) return nullptr;
  const int16_t page = PageOfControl(controlID);
  if (page < 1 || size_t(page) > pages_.size()) return nullptr;
  for (PageWidget& w : pages_[size_t(page - 1)].widgets)
    if (ControlOnPage(w.controlID) == ControlOnPage(controlID)) return &w;
  return nullptr;
}

void* FilterPageList::GetControl(int16_t page, int16_t controlID) {
  // The page argument replaces whatever page the control id carries; only its item byte is used.
  PageWidget* w = FindWidget(int16_t((page << 8) | ControlOnPage(controlID)));
  return w;
}

// The caller passes no size, so it is worked out from the parameter's type, and the address must
// hold at least that many bytes. The bytes are copied, and the readout is rebuilt from the copy.
void FilterPageList::SetControlValue(int16_t controlID, const void* value) {
  PageWidget* w = FindWidget(controlID);
  if (!w || !value) return;
  std::string name;
  if (!effect_.GetParameterName(controlID, &name)) return;
  const int16_t type = effect_.GetParameterType(name);
  size_t size = 0;
  // Text is kept up to and including its terminator, so "abc" takes 4 bytes. The search is
  // bounded, so the copy never exceeds kParamTextSize.
  if (type == kParamText)
    size = strnlen(static_cast<const char*>(value), kParamTextSize - 1) + 1;
  else if (type == kParamBlock)
    size = ParameterSize(controlID);
  else
    size = size_t(std::max<int32_t>(0, NLParameter::SizeOfType(type)));
  w->value.assign(static_cast<const uint8_t*>(value), static_cast<const uint8_t*>(value) + size);
  RefreshReadout(*w);
}

void FilterPageList::CheckControlRange(int16_t controlID) {
  PageWidget* w = FindWidget(controlID);
  // The size test keeps the 4-byte copies below within the stored value.
  if (!w || !w->slider || w->value.size() < 4) return;
  if (w->kind == kFloatSlider) {
    float v = ShownFloat(controlID);
    v = float(w->slider->CheckRange(v));
    std::memcpy(w->value.data(), &v, 4);
  } else {
    int32_t v = ShownInteger(controlID);
    v = int32_t(w->slider->CheckRange(v));
    std::memcpy(w->value.data(), &v, 4);
  }
}

// What the value means depends on the attribute: 1, 3 and 4 take it as an address, 6 and 10 as a
// plain number. Attributes that ApplyBaseAttribute accepts end here, before the switch and the
// readout.
void FilterPageList::SetControlAttribute(int16_t controlID, int16_t attribute, intptr_t value) {
  PageWidget* w = FindWidget(controlID);
  if (!w) return;
  if (ApplyBaseAttribute(w->base, attribute, value)) return;
  // Decides how the two range numbers are read: as floats for these kinds, as int32 for the rest.
  // The effect must supply the matching type, since the bytes are not converted.
  const bool isFloat =
      w->kind == kFloatSlider || w->kind == kFloatNumberEdit || w->kind == kFloatDial;
  switch (attribute) {
    case 1: {  // the range: two numbers at the address
      if (!value) return;
      double low = 0, high = 0;
      if (isFloat) {
        float pair[2];
        std::memcpy(pair, reinterpret_cast<const void*>(value), sizeof pair);
        low = pair[0], high = pair[1];
      } else {
        int32_t pair[2];
        std::memcpy(pair, reinterpret_cast<const void*>(value), sizeof pair);
        low = pair[0], high = pair[1];
      }
      if (w->slider) w->slider->SetRange(low, high);
      if (w->number) w->number->SetRange(low, high);
      // A slider's readout keeps to the slider's range; a typed angle never
      // goes past the dial's own limit, whatever range the effect gives.
      if (w->readoutEdit && w->kind == kFloatDial)
        w->readoutEdit->SetRange(std::clamp(low, -kDialTypedLimit, kDialTypedLimit),
                                 std::clamp(high, -kDialTypedLimit, kDialTypedLimit));
      else if (w->readoutEdit)
        w->readoutEdit->SetRange(low, high);
      break;
    }
    case 3:  // the label's text
      // At most 255 bytes are read, even if no terminator turns up.
      if (value) w->label = std::string(reinterpret_cast<const char*>(value),
                                        strnlen(reinterpret_cast<const char*>(value), 255));
      break;
    case 6:
      w->decimals = int32_t(value);
      if (w->number) w->number->SetDecimals(int(value));
      if (w->readoutEdit) w->readoutEdit->SetDecimals(int(value));
      break;
    case 10:
      if (w->slider) w->slider->SetHundredths(value != 0);
      break;
    case 4:  // the combo's items
      if (value && w->kind == kComboBox)
        w->choices = SplitChoices(reinterpret_cast<const char*>(value));
      break;
    default:
      break;  // not handled by this kind: nothing changes
  }
  // A change of decimals alters the text of an unchanged value, so the readout is made again.
  RefreshReadout(*w);
}

void FilterPageList::LoadValues() {
  // Each value travels from the effect through the target into SetControlValue; a widget whose
  // parameter gives no value keeps what it showed.
  for (FilterPage& page : pages_)
    for (PageWidget& w : page.widgets) target_.ShowCurrentValue(w.controlID);
}

size_t FilterPageList::ParameterSize(int16_t controlID) {
  std::string name;
  if (!effect_.GetParameterName(controlID, &name)) return 0;
  const int16_t type = effect_.GetParameterType(name);
  if (type == kParamText) return kParamTextSize;
  // Other types are measured on a value made at time 0, which is then dropped.
  std::unique_ptr<NLParameter> value = effect_.NewParameterValueAt(name, 0);
  return value && value->GetDataSize() > 0 ? size_t(value->GetDataSize()) : 0;
}

int32_t FilterPageList::ShownInteger(int16_t controlID) {
  PageWidget* w = FindWidget(controlID);
  int32_t v = 0;
  // The bytes are taken as they stand: a stored float 1.0 would read as 1065353216, so this suits
  // integer parameters only.
  if (w && w->value.size() == sizeof v) std::memcpy(&v, w->value.data(), sizeof v);
  return v;
}

float FilterPageList::ShownFloat(int16_t controlID) {
  PageWidget* w = FindWidget(controlID);
  float v = 0;
  if (w && w->value.size() == sizeof v) std::memcpy(&v, w->value.data(), sizeof v);
  return v;
}

void FilterPageList::RefreshReadout(PageWidget& w) {
  std::string name;
  const int16_t type =
      effect_.GetParameterName(w.controlID, &name) ? effect_.GetParameterType(name) : 0;
  // The number edits show the stored value as their own kind; an integer
  // edit over a float parameter converts the number, never its bytes.
  if (w.value.size() == 4 && (type == kParamLong || type == kParamFloat)) {
    int32_t i = 0;
    float f = 0;
    if (type == kParamLong) {
      std::memcpy(&i, w.value.data(), 4);
      f = float(i);
    } else {
      std::memcpy(&f, w.value.data(), 4);
      i = RoundHalfAway(f);
    }
    // The edit objects come first because they format by their own decimals. A float slider or
    // dial without a typable readout has its text cut, not rounded, after two decimals: 1.999
    // gives "1.999000", the point is at index 1, and the first 4 characters are "1.99".
    if (w.number)
      w.readout = w.kind == kFloatNumberEdit ? w.number->TextForFloat(f) : w.number->TextForInteger(i);
    else if (w.readoutEdit)
      w.readout = w.kind == kSlider ? w.readoutEdit->TextForInteger(i)
                                    : w.readoutEdit->TextForFloat(f);
    else if (w.kind == kFloatSlider || w.kind == kFloatDial)
      w.readout = std::to_string(f).substr(0, std::to_string(f).find('.') + 3);
    else
      w.readout = std::to_string(i);
  }
}

void FilterPageList::Track(int16_t controlID, int code, int32_t tick) {
  if (PageWidget* w = FindWidget(controlID); w && w->slider) w->slider->OnTrack(target_, code, tick);
}

void FilterPageList::TypeNumber(int16_t controlID, const std::string& text) {
  // The edit gets the text but no target, so the effect can change only when CommitTyped passes
  // one in.
  if (PageWidget* w = FindWidget(controlID); w && w->number) w->number->Typed(text);
}

void FilterPageList::TypeReadout(int16_t controlID, const std::string& text) {
  if (PageWidget* w = FindWidget(controlID); w && w->readoutEdit) w->readoutEdit->Typed(text);
}

void FilterPageList::CommitTyped() {
  // Goes through all pages, not just the active one, so text typed on another tab is committed
  // too.
  for (FilterPage& page : pages_)
    for (PageWidget& w : page.widgets) {
      if (w.number) w.number->Commit(target_);
      if (w.readoutEdit) w.readoutEdit->Commit(target_);
    }
}

void FilterPageList::Check(int16_t controlID, uint8_t state) {
  // Only check boxes and bitmap buttons have a state to commit; ids of other kinds are ignored.
  if (PageWidget* w = FindWidget(controlID); w && (w->kind == kCheckbox || w->kind == kBitmapButton))
    CommitCheck(target_, controlID, state);
}

void FilterPageList::ResetPage() {
  target_.PostNullTask();
  // The refresh runs inside the group so that its changes form one undo step. The records are
  // reloaded afterwards, when the effect holds its new values.
  target_.BeginGroup(kUndoParameterEdit);
  effect_.RefreshPageControls();
  target_.EndGroup();
  LoadValues();
}

void FilterPageList::Choose(int16_t controlID, const std::string& text) {
  PageWidget* w = FindWidget(controlID);
  if (!w || w->kind != kComboBox) return;
  std::string before;
  // The old choice comes from the shown bytes, with the search bounded by their count in case they
  // hold no terminator. Before any value has been shown it is an empty string.
  if (!w->value.empty())
    before.assign(reinterpret_cast<const char*>(w->value.data()),
                  strnlen(reinterpret_cast<const char*>(w->value.data()), w->value.size()));
  CommitChoice(target_, controlID, before, text);
}

}  // namespace controls
