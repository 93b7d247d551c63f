#pragma once
// The notices a project document sends its dependents (its windows, their
// directors and the drags under way).
#include "foundation/NoticeName.h"

// Before a save: windows store their state.
inline constexpr NoticeName<void> kNoticeStoreWindowState{8001};
inline constexpr NoticeName<void> kNoticeDocumentClosing{8002};
// Each idle pass of the message loop; info: a 0.
inline constexpr NoticeName<const long> kNoticeIdleTick{8003};
