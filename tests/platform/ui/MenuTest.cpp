// Menus, accelerators, bitmaps, cursors and icons from resources.
#include <QBuffer>
#include <QImage>

#include "UiTestSupport.h"
#include "toolbox/ResourceTable.h"
#include "ui/CDC.h"
#include "ui/CException.h"
#include "ui/CMenu.h"
#include "ui/CWnd.h"
#include "ui/Cursors.h"
#include "ui/Icons.h"
#include "ui/UiResources.h"
#include "ui/testing/FakeInputState.h"

namespace {

// Makes a picture of one colour and encodes it in memory. PNG loses nothing, so tests can compare
// pixels for equality after loading.
std::vector<uint8_t> Png(int w, int h, QRgb colour) {
  QImage img(w, h, QImage::Format_ARGB32);
  img.fill(colour);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  img.save(&buffer, "PNG");
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

toolbox::MenuEntry Entry(int32_t id, const char* text) {
  toolbox::MenuEntry e;
  e.id = id;
  e.text = text;
  return e;
}

// A window that handles a few commands and records what ran.
class MenuOwner : public CWnd {
 public:
  std::vector<UINT> ran;
  MenuOwner() {
    // The three commands differ in their state: 32771 has a plain handler, 32772 is shown checked,
    // and 32773 is disabled but keeps a handler, so a test can see whether it ran. 32774 is left
    // without one.
    MapCommand(32771, [this] { ran.push_back(32771); });
    MapCommand(32772, [this] { ran.push_back(32772); });
    MapUpdate(32772, [](CCmdUI* ui) { ui->SetCheck(1); });
    MapCommand(32773, [this] { ran.push_back(32773); });
    MapUpdate(32773, [](CCmdUI* ui) { ui->Enable(false); });
  }
  // Tries the table on each message; true means that an accelerator took it. The test loads the
  // table first and calls this directly.
  bool PreTranslateMessage(MSG* msg) override { return TranslateAccelerator(this, table, msg); }
  HACCEL table = nullptr;
};

class MenuTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    // Tests compare the list of misses exactly, so those recorded earlier are dropped first.
    ui::ClearMisses();
    toolbox::MenuEntry edit;
    edit.kind = toolbox::MenuEntry::kPopup;
    edit.text = "&More";
    edit.children = {Entry(32773, "&Disabled")};
    toolbox::MenuEntry sep;
    sep.kind = toolbox::MenuEntry::kSeparator;
    // Five entries at the top level, with the separator at index 1 and the pop-up at index 4. The
    // disabled item inside the pop-up is not counted among them.
    res_.data[{toolbox::kMenuType, 500}] = toolbox::EncodeMenu(
        {Entry(32771, "&Play\tSpace"), sep, Entry(32772, "&Loop"), Entry(32774, "&Nobody"), edit});
    // "NumEnter" and "Enter" share the key code VK_RETURN and lead to different commands, so a
    // mix-up between the two shows in what ran.
    res_.data[{toolbox::kAcceleratorType, 513}] = toolbox::EncodeAccelerators(
        {{"Ctrl+Z", 32771}, {"Shift+Left", 32772}, {"NumEnter", 32773}, {"Enter", 32771}});
    res_.data[{toolbox::kBitmapType, 20000}] = Png(6, 4, qRgb(255, 255, 0));
    res_.data[{toolbox::kCursorType, 21050}] =
        toolbox::EncodeCursor({8, 7, Png(16, 16, qRgba(0, 0, 0, 255))});
    // The two sizes have different colours, so one drawn pixel tells which picture was chosen.
    res_.data[{toolbox::kIconType, 128}] =
        toolbox::EncodeIcon({Png(16, 16, qRgb(1, 2, 3)), Png(32, 32, qRgb(4, 5, 6))});
  }
};

}  // namespace

