#include "media/pixelservices/FilterServices.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "foundation/Failure.h"
#include "foundation/Utilities.h"
#include "media/MediaErrors.h"
#include "media/NLPixMap.h"
#include "toolbox/Memory.h"

namespace {

// Vectors of sums made the way the services report memory: -108.
template <class T>
std::vector<T> Sums(size_t count) {
  try {
    return std::vector<T>(count);
  } catch (const std::bad_alloc&) {
    FailWithError(memFullErr);
  }
}

PixelView FilterableView(NLPixMap* map, int32_t* bytesPerPixel) {
  const PixelView v = ViewOf(map);
  if (v.kind == PixelKind::k8Bit)
    *bytesPerPixel = 1;
  else if (v.kind == PixelKind::k32Bit)
    *bytesPerPixel = 4;
  else
    FailWithError(paramErr);
  return v;
}

// A window of `window` along a span of `length` that is narrower: widened
// on both sides to hold it.
void Widen(int32_t* from, int32_t* to, int32_t window) {
  const int32_t grow = window - (*to - *from);
  if (grow <= 0) return;
  *from -= grow / 2;
  *to += grow - grow / 2;
}

// The sum of v(clamp(i)) for i in [first, last], with v read only inside
// [0, n): positions before 0 repeat v(0), after n - 1 repeat v(n - 1).
template <class Value>
int64_t ClampedSum(int64_t first, int64_t last, int32_t n, const Value& v) {
  int64_t sum = 0;
  if (first < 0) {
    sum += (std::min<int64_t>(last, -1) - first + 1) * v(0);
    first = 0;
  }
  if (last >= n) {
    sum += (last - std::max<int64_t>(first, n) + 1) * v(n - 1);
    last = n - 1;
  }
  for (int64_t i = first; i <= last; ++i) sum += v(int32_t(i));
  return sum;
}

// ---------------------------------------------------------------- feathered matte

struct Kernel {
  std::vector<int16_t> taps;
  int32_t scale = 1;
  int32_t Size() const { return int32_t(taps.size()); }
};

Kernel GaussianKernel(float size) {
  Handle h = NewHandle(0);
  if (!h) FailWithError(memFullErr);
  short count = 0, scale = 0;
  const OSErr err = BuildConvolutionKernel(kGaussianKernel, double(size), h, &count, &scale);
  Kernel k;
  if (err == noErr && count > 0) {
    k.taps.resize(size_t(count));
    std::memcpy(k.taps.data(), *h, size_t(count) * sizeof(int16_t));
    k.scale = scale > 0 ? scale : 1;
  }
  DisposeHandle(h);
  FailIfError(err);
  if (k.taps.empty()) FailWithError(paramErr);
  return k;
}

// One separable pass over the tile (w x h bytes), along rows (horizontal)
// or columns, edge samples repeated, each sum divided by the kernel's
// scale. Each tap's contribution comes from a table of weight x value.
void BlurTile(std::vector<uint8_t>* tile, int32_t w, int32_t h, const Kernel& k, bool horizontal,
              const std::vector<int32_t>& products) {
  const int32_t half = k.Size() / 2;
  const int32_t n = horizontal ? w : h, lines = horizontal ? h : w;
  std::vector<uint8_t> line(static_cast<size_t>(n)), out(static_cast<size_t>(n));
  for (int32_t l = 0; l < lines; ++l) {
    for (int32_t i = 0; i < n; ++i)
      line[size_t(i)] = (*tile)[size_t(horizontal ? l * w + i : i * w + l)];
    for (int32_t i = 0; i < n; ++i) {
      int32_t sum = 0;
      for (int32_t t = 0; t < k.Size(); ++t) {
        const int32_t at = std::clamp(i + t - half, 0, n - 1);
        sum += products[size_t(t) * 256 + line[size_t(at)]];
      }
      out[size_t(i)] = Clamp255(sum / k.scale);
    }
    for (int32_t i = 0; i < n; ++i)
      (*tile)[size_t(horizontal ? l * w + i : i * w + l)] = out[size_t(i)];
  }
}

// The box filter's area of a map: where it lies, the window's half-height
// and half-width, and the divisor.
struct KernelArea {
  int32_t left, top, width, height, rv, r;
  int64_t divisor;
};

// Two running-sum passes over the area: vertical sums of every column into
// a temporary array, then horizontal sums of those, divided. Every window
// reaches at most the area's edge rows and columns, repeated beyond it.
// Bpp: bytes per pixel (the first is filtered); Counted: pixels go through
// the counting table rather than counting as themselves.
template <int Bpp, bool Counted>
void FilterArea(const PixelView& v, const KernelArea& a, const int32_t counted[256]) {
  const int32_t w = a.width, h = a.height, r = a.r, rv = a.rv;
  const auto row = [&](int32_t y) { return v.Row(a.top + y) + ptrdiff_t(a.left) * Bpp; };
  const auto at = [&](const uint8_t* line, int32_t x) -> int32_t {
    const uint8_t p = line[ptrdiff_t(x) * Bpp];
    return Counted ? counted[p] : int32_t(p);
  };

  // First pass. A column's sum is at most 255 x (2 x 32767 + 1): 32 bits.
  std::vector<int32_t> sums = Sums<int32_t>(size_t(w) * size_t(h));
  std::vector<int32_t> running = Sums<int32_t>(size_t(w));
  for (int32_t x = 0; x < w; ++x)
    running[size_t(x)] =
        int32_t(ClampedSum(-rv, rv, h, [&](int32_t y) { return at(row(y), x); }));
  for (int32_t y = 0; y < h; ++y) {
    std::memcpy(sums.data() + size_t(y) * size_t(w), running.data(), size_t(w) * sizeof(int32_t));
    if (y + 1 == h) break;
    const uint8_t* enter = row(std::min(y + rv + 1, h - 1));
    const uint8_t* leave = row(std::max(y - rv, 0));
    int32_t* run = running.data();
    for (int32_t x = 0; x < w; ++x) run[x] += at(enter, x) - at(leave, x);
  }

  // Second pass. Sums of small windows are divided through a table of every
  // sum there can be (up to 255 per pixel of the window); larger ones by
  // division.
  const int64_t pixels = int64_t(2 * rv + 1) * int64_t(2 * r + 1);
  const int64_t largest = 255 * (a.divisor == 1 ? int64_t(2 * r + 1) : pixels);
  std::vector<uint8_t> quotient;
  if (largest < (int64_t(1) << 16)) {
    quotient.resize(size_t(largest) + 1);
    for (int64_t sum = 0; sum <= largest; ++sum)
      quotient[size_t(sum)] = uint8_t(std::min<int64_t>(sum / a.divisor, 255));
  }
  for (int32_t y = 0; y < h; ++y) {
    const int32_t* line = sums.data() + size_t(y) * size_t(w);
    uint8_t* out = row(y);
    int64_t sum = ClampedSum(-r, r, w, [&](int32_t x) { return line[x]; });
    for (int32_t x = 0; x < w; ++x) {
      if (!quotient.empty()) {
        out[ptrdiff_t(x) * Bpp] = quotient[size_t(sum)];
      } else {
        const int64_t result = sum / a.divisor;
        out[ptrdiff_t(x) * Bpp] = uint8_t(result < 0 ? 0 : result > 255 ? 255 : result);
      }
      const int32_t enter = int32_t(std::min<int64_t>(int64_t(x) + r + 1, w - 1));
      const int32_t leave = int32_t(std::max<int64_t>(int64_t(x) - r, 0));
      sum += line[enter] - line[leave];
    }
  }
}

}  // namespace

