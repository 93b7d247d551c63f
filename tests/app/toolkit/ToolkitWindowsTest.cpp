// The toolkit's windows offscreen, worked through scripted input: wheel and
// scroll bars, clicks and keys in the grid, a drag and drop onto it,
// typing into fields, the pop-up slider, buttons; and a screenshot of a
// panel of them in the build's artifacts folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>

#include "ToolkitTestSupport.h"
#include "app/base/CGenericException.h"
#include "app/base/InterfaceUtilities.h"
#include "app/base/StandardFonts.h"
#include "app/toolkit/CGridView.h"
#include "app/toolkit/CLargeScrollView.h"
#include "app/toolkit/CPixMapWndWSelection.h"
#include "app/toolkit/CPropertySheetWFont.h"
#include "app/toolkit/Fields.h"
#include "app/toolkit/ToolkitControls.h"
#include "ui/CDC.h"
#include "ui/CGdiObject.h"
#include "ui/MemoryResources.h"
#include "ui/ModalLoop.h"
#include "ui/UiApplication.h"
#include "ui/UiConstants.h"
#include "ui/WndPeer.h"
#include "ui/testing/UiTestApp.h"
#include "support/TestPaths.h"

namespace {

// A list of stripes, 20 pixels a row, drawn row by row.
class StripeList final : public CListScrollView {
 public:
  // Rows in the order they were painted; a test clears it before a repaint to see just that pass.
  std::vector<long> drawn;
  void DrawRow(CDC* dc, long row, const CRect& docRect) override {
    drawn.push_back(row);
    const CRect r = DocToClient(docRect);
    dc->FillSolidRect(r, row % 2 ? RGB(230, 236, 245) : RGB(250, 250, 250));
    dc->SetBkMode(TRANSPARENT);
    CRect text = r;
    text.left += 4;
    dc->DrawText("Row " + std::to_string(row), &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
  }
};

// A ruler beside it that shows which rows it follows.
class RowLabels final : public CScrollHeader {
 public:
  void OnDraw(CDC* dc) override {
    CRect client;
    GetClientRect(&client);
    dc->FillSolidRect(client, RGB(200, 200, 210));
    const CPoint pos = GetScrollPosition();
    // Starts at or above the top edge so that lines keep step with the rows: scrolled to 50, the
    // first is at -(50 % 20) = -10, the next at 10. The 20 has to match the row height the list
    // was created with.
    for (int y = -(pos.y % 20); y < client.bottom; y += 20) {
      dc->FillSolidRect(CRect(0, y, client.right, y + 1), RGB(90, 90, 110));
    }
  }
};

class ThumbGrid final : public CGridView {
 public:
  std::vector<CPoint> drops;
  // Holds the address for comparison with the list the source dragged; nothing here frees it.
  CDragObjectList* droppedList = nullptr;
  bool OnDropOnCell(COleDataObject* data, DROPEFFECT, CPoint cell) override {
    drops.push_back(cell);
    // A drop without a list in this format is reported as not taken, though its cell has been
    // recorded by then.
    droppedList = CCustomOleDataSource::GetDragList(data, gMediaObjectsFormat);
    return droppedList != nullptr;
  }
  void DrawCell(CDC* dc, CPoint cell) override {
    // The base class paints first, since the thumbnail goes on top of its background.
    CGridView::DrawCell(dc, cell);
    if (!(grid_.Flags(cell) & GridModel::kOccupied)) return;
    CRect r = DocToClient(grid_.CellRect(cell));
    // The margin of 6 pixels or more leaves the cell's background visible, and the tests sample
    // their highlight pixels there. A thumbnail reaching closer to the corner would cover those
    // points.
    CRect thumb(r.left + 6, r.top + 6, r.right - 9, r.bottom - 9);
    // Staying below 255 keeps the colour parts within a byte: cell (1, 0) gives 53, so RGB(86, 90,
    // 174).
    const int hue = (cell.x * 53 + cell.y * 97) % 255;
    dc->FillSolidRect(thumb, RGB(60 + hue / 2, 90, 200 - hue / 2));
  }
};

// A window a drag starts from: a press drags a list of two items.
class DragSource final : public CWnd {
 public:
  DROPEFFECT result = 0;
  CDragObjectList* list = nullptr;
  void OnLButtonDown(UINT, CPoint) override {
    auto dragged = std::make_unique<CDragObjectList>();
    // Taken before the move below, which leaves the unique_ptr empty and hands the list to the
    // data source.
    list = dragged.get();
    CCustomOleDataSource source(gMediaObjectsFormat, std::move(dragged));
    // The call returns when the drag is over, so the local source lives as long as the drag needs
    // it, and the result is the final effect.
    result = source.DoDragDrop(DROPEFFECT_COPY | DROPEFFECT_MOVE);
  }
};

class Host final : public CWnd {
 public:
  std::vector<UINT> clicks;
  bool OnCommand(WPARAM wParam, LPARAM) override {
    // The high word carries the notification, the low word the control's id, so a test can tell
    // which button was clicked.
    if (HIWORD(wParam) == BN_CLICKED) clicks.push_back(LOWORD(wParam));
    return true;
  }
};

// Gives each test a visible host window and an empty input script. Controls declared in a test
// body are destroyed before TearDown runs, so they go before the host they sit in.
class ToolkitWindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_ = &ui::UiTestApp::Get(testsupport::AppDir());
    // The failures this returns are dropped here, as they would belong to whatever ran earlier;
    // TearDown reads those of the test itself.
    app_->Reset();
    InitStandardColors();
    InitStandardFonts();
    RegisterSessionClipboardFormats();
    // A fatal failure in SetUp makes gtest skip the test body, so no test goes on without a host.
    ASSERT_TRUE(host_.CreateEx(0, kCustomWindowClass, "Toolkit", WS_POPUP | WS_VISIBLE,
                               CRect(0, 0, 520, 330), nullptr, 0));
  }
  void TearDown() override {
    // A test that stopped at an ASSERT in the middle of a drag may still hold the mouse, which
    // would disturb the next one.
    ReleaseCapture();
    host_.DestroyWindow();
    // Script failures are collected while the steps play; without this loop they would go
    // unnoticed and the test would pass.
    for (const std::string& f : app_->Reset()) ADD_FAILURE() << "script failure: " << f;
  }
  ui::InputScript& Script() { return app_->Script(); }
  static QImage Store(CWnd* wnd) {
    // Pending painting is done first, otherwise the image could show the state before the last
    // change.
    wnd->UpdateWindow();
    return ui::detail::WndPeer::Of(wnd)->Store();
  }
  // The two formats order their bytes differently, red lowest in COLORREF and blue lowest in QRgb,
  // so the value is rebuilt part by part.
  static QRgb Rgb(COLORREF c) { return qRgb(GetRValue(c), GetGValue(c), GetBValue(c)); }
  // A push button, a check box, a radio button and one of `lastKind`, in a
  // row from `at`, from the ribbon's bitmaps.
  std::vector<std::unique_ptr<CBitmapPushButton>> MakeButtons(CPoint at, int lastKind) {
    // The first number is the kind (0 push, 1 check, 2 radio) and the second the id that Host
    // records on a click.
    const SButtonInfo infos[] = {{0, 101, 20002, 20003, 0, WS_VISIBLE},
                                 {1, 102, 20004, 20005, 0, WS_VISIBLE},
                                 {2, 103, 20006, 20007, 0, WS_VISIBLE},
                                 {lastKind, 104, 20008, 20009, 0, WS_VISIBLE}};
    std::vector<std::unique_ptr<CBitmapPushButton>> buttons;
    int x = at.x;
    for (const SButtonInfo& info : infos) {
      buttons.push_back(
          CreateButtonFromInfo(info, CRect(x, at.y, x + 24, at.y + 22), &host_, nullptr, ""));
      // Buttons are 24 wide at steps of 30, which leaves gaps of 6 pixels.
      x += 30;
    }
    return buttons;
  }

