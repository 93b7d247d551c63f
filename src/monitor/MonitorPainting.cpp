// The monitor window as drawn: each pane with its picture, slider,
// transport buttons and readouts, the trim controls, the slip pictures,
// the effect preview.
#include "monitor/MonitorWindow.h"

#include <QPainter>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>

#include "app/CMontaqApp.h"
#include "app/CMontaqDoc.h"
#include "app/base/InterfaceUtilities.h"
#include "app/ShellDirectors.h"
#include "editing/NLCompositionEditor.h"
#include "editing/NLProjectEditor.h"
#include "editing/NLSequencer.h"
#include "foundation/Preferences.h"
#include "media/movie/NLCompositionMovie.h"
#include "media/movie/QTWrappers.h"
#include "monitor/DesktopSound.h"
#include "monitor/EffectDisplay.h"
#include "monitor/ExportDialogs.h"
#include "monitor/MonitorDVOutput.h"
#include "monitor/MonitorLayout.h"
#include "monitor/MovieExport.h"
#include "monitor/MovieSave.h"
#include "ui/MessageBox.h"
#include "monitor/SlipDisplay.h"
#include "monitor/TrimDisplay.h"
#include "model/ModelServices.h"
#include "model/NLNInputFilter.h"
#include "app/toolkit/ToolkitControls.h"
#include "graphics/QImageBridge.h"
#include "ui/CDC.h"
#include "ui/CException.h"
#include "ui/CGdiObject.h"
#include "ui/CMenu.h"
#include "ui/Cursors.h"
#include "ui/CWinApp.h"
#include "ui/InputState.h"
#include "ui/UiConstants.h"

using namespace monitorlayout;

