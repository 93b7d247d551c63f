#pragma once
// The toolkit's font database filled on a thread of its own while start-up
// goes on. Filling it reads the desktop's whole font configuration and the
// cache of every font folder; the first text measured or drawn waits for
// that, which at start-up is the first thing the program draws. Started
// right after the application, the work runs beside the services' start and
// the resource loading; the first use of a font on the interface thread
// then finds the database filled, or waits for the filling under the
// database's own lock.
#include <thread>

namespace ui {

class FontWarmUp {
 public:
  // Needs the application (StartApplication); without one it does nothing.
  FontWarmUp();
  // Waits for the filling: a process must not tear the toolkit down under it.
  ~FontWarmUp();
  FontWarmUp(const FontWarmUp&) = delete;
  FontWarmUp& operator=(const FontWarmUp&) = delete;

  // Waits until the database is filled.
  void Wait();

 private:
  std::thread worker_;
};

}  // namespace ui
