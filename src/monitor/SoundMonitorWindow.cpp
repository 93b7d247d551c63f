/*
 * Shows the sound of the source pane's clip as a waveform and lets a drag in it scrub that clip.
 * The director follows a source pane and hands it to the view, which mixes the clip's sound down
 * into one buffer of 8-bit samples and draws, zooms and scrubs from that buffer and its converter.
 * The scrub mode is owned by the director and kept in the preferences, and the view holds a copy.
 * The window tells its director before it is destroyed, so that the director's pointers to window
 * and view never outlive them.
 */
#include "monitor/SoundMonitorWindow.h"

#include <QPainter>
#include <algorithm>
#include <cerrno>
#include <cmath>

#include "app/base/CGenericException.h"
#include "app/CMontaqApp.h"
#include "foundation/Preferences.h"
#include "media/movie/MovieCalls.h"
#include "monitor/MonitorPanes.h"
#include "monitor/MonitorWindow.h"
#include "ui/CDC.h"
#include "ui/CException.h"
#include "ui/CGdiObject.h"
#include "ui/CMenu.h"
#include "ui/InputState.h"
#include "ui/UiConstants.h"
#include "movie/SoundExport.h"

namespace {

constexpr UnsignedFixed kWaveformRate = 0x2B7745D1;  // 11127.27 Hz
// The rate is 16.16 fixed point, so dividing by 65536 gives hertz.
constexpr double kWaveformHz = kWaveformRate / 65536.0;
constexpr long kStrSoundMonitorFailed = 24000;
constexpr UINT kTitleId = 24001;
// A menu item's id is this plus its mode number, so the three scrub commands must stay consecutive
// and in mode order.
constexpr UINT kCmdModeMenuFirst = kCmdScrubPosition;
// The zoom buttons' bitmaps: normal, pressed and disabled from each id.
constexpr UINT kBmpZoomIn = 21506;
constexpr UINT kBmpZoomOut = 21509;
// The zoom range of the time axis.
constexpr int32_t kLeastPixelsPerSecond = 75;
// These two only choose the enabled or disabled bitmap. The converter applies limits of its own,
// and the two pairs must agree or a button would look live at the end of the range.
constexpr int32_t kMostPixelsPerSecond = 4800;

// The samples of the mix, kept as they come.
class Collect final : public movie::SoundSink {
 public:
  // The vector is borrowed and must outlive the sink.
  explicit Collect(std::vector<uint8_t>* out) : out_(out) {}
  OSErr Begin(const movie::SoundExportFormat&, uint64_t frames) override {
    // Two bytes a frame is enough for 8-bit stereo; a mono mix fills half of it.
    out_->reserve(frames * 2);
    return noErr;
  }
  OSErr Write(const uint8_t* bytes, size_t size) override {
    out_->insert(out_->end(), bytes, bytes + size);
    return noErr;
  }
  OSErr End() override { return noErr; }

 private:
  std::vector<uint8_t>* out_;
};

const char* ModeName(int mode) { return mode == 1 ? "Jog" : mode == 2 ? "Shuttle" : "Position"; }

// The bar's rectangles are measured up from the bottom edge. Render and OnLButtonDown both take
// them from here, so what is drawn and what is hit stay the same.
QRect ZoomInButton(int h) { return QRect(4, h - 24, 24, 22); }
QRect ZoomOutButton(int h) { return QRect(31, h - 24, 24, 22); }
QRect ModeBox(int h) { return QRect(62, h - 23, 110, 20); }

bool Held(UINT vk) { return ui::CurrentInputState().IsDown(vk); }

}  // namespace

// ---------------------------------------------------------------- view

CSoundMonitorView::CSoundMonitorView(CSoundMonitorDirector* director) : director_(director) {
  MapCommand(kCmdSoundZoomIn, [this] { ZoomIn(-1); });
  MapCommand(kCmdSoundZoomOut, [this] { ZoomOut(-1); });
  // The view does not set its own mode here: the director stores it and passes it back through
  // SetScrubMode.
  MapCommandRange(kCmdScrubPosition, kCmdScrubShuttle, [this](UINT id) {
    if (director_) director_->SetDisplayMode(id);
    Invalidate(false);
  });
}