  ui::UiTestApp* app_ = nullptr;
  Host host_;
};

}  // namespace

TEST_F(ToolkitWindowsTest, TheWheelAndTheBarsScrollTheListAndTheHeaderFollows) {
  StripeList list;
  ASSERT_TRUE(list.CreateView(&host_, CRect(40, 0, 240, 150), 10));
  ASSERT_EQ(list.Create(20, CRect(0, 0, 280, 0), false, true), 1);
  RowLabels labels;
  ASSERT_TRUE(labels.CreateView(&host_, CRect(0, 0, 40, 150), 11));
  labels.AttachToView(&list, true);
  list.SetDocSize(200, 0);
  // Registered before the insert so that the growth notice is caught, and taken off again at the
  // end of the test while both objects still exist.
  NoticeLog rows;
  rows.AddDependency(&list);
  list.InsertRows(200, 0);
  EXPECT_EQ(list.GetDocSize().cy, 4000);
  ASSERT_FALSE(rows.notices.empty());
  EXPECT_EQ(rows.notices.back().reason, kNoticeRowsGrew);
  EXPECT_EQ(rows.notices.back().a, 1);
  EXPECT_EQ(labels.GetDocSize().cy, 4000) << "the header takes the view's height";

  // The desktop's wheel setting: 2 lines of 20 per notch.
  QApplication::setWheelScrollLines(2);
  Script().Wheel(&list, CPoint(50, 50), -120).Run();
  EXPECT_EQ(list.GetScrollPosition().y, 40);
  Script().Wheel(&list, CPoint(50, 50), 120).Run();
  EXPECT_EQ(list.GetScrollPosition().y, 0) << "up as far as down";
  // A fine wheel: thirds of a notch add up.
  Script().Wheel(&list, CPoint(50, 50), -40).Wheel(&list, CPoint(50, 50), -40).Run();
  // Two thirds of a notch are 2 * 80 / 120 = 1.33 lines. Whole lines are scrolled, so the view
  // moves 20, and the rest is kept until the third event completes the notch.
  EXPECT_EQ(list.GetScrollPosition().y, 20);
  Script().Wheel(&list, CPoint(50, 50), -40).Run();
  EXPECT_EQ(list.GetScrollPosition().y, 40);
  EXPECT_EQ(labels.GetScrollPosition().y, 40) << "the vertical header follows";
  EXPECT_EQ(list.GetScrollBarCtrl(1)->GetScrollPos(), 40);
  // Many lines per notch stop at a page, both ways.
  QApplication::setWheelScrollLines(30);
  Script().Wheel(&list, CPoint(50, 50), -120).Run();
  // 30 lines would be 600 pixels; the page that limits them is one pixel less than the view's
  // height of 150.
  EXPECT_EQ(list.GetScrollPosition().y, 40 + 149);
  Script().Wheel(&list, CPoint(50, 50), 120).Run();
  EXPECT_EQ(list.GetScrollPosition().y, 40);
  // The setting belongs to the whole application, so it is put back to Qt's default for the tests
  // that follow.
  QApplication::setWheelScrollLines(3);
  // The bar in the parent scrolls the view: its arrow by a line.
  CScrollBar* bar = list.GetScrollBarCtrl(1);
  CRect barRect;
  bar->GetClientRect(&barRect);
  // Three pixels above the bar's lower end is on its down arrow. One line takes the position from
  // 40 to 60.
  Script().Click(bar, CPoint(barRect.Width() / 2, barRect.bottom - 3)).Run();
  EXPECT_EQ(list.GetScrollPosition().y, 60);
  EXPECT_EQ(bar->GetScrollPos(), 60);
  list.ScrollToPosition(0, 40);

  // The list draws only the rows in view.
  list.drawn.clear();
  list.Invalidate();
  list.UpdateWindow();
  ASSERT_FALSE(list.drawn.empty());
  // At position 40 the view shows pixels 40 to 189. Row 3 starts at 2 * 20 = 40, and row 10 covers
  // 180 to 199, so it is cut off but still drawn.
  EXPECT_EQ(list.drawn.front(), 3);
  EXPECT_EQ(list.drawn.back(), 10);
  // Row 100 scrolled into view sits at the bottom.
  list.ScrollRowIntoView(100);
  // Row 100 ends at 100 * 20 = 2000, and the view scrolls just far enough to show that end.
  EXPECT_EQ(list.GetScrollPosition().y, 2000 - 150);
  list.SetRowHeight(100, 50);
  // One row grows from 20 to 50, which adds 30 to 4000.
  EXPECT_EQ(list.GetDocSize().cy, 4030);
  list.RemoveRows(10, 191);
  // Rows 191 to 200 go, ten of 20 pixels; the tall row 100 stays.
  EXPECT_EQ(list.GetDocSize().cy, 3830);
  EXPECT_EQ(rows.notices.back().reason, kNoticeRowsShrank);
  rows.RemoveDependency(&list);
}

