// Dialogs from templates: controls in template order with their ids,
// dialog units from the template's font, modeless lifetime.
#include <QFontInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include "UiTestSupport.h"
#include "ui/UiResources.h"
#include "ui/CButton.h"
#include "ui/CDialog.h"
#include "ui/CEdit.h"
#include "ui/CProgressCtrl.h"
#include "ui/CStatic.h"
#include "ui/Icons.h"
#include "ui/UiApplication.h"

namespace {

// Builds dialogs from templates held in memory and checks the windows, control objects and
// coordinates that come out. Most tests store the same mixed template under id 500 in the
// fixture's resources, call Create, and then look controls up by id, which works just while the
// dialog has a window. The later tests turn to refused templates, to control messages, and to what
// happens when a window and the object bound to it end at different times.
constexpr uint32_t kChildVisible = WS_CHILD | WS_VISIBLE;

// Seven controls chosen to differ: class names in mixed letter case, one control without the
// visible bit, one disabled, one default button. Tests depend on the order here, both for walking
// the siblings and for reaching the icon static as items[0].
toolbox::DialogTemplate MixedTemplate() {
  return Template(
      500, 222, 140,
      {
          Item(19000, "static", "", 7, 7, 21, 20, kChildVisible | SS_ICON),
          Item(19001, "Static", "&Name && more", 36, 7, 180, 20),
          Item(1080, "edit", "start", 36, 30, 100, 12, kChildVisible | WS_TABSTOP),
          Item(19002, "msctls_progress32", "", 7, 50, 208, 10),
          Item(19003, "static", "hidden", 7, 64, 100, 8, WS_CHILD),
          Item(1, "button", "OK", 86, 122, 50, 14, kChildVisible | BS_DEFPUSHBUTTON | WS_TABSTOP),
          Item(2, "BUTTON", "Cancel", 140, 122, 50, 14, kChildVisible | WS_TABSTOP | WS_DISABLED),
      },
      "Mixed");
}

TEST_F(UiTest, TemplateControlsKeepIdsOrderClassesAndStates) {
  res_.dialogs[500] = MixedTemplate();
  CDialog dlg;
  ASSERT_TRUE(dlg.Create(500));
  EXPECT_FALSE(dlg.IsWindowVisible()) << "a template without WS_VISIBLE waits for ShowWindow";

  struct Want {
    int id;
    const char* cls;
    bool visible;
    bool enabled;
  };
  // In template order. Class names are expected in lower case even where the template spells them
  // "Static" or "BUTTON".
  const Want want[] = {{19000, "static", true, true},  {19001, "static", true, true},
                       {1080, "edit", true, true},     {19002, "msctls_progress32", true, true},
                       {19003, "static", false, true}, {1, "button", true, true},
                       {2, "button", true, false}};
  dlg.ShowWindow(SW_SHOW);
  size_t n = 0;
  for (CWnd* w = dlg.GetWindow(GW_CHILD); w != nullptr; w = w->GetWindow(GW_HWNDNEXT), ++n) {
    // Stops the walk before an unexpected extra control could index past the table; the count
    // after the loop catches the opposite case, too few controls.
    ASSERT_LT(n, std::size(want));
    SCOPED_TRACE(want[n].id);
    EXPECT_EQ(int(w->GetDlgCtrlID()), want[n].id);
    EXPECT_EQ(w->GetClassName(), want[n].cls);
    EXPECT_EQ(w->IsWindowVisible(), want[n].visible);
    EXPECT_EQ(w->IsWindowEnabled(), want[n].enabled);
    EXPECT_EQ(dlg.GetDlgItem(want[n].id), w);
    EXPECT_EQ(w->GetParent(), &dlg);
  }
  EXPECT_EQ(n, std::size(want));
  // Both ends of the sibling chain: nothing precedes the first control and nothing follows the
  // last.
  EXPECT_EQ(dlg.GetWindow(GW_CHILD)->GetWindow(GW_HWNDPREV), nullptr);
  EXPECT_EQ(dlg.GetDlgItem(2)->GetWindow(GW_HWNDNEXT), nullptr);
  EXPECT_EQ(dlg.GetDlgItem(4242), nullptr);

  // Each class gets its own kind of object, so callers can use it as such.
  EXPECT_NE(dynamic_cast<CStatic*>(dlg.GetDlgItem(19001)), nullptr);
  EXPECT_NE(dynamic_cast<CEdit*>(dlg.GetDlgItem(1080)), nullptr);
  EXPECT_NE(dynamic_cast<CProgressCtrl*>(dlg.GetDlgItem(19002)), nullptr);
  EXPECT_NE(dynamic_cast<CButton*>(dlg.GetDlgItem(1)), nullptr);

  // Texts: what was set comes back as set; a static shows it without its
  // mnemonic markers.
  EXPECT_EQ(dlg.GetWindowText(), "Mixed");
  EXPECT_EQ(dlg.GetDlgItemText(19001), "&Name && more");
  EXPECT_EQ(qobject_cast<QLabel*>(dlg.GetDlgItem(19001)->GetSafeHwnd())->text().toStdString(),
            "Name & more");
  EXPECT_EQ(dlg.GetDlgItemText(1080), "start");
  dlg.SetDlgItemText(1080, "typed");
  EXPECT_EQ(dlg.GetDlgItemText(1080), "typed");
  EXPECT_TRUE(qobject_cast<QPushButton*>(dlg.GetDlgItem(1)->GetSafeHwnd())->isDefault());

  // Show, hide, enable.
  CWnd* hidden = dlg.GetDlgItem(19003);
  // ShowWindow answers whether the window was visible before the call, not whether it worked, so
  // showing a hidden control gives false and hiding it again gives true.
  EXPECT_FALSE(hidden->ShowWindow(SW_SHOW));
  EXPECT_TRUE(hidden->IsWindowVisible());
  EXPECT_TRUE(hidden->ShowWindow(SW_HIDE));
  EXPECT_FALSE(hidden->IsWindowVisible());
  // EnableWindow answers whether the window was disabled before; button 2 starts disabled, hence
  // true.
  EXPECT_TRUE(dlg.GetDlgItem(2)->EnableWindow(true));
  EXPECT_TRUE(dlg.GetDlgItem(2)->IsWindowEnabled());

  EXPECT_TRUE(dlg.DestroyWindow());
  EXPECT_EQ(dlg.GetSafeHwnd(), nullptr);
  EXPECT_EQ(dlg.GetDlgItem(1), nullptr);
}

TEST_F(UiTest, DialogUnitsComeFromTheTemplateFont) {
  // "Arial" 8 points resolves to Liberation Sans (same metrics) at 11 px:
  // the alphabet is 333 px wide, so x = (333 / 26 + 1) / 2 = 6; y = 12.
  res_.dialogs[500] = MixedTemplate();
  CDialog dlg;
  ASSERT_TRUE(dlg.Create(500));
  EXPECT_EQ(QFontInfo(dlg.GetSafeHwnd()->font()).family().toStdString(), "Liberation Sans");
  EXPECT_EQ(dlg.GetBaseUnits().x, 6);
  EXPECT_EQ(dlg.GetBaseUnits().y, 12);

  CRect client;
  dlg.GetClientRect(&client);
  // Horizontal units scale by 6 / 4 and vertical ones by 12 / 8: 222 * 6 / 4 = 333 and 140 * 12 /
  // 8 = 210.
  EXPECT_EQ(client, CRect(0, 0, 333, 210));  // 222 x 140 dialog units
  CRect item;
  dlg.GetDlgItem(1)->GetWindowRect(&item);  // 86,122 50x14 units
  // GetWindowRect gives screen coordinates, while the template counts from the dialog's client
  // corner.
  dlg.ScreenToClient(&item);
  // Left 86 * 1.5 = 129 and top 122 * 1.5 = 183; the size is 50 * 1.5 = 75 by 14 * 1.5 = 21, so
  // right and bottom are both 204.
  EXPECT_EQ(item, CRect(129, 183, 204, 204));
  CRect units(7, 7, 28, 27);
  dlg.MapDialogRect(&units);
  EXPECT_EQ(units, CRect(11, 11, 42, 41));  // 10.5 and 40.5 round up
}

TEST_F(UiTest, EveryDialogOfTheProgramBuilds) {
  // previous_ is the program's own resource library when the test app found it.
  if (previous_ == nullptr) GTEST_SKIP() << "the program's resource library is not built";
  const std::vector<int32_t> ids = previous_->Ids(toolbox::kDialogType);
  ASSERT_FALSE(ids.empty());
  // Create looks templates up in the current source, so that has to be the same library the ids
  // were read from.
  toolbox::SetResourceSource(previous_);
  for (int32_t id : ids) {
    const std::optional<toolbox::DialogTemplate> t = previous_->Dialog(id);
    ASSERT_TRUE(t.has_value()) << id;
    CDialog dlg;
    ASSERT_TRUE(dlg.Create(UINT(id))) << "dialog " << id;
    size_t controls = 0;
    // Counting siblings shows that no item of the template was dropped on the way.
    for (CWnd* w = dlg.GetWindow(GW_CHILD); w != nullptr; w = w->GetWindow(GW_HWNDNEXT)) ++controls;
    EXPECT_EQ(controls, t->items.size()) << "dialog " << id;
  }
}

TEST_F(UiTest, BadTemplatesAreRefused) {
  toolbox::DialogTemplate unknownClass =
      Template(501, 100, 50, {Item(1, "NoSuchClass", "", 0, 0, 10, 10)});
  res_.dialogs[501] = unknownClass;
  CDialog a;
  EXPECT_FALSE(a.Create(501));
  EXPECT_EQ(a.GetSafeHwnd(), nullptr);
  CDialog b;
  // Emptied first, so that the comparison below sees just the request for 999.
  ui::ClearMisses();
  EXPECT_FALSE(b.Create(999)) << "no such template";
  EXPECT_EQ(ui::Misses(), (std::vector<ui::ResourceMiss>{{toolbox::kDialogType, 999}}));
  CDialog modal(999);
  // DoModal must report the failure instead of waiting in a loop for a window that does not exist;
  // the same holds for a template that is found but cannot be built.
  EXPECT_EQ(modal.DoModal(), kDialogFailed);
  CDialog modalBad(501);
  EXPECT_EQ(modalBad.DoModal(), kDialogFailed);

  // Damaged templates (effect modules bring their own) are refused before
  // any window is made.
  struct Damage {
    // Names the case in failure messages; apply spoils one property of an otherwise good template.
    const char* what;
    void (*apply)(toolbox::DialogTemplate&);
  };
  const Damage damages[] = {
      {"huge", [](toolbox::DialogTemplate& t) { t.cx = 2000000000; }},
      {"negative", [](toolbox::DialogTemplate& t) { t.cy = -5; }},
      {"font size", [](toolbox::DialogTemplate& t) { t.fontSize = 30000; }},
      {"control far away", [](toolbox::DialogTemplate& t) { t.items[0].x = INT32_MIN; }},
      {"too many controls", [](toolbox::DialogTemplate& t) { t.items.resize(5000, t.items[0]); }},
  };
  for (const Damage& d : damages) {
    // Made anew for each case, so one damage at a time is the reason for the refusal.
    toolbox::DialogTemplate t = Template(502, 100, 50, {Item(1, "static", "", 0, 0, 10, 10)});
    d.apply(t);
    CDialog dlg;
    EXPECT_FALSE(dlg.CreateIndirect(t)) << d.what;
    EXPECT_EQ(dlg.GetSafeHwnd(), nullptr) << d.what;
  }
}

TEST_F(UiTest, IconsAndProgressAnswerTheirMessages) {
  toolbox::DialogTemplate t = MixedTemplate();
  t.items[0].imageId = IDI_QUESTION;  // an icon static naming a standard icon
  res_.dialogs[500] = t;
  CDialog dlg;
  ASSERT_TRUE(dlg.Create(500));
  auto* icon = dynamic_cast<CStatic*>(dlg.GetDlgItem(19000));
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(StandardIconId(icon->GetIcon()), IDI_QUESTION);
  HICON warning = LoadStandardIcon(IDI_EXCLAMATION);
  EXPECT_EQ(warning, LoadStandardIcon(IDI_WARNING)) << "one handle per icon";
  // SetIcon hands back the icon it replaces, here still the one the template named.
  EXPECT_EQ(StandardIconId(icon->SetIcon(warning)), IDI_QUESTION);
  EXPECT_EQ(icon->SendMessage(STM_GETICON), reinterpret_cast<LRESULT>(warning));
  EXPECT_FALSE(qobject_cast<QLabel*>(icon->GetSafeHwnd())->pixmap().isNull());
  EXPECT_EQ(LoadStandardIcon(12345), nullptr);

  auto* bar = dynamic_cast<CProgressCtrl*>(dlg.GetDlgItem(19002));
  ASSERT_NE(bar, nullptr);
  // Each step starts where the one before ended, so previous repeats the last now: setting 150 at
  // 40 returns 40 and leaves 100.
  struct Step {
    int set;
    int previous;
    int now;
  };
  // Range 0..100 until told otherwise; positions outside are clamped.
  for (const Step& s : {Step{40, 0, 40}, Step{150, 40, 100}, Step{-5, 100, 0}, Step{100, 0, 100}}) {
    EXPECT_EQ(bar->SetPos(s.set), s.previous) << s.set;
    EXPECT_EQ(bar->GetPos(), s.now) << s.set;
  }
  bar->SetRange32(1000, 2000);
  // The position was 100, below the new range, and is raised to its lower end.
  EXPECT_EQ(bar->GetPos(), 1000);
  // OffsetPos also returns the old position: 1000 + 250 leaves 1250.
  EXPECT_EQ(bar->OffsetPos(250), 1000);
  EXPECT_EQ(bar->GetPos(), 1250);
  bar->SetRange(5, 5);  // empty: stays a plain bar, never a busy indicator
  auto* q = qobject_cast<QProgressBar*>(bar->GetSafeHwnd());
  EXPECT_LT(q->minimum(), q->maximum());
}

// A caller's object bound to a template control, and windows that go while
// their objects live on.
class BoundDialog : public CDialog {
 public:
  // Runs inside Create, once the template's controls exist, so m_text can take over control 19001
  // before the caller sees the dialog.
  bool OnInitDialog() override {
    bound = m_text.SubclassDlgItem(19001, this);
    m_text.SetWindowText("set in init");
    return true;
  }
  // Counts the two notices a window object gets at its end, to show that each arrives exactly
  // once.
  struct TrackedStatic : CStatic {
    int destroyed = 0;
    int ncDestroyed = 0;
    void OnDestroy() override { ++destroyed; }
    void PostNcDestroy() override { ++ncDestroyed; }
  } m_text;
  bool bound = false;
};

TEST_F(UiTest, SubclassedControlsFollowTheirWindow) {
  res_.dialogs[500] = MixedTemplate();
  {
    BoundDialog dlg;
    ASSERT_TRUE(dlg.Create(500));
    EXPECT_TRUE(dlg.bound);
    EXPECT_EQ(dlg.GetDlgItem(19001), &dlg.m_text);
    EXPECT_EQ(dlg.GetDlgItemText(19001), "set in init");
    // An object that already has a window may not be bound a second time.
    EXPECT_FALSE(dlg.m_text.SubclassDlgItem(19001, &dlg)) << "already bound";

    // Qt deletes the dialog's window: the bound object hears it at once.
    delete dlg.GetSafeHwnd();
    EXPECT_EQ(dlg.GetSafeHwnd(), nullptr);
    EXPECT_EQ(dlg.m_text.GetSafeHwnd(), nullptr);
    EXPECT_EQ(dlg.m_text.destroyed, 1);
    EXPECT_EQ(dlg.m_text.ncDestroyed, 1);
  }
  {
    // The bound object dies first: the control stays with its own object.
    auto dlg = std::make_unique<CDialog>();
    ASSERT_TRUE(dlg->Create(500));
    {
      // The inner scope ends this object while the dialog and its control live on.
      CStatic temp;
      ASSERT_TRUE(temp.SubclassDlgItem(19001, dlg.get()));
      EXPECT_EQ(dlg->GetDlgItem(19001), &temp);
    }
    // Must be asked for again: the object returned inside the scope is gone, and another one now
    // answers for the same control.
    CWnd* back = dlg->GetDlgItem(19001);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetDlgCtrlID(), 19001u);
    back->SetWindowText("still there");
    EXPECT_EQ(dlg->GetDlgItemText(19001), "still there");
  }
}

