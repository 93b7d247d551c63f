/*
 * Imports chosen media files into the project's current bin. Both routes end in ImportMediaFiles:
 * the dialog calls it while still open for movies and sounds, and RunMediaImport calls it once the
 * dialog has closed on a choice with still images.
 */
#include "app/MediaImport.h"

#include "app/CMontaqDoc.h"
#include "editing/NLProjectEditor.h"
#include "editing/ProjectImportFiles.h"
#include "foundation/AppStrings.h"
#include "foundation/Failure.h"
#include "model/NLComponentBin.h"
#include "model/NLHeader.h"
#include "toolbox/FileSpec.h"

namespace {

std::string ImportStringOr(unsigned id, const char* fallback) {
  std::string s = LoadAppString(long(id));
  return s.empty() ? fallback : s;
}

int CountBinItems(CMontaqDoc& doc, int bin) {
  NLHeader* header = doc.GetHeader();
  // Bins are numbered from 1; a number out of range, or a document without a header, counts as 0
  // items.
  if (!header || bin < 1 || bin > header->GetBinList().Count()) return 0;
  return header->GetBinList().CountBinItems(bin);
}

}  // namespace

CImportDialog::CImportDialog(CMontaqDoc& doc, const std::string& initialFolder, CWnd* parent)
    : CFileDialog(
          true, nullptr, nullptr,
          OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY,
          ImportStringOr(kStrImportFilter, "Media Files|*.mov;*.dv;*.wav;*.aif|All Files|*||")
              .c_str(),
          parent),
      doc_(doc) {
  m_ofn.title = ImportStringOr(kStrImportTitle, "Import Media");
  m_ofn.initialFolder = initialFolder;
}

void CImportDialog::OnInitDone() {
  SetControlText(IDCANCEL, ImportStringOr(kStrImportCancelButton, "Done"));
  SetControlText(IDOK, ImportStringOr(kStrImportButton, "Import"));
}

bool CImportDialog::OnFileNameOK() {
  const std::vector<std::string>& paths = GetPathNames();
  // Pictures are placed in dialogs of their own: this one closes, and the
  // choice is imported after it.
  for (const std::string& path : paths)
    if (projectimport::IsStillImageFile(path)) return false;
  ImportMediaFiles(doc_, paths);
  // Open for more, with nothing chosen: the files are in the bin now.
  SetControlText(edt1, "");
  // True keeps the dialog open; the false above lets it close with IDOK.
  return true;
}

int ImportMediaFiles(CMontaqDoc& doc, const std::vector<std::string>& paths) {
  NLProjectEditor* editor = doc.GetProjectEditor();
  if (!editor || paths.empty()) return 0;
  std::vector<FSSpec> files;
  for (const std::string& path : paths) {
    FSSpec spec{};
    OSErr err = PathToFSSpec(path, &spec);
    // A path with no file behind it (fnfErr) still goes to the editor; another error ends the
    // import before a file is added.
    if (err != noErr && err != fnfErr) Failure(err, 0);
    files.push_back(spec);
  }
  int bin = editor->GetCurrentBin();
  if (bin < 1) bin = 1;
  const int before = CountBinItems(doc, bin);
  editor->ImportMediaFile(files, bin, nullptr);
  return CountBinItems(doc, bin) - before;
}

void RunMediaImport(CMontaqDoc& doc) {
  std::string folder;
  for (;;) {
    CImportDialog dialog(doc, folder);
    // IDOK means the choice held a still image, so none of it, movies included, has been imported
    // yet. The next dialog opens in the same folder.
    if (dialog.DoModal() != IDOK) return;
    folder = dialog.GetFolderPath();
    ImportMediaFiles(doc, dialog.GetPathNames());
  }
}
