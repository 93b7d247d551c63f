// Documents, templates, MDI frames and views, and the route a command takes
// through them.
#include <QBuffer>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionTitleBar>
#include <QTreeWidget>
#include <set>

#include "UiTestSupport.h"
#include "toolbox/ResourceTable.h"
#include "ui/CDC.h"
#include "ui/CDocument.h"
#include "ui/CFrameWnd.h"
#include "ui/CWinApp.h"
#include "ui/Controls.h"
#include "ui/CSplitterWnd.h"
#include "ui/UiApplication.h"
#include "ui/WndPeer.h"

namespace {

// Drives a small document application through its main frame: commands, files, views, scrolling,
// activation, profile settings and shutdown. The fixture fills the resources, loads an MDI main
// frame and registers one document template, from which the application makes a document, a child
// frame and a view together. Doc, View, Child and App write to this shared log, so a test can
// compare who acted and in what order; SetUp empties it, and tests that loop over cases empty it
// again. Some tests build child frames by hand to use views of their own.
std::vector<std::string> g_log;

// Logs what happens to it. The command id it maps is mapped by none of the other classes here, so
// a "doc" entry proves that the command got this far.
class Doc : public CDocument {
 public:
  Doc() {
    MapCommand(32800, [] { g_log.push_back("doc"); });
  }
  bool OnOpenDocument(const std::string& path) override {
    g_log.push_back("open " + path);
    // A path containing "broken" stands for a file that cannot be read; the attempt is logged
    // either way.
    return path.find("broken") == std::string::npos;
  }
  bool OnSaveDocument(const std::string& path) override {
    g_log.push_back("save " + path);
    return CDocument::OnSaveDocument(path);
  }
  // Makes deletion visible, so a test can tell a closed document from one that was merely
  // forgotten.
  ~Doc() override { g_log.push_back("doc deleted"); }
};

class View : public CView {
 public:
  View() {
    MapCommand(32801, [] { g_log.push_back("view"); });
  }
  // Fills the client with a known colour, so one pixel of the back store proves that OnDraw ran.
  void OnDraw(CDC* dc) override {
    CRect r;
    GetClientRect(&r);
    dc->FillSolidRect(r, RGB(10, 20, 30));
  }
};

class Child : public CMDIChildWnd {
 public:
  Child() {
    MapCommand(32802, [] { g_log.push_back("child"); });
  }
};

class App : public CWinApp {
 public:
  App() : CWinApp("Demo") {
    MapCommand(32803, [] { g_log.push_back("app"); });
  }
};

class DocumentTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    g_log.clear();
    res_.strings[128] = "Demo";
    // Fields parted by newlines. The tests rely on "Clip" as the title of a new document and on
    // ".clp" as the extension added to a name saved without one.
    res_.strings[129] = "\nClip\nClip\nClip Files (*.clp)\n.clp";
    toolbox::MenuEntry file;
    file.kind = toolbox::MenuEntry::kPopup;
    file.text = "&File";
    toolbox::MenuEntry item;
    item.id = ID_FILE_NEW;
    item.text = "&New\tCtrl+N";
    file.children = {item};
    res_.data[{toolbox::kMenuType, 128}] = toolbox::EncodeMenu({file});
    // The child frame's menu has two popups and the main frame's one, so the two bars differ.
    res_.data[{toolbox::kMenuType, 129}] = toolbox::EncodeMenu({file, file});
    res_.data[{toolbox::kAcceleratorType, 128}] =
        toolbox::EncodeAccelerators({{"Ctrl+N", int32_t(ID_FILE_NEW)}});
    // app_ is a member and so is built before SetUp runs; a different object here would receive
    // the commands meant for this one.
    ASSERT_EQ(AfxGetApp(), &app_) << "another application object is alive";
    main_ = new CMDIFrameWnd();
    // Needs the strings, menus and accelerators stored above, so it comes after them.
    ASSERT_TRUE(main_->LoadFrame(128));
    app_.m_pMainWnd = main_;
    app_.AddDocTemplate(new CMultiDocTemplate(129, &MakeNew<Doc>, &MakeNew<Child>, &MakeNew<View>));
  }
  void TearDown() override {
    app_.DocManager().CloseAllDocuments(true);
    // Asks the application rather than main_, because a test may have ended the frame already, and
    // m_pMainWnd is null then.
    if (app_.m_pMainWnd != nullptr) app_.m_pMainWnd->DestroyWindow();
    // Lets pending deletions happen while the fixture's objects still exist.
    ui::PumpEvents();
    UiTest::TearDown();
  }
  // Null for no document as well as for several, so a non-null answer proves that there is exactly
  // one.
  CDocument* OnlyDocument() {
    const auto& docs = app_.DocManager().Templates().front()->GetDocuments();
    return docs.size() == 1 ? docs.front() : nullptr;
  }

  App app_;
  CMDIFrameWnd* main_ = nullptr;
};

}  // namespace

