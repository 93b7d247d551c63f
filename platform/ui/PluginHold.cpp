#include "ui/PluginHold.h"

#include <QApplication>
#include <QEvent>
#include <QStringList>

namespace ui {

namespace {

// Gives the plug-ins back once the first paint the application delivers is
// done: Qt looks through their folder again then, which that paint should
// not wait for.
class ReleaseAtFirstPaint final : public QObject {
 public:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint && !posted_) {
      posted_ = true;
      QMetaObject::invokeMethod(QCoreApplication::instance(), [] { ReleasePlugins(); },
                                Qt::QueuedConnection);
    }
    return false;
  }

 private:
  bool posted_ = false;
};

bool gHeld = false;
QStringList* gPaths = nullptr;
ReleaseAtFirstPaint* gWatch = nullptr;

}  // namespace

void HoldBackPlugins() {
  if (gHeld || QCoreApplication::instance() == nullptr) return;
  // The style comes from a plug-in where the user chose one: made now.
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr) QApplication::style();
  gPaths = new QStringList(QCoreApplication::libraryPaths());
  QCoreApplication::setLibraryPaths({});
  gHeld = true;
  gWatch = new ReleaseAtFirstPaint;
  QCoreApplication::instance()->installEventFilter(gWatch);
}

void ReleasePlugins() {
  if (!gHeld) return;
  gHeld = false;
  if (QCoreApplication::instance() != nullptr) {
    QCoreApplication::instance()->removeEventFilter(gWatch);
    QCoreApplication::setLibraryPaths(*gPaths);
  }
  delete gPaths;
  gPaths = nullptr;
  delete gWatch;
  gWatch = nullptr;
}

bool PluginsHeldBack() { return gHeld; }

}  // namespace ui
