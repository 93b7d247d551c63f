#include "WindowSnapshots.h"

#include <cxxabi.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <typeinfo>

#include "ui/CWnd.h"

namespace montaq {

namespace {

std::string Demangled(const char* name) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> text(abi::__cxa_demangle(name, nullptr, nullptr, &status),
                                              std::free);
  return status == 0 && text ? text.get() : name;
}

std::string Geometry(const QWidget* w) {
  const QPoint at = w->mapToGlobal(QPoint(0, 0));
  return std::to_string(at.x()) + " " + std::to_string(at.y()) + " " +
         std::to_string(w->width()) + " " + std::to_string(w->height());
}

// The title as the window's frame shows it. Qt's placeholder for the
// modified mark, "[*]", shows as "*" on a modified window and as nothing on
// another; two in a row stand for a "[*]" of the title's own.
std::string ShownTitle(const QWidget* w) {
  static const QString mark = QStringLiteral("[*]");
  const QString title = w->windowTitle();
  QString shown;
  qsizetype at = 0;
  while (at < title.size()) {
    if (!title.mid(at).startsWith(mark)) {
      shown += title[at++];
      continue;
    }
    int run = 0;
    for (; title.mid(at).startsWith(mark); at += mark.size()) ++run;
    for (int i = 0; i < run / 2; ++i) shown += mark;
    if (run % 2 != 0 && w->isWindowModified()) shown += QLatin1Char('*');
  }
  return shown.toStdString();
}

// The words a button or a label shows, on one line (empty for others).
std::string ShownText(const QWidget* w) {
  QString text;
  if (const auto* button = qobject_cast<const QAbstractButton*>(w))
    text = button->text();
  else if (const auto* label = qobject_cast<const QLabel*>(w))
    text = label->text();
  text.remove(QLatin1Char('&'));
  return text.simplified().toStdString();
}

// One window's own drawing, and its line of the index.
void Draw(QWidget* w, const std::string& kind, int* n, const std::string& folder,
          std::ofstream& index) {
  const std::string name = std::to_string((*n)++) + ".ppm";
  w->grab().toImage().convertToFormat(QImage::Format_RGB888).save(
      QString::fromStdString(folder + "/" + name), "PPM");
  index << kind << " " << name << " " << Geometry(w) << " " << ShownTitle(w) << "\n";
}

void Snapshot(const std::string& folder) {
  std::ofstream index(folder + "/index.txt", std::ios::trunc);
  int n = 0;
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (!top->isVisible()) continue;
    Draw(top, "top", &n, folder, index);
    for (QMdiArea* area : top->findChildren<QMdiArea*>())
      for (QMdiSubWindow* frame : area->subWindowList(QMdiArea::StackingOrder))
        if (frame->isVisible() && !frame->isMinimized()) Draw(frame, "frame", &n, folder, index);
    for (QWidget* child : top->findChildren<QWidget*>()) {
      if (!child->isVisible()) continue;
      // What buttons and labels say, the program's and the toolkit's
      // dialogs' alike.
      if (const std::string text = ShownText(child); !text.empty())
        index << "text " << child->metaObject()->className() << " " << Geometry(child) << " "
              << text << "\n";
      CWnd* wnd = CWnd::FromHandle(child);
      if (wnd == nullptr || wnd->GetSafeHwnd() != child) continue;
      std::string cls = Demangled(typeid(*wnd).name());
      for (char& c : cls)
        if (c == ' ') c = '_';
      index << "view " << cls << " " << Geometry(child) << "\n";
    }
  }
  index.close();
  std::rename((folder + "/request").c_str(), (folder + "/done").c_str());
}

}  // namespace

void WatchForSnapshotRequests(QObject* owner) {
  const char* folder = std::getenv("MONTAQ_WINDOW_SNAPSHOTS");
  if (folder == nullptr || *folder == 0) return;
  auto* timer = new QTimer(owner);
  QObject::connect(timer, &QTimer::timeout, [path = std::string(folder)] {
    if (QFile::exists(QString::fromStdString(path + "/request"))) Snapshot(path);
  });
  timer->start(100);
}

}  // namespace montaq