TEST_F(ToolkitWindowsTest, ADragTaskScrollsTheViewSidewaysWhileThePointerIsBeyondIt) {
  StripeList view;
  ASSERT_TRUE(view.CreateView(&host_, CRect(0, 0, 200, 100), 10));
  ASSERT_EQ(view.Create(20, CRect(), true, false), 1);
  view.SetDocSize(1000, 100);
  // Notes the delta of each Track call, so the test can compare the whole sequence at the end.
  struct Task final : public CDragTask {
    using CDragTask::CDragTask;
    std::vector<int> deltas;
    long Track(int delta) override {
      deltas.push_back(delta);
      return 0;
    }
  };
  // Declared outside the script because several steps share the task, and because the test has to
  // end it itself to see the mouse released.
  std::unique_ptr<Task> task;
  Script()
      .Do([&] {
        task = std::make_unique<Task>(&view, CPoint(100, 50), nullptr);
        task->Begin();
      })
      .Move(&view, CPoint(350, 50))
      .Do([&] { task->MoveTo(CPoint(350, 50)); })
      .Do([&] {
        // The argument serves as the clock: 10 after a scroll is too soon and nothing moves, 40
        // after it the view scrolls again.
        EXPECT_TRUE(task->AutoScroll(1000));
        EXPECT_FALSE(task->AutoScroll(1010));
        EXPECT_TRUE(task->AutoScroll(1040));
      })
      .Run();
  EXPECT_EQ(CWnd::GetCapture(), &view);
  // Two scrolls of 100 were made. The pointer stayed at x 350, beyond the 200-pixel view, so it
  // took no further mouse move to get them.
  EXPECT_EQ(view.GetScrollPosition().x, 200);
  EXPECT_EQ(task->deltas, (std::vector<int>{0, 0, 100, 100}));
  task.reset();
  EXPECT_EQ(CWnd::GetCapture(), nullptr) << "the task's end releases the mouse";
}

