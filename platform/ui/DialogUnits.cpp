/*
 * Works out how many pixels a dialog unit takes in a given font and scales rectangles by it. A
 * family and point size give a pixel-sized QFont, its metrics give the base units, and
 * MapDialogRect applies them.
 */
#include "ui/DialogUnits.h"

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>

namespace ui {

DialogBaseUnits BaseUnitsFromMetrics(int alphabetAdvance, int height) {
  // The advance covers 52 letters, so dividing by 26 gives twice the average width, and adding 1
  // before halving rounds it: 338 gives 13, then 7.
  return DialogBaseUnits{(alphabetAdvance / 26 + 1) / 2, height};
}

CRect MapDialogRect(const CRect& r, DialogBaseUnits base) {
  // A base unit spans four horizontal or eight vertical dialog units: with base.x 6, 50 across
  // becomes 75 pixels.
  return CRect(MulDiv(r.left, base.x, 4), MulDiv(r.top, base.y, 8), MulDiv(r.right, base.x, 4),
               MulDiv(r.bottom, base.y, 8));
}

int FontPixelSize(int pointSize) {
  int dpi = 96;
  if (QGuiApplication::primaryScreen() != nullptr) {
    dpi = int(QGuiApplication::primaryScreen()->logicalDotsPerInchY() + 0.5);
  }
  if (dpi <= 0) dpi = 96;
  // At 96 dpi, 8 points give 11 pixels. The floor of 1 matters because Qt needs a positive pixel
  // size.
  return std::max(1, MulDiv(pointSize, dpi, 72));
}

QFont DialogFont(std::string_view family, int pointSize) {
  QFont font(QString::fromUtf8(family.data(), qsizetype(family.size())));
  // Pixel sizes, not points: the old dialogs were laid out in whole pixels.
  font.setPixelSize(FontPixelSize(pointSize > 0 ? pointSize : 8));
  return font;
}

DialogBaseUnits BaseUnitsOfFont(const QFont& font) {
  const QFontMetrics fm(font);
  return BaseUnitsFromMetrics(
      fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")),
      fm.height());
}

DialogBaseUnits BaseUnitsOfFont(std::string_view family, int pointSize) {
  return BaseUnitsOfFont(DialogFont(family, pointSize));
}

}  // namespace ui
