#pragma once
// What every pixel service shares: the frame it runs in (guard, catch-all,
// result code), how it sees a map (the buffer descriptor), how it chooses a
// worker by pixel format, the rule for two maps of different sizes, and the
// weight and rounding arithmetic of the mixing paths.
//
// A service answers a result code and never throws: 0, -50 bad parameter
// (format, size or argument), -108 out of memory or a missing map, -3000 the
// engine's DV codec is not open, or the code of a pixel-map or toolbox
// failure unchanged. Its body runs under RunPixelService, which catches
// every failure; bodies call one another's throwing forms, never the
// guarded entry points, so one plug-in call is one guard.
//
// 32-bit pixels are B, G, R, A in memory: byte 0 blue, 1 green, 2 red,
// 3 alpha. Alpha otherwise lives in the 8-bit alpha map (255 opaque).
// Planar maps ('N411', 'N420') keep chroma with an offset of 128; weighted
// Y/Cb/Cr results stay in 1..254, plain copies are not clamped.
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "foundation/Failure.h"
#include "graphics/PixMap.h"
#include "media/NLPixMap.h"
#include "plugin_abi/MQEffectComponent.h"

// ---------------------------------------------------------------- the guard

// The guard of the host's callbacks. The plug-in host table installs its own
// (port stack, last error); until it does, a default one saves and restores
// the current graphics port and device, to a depth of 100.
class PixelServiceGuard {
 public:
  virtual ~PixelServiceGuard() = default;
  // Before the body. A non-zero answer refuses the call: the body does not
  // run, Leave is not called, and the answer is the service's result.
  virtual int32_t Enter() = 0;
  // After the body on every path, with the result the service answers.
  virtual void Leave(int32_t result) = 0;
};

// Installs the guard every pixel service runs under; null puts the default
// back. Answers the guard it replaces (null for the default).
PixelServiceGuard* SetPixelServiceGuard(PixelServiceGuard* guard);
PixelServiceGuard& CurrentPixelServiceGuard();

// The number of a caught failure.
int32_t ResultOfCurrentException() noexcept;

// Runs body (void(), may throw) inside the guard; answers 0 or the failure.
template <class Body>
int32_t RunPixelService(Body&& body) noexcept {
  PixelServiceGuard& guard = CurrentPixelServiceGuard();
  const int32_t refused = guard.Enter();
  if (refused != 0) return refused;
  int32_t result = 0;
  try {
    body();
  } catch (...) {
    result = ResultOfCurrentException();
  }
  guard.Leave(result);
  return result;
}

// ---------------------------------------------------------------- records

// A colour as effects pass it: the pixel format code it is meant for, then
// three 16-bit components of which the high byte counts: red, green, blue
// for format 5; Y, Cb, Cr for a planar format; only the first (the 8-bit
// value) for format 3.
struct HostColorRecord {
  uint32_t format = 0;
  uint16_t component[3] = {0, 0, 0};
};

// ---------------------------------------------------------------- seeing a map

enum class PixelKind { kOther, k1Bit, k8Bit, k32Bit, kN411, kN420 };

bool IsPlanarFormat(int32_t format);

// A locked map as the workers see it, with every size checked against what
// the descriptor says the buffer holds.
struct PixelView {
  MQBufferDescriptor d{};
  PixelKind kind = PixelKind::kOther;
  int32_t width = 0, height = 0;
  // Planar: bytes of chroma a row can hold (the stride), chroma rows.
  int32_t chromaRowBytes = 0, chromaRows = 0;

  bool IsPlanar() const { return kind == PixelKind::kN411 || kind == PixelKind::kN420; }
  uint8_t* Row(int32_t y) const { return d.base + ptrdiff_t(y) * d.rowBytes; }
  uint8_t* RowY(int32_t y) const { return d.planeY + ptrdiff_t(y) * d.strideY; }
  uint8_t* RowU(int32_t y) const { return d.planeU + ptrdiff_t(y) * d.strideU; }
  uint8_t* RowV(int32_t y) const { return d.planeV + ptrdiff_t(y) * d.strideV; }
};

// Describes the map (which should be locked). Throws -108 for a null map
// and -50 for a descriptor without pixels or with inconsistent sizes.
PixelView ViewOf(NLPixMap* map);

