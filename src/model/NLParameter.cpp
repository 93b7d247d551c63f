/*
 * Holds the animated values of an effect and moves them to and from stored objects. A parameter is
 * a typed block of bytes, a key frame puts one at a time, a key-frame list keeps frames in
 * ascending time with one frame per time, and a complex list applies edits across several such
 * lists. Edits that change a time take the frame out and put it back through InsertKeyFrame, which
 * is what keeps the order. Read and Write must agree on which properties are left out, since
 * several are stored only when they carry something.
 */
#include "model/NLParameter.h"

#include <algorithm>
#include <cstring>

#include "model/ModelErrors.h"
#include "model/NLFilter.h"
#include "model/ObjectArrays.h"
#include "model/PrivateProperties.h"
#include "storage/compat/OMCompat.h"

// ---- values ----

int32_t NLParameter::SizeOfType(int16_t type) {
  // Text and blocks fall to 0 because their size comes from their content; SetType takes 0 as
  // "leave size_ as it is".
  switch (type) {
    case kParamLong:
    case kParamFloat:
      return 4;
    case kParamBool:
      return 1;
    case kParamColour:
      return 6;
    case kParamPoint:
    case kParamDoubleFloat:
      return 8;
    case kParamDoubleColour:
      return 12;
    default:
      return 0;
  }
}

NLParameter::NLParameter(int16_t type, const void* value, int32_t size) : size_(size) {
  // Size 0 means the size follows from the type, or from the text for kParamText; another size is
  // taken as given. SetValue then copies as many bytes as were allocated, so for types other than
  // text the caller's value must be at least that long.
  if (size == 0)
    SetType(type, value);
  else
    type_ = type;
  AllocateData();
  if (value) SetValue(value);
}

NLParameter::NLParameter(const NLParameter& other)
    : NLOMFObject(other), type_(other.type_), data_(other.data_), size_(other.size_) {}

void NLParameter::SetType(int16_t type, const void* value) {
  type_ = type;
  if (type == kParamText) {
    // The size counts the terminator: "abc" gives 4. Longer text is cut so that text and
    // terminator fit in kParamTextSize. Without a value the size stays unchanged.
    if (value) size_ = int32_t(strnlen(static_cast<const char*>(value), kParamTextSize - 1)) + 1;
  } else if (int32_t fixed = SizeOfType(type)) {
    size_ = fixed;
  }
}

void NLParameter::AllocateData() {
  // Old bytes are dropped first, so a size of zero or less leaves no data and a positive one
  // starts as all zeros.
  data_.clear();
  if (size_ <= 0) return;
  try {
    data_.assign(size_t(size_), 0);
  } catch (const std::bad_alloc&) {
    ModelCheck(false, memFullErr);
  }
}

void NLParameter::SetValue(const void* value) {
  if (!value) return;
  if (type_ == kParamText) {
    const char* text = static_cast<const char*>(value);
    int32_t length = int32_t(strnlen(text, kParamTextSize - 1));
    // Text carries its own length, so the buffer follows it: going from "abc" to "hello" takes the
    // size from 4 to 6. SetDataSize resizes only a buffer that already has bytes, hence the check
    // for an empty one below.
    if (length + 1 != size_) SetDataSize(length + 1);
    if (data_.empty()) AllocateData();
    std::memcpy(data_.data(), text, size_t(length));
    data_[size_t(length)] = 0;
    return;
  }
  if (data_.empty() && size_ > 0) AllocateData();
  // The length is that of the buffer, not of the caller's value, which must hold at least as many
  // bytes.
  if (!data_.empty()) std::memcpy(data_.data(), value, data_.size());
}

void NLParameter::GetValue(void* out) const {
  if (!data_.empty()) std::memcpy(out, data_.data(), data_.size());
}

void NLParameter::SetDataSize(int32_t size) {
  // Zero is ignored, so a value can't be emptied this way. Growing keeps the old bytes and adds
  // zeros; shrinking cuts the tail. A value without bytes only notes the new size and gets its
  // memory at the next SetValue.
  if (size == size_ || size == 0) return;
  size_ = size;
  if (!data_.empty()) {
    try {
      data_.resize(size_t(std::max(size, 0)), 0);
    } catch (const std::bad_alloc&) {
      ModelCheck(false, memFullErr);
    }
  }
}

