#include "sequencer/EffectPlacement.h"

#include "foundation/Failure.h"
#include "model/NLNInputFilter.h"
#include "model/NLTrack.h"

namespace seq {

namespace {

bool TakesFilters(const NLNInputFilter& composition, int32_t track, short kind) {
  const NLTrack* t = composition.GetTrack(track);
  return t != nullptr && !t->IsAuxiliary() && composition.GetTrackType(track) == uint16_t(kind);
}

// The track to point the user to: the one let go on when it is of the
// filter's kind, else the first that has an FX row, else the first of the
// kind; 0 when the composition has none.
int32_t TrackForFilter(const NLNInputFilter& composition, int32_t track, short kind) {
  if (TakesFilters(composition, track, kind)) return track;
  int32_t first = 0;
  for (int32_t t = 1; t <= composition.CountTracks(); ++t) {
    if (!TakesFilters(composition, t, kind)) continue;
    if (composition.GetTrackRowCount(t) > 0) return t;
    if (first == 0) first = t;
  }
  return first;
}

}  // namespace

std::string EffectPlacementAdvice(const NLNInputFilter& composition, int32_t track, int32_t row,
                                  short kind, const std::function<std::string(long)>& loadString) {
  if (track < 1 || track > composition.CountTracks() || composition.GetTrack(track) == nullptr)
    return {};
  long why = 0;
  if (composition.GetTrack(track)->IsAuxiliary())
    why = kStrFilterOnRenderTrack;
  else if (composition.GetTrackType(track) != uint16_t(kind))
    why = kind == 1 ? kStrVideoFilterOnSound : kStrSoundFilterOnVideo;
  else if (row == 0)
    why = kStrFilterAmongClips;
  else
    return {};
  std::string where;
  if (const int32_t to = TrackForFilter(composition, track, kind); to != 0)
    where = FormatWithOneString(
        loadString(composition.GetTrackRowCount(to) > 0 ? kStrFilterGoesOnFxOf : kStrFilterAddEffectTrack),
        composition.GetTrackLabel(to));
  else
    where = loadString(kind == 1 ? kStrFilterAddVideoTrack : kStrFilterAddSoundTrack);
  return FormatWithOneString(loadString(why), composition.GetTrackLabel(track)) + " " + where;
}

}  // namespace seq
