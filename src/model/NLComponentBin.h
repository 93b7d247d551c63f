#pragma once
// Bins: named, ordered collections of components (clips, media objects,
// sequences, compositions) shown in the project window, and the project's
// list of bins. A bin owns its components; the list owns its bins.
#include <cstdint>
#include <memory>
#include <string>

#include "model/NLComponent.h"
#include "model/NLOMFObject.h"

constexpr long kStrBinName = 19000;

class NLComponentBin : public NLObjectList<NLComponent> {
 public:
  NLComponentBin() = default;
  NLComponentBin(const char* name, uint8_t kind);

  void Read(NLHeader* context, omfObject_t object) override;
  void Write(omfObject_t file, omfObject_t* object) override;

  uint8_t GetKind() const { return uint8_t(kind_); }
  void SetName(const char* name) { CopyFixedText(name_, sizeof name_, name); }
  // The length of the name with its terminating zero.
  int32_t GetName(char* out, size_t size) const;
  const char* Name() const { return name_; }
  // Appends the component (the bin owns it from now on).
  NLComponent* Add(std::unique_ptr<NLComponent> component);

 private:
  char name_[256] = {};
  int32_t kind_ = 0;
};

class NLBinList : public NLObjectList<NLComponentBin> {
 public:
  NLBinList() = default;
  // `count` bins named by the numbering rule.
  explicit NLBinList(int32_t count);

  // A new bin appended; never null (allocation failure is thrown).
  NLComponentBin* AddBin(const char* name, uint8_t kind);
  NLComponentBin* AdoptBin(std::unique_ptr<NLComponentBin> bin);
  void AddToBin(int32_t bin, std::unique_ptr<NLComponent> component);
  void InsertInBin(int32_t bin, std::unique_ptr<NLComponent> component, int32_t position);
  NLComponent* GetBinItem(int32_t bin, int32_t item) const;
  int32_t CountBinItems(int32_t bin) const;
  // Takes the first occurrence out; the caller owns it.
  std::unique_ptr<NLComponent> RemoveFromBin(int32_t bin, const NLComponent* component);
  void SortByName();
  int32_t GetSortedPosition(int32_t n);
  bool FindByName(const char* name, int32_t* position) const;

  // The name of bin i: the base name and the number, lined up.
  static std::string NumberedName(const std::string& base, long i);
};
