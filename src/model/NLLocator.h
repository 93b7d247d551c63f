#pragma once
// Locators record where a file is as an alias record of the toolbox; an
// alias list stores several (the project's media folders).
#include <cstdint>
#include <memory>
#include <vector>

#include "model/NLDigitalData.h"
#include "model/NLOMFObject.h"
#include "toolbox/FileSpec.h"

class NLMediaDescriptor;

class NLLocator : public NLOMFObject {
 public:
  // A new movie of the located file, owned by the caller; null when the
  // locator cannot tell.
  virtual std::unique_ptr<NLDigitalData> Locate(NLMediaDescriptor* descriptor);
};

class NLMacAliasLocator : public NLLocator {
 public:
  NLMacAliasLocator() = default;
  explicit NLMacAliasLocator(std::vector<uint8_t> alias) : alias_(std::move(alias)) {}
  // An alias of the file or folder; none when it cannot be made.
  static std::unique_ptr<NLMacAliasLocator> FromSpec(const FSSpec& spec);

  void Read(NLHeader* context, omfObject_t object) override;
  void Write(omfObject_t file, omfObject_t* object) override;
  // Only movie-file descriptors are located; the movie is opened read-only,
  // since locating only reads it.
  std::unique_ptr<NLDigitalData> Locate(NLMediaDescriptor* descriptor) override;
  // paramErr without an alias, else the toolbox's answer.
  OSErr ResolveToSpec(FSSpec* spec) const;
  const std::vector<uint8_t>& GetAlias() const { return alias_; }
  bool HasAlias() const { return !alias_.empty(); }

 private:
  std::vector<uint8_t> alias_;
};

class NLAliasList : public NLObjectList<NLMacAliasLocator> {
 public:
  void Read(NLHeader* context, omfObject_t object) override;
  // A locator without an alias is skipped.
  void Write(omfObject_t file, omfObject_t* object) override;
};
