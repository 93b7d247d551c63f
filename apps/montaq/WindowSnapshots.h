#pragma once
// The windows' own drawing on request, for the test that drives the program
// on a real X server and compares what the server shows with what each
// window draws of the same state.
//
// With MONTAQ_WINDOW_SNAPSHOTS set to a folder, the program looks for a file
// named "request" there a few times a second. When it appears, every
// visible top-level window and every visible child frame draws itself into
// a picture (PPM, "<n>.ppm"), "index.txt" lists them, bottom to top, one a
// line as "top|frame <n> <x> <y> <width> <height> <title>" in screen
// coordinates (the title as the frame shows it, the modified mark put in), followed by the visible views as "view <class> <x> <y>
// <width> <height>", and "request" is renamed "done". Without the variable
// nothing is watched.

class QObject;

namespace montaq {

// Starts watching the folder of MONTAQ_WINDOW_SNAPSHOTS, when it is set.
void WatchForSnapshotRequests(QObject* owner);

}  // namespace montaq
