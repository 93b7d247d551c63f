/*
 * Builds and frees pixel worlds, keeps each thread's current port and device, and fills rectangles
 * and draws lines in the current port. The three public constructors funnel into MakeWorld, which
 * ties port, pixel map, colour table and device together through a WorldState reachable from both
 * the port and its pixel map; FreeWorld takes the same set apart. Drawing calls look up the
 * current port, turn its colour into a pixel and end in Fill, which clips to the map. Port, device
 * and error are per thread, while the screen world and the pool of spare pixel blocks are shared
 * by all threads, each under its own mutex.
 */
#include "graphics/GWorld.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "graphics/PixelAccess.h"

namespace {

// What a world owns besides its port record.
struct WorldState {
  PixMapHandle pixMap = nullptr;
  // May be borrowed from another world or the caller; ownsDevice tells whether FreeWorld releases
  // it.
  GDHandle device = nullptr;
  bool ownsDevice = false;
  Ptr pixels = nullptr;
  // Stays 0 for a caller's buffer; for owned pixels it is the exact size by which the pool matches
  // blocks.
  Size pixelBytes = 0;
  bool ownsPixels = false;
  // Holds only the pixelsLocked and pixelsPurgeable bits, not the creation flags.
  GWorldFlags state = 0;
};

// The screen is stored as null rather than by address, so a thread drawing to it picks up the new
// one if the screen world is disposed and rebuilt.
thread_local CGrafPtr tPort = nullptr;    // null: the screen port
thread_local GDHandle tDevice = nullptr;  // null: the main device
thread_local OSErr tError = noErr;

// Guards gScreen. It is not recursive, so nothing that runs while it is held may call Screen() or
// GetMainDevice().
std::mutex gScreenMutex;
CGrafPtr gScreen = nullptr;

constexpr int16_t kScreenWidth = 640;
constexpr int16_t kScreenHeight = 480;
constexpr int32_t kRowAlign = 16;  // rows start on 16-byte boundaries for vector code
constexpr Fixed k72dpi = 0x00480000;

// Finds the state through the link MakeWorld leaves in the map. Callers must expect null, both for
// a null handle and for a map without that link.
WorldState* StateOf(PixMapHandle pm) {
  if (!pm || !*pm) return nullptr;
  return static_cast<WorldState*>((*pm)->pmExt);
}

WorldState* StateOf(CGrafPtr port) {
  return port ? static_cast<WorldState*>(port->gwPrivate) : nullptr;
}

// Returns bits per pixel, or 0 for a format no world can have, which MakeWorld reports as
// cDepthErr.
int BitsOf(OSType format) {
  switch (format) {
    case k1MonochromePixelFormat:
      return 1;
    case k8IndexedPixelFormat:
      return 8;
    case k16LE555PixelFormat:
      return 16;
    case k32BGRAPixelFormat:
      return 32;
    default:
      return 0;
  }
}

template <class T>
T** NewRecordHandle() {
  // The handle's block is raw cleared memory, so the record is constructed in place to get its
  // default member values. DisposeHandle later frees it without running a destructor, so T must
  // not own anything that needs one.
  Handle h = NewHandleClear(Size(sizeof(T)));
  if (!h) return nullptr;
  new (*h) T();
  return reinterpret_cast<T**>(h);
}

// Pixel blocks of frame-sized worlds, kept when their world goes for the
// next world of the same size: a render or a playback makes and drops
// several such worlds a frame, and a fresh block costs a page fault for
// every page its first writer touches. Only a few are kept, and only large
// ones (small blocks come from the allocator's own free lists cheaply), and
// no more than 32 MB in all.
constexpr Size kPooledPixelsFrom = 256 * 1024;
// Both limits apply. Blocks for 1920x1080 at 32 bits take 8,294,400 bytes, so four fit under 32 MB
// and a fifth is freed; 640x480 blocks of 1,228,800 bytes reach the limit of eight first.
constexpr size_t kPooledPixelsMost = 8;
constexpr Size kPooledBytesMost = 32 * 1024 * 1024;
std::mutex gPixelPoolMutex;
// Callers must hold gPixelPoolMutex. The vector is allocated once and never destroyed, so worlds
// disposed during program exit can still reach it.
std::vector<std::pair<Ptr, Size>>& PixelPool() {
  static auto* pool = new std::vector<std::pair<Ptr, Size>>();
  return *pool;
}

// A cleared block of bytes, from the pool when it has one of that size.
Ptr NewPixels(Size bytes) {
  if (bytes >= kPooledPixelsFrom) {
    Ptr kept = nullptr;
    {
      std::lock_guard<std::mutex> lock(gPixelPoolMutex);
      auto& pool = PixelPool();
      // Only an exact size match will do, because DisposePixels is later given the world's own
      // byte count and files the block under it.
      auto it = std::find_if(pool.begin(), pool.end(), [&](const auto& e) { return e.second == bytes; });
      if (it != pool.end()) {
        kept = it->first;
        pool.erase(it);
      }
    }
    if (kept) {
      // A pooled block still holds its last world's picture. Clearing it here, after the lock is
      // released, keeps other threads from waiting on a large memset.
      std::memset(kept, 0, size_t(bytes));
      return kept;
    }
  }
  return NewPtrClear(bytes);
}

// Takes the size the block was allocated with. Small blocks, and large ones that would break a
// pool limit, go back to the allocator.
void DisposePixels(Ptr pixels, Size bytes) {
  if (pixels && bytes >= kPooledPixelsFrom) {
    std::lock_guard<std::mutex> lock(gPixelPoolMutex);
    auto& pool = PixelPool();
    // Starts from the incoming block, so the total tested is what the pool would hold with it
    // added.
    Size kept = bytes;
    for (const auto& e : pool) kept += e.second;
    if (pool.size() < kPooledPixelsMost && kept <= kPooledBytesMost) {
      pool.emplace_back(pixels, bytes);
      return;
    }
  }
  DisposePtr(pixels);
}

// Also cleans up half-built worlds from MakeWorld, so either argument may be null and any member
// may still be unset. The table goes before the map because its handle is read out of the map's
// record. A borrowed device or buffer is left alone.
void FreeWorld(CGrafPtr port, WorldState* st) {
  if (st) {
    if (st->pixMap) {
      DisposeHandle(reinterpret_cast<Handle>((*st->pixMap)->pmTable));
      DisposeHandle(reinterpret_cast<Handle>(st->pixMap));
    }
    if (st->ownsDevice) DisposeHandle(reinterpret_cast<Handle>(st->device));
    if (st->ownsPixels) DisposePixels(st->pixels, st->pixelBytes);
    delete st;
  }
  delete port;
}

// Checks everything before allocating, then fills the state step by step so that FreeWorld can
// undo a failure at any point. *out receives the port only once the world is complete. A null
// buffer means the world allocates its own pixels.
OSErr MakeWorld(GWorldPtr* out, OSType format, int16_t tableId, const Rect* bounds,
                CTabHandle cTable, GDHandle gdh, GWorldFlags flags, Ptr buffer,
                int32_t givenRowBytes) {
  if (!out) return paramErr;
  *out = nullptr;
  int bits = BitsOf(format);
  if (bits == 0) return cDepthErr;
  if (!bounds || EmptyRect(bounds)) return paramErr;
  int32_t width = int32_t(bounds->right) - bounds->left;
  int32_t height = int32_t(bounds->bottom) - bounds->top;
  // Rounds up to whole bytes: 10 one-bit pixels need (10 + 7) / 8 = 2 bytes.
  int32_t minRow = (width * bits + 7) / 8;
  int32_t rowBytes = 0;
  if (buffer) {
    // A caller's rows may have any spacing that holds a full row; the 16-byte alignment applies
    // only to rows allocated here.
    if (givenRowBytes < minRow) return paramErr;
    rowBytes = givenRowBytes;
  } else {
    // Rounds up to the next multiple of 16: 33 pixels of 32 bits need 132 bytes and get 144.
    rowBytes = (minRow + kRowAlign - 1) / kRowAlign * kRowAlign;
  }
  // Tested after rounding, so the widest 32-bit world with its own pixels is 4092 across (16368
  // bytes); 4093 would round up to 16384 and is refused.
  if (rowBytes > int32_t(kRowBytesMask)) return paramErr;  // the field has 14 bits

  auto* port = new (std::nothrow) CGrafPort();
  auto* st = new (std::nothrow) WorldState();
  if (!port || !st) {
    FreeWorld(port, st);
    return memFullErr;
  }
  port->gwPrivate = st;
  st->pixMap = NewRecordHandle<PixMap>();
  if (!st->pixMap) {
    FreeWorld(port, st);
    return memFullErr;
  }
  if (buffer) {
    // ownsPixels stays false and the buffer is not cleared, so whatever the caller has in it shows
    // through.
    st->pixels = buffer;
  } else {
    st->pixelBytes = Size(rowBytes) * height;
    st->pixels = NewPixels(st->pixelBytes);
    st->ownsPixels = true;
    if (!st->pixels) {
      FreeWorld(port, st);
      return memFullErr;
    }
  }

  // The world keeps its own copy of the table; indexed worlds without one
  // get the standard table of their depth.
  CTabHandle table = nullptr;
  if (cTable) {
    Handle copy = reinterpret_cast<Handle>(cTable);
    // HandToHand replaces the handle in copy with a duplicate, leaving the caller's cTable
    // untouched.
    OSErr err = HandToHand(&copy);
    if (err != noErr) {
      FreeWorld(port, st);
      return err == memFullErr ? memFullErr : paramErr;
    }
    table = reinterpret_cast<CTabHandle>(copy);
  } else if (bits <= 8) {
    // Id 0 means no particular table was asked for, and the pixel size serves as the id: 1 or 8.
    table = GetCTable(tableId != 0 ? tableId : int16_t(bits));
    if (!table) {
      FreeWorld(port, st);
      return memFullErr;
    }
  }

  PixMap& pm = **st->pixMap;
  pm.baseAddr = st->pixels;
  // The flag shares the field with the row length, so readers have to mask it off as
  // GetPixRowBytes does.
  pm.rowBytes = int16_t(uint16_t(rowBytes) | kPixMapFlag);
  pm.bounds = *bounds;
  pm.pmVersion = 4;
  pm.hRes = k72dpi;
  pm.vRes = k72dpi;
  pm.pixelType = bits <= 8 ? kIndexedPixelType : kRGBDirectPixelType;
  pm.pixelSize = int16_t(bits);
  pm.cmpCount = bits <= 8 ? 1 : 3;
  // Bits per colour component: the whole index for indexed pixels, 5 for 16-bit pixels and 8 for
  // 32-bit ones.
  pm.cmpSize = bits <= 8 ? int16_t(bits) : bits == 16 ? 5 : 8;
  pm.pixelFormat = format;
  // Attached before the device is made, so that FreeWorld also releases the table if that step
  // fails.
  pm.pmTable = table;
  pm.pmExt = st;

  // Only with noNewDevice does gdh matter; otherwise the world gets its own device. The fallback
  // to the main device may take gScreenMutex, so the screen itself must be built without this
  // flag.
  if (flags & noNewDevice) {
    st->device = gdh ? gdh : (tDevice ? tDevice : GetMainDevice());
  } else {
    st->device = NewRecordHandle<GDevice>();
    if (!st->device) {
      FreeWorld(port, st);
      return memFullErr;
    }
    st->ownsDevice = true;
    GDevice& dev = **st->device;
    dev.gdType = bits <= 8 ? 0 : 2;
    dev.gdPMap = st->pixMap;
    dev.gdRect = *bounds;
  }
  // Translates the creation flag into the state bit; the two have different values.
  st->state = (flags & pixPurge) ? pixelsPurgeable : 0;

  port->portPixMap = st->pixMap;
  port->portRect = *bounds;
  *out = port;
  return noErr;
}

// Depth -> format and the standard table that goes with it.
bool FormatForDepth(int16_t depth, OSType* format, int16_t* tableId) {
  *tableId = 0;
  // Table id 0 leaves the choice to MakeWorld. Depths 2 and 4 get 8-bit pixels and differ from
  // depth 8 only in their table.
  switch (depth) {
    case 1:
      *format = k1MonochromePixelFormat;
      return true;
    case 2:
    case 4:
    case 8:
      *format = k8IndexedPixelFormat;
      *tableId = depth;
      return true;
    case 16:
      *format = k16LE555PixelFormat;
      return true;
    case 0:  // "as deep as the screen"
    case 24:
    case 32:
      *format = k32BGRAPixelFormat;
      return true;
    default:
      // Depth 36, for example, becomes 8-bit pixels with grey table 36, while 33 becomes 1-bit
      // pixels with table 33.
      if (depth >= 33 && depth <= 40) {
        *format = depth == 33 ? k1MonochromePixelFormat : k8IndexedPixelFormat;
        *tableId = depth;
        return true;
      }
      return false;
  }
}

// Builds the screen world on first use. Returns null if that fails, and the next call tries again.
CGrafPtr Screen() {
  std::lock_guard<std::mutex> lock(gScreenMutex);
  if (!gScreen) {
    // Rect lists top, left, bottom, right, so the height comes before the width.
    Rect r{0, 0, kScreenHeight, kScreenWidth};
    MakeWorld(&gScreen, k32BGRAPixelFormat, 0, &r, nullptr, nullptr, 0, nullptr, 0);
  }
  return gScreen;
}

// Can be null when the screen world could not be made, which is why the drawing calls test the
// result.
CGrafPtr CurrentPort() { return tPort ? tPort : Screen(); }

// Sets bits [from, to) of a row of 1-bit pixels (leftmost pixel in the top
// bit) to one value, whole bytes at a time where it can.
void FillBits(uint8_t* row, int from, int to, bool set) {
  // For from 3 and to 21, bits 3 to 7 of byte 0 are set singly, byte 1 by memset, and bits 16 to
  // 20 singly again. Neighbouring pixels in the two end bytes keep their values.
  const uint8_t fill = set ? 0xFF : 0x00;
  int x = from;
  for (; x < to && (x & 7); ++x) {
    const uint8_t bit = uint8_t(0x80 >> (x & 7));
    row[x >> 3] = set ? uint8_t(row[x >> 3] | bit) : uint8_t(row[x >> 3] & ~bit);
  }
  if (to - x >= 8) {
    const int bytes = (to - x) >> 3;
    std::memset(row + (x >> 3), fill, size_t(bytes));
    x += bytes << 3;
  }
  for (; x < to; ++x) {
    const uint8_t bit = uint8_t(0x80 >> (x & 7));
    row[x >> 3] = set ? uint8_t(row[x >> 3] | bit) : uint8_t(row[x >> 3] & ~bit);
  }
}

// Fills r (clipped to the map) of a port's map with one colour. The pixel
// value is worked out once; rows are then filled a byte run at a time: the
// first row pixel by pixel and the others copied from it, or memset where
// every byte of the pixel is the same (black, white, any 8-bit value).
void Fill(CGrafPtr port, const Rect& r, gfx::Px c) {
  if (!port || !port->portPixMap || !*port->portPixMap) return;
  gfx::MapView v;
  if (!gfx::DescribeBitMap(*port->portPixMap, &v)) {
    gfx::SetQDError(paramErr);
    return;
  }
  Rect area;
  // Everything below relies on area being non-empty and inside the map, since rows are written
  // without further checks.
  if (!SectRect(&r, &v.bounds, &area)) return;
  gfx::Palette direct;  // direct pixels need no colour table
  gfx::Palette& pal = (v.fmt == gfx::Fmt::k1 || v.fmt == gfx::Fmt::k8)
                          ? gfx::PaletteFor(v.table, v.Bits())
                          : direct;
  if (v.fmt == gfx::Fmt::k1) {
    // A 1-bit pixel is its table index, so the nearest entry's low bit is the value to store.
    const bool set = (pal.Nearest(c) & 1) != 0;
    for (int y = area.top; y < area.bottom; ++y)
      FillBits(v.Row(y), area.left - v.bounds.left, area.right - v.bounds.left, set);
    return;
  }
  // Write the first pixel the usual way, then repeat its bytes.
  gfx::WritePixel(v, pal, area.left, area.top, c);
  const size_t bpp = size_t(v.Bits() / 8);
  const size_t offset = size_t(area.left - v.bounds.left) * bpp;
  const size_t width = size_t(area.right - area.left);
  const size_t runBytes = width * bpp;
  uint8_t* first = v.Row(area.top) + offset;
  uint8_t pixel[4];
  // Reads back the bytes WritePixel stored, so this code need not know the format's layout. Four
  // bytes is the largest pixel.
  std::memcpy(pixel, first, bpp);
  bool uniform = true;
  // A one-byte pixel skips this loop and counts as uniform, which leaves only 2- and 4-byte pixels
  // for the code after the memset case.
  for (size_t i = 1; i < bpp; ++i) uniform = uniform && pixel[i] == pixel[0];
  if (uniform) {
    for (int y = area.top; y < area.bottom; ++y) std::memset(v.Row(y) + offset, pixel[0], runBytes);
    return;
  }
  if (bpp == 4) {
    for (size_t x = 1; x < width; ++x) std::memcpy(first + x * 4, pixel, 4);
  } else {
    for (size_t x = 1; x < width; ++x) std::memcpy(first + x * 2, pixel, 2);
  }
  // The first row must be complete by now, as it is the source for all the others.
  for (int y = area.top + 1; y < area.bottom; ++y) std::memcpy(v.Row(y) + offset, first, runBytes);
}

void Plot(CGrafPtr port, int h, int v, gfx::Px c) {
  Rect r{int16_t(v), int16_t(h), int16_t(v + 1), int16_t(h + 1)};
  // The rectangle needs h + 1 and v + 1 as its exclusive edges, so coordinate 32767 is skipped:
  // 32768 does not fit in 16 bits.
  if (v < INT16_MIN || v >= INT16_MAX || h < INT16_MIN || h >= INT16_MAX) return;
  Fill(port, r, c);
}

}  // namespace

