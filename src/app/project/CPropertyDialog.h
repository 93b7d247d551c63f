#pragma once
// A clip's property sheet (general facts with its comments, its tracks,
// the files it plays from) and the small option dialogs of the clip
// commands. The facts are read when the sheet is made, so a movie that
// cannot be read fails the command before anything is shown.
#include <string>
#include <vector>

#include "app/project/ClipMovieFacts.h"
#include "app/toolkit/CCustomGetFile.h"
#include "ui/CPropertySheet.h"

class CDocument;
class NLComponent;
class NLCompositionEditor;
class NLDigitalData;

enum : unsigned {
  kDlgClipGeneral = 20002,
  kDlgClipTracks = 20003,
  kDlgClipFiles = 20004,
  kDlgDetachOptions = 20001,
  kStrPropertiesCaption = 20016,
  kStrSequenceName = 20042,
};

class CPropertyPage1 : public CPropertyPage {
 public:
  CPropertyPage1() : CPropertyPage(kDlgClipGeneral) {}
  bool OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  bool OnApply() override;
  bool OnCommand(WPARAM wParam, LPARAM lParam) override;

  std::string name;
  std::string comments;  // as edited (at most 255 characters)
  bool hasComments = false;
  int fps = 30;
  long lengthFrames = 0;
  NLComponent* item = nullptr;
  NLCompositionEditor* editor = nullptr;
  const ClipMovieFacts* facts = nullptr;
};

class CPropertyPage2 : public CPropertyPage {
 public:
  CPropertyPage2() : CPropertyPage(kDlgClipTracks) {}
  bool OnInitDialog() override;
  const ClipMovieFacts* facts = nullptr;
};

class CPropertyPage3 : public CPropertyPage {
 public:
  CPropertyPage3() : CPropertyPage(kDlgClipFiles) {}
  bool OnInitDialog() override;
  std::string name;
  std::vector<std::string> files;  // each once
};

class CPropertyDialog : public CPropertySheet {
 public:
  // `item` may be null (the program sequence): then there are no comments.
  CPropertyDialog(const std::string& name, int fps, NLDigitalData* movie, NLComponent* item,
                  NLCompositionEditor* editor, CWnd* parent = nullptr);
  CPropertyPage1 page1;
  CPropertyPage2 page2;
  CPropertyPage3 page3;

 private:
  ClipMovieFacts facts_;
};

// The sheet of a clip of the project, modal.
void ShowClipProperties(CDocument* document, NLComponent* item, CWnd* parent = nullptr);
// The sheet of the program sequence's movie; `document` may be null.
void ShowSequenceProperties(CDocument* document, NLDigitalData* movie, CWnd* parent = nullptr);

// Detaching media: true on OK, with the two check boxes (kCtlDetachFirst, kCtlDetachSecond).
class CDetachOptionsDialog : public CDialog {
 public:
  explicit CDetachOptionsDialog(CWnd* parent = nullptr) : CDialog(kDlgDetachOptions, parent) {}
  void DoDataExchange(CDataExchange* dx) override;
  int first = 0;
  int second = 0;
};
bool AskDetachOptions(bool* first, bool* second, CWnd* parent = nullptr);

// The file dialog (with its preview) that links a master clip to a media
// file; its title reads string 20045.
class CAttachDialog : public CCustomGetFile {
 public:
  explicit CAttachDialog(CWnd* parent = nullptr);
};
// The chosen file's path, empty when cancelled.
std::string ChooseAttachMediaFile(CWnd* parent = nullptr);
