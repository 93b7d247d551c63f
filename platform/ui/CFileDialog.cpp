/*
 * Runs a file choice by packing the dialog's settings into a request, handing it to the current
 * modal answers and keeping the returned paths in chosen_. While a file dialog is open, Hooks
 * passes its events to the virtual handlers of the owner, and host_ points at it. The getters
 * therefore have two sources: the live folder and name while host_ is set and chosen_ is empty,
 * otherwise the first chosen path. The CDialog base serves only as an optional extra panel inside
 * the file dialog.
 */
#include "ui/CFileDialog.h"

#include <QWidget>
#include <filesystem>

#include "system/Paths.h"
#include "toolbox/ResourceModule.h"
#include "ui/ModalAnswers.h"
#include "ui/PeerLink.h"
#include "ui/UiResources.h"

namespace {

// The extension with its dot: "." for "name." (an empty one), empty when
// there is none (a leading dot is part of the name).
std::string ExtensionOf(const std::string& path) {
  return std::filesystem::path(path).extension().string();
}

}  // namespace

CFileDialog::CFileDialog(bool openFileDialog, const char* defaultExtension, const char* fileName,
                         DWORD flags, const char* filter, CWnd* parent)
    : CDialog(0, parent),
      open_(openFileDialog),
      defaultExtension_(defaultExtension != nullptr ? defaultExtension : ""),
      fileName_(fileName != nullptr ? fileName : ""),
      filter_(filter != nullptr ? filter : "") {
  m_ofn.Flags = flags;
  // Stored without its dot, since WithDefaultExtension adds one: ".txt" becomes "txt".
  if (!defaultExtension_.empty() && defaultExtension_.front() == '.') defaultExtension_.erase(0, 1);
}

// Tells the dialog object what the open file dialog does; nothing a hook
// throws leaves it (the dialog must still be closed properly).
class CFileDialog::Hooks final : public ui::FileDialogHooks {
 public:
  explicit Hooks(CFileDialog* owner) : owner_(owner) {}
  void Opened(ui::FileDialogHost& host, QWidget* panelParent) override {
    // host_ is set and the panel is made before OnInitDone, so that handler can already change
    // controls, button texts and the filter.
    owner_->host_ = &host;
    ui::detail::Guarded([&] {
      MakePanel(panelParent);
      owner_->OnInitDone();
    });
  }
  void FolderChanged() override {
    ui::detail::Guarded([&] { owner_->OnFolderChange(); });
  }
  void SelectionChanged() override {
    ui::detail::Guarded([&] { owner_->OnFileNameChange(); });
  }
  bool Accepting(const std::vector<std::string>& paths) override {
    // The hook reads the choice through the usual calls, as it will stand.
    owner_->chosen_.clear();
    for (const std::string& p : paths) {
      owner_->chosen_.push_back(owner_->open_ ? p
                                              : WithDefaultExtension(p, owner_->defaultExtension_));
    }
    // OnFileNameOK answers true to refuse. Starting from true means a handler that throws keeps
    // the dialog open, and clearing chosen_ sends the getters back to the live name.
    bool refused = true;
    ui::detail::Guarded([&] { refused = owner_->OnFileNameOK(); });
    if (refused) owner_->chosen_.clear();
    return !refused;
  }
  void Closed() override {
    // The panel goes while host_ is still valid, so handlers run by its destruction can still
    // reach the host.
    if (owner_->GetSafeHwnd() != nullptr) owner_->DestroyWindow();
    owner_->host_ = nullptr;
  }

 private:
  void MakePanel(QWidget* panelParent) {
    if (owner_->m_ofn.templateId == 0) return;
    std::optional<toolbox::DialogTemplate> t =
        ui::FindDialogTemplate(int32_t(owner_->m_ofn.templateId));
    if (!t) return;
    // The panel becomes a child without a caption. WS_VISIBLE is dropped because CreateIndirect
    // would otherwise show it as a separate window before it gets its parent; show() below does it
    // instead.
    t->style = (t->style & ~(WS_POPUP | WS_CAPTION | WS_VISIBLE)) | WS_CHILD;
    if (!owner_->CreateIndirect(*t, nullptr)) return;
    if (panelParent == nullptr) return;  // nothing shown (tests)
    QWidget* panel = owner_->GetSafeHwnd();
    panel->setParent(panelParent, Qt::Widget);
    // Made as a window of its own, it was placed on the screen; in the
    // dialog it starts at the panel's corner.
    panel->move(0, 0);
    panelParent->setMinimumSize(panel->size());
    panel->show();
  }
  CFileDialog* owner_;
};

