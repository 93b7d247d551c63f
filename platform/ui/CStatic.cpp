/*
 * Shows a pixel world in a static control's label by copying it into a pixmap pinned to the top
 * left corner over a filled background.
 */
#include "ui/CStatic.h"

#include <QLabel>
#include <QPixmap>

#include "graphics/QImageBridge.h"

void CStatic::ShowPixels(GWorldPtr world, COLORREF background) {
  auto* label = qobject_cast<QLabel*>(GetSafeHwnd());
  if (label == nullptr) return;
  QPalette palette = label->palette();
  palette.setColor(QPalette::Window,
                   QColor(GetRValue(background), GetGValue(background), GetBValue(background)));
  label->setPalette(palette);
  // Without this the label would not paint the palette's window color itself.
  label->setAutoFillBackground(true);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // A copy: the label must not alias pixels its owner may free.
  const QImage image = world != nullptr ? CopyGWorldToQImage(world) : QImage();
  label->setPixmap(image.isNull() ? QPixmap() : QPixmap::fromImage(image));
}