CSoundMonitorView::~CSoundMonitorView() { scrub_.reset(); }

void CSoundMonitorView::SetSource(CSourceMonitor* source) {
  // The running scrub holds a reference to the old source's movie, so it ends before the source is
  // replaced.
  EndScrub();
  source_ = source;
  LoadSound();
}

// Reads the clip's sound afresh. With no movie or a failed mix, channels_ stays 0, which Render
// takes as no waveform to draw.
void CSoundMonitorView::LoadSound() {
  // A scrub refers to converter_, which is replaced below, and has its own copy of the old
  // duration.
  EndScrub();
  samples_.clear();
  channels_ = 0;
  duration_ = 0;
  Movie movie = source_ ? source_->ShownMovie() : nullptr;
  if (movie) {
    timeScale_ = std::max<int32_t>(1, GetMovieTimeScale(movie));
    duration_ = GetMovieDuration(movie);
    movie::SoundExportFormat format;
    format.sampleRate = kWaveformRate;
    format.sampleSize = 8;
    format.numChannels = static_cast<int16_t>(std::clamp(source_->SoundChannels(), 1, 2));
    Collect sink(&samples_);
    if (movie::MixMovieSound(movie, nullptr, 0, -1, format, sink) == noErr) {
      channels_ = format.numChannels;
    } else {
      // A mix that fails part way may already have delivered samples.
      samples_.clear();
    }
  }
  // A new converter starts at 150 pixels a second, so the old zoom is reached again in steps of
  // two: from 150, a former 600 takes two calls of ZoomIn. Each loop also stops when the converter
  // refuses a step.
  const int32_t pps = converter_.PixelsPerSecond();
  converter_ = CSoundMonitorConverter(timeScale_);
  while (converter_.PixelsPerSecond() < pps && converter_.ZoomIn()) {
  }
  while (converter_.PixelsPerSecond() > pps && converter_.ZoomOut()) {
  }
  scrollX_ = 0;
  if (GetSafeHwnd()) Invalidate(false);
}

// At 150 pixels a second a column covers about 74.2 sample frames.
double CSoundMonitorView::SamplesPerPixel() const { return kWaveformHz / converter_.PixelsPerSecond(); }

// Keeps the time under aboutX where it is on screen; a negative aboutX keeps the left edge
// instead. With no scroll, 150 pixels a second and a click at 100, that time moves to pixel 200,
// so the scroll becomes 100.
bool CSoundMonitorView::ZoomIn(int aboutX) {
  // The time must be read before the scale changes, since the same pixel means another time
  // afterwards.
  const int32_t t = converter_.PixelToTime(scrollX_ + std::max(0, aboutX));
  if (!converter_.ZoomIn()) return false;
  scrollX_ = aboutX < 0 ? scrollX_ * 2 : std::max(0, converter_.TimeToPixel(t) - aboutX);
  if (director_) director_->NotifyDependents(kNoticeSoundZoom, nullptr);
  if (GetSafeHwnd()) Invalidate(false);
  return true;
}

bool CSoundMonitorView::ZoomOut(int aboutX) {
  const int32_t t = converter_.PixelToTime(scrollX_ + std::max(0, aboutX));
  if (!converter_.ZoomOut()) return false;
  // The scroll never goes below 0, so near the start the time can slide away from the mouse: a
  // click at 100 with no scroll would need a scroll of -50.
  scrollX_ = aboutX < 0 ? scrollX_ / 2 : std::max(0, converter_.TimeToPixel(t) - aboutX);
  if (director_) director_->NotifyDependents(kNoticeSoundZoom, nullptr);
  if (GetSafeHwnd()) Invalidate(false);
  return true;
}

