#pragma once
// The track list's logic without its window: one list row per track of the
// composition, each as tall as its media row and shown effect rows; the
// geometry the track layout asks for; the document width; hit tests; and
// painting a clip box of the document through a drawing context. The window
// adapter and the mouse handlers above it ask this object.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "editing/NLSequencerTimeConverter.h"
#include "editing/NLTrackLayout.h"
#include "ui/UiTypes.h"

class CDC;
class NLComponent;
class NLNInputFilter;
class NLSequencer;

namespace seq {

// An edited span the running drag shows on a row (drag feedback).
struct EditedSpan {
  int32_t track = -1, row = -1;
  int32_t start = 0, length = 0;
};

// What the hit test found under a point of the document.
struct TrackHit {
  int32_t track = -1;  // from 1; -1 below the last track
  int32_t row = -1;    // 0 the media row
  NLComponent* component = nullptr;
};

class TrackListModel : public NLTrackListGeometry {
 public:
  TrackListModel(NLNInputFilter* composition, NLSequencer* sequencer,
                 NLSequencerTimeConverter* converter);
  ~TrackListModel() override;

  NLNInputFilter* Composition() const { return composition_; }
  NLSequencer* Sequencer() const { return sequencer_; }
  NLSequencerTimeConverter& Converter() const { return *converter_; }
  const NLTrackLayout& Layout() const { return *layout_; }

  // One row per track, its height from the layout (26 for a track without
  // effect rows); call again after tracks or effect rows change.
  void LoadTracks();
  void RefreshRows(int32_t firstTrack);
  int32_t CountRows() const { return int32_t(heights_.size()); }
  int DocumentHeight() const;

  // ---- NLTrackListGeometry ----
  int GetTrackTop(int32_t track) const override;
  int GetTrackHeight(int32_t track) const override;

  // The track's height as the layout places its rows.
  int ComputeTrackHeight(int32_t track) const;

  // Width of the document (see DocumentWidth); `requested` a time that must
  // be shown (-1 none). Answers whether the width changed.
  bool UpdateDocumentWidth(int screenWidth, int32_t requested = -1);
  int GetDocumentWidth() const { return documentWidth_; }
  int32_t GetSequenceLength() const;

  TrackHit HitTest(CPoint point) const;
  // The list row of the y; 0 when below the last track.
  int32_t TrackAtY(int y) const;

  // Draws the part of the document inside `clip` (document coordinates).
  void Paint(CDC& dc, const CRect& clip) const;
  void SetEditedSpan(const EditedSpan& span) { edited_ = span; }
  void ClearEditedSpan() { edited_ = EditedSpan{}; }
  // The running drag's span on a row, in document pixels [left, right);
  // false where it shows none (null: no drag).
  using DragSpanSource = std::function<bool(int32_t track, int32_t row, int32_t* left, int32_t* right)>;
  void SetDragSpanSource(DragSpanSource source) { dragSpan_ = std::move(source); }
  // The play head's x in the document, or -1 when it is not drawn.
  void SetPlayHeadVisible(bool visible) { playHeadVisible_ = visible; }

  // Draws a sound track's waveform into the media row's rectangle over the
  // visible times; installed by the window when the composition has a
  // movie (null: none drawn).
  using WaveformPainter = std::function<void(CDC&, int32_t track, const NLRect& rect,
                                             int32_t start, int32_t end)>;
  void SetWaveformPainter(WaveformPainter painter) { waveform_ = std::move(painter); }

 private:
  void PaintTrack(CDC& dc, int32_t track, const CRect& clip) const;
  void PaintRow(CDC& dc, int32_t track, int32_t row, const CRect& clip) const;
  void PaintBlock(CDC& dc, NLComponent* c, const NLRect& r, bool afterTransition) const;
  void PaintTransition(CDC& dc, NLComponent* t, int32_t start, NLComponent* before,
                       NLComponent* after, const NLRect& r) const;
  void PaintKeyFrames(CDC& dc, NLComponent* effect, int32_t start, const NLRect& r) const;
  void PaintMarkers(CDC& dc, NLComponent* c, int32_t start, const NLRect& r) const;
  void PaintLabel(CDC& dc, NLComponent* c, const NLRect& r) const;

  NLNInputFilter* composition_;
  NLSequencer* sequencer_;
  NLSequencerTimeConverter* converter_;
  std::unique_ptr<NLTrackLayout> layout_;
  std::vector<int> heights_;
  std::vector<int> tops_;
  int documentWidth_ = 0;
  EditedSpan edited_;
  bool playHeadVisible_ = true;
  WaveformPainter waveform_;
  DragSpanSource dragSpan_;
};

// Colours of the track list.
constexpr COLORREF kMissingMediaColor = RGB(189, 0, 0);
constexpr COLORREF kPlayHeadColor = RGB(189, 0, 0);
constexpr COLORREF kMarkedRangeColor = RGB(255, 204, 102);

}  // namespace seq