void NLParameter::Read(NLHeader*, omfObject_t object) {
  int16_t type = 0;
  ModelCheck(ReadPrivateInt16(object, kParmType, &type), kErrObjectRead);
  // Cleared so that a type without a fixed size doesn't keep the size this object had before the
  // read.
  size_ = 0;
  SetType(type);
  auto readBytes = [&](long index) {
    // Stored arrays hold exactly the type's size.
    ModelCheck(LengthPrivateBytes(object, index) == size_, kErrObjectRead);
    AllocateData();
    ModelCheck(ReadPrivateBytes(object, index, data_.data(), size_), kErrObjectRead);
  };
  switch (type) {
    case kParamLong:
    case kParamBool: {
      int32_t value = 0;
      ModelCheck(ReadPrivateInt32(object, kParmData, &value), kErrObjectRead);
      AllocateData();
      // A bool is stored as a 32-bit integer but held in one byte, so only the low eight bits are
      // kept.
      if (type == kParamBool)
        data_[0] = uint8_t(value);
      else
        std::memcpy(data_.data(), &value, 4);
      break;
    }
    case kParamFloat: {
      float value = 0;
      ModelCheck(ReadPrivateFloat(object, kParmFloat, &value), kErrObjectRead);
      AllocateData();
      std::memcpy(data_.data(), &value, 4);
      break;
    }
    case kParamText: {
      char text[kParamTextSize] = {};
      ModelCheck(ReadPrivateString(object, kParmString, text, sizeof text), kErrObjectRead);
      // Text that fills the whole buffer has no terminator and is refused before anything treats
      // it as a C string.
      ModelCheck(strnlen(text, sizeof text) < sizeof text, kErrObjectRead);
      size_ = 0;
      SetType(type, text);
      AllocateData();
      SetValue(text);
      break;
    }
    case kParamColour:
      readBytes(kParmRGBColor);
      break;
    case kParamPoint:
      readBytes(kParmDLong);
      break;
    case kParamDoubleColour:
      readBytes(kParmDRGBColor);
      break;
    case kParamDoubleFloat:
      readBytes(kParmDFloat);
      break;
    case kParamBlock: {
      int32_t size = 0;
      ModelCheck(ReadPrivateInt32(object, kParmPtrSize, &size) && size >= 0, kErrObjectRead);
      // The size a file claims is checked against the bytes it holds (and a
      // sane limit) before anything is allocated for it.
      ModelCheck(size <= kMaxParamBlockSize, kErrObjectRead);
      // Must be set before readBytes, which compares the stored length with size_. An empty block
      // has no kParmPtr property, so it is not looked for; clearing data_ keeps earlier bytes from
      // surviving in that case.
      size_ = size;
      data_.clear();
      if (size > 0) readBytes(kParmPtr);
      break;
    }
    // A type without a case here is accepted with no data, and Write stores just the type number
    // for it.
    default:
      break;
  }
}

void NLParameter::Write(omfObject_t file, omfObject_t* object) {
  if (!*object) *object = omfsCompatObjectNew(file, "PARM");
  ModelCheck(*object && WritePrivateInt16(*object, kParmType, type_), kErrObjectWrite);
  bool ok = true;
  const uint8_t* data = GetData();
  // Writes exactly the asked size, padding with zeros when fewer bytes are held: a colour with 4
  // bytes goes out as 6, the last two zero. Read insists on the exact length, so a short array
  // could not be read back.
  auto bytes = [&](long index, int32_t size) {
    std::vector<uint8_t> value(size_t(size), 0);
    if (data) std::memcpy(value.data(), data, std::min<size_t>(value.size(), data_.size()));
    return WritePrivateBytes(*object, index, value.data(), size);
  };
  switch (type_) {
    case kParamLong: {
      int32_t value = 0;
      if (data_.size() >= 4) std::memcpy(&value, data, 4);
      ok = WritePrivateInt32(*object, kParmData, value);
      break;
    }
    case kParamBool:
      ok = WritePrivateInt32(*object, kParmData, data ? data[0] : 0);
      break;
    case kParamFloat: {
      float value = 0;
      if (data_.size() >= 4) std::memcpy(&value, data, 4);
      ok = WritePrivateFloat(*object, kParmFloat, value);
      break;
    }
    case kParamText: {
      // The search for the terminator is bounded by the buffer, so bytes without one are still
      // written as text of at most that length.
      std::string text =
          data ? std::string(reinterpret_cast<const char*>(data),
                             strnlen(reinterpret_cast<const char*>(data), data_.size()))
               : std::string();
      ok = WritePrivateString(*object, kParmString, text.c_str());
      break;
    }
    case kParamColour:
      ok = bytes(kParmRGBColor, 6);
      break;
    case kParamPoint:
      ok = bytes(kParmDLong, 8);
      break;
    case kParamDoubleColour:
      ok = bytes(kParmDRGBColor, 12);
      break;
    case kParamDoubleFloat:
      ok = bytes(kParmDFloat, 8);
      break;
    case kParamBlock:
      // The size goes first and an empty block stores nothing more, matching what Read expects.
      ok =
          WritePrivateInt32(*object, kParmPtrSize, size_) && (size_ == 0 || bytes(kParmPtr, size_));
      break;
    default:
      break;
  }
  ModelCheck(ok, kErrObjectWrite);
}

