#pragma once
// Data exchange between a dialog's controls and its members. UpdateData
// runs the dialog's DoDataExchange one way or the other; loading fills the
// controls, saving reads and checks them. A value that does not pass tells
// the user (through the modal-answer seam), puts the focus on its control
// and ends the exchange: UpdateData answers false and nothing after the
// failing field is read.
#include <string>

#include "ui/CWnd.h"

class CDataExchange {
 public:
  CDataExchange(CWnd* dialog, bool saveAndValidate)
      : m_bSaveAndValidate(saveAndValidate), m_pDlgWnd(dialog) {}
  // The control with that id (the one a later check fails on); a missing
  // control is a template mistake and throws CResourceException.
  CWnd* PrepareCtrl(int id);
  // Focuses the last prepared control and ends the exchange.
  [[noreturn]] void Fail();

  bool m_bSaveAndValidate = false;
  CWnd* m_pDlgWnd = nullptr;

 private:
  CWnd* last_ = nullptr;
};

void DDX_Text(CDataExchange* dx, int id, std::string& value);
void DDX_Text(CDataExchange* dx, int id, int& value);
void DDX_Text(CDataExchange* dx, int id, unsigned& value);
void DDX_Text(CDataExchange* dx, int id, double& value);
// 0 unchecked, 1 checked, 2 indeterminate.
void DDX_Check(CDataExchange* dx, int id, int& value);
// The radio group that starts at `id` (the button with WS_GROUP) and runs
// to the next WS_GROUP: the index of the checked one, -1 for none.
void DDX_Radio(CDataExchange* dx, int id, int& value);
void DDX_CBIndex(CDataExchange* dx, int id, int& index);
// Ties `control` to the template's control once.
void DDX_Control(CDataExchange* dx, int id, CWnd& control);

void DDV_MinMaxInt(CDataExchange* dx, int value, int min, int max);
void DDV_MinMaxUInt(CDataExchange* dx, unsigned value, unsigned min, unsigned max);
void DDV_MinMaxDouble(CDataExchange* dx, double value, double min, double max);
void DDV_MaxChars(CDataExchange* dx, const std::string& value, int count);
