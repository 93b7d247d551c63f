// The real modal loop and Qt's own dialogs behind the modal-answer seam,
// worked from a timer inside their loops as a user would.
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <memory>

#include "UiTestSupport.h"
#include "ui/CButton.h"
#include "ui/CDialog.h"
#include "ui/CFileDialog.h"
#include "ui/MessageBox.h"
#include "ui/ModalAnswers.h"
#include "ui/ModalRunner.h"

namespace {

// Runs `act` on the modal window once it is up; gives up (rejecting every
// modal window) after about three seconds, so a fault fails instead of hanging.
void AtModal(std::function<void(QWidget*)> act) {
  // Both objects live on the heap because AtModal returns before the first poll runs. The lambda
  // shares their ownership, so the count and the function last until the polling ends.
  auto tries = std::make_shared<int>(0);
  auto poll = std::make_shared<std::function<void()>>();
  *poll = [tries, poll, act] {
    // Being the active modal widget is not enough. The window must also be visible, so that `act`
    // meets it as a user would. Once `act` has run the polling stops, so `act` itself has to end
    // the modal window.
    if (QWidget* w = QApplication::activeModalWidget(); w != nullptr && w->isVisible()) {
      act(w);
    } else if (++*tries < 300) {
      // Each miss arms one more 10 ms timer. The 300th miss is the last: the first poll comes at 0
      // ms and 299 waits follow, 2.99 seconds in all.
      QTimer::singleShot(10, *poll);
      return;
    } else {
      ADD_FAILURE() << "no modal window came up";
    }
    *poll = nullptr;  // done: break the cycle of the lambda holding itself
  };
  // The timer gets a copy of the function, so clearing `*poll` during a run destroys the stored
  // function and not the one executing. The timer needs a running event loop to fire, so a test
  // calls AtModal first and then makes the blocking call.
  QTimer::singleShot(0, *poll);
}

class RealModal : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    // These calls follow the base class's set-up so that the Qt versions are the ones in force for
    // the test body. They are handed pointers to the fixture's own members.
    ui::SetModalAnswers(&answers_);
    ui::SetModalRunner(&runner_);
  }
  ui::QtModalAnswers answers_;
  ui::QtModalRunner runner_;
};

TEST_F(RealModal, DialogRunsItsOwnLoopUntilEnded) {
  res_.dialogs[600] =
      Template(600, 120, 40,
               {Item(1, "button", "OK", 5, 5, 40, 14), Item(33, "button", "Other", 50, 5, 40, 14)});
  AtModal([](QWidget* w) {
    CDialog* d = dynamic_cast<CDialog*>(CWnd::FromHandle(w));
    ASSERT_NE(d, nullptr);
    // Button 33 is pressed, not button 1, whose id equals IDOK, so the result shows which button
    // ended the loop.
    static_cast<CButton*>(d->GetDlgItem(33))->Click();
  });
  CDialog dlg(600);
  EXPECT_EQ(dlg.DoModal(), 33);
  EXPECT_EQ(dlg.GetSafeHwnd(), nullptr);
}

TEST_F(RealModal, MessageBoxButtonsMapToAnswers) {
  struct Case {
    UINT type;
    QMessageBox::StandardButton press;  // NoButton: close with Esc
    int want;
  };
  // The last case presses no button: rejecting a box that has only OK must still answer IDOK.
  const Case cases[] = {{MB_YESNOCANCEL | MB_ICONQUESTION, QMessageBox::No, IDNO},
                        {MB_OKCANCEL, QMessageBox::Cancel, IDCANCEL},
                        {MB_RETRYCANCEL, QMessageBox::Retry, IDRETRY},
                        {MB_OK | MB_ICONHAND, QMessageBox::NoButton, IDOK}};
  for (const Case& c : cases) {
    // Capturing `c` by reference works because AfxMessageBox blocks below, in the same pass of the
    // loop, while this runs.
    AtModal([&c](QWidget* w) {
      auto* box = qobject_cast<QMessageBox*>(w);
      ASSERT_NE(box, nullptr);
      EXPECT_EQ(box->text().toStdString(), "Really?");
      if (c.press == QMessageBox::NoButton) {
        box->reject();
      } else {
        // A null button here means that the type flags did not produce the expected standard
        // button.
        ASSERT_NE(box->button(c.press), nullptr);
        box->button(c.press)->click();
      }
    });
    EXPECT_EQ(AfxMessageBox("Really?", c.type), c.want) << c.type;
  }
}

