/*
 * Reads and writes single pixels of maps in four layouts and turns colours into pixel values for
 * the indexed ones. DescribeBitMap comes first: it checks a map and reduces it to a view, and
 * ReadPixel and WritePixel then rely on that view without checking again. For 1-bit and 8-bit maps
 * they also need a palette, which PaletteFor builds from the colour table and keeps per thread.
 * Looking a colour up fills a memo inside the palette, so writing changes the palette while
 * reading does not.
 */
#include "graphics/PixelAccess.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace gfx {

namespace {

// Packs the colour as 0xRRGGBB and leaves alpha out, so colours that differ only in alpha find the
// same entry.
uint32_t Key(Px c) { return (uint32_t(c.r) << 16) | (uint32_t(c.g) << 8) | c.b; }

// Squared distance is enough for comparing; its largest value, 3 * 255 * 255 = 195075, fits an
// int.
int Distance(Px x, Px y) {
  int dr = int(x.r) - y.r, dg = int(x.g) - y.g, db = int(x.b) - y.b;
  return dr * dr + dg * dg + db * db;
}

// The weights add up to 256, so a grey gives exactly its own level and white gives 255.
int Luma(Px c) { return (c.r * 77 + c.g * 150 + c.b * 29) >> 8; }

}  // namespace

// Rebuilds everything, the memo included, since remembered answers hold only for the table they
// were searched in.
void Palette::Load(CTabHandle table, int bits) {
  colours_.fill(Px{});
  present_.fill(false);
  memo_.clear();
  exact_.clear();
  limit_ = 1 << bits;

  std::vector<RGBColor> entries;
  std::vector<int> values;
  // A table handle is trusted only as far as its block goes: its count may
  // claim more entries than the handle holds.
  if (table && *table) {
    // The entries are bounded by the smaller of the table's own count, the whole entries that fit
    // in the handle, and 256. A ctSize of -1 or less gives no entries and leads to the standard
    // table below.
    Size have = GetHandleSize(reinterpret_cast<Handle>(table));
    constexpr size_t kHeader = offsetof(ColorTable, ctTable);
    if (have >= Size(kHeader)) {
      const ColorTable& t = **table;
      long count =
          std::min<long>(long(t.ctSize) + 1, (have - long(kHeader)) / long(sizeof(ColorSpec)));
      count = std::min<long>(count, 256);
      // With the top flag bit set, an entry's position is its pixel value and its value field is
      // ignored.
      bool byPosition = (uint16_t(t.ctFlags) & 0x8000) != 0;
      for (long i = 0; i < count; ++i) {
        entries.push_back(t.ctTable[i].rgb);
        values.push_back(byPosition ? int(i) : (t.ctTable[i].value & 0xFF));
      }
    }
  }
  if (entries.empty()) {
    StandardTableColours(int16_t(bits == 1 ? 1 : 8), &entries);
    for (size_t i = 0; i < entries.size(); ++i) values.push_back(int(i));
  }
  grey_ = true;
  for (size_t i = 0; i < entries.size(); ++i) {
    int v = values[i];
    // In a 1-bit map limit_ is 2, so entries for values 2 and up are dropped here.
    if (v >= limit_ || present_[size_t(v)]) continue;  // first entry for a value wins
    Px c = ToPx(entries[i]);
    colours_[size_t(v)] = c;
    present_[size_t(v)] = true;
    if (c.r != c.g || c.g != c.b) grey_ = false;
    exact_.emplace_back(Key(c), uint8_t(v));
  }
  if (exact_.empty()) {  // a table of no usable entry: black at 0
    present_[0] = true;
    exact_.emplace_back(0, 0);
  }
  // Stable, so that a colour listed twice keeps its table order and the lower_bound in Nearest
  // finds the earlier entry.
  std::stable_sort(exact_.begin(), exact_.end(),
                   [](const auto& x, const auto& y) { return x.first < y.first; });
}

