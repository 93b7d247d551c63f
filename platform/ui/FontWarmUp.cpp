#include "ui/FontWarmUp.h"

#include <fontconfig/fontconfig.h>

#include <QFontDatabase>
#include <QStringList>

#include "ui/UiApplication.h"

namespace ui {

FontWarmUp::FontWarmUp() { FillDatabase(); }

FontWarmUp::FontWarmUp(BeforeApplication) {
  // The configuration the toolkit's font database is filled from; reading
  // it again later finds it read.
  worker_ = std::thread([] { (void)FcInit(); });
}

FontWarmUp::~FontWarmUp() { Wait(); }

void FontWarmUp::FillDatabase() {
  Wait();
  if (!ApplicationStarted()) return;
  // Asking for the families fills the database (safe from any thread).
  worker_ = std::thread([] { (void)QFontDatabase::families(); });
}

void FontWarmUp::Wait() {
  if (worker_.joinable()) worker_.join();
}

}  // namespace ui
