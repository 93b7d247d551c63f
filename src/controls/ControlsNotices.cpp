#include "controls/ControlsNotices.h"

namespace controls {

std::optional<TimeNoticeAction> TimeNoticeState::OnNotice(long reason, uint32_t flags) {
  TimeNoticeAction action;
  switch (reason) {
    case kNoticeTrackingBegins:
      tracking_ = true;
      action.quality = TrackingQuality();
      action.changeCode = (flags & 16) ? 12 : 16;
      return action;
    case kNoticeTrackingEnds:
      tracking_ = false;
      action.quality = 256;
      action.changeCode = (flags & 16) ? 13 : 17;
      return action;
    case kNoticeTimeSet:
      action.quality = (!tracking_ || (flags & 4)) ? 256 : TrackingQuality();
      action.changeCode = (flags & 16) ? 18 : (flags & 32) ? 19 : 1;
      return action;
    default:
      return std::nullopt;
  }
}

}  // namespace controls