TEST_F(ToolkitWindowsTest, GridClicksKeysAndADrop) {
  ThumbGrid grid;
  ASSERT_TRUE(grid.CreateView(&host_, CRect(0, 0, 200, 130), 20));
  grid.Initialize(50, 40);
  grid.SetGridSize(4, 6);
  // The index runs along rows of four: 5 is column 1 of row 1, 6 is column 2 of row 1. Index 10,
  // below 6, is left empty for the Down key further on.
  for (int i : {0, 1, 2, 5, 6, 9}) grid.SetCell(CPoint(i % 4, i / 4));
  Script().Click(&grid, CPoint(60, 10)).Run();  // cell 1
  EXPECT_TRUE(grid.HasFocus());
  Script().KeyDown("Shift+F24").Click(&grid, CPoint(60, 50)).KeyUp("Shift+F24").Run();  // to cell 5
  // Cells (1, 0) and (1, 1): the click with Shift held adds to the first one instead of replacing
  // it.
  EXPECT_EQ(grid.Grid().SelectedCells().size(), 2u);
  Script().Key("Right").Run();
  EXPECT_EQ(grid.Grid().Focus(), CPoint(2, 1));
  // An arrow key without Shift drops the selection of two and leaves the cell it moves to.
  EXPECT_EQ(grid.Grid().SelectedCells(), (std::vector<CPoint>{CPoint(2, 1)}));
  Script().Key("Down").Run();  // cell 10 is empty: nothing below in that column
  EXPECT_EQ(grid.Grid().Focus(), CPoint(2, 1));
  // The selected cell's inside shows the highlight only with the focus.
  const CPoint inside(2 * 50 + 1 + 3, 40 + 1 + 3);
  // The point is 4 pixels into the cell and the thumbnail starts at 6, so this reads the
  // background.
  EXPECT_EQ(Store(&grid).pixel(inside.x, inside.y), Rgb(gStandardColors.highlight));
  host_.SetFocus();
  // The focus change arrives as an event, so it has to be pumped before the focus or the colours
  // are checked.
  ui::PumpEvents();
  EXPECT_FALSE(grid.HasFocus());
  // The cell is still selected; it just turns to the face colour when the grid loses the focus.
  EXPECT_EQ(Store(&grid).pixel(inside.x, inside.y), Rgb(gStandardColors.face));

  // A drag from another window onto cell 6: highlighted while over it,
  // dropped there, with the list that was dragged.
  DragSource source;
  ASSERT_TRUE(source.CreateEx(0, kCustomWindowClass, "", WS_CHILD | WS_VISIBLE,
                              CRect(300, 0, 400, 100), &host_, 30));
  // The press enters DoDragDrop, and the following steps play while that call is still running.
  // The drop cell exists just for that time, so it is checked from a step inside the script. Both
  // grid points, (110, 50) and (115, 55), are in column 2, row 1.
  Script()
      .Press(&source, CPoint(10, 10))
      .Move(&source, CPoint(30, 30))
      .Move(&grid, CPoint(110, 50))
      .Move(&grid, CPoint(115, 55))
      .Do([&] { EXPECT_EQ(grid.Grid().DropCell(), CPoint(2, 1)); })
      .Release(&grid, CPoint(115, 55))
      .Run();
  EXPECT_EQ(grid.drops, (std::vector<CPoint>{CPoint(2, 1)}));
  // The same address at both ends: the list is handed over as an object, not as a copy.
  EXPECT_EQ(grid.droppedList, source.list);
  // Copy and move were both offered; with no key held the result is a move.
  EXPECT_EQ(source.result, DROPEFFECT_MOVE);
  EXPECT_TRUE(GridModel::IsNone(grid.Grid().DropCell()));
}

