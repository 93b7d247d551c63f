// The program-wide drawing resources and interface helpers: standard fonts
// from their resource specs, the standard colours, the bitmap cache and its
// re-colouring, the per-window cache, indicators, pop-up menus and the keys
// controls keep for themselves.
#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>
#include <fstream>
#include <set>

#include "AppHarness.h"
#include "app/CIndicator.h"
#include "app/base/InterfaceUtilities.h"
#include "app/base/StandardFonts.h"
#include "ui/CDC.h"
#include "ui/DataExchange.h"
#include "ui/CException.h"
#include "ui/CMenu.h"
#include "support/TestPaths.h"

namespace {

// Exercises the drawing resources and interface helpers, mostly as tables of inputs with expected
// results. Rules that only compute, such as font specs, colour choice and key handling, run
// without a harness; tests that need the running application create an AppHarness first. The
// bitmap test works on program-wide state: it sets the face colour, loads by resource id, and
// passes the returned index to Drawn, whose picture Holds then searches for a colour. Expected
// rectangles leave out their right and bottom edges, which matters when reading the pixel checks.
TEST(StandardFontSpecs, ParseIntoTheirFieldsAndKeepWhatIsMissing) {
  struct Case {
    const char* text;
    int charSet;
    float size;
    int weight, underline, screen;
  };
  const Case cases[] = {
      {"0 7.5 400 0 0", 0, 7.5f, 400, 0, 0},
      {"2 9 700 1 1", 2, 9.0f, 700, 1, 1},
      {"1 12", 1, 12.0f, 555, 7, 9},  // weight, underline and screen flag kept
      {"", 3, 4.0f, 555, 7, 9},       // nothing read: everything kept
  };
  for (const Case& c : cases) {
    FontSpec spec;
    // The fields start with values that no row's text gives for them, so a field that was kept can
    // be told from one that was parsed or reset to zero.
    spec.charSet = 3;
    spec.size = 4.0f;
    spec.weight = 555;
    spec.underline = 7;
    spec.screenResolution = 9;
    ParseFontSpec(c.text, &spec);
    EXPECT_EQ(spec.charSet, c.charSet) << c.text;
    EXPECT_EQ(spec.size, c.size) << c.text;
    EXPECT_EQ(spec.weight, c.weight) << c.text;
    EXPECT_EQ(spec.underline, c.underline) << c.text;
    EXPECT_EQ(spec.screenResolution, c.screen) << c.text;
  }
}

TEST(StandardFontSpecs, PixelHeightsRoundHalfAwayFromZero) {
  // With the screen flag set, the expected height is size * dpi / 72: 8 at 96 dpi is 10.67, giving
  // 11. Size 7.5 at 120 dpi appears with both flags, giving 10 without it and 13 with it.
  struct Case {
    float size;
    int screen, dpi, pixels;
  };
  const Case cases[] = {
      {7.5f, 0, 120, 10},                     // 4/3 of the size whatever the screen
      {9.0f, 0, 96, 12},  {8.0f, 1, 96, 11},  // 10.67
      {7.5f, 1, 120, 13},                     // 12.5: half away from zero
      {6.0f, 1, 72, 6},
  };
  for (const Case& c : cases) {
    FontSpec spec;
    spec.size = c.size;
    spec.screenResolution = c.screen;
    EXPECT_EQ(StandardFontPixelHeight(spec, c.dpi), c.pixels) << c.size << " at " << c.dpi;
  }
}

TEST(StandardFontSpecs, DialogFontKindsAreSmallArialOnly) {
  // The face is matched without regard to case, but the size must fit exactly: Arial at 8 lies
  // between the two known sizes and still gives -1, the answer for no kind.
  struct Case {
    const char* face;
    float size;
    int kind;
  };
  const Case cases[] = {
      {"Arial", 7.5f, 0}, {"arial", 9.0f, 1}, {"Arial", 8.0f, -1}, {"Courier New", 9.0f, -1}};
  for (const Case& c : cases) {
    FontSpec spec;
    spec.face = c.face;
    spec.size = c.size;
    EXPECT_EQ(DialogFontKindOf(spec), c.kind) << c.face << " " << c.size;
  }
  // Children scale by the ratios; real-size pictures only move.
  EXPECT_EQ(ScaleDialogChild(CRect(10, 20, 50, 40), 1.25, 1.5, false), CRect(13, 30, 63, 60));
  // The corner scales as before, 10 * 1.25 = 12.5 giving 13 and 20 * 1.5 = 30, but the width of 40
  // and height of 20 stay, so the far corner is 53, 50.
  EXPECT_EQ(ScaleDialogChild(CRect(10, 20, 50, 40), 1.25, 1.5, true), CRect(13, 30, 53, 50));
}

TEST(StandardFonts, TheLastIsTheFirstInTheDesktopsFace) {
  AppHarness harness;
  InitStandardFonts();
  EXPECT_EQ(GetStandardFont(0).spec.face, "Arial");
  EXPECT_EQ(GetStandardFont(7).spec.size, GetStandardFont(0).spec.size);
  EXPECT_EQ(GetStandardFont(7).spec.charSet, 0);
  // The face comes from the desktop and differs between machines, so the test can only ask that
  // there is one.
  EXPECT_NE(GetStandardFont(7).spec.face, "");
  EXPECT_GT(GetStandardFont(1).metrics.tmHeight, GetStandardFont(0).metrics.tmHeight);
  // Measured at the first use, as they would have been when made.
  for (int i : {1, 7}) {
    // A second font made directly from the same spec gives the reference figures, so the test
    // needs no fixed pixel sizes that would depend on the installed fonts.
    StandardFont made;
    CreateStandardFont(&made, GetStandardFont(i).spec);
    EXPECT_TRUE(GetStandardFont(i).measured);
    EXPECT_EQ(GetStandardFont(i).metrics.tmHeight, made.metrics.tmHeight) << i;
    EXPECT_EQ(GetStandardFont(i).metrics.tmAveCharWidth, made.metrics.tmAveCharWidth) << i;
    EXPECT_GT(made.metrics.tmAveCharWidth, 0) << i;
  }
}

TEST(StandardColors, BackgroundIsTheFirstCandidateNeitherFaceNorWhite) {
  const COLORREF face = RGB(200, 200, 200), white = RGB(255, 255, 255);
  struct Case {
    // Candidates are tried in the order light, scroll, highlight. When all three equal the face or
    // white, each channel is averaged with the fraction dropped: (200 + 255) / 2 gives 227.
    COLORREF light, scroll, highlight, expected;
  };
  const Case cases[] = {
      {RGB(220, 220, 220), RGB(1, 2, 3), RGB(4, 5, 6), RGB(220, 220, 220)},
      {face, RGB(210, 210, 210), white, RGB(210, 210, 210)},  // light equals the face
      {white, face, RGB(90, 90, 90), RGB(90, 90, 90)},
      {face, white, face, RGB(227, 227, 227)},  // none: halfway from the face to white
  };
  for (const Case& c : cases) {
    SystemColorSet s;
    s.face = face;
    // The odd green value shows the rounding of the midpoint between face and shadow: (200 + 101)
    // / 2 = 150.5 gives 150, while red gives 150 and blue 125.
    s.shadow = RGB(100, 101, 50);
    s.light3d = c.light;
    s.scrollBar = c.scroll;
    s.highlight3d = c.highlight;
    const StandardColors chosen = ChooseStandardColors(s);
    EXPECT_EQ(chosen.background, c.expected);
    EXPECT_EQ(chosen.midpoint, RGB(150, 150, 125));
  }
  SystemColorSet s;
  s.bitsPerPixel = 16;
  EXPECT_TRUE(ChooseStandardColors(s).lowColor);
}

TEST(SessionClipboardFormats, EachRunHasItsOwn) {
  // The second argument is written in hexadecimal at the end of the name; it is what keeps the
  // names of two runs apart.
  EXPECT_EQ(SessionFormatName(0, 0x1a2b), "Montaq Media Objects 1a2b");
  EXPECT_NE(SessionFormatName(2, 5), SessionFormatName(2, 6));
  AppHarness harness;
  RegisterSessionClipboardFormats();
  // A set drops duplicates, so a size of four proves the formats differ from each other. Zero is
  // ruled out separately because it is what a failed registration returns.
  const std::set<uint16_t> formats = {gMediaObjectsFormat, gConvertedMediaObjectsFormat,
                                      gSequencerObjectsFormat, gEffectsObjectsFormat};
  EXPECT_EQ(formats.size(), 4u);
  EXPECT_EQ(formats.count(0), 0u);
}

TEST(ControlKeys, ControlsKeepTheKeysTheyUse) {
  struct Case {
    const char* cls;
    UINT vk;
    bool wanted;
  };
  const Case cases[] = {
      {"edit", VK_DELETE, true},           {"RichEdit", 'A', true},
      {"combobox", VK_LEFT, true},         {"msctls_trackbar32", VK_HOME, true},
      {"syslistview32", VK_NEXT, true},    {"syslistview32", VK_UP, true},
      {"systabcontrol32", VK_RIGHT, true}, {"systabcontrol32", VK_HOME, false},
      {"button", VK_SPACE, false},  // no tab stop (no window here)
      {"static", VK_LEFT, false},          {"msctls_trackbar32", VK_DELETE, false},
  };
  for (const Case& c : cases) {
    MSG msg{};
    msg.message = WM_KEYDOWN;
    msg.wParam = c.vk;
    // The window is null, so the answer rests on the class name and the message alone.
    EXPECT_EQ(ControlWantsKey(c.cls, nullptr, &msg), c.wanted) << c.cls << " " << c.vk;
  }
  MSG up{};
  up.message = WM_KEYUP;
  up.wParam = VK_LEFT;
  EXPECT_FALSE(ControlWantsKey("syslistview32", nullptr, &up)) << "only key-downs count";
  EXPECT_TRUE(IsEditClassName("EDIT"));
  // Each 16-bit channel keeps its high byte, so 0x00FF becomes 0 and is not rounded up.
  EXPECT_EQ(RGBColorToCOLORREF(0xFFFF, 0x8000, 0x00FF), RGB(0xFF, 0x80, 0x00));
}

// Whether the image holds a pixel of that colour.
bool Holds(const QImage& image, QRgb rgb) {
  // Only red, green and blue are compared, with the alpha byte masked off on both sides. An empty
  // image holds no colour.
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if ((image.pixel(x, y) & 0xFFFFFF) == (rgb & 0xFFFFFF)) return true;
  return false;
}

QImage Drawn(int index) {
  const CSize size = GetCachedBitmapSize(index);
  QImage image(size.cx, size.cy, QImage::Format_RGB32);
  // A new QImage has undefined contents; without the fill, leftover pixels could match a colour
  // the test looks for.
  image.fill(Qt::black);
  CDC dc(&image);
  DrawCachedBitmap(&dc, index, CPoint(0, 0));
  return image;
}

TEST(BitmapCache, RecolouredBitmapsFollowTheFaceColour) {
  AppHarness harness;
  // Starting from an empty cache makes sure the bitmaps are loaded under the face colour set
  // below, not reused from an earlier load.
  FreeBitmapCache();
  const QRgb yellow = qRgb(255, 255, 0);
  gStandardColors.face = RGB(10, 20, 30);
  const int recoloured = LoadCachedBitmap(24507, true);
  const int plain = LoadCachedBitmap(24508, false);
  EXPECT_EQ(LoadCachedBitmap(24507, true), recoloured) << "loaded twice";
  EXPECT_FALSE(Holds(Drawn(recoloured), yellow));
  EXPECT_TRUE(Holds(Drawn(recoloured), qRgb(10, 20, 30)));
  // This must hold before the scheme changes, or the later check that the plain bitmap kept its
  // yellow would prove nothing.
  ASSERT_TRUE(Holds(Drawn(plain), yellow));

  // The colour scheme changes: the re-coloured one takes the new face
  // colour (its yellow key is gone from the cached copy), the plain one
  // stays as it was.
  gStandardColors.face = RGB(200, 100, 50);
  // The remap works on the cached entries in place: the indices returned by the earlier loads are
  // still used afterwards.
  RemapCachedBitmaps();
  EXPECT_TRUE(Holds(Drawn(recoloured), qRgb(200, 100, 50)));
  EXPECT_FALSE(Holds(Drawn(recoloured), qRgb(10, 20, 30)));
  EXPECT_TRUE(Holds(Drawn(plain), yellow));
  FreeBitmapCache();
  EXPECT_THROW(LoadCachedBitmap(9999, false), CResourceException);
}

struct Painter : CCachedWindow {
  int paints = 0;
  // Painting uses the owner's own coordinates, with the red area starting at 100, 100. The cache
  // has to shift it so that the corner of the rendered rectangle lands at its own origin.
  void DrawCached(CDC* dc) override {
    ++paints;
    CBrush red(RGB(255, 0, 0));
    dc->FillRect(CRect(100, 100, 140, 130), &red);
  }
};

TEST(WindowCache, GrowsOnlyForLargerRectanglesAndBlitsWhatWasRendered) {
  AppHarness harness;
  Painter owner;
  CWindowCache cache(&owner, CSize(64, 48));
  // The constructor already allocates the starting size, so the count begins at one.
  EXPECT_EQ(cache.Allocations(), 1);
  cache.Render(CRect(100, 100, 140, 130));
  EXPECT_EQ(cache.Allocations(), 1) << "a rectangle no larger re-allocated";
  EXPECT_EQ(cache.ValidSize(), CSize(40, 30));
  QImage screen(80, 60, QImage::Format_RGB32);
  screen.fill(Qt::white);
  CDC dc(&screen);
  cache.Blit(&dc, CPoint(5, 5));
  EXPECT_EQ(screen.pixel(5, 5) & 0xFFFFFF, 0xFF0000u);
  // Blitted at 5, 5, the valid 40 by 30 area ends at pixel 44, 34. The next pixel along the
  // diagonal stays white although the cache itself is 64 by 48, so only the valid part is copied.
  EXPECT_EQ(screen.pixel(44, 34) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(screen.pixel(45, 35) & 0xFFFFFF, 0xFFFFFFu);
  cache.Render(CRect(0, 0, 100, 20));
  EXPECT_EQ(cache.Allocations(), 2);
  // Width and height grow separately: 100 replaces 64, but the height stays 48 because the new
  // rectangle needs only 20.
  EXPECT_EQ(cache.AllocatedSize(), CSize(100, 48));
}

TEST(Indicators, BoundsHitsAndLineFollowThePosition) {
  AppHarness harness;
  CIndicator indicator;
  const CPoint head[] = {{0, 0}, {10, 0}, {5, 8}};
  indicator.SetShape(head, 3, CPoint(-5, 0), RGB(0, 0, 255));
  indicator.SetLine(50, RGB(0, 0, 0), 3, CPoint(0, 8));
  indicator.Place(42, 100, true);
  indicator.SetY(10);
  // The shape's offset and the position add up: x runs from 0 - 5 + 100 = 95 to 10 - 5 + 100 =
  // 105, and y from 10 to 10 + 8 = 18. The line starts at that lower edge and is 50 long, hence
  // 68.
  EXPECT_EQ(indicator.GetRegionBounds(), CRect(95, 10, 105, 18));
  EXPECT_TRUE(indicator.HitTest(CPoint(94, 9))) << "bounds grow by one pixel";
  EXPECT_FALSE(indicator.HitTest(CPoint(93, 9)));
  // Width 3 at x 100: columns 99 to 101.
  EXPECT_EQ(indicator.GetLineRect(), CRect(99, 18, 102, 68));
  EXPECT_EQ(indicator.GetValue(), 42);

  indicator.SetVisible(false);
  EXPECT_TRUE(indicator.GetRegionBounds().IsRectEmpty());
  EXPECT_TRUE(indicator.GetLineRect().IsRectEmpty());
  EXPECT_FALSE(indicator.HitTest(CPoint(100, 12)));
  QImage image(200, 100, QImage::Format_RGB32);
  image.fill(Qt::white);
  // QImage shares its pixels until one copy is written to, so this copy keeps the old picture when
  // the device draws.
  const QImage before = image;
  CDC dc(&image);
  indicator.DrawIfVisible(&dc, CRect(0, 0, 200, 100));
  EXPECT_EQ(image, before) << "an invisible indicator drew";

  // Drawn twice by inverting, the picture is as it was.
  indicator.SetVisible(true);
  indicator.SetInvertMode(true);
  indicator.DrawIfVisible(&dc, CRect(0, 0, 200, 100));
  // The first pass must visibly change the picture; otherwise the restored picture after the
  // second pass would say nothing about inverting.
  EXPECT_NE(image, before);
  indicator.DrawIfVisible(&dc, CRect(0, 0, 200, 100));
  EXPECT_EQ(image, before);
}

TEST(PopupMenus, ShownAtTheOwnersCentreWithItsStatesAndTheChoiceAnswered) {
  // The point -1, -1 stands for the centre of the owner's rectangle: (100 + 300) / 2 = 200 and (50
  // + 150) / 2 = 100. Other points are used as given.
  EXPECT_EQ(PopupPoint(CPoint(-1, -1), CRect(100, 50, 300, 150)), CPoint(200, 100));
  EXPECT_EQ(PopupPoint(CPoint(7, 9), CRect(100, 50, 300, 150)), CPoint(7, 9));

  AppHarness app;
  app.Keys().SetDown(VK_CAPITAL, true);
  ASSERT_TRUE(app.Start());
  app.Keys().SetDown(VK_CAPITAL, false);
  CMenu bins;
  // The menu is loaded here only to learn the id of its first item, which then serves as the
  // answer.
  ASSERT_TRUE(bins.LoadMenu(500));
  const UINT first = bins.GetSubMenu(0)->GetMenuItemID(0);
  int ran = 0;
  app.Frame()->MapCommand(first, [&ran] { ++ran; });
  // The answer has to be queued before the menu is shown, since the call does not return until a
  // choice is made.
  app.Answers().AnswerMenu(first);
  EXPECT_EQ(ShowPopupMenu(app.Frame(), CPoint(-1, -1), 500, first, true), first);
  EXPECT_EQ(ran, 0) << "a returned command was also sent";
  EXPECT_EQ(TrackedPopupMenu(), nullptr);
  EXPECT_EQ(app.Frame()->GetMessageText(), LoadAppString(kStrIdlePrompt));
  app.Answers().AnswerMenu(first);
  // With the last argument false the choice is sent to the frame as a command, so the mapped
  // handler runs once.
  ShowPopupMenu(app.Frame(), CPoint(10, 10), 500, 0, false);
  EXPECT_EQ(ran, 1);
  // A menu whose choice is returned holds answers no handler takes (a
  // drop's menu): every item is on.
  app.Answers().AnswerMenu(32848);
  EXPECT_EQ(ShowPopupMenu(app.Frame(), CPoint(10, 10), 512, 32849, true), 32848u);
  const std::vector<ui::MenuChoiceItem>& shown = app.Answers().Asked().back().menu;
  // An empty list would let the loop below pass without checking anything.
  ASSERT_FALSE(shown.empty());
  for (const ui::MenuChoiceItem& item : shown)
    if (item.id != 0) {
      EXPECT_TRUE(item.enabled) << item.id;
    }
}

}  // namespace

namespace {

TEST(DialogChecks, FailedChecksSayWhatIsExpectedAndFailTheExchange) {
  AppHarness harness;
  struct Case {
    // Each check carries its own value and limits. The lower limit itself is allowed, so the
    // message for a minimum of 5 names 4 as the number to exceed.
    std::function<void(CDataExchange*)> check;
    std::string text;  // empty: the check passes
  };
  const Case cases[] = {
      {[](CDataExchange* dx) { DDV_MinValue(dx, 3, 5, 0); }, "Enter a number greater than 4."},
      {[](CDataExchange* dx) { DDV_MinValue(dx, 5, 5, 0); }, ""},
      {[](CDataExchange* dx) { DDV_Range(dx, 11, 1, 10, 0); }, "Enter a number from 1 to 10."},
      {[](CDataExchange* dx) { DDV_Range(dx, 10, 1, 10, 0); }, ""},
      {[](CDataExchange* dx) { DDV_Equals(dx, 2, 3, 0); }, "Enter 3."},
  };
  for (const Case& c : cases) {
    CDataExchange saving(nullptr, true);
    if (c.text.empty()) {
      EXPECT_NO_THROW(c.check(&saving));
      continue;
    }
    // The box must be announced before the check runs, because a failing check shows its message
    // before it throws.
    harness.ExpectErrorBox();
    EXPECT_THROW(c.check(&saving), CUserException);
    // One harness serves the whole table and its texts pile up, so the latest one belongs to this
    // row.
    EXPECT_EQ(harness.ErrorTexts().back(), c.text);
    // While the dialog is filled, nothing is checked.
    CDataExchange filling(nullptr, false);
    EXPECT_NO_THROW(c.check(&filling));
  }
}

}  // namespace

namespace {

TEST(Shortcuts, ALinkLeadsToItsTargetAndABrokenOneToNothing) {
  namespace fs = std::filesystem;
  const fs::path folder = fs::path(testsupport::TestTmp()) / "shortcuts";
  // Links left by an earlier run would make create_symlink throw, so the folder is rebuilt from
  // nothing.
  fs::remove_all(folder);
  fs::create_directories(folder);
  std::ofstream(folder / "Show.mtq") << "x";
  fs::create_symlink(folder / "Show.mtq", folder / "link1");
  // A link to a link makes sure the whole chain is followed, not just its first step.
  fs::create_symlink(folder / "link1", folder / "link2");
  fs::create_symlink(folder / "Gone.mtq", folder / "broken");
  std::string target = "stale";
  EXPECT_EQ(ResolveShortcut(nullptr, (folder / "link2").string(), &target), 0);
  // The expected path is made canonical too, because the temporary folder may itself be reached
  // through a link.
  EXPECT_EQ(target, fs::canonical(folder / "Show.mtq").string());
  EXPECT_NE(ResolveShortcut(nullptr, (folder / "broken").string(), &target), 0);
  // The target still held the path from the successful call, so an empty string shows that a
  // failure clears it.
  EXPECT_EQ(target, "");
}

}  // namespace

namespace {

TEST(WindowClassesOfTheProgram, OneClassPerBackgroundAndAMissingIconFails) {
  AppHarness harness;
  const std::string face = RegisterFaceBrushWndClass(128);
  EXPECT_EQ(RegisterFaceBrushWndClass(128), face);
  // The same icon with a different background must give a different class name, or one kind of
  // window would be created with the other's brush.
  EXPECT_NE(RegisterNoBrushWndClass(128), face);
  EXPECT_THROW(RegisterNoBrushWndClass(9876), CResourceException);
}

}  // namespace
