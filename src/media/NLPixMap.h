#pragma once
// The frame type of the media engine: an off-screen pixel world with what the
// engine keeps beside it. Every picture an effect, a monitor, the renderer or
// a movie draws into is one NLPixMap.
//
// Where the picture lives: in the world's pixels, or, between
// AllocPlanarBuffer / RGBToPlanar and PlanarToRGB, in a planar Y/U/V buffer
// laid out as the engine's DV codec wants it ('N411' or 'N420').
// Where the alpha lives: in the owned 8-bit alpha map (alphaValid), in the
// fourth byte of the 32-bit pixels (alphaInPixels, newer than the map), or
// nowhere (opaque).
// A map can also show one field of an interlaced frame as a half-height
// picture (field mode 1: rows 0, 2, 4 ...; 2: rows 1, 3, 5 ...): the buffer
// descriptor and the pixel-map record then describe only that field.
//
// Maps belong to the thread that draws with them (the interface thread or
// the renderer's loop); nothing here is locked.
#include <cstdint>
#include <memory>

#include "graphics/GWorld.h"
#include "movie/CodecPicture.h"
#include "movie/CodecTable.h"
#include "movie/DVCodecComponents.h"
#include "plugin_abi/MQEffectComponent.h"
#include "toolbox/ToolboxTypes.h"

class NLHandle;
class QImage;
class QPainter;

// formatCode: the pixel format as effects count it.
constexpr int32_t kFormatCodeOther = 0;
constexpr int32_t kFormatCode8Bit = 3;
constexpr int32_t kFormatCode1Bit = 4;
constexpr int32_t kFormatCode32Bit = 5;

// Field modes.
constexpr int32_t kWholeFrame = 0;
constexpr int32_t kFirstField = 1;   // rows 0, 2, 4 ...
constexpr int32_t kSecondField = 2;  // rows 1, 3, 5 ...

// The planar formats of the engine's DV codec.
constexpr OSType kPlanarFormatN411 = kN411PixelFormat;  // NTSC, 4:1:1
constexpr OSType kPlanarFormatN420 = kN420PixelFormat;  // PAL, 4:2:0

// GetAlphaMap flags.
constexpr long kAlphaOnlyValid = 1;  // null unless the map holds valid alpha
constexpr long kAlphaNoInit = 2;     // a new map is not filled
constexpr long kAlphaDetached = 4;   // the caller gets a map of its own to delete
constexpr long kAlphaFillValue = 8;  // fill with bits 24-31 of the flags, not 255

// The seed of the 8-bit grey colour table, which is how a grey map is known.
constexpr int32_t kGreyTableSeed = 40;
constexpr int16_t kGreyTableID = 40;

class NLPixMap {
 public:
  // A world over (0, 0, width, height). Depth 1 makes 1-bit pixels, 4 or 8
  // indexed 8-bit pixels with the colour table (null: the standard one), 16
  // 'L555', any other depth 32-bit 'BGRA'. flags is not used. A world that
  // cannot be made throws its error (every field is initialised first).
  NLPixMap(int16_t width, int16_t height, int16_t depth, CTabHandle colorTable = nullptr,
           long flags = 0);
  // Disposes the world, gives the planar buffer back to the cache and
  // deletes the alpha map.
  virtual ~NLPixMap();
  NLPixMap(const NLPixMap&) = delete;
  NLPixMap& operator=(const NLPixMap&) = delete;

  // The drawing bracket: makes the world the current port (saving the one
  // that was) and locks its pixels; EndDrawing undoes both. Brackets do not
  // nest.
  virtual void BeginDrawing();
  virtual void EndDrawing();

  // Counted locks: they nest. The first one locks the planar buffer when
  // there is one, else the world's pixels (saving their state); the alpha
  // map is locked along with every level.
  virtual void LockPixels();
  virtual void UnlockPixels();
  // Uncounted: locks the world's pixels (and the alpha map's); true when
  // they are there.
  virtual bool TryLockPixels();
  virtual void ForceUnlockPixels();

  // Bit copies between the current port and this map with the copy mode;
  // a graphics error is thrown.
  virtual void CopyFromCurrentPort(const Rect& srcRect, const Rect& dstRect, RgnHandle maskRgn);
  virtual void CopyToCurrentPortRects(const Rect* srcRect, const Rect* dstRect, RgnHandle maskRgn);
  virtual void CopyToCurrentPort(const Rect& srcRect, const Rect& dstRect, RgnHandle maskRgn);

  // Shows the whole picture in a window's or an image's painter with its
  // top-left corner at the point (a plain copy: alpha is not blended).
  virtual void BlitToDC(QPainter* painter, Point where);

  // Paints a rectangle of the map in one colour (inside a drawing bracket).
  virtual void DrawPictureInRect(const Rect& rect, const RGBColor& color);

  virtual void SetCopyMode(int16_t mode) { copyMode_ = mode; }
  virtual int16_t GetCopyMode() const { return copyMode_; }

