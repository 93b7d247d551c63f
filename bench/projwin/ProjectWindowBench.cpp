// The project window's clip views per frame of scrolling, and sorting.
//
// PaintTextListFrames / PaintGridFrames: one frame of a 760 x 560 view
// scrolled further each iteration, over a bin of N clips. The baseline is
// the same over a bin of 200 clips: ratio_to_200 near 1 shows that a frame
// costs what is visible, not the bin's size; ms_per_frame is against
// the 16 ms of a 60 Hz screen. The grid's thumbnails come from the cache:
// decodes_per_clip stays 1 however often the bin is scrolled through.
//
// SortByField: a bin of 5,000 clips ordered by one field (0 name .. 7
// tape), against ordering the same rows by name (ratio_to_name).
#include <QApplication>
#include <QImage>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "app/project/ClipPainting.h"
#include "app/project/ClipRows.h"
#include "ui/CDC.h"
#include "ui/CGdiObject.h"

namespace {

constexpr int kWidth = 760, kHeight = 560;
constexpr int kLineHeight = 16;

std::vector<ClipRow> MakeRows(int n, int columns) {
  std::vector<ClipRow> rows(static_cast<size_t>(n));
  char text[64];
  for (int i = 0; i < n; ++i) {
    ClipRow& row = rows[size_t(i)];
    row.item = reinterpret_cast<NLComponent*>(uintptr_t(0x1000 + 16 * i));
    row.cellRow = int16_t(i / columns);
    row.cellColumn = int16_t(i % columns);
    std::snprintf(text, sizeof text, "Clip %05d take %d", (i * 7919) % n, i % 5);
    row.text[kFieldName] = text;
    std::snprintf(text, sizeof text, "00:00:%02d:%02d", (i / 30) % 60, i % 30);
    row.text[kFieldLength] = text;
    row.text[kFieldStart] = "00:00:00:00";
    row.text[kFieldEnd] = text;
    row.text[kFieldTracks] = i % 3 ? "  V  A1-A2" : "  V ";
    std::snprintf(text, sizeof text, "comment %d", (i * 31) % 97);
    row.text[kFieldComments] = text;
    row.text[kFieldMediaKind] = i % 4 ? "Online" : "Tape";
    std::snprintf(text, sizeof text, "Tape %03d", (i * 13) % 40);
    row.text[kFieldTape] = text;
  }
  return rows;
}

ClipPaintStyle Style(CFont* font) {
  ClipPaintStyle style;
  style.font = font;
  style.lineHeight = kLineHeight;
  const char* titles[] = {"Name", "Duration", "Start", "End", "Tracks", "Comments", "Media", "Tape"};
  for (int i = 0; i < kClipFieldCount; ++i) style.titles[size_t(i)] = titles[i];
  return style;
}

CFont* Font() {
  static CFont font;
  static bool made = false;
  if (!made) {
    LOGFONT lf{};
    lf.lfHeight = -12;
    lf.lfFaceName = "Liberation Sans";
    font.CreateFontIndirect(&lf);
    made = true;
  }
  return &font;
}

// Runs `frame(i)` over the bin and over a bin of 200 clips (every frame of
// either full of clips); the counters say what a frame costs and how that
// compares with the small bin's.
constexpr int kBaselineClips = 200;
template <typename MakeFrame>
void TimeFrames(benchmark::State& state, MakeFrame make) {
  auto small = make(kBaselineClips);
  auto large = make(int(state.range(0)));
  constexpr int kBaselineFrames = 60;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kBaselineFrames; ++i) small(i);
  const double baseline =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
      kBaselineFrames;
  double total = 0;
  long frames = 0;
  for (auto _ : state) {
    const auto t = std::chrono::steady_clock::now();
    large(int(frames));
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
    ++frames;
  }
  const double perFrame = frames ? total / double(frames) : 0;
  state.counters["ms_per_frame"] = 1000 * perFrame;
  state.counters["ratio_to_200"] = baseline > 0 ? perFrame / baseline : 0;
  state.counters["ratio_to_16ms"] = perFrame / 0.016;
}

struct TextListFrames {
  explicit TextListFrames(int n)
      : rows(MakeRows(n, 5)),
        columns(ColumnsOfLayout(SProjectLayout::Defaults(), 7, 90)),
        selected{rows[1].item, rows[3].item},
        style(Style(Font())),
        store(std::make_unique<QImage>(kWidth, kHeight, QImage::Format_RGB32)),
        dc(std::make_unique<CDC>(store.get())) {
    maxScroll = std::max(0, n * geometry.rowHeight - (kHeight - kTextListHeaderHeight));
  }
  // Frame i: scrolled i rows down (wrapping at the end of the bin).
  void operator()(int i) {
    geometry.scrollY = maxScroll ? (i * geometry.rowHeight) % maxScroll : 0;
    PaintTextList(dc.get(), CRect(0, 0, kWidth, kHeight), rows, columns, geometry, selected,
                  SortState{}, style);
    benchmark::DoNotOptimize(store->constBits());
  }
  std::vector<ClipRow> rows;
  std::vector<ShownColumn> columns;
  std::unordered_set<NLComponent*> selected;
  ClipPaintStyle style;
  std::unique_ptr<QImage> store;  // on the heap: the context keeps its address
  std::unique_ptr<CDC> dc;
  TextListGeometry geometry;
  int maxScroll = 0;
};