void gfx::SetQDError(OSErr err) { tError = err; }

// Without a port it falls back to black on white, which CopyBits treats as no colouring.
void gfx::CurrentPortColours(RGBColor* fore, RGBColor* back) {
  CGrafPtr port = CurrentPort();
  *fore = port ? port->rgbFgColor : RGBColor{};
  *back = port ? port->rgbBkColor : RGBColor{0xFFFF, 0xFFFF, 0xFFFF};
}

// Reading the error does not clear it; it stays until another call on this thread sets one.
OSErr QDError() { return tError; }

OSErr NewGWorld(GWorldPtr* offscreenGWorld, int16_t pixelDepth, const Rect* boundsRect,
                CTabHandle cTable, GDHandle aGDevice, GWorldFlags flags) {
  OSType format = 0;
  int16_t tableId = 0;
  OSErr err = cDepthErr;
  // Cleared here as well because an unsupported depth never reaches MakeWorld.
  if (offscreenGWorld) *offscreenGWorld = nullptr;
  if (FormatForDepth(pixelDepth, &format, &tableId))
    err = MakeWorld(offscreenGWorld, format, tableId, boundsRect, cTable, aGDevice, flags, nullptr,
                    0);
  tError = err;
  return err;
}

OSErr QTNewGWorld(GWorldPtr* offscreenGWorld, OSType pixelFormat, const Rect* boundsRect,
                  CTabHandle cTable, GDHandle aGDevice, GWorldFlags flags) {
  OSErr err =
      MakeWorld(offscreenGWorld, pixelFormat, 0, boundsRect, cTable, aGDevice, flags, nullptr, 0);
  tError = err;
  return err;
}

