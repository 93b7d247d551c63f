/*
 * Holds a two-axis scrolling view as plain numbers and draws nothing itself. The document and
 * client sizes come in through setters, and UpdateBars turns them into the needed bars, the
 * remaining client area and a limited position. Scroll input then takes one of two paths:
 * PositionForCode only computes a target, while Wheel turns a delta into a step and moves through
 * ScrollBy. Limits are worked out from doc_ and client_ on request, so client_ has to be current
 * before a position is limited.
 */
#include "app/toolkit/ScrollModel.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "ui/Controls.h"
#include "ui/UiConstants.h"

namespace {

int32_t& Along(CSize& s, ScrollModel::Axis axis) {
  return axis == ScrollModel::kHorizontal ? s.cx : s.cy;
}
int32_t Along(const CSize& s, ScrollModel::Axis axis) {
  return axis == ScrollModel::kHorizontal ? s.cx : s.cy;
}
int32_t Along(const CPoint& p, ScrollModel::Axis axis) {
  return axis == ScrollModel::kHorizontal ? p.x : p.y;
}

}  // namespace

void ScrollModel::SetTrueClientSize(CSize size) {
  trueClient_ = size;
  // UpdateBars goes first because the automatic page is taken from the client_ it computes.
  UpdateBars();
  UpdateAutoSizes();
}

void ScrollModel::SetDocSize(CSize size) {
  doc_ = size;
  UpdateBars();
}

void ScrollModel::SetScrollSizes(const CSize* page, const CSize* line) {
  autoPage_ = page == nullptr;
  autoLine_ = line == nullptr;
  if (page != nullptr) page_ = *page;
  if (line != nullptr) line_ = *line;
  UpdateAutoSizes();
}

void ScrollModel::UpdateAutoSizes() {
  if (autoPage_) {
    page_ = CSize(std::max(client_.cx - 1, 0), std::max(client_.cy - 1, 0));
    if (autoLine_) line_ = CSize(page_.cx / 10, page_.cy / 10);
  } else if (autoLine_) {
    line_ = CSize(page_.cx / 10, page_.cy / 10);
  }
}

void ScrollModel::UpdateBars() {
  // 1. Too small for any bar: both disabled.
  allDisabled_ = false;
  if (trueClient_.cx <= barRoom_.cx && trueClient_.cy <= barRoom_.cy) {
    // An empty client area, such as 0 by 0, leaves the bars' enabled flags as they were.
    if (trueClient_.cx > 0 || trueClient_.cy > 0) {
      bars_[kHorizontal].enabled = bars_[kVertical].enabled = false;
      allDisabled_ = true;
    }
    client_ = trueClient_;
    return;
  }
  // 2. Which bars are needed; each one takes room from the other axis.
  CSize range(doc_.cx - trueClient_.cx, doc_.cy - trueClient_.cy);
  // With a document of 1000 by 500, a view of 510 by 500 and bars of 16, range starts as 490 by 0.
  // The horizontal bar raises range.cy to 16, so the vertical bar is needed too and range.cx
  // becomes 506.
  bool needH = bars_[kHorizontal].present && range.cx > 0;
  if (!needH) {
    pos_.x = 0;
  } else {
    range.cy += barRoom_.cy;
  }
  const bool needV = bars_[kVertical].present && range.cy > 0;
  if (!needV) {
    pos_.y = 0;
  } else {
    range.cx += barRoom_.cx;
  }
  // The vertical bar can make the horizontal one necessary after needH was decided, so that axis
  // gets a second look.
  if (needV && !needH && bars_[kHorizontal].present && range.cx > 0) {
    needH = true;
    range.cy += barRoom_.cy;
  }
  if (range.cx > 0 && pos_.x > range.cx) pos_.x = range.cx;
  if (range.cy > 0 && pos_.y > range.cy) pos_.y = range.cy;
  // 3. The client area without the needed bars.
  client_ = CSize(trueClient_.cx - (needV ? barRoom_.cx : 0),
                  trueClient_.cy - (needH ? barRoom_.cy : 0));
  ScrollToPosition(pos_);
  // 4. The bars.
  const bool needed[2] = {needH, needV};
  for (Axis a : {kHorizontal, kVertical}) {
    Bar& bar = bars_[a];
    bar.needed = needed[a];
    bar.enabled = needed[a];
    // The last position a bar can reach is rangeMax - page + 1. For the document above that is 999
    // - 494 + 1 = 506, the same as the scroll limit.
    bar.rangeMax = needed[a] ? Along(doc_, a) - 1 : 0;
    bar.page = needed[a] ? Along(client_, a) : 0;
  }
}

