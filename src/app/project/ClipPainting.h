#pragma once
// Painting the two clip views: the text list's rows and the picture grid's
// cells, each limited to what lies in the visible part of the document, so
// a frame of scrolling costs the same in a bin of 50 items or of 5,000.
// Thumbnails come from a cache that turns each item's picture into an
// image once.
#include <QImage>
#include <array>
#include <string>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "app/project/ClipRows.h"
#include "ui/UiTypes.h"

class CDC;
class CFont;
class NLComponent;

// Images of the items' thumbnails, each made once. The source gives an
// item's picture (the media engine's thumbnail of the first or poster
// frame, through the model, which keeps it); the cache keeps the image
// until the item's media changes.
class ThumbnailCache {
 public:
  using Source = std::function<QImage(NLComponent*)>;
  // The default source: the item's thumbnail from the media engine.
  ThumbnailCache();
  explicit ThumbnailCache(Source source) : source_(std::move(source)) {}

  const QImage& Get(NLComponent* item);
  // The item's media or thumbnail changed.
  void Invalidate(NLComponent* item) { images_.erase(item); }
  void Clear() { images_.clear(); }
  // How many pictures were asked of the source so far.
  long Decodes() const { return decodes_; }

  // The item's thumbnail as an image (null when it has none).
  static QImage ImageOfThumbnail(NLComponent* item);

 private:
  Source source_;
  std::unordered_map<NLComponent*, QImage> images_;
  long decodes_ = 0;
};

struct ClipPaintStyle {
  CFont* font = nullptr;  // null: the context's
  int lineHeight = 16;
  COLORREF window = RGB(255, 255, 255);
  COLORREF text = RGB(0, 0, 0);
  COLORREF face = RGB(212, 208, 200);
  COLORREF light = RGB(255, 255, 255);
  COLORREF shadow = RGB(128, 128, 128);
  COLORREF highlight = RGB(10, 36, 106);
  COLORREF highlightText = RGB(255, 255, 255);
  std::array<std::string, kClipFieldCount> titles;  // of the text list's fields
  // The titles from the resource library.
  static ClipPaintStyle FromResources(CFont* font, int lineHeight);
};

// ---- text list ----
constexpr int kTextListHeaderHeight = 20;
struct TextListGeometry {
  int rowHeight = 18;
  int scrollY = 0;  // document pixels above the client's top (under the header)
};
// The rows are in their shown order; `selected` holds the selected items.
void PaintTextList(CDC* dc, const CRect& client, const std::vector<ClipRow>& rows,
                   const std::vector<ShownColumn>& columns, const TextListGeometry& geometry,
                   const std::unordered_set<NLComponent*>& selected, const SortState& sort,
                   const ClipPaintStyle& style);
// The row index under a client point, -1 for none (header or below).
int TextListRowAt(CPoint point, int rowCount, const TextListGeometry& geometry);

// ---- picture grid ----
constexpr int kGridCellWidth = 88;
constexpr int kThumbnailWidth = 80;
constexpr int kThumbnailHeight = 60;
inline int GridCellHeight(int lineHeight) { return 69 + lineHeight; }

// Where each row's item sits: cell index (row x columns + column) to row
// index, made once per bin shown.
class GridPlacement {
 public:
  void Build(const std::vector<ClipRow>& rows, int columns);
  int Columns() const { return columns_; }
  int Rows() const { return rowCount_; }
  // The index of the row shown in the cell, -1 when empty.
  int At(int cellRow, int cellColumn) const;

 private:
  int columns_ = 1;
  int rowCount_ = 25;
  std::vector<int> cells_;
};

// A cell's contents (the grid view draws its frame): the thumbnail at
// (+3, +3) and the name along the bottom, ended with an ellipsis when too
// long; `highlighted` draws the name in the highlight text colour.
void PaintGridCellContent(CDC* dc, const CRect& cell, const ClipRow& row,
                          ThumbnailCache* thumbnails, bool highlighted, int lineHeight,
                          const ClipPaintStyle& style);