OSErr NewGWorldFromPtr(GWorldPtr* offscreenGWorld, OSType pixelFormat, const Rect* boundsRect,
                       CTabHandle cTable, GDHandle aGDevice, GWorldFlags flags, Ptr newBuffer,
                       int32_t rowBytes) {
  OSErr err = paramErr;
  if (offscreenGWorld) *offscreenGWorld = nullptr;
  // A null buffer has to be stopped here, since MakeWorld would take it as a request to allocate
  // pixels.
  if (newBuffer)
    err = MakeWorld(offscreenGWorld, pixelFormat, 0, boundsRect, cTable, aGDevice, flags, newBuffer,
                    rowBytes);
  tError = err;
  return err;
}

// Resets the current port and device of the calling thread only, so the world must not be current
// on another thread. A null world is ignored and leaves noErr.
void DisposeGWorld(GWorldPtr world) {
  tError = noErr;
  WorldState* st = StateOf(world);
  if (!st) return;
  if (tPort == world) tPort = nullptr;
  // A borrowed device outlives this world, so it stays current.
  if (tDevice && (tDevice == st->device && st->ownsDevice)) tDevice = nullptr;
  {
    std::lock_guard<std::mutex> lock(gScreenMutex);
    // If the screen itself is disposed, the next call to Screen() builds a fresh one.
    if (world == gScreen) gScreen = nullptr;
  }
  FreeWorld(world, st);
}

