#pragma once
// Dialog units to pixels for the controls pages' 8-point font, as the
// effect pages lay out their templates.
#include <QRect>

namespace controls {

inline QRect PixelRect(int x, int y, int cx, int cy) { return QRect(x * 3 / 2, y * 2, cx * 3 / 2, cy * 2); }

}  // namespace controls
