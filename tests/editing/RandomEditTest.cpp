// Long runs of random edits, each followed by undo and redo: an undone edit
// saves to the very bytes from before it, a redone one to the bytes after
// it, whatever came before. Edits that are refused or fail change nothing,
// no edit leaves a gap without length in a row, and after every step, undo
// and redo the timeline keeps its structure. Each seed of the table
// gives its own run.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "EditingTestSupport.h"
#include "editing/NLCompEditUndoList.h"
#include "editing/NLSelectionList.h"
#include "foundation/Failure.h"
#include "model/NLAttributeFilter.h"
#include "model/NLParameter.h"
#include "support/TestPaths.h"

namespace edittest {
namespace {

class RandomEdits : public EditingTest, public ::testing::WithParamInterface<uint32_t> {
 protected:
  int Random(int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng_); }

  int32_t RandomTrack() { return Random(1, composition->CountTracks()); }
  int32_t RandomTime() {
    int32_t length = 0;
    for (int32_t i = 1; i <= composition->CountTracks(); ++i)
      length = std::max(length, Row(i)->GetLength().count);
    return Random(0, std::max(1, length));
  }
  // A component of a random media row; null when the row is empty.
  NLComponent* RandomItem(int32_t* track) {
    *track = RandomTrack();
    int32_t count = Row(*track)->CountComponents();
    return count ? Item(*track, Random(1, count)) : nullptr;
  }
  // An edit point of a row: the start of one of its components after the first.
  bool RandomEditPoint(int32_t track, int32_t* time) {
    NLSequence* row = Row(track);
    if (row->CountComponents() < 2) return false;
    int32_t start = 0, end = 0;
    row->GetExtent(row->GetNthComponent(Random(2, row->CountComponents())), &start, &end);
    *time = start;
    return true;
  }

  // Every component of the kind on the media rows, or, for effects, on
  // the effect rows, with its track.
  template <class T>
  std::vector<std::pair<T*, int32_t>> All(bool effectRows = false) const {
    std::vector<std::pair<T*, int32_t>> found;
    for (int32_t i = 1; i <= composition->CountTracks(); ++i)
      for (int32_t r = effectRows ? 1 : 0; r <= (effectRows ? composition->GetTrackRowCount(i) : 0);
           ++r)
        if (NLSequence* row = composition->GetTrackSequence(i, r))
          for (int32_t n = 1; n <= row->CountComponents(); ++n)
            if (auto* item = dynamic_cast<T*>(row->GetNthComponent(n)); item && !row->IsGap(item))
              found.emplace_back(item, i);
    return found;
  }
  template <class T>
  T* Pick(std::vector<T>& items) {
    return items.empty() ? nullptr : &items[size_t(Random(0, int(items.size()) - 1))];
  }
  NLFilter* RandomEffect() {
    auto effects = All<NLOneInputFilter>(true);
    auto* picked = Pick(effects);
    return picked ? picked->first : nullptr;
  }
  // The effect's "Master" list or its "Level" list.
  NLKeyFrameList* RandomList(NLFilter* effect) {
    NLKeyFrameList* level = effect->FindListByName("Level");
    return level && Random(0, 1) ? level : effect->GetParameters()->GetMasterList();
  }
  // A source clip of the media rows, alone or inside its play-rate filter.
  NLSourceClip* RandomClip(NLComponent** enclosing) {
    int32_t track = 0;
    NLComponent* item = RandomItem(&track);
    *enclosing = nullptr;
    if (auto* filter = dynamic_cast<NLAttributeFilter*>(item)) {
      *enclosing = filter;
      return filter->GetSourceClipInput();
    }
    return dynamic_cast<NLSourceClip*>(item);
  }
  // Makes a random edit of a media row the one trim point.
  bool RandomTrimPoints() {
    int32_t track = RandomTrack(), time = 0;
    if (!RandomEditPoint(track, &time)) return false;
    sequencer->SetSingleTrimPoint(track, 0, time);
    return true;
  }
  // A range of the timeline, (in, out) not empty.
  void RandomRange(int32_t* in, int32_t* out) {
    *in = RandomTime();
    *out = *in + Random(1, 25);
  }

