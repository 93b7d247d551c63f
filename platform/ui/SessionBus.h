#pragma once
// The desktop's message bus where none can be reached.
//
// The toolkit asks the session's message bus for a global menu bar and for
// accessibility. Where the session names no bus, has no bus socket of the
// user's, and has no bus launcher installed (as on a bare X server or a
// test machine), that ask still forks the program to run a launcher that is
// not there, and waits for it: some 10 ms at every start, before the main
// window is shown. There the program tells the bus library at once that
// the session has no bus; where any of the three is there, nothing changes.
#include <string>

namespace ui {

// Whether the bus library could reach or start a session bus: the session
// names a bus (`address`, the environment's DBUS_SESSION_BUS_ADDRESS, is
// set, even to nothing), the runtime folder holds a socket named "bus"
// owned by the user, or a "dbus-launch" program is in `launcherFolder` or
// on `path` (the environment's PATH; the C library's default without one).
bool SessionBusReachable(const char* address, const char* runtimeFolder, const char* path,
                         const std::string& launcherFolder = "/usr/bin");

// Before the application starts: where the process's environment cannot
// reach a session bus, says in it that there is none ("disabled:"), which
// the toolkit's bus library takes without trying to start one. Returns
// whether it did.
bool NoteUnreachableSessionBus();

}  // namespace ui