QImage CSoundMonitorView::Render(int width, int height) const {
  QImage image(std::max(1, width), std::max(1, height), QImage::Format_RGB32);
  image.fill(QColor(0xD4, 0xD0, 0xC8));
  QPainter p(&image);
  const int area = std::max(0, height - kBarHeight);
  p.fillRect(QRect(0, 0, width, area), Qt::black);
  if (channels_ > 0 && area > 0) {
    const double perColumn = SamplesPerPixel();
    // The cast to whole sample frames comes before the multiplication by channels, so the copy
    // starts on a first-channel sample. Rounding afterwards could swap left and right.
    const size_t first = static_cast<size_t>(scrollX_ * perColumn) * channels_;
    if (first < samples_.size()) {
      const std::vector<uint8_t> visible(samples_.begin() + static_cast<std::ptrdiff_t>(first), samples_.end());
      const int traceHeight = area / channels_;
      // Full scale reaches the edges of its trace.
      const auto columns = WaveformColumns(visible, channels_, perColumn, width, traceHeight / 2);
      for (int c = 0; c < channels_; ++c) {
        p.setPen(QPen(c == 0 ? QColor(255, 0, 0) : QColor(255, 255, 255), 1));
        // A 200 pixel high view leaves 174 for the sound. Two channels get 87 each, with middles
        // at 43 and 130. Offsets are subtracted because y grows downward.
        const int middle = traceHeight * c + traceHeight / 2;
        for (int x = 0; x < static_cast<int>(columns[c].size()); ++x)
          p.drawLine(x, middle - columns[c][x].high, x, middle - columns[c][x].low);
      }
    }
  }
  // The source's current time.
  if (source_ && source_->Info().Movie()) {
    // Drawn after the traces so that it lies on top of them. The position may fall outside the
    // picture when the view is scrolled.
    const int x = converter_.TimeToPixel(source_->Info().Movie()->Time()) - scrollX_;
    p.setPen(QPen(Qt::yellow, 1));
    p.drawLine(x, 0, x, area);
  }
  // The bar: zoom in, zoom out (each its bitmap, the disabled one at the
  // end of the zoom range), the scrub mode.
  const int32_t pps = converter_.PixelsPerSecond();
  const struct {
    QRect rect;
    UINT bitmap;
  } buttons[2] = {{ZoomInButton(height), pps < kMostPixelsPerSecond ? kBmpZoomIn : kBmpZoomIn + 2},
                  {ZoomOutButton(height), pps > kLeastPixelsPerSecond ? kBmpZoomOut : kBmpZoomOut + 2}};
  for (const auto& b : buttons) {
    p.fillRect(b.rect, QColor(0xEE, 0xEE, 0xEE));
    p.setPen(Qt::gray);
    p.drawRect(b.rect.adjusted(0, 0, -1, -1));
    CBitmap bitmap;
    try {
      bitmap.LoadBitmap(b.bitmap);
    } catch (const CException&) {
      // Without its bitmap the button remains as an empty frame that can still be clicked.
      continue;
    }
    const QImage& face = bitmap.Image();
    // QRect::center rounds down for even sizes, hence the extra pixel: a 24 wide face in the first
    // button starts at 15 - 12 + 1 = 4, the button's own left edge.
    p.drawImage(b.rect.center() - QPoint(face.width() / 2, face.height() / 2) + QPoint(1, 1), face);
  }
  const QRect box = ModeBox(height);
  p.fillRect(box, Qt::white);
  p.setPen(Qt::gray);
  p.drawRect(box.adjusted(0, 0, -1, -1));
  p.setPen(Qt::black);
  p.drawText(box.adjusted(4, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft, ModeName(mode_));
  p.drawText(QRect(box.right() + 8, height - 23, width - box.right() - 12, 20), Qt::AlignVCenter | Qt::AlignLeft,
             QString("%1 pixels a second").arg(converter_.PixelsPerSecond()));
  return image;
}

void CSoundMonitorView::OnDraw(CDC* dc) {
  if (!dc->Target()) return;
  CRect client;
  GetClientRect(&client);
  QPainter p(dc->Target());
  // Render fills the whole picture, background included, which is why the view can be invalidated
  // without erasing.
  p.drawImage(0, 0, Render(client.Width(), client.Height()));
}

// The bar's controls are tried first and the rest of the bar ignores the press. Above it, Ctrl or
// Shift alone zooms, while both together fall through to a scrub.
void CSoundMonitorView::OnLButtonDown(UINT, CPoint point) {
  CRect client;
  GetClientRect(&client);
  const int h = client.Height();
  const QPoint at(point.x, point.y);
  if (ZoomInButton(h).contains(at)) {
    ZoomIn(-1);
    return;
  }
  if (ZoomOutButton(h).contains(at)) {
    ZoomOut(-1);
    return;
  }
  if (ModeBox(h).contains(at)) {
    CMenu menu;
    menu.CreatePopupMenu();
    for (int m = 0; m < 3; ++m)
      menu.AppendMenu(MF_STRING | (m == mode_ ? MF_CHECKED : 0), kCmdModeMenuFirst + m, ModeName(m));
    CPoint screen(point);
    ClientToScreen(&screen);
    menu.TrackPopupMenu(TPM_LEFTALIGN, screen.x, screen.y, this);
    return;
  }
  if (point.y >= h - kBarHeight) return;
  const bool ctrl = Held(VK_CONTROL), shift = Held(VK_SHIFT);
  if (ctrl && !shift) {
    ZoomIn(point.x);
    return;
  }
  if (shift && !ctrl) {
    ZoomOut(point.x);
    return;
  }
  // A scrub of the source clip's sound under the mouse.
  PaneController* movie = source_ ? source_->Info().Movie() : nullptr;
  // A press during a scrub is ignored, so the running task is not replaced without its Finish.
  if (!movie || scrub_) return;
  // Playback and the scrub would drive the same movie.
  if (source_->IsPlaying()) source_->Stop(true);
  // The task works in waveform pixels, not client ones, so the scroll is added here, in Begin and
  // in each Track.
  scrub_ = std::make_unique<CAudioScrubTask>(*movie, converter_, static_cast<CAudioScrubTask::Mode>(mode_),
                                             duration_, std::max<int32_t>(1, source_->Info().UnitsPerFrame()),
                                             timeScale_, point.x + scrollX_);
  // With the mouse captured, moves and the release still arrive when the drag leaves the view.
  SetCapture();
  scrub_->Begin(point.x + scrollX_);
  Invalidate(false);
}

void CSoundMonitorView::OnMouseMove(UINT, CPoint point) {
  if (!scrub_) return;
  scrub_->Track(point.x + scrollX_);
  Invalidate(false);
}

// The common end for button release, Escape, a cancelled mode and a change of sound. Without a
// scrub it does nothing. The task is gone before the capture is released, so a call back into here
// finds nothing left to end.
void CSoundMonitorView::EndScrub() {
  if (!scrub_) return;
  scrub_->Finish();
  scrub_.reset();
  if (GetSafeHwnd()) {
    ReleaseCapture();
    Invalidate(false);
  }
}

void CSoundMonitorView::OnLButtonUp(UINT, CPoint) { EndScrub(); }

void CSoundMonitorView::OnKeyDown(UINT vk, UINT, UINT) {
  if (vk == VK_ESCAPE) EndScrub();
}

void CSoundMonitorView::OnCancelMode() { EndScrub(); }

bool CSoundMonitorView::OnMouseWheel(UINT, short delta, CPoint) {
  // Toward the user zooms in, away from the user out.
  if (delta < 0) {
    ZoomIn(-1);
  } else if (delta > 0) {
    ZoomOut(-1);
  }
  return true;
}

// ---------------------------------------------------------------- window

void CSoundMonitorWindow::OnGetMinMaxInfo(MINMAXINFO* info) { info->ptMinTrackSize = CPoint(150, 150); }

bool CSoundMonitorWindow::DestroyWindow() {
  // The director clears its pointers while the window still exists. Clearing director_ next keeps
  // a second call from notifying it again.
  if (director_) director_->WindowGone();
  director_ = nullptr;
  return CCustomChildWnd::DestroyWindow();
}

// ---------------------------------------------------------------- director

CSoundMonitorDirector::CSoundMonitorDirector(std::function<CSourceMonitor*()> findSource)
    : findSource_(std::move(findSource)) {
  mode_ = std::clamp(static_cast<int>(GetPrefInt(kPrefScrubMode, 0)), 0, 2);
}

CSoundMonitorDirector::~CSoundMonitorDirector() {
  // Stops following while the view is still there, so the view lets go of the source and ends its
  // scrub.
  Follow(nullptr);
  if (window_) {
    // Otherwise DestroyWindow would call WindowGone on a director that is being destroyed.
    window_->ForgetDirector();
    window_->DestroyWindow();
  }
}

void CSoundMonitorDirector::Initialize(CAboutDlg*, bool toolTipsEnabled) {
  mode_ = std::clamp(static_cast<int>(GetPrefInt(kPrefScrubMode, 0)), 0, 2);
  // Open again when it was open when the program last ended.
  std::string text;
  GetPrefString(&text, kPrefSoundMonitorPlacement);
  SavedPlacement saved;
  if (ParsePlacement(text, &saved) && saved.open) ShowWindow(toolTipsEnabled);
}

void CSoundMonitorDirector::ShowWindow(bool) {
  // The source is looked up on each call, so showing a window that is already open also brings it
  // to the current project's source pane.
  if (findSource_) Follow(findSource_());
  if (window_) {
    window_->MDIActivate();
    return;
  }
  auto* window = new CSoundMonitorWindow(this);
  if (!window->LoadFrame(kTitleId, 0x40CF0000u, AfxGetMainWnd())) {
    // errno is read first because destroying the window may overwrite it.
    const int err = errno;
    window->DestroyWindow();
    throw CGenericException(kStrSoundMonitorFailed, err);
  }
  window_ = window;
  view_ = static_cast<CSoundMonitorView*>(window->CreateView(new CSoundMonitorView(this), nullptr));
  view_->SetScrubMode(mode_);
  // On the first showing, Follow ran before there was a view, so the source is handed over here.
  view_->SetSource(source_);
  window->MoveWindow(3, 3, 450, 200);
  window->InitFrame();
  window->ShowWindow(SW_SHOW);
  window->MDIActivate();
}

void CSoundMonitorDirector::SetDisplayMode(long command) {
  // The command's distance from the first gives the mode: 32903 is 1, jog.
  mode_ = std::clamp(static_cast<int>(command - kCmdScrubPosition), 0, 2);
  WritePrefInt(kPrefScrubMode, mode_);
  if (view_) view_->SetScrubMode(mode_);
}

void CSoundMonitorDirector::Follow(CSourceMonitor* source) {
  // The same source again does not reload the sound.
  if (source == source_) return;
  if (source_) RemoveDependency(source_);
  source_ = source;
  if (source_) AddDependency(source_);
  if (view_) view_->SetSource(source_);
}

void CSoundMonitorDirector::WindowGone() {
  window_ = nullptr;
  view_ = nullptr;
}

void CSoundMonitorDirector::OnProviderChange(CCollaborator* provider, long reason, void* info) {
  if (provider == source_ && (reason == kNoticeSourceShown || reason == kNoticeSourceCleared)) {
    if (view_) view_->LoadSound();
    return;
  }
  CBureaucrat::OnProviderChange(provider, reason, info);
}

// The provider is going away, so source_ is simply cleared after the base class has dropped the
// link, with no RemoveDependency of its own.
void CSoundMonitorDirector::UnlinkProvider(CCollaborator* provider) {
  CBureaucrat::UnlinkProvider(provider);
  if (provider && provider == source_) {
    source_ = nullptr;
    if (view_) view_->SetSource(nullptr);
  }
}

std::unique_ptr<CToolWindowDirector> MakeSoundMonitorDirector() {
  // The finder runs at each ShowWindow. With no application or monitor view it returns null, and
  // the window opens without a waveform.
  return std::make_unique<CSoundMonitorDirector>([]() -> CSourceMonitor* {
    CMontaqApp* app = TheMontaqApp();
    CMonitorView* view = app ? FindMonitorView(app->OpenProjectDocument()) : nullptr;
    return view ? view->Source() : nullptr;
  });
}
