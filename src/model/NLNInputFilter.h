#pragma once
// The composition root of a document: an effect whose inputs are the super
// tracks of the timeline (video before audio). It answers the frame-size
// question for everything below it.
#include "model/NLFilter.h"

class NLNInputFilter : public NLFilter {
 public:
  using NLFilter::NLFilter;
  NLOMFObject* Clone() const override { return new NLNInputFilter(*this); }
  void Write(omfObject_t file, omfObject_t* object) override;
  bool Query(long code, NLOMFObject* requester, void* result) override;

  void SetFrameSize(int32_t width, int32_t height) { width_ = width, height_ = height; }

 private:
  int32_t width_ = 0, height_ = 0;
};