TEST_F(DocumentTest, ANewDocumentGetsAChildFrameAViewAndATitleWithTheModifiedMark) {
  EXPECT_EQ(main_->MainWindow()->windowTitle().toStdString(), "Demo");
  ASSERT_TRUE(main_->OnCmdMsg(ID_FILE_NEW, CN_COMMAND, nullptr, nullptr));
  CDocument* doc = OnlyDocument();
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->GetTitle(), "Clip");
  CMDIChildWnd* child = main_->MDIGetActive();
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(main_->GetActiveDocument(), doc);
  QMdiSubWindow* sub = main_->Workspace()->subWindowList().front();
  // "[*]" is Qt's placeholder for the modified mark; it stays in the title text, and
  // isWindowModified decides whether the mark is shown.
  EXPECT_EQ(sub->windowTitle().toStdString(), "Clip[*]");
  EXPECT_FALSE(sub->isWindowModified());
  doc->SetModifiedFlag();
  EXPECT_TRUE(sub->isWindowModified());
  EXPECT_TRUE(main_->MainWindow()->isWindowModified());
  // With the child active, its title goes in front of the application's.
  EXPECT_EQ(main_->MainWindow()->windowTitle().toStdString(), "Clip[*] - Demo");

  // The view draws through OnDraw into its back store.
  CView* view = child->GetActiveView();
  ASSERT_NE(view, nullptr);
  // Paints now; without it the store might be read before the first drawing.
  view->UpdateWindow();
  EXPECT_EQ(ui::detail::WndPeer::Of(view)->Store().pixel(3, 3), qRgb(10, 20, 30));

  // Pointing at a menu item shows its prompt on the status line.
  res_.strings[ID_FILE_NEW] = "Create a new clip\nNew";
  QMenu* fileMenu = main_->MainWindow()->menuBar()->actions().at(0)->menu();
  ASSERT_NE(fileMenu, nullptr);
  fileMenu->actions().at(0)->hover();
  // The prompt is the part of the string before the newline.
  EXPECT_EQ(main_->GetMessageText(), "Create a new clip");

  // A second one is numbered.
  app_.OnFileNew();
  ASSERT_EQ(app_.DocManager().Templates().front()->GetDocuments().size(), 2u);
  // The first title stays plain and numbering starts at 2.
  EXPECT_EQ(main_->GetActiveDocument()->GetTitle(), "Clip2");
}

// The bar's menus are made again for each window that becomes the active
// one; the ones they replace go, however often that happens.
TEST_F(DocumentTest, TheMenusOfTheBarDoNotPileUpAsWindowsTakeTurns) {
  app_.OnFileNew();
  // One change before counting, so the starting number already comes from a rebuilt bar.
  main_->OnActiveChildChanged();
  // Replaced menus may be deleted later through the event loop, so the count is taken after it has
  // run.
  ui::PumpEvents();
  QMenuBar* bar = main_->MainWindow()->menuBar();
  const auto menus = [&] { return bar->findChildren<QMenu*>().size(); };
  const auto first = menus();
  ASSERT_GT(first, 0);
  for (int i = 0; i < 5; ++i) {
    main_->OnActiveChildChanged();
    ui::PumpEvents();
  }
  EXPECT_EQ(menus(), first);
  // One direct child menu for each entry on the bar leaves no room for leftovers.
  EXPECT_EQ(bar->actions().size(), bar->findChildren<QMenu*>(Qt::FindDirectChildrenOnly).size());
}

TEST_F(DocumentTest, CommandsGoViewDocumentChildFrameApplicationInThatOrder) {
  app_.OnFileNew();
  // Sent to the main frame, not to the objects themselves, so each id has to be routed to the
  // single class that maps it.
  for (UINT id : {32801u, 32800u, 32802u, 32803u}) {
    EXPECT_TRUE(main_->SendMessage(WM_COMMAND, MAKEWPARAM(WORD(id), 0), 0)) << id;
  }
  EXPECT_EQ(g_log, (std::vector<std::string>{"view", "doc", "child", "app"}));
  // Mapped by none of the classes here, so the probe finds no handler and reports the command
  // disabled.
  const ui::CmdUIState s = ui::CmdUIProbe(main_, 32799);
  EXPECT_FALSE(s.enabled) << "nobody handles it";
  EXPECT_TRUE(ui::CmdUIProbe(main_, ID_FILE_NEW).enabled);
  EXPECT_TRUE(ui::CmdUIProbe(main_, ID_FILE_SAVE).enabled) << "a frame saves its document";
}

TEST_F(DocumentTest, ClosingAModifiedDocumentAsksAndCancelKeepsIt) {
  app_.OnFileNew();
  CDocument* doc = OnlyDocument();
  doc->SetModifiedFlag();
  CMDIChildWnd* child = main_->MDIGetActive();

  // Answers are queued ahead, since the message box would otherwise wait for a person.
  Answers().AnswerMessageBox(IDCANCEL);
  child->SendMessage(WM_CLOSE);
  EXPECT_EQ(OnlyDocument(), doc) << "cancel keeps the document";

  Answers().AnswerMessageBox(IDYES);
  // Yes leads on to a file dialog because the document has no path yet. The name is given without
  // an extension on purpose: "/tmp/clips/one" has to be saved as "/tmp/clips/one.clp".
  Answers().AnswerFile({"/tmp/clips/one"});
  child->SendMessage(WM_CLOSE);
  ui::PumpEvents();
  EXPECT_EQ(OnlyDocument(), nullptr);
  // The order counts: the document is saved before it is deleted, and the cancelled attempt left
  // no entry.
  EXPECT_EQ(g_log, (std::vector<std::string>{"save /tmp/clips/one.clp", "doc deleted"}))
      << "saved under the name chosen, with the template's extension";
  EXPECT_EQ(main_->MDIGetActive(), nullptr);
  EXPECT_EQ(app_.RecentFiles(), std::vector<std::string>{"/tmp/clips/one.clp"});
}

