// The picture grid's thumbnails: scrolling through a bin of 5,000 clips,
// and back, makes each clip's picture once.
#include <gtest/gtest.h>

#include <QImage>
#include <map>

#include "app/project/ClipPainting.h"
#include "ui/CDC.h"
#include "ui/testing/UiTestApp.h"
#include "support/TestPaths.h"

namespace {

TEST(ThumbnailCache, ScrollingABigBinMakesEachPictureOnce) {
  ui::UiTestApp::Get(testsupport::AppDir());
  constexpr int kClips = 5000, kColumns = 5, kLineHeight = 16;
  std::vector<ClipRow> rows(kClips);
  for (int i = 0; i < kClips; ++i) {
    rows[size_t(i)].item = reinterpret_cast<NLComponent*>(uintptr_t(0x10000 + 8 * i));
    rows[size_t(i)].cellRow = int16_t(i / kColumns);
    rows[size_t(i)].cellColumn = int16_t(i % kColumns);
    rows[size_t(i)].text[kFieldName] = "clip " + std::to_string(i);
  }
  std::map<NLComponent*, int> made;
  ThumbnailCache cache([&](NLComponent* item) {
    ++made[item];
    QImage image(kThumbnailWidth, kThumbnailHeight, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    return image;
  });
  GridPlacement placement;
  placement.Build(rows, kColumns);
  ASSERT_GE(placement.Rows(), kClips / kColumns);
  QImage store(kColumns * kGridCellWidth + 2, 400, QImage::Format_RGB32);
  CDC dc(&store);
  ClipPaintStyle style;
  const int cellHeight = GridCellHeight(kLineHeight);
  // Down a third of a screen per frame to the end, then back up.
  auto frame = [&](int scrollY) {
    for (int r = scrollY / cellHeight; r <= (scrollY + 400) / cellHeight; ++r)
      for (int c = 0; c < kColumns; ++c)
        if (int index = placement.At(r, c); index >= 0)
          PaintGridCellContent(&dc, CRect(c * kGridCellWidth, r * cellHeight - scrollY,
                                          (c + 1) * kGridCellWidth, (r + 1) * cellHeight - scrollY),
                               rows[size_t(index)], &cache, false, kLineHeight, style);
  };
  const int end = placement.Rows() * cellHeight;
  for (int y = 0; y < end; y += 133) frame(y);
  for (int y = end; y >= 0; y -= 133) frame(y);
  EXPECT_EQ(cache.Decodes(), kClips);
  EXPECT_EQ(int(made.size()), kClips);
  for (const auto& [item, count] : made) ASSERT_EQ(count, 1);
  // The picture shows in its cell.
  frame(0);
  EXPECT_EQ(store.pixel(10, 10), QColor(Qt::darkCyan).rgb());
  // A clip whose media changed is made again, once.
  cache.Invalidate(rows[0].item);
  frame(0);
  frame(0);
  EXPECT_EQ(made[rows[0].item], 2);
}

}  // namespace