namespace {

const QColor kFace(0xD4, 0xD0, 0xC8);
const QColor kProgramMarks(0xFF, 0xCC, 0x66);
const QColor kSourceMarks(0x99, 0xCC, 0xFF);

// The pictures of the 16 transport buttons, in their order on the pane:
// normal, pressed, and disabled (0: the button has no picture of its own
// for that and shows its normal one).
struct TransportPictures {
  UINT normal, pressed, disabled;
};
constexpr TransportPictures kTransportPictures[16] = {
    {20500, 20501, 0},     {20504, 20505, 20601}, {20508, 20509, 20600}, {20512, 20513, 0},
    {20516, 20517, 0},     {20519, 20520, 20602}, {20522, 20523, 20603}, {20525, 20526, 0},
    {20528, 20529, 0},     {20532, 20533, 0},     {20535, 20536, 0},     {20538, 20539, 0},
    {20541, 20542, 0},     {20544, 20545, 0},     {20547, 20548, 0},     {20550, 20551, 0}};

// A button's picture from the resource library, read once. A picture the
// library lacks is an empty image (the paint goes on; the button is then
// drawn as a plain box).
const QImage& TransportImage(UINT id) {
  static std::map<UINT, QImage> images;
  auto found = images.find(id);
  if (found != images.end()) return found->second;
  QImage image;
  try {
    CBitmap bitmap;
    if (bitmap.LoadBitmap(id)) image = bitmap.Image();
  } catch (const CException&) {
  }
  return images.emplace(id, std::move(image)).first->second;
}

// The 16 transport buttons of a pane, in two rows of eight from (x0, y0):
// each shows its pressed picture while it is held (a running play, the
// loop turned on), its disabled one while the pane has no movie.
void DrawTransport(QPainter& p, const CMovieMonitor& pane, int x0, int y0) {
  static const int kOffsets[8] = {0, 27, 50, 73, 96, 119, 142, 165};
  const bool hasMovie = pane.Info().Movie() != nullptr;
  for (int i = 0; i < 16; ++i) {
    const QRect b(x0 + kOffsets[i % 8], y0 + (i / 8) * 27, 22, 22);
    const bool held = pane.CheckedTransportButton() == i + 1 || (i == 8 && pane.Looping());
    const TransportPictures& pictures = kTransportPictures[i];
    const UINT id = held ? pictures.pressed
                         : (!hasMovie && pictures.disabled != 0 ? pictures.disabled : pictures.normal);
    const QImage& image = TransportImage(id);
    if (image.isNull()) {
      p.fillRect(b, held ? QColor(0x60, 0x60, 0x60) : QColor(0xEE, 0xEE, 0xEE));
      p.setPen(Qt::gray);
      p.drawRect(b);
      continue;
    }
    p.drawImage(QPoint(b.left() + (b.width() - image.width()) / 2, b.top() + (b.height() - image.height()) / 2),
                image);
  }
}

// One pane: title, picture, slider with marks and position, readouts.
// Trim mode draws its own controls where the transport buttons stand.
void DrawPane(QPainter& p, int x, int w, int h, const char* title, const CMovieMonitor* pane,
              const MonitorPicture* picture, const QColor& marks, bool active, bool transport = true) {
  p.setPen(active ? Qt::black : Qt::darkGray);
  p.drawText(QRect(x, 2, w, 17), Qt::AlignCenter, title);
  const QRect pic(x, kPictureTop, w, h);
  if (picture && picture->HasPicture()) {
    p.drawImage(pic, picture->Image());
  } else {
    p.fillRect(pic, Qt::black);
  }
  if (active) {
    p.setPen(QPen(Qt::white, 1));
    p.drawRect(pic.adjusted(0, 0, -1, -1));
  }
  // Slider: the track, the band between the marks, the position.
  const QRect track = PaneSliderRect(x, w, h);
  p.fillRect(track, Qt::white);
  p.setPen(Qt::gray);
  p.drawRect(track);
  if (pane && transport) DrawTransport(p, *pane, pane->PaneId() == 1 ? x + 6 : x + w - 195, track.bottom() + 6);
  if (!pane || !pane->Info().Movie()) return;
  const CMovieInfo& info = pane->Info();
  const int span = std::max(1, info.Last() - info.First());
  auto xOf = [&](int32_t f) { return track.left() + (track.width() * (f - info.First()) + span / 2) / span; };
  const int32_t in = info.MarkIn() == -1 ? info.First() : info.MarkIn();
  const int32_t out = info.MarkOut() == -1 ? info.Last() : info.MarkOut();
  if (info.MarkIn() != -1 || info.MarkOut() != -1)
    p.fillRect(QRect(QPoint(xOf(in), track.top() + 1), QPoint(xOf(out), track.bottom() - 1)), marks);
  const int at = xOf(info.GetCurrentFrame());
  p.setPen(QPen(Qt::black, 2));
  p.drawLine(at, track.top() - 3, at, track.bottom() + 3);
  // Readouts: the current frame and the duration.
  p.setPen(Qt::black);
  p.drawText(QRect(x + 6, track.bottom() + 60, w / 2 - 8, 16), Qt::AlignLeft,
             QString::fromStdString(pane->ReadoutText(info.GetCurrentFrame())));
  p.drawText(QRect(x + w / 2, track.bottom() + 60, w / 2 - 8, 16), Qt::AlignRight,
             QString::fromStdString(pane->ReadoutText(pane->DurationReadout())));
}

// The program pane's render bar (red where the programme's movie shows
// the timeline without what is not rendered, in the strip between the
// picture and the slider) and, over the foot of the picture, what the
// picture on show lacks: an unrendered effect, offline media.
void DrawProgrammeNotes(QPainter& p, int x, int w, int h, CProgramMonitor& program) {
  if (!program.Info().Movie()) return;
  const CMovieInfo& info = program.Info();
  const QRect track = PaneSliderRect(x, w, h);
  const int span = std::max(1, info.Last() - info.First());
  auto xOf = [&](int32_t f) {
    return track.left() + (track.width() * (std::clamp(f, info.First(), info.Last()) - info.First()) + span / 2) / span;
  };
  for (const ProgrammeRange& r : program.Unrendered())
    p.fillRect(QRect(QPoint(xOf(r.from), kPictureTop + h + 3), QPoint(std::max(xOf(r.from), xOf(r.to) - 1), kPictureTop + h + 6)),
               QColor(0xD0, 0x20, 0x20));
  const std::string note = program.NoteHere();
  if (note.empty()) return;
  const QRect band(x + 1, kPictureTop + h - 40, w - 2, 39);
  p.fillRect(band, QColor(0, 0, 0, 170));
  p.setPen(QColor(0xFF, 0xE0, 0x40));
  p.drawText(band.adjusted(6, 2, -6, -2), Qt::AlignCenter | Qt::TextWordWrap, QString::fromStdString(note));
}

void DrawTrimSlider(QPainter& p, const QRect& track, const TrimSliderRange& r) {
  p.fillRect(track.adjusted(-2, -4, 2, 4), kFace);
  p.fillRect(track, Qt::white);
  p.setPen(Qt::gray);
  p.drawRect(track);
  const int64_t span = r.high - r.low;
  if (span <= 0) return;
  auto xOf = [&](int32_t v) { return track.left() + int(int64_t(track.width()) * (v - r.low) / span); };
  p.fillRect(QRect(QPoint(xOf(r.markIn), track.top() + 1), QPoint(xOf(r.markOut), track.bottom() - 1)),
             kProgramMarks);
  p.setPen(QPen(Qt::black, 2));
  const int at = xOf(r.reference);
  p.drawLine(at, track.top() - 3, at, track.bottom() + 3);
}

void DrawTrimControls(QPainter& p, const CTrimDisplay& trim, int w, int h) {
  // The trim controls sit over the lower part of the panes.
  p.fillRect(QRect(0, kPictureTop + h + 30, 2 * w, 120), kFace);
  QFont small = p.font();
  small.setPixelSize(10);
  p.setFont(small);
  for (const TrimButton& b : kTrimButtons) {
    const QRect r = TrimButtonRect(b, w, h);
    const bool held = (b.command == 32861 && trim.Side() == 1) || (b.command == 32862 && trim.Side() == 2) ||
                      (b.command == 32863 && trim.Side() == 3);
    p.fillRect(r, held ? QColor(0x60, 0x60, 0x60) : QColor(0xEE, 0xEE, 0xEE));
    p.setPen(Qt::gray);
    p.drawRect(r.adjusted(0, 0, -1, -1));
    p.setPen(held ? Qt::white : Qt::black);
    p.drawText(r, Qt::AlignCenter, b.label);
  }
  // The fields on the first row: the play range at x - 137, the outgoing
  // offset at x - 53, the incoming one at x + 3.
  auto field = [&](int x, const QString& text) {
    const QRect r(w + x, kPictureTop + h + 37, x == -137 ? 46 : 51, 22);
    p.fillRect(r, Qt::white);
    p.setPen(Qt::gray);
    p.drawRect(r.adjusted(0, 0, -1, -1));
    p.setPen(Qt::black);
    p.drawText(r.adjusted(3, 0, -3, 0), Qt::AlignVCenter | Qt::AlignRight, text);
  };
  field(-137, QString::number(trim.PlayRange()));
  field(-53, QString::asprintf("%+d", trim.OutgoingOffset()));
  field(3, QString::asprintf("%+d", trim.IncomingOffset()));
  p.setPen(Qt::black);
  p.drawText(QRect(w + 70, kPictureTop + h + 37, std::max(0, w - 140), 82), Qt::AlignLeft | Qt::TextWordWrap,
             QString::fromStdString(trim.InfoText()));
}

void DrawHistory(QPainter& p, const CSourceMonitor& source, int w, int h) {
  const QRect r = HistoryRect(w, h);
  const CSrcClipComboBox& clips = const_cast<CSourceMonitor&>(source).Clips();
  p.fillRect(r, clips.Enabled() ? Qt::white : kFace);
  p.setPen(Qt::gray);
  p.drawRect(r.adjusted(0, 0, -1, -1));
  p.setPen(clips.Enabled() ? Qt::black : Qt::gray);
  const int at = clips.Selected();
  if (at >= 0) p.drawText(r.adjusted(4, 0, -16, 0), Qt::AlignVCenter | Qt::AlignLeft,
                          QString::fromStdString(clips.Entries()[at].name));
  p.drawText(r.adjusted(0, 0, -4, 0), Qt::AlignVCenter | Qt::AlignRight, "v");
}

}  // namespace