  virtual PixMapHandle GetPixMapHandle() const;  // null without a world
  virtual Rect GetWindowsRect() const { return GetBounds(); }
  virtual Rect GetBounds() const;    // empty without a world
  virtual int16_t GetDepth() const;  // 0 without a world
  // A copy of the world's colour table for the caller to dispose; null when
  // it has none.
  virtual CTabHandle GetColorTable() const;
  // The record effects and the pixel services see the map through.
  virtual void GetBufferDescriptor(MQBufferDescriptor& out) const;
  virtual bool IsCurrentPort() const;
  // Scales the whole source map into this one (nearest pixel).
  virtual void MergeFrom(NLPixMap* source);
  virtual bool IsGrayscale() const;
  // A de-interlacing copy into the destination that keeps field 1
  // (fieldFlag 1) or field 2 (any other value).
  virtual void CopyTo(NLPixMap* destination, int32_t fieldFlag);

  // Two words for the map's owners; the map never looks at them.
  virtual void SetUserWord1(int32_t value) { userWord1_ = value; }
  virtual int32_t GetUserWord1() const { return userWord1_; }
  virtual void SetUserWord2(int32_t value) { userWord2_ = value; }
  virtual int32_t GetUserWord2() const { return userWord2_; }
  virtual void SetFormatCode(int32_t code) { formatCode_ = code; }
  virtual int32_t GetFormatCode() const { return formatCode_; }

  // Bilinear scaling of srcRect of a 32-bit source into dstRect of this
  // 32-bit map (one pixel of margin around dstRect is walked as well).
  // Mode 2 drops this map's alpha state. Other depths: -50.
  virtual void ResampleFrom(NLPixMap* source, Rect srcRect, Rect dstRect, int32_t mode);
  // Whether any 32-bit pixel inside the bounds has a non-zero alpha byte.
  virtual bool HasAlpha();
  virtual void SetFieldMode(int32_t mode);
  virtual int32_t GetFieldMode() const { return fieldMode_; }
  // A copy of the world's pixel-map record describing the map as the field
  // mode shows it.
  virtual void GetPixMapRecord(PixMap& out) const;

  // Planar buffers. The engine's DV codec must be open (-3000 otherwise);
  // frameWidth x frameHeight is the DV frame size the buffer is meant for.
  virtual void AllocPlanarBuffer(int16_t frameWidth, int16_t frameHeight);
  virtual void PlanarToRGB();
  virtual void RGBToPlanar();

  // Alpha.
  virtual void MarkAlphaDirty();  // the pixels' alpha bytes are now the alpha
  virtual NLPixMap* GetAlphaMap(long flags);
  // Takes *alpha (an 8-bit map, format code 3, of this map's size, else
  // -50) and sets *alpha to null; null or a null *alpha drops the alpha.
  virtual void SetAlphaMap(NLPixMap** alpha);
  virtual void FillAlpha(uint8_t value);

  // Draws a picture into the map at the point (a plain copy).
  void DrawBitmap(const QImage& bitmap, Point where);
  // The same with a bitmap of the resource library; a missing one throws
  // resNotFound.
  void DrawBitmapResource(int32_t id, Point where);

  // What the planar buffer holds; tests and the pixel services read these.
  OSType GetPlanarFormat() const { return planarFormat_; }
  bool HasPlanarBuffer() const { return planarBuffer_ != nullptr; }
  const movie::PlanarLayout& GetPlanarLayout() const { return strides_; }
  NLHandle* GetPlanarBuffer() const { return planarBuffer_.get(); }
  bool IsAlphaValid() const { return alphaValid_; }
  bool IsAlphaInPixels() const { return alphaInPixels_; }
  int32_t GetLockCount() const { return lockCount_; }
  GWorldPtr GetWorld() const { return world_; }

 private:
  int32_t Width() const;
  int32_t Height() const;
  bool Is32Bit() const;
  void CopyWithCurrentPort(bool toPort, const Rect& srcRect, const Rect& dstRect,
                           RgnHandle maskRgn);
  void ReturnPlanarBuffer();  // to the cache
  NLPixMap* NewAlphaMap() const;
  NLPixMap* CopyOfAlphaMap() const;
  void CopyPixelAlphaIntoMap();
  void RequireCodecFormat() const;
  DVPlanarConvertParams ConvertParams(uint8_t* pixels, int32_t rowBytes) const;

  GWorldPtr world_ = nullptr;
  int16_t copyMode_ = srcCopy;
  CGrafPtr savedPort_ = nullptr;
  GDHandle savedDevice_ = nullptr;
  bool drawing_ = false;
  int32_t userWord1_ = -1;
  int32_t userWord2_ = 7;
  int32_t formatCode_ = kFormatCodeOther;
  int32_t fieldMode_ = kWholeFrame;
  GWorldFlags savedPixelsState_ = 0;
  int32_t lockCount_ = 0;
  bool lockedPlanar_ = false;  // the first counted lock took the planar buffer
  OSType planarFormat_ = 0;
  std::unique_ptr<NLHandle> planarBuffer_;
  movie::PlanarLayout strides_;   // the planar buffer's rows and planes
  NLPixMap* alphaMap_ = nullptr;  // owned
  bool alphaValid_ = false;
  bool alphaInPixels_ = false;
};