TEST_F(MenuTest, PopupMenusTakeTheirStateFromTheRouteAndAnswerTheChoice) {
  MenuOwner owner;
  ASSERT_TRUE(owner.CreateEx(0, kCustomWindowClass, "", WS_POPUP, CRect(0, 0, 50, 50), nullptr, 0));
  CMenu menu;
  ASSERT_TRUE(menu.LoadMenu(500));
  EXPECT_EQ(menu.GetMenuItemCount(), 5);
  EXPECT_EQ(menu.GetMenuItemID(1), 0u) << "separator";
  EXPECT_EQ(menu.GetMenuItemID(4), UINT(-1)) << "pop-up";
  ASSERT_NE(menu.GetSubMenu(4), nullptr);
  EXPECT_TRUE(menu.SetDefaultItem(32771));

  // The answer is queued before the menu is tracked, since TrackPopupMenu takes it from the seam
  // instead of waiting for a user.
  Answers().AnswerMenu(32772);
  EXPECT_EQ(menu.TrackPopupMenu(TPM_RETURNCMD | TPM_RIGHTBUTTON, 10, 10, &owner), 32772u);
  EXPECT_TRUE(owner.ran.empty()) << "with TPM_RETURNCMD nothing is sent";
  ASSERT_EQ(Answers().Asked().size(), 1u);
  // Refers into the recorded questions, so it is read before the next TrackPopupMenu adds another
  // one.
  const std::vector<ui::MenuChoiceItem>& shown = Answers().Asked().back().menu;
  // Looks an item up by id among those shown, including items inside pop-ups. An id that is not
  // there gives a default-built item.
  auto find = [&](UINT id) {
    for (const ui::MenuChoiceItem& i : shown)
      if (i.id == id) return i;
    return ui::MenuChoiceItem{};
  };
  EXPECT_TRUE(find(32771).enabled);
  EXPECT_TRUE(find(32771).isDefault);
  EXPECT_EQ(find(32772).checked, 1);
  EXPECT_FALSE(find(32774).enabled) << "no handler: disabled";
  EXPECT_FALSE(find(32773).enabled) << "its update handler disables it";
  // The path names the pop-up that holds the item, without the "&" that marks its mnemonic.
  EXPECT_EQ(find(32773).path, "More");

  Answers().AnswerMenu(32771);
  // Without TPM_RETURNCMD the result only says that a choice was made: 1, not the command's id.
  EXPECT_EQ(menu.TrackPopupMenu(0, 10, 10, &owner), 1u);
  EXPECT_EQ(owner.ran, (std::vector<UINT>{32771})) << "without TPM_RETURNCMD the choice is sent";
  // An answer of 0 stands for a menu closed without a choice, and TPM_RETURNCMD passes that on as
  // 0.
  Answers().AnswerMenu(0);
  EXPECT_EQ(menu.TrackPopupMenu(TPM_RETURNCMD, 0, 0, &owner), 0u);

  CMenu missing;
  EXPECT_THROW(missing.LoadMenu(999), CResourceException);
  // A failed load both throws and leaves a record. The comparison also shows that the loads before
  // it missed nothing.
  EXPECT_EQ(ui::Misses(), (std::vector<ui::ResourceMiss>{{toolbox::kMenuType, 999}}));
}

