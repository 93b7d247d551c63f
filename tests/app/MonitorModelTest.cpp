// The document's monitor model: the picture's safe areas and centre cross
// for each standard, the guides drawn from them, and the trim offsets it
// holds for the composition editor.
#include <gtest/gtest.h>

#include <QImage>

#include "app/NLMonitor.h"
#include "ui/CDC.h"

namespace {

// Checks the geometry the monitor derives from the video standard, then the guides drawn from it,
// then the trim offsets it stores. The safe areas and cross points are expected as exact
// coordinates, and the drawing test samples single pixels at those places. No test gives the
// monitor a document, so none needs a project.
TEST(MonitorModel, SafeAreasAndCrossFollowTheStandardsPictureSize) {
  struct Case {
    bool pal;
    // The action area leaves 5% on each side and the title area 10%. Fractions drop: 5% of 270 is
    // 13.5, so the PAL action area runs from 13 to 257.
    CRect picture, action, title;
    CPoint left, right, top, bottom;
  } cases[] = {
      {false, CRect(0, 0, 320, 240), CRect(16, 12, 304, 228), CRect(32, 24, 288, 216),
       CPoint(144, 120), CPoint(176, 120), CPoint(160, 108), CPoint(160, 132)},
      {true, CRect(0, 0, 360, 270), CRect(18, 13, 342, 257), CRect(36, 27, 324, 243),
       CPoint(162, 135), CPoint(198, 135), CPoint(180, 121), CPoint(180, 148)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pal ? "PAL" : "NTSC");
    NLMonitor monitor(nullptr, c.pal);
    EXPECT_EQ(monitor.MonitorRect(), c.picture);
    EXPECT_EQ(monitor.SafeActionRect(), c.action);
    EXPECT_EQ(monitor.SafeTitleRect(), c.title);
    EXPECT_EQ(monitor.CrossPoint(0), c.left);
    EXPECT_EQ(monitor.CrossPoint(1), c.right);
    EXPECT_EQ(monitor.CrossPoint(2), c.top);
    EXPECT_EQ(monitor.CrossPoint(3), c.bottom);
  }
}

TEST(MonitorModel, GuidesAreBlackFramesInGreyOnesAndAGreyCrossOverItsShadow) {
  NLMonitor monitor(nullptr, false);
  QImage image(320, 240, QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    CDC dc(&image);
    monitor.DrawGuides(&dc);
  }
  // The mask drops the alpha byte, leaving the colour alone to compare.
  auto at = [&](int x, int y) { return image.pixel(x, y) & 0xFFFFFF; };
  EXPECT_EQ(at(16, 100), 0x000000u) << "the safe-action frame";
  EXPECT_EQ(at(15, 100), 0x7F7F7Fu) << "the grey frame outside it";
  EXPECT_EQ(at(32, 100), 0x000000u) << "the safe-title frame";
  EXPECT_EQ(at(150, 120), 0x7F7F7Fu) << "the cross";
  EXPECT_EQ(at(150, 121), 0x000000u) << "its shadow";
  EXPECT_EQ(at(100, 100), 0xFFFFFFu) << "the picture inside is left alone";
}

TEST(MonitorModel, HoldsTheTrimOffsetsForTheCompositionEditor) {
  NLMonitor monitor(nullptr);
  NLMonitorTrimState& holder = monitor;
  // Starting at -1 shows that the zeros read back were really written.
  int32_t out = -1, in = -1;
  holder.GetTrimOffsets(&out, &in);
  EXPECT_EQ(std::make_pair(out, in), std::make_pair(0, 0));
  holder.SetTrimOffsets(10, -4);
  holder.GetTrimOffsets(&out, &in);
  EXPECT_EQ(std::make_pair(out, in), std::make_pair(10, -4));
  EXPECT_EQ(holder.TakeEditState(), nullptr) << "no composition, no movie to snapshot";
}

}  // namespace
