#include "ui/Icons.h"

#include <QApplication>
#include <QIcon>
#include <QStyle>
#include <map>

#include "ui/UiConstants.h"
#include "ui/WindowClasses.h"

struct IconData {
  UINT id = 0;
  QStyle::StandardPixmap pixmap = QStyle::SP_MessageBoxInformation;
};

namespace {

// Never destroyed: handles are handed out for the life of the process.
std::map<UINT, IconData>& IconTable() {
  static auto* table = new std::map<UINT, IconData>();
  return *table;
}

}  // namespace

HICON LoadStandardIcon(UINT id) {
  QStyle::StandardPixmap pixmap;
  switch (id) {
    case IDI_APPLICATION: pixmap = QStyle::SP_DesktopIcon; break;
    case IDI_HAND: pixmap = QStyle::SP_MessageBoxCritical; break;
    case IDI_QUESTION: pixmap = QStyle::SP_MessageBoxQuestion; break;
    case IDI_EXCLAMATION: pixmap = QStyle::SP_MessageBoxWarning; break;
    case IDI_ASTERISK: pixmap = QStyle::SP_MessageBoxInformation; break;
    default: return nullptr;
  }
  IconData& data = IconTable()[id];
  data.id = id;
  data.pixmap = pixmap;
  return &data;
}

UINT StandardIconId(HICON icon) { return icon != nullptr ? icon->id : 0; }

namespace ui::detail {

// The icon drawn by the current style, so it matches the message boxes.
QPixmap IconPixmap(HICON icon, int size) {
  if (icon == nullptr || qApp == nullptr) return QPixmap();
  return QApplication::style()->standardIcon(icon->pixmap).pixmap(size, size);
}

}  // namespace ui::detail