CSize ScrollModel::GetScrollLimit() const {
  // Kept at 0 or more, since std::clamp needs its upper bound to be at least the lower one.
  return CSize(std::max(doc_.cx - client_.cx, 0), std::max(doc_.cy - client_.cy, 0));
}

CSize ScrollModel::ScrollToPosition(CPoint position) {
  const CSize limit = GetScrollLimit();
  const CPoint old = pos_;
  pos_.x = std::clamp(position.x, 0, limit.cx);
  pos_.y = std::clamp(position.y, 0, limit.cy);
  return CSize(pos_.x - old.x, pos_.y - old.y);
}

bool ScrollModel::ScrollBy(CSize delta, bool doScroll, CSize* moved) {
  if (moved != nullptr) *moved = CSize();
  if (!IsUsable(kHorizontal)) delta.cx = 0;
  if (!IsUsable(kVertical)) delta.cy = 0;
  const CSize limit = GetScrollLimit();
  // In 64 bits: a delta near the ends of the range must not wrap.
  const CPoint target(int32_t(std::clamp<int64_t>(int64_t(pos_.x) + delta.cx, 0, limit.cx)),
                      int32_t(std::clamp<int64_t>(int64_t(pos_.y) + delta.cy, 0, limit.cy)));
  if (target == pos_) return false;
  if (!doScroll) return true;
  if (moved != nullptr) *moved = CSize(target.x - pos_.x, target.y - pos_.y);
  pos_ = target;
  return true;
}

// The line and page codes may answer a position outside the limits, such as -5 for a line of 10 at
// position 5; ScrollToPosition limits it.
int32_t ScrollModel::PositionForCode(Axis axis, UINT code, int32_t trackPos) const {
  const int32_t pos = Along(pos_, axis);
  const int32_t line = Along(line_, axis);
  const int32_t page = Along(page_, axis);
  switch (code) {
    case SB_LINEUP:
      return pos - line;
    case SB_LINEDOWN:
      return pos + line;
    case SB_PAGEUP:
      return pos - page;
    case SB_PAGEDOWN:
      return pos + page;
    case SB_THUMBTRACK:
      return trackPos;
    case SB_TOP:
      return 0;
    case SB_BOTTOM:
      return Along(GetScrollLimit(), axis);
    default:
      return pos;
  }
}

int32_t ScrollModel::WheelStep(Axis axis, int delta, int linesPerNotch) {
  // A turn the other way drops what was left of the last direction.
  if ((delta > 0 && wheelRest_ < 0) || (delta < 0 && wheelRest_ > 0)) wheelRest_ = 0;
  const int32_t page = std::max(Along(page_, axis), 0);
  const int32_t line = Along(line_, axis);
  const bool pageAtATime = linesPerNotch == kWheelPageScroll || linesPerNotch < 0;
  const int64_t perNotch = pageAtATime ? 1 : std::max(linesPerNotch, 0);
  // At 3 lines per notch a delta of 50 adds 150: one line scrolls and 30 stays for the next turn.
  // Division truncates toward zero, so -150 leaves -30 in the same way.
  wheelRest_ += int64_t(delta) * perNotch;
  const int64_t units = wheelRest_ / WHEEL_DELTA;  // whole lines (or pages)
  wheelRest_ -= units * WHEEL_DELTA;
  if (units == 0) return 0;
  // Away from the user (positive delta) scrolls up or left.
  int64_t step = pageAtATime ? -units * page : -units * line;
  // At most one page per turn, whichever the direction.
  const int64_t cap = page > 0 ? page : std::max(line, 1);
  // What the cap cuts off is lost, since wheelRest_ has already been reduced by all the units.
  step = std::clamp<int64_t>(step, -cap, cap);
  return int32_t(step);
}

bool ScrollModel::WheelAxis(UINT keyFlags, Axis* axis) const {
  if (keyFlags & (MK_SHIFT | MK_CONTROL)) return false;
  if (IsUsable(kVertical) && !wheelHorizontal_) {
    *axis = kVertical;
  } else if (IsUsable(kHorizontal)) {
    *axis = kHorizontal;
  } else {
    return false;
  }
  return true;
}

bool ScrollModel::Wheel(UINT keyFlags, int delta, int linesPerNotch, CSize* moved) {
  if (moved != nullptr) *moved = CSize();
  Axis axis;
  if (!WheelAxis(keyFlags, &axis)) return false;
  const int32_t step = WheelStep(axis, delta, linesPerNotch);
  CSize d;
  Along(d, axis) = step;
  if (step != 0) ScrollBy(d, true, moved);
  // The turn counts as taken even when it is too small to scroll or the position is at its limit.
  return true;
}
