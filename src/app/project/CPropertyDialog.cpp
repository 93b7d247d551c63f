/*
 * Shows the facts of a clip or of the program sequence in a modal sheet of three pages, and runs
 * the small dialogs for detaching and attaching media. The two Show functions settle the frame
 * rate and the movie; the sheet's constructor then reads the movie's facts once and gives the
 * pages pointers to that one copy. The pages fill their controls when they are initialised. Edited
 * comments come back through the first page's data exchange and reach the project through the
 * composition editor when the sheet is applied.
 */
#include "app/project/CPropertyDialog.h"

#include <QDateTime>
#include <QLocale>
#include <cstdio>

#include "app/CMontaqDoc.h"
#include "app/project/ClipRows.h"
#include "editing/NLCompositionEditor.h"
#include "editing/ProjectImportMedia.h"
#include "foundation/AppStrings.h"
#include "foundation/Failure.h"
#include "foundation/TimeValue.h"
#include "media/movie/NLQTMovie.h"
#include "model/NLComponent.h"
#include "editing/NLProjectEditor.h"
#include "ui/CEdit.h"
#include "model/NLMediaObject.h"
#include "ui/Controls.h"
#include "ui/DataExchange.h"

namespace {

enum : int {
  kCtlName = 20023,
  kCtlSize = 20018,
  kCtlDate = 20030,
  kCtlDuration = 20012,
  kCtlFrame = 20019,
  kCtlScale = 20020,
  kCtlComments = 20036,
  kCtlTracks = 20028,
  kCtlFiles = 20026,
  kCtlFilesSummary = 20027,
  kCtlDetachFirst = 20004,
  kCtlDetachSecond = 20003,
};
enum : long {
  kStrFrameSize = 20017,
  kStrTimeScale = 20018,
  kStrNoDate = 20019,
  kStrOneFile = 20020,
  kStrFiles = 20021,
  kStrNoFile = 20022,
};
constexpr size_t kMaxComments = 255;
// Seconds from 1904 to 1970.
constexpr int64_t kEpochOffset = 2082844800;

// The string must take its numbers as long, in this order. A string with a place for one number
// only ignores `b`, as printf skips surplus arguments. The result is cut at 255 characters.
std::string FormatWith(long stringId, long a, long b = 0) {
  char text[256];
  std::snprintf(text, sizeof text, LoadAppString(stringId).c_str(), a, b);
  return text;
}

// `created` counts from 1904 and Qt from 1970, so 2082844800 becomes 0, the first second of 1970
// in UTC, before the change to local time. Widening to 64 bits first lets dates before 1970 go
// negative instead of wrapping. Zero means no date and must not be shown as 1904.
std::string DateText(uint32_t created) {
  if (created == 0) return LoadAppString(kStrNoDate);
  const QDateTime when =
      QDateTime::fromSecsSinceEpoch(int64_t(created) - kEpochOffset).toLocalTime();
  const QLocale locale;
  return (locale.toString(when.date(), QLocale::LongFormat) + " " +
          locale.toString(when.time(), QLocale::ShortFormat))
      .toStdString();
}

}  // namespace

bool CPropertyPage1::OnInitDialog() {
  SetDlgItemText(kCtlName, name);
  if (facts) {
    SetDlgItemText(kCtlSize, MediaSizeText(facts->dataBytes));
    SetDlgItemText(kCtlDate, DateText(facts->creationTime));
    SetDlgItemText(kCtlFrame, FormatWith(kStrFrameSize, facts->width, facts->height));
    SetDlgItemText(kCtlScale, FormatWith(kStrTimeScale, long(facts->tracks.size())));
  }
  unsigned char text[64] = {};
  // A rate below 1 falls back to 30. The text comes back with its length in the first byte, so the
  // characters start at text + 1.
  FramesToTimecodeText(lengthFrames, text, short(fps < 1 ? 30 : fps), false);
  SetDlgItemText(kCtlDuration, std::string(reinterpret_cast<char*>(text + 1), text[0]));
  if (CWnd* edit = GetDlgItem(kCtlComments)) {
    // The program sequence has no item to hold comments, so its box stays disabled.
    edit->EnableWindow(hasComments);
    if (auto* box = dynamic_cast<CEdit*>(edit)) box->LimitText(int(kMaxComments));
  }
  // This loads `comments` into its box by way of DoDataExchange, once the length limit is set.
  UpdateData(false);
  return true;
}

void CPropertyPage1::DoDataExchange(CDataExchange* dx) {
  // Without an item the field is left out in both directions, so `comments` stays empty.
  if (hasComments) DDX_Text(dx, kCtlComments, comments);
}

bool CPropertyPage1::OnCommand(WPARAM wParam, LPARAM lParam) {
  // Typing in the comments marks the page as changed; the message still goes on to the base class.
  if (LOWORD(wParam) == kCtlComments && HIWORD(wParam) == EN_CHANGE) SetModified(true);
  return CPropertyPage::OnCommand(wParam, lParam);
}

bool CPropertyPage1::OnApply() {
  // Only a changed text makes an undo step: OK on an untouched sheet
  // leaves the project as it was.
  if (item && editor && hasComments) {
    const char* old = item->GetComments();
    const std::string text = comments.substr(0, kMaxComments);
    // A null stored comment compares as empty text, so a clip without comments and an empty box
    // count as equal and no edit is made.
    if (text != (old ? old : "")) editor->SetComponentComments(item, text.c_str());
  }
  return CPropertyPage::OnApply();
}

