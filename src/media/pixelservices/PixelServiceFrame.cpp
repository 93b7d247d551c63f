/*
 * Gives pixel services checked access to pixel maps and plans the loops that run over them. Maps
 * are locked through PixelLocks first, then ViewOf reads and checks their descriptors, as
 * FillEightBitMap does. From those views come the worker format, the common size and, for planar
 * data, the groups of four pixels that PlanarGroups::Of resolves. Failures leave through
 * FailWithError, and ResultOfCurrentException turns a caught exception into a result code.
 */
#include "media/pixelservices/PixelServiceFrame.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "graphics/GWorld.h"
#include "media/MediaErrors.h"

namespace {

// Saves the current port and device on entry and puts them back on leaving.
// Beyond a depth of 100 a call is refused with -108 rather than growing.
class PortSavingGuard final : public PixelServiceGuard {
 public:
  // A refused call saves nothing, so it must not be paired with Leave, which would pop the entry
  // of the call around it.
  int32_t Enter() override {
    if (depth_ >= kDepth) return memFullErr;
    Saved& s = saved_[depth_++];
    GetGWorld(&s.port, &s.device);
    return 0;
  }
  void Leave(int32_t) override {
    if (depth_ <= 0) return;
    const Saved& s = saved_[--depth_];
    SetGWorld(s.port, s.device);
  }

 private:
  static constexpr int kDepth = 100;
  struct Saved {
    CGrafPtr port = nullptr;
    GDHandle device = nullptr;
  };
  Saved saved_[kDepth];
  int depth_ = 0;
};

PortSavingGuard& DefaultGuard() {
  static PortSavingGuard guard;
  return guard;
}

PixelServiceGuard* installedGuard = nullptr;

}  // namespace

// Null brings back the default guard. The guard is not owned and must outlive its installation;
// the returned pointer lets a caller restore the previous one.
PixelServiceGuard* SetPixelServiceGuard(PixelServiceGuard* guard) {
  PixelServiceGuard* previous = installedGuard;
  installedGuard = guard;
  return previous;
}

PixelServiceGuard& CurrentPixelServiceGuard() {
  return installedGuard ? *installedGuard : DefaultGuard();
}

// Rethrows the exception being handled to sort it by type, so call it only inside a catch block:
// with none in flight, the bare throw ends the program.
int32_t ResultOfCurrentException() noexcept {
  try {
    throw;
  } catch (const CTCLException& e) {
    return e.error;
  } catch (const std::bad_alloc&) {
    return memFullErr;
  } catch (...) {
    return paramErr;
  }
}

bool IsPlanarFormat(int32_t format) {
  return uint32_t(format) == kPlanarFormatN411 || uint32_t(format) == kPlanarFormatN420;
}

PixelView ViewOf(NLPixMap* map) {
  if (!map) FailWithError(memFullErr);
  PixelView v;
  map->GetBufferDescriptor(v.d);
  const MQBufferDescriptor& d = v.d;
  v.width = d.right - d.left;
  v.height = d.bottom - d.top;
  if (v.width < 0 || v.height < 0) FailWithError(paramErr);
  if (IsPlanarFormat(d.format)) {
    const bool n411 = uint32_t(d.format) == kPlanarFormatN411;
    v.kind = n411 ? PixelKind::kN411 : PixelKind::kN420;
    if (!d.planeY || !d.planeU || !d.planeV) FailWithError(paramErr);
    // The chroma a row holds: the stride of one row (a field's stride is
    // two rows, of which one is the field's).
    const int32_t fieldRows = d.fieldMode == kWholeFrame ? 1 : 2;
    const int32_t chromaNeeded = n411 ? v.width / 4 : v.width / 2;
    // The smaller stride counts, so one column index stays within both the U and V rows.
    v.chromaRowBytes = std::min(d.strideU, d.strideV) / fieldRows;
    v.chromaRows = n411 ? v.height : v.height / 2;
    if (d.strideY / fieldRows < v.width || v.chromaRowBytes < chromaNeeded) FailWithError(paramErr);
    return v;
  }
  if (!d.base) FailWithError(paramErr);
  const int32_t fieldRows = d.fieldMode == kWholeFrame ? 1 : 2;
  switch (d.bitsPerPixel) {
    case 1:
      v.kind = PixelKind::k1Bit;
      break;
    case 8:
      v.kind = PixelKind::k8Bit;
      if (d.rowBytes / fieldRows < v.width) FailWithError(paramErr);
      break;
    case 32:
      v.kind = PixelKind::k32Bit;
      // A field 720 pixels wide needs rowBytes of at least 5760, because the stride spans two rows
      // of 2880 bytes.
      if (d.rowBytes / fieldRows < v.width * 4) FailWithError(paramErr);
      break;
    default:
      // Other depths still yield a view; callers must check the kind, as FillEightBitMap does.
      v.kind = PixelKind::kOther;
      break;
  }
  return v;
}

