/*
 * Appends unseen names to both containers, which must stay in step.
 */
#include "edl/NLEdlReelTable.h"

#include "edl/NLEDL.h"
#include "foundation/Failure.h"

int32_t NLEdlReelTable::Number(const std::string& name) {
  auto found = numbers_.find(name);
  if (found != numbers_.end()) return found->second;
  // Tested after the lookup, so known names still resolve at 999.
  if (int32_t(names_.size()) >= kMostReels) FailWithError(kErrEDLTooManyReels);
  names_.push_back(name);
  const int32_t number = int32_t(names_.size());
  numbers_.emplace(name, number);
  return number;
}
