#pragma once
// One effect of the movie layer (an image decompressor whose subtype is the
// effect type): its settings as an atom container, the component, its
// parameter dialog and rendering from one or two sources. Built with the
// effect plug-ins; the model only holds it.
#include <cstdint>

class QTEffect {
 public:
  explicit QTEffect(uint32_t effectType = 0, int sources = 1)
      : effectType_(effectType), sources_(sources) {}
  uint32_t GetEffectType() const { return effectType_; }
  int GetSourceCount() const { return sources_; }

 private:
  uint32_t effectType_;
  int sources_;
};
