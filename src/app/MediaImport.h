#pragma once
// The project's media import: the user picks media files (several at a
// time) and each becomes a master clip of the project window's current bin.
// The file dialog stays open for more after movies and sounds are imported;
// a choice with still images closes it, its pictures are placed one by one,
// and it comes back. The import ends when the user cancels the dialog.
#include <string>
#include <vector>

#include "ui/CFileDialog.h"

class CMontaqDoc;

constexpr unsigned kStrImportCancelButton = 502;
constexpr unsigned kStrImportButton = 503;
constexpr unsigned kStrImportTitle = 21522;
constexpr unsigned kStrImportFilter = 21523;

// The multi-selection open dialog of the import: it imports a choice of
// movies and sounds as it is made and stays open; a choice with still
// images closes it, to be imported after it.
class CImportDialog : public CFileDialog {
 public:
  CImportDialog(CMontaqDoc& doc, const std::string& initialFolder, CWnd* parent = nullptr);

 protected:
  // The buttons say what they do here: OK imports the choice, and the
  // dialog, open for more, is left with Done.
  void OnInitDone() override;
  bool OnFileNameOK() override;

 private:
  CMontaqDoc& doc_;
};

// Imports the files into the current bin of the project; answers how many
// master clips were added.
int ImportMediaFiles(CMontaqDoc& doc, const std::vector<std::string>& paths);
// The import loop of the import command.
void RunMediaImport(CMontaqDoc& doc);