bool CPropertyPage2::OnInitDialog() {
  if (auto* list = dynamic_cast<CListBox*>(GetDlgItem(kCtlTracks))) {
    list->SetTabStops({48, 150, 180});
    if (facts)
      for (const TrackInfo& track : facts->tracks) list->AddString(TrackLine(track));
  }
  return true;
}

bool CPropertyPage3::OnInitDialog() {
  if (auto* list = dynamic_cast<CListBox*>(GetDlgItem(kCtlFiles)))
    for (const std::string& file : files) list->AddString(file);
  // Each summary names the clip first, then (for several) the count.
  const long id = files.empty() ? kStrNoFile : files.size() == 1 ? kStrOneFile : kStrFiles;
  char text[512];
  // One call serves all three strings: the count is passed each time and ignored by a string that
  // only names the clip.
  std::snprintf(text, sizeof text, LoadAppString(id).c_str(), name.c_str(), int(files.size()));
  const std::string summary = text;
  SetDlgItemText(kCtlFilesSummary, summary);
  return true;
}

// The pages and `facts_` are members of the sheet, so the pointers handed out here are good just
// as long as the sheet itself. Everything is read before the pages are added, and a failure leaves
// the constructor with no sheet to show.
CPropertyDialog::CPropertyDialog(const std::string& name, int fps, NLDigitalData* movie,
                                 NLComponent* item, NLCompositionEditor* editor, CWnd* parent)
    : CPropertySheet(LoadAppString(kStrPropertiesCaption), parent) {
  // With no movie, or one of another kind, the facts keep their defaults: no size, no date, no
  // tracks.
  if (auto* qt = dynamic_cast<NLQTMovie*>(movie)) {
    long error = 0;
    // Reading can fail with the error still 0, as it does for a null movie record; -50 then stands
    // in so that the failure carries a code.
    if (!ReadClipMovieFacts(qt->GetMovie(), &facts_, &error)) FailWithError(error ? error : -50);
  }
  std::vector<std::string> files;
  if (movie) files = DistinctMediaPaths(projectimport::MediaFilesOf(*movie));
  page1.name = name;
  page1.fps = fps;
  page1.item = item;
  page1.editor = editor;
  page1.facts = &facts_;
  // Without an item there is no length to ask for, so the sequence's sheet gets a duration of 0
  // frames.
  page1.lengthFrames = item ? ItemLengthFrames(*item, short(fps)) : 0;
  if (item) {
    page1.hasComments = true;
    const char* comments = item->GetComments();
    page1.comments = comments ? comments : "";
  }
  page2.facts = &facts_;
  page3.name = name;
  page3.files = std::move(files);
  AddPage(&page1);
  AddPage(&page2);
  AddPage(&page3);
}

void ShowClipProperties(CDocument* document, NLComponent* item, CWnd* parent) {
  if (!item) return;
  auto* doc = dynamic_cast<CMontaqDoc*>(document);
  short projectFps = 30;
  if (doc && doc->GetProjectEditor()) {
    const EditRate rate = doc->GetProjectEditor()->GetProjectRate();
    // Adding 0.5 before the cut rounds to the nearest whole rate: 30000/1001 is 29.97 and gives
    // 30, where plain truncation would give 29. A zero denominator keeps the default of 30.
    if (rate.denominator > 0) projectFps = short(double(rate.numerator) / rate.denominator + 0.5);
  }
  const int fps = ItemFramesPerSecond(*item, projectFps);
  NLDigitalData* movie = nullptr;
  // An item that is no media object has no movie; its sheet still opens, with its name, length and
  // comments.
  if (auto* media = dynamic_cast<NLMediaObject*>(item)) movie = media->GetDigitalData();
  CPropertyDialog sheet(item->GetName(), fps, movie, item,
                        doc ? doc->GetCompositionEditor() : nullptr, parent);
  sheet.DoModal();
}

// Passes neither item nor editor, so the sheet cannot change the project: the comments are
// disabled and applying writes nothing.
void ShowSequenceProperties(CDocument* document, NLDigitalData* movie, CWnd* parent) {
  int fps = 30;
  if (auto* doc = dynamic_cast<CMontaqDoc*>(document); doc && doc->GetProjectEditor()) {
    const EditRate rate = doc->GetProjectEditor()->GetProjectRate();
    if (rate.denominator > 0) fps = int(double(rate.numerator) / rate.denominator + 0.5);
  }
  CPropertyDialog sheet(LoadAppString(kStrSequenceName), fps, movie, nullptr, nullptr, parent);
  sheet.DoModal();
}

void CDetachOptionsDialog::DoDataExchange(CDataExchange* dx) {
  DDX_Check(dx, kCtlDetachFirst, first);
  DDX_Check(dx, kCtlDetachSecond, second);
}

// The two results are written on OK only; after a cancel the caller's values are as they were.
bool AskDetachOptions(bool* first, bool* second, CWnd* parent) {
  CDetachOptionsDialog dialog(parent);
  if (dialog.DoModal() != IDOK) return false;
  *first = dialog.first != 0;
  *second = dialog.second != 0;
  return true;
}

namespace {
// The media files' filter is the import's.
enum : long { kStrAttachFilter = 21523, kStrAttachTitle = 20045 };
}  // namespace

// The flags make the dialog insist on a path and a file that exist.
CAttachDialog::CAttachDialog(CWnd* parent)
    : CCustomGetFile(nullptr, nullptr,
                     OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST,
                     LoadAppString(kStrAttachFilter).c_str(), kStrAttachTitle, parent) {}

std::string ChooseAttachMediaFile(CWnd* parent) {
  CAttachDialog dialog(parent);
  if (dialog.DoModal() != IDOK) return {};
  return dialog.GetPathName();
}