PixMapHandle GetGWorldPixMap(GWorldPtr world) {
  tError = world ? noErr : paramErr;
  return world ? world->portPixMap : nullptr;
}

GDHandle GetGWorldDevice(GWorldPtr world) {
  WorldState* st = StateOf(world);
  tError = st ? noErr : paramErr;
  return st ? st->device : nullptr;
}

PixMapHandle GetPortPixMap(CGrafPtr port) { return GetGWorldPixMap(port); }

Rect* GetPortBounds(CGrafPtr port, Rect* rect) {
  if (rect) *rect = port ? port->portRect : Rect{};
  return rect;
}

const BitMap* GetPortBitMapForCopyBits(CGrafPtr port) {
  if (!port || !port->portPixMap) return nullptr;
  // Points at the world's own map record, so the result must not be used after the world is
  // disposed.
  return *port->portPixMap;
}

Boolean LockPixels(PixMapHandle pm) {
  tError = noErr;
  // A flag, not a count: one UnlockPixels undoes any number of locks. The result depends only on
  // the map having a base address.
  if (WorldState* st = StateOf(pm)) st->state |= pixelsLocked;
  return pm && *pm && (*pm)->baseAddr;
}

void UnlockPixels(PixMapHandle pm) {
  tError = noErr;
  if (WorldState* st = StateOf(pm)) st->state &= ~pixelsLocked;
}

