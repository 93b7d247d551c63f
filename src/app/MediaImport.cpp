#include "app/MediaImport.h"

#include "app/CMontaqDoc.h"
#include "editing/NLProjectEditor.h"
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
  if (!header || bin < 1 || bin > header->GetBinList().Count()) return 0;
  return header->GetBinList().CountBinItems(bin);
}

}  // namespace

CImportDialog::CImportDialog(const std::string& initialFolder, CWnd* parent)
    : CFileDialog(
          true, nullptr, nullptr,
          OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY,
          ImportStringOr(kStrImportFilter, "Media Files|*.mov;*.dv;*.wav;*.aif|All Files|*||")
              .c_str(),
          parent) {
  m_ofn.title = ImportStringOr(kStrImportTitle, "Import Media");
  m_ofn.initialFolder = initialFolder;
}

int ImportMediaFiles(CMontaqDoc& doc, const std::vector<std::string>& paths) {
  NLProjectEditor* editor = doc.GetProjectEditor();
  if (!editor || paths.empty()) return 0;
  std::vector<FSSpec> files;
  for (const std::string& path : paths) {
    FSSpec spec{};
    OSErr err = PathToFSSpec(path, &spec);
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
    CImportDialog dialog(folder);
    if (dialog.DoModal() != IDOK) return;
    const std::vector<std::string>& paths = dialog.GetPathNames();
    if (paths.empty()) return;
    folder = dialog.GetFolderPath();
    ImportMediaFiles(doc, paths);
  }
}
