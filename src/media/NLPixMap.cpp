/*
 * Holds one off-screen picture in a GWorld, with an optional planar video buffer and an optional
 * 8-bit alpha map. Drawing goes into the world between BeginDrawing and EndDrawing, while pixel
 * code uses descriptors or records that show the whole frame or one field. RGBToPlanar fills the
 * planar buffer from the pixels; PlanarToRGB writes it back and gives it up. Alpha is absent, in
 * the fourth byte of the pixels or in the alpha map, as alphaValid_ and alphaInPixels_ tell, and
 * GetAlphaMap brings it from the pixels into the map.
 */
#include "media/NLPixMap.h"

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <vector>

#include "foundation/Failure.h"
#include "foundation/NLHandle.h"
#include "graphics/QImageBridge.h"
#include "media/pixelservices/CopyServices.h"
#include "media/pixelservices/FillServices.h"
#include "media/PlanarBufferCache.h"
#include "media/MediaErrors.h"
#include "media/codec/NLNoxDVCodec.h"
#include "media/pixelservices/PlanarServices.h"
#include "toolbox/ResourceModule.h"

namespace {

// Resampling weights are fixed-point numbers with 10 fraction bits: 1024 is a whole pixel, 256 a
// quarter, and adding 512 before the shift rounds to the nearest value.
constexpr int kResampleShift = 10;
constexpr int32_t kResampleOne = 1 << kResampleShift;  // weight of a whole pixel
constexpr int32_t kResampleHalf = kResampleOne / 2;
constexpr int32_t kResampleClearsAlpha = 2;

// Saves a map's pixel state and locks its pixels; restores the state when it
// goes, so an early return or a throw leaves the pixels as they were.
class PixelStateGuard {
 public:
  explicit PixelStateGuard(PixMapHandle pm) : pm_(pm) {
    if (pm_) {
      // The state is read before locking, since it includes the lock; read afterwards, it would
      // make the destructor put back a locked state.
      state_ = GetPixelsState(pm_);
      ::LockPixels(pm_);
    }
  }
  ~PixelStateGuard() {
    if (pm_) SetPixelsState(pm_, state_);
  }
  PixelStateGuard(const PixelStateGuard&) = delete;
  PixelStateGuard& operator=(const PixelStateGuard&) = delete;

 private:
  PixMapHandle pm_;
  GWorldFlags state_ = 0;
};

// One level of NLHandle lock, undone when it goes.
class HandleLockGuard {
 public:
  explicit HandleLockGuard(NLHandle* h) : h_(h) {
    if (h_) h_->Lock();
  }
  ~HandleLockGuard() {
    if (h_) h_->Unlock();
  }
  HandleLockGuard(const HandleLockGuard&) = delete;
  HandleLockGuard& operator=(const HandleLockGuard&) = delete;

 private:
  NLHandle* h_;
};

}  // namespace

// ---------------------------------------------------------------- life

NLPixMap::NLPixMap(int16_t width, int16_t height, int16_t depth, CTabHandle colorTable,
                   long /*flags*/) {
  // Depths without a case of their own, 32 among them, get a 32-bit world. The format code is
  // chosen separately: depth 4 gets an 8-bit indexed world but the code for other formats, so
  // GetDepth can differ from the depth asked for.
  OSType format = k32BGRAPixelFormat;
  if (depth == 1)
    format = k1MonochromePixelFormat;
  else if (depth == 4 || depth == 8)
    format = k8IndexedPixelFormat;
  else if (depth == 16)
    format = k16LE555PixelFormat;
  formatCode_ = depth == 1    ? kFormatCode1Bit
                : depth == 8  ? kFormatCode8Bit
                : depth == 32 ? kFormatCode32Bit
                              : kFormatCodeOther;
  Rect bounds{0, 0, height, width};
  OSErr err = QTNewGWorld(&world_, format, &bounds, colorTable, nullptr, 0);
  if (err == noErr && !world_) err = memFullErr;
  if (err != noErr) world_ = nullptr;
  FailIfError(err);
}

NLPixMap::~NLPixMap() {
  // An open bracket is closed first, so that the world about to be disposed is no longer the
  // current port.
  if (drawing_) SetGWorld(savedPort_, savedDevice_);
  if (world_) DisposeGWorld(world_);
  ReturnPlanarBuffer();
  delete alphaMap_;
}

int32_t NLPixMap::Width() const {
  const Rect b = GetBounds();
  return int32_t(b.right) - b.left;
}