GWorldFlags GetPixelsState(PixMapHandle pm) {
  WorldState* st = StateOf(pm);
  tError = st ? noErr : paramErr;
  return st ? st->state : 0;
}

void SetPixelsState(PixMapHandle pm, GWorldFlags state) {
  WorldState* st = StateOf(pm);
  tError = st ? noErr : paramErr;
  // Keeps just the two state bits, so creation flags passed in by mistake are dropped.
  if (st) st->state = state & (pixelsLocked | pixelsPurgeable);
}

void AllowPurgePixels(PixMapHandle pm) {
  tError = noErr;
  if (WorldState* st = StateOf(pm)) st->state |= pixelsPurgeable;
}

void NoPurgePixels(PixMapHandle pm) {
  tError = noErr;
  if (WorldState* st = StateOf(pm)) st->state &= ~pixelsPurgeable;
}

Ptr GetPixBaseAddr(PixMapHandle pm) {
  tError = (pm && *pm) ? noErr : paramErr;
  return (pm && *pm) ? (*pm)->baseAddr : nullptr;
}

int32_t GetPixRowBytes(PixMapHandle pm) {
  tError = (pm && *pm) ? noErr : paramErr;
  return (pm && *pm) ? int32_t(uint16_t((*pm)->rowBytes) & kRowBytesMask) : 0;
}