// ---- key frames ----

NLKeyFrame::NLKeyFrame(int32_t time, std::unique_ptr<NLParameter> value, float easeIn,
                       float easeOut, float tension, float continuity, float bias, int16_t method)
    : time_(method == kMethodConstant ? 0 : time),
      easeIn_(easeIn),
      easeOut_(easeOut),
      continuity_(continuity),
      bias_(bias),
      tension_(tension),
      method_(method) {
  SetParameter(std::move(value));
}

// The value is cloned, not shared, and goes through SetParameter so that its owner is the new
// frame. The copied frame itself has no owner until a list adopts it.
NLKeyFrame::NLKeyFrame(const NLKeyFrame& other)
    : NLOMFObject(other),
      time_(other.time_),
      easeIn_(other.easeIn_),
      easeOut_(other.easeOut_),
      continuity_(other.continuity_),
      bias_(other.bias_),
      tension_(other.tension_),
      method_(other.method_) {
  if (other.value_)
    SetParameter(std::unique_ptr<NLParameter>(static_cast<NLParameter*>(other.value_->Clone())));
}

void NLKeyFrame::SetParameter(std::unique_ptr<NLParameter> value) {
  value_ = std::move(value);
  // Without this link a question asked by the value could not climb to the list and the effect.
  if (value_) value_->SetOwner(this);
}

void NLKeyFrame::SetTCB(float tension, float continuity, float bias) {
  tension_ = tension;
  continuity_ = continuity;
  bias_ = bias;
}

// A frame's time counts in the edit rate of the enclosing effect. It is returned unchanged when
// there is no effect to ask or the rates have the same numerator and denominator. Equal rates
// written differently, such as 30/1 and 60/2, still go through the conversion.
int32_t NLKeyFrame::GetTimeInRate(const EditRate& rate) {
  NLFilter* effect = GetEnclosingFilter();
  const EditRate& own = effect ? effect->GetEditRate() : rate;
  if (!effect || (own.numerator == rate.numerator && own.denominator == rate.denominator))
    return time_;
  TimeValue value{time_, effect->GetEditRate()};
  ConvertTimeRate(&value, &rate);
  return value.count;
}

void NLKeyFrame::SetInterpolation(int16_t method, float easeIn, float easeOut, float tension,
                                  float continuity, float bias) {
  method_ = method;
  easeIn_ = easeIn;
  easeOut_ = easeOut;
  SetTCB(tension, continuity, bias);
}

void NLKeyFrame::GetInterpolation(float* easeIn, float* easeOut, float* tension,
                                  float* continuity, float* bias, int16_t* method) const {
  *easeIn = easeIn_;
  *easeOut = easeOut_;
  *tension = tension_;
  *continuity = continuity_;
  *bias = bias_;
  *method = method_;
}

void NLKeyFrame::Read(NLHeader* context, omfObject_t object) {
  ModelCheck(ReadPrivateInt32(object, kKeyfTime, &time_), kErrObjectRead);
  omfObject_t param = nullptr;
  // A frame may have no value. Write stops at the same point, so the method and the curve settings
  // are not stored for it and keep what they had before the read.
  if (!ReadPrivateObjRef(object, kKeyfParam, &param) || !param) return;
  auto value = std::make_unique<NLParameter>();
  value->Read(context, param);
  SetParameter(std::move(value));
  ModelCheck(ReadPrivateInt16(object, kKeyfMethod, &method_), kErrObjectRead);
  if (method_ == kMethodEase || method_ == kMethodTCB) {
    // The results are not checked because Write leaves out zeros; a missing property leaves the
    // field as it was.
    ReadPrivateFloat(object, kKeyfEIn, &easeIn_);
    ReadPrivateFloat(object, kKeyfEOut, &easeOut_);
  }
  if (method_ == kMethodTCB) {
    ReadPrivateFloat(object, kKeyfCont, &continuity_);
    ReadPrivateFloat(object, kKeyfBias, &bias_);
    ReadPrivateFloat(object, kKeyfTension, &tension_);
  }
}

