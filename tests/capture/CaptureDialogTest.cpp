// The capture window offscreen on the simulated deck, driven by scripted
// clicks and keys: the deck panel plays the deck, the buttons follow it, a
// capture from the window puts a clip's movie in the capture folder, the
// timecode view and the deck panel draw what they show, and pictures of
// them are kept in the build's artifacts folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "DVTestBench.h"
#include "app/DVDriver.h"
#include "capture/CCaptureDialogDV.h"
#include "dvlib/DVFrame.h"
#include "dvlib/DeckControl.h"
#include "foundation/CPSPreferences.h"
#include "foundation/TimeValue.h"
#include "ui/CDC.h"
#include "ui/Controls.h"
#include "ui/testing/UiTestApp.h"
#include "support/ReadMedia.h"
#include "support/TestPaths.h"
// Qt's keyword macros come after the DV library's headers.
#include <QDir>
#include <QWidget>

namespace {

using L = CCaptureDialogLogic;
using Panel = DVDeckPanelLogic;

class CaptureWindow : public testing::Test {
 protected:
  void SetUp() override { ui::UiTestApp::Get(testsupport::AppDir()).Reset(); }
  void TearDown() override { EXPECT_TRUE(ui::UiTestApp::Get().Reset().empty()); }
  ui::ScriptedModalRunner& Runner() { return ui::UiTestApp::Get().Runner(); }
  ui::ScriptedModalAnswers& Answers() { return ui::UiTestApp::Get().Answers(); }
  ui::InputScript& Script() { return ui::UiTestApp::Get().Script(); }
};

CPoint Centre(const CRect& r) { return CPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2); }
CPoint CentreOf(CWnd* w) {
  CRect r;
  w->GetClientRect(&r);
  return Centre(r);
}

void Save(const QImage& image, const char* name) {
  ASSERT_FALSE(image.isNull());
  ASSERT_TRUE(QDir().mkpath(testsupport::ArtifactDir()));
  EXPECT_TRUE(image.save(QString(testsupport::ArtifactDir()) + "/" + name));
}
QImage Picture(CWnd& w) { return static_cast<QWidget*>(w.GetSafeHwnd())->grab().toImage(); }

int16_t ModeOfDeck(CCaptureDialogDV& d) {
  int16_t mode = kDeckUnknown;
  GetTransportMode(d.Document()->Device().Handle(), &mode);
  return mode;
}

// Pixels of the ink colour inside a rectangle of a window's back store.
int InkPixels(CWnd& w, const CRect& r, COLORREF ink) {
  CClientDC dc(&w);
  int n = 0;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) n += dc.GetPixel(x, y) == ink;
  return n;
}

}  // namespace

TEST_F(CaptureWindow, CapturesFromTheDeckAndShowsItWhileCapturing) {
  ASSERT_TRUE(ui::UiTestApp::Get().ResourcesLoaded());
  dvtest::Bench b;
  b.DeckWithTape(60).SetPosition(300);
  int polls = 0;
  CCaptureDialogDV* self = nullptr;
  QImage during;
  long shownBefore = 0, shownDuring = 0;
  int lit = 0;
  NLRecordDocDV::Services s;
  s.idle = [&] {
    b.Run(15);
    if (++polls == 30 && self) {
      during = Picture(*self);
      shownDuring = self->Preview()->FramesShown();
      // The live picture shows the tape's frames, not black.
      const QImage live = Picture(*self->PreviewWindow());
      for (int y = 0; y < live.height(); y += 3)
        for (int x = 0; x < live.width(); x += 3) lit += qGray(live.pixel(x, y)) > 40;
    }
  };
  s.stopKey = [&] { return polls >= 60; };
  CCaptureDialogDV dialog(true, b.Path(""), s, nullptr);
  self = &dialog;
  ASSERT_EQ(dialog.CreateRecordDocument(), 0);
  Runner().Add([&](CDialog& d) {
    dialog.IdleUpdate();
    EXPECT_FALSE(d.GetDlgItem(L::kCaptureRange)->IsWindowEnabled());
    // The deck panel's play button rolls the deck.
    Script().Click(&dialog.Panel(), Centre(CDeckPanel::ButtonRect(Panel::kBtnPlayPause))).Run();
    b.Run(1000);
    dialog.IdleUpdate();
    EXPECT_EQ(ModeOfDeck(dialog), kDeckPlay);
    EXPECT_TRUE(dialog.Logic()->DeckConnected());
    EXPECT_EQ(dialog.Panel().LitButton(), Panel::kBtnPlayPause);
    // The timecode view shows where the tape is; the live picture its frames.
    EXPECT_EQ(dialog.TimecodeView().Logic().Text().substr(0, 6), "01:00:");
    shownBefore = dialog.Preview()->FramesShown();
    EXPECT_GT(shownBefore, 0);
    CWnd* now = d.GetDlgItem(L::kCaptureNow);
    ASSERT_TRUE(now->IsWindowEnabled());
    Script().Click(now, CentreOf(now)).Run();
    const NLCaptureResult& r = dialog.Logic()->LastCapture();
    EXPECT_EQ(r.error, 0);
    EXPECT_GT(r.frames, 20);
    EXPECT_FALSE(r.path.empty());
    EXPECT_FALSE(dialog.Document()->IsCaptureRunning());
    EXPECT_TRUE(now->IsWindowEnabled());
    EXPECT_NE(d.GetDlgItemText(CCaptureDialogDV::kStatus).find(std::to_string(r.frames)),
              std::string::npos);
    EXPECT_FALSE(d.GetDlgItemText(L::kDataRate).empty());
    d.EndDialog(IDCANCEL);
  });
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  EXPECT_GT(shownDuring, shownBefore + 8);  // about 11 frames came in 30 waits
  EXPECT_GT(lit, 100);
  Save(during, "capture-dialog.png");
}

