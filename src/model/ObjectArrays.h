#pragma once
// The pattern every stored list follows: the items of an object list as an
// array of object references in one private property, in list order.
#include <memory>

#include "model/ModelErrors.h"
#include "model/NLOMFObject.h"
#include "model/ObjectFactory.h"
#include "model/PrivateProperties.h"

// A new item of class T for each element of the array, read and appended.
template <class T>
void ReadObjectArray(NLObjectList<T>& list, NLHeader* context, omfObject_t object, long index) {
  int32_t count = LengthPrivateObjRefArray(object, index);
  for (int32_t k = 1; k <= count; ++k) {
    omfObject_t element = nullptr;
    ModelCheck(GetNthPrivateObjRef(object, index, k, &element) && element, kErrObjectRead);
    auto item = std::make_unique<T>();
    item->SetOwner(&list);
    item->Read(context, element);
    list.Append(std::move(item));
  }
}

// Each item writes its own object, which is appended to the array; an item
// that `skip` refuses is left out.
template <class T, class Skip>
void WriteObjectArray(const NLObjectList<T>& list, omfObject_t file, omfObject_t object, long index,
                      Skip skip) {
  for (int32_t k = 1; k <= list.Count(); ++k) {
    if (skip(*list.Get(k))) continue;
    omfObject_t element = nullptr;
    list.Get(k)->Write(file, &element);
    ModelCheck(element && AppendPrivateObjRef(object, index, element), kErrObjectWrite);
  }
}
template <class T>
void WriteObjectArray(const NLObjectList<T>& list, omfObject_t file, omfObject_t object,
                      long index) {
  WriteObjectArray(list, file, object, index, [](const T&) { return false; });
}