int32_t NLPixMap::Height() const {
  const Rect b = GetBounds();
  return int32_t(b.bottom) - b.top;
}

bool NLPixMap::Is32Bit() const { return GetDepth() == 32; }

// ---------------------------------------------------------------- drawing and locks

void NLPixMap::BeginDrawing() {
  if (!world_) return;
  // Brackets do not nest; should one be opened twice, the port to go back
  // to stays the one from before the first.
  if (!drawing_) GetGWorld(&savedPort_, &savedDevice_);
  drawing_ = true;
  SetGWorld(world_, nullptr);
  ::LockPixels(GetGWorldPixMap(world_));
}

void NLPixMap::EndDrawing() {
  ForceUnlockPixels();
  if (!drawing_) return;  // no bracket is open: the current port is not ours to change
  SetGWorld(savedPort_, savedDevice_);
  savedPort_ = nullptr;
  savedDevice_ = nullptr;
  drawing_ = false;
}

void NLPixMap::LockPixels() {
  // Only the first level touches the memory. lockedPlanar_ notes whether the buffer or the world
  // was locked, so the last UnlockPixels releases the same one even if a buffer was added in
  // between.
  if (lockCount_ == 0) {
    lockedPlanar_ = planarBuffer_ != nullptr;
    if (lockedPlanar_) {
      planarBuffer_->Lock();
    } else if (world_) {
      PixMapHandle pm = GetGWorldPixMap(world_);
      savedPixelsState_ = GetPixelsState(pm);
      ::LockPixels(pm);
    }
  }
  if (alphaMap_) alphaMap_->LockPixels();
  ++lockCount_;
}

void NLPixMap::UnlockPixels() {
  if (alphaMap_) alphaMap_->UnlockPixels();
  if (lockCount_ <= 0) return;
  // Two locks and two unlocks take the count through 1, 2, 1 and 0, and the pixel state is put
  // back at 0. It is the state saved at the first lock, so pixels that were locked before it
  // remain locked.
  if (--lockCount_ > 0) return;
  if (lockedPlanar_) {
    if (planarBuffer_) planarBuffer_->Unlock();
  } else if (world_) {
    SetPixelsState(GetGWorldPixMap(world_), savedPixelsState_);
  }
  lockedPlanar_ = false;
}

bool NLPixMap::TryLockPixels() {
  if (!world_) return false;
  // This lock is not counted in lockCount_, so ForceUnlockPixels undoes it; UnlockPixels at count
  // 0 returns without releasing the world.
  const bool locked = ::LockPixels(GetGWorldPixMap(world_));
  if (locked && alphaMap_) return alphaMap_->TryLockPixels();
  return locked;
}

void NLPixMap::ForceUnlockPixels() {
  if (alphaMap_) alphaMap_->ForceUnlockPixels();
  if (world_) ::UnlockPixels(GetGWorldPixMap(world_));
}

// ---------------------------------------------------------------- copies

void NLPixMap::CopyWithCurrentPort(bool toPort, const Rect& srcRect, const Rect& dstRect,
                                   RgnHandle maskRgn) {
  if (!world_) FailWithError(paramErr);
  CGrafPtr port = nullptr;
  GDHandle device = nullptr;
  GetGWorld(&port, &device);
  const BitMap* ours = GetPortBitMapForCopyBits(world_);
  const BitMap* theirs = GetPortBitMapForCopyBits(port);
  // The direction swaps the bitmaps but not the rectangles: srcRect is in the coordinates of the
  // side that is read, dstRect in those of the side that is written.
  CopyBits(toPort ? ours : theirs, toPort ? theirs : ours, &srcRect, &dstRect, copyMode_, maskRgn);
  FailIfError(QDError());
}

void NLPixMap::CopyFromCurrentPort(const Rect& srcRect, const Rect& dstRect, RgnHandle maskRgn) {
  CopyWithCurrentPort(false, srcRect, dstRect, maskRgn);
}

void NLPixMap::CopyToCurrentPortRects(const Rect* srcRect, const Rect* dstRect, RgnHandle maskRgn) {
  if (!srcRect || !dstRect) FailWithError(paramErr);
  CopyToCurrentPort(*srcRect, *dstRect, maskRgn);
}

void NLPixMap::CopyToCurrentPort(const Rect& srcRect, const Rect& dstRect, RgnHandle maskRgn) {
  CopyWithCurrentPort(true, srcRect, dstRect, maskRgn);
}