void NLKeyFrame::Write(omfObject_t file, omfObject_t* object) {
  if (!*object) *object = omfsCompatObjectNew(file, "KEYF");
  ModelCheck(*object && WritePrivateInt32(*object, kKeyfTime, time_), kErrObjectWrite);
  if (!value_) return;
  omfObject_t param = nullptr;
  value_->Write(file, &param);
  bool ok = param && WritePrivateObjRef(*object, kKeyfParam, param) &&
            WritePrivateInt16(*object, kKeyfMethod, method_);
  // A zero is left out and counts as success, which is why Read treats these properties as
  // optional.
  auto nonZero = [&](long index, float v) {
    return v == 0 || WritePrivateFloat(*object, index, v);
  };
  if (ok && (method_ == kMethodEase || method_ == kMethodTCB))
    ok = nonZero(kKeyfEIn, easeIn_) && nonZero(kKeyfEOut, easeOut_);
  if (ok && method_ == kMethodTCB)
    ok = nonZero(kKeyfCont, continuity_) && nonZero(kKeyfBias, bias_) &&
         nonZero(kKeyfTension, tension_);
  ModelCheck(ok, kErrObjectWrite);
}

// ---- key-frame lists ----

NLKeyFrameList::NLKeyFrameList(const std::string& name, int16_t type, int16_t controlID,
                               const void* value, int32_t size)
    : type_(type), controlID_(controlID), valueSize_(size) {
  SetName(name);
  // The size is passed on as given, so 0 lets the parameter work it out from the type. Values made
  // later from valueSize_ follow the same rule.
  default_ = std::make_unique<NLParameter>(type, value, size);
  default_->SetOwner(this);
}

NLKeyFrameList::NLKeyFrameList(const NLKeyFrameList& other)
    : name_(other.name_),
      type_(other.type_),
      controlID_(other.controlID_),
      widgetID_(other.widgetID_),
      valueSize_(other.valueSize_),
      flags_(other.flags_) {
  if (other.default_) {
    default_ = std::make_unique<NLParameter>(*other.default_);
    default_->SetOwner(this);
  }
  // Appends clones in the same order, so the ascending times carry over, and makes this list the
  // owner of each copied frame.
  other.DuplicateItems(*this, true);
}

void NLKeyFrameList::SetMethodForAll(int16_t method) {
  for (int32_t i = 1; i <= Count(); ++i) Get(i)->SetMethod(method);
}

// Overwrites the frame at that time if there is one. Otherwise, when FirstItemHasType4 answers
// true, the first frame takes the value whatever the time. Failing both, a new frame is inserted:
// with frames at 0 and 10, a value for 5 lands between them.
void NLKeyFrameList::SetValueAtTime(const void* value, int32_t time) {
  if (NLKeyFrame* frame = FindKeyFrameAt(time)) {
    if (frame->GetParameter())
      frame->GetParameter()->SetValue(value);
    else
      frame->SetParameter(std::make_unique<NLParameter>(type_, value, valueSize_));
    return;
  }
  if (FirstItemHasType4()) {
    NLKeyFrame* first = Get(1);
    if (first->GetParameter())
      first->GetParameter()->SetValue(value);
    else
      first->SetParameter(std::make_unique<NLParameter>(type_, value, valueSize_));
    return;
  }
  // A new frame takes the method of the first one, so the list stays uniform if it was; an empty
  // list starts with kMethodEase.
  int16_t method = Count() > 0 ? Get(1)->GetMethod() : int16_t(kMethodEase);
  InsertKeyFrame(
      std::make_unique<NLKeyFrame>(time, std::make_unique<NLParameter>(type_, value, valueSize_),
                                   0.f, 0.f, 0.f, 0.f, 0.f, method));
}

// Keeps times ascending and unique. With frames at 0, 10 and 20, a frame at 15 goes in at position
// 3 and the answer is true; a frame at 10 replaces the one there and the answer is false. The
// replaced frame is deleted, so pointers to it must not be used afterwards.
bool NLKeyFrameList::InsertKeyFrame(std::unique_ptr<NLKeyFrame> frame) {
  frame->SetOwner(this);
  int32_t time = frame->GetTime();
  int32_t at = 1;
  for (; at <= Count(); ++at) {
    int32_t t = Get(at)->GetTime();
    if (t == time) {
      RemoveAt(at).reset();
      InsertAt(at, std::move(frame));
      return false;
    }
    if (t > time) break;
  }
  InsertAt(at, std::move(frame));
  return true;
}

