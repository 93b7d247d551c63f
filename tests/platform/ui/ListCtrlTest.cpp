// The report list as its owner hears it: texts given on demand, label
// editing, the header's divider drags and begin-drag gestures.
#include <QHeaderView>
#include <QLineEdit>
#include <QTreeWidget>

#include "UiTestSupport.h"
#include "ui/CDialog.h"
#include "ui/CEdit.h"
#include "ui/Controls.h"
#include "ui/UiApplication.h"
#include "ui/testing/InputScript.h"

namespace {

constexpr uint32_t kChild = 0x50000000u;  // child | visible

// A dialog that answers the list's notifications and writes each one but the text requests into
// `heard`. Returning true marks a notification as handled, while the answer itself goes into
// *result.
class Owner : public CDialog {
 public:
  Owner() : CDialog(23100) {}
  std::vector<std::string> heard;
  // The two edit answers have opposite senses: a nonzero result refuses the start of an edit, but
  // accepts the new text at its end.
  bool refuseEdit = false;
  bool keepEdit = false;
  bool refuseTrack = false;
  bool OnNotify(WPARAM, LPARAM lParam, LRESULT* result) override {
    // Each notification structure used here begins with an NMHDR, so the code can be read first
    // and the pointer then cast to the structure that belongs to that code.
    auto* hdr = reinterpret_cast<NMHDR*>(lParam);
    switch (hdr->code) {
      case LVN_GETDISPINFO: {
        auto* info = reinterpret_cast<NMLVDISPINFO*>(lParam);
        // The text names the row and column asked about, so a test can tell which place the list
        // passed: row 4, column 0 gives "bin 4.0".
        info->item.text =
            "bin " + std::to_string(info->item.iItem) + "." + std::to_string(info->item.iSubItem);
        return true;
      }
      case LVN_BEGINLABELEDIT:
        heard.push_back("begin edit");
        *result = refuseEdit;
        return true;
      case LVN_ENDLABELEDIT: {
        // A null text means that the edit was cancelled, so it has to be checked before it is
        // joined to a string.
        const char* text = reinterpret_cast<NMLVDISPINFO*>(lParam)->item.pszText;
        heard.push_back(text != nullptr ? std::string("end ") + text : "end cancelled");
        *result = keepEdit;
        return true;
      }
      case HDN_BEGINTRACK:
      case HDN_ENDTRACK:
      case HDN_DIVIDERDBLCLICK: {
        auto* nm = reinterpret_cast<NMHEADER*>(lParam);
        // The sender must be the list's header widget and not the list. Any other sender adds a
        // suffix that makes the comparison in the test fail.
        const bool fromHeader = nm->hdr.hwndFrom == List()->header();
        heard.push_back((hdr->code == HDN_BEGINTRACK ? "track "
                         : hdr->code == HDN_ENDTRACK ? "end track "
                                                     : "divider ") +
                        std::to_string(nm->iItem) + (fromHeader ? "" : " (not from the header)"));
        *result = hdr->code == HDN_BEGINTRACK && refuseTrack;
        return true;
      }
      case LVN_BEGINDRAG:
      case LVN_BEGINRDRAG: {
        auto* nm = reinterpret_cast<NMLISTVIEW*>(lParam);
        heard.push_back((hdr->code == LVN_BEGINDRAG ? "drag " : "rdrag ") +
                        std::to_string(nm->iItem));
        return true;
      }
      default:
        return false;
    }
  }
  // The cast relies on item 1056 of the template being the list control, and on the dialog having
  // been created.
  CListCtrl& Report() { return *static_cast<CListCtrl*>(GetDlgItem(1056)); }
  QTreeWidget* List() { return qobject_cast<QTreeWidget*>(Report().GetSafeHwnd()); }
};

class ListCtrlTest : public UiTest {
 protected:
  // The base fixture comes first because it prepares the resources. The template has to be
  // registered before Create(23100) asks for it.
  void SetUp() override {
    UiTest::SetUp();
    res_.dialogs[23100] =
        Template(23100, 200, 120,
                 {Item(1056, "syslistview32", "", 5, 5, 190, 110, kChild | LVS_EDITLABELS)});
    ASSERT_TRUE(owner_.Create(23100));
    owner_.ShowWindow(SW_SHOW);
    owner_.GetSafeHwnd()->activateWindow();
    // Lets the showing and activation take effect before the tests work out positions on the
    // screen or move the focus.
    ui::PumpEvents();
    CListCtrl& r = owner_.Report();
    r.InsertColumn(0, "Name", 0, 100);
    r.InsertColumn(1, "Clips", 0, 60);
    for (int i = 0; i < 3; ++i) r.InsertItem(i, "row " + std::to_string(i));
  }
  // The window goes while the application set up by the base fixture is still there; owner_ itself
  // lives longer than this call.
  void TearDown() override {
    owner_.DestroyWindow();
    UiTest::TearDown();
  }
  // A point of the list's header or rows, in the list's client coordinates.
  CPoint InList(QWidget* part, QPoint p) {
    const QPoint q = part->mapTo(owner_.List(), p);
    return CPoint(q.x(), q.y());
  }
  // The rectangle covers the item's first column in viewport coordinates, so the point is the
  // centre of that cell and is mapped from the viewport, not from the list.
  CPoint Row(int row) {
    return InList(owner_.List()->viewport(),
                  owner_.List()->visualItemRect(owner_.List()->topLevelItem(row)).center());
  }
  // Aims at the last pixel inside the section, where the header takes a press as a grab of the
  // divider. A section at 0 that is 100 wide gives x = 99.
  CPoint Divider(int section) {
    QHeaderView* h = owner_.List()->header();
    return InList(
        h->viewport(),
        QPoint(h->sectionViewportPosition(section) + h->sectionSize(section) - 1, h->height() / 2));
  }
  Owner owner_;
};

}  // namespace

