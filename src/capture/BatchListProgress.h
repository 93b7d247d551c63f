#pragma once
// The progress dialog of a batch-list import, opened at the first word of
// progress and closed with the object; an abort key (and a yes to the
// question it brings) stops the import.
#include <memory>

class CQTProgressProc;

class BatchListProgressDialog {
 public:
  BatchListProgressDialog();
  ~BatchListProgressDialog();
  BatchListProgressDialog(const BatchListProgressDialog&) = delete;
  BatchListProgressDialog& operator=(const BatchListProgressDialog&) = delete;

  // The fraction of the entries added; false when the user stops.
  bool Tell(double fraction);

 private:
  std::unique_ptr<CQTProgressProc> proc_;
  bool opened_ = false;
};