TEST_F(MenuTest, AcceleratorsMatchKeyAndModifiersAndTellTheKeypadEnterApart) {
  MenuOwner owner;
  ASSERT_TRUE(owner.CreateEx(0, kCustomWindowClass, "", WS_POPUP, CRect(0, 0, 50, 50), nullptr, 0));
  owner.table = LoadAccelerators(513);
  ASSERT_NE(owner.table, nullptr);
  EXPECT_EQ(LoadAccelerators(513), owner.table) << "one table per id";
  ui::FakeInputState& keys = app_->Input();
  struct Case {
    UINT vk;
    bool ctrl, shift, keypad;
    UINT ran;  // 0: not an accelerator
  };
  const Case cases[] = {
      {'Z', true, false, false, 32771},
      {'Z', false, false, false, 0},
      {'Z', true, true, false, 0},
      {VK_LEFT, false, true, false, 32772},
      {VK_LEFT, false, false, false, 0},
      {VK_RETURN, false, false, true, 32773},
      {VK_RETURN, false, false, false, 32771},
  };
  for (const Case& c : cases) {
    // Both modifiers are set for each case, also to false, so none stays held from the case
    // before.
    owner.ran.clear();
    keys.SetDown(VK_CONTROL, c.ctrl);
    keys.SetDown(VK_SHIFT, c.shift);
    MSG msg;
    msg.hwnd = owner.GetSafeHwnd();
    msg.message = WM_KEYDOWN;
    msg.wParam = c.vk;
    // The low bits hold a repeat count of 1. Bit 24 is the extended-key flag, which Windows sets
    // for Enter on the keypad and which is the only difference between the two VK_RETURN cases.
    msg.lParam = LPARAM(1 | (c.keypad ? (1 << 24) : 0));
    // 32773 is disabled by its update handler, but an accelerator still
    // sends it: the handler runs (frames ask the route first when needed).
    EXPECT_EQ(owner.PreTranslateMessage(&msg), c.ran != 0) << c.vk;
    EXPECT_EQ(owner.ran, c.ran != 0 ? std::vector<UINT>{c.ran} : std::vector<UINT>{}) << c.vk;
  }
  // An unknown accelerator table gives null, while an unknown menu or bitmap throws.
  EXPECT_EQ(LoadAccelerators(4242), nullptr);

  // Another module's table of the same id is its own; the old handle stays.
  HACCEL old = owner.table;
  // Changing the data under the same id must lead to a new table on the next load. The old handle
  // still has its four keys, so a window holding it is not disturbed.
  res_.data[{toolbox::kAcceleratorType, 513}] = toolbox::EncodeAccelerators({{"F5", 40000}});
  HACCEL now = LoadAccelerators(513);
  ASSERT_NE(now, nullptr);
  EXPECT_NE(now, old);
  ASSERT_EQ(now->keys.size(), 1u);
  // VK codes of the function keys run in sequence, so F5 is VK_F1 + 4.
  EXPECT_EQ(now->keys[0].vk, VK_F1 + 4);
  EXPECT_EQ(old->keys.size(), 4u);
}

TEST_F(MenuTest, BitmapsCursorsAndIconsKeepTheirPictures) {
  CBitmap bmp;
  ASSERT_TRUE(bmp.LoadBitmap(20000));
  EXPECT_EQ(bmp.GetBitmapDimension(), CSize(6, 4));
  EXPECT_EQ(bmp.Image().pixel(0, 0), qRgb(255, 255, 0)) << "exact PNG colours";
  CBitmap none;
  EXPECT_THROW(none.LoadBitmap(20001), CResourceException);

  HCURSOR cursor = LoadCursor(21050);
  ASSERT_NE(cursor, nullptr);
  EXPECT_EQ(CursorHotSpot(cursor), CPoint(8, 7));
  EXPECT_EQ(LoadCursor(21050), cursor);
  EXPECT_EQ(LoadCursor(21051), nullptr);
  EXPECT_NE(LoadStandardCursor(IDC_SIZEWE), nullptr);

  HICON icon = LoadIcon(128);
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(ResourceIconId(icon), 128u);
  QImage img(40, 40, QImage::Format_RGB32);
  img.fill(Qt::white);
  CDC dc(&img);
  EXPECT_TRUE(DrawIcon(&dc, 4, 4, icon));
  // Drawn at (4, 4), a 32-pixel icon covers 4 to 35 in both directions. (10, 10) lies inside it,
  // and (37, 37) lies outside and must stay white.
  EXPECT_EQ(img.pixel(10, 10), qRgb(4, 5, 6)) << "the 32-pixel picture";
  EXPECT_EQ(img.pixel(37, 37), qRgb(255, 255, 255));

  const std::vector<ui::ResourceMiss> misses = ui::Misses();
  // The two failed loads above, in their order. LoadCursor returned null without throwing but is
  // recorded all the same.
  EXPECT_EQ(misses.size(), 2u);
  EXPECT_EQ(ui::DescribeMiss(misses.at(0)), "BITM 20001");
  EXPECT_EQ(ui::DescribeMiss(misses.at(1)), "CURS 21051");
}