// While Capture Now runs, the window's Captured readout counts the time and
// frames taken so far; at its end it shows what the movie holds.
TEST_F(CaptureWindow, CaptureNowShowsTheTimeAndFramesCapturedWhileItRuns) {
  dvtest::Bench b;
  b.DeckWithTape(60).SetPosition(300);
  int polls = 0;
  CCaptureDialogDV* self = nullptr;
  std::vector<std::string> shown;
  NLRecordDocDV::Services s;
  s.idle = [&] {
    b.Run(15);
    if (self && self->Document()->IsCaptureRunning() && ++polls % 20 == 0)
      shown.push_back(self->GetDlgItemText(CCaptureDialogDV::kCaptured));
  };
  s.stopKey = [&] { return polls >= 80; };
  CCaptureDialogDV dialog(true, b.Path(""), s, nullptr);
  self = &dialog;
  ASSERT_EQ(dialog.CreateRecordDocument(), 0);
  Runner().Add([&](CDialog& d) {
    Script().Click(&dialog.Panel(), Centre(CDeckPanel::ButtonRect(Panel::kBtnPlayPause))).Run();
    b.Run(1000);
    dialog.IdleUpdate();
    CWnd* now = d.GetDlgItem(L::kCaptureNow);
    ASSERT_TRUE(now->IsWindowEnabled());
    Script().Click(now, CentreOf(now)).Run();
    const long frames = dialog.Logic()->LastCapture().frames;
    ASSERT_GT(frames, 20);
    unsigned char tc[16] = {};
    FramesToTimecodeText(frames, tc, 25, false);
    EXPECT_EQ(d.GetDlgItemText(CCaptureDialogDV::kCaptured),
              std::string(reinterpret_cast<char*>(tc + 1), tc[0]) + " (" +
                  std::to_string(frames) + " frames)");
    d.EndDialog(IDCANCEL);
  });
  dialog.DoModal();
  // Four readings, each further on than the one before (about 7 frames every 20 waits).
  ASSERT_EQ(shown.size(), 4u);
  long last = 0;
  for (const std::string& text : shown) {
    SCOPED_TRACE(text);
    const size_t open = text.find(" (");
    ASSERT_NE(open, std::string::npos);
    EXPECT_EQ(text.substr(0, 7), "00:00:0");
    const long n = std::stol(text.substr(open + 2));
    EXPECT_GT(n, last + 3);
    last = n;
  }
}

