#pragma once
// Off-screen pixel worlds, the current port and device, bit copies and
// rectangle fills. Include this one header for the whole graphics layer.
//
// Every call leaves its result in QDError(): noErr, paramErr (-50),
// memFullErr (-108), cDepthErr (-157) or resNotFound (-192, an unknown
// colour table). The current port and device and the pending error belong to
// the calling thread, so a renderer thread and the interface thread do not
// trample each other's drawing state.
#include "graphics/ColorTables.h"
#include "graphics/PixMap.h"
#include "graphics/Rects.h"

struct GDevice;
using GDPtr = GDevice*;
using GDHandle = GDevice**;

// A port: where drawing goes and with which colours. Every port here is a
// pixel world (GWorldPtr and CGrafPtr are the same thing).
struct CGrafPort {
  int16_t device = 0;
  PixMapHandle portPixMap = nullptr;
  Rect portRect;  // the world's bounds
  RgnHandle visRgn = nullptr;
  RgnHandle clipRgn = nullptr;
  RGBColor rgbFgColor;                          // black
  RGBColor rgbBkColor{0xFFFF, 0xFFFF, 0xFFFF};  // white
  Point pnLoc;
  Point pnSize{1, 1};
  int16_t pnMode = 0;         // srcCopy
  void* gwPrivate = nullptr;  // the world's own state (pixels, device, lock)
};
using CGrafPtr = CGrafPort*;
using GrafPtr = CGrafPort*;
using GWorldPtr = CGrafPort*;

struct GDevice {
  int16_t gdRefNum = 0;
  int16_t gdID = 0;
  int16_t gdType = 0;  // 0 indexed (clut), 2 direct
  PixMapHandle gdPMap = nullptr;
  int32_t gdFlags = 0;
  Rect gdRect;
  int32_t gdMode = 0;
};

// World flags (NewGWorld's flags and the pixel state).
using GWorldFlags = uint32_t;
constexpr GWorldFlags pixPurge = 1u << 0;
constexpr GWorldFlags noNewDevice = 1u << 1;
constexpr GWorldFlags useTempMem = 1u << 2;
constexpr GWorldFlags keepLocal = 1u << 3;
constexpr GWorldFlags pixelsPurgeable = 1u << 6;
constexpr GWorldFlags pixelsLocked = 1u << 7;

// Transfer modes for CopyBits (others are refused with paramErr).
// ditherCopy is a source copy here (we never dither); notSrcCopy copies the
// inverted colours; transparent leaves destination pixels where the source
// pixel has the background colour.
constexpr int16_t srcCopy = 0;
constexpr int16_t notSrcCopy = 4;
constexpr int16_t transparent = 36;
constexpr int16_t ditherCopy = 64;

// Pixel worlds. Depths: 1 (1-bit, the standard black-and-white table),
// 2, 4, 8 (8-bit indexed pixels; the table is the caller's or the standard
// one of that depth), 16 ('L555'), 24 or 32 ('BGRA'), 33..40 (grey: the grey
// table of depth - 32 bits; 33 is 1-bit, the others 8-bit pixels). The
// caller's table is copied; the caller keeps its own. Pixels start zeroed
// (white in indexed worlds, black in direct ones). Bounds must not be empty;
// a row may hold at most 0x3FFF bytes. Errors: paramErr, cDepthErr,
// memFullErr; *world is null on failure.
OSErr NewGWorld(GWorldPtr* offscreenGWorld, int16_t pixelDepth, const Rect* boundsRect,
                CTabHandle cTable, GDHandle aGDevice, GWorldFlags flags);
// The same by pixel format: k1MonochromePixelFormat, k8IndexedPixelFormat,
// k16LE555PixelFormat, k32BGRAPixelFormat (cDepthErr for others).
OSErr QTNewGWorld(GWorldPtr* offscreenGWorld, OSType pixelFormat, const Rect* boundsRect,
                  CTabHandle cTable, GDHandle aGDevice, GWorldFlags flags);
// A world over pixels the caller owns (rowBytes apart, kept alive by the
// caller until the world is disposed): how a window's image becomes a port.
OSErr NewGWorldFromPtr(GWorldPtr* offscreenGWorld, OSType pixelFormat, const Rect* boundsRect,
                       CTabHandle cTable, GDHandle aGDevice, GWorldFlags flags, Ptr newBuffer,
                       int32_t rowBytes);
// Disposing the current world makes the screen port current again.
void DisposeGWorld(GWorldPtr offscreenGWorld);

PixMapHandle GetGWorldPixMap(GWorldPtr offscreenGWorld);
GDHandle GetGWorldDevice(GWorldPtr offscreenGWorld);
PixMapHandle GetPortPixMap(CGrafPtr port);
Rect* GetPortBounds(CGrafPtr port, Rect* rect);
const BitMap* GetPortBitMapForCopyBits(CGrafPtr port);

// Lock state. Pixels never move or go away here; the state is kept so that
// callers that save and restore it see what they set.
Boolean LockPixels(PixMapHandle pm);  // true: the pixels are there
void UnlockPixels(PixMapHandle pm);
GWorldFlags GetPixelsState(PixMapHandle pm);
void SetPixelsState(PixMapHandle pm, GWorldFlags state);
void AllowPurgePixels(PixMapHandle pm);
void NoPurgePixels(PixMapHandle pm);
Ptr GetPixBaseAddr(PixMapHandle pm);
int32_t GetPixRowBytes(PixMapHandle pm);  // masked with 0x3FFF
int16_t GetPixDepth(PixMapHandle pm);
Rect* GetPixBounds(PixMapHandle pm, Rect* rect);

// Current port and device. Before any SetGWorld the current port is the
// screen port, a small 32-bit world of its own on the main device.
void GetGWorld(CGrafPtr* port, GDHandle* gdh);
void SetGWorld(CGrafPtr port, GDHandle gdh);  // a null device: the world's own
void GetPort(GrafPtr* port);
void SetPort(GrafPtr port);
GDHandle GetGDevice();
void SetGDevice(GDHandle gdh);
GDHandle GetMainDevice();

// Colours of the current port.
void RGBForeColor(const RGBColor* color);
void RGBBackColor(const RGBColor* color);
void GetForeColor(RGBColor* color);
void GetBackColor(RGBColor* color);

// Drawing into the current port, clipped to its bounds.
void PaintRect(const Rect* r);  // foreground colour
void EraseRect(const Rect* r);  // background colour
void FrameRect(const Rect* r);  // one-pixel outline inside r, foreground colour
void MoveTo(int16_t h, int16_t v);
void LineTo(int16_t h, int16_t v);  // one-pixel line, both ends drawn

// Copies srcRect of one map into dstRect of another, scaling (nearest
// pixel) when the sizes differ and converting between any of the depths
// above. The mask region, when given, is in destination coordinates: only
// pixels inside it change. With srcCopy the current port's colours colour
// the copy: black source pixels take the foreground colour and white ones
// the background colour (black on white changes nothing). Source and
// destination may be the same map only when the rectangles do not overlap.
// Errors: paramErr (null maps, an unknown mode, a map we cannot read).
void CopyBits(const BitMap* srcBits, const BitMap* dstBits, const Rect* srcRect,
              const Rect* dstRect, int16_t mode, RgnHandle maskRgn);

OSErr QDError();

// Tests: drop the thread's current port and device, the pending error and
// the screen port, as at start-up.
void GraphicsResetForTests();
