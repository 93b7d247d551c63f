#pragma once
// The common child frame of a project's three windows (project, sequencer,
// monitor): closing one only hides it, and showing it brings it back as it
// was, maximised or minimised.
#include "app/CCustomChildWnd.h"
#include "ui/CDocument.h"

class CMontaqChildWnd : public CCustomChildWnd {
 public:
  // When hidden: shown again as it was, made the active child, and the main
  // window brought forward.
  virtual void ShowFrame();
  // The saved placement first, then ShowFrame.
  virtual void RestoreAndShow();
  // The frame's initial update for the document without showing it, then
  // the custom frame's set-up.
  virtual void InitialShow(CDocument* document);
  // Hides the frame (restored first when maximised, which is remembered);
  // the next child becomes active when it was the active one.
  void CloseFrame() override;
  // The place the project gives this window (CMontaqDoc::DefaultFrameRect).
  void MoveToDefaultPosition() override;

  bool IsShown() const { return shown_; }
  bool WasMaximized() const { return wasMaximized_; }

 private:
  bool shown_ = false;
  bool wasMaximized_ = false;
  bool wasMinimized_ = false;
};

// The template of a project's frames. A path that names an existing file is
// opened under its full, canonical form, so one project is never open under
// two names.
class CMontaqMultiDocTemplate : public CMultiDocTemplate {
 public:
  using CMultiDocTemplate::CMultiDocTemplate;
  CDocument* OpenDocumentFile(const char* path, bool makeVisible = true) override;
};
