#include "ui/FontWarmUp.h"

#include <QFontDatabase>
#include <QStringList>

#include "ui/UiApplication.h"

namespace ui {

FontWarmUp::FontWarmUp() {
  if (!ApplicationStarted()) return;
  // Asking for the families fills the database (safe from any thread).
  worker_ = std::thread([] { (void)QFontDatabase::families(); });
}

FontWarmUp::~FontWarmUp() { Wait(); }

void FontWarmUp::Wait() {
  if (worker_.joinable()) worker_.join();
}

}  // namespace ui
