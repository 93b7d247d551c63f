/*
 * Paints the clip views of the project window: a text list with its header, and the content of a
 * picture grid's cells. The list's painter and its hit test work from the same geometry, so a
 * change to the row arithmetic in one must be made in the other. GridPlacement maps grid cells to
 * row indexes and has to be built again whenever the rows or the column count change. Pictures
 * come through ThumbnailCache, which asks its source once per item.
 */
#include "app/project/ClipPainting.h"

#include <QPainter>
#include <algorithm>

#include "foundation/AppStrings.h"
#include "media/MediaEngineService.h"
#include "model/NLComponent.h"
#include "ui/CDC.h"
#include "ui/GdiConstants.h"

ClipPaintStyle ClipPaintStyle::FromResources(CFont* font, int lineHeight) {
  ClipPaintStyle style;
  style.font = font;
  style.lineHeight = lineHeight;
  for (int i = 0; i < kClipFieldCount; ++i) style.titles[size_t(i)] = LoadAppString(long(kFieldTitleIds[i]));
  return style;
}

// ---- thumbnails ----

ThumbnailCache::ThumbnailCache() : source_(&ThumbnailCache::ImageOfThumbnail) {}

// An item without a thumbnail map gives a null image, which the grid painter skips.
QImage ThumbnailCache::ImageOfThumbnail(NLComponent* item) {
  auto* map = item ? dynamic_cast<media::NLThumbnailMap*>(item->GetThumbnail()) : nullptr;
  if (!map) return {};
  QImage image(media::NLThumbnailMap::kWidth, media::NLThumbnailMap::kHeight,
               QImage::Format_RGB32);
  image.fill(Qt::black);
  {
    // The inner block ends the painter before the loop below writes to the pixels directly.
    QPainter painter(&image);
    map->BlitToDC(&painter, Point{0, 0});
  }
  // The engine's pixels may carry no alpha; the picture is opaque.
  for (int y = 0; y < image.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    // Sets the top byte and leaves the colour alone: 0x00102030 becomes 0xFF102030.
    for (int x = 0; x < image.width(); ++x) line[x] |= 0xFF000000u;
  }
  return image;
}

// Entries are keyed by the item's pointer. A null image is stored like any other, so an item
// without a picture is not asked for again while its entry stays; a thumbnail made later does not
// show until then.
const QImage& ThumbnailCache::Get(NLComponent* item) {
  auto found = images_.find(item);
  if (found != images_.end()) return found->second;
  ++decodes_;
  return images_.emplace(item, source_ ? source_(item) : QImage()).first->second;
}

// ---- text list ----

namespace {

CRect Deflated(CRect r, int l, int t, int rr, int b) { return CRect(r.left + l, r.top + t, r.right - rr, r.bottom - b); }

void PaintCellText(CDC* dc, const std::string& text, CRect rect, bool centred) {
  // The text keeps 4 pixels clear on each side, so a column of 8 pixels or less shows none.
  rect = Deflated(rect, 4, 0, 4, 0);
  if (rect.Width() <= 0) return;
  dc->DrawText(text, &rect,
               (centred ? DT_CENTER : DT_LEFT) | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX |
                   DT_END_ELLIPSIS);
}

}  // namespace

void PaintTextList(CDC* dc, const CRect& client, const std::vector<ClipRow>& rows,
                   const std::vector<ShownColumn>& columns, const TextListGeometry& geometry,
                   const std::unordered_set<NLComponent*>& selected, const SortState& sort,
                   const ClipPaintStyle& style) {
  CFont* oldFont = style.font ? dc->SelectObject(style.font) : nullptr;
  dc->SetBkMode(TRANSPARENT);
  // Header.
  CRect header(client.left, client.top, client.right, client.top + kTextListHeaderHeight);
  dc->FillSolidRect(header, style.face);
  int x = client.left;
  for (const ShownColumn& column : columns) {
    CRect cell(x, header.top, x + column.width, header.bottom);
    dc->FillSolidRect(CRect(cell.right - 1, cell.top, cell.right, cell.bottom), style.shadow);
    dc->SetTextColor(style.text);
    std::string title = style.titles[size_t(column.field)];
    // Marks the sorted column only; the rows are painted in the order given, so the caller must
    // have sorted them to match.
    if (column.field == sort.field) title += sort.ascending ? " \xE2\x96\xB4" : " \xE2\x96\xBE";
    PaintCellText(dc, title, cell, kFieldCentred[column.field]);
    x += column.width;
  }
  dc->FillSolidRect(CRect(client.left, header.bottom - 1, client.right, header.bottom),
                    style.shadow);
  // Rows in view only.
  CRect body(client.left, header.bottom, client.right, client.bottom);
  dc->FillSolidRect(body, style.window);
  const int rowHeight = std::max(1, geometry.rowHeight);
  // With rows of 16 pixels, a scroll of 32 and a body 96 high, `first` is 2 and `last` is (32 + 96
  // - 1) / 16 = 7. Without the - 1, row 8 would count although it starts just below the body. An
  // empty list makes `last` -1 and the loop does not run.
  const int first = std::max(0, geometry.scrollY / rowHeight);
  const int last = std::min(int(rows.size()) - 1,
                            (geometry.scrollY + body.Height() - 1) / rowHeight);
  for (int r = first; r <= last; ++r) {
    const ClipRow& row = rows[size_t(r)];
    const int top = body.top + r * rowHeight - geometry.scrollY;
    CRect line(client.left, top, client.right, top + rowHeight);
    const bool isSelected = selected.count(row.item) != 0;
    // The highlight runs the whole width of the view, past the last column, and goes down before
    // the text.
    if (isSelected) dc->FillSolidRect(line, style.highlight);
    dc->SetTextColor(isSelected ? style.highlightText : style.text);
    x = client.left;
    for (const ShownColumn& column : columns) {
      PaintCellText(dc, row.text[size_t(column.field)], CRect(x, top, x + column.width, line.bottom),
                    kFieldCentred[column.field]);
      x += column.width;
      // Columns that start beyond the right edge are not drawn.
      if (x >= client.right) break;
    }
  }
  if (oldFont) dc->SelectObject(oldFont);
}