PixelLocks::~PixelLocks() {
  for (auto it = maps_.rbegin(); it != maps_.rend(); ++it) (*it)->UnlockPixels();
}

void PixelLocks::Add(NLPixMap* map) {
  if (!map || std::find(maps_.begin(), maps_.end(), map) != maps_.end()) return;
  // Growing the list before locking means push_back cannot throw and leave a locked map
  // unrecorded.
  maps_.reserve(maps_.size() + 1);
  map->LockPixels();
  maps_.push_back(map);
}

OwnedAlphaMap DetachedAlphaCopy(NLPixMap* map) {
  if (!map) return nullptr;
  return OwnedAlphaMap(map->GetAlphaMap(kAlphaOnlyValid | kAlphaDetached));
}

// The result is relative to the view's top left corner: with a view from 10 to 110, a span of 0 to
// 50 becomes 0 to 40. A rectangle outside the view gives right below left, or bottom below top, so
// callers must test for empty areas.
PixelArea ClipRectToView(const PixelView& v, const Rect& r) {
  PixelArea a;
  a.left = std::max<int32_t>(r.left, v.d.left) - v.d.left;
  a.top = std::max<int32_t>(r.top, v.d.top) - v.d.top;
  a.right = std::min<int32_t>(r.right, v.d.right) - v.d.left;
  a.bottom = std::min<int32_t>(r.bottom, v.d.bottom) - v.d.top;
  return a;
}

void FillEightBitMap(NLPixMap* map, uint8_t value) {
  PixelLocks locks;
  locks.Add(map);
  const PixelView v = ViewOf(map);
  if (v.kind != PixelKind::k8Bit) FailWithError(paramErr);
  for (int32_t y = 0; y < v.height; ++y) std::memset(v.Row(y), value, size_t(v.width));
}

WorkerFormat ChooseWorker(std::initializer_list<const PixelView*> views) {
  bool n420 = false;
  for (const PixelView* v : views) {
    if (!v) continue;
    // One kN411 view decides at once, wherever it stands in the list; kN420 wins only after all
    // views are seen.
    if (v->kind == PixelKind::kN411) return WorkerFormat::kN411;
    if (v->kind == PixelKind::kN420) n420 = true;
  }
  return n420 ? WorkerFormat::kN420 : WorkerFormat::kChunky;
}

Overlap OverlapOf(const PixelView& destination, const PixelView& source) {
  Overlap o;
  o.width = std::min(destination.width, source.width);
  o.height = std::min(destination.height, source.height);
  o.exchanged = source.width > destination.width && source.height > destination.height;
  return o;
}

// Partial groups at the edge count: width 7 gives 2 columns for kN411, otherwise 4. The chroma
// counts may be lower, since ViewOf rounds the chroma it requires down.
PlanarGroups GroupsOf(WorkerFormat format, int32_t width, int32_t height,
                      std::initializer_list<const PixelView*> views) {
  PlanarGroups g;
  g.n411 = format == WorkerFormat::kN411;
  g.width = std::max(width, 0);
  g.height = std::max(height, 0);
  if (g.n411) {
    g.columns = (g.width + 3) >> 2;
    g.rows = g.height;
  } else {
    g.columns = (g.width + 1) >> 1;
    g.rows = (g.height + 1) >> 1;
  }
  g.chromaColumns = g.columns;
  g.chromaRows = g.rows;
  for (const PixelView* v : views) {
    if (!v || !v->IsPlanar()) continue;
    g.chromaColumns = std::min(g.chromaColumns, v->chromaRowBytes);
    g.chromaRows = std::min(g.chromaRows, v->chromaRows);
  }
  return g;
}

// Positions past the edge repeat the last pixel and are marked not real: at width 7 in kN411,
// group 1 covers x 4, 5, 6 and 6 again. Width and height must be at least 1, or the clamp gives
// -1.
PlanarGroups::Pixels PlanarGroups::Of(int32_t gx, int32_t gy) const {
  Pixels p;
  for (int i = 0; i < 4; ++i) {
    const int32_t x = n411 ? gx * 4 + i : gx * 2 + (i & 1);
    const int32_t y = n411 ? gy : gy * 2 + (i >> 1);
    p.real[i] = x < width && y < height;
    p.x[i] = std::min(x, width - 1);
    p.y[i] = std::min(y, height - 1);
  }
  return p;
}

int32_t LevelFromPercent(const float* percent) {
  if (!percent) FailWithError(paramErr);
  const double p = double(*percent);
  // NaN would pass both range tests below, and converting it to an integer is undefined.
  if (std::isnan(p)) return 0;
  if (p <= -1.0) return -1;
  if (p >= 101.0) return 257;
  // Scales 100 percent to 256 and rounds to nearest for positive values: 50 gives 128, 1 gives 3.
  return int32_t(std::trunc(p * 2.56 + 0.5));
}