// Counted locks of the maps given, undone when it goes; null maps and maps
// given twice are taken once.
class PixelLocks {
 public:
  PixelLocks() = default;
  ~PixelLocks();
  PixelLocks(const PixelLocks&) = delete;
  PixelLocks& operator=(const PixelLocks&) = delete;
  void Add(NLPixMap* map);

 private:
  std::vector<NLPixMap*> maps_;
};

// An alpha map the service owns (NLPixMap::GetAlphaMap with kAlphaDetached):
// deleted when the service returns, whatever path it takes.
using OwnedAlphaMap = std::unique_ptr<NLPixMap>;
OwnedAlphaMap DetachedAlphaCopy(NLPixMap* map);  // null when the map has no valid alpha

// A rectangle of a map in pixels relative to its bounds (left, top
// inclusive; right, bottom exclusive).
struct PixelArea {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  bool Empty() const { return left >= right || top >= bottom; }
  int32_t Width() const { return right - left; }
  int32_t Height() const { return bottom - top; }
};
// The rectangle (in the map's coordinates) clipped to the map the view
// shows, relative to its bounds; empty when nothing is left.
PixelArea ClipRectToView(const PixelView& view, const Rect& rect);

// Every byte of an 8-bit map (an alpha map or a matte) set to value.
void FillEightBitMap(NLPixMap* map, uint8_t value);

// ---------------------------------------------------------------- dispatch

enum class WorkerFormat { kN411, kN420, kChunky };

// 'N411' when any map is 'N411', else 'N420' when any is, else chunky.
WorkerFormat ChooseWorker(std::initializer_list<const PixelView*> views);

// The top-left aligned overlap of two maps; when the source is strictly
// larger than the destination both ways, the roles exchange (the source is
// written) and the result holder is 2, else 1.
struct Overlap {
  int32_t width = 0, height = 0;
  bool exchanged = false;
  int16_t ResultHolder() const { return exchanged ? 2 : 1; }
};
Overlap OverlapOf(const PixelView& destination, const PixelView& source);

// ---------------------------------------------------------------- planar groups

// The chroma groups of a planar region (four adjacent pixels of a row in
// 'N411', a 2 x 2 block in 'N420'): whole groups cover the region even at a
// ragged edge; a group's chroma is written only where the planes of every
// map hold a byte for it.
struct PlanarGroups {
  bool n411 = true;
  int32_t width = 0, height = 0;      // the region, in Y pixels
  int32_t columns = 0, rows = 0;      // groups
  int32_t chromaColumns = 0, chromaRows = 0;  // groups with chroma bytes
  // The Y pixels of group (gx, gy): up to four, with `real` those inside the
  // region; outside pixels repeat the nearest inside one, so averages over
  // the group read only defined bytes.
  struct Pixels {
    int32_t x[4], y[4];
    bool real[4];
    int count = 4;
  };
  Pixels Of(int32_t gx, int32_t gy) const;
  bool HasChroma(int32_t gx, int32_t gy) const { return gx < chromaColumns && gy < chromaRows; }
};
PlanarGroups GroupsOf(WorkerFormat format, int32_t width, int32_t height,
                      std::initializer_list<const PixelView*> views);

// ---------------------------------------------------------------- arithmetic

// An 8-bit weight widened to 0..256: above 127 for compositing, from 127 on
// for masks.
inline int32_t WidenOver(int32_t w) { return w + (w >> 7); }  // w in 0..255
inline int32_t WidenMask(int32_t w) { return w >= 127 ? w + 1 : w; }
// a moved towards b by a widened weight (arithmetic shift).
inline int32_t MixBy(int32_t a, int32_t b, int32_t w) { return a + (((b - a) * w) >> 8); }
inline uint8_t Clamp254(int32_t v) { return uint8_t(v < 1 ? 1 : v > 254 ? 254 : v); }
inline uint8_t Clamp255(int32_t v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }
inline int32_t RoundedAverage(int32_t a, int32_t b, int32_t c, int32_t d) {
  return (a + b + c + d + 2) >> 2;
}

// A percent level as an integer level: truncate(percent x 2.56 + 0.5), so
// 0 % is 0 and 100 % is 256; clamped to -1..257 so that out-of-range and
// non-numbers stay out of the range of whole mixes. Null throws -50.
int32_t LevelFromPercent(const float* percent);