// Gives the stored pixel size, not the depth asked for: worlds made with depth 2 or 4 report 8,
// and 24 reports 32. Unlike its neighbours it leaves QDError() as it was.
int16_t GetPixDepth(PixMapHandle pm) { return (pm && *pm) ? (*pm)->pixelSize : 0; }

Rect* GetPixBounds(PixMapHandle pm, Rect* rect) {
  if (rect) *rect = (pm && *pm) ? (*pm)->bounds : Rect{};
  return rect;
}

void GetGWorld(CGrafPtr* port, GDHandle* gdh) {
  // Hands out the real screen port rather than null; SetGWorld and SetPort turn it back into null.
  if (port) *port = CurrentPort();
  if (gdh) *gdh = tDevice ? tDevice : GetMainDevice();
}

void SetGWorld(CGrafPtr port, GDHandle gdh) {
  tError = noErr;
  tPort = (port == Screen()) ? nullptr : port;
  WorldState* st = StateOf(port);
  // A world's own device wins over gdh, which counts only when the port is null or its device is
  // borrowed.
  if (st && st->ownsDevice)
    tDevice = st->device;
  else
    tDevice = gdh;
  if (tDevice == GetMainDevice()) tDevice = nullptr;
}

void GetPort(GrafPtr* port) {
  if (port) *port = CurrentPort();
}

// Changes the port alone; the current device stays, unlike with SetGWorld.
void SetPort(GrafPtr port) { tPort = (port == Screen()) ? nullptr : port; }