TEST_F(CaptureWindow, MarksAndTypedPointsMakeTheRangeAndKeysNeverCloseIt) {
  dvtest::Bench b;
  dv::SimDeck& deck = b.DeckWithTape(60);
  deck.SetPosition(300);
  NLRecordDocDV::Services s;
  s.idle = [&] { b.Run(15); };
  CCaptureDialogDV dialog(true, b.Path(""), s, nullptr);
  ASSERT_EQ(dialog.CreateRecordDocument(), 0);
  Runner().Add([&](CDialog& d) {
    b.Run(500);
    dialog.IdleUpdate();
    // Space (no field has the focus) plays, the down arrow stops.
    dialog.TimecodeView().SetFocus();
    Script().Key("Space").Run();
    b.Run(1000);
    EXPECT_EQ(ModeOfDeck(dialog), kDeckPlay);
    CWnd* markIn = d.GetDlgItem(L::kMarkIn);
    Script().Click(markIn, CentreOf(markIn)).Run();
    const int32_t in = dialog.Document()->Range().in;
    EXPECT_GT(in, 25 * 3600);
    EXPECT_EQ(d.GetDlgItemText(L::kInField).substr(0, 6), "01:00:");
    // Escape and Enter leave the window open.
    Script().Key("Escape").Key("Enter").Run();
    EXPECT_FALSE(d.HasEnded());
    // An out point typed into its field; Enter takes it.
    CWnd* out = d.GetDlgItem(L::kOutField);
    out->SetFocus();
    d.SetDlgItemText(L::kOutField, "01:00:30:00");
    Script().Key("Enter").Run();
    EXPECT_EQ(dialog.Document()->Range().out, 25 * 3630);
    EXPECT_EQ(d.GetDlgItemText(L::kDuration).empty(), false);
    dialog.IdleUpdate();
    EXPECT_TRUE(d.GetDlgItem(L::kCaptureRange)->IsWindowEnabled());
    // An out point before the in point moves the in point (the document's
    // notice reaches the fields).
    out->SetFocus();
    d.SetDlgItemText(L::kOutField, "01:00:00:10");
    dialog.TimecodeView().SetFocus();
    EXPECT_EQ(dialog.Document()->Range().in, 25 * 3600 + 9);
    EXPECT_EQ(d.GetDlgItemText(L::kInField), "01:00:00:09");
    // Play in to out rolls the range and pauses at its end.
    d.SetDlgItemText(L::kOutField, "01:00:22:00");
    d.SetDlgItemText(L::kInField, "01:00:20:00");
    out->SetFocus();
    d.GetDlgItem(L::kInField)->SetFocus();
    dialog.TimecodeView().SetFocus();
    ASSERT_EQ(dialog.Document()->Range().in, 25 * 3620);
    ASSERT_EQ(dialog.Document()->Range().out, 25 * 3622);
    dialog.IdleUpdate();
    CWnd* play = d.GetDlgItem(L::kPlayInOut);
    ASSERT_TRUE(play->IsWindowEnabled());
    Script().Click(play, CentreOf(play)).Run();
    b.Run(1000);
    EXPECT_EQ(ModeOfDeck(dialog), kDeckPlayPause);
    uint8_t hmsf[4];
    ASSERT_EQ(ReadDeckTimecode(dialog.Document()->Device().Handle(), hmsf), 0);
    const int at = ((hmsf[0] * 60 + hmsf[1]) * 60 + hmsf[2]) * 25 + hmsf[3];
    EXPECT_GE(at, 25 * 3622);
    EXPECT_LE(at, 25 * 3624);
    Script().Key("Down").Run();
    b.Run(1000);
    EXPECT_EQ(ModeOfDeck(dialog), kDeckStop);
    d.EndDialog(IDCANCEL);
  });
  dialog.DoModal();
}