// The frame has no value yet, so callers of GetParameter must expect null. The pointer stays good
// after the move because the list holds the same object.
NLKeyFrame* NLKeyFrameList::AddKeyFrameAt(int32_t time) {
  auto frame = std::make_unique<NLKeyFrame>(time);
  NLKeyFrame* raw = frame.get();
  InsertKeyFrame(std::move(frame));
  return raw;
}

void NLKeyFrameList::DeleteKeyFrameAt(int32_t time) {
  // Starts at 2, so the first frame is never deleted here, even when its time matches.
  // RemoveKeyFrameAt starts at 1 and can take it.
  for (int32_t at = 2; at <= Count(); ++at)
    if (Get(at)->GetTime() == time) {
      RemoveAt(at).reset();
      return;
    }
}

void NLKeyFrameList::RemoveKeyFrameAt(int32_t time) {
  for (int32_t at = 1; at <= Count(); ++at)
    if (Get(at)->GetTime() == time) {
      RemoveAt(at).reset();
      return;
    }
}

NLKeyFrame* NLKeyFrameList::FindKeyFrameAt(int32_t time) const {
  for (int32_t at = 1; at <= Count(); ++at)
    if (Get(at)->GetTime() == time) return Get(at);
  return nullptr;
}

// Bit 8 accepts a frame exactly at the time, bit 1 looks later and bit 2 earlier; with both
// directions set, later wins. For frames at 0, 10 and 20 and time 10, flags 1 gives 20, flags 2
// gives 0 and flags 9 gives 10. The answer is -1 when nothing fits.
int32_t NLKeyFrameList::FindNearestKeyFrameTime(int32_t time, uint32_t flags) const {
  int32_t best = -1;
  for (int32_t at = 1; at <= Count(); ++at) {
    int32_t t = Get(at)->GetTime();
    if ((flags & 8) && t == time) return t;
    if (flags & 1) {
      if (t > time && (best == -1 || t < best)) best = t;
    } else if (flags & 2) {
      if (t < time && (best == -1 || t > best)) best = t;
    }
  }
  return best;
}

const uint8_t* NLKeyFrameList::GetDefaultValueData() const {
  return default_ ? default_->GetData() : nullptr;
}

void NLKeyFrameList::SetDefaultValue(const void* value) {
  if (!default_) {
    default_ = std::make_unique<NLParameter>(type_, nullptr, valueSize_);
    default_->SetOwner(this);
  }
  default_->SetValue(value);
}

int32_t NLKeyFrameList::GetValueSize() {
  // Key frames of the "Master" list and those added without a value have
  // no value to take the size from.
  if (Count() > 0 && Get(1)->GetParameter()) valueSize_ = Get(1)->GetParameter()->GetDataSize();
  return valueSize_;
}

void NLKeyFrameList::SetValueSize(int32_t size) {
  valueSize_ = size;
  // Frames without a value are passed over. A size of 0 is recorded for the list but leaves
  // existing values as they are, because SetDataSize ignores it.
  for (int32_t at = 1; at <= Count(); ++at)
    if (NLParameter* value = Get(at)->GetParameter()) value->SetDataSize(size);
}

void NLKeyFrameList::Read(NLHeader* context, omfObject_t object) {
  char name[kParamTextSize] = {};
  ModelCheck(ReadPrivateString(object, kKeflName, name, sizeof name), kErrObjectRead);
  ModelCheck(strnlen(name, sizeof name) < sizeof name, kErrObjectRead);
  name_ = name;
  ModelCheck(ReadPrivateInt16(object, kKeflType, &type_), kErrObjectRead);
  ReadObjectArray(*this, context, object, kKeflKeyFrames);
  // The stored widget property carries controlID_; widgetID_, the flags and the default value are
  // not stored, so after a read they are whatever this object had before.
  ModelCheck(ReadPrivateInt16(object, kKeflWidgetID, &controlID_), kErrObjectRead);
}