TEST_F(ToolkitWindowsTest, TypingIntoFieldsNotifiesAndCommits) {
  NoticeLog owner;
  CSMPTEditView timecode;
  ASSERT_TRUE(timecode.CreateField(WS_VISIBLE, CRect(0, 0, 120, 22), &host_, 40));
  timecode.GetLogic().Setup(&owner, 0, 0, 0);
  EXPECT_GT(timecode.GetPreferredWidth(), 40);
  CReadout readout(1.0f);
  ASSERT_TRUE(readout.CreateField(WS_VISIBLE, CRect(0, 30, 60, 52), &host_, 41));
  readout.GetLogic().Setup(&owner, 10, 0, 100);
  EXPECT_EQ(readout.GetWindowText(), "10");

  timecode.SetFocus();
  ui::PumpEvents();
  // Drops the notices of setup and focus changes, so that what follows comes from the typing.
  owner.Clear();
  // Select all, type 1.2 (any punctuation separates), Return commits.
  Script().Key("Ctrl+A").Key("1").Key("Period").Key("2").Key("Enter").Run();
  // 1 second and 2 frames at 30 frames a second: 1 * 30 + 2 = 32.
  EXPECT_EQ(timecode.GetLogic().GetValue(), 32);
  EXPECT_EQ(timecode.GetWindowText(), "00:00:01:02");
  ASSERT_FALSE(owner.notices.empty());
  EXPECT_EQ(owner.notices.back().reason, kNoticeFieldCommitted);
  EXPECT_EQ(owner.notices.back().a, 32);
  // A ninth digit is refused.
  timecode.SetFocus();
  ui::PumpEvents();
  // Steps without Run are queued, so End and the three digits are played together by the Run
  // below.
  Script().Key("End");
  for (int i = 0; i < 3; ++i) Script().Key("9");
  Script().Run();
  EXPECT_EQ(timecode.GetWindowText(), "00:00:01:02") << "8 digits are there already";

  // The readout takes digits only and commits when it loses the focus.
  readout.SetFocus();
  ui::PumpEvents();
  owner.Clear();
  // The letter is pressed while the old text is still selected, and leaves no trace in the result.
  Script().Key("Ctrl+A").Key("A").Key("4").Key("2").Run();
  EXPECT_EQ(readout.GetWindowText(), "42");
  host_.SetFocus();
  ui::PumpEvents();
  EXPECT_FLOAT_EQ(readout.GetLogic().GetSourceValue(), 42);
  EXPECT_EQ(owner.notices.back().reason, kNoticeFieldCommitted);
}

TEST_F(ToolkitWindowsTest, ThePopupSliderFollowsTheMouseAndACancelRestores) {
  CPopupSlider popup;
  NoticeLog listener;
  listener.AddDependency(&popup);
  // Both input and output: TrackPopup starts from it, and writes the new value to it when the
  // choice is accepted.
  int value = 50;
  // The pointer over the slider, then a press: cancelled, and the
  // start value comes back. (The steps wait in the script until the
  // slider's loop reads them.)
  Script()
      .Move(&popup, CPoint(8, 30))
      .Move(&popup, CPoint(8, 60))
      .Do([&] { EXPECT_LT(popup.Value(), 50); })
      .Press(&popup, CPoint(8, 60), ui::InputScript::Left)
      .Release(&popup, CPoint(8, 60), ui::InputScript::Left);
  // The call runs its own loop, which plays the queued steps, and returns false for a cancel. The
  // 7 is the tag that comes back in the notice.
  EXPECT_FALSE(popup.TrackPopup(CRect(100, 100, 120, 200), 0, 100, &value, 25, 7, &host_));
  // Plays whatever the slider's loop left in the queue when it ended, so that it can't run into
  // the second half of the test.
  Script().Run();
  EXPECT_EQ(value, 50);
  EXPECT_EQ(popup.Value(), 50);
  ASSERT_FALSE(listener.notices.empty());
  EXPECT_EQ(listener.notices.back().reason, kNoticePopupSlider);
  EXPECT_EQ(listener.notices.back().a, 7);
  // To the top: the maximum; far to the side: the start value, and the
  // loop goes on; back, and the release of the button that opened it
  // accepts.
  Script().Press(&host_, CPoint(300, 300)).Run();
  Script()
      .Move(&popup, CPoint(8, 2))
      .Do([&] { EXPECT_EQ(popup.Value(), 100); })
      .Move(&popup, CPoint(90, 2))
      .Do([&] { EXPECT_EQ(popup.Value(), 50); })
      .Move(&popup, CPoint(8, 2))
      .Release(&popup, CPoint(8, 2));
  // Accepted this time, so the call returns true and the 100 reaches value.
  EXPECT_TRUE(popup.TrackPopup(CRect(100, 100, 120, 200), 0, 100, &value, 25, 7, &host_));
  EXPECT_EQ(value, 100);
  listener.RemoveDependency(&popup);
  popup.DestroyWindow();
}