Palette& PaletteFor(CTabHandle table, int bits) {
  struct Cached {
    bool loaded = false;
    int bits = 0;
    std::vector<uint8_t> bytes;  // the table's handle as loaded; empty: the standard one
    Palette palette;
  };
  // One palette per thread: a second call with another table reloads the same object, so a caller
  // that needs two at once must copy the first.
  thread_local Cached cached;
  const uint8_t* bytes = nullptr;
  size_t size = 0;
  if (table && *table) {
    const Size have = GetHandleSize(reinterpret_cast<Handle>(table));
    if (have > 0) {
      bytes = reinterpret_cast<const uint8_t*>(*table);
      size = size_t(have);
    }
  }
  // A palette is made from the depth and the table's bytes alone, so equal
  // bytes give the same one whatever handle holds them.
  const bool same = cached.loaded && cached.bits == bits && cached.bytes.size() == size &&
                    (size == 0 || std::memcmp(cached.bytes.data(), bytes, size) == 0);
  if (!same) {
    cached.palette.Load(table, bits);
    cached.bits = bits;
    if (bytes)
      cached.bytes.assign(bytes, bytes + size);
    else
      cached.bytes.clear();
    cached.loaded = true;
  }
  return cached.palette;
}

// Values absent from both tables count as equal, and alpha is not compared.
bool Palette::SameColours(const Palette& other) const {
  if (limit_ != other.limit_) return false;
  for (int i = 0; i < limit_; ++i) {
    if (present_[size_t(i)] != other.present_[size_t(i)]) return false;
    if (present_[size_t(i)] && !SameColour(colours_[size_t(i)], other.colours_[size_t(i)]))
      return false;
  }
  return true;
}

uint8_t Palette::Search(Px c) const {
  int best = -1;
  int bestDistance = 0;
  for (int i = 0; i < limit_; ++i) {
    if (!present_[size_t(i)]) continue;
    // Greys are matched by brightness, so coloured pixels keep their
    // lightness in a grey map.
    int d = grey_ ? std::abs(Luma(c) - colours_[size_t(i)].r) : Distance(c, colours_[size_t(i)]);
    // Strictly less, so of two equally near entries the lower pixel value wins.
    if (best < 0 || d < bestDistance) {
      best = i;
      bestDistance = d;
    }
  }
  return uint8_t(best < 0 ? 0 : best);
}

// Tries the exact colours first, then the memo, and searches the table only for a memo slot not
// yet filled.
uint8_t Palette::Nearest(Px c) {
  uint32_t key = Key(c);
  auto it = std::lower_bound(exact_.begin(), exact_.end(), key,
                             [](const auto& e, uint32_t k) { return e.first < k; });
  if (it != exact_.end() && it->first == key) return it->second;
  if (grey_) {
    if (memo_.empty()) memo_.assign(256, -1);
    // A grey palette needs just 256 slots, one per brightness. Pure red has brightness 255 * 77 >>
    // 8 = 76 and shares the answer of grey 76.
    int l = Luma(c);
    if (memo_[size_t(l)] < 0) memo_[size_t(l)] = Search(Px{uint8_t(l), uint8_t(l), uint8_t(l), 0});
    return uint8_t(memo_[size_t(l)]);
  }
  if (memo_.empty()) memo_.assign(size_t(1) << 15, -1);
  // The top five bits of each component form the slot, so pure red is 31 << 10 = 31744. The first
  // colour searched in a slot settles the answer for its neighbours there until the next Load.
  size_t k = (size_t(c.r >> 3) << 10) | (size_t(c.g >> 3) << 5) | size_t(c.b >> 3);
  if (memo_[k] < 0) memo_[k] = Search(c);
  return uint8_t(memo_[k]);
}