TEST_F(ListCtrlTest, CallbackTextsAreAskedOfTheOwnerWhenShown) {
  CListCtrl& r = owner_.Report();
  // Rows 0 to 2 come from SetUp, so the new row is appended as row 3.
  EXPECT_EQ(r.InsertItem(3, LPSTR_TEXTCALLBACK), 3);
  EXPECT_EQ(r.GetItemText(3, 0), "bin 3.0");
  EXPECT_TRUE(r.SetItemText(1, 1, LPSTR_TEXTCALLBACK));
  EXPECT_EQ(r.GetItemText(1, 1), "bin 1.1");
  EXPECT_EQ(r.GetItemText(1, 0), "row 1") << "other cells keep their own text";
  // A comparison that calls all rows equal must leave them in place. The insertion at 0 then moves
  // the callback row from 3 to 4, and its text must follow the new number.
  r.SortItems([](uintptr_t, uintptr_t) { return 0; });
  r.InsertItem(0, "first");
  EXPECT_EQ(r.GetItemText(4, 0), "bin 4.0") << "asked by the row's place now";
  // Giving a cell a text of its own ends the asking; otherwise "bin 4.0" would come back.
  r.SetItemText(4, 0, "kept");
  EXPECT_EQ(r.GetItemText(4, 0), "kept");
}

