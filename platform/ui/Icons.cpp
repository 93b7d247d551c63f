/*
 * Turns icon ids into handles and paints them. A handle points into a map that is never freed, so
 * callers may keep it and must not delete it. A standard icon stores only which style pixmap it
 * stands for and is rendered when drawn, while a resource icon stores its decoded images. Drawing
 * tells the two apart by whether there are images.
 */
#include "ui/Icons.h"

#include <QApplication>
#include <QIcon>
#include <QStyle>
#include <map>
#include <vector>

#include "toolbox/ResourceTable.h"
#include "ui/CDC.h"
#include "ui/UiResources.h"

#include "ui/UiConstants.h"
#include "ui/WindowClasses.h"

// Loading fills either id and pixmap or resourceId and images. The other id stays 0, which is what
// its query function then answers.
struct IconData {
  UINT id = 0;
  QStyle::StandardPixmap pixmap = QStyle::SP_MessageBoxInformation;
  UINT resourceId = 0;
  std::vector<QImage> images;  // resource icons: each size the icon has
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
    case IDI_APPLICATION:
      pixmap = QStyle::SP_DesktopIcon;
      break;
    case IDI_HAND:
      pixmap = QStyle::SP_MessageBoxCritical;
      break;
    case IDI_QUESTION:
      pixmap = QStyle::SP_MessageBoxQuestion;
      break;
    case IDI_EXCLAMATION:
      pixmap = QStyle::SP_MessageBoxWarning;
      break;
    case IDI_ASTERISK:
      pixmap = QStyle::SP_MessageBoxInformation;
      break;
    default:
      return nullptr;
  }
  // Creates the entry on the first call and finds it afterwards. Map nodes do not move, so the
  // address stays valid as other icons are added.
  IconData& data = IconTable()[id];
  data.id = id;
  data.pixmap = pixmap;
  return &data;
}

UINT StandardIconId(HICON icon) { return icon != nullptr ? icon->id : 0; }

HICON LoadIcon(UINT id) {
  // An icon per id and contents (see LoadAccelerators): handles stay valid
  // when resource modules change.
  static auto* loaded = new std::multimap<UINT, std::pair<std::vector<uint8_t>, IconData>>();
  const std::optional<std::vector<uint8_t>> data =
      ui::FindResourceData(toolbox::kIconType, int32_t(id));
  if (!data) return nullptr;
  // Compares the raw bytes, so changed contents under the same id get a new entry while older
  // handles keep their images.
  for (auto [it, end] = loaded->equal_range(id); it != end; ++it) {
    if (it->second.first == *data) return &it->second.second;
  }
  const auto pngs = toolbox::DecodeIcon(data->data(), data->size());
  if (!pngs) return nullptr;
  IconData icon;
  icon.resourceId = id;
  for (const std::vector<uint8_t>& png : *pngs) {
    QImage image;
    // A size that fails to decode is skipped; the icon loads as long as one size is readable.
    if (png.size() <= size_t(INT32_MAX) && image.loadFromData(png.data(), int(png.size()), "PNG")) {
      icon.images.push_back(image.convertToFormat(QImage::Format_ARGB32));
    }
  }
  if (icon.images.empty()) return nullptr;
  return &loaded->emplace(id, std::make_pair(*data, std::move(icon)))->second.second;
}

UINT ResourceIconId(HICON icon) { return icon != nullptr ? icon->resourceId : 0; }

bool DrawIcon(CDC* dc, int x, int y, HICON icon) {
  if (dc == nullptr || icon == nullptr) return false;
  QImage image;
  if (!icon->images.empty()) {
    // The size nearest the standard one.
    image = icon->images.front();
    // Only a strictly nearer size replaces the choice. With 16 and 48 against 32, both are 16
    // away, so the first listed is kept and scaled.
    for (const QImage& i : icon->images) {
      if (std::abs(i.width() - SM_CXICON) < std::abs(image.width() - SM_CXICON)) image = i;
    }
    if (image.width() != SM_CXICON) image = image.scaled(SM_CXICON, SM_CXICON);
  } else {
    image = ui::detail::IconPixmap(icon, SM_CXICON).toImage();
  }
  dc->DrawImage(x, y, image);
  return true;
}

namespace ui::detail {

// The icon drawn by the current style, so it matches the message boxes.
QPixmap IconPixmap(HICON icon, int size) {
  if (icon == nullptr || qApp == nullptr) return QPixmap();
  if (!icon->images.empty()) {
    const QImage* best = &icon->images.front();
    for (const QImage& i : icon->images) {
      if (std::abs(i.width() - size) < std::abs(best->width() - size)) best = &i;
    }
    return QPixmap::fromImage(best->width() == size ? *best : best->scaled(size, size));
  }
  // Asked of the style at each call, so a standard icon follows a change of style.
  return QApplication::style()->standardIcon(icon->pixmap).pixmap(size, size);
}

}  // namespace ui::detail