void NLKeyFrameList::Write(omfObject_t file, omfObject_t* object) {
  if (!*object) *object = omfsCompatObjectNew(file, "KEFL");
  ModelCheck(*object && WritePrivateString(*object, kKeflName, name_.c_str()) &&
                 WritePrivateInt16(*object, kKeflType, type_),
             kErrObjectWrite);
  WriteObjectArray(*this, file, *object, kKeflKeyFrames);
  ModelCheck(WritePrivateInt16(*object, kKeflWidgetID, controlID_), kErrObjectWrite);
}

// ---- the lists of an effect ----

void NLComplexParamList::Read(NLHeader* context, omfObject_t object) {
  ReadObjectArray(*this, context, object, kCmplParams);
}

void NLComplexParamList::Write(omfObject_t file, omfObject_t* object) {
  if (!*object) *object = omfsCompatObjectNew(file, "CMPL");
  ModelCheck(*object != nullptr, kErrObjectWrite);
  WriteObjectArray(*this, file, *object, kCmplParams);
}

void NLComplexParamList::CopyFrom(const NLComplexParamList& other) {
  // The old lists go first, so other must be a different object; copying a list onto itself would
  // leave it empty.
  DeleteItems();
  other.DuplicateItems(*this, true);
}

void NLComplexParamList::DeleteKeyFramesAt(int32_t time) {
  for (int32_t i = 1; i <= Count(); ++i) Get(i)->DeleteKeyFrameAt(time);
}

bool NLComplexParamList::HasList(const std::string& name) const {
  for (int32_t i = 1; i <= Count(); ++i)
    if (Get(i)->GetName() == name) return true;
  return false;
}

NLKeyFrameList* NLComplexParamList::FindList(const std::string& name) const {
  // Skips the first list, unlike HasList. For a name that only the first list has, HasList answers
  // true and this answers null.
  for (int32_t i = 2; i <= Count(); ++i)
    if (Get(i)->GetName() == name) return Get(i);
  return nullptr;
}

void NLComplexParamList::MoveKeyFrameTime(int32_t oldTime, int32_t newTime) {
  for (int32_t i = 1; i <= Count(); ++i) {
    NLKeyFrameList* list = Get(i);
    for (int32_t at = 2; at <= list->Count(); ++at)
      if (list->Get(at)->GetTime() == oldTime) {
        // The frame is taken out before its time changes, because InsertKeyFrame relies on the
        // rest being in order. Moving 10 to 30 among 0, 10, 20 gives 0, 20, 30. A frame already at
        // newTime is replaced, and the first frame is not moved.
        std::unique_ptr<NLKeyFrame> frame = list->RemoveAt(at);
        frame->SetTime(newTime);
        list->InsertKeyFrame(std::move(frame));
        break;
      }
  }
}

void NLKeyFrameList::ChangeRate(const EditRate& from, const EditRate& to) {
  if (EditRatesEqual(&from, &to)) return;
  // All frames are taken out before any is converted; otherwise a converted time could hit a frame
  // still counted in the old rate and replace it. If two frames convert to the same time, the
  // later one stays.
  std::vector<std::unique_ptr<NLKeyFrame>> moved;
  while (Count() > 0) moved.push_back(RemoveAt(1));
  for (auto& frame : moved) {
    // Zero is the same at any rate, and negative times are left unchanged too.
    if (frame->GetTime() > 0) {
      TimeValue value{frame->GetTime(), from};
      ConvertTimeRate(&value, &to);
      frame->SetTime(value.count);
    }
    InsertKeyFrame(std::move(frame));
  }
}

void NLComplexParamList::ChangeKeyFrameRate(const EditRate& from, const EditRate& to) {
  for (int32_t i = 1; i <= Count(); ++i) Get(i)->ChangeRate(from, to);
}

// The first frame stays where it is and is not scaled. Results are cut toward zero: with factor
// 0.5, 15 becomes 7. Times that fall together merge, so 10 and 11 both become 5 and the later
// frame replaces the earlier. The frames are taken out first so that scaled times never meet
// unscaled ones beyond the first.
void NLComplexParamList::ScaleKeyFrameTimes(float factor) {
  for (int32_t i = 1; i <= Count(); ++i) {
    NLKeyFrameList* list = Get(i);
    std::vector<std::unique_ptr<NLKeyFrame>> moved;
    while (list->Count() > 1) moved.push_back(list->RemoveAt(2));
    for (auto& frame : moved) {
      frame->SetTime(int32_t(float(frame->GetTime()) * factor));
      list->InsertKeyFrame(std::move(frame));
    }
  }
}
