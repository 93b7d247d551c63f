#pragma once
// Reason codes of the change notices sent by the foundation's own classes.
// A notice's info points to values of type long (positions and counts are
// 1-based); a notice sent without info reaches dependents as a pointer to 0.
#include "foundation/NoticeName.h"
#include "toolbox/ToolboxTypes.h"

// Arrays: the position inserted, deleted (its former position) or
// replaced; {from, to} of a move.
inline constexpr NoticeName<const long> kReasonItemInserted{FOUR_CHAR("ARR0")};
inline constexpr NoticeName<const long> kReasonItemDeleted{FOUR_CHAR("ARR1")};
inline constexpr NoticeName<const long> kReasonItemMoved{FOUR_CHAR("ARR2")};
inline constexpr NoticeName<void> kReasonArrayDestroyed{FOUR_CHAR("ARR3")};
inline constexpr NoticeName<const long> kReasonItemReplaced{FOUR_CHAR("ARR4")};

// Command target.
inline constexpr NoticeName<void> kReasonBecameTarget{FOUR_CHAR("BUR0")};
inline constexpr NoticeName<void> kReasonResignedTarget{FOUR_CHAR("BUR1")};

// Run arrays: the new element count; the position of the element set.
inline constexpr NoticeName<const long> kReasonRunCountChanged{FOUR_CHAR("RUN0")};
inline constexpr NoticeName<const long> kReasonRunValueSet{FOUR_CHAR("RUN1")};