// Mark In and Mark Out take the deck's position from the device control:
// its device value is the deck's timecode as frames when each is pressed.
TEST_F(CaptureWindow, MarkInAndOutTakeTheDeviceControlsPosition) {
  dvtest::Bench b;
  b.DeckWithTape(60).SetPosition(300);
  NLRecordDocDV::Services s;
  s.idle = [&] { b.Run(15); };
  CCaptureDialogDV dialog(true, b.Path(""), s, nullptr);
  ASSERT_EQ(dialog.CreateRecordDocument(), 0);
  NLDevCtrlDV& device = dialog.Document()->Device();
  auto deckFrames = [&] {
    uint8_t hmsf[4];
    EXPECT_EQ(ReadDeckTimecode(device.Handle(), hmsf), 0);
    return ((hmsf[0] * 60 + hmsf[1]) * 60 + hmsf[2]) * 25 + hmsf[3];
  };
  Runner().Add([&](CDialog& d) {
    b.Run(500);
    dialog.IdleUpdate();
    EXPECT_EQ(device.GetDeviceValue(), deckFrames()) << "the window's update reads it";
    Script().Click(&dialog.Panel(), Centre(CDeckPanel::ButtonRect(Panel::kBtnPlayPause))).Run();
    b.Run(1000);
    for (int id : {L::kMarkIn, L::kMarkOut}) {
      b.Run(400);
      CWnd* mark = d.GetDlgItem(id);
      Script().Click(mark, CentreOf(mark)).Run();
      const int32_t point =
          id == L::kMarkIn ? dialog.Document()->Range().in : dialog.Document()->Range().out;
      EXPECT_EQ(point, device.GetDeviceValue());
      EXPECT_NEAR(point, deckFrames(), 1);
      EXPECT_GT(point, 25 * 3600);
    }
    d.EndDialog(IDCANCEL);
  });
  dialog.DoModal();
}

// Capture in to out takes the preferences' handles around the marked range,
// as the preferences are at each press; the marked points stay.
TEST_F(CaptureWindow, CaptureInToOutTakesThePreferencesHandles) {
  dvtest::Bench b;
  b.DeckWithTape(60).SetPosition(300);
  CPSPreferences prefs;
  CPSPreferences* const saved = gPreferences;
  gPreferences = &prefs;
  prefs.SetCaptureNumber1(4);
  prefs.SetCaptureNumber2(1);
  NLRecordDocDV::Services s;
  s.idle = [&] { b.Run(15); };
  CCaptureDialogDV dialog(true, b.Path(""), s, nullptr);
  ASSERT_EQ(dialog.CreateRecordDocument(), 0);
  std::vector<long> frames;
  Runner().Add([&](CDialog& d) {
    b.Run(500);
    dialog.IdleUpdate();
    NLRecordDocDV& doc = *dialog.Document();
    doc.SetIn(25 * 3620);
    doc.SetOut(25 * 3622);
    dialog.IdleUpdate();
    for (long handles : {4L, 0L}) {
      prefs.SetCaptureNumber1(handles);
      ASSERT_TRUE(d.GetDlgItem(L::kCaptureRange)->IsWindowEnabled());
      d.SendMessage(WM_COMMAND, MAKEWPARAM(L::kCaptureRange, BN_CLICKED), 0);
      ASSERT_EQ(dialog.Logic()->LastCapture().error, 0);
      frames.push_back(dialog.Logic()->LastCapture().frames);
      EXPECT_EQ(doc.Range().in, 25 * 3620);
      EXPECT_EQ(doc.Range().out, 25 * 3622);
      dialog.IdleUpdate();
    }
    d.EndDialog(IDCANCEL);
  });
  dialog.DoModal();
  gPreferences = saved;
  EXPECT_EQ(frames, (std::vector<long>{58, 50}));
}

// The tone of a sound's channel, in Hz, from its rising zero crossings
// (the simulated tape's channel c carries 440 x (c + 1) Hz).
double ToneOf(const std::vector<int16_t>& interleaved, int channels, int channel, int rate) {
  long crossings = 0, frames = long(interleaved.size()) / channels;
  for (long i = 1; i < frames; ++i)
    crossings += interleaved[size_t((i - 1) * channels + channel)] < 0 &&
                 interleaved[size_t(i * channels + channel)] >= 0;
  return frames > 0 ? double(crossings) * rate / double(frames) : 0.0;
}

