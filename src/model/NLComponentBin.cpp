/*
 * Keeps components in named bins and the bins in an ordered list, both counted from 1. A bin or
 * component gets its owner as it enters an array, which then owns it; removal clears the owner and
 * hands ownership back. Sorting changes bin numbers, so GetSortedPosition follows a bin by its
 * name across the sort.
 */
#include "model/NLComponentBin.h"

#include "foundation/Utilities.h"
#include "model/ModelErrors.h"
#include "model/ModelServices.h"
#include "model/ObjectFactory.h"
#include "model/ObjectArrays.h"
#include "model/PrivateProperties.h"
#include "storage/compat/OMCompat.h"

#include <cstdio>
#include <cstring>
#include <numeric>
#include <vector>

NLComponentBin::NLComponentBin(const char* name, uint8_t kind) : kind_(kind) { SetName(name); }

// Returns the bytes the whole name needs with its terminator, even when the copy was cut: "Reel"
// gives 5 whatever the size.
int32_t NLComponentBin::GetName(char* out, size_t size) const {
  CopyFixedText(out, size, name_);
  return int32_t(std::strlen(name_) + 1);
}

// The returned pointer is borrowed; the bin keeps the component.
NLComponent* NLComponentBin::Add(std::unique_ptr<NLComponent> component) {
  component->SetOwner(this);
  return Append(std::move(component));
}

// Name and kind are required. Components are appended to what the bin already holds, in file
// order.
void NLComponentBin::Read(NLHeader* context, omfObject_t object) {
  char name[256] = {};
  ModelCheck(ReadPrivateString(object, kCmbiName, name, sizeof name), kErrObjectRead);
  ModelCheck(ReadPrivateInt32(object, kCmbiSelected, &kind_), kErrObjectRead);
  SetName(name);
  Shell().SetProgressSection(name_);
  int32_t count = LengthPrivateObjRefArray(object, kCmbiComps);
  for (int32_t k = 1; k <= count; ++k) {
    omfObject_t element = nullptr;
    ModelCheck(GetNthPrivateObjRef(object, kCmbiComps, k, &element) && element, kErrObjectRead);
    // Anything but a component is refused (and deleted: the pointer owns it).
    auto component = CreateStoredObject<NLComponent>(context, element, kErrObjectRead);
    // The owner is set before the component reads its own data, so that it can reach its bin while
    // reading.
    component->SetOwner(this);
    ReadStoredChild(*component, context, element);
    Append(std::move(component));
  }
}

void NLComponentBin::Write(omfObject_t file, omfObject_t* object) {
  Shell().SetProgressSection(name_);
  // An object supplied by the caller is used as it is; a new one is made only when there is none.
  if (!*object) *object = omfsCompatObjectNew(file, "CMBI");
  ModelCheck(*object && WritePrivateString(*object, kCmbiName, name_) &&
                 WritePrivateInt32(*object, kCmbiSelected, kind_),
             kErrObjectWrite);
  WriteObjectArray(*this, file, *object, kCmbiComps);
}

std::string NLBinList::NumberedName(const std::string& base, long i) {
  // The padding gives numbers up to 999 the same width: "Bin   7", "Bin  12", "Bin 123". As a
  // space sorts before digits, byte order then equals number order.
  const char* format = i < 10 ? "%s   %ld" : i < 100 ? "%s  %ld" : "%s %ld";
  // Room for 255 bytes of base, the spaces, the digits of a long and the terminator.
  char name[300];
  std::snprintf(name, sizeof name, format, base.substr(0, 255).c_str(), i);
  return name;
}

NLBinList::NLBinList(int32_t count) {
  std::string base = Shell().LoadString(kStrBinName);
  if (base.empty()) base.push_back(' ');
  for (int32_t i = 1; i <= count; ++i) AddBin(NumberedName(base, i).c_str(), 0);
}

NLComponentBin* NLBinList::AddBin(const char* name, uint8_t kind) {
  return AdoptBin(std::make_unique<NLComponentBin>(name, kind));
}

NLComponentBin* NLBinList::AdoptBin(std::unique_ptr<NLComponentBin> bin) {
  bin->SetOwner(this);
  return Append(std::move(bin));
}

void NLBinList::AddToBin(int32_t bin, std::unique_ptr<NLComponent> component) {
  ModelCheck(Get(bin) != nullptr, kErrObjectWrite);
  Get(bin)->Add(std::move(component));
}

// The position is forced into range, where one past the last means append: in a bin of three, 0
// becomes 1 and 9 becomes 4.
void NLBinList::InsertInBin(int32_t bin, std::unique_ptr<NLComponent> component, int32_t position) {
  NLComponentBin* target = Get(bin);
  ModelCheck(target != nullptr, kErrObjectWrite);
  component->SetOwner(target);
  target->InsertAt(std::clamp(position, 1, target->Count() + 1), std::move(component));
}

NLComponent* NLBinList::GetBinItem(int32_t bin, int32_t item) const {
  NLComponentBin* target = Get(bin);
  return target ? target->Get(item) : nullptr;
}

int32_t NLBinList::CountBinItems(int32_t bin) const {
  NLComponentBin* target = Get(bin);
  return target ? target->Count() : 0;
}

std::unique_ptr<NLComponent> NLBinList::RemoveFromBin(int32_t bin, const NLComponent* component) {
  NLComponentBin* target = Get(bin);
  std::unique_ptr<NLComponent> removed = target ? target->Remove(component) : nullptr;
  // The component outlives its place in the bin, so it must not go on pointing to it as owner.
  if (removed) removed->SetOwner(nullptr);
  return removed;
}

void NLBinList::SortByName() {
  // A stable sort on the raw bytes of the names, through the array's swaps.
  for (int32_t i = 2; i <= Count(); ++i)
    for (int32_t j = i; j > 1 && CompareMbcs(Get(j - 1)->Name(), Get(j)->Name()) > 0; --j)
      Swap(j - 1, j);
}

// Sorts the list and tells where bin n went: for B, C, A and n = 1 the answer is 2. Among equal
// names it is the first one's position. An n past the end still sorts and gives 1.
int32_t NLBinList::GetSortedPosition(int32_t n) {
  if (n > Count()) {
    SortByName();
    return 1;
  }
  // Copied before the sort, since number n may then belong to another bin.
  std::string name = Get(n) ? Get(n)->Name() : "";
  SortByName();
  int32_t position = 0;
  return FindByName(name.c_str(), &position) ? position : n;
}

// The match is exact, byte for byte, and the first one wins. Without a match *position is left
// untouched.
bool NLBinList::FindByName(const char* name, int32_t* position) const {
  for (int32_t k = 1; k <= Count(); ++k)
    if (std::strcmp(Get(k)->Name(), name) == 0) {
      *position = k;
      return true;
    }
  return false;
}
