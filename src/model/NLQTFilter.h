#pragma once
// The movie layer's own effects placed on the timeline like plug-in effects:
// each wraps a QTEffect. Their settings, dialogs and rendering come with the
// effect plug-ins; here is their place in the class tree and their class ids.
#include <memory>

#include "model/NLFilter.h"
#include "model/NLTransition.h"
#include "model/QTEffect.h"

class NLQTFilter : public NLFilter {
 public:
  using NLFilter::NLFilter;
  NLOMFObject* Clone() const override { return new NLQTFilter(*this); }
  // The stored length, not the inputs'.
  TimeValue GetLength() const override { return NLComponent::GetLength(); }
  void Write(omfObject_t file, omfObject_t* object) override;
};

class NLQTOneInputFilter : public NLQTFilter {
 public:
  using NLQTFilter::NLQTFilter;
  NLOMFObject* Clone() const override { return new NLQTOneInputFilter(*this); }
  void Write(omfObject_t file, omfObject_t* object) override;
};

class NLQTTransition : public NLTransition {
 public:
  using NLTransition::NLTransition;
  NLOMFObject* Clone() const override { return new NLQTTransition(*this); }
  void Write(omfObject_t file, omfObject_t* object) override;
};
