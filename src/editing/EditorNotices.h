#pragma once
// The notices of the composition editor, its undo lists and its tasks to the
// editor's dependents. A task's change code is the notice it sends when it
// runs, so the codes stand here too, one name per number. Unless said
// otherwise the info is the NLEditLocation of the edit.
#include "foundation/NoticeName.h"

struct NLEditLocation;

// A batch of edits begins or ends: 1 do, 2 undo, 3 redo, or the code of
// the task that opened it (a track task's, such as kNoticeTrackMonitored).
struct BatchNotice {
  short code = 0;
};

// After every row task's Do, Undo and Redo.
inline constexpr NoticeName<const NLEditLocation> kNoticeRowEdited{4001};
// The component (object) changed in some way.
inline constexpr NoticeName<const NLEditLocation> kNoticeComponentChanged{4002};
inline constexpr NoticeName<const NLEditLocation> kNoticeEffectSettings{4003};
// With the composition.
inline constexpr NoticeName<const NLEditLocation> kNoticeCompositionDropFrame{4004};
inline constexpr NoticeName<const NLEditLocation> kCodeAddEffectRow{4008};
inline constexpr NoticeName<const NLEditLocation> kCodeRemoveEffectRow{4009};
inline constexpr NoticeName<const NLEditLocation> kNoticeName{4010};
inline constexpr NoticeName<const NLEditLocation> kNoticeComments{4011};
inline constexpr NoticeName<const NLEditLocation> kNoticeInOut{4012};
inline constexpr NoticeName<const NLEditLocation> kNoticeTransition{4013};
inline constexpr NoticeName<const NLEditLocation> kNoticeMarkerAdded{4014};
inline constexpr NoticeName<const NLEditLocation> kNoticeMarkerRemoved{4015};
// The key frames at a time deleted.
inline constexpr NoticeName<const NLEditLocation> kKeyFrameDelete{4016};
inline constexpr NoticeName<const NLEditLocation> kNoticePlayRate{4017};
// A parameter's value set at a time (component, time, list).
inline constexpr NoticeName<const NLEditLocation> kNoticeParameterSet{4018};
// The key frames at a time moved to another.
inline constexpr NoticeName<const NLEditLocation> kKeyFrameMove{4019};
// A key frame recorded before a flag change.
inline constexpr NoticeName<const NLEditLocation> kKeyFrameClipFlag{4021};
// A key frame of the "Master" list went in or out.
inline constexpr NoticeName<const NLEditLocation> kNoticeMasterKeyFrames{4022};
// The interpolation method set.
inline constexpr NoticeName<const NLEditLocation> kKeyFrameMethod{4023};
// With the composition and the track.
inline constexpr NoticeName<const NLEditLocation> kNoticeTrackPatched{4024};
inline constexpr NoticeName<const NLEditLocation> kCodeAddVideoTrack{4025};
inline constexpr NoticeName<const NLEditLocation> kCodeAddAudioTrack{4026};
inline constexpr NoticeName<const NLEditLocation> kCodeDeleteTrack{4027};
inline constexpr NoticeName<const BatchNotice> kNoticeBeginBatch{4028};
inline constexpr NoticeName<const BatchNotice> kNoticeEndBatch{4029};
inline constexpr NoticeName<const NLEditLocation> kNoticeTrackVolume{4030};
inline constexpr NoticeName<const NLEditLocation> kNoticeClipVolume{4031};
inline constexpr NoticeName<const NLEditLocation> kNoticeClipPan{4032};
inline constexpr NoticeName<const NLEditLocation> kNoticeTrackEnabled{4033};
inline constexpr NoticeName<const NLEditLocation> kNoticePosterTime{4034};
// A placement in insert mode, or space inserted.
inline constexpr NoticeName<const NLEditLocation> kNoticePlacedInsert{4035};
// A placement in any other mode.
inline constexpr NoticeName<const NLEditLocation> kNoticePlaced{4036};
// A range removed, leaving a gap.
inline constexpr NoticeName<const NLEditLocation> kNoticeRemovedGap{4037};
// A range removed with ripple.
inline constexpr NoticeName<const NLEditLocation> kNoticeRemovedRipple{4038};
inline constexpr NoticeName<const NLEditLocation> kNoticeRowUndone{4039};
inline constexpr NoticeName<const NLEditLocation> kNoticeRowRedone{4040};
inline constexpr NoticeName<const NLEditLocation> kNoticeTrackMonitored{4041};
inline constexpr NoticeName<const NLEditLocation> kCodeDeleteVideoTrack{4043};
inline constexpr NoticeName<const NLEditLocation> kCodeDeleteAudioTrack{4044};
// (effect, -, -, time, second time, 0) after a list's run.
inline constexpr NoticeName<const NLEditLocation> kNoticeKeyFramesChanged{4045};
// A value set and the key frame moved.
inline constexpr NoticeName<const NLEditLocation> kKeyFrameValueAndMove{4046};
inline constexpr NoticeName<const NLEditLocation> kNoticeAudioControls{4047};
// Every track may have changed: views rebuild.
inline constexpr NoticeName<const NLEditLocation> kNoticeTracksRebuilt{4048};
inline constexpr NoticeName<void> kNoticeTrimOffsets{4049};
// The component, after a resize.
inline constexpr NoticeName<const NLEditLocation> kNoticeResized{4050};
// The clip-volume task's location, after kNoticeClipVolume.
inline constexpr NoticeName<const NLEditLocation> kNoticeClipAudioChanged{4051};

// The edit location an editor notice carries: null for a notice of another
// family, for the batch and trim-offset notices, and for a null info.
inline const NLEditLocation* EditLocationOf(long reason, const void* info) {
  return NoticePayload<kNoticeRowEdited, kNoticeComponentChanged, kNoticeEffectSettings,
                       kNoticeCompositionDropFrame, kCodeAddEffectRow, kCodeRemoveEffectRow, kNoticeName,
                       kNoticeComments, kNoticeInOut, kNoticeTransition, kNoticeMarkerAdded,
                       kNoticeMarkerRemoved, kKeyFrameDelete, kNoticePlayRate, kNoticeParameterSet,
                       kKeyFrameMove, kKeyFrameClipFlag, kNoticeMasterKeyFrames, kKeyFrameMethod,
                       kNoticeTrackPatched, kCodeAddVideoTrack, kCodeAddAudioTrack, kCodeDeleteTrack,
                       kNoticeTrackVolume, kNoticeClipVolume, kNoticeClipPan, kNoticeTrackEnabled,
                       kNoticePosterTime, kNoticePlacedInsert, kNoticePlaced, kNoticeRemovedGap,
                       kNoticeRemovedRipple, kNoticeRowUndone, kNoticeRowRedone, kNoticeTrackMonitored,
                       kCodeDeleteVideoTrack, kCodeDeleteAudioTrack, kNoticeKeyFramesChanged,
                       kKeyFrameValueAndMove, kNoticeAudioControls, kNoticeTracksRebuilt, kNoticeResized,
                       kNoticeClipAudioChanged>(reason, info);
}