TEST_F(ToolkitWindowsTest, ButtonsClickToggleAndKeepTheirGroup) {
  // The buttons take their bitmaps from the program's resources, so a missing resource file shows
  // here and not as an odd failure later.
  ASSERT_TRUE(app_->ResourcesLoaded());
  // Kind 2 for the last button makes it a second radio button, the partner of the third.
  std::vector<std::unique_ptr<CBitmapPushButton>> buttons = MakeButtons(CPoint(0, 0), 2);
  Script().Click(buttons[0].get(), CPoint(5, 5)).Run();
  EXPECT_EQ(host_.clicks, (std::vector<UINT>{101}));
  // The check box toggles once per click.
  Script().Click(buttons[1].get(), CPoint(5, 5)).Run();
  EXPECT_EQ(buttons[1]->GetState(), 1);
  Script().Click(buttons[1].get(), CPoint(5, 5)).Run();
  EXPECT_EQ(buttons[1]->GetState(), 0);
  // A press dragged off the button is no click.
  host_.clicks.clear();
  // x 50 is past the button's 24 pixels and over its neighbour, which covers 30 to 54. Neither of
  // them may report a click.
  Script().Press(buttons[0].get(), CPoint(5, 5)).Move(buttons[0].get(), CPoint(50, 5))
      .Release(buttons[0].get(), CPoint(50, 5)).Run();
  EXPECT_TRUE(host_.clicks.empty());
  // Radio buttons: setting one clears the other; a set one ignores clicks.
  Script().Click(buttons[2].get(), CPoint(5, 5)).Run();
  Script().Click(buttons[3].get(), CPoint(5, 5)).Run();
  EXPECT_EQ(buttons[2]->GetState(), 0);
  EXPECT_EQ(buttons[3]->GetState(), 1);
  // Emptied so that the clicks that set the radio buttons don't hide what the next click does.
  host_.clicks.clear();
  Script().Click(buttons[3].get(), CPoint(5, 5)).Run();
  EXPECT_TRUE(host_.clicks.empty());
  // Kind 9 is unknown, and the function throws instead of returning an empty pointer.
  EXPECT_THROW(CreateButtonFromInfo({9, 105, 20002, 0, 0, 0}, CRect(0, 0, 5, 5), &host_, nullptr, ""),
               CGenericException);
}

TEST_F(ToolkitWindowsTest, APanelOfTheToolkitLeavesAScreenshot) {
  StripeList list;
  ASSERT_TRUE(list.CreateView(&host_, CRect(30, 8, 200, 160), 10));
  ASSERT_EQ(list.Create(20, CRect(0, 0, 320, 170), false, true), 1);
  list.SetDocSize(170, 0);
  list.InsertRows(60, 0);
  RowLabels labels;
  ASSERT_TRUE(labels.CreateView(&host_, CRect(8, 8, 30, 160), 11));
  labels.AttachToView(&list, true);
  // Three and a half rows, so the picture shows a row cut at the top and the ruler's first line at
  // -(70 % 20) = -10, in step with it.
  list.OnScrollBy(CSize(0, 70));

  ThumbGrid grid;
  ASSERT_TRUE(grid.CreateView(&host_, CRect(220, 8, 510, 200), 20));
  grid.Initialize(72, 62);
  grid.SetGridSize(4, 4);
  // Index 6 is left out, so the picture has a gap at column 2 of row 1 among the filled cells.
  for (int i : {0, 1, 2, 3, 4, 5, 7, 8, 9}) grid.SetCell(CPoint(i % 4, i / 4));
  grid.SetFocus();
  ui::PumpEvents();
  // Selection and drop cell are set directly, without input. SelectOnly clears what was selected
  // before, and the model's SelectCell then adds a second cell.
  grid.SelectOnly(CPoint(1, 0));
  grid.Grid().SelectCell(CPoint(1, 1));
  grid.Grid().SetDropCell(CPoint(3, 1));

  CSMPTEditView timecode;
  ASSERT_TRUE(timecode.CreateField(WS_VISIBLE | ES_CENTER, CRect(8, 210, 128, 232), &host_, 40));
  timecode.GetLogic().Setup(nullptr, 107892, 0, 0);
  timecode.SetColours(RGB(0, 156, 255), RGB(0, 0, 0));
  CSMPTEdit noTime;
  ASSERT_TRUE(noTime.CreateField(WS_VISIBLE, CRect(8, 240, 160, 262), &host_, 41));
  noTime.Setup(nullptr, 0, 0, 100000, 30, true);
  // Comes after Setup, which gives the field a value; the order puts the field in its state
  // without one.
  noTime.GetLogic().ClearValue();
  CReadout percent(100.0f);
  ASSERT_TRUE(percent.CreateField(WS_VISIBLE, CRect(140, 210, 190, 232), &host_, 42));
  CNotifySlider slider;
  ASSERT_TRUE(slider.CreateSlider(WS_VISIBLE, CRect(8, 272, 200, 300), &host_, 43));
  // The slider passes its value on to the readout, which shows it times 100: 0.25 reads 25.
  slider.Setup(nullptr, &percent, 0.25f, 0, 1, 100);
  CDecibelReadout gain;
  ASSERT_TRUE(gain.CreateField(WS_VISIBLE, CRect(170, 240, 215, 262), &host_, 44));
  // Level 0 has no finite decibel value, as the logarithm of 0 runs to minus infinity, so the
  // readout shows a sign for it.
  gain.GetLogic().Setup(nullptr, 0, 0, 1024);
  EXPECT_EQ(gain.GetWindowText(), "-∞");
  EXPECT_EQ(percent.GetWindowText(), "25");

  std::vector<std::unique_ptr<CBitmapPushButton>> buttons = MakeButtons(CPoint(230, 214), 3);
  buttons[1]->SetState(1, true);

  CBitmap picture;
  ASSERT_TRUE(picture.CreateBitmap(200, 100));
  for (int y = 0; y < 100; ++y) {
    // Red grows with x to 199 and green with y to 159, so a shifted or mirrored picture is easy to
    // see in the screenshot.
    for (int x = 0; x < 200; ++x) picture.Image().setPixel(x, y, qRgb(x, 60 + y, 160));
  }
  CPixMapWndWSelection still;
  ASSERT_TRUE(still.CreatePicture(&host_, CRect(380, 210, 484, 264), 50));
  still.Setup(CSize(100, 50), CRect(30, 20, 150, 80), &picture, nullptr);

  for (CWnd* w : std::initializer_list<CWnd*>{&list, &labels, &grid}) w->UpdateWindow();
  ui::PumpEvents();
  // Grabbing the host renders its child windows too, so one image holds the whole panel.
  const QImage shot = host_.GetSafeHwnd()->grab().toImage();
  ASSERT_FALSE(shot.isNull());
  // The grid's selected cell shows the highlight; the drop cell too.
  const QImage g = Store(&grid);
  // Three pixels into cell (1, 0), outside the thumbnail's margin of 6; the next line reads the
  // same spot of the drop cell (3, 1).
  EXPECT_EQ(g.pixel(72 + 3, 3), Rgb(gStandardColors.highlight));
  EXPECT_EQ(g.pixel(3 * 72 + 3, 62 + 3), Rgb(gStandardColors.highlight));
  // mkpath also succeeds when the folder is there already, so repeated runs work.
  ASSERT_TRUE(QDir().mkpath(testsupport::ArtifactDir()));
  EXPECT_TRUE(shot.save(QString(testsupport::ArtifactDir()) + "/toolkit-panel.png"));
}

