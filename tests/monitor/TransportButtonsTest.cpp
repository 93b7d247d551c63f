// The monitor's transport buttons draw the pictures of the resource
// library: each pane's sixteen buttons show their normal pictures while the
// pane holds a movie, the disabled pictures of play, play in to out and the
// single steps while it holds none, and the held button its pressed one.
#include <QDir>
#include <QImage>

#include "MonitorWindowFixture.h"
#include "ui/CGdiObject.h"
#include "support/TestPaths.h"

namespace {

class TransportButtons : public monitortest::MonitorWindowFixture {
 protected:
  TransportButtons() : MonitorWindowFixture("TransportButtons") {}

  static QImage Picture(UINT id) {
    CBitmap bitmap;
    EXPECT_TRUE(bitmap.LoadBitmap(id)) << id;
    return bitmap.Image().convertToFormat(QImage::Format_RGB32);
  }
  // How many times the bitmap appears, pixel for pixel, in the window.
  static int Count(const QImage& shot, UINT id) {
    const QImage picture = Picture(id);
    if (picture.isNull()) return 0;
    int found = 0;
    for (int y = 0; y + picture.height() <= shot.height(); ++y)
      for (int x = 0; x + picture.width() <= shot.width(); ++x) {
        bool same = true;
        for (int py = 0; same && py < picture.height(); ++py)
          for (int px = 0; same && px < picture.width(); ++px)
            same = shot.pixel(x + px, y + py) == picture.pixel(px, py);
        found += same ? 1 : 0;
      }
    return found;
  }
  QImage Shot(const char* name) {
    view_->Invalidate(false);
    ui::PumpEvents();
    QImage shot = view_->GetSafeHwnd()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_TRUE(QDir().mkpath(testsupport::ArtifactDir()));
    EXPECT_TRUE(shot.save(QString(testsupport::ArtifactDir()) + "/" + name));
    return shot;
  }
};

// Normal, pressed and disabled (0: none) picture of each button in order.
constexpr struct {
  UINT normal, pressed, disabled;
} kButtons[16] = {{20500, 20501, 0},     {20504, 20505, 20601}, {20508, 20509, 20600},
                  {20512, 20513, 0},     {20516, 20517, 0},     {20519, 20520, 20602},
                  {20522, 20523, 20603}, {20525, 20526, 0},     {20528, 20529, 0},
                  {20532, 20533, 0},     {20535, 20536, 0},     {20538, 20539, 0},
                  {20541, 20542, 0},     {20544, 20545, 0},     {20547, 20548, 0},
                  {20550, 20551, 0}};

TEST_F(TransportButtons, EachButtonShowsItsPictureForThePanesState) {
  // Every picture is a picture of its own: a button is told by its picture.
  std::vector<QImage> seen;
  for (const auto& b : kButtons)
    for (UINT id : {b.normal, b.pressed, b.disabled}) {
      if (id == 0) continue;
      const QImage picture = Picture(id);
      ASSERT_FALSE(picture.isNull()) << id;
      EXPECT_EQ(picture.size(), QSize(22, 22)) << id;
      // The three play buttons held in all show the stop square.
      if (id != 20509 && id != 20513) {
        for (const QImage& other : seen) EXPECT_NE(picture, other) << id;
      }
      seen.push_back(picture);
    }

  Row(1, "A0:30 B0:30");
  MakeEditors();
  OpenMonitorWindow();
  // No movie in either pane: the buttons with a disabled picture show it.
  {
    const QImage shot = Shot("monitor-transport-empty.png");
    for (const auto& b : kButtons) {
      if (b.disabled != 0) {
        EXPECT_EQ(Count(shot, b.disabled), 2) << b.disabled;
        EXPECT_EQ(Count(shot, b.normal), 0) << b.normal;
      } else {
        EXPECT_EQ(Count(shot, b.normal), 2) << b.normal;
      }
    }
  }
  // The programme in the program pane: its buttons show their normal
  // pictures; the empty source pane keeps its disabled ones.
  CProgramMonitor* program = view_->Program();
  ASSERT_TRUE(program->BuildMovie(&root_, nullptr, 320, 240, kVideoScale, kFrame, 48000));
  {
    const QImage shot = Shot("monitor-transport.png");
    for (const auto& b : kButtons) {
      EXPECT_EQ(Count(shot, b.normal), b.disabled != 0 ? 1 : 2) << b.normal;
      if (b.disabled != 0) {
        EXPECT_EQ(Count(shot, b.disabled), 1) << b.disabled;
      }
    }
  }
  // The loop turned on holds the loop button in; playing, the play button
  // is held in (its pressed picture, the stop square).
  ASSERT_TRUE(view_->OnCmdMsg(32808, CN_COMMAND, nullptr, nullptr));
  ASSERT_TRUE(view_->OnCmdMsg(32809, CN_COMMAND, nullptr, nullptr));
  ASSERT_TRUE(program->IsPlaying());
  {
    const QImage shot = Shot("monitor-transport-playing.png");
    EXPECT_EQ(Count(shot, 20505), 1);
    EXPECT_EQ(Count(shot, 20504), 0);
    EXPECT_EQ(Count(shot, 20529), 1);
    EXPECT_EQ(Count(shot, 20528), 1);  // the source pane's
  }
}

}  // namespace
