/*
 * Lays the composition's tracks out in document coordinates, finds what lies under a point and
 * paints the part inside a clip box. RefreshRows fills the heights and running tops that hit
 * tests, layout and painting read, so it must run again after tracks, rows or collapsed states
 * change. Paint walks the tracks, PaintTrack the rows of each and PaintRow their components.
 * Tracks, components, markers and key frames count from 1, while row 0 is a track's media row and
 * higher rows hold effects. Later fills cover earlier ones, so the drawing order decides what
 * shows.
 */
#include "sequencer/TrackListModel.h"

#include <algorithm>
#include <climits>

#include "model/NLClip.h"
#include "model/NLFilter.h"
#include "model/NLNInputFilter.h"
#include "model/NLParameter.h"
#include "model/NLQTFilter.h"
#include "model/NLSequence.h"
#include "model/NLTrack.h"
#include "model/NLTransition.h"
#include "model/ObjectFactory.h"
#include "editing/NLSequencer.h"
#include "sequencer/CKeyFrameHandler.h"
#include "sequencer/SequencerGeometry.h"
#include "sequencer/TransitionEdit.h"
#include "ui/CDC.h"
#include "ui/CGdiObject.h"
#include "ui/GdiConstants.h"

#include <QColor>
#include <QImage>

namespace seq {

namespace {

constexpr uint16_t kSoundTrack = 2;  // track type of sound
constexpr uint32_t kShowsWaveform = 2;  // bit of a media row's flags
constexpr COLORREF kTrackInk = RGB(0, 0, 0);
constexpr COLORREF kDark = RGB(64, 64, 64);
constexpr int kTrackBottomMargin = 4;  // under the last row of a track

// Keeps the high byte of each 16-bit channel: 0xFFFF becomes 255 and 0x80FF becomes 128.
COLORREF ToColor(const RGB16& c) { return RGB(c.red >> 8, c.green >> 8, c.blue >> 8); }

COLORREF Mid(COLORREF a, COLORREF b) {
  return RGB((GetRValue(a) + GetRValue(b)) / 2, (GetGValue(a) + GetGValue(b)) / 2,
             (GetBValue(a) + GetBValue(b)) / 2);
}

constexpr int kNarrow = 3;  // pixels: narrower components are drawn as runs

// A block's fill; fillers show the row's background.
COLORREF BlockColor(NLComponent* c) {
  // The same midpoint colour as PaintRow's background, so a run that begins with a filler blends
  // into the row.
  if (dynamic_cast<NLFillerClip*>(c) || dynamic_cast<NLFillerFilter*>(c))
    return Mid(GetSysColor(COLOR_BTNFACE), GetSysColor(COLOR_BTNSHADOW));
  RGB16 fill{}, frame{};
  GetComponentDisplayColors(c, &fill, &frame);
  return ToColor(fill);
}

CRect ToCRect(const NLRect& r) { return CRect(r.left, r.top, r.right, r.bottom); }

void VLine(CDC& dc, int x, int top, int bottom, COLORREF color) {
  dc.FillSolidRect(CRect(x, top, x + 1, bottom), color);
}

// The two-pixel frame lies wholly inside the rectangle, so it doesn't spill onto neighbouring
// blocks.
void Frame2(CDC& dc, const NLRect& r) {
  CRect c = ToCRect(r);
  dc.FillSolidRect(CRect(c.left, c.top, c.right, c.top + 2), kTrackInk);
  dc.FillSolidRect(CRect(c.left, c.bottom - 2, c.right, c.bottom), kTrackInk);
  dc.FillSolidRect(CRect(c.left, c.top, c.left + 2, c.bottom), kTrackInk);
  dc.FillSolidRect(CRect(c.right - 2, c.top, c.right, c.bottom), kTrackInk);
}

// The first component of the row whose end lies after the time: the rows
// are in time order, so a clip box is reached by a binary search.
int32_t FirstComponentFrom(const NLSequence& row, int32_t time) {
  // With ends at 10, 25 and 40, time 25 answers component 3, since an end equal to the time is
  // already past. When no end lies after the time the last component is answered, so callers must
  // still check its extent. An empty row answers 1, which is no valid component.
  int32_t lo = 1, hi = row.CountComponents();
  while (lo < hi) {
    int32_t mid = (lo + hi) / 2;
    int32_t start = 0, end = 0;
    row.GetExtent(row.GetNthComponent(mid), &start, &end);
    if (end <= time)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

}  // namespace

// The layout keeps asking this model for track positions, so its rectangles are of use once
// LoadTracks has filled them. The sequencer may be null, but the converter is used without a
// check.
TrackListModel::TrackListModel(NLNInputFilter* composition, NLSequencer* sequencer,
                               NLSequencerTimeConverter* converter)
    : composition_(composition),
      sequencer_(sequencer),
      converter_(converter),
      layout_(std::make_unique<NLTrackLayout>(composition, this, converter)) {}

TrackListModel::~TrackListModel() = default;

// The height is the media part, one pitch for each effect row and the bottom margin. A collapsed
// track counts no effect rows, and a track the composition lacks gets the default height.
int TrackListModel::ComputeTrackHeight(int32_t track) const {
  NLTrack* t = composition_->GetTrack(track);
  if (!t) return kDefaultRowHeight;
  bool sound = t->GetType() == kSoundTrack;
  int32_t rows = t->IsCollapsed() ? 0 : composition_->GetTrackRowCount(track);
  int media = NLTrackLayout::kMediaBandTop + NLTrackLayout::kMediaBandHeight;
  // The base height already holds one media band, so two more make the three of this row kind.
  if (!sound && GetTrackHeightCount(track) == NLTrackLayout::kThreeBandRow)
    media += 2 * NLTrackLayout::kMediaBandHeight;
  int pitch = sound ? NLTrackLayout::kSoundEffectRowPitch : NLTrackLayout::kEffectRowPitch;
  return media + rows * pitch + kTrackBottomMargin;
}

void TrackListModel::LoadTracks() { RefreshRows(1); }

// Heights are computed again from `first` on, so those of earlier tracks must still be right. The
// tops are summed anew for every track: heights 30, 50 and 40 give tops 0, 30 and 80. Without a
// composition both lists become empty.
void TrackListModel::RefreshRows(int32_t first) {
  int32_t count = composition_ ? composition_->CountTracks() : 0;
  first = std::max(first, 1);
  heights_.resize(size_t(count));
  tops_.resize(size_t(count));
  // The heights are asked through the layout, which asks GetTrackTop; tops
  // are summed once all heights are known.
  for (int32_t t = first; t <= count; ++t) heights_[size_t(t - 1)] = kDefaultRowHeight;
  for (int32_t t = first; t <= count; ++t) heights_[size_t(t - 1)] = ComputeTrackHeight(t);
  int y = 0;
  for (int32_t t = 1; t <= count; ++t) {
    tops_[size_t(t - 1)] = y;
    y += heights_[size_t(t - 1)];
  }
}

int TrackListModel::DocumentHeight() const {
  return tops_.empty() ? 0 : tops_.back() + heights_.back();
}

// A track past the end answers the bottom of the last one, so the track after the last still has a
// usable top.
int TrackListModel::GetTrackTop(int32_t track) const {
  if (track < 1) return 0;
  if (size_t(track) > tops_.size()) return DocumentHeight();
  return tops_[size_t(track - 1)];
}

int TrackListModel::GetTrackHeight(int32_t track) const {
  if (track < 1 || size_t(track) > heights_.size()) return kDefaultRowHeight;
  return heights_[size_t(track - 1)];
}

// The width takes in the composition's length, the marks, the current time and a requested time.
// Without a sequencer the marks go in as -1, unset. The result tells the caller whether the width
// differs from the one kept so far.
bool TrackListModel::UpdateDocumentWidth(int screenWidth, int32_t requested) {
  int32_t in = -1, out = -1, current = 0;
  if (sequencer_) {
    sequencer_->GetMarks(&in, &out);
    current = sequencer_->GetCurrentTime();
  }
  int width = DocumentWidth(*converter_, screenWidth, composition_->GetLengthCount(), in, out,
                            current, requested);
  bool changed = width != documentWidth_;
  documentWidth_ = width;
  return changed;
}

int32_t TrackListModel::GetSequenceLength() const {
  return SequenceLengthForWidth(*converter_, documentWidth_);
}

int32_t TrackListModel::TrackAtY(int y) const {
  // Finds the first top greater than y; its zero-based index is the one-based track above it. With
  // tops 0, 30 and 80, y 30 finds index 2 and so track 2. A negative y finds the very first top
  // and answers 0, as does a y from the document's bottom on.
  auto it = std::upper_bound(tops_.begin(), tops_.end(), y);
  if (it == tops_.begin() || y >= DocumentHeight()) return 0;
  return int32_t(it - tops_.begin());
}

TrackHit TrackListModel::HitTest(CPoint p) const {
  TrackHit hit;
  NLPoint point{p.x, p.y};
  if (!layout_->HitTestTrack(point, &hit.track, &hit.row)) {
    // A point the layout places in no row still belongs to the track at its height and counts as
    // row 0. Above or below all tracks both track and row are -1. The component stays unset either
    // way.
    hit.track = TrackAtY(p.y) ? TrackAtY(p.y) : -1;
    hit.row = hit.track > 0 ? 0 : -1;
    return hit;
  }
  // A transition's middle picks the transition; its bands along the top
  // and the bottom, as the rest of its clips, pick the clips.
  if (NLTransition* transition = TransitionUnder(*layout_, *composition_, *converter_, point))
    hit.component = transition;
  else
    hit.component = layout_->HitTestComponent(point);
  return hit;
}

void TrackListModel::Paint(CDC& dc, const CRect& clip) const {
  // TrackAtY answers 0 outside the tracks, and tracks count from 1.
  int32_t first = std::max(TrackAtY(clip.top), 1);
  for (int32_t t = first; t <= CountRows() && GetTrackTop(t) < clip.bottom; ++t)
    PaintTrack(dc, t, clip);
  int height = DocumentHeight();
  if (height < clip.bottom) {
    dc.FillSolidRect(CRect(clip.left, std::max(height, clip.top), clip.right, clip.bottom),
                     GetSysColor(COLOR_BTNFACE));
    if (height > 0 && height >= clip.top) dc.FillSolidRect(CRect(clip.left, height, clip.right, height + 1), kDark);
  }
  // The play head goes over the finished rows, and its line reaches the document's bottom even
  // when the clip box ends higher.
  if (playHeadVisible_ && sequencer_) {
    int x = converter_->TimeToPixel(sequencer_->GetCurrentTime());
    if (x >= clip.left && x < clip.right)
      VLine(dc, x, clip.top, std::max(clip.bottom, height), kPlayHeadColor);
  }
}

void TrackListModel::PaintTrack(CDC& dc, int32_t track, const CRect& clip) const {
  COLORREF face = GetSysColor(COLOR_BTNFACE);
  int top = GetTrackTop(track), bottom = top + GetTrackHeight(track);
  CRect rowRect(clip.left, top, clip.right, bottom);
  dc.FillSolidRect(rowRect, face);
  // The row's background: sunken, ending 5 pixels before the document's
  // width; the part past the last component in the face/shadow midpoint.
  int32_t rows = composition_->GetTrack(track) && !composition_->GetTrack(track)->IsCollapsed()
                     ? composition_->GetTrackRowCount(track)
                     : 0;
  // Row 0 is the media row, so the loop includes `rows` itself; a collapsed track paints just its
  // media row.
  for (int32_t r = 0; r <= rows; ++r) PaintRow(dc, track, r, clip);
  bool current = sequencer_ && sequencer_->GetCurrentTrack() == track;
  if (current) {
    // The frame starts one pixel down because the track's top line is painted over that pixel
    // afterwards.
    NLRect frame{std::max(clip.left, 0), top + 1, std::min(clip.right, documentWidth_), bottom};
    Frame2(dc, frame);
  }
  dc.FillSolidRect(CRect(clip.left, top, clip.right, top + 1), track == 1 ? face : kDark);
}

// Paints one row in layers: background and edges, the edited span, blocks, transitions, the
// running drag's span, the end line and the waveform. A row without components stops after the
// edited span.
void TrackListModel::PaintRow(CDC& dc, int32_t track, int32_t row, const CRect& clip) const {
  NLSequence* sequence = composition_->GetTrackSequence(track, row);
  NLRect band;
  layout_->GetTrackRowRect(&band, track, row, 0, 0);
  // A negative top is taken as a row without a band, and nothing is drawn.
  if (band.top < 0) return;
  // A document width of 300 ends the background at 295; the maximum keeps the edge from falling
  // left of the band when the document is very narrow.
  int rightEdge = std::max(documentWidth_ - 5, band.left);
  CRect background(kLeftMargin, band.top, rightEdge, band.bottom);
  COLORREF shadow = GetSysColor(COLOR_BTNSHADOW);
  dc.FillSolidRect(background, Mid(GetSysColor(COLOR_BTNFACE), shadow));
  // An effect row starts where the row above it ends: only the media row
  // gets a top edge, so the band above keeps its last line.
  if (row == 0)
    dc.FillSolidRect(CRect(background.left - 1, background.top - 1, background.right, background.top), shadow);
  dc.FillSolidRect(CRect(background.left - 1, background.top, background.left, background.bottom), shadow);
  dc.FillSolidRect(CRect(background.left, background.bottom, background.right + 1, background.bottom + 1), kDark);
  dc.FillSolidRect(CRect(background.right, background.top, background.right + 1, background.bottom), kDark);

  // Drag feedback over the row's background.
  if (edited_.track == track && edited_.row == row && edited_.length > 0) {
    NLRect span;
    layout_->GetTrackRowRect(&span, track, row, edited_.start, edited_.length);
    dc.FillSolidRect(ToCRect(span), GetSysColor(COLOR_HIGHLIGHT));
  }
  if (!sequence || sequence->CountComponents() == 0) return;

  int32_t from = converter_->PixelToTime(std::max(clip.left, kLeftMargin));
  // One unit past the clip box's right edge, so a component starting right at that edge isn't
  // missed.
  int32_t to = converter_->PixelToTime(clip.right) + 1;
  int32_t n = sequence->CountComponents();
  // Components narrower than a few pixels (a long sequence zoomed out) are
  // drawn as runs: one fill in the first one's colour, and start lines
  // only where they stand apart, so a repaint costs the pixels shown and
  // not the number of components behind them.
  struct Run {
    // The open run takes its top, bottom and colour from its first component and grows to the
    // right. `lines` holds the document x of each start line.
    int left = 0, right = -1, top = 0, bottom = 0;
    COLORREF color = 0;
    bool open = false;
    std::vector<int> lines;
  } run;
  // The lowest value lets the first component draw its start line, and adding 1 to it can't
  // overflow.
  int lastLineX = INT32_MIN;
  // Transitions wait here with their neighbours until the clips are painted. A neighbour is null
  // at either end of the row.
  struct Deferred {
    NLComponent* c;
    int32_t start;
    NLComponent *before, *after;
    NLRect r;
  };
  std::vector<Deferred> transitions;
  // A run goes to the surface as one picture: its fill and its lines.
  auto flush = [&] {
    if (!run.open) return;
    run.open = false;
    int width = run.right - run.left, height = run.bottom - run.top;
    if (width <= 0 || height <= 0) return;
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(QColor(GetRValue(run.color), GetGValue(run.color), GetBValue(run.color)));
    // Lines are in document coordinates, while the picture's columns count from the run's left
    // edge.
    for (int x : run.lines)
      for (int y = 0; y < height && x - run.left < width; ++y)
        picture.setPixel(x - run.left, y, 0xFF000000u);
    dc.DrawImage(run.left, run.top, picture);
    run.lines.clear();
  };
  // Starts one component before the first that ends in view, because that clip may reach under a
  // transition and still show. If the search answers 5 the loop starts at 4, and it never starts
  // below 1.
  for (int32_t i = std::max<int32_t>(FirstComponentFrom(*sequence, from) - 1, 1); i <= n; ++i) {
    NLComponent* c = sequence->GetNthComponent(i);
    int32_t start = 0, end = 0;
    sequence->GetExtent(c, &start, &end);
    if (start > to) break;
    // A clip's rectangle reaches under its transitions, as the layout's
    // hit tests have it; the transitions are drawn over them afterwards.
    bool transition = dynamic_cast<NLTransition*>(c) != nullptr;
    int32_t shownStart = start, shownEnd = end;
    // The row's extents place components one after another, while a clip's effective extent also
    // covers its part under transitions.
    if (!transition) c->GetEffectiveExtent(&shownStart, &shownEnd);
    NLRect r;
    layout_->GetTrackRowRect(&r, track, row, shownStart, shownEnd - shownStart);
    if (r.right - r.left < kNarrow) {
      if (!run.open) {
        run.left = r.left, run.right = r.right, run.top = r.top, run.bottom = r.bottom;
        run.color = BlockColor(c);
        run.open = true;
      } else {
        run.right = std::max(run.right, r.right);
      }
      // After a line at x 100, a component at 101 gets none and one at 102 does, so dense starts
      // don't merge into solid black.
      if (r.left > lastLineX + 1) {
        run.lines.push_back(r.left);
        lastLineX = r.left;
      }
      // The rest of this pixel column shows nothing more: skip to the first
      // component that reaches past it.
      int32_t next = FirstComponentFrom(*sequence, converter_->PixelToTime(r.left + 2)) - 1;
      // The loop's increment follows: when the search answers 40, `next` is 39 and the loop goes
      // on at 40. The test keeps the index from moving backwards.
      if (next > i) i = next;
      continue;
    }
    // The pending run goes out before a wide component is drawn, so neighbours land in time order.
    // The wide component draws its own left line, which is why lastLineX moves to it.
    flush();
    lastLineX = r.left;
    if (transition) {
      transitions.push_back(Deferred{c, start, i > 1 ? sequence->GetNthComponent(i - 1) : nullptr,
                                     i < n ? sequence->GetNthComponent(i + 1) : nullptr, r});
      continue;
    }
    bool afterTransition = i > 1 && dynamic_cast<NLTransition*>(sequence->GetNthComponent(i - 1));
    PaintBlock(dc, c, r, afterTransition);
    // Markers belong to the media row and key frames to effect rows; components drawn in a run get
    // neither.
    if (row == 0) PaintMarkers(dc, c, start, r);
    if (row > 0) PaintKeyFrames(dc, c, start, r);
  }
  flush();
  for (const Deferred& d : transitions) PaintTransition(dc, d.c, d.start, d.before, d.after, d.r);
  // The running drag's span: highlighted, its edges marked.
  int32_t spanLeft = 0, spanRight = 0;
  // The callback answers pixels, not times, and is asked for each row. This span covers the
  // blocks, unlike the edited span, which lies under them.
  if (dragSpan_ && dragSpan_(track, row, &spanLeft, &spanRight) && spanRight > spanLeft) {
    dc.FillSolidRect(CRect(spanLeft, band.top, spanRight, band.bottom), GetSysColor(COLOR_HIGHLIGHT));
    VLine(dc, spanLeft, band.top, band.bottom, kTrackInk);
    VLine(dc, spanRight - 1, band.top, band.bottom, kTrackInk);
  }
  // The track's end.
  int32_t lastStart = 0, lastEnd = 0;
  // The row holds at least one component here, since empty rows have returned above, so there is a
  // last one.
  sequence->GetExtent(sequence->GetLastComponent(), &lastStart, &lastEnd);
  int endX = converter_->TimeToPixel(lastEnd);
  if (endX >= clip.left && endX < clip.right) VLine(dc, endX, band.top, band.bottom, kTrackInk);

  // A sound track's waveform over the visible part of its media row.
  if (row == 0 && waveform_ && composition_->GetTrackType(track) == kSoundTrack &&
      (sequence->GetCompFlags() & kShowsWaveform)) {
    // Pixels and times must match: `from` was taken at this same left pixel, and both the right
    // edge and the end time are cut at the row's end.
    NLRect visible = band;
    visible.left = std::max(clip.left, kLeftMargin);
    visible.right = std::min<int>(clip.right, endX);
    if (visible.right > visible.left) waveform_(dc, track, visible, from, std::min(to, lastEnd));
  }
}

// A filler gets no fill and no label, so the background or the edited span shows through, but it
// still gets its left line and, when selected, its frame. After a transition the left line starts
// one pixel lower.
void TrackListModel::PaintBlock(CDC& dc, NLComponent* c, const NLRect& r, bool afterTransition) const {
  RGB16 fill{}, frame{};
  GetComponentDisplayColors(c, &fill, &frame);
  bool filler = dynamic_cast<NLFillerClip*>(c) || dynamic_cast<NLFillerFilter*>(c);
  if (!filler) dc.FillSolidRect(ToCRect(r), ToColor(fill));
  if (!filler) PaintLabel(dc, c, r);
  VLine(dc, r.left, afterTransition ? r.top + 1 : r.top, r.bottom, kTrackInk);
  if (sequencer_ && sequencer_->IsSelected(c)) Frame2(dc, r);
}

// The transition is drawn over the clips that reach under it. Each band is two pixels high: the
// outer one keeps the clip's colour and the inner one is inked to part it from the middle.
void TrackListModel::PaintTransition(CDC& dc, NLComponent* t, int32_t start, NLComponent* before,
                                     NLComponent* after,
                                     const NLRect& r) const {
  RGB16 fill{}, frame{};
  auto colorOf = [](NLComponent* c) {
    RGB16 f{}, fr{};
    GetComponentDisplayColors(c, &f, &fr);
    return ToColor(f);
  };
  // The outgoing clip's band along the top, the incoming clip's along the
  // bottom; a filler on either side leaves its band out.
  if (before && !dynamic_cast<NLFillerClip*>(before)) {
    dc.FillSolidRect(CRect(r.left, r.top, r.right, r.top + 2), colorOf(before));
    dc.FillSolidRect(CRect(r.left, r.top + 1, r.right, r.top + 2), kTrackInk);
  }
  if (after && !dynamic_cast<NLFillerClip*>(after)) {
    dc.FillSolidRect(CRect(r.left, r.bottom - 2, r.right, r.bottom), colorOf(after));
    dc.FillSolidRect(CRect(r.left, r.bottom - 2, r.right, r.bottom - 1), kTrackInk);
  }
  GetComponentDisplayColors(t, &fill, &frame);
  NLRect middle{r.left, r.top + 2, r.right, r.bottom - 2};
  dc.FillSolidRect(ToCRect(middle), ToColor(fill));
  PaintLabel(dc, t, middle);
  // The cut point counts from the transition's start: start 100 and cut point 12 put the line at
  // time 112. The cast holds because PaintRow defers nothing but transitions.
  int cut = converter_->TimeToPixel(start + static_cast<NLTransition*>(t)->GetCutPoint());
  VLine(dc, cut, middle.top, middle.bottom, kTrackInk);
  VLine(dc, r.left, r.top, r.bottom, kTrackInk);
  if (sequencer_ && sequencer_->IsSelected(t)) Frame2(dc, r);
}

void TrackListModel::PaintKeyFrames(CDC& dc, NLComponent* component, int32_t start,
                                    const NLRect& r) const {
  // Fillers, this one-input filter type and components that are no filter show no key frames.
  auto* effect = dynamic_cast<NLFilter*>(component);
  if (!effect || dynamic_cast<NLFillerFilter*>(effect) || dynamic_cast<NLQTOneInputFilter*>(effect))
    return;
  NLComplexParamList* lists = effect->GetParameters();
  if (!lists) return;
  bool byValue = effect->ImplementsSelector(NLTrackLayout::kKeyFramesByValue);
  // Effects with key frames by value keep the drawn list at position 2, the others at 1.
  NLKeyFrameList* list = lists->Get(byValue ? 2 : 1);
  if (!list) return;
  if (byValue) {
    // The band's line under its handles.
    std::vector<NLPoint> line = BandPolyline(*layout_, effect);
    CPen red(PS_SOLID, 1, RGB(255, 0, 0));
    CPen* old = dc.SelectObject(&red);
    // Each step joins two neighbouring points, so a line of fewer than two points draws nothing.
    for (size_t i = 0; i + 1 < line.size(); ++i) {
      dc.MoveTo(line[i].x, line[i].y);
      dc.LineTo(line[i + 1].x, line[i + 1].y);
    }
    dc.SelectObject(old);
  }
  for (int32_t k = 1; k <= list->Count(); ++k) {
    NLKeyFrame* keyFrame = list->Get(k);
    NLRect handle;
    // Key frame times count from the component's start, hence the sum. The key frame itself is
    // passed for by-value effects alone, where the handle has to sit on the band's line.
    layout_->GetKeyFrameRect(&handle, r, keyFrame->GetTime() + start, byValue ? keyFrame : nullptr);
    bool selected = sequencer_ && sequencer_->IsSelected(keyFrame);
    // A diamond-like handle: filled when selected.
    CRect h = ToCRect(handle);
    dc.FillSolidRect(h, selected ? kTrackInk : RGB(255, 255, 255));
    dc.FillSolidRect(CRect(h.left, h.top, h.right, h.top + 1), kTrackInk);
    dc.FillSolidRect(CRect(h.left, h.bottom - 1, h.right, h.bottom), kTrackInk);
    dc.FillSolidRect(CRect(h.left, h.top, h.left + 1, h.bottom), kTrackInk);
    dc.FillSolidRect(CRect(h.right - 1, h.top, h.right, h.bottom), kTrackInk);
  }
}

void TrackListModel::PaintMarkers(CDC& dc, NLComponent* c, int32_t start, const NLRect& r) const {
  int32_t count = c->CountMarkers();
  for (int32_t m = 1; m <= count; ++m) {
    // Markers are kept in the clip's own time.
    int32_t time = start + (c->GetNthMarker(m) - c->GetEffectiveStart());
    // Markers in trimmed-off parts are skipped: in that example one at 90 would land at 490,
    // before the clip. A marker right at the end still shows.
    if (time < start || time > start + c->GetEffectiveLengthCount()) continue;
    int x = converter_->TimeToPixel(time);
    // A small flag standing on the band's top.
    dc.FillSolidRect(CRect(x, r.top, x + 1, r.bottom), RGB(0, 0, 160));
    dc.FillSolidRect(CRect(x + 1, r.top, x + 5, r.top + 4), RGB(0, 0, 160));
  }
}

void TrackListModel::PaintLabel(CDC& dc, NLComponent* c, const NLRect& r) const {
  // The margins take 7 pixels, so a block under 23 pixels wide gets no label.
  CRect box(r.left + 2, r.top, r.right - 5, r.bottom);
  if (box.Width() < 16) return;
  LabelFacts facts;
  facts.name = c->GetName();
  if (dynamic_cast<NLTransition*>(c) || dynamic_cast<NLOneInputFilter*>(c)) {
    facts.kind = LabelFacts::kTransitionOrEffect;
    auto* filter = static_cast<NLFilter*>(c);
    facts.pluginName = filter->GetPlugInName();
    // A display name, when there is one, replaces the component's own name.
    if (!filter->GetDisplayName().empty()) facts.name = filter->GetDisplayName();
  }
  std::string text = BlockLabel(facts, LabelStrings{}, box.Width());
  if (text.empty()) return;
  int oldMode = dc.SetBkMode(TRANSPARENT);
  COLORREF oldColor = dc.SetTextColor(kTrackInk);
  // The saved state limits the clipping to this label. Text mode and colour were changed before
  // the save, so RestoreDC doesn't undo them and they are put back by hand.
  int saved = dc.SaveDC();
  dc.IntersectClipRect(box);
  CRect textBox(box.left, box.top, box.right, box.bottom);
  dc.DrawText(text, &textBox, DT_SINGLELINE | DT_END_ELLIPSIS | DT_VCENTER);
  dc.RestoreDC(saved);
  dc.SetTextColor(oldColor);
  dc.SetBkMode(oldMode);
}

}  // namespace seq
