// The track list's waveforms come from the composition movie's sound: a
// clip's columns are inked, a gap's are not, and a composition without a
// movie draws nothing.
#include "CompositionFixture.h"

#include <QDir>
#include <QImage>

#include "media/movie/NLCompositionMovie.h"
#include "sequencer/SequencerWaveforms.h"
#include "ui/CDC.h"
#include "support/TestPaths.h"

using namespace compositiontest;

namespace {

class WaveformPainterTest : public CompositionFixture {
 protected:
  // Paints the track over [0, 60) into a white picture, one column a frame.
  QImage Paint(int32_t track) {
    QImage image(60, 40, QImage::Format_RGB32);
    image.fill(Qt::white);
    CDC dc(&image);
    seq::CompositionWaveformPainter(&root_)(dc, track, NLRect{0, 0, 60, 40}, 0, 60);
    return image;
  }
  static bool Inked(const QImage& image, int x) {
    for (int y = 0; y < image.height(); ++y)
      if (qGreen(image.pixel(x, y)) < 0x80) return true;
    return false;
  }
};

TEST_F(WaveformPainterTest, ClipsAreInkedAndGapsAreNot) {
  Source('A', 0.5);
  Row(1, "A0:20");
  Row(2, "A0:30 F15 A30:15");
  EXPECT_FALSE(Inked(Paint(2), 10)) << "no composition movie yet";
  root_.SetCompositionMovie(std::make_unique<NLCompositionMovie>(&root_, 64, 48, kVideoScale, 48000));
  QImage image = Paint(2);
  QDir().mkpath(testsupport::ArtifactDir());
  image.scaled(240, 160).save(QString(testsupport::ArtifactDir()) + "/sequencer-waveform.png");
  for (int x : {5, 25, 50}) EXPECT_TRUE(Inked(image, x)) << x;
  EXPECT_FALSE(Inked(image, 37));  // the gap
  EXPECT_FALSE(Inked(Paint(1), 10)) << "a video track has no sound";
}

}  // namespace
