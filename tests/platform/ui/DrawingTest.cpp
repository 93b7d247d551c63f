// The drawing context's pixel rules, XOR drawing, and the back store of
// custom-drawn windows.
#include <QImage>
#include <QWidget>

#include "UiTestSupport.h"
#include "ui/CDC.h"
#include "ui/CException.h"
#include "ui/CWnd.h"
#include "ui/UiApplication.h"
#include "ui/WndPeer.h"

namespace {

// Draws through CDC into images in memory and then reads single pixels or compares whole images,
// so a shift of one pixel at an edge fails a test. The later tests create real windows, let them
// paint, and read the image behind them through StoreOf. There the order matters: a window is
// first made invalid, then UpdateWindow paints it, and only then is a store fetched for
// comparison.
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kRed = RGB(255, 0, 0);

QImage Canvas(int w = 20, int h = 20) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(Qt::white);
  return img;
}

// A busy picture, so that an operation undone by its twin shows exactly.
QImage Pattern(int w = 24, int h = 24) {
  QImage img(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) img.setPixel(x, y, qRgb(x * 10 % 256, y * 10 % 256, (x * y) % 256));
  return img;
}

// A QRgb holds red in its high colour byte and a COLORREF holds it in the lowest, so pixels must
// be converted before they are compared with RGB() values.
COLORREF At(const QImage& img, int x, int y) { return ui::detail::FromQRgb(img.pixel(x, y)); }

}  // namespace

TEST_F(UiTest, RectanglesAndLinesLeaveOutTheirFarEdges) {
  QImage img = Canvas();
  CDC dc(&img);
  CPen red(PS_SOLID, 1, kRed);
  CBrush black(kBlack);
  dc.SelectObject(&red);
  dc.SelectObject(&black);
  // Covers pixels 2 to 5 each way: the red outline lies on 2 and 5, the black inside on 3 and 4,
  // and 6 stays white.
  dc.Rectangle(2, 2, 6, 6);
  struct Probe {
    int x, y;
    COLORREF want;
  };
  for (const Probe& p : {Probe{2, 2, kRed}, Probe{5, 5, kRed}, Probe{6, 6, kWhite},
                         Probe{3, 3, kBlack}, Probe{4, 4, kBlack}, Probe{5, 3, kRed}}) {
    EXPECT_EQ(At(img, p.x, p.y), p.want) << p.x << "," << p.y;
  }

  dc.MoveTo(10, 10);
  dc.LineTo(15, 10);
  EXPECT_EQ(At(img, 10, 10), kRed);
  EXPECT_EQ(At(img, 14, 10), kRed);
  EXPECT_EQ(At(img, 15, 10), kWhite) << "LineTo leaves its end point";
  // The current position moves to the end point although that pixel is not drawn, so a further
  // LineTo would begin there.
  EXPECT_EQ(dc.GetCurrentPosition(), CPoint(15, 10));

  // Without a pen the inside ends where the outline would have been.
  dc.SelectStockObject(NULL_PEN);
  // With a pen the outline would lie on x 13 and y 17. Without one the fill covers x 10 to 12 and
  // y 14 to 16, so (13, 17) stays white.
  dc.Rectangle(10, 14, 14, 18);
  EXPECT_EQ(At(img, 10, 14), kBlack);
  EXPECT_EQ(At(img, 12, 16), kBlack);
  EXPECT_EQ(At(img, 13, 17), kWhite);

  dc.FillSolidRect(CRect(0, 18, 3, 20), RGB(1, 2, 3));
  EXPECT_EQ(At(img, 2, 19), RGB(1, 2, 3));
  EXPECT_EQ(At(img, 3, 19), kWhite);
  EXPECT_EQ(dc.GetBkColor(), RGB(1, 2, 3)) << "the fill colour stays the background colour";
}

