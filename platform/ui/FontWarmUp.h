#pragma once
// The toolkit's font database filled on a thread of its own while start-up
// goes on. Filling it reads the desktop's whole font configuration and the
// cache of every font folder; the first text measured or drawn waits for
// that, which at start-up is the first thing the program draws. Started
// right after the application, the work runs beside the services' start and
// the resource loading; the first use of a font on the interface thread
// then finds the database filled, or waits for the filling under the
// database's own lock.
//
// The reading of the font configuration needs no application: made before
// the application (BeforeApplication), the warm-up reads it beside the
// application's own start (its connection to the window system), and
// FillDatabase, once the application is there, fills the database from it.
// Only where a processor is free for the thread: on a busy machine it
// shortens nothing and costs work of its own (its memory, and the start-up's
// changes of mappings that every running thread of the process then
// follows), and the toolkit reads the fonts when it first needs them.
#include <thread>

namespace ui {

class FontWarmUp {
 public:
  // Needs the application (StartApplication); without one it does nothing.
  FontWarmUp();
  struct BeforeApplication {};
  // Starts reading the font configuration where WorthAThread holds for the
  // machine now (always with `anyMachine`); FillDatabase goes on from it.
  explicit FontWarmUp(BeforeApplication, bool anyMachine = false);
  // Waits for the filling: a process must not tear the toolkit down under it.
  ~FontWarmUp();
  FontWarmUp(const FontWarmUp&) = delete;
  FontWarmUp& operator=(const FontWarmUp&) = delete;

  // Once the application is started: waits until the font configuration
  // is read (so the toolkit never reads it a second time beside it), then
  // fills the database on the thread. Without an application it only waits.
  void FillDatabase();

  // Waits until the work started is done.
  void Wait();

  // Whether a thread of its own pays at a machine's load (processes ready
  // to run, the last minute's average) with `processors` the process may
  // run on: where one is free besides the one starting (never for a process
  // pinned to one processor).
  static bool WorthAThread(double load, long processors);

 private:
  std::thread worker_;
  bool idle_ = false;  // the machine had no processor to spare
};

}  // namespace ui