// The Sound box chooses the tape's channels as the preferences keep them:
// the window opens on the stored choice, a choice made in the box (with its
// own up and down keys, which move no deck) is stored and reaches the
// capture, and a four-channel tape is captured as chosen: all four
// channels, or channels 3 and 4 as the movie's pair.
TEST_F(CaptureWindow, TheSoundBoxChoosesTheTapesChannelsForTheCapture) {
  dvtest::Bench b;
  b.DeckWithTape(60).SetPosition(300);
  b.recording->audio = {32000, true};
  CPSPreferences prefs;
  CPSPreferences* const saved = gPreferences;
  gPreferences = &prefs;
  prefs.SetCaptureNumber1(0);
  prefs.SetCaptureSound(8);
  NLRecordDocDV::Services s;
  s.idle = [&] { b.Run(15); };
  CCaptureDialogDV dialog(true, b.Path(""), s, nullptr);
  ASSERT_EQ(dialog.CreateRecordDocument(), 0);
  struct Capture {
    std::string shown;
    int stored = 0;
    uint8_t options = 0;
    std::string channels;
    std::vector<double> tones;
  };
  std::vector<Capture> captures;
  Runner().Add([&](CDialog& d) {
    auto* box = dynamic_cast<CComboBox*>(d.GetDlgItem(CCaptureDialogDV::kSound));
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(box->GetCount(), 8);
    EXPECT_EQ(box->GetLBText(0), "No sound");
    b.Run(500);
    dialog.IdleUpdate();
    NLRecordDocDV& doc = *dialog.Document();
    doc.SetIn(25 * 3620);
    doc.SetOut(25 * 3621);
    dialog.IdleUpdate();
    auto capture = [&] {
      Capture c{box->GetLBText(box->GetCurSel()), prefs.GetCaptureSound(), doc.CaptureOptions()};
      d.SendMessage(WM_COMMAND, MAKEWPARAM(L::kCaptureRange, BN_CLICKED), 0);
      const NLCaptureResult& r = dialog.Logic()->LastCapture();
      ASSERT_EQ(r.error, 0);
      c.channels = testsupport::Probe(r.path, "stream=channels", "-select_streams a:0");
      const int n = std::atoi(c.channels.c_str());
      const std::vector<int16_t> sound = testsupport::DecodedSamples(r.path);
      for (int k = 0; k < n; ++k)
        c.tones.push_back(std::round(ToneOf(sound, n, k, 32000) / 10) * 10);
      captures.push_back(c);
      dialog.IdleUpdate();
    };
    capture();
    // Channels 3/4 with the box's keys: five up from all four.
    const int16_t deckMode = ModeOfDeck(dialog);
    box->SetFocus();
    for (int i = 0; i < 5; ++i) Script().Key("Up");
    Script().Run();
    EXPECT_EQ(ModeOfDeck(dialog), deckMode) << "the keys stayed in the box";
    capture();
    d.EndDialog(IDCANCEL);
  });
  dialog.DoModal();
  gPreferences = saved;
  ASSERT_EQ(captures.size(), 2u);
  EXPECT_EQ(captures[0].shown, "All four channels");
  EXPECT_EQ(captures[0].stored, 8);
  constexpr uint8_t kBothPairs = kDVCaptureCh12 | kDVCaptureCh34;
  EXPECT_EQ(captures[0].options & kBothPairs, kBothPairs);
  EXPECT_EQ(captures[0].channels, "4\n");
  EXPECT_EQ(captures[0].tones, (std::vector<double>{440, 880, 1320, 1760}));
  EXPECT_EQ(captures[1].shown, "Channels 3/4 in stereo");
  EXPECT_EQ(captures[1].stored, 3) << "the choice is kept in the preferences";
  EXPECT_EQ(captures[1].options & 0xF6, kDVCaptureCh34);
  EXPECT_EQ(captures[1].channels, "2\n");
  EXPECT_EQ(captures[1].tones, (std::vector<double>{1320, 1760}));
}

