#include "ui/CFileDialog.h"

#include "ui/ModalAnswers.h"

namespace {

// The name part of a path: after the last '/'.
size_t NameStart(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? 0 : slash + 1;
}

// The dot before the extension, or npos ("name." has an empty one; a
// leading dot is part of the name).
size_t ExtensionDot(const std::string& path) {
  const size_t start = NameStart(path);
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos || dot <= start) return std::string::npos;
  return dot;
}

// The folder part: before the last '/', "/" for the root, empty for none.
std::string FolderOf(const std::string& path) {
  const size_t start = NameStart(path);
  if (start == 0) return std::string();
  return start == 1 ? std::string("/") : path.substr(0, start - 1);
}

}  // namespace

CFileDialog::CFileDialog(bool openFileDialog, const char* defaultExtension, const char* fileName, DWORD flags,
                         const char* filter, CWnd* parent)
    : CDialog(0, parent),
      open_(openFileDialog),
      defaultExtension_(defaultExtension != nullptr ? defaultExtension : ""),
      fileName_(fileName != nullptr ? fileName : ""),
      filter_(filter != nullptr ? filter : "") {
  m_ofn.Flags = flags;
  if (!defaultExtension_.empty() && defaultExtension_.front() == '.') defaultExtension_.erase(0, 1);
}

INT_PTR CFileDialog::DoModal() {
  ui::FileChoiceRequest request;
  request.open = open_;
  request.title = !m_ofn.title.empty() ? m_ofn.title : (open_ ? "Open" : "Save As");
  request.fileName = fileName_;
  request.initialFolder = !m_ofn.initialFolder.empty() ? m_ofn.initialFolder : FolderOf(fileName_);
  request.filters = ui::ParseFileFilter(filter_);
  request.filterIndex = m_ofn.nFilterIndex;
  request.defaultExtension = defaultExtension_;
  request.flags = m_ofn.Flags;
  chosen_.clear();
  const std::optional<ui::FileChoice> choice = ui::CurrentModalAnswers().ChooseFile(request);
  if (!choice || choice->paths.empty()) return IDCANCEL;
  for (const std::string& p : choice->paths) {
    chosen_.push_back(open_ ? p : WithDefaultExtension(p, defaultExtension_));
  }
  m_ofn.nFilterIndex = choice->filterIndex;
  return IDOK;
}

std::string CFileDialog::WithDefaultExtension(const std::string& path, const std::string& extension) {
  if (extension.empty() || path.empty() || path.back() == '/') return path;
  if (ExtensionDot(path) != std::string::npos) return path;
  return path + "." + extension;
}

std::string CFileDialog::GetPathName() const { return chosen_.empty() ? std::string() : chosen_.front(); }

std::string CFileDialog::GetFileName() const {
  const std::string path = GetPathName();
  return path.substr(NameStart(path));
}

std::string CFileDialog::GetFileExt() const {
  const std::string path = GetPathName();
  const size_t dot = ExtensionDot(path);
  return dot == std::string::npos ? std::string() : path.substr(dot + 1);
}

std::string CFileDialog::GetFileTitle() const {
  const std::string path = GetPathName();
  const size_t start = NameStart(path);
  const size_t dot = ExtensionDot(path);
  return path.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
}

std::string CFileDialog::GetFolderPath() const { return FolderOf(GetPathName()); }
