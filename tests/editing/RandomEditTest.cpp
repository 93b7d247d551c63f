// Long runs of random edits, each followed by undo and redo: an undone edit
// saves to the very bytes from before it, a redone one to the bytes after
// it, whatever came before. Edits that are refused change nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "EditingTestSupport.h"
#include "editing/NLCompEditUndoList.h"

namespace edittest {
namespace {

class RandomEdits : public EditingTest {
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
    };
  }

  std::string Saved(const char* name) { return SavedBytes(*composition, dir_ + "/" + name); }

  void SetUp() override { std::filesystem::create_directories(dir_); }
  void TearDown() override {
    EditingTest::TearDown();
    std::filesystem::remove_all(dir_);
  }

  std::mt19937 rng_{20261212};
  std::string dir_ = std::string(MQ_TEST_TMP) + "/random-edits";
};

TEST_F(RandomEdits, UndoAndRedoGiveBackTheSavedBytes) {
  Load("V: C10 T4/2 C20 F5 C8 C12 | V: C30 F10 C15 | A: C30 C7 F3 C20 | A: C25 C25");
  const auto edits = Edits();
  int undoable = 0;
  for (int step = 0; step < 150; ++step) {
    const auto& [name, edit] = edits[size_t(Random(0, int(edits.size()) - 1))];
    SCOPED_TRACE(std::string(name) + " at step " + std::to_string(step));
    const std::string before = Saved("before.mtq");
    CTask* previous = app.held.get();
    edit();
    const std::string after = Saved("after.mtq");
    if (!app.held || app.held.get() == previous) {
      // Refused or without effect: nothing to undo, and nothing changed.
      EXPECT_TRUE(after == before) << Timeline();
      continue;
    }
    ++undoable;
    app.Undo();
    ASSERT_TRUE(Saved("undone.mtq") == before) << Timeline();
    app.Redo();
    ASSERT_TRUE(Saved("redone.mtq") == after) << Timeline();
    if (Random(0, 2) == 0) {
      app.Undo();
      ASSERT_TRUE(Saved("undone.mtq") == before) << Timeline();
    }
  }
  EXPECT_GT(undoable, 75);
}

}  // namespace
}  // namespace edittest
