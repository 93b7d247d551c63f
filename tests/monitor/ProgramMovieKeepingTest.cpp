// The document's monitor model keeps the program pane's movie: the editor's
// range notices build each change once, a batch's undo and redo put the
// movie's edits back, and around a reload of the media the pane lets go of
// the movie and shows the same frame of the fresh copy afterwards, even
// when the change fails.
#include <gtest/gtest.h>

#include <QImage>
#include <stdexcept>

#include "../media/movie/CompositionFixture.h"
#include "app/NLMonitor.h"
#include "editing/NLCompositionEditor.h"
#include "media/movie/NLCompositionMovie.h"
#include "monitor/MonitorPanes.h"
#include "movie/DVCodecComponents.h"

namespace {

class ProgramMovieKeepingTest : public compositiontest::CompositionFixture {
 protected:
  void SetUp() override {
    CompositionFixture::SetUp();
    movie::RegisterCodecFrameDecoders();
    playback_.threading = movie::MovieController::Threading::Inline;
    model_.SetComposition(&root_);
    // As in the program: the model hears the editor before any window.
    model_.AddDependency(&editor_);
  }
  void Build(CProgramMonitor& program) {
    program.AddDependency(&editor_);
    program.SetMonitorModel(&model_);
    ASSERT_TRUE(program.BuildMovie(&root_, nullptr, 64, 48, kVideoScale, kFrame, 48000));
  }
  QImage PictureAt(CProgramMonitor& program, int32_t frame) {
    program.GoToFrame(frame + 1, false, false);
    program.GoToFrame(frame, false, false);
    return program.Playing()->Picture().Image();
  }
  int32_t Frames(CProgramMonitor& program) {
    return GetMovieDuration(program.CompositionMovie()->GetMovie()) / kFrame;
  }
  void Batch(short code) {
    const BatchNotice batch{code};
    editor_.NotifyDependents(kNoticeBeginBatch, &batch);
  }

  PanePlayback playback_;
  CBureaucrat editor_{nullptr};
  NLMonitor model_{nullptr};
};

}  // namespace

TEST_F(ProgramMovieKeepingTest, EditsAreBuiltOnceAndUndoAndRedoPutTheMovieBack) {
  NLMediaTrack* row = Row(1, "A0:30");
  CProgramMonitor program(playback_);
  Build(program);
  ASSERT_EQ(Frames(program), 30);

  Batch(1);
  row->AppendComponent(Item(1, "B0:20"));
  row->UpdatePositions();
  NLEditLocation at;
  at.track = 1;
  at.time = 30;
  at.extra = 20;
  editor_.NotifyDependents(kNoticePlacedInsert, &at);
  EXPECT_EQ(Frames(program), 50) << "the inserted range is in the movie once";
  EXPECT_EQ(program.Info().Last(), 50) << "and the pane follows its length, to its end";
  const QImage inserted = PictureAt(program, 35);

  Batch(2);
  EXPECT_EQ(Frames(program), 30) << "undo: the movie's edits before the batch";
  Batch(3);
  EXPECT_EQ(Frames(program), 50) << "redo: the edits after it";
  EXPECT_EQ(PictureAt(program, 35), inserted);
}

TEST_F(ProgramMovieKeepingTest, AReloadGivesThePaneAFreshCopyAtTheSameFrame) {
  Row(1, "A0:30 B0:30");
  CProgramMonitor program(playback_);
  Build(program);
  const QImage before = PictureAt(program, 40);

  for (bool fails : {false, true}) {
    SCOPED_TRACE(fails ? "the change fails" : "the change succeeds");
    const Movie old = program.CompositionMovie()->GetMovie();
    bool letGo = false;
    auto change = [&] {
      letGo = program.Playing() == nullptr && program.Info().Movie() == nullptr;
      if (fails) throw std::runtime_error("disk");
    };
    if (fails)
      EXPECT_THROW(model_.ReloadMovieMedia(change), std::runtime_error);
    else
      model_.ReloadMovieMedia(change);
    EXPECT_TRUE(letGo) << "nothing reads the movie while its media change";
    ASSERT_NE(program.Playing(), nullptr) << "the pane has a movie again";
    EXPECT_EQ(program.Info().GetCurrentFrame(), 40);
    EXPECT_EQ(program.Playing()->Picture().Image(), before);
    EXPECT_EQ(program.Info().Last(), 60);
    EXPECT_NE(program.CompositionMovie()->GetMovie(), old) << "a fresh copy";
  }
}