TEST_F(DocumentTest, OpeningAsksForAFileAndTheSamePathIsNotOpenedTwice) {
  Answers().AnswerFile({"/tmp/a.clp"});
  app_.OnFileOpen();
  CDocument* doc = OnlyDocument();
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->GetTitle(), "a.clp");
  // Returns the document already open; the log below holds a single "open", so the file was not
  // read again.
  EXPECT_EQ(app_.OpenDocumentFile("/tmp/a.clp"), doc);
  EXPECT_EQ(g_log, std::vector<std::string>{"open /tmp/a.clp"});
  // A document that cannot be read leaves nothing behind.
  EXPECT_EQ(app_.OpenDocumentFile("/tmp/broken.clp"), nullptr);
  EXPECT_EQ(app_.DocManager().Templates().front()->GetDocuments().size(), 1u);
  EXPECT_EQ(main_->Workspace()->subWindowList().size(), 1);
  // Recent files route as commands.
  app_.AddToRecentFileList("/tmp/b.clp");
  // The file added last takes the first place, and its menu text gets the number as mnemonic.
  EXPECT_EQ(ui::CmdUIProbe(main_, ID_FILE_MRU_FILE1).text, "&1 /tmp/b.clp");
  // The fourth place has no file, so its command is disabled.
  EXPECT_FALSE(ui::CmdUIProbe(main_, ID_FILE_MRU_FILE1 + 3).enabled);
}

namespace {

// Keeps the notification codes that its list control sends, in order of arrival.
class ClipList : public CListView {
 public:
  std::vector<int> notices;
  // lParam points to the notice's header. Returning true reports the notice as handled.
  bool OnNotify(WPARAM, LPARAM lParam, LRESULT*) override {
    notices.push_back(reinterpret_cast<const NMHDR*>(lParam)->code);
    return true;
  }
};

}  // namespace

TEST_F(DocumentTest, ListViewsStatusIndicatorsAndPlacement) {
  // The view and the child frame are made with new and not deleted here; DestroyWindow at the end
  // finishes them.
  auto* view = new ClipList();
  auto* child = new CMDIChildWnd();
  ASSERT_TRUE(child->LoadFrame(129, WS_OVERLAPPEDWINDOW, main_));
  // A null context gives a view without a document.
  ASSERT_EQ(child->CreateView(view, nullptr), view);
  child->InitialUpdateFrame(nullptr, true);
  CListCtrl& list = view->GetListCtrl();
  ASSERT_TRUE(list.IsWindow());
  list.InsertColumn(0, "Name");
  list.InsertItem(0, "Beach");
  EXPECT_EQ(list.GetItemText(0, 0), "Beach");
  qobject_cast<QTreeWidget*>(list.GetSafeHwnd())
      ->topLevelItem(0)
      ->setSelected(true);  // as a click would
  // A single entry: inserting the column and the row sent no notice.
  EXPECT_EQ(view->notices, std::vector<int>{LVN_ITEMCHANGED}) << "the list tells its view";

  res_.strings[59137] = "CAP";
  CStatusBar status;
  ASSERT_TRUE(status.Create(main_));
  // Id 0 makes the pane for messages, which has no string; the other pane takes its text from the
  // string of its id.
  const UINT indicators[] = {0, 59137};
  ASSERT_TRUE(status.SetIndicators(indicators, 2));
  EXPECT_EQ(status.GetPaneText(1), "CAP");
  app_.MapUpdate(59137, [](CCmdUI* ui) { ui->SetText("Capture on"); });
  // The bar asks along the main frame's command route, which ends at the application, where the
  // update handler was mapped.
  status.OnUpdateCmdUI(main_);
  EXPECT_EQ(status.GetPaneText(1), "Capture on");
  status.SetPaneText(0, "Working");
  // Pane 0 and the frame's message line are the same text.
  EXPECT_EQ(main_->GetMessageText(), "Working");

  WINDOWPLACEMENT wp;
  wp.rcNormalPosition = CRect(10, 20, 410, 320);
  ASSERT_TRUE(SetWindowPlacement(main_, &wp));
  WINDOWPLACEMENT back;
  ASSERT_TRUE(GetWindowPlacement(main_, &back));
  EXPECT_EQ(back.showCmd, UINT(SW_SHOWNORMAL));
  // 410 - 10 = 400; the position set is read back as set.
  EXPECT_EQ(back.rcNormalPosition.Width(), 400);
  EXPECT_FALSE(GetWorkArea().IsRectEmpty());
  child->DestroyWindow();
}

namespace {

// Paints a small red square at a fixed place in the document and keeps the origin it was given, so
// scrolling can be checked both as a number and as a pixel.
class Sheet : public CScrollView {
 public:
  CPoint drawnAt;
  void OnDraw(CDC* dc) override {
    drawnAt = dc->GetViewportOrg();
    dc->FillSolidRect(CRect(100, 100, 110, 110), RGB(255, 0, 0));
  }
};

}  // namespace