TEST_F(ToolkitWindowsTest, EscapeDuringAResizeOfTheSelectionGivesTheStartRectangleBack) {
  CBitmap picture;
  ASSERT_TRUE(picture.CreateBitmap(200, 100));
  picture.Image().fill(QColor(40, 120, 60));
  CPixMapWndWSelection wnd;
  ASSERT_TRUE(wnd.CreatePicture(&host_, CRect(10, 10, 114, 64), 50));
  NoticeLog owner;
  // The 200 x 100 picture is shown at half size inside a frame of 2 pixels, so one window pixel
  // stands for two of the picture. The corner (120, 80) is at (62, 42) in the window, and the
  // press at (61, 41) hits its handle. Dragging by (10, 5) then adds (20, 10), which gives (140,
  // 90).
  wnd.Setup(CSize(100, 50), CRect(40, 20, 120, 80), &picture, &owner);
  EXPECT_EQ(wnd.GetPreferredSize(), CSize(104, 54));
  wnd.SetFocus();
  ui::PumpEvents();
  // The bottom-right handle, dragged, then Escape before the release.
  Script()
      .Press(&wnd, CPoint(61, 41))
      .Move(&wnd, CPoint(71, 46))
      .Do([&] { EXPECT_EQ(wnd.Logic().Selection(), CRect(40, 20, 140, 90)); })
      .Key("Escape")
      .Release(&wnd, CPoint(71, 46))
      .Run();
  // The release that follows Escape must not apply the dragged size after all.
  EXPECT_EQ(wnd.Logic().Selection(), CRect(40, 20, 120, 80));
  EXPECT_EQ(CWnd::GetCapture(), nullptr);
  // A move that ends with the release keeps its result.
  Script().Press(&wnd, CPoint(42, 27)).Move(&wnd, CPoint(47, 27)).Release(&wnd, CPoint(47, 27)).Run();
  // (42, 27) is the middle of the selection, away from the handles, so it moves as a whole: 5
  // window pixels are 10 in the picture.
  EXPECT_EQ(wnd.Logic().Selection(), CRect(50, 20, 130, 80));
  ASSERT_FALSE(owner.notices.empty());
  // The list was not cleared after Setup, so this also shows that Setup sends nothing itself.
  EXPECT_EQ(owner.notices.front().reason, kNoticeSelectionDragStart);
  // The handles are drawn where they are hit.
  const QImage store = Store(&wnd);
  const CRect sel = wnd.Logic().SelectionInWindow();
  // Right and bottom are exclusive, so the last pixel of the handle is one less on both axes.
  EXPECT_EQ(store.pixel(sel.right - 1, sel.bottom - 1), Rgb(gStandardColors.highlight));
  // The selection starts at y 20 / 2 + 2 = 12 in the window, so y 5 is above it.
  EXPECT_EQ(store.pixel(30, 5), qRgb(40, 120, 60)) << "the picture, outside the selection";
}

