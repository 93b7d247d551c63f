#pragma once
// Parameters of effects and their key frames. A parameter is a typed value;
// a key frame holds one at a time in the effect, with the interpolation
// settings toward its neighbours; a key-frame list holds one parameter's key
// frames in ascending time; a complex list holds every list of an effect,
// the "Master" list (key frames without values) first. Component markers
// are a key-frame list too (their first entry at -1).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/TimeValue.h"
#include "model/NLOMFObject.h"

// Value types 1..9: 32-bit integer, 32-bit float, text, flag byte, RGB
// colour, two integers, two colours, a block of given size, two floats.
enum ParameterType : int16_t {
  kParamLong = 1,
  kParamFloat = 2,
  kParamText = 3,
  kParamBool = 4,
  kParamColour = 5,
  kParamPoint = 6,
  kParamDoubleColour = 7,
  kParamBlock = 8,
  kParamDoubleFloat = 9
};

// Interpolation methods; 4 marks a value that is not animated.
enum KeyFrameMethod : int16_t { kMethodEase = 1, kMethodTCB = 2, kMethodConstant = 4 };

// Texts are shorter than this, terminator included.
constexpr int32_t kParamTextSize = 256;
// The largest block a stored type-8 value may hold.
constexpr int32_t kMaxParamBlockSize = 16 << 20;

class NLParameter : public NLOMFObject {
 public:
  NLParameter() = default;
  // size 0: the size follows from the type. value may be null.
  NLParameter(int16_t type, const void* value, int32_t size);
  NLParameter(const NLParameter& other);
  NLOMFObject* Clone() const override { return new NLParameter(*this); }
  void Read(NLHeader* context, omfObject_t object) override;
  void Write(omfObject_t file, omfObject_t* object) override;

  int16_t GetType() const { return type_; }
  // Sets the size from the type (a text's from the value, when given).
  virtual void SetType(int16_t type, const void* value = nullptr);
  virtual void AllocateData();
  virtual void GetValue(void* out) const;
  virtual void SetValue(const void* value);
  virtual int32_t GetDataSize() const { return size_; }
  virtual void SetDataSize(int32_t size);
  const uint8_t* GetData() const { return data_.empty() ? nullptr : data_.data(); }
  bool HasData() const { return !data_.empty(); }

  // The fixed size of a type; 0 for texts, blocks and unknown types.
  static int32_t SizeOfType(int16_t type);

 private:
  int16_t type_ = kParamLong;
  std::vector<uint8_t> data_;
  int32_t size_ = 0;
};

class NLKeyFrame : public NLOMFObject {
 public:
  NLKeyFrame() = default;
  explicit NLKeyFrame(int32_t time) : time_(time) {}
  // Method 4 forces the time to 0.
  NLKeyFrame(int32_t time, std::unique_ptr<NLParameter> value, float easeIn, float easeOut,
             float tension, float continuity, float bias, int16_t method);
  NLKeyFrame(const NLKeyFrame& other);
  NLOMFObject* Clone() const override { return new NLKeyFrame(*this); }
  void Read(NLHeader* context, omfObject_t object) override;
  void Write(omfObject_t file, omfObject_t* object) override;

  int32_t GetTime() const { return time_; }
  void SetTime(int32_t time) { time_ = time; }
  // The time in another rate (the enclosing effect's rate to `rate`).
  int32_t GetTimeInRate(const EditRate& rate);
  NLParameter* GetParameter() const { return value_.get(); }
  NLParameter* GetValue() const { return value_.get(); }
  void SetParameter(std::unique_ptr<NLParameter> value);
  void SetValue(std::unique_ptr<NLParameter> value) { SetParameter(std::move(value)); }
  float GetEaseIn() const { return easeIn_; }
  void SetEaseIn(float v) { easeIn_ = v; }
  float GetEaseOut() const { return easeOut_; }
  void SetEaseOut(float v) { easeOut_ = v; }
  float GetTension() const { return tension_; }
  void SetTension(float v) { tension_ = v; }
  float GetBias() const { return bias_; }
  void SetBias(float v) { bias_ = v; }
  float GetContinuity() const { return continuity_; }
  void SetContinuity(float v) { continuity_ = v; }
  void SetTCB(float tension, float continuity, float bias);
  int16_t GetMethod() const { return method_; }
  void SetMethod(int16_t method) { method_ = method; }
  void SetInterpolation(int16_t method, float easeIn, float easeOut, float tension,
                        float continuity, float bias);
  void GetInterpolation(float* easeIn, float* easeOut, float* tension, float* continuity,
                        float* bias, int16_t* method) const;

