#include "ui/FontWarmUp.h"

#include <dlfcn.h>
#include <sched.h>
#include <unistd.h>

#include <cstdlib>

#include <QFontDatabase>
#include <QStringList>

#include "ui/UiApplication.h"

namespace ui {

FontWarmUp::FontWarmUp() { FillDatabase(); }

bool FontWarmUp::WorthAThread(double load, long processors) {
  return load >= 0 && load + 1.0 < double(processors);
}

namespace {
// The processors this process may run on (a process pinned to one has one).
long OwnProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set);
  return sysconf(_SC_NPROCESSORS_ONLN);
}
}  // namespace

FontWarmUp::FontWarmUp(BeforeApplication, bool anyMachine) {
  double load = -1;
  if (!anyMachine && (getloadavg(&load, 1) != 1 || !WorthAThread(load, OwnProcessors()))) {
    idle_ = true;
    return;
  }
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
  if (idle_ || !ApplicationStarted()) return;
  // Asking for the families fills the database (safe from any thread).
  worker_ = std::thread([] { (void)QFontDatabase::families(); });
}

void FontWarmUp::Wait() {
  if (worker_.joinable()) worker_.join();
}

}  // namespace ui
