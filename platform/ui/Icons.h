#pragma once
// Icons by standard id (IDI_HAND, IDI_EXCLAMATION, ...). Handles live as
// long as the process and the same id always answers the same handle.
#include "ui/UiTypes.h"

// Null for an id that is not a standard icon.
HICON LoadStandardIcon(UINT id);
// The standard id an icon was loaded with; 0 for null.
UINT StandardIconId(HICON icon);

// An icon of the resource library (the PNG sizes it holds); the same id
// answers the same handle. A missing one answers null and is recorded
// among the misses.
HICON LoadIcon(UINT id);
// The resource id an icon was loaded with; 0 for standard icons and null.
UINT ResourceIconId(HICON icon);

class CDC;
// Draws an icon at its standard size (32 pixels) with its transparency.
bool DrawIcon(CDC* dc, int x, int y, HICON icon);
