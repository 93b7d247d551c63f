/*
 * Encodes menus, strings, icons, accelerators and dialog templates in memory, then builds a frame,
 * two documents, a modeless dialog and a property sheet on top of them. StartDemo installs the
 * resources before it creates a window, since the frame, the dialog and the pages name theirs by
 * id. The ids below tie the two halves together, and ControlsDialog depends in the same way on the
 * control ids in its template. Demo owns the application, the dialog and the sheet but only points
 * at the frame, so its destructor takes the windows down in a set order.
 */
#include "ui/demo/UiDemo.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <map>

#include "toolbox/ResourceModule.h"
#include "toolbox/ResourceTable.h"
#include "ui/CButton.h"
#include "ui/CDC.h"
#include "ui/CDocument.h"
#include "ui/CFrameWnd.h"
#include "ui/CPropertySheet.h"
#include "ui/CWinApp.h"
#include "ui/CProgressCtrl.h"
#include "ui/Controls.h"
#include "ui/MemoryResources.h"
#include "ui/UiApplication.h"

namespace ui::demo {
namespace {

constexpr UINT kMainId = 128;
constexpr UINT kDocId = 129;
constexpr UINT kControlsDialog = 300;
// InstallDemoResources and StartDemo both index this array, so page i of the sheet shows template
// i.
constexpr UINT kPageIds[] = {301, 302, 303};
constexpr UINT kShowControls = 32900;

toolbox::MenuEntry Item(int32_t id, const char* text) {
  toolbox::MenuEntry e;
  e.id = id;
  e.text = text;
  return e;
}

toolbox::MenuEntry Popup(const char* text, std::vector<toolbox::MenuEntry> children) {
  toolbox::MenuEntry e;
  e.kind = toolbox::MenuEntry::kPopup;
  e.text = text;
  e.children = std::move(children);
  return e;
}

toolbox::DialogItem Control(int32_t id, const char* cls, const char* text, int x, int y, int cx,
                            int cy, uint32_t style = 0) {
  // Each item gets WS_CHILD and WS_VISIBLE here, so the table of controls lists only the extra
  // styles.
  return MakeDialogItem(id, cls, text, x, y, cx, cy, WS_CHILD | WS_VISIBLE | style);
}

toolbox::DialogTemplate Dialog(int32_t id, int cx, int cy, const char* caption,
                               std::vector<toolbox::DialogItem> items) {
  toolbox::DialogTemplate t;
  t.id = id;
  t.cx = cx;
  t.cy = cy;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
  t.caption = caption;
  t.items = std::move(items);
  return t;
}

// The toolbox is handed this raw pointer as its resource source, so the object is kept for the
// life of the process.
MemoryResources* g_resources = nullptr;

// The demo's icon: a film frame, as PNG bytes of one size.
std::vector<uint8_t> IconPng(int size) {
  QImage image(size, size, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  // At size 16 the outer rectangle starts at (1, 2) and is 14 by 12, and the inner one starts at
  // (4, 4) and is 8 by 8.
  p.fillRect(QRect(1, size / 8, size - 2, size - size / 4), QColor(40, 40, 120));
  p.fillRect(QRect(size / 4, size / 4, size / 2, size / 2), QColor(255, 204, 102));
  p.end();
  QByteArray bytes;
  // The buffer writes into bytes through a pointer, so bytes is declared first and outlives it.
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// A document whose view draws a small timeline: ruler, two tracks, clips,
// a marked range and the current-time line.
class TimelineDoc : public CDocument {};

class TimelineView : public CView {
 public:
  // The order of painting is the layering: the range covers ticks, the time line crosses the
  // tracks, and the marker comes last because it inverts whatever is already there. Apart from the
  // client size, the picture comes from constants and not from the document.
  void OnDraw(CDC* dc) override {
    CRect r;
    GetClientRect(&r);
    dc->FillSolidRect(r, GetSysColor(COLOR_3DFACE));
    dc->FillSolidRect(CRect(0, 0, r.right, 18), RGB(191, 191, 191));
    CPen tick(PS_SOLID, 1, RGB(0, 0, 0));
    // Keeps the pen that was selected before tick. The second pen, now, replaces tick later, and
    // old goes back at the end, before either local pen is destroyed.
    CPen* old = dc->SelectObject(&tick);
    for (int x = 0; x < r.right; x += 10) {
      // Ticks stand 10 pixels apart. At x = 0, 50, 100 they start at y 6 and are twice as long as
      // the others, which start at 12.
      dc->MoveTo(x, x % 50 == 0 ? 6 : 12);
      dc->LineTo(x, 18);
    }
    dc->FillSolidRect(CRect(60, 0, 140, 18), RGB(255, 204, 102));
    const COLORREF clips[] = {RGB(0, 96, 170), RGB(0, 128, 64), RGB(189, 0, 0)};
    for (int track = 0; track < 2; ++track) {
      // Track 0 spans y 26 to 54 and track 1 spans 60 to 88, which leaves a gap of 6 pixels.
      const int top = 26 + track * 34;
      CRect lane(0, top, r.right, top + 28);
      dc->DrawEdge(&lane, EDGE_SUNKEN, BF_RECT);
      for (int c = 0; c < 3; ++c) {
        // Clips are 80 wide and start 90 apart, with the second track shifted by 20. For track 1
        // and c = 2 the clip runs from x 210 to 290.
        CRect clip(10 + c * 90 + track * 20, top + 4, 90 + c * 90 + track * 20, top + 24);
        // The colours rotate by track: the first uses entries 0, 1, 2 and the second 1, 2, 0.
        CBrush b(clips[(c + track) % 3]);
        CBrush* ob = dc->SelectObject(&b);
        dc->Rectangle(clip);
        // The earlier brush goes back before b is destroyed at the end of this pass.
        dc->SelectObject(ob);
        dc->SetBkMode(TRANSPARENT);
        dc->SetTextColor(RGB(255, 255, 255));
        dc->DrawText("Clip " + std::to_string(c + 1), &clip,
                     DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
      }
    }
    CPen now(PS_SOLID, 1, RGB(189, 0, 0));
    dc->SelectObject(&now);
    dc->MoveTo(120, 0);
    dc->LineTo(120, r.bottom);
    // The playhead marker is inverted, as the timeline draws it.
    const CPoint marker[] = {{114, 0}, {127, 0}, {120, 8}};
    CRgn rgn;
    rgn.CreatePolygonRgn(marker, 3, WINDING);
    dc->InvertRgn(&rgn);
    dc->SelectObject(old);
  }
};

class DemoFrame : public CMDIFrameWnd {
 public:
  DemoFrame() {
    MapCommand(kShowControls, [] {});
  }
};

// Fills the controls that the kControlsDialog template creates. The casts below are unchecked, so
// each id must keep the window class the template gives it; changing one side alone leads to
// undefined behaviour.
class ControlsDialog : public CDialog {
 public:
  bool OnInitDialog() override {
    auto* combo = static_cast<CComboBox*>(GetDlgItem(1003));
    for (const char* s : {"Dissolve", "Wipe", "Iris"}) combo->AddString(s);
    combo->SetCurSel(0);
    auto* list = static_cast<CListBox*>(GetDlgItem(1004));
    for (const char* s : {"Bin 1", "Bin 2", "Titles"}) list->AddString(s);
    list->SetCurSel(1);
    auto* slider = static_cast<CSliderCtrl*>(GetDlgItem(1005));
    // The range is set first, so that 40 lies within it whatever range the control starts with.
    slider->SetRange(0, 100);
    slider->SetPos(40);
    auto* bar = static_cast<CScrollBar*>(GetDlgItem(1006));
    bar->SetScrollRange(0, 100);
    bar->SetScrollPos(25);
    static_cast<CProgressCtrl*>(GetDlgItem(1007))->SetPos(60);
    auto* tabs = static_cast<CTabCtrl*>(GetDlgItem(1008));
    tabs->InsertItem(0, "Video");
    tabs->InsertItem(1, "Audio");
    auto* report = static_cast<CListCtrl*>(GetDlgItem(1009));
    // The columns come before the rows, because SetItemText below writes to column 1.
    report->InsertColumn(0, "Name", 0, 70);
    report->InsertColumn(1, "Length", 0, 60);
    const char* names[] = {"Beach", "Harbour", "Market"};
    for (int i = 0; i < 3; ++i) {
      report->InsertItem(i, names[i]);
      // The text has room for one digit, so i + 4 must stay below 10. Row 0 shows 00:00:04:00.
      report->SetItemText(i, 1, "00:00:0" + std::to_string(i + 4) + ":00");
    }
    static_cast<CRichEditCtrl*>(GetDlgItem(1010))->SetHtml("<b>Title</b> <i>text</i>");
    static_cast<CButton*>(GetDlgItem(1012))->SetCheck(BST_CHECKED);
    static_cast<CButton*>(GetDlgItem(1013))->SetCheck(BST_CHECKED);
    return CDialog::OnInitDialog();
  }
};

}  // namespace

// A further call overwrites the same entries in the same object, so the pointer the toolbox holds
// stays good.
void InstallDemoResources() {
  if (g_resources == nullptr) g_resources = new MemoryResources();
  MemoryResources& r = *g_resources;
  r.strings[kMainId] = "Framework Demo";
  // The fields are separated by newlines and read by position, so the blank ones must stay in
  // place.
  r.strings[kDocId] = "\nSequence\n\nSequences (*.seq)\n.seq";
  r.strings[57345] = "Ready";
  r.data[{toolbox::kIconType, int32_t(kMainId)}] = toolbox::EncodeIcon({IconPng(16), IconPng(32)});
  // Built once and copied into both menus, so the frame and the documents offer the same File
  // commands.
  const auto file =
      Popup("&File", {Item(ID_FILE_NEW, "&New\tCtrl+N"), Item(ID_FILE_OPEN, "&Open...\tCtrl+O"),
                      Item(ID_APP_EXIT, "&Quit\tCtrl+Q")});
  r.data[{toolbox::kMenuType, int32_t(kMainId)}] = toolbox::EncodeMenu({file});
  r.data[{toolbox::kMenuType, int32_t(kDocId)}] =
      toolbox::EncodeMenu({file, Popup("&Edit", {Item(ID_EDIT_UNDO, "&Undo\tCtrl+Z")}),
                           Popup("&Window", {Item(ID_WINDOW_CASCADE, "&Cascade")})});
  // The keys carry the same command ids as the menu items, so both routes end in the same command.
  r.data[{toolbox::kAcceleratorType, int32_t(kMainId)}] = toolbox::EncodeAccelerators(
      {{"Ctrl+N", int32_t(ID_FILE_NEW)}, {"Ctrl+Q", int32_t(ID_APP_EXIT)}});
  // The four numbers after each text are x, y, width and height. Order counts too: WS_GROUP on
  // 1013 starts the radio group that 1014 continues. Group box 1011 covers x 165 to 253 and y 86
  // to 122, which encloses 1012 to 1014.
  r.dialogs[int32_t(kControlsDialog)] =
      Dialog(int32_t(kControlsDialog), 260, 180, "Every control",
             {
                 Control(1001, "static", "Name:", 7, 9, 30, 8),
                 Control(1002, "edit", "Sunset", 40, 7, 80, 12, WS_BORDER | WS_TABSTOP),
                 Control(1003, "combobox", "", 130, 7, 80, 60, CBS_DROPDOWNLIST | WS_TABSTOP),
                 Control(1004, "listbox", "", 7, 24, 60, 40, WS_BORDER | WS_TABSTOP),
                 Control(1005, "msctls_trackbar32", "", 72, 24, 90, 14, WS_TABSTOP),
                 Control(1006, "scrollbar", "", 72, 42, 90, 10),
                 Control(1007, "msctls_progress32", "", 72, 56, 90, 8),
                 Control(1008, "systabcontrol32", "", 170, 24, 83, 14),
                 Control(1009, "syslistview32", "", 7, 70, 150, 50, WS_BORDER),
                 Control(1010, "richedit", "", 165, 42, 88, 40, WS_BORDER),
                 Control(1011, "button", "Options", 165, 86, 88, 36, BS_GROUPBOX),
                 Control(1012, "button", "Ripple", 170, 96, 70, 10, BS_AUTOCHECKBOX),
                 Control(1013, "button", "Insert", 170, 108, 40, 10, BS_AUTORADIOBUTTON | WS_GROUP),
                 Control(1014, "button", "Overlay", 210, 108, 40, 10, BS_AUTORADIOBUTTON),
                 Control(IDOK, "button", "OK", 146, 160, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP),
                 Control(IDCANCEL, "button", "Cancel", 203, 160, 50, 14, WS_TABSTOP),
             });
  const char* pageNames[] = {"General", "Capture", "Playback"};
  // The pages can share control ids 1049 to 1051 because each page is a dialog of its own, and ids
  // are looked up within one dialog.
  for (int i = 0; i < 3; ++i) {
    r.dialogs[int32_t(kPageIds[i])] =
        Dialog(int32_t(kPageIds[i]), 180, 80, pageNames[i],
               {Control(1049, "static", "Preview quality:", 7, 9, 60, 8),
                Control(1050, "edit", "50", 70, 7, 40, 12, WS_BORDER),
                Control(1051, "button", "Show safe areas", 7, 26, 100, 10, BS_AUTOCHECKBOX)});
  }
  toolbox::SetResourceSource(g_resources);
}

// The sheet and the dialog were created with the frame as parent, so they go first, then the
// documents, then the frame. The null checks matter because StartDemo can drop a Demo that holds
// only the application. The members themselves are freed after this body.
Demo::~Demo() {
  if (sheet && sheet->IsWindow()) sheet->DestroyWindow();
  if (controls && controls->IsWindow()) controls->DestroyWindow();
  if (app) app->DocManager().CloseAllDocuments(true);
  if (frame != nullptr) frame->DestroyWindow();
}

std::unique_ptr<Demo> StartDemo() {
  InstallDemoResources();
  auto demo = std::make_unique<Demo>();
  demo->app = std::make_unique<CWinApp>("Framework Demo");
  auto* frame = new DemoFrame();
  if (!frame->LoadFrame(kMainId)) {
    // No window exists to make the frame delete itself, and demo->frame is not set yet, so the
    // Demo destructor won't touch it.
    delete frame;
    return nullptr;
  }
  demo->frame = frame;
  demo->app->m_pMainWnd = frame;
  // Registered before the first OnFileNew, which needs a template to make a document from.
  demo->app->AddDocTemplate(new CMultiDocTemplate(kDocId, &MakeNew<TimelineDoc>,
                                                  &MakeNew<CMDIChildWnd>, &MakeNew<TimelineView>));
  frame->MoveWindow(0, 0, 720, 480);
  frame->ShowWindow(SW_SHOW);
  demo->app->OnFileNew();
  demo->app->OnFileNew();
  // Only the active document is marked, so the two open documents differ in their modified state.
  if (CDocument* doc = frame->GetActiveDocument()) doc->SetModifiedFlag();

  demo->controls = std::make_unique<ControlsDialog>();
  demo->controls->Create(kControlsDialog, frame);
  demo->controls->ShowWindow(SW_SHOW);

  auto* sheet = new CPropertySheet("Preferences", frame);
  // The sheet is given pointers to these pages, so they must outlive this function. Being static,
  // the same three objects serve every call in the process.
  static CPropertyPage pages[] = {CPropertyPage(kPageIds[0]), CPropertyPage(kPageIds[1]),
                                  CPropertyPage(kPageIds[2])};
  for (CPropertyPage& p : pages) sheet->AddPage(&p);
  sheet->Create(frame);
  demo->sheet.reset(sheet);
  // Lets the events queued while building be handled before the caller gets the demo.
  PumpEvents();
  return demo;
}

}  // namespace ui::demo