void NLPixMap::BlitToDC(QPainter* painter, Point where) {
  if (!painter || !world_) return;
  // 32-bit worlds are shown straight from their pixels; others go through
  // a converted copy.
  const QImage image =
      Is32Bit() ? WrapGWorldAsQImage(world_, true) : CopyGWorldToQImage(world_, true);
  if (image.isNull()) return;
  const QPainter::CompositionMode mode = painter->compositionMode();
  // Source mode overwrites the target pixels, so the image's alpha does not blend them with what
  // was there before. The painter's own mode is put back afterwards.
  painter->setCompositionMode(QPainter::CompositionMode_Source);
  painter->drawImage(QPoint(where.h, where.v), image);
  painter->setCompositionMode(mode);
}

void NLPixMap::DrawBitmap(const QImage& bitmap, Point where) {
  if (!world_ || bitmap.isNull()) return;
  QImage copy = bitmap.convertToFormat(QImage::Format_ARGB32);
  GWorldPtr source = nullptr;
  FailIfError(NewGWorldFromQImage(&source, &copy));
  Rect srcRect{0, 0, int16_t(copy.height()), int16_t(copy.width())};
  Rect dstRect = srcRect;
  OffsetRect(&dstRect, where.h, where.v);
  OSErr err = noErr;
  {
    // The helper's scope ends before the source world is disposed, and the world is disposed
    // before FailIfError can throw, so a failed copy does not leak it.
    PlainCopyPort port(world_);
    CopyBits(GetPortBitMapForCopyBits(source), GetPortBitMapForCopyBits(world_), &srcRect, &dstRect,
             srcCopy, nullptr);
    err = QDError();
  }
  DisposeGWorld(source);
  FailIfError(err);
}

void NLPixMap::DrawBitmapResource(int32_t id, Point where) {
  const toolbox::ResourceModule* resources = toolbox::CurrentResourceSource();
  std::optional<std::vector<uint8_t>> png =
      resources ? resources->Data(toolbox::kBitmapType, id) : std::nullopt;
  QImage bitmap;
  if (!png || !bitmap.loadFromData(png->data(), int(png->size()))) FailWithError(resNotFound);
  DrawBitmap(bitmap, where);
}

void NLPixMap::DrawPictureInRect(const Rect& rect, const RGBColor& color) {
  if (!world_) return;
  BeginDrawing();
  RGBColor saved;
  // The fore colour belongs to the port, so it is read after BeginDrawing has made this world
  // current and put back before EndDrawing leaves it.
  GetForeColor(&saved);
  RGBForeColor(&color);
  PaintRect(&rect);
  RGBForeColor(&saved);
  EndDrawing();
}

// ---------------------------------------------------------------- queries

PixMapHandle NLPixMap::GetPixMapHandle() const {
  return world_ ? GetGWorldPixMap(world_) : nullptr;
}

Rect NLPixMap::GetBounds() const {
  PixMapHandle pm = GetPixMapHandle();
  return pm ? (**pm).bounds : Rect{};
}

int16_t NLPixMap::GetDepth() const {
  PixMapHandle pm = GetPixMapHandle();
  return pm ? (**pm).pixelSize : int16_t(0);
}

CTabHandle NLPixMap::GetColorTable() const {
  PixMapHandle pm = GetPixMapHandle();
  if (!pm || !(**pm).pmTable) return nullptr;
  // HandToHand replaces the handle with a duplicate, which the caller owns and must dispose; the
  // world's own table is not handed out.
  Handle copy = reinterpret_cast<Handle>((**pm).pmTable);
  if (HandToHand(&copy) != noErr) return nullptr;
  return reinterpret_cast<CTabHandle>(copy);
}

bool NLPixMap::IsCurrentPort() const {
  CGrafPtr port = nullptr;
  GDHandle device = nullptr;
  GetGWorld(&port, &device);
  return world_ && port == world_;
}

bool NLPixMap::IsGrayscale() const {
  PixMapHandle pm = GetPixMapHandle();
  // The test is on the table's seed, not its colours, so a table of the same greys with another
  // seed is not recognised.
  return pm && (**pm).pmTable && (**(**pm).pmTable).ctSeed == kGreyTableSeed;
}

void NLPixMap::SetFieldMode(int32_t mode) {
  fieldMode_ = mode;
  if (alphaMap_) alphaMap_->SetFieldMode(mode);
}