TEST_F(CaptureWindow, DeckPanelAndTimecodeViewDrawWhatTheyShow) {
  dvtest::Bench b;
  dv::SimDeck& deck = b.DeckWithTape(60);
  deck.SetPosition(300);
  NLRecordDocDV::Services s;
  s.idle = [&] { b.Run(15); };
  CCaptureDialogDV dialog(true, b.Path(""), s, nullptr);
  ASSERT_EQ(dialog.CreateRecordDocument(), 0);
  Runner().Add([&](CDialog& d) {
    b.Run(500);
    dialog.IdleUpdate();
    CTimeCodeView& view = dialog.TimecodeView();
    CTimeCodeViewLogic& tc = view.Logic();
    // A one draws a single upright stroke (its two right segments), in a
    // cell as narrow as the stroke.
    const uint8_t hmsf[4] = {11, 11, 11, 11};
    tc.SetTimecode(hmsf, false);
    view.Refresh();
    const CRect one = view.CellRect(0);
    const COLORREF ink = CTimeCodeView::kInk;
    EXPECT_GT(InkPixels(view, one, ink), 10);
    EXPECT_EQ(InkPixels(view, CRect(one.left - 3, one.top - 1, one.left, one.bottom), ink), 0);
    EXPECT_EQ(InkPixels(view, CRect(one.right, one.top - 1, view.CellRect(1).left, one.bottom), ink),
              0);
    Save(Picture(view), "capture-timecode.png");
    // Timecodes with and without ones read as one run of characters: no
    // gap between two of them is much wider than the spacing of digits,
    // whichever was drawn first.
    for (const auto& shown : {std::array<uint8_t, 4>{1, 0, 9, 14}, std::array<uint8_t, 4>{0, 0, 9, 28},
                              std::array<uint8_t, 4>{10, 11, 19, 1}}) {
      tc.SetTimecode(shown.data(), true);
      view.Refresh();
      std::vector<bool> inked(CTimeCodeView::kWidth, false);
      for (int x = 1; x < CTimeCodeView::kWidth - 1; ++x)
        inked[size_t(x)] = InkPixels(view, CRect(x, 1, x + 1, CTimeCodeView::kHeight - 1), ink) > 0;
      const int first = int(std::find(inked.begin(), inked.end(), true) - inked.begin());
      const int last = CTimeCodeView::kWidth - 1 -
                       int(std::find(inked.rbegin(), inked.rend(), true) - inked.rbegin());
      int gap = 0, widest = 0;
      for (int x = first; x <= last; ++x) {
        gap = inked[size_t(x)] ? 0 : gap + 1;
        widest = std::max(widest, gap);
      }
      EXPECT_LE(widest, 4) << tc.Text();
      // What the partial redraws left is what a whole drawing gives.
      std::vector<bool> whole(CTimeCodeView::kWidth, false);
      view.Invalidate();
      view.UpdateWindow();
      for (int x = 1; x < CTimeCodeView::kWidth - 1; ++x)
        whole[size_t(x)] = InkPixels(view, CRect(x, 1, x + 1, CTimeCodeView::kHeight - 1), ink) > 0;
      EXPECT_EQ(inked, whole) << tc.Text();
    }
    Save(Picture(view), "capture-timecode-ones.png");
    // The day names: Sunday (0) is drawn, 7 ("no information") is not.
    tc.SetMode(CTimeCodeViewLogic::kDate);
    const CRect day(CTimeCodeView::kWidth - 63, 5, CTimeCodeView::kWidth - 1, 21);
    tc.SetDate(3, 6, 15, 0);
    view.Refresh();
    EXPECT_GT(InkPixels(view, day, CTimeCodeView::kInk), 0);
    Save(Picture(view), "capture-timecode-date.png");
    tc.SetDate(3, 6, 16, 7);
    view.Invalidate();
    view.UpdateWindow();
    EXPECT_EQ(InkPixels(view, day, CTimeCodeView::kInk), 0);

    // The panel: play lit while the deck plays, all greyed when it goes.
    CDeckPanel& panel = dialog.Panel();
    dialog.TimecodeView().SetFocus();
    Script().Key("Space").Run();
    b.Run(1000);
    dialog.IdleUpdate();
    // The view in date mode shows the recording date of the deck's frames
    // (14 June 2003, a Saturday).
    EXPECT_EQ(tc.Text(), "06/14/03");
    EXPECT_EQ(tc.DayCell(), 6);
    const CRect play = CDeckPanel::ButtonRect(Panel::kBtnPlayPause);
    {
      CClientDC dc(&panel);
      EXPECT_EQ(dc.GetPixel(play.left + 3, play.top + 3), RGB(0, 156, 255));
    }
    Save(Picture(panel), "capture-deck-panel.png");
    Save(Picture(dialog), "capture-window.png");
    b.bus->Unplug(deck);
    b.Run(200);
    dialog.IdleUpdate();
    EXPECT_TRUE(dialog.PanelLogic()->Disabled());
    EXPECT_EQ(panel.LitButton(), Panel::kNoButton);
    {
      CClientDC dc(&panel);
      EXPECT_NE(dc.GetPixel(play.left + 3, play.top + 3), RGB(0, 156, 255));
    }
    Save(Picture(panel), "capture-deck-panel-greyed.png");
    d.EndDialog(IDCANCEL);
  });
  dialog.DoModal();
}

