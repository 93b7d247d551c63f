#include "model/NLParameter.h"

#include "model/ModelErrors.h"
#include "model/ObjectArrays.h"
#include "model/PrivateProperties.h"
#include "storage/compat/OMCompat.h"

void NLParameter::Read(NLHeader*, omfObject_t object) {
  ReadPrivateInt16(object, kParmType, &type_);
  ReadPrivateInt32(object, kParmData, &data_);
}

void NLParameter::Write(omfObject_t file, omfObject_t* object) {
  if (!*object)
    *object = omfsCompatObjectNew(file, "PARM");
  ModelCheck(*object && WritePrivateInt16(*object, kParmType, type_) &&
                 WritePrivateInt32(*object, kParmData, data_),
             kErrModelWrite);
}

NLKeyFrame::NLKeyFrame(const NLKeyFrame& other) : NLOMFObject(other), time_(other.time_) {
  if (other.value_)
    SetValue(std::unique_ptr<NLParameter>(static_cast<NLParameter*>(other.value_->Clone())));
}

void NLKeyFrame::SetValue(std::unique_ptr<NLParameter> value) {
  value_ = std::move(value);
  if (value_)
    value_->SetOwner(this);
}

void NLKeyFrame::Read(NLHeader* context, omfObject_t object) {
  ModelCheck(ReadPrivateInt32(object, kKeyfTime, &time_), kErrModelRead);
  omfObject_t param = nullptr;
  if (ReadPrivateObjRef(object, kKeyfParam, &param) && param) {
    auto value = std::make_unique<NLParameter>();
    value->Read(context, param);
    SetValue(std::move(value));
  }
}

void NLKeyFrame::Write(omfObject_t file, omfObject_t* object) {
  if (!*object)
    *object = omfsCompatObjectNew(file, "KEYF");
  ModelCheck(*object && WritePrivateInt32(*object, kKeyfTime, time_), kErrModelWrite);
  if (value_) {
    omfObject_t param = nullptr;
    value_->Write(file, &param);
    ModelCheck(param && WritePrivateObjRef(*object, kKeyfParam, param), kErrModelWrite);
  }
}

NLKeyFrame* NLKeyFrameList::AddKeyFrameAt(int32_t time) {
  int32_t at = 1;
  for (; at <= Count(); ++at) {
    if (Get(at)->GetTime() == time)
      return Get(at);
    if (Get(at)->GetTime() > time)
      break;
  }
  auto frame = std::make_unique<NLKeyFrame>(time);
  frame->SetOwner(this);
  return InsertAt(at, std::move(frame));
}

void NLKeyFrameList::RemoveKeyFrameAt(int32_t time) {
  for (int32_t at = 1; at <= Count(); ++at)
    if (Get(at)->GetTime() == time) {
      RemoveAt(at);
      return;
    }
}

void NLKeyFrameList::Read(NLHeader* context, omfObject_t object) {
  char name[256] = {};
  if (ReadPrivateString(object, kKeflName, name, sizeof name))
    name_ = name;
  ReadPrivateInt16(object, kKeflType, &type_);
  ReadPrivateInt16(object, kKeflWidgetID, &widgetID_);
  ReadObjectArray(*this, context, object, kKeflKeyFrames);
}

void NLKeyFrameList::Write(omfObject_t file, omfObject_t* object) {
  if (!*object)
    *object = omfsCompatObjectNew(file, "KEFL");
  ModelCheck(*object != nullptr, kErrModelWrite);
  bool ok = true;
  if (!name_.empty())
    ok = WritePrivateString(*object, kKeflName, name_.c_str());
  if (ok && type_ != 0)
    ok = WritePrivateInt16(*object, kKeflType, type_);
  if (ok && widgetID_ != 0)
    ok = WritePrivateInt16(*object, kKeflWidgetID, widgetID_);
  ModelCheck(ok, kErrModelWrite);
  WriteObjectArray(*this, file, *object, kKeflKeyFrames);
}

void NLComplexParamList::Read(NLHeader* context, omfObject_t object) {
  ReadObjectArray(*this, context, object, kCmplParams);
}

void NLComplexParamList::Write(omfObject_t file, omfObject_t* object) {
  if (!*object)
    *object = omfsCompatObjectNew(file, "CMPL");
  ModelCheck(*object != nullptr, kErrModelWrite);
  WriteObjectArray(*this, file, *object, kCmplParams);
}
