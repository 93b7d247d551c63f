/*
 * Builds frame splitters and docked dialog bars out of Qt widgets. CreateStatic makes the splitter
 * the frame's central widget and fills it with plain placeholder widgets; CreateView then swaps a
 * view into its place. Ideal and minimum sizes sit in two vectors indexed by pane, and
 * RecalcLayout turns them into the splitter's sizes. A dialog bar is a template window placed
 * inside a dock widget; from then on its button clicks go to the frame, whose command state
 * enables or disables those buttons.
 */
#include "ui/CSplitterWnd.h"

#include <QDockWidget>
#include <QMainWindow>
#include <QSplitter>
#include <QSplitterHandle>

#include "toolbox/ResourceModule.h"
#include "ui/CDocument.h"
#include "ui/PeerLink.h"
#include "ui/UiResources.h"

namespace {

// A splitter whose handles report the end of a drag.
class SplitterPeer : public QSplitter {
 public:
  using QSplitter::QSplitter;

 protected:
  QSplitterHandle* createHandle() override {
    auto* h = new Handle(orientation(), this);
    return h;
  }

 private:
  class Handle : public QSplitterHandle {
   public:
    using QSplitterHandle::QSplitterHandle;

   protected:
    // The base call comes first, so the drag is finished and the sizes are final when
    // OnTrackingEnded reads them. A press and release without a move is reported too.
    void mouseReleaseEvent(QMouseEvent* e) override {
      QSplitterHandle::mouseReleaseEvent(e);
      if (auto* w = dynamic_cast<CSplitterWnd*>(CWnd::FromHandle(splitter()))) {
        ui::detail::Guarded([&] { w->OnTrackingEnded(); });
      }
    }
  };
};

}  // namespace

QSplitter* CSplitterWnd::Splitter() const { return qobject_cast<QSplitter*>(GetSafeHwnd()); }

bool CSplitterWnd::CreateStatic(CFrameWnd* parent, int rows, int columns, UINT id) {
  // One of the two counts must be 1, so a single index can name a pane: with 1 row and 3 columns,
  // n is 3 and pane (0, 2) has index 2.
  if (parent == nullptr || GetSafeHwnd() != nullptr || rows < 1 || columns < 1 ||
      (rows > 1 && columns > 1))
    return false;
  rows_ = rows;
  columns_ = columns;
  const int n = rows * columns;
  ideal_.assign(size_t(n), 0);
  minimum_.assign(size_t(n), 0);
  auto* s = new SplitterPeer(columns > 1 ? Qt::Horizontal : Qt::Vertical, parent->GetSafeHwnd());
  // A drag stops at a pane's minimum size instead of folding the pane away.
  s->setChildrenCollapsible(false);
  AttachPeer(s, "MontaqSplitter", WS_CHILD | WS_VISIBLE, 0, id, parent);
  if (QMainWindow* w = parent->MainWindow()) w->setCentralWidget(s);
  // Empty panes until views come.
  for (int i = 0; i < n; ++i) s->addWidget(new QWidget());
  return true;
}

bool CSplitterWnd::CreateView(int row, int column, CView* view, CSize initial, CDocument* doc) {
  QSplitter* s = Splitter();
  const int i = Index(row, column);
  if (s == nullptr || view == nullptr || i < 0 || i >= s->count()) return false;
  if (!view->CreateEx(WS_EX_CLIENTEDGE, kCustomWindowClass, "", WS_CHILD | WS_VISIBLE,
                      CRect(CPoint(), initial), this, IdFromRowCol(row, column))) {
    // A view whose window could not be made is deleted here, so the caller must not use it
    // afterwards.
    delete view;
    return false;
  }
  // The view is a child of the splitter already; put it in its place and
  // drop the empty pane that held it.
  QWidget* old = s->widget(i);
  // With placeholders P0 and P1 and a view V for pane 0, the splitter goes from P0, P1, V to V,
  // P0, P1, and deleting P0 leaves V, P1.
  s->insertWidget(i, view->GetSafeHwnd());
  if (old != nullptr && old != view->GetSafeHwnd() && CWnd::FromHandle(old) == nullptr) delete old;
  if (doc != nullptr) doc->AddView(view);
  // This replaces an ideal size given earlier through SetInfo, so set column or row sizes after
  // the views are made.
  ideal_[size_t(i)] = columns_ > 1 ? initial.cx : initial.cy;
  RecalcLayout();
  return true;
}

void CSplitterWnd::DeleteView(int row, int column) {
  QSplitter* s = Splitter();
  const int i = Index(row, column);
  if (s == nullptr || i < 0 || i >= s->count()) return;
  QWidget* old = s->widget(i);
  // The placeholder goes in before the view is destroyed, so the panes behind it have their old
  // indexes again once the view's widget is gone.
  s->insertWidget(i, new QWidget());
  if (CWnd* w = CWnd::FromHandle(old)) w->DestroyWindow();
}

CWnd* CSplitterWnd::GetPane(int row, int column) const {
  QSplitter* s = Splitter();
  const int i = Index(row, column);
  if (s == nullptr || i < 0 || i >= s->count()) return nullptr;
  return CWnd::FromHandle(s->widget(i));
}

// Does nothing along the direction that has a single pane, or before CreateStatic. The minimum
// reaches the widget at once; the ideal waits for the next RecalcLayout.
void CSplitterWnd::SetInfo(bool columns, int index, int ideal, int minimum) {
  const int count = columns ? columns_ : rows_;
  if (count <= 1 || index < 0 || index >= count) return;
  ideal_[size_t(index)] = ideal;
  minimum_[size_t(index)] = minimum;
  if (QSplitter* s = Splitter()) {
    if (columns)
      s->widget(index)->setMinimumWidth(minimum);
    else
      s->widget(index)->setMinimumHeight(minimum);
  }
}