SlipLayout SlipPictureLayout(int frameWidth, int frameHeight, bool pal, bool wide) {
  SlipLayout l{};
  l.width = wide ? 252 : pal ? 236 : 216;
  l.height = wide ? 140 : pal ? 178 : 162;
  const int y = frameHeight / 2 - l.height + 128;
  l.at[0] = CPoint(0, 21);
  l.at[1] = CPoint(l.width, 21);
  l.at[2] = CPoint(frameWidth - 2 * l.width, y);
  l.at[3] = CPoint(frameWidth - l.width, y);
  return l;
}

CSize MonitorClientSize(int frameWidth, int frameHeight) {
  return CSize(frameWidth + 2, frameHeight / 2 + 150);
}

void RenderMonitor(CMonitorDirector& director, CSourceMonitor* source, CProgramMonitor* program,
                   int frameWidth, int frameHeight, QImage* image) {
  const CSize size = MonitorClientSize(frameWidth, frameHeight);
  if (image->width() != size.cx || image->height() != size.cy)
    *image = QImage(size.cx, size.cy, QImage::Format_RGB32);
  image->fill(kFace);
  QPainter p(image);
  const int w = frameWidth / 2, h = frameHeight / 2;
  const int mode = director.Mode();
  const int active = director.Current() ? director.Current()->ActivePane() : 0;
  const MonitorPicture* sourcePicture = source && source->Playing() ? &source->Playing()->Picture() : nullptr;
  const MonitorPicture* programPicture =
      program && program->Playing() ? &program->Playing()->Picture() : nullptr;
  switch (mode) {
    case 1:
      DrawPane(p, 0, w, h, "Source", source, sourcePicture, kSourceMarks, active == 1);
      DrawPane(p, w, w, h, "Program", program, programPicture, kProgramMarks, active == 3);
      if (program) DrawProgrammeNotes(p, w, w, h, *program);
      if (source) DrawHistory(p, *source, w, h);
      break;
    case 2: {
      // The two sides of the edit: the outgoing frame t - 1 on the left
      // (none before the start), the incoming frame t on the right.
      auto* trim = dynamic_cast<CTrimDisplay*>(director.Display(2));
      const int32_t t = trim && trim->IncomingFrame() >= 0
                            ? trim->IncomingFrame()
                            : (program && program->Info().Movie() ? program->Info().GetCurrentFrame() : -1);
      MonitorPicture outgoing, incoming;
      if (trim && trim->HasPictureSource()) {
        // The pictures trim mode keeps (drawn anew only when they change).
        outgoing = MonitorPicture::From(trim->PanePicture(5));
        incoming = MonitorPicture::From(trim->PanePicture(4));
      } else if (program && program->Playing() && t >= 0) {
        if (t >= 1)
          outgoing = MonitorPicture::From(program->Playing()->PictureAt(program->Info().MovieInfoFrameToTime(t - 1)));
        incoming = MonitorPicture::From(program->Playing()->PictureAt(program->Info().MovieInfoFrameToTime(t)));
      }
      const bool playing = program && program->IsPlaying();
      DrawPane(p, 0, w, h, "Outgoing", program, playing ? programPicture : &outgoing, kProgramMarks, active == 5,
               false);
      DrawPane(p, w, w, h, "Incoming", program, playing ? programPicture : &incoming, kProgramMarks, active == 4,
               false);
      if (trim) {
        DrawTrimSlider(p, TrimSliderRect(0, w, h), trim->SliderRange(false));
        DrawTrimSlider(p, TrimSliderRect(w, w, h), trim->SliderRange(true));
        DrawTrimControls(p, *trim, w, h);
      }
      break;
    }
    case 3: {
      DrawPane(p, 0, w, h, "Source", source, sourcePicture, kSourceMarks, active == 1);
      if (source) DrawHistory(p, *source, w, h);
      MonitorPicture preview;
      auto* fx = dynamic_cast<CFXDisplay*>(director.Display(3));
      if (fx) preview = MonitorPicture::From(fx->Picture(w, h));
      DrawPane(p, w, w, h, "Effect Preview", nullptr, &preview, kProgramMarks, active == 2);
      if (fx) {
        // The preview option's check box and the quality.
        const QRect box(2 * w - 195, kPictureTop + h + 32, 24, 22);
        p.fillRect(box, fx->PreviewOption() ? QColor(0x60, 0x60, 0x60) : QColor(0xEE, 0xEE, 0xEE));
        p.setPen(Qt::gray);
        p.drawRect(box.adjusted(0, 0, -1, -1));
        p.setPen(Qt::black);
        p.drawText(QRect(2 * w - 161, kPictureTop + h + 32, 150, 22), Qt::AlignVCenter | Qt::AlignLeft,
                   CFXDisplay::PreviewQuality() == 256 ? "Quality: full" : "Quality: draft");
        // The time and duration fields.
        if (fx->TimeField() >= 0) {
          p.drawText(QRect(2 * w - 195, kPictureTop + h + 87, 90, 16), Qt::AlignLeft,
                     QString::fromStdString(FrameText(fx->TimeField(), fx->Composition())));
          p.drawText(QRect(2 * w - 100, kPictureTop + h + 87, 90, 16), Qt::AlignLeft,
                     QString::fromStdString(FrameText(fx->DurationField(), fx->Composition())));
        }
      }
      break;
    }
    case 4: {
      // Four small pictures: the clip's ends above, its neighbours below;
      // the captions and the offset beside the upper two.
      const SlipLayout slip = SlipPictureLayout(frameWidth, frameHeight, frameHeight == 576, false);
      auto* display = dynamic_cast<CSlipDisplay*>(director.Display(4));
      for (int i = 0; i < 4; ++i) {
        const QRect r(slip.at[i].x, slip.at[i].y, slip.width, slip.height);
        if (display) {
          const CSlipMovieInfo& picture = display->Picture(i);
          p.drawImage(r, picture.Picture(slip.width, slip.height));
          // The slider under the picture: the clip's marks, the frame shown.
          const QRect track(r.left() + 2, r.bottom() + 5, r.width() - 4, 8);
          p.fillRect(track, Qt::white);
          p.setPen(Qt::gray);
          p.drawRect(track);
          const int span = picture.SliderHigh() - picture.SliderLow();
          if (picture.HasMovie() && span > 0) {
            auto xOf = [&](int32_t f) {
              return track.left() + track.width() * std::clamp(f - picture.SliderLow(), 0, span) / span;
            };
            if (picture.MarkIn() != -1 && picture.MarkOut() != -1)
              p.fillRect(QRect(QPoint(xOf(picture.MarkIn()), track.top() + 1),
                               QPoint(xOf(picture.MarkOut()), track.bottom() - 1)),
                         kSourceMarks);
            p.setPen(QPen(Qt::black, 2));
            const int at = xOf(picture.Frame());
            p.drawLine(at, track.top() - 3, at, track.bottom() + 3);
          }
        } else {
          p.fillRect(r, Qt::black);
        }
      }
      if (display) {
        const int x = 2 * slip.width + 6;
        p.setPen(Qt::black);
        p.drawText(QRect(x, 21, frameWidth - x - 6, (slip.height + 21) / 2), Qt::AlignLeft | Qt::TextWordWrap,
                   QString::fromStdString(display->Caption()));
        const QRect field(x, (slip.height + 21) / 2 + 27, 56, 22);
        p.fillRect(field, Qt::white);
        p.setPen(Qt::gray);
        p.drawRect(field.adjusted(0, 0, -1, -1));
        p.setPen(Qt::black);
        p.drawText(field.adjusted(3, 0, -3, 0), Qt::AlignVCenter | Qt::AlignRight,
                   QString::asprintf("%+d", display->Offset()));
        p.drawText(QRect(field.right() + 6, field.top() + 4, frameWidth - field.right() - 12, 16), Qt::AlignLeft,
                   QString::fromStdString(display->SecondLine()));
      }
      break;
    }
    default:
      break;
  }
}
