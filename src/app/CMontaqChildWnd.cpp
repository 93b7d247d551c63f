#include "app/CMontaqChildWnd.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <filesystem>
#include <system_error>

#include "app/CMontaqApp.h"
#include "app/CMontaqDoc.h"
#include "ui/CWinApp.h"
#include "ui/PeerLink.h"

void CMontaqChildWnd::ShowFrame() {
  QWidget* sub = OuterWidget();
  if (sub == nullptr) return;
  if (!sub->isVisible()) {
    if (wasMaximized_)
      sub->showMaximized();
    else if (wasMinimized_)
      sub->showMinimized();
    else
      sub->showNormal();
  }
  MDIActivate();
  if (CWnd* main = AfxGetMainWnd(); main != nullptr && main->GetSafeHwnd() != nullptr) {
    main->GetSafeHwnd()->raise();
    main->GetSafeHwnd()->activateWindow();
  }
  shown_ = true;
}

void CMontaqChildWnd::MoveToDefaultPosition() {
  auto* doc = dynamic_cast<CMontaqDoc*>(GetActiveDocument());
  CRect rect;
  if (doc == nullptr || !doc->DefaultFrameRect(this, &rect)) return;
  WINDOWPLACEMENT placement;
  placement.showCmd = SW_SHOWNORMAL;
  placement.rcNormalPosition = rect;
  SetWindowPlacement(this, &placement);
}

void CMontaqChildWnd::RestoreAndShow() {
  UINT show = SW_SHOWNORMAL;
  if (!RestorePlacement(&show, nullptr)) MoveToDefaultPosition();
  wasMaximized_ = false;
  wasMinimized_ = show == UINT(SW_SHOWMINIMIZED);
  ShowFrame();
}

void CMontaqChildWnd::InitialShow(CDocument* document) {
  InitialUpdateFrame(document, false);
  InitFrame();
}

void CMontaqChildWnd::CloseFrame() {
  auto* sub = qobject_cast<QMdiSubWindow*>(OuterWidget());
  if (sub == nullptr) return;
  QMdiArea* area = sub->mdiArea();
  const bool active = area != nullptr && area->activeSubWindow() == sub;
  wasMaximized_ = sub->isMaximized();
  if (wasMaximized_) sub->showNormal();
  sub->hide();
  shown_ = false;
  wasMinimized_ = false;
  if (active) area->activateNextSubWindow();
}

CDocument* CMontaqMultiDocTemplate::OpenDocumentFile(const char* path, bool makeVisible) {
  std::string canonical;
  if (path != nullptr) {
    std::error_code ec;
    if (std::filesystem::is_regular_file(path, ec)) {
      const std::filesystem::path full = std::filesystem::canonical(path, ec);
      if (!ec) canonical = full.string();
    }
  }
  // A failure while the project opens or its windows are first updated (a
  // project that cannot be read as its windows need it) ends the open: the
  // document and its windows go, and the failure is shown once, after.
  std::exception_ptr failed;
  CDocument* doc = nullptr;
  {
    CMontaqApp::HoldFailures hold;
    // The project's frame is first shown by its own set-up (its key tables,
    // its saved placement), not merely made visible.
    doc = CMultiDocTemplate::OpenDocumentFile(canonical.empty() ? path : canonical.c_str(), false);
    if (doc != nullptr && makeVisible && !hold.failure)
      for (CView* view : doc->GetViews())
        if (auto* frame = dynamic_cast<CMontaqChildWnd*>(view->GetParentFrame())) {
          frame->InitFrame();
          break;
        }
    failed = hold.failure;
    if (failed && doc != nullptr) {
      doc->OnCloseDocument();  // deletes it
      doc = nullptr;
    }
  }
  if (failed) ui::detail::ReportPumpException(failed);
  return doc;
}