// The current size is what the splitter really gives the pane, after any drag, not the stored
// ideal. Both results are 0 when the index or direction does not apply.
void CSplitterWnd::GetInfo(bool columns, int index, int& current, int& minimum) const {
  current = minimum = 0;
  const int count = columns ? columns_ : rows_;
  QSplitter* s = Splitter();
  if (s == nullptr || count <= 1 || index < 0 || index >= count) return;
  current = s->sizes().value(index);
  minimum = minimum_[size_t(index)];
}

void CSplitterWnd::RecalcLayout() {
  QSplitter* s = Splitter();
  if (s == nullptr) return;
  // Ideal sizes first; the last pane takes what is left.
  QList<int> sizes;
  // What the panes share: the splitter less its dividers.
  int total = (columns_ > 1 ? s->width() : s->height()) - s->handleWidth() * (s->count() - 1);
  // For example, 1000 wide with one divider of 4 leaves 996 to share: a first pane with ideal 300
  // and minimum 100 takes 300, and the last gets 696, or its own minimum if that is larger.
  for (int i = 0; i < s->count(); ++i) {
    const bool last = i + 1 == s->count();
    const int want = last ? std::max(minimum_[size_t(i)], total)
                          : std::max(ideal_[size_t(i)], minimum_[size_t(i)]);
    sizes << want;
    total -= want;
  }
  s->setSizes(sizes);
}

bool CDialogBar::Create(CFrameWnd* parent, UINT templateId, DWORD style, UINT id) {
  QMainWindow* main = parent != nullptr ? parent->MainWindow() : nullptr;
  if (main == nullptr) return false;
  std::optional<toolbox::DialogTemplate> t = ui::FindDialogTemplate(int32_t(templateId));
  if (!t) return false;
  // The bar lives inside the dock, so a template made as a popup with a caption is turned into a
  // plain visible child.
  t->style = (t->style & ~(WS_POPUP | WS_CAPTION)) | WS_CHILD | WS_VISIBLE;
  t->id = int32_t(id);
  if (!CreateIndirect(*t, parent)) return false;
  frame_ = parent;
  CRect r(0, 0, t->cx, t->cy);
  // The template's size is in dialog units; MapDialogRect needs the window made above to turn it
  // into pixels.
  MapDialogRect(&r);
  templateSize_ = r.Size();
  auto* dock = new QDockWidget(main);
  // Named by its id, so the frame's saved bar state finds it again.
  dock->setObjectName(QStringLiteral("bar%1").arg(id));
  dock->setTitleBarWidget(new QWidget(dock));  // bars carry no title
  dock->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
  GetSafeHwnd()->setParent(dock, Qt::Widget);
  GetSafeHwnd()->setMinimumSize(templateSize_.cx, templateSize_.cy);
  dock->setWidget(GetSafeHwnd());
  main->addDockWidget((style & CBRS_ALIGN_TOP) ? Qt::TopDockWidgetArea : Qt::BottomDockWidgetArea,
                      dock);
  // Buttons show their command's tip: the second line of its prompt.
  for (CWnd* w = GetWindow(GW_CHILD); w != nullptr; w = w->GetWindow(GW_HWNDNEXT)) {
    const std::optional<std::string> prompt =
        toolbox::LoadResourceString(int32_t(w->GetDlgCtrlID()));
    const size_t nl = prompt ? prompt->find('\n') : std::string::npos;
    // A prompt of "Opens a file\nOpen" gives the tip "Open"; a prompt without a line break gives
    // no tip.
    if (nl != std::string::npos)
      w->GetSafeHwnd()->setToolTip(QString::fromStdString(prompt->substr(nl + 1)));
  }
  dock_ = dock;
  parent->AddBar(this);
  // The call lets an override react to docking or floating; the size it answers is not used here.
  QObject::connect(dock, &QDockWidget::topLevelChanged, signals_.get(), [this](bool floating) {
    ui::detail::Guarded(
        [&] { CalcDynamicLayout(-1, floating ? LM_MRUWIDTH : (LM_HORZ | LM_HORZDOCK)); });
  });
  return true;
}

CSize CDialogBar::CalcDynamicLayout(int, DWORD) { return templateSize_; }

bool CDialogBar::IsFloating() const {
  auto* dock = qobject_cast<QDockWidget*>(dock_);
  return dock != nullptr && dock->isFloating();
}

void CDialogBar::SetFloating(bool floating) {
  if (auto* dock = qobject_cast<QDockWidget*>(dock_)) dock->setFloating(floating);
}

void CDialogBar::OnUpdateCmdUI(CFrameWnd* target, bool disableIfNoHandler) {
  if (target == nullptr) return;
  for (CWnd* w = GetWindow(GW_CHILD); w != nullptr; w = w->GetWindow(GW_HWNDNEXT)) {
    if (w->GetClassName() != "button") continue;
    CCmdUI ui;
    ui.m_nID = w->GetDlgCtrlID();
    ui.DoUpdate(target, disableIfNoHandler);
    w->EnableWindow(ui.enabled);
  }
}

// Clicks go to the frame and count as handled when it answers nonzero. Other notifications, and
// clicks before the frame is known, take CWnd's routing and bypass CDialog's.
bool CDialogBar::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (frame_ != nullptr && HIWORD(wParam) == BN_CLICKED)
    return frame_->SendMessage(WM_COMMAND, wParam, lParam) != 0;
  return CWnd::OnCommand(wParam, lParam);
}
