#pragma once
// The root of every object that receives commands (the application,
// documents, windows, dialogs) and the plain core of command routing.
//
// A target keeps its handlers in a map by command id, with ranges:
// MapCommand for the command itself and MapUpdate for the update handler
// that says whether the command is enabled, checked or which text it shows
// (the CCmdUI record). OnCmdMsg looks in the target's own map; classes that
// route further (views to their document, frames to their active view and
// the application) override it and walk their chain. All of it runs without
// a display.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/UiTypes.h"

// Codes of OnCmdMsg: the command itself, or a request to update its
// interface. Control notices route with their own notice code.
constexpr int CN_COMMAND = 0;
constexpr int CN_UPDATE_COMMAND_UI = -1;

class CCmdUI;

// Filled in when OnCmdMsg is asked only whether a handler exists.
struct CmdHandlerInfo {
  const class CCmdTarget* target = nullptr;
};

class CCmdTarget {
 public:
  CCmdTarget() = default;
  virtual ~CCmdTarget() = default;
  CCmdTarget(const CCmdTarget&) = delete;
  CCmdTarget& operator=(const CCmdTarget&) = delete;

  // Routes command `id` with `code` (CN_COMMAND, CN_UPDATE_COMMAND_UI with
  // `extra` the CCmdUI*, or a control's notice code). With `info` it only
  // answers whether a handler exists (and which target has it), running
  // nothing. True when handled.
  virtual bool OnCmdMsg(UINT id, int code, void* extra, CmdHandlerInfo* info);

  // The handlers of this object. Later entries win over earlier ones for
  // the same id, so a derived class overrides its base's handler.
  void MapCommand(UINT id, std::function<void()> handler);
  void MapCommandRange(UINT first, UINT last, std::function<void(UINT id)> handler);
  void MapUpdate(UINT id, std::function<void(CCmdUI*)> handler);
  void MapUpdateRange(UINT first, UINT last, std::function<void(CCmdUI*)> handler);
  // A control notice (`code` as the control sends it, e.g. EN_CHANGE).
  void MapNotify(UINT id, int code, std::function<void()> handler);

 private:
  struct Entry {
    UINT first = 0;
    UINT last = 0;
    int code = CN_COMMAND;
    std::function<void(UINT)> command;
    std::function<void(CCmdUI*)> update;
  };
  std::vector<Entry> map_;
};

// The update record of one command: handlers set what they know; whoever
// asked (a menu, a bar, a probe) applies it.
class CCmdUI {
 public:
  virtual ~CCmdUI() = default;
  UINT m_nID = 0;
  UINT m_nIndex = 0;

  virtual void Enable(bool on = true);
  // 0 unchecked, 1 checked, 2 indeterminate.
  virtual void SetCheck(int check = 1);
  virtual void SetRadio(bool on = true);
  virtual void SetText(std::string_view text);

  // Asks `target` (and its chain); without an update handler, a command
  // that has no handler either is disabled when `disableIfNoHandler`.
  // Answers whether an update handler ran.
  bool DoUpdate(CCmdTarget* target, bool disableIfNoHandler);

  // What the handlers said (unset parts keep their defaults).
  bool enabled = true;
  int checked = 0;
  bool radio = false;
  bool textSet = false;
  std::string text;
  bool enableChanged = false;
};

namespace ui {

// What the real route answers for a command, as a menu would see it.
struct CmdUIState {
  bool handled = false;  // a command handler exists somewhere on the route
  bool updated = false;  // an update handler ran
  bool enabled = false;
  int checked = 0;
  bool radio = false;
  std::string text;
};
CmdUIState CmdUIProbe(CCmdTarget* target, UINT id);

}  // namespace ui
