#pragma once
// Framework-internal: tool tips asked of windows (OnToolHitTest) and
// control colours asked of their parents (OnCtlColor), both from the
// application's event hook.
class QEvent;
class QWidget;

namespace ui::detail {

// A tool-tip request to `receiver`: shows the tip of the nearest window with
// tool tips enabled; true when such a window took the request.
bool HandleToolTip(QWidget* receiver, QEvent* event);
// Before a control paints: its colours from CtlColor / the parent's
// OnCtlColor, put on its palette.
void ApplyCtlColor(QWidget* receiver);

}  // namespace ui::detail