void NLPixMap::GetBufferDescriptor(MQBufferDescriptor& d) const {
  d = MQBufferDescriptor{};
  d.kind = kMQBufferPixels;
  d.fieldMode = fieldMode_;
  PixMapHandle pm = GetPixMapHandle();
  if (!pm) return;
  const PixMap& p = **pm;
  d.left = p.bounds.left;
  d.right = p.bounds.right;
  d.top = p.bounds.top;
  d.bottom = p.bounds.bottom;
  const bool planar = planarBuffer_ && planarBuffer_->GetHandle() && *planarBuffer_->GetHandle();
  if (planar) {
    uint8_t* y = reinterpret_cast<uint8_t*>(*planarBuffer_->GetHandle());
    d.format = int32_t(planarFormat_);
    d.base = y;
    d.rowBytes = strides_.chromaStride;
    d.bitsPerPixel = 32;
    d.planeY = y;
    // The planes lie one after another as Y, U, V: with a Y plane of 345600 bytes and chroma
    // planes of 86400, U starts at 345600 and V at 432000.
    d.planeU = y + strides_.yPlaneSize;
    d.planeV = d.planeU + strides_.chromaPlaneSize;
    d.strideY = strides_.yStride;
    d.strideU = strides_.chromaStride;
    d.strideV = strides_.chromaStride;
  } else {
    d.format = formatCode_;
    d.base = reinterpret_cast<uint8_t*>(GetPixBaseAddr(pm));
    d.rowBytes = GetPixRowBytes(pm);
    d.bitsPerPixel = p.pixelSize;
  }
  if (fieldMode_ == kWholeFrame) return;
  // A field has half the rows, an odd count being rounded down: 480 and 481 rows both give 240.
  d.bottom = d.top + (d.bottom - d.top) / 2;
  if (fieldMode_ == kSecondField) {
    // Each plane moves down by one row of its own: the base and the Y plane
    // by a Y row (the base of a planar map is its Y plane), the chroma
    // planes by a chroma row.
    if (planar) {
      d.base += d.strideY;
      d.planeY += d.strideY;
      d.planeU += d.strideU;
      d.planeV += d.strideV;
    } else {
      d.base += d.rowBytes;
    }
  }
  // Doubling comes after the shift above, which has to be a single row. With rows of 2880 bytes
  // the second field starts at 2880 and steps by 5760.
  d.rowBytes *= 2;
  d.strideY *= 2;
  d.strideU *= 2;
  d.strideV *= 2;
}

void NLPixMap::GetPixMapRecord(PixMap& out) const {
  PixMapHandle pm = GetPixMapHandle();
  if (!pm) {
    out = PixMap{};
    return;
  }
  out = **pm;
  out.baseAddr = GetPixBaseAddr(pm);
  if (fieldMode_ == kWholeFrame) return;
  out.bounds.bottom = int16_t(out.bounds.top + (out.bounds.bottom - out.bounds.top) / 2);
  // rowBytes carries flag bits above the row length. The length is masked out, doubled and put
  // back beneath the same flags, so 2880 becomes 5760 and the record still counts as a pixel map.
  const uint16_t field = uint16_t(out.rowBytes);
  const uint16_t rowBytes = field & kRowBytesMask;
  if (fieldMode_ == kSecondField) out.baseAddr += rowBytes;
  out.rowBytes = int16_t((field & ~kRowBytesMask) | ((rowBytes * 2) & kRowBytesMask));
}

// ---------------------------------------------------------------- pixel services

void NLPixMap::MergeFrom(NLPixMap* source) { FailIfError(MatrixResamplePixMap(this, source)); }

void NLPixMap::CopyTo(NLPixMap* destination, int32_t fieldFlag) {
  FailIfError(HostDeinterlaceCopy(this, destination, fieldFlag));
}

