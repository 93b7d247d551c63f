#pragma once
// An effect's parameter description and the values its settings hold, read
// from and written to atom containers (layouts in
// plugin_abi/MQEffectComponent.h). Descriptions come from modules and
// settings from saved projects: both are checked; a parameter that does not
// read is left out of a description, and a value that is missing or does
// not fit its parameter reads as the default.
#include <cstdint>
#include <string>
#include <vector>

#include "graphics/PixMap.h"
#include "toolbox/AtomContainer.h"

namespace movie {

struct EffectValue {
  int32_t number = 0;  // numbers, switches, choices
  RGBColor colour = {};
  std::string text = {};
  bool operator==(const EffectValue& o) const {
    return number == o.number && colour.red == o.colour.red && colour.green == o.colour.green &&
           colour.blue == o.colour.blue && text == o.text;
  }
};

struct EffectParameter {
  uint32_t atom = 0;  // the settings atom holding the value
  std::string name;
  uint32_t kind = 0;  // 'long', 'bool', 'enum', 'rgb ', 'text'
  int32_t minimum = 0, maximum = 0;
  EffectValue defaultValue;
  std::vector<std::string> items;  // choices
  int32_t panel = 0;
};

struct EffectParameterDescription {
  std::vector<EffectParameter> parameters;  // in 'parm' id order
  std::vector<std::string> panels;          // names; empty for one panel
};

// Texts longer than this (names, items, text values) are cut there.
constexpr size_t kMaxEffectText = 4096;
// Descriptions with more parameters or items than this are refused.
constexpr int kMaxEffectParameters = 256;

OSErr ReadParameterDescription(QTAtomContainer description, EffectParameterDescription* out);

// One value per parameter, from the settings (defaults where unfit).
std::vector<EffectValue> ReadEffectValues(const EffectParameterDescription& description,
                                          QTAtomContainer settings);
// Sets each parameter's atom (id 1) in the settings to its value.
OSErr WriteEffectValues(const EffectParameterDescription& description,
                        const std::vector<EffectValue>& values, QTAtomContainer settings);

// Whether a value fits its parameter (range, choice, switch).
bool EffectValueFits(const EffectParameter& parameter, const EffectValue& value);

}  // namespace movie
