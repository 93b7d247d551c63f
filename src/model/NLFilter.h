#pragma once
// Effects: a track group whose tracks are its inputs and whose parameters are
// key-frame lists, the "Master" list first. The plug-in binding, parameters
// and requests of effects come with the effect plug-ins; here is the shape
// the rest of the model relies on and the effect's name on file.
#include <memory>
#include <string>

#include "model/NLTrackGroup.h"

class NLComplexParamList;

class NLFilter : public NLTrackGroup {
 public:
  NLFilter();
  explicit NLFilter(NLOMFObject* owner);
  NLFilter(const NLFilter& other);
  ~NLFilter() override;
  NLOMFObject* Clone() const override { return new NLFilter(*this); }

  void Read(NLHeader* context, omfObject_t object) override;
  void Write(omfObject_t file, omfObject_t* object) override;
  // Code 5: the nearest filter is this one.
  bool Query(long code, NLOMFObject* requester, void* result) override;

  const std::string& GetPlugInName() const { return plugInName_; }
  void SetPlugInName(const std::string& name) { plugInName_ = name; }
  // The media kind the effect handles (1 video, 2 audio); 0 until bound.
  virtual bool HasMediaKind(int kind) const { return kind == mediaKind_; }
  void SetMediaKind(int kind) { mediaKind_ = kind; }
  // The effect type the sequence classifies with.
  virtual int32_t GetFilterType() const { return 0; }

 protected:
  // Writes the filter part (and the group below it) into an object made by
  // the subclass.
  void WriteFilterPart(omfObject_t file, omfObject_t* object);

 private:
  std::string plugInName_;
  int mediaKind_ = 0;
};

class NLOneInputFilter : public NLFilter {
 public:
  using NLFilter::NLFilter;
  NLOMFObject* Clone() const override { return new NLOneInputFilter(*this); }
  // The stored length, not the inputs'.
  TimeValue GetLength() const override { return NLComponent::GetLength(); }
  void Write(omfObject_t file, omfObject_t* object) override;
};

class NLFillerFilter : public NLFilter {
 public:
  using NLFilter::NLFilter;
  NLOMFObject* Clone() const override { return new NLFillerFilter(*this); }
  // The stored length, not the inputs'.
  TimeValue GetLength() const override { return NLComponent::GetLength(); }
  void Write(omfObject_t file, omfObject_t* object) override;
};