void NLPixMap::ResampleFrom(NLPixMap* source, Rect srcRect, Rect dstRect, int32_t mode) {
  // The flags drop before the arguments are checked, so in this mode the map has no valid alpha
  // afterwards even when nothing is drawn.
  if (mode == kResampleClearsAlpha) {
    alphaValid_ = false;
    alphaInPixels_ = false;
  }
  if (!source) FailWithError(paramErr);
  if (!Is32Bit() || !source->Is32Bit()) FailWithError(paramErr);
  const int32_t srcMapW = source->Width(), srcMapH = source->Height();
  const int32_t mapW = Width(), mapH = Height();
  // The source rectangle in the source map: it is read there, and its
  // clipped edges are where neighbours stop.
  Rect srcMap{0, 0, int16_t(srcMapH), int16_t(srcMapW)};
  Rect srcClip;
  if (EmptyRect(&srcRect) || EmptyRect(&dstRect) || !SectRect(&srcRect, &srcMap, &srcClip)) return;
  // Source pixels per destination pixel, taken from the unclipped rectangles so that clipping does
  // not change the scale: 720 rows into 360 give 2.0, and 360 into 720 give 0.5.
  const float sy =
      float(int32_t(srcRect.bottom) - srcRect.top) / float(int32_t(dstRect.bottom) - dstRect.top);
  const float sx =
      float(int32_t(srcRect.right) - srcRect.left) / float(int32_t(dstRect.right) - dstRect.left);

  // The walk goes one pixel beyond the destination on each side, held inside the map; positions
  // whose source falls outside the clipped rectangle are skipped in the loops.
  const int32_t rowFrom = std::max<int32_t>(0, dstRect.top - 1);
  const int32_t rowTo = std::min<int32_t>(mapH, dstRect.bottom + 1);
  const int32_t colFrom = std::max<int32_t>(0, dstRect.left - 1);
  const int32_t colTo = std::min<int32_t>(mapW, dstRect.right + 1);
  if (rowFrom >= rowTo || colFrom >= colTo) return;

  // Per walked column: its source column (-1: none) and horizontal weight.
  std::vector<int32_t> srcCol, weightX;
  try {
    srcCol.resize(size_t(colTo - colFrom));
    weightX.resize(size_t(colTo - colFrom));
  } catch (const std::bad_alloc&) {
    return;
  }
  for (int32_t c = colFrom; c < colTo; ++c) {
    // At a scale of 0.5 the column 3 to the right of the destination's left edge has fx 1.5: it
    // reads source column 1, counted from the source's left edge, with weight 512, half way to the
    // next. The -1 given to columns left of the destination fails the clip test below.
    const float fx = float(c - dstRect.left) * sx;
    const int32_t ix = fx < 0 ? -1 : int32_t(fx);
    const size_t i = size_t(c - colFrom);
    srcCol[i] = ix < 0 ? -1 : srcRect.left + ix;
    weightX[i] = int32_t((fx - float(ix)) * float(kResampleOne));
  }

  PixMapHandle dpm = GetPixMapHandle();
  PixMapHandle spm = source->GetPixMapHandle();
  PixelStateGuard lockDst(dpm);
  PixelStateGuard lockSrc(spm);
  uint8_t* dBase = reinterpret_cast<uint8_t*>(GetPixBaseAddr(dpm));
  const uint8_t* sBase = reinterpret_cast<const uint8_t*>(GetPixBaseAddr(spm));
  const int32_t dRow = GetPixRowBytes(dpm), sRow = GetPixRowBytes(spm);
  // Scaling a map into itself reads the pixels as they were, not the ones
  // it has already written.
  std::vector<uint8_t> snapshot;
  if (source == this) {
    try {
      snapshot.assign(sBase, sBase + ptrdiff_t(sRow) * srcMapH);
    } catch (const std::bad_alloc&) {
      return;
    }
    sBase = snapshot.data();
  }

  for (int32_t r = rowFrom; r < rowTo; ++r) {
    const float fy = float(r - dstRect.top) * sy;
    if (fy < 0) continue;
    const int32_t iy = int32_t(fy);
    const int32_t srow = srcRect.top + iy;
    if (srow < srcClip.top || srow >= srcClip.bottom) continue;
    const int32_t wy = int32_t((fy - float(iy)) * float(kResampleOne));
    const bool lastRow = srow == srcClip.bottom - 1;
    uint8_t* out = dBase + ptrdiff_t(r) * dRow;
    const uint8_t* in = sBase + ptrdiff_t(srow) * sRow;
    for (int32_t c = colFrom; c < colTo; ++c) {
      const size_t i = size_t(c - colFrom);
      const int32_t scol = srcCol[i];
      if (scol < srcClip.left || scol >= srcClip.right) continue;
      const int32_t wx = weightX[i];
      const uint8_t* p00 = in + ptrdiff_t(scol) * 4;
      uint8_t* q = out + ptrdiff_t(c) * 4;
      // A position that falls exactly on a source pixel needs no blend, and the last row and
      // column have no neighbour inside the clipped source. At a scale of 1 every pixel is copied
      // this way.
      if ((wx == 0 && wy == 0) || lastRow || scol == srcClip.right - 1) {
        std::memcpy(q, p00, 4);
        continue;
      }
      const uint8_t* p10 = p00 + 4;     // right
      const uint8_t* p01 = p00 + sRow;  // below
      const uint8_t* p11 = p01 + 4;
      // With wx 512 and wy 256 the weights are 384, 384, 128 and 128, 1024 in all. The shifts
      // together drop either nothing or 2, so the sum is 1024 or 1022; thanks to the added half,
      // even 1022 keeps a byte of 255 at 255, as (255 * 1022 + 512) >> 10 shows.
      const int32_t w00 = ((kResampleOne - wx) * (kResampleOne - wy)) >> kResampleShift;
      const int32_t w10 = (wx * (kResampleOne - wy)) >> kResampleShift;
      const int32_t w01 = ((kResampleOne - wx) * wy) >> kResampleShift;
      const int32_t w11 = (wx * wy) >> kResampleShift;
      for (int b = 0; b < 4; ++b)
        q[b] =
            uint8_t((p00[b] * w00 + p01[b] * w01 + p10[b] * w10 + p11[b] * w11 + kResampleHalf) >>
                    kResampleShift);
    }
  }
}