// A modeless dialog that destroys itself from its own button's handler: the
// window must outlive the click that is still being delivered to it.
class SelfClosing : public CDialog {
 public:
  // Handles button 1 by destroying the dialog and returns at once, without passing the command to
  // the base class, which would then work on a destroyed window. Other commands take the normal
  // route.
  bool OnCommand(WPARAM wParam, LPARAM lParam) override {
    if (LOWORD(wParam) == 1) {
      ++destroyCalls;
      DestroyWindow();
      return true;
    }
    return CDialog::OnCommand(wParam, lParam);
  }
  void OnDestroy() override { ++destroyed; }
  int destroyCalls = 0;
  int destroyed = 0;
};

TEST_F(UiTest, ModelessDialogMayDestroyItselfFromItsButton) {
  res_.dialogs[500] = MixedTemplate();
  SelfClosing dlg;
  ASSERT_TRUE(dlg.Create(500));
  dlg.ShowWindow(SW_SHOW);
  // A QPointer turns null when its widget is deleted, which shows the end of the widget apart from
  // that of the dialog object.
  QPointer<QWidget> peer = dlg.GetSafeHwnd();
  static_cast<CButton*>(dlg.GetDlgItem(1))->Click();
  EXPECT_EQ(dlg.destroyCalls, 1);
  EXPECT_EQ(dlg.destroyed, 1);
  // The object gives up its window during the click; the widget has to be gone just after the
  // events are pumped.
  EXPECT_EQ(dlg.GetSafeHwnd(), nullptr);
  ui::PumpEvents();
  EXPECT_TRUE(peer.isNull()) << "deleted once the click was over";
}

}  // namespace
