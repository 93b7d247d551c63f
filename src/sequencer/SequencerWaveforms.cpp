/*
 * Paints the waveform of one sound track into a rectangle of the track list. The painter is a
 * closure that looks the movie up at each call and hands it to PaintWaveform, which draws off
 * screen, copies the dark pixels into a transparent picture and lays that over the row. A missing
 * movie, an empty rectangle or a failed drawing leaves the row untouched.
 */
#include "sequencer/SequencerWaveforms.h"

#include <QImage>
#include <cstdint>

#include "graphics/GWorld.h"
#include "media/movie/MovieUtilities.h"
#include "media/movie/NLCompositionMovie.h"
#include "media/movie/SoundTrackUtilities.h"
#include "model/NLNInputFilter.h"
#include "ui/CDC.h"

namespace seq {

namespace {

// The current port and device, put back however the drawing ends.
class PortKeeper {
 public:
  PortKeeper() { GetGWorld(&port_, &device_); }
  ~PortKeeper() { SetGWorld(port_, device_); }
  PortKeeper(const PortKeeper&) = delete;
  PortKeeper& operator=(const PortKeeper&) = delete;

 private:
  CGrafPtr port_ = nullptr;
  GDHandle device_ = nullptr;
};

void PaintWaveform(CDC& dc, NLNInputFilter* composition, NLCompositionMovie* movie,
                   int32_t track, const NLRect& rect, int32_t start, int32_t end) {
  constexpr uint16_t kSound = 2;
  if (composition->GetTrackType(track) != kSound) return;
  if (movie == nullptr || movie->GetMovie() == nullptr) return;
  Track sound = FindTrackForSuperTrack(movie->GetMovie(), composition->GetSuperTrack(track));
  const int width = rect.right - rect.left, height = rect.bottom - rect.top;
  // Height and width must be positive here because they size both the off-screen world and the
  // picture.
  if (sound == nullptr || width <= 0 || height <= 0 || end <= start) return;
  // Drawn off screen in black on white; the black columns go over the row.
  Rect bounds{0, 0, int16_t(height), int16_t(width)};
  GWorldPtr world = nullptr;
  if (NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0) != noErr || world == nullptr) return;
  {
    // The caller's port comes back at the end of this block, before the pixels are read.
    PortKeeper keep;
    SetGWorld(world, nullptr);
    RGBColor white{0xFFFF, 0xFFFF, 0xFFFF}, black{0, 0, 0};
    RGBForeColor(&white);
    PaintRect(&bounds);
    RGBForeColor(&black);
    try {
      BuildTrackWaveform(sound, start, end, bounds, nullptr, 0);
    } catch (...) {
      DisposeGWorld(world);
      return;
    }
  }
  PixMapHandle pm = GetGWorldPixMap(world);
  const auto* base = reinterpret_cast<const uint8_t*>(GetPixBaseAddr(pm));
  const int32_t rowBytes = GetPixRowBytes(pm);
  QImage ink(width, height, QImage::Format_ARGB32);
  ink.fill(Qt::transparent);
  bool any = false;
  for (int y = 0; y < height; ++y) {
    // Rows are rowBytes apart, which may exceed width * 4, so the address can't be computed from
    // the width.
    const uint8_t* row = base + size_t(y) * size_t(rowBytes);
    auto* out = reinterpret_cast<QRgb*>(ink.scanLine(y));
    for (int x = 0; x < width; ++x)
      if (row[x * 4 + 1] < 0x80) {  // the green byte of a dark pixel
        out[x] = qRgba(0, 0, 0, 255);
        any = true;
      }
  }
  DisposeGWorld(world);
  if (any) dc.DrawImage(rect.left, rect.top, ink);
}

}  // namespace

TrackListModel::WaveformPainter CompositionWaveformPainter(
    NLNInputFilter* composition, std::function<NLCompositionMovie*()> movie) {
  // The composition is captured as a bare pointer and must outlive the painter. A movie of another
  // type casts to null and paints nothing.
  return [composition, movie](CDC& dc, int32_t track, const NLRect& rect, int32_t start,
                              int32_t end) {
    if (composition == nullptr) return;
    NLCompositionMovie* shown =
        movie ? movie() : dynamic_cast<NLCompositionMovie*>(composition->GetCompositionMovie());
    PaintWaveform(dc, composition, shown, track, rect, start, end);
  };
}

}  // namespace seq
