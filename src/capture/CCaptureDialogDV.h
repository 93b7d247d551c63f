#pragma once
// The DV capture dialog: a thin window over the capture dialog's logic,
// the deck panel's logic and the timecode view's logic, with the capture
// document doing the work. Buttons, fields and the shuttle slider hand
// their events to the logic and show what it says.
//
// The library's headers come before Qt's: Qt's keyword macros would
// otherwise rewrite names in them.
#include <map>
#include <memory>

#include "capture/CCaptureDialogLogic.h"
#include "capture/CTimeCodeViewLogic.h"
#include "capture/DVDeckPanelLogic.h"
#include "capture/NLRecordDocDV.h"
// Qt's keyword macros come last.
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QTimer;
class NLProjectEditor;

class CCaptureDialogDV : public QDialog {
 public:
  // `editor` (may be null) receives the captured clips in its current bin.
  CCaptureDialogDV(bool pal, std::string captureFolder, NLRecordDocDV::Services services,
                   NLProjectEditor* editor, QWidget* parent = nullptr);
  ~CCaptureDialogDV() override;

  // Makes the capture document and opens its deck: 0, or the deck's error
  // (the document is then let go).
  long CreateRecordDocument();
  // The periodic update: the deck panel, the deck's state, the timecode.
  void IdleUpdate();
  NLRecordDocDV* Document() const { return doc_.get(); }
  CCaptureDialogLogic* Logic() const { return logic_.get(); }
  QPushButton* Button(int id) const;

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  class PanelDeck;
  void Build();
  void Refresh();
  void AfterCapture();

  bool pal_;
  std::string folder_;
  NLRecordDocDV::Services services_;
  NLProjectEditor* editor_;
  std::unique_ptr<NLRecordDocDV> doc_;
  std::unique_ptr<CCaptureDialogLogic> logic_;
  std::unique_ptr<PanelDeck> panelDeck_;
  std::unique_ptr<DVDeckPanelLogic> panel_;
  CTimeCodeViewLogic timecode_;
  QLabel* timecodeLabel_ = nullptr;
  QLabel* freeSpace_ = nullptr;
  QLabel* captureTime_ = nullptr;
  QLabel* status_ = nullptr;
  QLineEdit* in_ = nullptr;
  QLineEdit* out_ = nullptr;
  QLineEdit* duration_ = nullptr;
  QLineEdit* clipName_ = nullptr;
  QSlider* shuttle_ = nullptr;
  QTimer* timer_ = nullptr;
  std::map<int, QPushButton*> buttons_;
  uint32_t tick_ = 0;
};