TEST_F(DocumentTest, ScrollViewsMoveTheirDrawingAndStayInRange) {
  auto* view = new Sheet();
  auto* child = new CMDIChildWnd();
  ASSERT_TRUE(child->LoadFrame(129, WS_OVERLAPPEDWINDOW, main_));
  ASSERT_EQ(child->CreateView(view, nullptr), view);
  // Room for both bars around a 200 by 100 client area.
  const int thick = view->GetSafeHwnd()->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  view->GetSafeHwnd()->resize(200 + thick, 100 + thick);
  view->SetScrollSizes(MM_TEXT, CSize(1000, 400), CSize(150, 80), CSize(10, 8));
  struct Step {
    bool vertical;
    UINT code;
    int thumb;
    CPoint at;
  };
  // The position carries over from step to step. Down: a line gives 8, a page 8 + 80 = 88, the
  // bottom 400 - 100 = 300, where one more line changes nothing. Across: the thumb goes to 95, a
  // page back would be 95 - 150 and stops at 0, and the far end is 1000 - 200 = 800.
  const Step steps[] = {
      {true, SB_LINEDOWN, 0, {0, 8}},        {true, SB_PAGEDOWN, 0, {0, 88}},
      {true, SB_BOTTOM, 0, {0, 300}},        {true, SB_LINEDOWN, 0, {0, 300}},
      {false, SB_THUMBTRACK, 95, {95, 300}}, {false, SB_PAGEUP, 0, {0, 300}},
      {false, SB_BOTTOM, 0, {800, 300}},     {true, SB_TOP, 0, {800, 0}},
  };
  for (const Step& s : steps) {
    view->OnScroll(s.vertical, s.code, s.thumb);
    EXPECT_EQ(view->GetScrollPosition(), s.at) << s.code;
  }
  view->ScrollToPosition(CPoint(95, 95));
  view->UpdateWindow();
  // Scrolling by 95 shifts the origin by -95, so the square drawn from 100 starts at pixel 5 of
  // the client.
  EXPECT_EQ(view->drawnAt, CPoint(-95, -95));
  EXPECT_EQ(ui::detail::WndPeer::Of(view)->Store().pixel(5, 5), qRgb(255, 0, 0))
      << "drawn where the position puts it";
  EXPECT_TRUE(view->OnMouseWheel(0, -WHEEL_DELTA, CPoint()));
  EXPECT_GT(view->GetScrollPosition().y, 95) << "a notch towards the user scrolls down";
  child->DestroyWindow();
}

namespace {

// A child frame of fixed size that records what it is told.
class FixedChild : public CMDIChildWnd {
 public:
  // Both limits are taken from here at each request, so a test can change the size the frame
  // insists on while it is open.
  CSize fixed{300, 200};
  bool keepDefault = true;
  std::vector<std::string> told;
  // Equal minimum and maximum leave one permitted size.
  void OnGetMinMaxInfo(MINMAXINFO* info) override {
    info->ptMinTrackSize = CPoint(fixed.cx, fixed.cy);
    info->ptMaxTrackSize = CPoint(fixed.cx, fixed.cy);
  }
  void OnMDIActivate(bool activate, CWnd* activated, CWnd* deactivated) override {
    // Records the direction and who is being activated: this frame, another one or none.
    told.push_back(std::string(activate ? "on" : "off") + (activated == this ? " self"
                                                           : activated       ? " other"
                                                                             : " none"));
    CMDIChildWnd::OnMDIActivate(activate, activated, deactivated);
  }
  void OnNcLButtonDown(UINT hit, CPoint point) override {
    told.push_back("nc " + std::to_string(hit));
    // Without the base call the press is swallowed, and the close button then has no effect.
    if (keepDefault) CMDIChildWnd::OnNcLButtonDown(hit, point);
  }
  // Records the request and does not close, so the same frame can serve the next case.
  void OnClose() override { told.push_back("close"); }
};

class ActiveView : public CView {
 public:
  std::vector<bool> activations;
  // Keeps just the direction; the list then reads as the view's history of gaining and losing
  // activation.
  void OnActivateView(bool activate, CView*, CView*) override { activations.push_back(activate); }
};

// The child frame's widget sits inside the QMdiSubWindow that draws caption and border. Null if
// its parent is of another kind.
QMdiSubWindow* SubWindowOf(CMDIChildWnd* child) {
  return qobject_cast<QMdiSubWindow*>(child->GetSafeHwnd()->parentWidget());
}

}  // namespace

