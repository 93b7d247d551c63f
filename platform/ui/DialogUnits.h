#pragma once
// Dialog units: templates measure in quarters of the font's average
// character width and eighths of its height, so a dialog keeps its shape
// whatever the font.
#include <string_view>

#include "ui/UiTypes.h"

class QFont;

namespace ui {

struct DialogBaseUnits {
  int x = 0;  // average character width, pixels
  int y = 0;  // character height, pixels
};

// From a font's measures: x = (advance of "A".."Z" "a".."z" / 26 + 1) / 2,
// y = the font's height.
DialogBaseUnits BaseUnitsFromMetrics(int alphabetAdvance, int height);

// Dialog units to pixels: x * base.x / 4, y * base.y / 8, rounded.
CRect MapDialogRect(const CRect& dialogUnits, DialogBaseUnits base);

// A template font size in points, as pixels on the screen.
int FontPixelSize(int pointSize);

// The font a template names, at its pixel size, and its base units.
QFont DialogFont(std::string_view family, int pointSize);
DialogBaseUnits BaseUnitsOfFont(const QFont& font);
DialogBaseUnits BaseUnitsOfFont(std::string_view family, int pointSize);

}  // namespace ui
