/*
 * Serves strings from an in-memory table and makes itself the global resource source when it is
 * built, so declaring one is enough to put a test's texts in place.
 */
#pragma once
// A resource source holding only strings, for tests of code that loads texts.
#include <map>
#include <string>

#include "toolbox/ResourceModule.h"

class FakeResourceStrings : public toolbox::ResourceModule {
 public:
  explicit FakeResourceStrings(std::map<int32_t, std::string> strings)
      : itsStrings(std::move(strings)) {
    toolbox::SetResourceSource(this);
  }
  // Leaves no source at all rather than the one before, so a table replaced by a later one does
  // not come back.
  ~FakeResourceStrings() override { toolbox::SetResourceSource(nullptr); }

  std::optional<std::vector<uint8_t>> Data(ResType, int32_t) const override { return std::nullopt; }
  std::optional<std::string> String(int32_t id) const override {
    auto it = itsStrings.find(id);
    if (it == itsStrings.end()) return std::nullopt;
    return it->second;
  }
  std::optional<toolbox::DialogTemplate> Dialog(int32_t) const override { return std::nullopt; }
  std::vector<int32_t> Ids(ResType) const override {
    std::vector<int32_t> ids;
    for (const auto& [id, text] : itsStrings) ids.push_back(id);
    return ids;
  }

 private:
  std::map<int32_t, std::string> itsStrings;
};