TEST_F(DocumentTest, ChildFramesAreToldOfActivationAndKeepTheSizeTheyAskFor) {
  main_->ShowWindow(SW_SHOW);
  auto* first = new FixedChild();
  auto* firstView = new ActiveView();
  ASSERT_TRUE(first->LoadFrame(129, WS_OVERLAPPEDWINDOW, main_));
  first->CreateView(firstView, nullptr);
  first->InitialUpdateFrame(nullptr, true);
  first->MDIActivate();
  auto* second = new FixedChild();
  ASSERT_TRUE(second->LoadFrame(129, WS_OVERLAPPEDWINDOW, main_));
  second->MDIActivate();
  first->MDIActivate();
  // Showing the frame and then calling MDIActivate on it gives one "on self", so a frame that is
  // already active is not told again.
  EXPECT_EQ(first->told, (std::vector<std::string>{"on self", "off other", "on self"}));
  EXPECT_EQ(second->told, (std::vector<std::string>{"on self", "off other"}));
  // The first activation came when the frame was shown, before it had a view.
  EXPECT_EQ(firstView->activations, (std::vector<bool>{false, true}))
      << "the child tells its active view";

  // The frame's limits hold whoever sizes it.
  first->SetWindowPos(nullptr, 0, 0, 500, 500, SWP_NOZORDER | SWP_NOMOVE);
  CRect outer;
  first->GetWindowRect(&outer);
  // 500 by 500 was asked for and the frame's own limit of 300 by 200 wins.
  EXPECT_EQ(outer.Size(), CSize(300, 200));
  first->fixed = CSize(320, 240);
  first->MoveWindow(5, 6, 100, 100);
  first->GetWindowRect(&outer);
  // Here the request is smaller than the limit, and the size is raised to it.
  EXPECT_EQ(outer.Size(), CSize(320, 240)) << "the limits are asked again";
  EXPECT_EQ(SubWindowOf(first)->pos(), QPoint(5, 6)) << "in the workspace's coordinates";

  // The outer size of a client size is the frame the workspace draws.
  CRect client(0, 0, 200, 120);
  CRect wanted = client;
  ASSERT_TRUE(AdjustWindowRectEx(&wanted, WS_OVERLAPPEDWINDOW, false, 0));
  // The limits have to follow the wanted size, or they would override the call below.
  first->fixed = wanted.Size();
  first->SetWindowPos(nullptr, 0, 0, wanted.Width(), wanted.Height(), SWP_NOZORDER | SWP_NOMOVE);
  // Taking the drawn frame off the outer size leaves exactly the client size that went in.
  EXPECT_EQ(first->GetSafeHwnd()->size(), QSize(200, 120));
  CRect none = client;
  AdjustWindowRectEx(&none, WS_CHILD, false, 0);
  EXPECT_EQ(none, client) << "no caption and no border: no frame";
  second->DestroyWindow();
  first->DestroyWindow();
}

TEST_F(DocumentTest, PressesOnAChildFramesTitleBarAreToldByHitCode) {
  main_->ShowWindow(SW_SHOW);
  auto* child = new FixedChild();
  ASSERT_TRUE(child->LoadFrame(129, WS_OVERLAPPEDWINDOW, main_));
  child->MDIActivate();
  QMdiSubWindow* sub = SubWindowOf(child);
  // Points on the title bar as the style lays it out, in the inner
  // window's coordinates (the script addresses client points).
  QStyleOptionTitleBar opt;
  opt.initFrom(sub);
  opt.titleBarFlags = sub->windowFlags();
  opt.subControls = QStyle::SC_All;
  // The inner widget's offset from the left edge is the border's width, used here on the other
  // sides of the title bar too.
  const int inset = child->GetSafeHwnd()->geometry().left();
  opt.rect = QRect(inset, inset, sub->width() - 2 * inset,
                   sub->style()->pixelMetric(QStyle::PM_TitleBarHeight, &opt, sub));
  // Finds the middle of one part of the title bar and converts it to the child's client
  // coordinates. The title bar lies above the client, so y comes out negative.
  auto at = [&](QStyle::SubControl sc) {
    const QPoint p = sub->style()->subControlRect(QStyle::CC_TitleBar, &opt, sc, sub).center();
    const QPoint c = child->GetSafeHwnd()->mapFrom(sub, p);
    return CPoint(c.x(), c.y());
  };
  struct Case {
    QStyle::SubControl where;
    bool keepDefault;
    std::vector<std::string> told;
  };
  // A press on the close button is told as 20 and one on the caption text as 2. "close" follows
  // just where the default handling is kept.
  const Case cases[] = {
      {QStyle::SC_TitleBarCloseButton, false, {"nc 20"}},
      {QStyle::SC_TitleBarCloseButton, true, {"nc 20", "close"}},
      {QStyle::SC_TitleBarLabel, true, {"nc 2"}},
  };
  for (const Case& c : cases) {
    // One frame serves all cases, so its record starts empty each time.
    child->told.clear();
    child->keepDefault = c.keepDefault;
    ui::InputScript script;
    script.Click(child, at(c.where)).Run();
    EXPECT_EQ(child->told, c.told) << c.where << (c.keepDefault ? " default" : " swallowed");
  }
  child->DestroyWindow();
}

namespace {

// Records the scroll codes and client sizes and passes both on to the base class, which does the
// scrolling itself.
class BarSheet : public CScrollView {
 public:
  std::vector<UINT> vcodes;
  std::vector<CSize> sizes;
  void OnVScroll(UINT code, UINT pos, CWnd* bar) override {
    vcodes.push_back(code);
    CScrollView::OnVScroll(code, pos, bar);
  }
  void OnSize(UINT type, int cx, int cy) override {
    sizes.push_back(CSize(cx, cy));
    CScrollView::OnSize(type, cx, cy);
  }
};

}  // namespace