GDHandle GetGDevice() { return tDevice ? tDevice : GetMainDevice(); }

void SetGDevice(GDHandle gdh) { tDevice = (gdh == GetMainDevice()) ? nullptr : gdh; }

// The main device is the screen world's own, so asking for it may create that world.
GDHandle GetMainDevice() {
  WorldState* st = StateOf(Screen());
  return st ? st->device : nullptr;
}

void RGBForeColor(const RGBColor* color) {
  if (CGrafPtr port = CurrentPort(); port && color) port->rgbFgColor = *color;
}

void RGBBackColor(const RGBColor* color) {
  if (CGrafPtr port = CurrentPort(); port && color) port->rgbBkColor = *color;
}

void GetForeColor(RGBColor* color) {
  // CurrentPortColours writes both colours, so the unwanted one needs somewhere to go.
  RGBColor back;
  if (color) gfx::CurrentPortColours(color, &back);
}

void GetBackColor(RGBColor* color) {
  RGBColor fore;
  if (color) gfx::CurrentPortColours(&fore, color);
}

void PaintRect(const Rect* r) {
  tError = noErr;
  if (!r) return;
  CGrafPtr port = CurrentPort();
  if (port) Fill(port, *r, gfx::ToPx(port->rgbFgColor));
}

void EraseRect(const Rect* r) {
  tError = noErr;
  if (!r) return;
  CGrafPtr port = CurrentPort();
  if (port) Fill(port, *r, gfx::ToPx(port->rgbBkColor));
}

// Draws four one-pixel strips. The right and bottom edges are exclusive, so a rectangle from 10 to
// 20 across has its side strips in columns 10 and 19. The strips overlap at the corners, which
// does no harm with a solid colour.
void FrameRect(const Rect* r) {
  tError = noErr;
  if (!r || EmptyRect(r)) return;
  CGrafPtr port = CurrentPort();
  if (!port) return;
  gfx::Px c = gfx::ToPx(port->rgbFgColor);
  Fill(port, Rect{r->top, r->left, int16_t(r->top + 1), r->right}, c);
  Fill(port, Rect{int16_t(r->bottom - 1), r->left, r->bottom, r->right}, c);
  Fill(port, Rect{r->top, r->left, r->bottom, int16_t(r->left + 1)}, c);
  Fill(port, Rect{r->top, int16_t(r->right - 1), r->bottom, r->right}, c);
}

void MoveTo(int16_t h, int16_t v) {
  // Point takes the vertical coordinate first. The pen position belongs to the port, so each world
  // keeps its own.
  if (CGrafPtr port = CurrentPort()) port->pnLoc = Point{v, h};
}

// Bresenham's line from the pen to (h, v), using integers only. dy is kept negative so that one
// error term serves both axes and all directions. From (0, 0) to (3, 1), dx is 3, dy is -1 and err
// starts at 2, which plots (0, 0), (1, 0), (2, 1) and (3, 1).
void LineTo(int16_t h, int16_t v) {
  tError = noErr;
  CGrafPtr port = CurrentPort();
  if (!port) return;
  gfx::Px c = gfx::ToPx(port->rgbFgColor);
  int x0 = port->pnLoc.h, y0 = port->pnLoc.v, x1 = h, y1 = v;
  int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
  int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  int err = dx + dy;
  for (;;) {
    Plot(port, x0, y0, c);
    // Tested after plotting, so the end point is drawn and a line of zero length still gives one
    // pixel.
    if (x0 == x1 && y0 == y1) break;
    // Both tests below use this one value, taken before err changes, so a single step can move
    // diagonally.
    int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x0 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y0 += sy;
    }
  }
  // The pen moves to the end point even when the line was clipped away.
  port->pnLoc = Point{v, h};
}

void GraphicsResetForTests() {
  tPort = nullptr;
  tDevice = nullptr;
  tError = noErr;
  CGrafPtr screen = nullptr;
  {
    std::lock_guard<std::mutex> lock(gScreenMutex);
    // Taken out under the lock but freed after it, so the mutex covers only the pointer swap.
    // Pooled pixel blocks are kept.
    std::swap(screen, gScreen);
  }
  if (screen) FreeWorld(screen, StateOf(screen));
}