// The window's status line says what ended a capture the user did not end:
// the deck unplugged (also before a frame was kept), no signal from it, the
// tape ending before the out point, an in point the deck could not find.
TEST_F(CaptureWindow, TheStatusLineSaysWhatEndedTheCapture) {
  ASSERT_TRUE(ui::UiTestApp::Get().ResourcesLoaded());
  enum Event { kNone, kUnplug, kEject };
  const struct {
    const char* what;
    Event event;
    uint64_t after;   // ms into Capture Now
    int32_t in, out;  // seconds into the day, for a range
    std::string expected;
  } cases[] = {
      {"unplugged", kUnplug, 1500, 0, 0, "The deck was unplugged: the capture ended with"},
      {"unplugged at once", kUnplug, 1, 0, 0, "The deck was unplugged: the capture ended with 0 "},
      {"ejected", kEject, 1500, 0, 0, "No signal from the deck: the capture ended with"},
      {"tape ends", kNone, 0, 3650, 3700, "The tape ended before the out point"},
      {"no in point", kNone, 0, 5 * 3600, 5 * 3600 + 2, "could not find the clip's in point"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    dvtest::Bench b;
    dv::SimDeck& deck = b.DeckWithTape(60);
    const bool range = c.event == kNone;
    if (std::string(c.what) == "tape ends") {
      // The same recording on a tape that ends with it.
      auto tape = std::make_shared<dv::Tape>("A", true, 50 + 25 * 60);
      b.recording = &tape->AddRecording(*b.recording);
      b.tape = tape;
      deck.EjectTape();
      deck.InsertTape(tape);
    }
    deck.SetPosition(300);
    NLRecordDocDV::Services s;
    s.idle = [&] { b.Run(15); };
    CCaptureDialogDV dialog(true, b.Path(""), s, nullptr);
    ASSERT_EQ(dialog.CreateRecordDocument(), 0);
    std::string status;
    Runner().Add([&](CDialog& d) {
      NLRecordDocDV& doc = *dialog.Document();
      const int button = range ? L::kCaptureRange : L::kCaptureNow;
      if (range) {
        doc.SetIn(25 * c.in);
        doc.SetOut(25 * c.out);
        b.Run(500);
        dialog.IdleUpdate();
      } else {
        // The deck rolls; Capture Now is offered once the deck plays, and
        // the user takes it then.
        ASSERT_EQ(doc.Device().Transport(capture::kCmdPlay), 0);
        for (int i = 0; i < 30 && !d.GetDlgItem(button)->IsWindowEnabled(); ++i) {
          b.Run(100);
          dialog.IdleUpdate();
        }
        ASSERT_TRUE(d.GetDlgItem(button)->IsWindowEnabled()) << "the deck never played";
        b.bus->ScheduleAt(b.clock.Now() + c.after, [&] {
          if (c.event == kUnplug)
            b.bus->Unplug(deck);
          else
            deck.EjectTape();
        });
      }
      d.SendMessage(WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
      status = d.GetDlgItemText(CCaptureDialogDV::kStatus);
      d.EndDialog(IDCANCEL);
    });
    dialog.DoModal();
    EXPECT_NE(status.find(c.expected), std::string::npos) << status;
  }
}

// A camera sends live pictures and no tape plays: the deck panel greys out
// and takes no clicks, the range commands are off, and Capture Now takes the
// pictures as they come. A deck playing a tape keeps its panel.
TEST_F(CaptureWindow, TheDeckPanelGreysOutWhileNoTapePlays) {
  ASSERT_TRUE(ui::UiTestApp::Get().ResourcesLoaded());
  for (bool camera : {true, false}) {
    SCOPED_TRACE(camera ? "camera" : "tape");
    dvtest::Bench b;
    dv::SimDeckProfile profile;
    profile.camera = camera;
    dv::SimDeck& deck = b.DeckWithTape(60, 50, {1, 0, 0, 0}, profile);
    deck.SetPosition(300);
    NLRecordDocDV::Services s;
    s.idle = [&] { b.Run(15); };
    CCaptureDialogDV dialog(true, b.Path(""), s, nullptr);
    ASSERT_EQ(dialog.CreateRecordDocument(), 0);
    Runner().Add([&](CDialog& d) {
      NLRecordDocDV& doc = *dialog.Document();
      if (!camera) {
        ASSERT_EQ(doc.Device().Transport(capture::kCmdPlay), 0);
      }
      doc.SetIn(25 * 3601);
      doc.SetOut(25 * 3602);
      for (int i = 0; i < 50; ++i) {
        b.Run(100);
        dialog.IdleUpdate();
      }
      EXPECT_EQ(doc.Device().TapeState(), camera ? 1 : 2);
      EXPECT_EQ(dialog.PanelLogic()->Disabled(), camera);
      EXPECT_EQ(dialog.Panel().LitButton(), camera ? Panel::kNoButton : Panel::kBtnPlayPause);
      EXPECT_NE(d.GetDlgItem(L::kCaptureRange)->IsWindowEnabled(), camera);
      EXPECT_NE(d.GetDlgItem(L::kPlayInOut)->IsWindowEnabled(), camera);
      EXPECT_TRUE(d.GetDlgItem(L::kCaptureNow)->IsWindowEnabled());
      // A click on the stop button reaches the deck only when a tape plays.
      const size_t sent = deck.FcpLog().size();
      Script().Click(&dialog.Panel(), Centre(CDeckPanel::ButtonRect(Panel::kBtnStop))).Run();
      b.Run(100);
      dialog.IdleUpdate();
      const bool stopSent =
          std::any_of(deck.FcpLog().begin() + long(sent), deck.FcpLog().end(), [](const auto& e) {
            return e.command.size() >= 4 && e.command[2] == 0xC4 && e.command[3] == 0x60;
          });
      EXPECT_NE(stopSent, camera);
      d.EndDialog(IDCANCEL);
    });
    dialog.DoModal();
  }
}

// The window tells the user of a deck at another rate than the project's,
// with both rates.
TEST_F(CaptureWindow, ADeckAtAnotherRateIsShownWithBothRates) {
  ASSERT_TRUE(ui::UiTestApp::Get().ResourcesLoaded());
  dvtest::Bench b;
  b.DeckWithTape(10);
  CCaptureDialogDV dialog(true, b.Path(""), {}, nullptr);
  ASSERT_EQ(dialog.CreateRecordDocument(), 0);
  EXPECT_TRUE(Answers().Asked().empty()) << "a PAL deck for a PAL project";
  NLDevCtrlDV& device = dialog.Document()->Device();
  device.SetExpectedRate(30);
  Answers().AnswerMessageBox(IDOK);
  device.GetDeviceInfo(0);
  ASSERT_EQ(Answers().Asked().size(), 1u);
  const std::string& text = Answers().Asked()[0].text;
  EXPECT_NE(text.find("sends 25 frames a second"), std::string::npos) << text;
  EXPECT_NE(text.find("set for 30"), std::string::npos) << text;
}

// The project's live DV output stops while the capture window has the deck
// and starts again once it is gone, only when the user's option has it on.
TEST_F(CaptureWindow, TheLiveOutputStopsForTheCaptureWindowAndComesBack) {
  dvtest::Bench b;
  b.DeckWithTape(10);
  CPSPreferences prefs;
  CPSPreferences* const saved = gPreferences;
  gPreferences = &prefs;
  std::vector<std::string> calls;
  DVOutputHooks hooks;
  hooks.stop = [&](bool giveBack) { calls.push_back(giveBack ? "stop+driver" : "stop"); };
  hooks.start = [&](bool prime) { calls.push_back(prime ? "start+prime" : "start"); };
  SetDVOutputHooks(hooks);
  for (bool on : {true, false}) {
    SCOPED_TRACE(on ? "option on" : "option off");
    prefs.SetLiveOutput1(on ? 1 : 0);
    calls.clear();
    {
      CCaptureDialogDV dialog(true, b.Path(""), {}, nullptr);
      ASSERT_EQ(dialog.CreateRecordDocument(), 0);
      EXPECT_EQ(calls, on ? std::vector<std::string>{"stop"} : std::vector<std::string>{});
    }
    EXPECT_EQ(calls, on ? (std::vector<std::string>{"stop", "start+prime"})
                        : std::vector<std::string>{});
  }
  SetDVOutputHooks({});
  gPreferences = saved;
}
