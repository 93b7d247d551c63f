#pragma once
// Icons by standard id (IDI_HAND, IDI_EXCLAMATION, ...). Handles live as
// long as the process and the same id always answers the same handle.
#include "ui/UiTypes.h"

// Null for an id that is not a standard icon.
HICON LoadStandardIcon(UINT id);
// The standard id an icon was loaded with; 0 for null.
UINT StandardIconId(HICON icon);
