#pragma once
// The program's hold on the DV driver, and playing a movie out to the DV
// deck. Live DV output belongs to the open project's engine document; what
// the shell asks of it goes through DVOutputHooks, which the document fills.
#include <functional>

// Whether the program holds the DV driver (started it and has not given it
// back).
extern bool gDVDriverHeld;

// String ids of the driver's start failures.
constexpr unsigned kStrDriverStatus = 527;   // the driver answered a status
constexpr unsigned kStrDriverMissing = 528;  // no driver
constexpr unsigned kStrDriverFailed = 529;   // followed by " %ld" with the error

// What the shell asks of the open project's live DV output. Empty members
// do nothing (no project, or a project without live output).
struct DVOutputHooks {
  std::function<void(bool prime)> start;
  std::function<void(bool giveDriverBack)> stop;
  // Empties the undo slot through the document.
  std::function<void()> postNullTask;
};
void SetDVOutputHooks(DVOutputHooks hooks);
const DVOutputHooks& GetDVOutputHooks();

// What starting and stopping the driver call (the driver library by
// default). `start` answers the driver's error and writes its status.
struct DVDriverCalls {
  std::function<int(long* status)> start;
  std::function<void()> stop;
  static DVDriverCalls Real();
};
void SetDVDriverCalls(DVDriverCalls calls);

// Stops the driver when the program holds it, and clears the hold.
void GiveBackDVDriver();

// Starts the DV driver under the wait cursor: 0 when it runs, 2 after an
// alert that says why not.
int TakeDVDriver();

// Plays a movie out to the DV deck, taking the driver for the time it
// needs it.
class CPrintToVideo {
 public:
  virtual ~CPrintToVideo() = default;
  // `playback` is the movie-to-DV playback routine with its movie and
  // arguments bound. Answers 0 when done, 2 when the driver was not taken.
  // Whatever the routine does (fails or throws), a driver taken here is
  // given back and the project's live output is restarted before Run
  // returns or passes the failure on. The routine's own failure code is
  // kept in LastPlaybackResult.
  int Run(const std::function<long()>& playback);
  long LastPlaybackResult() const { return lastResult_; }

 private:
  long lastResult_ = 0;
};