 private:
  int32_t time_ = 0;
  std::unique_ptr<NLParameter> value_;
  float easeIn_ = 0, easeOut_ = 0;
  float continuity_ = 0, bias_ = 0, tension_ = 0;
  int16_t method_ = kMethodEase;
};

class NLKeyFrameList : public NLObjectList<NLKeyFrame> {
 public:
  NLKeyFrameList() = default;
  NLKeyFrameList(const std::string& name, int16_t type, int16_t controlID, const void* value,
                 int32_t size);
  NLKeyFrameList(const NLKeyFrameList& other);
  NLOMFObject* Clone() const override { return new NLKeyFrameList(*this); }
  void Read(NLHeader* context, omfObject_t object) override;
  void Write(omfObject_t file, omfObject_t* object) override;

  const std::string& GetName() const { return name_; }
  void SetName(const std::string& name) { name_ = name.substr(0, kParamTextSize - 1); }
  int16_t GetType() const { return type_; }
  void SetType(int16_t type) { type_ = type; }
  int16_t GetControlID() const { return controlID_; }
  void SetControlID(int16_t id) { controlID_ = id; }
  int16_t GetWidgetID() const { return widgetID_; }
  void SetWidgetID(int16_t id) { widgetID_ = id; }
  bool IsOff() const { return flags_ & 1; }
  void SetOff(bool off) { flags_ = off ? flags_ | 1 : flags_ & ~1u; }
  bool IsMasterList() const { return name_ == "Master"; }
  bool FirstItemHasType4() const { return Count() > 0 && Get(1)->GetMethod() == kMethodConstant; }

  void SetMethodForAll(int16_t method);
  void SetValueAtTime(const void* value, int32_t time);
  // Inserts in time order; one at the same time is replaced (answers false).
  bool InsertKeyFrame(std::unique_ptr<NLKeyFrame> frame);
  // Every key frame's positive time counted in `to` instead of `from`;
  // frames that land on one count become one (the later kept).
  void ChangeRate(const EditRate& from, const EditRate& to);
  // A new key frame without value at the time (one there is replaced).
  NLKeyFrame* AddKeyFrameAt(int32_t time);
  // The first key frame at the time from the second on; the first stays.
  void DeleteKeyFrameAt(int32_t time);
  // Any key frame at the time (markers).
  void RemoveKeyFrameAt(int32_t time);
  NLKeyFrame* FindKeyFrameAt(int32_t time) const;
  // Flag 1: the next later key frame, flag 2: the previous earlier one, flag
  // 8: one exactly at the time first. -1 when none.
  int32_t FindNearestKeyFrameTime(int32_t time, uint32_t flags) const;
  const uint8_t* GetDefaultValueData() const;
  NLParameter* GetDefaultValue() const { return default_.get(); }
  void SetDefaultValue(const void* value);
  // The size of the values; the first key frame's when it holds one.
  int32_t GetValueSize();
  // Resizes every key frame that holds a value.
  void SetValueSize(int32_t size);

 private:
  std::string name_;
  int16_t type_ = kParamLong;
  int16_t controlID_ = 0;
  int16_t widgetID_ = 0;
  std::unique_ptr<NLParameter> default_;
  int32_t valueSize_ = 0;
  uint32_t flags_ = 0;
};

class NLComplexParamList : public NLObjectList<NLKeyFrameList> {
 public:
  void Read(NLHeader* context, omfObject_t object) override;
  void Write(omfObject_t file, omfObject_t* object) override;

  // Replaces this list's lists by clones of the other's.
  void CopyFrom(const NLComplexParamList& other);
  void DeleteKeyFramesAt(int32_t time);
  // Any list, "Master" included.
  bool HasList(const std::string& name) const;
  // From the second list on; null when none.
  NLKeyFrameList* FindList(const std::string& name) const;
  NLKeyFrameList* GetMasterList() const { return Count() > 0 ? Get(1) : nullptr; }
  void MoveKeyFrameTime(int32_t oldTime, int32_t newTime);
  void ScaleKeyFrameTimes(float factor);
  // ChangeRate on every list.
  void ChangeKeyFrameRate(const EditRate& from, const EditRate& to);
};
