/*
 * Turns cursor ids into handles that point into two process-long tables, and shows the chosen
 * cursor on a Qt widget. Resource cursors are decoded from PNG data and cached; standard ones map
 * onto Qt's shapes. SetCursor records the handle in g_current and applies it to one widget.
 * CWaitCursor uses Qt's application-wide override instead and leaves g_current alone.
 */
#include "ui/Cursors.h"

#include <QApplication>
#include <QCursor>
#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <map>

#include "toolbox/ResourceTable.h"
#include "ui/InputRouting.h"
#include "ui/UiResources.h"

struct CursorData {
  UINT id = 0;
  QCursor cursor;
  CPoint hotSpot;
};

namespace {

HCURSOR g_current = nullptr;

// A cursor per id and contents (see LoadAccelerators).
std::multimap<UINT, std::pair<std::vector<uint8_t>, CursorData>>& Loaded() {
  // Never deleted, so handles into it last, and no QCursor is destroyed during static teardown.
  // Multimap nodes do not move when others are added.
  static auto* m = new std::multimap<UINT, std::pair<std::vector<uint8_t>, CursorData>>();
  return *m;
}

std::map<UINT, CursorData>& Standard() {
  static auto* m = new std::map<UINT, CursorData>();
  return *m;
}

}  // namespace

HCURSOR LoadCursor(UINT id) {
  const std::optional<std::vector<uint8_t>> data =
      ui::FindResourceData(toolbox::kCursorType, int32_t(id));
  if (!data) return nullptr;
  // One id can have several entries. Only equal bytes reuse a handle; other data under the same id
  // gets a new one and the old stays valid.
  for (auto [it, end] = Loaded().equal_range(id); it != end; ++it) {
    if (it->second.first == *data) return &it->second.second;
  }
  const std::optional<toolbox::CursorResource> c =
      toolbox::DecodeCursor(data->data(), data->size());
  QPixmap pixmap;
  // The size limit keeps the cast to uint lossless. A failed decode is not cached, so the next
  // call tries again.
  if (!c || c->png.size() > size_t(INT32_MAX) ||
      !pixmap.loadFromData(c->png.data(), uint(c->png.size()), "PNG")) {
    return nullptr;
  }
  CursorData d;
  d.id = id;
  d.cursor = QCursor(pixmap, c->hotX, c->hotY);
  d.hotSpot = CPoint(c->hotX, c->hotY);
  return &Loaded().emplace(id, std::make_pair(*data, std::move(d)))->second.second;
}

HCURSOR LoadStandardCursor(UINT id) {
  Qt::CursorShape shape;
  switch (id) {
    case IDC_ARROW:
      shape = Qt::ArrowCursor;
      break;
    case IDC_IBEAM:
      shape = Qt::IBeamCursor;
      break;
    case IDC_WAIT:
      shape = Qt::WaitCursor;
      break;
    case IDC_CROSS:
      shape = Qt::CrossCursor;
      break;
    case IDC_SIZENWSE:
      shape = Qt::SizeFDiagCursor;
      break;
    case IDC_SIZENESW:
      shape = Qt::SizeBDiagCursor;
      break;
    case IDC_SIZEWE:
      shape = Qt::SizeHorCursor;
      break;
    case IDC_SIZENS:
      shape = Qt::SizeVerCursor;
      break;
    case IDC_SIZEALL:
      shape = Qt::SizeAllCursor;
      break;
    case IDC_NO:
      shape = Qt::ForbiddenCursor;
      break;
    case IDC_HAND:
      shape = Qt::PointingHandCursor;
      break;
    default:
      return nullptr;
  }
  // The first call creates the entry and later ones refill it, so an id keeps its handle. hotSpot
  // stays at its default here.
  CursorData& d = Standard()[id];
  d.id = id;
  d.cursor = QCursor(shape);
  return &d;
}

UINT CursorId(HCURSOR cursor) { return cursor != nullptr ? cursor->id : 0; }
CPoint CursorHotSpot(HCURSOR cursor) { return cursor != nullptr ? cursor->hotSpot : CPoint(); }

HCURSOR SetCursor(HCURSOR cursor) {
  HCURSOR old = g_current;
  g_current = cursor;
  // The capture comes first, because that window gets the mouse wherever the pointer is. With
  // neither window, only g_current changes.
  QWidget* w = ui::detail::CapturePeer();
  if (w == nullptr) w = ui::detail::PointerPeer();
  if (w != nullptr) {
    if (cursor != nullptr) {
      w->setCursor(cursor->cursor);
    } else {
      // A null cursor hides the pointer; it does not bring back a default shape.
      w->setCursor(Qt::BlankCursor);
    }
  }
  return old;
}

HCURSOR GetCursor() { return g_current; }

CWaitCursor::CWaitCursor() {
  if (qApp != nullptr) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    on_ = true;
  }
}

CWaitCursor::~CWaitCursor() { Restore(); }

void CWaitCursor::Restore() {
  // Qt stacks override cursors, so each set needs exactly one restore. Clearing on_ keeps the
  // destructor from popping another owner's cursor after an early Restore.
  if (on_) QApplication::restoreOverrideCursor();
  on_ = false;
}