TEST_F(DocumentTest, ScrollViewsShowTheirBarsOnlyWhenLargerAndTheBarsScrollThem) {
  main_->ShowWindow(SW_SHOW);
  auto* view = new BarSheet();
  auto* child = new CMDIChildWnd();
  ASSERT_TRUE(child->LoadFrame(129, WS_OVERLAPPEDWINDOW, main_));
  ASSERT_EQ(child->CreateView(view, nullptr), view);
  child->InitialUpdateFrame(nullptr, true);
  // The room for client and bars together; it stays the same for all cases.
  view->GetSafeHwnd()->resize(200, 100);
  const int thick = view->GetSafeHwnd()->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  struct Case {
    CSize total;
    bool h, v;
  };
  // A bar appears where the document exceeds the room, and its thickness can then force the other
  // one: 90 fits a height of 100, but not what a horizontal bar leaves of it. 190 by 95 fits
  // without either bar, so neither is shown.
  const Case cases[] = {
      {{150, 80}, false, false}, {{150, 400}, false, true}, {{1000, 80}, true, false},
      {{1000, 90}, true, true},  // the horizontal bar leaves too little height
      {{190, 95}, false, false}, {{195, 400}, true, true},  // the vertical bar leaves too little
                                                            // width
      {{1000, 400}, true, true},
  };
  // The cases run on one view, so a bar that an earlier case needed has to go away again.
  for (const Case& c : cases) {
    view->SetScrollSizes(MM_TEXT, c.total);
    auto shown = [&](int which) {
      // A bar that was not created and one that is hidden both count as not shown.
      return view->ScrollBar(which) != nullptr && !view->ScrollBar(which)->isHidden();
    };
    EXPECT_EQ(shown(SB_HORZ), c.h) << c.total.cx << "x" << c.total.cy;
    EXPECT_EQ(shown(SB_VERT), c.v) << c.total.cx << "x" << c.total.cy;
    CRect client;
    view->GetClientRect(&client);
    EXPECT_EQ(client.Size(), CSize(200 - (c.v ? thick : 0), 100 - (c.h ? thick : 0)))
        << "the bars are outside the client";
  }
  // The last case shows both bars, so the last size reported lacks their thickness in both
  // directions.
  EXPECT_EQ(view->sizes.back(), CSize(200 - thick, 100 - thick))
      << "the view hears its client size change";

  // A press on the bar below its thumb pages down, through the view.
  view->SetScrollSizes(MM_TEXT, CSize(1000, 400), CSize(60, 60), CSize(10, 10));
  QScrollBar* v = view->ScrollBar(SB_VERT);
  ui::InputScript script;
  // The middle of the bar across, and 3 pixels above a square arrow button at its lower end: past
  // the thumb, which is at the top.
  script.Click(view, CPoint(v->x() + thick / 2, v->y() + v->height() - thick - 3)).Run();
  EXPECT_EQ(view->vcodes, std::vector<UINT>{SB_PAGEDOWN});
  // One page is 60, as set above, so a single click moves from 0 to 60.
  EXPECT_EQ(view->GetScrollPosition().y, 60);
  EXPECT_EQ(v->value(), 60) << "the thumb shows the view's position";
  // 500 lies beyond the document's height of 400, so the position stops at the end of the range.
  view->ScrollToPosition(CPoint(0, 500));
  EXPECT_EQ(v->value(), v->maximum()) << "moved by the program, the thumb follows";
  child->DestroyWindow();
}

TEST_F(DocumentTest, TheProfileKeepsSettingsAndTheRecentFiles) {
  app_.SetRegistryKey("Test Maker");
  EXPECT_EQ(app_.GetProfileInt("Prefs", "Missing", 7), 7);
  EXPECT_EQ(app_.GetProfileString("Prefs", "Missing", "none"), "none");
  ASSERT_TRUE(app_.WriteProfileInt("Prefs", "Tool Tips", 1));
  ASSERT_TRUE(app_.WriteProfileString("Prefs", "Folder", "/media/clips"));
  // The same entry name in another section is a separate setting and must not replace the 1 in
  // "Prefs".
  ASSERT_TRUE(app_.WriteProfileString("Other", "Tool Tips", "12"));
  EXPECT_EQ(app_.GetProfileInt("Prefs", "tool tips", 0), 1) << "entries match without case";
  EXPECT_EQ(app_.GetProfileString("Prefs", "Folder"), "/media/clips");
  // Text made of digits can be read as a number, but the reverse is refused: reading an integer as
  // text gives the default.
  EXPECT_EQ(app_.GetProfileInt("Other", "Tool Tips", 0), 12) << "a number kept as text";
  EXPECT_EQ(app_.GetProfileString("Prefs", "Tool Tips", "text?"), "text?")
      << "an integer is not a text";

  // Recent files come from the profile and go back to it as they change.
  app_.WriteProfileString("Recent File List", "File1", "/p/one.clp");
  app_.WriteProfileString("Recent File List", "File2", "/p/two.clp");
  app_.LoadStdProfileSettings(3);
  EXPECT_EQ(app_.RecentFiles(), (std::vector<std::string>{"/p/one.clp", "/p/two.clp"}));
  // The newest goes first and three are kept. From one, two: adding three gives three, one, two;
  // adding four gives four, three, one and drops two; adding two again gives two, four, three and
  // drops one.
  for (const char* p : {"/p/three.clp", "/p/four.clp", "/p/two.clp"}) app_.AddToRecentFileList(p);
  const std::vector<std::string> want{"/p/two.clp", "/p/four.clp", "/p/three.clp"};
  EXPECT_EQ(app_.RecentFiles(), want);
  app_.LoadStdProfileSettings(3);  // as the next run reads them
  // Reading the list back gives the same files, so the changes had reached the profile without a
  // separate save.
  EXPECT_EQ(app_.RecentFiles(), want);
}