TEST_F(RealModal, FileChooserGetsFiltersAndDefaultExtension) {
  const std::string folder = QDir::tempPath().toStdString();
  std::vector<std::string> filters;
  AtModal([&](QWidget* w) {
    auto* fd = qobject_cast<QFileDialog*>(w);
    ASSERT_NE(fd, nullptr);
    for (const QString& f : fd->nameFilters()) filters.push_back(f.toStdString());
    EXPECT_EQ(fd->selectedNameFilter().toStdString(), "All Files (*)");
    fd->selectFile(QString::fromStdString(folder + "/montaq-ui-new-project"));
    QMetaObject::invokeMethod(fd, "accept");  // a protected slot: as the Save button does
  });
  // The filter text is pairs of label and pattern split by "|". Qt's filters come out as one
  // string each, and "*.*" becomes "*".
  CFileDialog dlg(false, "mqp", nullptr, OFN_HIDEREADONLY,
                  "Projects (*.mqp)|*.mqp|All Files (*.*)|*.*||");
  // The index counts from 1, so 2 selects "All Files (*)". The extension "mqp" must then come from
  // the default extension, since the chosen filter offers none.
  dlg.m_ofn.nFilterIndex = 2;
  dlg.m_ofn.initialFolder = folder;
  ASSERT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(filters, (std::vector<std::string>{"Projects (*.mqp)", "All Files (*)"}));
  EXPECT_EQ(dlg.GetFileName(), "montaq-ui-new-project.mqp");
}

}  // namespace

namespace {

class PanelFileDialog : public CFileDialog {
 public:
  PanelFileDialog()
      : CFileDialog(false, "mqp", nullptr, OFN_HIDEREADONLY, "Projects (*.mqp)|*.mqp||") {
    m_ofn.templateId = 23300;
  }
  int refusals = 1;  // the first OK is refused
  // Returning true refuses the choice. With refusals at 1 the first call tests 1 > 0 and refuses;
  // the second tests 0 > 0 and lets the dialog close.
  bool OnFileNameOK() override { return refusals-- > 0; }
};

}  // namespace

TEST_F(RealModal, FileDialogShowsItsPanelBesideTheFilesAndAsksBeforeTakingTheChoice) {
  res_.dialogs[23300] = Template(
      23300, 120, 60,
      {Item(1076, "button", "Preview", 5, 5, 60, 10, WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX)});
  const std::string folder = QDir::tempPath().toStdString();
  PanelFileDialog dlg;
  dlg.m_ofn.initialFolder = folder;
  bool panelShown = false, stayedOpen = false;
  AtModal([&](QWidget* w) {
    // With a panel, the modal window is a container and the file dialog is found among its
    // children, unlike the plain chooser, which is itself the modal window.
    auto* fd = w->findChild<QFileDialog*>();
    ASSERT_NE(fd, nullptr);
    CWnd* box = dlg.GetDlgItem(1076);
    panelShown =
        box != nullptr && box->GetSafeHwnd()->isVisibleTo(w) && box->GetSafeHwnd()->window() == w;
    // Inside the dialog's own rectangle, where a person can reach it.
    if (panelShown) {
      QWidget* control = box->GetSafeHwnd();
      // The control's corner is translated into the window's coordinates first, because its own
      // geometry is relative to its parent. The whole control must fit, not just its corner.
      panelShown = w->rect().contains(QRect(control->mapTo(w, QPoint(0, 0)), control->size()));
    }
    fd->selectFile(QString::fromStdString(folder + "/montaq-ui-panel"));
    QMetaObject::invokeMethod(fd, "accept");
    // Visibility is read between the two accepts: the first is refused, and the second ends the
    // loop that DoModal is waiting in.
    stayedOpen = w->isVisible();
    QMetaObject::invokeMethod(fd, "accept");
  });
  ASSERT_EQ(dlg.DoModal(), IDOK);
  EXPECT_TRUE(panelShown);
  EXPECT_TRUE(stayedOpen) << "a refused OK keeps the dialog";
  EXPECT_EQ(dlg.GetFileName(), "montaq-ui-panel.mqp");
}
