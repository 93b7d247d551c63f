// The rules behind the project document's commands: which track commands
// are enabled, and which commands stop playback and empty the undo slot
// before they run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/CMontaqDoc.h"

namespace {

// Checks the command rules of CMontaqDoc in two ways: as tables of static predicates, and by
// driving real documents with recording hooks in place. Shown() supplies the base state for the
// track rule, and each table row changes at most one field of a fresh copy. The pre-routing table
// asks three separate questions of each command id. The last test shows those answers at work:
// PreRouteCommand reaches the stop hook for an id that is routed and does not keep playback. The
// monitor hooks are shared between documents, so that test also takes them out again.
TrackRuleState Shown() {
  TrackRuleState s;
  s.sequencerShown = true;
  // Track numbers count from 1: the rows below use 0 for no current track and 4 as the first
  // number past a trackCount of 3.
  s.currentTrack = 1;
  s.trackCount = 3;
  s.videoCount = 1;
  // Audio is already full at 2 of 2 while video has room at 1 of 4. That is why no row expects
  // addAudio to be true; a row that does must also lower audioCount or raise maxAudio.
  s.audioCount = 2;
  s.maxVideo = 4;
  s.maxAudio = 2;
  s.currentType = 1;
  return s;
}

TEST(DocumentCommandRulesTest, TrackCommandsFollowTheCommonTrackRule) {
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas in the rows capture nothing.
    void (*change)(TrackRuleState&);
    bool addVideo, addAudio, addOfType, deleteTrack, addEffect, removeEffect;
  } cases[] = {
      {"shown, video track", [](TrackRuleState&) {}, true, false, true, false, true, false},
      {"sequencer hidden or minimised", [](TrackRuleState& s) { s.sequencerShown = false; },
       false, false, false, false, false, false},
      {"monitor in mode 2", [](TrackRuleState& s) { s.monitorMode = 2; }, false, false, false,
       false, false, false},
      {"no current track", [](TrackRuleState& s) { s.currentTrack = 0; }, false, false, false,
       false, false, false},
      {"current track past the last", [](TrackRuleState& s) { s.currentTrack = 4; }, false, false,
       false, false, false, false},
      {"audio track, room for none",
       [](TrackRuleState& s) { s.currentType = 2; }, true, false, false, true, true, false},
      {"video tracks full",
       [](TrackRuleState& s) { s.videoCount = 4; }, false, false, false, true, true, false},
      {"render track", [](TrackRuleState& s) { s.currentAuxiliary = true; }, true, false, true,
       true, false, false},
      {"on an effect row", [](TrackRuleState& s) { s.currentRow = 1; }, true, false, true, false,
       true, true},
  };
  for (const Case& c : cases) {
    // A new state for each row keeps one row's change from leaking into the next.
    TrackRuleState s = Shown();
    c.change(s);
    EXPECT_EQ(CMontaqDoc::TrackCommandEnabled(ID_ADD_VIDEO_TRACK, s), c.addVideo) << c.name;
    EXPECT_EQ(CMontaqDoc::TrackCommandEnabled(ID_ADD_AUDIO_TRACK, s), c.addAudio) << c.name;
    // The expected value follows the room left for the current track's type: true with video at 1
    // of 4, false with audio at 2 of 2 or video at 4 of 4.
    EXPECT_EQ(CMontaqDoc::TrackCommandEnabled(ID_DELETE_TRACK_OF_TYPE, s), c.addOfType) << c.name;
    // A video track that is the only one cannot be deleted: the base state, with videoCount 1,
    // expects false, and the same track with videoCount 4 expects true.
    EXPECT_EQ(CMontaqDoc::TrackCommandEnabled(ID_DELETE_CURRENT_TRACK, s), c.deleteTrack) << c.name;
    EXPECT_EQ(CMontaqDoc::TrackCommandEnabled(ID_ADD_EFFECT_TRACK, s), c.addEffect) << c.name;
    EXPECT_EQ(CMontaqDoc::TrackCommandEnabled(ID_REMOVE_EFFECT_TRACK, s), c.removeEffect) << c.name;
  }
}

TEST(DocumentCommandRulesTest, PreRoutingLeavesTheListedCommandsAlone) {
  // The two keep flags are independent, and the routed rows cover the four combinations. Ids that
  // are not routed expect false for both. 32772 and 32773, and 43999 and 44000, pin the two edges
  // of the first range.
  struct Case {
    UINT id;
    bool routed, keepsPlayback, keepsUndo;
  } cases[] = {
      {32772, false, false, false},  // below the range
      {32773, true, false, true},    // show the project window
      {32774, true, true, true},     // show the sequencer window
      {32776, true, false, false},   // close the project
      {32798, true, false, false},   // add a video track
      {32809, true, true, true},     // transport
      {32813, true, false, true},    // navigation
      {32821, true, true, false},
      {32826, true, false, false},
      {32837, true, true, false},    // step the track: playback goes on, undo empties
      {32841, true, true, false},
      {32864, true, true, true},
      {32868, true, false, true},
      {43999, true, false, false},
      {44000, false, false, false},
      {57600, true, false, false},   // new project
      {57642, true, true, true},     // select all
      {57643, true, false, true},    // undo
      {57664, true, false, true},    // about
      {57856, false, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CMontaqDoc::IsPreRouted(c.id), c.routed) << c.id;
    EXPECT_EQ(CMontaqDoc::KeepsPlaybackRunning(c.id), c.keepsPlayback) << c.id;
    EXPECT_EQ(CMontaqDoc::KeepsUndoSlot(c.id), c.keepsUndo) << c.id;
  }
}

TEST(DocumentCommandRulesTest, MonitorHooksStopPlaybackAndShowSourceClips) {
  std::vector<std::string> calls;
  MonitorHooks hooks;
  hooks.stopPlayback = [&](CMontaqDoc&) { calls.push_back("stop"); };
  hooks.showSourceClips = [&](CMontaqDoc&, const std::vector<NLComponent*>& clips,
                              const ShowSourceOptions& options) {
    // Recording the clip count and the frame shows what each call passed on, not just that it
    // happened.
    calls.push_back("show " + std::to_string(clips.size()) + " " +
                    std::to_string(options.frame));
  };
  // The hooks hold references to the local vector, so they must be removed before this test
  // returns.
  SetMonitorHooks(hooks);
  {
    // The inner block destroys the document while the hooks are still installed, so a call made on
    // its way out would also show up in the list.
    CMontaqDoc document;
    document.PreRouteCommand(32798);  // stops playback
    document.PreRouteCommand(32809);  // transport: playback goes on
    document.PreRouteCommand(32772);  // not pre-routed
    document.ShowSourceClip(nullptr);  // clears the pane
    ShowSourceOptions at;
    at.frame = 12;
    document.ShowSourceClips({nullptr, nullptr}, at);
  }
  SetMonitorHooks({});
  CMontaqDoc unhooked;
  unhooked.PreRouteCommand(32798);  // nothing installed: nothing happens
  unhooked.ShowSourceClip(nullptr);
  // Comparing the whole list checks order and absence together: one stop from three commands, a
  // null clip passed as an empty list with frame -1, and two null clips still counted as two.
  EXPECT_EQ(calls, (std::vector<std::string>{"stop", "show 0 -1", "show 2 12"}));
}

}  // namespace
