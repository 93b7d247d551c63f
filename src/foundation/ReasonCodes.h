#pragma once
// Reason codes of the change notices sent by the foundation's own classes.
// A notice's info points to values of type long (positions and counts are
// 1-based); a notice sent without info reaches dependents as a pointer to 0.
#include "toolbox/ToolboxTypes.h"

// Arrays.
constexpr long kReasonItemInserted = FOUR_CHAR("ARR0");    // info: const long* position
constexpr long kReasonItemDeleted = FOUR_CHAR("ARR1");     // info: const long* former position
constexpr long kReasonItemMoved = FOUR_CHAR("ARR2");       // info: const long[2] {from, to}
constexpr long kReasonArrayDestroyed = FOUR_CHAR("ARR3");  // no info
constexpr long kReasonItemReplaced = FOUR_CHAR("ARR4");    // info: const long* position

// Command target.
constexpr long kReasonBecameTarget = FOUR_CHAR("BUR0");    // no info
constexpr long kReasonResignedTarget = FOUR_CHAR("BUR1");  // no info

// Run arrays.
constexpr long kReasonRunCountChanged = FOUR_CHAR("RUN0");  // info: const long* new element count
constexpr long kReasonRunValueSet = FOUR_CHAR("RUN1");      // info: const long* element position

// Reads the long a notice's info points to; 0 for a null info. A supervisor
// hears its subordinates' notices with their info unchanged, which may be
// null, so handlers that sit on the chain of command read it through this.
inline long NoticeLong(const void* info, int index = 0) {
  return info ? static_cast<const long*>(info)[index] : 0;
}