TEST_F(DocumentTest, TheCommandLineOpensANewOrANamedDocument) {
  struct Case {
    std::vector<std::string> args;
    CCommandLineInfo::ShellCommand command;
    std::string file;
    std::vector<std::string> log;
  };
  // No argument means a new document. "-nologo" is a switch and is not taken for the file, and of
  // two files the first is opened.
  const Case cases[] = {
      {{}, CCommandLineInfo::FileNew, "", {}},
      {{"-nologo", "/p/show.clp"}, CCommandLineInfo::FileOpen, "/p/show.clp", {"open /p/show.clp"}},
      {{"/p/a.clp", "/p/b.clp"}, CCommandLineInfo::FileOpen, "/p/a.clp", {"open /p/a.clp"}},
  };
  for (const Case& c : cases) {
    // Closing the documents of the previous case logged their deletion.
    g_log.clear();
    CCommandLineInfo info;
    app_.ParseCommandLine(info, c.args);
    EXPECT_EQ(info.m_nShellCommand, c.command);
    EXPECT_EQ(info.m_strFileName, c.file);
    EXPECT_TRUE(app_.ProcessShellCommand(info));
    EXPECT_EQ(g_log, c.log);
    EXPECT_NE(OnlyDocument(), nullptr) << "a new or an opened document";
    // Leaves no document behind, so that OnlyDocument sees just the one the next case makes.
    app_.DocManager().CloseAllDocuments(true);
  }
  CCommandLineInfo nothing;
  nothing.m_nShellCommand = CCommandLineInfo::FileNothing;
  // Doing nothing counts as success and opens no document.
  EXPECT_TRUE(app_.ProcessShellCommand(nothing));
  EXPECT_EQ(OnlyDocument(), nullptr);
}

TEST_F(DocumentTest, BarStateComesBackFromTheProfile) {
  res_.dialogs[21501] = Template(21501, 80, 20, {Item(700, "button", "Go", 2, 2, 30, 14)});
  CDialogBar bar;
  ASSERT_TRUE(bar.Create(main_, 21501, CBRS_ALIGN_TOP, 21501));
  bar.SetFloating(true);
  main_->SaveBarState("Bars");
  // Changed after saving, so a floating bar afterwards can come from the stored state alone.
  bar.SetFloating(false);
  ASSERT_TRUE(main_->LoadBarState("Bars"));
  EXPECT_TRUE(bar.IsFloating());
  // A name that was not saved is reported as a failure.
  EXPECT_FALSE(main_->LoadBarState("No Such Bars"));
}

namespace {

class SizedFrame : public CFrameWnd {
 public:
  // Sets a lower limit and leaves the upper one as it was given.
  void OnGetMinMaxInfo(MINMAXINFO* info) override { info->ptMinTrackSize = CPoint(300, 200); }
};

}  // namespace

TEST_F(DocumentTest, AMainFrameKeepsTheSmallestSizeItAsksFor) {
  auto* frame = new SizedFrame();
  ASSERT_TRUE(frame->LoadFrame(128, WS_OVERLAPPEDWINDOW, nullptr));
  frame->ShowWindow(SW_SHOW);
  frame->MoveWindow(0, 0, 100, 100);
  const QSize s = frame->GetSafeHwnd()->size();
  // The limit of 300 covers the whole window, and size() leaves out what the window system draws
  // around it. With 8 pixels of border in all, a width of 292 would be enough.
  EXPECT_GE(s.width(), 300 - (frame->GetSafeHwnd()->frameGeometry().width() - s.width()));
  EXPECT_GE(s.height(), 200 - (frame->GetSafeHwnd()->frameGeometry().height() - s.height()));
  frame->DestroyWindow();
}

