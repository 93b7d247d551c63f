#pragma once
// The project's media import: the user picks media files (several at a
// time) and each becomes a master clip of the project window's current bin.
// The file dialog comes back after each import until the user cancels it.
#include <string>
#include <vector>

#include "ui/CFileDialog.h"

class CMontaqDoc;

constexpr unsigned kStrImportCancelButton = 502;
constexpr unsigned kStrImportButton = 503;
constexpr unsigned kStrImportTitle = 21522;
constexpr unsigned kStrImportFilter = 21523;

// The multi-selection open dialog of the import.
class CImportDialog : public CFileDialog {
 public:
  explicit CImportDialog(const std::string& initialFolder, CWnd* parent = nullptr);
};

// Imports the files into the current bin of the project; answers how many
// master clips were added.
int ImportMediaFiles(CMontaqDoc& doc, const std::vector<std::string>& paths);
// The import loop of the import command.
void RunMediaImport(CMontaqDoc& doc);
