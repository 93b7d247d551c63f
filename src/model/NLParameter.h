#pragma once
// Parameters of effects and their key frames. A key-frame list holds key
// frames in ascending time; component markers are a key-frame list too (its
// first entry at -1). Values, interpolation and the parameter types come
// with the effects; the times and the lists' storage are here.
#include <cstdint>
#include <memory>
#include <string>

#include "model/NLOMFObject.h"

class NLParameter : public NLOMFObject {
 public:
  NLParameter() = default;
  NLParameter(const NLParameter& other) = default;
  NLOMFObject* Clone() const override { return new NLParameter(*this); }
  void Read(NLHeader* context, omfObject_t object) override;
  void Write(omfObject_t file, omfObject_t* object) override;

  int16_t GetType() const { return type_; }
  void SetType(int16_t type) { type_ = type; }
  int32_t GetLong() const { return data_; }
  void SetLong(int32_t value) { data_ = value; }

 private:
  int16_t type_ = 0;
  int32_t data_ = 0;
};

class NLKeyFrame : public NLOMFObject {
 public:
  NLKeyFrame() = default;
  explicit NLKeyFrame(int32_t time) : time_(time) {}
  NLKeyFrame(const NLKeyFrame& other);
  NLOMFObject* Clone() const override { return new NLKeyFrame(*this); }
  void Read(NLHeader* context, omfObject_t object) override;
  void Write(omfObject_t file, omfObject_t* object) override;

  int32_t GetTime() const { return time_; }
  void SetTime(int32_t time) { time_ = time; }
  NLParameter* GetValue() const { return value_.get(); }
  void SetValue(std::unique_ptr<NLParameter> value);

 private:
  int32_t time_ = 0;
  std::unique_ptr<NLParameter> value_;
};

class NLKeyFrameList : public NLObjectList<NLKeyFrame> {
 public:
  void Read(NLHeader* context, omfObject_t object) override;
  void Write(omfObject_t file, omfObject_t* object) override;

  // Adds a key frame at the time, in time order; an existing one is kept.
  NLKeyFrame* AddKeyFrameAt(int32_t time);
  void RemoveKeyFrameAt(int32_t time);
  const std::string& GetName() const { return name_; }
  void SetName(const std::string& name) { name_ = name; }

 private:
  std::string name_;
  int16_t type_ = 0;
  int16_t widgetID_ = 0;
};

class NLComplexParamList : public NLObjectList<NLKeyFrameList> {
 public:
  void Read(NLHeader* context, omfObject_t object) override;
  void Write(omfObject_t file, omfObject_t* object) override;
};