// ---------------------------------------------------------------- planar buffers

void NLPixMap::ReturnPlanarBuffer() {
  if (!planarBuffer_) return;
  // Our own lock levels go with the buffer; the cache decides what a
  // buffer that is still locked by someone else keeps.
  if (lockedPlanar_ && lockCount_ > 0) planarBuffer_->Unlock();
  ::ReleasePlanarBuffer(std::move(planarBuffer_));
}

void NLPixMap::AllocPlanarBuffer(int16_t frameWidth, int16_t frameHeight) {
  NLNoxDVCodec& codec = EngineDVCodec();
  // The codec and layout checks come before the old buffer goes, so a refusal leaves the map with
  // the buffer it had. Once that one is returned, failing to get a new one leaves the map with
  // none.
  if (!codec.IsOpen()) FailWithError(invalidComponentID);
  const OSType format = codec.GetPlanarFormat();
  int32_t size = 0, offset = 0;
  FailIfError(codec.DecodeToPlanar(frameWidth, frameHeight, int16_t(Width()), int16_t(Height()),
                                   &size, &offset));
  movie::PlanarLayout layout;
  if (!movie::ComputePlanarLayout(format, Width(), Height(), &layout) || size < layout.totalSize)
    FailWithError(paramErr);
  // A buffer the map already has goes back first, so that a request of the
  // same size can take it again instead of leaking it.
  const bool relock = lockedPlanar_ && lockCount_ > 0 && planarBuffer_;
  ReturnPlanarBuffer();
  std::unique_ptr<NLHandle> buffer = TakePlanarBuffer(size);
  if (!buffer) FailWithError(memFullErr);
  planarBuffer_ = std::move(buffer);
  // The new buffer takes over the one lock the old buffer held for this map, which the last
  // UnlockPixels will undo.
  if (relock) planarBuffer_->Lock();
  planarFormat_ = format;
  strides_ = layout;
}

void NLPixMap::RequireCodecFormat() const {
  NLNoxDVCodec& codec = EngineDVCodec();
  if (!codec.IsOpen()) FailWithError(invalidComponentID);
  // A codec reopened for the other standard would read the buffer with
  // another layout.
  if (codec.GetPlanarFormat() != planarFormat_) FailWithError(paramErr);
}

DVPlanarConvertParams NLPixMap::ConvertParams(uint8_t* pixels, int32_t rowBytes) const {
  DVPlanarConvertParams p;
  p.width = int16_t(Width());
  p.height = int16_t(Height());
  p.pixels = pixels;
  p.rowBytes = rowBytes;
  p.chromaStride = strides_.chromaStride;
  // The handle is dereferenced here, so the caller must have a buffer and keep it locked while the
  // parameters are in use; both conversions hold a HandleLockGuard for that.
  p.yPlane = reinterpret_cast<uint8_t*>(*planarBuffer_->GetHandle());
  p.yStride = strides_.yStride;
  p.planarSize = int32_t(planarBuffer_->GetSize());
  return p;
}

void NLPixMap::RGBToPlanar() {
  if (!world_ || !Is32Bit()) FailWithError(paramErr);
  PixMapHandle pm = GetPixMapHandle();
  PixelStateGuard pixels(pm);
  if (!planarBuffer_) FailIfError(HostAllocPlanarBuffer(this, 0));
  RequireCodecFormat();
  HandleLockGuard lock(planarBuffer_.get());
  EngineDVCodec().RGBToPlanar(
      ConvertParams(reinterpret_cast<uint8_t*>(GetPixBaseAddr(pm)), GetPixRowBytes(pm)));
}