  std::vector<std::pair<const char*, std::function<void()>>> Edits() {
    return {
        {"split", [this] { editor->SplitAllTracksAtTime(RandomTime()); }},
        {"remove",
         [this] {
           int32_t a = RandomTime(), b = RandomTime();
           if (a != b) editor->RemoveRangeAllTracks(std::min(a, b), std::max(a, b), Random(0, 1));
         }},
        {"remove on a row",
         [this] {
           int32_t a = RandomTime();
           editor->RemoveRangeOnTrack(RandomTrack(), 0, a, a + Random(1, 20), Random(0, 1), false,
                                      false);
         }},
        {"insert space", [this] { editor->InsertGap(RandomTime(), Random(1, 15)); }},
        {"move",
         [this] {
           int32_t from = 0;
           NLComponent* item = RandomItem(&from);
           if (!item) return;
           editor->PostTask(nullptr);
           editor->BeginUndoGroup(34);
           editor->DropComponent(item, RandomTrack(), 0, RandomTime(), int16_t(Random(1, 2)), false,
                                 false, Random(0, 1));
           editor->EndUndoGroup();
         }},
        {"marker",
         [this] {
           int32_t track = 0;
           if (NLComponent* item = RandomItem(&track)) {
             int32_t time = Random(0, std::max(0, item->GetLengthCount() - 1));
             if (Random(0, 1))
               editor->AddMarker(item, time);
             else
               editor->RemoveMarker(item, time);
           }
         }},
        {"name",
         [this] {
           int32_t track = 0;
           if (NLComponent* item = RandomItem(&track))
             editor->SetComponentName(item, Random(0, 1) ? "shot" : "");
         }},
        {"track volume",
         [this] {
           int32_t track = RandomTrack();
           editor->SetTrackVolume(composition.get(), track, Random(0, 512),
                                  composition->GetTrackAudioLevel(track));
         }},
        {"add track", [this] { editor->AddTrack(int16_t(Random(1, 2))); }},
        {"delete track",
         [this] {
           if (composition->CountTracks() > 2) {
             int32_t track = RandomTrack();
             editor->DeleteTrack(int16_t(composition->GetTrackType(track)), track);
           }
         }},
        {"effect row", [this] { editor->AddFilterTrack(RandomTrack()); }},
        {"trim",
         [this] {
           int32_t track = RandomTrack(), time = 0;
           if (!RandomEditPoint(track, &time)) return;
           sequencer->SetSingleTrimPoint(track, 0, time);
           int32_t out = Random(-8, 8), in = Random(0, 1) ? out : Random(-8, 8);
           editor->ApplyTrimToSelection(&out, &in);
         }},
        {"slip",
         [this] {
           int32_t track = 0;
           if (NLComponent* item = RandomItem(&track))
             editor->Slip(item, Random(-5, 5), Random(0, 1));
         }},
        {"slide",
         [this] {
           int32_t track = 0;
           if (NLComponent* item = RandomItem(&track))
             editor->Slide(item, Random(-5, 5), Random(0, 1));
         }},
        {"master clip drop",
         [this] {
           editor->PostTask(nullptr);
           editor->BeginUndoGroup(34);
           editor->DropComponent(master_.get(), RandomTrack(), 0, RandomTime(),
                                 int16_t(Random(1, 2)), Random(0, 1), false, Random(0, 1));
           editor->EndUndoGroup();
         }},
        {"three- or four-point edit",
         [this] {
           int32_t sourceIn = Random(0, 20), sourceOut = sourceIn + Random(1, 30), destIn = 0,
                   destOut = 0;
           RandomRange(&destIn, &destOut);
           editor->InsertOrOverwrite(Random(0, 1) ? NLCompositionEditor::kThreePointEdit
                                                  : NLCompositionEditor::kFourPointEdit,
                                     int16_t(Random(1, 2)), master_.get(), &sourceIn, &sourceOut,
                                     &destIn, &destOut, false, false);
         }},
        {"play rate",
         [this] {
           auto filters = All<NLAttributeFilter>();
           if (auto* picked = Pick(filters)) {
             const float rates[] = {0.5f, 1.0f, 1.5f, 2.0f, 3.0f, -2.0f};
             editor->SetPlayRate(picked->first, rates[Random(0, 5)], Random(0, 1));
           }
         }},
        {"clip volume",
         [this] {
           NLComponent* enclosing = nullptr;
           if (NLSourceClip* clip = RandomClip(&enclosing))
             editor->SetClipVolume(clip, Random(0, 512), clip->GetAudioLevel(), enclosing);
         }},
        {"clip pan",
         [this] {
           NLComponent* enclosing = nullptr;
           if (NLSourceClip* clip = RandomClip(&enclosing))
             editor->SetClipPan(clip, Random(-256, 256), clip->GetAudioPan());
         }},
        {"link",
         [this] {
           int32_t track = 0;
           if (NLComponent* item = RandomItem(&track)) {
             uint32_t id = Random(0, 2) ? uint32_t(Random(1, 3)) : 0;
             editor->SetLink(item, id, id ? 77 : 0);
           }
         }},
        {"transition",
         [this] {
           auto transitions = All<NLTransition>();
           if (auto* picked = Pick(transitions)) {
             int32_t length = Random(0, 12);
             editor->ChangeTransition(picked->first, length, Random(0, length));
           }
         }},
        {"effect in and out",
         [this] {
           if (NLFilter* effect = RandomEffect()) {
             int32_t start = 0, end = 0;
             NLCompositionEditor::GetEffectTimeRange(effect, &start, &end);
             start += Random(-6, 6), end += Random(-6, 6);
             if (Random(0, 1))
               editor->SetComponentInOut(effect, start, end, Random(0, 1));
             else
               editor->ResizeComponent(effect, start, end);
           }
         }},
        {"key frames",
         [this] {
           NLFilter* effect = RandomEffect();
           if (!effect) return;
           editor->PostTask(nullptr);
           editor->BeginUndoGroup(NLFilter::kUndoKeyFrames);
           // Outside such a group a method is set without undo.
           if (Random(0, 2) == 0)
             editor->SetKeyFrameListValue(effect, RandomList(effect),
                                          int16_t(Random(0, 1) ? kMethodTCB : kMethodConstant));
           for (int n = Random(1, 3); n > 0; --n) {
             int32_t value = Random(0, 100);
             editor->SetParameterValue(effect, RandomList(effect), Random(0, 1) ? &value : nullptr,
                                       Random(0, std::max(0, effect->GetLengthCount() - 1)));
           }
           editor->EndUndoGroup();
         }},
        {"delete key frames",
         [this] {
           if (NLFilter* effect = RandomEffect())
             editor->DeleteKeyFrames(effect, Random(1, std::max(1, effect->GetLengthCount() - 1)));
         }},
        {"move key frames",
         [this] {
           if (NLFilter* effect = RandomEffect()) {
             int32_t last = std::max(0, effect->GetLengthCount() - 1);
             editor->MoveKeyFrames(effect, Random(0, last), Random(0, last));
           }
         }},
        {"remove effect row",
         [this] {
           int32_t track = RandomTrack();
           if (int32_t rows = composition->GetTrackRowCount(track))
             editor->RemoveFilterTrack(track, Random(1, rows));
         }},
        {"delete track at",
         [this] {
           if (composition->CountTracks() > 2) editor->DeleteTrackAt(RandomTrack());
         }},
        {"trim mode",
         [this] {
           // The run trims the same trim points again and again, as the trim
           // window does; the sequencer moves them with each trim.
           if (!RandomTrimPoints()) return;
           editor->BeginTrimMode();
           for (int n = Random(1, 4); n > 0; --n) {
             int32_t out = Random(-6, 6), in = Random(0, 1) ? out : Random(-6, 6);
             editor->ApplyTrimToSelection(&out, &in);
           }
           editor->EndTrimMode();
         }},
        {"delete selection",
         [this] {
           int32_t track = 0;
           NLComponent* item = RandomItem(&track);
           if (!item) return;
           sequencer->SelectComponent(track, 0, item, Random(0, 1), false);
           if (Random(0, 1)) {
             int32_t other = 0;
             if (NLComponent* more = RandomItem(&other))
               sequencer->AddToSelection(other, 0, more, false, false);
           }
           sequencer->GetClipSelection().DeleteSelection(Random(0, 1));
         }},
        {"ripple trim",
         [this] {
           int32_t track = RandomTrack(), time = 0;
           if (!RandomEditPoint(track, &time)) return;
           int32_t out = Random(-6, 6), in = Random(0, 1) ? out : Random(-6, 6);
           if (Random(0, 1))
             editor->RippleTrim(track, time, &out, &in);
           else
             editor->TrimNoRipple(track, time, &out, &in);
         }},
    };
  }

