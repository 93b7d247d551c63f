// The movie layer's side of the end-to-end run: shell commands and ffprobe,
// and the export dialog's list of export components. A file of its own: the
// movie layer's names clash with the model's.
#include <cstdio>
#include <memory>

#include "EndToEndSupport.h"
#include "monitor/ExportDialogs.h"
#include "support/ReadMedia.h"
#include "ui/PeerLink.h"
#include "ui/UiApplication.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>

namespace e2e {

std::string Shell(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  if (pclose(pipe) != 0) return {};
  return out;
}

bool Run(const std::string& command) { return std::system(command.c_str()) == 0; }

std::string Probe(const std::string& path, const std::string& entries, const std::string& select) {
  return testsupport::Probe(path, entries, "-select_streams " + select, "default=nw=1:nk=1");
}

void UseExportSettingsFolder(const std::string& folder) { CCustomExportFile::SetSettingsRoot(folder); }

bool ChooseExporterByKeys(const std::string& label, std::vector<std::string>* offered) {
  // The list is the control of the exporter's id the framework made.
  QComboBox* list = nullptr;
  for (QWidget* w : QApplication::allWidgets()) {
    ui::detail::PeerLink* link = ui::detail::PeerLink::Of(w);
    if (link != nullptr && link->object != nullptr && link->id == UINT(kCtlExporter))
      list = qobject_cast<QComboBox*>(w);
  }
  if (list == nullptr) return false;
  const int before = list->currentIndex();
  int target = -1;
  for (int i = 0; i < list->count(); ++i) {
    offered->push_back(list->itemText(i).toStdString());
    if (offered->back() == label) target = i;
  }
  if (target < 0) return false;
  // The scripted file dialog shows no window, so its panel's list has no
  // focus to type to: the keys go to the list itself.
  auto type = [&](int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(list, &press);
    QApplication::sendEvent(list, &release);
  };
  for (int i = before; i < target; ++i) type(Qt::Key_Down);
  for (int i = before; i > target; --i) type(Qt::Key_Up);
  ui::PumpEvents();
  return list->currentIndex() == target;
}

}  // namespace e2e
