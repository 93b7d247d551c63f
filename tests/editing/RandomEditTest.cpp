// Long runs of random edits, each followed by undo and redo: an undone edit
// saves to the very bytes from before it, a redone one to the bytes after
// it, whatever came before. Edits that are refused or fail change nothing,
// and no edit leaves a gap without length in a row. Each seed of the table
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
#include "foundation/Failure.h"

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
    dir_ = (memory ? std::string("/dev/shm") : std::string(MQ_TEST_TMP)) + "/random-edits-" +
           std::to_string(::getpid()) + "-" + std::to_string(GetParam());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    EditingTest::TearDown();
    std::filesystem::remove_all(dir_);
  }

  std::mt19937 rng_{GetParam()};
  std::string dir_;
};

TEST_P(RandomEdits, UndoAndRedoGiveBackTheSavedBytes) {
  Load("V: C10 T4/2 C20 F5 C8 C12 | V: C30 F10 C15 | A: C30 C7 F3 C20 | A: C25 C25");
  const auto edits = Edits();
  int undoable = 0;
  // The bytes of the composition as it stands, checked at the end of the
  // step before.
  std::string current = Saved("start.mtq");
  for (int step = 0; step < 150; ++step) {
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
    app.Redo();
    ASSERT_TRUE(Saved("redone.mtq") == after) << was << "\n  redone to " << Timeline();
    current = after;
    if (Random(0, 2) == 0) {
      app.Undo();
      ASSERT_TRUE(Saved("undone.mtq") == before) << was << "\n  undone to " << Timeline();
      current = before;
    }
  }
  EXPECT_GT(undoable, 75);
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomEdits, ::testing::Values(20261212u, 4099u, 777001u));

}  // namespace
}  // namespace edittest
