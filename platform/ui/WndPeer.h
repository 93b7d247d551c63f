#pragma once
// Framework-internal: the Qt peer of a custom-drawn window. It owns the
// window's back store, an image the size of the client area that holds what
// the window drew. Painting goes into the store (only what is invalid) and
// the store is then copied to the screen, so drawing outside painting (a
// client DC, XOR feedback) works on every platform, drawing twice with XOR
// restores the pixels, and tests read the pixels from the store.
#include <QImage>
#include <QRegion>
#include <QWidget>

#include "ui/UiTypes.h"

class CWnd;

namespace ui::detail {

struct WindowClass;

class WndPeer : public QWidget {
 public:
  WndPeer(QWidget* parent, const WindowClass* cls);

  static WndPeer* Of(const CWnd* wnd);

  // The store, sized to the client area (white where nothing was drawn).
  QImage& Store();
  // What is waiting to be painted (client coordinates).
  const QRegion& Invalid() const { return invalid_; }
  void Invalidate(const QRegion& region, bool erase);
  void Validate(const QRegion& region) { invalid_ -= region; }
  // Runs the window's painting now for what is invalid, then shows it.
  void PaintNow();
  // Shows the store on the screen without painting the window.
  void CopyToScreen();

  // For CPaintDC: the region being painted (invalid now, or everything when
  // painting was asked for without anything invalid), and whether the
  // background must be erased first.
  QRegion BeginPaint();
  void EndPaint();
  bool EraseNeeded() const { return erase_; }
  bool WantsDoubleClicks() const;
  // Room kept at the right and bottom edges for the window's own scroll
  // bars: the client area is the rest.
  void SetReserved(QSize reserved) { reserved_ = reserved; }
  QSize ClientSize() const { return (size() - reserved_).expandedTo(QSize(0, 0)); }
  COLORREF Background(bool* none) const;

 protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void keyReleaseEvent(QKeyEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;

 private:
  void RunPaint();
  const WindowClass* cls_ = nullptr;
  QImage store_;
  QRegion invalid_;
  QRegion painting_;
  bool erase_ = false;
  bool inPaint_ = false;
  bool copyOnly_ = false;
  QSize reserved_{0, 0};
};

}  // namespace ui::detail
