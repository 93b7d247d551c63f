#include "ui/FontWarmUp.h"

#include <dlfcn.h>

#include <QFontDatabase>
#include <QStringList>

#include "ui/UiApplication.h"

namespace ui {

FontWarmUp::FontWarmUp() { FillDatabase(); }

FontWarmUp::FontWarmUp(BeforeApplication) {
  // The toolkit fills its font database from the font library's
  // configuration; reading it later finds it read. The library is the
  // toolkit's own, already loaded with it: looked up rather than linked,
  // the program needs no more libraries, and without it nothing is read.
  using Init = int (*)();
  const auto init = reinterpret_cast<Init>(dlsym(RTLD_DEFAULT, "FcInit"));
  if (init != nullptr) worker_ = std::thread([init] { (void)init(); });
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
