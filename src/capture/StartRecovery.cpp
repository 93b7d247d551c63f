/*
 * Gathers the capture folders named by the preferences, passes each to the two recovery calls, and
 * words the outcome for the user. The paths those calls return are collected as movies, data and
 * logs in one RecoveredCaptures, which is all that passes from recovery to wording, so the text is
 * built without reading the disk again. An empty text means nothing was recovered, and then no box
 * is shown.
 */
#include "capture/StartRecovery.h"

#include <algorithm>
#include <filesystem>
#include <set>

#include "capture/NLWinLogFile.h"
#include "dvlib/CaptureRecovery.h"
#include "foundation/AppStrings.h"
#include "foundation/CPSPreferences.h"
#include "foundation/NLFSSpecArray.h"
#include "toolbox/FileSpec.h"
#include "toolbox/ResourceFormat.h"
#include "ui/MessageBox.h"

namespace capture {

namespace fs = std::filesystem;

namespace {
constexpr long kMsgCapturesRecovered = 19107, kMsgCaptureDataKept = 19108,
               kMsgBatchLogsRecovered = 19109, kMsgCaptureFolder = 19110;

// Adds a path only if it is an existing directory not yet in the list. The error-code overloads
// report a missing or unreadable path without throwing; a comparison that fails counts as
// different, so the folder is still added.
void AddFolder(std::vector<std::string>* folders, const std::string& path) {
  std::error_code ec;
  if (path.empty() || !fs::is_directory(path, ec)) return;
  // The same folder named twice (a slash more, a link) is recovered once.
  for (const std::string& known : *folders)
    if (fs::equivalent(known, path, ec)) return;
  folders->push_back(path);
}
}  // namespace

std::vector<std::string> PreferredCaptureFolders() {
  std::vector<std::string> folders;
  if (!gPreferences) return folders;
  gPreferences->CheckWorkFolder();
  AddFolder(&folders, gPreferences->GetWorkFolder());
  if (const NLFSSpecArray* list = gPreferences->GetFolderList()) {
    // The list counts from 1, so GetCount() is itself the last index. An entry that yields no spec
    // is passed over.
    for (long i = 1; i <= list->GetCount(); ++i) {
      FSSpec spec;
      if (list->GetSpec(i, &spec)) AddFolder(&folders, FSSpecPath(spec));
    }
  }
  return folders;
}

RecoveredCaptures RecoverCaptureFolders(const std::vector<std::string>& folders) {
  RecoveredCaptures recovered;
  std::vector<std::string> once;
  // Callers may pass any list, so missing folders and repeats are dropped here too, before any
  // recovery begins.
  for (const std::string& folder : folders) AddFolder(&once, folder);
  for (const std::string& folder : once) {
    CaptureRecoveryReport report = RecoverCaptureFolder(folder);
    for (std::string& movie : report.movies) recovered.movies.push_back(std::move(movie));
    for (std::string& kept : report.keptAsData) recovered.data.push_back(std::move(kept));
    for (std::string& log : RecoverCaptureLogs(folder)) recovered.logs.push_back(std::move(log));
  }
  return recovered;
}

std::string RecoveredCapturesText(const RecoveredCaptures& recovered) {
  if (recovered.Empty()) return {};
  // By their names, as the capture folder shows them; by their paths when
  // they lie in more than one folder.
  std::set<std::string> folders;
  // Parents are compared as text. A movie in D:/a and a log in D:/b give two, so each file is
  // named by its full path; with D:/a alone, file names are enough.
  for (const auto* list : {&recovered.movies, &recovered.data, &recovered.logs})
    for (const std::string& path : *list) folders.insert(fs::path(path).parent_path().string());
  const bool whole = folders.size() > 1;
  const auto names = [whole](const std::vector<std::string>& paths) {
    std::string list;
    for (const std::string& path : paths)
      list += (list.empty() ? "\"" : ", \"") +
              (whole ? path : fs::path(path).filename().string()) + "\"";
    return list;
  };
  std::string text;
  const auto paragraph = [&text, &names](long message, const std::vector<std::string>& paths) {
    if (paths.empty()) return;
    if (!text.empty()) text += "\n\n";
    text += toolbox::FormatResource(message, names(paths));
  };
  paragraph(kMsgCapturesRecovered, recovered.movies);
  paragraph(kMsgCaptureDataKept, recovered.data);
  paragraph(kMsgBatchLogsRecovered, recovered.logs);
  // Something was recovered, so there is at least one parent, and without whole there is exactly
  // one: begin() is valid here.
  if (!whole) text += "\n\n" + toolbox::FormatResource(kMsgCaptureFolder, *folders.begin());
  return text;
}

RecoveredCaptures RecoverCapturesAtStart(std::function<void(const std::string&)> tell) {
  RecoveredCaptures recovered = RecoverCaptureFolders(PreferredCaptureFolders());
  const std::string text = RecoveredCapturesText(recovered);
  if (text.empty()) return recovered;
  if (tell)
    tell(text);
  else
    AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
  return recovered;
}

}  // namespace capture