namespace pixelservices {

int32_t FilterRadius(const float* size, float bias) {
  if (!size) FailWithError(paramErr);
  const double r = double(*size) + double(bias);
  if (!(r >= 0) || !(r <= double(kMaxFilterRadius))) FailWithError(paramErr);
  return int32_t(r);
}

void BoxFilter(NLPixMap* map, int32_t radius, int32_t value, int32_t mode, bool halfVertical,
               const Rect* rect, bool noDivision) {
  if (!map) FailWithError(memFullErr);
  if (radius < 0 || radius > kMaxFilterRadius) FailWithError(paramErr);
  PixelLocks locks;
  locks.Add(map);
  int32_t bpp = 1;
  const PixelView v = FilterableView(map, &bpp);
  const int32_t r = radius;
  const int32_t rv = noDivision ? 0 : halfVertical ? r >> 1 : r;
  const int64_t divisor = noDivision ? 1 : int64_t(2 * rv + 1) * int64_t(2 * r + 1);

  // The area, relative to the map's pixels.
  int32_t left = 0, top = 0, right = v.width, bottom = v.height;
  if (rect) {
    left = int32_t(rect->left) - v.d.left;
    top = int32_t(rect->top) - v.d.top;
    right = int32_t(rect->right) - v.d.left;
    bottom = int32_t(rect->bottom) - v.d.top;
    Widen(&left, &right, 2 * r + 1);
    Widen(&top, &bottom, 2 * rv + 1);
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, v.width);
    bottom = std::min(bottom, v.height);
  }
  const int32_t w = right - left, h = bottom - top;
  if (w <= 0 || h <= 0) return;