TEST_F(UiTest, InvertingAndXorDrawingTwiceRestoresThePixels) {
  const CPoint arrow[] = {{2, 2}, {20, 8}, {2, 14}, {8, 8}};
  struct Case {
    const char* name;
    // A plain function pointer, so the lambdas below cannot capture anything.
    void (*draw)(CDC&);
  };
  static const CPoint* shape = arrow;
  const Case cases[] = {
      {"InvertRect", [](CDC& dc) { dc.InvertRect(CRect(3, 4, 17, 9)); }},
      {"InvertRgn",
       [](CDC& dc) {
         CRgn r;
         r.CreatePolygonRgn(shape, 4, WINDING);
         dc.InvertRgn(&r);
       }},
      {"XOR pen",
       [](CDC& dc) {
         CPen pen(PS_SOLID, 1, RGB(0x12, 0x34, 0x56));
         dc.SelectObject(&pen);
         // XOR with the same colour twice cancels out: a red value of 10 becomes 24 with 0x12, and
         // 24 becomes 10 again.
         dc.SetROP2(R2_XORPEN);
         dc.MoveTo(1, 20);
         dc.LineTo(22, 3);
         // Takes the local pen out of the context before it is destroyed at the end of the lambda.
         dc.SelectStockObject(BLACK_PEN);
       }},
      {"R2_NOT rectangle",
       [](CDC& dc) {
         dc.SetROP2(R2_NOT);
         dc.SelectStockObject(NULL_BRUSH);
         dc.Rectangle(5, 5, 15, 12);
       }},
      {"focus rectangle", [](CDC& dc) { dc.DrawFocusRect(CRect(1, 1, 21, 11)); }},
      {"SRCINVERT copy",
       [](CDC& dc) {
         QImage src(8, 8, QImage::Format_RGB32);
         src.fill(qRgb(0x55, 0xAA, 0x0F));
         CDC from(&src);
         dc.BitBlt(4, 4, 8, 8, &from, 0, 0, SRCINVERT);
       }},
  };
  for (const Case& c : cases) {
    const QImage before = Pattern();
    QImage img = before;
    CDC dc(&img);
    c.draw(dc);
    // Without this check a case that draws nothing would pass the comparison after the second
    // call.
    EXPECT_NE(img, before) << c.name << " drew nothing";
    c.draw(dc);
    EXPECT_EQ(img, before) << c.name;
  }
}

TEST_F(UiTest, PolygonsFillByWindingUnlessToldOtherwise) {
  // A five-point star drawn in one stroke: its centre is covered twice.
  const CPoint star[] = {{10, 0}, {16, 19}, {0, 7}, {20, 7}, {4, 19}};
  for (int mode : {WINDING, ALTERNATE}) {
    QImage img = Canvas();
    CDC dc(&img);
    dc.SelectStockObject(NULL_PEN);
    dc.SelectStockObject(BLACK_BRUSH);
    dc.SetPolyFillMode(mode);
    dc.Polygon(star, 5);
    // A winding count of 2 is not zero, so WINDING fills the centre; it is even, so ALTERNATE
    // leaves it out.
    EXPECT_EQ(At(img, 10, 10), mode == WINDING ? kBlack : kWhite) << mode;
    EXPECT_EQ(At(img, 10, 3), kBlack) << "a point of the star";
  }
  CRgn a, b, both;
  a.CreateRectRgn(0, 0, 10, 10);
  b.CreateRectRgn(5, 5, 15, 15);
  EXPECT_EQ(both.CombineRgn(&a, &b, RGN_AND), SIMPLEREGION);
  CRect box;
  both.GetRgnBox(&box);
  EXPECT_EQ(box, CRect(5, 5, 10, 10));
  // Moves the square to x 15 up to but not including 20, so (15, 5) is inside and (20, 5) is not.
  both.OffsetRgn(10, 0);
  EXPECT_TRUE(both.PtInRegion(CPoint(15, 5)));
  EXPECT_FALSE(both.PtInRegion(CPoint(20, 5)));
  // Replaces the moved square. What is left of two overlapping squares without their common part
  // is no single rectangle, hence COMPLEXREGION.
  EXPECT_EQ(both.CombineRgn(&a, &b, RGN_XOR), COMPLEXREGION);
}

TEST_F(UiTest, ViewportOriginAndClipMoveAndLimitDrawing) {
  QImage img = Canvas();
  CDC dc(&img);
  dc.SetViewportOrg(5, 5);
  // The clip is in logical units: 0 to 3 from origin 5 is pixels 5 to 8. The fill below reaches
  // pixels 0 to 14 but may change only those.
  dc.IntersectClipRect(CRect(0, 0, 4, 4));
  dc.FillSolidRect(CRect(-5, -5, 10, 10), kBlack);
  EXPECT_EQ(At(img, 5, 5), kBlack);
  EXPECT_EQ(At(img, 8, 8), kBlack);
  EXPECT_EQ(At(img, 9, 9), kWhite) << "clipped";
  EXPECT_EQ(At(img, 4, 4), kWhite) << "clipped";
  CRect clip;
  dc.GetClipBox(&clip);
  EXPECT_EQ(clip, CRect(0, 0, 4, 4));
  EXPECT_EQ(dc.GetPixel(0, 0), kBlack);
  // Logical (6, 6) is pixel (11, 11), which lies within the image, so it is the clip that makes
  // the answer CLR_INVALID.
  EXPECT_EQ(dc.GetPixel(6, 6), CLR_INVALID) << "outside the clip";
  const int saved = dc.SaveDC();
  dc.SetViewportOrg(0, 0);
  dc.SelectClipRgn(nullptr);
  dc.FillSolidRect(CRect(0, 0, 1, 1), kRed);
  EXPECT_EQ(At(img, 0, 0), kRed);
  dc.RestoreDC(saved);
  EXPECT_EQ(dc.GetViewportOrg(), CPoint(5, 5));
  // The red fill had changed the background colour, so black here shows that RestoreDC brings back
  // colours as well as the origin.
  EXPECT_EQ(dc.GetBkColor(), kBlack);
}

