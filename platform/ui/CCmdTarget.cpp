/*
 * Stores handlers as ranges with a code, and routes commands, update requests and control notices
 * through the one search in OnCmdMsg. CCmdUI::DoUpdate asks for an update handler first and falls
 * back on whether a command handler exists; CmdUIProbe runs that same route and gathers the
 * answers.
 */
#include "ui/CCmdTarget.h"

void CCmdTarget::MapCommand(UINT id, std::function<void()> handler) {
  Entry e;
  e.first = e.last = id;
  // The wrapper drops the id, so single commands and ranges share one stored function type.
  e.command = [h = std::move(handler)](UINT) { h(); };
  map_.push_back(std::move(e));
}

void CCmdTarget::MapCommandRange(UINT first, UINT last, std::function<void(UINT)> handler) {
  Entry e;
  e.first = first;
  e.last = last;
  e.command = std::move(handler);
  map_.push_back(std::move(e));
}

void CCmdTarget::MapUpdate(UINT id, std::function<void(CCmdUI*)> handler) {
  MapUpdateRange(id, id, std::move(handler));
}

void CCmdTarget::MapUpdateRange(UINT first, UINT last, std::function<void(CCmdUI*)> handler) {
  Entry e;
  e.first = first;
  e.last = last;
  e.code = CN_UPDATE_COMMAND_UI;
  e.update = std::move(handler);
  map_.push_back(std::move(e));
}

void CCmdTarget::MapNotify(UINT id, int code, std::function<void()> handler) {
  Entry e;
  e.first = e.last = id;
  e.code = code;
  e.command = [h = std::move(handler)](UINT) { h(); };
  map_.push_back(std::move(e));
}

bool CCmdTarget::OnCmdMsg(UINT id, int code, void* extra, CmdHandlerInfo* info) {
  // Walks backwards so that the latest matching entry wins.
  for (auto it = map_.rbegin(); it != map_.rend(); ++it) {
    if (it->code != code || id < it->first || id > it->last) continue;
    if (info != nullptr) {
      info->target = this;
      return true;
    }
    if (code == CN_UPDATE_COMMAND_UI) {
      auto* ui = static_cast<CCmdUI*>(extra);
      if (ui == nullptr) return false;
      it->update(ui);
    } else {
      // A copy: the handler may remove this target's entries.
      const std::function<void(UINT)> handler = it->command;
      handler(id);
    }
    return true;
  }
  return false;
}

void CCmdUI::Enable(bool on) {
  enabled = on;
  enableChanged = true;
}

void CCmdUI::SetCheck(int check) { checked = check; }

void CCmdUI::SetRadio(bool on) {
  radio = on;
  checked = on ? 1 : 0;
}

void CCmdUI::SetText(std::string_view t) {
  text = std::string(t);
  textSet = true;
}

bool CCmdUI::DoUpdate(CCmdTarget* target, bool disableIfNoHandler) {
  if (target == nullptr) return false;
  // Cleared for each round, so afterwards the flag speaks only of this target's answer.
  enableChanged = false;
  if (target->OnCmdMsg(m_nID, CN_UPDATE_COMMAND_UI, this, nullptr)) return true;
  if (disableIfNoHandler && !enableChanged) {
    CmdHandlerInfo info;
    // Passing `info` makes this a query: the command is not run, and the answer becomes the
    // enabled state.
    Enable(target->OnCmdMsg(m_nID, CN_COMMAND, nullptr, &info));
  }
  return false;
}

namespace ui {

CmdUIState CmdUIProbe(CCmdTarget* target, UINT id) {
  CmdUIState s;
  if (target == nullptr) return s;
  CCmdUI ui;
  ui.m_nID = id;
  // Starts off, so that without an update handler the result is what DoUpdate's fallback sets.
  ui.enabled = false;
  s.updated = ui.DoUpdate(target, true);
  CmdHandlerInfo info;
  s.handled = target->OnCmdMsg(id, CN_COMMAND, nullptr, &info);
  // An update handler that did not say otherwise leaves the command enabled.
  s.enabled = s.updated && !ui.enableChanged ? true : ui.enabled;
  s.checked = ui.checked;
  s.radio = ui.radio;
  s.text = ui.text;
  return s;
}

}  // namespace ui
