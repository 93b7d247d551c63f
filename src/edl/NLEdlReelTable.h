#pragma once
// Reel numbers for the formats that write reels as three digits: numbers
// from 1 in the order reels first appear. Three digits hold 999 reels; a
// list with more cannot be written in such a format and fails with
// kErrEDLTooManyReels, whose text tells the user why, rather than overflow
// the column.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

class NLEdlReelTable {
 public:
  static constexpr int32_t kMostReels = 999;
  // The reel's number, added when new.
  int32_t Number(const std::string& name);
  // Names in number order (number = index + 1).
  const std::vector<std::string>& Names() const { return names_; }

 private:
  std::vector<std::string> names_;
  std::unordered_map<std::string, int32_t> numbers_;
};
