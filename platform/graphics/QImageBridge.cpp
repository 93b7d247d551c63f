/*
 * Joins pixel worlds and QImages by letting one use the other's memory, in either direction. Where
 * a world is not 32-bit, the copy makes a temporary world over a new image and has CopyBits
 * convert into it. Sharing passes no ownership, so whichever side allocated the pixels must
 * outlive the other.
 */
#include "graphics/QImageBridge.h"

#include <cstring>

#include "graphics/PixelAccess.h"

namespace {

QImage::Format FormatFor(bool opaque) {
  return opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32;
}

}  // namespace

QImage WrapGWorldAsQImage(GWorldPtr world, bool opaque) {
  static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN,
                "the bridge relies on B,G,R,A being ARGB32 in memory");
  PixMapHandle pm = world ? world->portPixMap : nullptr;
  if (!pm || !*pm || (*pm)->pixelFormat != k32BGRAPixelFormat || !(*pm)->baseAddr) return QImage();
  const PixMap& p = **pm;
  int width = p.bounds.right - p.bounds.left;
  int height = p.bounds.bottom - p.bounds.top;
  if (width <= 0 || height <= 0) return QImage();
  // The mask removes the flag bits: a 100-pixel row stored as 0x8190 has a stride of 0x190 = 400
  // bytes.
  return QImage(reinterpret_cast<uchar*>(p.baseAddr), width, height,
                qsizetype(uint16_t(p.rowBytes) & kRowBytesMask), FormatFor(opaque));
}

QImage CopyGWorldToQImage(GWorldPtr world, bool opaque) {
  PixMapHandle pm = world ? world->portPixMap : nullptr;
  if (!pm || !*pm) return QImage();
  const PixMap& p = **pm;
  int width = p.bounds.right - p.bounds.left;
  int height = p.bounds.bottom - p.bounds.top;
  if (width <= 0 || height <= 0) return QImage();
  // The copy gives the image memory of its own and keeps the world's alpha bytes as they are.
  if (p.pixelFormat == k32BGRAPixelFormat) return WrapGWorldAsQImage(world, opaque).copy();

  QImage image(width, height, FormatFor(opaque));
  if (image.isNull()) return image;
  // Through a world over the image's pixels, so depth conversion is CopyBits'.
  GWorldPtr target = nullptr;
  // Starts at 0, 0 wherever the world's bounds start; the sizes are equal, so the copy moves the
  // picture without scaling it.
  Rect bounds{0, 0, int16_t(height), int16_t(width)};
  if (NewGWorldFromPtr(&target, k32BGRAPixelFormat, &bounds, nullptr, nullptr, 0,
                       reinterpret_cast<Ptr>(image.bits()), int32_t(image.bytesPerLine())) != noErr)
    return QImage();
  // Black on white so the copy shows the colours as they are.
  CGrafPtr savedPort = nullptr;
  GDHandle savedDevice = nullptr;
  // The caller's port and device are put back below before the temporary world is disposed, so the
  // current port is never left on a dead world.
  GetGWorld(&savedPort, &savedDevice);
  SetGWorld(target, nullptr);
  CopyBits(&p, GetPortBitMapForCopyBits(target), &p.bounds, &bounds, srcCopy, nullptr);
  // Taken straight after the copy, while it still tells how CopyBits went.
  OSErr err = QDError();
  SetGWorld(savedPort, savedDevice);
  DisposeGWorld(target);
  if (err != noErr) return QImage();
  if (!opaque)  // converted pixels carry no alpha: show them opaque
    for (int y = 0; y < height; ++y) {
      // Byte 3 of each pixel is alpha. 32-bit worlds returned earlier, so no alpha of theirs is
      // overwritten.
      uchar* row = image.scanLine(y);
      for (int x = 0; x < width; ++x) row[x * 4 + 3] = 0xFF;
    }
  return image;
}

OSErr NewGWorldFromQImage(GWorldPtr* world, QImage* image) {
  if (world) *world = nullptr;
  if (!world || !image || image->isNull()) {
    gfx::SetQDError(paramErr);
    return paramErr;
  }
  if (image->format() != QImage::Format_ARGB32 && image->format() != QImage::Format_RGB32)
    image->convertTo(QImage::Format_ARGB32);
  // World bounds are 16-bit: a width of 32768 would turn into -32768.
  if (image->width() > INT16_MAX || image->height() > INT16_MAX) {
    gfx::SetQDError(paramErr);
    return paramErr;
  }
  Rect bounds{0, 0, int16_t(image->height()), int16_t(image->width())};
  // bits() first detaches the image from other QImages sharing its data, so drawing does not show
  // in them. If the image is copied later and then written through Qt, it detaches again and
  // leaves the world's memory behind.
  return NewGWorldFromPtr(world, k32BGRAPixelFormat, &bounds, nullptr, nullptr, 0,
                          reinterpret_cast<Ptr>(image->bits()), int32_t(image->bytesPerLine()));
}