  // What a pixel counts for in the window.
  int32_t special = value;
  if (special == 255) special = 511;
  if (special == 0) special = -255;
  int32_t counted[256];
  bool identity = true;
  for (int32_t p = 0; p < 256; ++p) {
    counted[p] = p;
    if (mode == kFilterCountMatching && p == special) counted[p] = 255;
    if (mode == kFilterCountDiffering && p == special) counted[p] = 0;
    identity = identity && counted[p] == p;
  }
  const KernelArea area{left, top, w, h, rv, r, divisor};
  if (bpp == 1 && identity)
    FilterArea<1, false>(v, area, counted);
  else if (bpp == 1)
    FilterArea<1, true>(v, area, counted);
  else
    FilterArea<4, true>(v, area, counted);
}

// The matte is built from one blurred corner tile. The tile is k columns
// by k + k / 2 rows (k the kernel's size): its first k / 2 rows and
// columns hold the outside value, the rest the inside value, so that the
// blur sees inside pixels well below the corner. After the blur, the
// tile's top-left k x k square is the map's top-left corner; the other
// corners are its mirror images (flipped left-right, top-bottom, or both).
// Along the top and bottom borders between the corners every column takes
// the tile's last column of that square (the fall-off away from a straight
// border), mirrored for the bottom; along the left and right borders every
// row takes the square's last row. So every border falls off over k
// pixels, and the inside keeps the inside value.
void FeatheredMatte(NLPixMap* map, float size) {
  if (!map) FailWithError(memFullErr);
  if (!(size >= 0) || !(size <= float(kMaxFilterRadius))) FailWithError(paramErr);
  PixelLocks locks;
  locks.Add(map);
  int32_t bpp = 1;
  const PixelView v = FilterableView(map, &bpp);
  const uint8_t inside = bpp == 1 ? 0 : 255, outside = bpp == 1 ? 255 : 0;
  const int32_t w = v.width, h = v.height;
  const auto put = [&](int32_t x, int32_t y, uint8_t b) { v.Row(y)[ptrdiff_t(x) * bpp] = b; };
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) put(x, y, inside);
  if (size == 0 || w <= 0 || h <= 0) return;

  // The kernel builder takes widths up to its maximum; beyond it every
  // width gives the same kernel, so the narrowing below starts there.
  size = std::min(size, float(kMaxGaussianWidth));
  Kernel kernel = GaussianKernel(size);
  // A kernel wider than half the map would make opposite borders meet.
  while (kernel.Size() > w / 2 || kernel.Size() > h / 2) {
    size -= 0.1f;
    if (size <= 0) return;  // no fall-off fits: all inside
    kernel = GaussianKernel(size);
  }
  const int32_t k = kernel.Size(), tw = k, th = k + k / 2;
  std::vector<int32_t> products = Sums<int32_t>(size_t(k) * 256);
  for (int32_t t = 0; t < k; ++t)
    for (int32_t p = 0; p < 256; ++p) products[size_t(t) * 256 + size_t(p)] = kernel.taps[size_t(t)] * p;
  std::vector<uint8_t> tile(size_t(tw) * size_t(th));
  for (int32_t y = 0; y < th; ++y)
    for (int32_t x = 0; x < tw; ++x)
      tile[size_t(y * tw + x)] = (y < k / 2 || x < k / 2) ? outside : inside;
  BlurTile(&tile, tw, th, kernel, true, products);
  BlurTile(&tile, tw, th, kernel, false, products);
  const auto T = [&](int32_t x, int32_t y) { return tile[size_t(y * tw + x)]; };

  for (int32_t y = 0; y < k; ++y)
    for (int32_t x = 0; x < k; ++x) {
      const uint8_t b = T(x, y);
      put(x, y, b);
      put(w - 1 - x, y, b);
      put(x, h - 1 - y, b);
      put(w - 1 - x, h - 1 - y, b);
    }
  for (int32_t y = 0; y < k; ++y)
    for (int32_t x = k; x < w - k; ++x) {
      put(x, y, T(k - 1, y));
      put(x, h - 1 - y, T(k - 1, y));
    }
  for (int32_t y = k; y < h - k; ++y)
    for (int32_t x = 0; x < k; ++x) {
      put(x, y, T(x, k - 1));
      put(w - 1 - x, y, T(x, k - 1));
    }
}

}  // namespace pixelservices

int32_t HostMatteFilter(NLPixMap* map, const float* size, int32_t value, int32_t mode,
                      int32_t halfVertical, const Rect* rect) {
  return RunPixelService([&] {
    if (mode == kFilterFeathered) {
      if (!size) FailWithError(paramErr);
      pixelservices::FeatheredMatte(map, *size);
      return;
    }
    pixelservices::BoxFilter(map, pixelservices::FilterRadius(size, 0.49f), value, mode,
                             halfVertical != 0, rect, false);
  });
}

int32_t HostBoxFilterSum(NLPixMap* map, const float* size, int32_t value, int32_t mode,
                         int32_t halfVertical, const Rect* rect) {
  return RunPixelService([&] {
    pixelservices::BoxFilter(map, pixelservices::FilterRadius(size, 0.0f), value, mode,
                             halfVertical != 0, rect, true);
  });
}