TEST_F(UiTest, TextIsDrawnInsideItsBoxTheSameWayEveryTime) {
  LOGFONT lf;
  // A negative height asks for the height of the characters, a positive one for that of the whole
  // line cell.
  lf.lfHeight = -12;
  lf.lfFaceName = "Arial";
  CFont font;
  font.CreateFontIndirect(&lf);
  auto draw = [&] {
    QImage img = Canvas(120, 30);
    CDC dc(&img);
    dc.SelectObject(&font);
    dc.SetBkMode(TRANSPARENT);
    CRect box(10, 5, 110, 25);
    dc.DrawText("A clip with a long name that does not fit", &box,
                DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
    return img;
  };
  const QImage first = draw();
  EXPECT_EQ(draw(), first) << "no antialiasing: the same pixels every run";
  int inside = 0, outside = 0;
  for (int y = 0; y < first.height(); ++y) {
    for (int x = 0; x < first.width(); ++x) {
      const bool ink = first.pixel(x, y) != qRgb(255, 255, 255);
      const bool in = x >= 10 && x < 110 && y >= 5 && y < 25;
      (in ? inside : outside) += ink ? 1 : 0;
    }
  }
  // Proves that text was drawn at all; otherwise the check for no ink outside would pass on an
  // empty image.
  EXPECT_GT(inside, 50);
  EXPECT_EQ(outside, 0) << "clipped to the box";

  QImage img = Canvas();
  CDC dc(&img);
  dc.SelectObject(&font);
  CRect r(0, 0, 0, 0);
  const int h = dc.DrawText("Wide", &r, DT_CALCRECT | DT_SINGLELINE);
  EXPECT_EQ(r.Width(), dc.GetTextExtent("Wide").cx);
  EXPECT_EQ(h, r.Height());
  EXPECT_EQ(img, Canvas()) << "measuring draws nothing";
  TEXTMETRIC tm;
  ASSERT_TRUE(dc.GetTextMetrics(&tm));
  EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
}

TEST_F(UiTest, EdgesUseTheSystemColoursAndAdjustTheRectangle) {
  QImage img = Canvas();
  CDC dc(&img);
  CRect r(2, 2, 12, 12);
  dc.DrawEdge(&r, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
  // The sunken edge is two pixels thick, an outer and an inner line, so BF_ADJUST moves each side
  // in by 2.
  EXPECT_EQ(r, CRect(4, 4, 10, 10));
  EXPECT_EQ(At(img, 2, 2), GetSysColor(COLOR_3DSHADOW));
  EXPECT_EQ(At(img, 11, 11), GetSysColor(COLOR_3DHILIGHT));
  EXPECT_EQ(At(img, 3, 3), GetSysColor(COLOR_3DDKSHADOW));
  dc.Draw3dRect(CRect(14, 14, 18, 18), kRed, kBlack);
  EXPECT_EQ(At(img, 14, 14), kRed);
  EXPECT_EQ(At(img, 17, 17), kBlack);
  EXPECT_EQ(At(img, 15, 15), kWhite);
}

TEST_F(UiTest, BitmapsCopyIntoContextsThroughMemoryContexts) {
  CBitmap bmp;
  bmp.CreateBitmap(6, 4);
  CDC mem;
  mem.CreateCompatibleDC(nullptr);
  CBitmap* old = mem.SelectObject(&bmp);
  EXPECT_EQ(old, nullptr);
  mem.FillSolidRect(CRect(0, 0, 6, 4), kRed);
  // Marks the last column and row. The copy to (10, 10) puts it at (15, 13), and doubling the size
  // spreads it over x 10 to 11 and y 6 to 7.
  mem.SetPixel(5, 3, RGB(0, 0, 255));
  QImage img = Canvas();
  CDC dc(&img);
  dc.BitBlt(10, 10, 6, 4, &mem, 0, 0, SRCCOPY);
  EXPECT_EQ(At(img, 10, 10), kRed);
  EXPECT_EQ(At(img, 15, 13), RGB(0, 0, 255));
  EXPECT_EQ(At(img, 16, 13), kWhite);
  dc.StretchBlt(0, 0, 12, 8, &mem, 0, 0, 6, 4, SRCCOPY);
  EXPECT_EQ(At(img, 11, 7), RGB(0, 0, 255)) << "scaled by whole pixels";
  BITMAP info;
  EXPECT_GT(bmp.GetBitmap(&info), 0);
  EXPECT_EQ(info.bmWidth, 6);
  EXPECT_THROW(CPen(PS_SOLID, -1, 0), CResourceException);
}

namespace {

// A custom-drawn window that paints a frame and counts its paints.
class Painted : public CWnd {
 public:
  int paints = 0;
  CRect lastPaint;
  COLORREF fill = RGB(0, 128, 0);
  void OnPaint() override {
    CPaintDC dc(this);
    ++paints;
    lastPaint = dc.m_ps_rcPaint;
    CRect client;
    GetClientRect(&client);
    // Fills the whole client area even for a partial paint; the test relies on the paint context
    // to keep pixels outside the invalid part unchanged.
    dc.FillSolidRect(client, fill);
    dc.SelectStockObject(BLACK_PEN);
    // Without the null brush the rectangle would paint over the fill just made.
    dc.SelectStockObject(NULL_BRUSH);
    dc.Rectangle(client);
  }
};

QImage StoreOf(CWnd& w) { return ui::detail::WndPeer::Of(&w)->Store(); }

}  // namespace

TEST_F(UiTest, CustomWindowsPaintIntoTheirBackStoreOnlyWhereInvalid) {
  Painted w;
  ASSERT_TRUE(w.CreateEx(0, kCustomWindowClass, "", WS_POPUP | WS_VISIBLE, CRect(0, 0, 40, 30),
                         nullptr, 0));
  w.UpdateWindow();
  ASSERT_EQ(w.paints, 1);
  QImage store = StoreOf(w);
  EXPECT_EQ(At(store, 0, 0), kBlack);
  EXPECT_EQ(At(store, 20, 15), RGB(0, 128, 0));
  w.UpdateWindow();
  EXPECT_EQ(w.paints, 1) << "nothing invalid, nothing painted";

  // A new colour does not invalidate anything by itself; it lets the test tell freshly painted
  // pixels from old ones.
  w.fill = kRed;
  CRect part(5, 5, 10, 10);
  w.InvalidateRect(&part);
  w.UpdateWindow();
  EXPECT_EQ(w.paints, 2);
  EXPECT_EQ(w.lastPaint, part);
  store = StoreOf(w);
  EXPECT_EQ(At(store, 7, 7), kRed);
  EXPECT_EQ(At(store, 20, 15), RGB(0, 128, 0)) << "outside the invalid part nothing changed";

  // Drawing outside painting stays in the store, and XOR feedback drawn
  // twice leaves it as it was.
  const QImage painted = StoreOf(w);
  {
    CClientDC dc(&w);
    dc.SetROP2(R2_NOT);
    dc.MoveTo(0, 20);
    // The end point is left out, so x 40 inverts up to 39, the last column. The context closes
    // with the block before the store is read.
    dc.LineTo(40, 20);
  }
  EXPECT_NE(StoreOf(w), painted);
  {
    CClientDC dc(&w);
    dc.SetROP2(R2_NOT);
    dc.MoveTo(0, 20);
    dc.LineTo(40, 20);
  }
  EXPECT_EQ(StoreOf(w), painted);
  EXPECT_EQ(w.paints, 2) << "client drawing does not paint the window";
  w.DestroyWindow();
}

// A window made larger while hidden may be shown without hearing of its new
// size: the part of it never painted is painted when it shows, not left
// blank.
TEST_F(UiTest, ACustomWindowGrownWhileHiddenPaintsItsNewPartWhenShown) {
  Painted w;
  ASSERT_TRUE(w.CreateEx(0, kCustomWindowClass, "", WS_POPUP | WS_VISIBLE, CRect(0, 0, 40, 30),
                         nullptr, 0));
  w.UpdateWindow();
  ASSERT_EQ(w.paints, 1);
  QWidget* peer = w.GetSafeHwnd();
  peer->hide();
  peer->resize(90, 30);
  peer->setAttribute(Qt::WA_PendingResizeEvent, false);  // no resize event comes
  peer->show();
  ui::PumpEvents();
  w.UpdateWindow();
  const QImage store = StoreOf(w);
  // Must hold before the probes below, which read columns that a store of the old width 40 would
  // not have.
  ASSERT_EQ(store.width(), 90);
  EXPECT_EQ(At(store, 60, 15), RGB(0, 128, 0)) << "the new part was never painted";
  EXPECT_EQ(At(store, 89, 29), kBlack) << "the frame is drawn at the new size";
  w.DestroyWindow();
}