TEST_F(ListCtrlTest, LabelEditsAskFirstAndTellTheEndOnce) {
  struct Case {
    const char* name;
    bool refuse;
    bool keep;
    // Null only in the refused case, where no edit control exists and no script is built.
    const char* key;
    std::vector<std::string> heard;
    const char* text;
  };
  const Case cases[] = {
      {"refused", true, false, nullptr, {"begin edit"}, "row 0"},
      {"cancelled", false, true, "Escape", {"begin edit", "end cancelled"}, "row 0"},
      {"entered, owner keeps the old text",
       false,
       false,
       "Enter",
       {"begin edit", "end Clip"},
       "row 0"},
      {"entered and kept", false, true, "Enter", {"begin edit", "end Clip"}, "Clip"},
  };
  for (const Case& c : cases) {
    CListCtrl& r = owner_.Report();
    // An earlier case may have changed the label, so the starting text is set again before the
    // notifications are cleared.
    r.SetItemText(0, 0, "row 0");
    owner_.heard.clear();
    owner_.refuseEdit = c.refuse;
    owner_.keepEdit = c.keep;
    // The owner is asked during this call. A refusal gives a null control, and GetEditControl()
    // must agree with the result either way.
    CEdit* edit = r.EditLabel(0);
    EXPECT_EQ(edit == nullptr, c.refuse) << c.name;
    EXPECT_EQ(r.GetEditControl(), edit) << c.name;
    if (edit != nullptr) {
      // The limit cuts the typed "Clips" to "Clip", which shows that it applies to the label
      // editor as well.
      edit->LimitText(4);
      edit->SetFocus();
      ui::PumpEvents();
      // Removes the old label first. "row 0" already has five characters, so nothing typed behind
      // it would fit within the limit of four.
      qobject_cast<QLineEdit*>(edit->GetSafeHwnd())->clear();
      ui::InputScript script;
      script.Key("Shift+C").Key("L").Key("I").Key("P").Key("S").Key(c.key).Run();
    }
    EXPECT_EQ(owner_.heard, c.heard) << c.name;
    EXPECT_EQ(r.GetItemText(0, 0), c.text) << c.name;
    // However the edit ended, the list must no longer hand out the control.
    EXPECT_EQ(r.GetEditControl(), nullptr) << c.name;
  }
}

TEST_F(ListCtrlTest, DividerDragsAreToldAndMayBeRefused) {
  CListCtrl& r = owner_.Report();
  struct Case {
    bool refuse;
    int width;
    std::vector<std::string> heard;
  };
  const Case cases[] = {
      {true, 100, {"track 0"}},
      {false, 130, {"track 0", "end track 0"}},
  };
  for (const Case& c : cases) {
    // Puts the width back to 100 so that the expected widths count from the same start: a drag of
    // 30 pixels gives 130, and a refused one leaves 100.
    r.SetColumnWidth(0, 100);
    owner_.heard.clear();
    owner_.refuseTrack = c.refuse;
    // Worked out after the width is set, because the divider moves with it.
    const CPoint at = Divider(0);
    ui::InputScript script;
    script.Press(&r, at)
        .Move(&r, CPoint(at.x + 15, at.y))
        .Move(&r, CPoint(at.x + 30, at.y))
        .Release(&r, CPoint(at.x + 30, at.y))
        .Run();
    EXPECT_EQ(owner_.heard, c.heard) << (c.refuse ? "refused" : "let go");
    EXPECT_EQ(r.GetColumnWidth(0), c.width) << (c.refuse ? "refused" : "let go");
  }
  owner_.heard.clear();
  // With dragging refused, the presses of the double click cannot start a resize. They may still
  // be told as "track 1", so only the last entry is compared.
  owner_.refuseTrack = true;
  ui::InputScript script;
  script.DoubleClick(&r, Divider(1)).Run();
  EXPECT_EQ(owner_.heard.back(), "divider 1");
}

TEST_F(ListCtrlTest, APressAndAMovePastTheDragDistanceBeginsADragOnce) {
  CListCtrl& r = owner_.Report();
  struct Case {
    ui::InputScript::Button button;
    int row;
    // Pixels for each of two moves. 20 gives moves to 20 and 40, both past the drag distance, yet
    // one notification; 1 gives 1 and 2, which stay below it.
    int distance;
    std::vector<std::string> heard;
  };
  const Case cases[] = {
      {ui::InputScript::Left, 1, 20, {"drag 1"}},
      {ui::InputScript::Right, 2, 20, {"rdrag 2"}},
      {ui::InputScript::Left, 0, 1, {}},
  };
  for (const Case& c : cases) {
    owner_.heard.clear();
    const CPoint at = Row(c.row);
    ui::InputScript script;
    script.Press(&r, at, c.button)
        .Move(&r, CPoint(at.x + c.distance, at.y))
        .Move(&r, CPoint(at.x + 2 * c.distance, at.y))
        .Release(&r, CPoint(at.x + 2 * c.distance, at.y), c.button)
        .Run();
    EXPECT_EQ(owner_.heard, c.heard) << c.row;
  }
}