void NLPixMap::PlanarToRGB() {
  if (!world_ || !planarBuffer_) return;
  if (!Is32Bit()) FailWithError(paramErr);
  RequireCodecFormat();
  {
    // Both guards end with this block: the buffer must be unlocked before ReturnPlanarBuffer gives
    // it away, since the guard's pointer is not ours to use after that. A conversion that throws
    // leaves the buffer with the map.
    HandleLockGuard lock(planarBuffer_.get());
    PixMapHandle pm = GetPixMapHandle();
    PixelStateGuard pixels(pm);
    EngineDVCodec().PlanarToRGB(
        ConvertParams(reinterpret_cast<uint8_t*>(GetPixBaseAddr(pm)), GetPixRowBytes(pm)));
  }
  ReturnPlanarBuffer();
  formatCode_ = kFormatCode32Bit;
}

// ---------------------------------------------------------------- alpha

void NLPixMap::MarkAlphaDirty() {
  // The fourth byte of each pixel now holds the current alpha; what alphaMap_ may still hold is
  // stale until GetAlphaMap refreshes it.
  alphaValid_ = true;
  alphaInPixels_ = true;
}

NLPixMap* NLPixMap::NewAlphaMap() const {
  CTabHandle grey = GetCTable(kGreyTableID);
  if (!grey) FailWithError(resNotFound);
  NLPixMap* map = nullptr;
  try {
    map = new NLPixMap(int16_t(Width()), int16_t(Height()), 8, grey);
  } catch (const std::bad_alloc&) {
    DisposeCTable(grey);
    FailWithError(memFullErr);
  } catch (...) {
    DisposeCTable(grey);
    throw;
  }
  DisposeCTable(grey);
  map->SetFormatCode(kFormatCode8Bit);
  return map;
}

NLPixMap* NLPixMap::CopyOfAlphaMap() const {
  std::unique_ptr<NLPixMap> copy(NewAlphaMap());
  PixMapHandle from = alphaMap_->GetPixMapHandle();
  PixMapHandle to = copy->GetPixMapHandle();
  PixelStateGuard lockFrom(from);
  PixelStateGuard lockTo(to);
  const int32_t rows = Height(), bytes = Width();
  const uint8_t* s = reinterpret_cast<const uint8_t*>(GetPixBaseAddr(from));
  uint8_t* d = reinterpret_cast<uint8_t*>(GetPixBaseAddr(to));
  for (int32_t y = 0; y < rows; ++y)
    std::memcpy(d + ptrdiff_t(y) * GetPixRowBytes(to), s + ptrdiff_t(y) * GetPixRowBytes(from),
                size_t(bytes));
  copy->SetFieldMode(alphaMap_->GetFieldMode());
  return copy.release();
}

void NLPixMap::CopyPixelAlphaIntoMap() {
  // Only 32-bit pixels carry an alpha byte.
  if (!Is32Bit()) return;
  PixMapHandle from = GetPixMapHandle();
  PixMapHandle to = alphaMap_->GetPixMapHandle();
  PixelStateGuard lockFrom(from);
  PixelStateGuard lockTo(to);
  const int32_t rows = Height(), cols = Width();
  const uint8_t* s = reinterpret_cast<const uint8_t*>(GetPixBaseAddr(from));
  uint8_t* d = reinterpret_cast<uint8_t*>(GetPixBaseAddr(to));
  for (int32_t y = 0; y < rows; ++y) {
    const uint8_t* in = s + ptrdiff_t(y) * GetPixRowBytes(from);
    uint8_t* out = d + ptrdiff_t(y) * GetPixRowBytes(to);
    for (int32_t x = 0; x < cols; ++x) out[x] = in[x * 4 + 3];
  }
}