// However the main frame ends (Quit, destroyed, deleted), its child frames
// and their sub-windows go first and nothing of its workspace reaches the
// frame's object afterwards (the sanitizer build reads the order).
TEST_F(DocumentTest, TheMainFrameGoesAfterItsChildFramesHoweverItEnds) {
  // One way of ending the main frame and what is open in it at that moment.
  struct Case {
    const char* what;
    bool documents;  // else one child frame without a document
    void (*end)(CMDIFrameWnd*);
  };
  const Case cases[] = {
      {"Quit with a child frame without a document", false,
       [](CMDIFrameWnd* f) { f->SendMessage(WM_COMMAND, MAKEWPARAM(WORD(ID_APP_EXIT), 0), 0); }},
      {"destroyed with documents open", true, [](CMDIFrameWnd* f) { f->DestroyWindow(); }},
      {"deleted with documents open", true,
       [](CMDIFrameWnd* f) {
         // The object is deleted by hand on the next line; with auto-delete on, the end of its
         // window would delete it a second time.
         f->m_bAutoDelete = false;
         delete f;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The first case uses the frame from SetUp; later ones need a new one, since each case ends
    // its frame.
    if (main_ == nullptr) {
      main_ = new CMDIFrameWnd();
      ASSERT_TRUE(main_->LoadFrame(128));
      app_.m_pMainWnd = main_;
    }
    main_->ShowWindow(SW_SHOW);
    if (c.documents) {
      // Two documents, so the frame has to finish more than one child on its way out.
      app_.OnFileNew();
      app_.OnFileNew();
    } else {
      auto* child = new CMDIChildWnd();
      ASSERT_TRUE(child->LoadFrame(129, WS_OVERLAPPEDWINDOW, main_));
      child->InitialUpdateFrame(nullptr, true);
    }
    ui::PumpEvents();
    // Turns null when the workspace is deleted, so the check below does not touch the frame, whose
    // object may be gone.
    QPointer<QMdiArea> area = main_->Workspace();
    c.end(main_);
    // Cleared at once, so that neither the next case nor a later check uses the ended frame.
    main_ = nullptr;
    ui::PumpEvents();
    EXPECT_TRUE(area.isNull());
    // The application has to lose its pointer to the frame as well; TearDown reads it to decide
    // whether a window is left to destroy.
    EXPECT_EQ(app_.m_pMainWnd, nullptr);
    EXPECT_TRUE(app_.DocManager().Templates().front()->GetDocuments().empty())
        << "a document goes with its last view";
  }
}

// The main window's close box ends the program: each modified document is
// asked about (Cancel keeps everything); File Close without a document
// leaves the program running.
TEST_F(DocumentTest, TheMainWindowsCloseBoxAsksAboutEveryModifiedDocument) {
  struct Case {
    std::vector<int> answers;
    bool closed;
  };
  // No for both documents closes the program. No and then Cancel keeps both, including the one
  // already answered with No, so nothing may be closed before the last answer.
  const Case cases[] = {{{IDNO, IDNO}, true}, {{IDNO, IDCANCEL}, false}};
  for (const Case& c : cases) {
    if (main_ == nullptr) {
      main_ = new CMDIFrameWnd();
      ASSERT_TRUE(main_->LoadFrame(128));
      app_.m_pMainWnd = main_;
    }
    main_->ShowWindow(SW_SHOW);
    app_.OnFileNew();
    app_.OnFileNew();
    for (CDocument* d : app_.DocManager().Templates().front()->GetDocuments())
      d->SetModifiedFlag();
    for (int a : c.answers) Answers().AnswerMessageBox(a);
    // Goes through Qt's close, as the close box does, and not through a command.
    main_->MainWindow()->close();
    ui::PumpEvents();
    // No answer left over means that both documents were asked about, in the cancelled case too.
    EXPECT_EQ(Answers().Remaining(), 0u);
    EXPECT_EQ(app_.m_pMainWnd == nullptr, c.closed);
    EXPECT_EQ(app_.DocManager().Templates().front()->GetDocuments().size(), c.closed ? 0u : 2u);
    // The closing case comes first, so the loop ends with a frame that is still open, which the
    // lines below need.
    if (c.closed) main_ = nullptr;
  }
  app_.DocManager().CloseAllDocuments(true);
  ASSERT_EQ(main_->MDIGetActive(), nullptr);
  // With no child left the command has nothing to act on, and it must not fall back to closing the
  // main frame.
  main_->SendMessage(WM_COMMAND, MAKEWPARAM(WORD(ID_FILE_CLOSE), 0), 0);
  EXPECT_EQ(app_.m_pMainWnd, main_) << "nothing to close";
}

// New child frames cascade inside the workspace (which scrolls to children
// reaching past it) and show the program's icon, the main frame's.
TEST_F(DocumentTest, NewChildFramesCascadeInsideTheWorkspaceWithTheProgramsIcon) {
  // One plain colour, so a single pixel identifies the icon later on.
  QImage picture(16, 16, QImage::Format_ARGB32);
  picture.fill(qRgb(200, 30, 40));
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  ASSERT_TRUE(picture.save(&buffer, "PNG"));
  // Stored under 128, the id the main frame is loaded with.
  res_.data[{toolbox::kIconType, 128}] =
      toolbox::EncodeIcon({std::vector<uint8_t>(png.begin(), png.end())});
  // The frame from SetUp was loaded before this icon existed, so it is replaced by one that can
  // find it.
  main_->DestroyWindow();
  main_ = new CMDIFrameWnd();
  ASSERT_TRUE(main_->LoadFrame(128));
  app_.m_pMainWnd = main_;
  // A fixed size with room for three cascaded children; the check below requires each of them to
  // fit completely.
  main_->MoveWindow(0, 0, 720, 480);
  main_->ShowWindow(SW_SHOW);
  for (int i = 0; i < 3; ++i) app_.OnFileNew();
  QMdiArea* area = main_->Workspace();
  EXPECT_EQ(area->horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
  const QRect room(QPoint(0, 0), area->viewport()->size());
  // A set drops duplicates, so three entries mean that no two children share a left edge.
  std::set<int> lefts;
  for (QMdiSubWindow* sub : area->subWindowList()) {
    EXPECT_TRUE(room.contains(sub->geometry())) << "inside the workspace";
    lefts.insert(sub->x());
    EXPECT_EQ(sub->windowIcon().pixmap(16, 16).toImage().pixel(8, 8), qRgb(200, 30, 40))
        << "the program's icon";
  }
  EXPECT_EQ(lefts.size(), 3u) << "each one further down and right";
}