TEST_F(ToolkitWindowsTest, ANumberComboBoxShowsItsEntryAndTellsTypedChanges) {
  NoticeLog owner;
  CNumberComboBox combo;
  ASSERT_TRUE(combo.CreateCombo(WS_VISIBLE | CBS_DROPDOWN, CRect(0, 0, 80, 22), &host_, 60));
  for (const char* entry : {"15", "25", "30"}) combo.AddString(entry);
  combo.SetupNumber(&owner, 25, 1, 60);
  EXPECT_EQ(combo.GetCurSel(), 1) << "the exact entry is selected";
  // 42 is within 1 to 60 but not in the list, so the selection goes and the text alone shows the
  // value.
  combo.SetValue(42);
  EXPECT_EQ(combo.GetCurSel(), -1);
  EXPECT_EQ(combo.GetWindowText(), "42");
  combo.SetFocus();
  ui::PumpEvents();
  Script().Key("Ctrl+A").Key("9").Key("9").Run();
  // The text typed is 99, and the value stops at the maximum of 60.
  EXPECT_EQ(combo.GetValue(), 60) << "limited to the range";
  ASSERT_FALSE(owner.notices.empty());
  EXPECT_EQ(owner.notices.front().reason, kNoticeFieldTyped);
  // The notice carries the value before the typing. As it is the first one, setting 42 from code
  // sent none.
  EXPECT_EQ(owner.notices.front().a, 42);
  owner.Clear();
  Script().Key("Ctrl+A").Key("A").Run();
  EXPECT_EQ(combo.GetValue(), 60) << "letters are not typed";
  EXPECT_EQ(combo.Logic().ParseText("x"), 1) << "unreadable text gives the minimum";
}

TEST_F(ToolkitWindowsTest, AFontSheetRefontsEveryPageAndSizesItsTabs) {
  // The standard font that is the larger dialog face.
  int index = -1;
  // Stops at the first match; index stays -1 if none of the eight fonts has this kind, and the
  // assertion below ends the test.
  for (int i = 0; i < 8 && index < 0; ++i) {
    if (DialogFontKindOf(GetStandardFont(i).spec) == 1) index = i;
  }
  ASSERT_GE(index, 0) << "the program's fonts include the larger dialog face";
  toolbox::DialogTemplate page;
  page.cx = 150;
  page.cy = 80;
  page.style = 0x40000000u;  // child
  page.caption = "Page";
  page.fontSize = 7;
  page.items = {ui::MakeDialogItem(1049, "edit", "", 10, 10, 40, 12, 0x50000000u)};
  CPropertyPage a(1), b(2), late(3);
  for (CPropertyPage* p : {&a, &b, &late}) p->SetTemplate(page);
  // The sheet is declared after its pages and so destroyed before them. The last argument is the
  // page to open with, counted from 0.
  CPropertySheetWFont sheet(index, "Sheet", nullptr, 1);
  sheet.AddPage(&a);
  sheet.AddPage(&b);
  ASSERT_TRUE(sheet.Create(&host_));
  const StandardFont& font = GetStandardFont(index);
  for (CPropertyPage* p : {&a, &b}) {
    // Page a is not the one asked for, yet it has a window, because a page needs one before its
    // controls can take the font.
    ASSERT_TRUE(p->IsWindow()) << "every page was shown once";
    EXPECT_EQ(p->GetDlgItem(1049)->GetSafeHwnd()->font().pointSizeF(),
              font.font.Font().pointSizeF());
  }
  EXPECT_GT(sheet.GrewBy(), 0) << "a larger face makes the pages taller";
  EXPECT_EQ(sheet.GetActiveIndex(), 1) << "the first page asked for";
  CRect tab;
  ASSERT_TRUE(sheet.GetTabControl()->GetItemRect(0, &tab));
  // The tab's height comes from the font: text height and line gap, plus 3 pixels.
  EXPECT_EQ(tab.Height(), font.metrics.tmHeight + font.metrics.tmExternalLeading + 3);
  // A page added when the sheet already exists has missed the pass over the others and must get
  // the same font on its own.
  sheet.AddFontPage(&late);
  ASSERT_TRUE(late.IsWindow());
  EXPECT_EQ(late.GetDlgItem(1049)->GetSafeHwnd()->font().pointSizeF(),
            font.font.Font().pointSizeF());
  sheet.DestroyWindow();
}
