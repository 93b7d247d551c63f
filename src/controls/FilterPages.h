#pragma once
// The controls pages of one effect, made from its module's dialogs
// kFirstPageDialog, kFirstPageDialog + 1, ... (up to the first missing
// one). Each widget item of a dialog becomes a widget record addressed by
// page (high byte) and item (low byte), with its label (the "static" just
// before it with the id minus 1) and readout (the "edit" just after it with
// the id plus 1). Edits go to the effect through the current composition
// editor; the window side shows the records and feeds events to them.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "controls/WidgetLogic.h"
#include "model/ModelServices.h"
#include "toolbox/ResourceModule.h"

class NLFilter;

namespace controls {

constexpr int32_t kFirstPageDialog = 1024;

// The effect and the program's current composition editor as a widget's
// target.
class EffectTarget final : public ParameterTarget {
 public:
  explicit EffectTarget(NLFilter& effect, class FilterPageList* pages = nullptr)
      : effect_(effect), pages_(pages) {}
  void PostNullTask() override;
  void BeginGroup(int16_t nameIndex) override;
  void EndGroup() override;
  void AbandonGroup() override;
  void SetAtCurrentTime(int16_t controlID, const void* value, int16_t quality) override;
  void NotifyChange(int16_t code, int16_t controlID, int16_t quality) override;
  void ShowCurrentValue(int16_t controlID) override;
  int16_t PreviewQuality() override { return previewQuality_; }
  void SetPreviewQuality(int16_t quality) { previewQuality_ = quality; }

 private:
  NLFilter& effect_;
  FilterPageList* pages_;
  int16_t previewQuality_ = kFullQuality;
};

// Reads a parameter's value at a time into a buffer of the given size;
// false when the parameter is unknown or its value does not fit.
bool ReadParameter(NLFilter& effect, const std::string& name, int32_t time, void* buffer,
                   size_t capacity);

struct PageWidget {
  int16_t controlID = 0;  // page << 8 | item
  size_t kind = 0;        // index in WidgetClassNames()
  std::string text;       // the item's own text (a check box's title)
  std::string label;      // the companion label's text, when there is one
  bool hasLabel = false;
  bool hasReadout = false;
  std::string readout;
  WidgetBaseState base;
  int32_t x = 0, y = 0, cx = 0, cy = 0;  // dialog units
  std::vector<uint8_t> value;            // the shown value's bytes
  std::unique_ptr<SliderLogic> slider;
  std::unique_ptr<NumberEditLogic> number;
  // A slider's or the dial's readout takes typed values (Enter, or leaving
  // it, commits them as one step): within the slider's range, or plus or
  // minus a thousand million degrees for the dial.
  std::unique_ptr<NumberEditLogic> readoutEdit;
  std::vector<std::string> choices;
  int32_t decimals = 0;
};

struct FilterPage {
  std::string caption;
  toolbox::DialogTemplate dialog;
  std::vector<PageWidget> widgets;
};

class FilterPageList final : public NLFilterPages {
 public:
  // Null when the module has no dialog 1024.
  static std::unique_ptr<FilterPageList> Make(NLFilter& effect,
                                              const toolbox::ResourceModule& module);

  int16_t CountPages() const override { return int16_t(pages_.size()); }
  void SetControlValue(int16_t controlID, const void* value) override;
  void CheckControlRange(int16_t controlID) override;
  void* GetControl(int16_t page, int16_t controlID) override;
  void SetControlAttribute(int16_t controlID, int16_t attribute, intptr_t value) override;

  const std::vector<FilterPage>& Pages() const { return pages_; }
  PageWidget* FindWidget(int16_t controlID);
  EffectTarget& Target() { return target_; }
  NLFilter& Effect() { return effect_; }

  // Shows every widget's value at the effect's current local time.
  void LoadValues();

  // Events from the window side.
  void Track(int16_t controlID, int code, int32_t tick);
  void TypeNumber(int16_t controlID, const std::string& text);
  // Text typed into a widget's readout (a slider's or the dial's).
  void TypeReadout(int16_t controlID, const std::string& text);
  // Commits typed text of every number edit and readout (Enter, or the
  // page is left).
  void CommitTyped();
  void Check(int16_t controlID, uint8_t state);
  void Choose(int16_t controlID, const std::string& text);
  // The window's button: the shown page's parameters back to their
  // defaults at the current time, as one step.
  void ResetPage();

  // The byte size of the parameter behind a control (a text's or a
  // block's whole buffer); 0 when there is none.
  size_t ParameterSize(int16_t controlID);

  // The shown value as an int32 or a float (0 when the value is another).
  int32_t ShownInteger(int16_t controlID);
  float ShownFloat(int16_t controlID);

 private:
  FilterPageList(NLFilter& effect) : effect_(effect), target_(effect, this) {}
  void RefreshReadout(PageWidget& widget);

  NLFilter& effect_;
  EffectTarget target_;
  std::vector<FilterPage> pages_;
};

// Finds the module of an effect's plug-in (the component's module file)
// and reads its resources; null when it has none.
std::unique_ptr<toolbox::ResourceModule> LoadEffectModule(NLFilter& effect);

}  // namespace controls
