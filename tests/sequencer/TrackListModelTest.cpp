/*
 * Checks how the track list is laid out, hit-tested and painted, along with the time ruler and the
 * copies held by the clipboard. Timelines are built from a short text; effects, names and flags
 * are then added, and the rows are laid out before anything is measured or painted. Painting goes
 * into an in-memory image, which is judged by its pixel colours and by a text trace of the drawing
 * calls. Expected positions come partly from fixed pixel sums and partly from the converter and
 * layout that the model itself works with, so a change of margin, row height or zoom shows up in
 * the fixed ones first.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <string>
#include <vector>

#include "editing/EditingTestSupport.h"
#include "editing/NLSequencerTimeConverter.h"
#include "model/NLParameter.h"
#include "model/ObjectFactory.h"
#include "sequencer/SequencerClipboard.h"
#include "sequencer/SequencerGeometry.h"
#include "sequencer/TimeRulerModel.h"
#include "sequencer/TrackListModel.h"
#include "ui/CDC.h"
#include "ui/testing/UiTestApp.h"
#include "support/TestPaths.h"

namespace {

using seq::TrackListModel;

// QRgb and COLORREF store red and blue in opposite order, so the channels are taken apart and
// packed again before colours are compared.
COLORREF Pixel(const QImage& image, int x, int y) {
  QRgb p = image.pixel(x, y);
  return RGB(qRed(p), qGreen(p), qBlue(p));
}

COLORREF FillOf(NLComponent* c) {
  RGB16 fill{}, frame{};
  GetComponentDisplayColors(c, &fill, &frame);
  // The display colours have 16 bits per channel; the shift keeps the high byte, so 0xFF00 becomes
  // 0xFF.
  return RGB(fill.red >> 8, fill.green >> 8, fill.blue >> 8);
}

class TrackListTest : public edittest::EditingTest {
 protected:
  // Qt needs an application object before it can draw text, so one is obtained before any
  // painting.
  void SetUp() override { ui::UiTestApp::Get(testsupport::AppDir()); }
  // Stops short of laying out the rows, so that a test can still add effects and names. The
  // converter is made first because the model is given a pointer to it.
  void Build(const std::string& text) {
    Load(text);
    converter = std::make_unique<NLSequencerTimeConverter>(30, composition.get());
    model = std::make_unique<TrackListModel>(composition.get(), sequencer.get(), converter.get());
  }
  // Call it once the timeline is complete, and again after a zoom change, before measuring or
  // painting.
  void Finish() {
    model->LoadTracks();
    model->UpdateDocumentWidth(800);
  }
  QImage Paint(const CRect& clip, std::vector<std::string>* trace = nullptr) {
    // The image starts at 0,0 even when the clip box doesn't, so a pixel's place in it is its
    // place in the document and needs no offset.
    QImage image(clip.right, clip.bottom, QImage::Format_RGB32);
    // A new QImage holds undefined pixels, so it is filled before drawing.
    image.fill(Qt::white);
    CDC dc(&image);
    dc.SetTrace(trace);
    dc.IntersectClipRect(clip);
    model->Paint(dc, clip);
    return image;
  }
  NLRect RectOf(NLOMFObject* object) {
    NLRect r;
    // A failed lookup marks the test as failed but doesn't stop it; the caller then goes on with
    // whatever the rectangle holds.
    EXPECT_TRUE(model->Layout().GetComponentRect(&r, object));
    return r;
  }

  std::unique_ptr<NLSequencerTimeConverter> converter;
  std::unique_ptr<TrackListModel> model;
};

TEST_F(TrackListTest, RowsAreAsTallAsTheirShownRows) {
  Build("V: C10 | V: C10 | A: C30");
  NLFilter* effect = edittest::AddEffect(*composition, 1, 20);
  ASSERT_NE(effect, nullptr);
  edittest::AddEffect(*composition, 3, 20);
  Finish();
  // The effect row adds 19 pixels to a video track, giving 45, and 36 to the sound track below,
  // giving 62; a track without effects is 26 high.
  EXPECT_EQ(model->GetTrackHeight(1), 5 + 17 + 19 + 4);
  EXPECT_EQ(model->GetTrackHeight(2), seq::kDefaultRowHeight);
  EXPECT_EQ(model->GetTrackHeight(3), 5 + 17 + 36 + 4);
  EXPECT_EQ(model->GetTrackTop(3), 45 + 26);
  // The three heights add up: 45 + 26 + 62 = 133.
  EXPECT_EQ(model->DocumentHeight(), 45 + 26 + 62);
  // Collapsing a track hides its effect rows.
  composition->GetTrack(1)->SetCollapsed(true);
  // The collapsed flag alone doesn't change the stored heights. After the refresh the track below
  // must move up as well, from 45 to 26.
  model->RefreshRows(1);
  EXPECT_EQ(model->GetTrackHeight(1), seq::kDefaultRowHeight);
  EXPECT_EQ(model->GetTrackTop(2), seq::kDefaultRowHeight);
}

TEST_F(TrackListTest, HitTestsFindTracksRowsAndComponents) {
  Build("V: C10 F5 C20 | A: C30");
  NLFilter* effect = edittest::AddEffect(*composition, 1, 12);
  Finish();
  // At this zoom a time t lies at x = 6 + 2t, so time 12 is x 30, inside the gap at 10..15. Down
  // the first track, the media row ends at y 22 and the effect row runs from there; the second
  // track starts at 45.
  struct Case {
    int x, y;
    int32_t track, row;
    NLComponent* component;
  } cases[] = {
      {6 + 2 * 5, 10, 1, 0, Item(1, 1)},         // first clip
      {6 + 2 * 12, 10, 1, 0, Item(1, 2)},        // the gap
      {6 + 2 * 20, 10, 1, 0, Item(1, 3)},        // third clip
      {6 + 2 * 5, 22 + 8, 1, 1, effect},         // the effect row
      {6 + 2 * 5, 45 + 10, 2, 0, Item(2, 1)},    // the sound track
      {6 + 2 * 5, 45 + 26 + 5, -1, -1, nullptr},  // below the last track
  };
  for (const Case& k : cases) {
    seq::TrackHit hit = model->HitTest(CPoint(k.x, k.y));
    EXPECT_EQ(hit.track, k.track) << k.x << "," << k.y;
    EXPECT_EQ(hit.row, k.row) << k.x << "," << k.y;
    EXPECT_EQ(hit.component, k.component) << k.x << "," << k.y;
  }
}

TEST_F(TrackListTest, ATransitionsMiddlePicksItAndItsBandsPickItsClips) {
  // The transition over 36..46 (x 78..98), the cut at 40 (x 86); the media
  // row from y 5 to 22, the clips' bands along its top and bottom.
  Build("V: C40 T10/4 C40");
  Finish();
  NLComponent* transition = Item(1, 2);
  // The transition begins four frames before the cut, 40 - 4 = 36. Points at x 70 and 100 lie
  // outside 78..98 and pick the plain clips. Inside it only the thin bands at the row's edges, y 5
  // and y 21, pick a clip; y 8 and y 19 are already the transition.
  struct Case {
    int x, y;
    NLComponent* component;
  } cases[] = {
      {80, 13, transition}, {96, 8, transition}, {86, 19, transition},
      {82, 5, Item(1, 1)},   // the outgoing clip's band
      {92, 21, Item(1, 3)},  // the incoming clip's band
      {70, 13, Item(1, 1)},  {100, 13, Item(1, 3)},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(model->HitTest(CPoint(k.x, k.y)).component, k.component) << k.x << "," << k.y;
  }
}

TEST_F(TrackListTest, DrawsClipsTransitionsEffectsKeyFramesSelectionAndPlayHead) {
  Build("V: C40 T10/4 C40 F10 C20 | A: C60");
  NLFilter* effect = edittest::AddEffect(*composition, 1, 30);
  effect->SetName("Blur");
  Item(1, 1)->SetName("Beach");
  Finish();
  // Time 70 is x 146, away from the columns sampled for clip colours and for the transition.
  sequencer->SetCurrentTime(70, 0);
  sequencer->SelectComponent(1, 0, Item(1, 3), false, true);

  std::vector<std::string> trace;
  QImage image = Paint(CRect(0, 0, 400, model->DocumentHeight() + 10), &trace);

  // Clips in their display colour (right end, clear of the label).
  NLRect first = RectOf(Item(1, 1));
  EXPECT_EQ(Pixel(image, first.right - 3, (first.top + first.bottom) / 2), FillOf(Item(1, 1)));
  NLRect sound = RectOf(Item(2, 1));
  EXPECT_EQ(Pixel(image, sound.right - 3, (sound.top + sound.bottom) / 2), FillOf(Item(2, 1)));
  // A black line at each block's start.
  EXPECT_EQ(Pixel(image, first.left, first.top + 8), RGB(0, 0, 0));
  // The transition: the outgoing clip's band at the top with its line under
  // it, the transition's own colour in the middle, the cut point's line.
  NLRect t = RectOf(Item(1, 2));
  // Three pixels in is left of the cut line, which lies 2 * 4 = 8 pixels from the transition's
  // start, so the cut line can't be mistaken for the bands' lines.
  int mid = t.left + 3;
  EXPECT_EQ(Pixel(image, mid, t.top), FillOf(Item(1, 1)));
  EXPECT_EQ(Pixel(image, mid, t.top + 1), RGB(0, 0, 0));
  EXPECT_EQ(Pixel(image, mid, t.bottom - 2), RGB(0, 0, 0));
  EXPECT_EQ(Pixel(image, mid, t.bottom - 1), FillOf(Item(1, 3)));
  EXPECT_EQ(Pixel(image, t.left + 2 * 4, t.top + 8), RGB(0, 0, 0));
  // The selected clip's 2-pixel frame.
  NLRect selected = RectOf(Item(1, 3));
  EXPECT_EQ(Pixel(image, selected.right - 1, (selected.top + selected.bottom) / 2), RGB(0, 0, 0));
  EXPECT_EQ(Pixel(image, selected.right - 2, (selected.top + selected.bottom) / 2), RGB(0, 0, 0));
  // The same place on an unselected clip must not be black, which shows that the frame comes from
  // the selection and not from the block's normal border.
  EXPECT_NE(Pixel(image, first.right - 2, (first.top + first.bottom) / 2), RGB(0, 0, 0));
  // The effect block and its key frame handle (time 0 of the effect).
  NLRect fx = RectOf(effect);
  EXPECT_EQ(Pixel(image, fx.right - 3, fx.top + 2), FillOf(effect));
  NLKeyFrame* key = effect->GetParameters()->Get(1)->Get(1);
  NLRect handle = RectOf(key);
  // A black corner with white inside tells the handle's outline from its filling.
  EXPECT_EQ(Pixel(image, handle.left, handle.top), RGB(0, 0, 0));
  EXPECT_EQ(Pixel(image, handle.left + 3, handle.top + 2), RGB(255, 255, 255));
  // The play head over everything.
  int head = converter->TimeToPixel(70);
  // Sampled on the sound track, to show that the line runs down past the first track.
  EXPECT_EQ(Pixel(image, head, sound.top + 3), seq::kPlayHeadColor);
  // Labels with their names, not on the gap.
  auto drawn = [&](const std::string& text) {
    // Compares whole trace entries, so a label counts only if its text matches exactly.
    return std::count(trace.begin(), trace.end(), "DrawText " + text) > 0;
  };
  EXPECT_TRUE(drawn("Beach"));
  EXPECT_TRUE(drawn("Blur"));
  EXPECT_FALSE(drawn("Gap"));
}

TEST_F(TrackListTest, DrawsOnlyWhatMeetsTheClipBox) {
  // 200 clips of 10 frames: a clip box near the end draws a handful.
  std::string row = "V:";
  // Each clip is 20 frames long, so clip n starts at (n - 1) * 20 and the whole track runs to
  // 4000.
  for (int i = 0; i < 200; ++i) row += " C20";
  Build(row);
  for (int32_t i = 1; i <= 200; ++i) Item(1, i)->SetName(("c" + std::to_string(i)).c_str());
  Finish();
  int left = converter->TimeToPixel(3000);
  std::vector<std::string> trace;
  Paint(CRect(left, 0, left + 100, 30), &trace);
  // rfind with position 0 is a prefix test: it counts the labels of the clips named c1 to c200 and
  // leaves out other drawing calls.
  long labels = std::count_if(trace.begin(), trace.end(),
                              [](const std::string& s) { return s.rfind("DrawText c", 0) == 0; });
  // The bounds are loose on purpose: they allow for clips at the edges of the box but fail if
  // anything near all 200 is drawn.
  EXPECT_GE(labels, 4);
  EXPECT_LE(labels, 8);
  // Whole entries are compared, so c1 doesn't also match c151.
  EXPECT_EQ(std::count(trace.begin(), trace.end(), "DrawText c1"), 0);
  EXPECT_EQ(std::count(trace.begin(), trace.end(), "DrawText c151"), 1);  // frames 3000..3019
}

TEST_F(TrackListTest, ClipboardHoldsCopiesNotTheSelectedComponents) {
  Build("V: C10 C20 | A: C30");
  sequencer->SelectComponent(1, 0, Item(1, 2), false, true);
  sequencer->AddToSelection(2, 0, Item(2, 1), false, true);
  auto clipboard = seq::CopySelection(sequencer->GetClipSelection());
  // The entries are indexed below, so a wrong count has to stop the test.
  ASSERT_EQ(clipboard->Entries().size(), 2u);
  EXPECT_NE(clipboard->Entries()[0].copy.get(), Item(1, 2));
  EXPECT_NE(clipboard->Entries()[1].copy.get(), Item(2, 1));
  // The originals go (their undo step dropped); the copies stay whole.
  sequencer->DeselectAll(true);
  app.held.reset();
  sequencer.reset();
  editor.reset();
  composition.reset();
  // Reading the lengths now works only if the copies own their data and don't lean on the
  // destroyed originals.
  EXPECT_EQ(clipboard->Entries()[0].copy->GetLengthCount(), 20);
  EXPECT_EQ(clipboard->Entries()[1].copy->GetLengthCount(), 30);
  EXPECT_EQ(clipboard->Entries()[1].track, 2);
}

TEST_F(TrackListTest, RulerMarksBarAndTouchingMarks) {
  Build("V: C100");
  Finish();
  seq::TimeRulerModel ruler(sequencer.get(), converter.get());
  ruler.SetDocumentWidth(model->GetDocumentWidth());
  sequencer->SetMarks(10, 50);
  auto paint = [&] {
    QImage image(300, seq::kRulerHeight, QImage::Format_RGB32);
    image.fill(Qt::white);
    CDC dc(&image);
    ruler.Paint(dc, CRect(0, 0, 300, seq::kRulerHeight));
    return image;
  };
  QImage apart = paint();
  // With x = 6 + 2t, time 10 is x 26 and time 50 is x 106, less 3 for the out mark's side: 103.
  // The middle, x 64, must show the range colour, while x 123 is past the out mark and must not.
  int inX = converter->TimeToPixel(10), outX = converter->TimeToPixel(50) - 3;
  EXPECT_EQ(Pixel(apart, (inX + outX) / 2, 27), seq::kMarkedRangeColor);
  EXPECT_NE(Pixel(apart, outX + 20, 27), seq::kMarkedRangeColor);
  EXPECT_EQ(Pixel(apart, 100, seq::kRulerLineY), RGB(0, 0, 0));
  // Marks one frame apart overlap in black.
  sequencer->SetMarks(10, 11);
  QImage touching = paint();
  // One frame is only two pixels here, so the two marks cover each other; the shared pixels at x
  // 28 must be black, not the range colour.
  EXPECT_EQ(Pixel(touching, converter->TimeToPixel(10) + 2, 27), RGB(0, 0, 0));
  EXPECT_NE(Pixel(touching, converter->TimeToPixel(10) + 2, 27), seq::kMarkedRangeColor);
}

// A picture of the ruler over the track list of a sequence with video and
// sound tracks, transitions, an effect row with key frames, at two zooms.
TEST_F(TrackListTest, WritesScreenshotsAtTwoZooms) {
  Build("V: C60 T20/10 C80 F20 C50 T15/7 C70 | V: F40 C120 C90 | A: C150 C140 | A: F30 C200");
  const char* names[] = {"Harbour", "Dissolve", "Market", "Gap", "Bridge", "Wipe", "Night"};
  // Items count from 1 and the array from 0. Transitions and gaps are items too, so the seven
  // names include both.
  for (int32_t i = 1; i <= 7; ++i) Item(1, i)->SetName(names[i - 1]);
  // The first item of this track is the gap, so the names start at the second.
  Item(2, 2)->SetName("Title card");
  Item(2, 3)->SetName("Interview");
  Item(3, 1)->SetName("Music");
  Item(3, 2)->SetName("Music 2");
  Item(4, 2)->SetName("Voice");
  NLFilter* effect = edittest::AddEffect(*composition, 1, 90);
  effect->SetName("Colour tint");
  effect->AddMasterKeyFrame(40);
  effect->AddMasterKeyFrame(80);
  edittest::AddEffect(*composition, 3, 120)->SetName("Level");
  Item(1, 3)->AddMarker(Item(1, 3)->GetEffectiveStart() + 30);
  sequencer->SetMarks(60, 150);
  sequencer->SetCurrentTime(110, 0);
  sequencer->SelectComponent(1, 0, Item(1, 5), false, true);
  // Saving fails if the folder isn't there, so it is made first.
  QDir().mkpath(testsupport::ArtifactDir());
  for (int32_t zoom : {5, 3}) {
    converter->SetZoomLevel(zoom);
    // Pixel positions depend on the zoom, so the layout and document width are worked out again on
    // each pass, and the ruler below gets the new width.
    Finish();
    seq::TimeRulerModel ruler(sequencer.get(), converter.get());
    ruler.SetDocumentWidth(model->GetDocumentWidth());
    int width = 900, height = seq::kRulerHeight + model->DocumentHeight() + 20;
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
      // The block ends the drawing context before the image is saved and sampled.
      CDC dc(&image);
      ruler.Paint(dc, CRect(0, 0, width, seq::kRulerHeight));
      // The ruler is painted first, in the image's own coordinates. The origin then moves down by
      // the ruler's height, so the track list can still paint from y 0.
      dc.SetViewportOrg(0, seq::kRulerHeight);
      dc.IntersectClipRect(CRect(0, 0, width, height - seq::kRulerHeight));
      model->Paint(dc, CRect(0, 0, width, height - seq::kRulerHeight));
    }
    std::string path =
        std::string(testsupport::ArtifactDir()) + "/sequencer-zoom" + std::to_string(zoom) + ".png";
    ASSERT_TRUE(image.save(QString::fromStdString(path)));
    // 15 pixels below the ruler is inside the first track's media row, so this also proves the
    // shift of origin.
    EXPECT_EQ(Pixel(image, converter->TimeToPixel(110), seq::kRulerHeight + 15), seq::kPlayHeadColor);
  }
}

}  // namespace

namespace {

TEST_F(TrackListTest, WaveformsOnSoundRowsThatShowThemOverTheVisibleTimes) {
  Build("V: C100 | A: C100 | A: C60");
  Finish();
  struct Call {
    int32_t track;
    NLRect rect;
    int32_t start, end;
  };
  // Must outlive the painter set below, which holds it by reference and stores each rectangle by
  // value.
  std::vector<Call> calls;
  model->SetWaveformPainter([&](CDC&, int32_t track, const NLRect& rect, int32_t start, int32_t end) {
    calls.push_back({track, rect, start, end});
  });
  Paint(CRect(0, 0, 400, model->DocumentHeight()));
  EXPECT_TRUE(calls.empty());  // no row shows its waveform yet

  // Bit 2 turns the waveform on for a row; OR-ing it in keeps the row's other flags.
  Row(2)->SetCompFlags(Row(2)->GetCompFlags() | 2);
  Row(3)->SetCompFlags(Row(3)->GetCompFlags() | 2);
  // A clip box from time 20 to 70: the second track's sound is drawn over
  // that span, the third's only up to its end at 60.
  int left = converter->TimeToPixel(20), right = converter->TimeToPixel(70);
  Paint(CRect(left, 0, right, model->DocumentHeight()));
  // One call for each sound track that shows its waveform, from the top down, and none for the
  // video track.
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].track, 2);
  EXPECT_EQ(calls[0].start, 20);
  // The rectangle is cut to the clip box, so it starts at time 20 and not at the clip's own start.
  EXPECT_EQ(calls[0].rect.left, left);
  EXPECT_EQ(calls[0].rect.right, right);
  NLRect band;
  model->Layout().GetTrackRowRect(&band, 2, 0, 0, 0);
  EXPECT_EQ(calls[0].rect.top, band.top);
  EXPECT_EQ(calls[1].track, 3);
  // The clip box ends at 70 but this track's sound at 60, and the smaller of the two is used for
  // both the time and the right edge.
  EXPECT_EQ(calls[1].end, 60);
  EXPECT_EQ(calls[1].rect.right, converter->TimeToPixel(60));
}

}  // namespace
