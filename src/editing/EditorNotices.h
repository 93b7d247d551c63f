#pragma once
// The notices of the composition editor, its undo lists and its tasks to the
// editor's dependents. A task's change code is the notice it sends when it
// runs, so the codes stand here too, one name per number. Unless said
// otherwise the info is a pointer to an NLEditLocation.

enum EditorNotice : long {
  kNoticeRowEdited = 4001,             // after every row task's Do, Undo and Redo
  kNoticeComponentChanged = 4002,      // the component (object) changed in some way
  kNoticeEffectSettings = 4003,        //
  kNoticeCompositionDropFrame = 4004,  // with the composition
  kCodeAddEffectRow = 4008,            //
  kCodeRemoveEffectRow = 4009,         //
  kNoticeName = 4010,                  //
  kNoticeComments = 4011,              //
  kNoticeInOut = 4012,                 //
  kNoticeTransition = 4013,            //
  kNoticeMarkerAdded = 4014,           //
  kNoticeMarkerRemoved = 4015,         //
  kKeyFrameDelete = 4016,              // the key frames at a time deleted
  kNoticePlayRate = 4017,              //
  kNoticeParameterSet = 4018,          // a parameter's value set at a time (component, time, list)
  kKeyFrameMove = 4019,                // the key frames at a time moved to another
  kKeyFrameClipFlag = 4021,            // a key frame recorded before a flag change
  kNoticeMasterKeyFrames = 4022,       // a key frame of the "Master" list went in or out
  kKeyFrameMethod = 4023,              // the interpolation method set
  kNoticeTrackPatched = 4024,          // with the composition and the track
  kCodeAddVideoTrack = 4025,           //
  kCodeAddAudioTrack = 4026,           //
  kCodeDeleteTrack = 4027,             //
  kNoticeBeginBatch = 4028,            // info: const BatchNotice*
  kNoticeEndBatch = 4029,              // info: const BatchNotice*
  kNoticeTrackVolume = 4030,           //
  kNoticeClipVolume = 4031,            //
  kNoticeClipPan = 4032,               //
  kNoticeTrackEnabled = 4033,          //
  kNoticePosterTime = 4034,            //
  kNoticePlacedInsert = 4035,          // a placement in insert mode, or space inserted
  kNoticePlaced = 4036,                // a placement in any other mode
  kNoticeRemovedGap = 4037,            // a range removed, leaving a gap
  kNoticeRemovedRipple = 4038,         // a range removed with ripple
  kNoticeRowUndone = 4039,             //
  kNoticeRowRedone = 4040,             //
  kNoticeTrackMonitored = 4041,        //
  kCodeDeleteVideoTrack = 4043,        //
  kCodeDeleteAudioTrack = 4044,        //
  kNoticeKeyFramesChanged = 4045,      // (effect, -, -, time, second time, 0) after a list's run
  kKeyFrameValueAndMove = 4046,        // a value set and the key frame moved
  kNoticeAudioControls = 4047,         //
  kNoticeTracksRebuilt = 4048,         // every track may have changed: views rebuild
  kNoticeTrimOffsets = 4049,           // info: null
  kNoticeResized = 4050,               // the component, after a resize
  kNoticeClipAudioChanged = 4051,      // the clip-volume task's location, after kNoticeClipVolume
};

// A batch of edits begins or ends: 1 do, 2 undo, 3 redo, or the code of
// the task that opened it (a track task's, such as kNoticeTrackMonitored).
struct BatchNotice {
  short code = 0;
};