CFileDialog::~CFileDialog() = default;

void CFileDialog::SetControlText(int id, std::string_view text) {
  // The file name and the OK and Cancel buttons belong to the host, and their texts are dropped
  // when no dialog is open. Other ids are looked up in the panel.
  if (id == edt1) {
    if (host_ != nullptr) host_->SetSpec(std::string(text));
    return;
  }
  if (id == IDOK || id == IDCANCEL) {
    if (host_ != nullptr) host_->SetButtonText(id == IDOK, std::string(text));
    return;
  }
  SetDlgItemText(id, text);
}

void CFileDialog::SelectFilter(int index) {
  // Kept in m_ofn as well, so a filter selected before DoModal goes into the request.
  m_ofn.nFilterIndex = index;
  if (host_ != nullptr) host_->SelectFilter(index);
}

INT_PTR CFileDialog::DoModal() {
  ui::FileChoiceRequest request;
  request.open = open_;
  request.title = !m_ofn.title.empty() ? m_ofn.title : (open_ ? "Open" : "Save As");
  request.fileName = fileName_;
  request.initialFolder =
      !m_ofn.initialFolder.empty() ? m_ofn.initialFolder : sys::FolderOrEmpty(fileName_);
  request.filters = ui::ParseFileFilter(filter_);
  request.filterIndex = m_ofn.nFilterIndex;
  request.defaultExtension = defaultExtension_;
  request.flags = m_ofn.Flags;
  // The hooks are made at the first run and reused later; hooks_ keeps them alive for the whole
  // ChooseFile call, which gets only a raw pointer.
  if (hooks_ == nullptr) hooks_ = std::make_unique<Hooks>(this);
  request.hooks = hooks_.get();
  request.panel = m_ofn.templateId != 0;
  chosen_.clear();
  const std::optional<ui::FileChoice> choice = ui::CurrentModalAnswers().ChooseFile(request);
  // Drops what Accepting stored, so a cancel leaves no path behind; a real choice is filled in
  // again from the answer.
  chosen_.clear();
  if (!choice || choice->paths.empty()) return IDCANCEL;
  for (const std::string& p : choice->paths) {
    // Only a save gets the default extension; names to open are taken as they are.
    chosen_.push_back(open_ ? p : WithDefaultExtension(p, defaultExtension_));
  }
  m_ofn.nFilterIndex = choice->filterIndex;
  return IDOK;
}

std::string CFileDialog::WithDefaultExtension(const std::string& path,
                                              const std::string& extension) {
  if (extension.empty() || path.empty() || path.back() == '/') return path;
  // With "txt", "a/b" becomes "a/b.txt" while "b.dat" stays. "b." stays too, because its extension
  // is "." and not empty, so a final dot lets the user refuse the default.
  if (!ExtensionOf(path).empty()) return path;
  return path + "." + extension;
}

std::string CFileDialog::GetPathName() const {
  if (host_ != nullptr && chosen_.empty()) {
    const std::string folder = host_->Folder(), spec = host_->Spec();
    // An absolute name ignores the folder. Otherwise the two are joined with one slash: "/a" and
    // "b.txt" give "/a/b.txt", and "/" gives "/b.txt".
    if (spec.empty() || spec.front() == '/') return spec;
    return folder.empty() ? spec : folder + (folder.back() == '/' ? "" : "/") + spec;
  }
  return chosen_.empty() ? std::string() : chosen_.front();
}

std::string CFileDialog::GetFileName() const { return sys::NameOf(GetPathName()); }

std::string CFileDialog::GetFileExt() const {
  const std::string dotted = ExtensionOf(GetPathName());
  // Answers without the dot: "a.txt" gives "txt", and both "a" and "a." give an empty string.
  return dotted.empty() ? std::string() : dotted.substr(1);
}

std::string CFileDialog::GetFileTitle() const {
  // Only the last extension is cut: "a.tar.gz" gives "a.tar".
  return std::filesystem::path(GetPathName()).stem().string();
}

std::string CFileDialog::GetFolderPath() const {
  // While the user is still choosing, this is the folder shown, even if an absolute name has been
  // typed.
  if (host_ != nullptr && chosen_.empty()) return host_->Folder();
  return sys::FolderOrEmpty(GetPathName());
}