void PaintTextListFrames(benchmark::State& state) {
  TimeFrames(state, [](int n) { return TextListFrames(n); });
}

// What the grid view paints per frame: the bevel of each visible cell and
// its contents (the thumbnail from the cache, the name).
void PaintGridFrame(CDC* dc, const std::vector<ClipRow>& rows, const GridPlacement& placement,
                    ThumbnailCache* cache, int scrollY, const ClipPaintStyle& style) {
  const int cellHeight = GridCellHeight(kLineHeight);
  dc->FillSolidRect(CRect(0, 0, kWidth, kHeight), style.face);
  const int firstRow = std::max(0, (scrollY - 1) / cellHeight);
  const int lastRow = std::min(placement.Rows() - 1, (scrollY + kHeight) / cellHeight);
  for (int r = firstRow; r <= lastRow; ++r) {
    for (int c = 0; c < placement.Columns(); ++c) {
      const CRect cell(c * kGridCellWidth + 1, r * cellHeight + 1 - scrollY,
                       (c + 1) * kGridCellWidth + 1, (r + 1) * cellHeight + 1 - scrollY);
      dc->FillSolidRect(CRect(cell.right - 2, cell.top, cell.right, cell.bottom), style.shadow);
      dc->FillSolidRect(CRect(cell.left, cell.bottom - 2, cell.right, cell.bottom), style.shadow);
      dc->FillSolidRect(CRect(cell.left, cell.top, cell.right - 2, cell.top + 1), style.light);
      const int index = placement.At(r, c);
      if (index >= 0)
        PaintGridCellContent(dc, cell, rows[size_t(index)], cache, false, kLineHeight, style);
    }
  }
}

struct GridFrames {
  static constexpr int kColumns = 8;
  explicit GridFrames(int n)
      : rows(MakeRows(n, kColumns)),
        cache(std::make_shared<ThumbnailCache>([](NLComponent* item) {
          QImage image(kThumbnailWidth, kThumbnailHeight, QImage::Format_RGB32);
          image.fill(QColor::fromRgb(uint32_t(reinterpret_cast<uintptr_t>(item) * 2654435761u)));
          return image;
        })),
        style(Style(Font())),
        store(std::make_unique<QImage>(kWidth, kHeight, QImage::Format_RGB32)),
        dc(std::make_unique<CDC>(store.get())) {
    placement.Build(rows, kColumns);
    maxScroll = std::max(0, placement.Rows() * GridCellHeight(kLineHeight) - kHeight);
  }
  // Frame i: scrolled a quarter cell further per frame.
  void operator()(int i) {
    const int scrollY = maxScroll ? (i * GridCellHeight(kLineHeight) / 4) % maxScroll : 0;
    PaintGridFrame(dc.get(), rows, placement, cache.get(), scrollY, style);
    benchmark::DoNotOptimize(store->constBits());
  }
  std::vector<ClipRow> rows;
  GridPlacement placement;
  std::shared_ptr<ThumbnailCache> cache;
  ClipPaintStyle style;
  std::unique_ptr<QImage> store;  // on the heap: the context keeps its address
  std::unique_ptr<CDC> dc;
  int maxScroll = 0;
};

void PaintGridFrames(benchmark::State& state) {
  std::shared_ptr<ThumbnailCache> cache;
  int n = int(state.range(0));
  TimeFrames(state, [&](int count) {
    GridFrames frames(count);
    if (count == n) cache = frames.cache;
    return frames;
  });
  // However often the bin was scrolled through, each clip's picture was
  // made once.
  state.counters["decodes_per_clip"] = cache ? double(cache->Decodes()) / n : 0;
}

void SortByField(benchmark::State& state) {
  const int field = int(state.range(0));
  const std::vector<ClipRow> rows = MakeRows(5000, 5);
  double byName = 0;
  {
    // The baseline: the same rows ordered by name, timed here.
    constexpr int kRepeats = 20;
    for (int i = 0; i < 3; ++i) {  // warm
      std::vector<ClipRow> copy = rows;
      SortRows(&copy, kFieldName, true);
    }
    double sum = 0;
    for (int i = 0; i < kRepeats; ++i) {
      std::vector<ClipRow> copy = rows;
      const auto start = std::chrono::steady_clock::now();
      SortRows(&copy, kFieldName, i % 2 == 0);
      sum += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      benchmark::DoNotOptimize(copy.data());
    }
    byName = sum / kRepeats;
  }
  double total = 0;
  long count = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<ClipRow> copy = rows;
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    SortRows(&copy, field, count % 2 == 0);
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ++count;
    benchmark::DoNotOptimize(copy.data());
  }
  state.counters["ms_per_sort"] = count ? 1000.0 * total / double(count) : 0;
  state.counters["ratio_to_name"] = count && byName > 0 ? (total / double(count)) / byName : 0;
}

}  // namespace

BENCHMARK(PaintTextListFrames)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(PaintGridFrames)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(SortByField)->DenseRange(0, kClipFieldCount - 1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