// Takes the point relative to the top of the client area. A y 20 below the header with a scroll of
// 32 and rows of 16 gives 52 / 16 = row 3, which the painter draws from 16 to 32 below the header.
// The header and the space under the last row answer -1.
int TextListRowAt(CPoint point, int rowCount, const TextListGeometry& geometry) {
  if (point.y < kTextListHeaderHeight || geometry.rowHeight <= 0) return -1;
  int row = (point.y - kTextListHeaderHeight + geometry.scrollY) / geometry.rowHeight;
  return row < rowCount ? row : -1;
}

// ---- picture grid ----

void GridPlacement::Build(const std::vector<ClipRow>& rows, int columns) {
  // At least one column is kept, so the grid's arithmetic holds for a very narrow view.
  columns_ = std::max(1, columns);
  int highest = 0;
  for (const ClipRow& row : rows) highest = std::max<int>(highest, row.cellRow);
  rowCount_ = PictureGridRows(columns_, int(rows.size()), highest);
  // Each cell holds an index into `rows`, or -1 when it is empty.
  cells_.assign(size_t(columns_) * size_t(rowCount_), -1);
  for (size_t i = 0; i < rows.size(); ++i) {
    const ClipRow& row = rows[i];
    // Rows without a cell, or with a column outside the present width, are left out of the table.
    if (row.cellRow < 0 || row.cellColumn < 0 || row.cellColumn >= columns_) continue;
    size_t index = size_t(row.cellRow) * size_t(columns_) + size_t(row.cellColumn);
    // With 4 columns, cell row 2 and column 1 land at index 2 * 4 + 1 = 9. When two rows claim one
    // cell, the earlier keeps it and the later is not entered.
    if (index < cells_.size() && cells_[index] < 0) cells_[index] = int(i);
  }
}

// An empty cell and a place outside the grid both answer -1.
int GridPlacement::At(int cellRow, int cellColumn) const {
  if (cellRow < 0 || cellColumn < 0 || cellColumn >= columns_ || cellRow >= rowCount_) return -1;
  return cells_[size_t(cellRow) * size_t(columns_) + size_t(cellColumn)];
}

// Draws the picture and the name but no background: `highlighted` changes just the text colour, so
// the fill behind it must already be there. Without a cache only the name is drawn.
void PaintGridCellContent(CDC* dc, const CRect& cell, const ClipRow& row,
                          ThumbnailCache* thumbnails, bool highlighted, int lineHeight,
                          const ClipPaintStyle& style) {
  if (thumbnails) {
    const QImage& image = thumbnails->Get(row.item);
    if (!image.isNull()) dc->DrawImage(cell.left + 3, cell.top + 3, image);
  }
  CFont* oldFont = style.font ? dc->SelectObject(style.font) : nullptr;
  dc->SetBkMode(TRANSPARENT);
  // The name sits in one line at the foot of the cell: for a bottom of 100 and a line height of 12
  // it runs from 83 to 95.
  CRect name(cell.left + 2, cell.bottom - lineHeight - 5, cell.right - 4, cell.bottom - 5);
  dc->SetTextColor(highlighted ? style.highlightText : style.text);
  dc->DrawText(row.text[kFieldName], &name,
               DT_CENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
  if (oldFont) dc->SelectObject(oldFont);
}