bool DescribeBitMap(const BitMap* bm, MapView* out) {
  *out = MapView{};
  // The view was reset above, so a caller that gets false holds an empty one.
  if (!bm || !bm->baseAddr) return false;
  MapView v;
  v.base = reinterpret_cast<uint8_t*>(bm->baseAddr);
  v.rowBytes = uint16_t(bm->rowBytes) & kRowBytesMask;
  v.bounds = bm->bounds;
  if (uint16_t(bm->rowBytes) & kPixMapFlag) {
    // The cast depends on the flag: a plain bit map ends after its bounds and has none of the
    // fields read below.
    const auto* pm = static_cast<const PixMap*>(bm);
    switch (pm->pixelFormat) {
      case k1MonochromePixelFormat:
        v.fmt = Fmt::k1;
        break;
      case k8IndexedPixelFormat:
        v.fmt = Fmt::k8;
        break;
      case k16LE555PixelFormat:
        v.fmt = Fmt::k16;
        break;
      case k32BGRAPixelFormat:
        v.fmt = Fmt::k32;
        break;
      case 0:  // an older record without a format: the size decides
        v.fmt = pm->pixelSize == 1    ? Fmt::k1
                : pm->pixelSize == 8  ? Fmt::k8
                : pm->pixelSize == 16 ? Fmt::k16
                : pm->pixelSize == 32 ? Fmt::k32
                                      : Fmt::kNone;
        break;
      default:
        return false;
    }
    // Format and size must agree, because pixel addresses are computed from the format alone.
    if (v.fmt == Fmt::kNone || pm->pixelSize != v.Bits()) return false;
    if (v.fmt == Fmt::k1 || v.fmt == Fmt::k8) v.table = pm->pmTable;
  } else {
    v.fmt = Fmt::k1;  // a plain bit map: black on white
  }
  // Compared in bits: a 1-bit map 10 pixels wide needs 2 bytes a row, a 16-bit one 20. Empty
  // bounds pass, as they hold no pixel to read.
  long width = long(v.bounds.right) - v.bounds.left;
  if (width > 0 && v.bounds.bottom > v.bounds.top && long(v.rowBytes) * 8 < width * v.Bits())
    return false;
  *out = v;
  return true;
}

Px ReadPixel(const MapView& v, const Palette& pal, int x, int y) {
  const uint8_t* row = v.Row(y);
  int i = x - v.bounds.left;
  switch (v.fmt) {
    case Fmt::k32: {
      const uint8_t* p = row + size_t(i) * 4;
      return Px{p[0], p[1], p[2], p[3]};
    }
    case Fmt::k16: {
      const uint8_t* p = row + size_t(i) * 2;
      unsigned w = unsigned(p[0]) | (unsigned(p[1]) << 8);
      unsigned r = (w >> 10) & 31, g = (w >> 5) & 31, b = w & 31;
      // Repeating the top bits in the low ones spreads 0..31 over 0..255: 31 becomes 248 | 7 = 255
      // and 16 becomes 128 | 4 = 132.
      return Px{uint8_t((b << 3) | (b >> 2)), uint8_t((g << 3) | (g >> 2)),
                uint8_t((r << 3) | (r >> 2)), 0};
    }
    case Fmt::k8:
      return pal.Colour(row[i]);
    case Fmt::k1:
      // The leftmost pixel is the top bit of its byte: pixel 10 is in byte 1, shifted down by 5.
      return pal.Colour(uint8_t((row[i >> 3] >> (7 - (i & 7))) & 1));
    case Fmt::kNone:
      break;
  }
  return Px{};
}

void WritePixel(const MapView& v, Palette& pal, int x, int y, Px c) {
  uint8_t* row = v.Row(y);
  int i = x - v.bounds.left;
  switch (v.fmt) {
    case Fmt::k32: {
      uint8_t* p = row + size_t(i) * 4;
      p[0] = c.b;
      p[1] = c.g;
      p[2] = c.r;
      p[3] = c.a;
      return;
    }
    case Fmt::k16: {
      // Drops the low three bits of each component and leaves the top bit 0. A colour that came
      // from a 16-bit pixel gets its five bits back unchanged.
      unsigned w = (unsigned(c.r >> 3) << 10) | (unsigned(c.g >> 3) << 5) | unsigned(c.b >> 3);
      uint8_t* p = row + size_t(i) * 2;
      p[0] = uint8_t(w);
      p[1] = uint8_t(w >> 8);
      return;
    }
    case Fmt::k8:
      row[i] = pal.Nearest(c);
      return;
    case Fmt::k1: {
      // Eight pixels share the byte, so just this one's bit is set or cleared.
      uint8_t bit = uint8_t(0x80 >> (i & 7));
      if (pal.Nearest(c) & 1)
        row[i >> 3] |= bit;
      else
        row[i >> 3] &= uint8_t(~bit);
      return;
    }
    case Fmt::kNone:
      return;
  }
}

}  // namespace gfx