// Without kAlphaDetached the result still belongs to this map; with it the caller owns the result
// and must delete it. When no alpha is valid yet, the map is filled with 255, or with a value from
// the flags under kAlphaFillValue, while kAlphaNoInit leaves it unfilled.
NLPixMap* NLPixMap::GetAlphaMap(long flags) {
  const bool detach = (flags & kAlphaDetached) != 0;
  if ((flags & kAlphaOnlyValid) != 0) {
    if (!alphaValid_) return nullptr;
    if (!alphaInPixels_ && alphaMap_) return detach ? CopyOfAlphaMap() : alphaMap_;
  }
  if (!world_) return nullptr;
  const bool wasValid = alphaValid_;
  if (!alphaMap_) alphaMap_ = NewAlphaMap();
  // The fill has to reach each row, and with one field chosen the alpha map would describe half of
  // them. It is given this map's field mode again below.
  alphaMap_->SetFieldMode(kWholeFrame);
  if (!alphaValid_) {
    if ((flags & kAlphaNoInit) == 0) {
      HostColorRecord fill;
      fill.format = kFormatCode8Bit;
      // The top byte of the flags is the fill value: 0x80 there gives 128. The colour component is
      // 16 bits wide with the value in its high byte, so 128 is stored as 0x8000.
      const uint8_t value =
          (flags & kAlphaFillValue) != 0 ? uint8_t((unsigned long)flags >> 24) : uint8_t(255);
      fill.component[0] = uint16_t(value << 8);
      const Rect all = alphaMap_->GetBounds();
      FailIfError(HostFillRect(alphaMap_, &fill, &all));
    }
  } else if (alphaInPixels_) {
    CopyPixelAlphaIntoMap();
  }
  alphaMap_->SetFieldMode(fieldMode_);
  alphaValid_ = true;
  alphaInPixels_ = false;
  if (!detach) return alphaMap_;
  // The caller gets a map of its own and this map's alpha stays what it
  // was: a map made just for the call is handed over (the map stays
  // without alpha), a held one is copied (the map keeps it).
  if (!wasValid) {
    NLPixMap* handed = alphaMap_;
    alphaMap_ = nullptr;
    alphaValid_ = false;
    return handed;
  }
  return CopyOfAlphaMap();
}

// Takes ownership: on success the caller's pointer is set to null and this map deletes the alpha
// map later. A null argument, or a pointer to null, removes the alpha.
void NLPixMap::SetAlphaMap(NLPixMap** alpha) {
  if (!alpha || !*alpha) {
    alphaValid_ = false;
    alphaInPixels_ = false;
    delete alphaMap_;
    alphaMap_ = nullptr;
    return;
  }
  NLPixMap* given = *alpha;
  // Checked before anything is dropped, so a refused map leaves this one's
  // alpha as it was.
  if (given->GetFormatCode() != kFormatCode8Bit || given->GetDepth() != 8 ||
      given->Width() != Width() || given->Height() != Height())
    FailWithError(paramErr);
  // The map already held may be handed in again; deleting it here would destroy the one about to
  // be kept.
  if (given != alphaMap_) delete alphaMap_;
  given->SetFieldMode(fieldMode_);
  alphaMap_ = given;
  *alpha = nullptr;
  alphaValid_ = true;
  alphaInPixels_ = false;
}

void NLPixMap::FillAlpha(uint8_t value) {
  if (!world_) return;
  // The old alpha goes first, because GetAlphaMap fills only when none is valid and would
  // otherwise return the old values.
  SetAlphaMap(nullptr);
  // The fourth byte is written when the map has plain 32-bit pixels and no planar buffer. In the
  // other cases the value goes into a separate alpha map, passed in the top byte of the flags, 128
  // as 0x80000000.
  if (planarBuffer_ || formatCode_ != kFormatCode32Bit || !Is32Bit()) {
    GetAlphaMap(long(uint32_t(value) << 24) | kAlphaFillValue);
    return;
  }
  PixMapHandle pm = GetPixMapHandle();
  PixelStateGuard pixels(pm);
  uint8_t* base = reinterpret_cast<uint8_t*>(GetPixBaseAddr(pm));
  const int32_t rows = Height(), cols = Width(), rowBytes = GetPixRowBytes(pm);
  for (int32_t y = 0; y < rows; ++y) {
    uint8_t* row = base + ptrdiff_t(y) * rowBytes;
    for (int32_t x = 0; x < cols; ++x) row[x * 4 + 3] = value;
  }
  MarkAlphaDirty();
}

// Looks at the fourth bytes of the pixels alone, not at an alpha map or the alpha flags, and stops
// at the first that is not 0. A fully opaque picture therefore counts as having alpha, and one
// whose alpha bytes are all 0 does not.
bool NLPixMap::HasAlpha() {
  if (!world_ || !Is32Bit()) return false;
  PixMapHandle pm = GetPixMapHandle();
  PixelStateGuard pixels(pm);
  const uint8_t* base = reinterpret_cast<const uint8_t*>(GetPixBaseAddr(pm));
  const int32_t rows = Height(), cols = Width(), rowBytes = GetPixRowBytes(pm);
  for (int32_t y = 0; y < rows; ++y) {
    const uint8_t* row = base + ptrdiff_t(y) * rowBytes;
    for (int32_t x = 0; x < cols; ++x)
      if (row[x * 4 + 3] != 0) return true;
  }
  return false;
}
