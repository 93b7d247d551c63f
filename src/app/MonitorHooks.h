#pragma once
// What a project document asks of its monitor window: stop its playback,
// and show clips in its source pane. The monitor window lives in a layer
// above the shell, so the program's start-up installs these calls; until it
// does, stopping does nothing and nothing is shown.
#include <cstdint>
#include <functional>
#include <vector>

#include "foundation/NoticeName.h"

class CMontaqDoc;
class NLComponent;

// The monitor window's director tells its dependents (the sequencer's
// ribbon bar among them) that its display mode changed; the info is a
// MonitorModeChange: the new display mode (1 movie, 2 trim, 3 effect,
// 4 slip), and whether the window is shown and made active with it.
struct MonitorModeChange {
  int32_t mode = 0;
  bool show = false;
  bool activate = false;
};
inline constexpr NoticeName<const MonitorModeChange> kNoticeMonitorMode{7755};

// How the source pane takes the clips it is given.
struct ShowSourceOptions {
  bool showWindow = true;           // show and bring forward the monitor window
  long frame = -1;                  // the frame to show; -1 the clip's own
  bool waitCursor = false;          // a wait cursor while the clips load
  bool activateSourcePane = false;  // make the source pane the active one
};

struct MonitorHooks {
  // Stops playback in the document's monitor window's current display.
  std::function<void(CMontaqDoc&)> stopPlayback;
  // Loads the clips (or media objects; an empty list clears the pane) into
  // the document's source monitor.
  std::function<void(CMontaqDoc&, const std::vector<NLComponent*>&, const ShowSourceOptions&)>
      showSourceClips;
};

// Installs the calls (empty members: nothing happens). The composition
// root calls it once at start-up; tests install their own.
void SetMonitorHooks(MonitorHooks hooks);
const MonitorHooks& GetMonitorHooks();