  std::string Saved(const char* name) { return SavedBytes(*composition, dir_ + "/" + name); }

  // No row, media or effect row, holds a gap without length.
  bool NoEmptyGap() const {
    for (int32_t i = 1; i <= composition->CountTracks(); ++i)
      for (int32_t r = 0; r <= composition->GetTrackRowCount(i); ++r)
        if (NLSequence* row = composition->GetTrackSequence(i, r))
          for (int32_t n = 1; n <= row->CountComponents(); ++n)
            if (row->IsGap(row->GetNthComponent(n)) &&
                row->GetNthComponent(n)->GetLengthCount() <= 0)
              return false;
    return true;
  }

  void SetUp() override {
    // The writer makes every save last on disk; in memory, where there is
    // such a folder, the many saves of a run cost next to nothing.
    const bool memory = std::filesystem::is_directory("/dev/shm");
    dir_ = (memory ? std::string("/dev/shm") : std::string(testsupport::TestTmp())) +
           "/random-edits-" + std::to_string(::getpid()) + "-" + std::to_string(GetParam());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    EditingTest::TearDown();
    std::filesystem::remove_all(dir_);
  }

  std::mt19937 rng_{GetParam()};
  // What the source monitor holds: dropped and edited in by its clips.
  std::unique_ptr<NLMediaObject> master_ = MakeMasterClip(40, {1, 2});
  std::string dir_;
};

TEST_P(RandomEdits, UndoAndRedoGiveBackTheSavedBytes) {
  Load("V: C10 T4/2 C20 F5 C8 C12 | V: C30 T6/3 C10 F10 C15 | A: C30 C7 F3 C20 | A: C25 C25");
  // Effects with a "Level" list on two tracks, a gap between the first two.
  for (auto [track, length] : {std::pair{1, 12}, {1, 0}, {1, 9}, {2, 20}, {3, 15}}) {
    if (length == 0) {
      NLSequence* row = composition->EnsureEffectRow(track);
      row->AppendComponent(std::make_unique<NLFillerClip>(kRate, "Gap", 5));
      row->UpdatePositions();
      continue;
    }
    NLFilter* effect = AddEffect(*composition, track, length);
    int32_t level = 50;
    effect->DefineParameter("Level", kParamLong, 0x0101, &level, nullptr);
  }
  const auto edits = Edits();
  int undoable = 0;
  // The bytes of the composition as it stands, checked at the end of the
  // step before.
  std::string current = Saved("start.mtq");
  for (int step = 0; step < 300; ++step) {
    const auto& [name, edit] = edits[size_t(Random(0, int(edits.size()) - 1))];
    SCOPED_TRACE(std::string(name) + " at step " + std::to_string(step));
    const std::string before = current;
    const std::string was = Timeline();
    const int posts = app.posts;
    bool failed = false;
    try {
      edit();
    } catch (const CTCLException&) {
      failed = true;  // the window above shows the alert
    }
    ASSERT_TRUE(NoEmptyGap()) << was << "\n  became " << Timeline();
    ASSERT_TRUE(Consistent()) << was << "\n  became " << TimelineFaults();
    const std::string after = Saved("after.mtq");
    // A failed edit posts nothing.
    if (failed) {
      ASSERT_TRUE(!app.held || app.posts == posts) << was;
    }
    // A new task is in the slot when something was posted and the last post
    // was not the null that closes the step before.
    if (failed || !app.held || app.posts == posts) {
      // Refused, failed or without effect: nothing to undo, and nothing
      // changed.
      ASSERT_TRUE(after == before) << was << "\n  became " << Timeline();
      continue;
    }
    ++undoable;
    app.Undo();
    ASSERT_TRUE(Saved("undone.mtq") == before) << was << "\n  undone to " << Timeline();
    ASSERT_TRUE(Consistent()) << was << "\n  undone to " << TimelineFaults();
    app.Redo();
    ASSERT_TRUE(Saved("redone.mtq") == after) << was << "\n  redone to " << Timeline();
    ASSERT_TRUE(Consistent()) << was << "\n  redone to " << TimelineFaults();
    current = after;
    if (Random(0, 2) == 0) {
      app.Undo();
      ASSERT_TRUE(Saved("undone.mtq") == before) << was << "\n  undone to " << Timeline();
      current = before;
    }
  }
  EXPECT_GT(undoable, 120);
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomEdits, ::testing::Values(20261212u, 4099u, 777001u));

}  // namespace
}  // namespace edittest
