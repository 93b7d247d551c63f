/*
 * Runs the project window's three panes, a bin list, a text list and a picture grid of clips, and
 * the in-place editor they rename with. The panes share one context and reach bins, clip rows,
 * selection and editing through its director, then repaint from what it holds. The grid also keeps
 * a selection of its own, which has to be copied to the director before a command acts on it.
 * Drags carry the clips with their source bin and view; the target reads these back, and an answer
 * of "move" can make the source pane clear whatever is still selected.
 */
#include "app/project/ProjectViews.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "app/base/InterfaceUtilities.h"
#include "app/project/ProjectDrag.h"
#include "editing/NLProjectEditor.h"
#include "model/NLComponent.h"
#include "ui/CDC.h"
#include "ui/CFrameWnd.h"
#include "ui/InputState.h"
#include "ui/GdiConstants.h"
#include "ui/UiConstants.h"

namespace {

// A double click on empty space imports media: the command goes to the
// frame, which routes it to the project.
void PostImport(CView* view) {
  // Posted, not sent, so the mouse handler returns before the import command runs. A view without
  // a frame does nothing.
  if (CFrameWnd* frame = view->GetParentFrame())
    frame->PostMessage(WM_COMMAND, MAKEWPARAM(ID_IMPORT_MEDIA, 0), 0);
}

// The high bit of the key state is the key being down; the low bit is only its toggle state.
bool AltDown() { return (GetKeyState(VK_MENU) & 0x8000) != 0; }

// A pane's pop-up menu: the pane becomes the frame's active view, and the
// menu's commands go through the frame, where the project window's own
// commands are.
void ShowPaneMenu(CView* view, CPoint screenPoint, UINT menu, UINT defaultItem) {
  CFrameWnd* frame = view->GetParentFrame();
  if (frame != nullptr) frame->SetActiveView(view, true);
  // A point of (-1, -1) means the menu was asked for from the keyboard, so it opens near the
  // pane's top left corner instead of at the pointer.
  if (screenPoint.x == -1 && screenPoint.y == -1) {
    CRect client;
    view->GetClientRect(&client);
    screenPoint = CPoint(client.left + 30, client.top + 10);
    view->ClientToScreen(&screenPoint);
  }
  // Without a frame the view itself owns the menu and receives its commands.
  ShowPopupMenu(frame != nullptr ? static_cast<CWnd*>(frame) : view, screenPoint, menu, defaultItem,
                false);
  view->Invalidate(false);
}

constexpr UINT kKeyF2 = 0x71;
constexpr UINT kKeyUp = 0x26;
constexpr UINT kKeyDown = 0x28;
constexpr UINT kLabelEditId = 1000;
constexpr int kMaxLabel = 255;

DROPEFFECT EffectOf(int kind) {
  // A kind that is neither copy nor move is refused.
  return kind == kDropCopy ? DROPEFFECT_COPY : kind == kDropMove ? DROPEFFECT_MOVE : DROPEFFECT_NONE;
}

// A new editor over `rect`; the one it replaces is kept until the next
// edit, since it may still be on the stack of its own key handler.
void StartLabelEdit(std::unique_ptr<CLabelEdit>* edit, std::unique_ptr<CLabelEdit>* retired,
                    CWnd* parent, const CRect& rect, const std::string& text,
                    CLabelEdit::Done done) {
  // An edit still in progress is left alone and the new request is dropped. Otherwise the move
  // below destroys the editor retired before, so at most two exist for a pane: the latest and the
  // one before it.
  if (*edit && (*edit)->IsActive()) return;
  *retired = std::move(*edit);
  *edit = std::make_unique<CLabelEdit>();
  (*edit)->Begin(parent, rect, text, std::move(done));
}

}  // namespace

DropFormat FormatOfDataObject(const COleDataObject* data) {
  // Only the program's own clips payload is recognised here; dropped files arrive through
  // AcceptFileDrops instead.
  if (ClipsOfDataObject(data)) return DropFormat::MediaObjects;
  return DropFormat::None;
}

// ---- label edit ----

bool CLabelEdit::Begin(CWnd* parent, const CRect& rect, const std::string& text, Done done) {
  // If the control cannot be created, done is not stored and will not be called, and the editor
  // stays inactive.
  if (!CreateEx(0, "edit", text, WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, rect, parent,
                kLabelEditId))
    return false;
  LimitText(kMaxLabel);
  done_ = std::move(done);
  // Set before the focus moves, so that a loss of focus from here on counts as the end of the
  // edit.
  active_ = true;
  SetFocus();
  return true;
}

// Return commits and Escape cancels. Both are taken before the message is dispatched, and
// returning true keeps the key from the edit control and from anything else that would act on it.
bool CLabelEdit::PreTranslateMessage(MSG* msg) {
  if (active_ && msg->message == WM_KEYDOWN &&
      (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE)) {
    Finish(msg->wParam == VK_RETURN);
    return true;
  }
  return CEdit::PreTranslateMessage(msg);
}

void CLabelEdit::OnKillFocus(CWnd* newWnd) {
  CEdit::OnKillFocus(newWnd);
  // Clicking elsewhere or switching windows commits the text, just as Return does. After Finish
  // has run, active_ is false and the focus change it caused itself is ignored.
  if (active_) Finish(true);
}

void CLabelEdit::Finish(bool commit) {
  if (!active_) return;
  // Cleared before anything else, because hiding the window and the callback's SetFocus both take
  // the focus away and come back through OnKillFocus. Without this the edit would be finished
  // twice, the second time as a commit even after Escape.
  active_ = false;
  const std::string text = GetWindowText();
  // The callback is moved to a local so that it runs at most once and does not depend on the
  // member while it runs. The text is read before the window is hidden.
  Done done = std::move(done_);
  ShowWindow(SW_HIDE);
  if (done) done(commit, text);
}

// ---- drag out ----

DROPEFFECT DragSelectionOut(ProjectPaneContext* context, CWnd* view, CPoint clientPoint,
                            bool* started) {
  // Set at once so that the early return for an empty selection also reports that no drag began.
  if (started != nullptr) *started = false;
  ClipViewLogic& clips = context->director->Clips();
  std::vector<NLComponent*> items = clips.Selection();
  if (items.empty()) return DROPEFFECT_NONE;
  // The payload records the items, their bin and the view they left. Targets compare that view
  // with themselves to tell a drag within one pane from one coming from elsewhere.
  std::unique_ptr<CCustomOleDataSource> source =
      NewClipsDataSource(items, clips.Bin(), view, context->compositionRate);
  // The drag begins once the pointer leaves the press point by 5 pixels.
  CRect start(clientPoint.x - 5, clientPoint.y - 5, clientPoint.x + 6, clientPoint.y + 6);
  // DoDragDrop takes the rectangle in screen coordinates. A press at (100, 50) gives 95 to 106
  // across and 45 to 56 down; the right and bottom edges lie outside a rectangle, hence 6 on those
  // sides and 5 on the others.
  view->ClientToScreen(&start);
  // This returns only when the drag has ended, so a drop on one of the program's own panes has
  // already run by then.
  const DROPEFFECT effect = source->DoDragDrop(DROPEFFECT_COPY | DROPEFFECT_MOVE, &start);
  if (started != nullptr) *started = source->DragStarted();
  source.reset();
  return effect;
}

// ---- bin list ----

class CBinListView::DropTarget final : public COleDropTarget {
 public:
  // Holds a reference to the view, which must therefore outlive the registration; the view's
  // destructor revokes it first.
  explicit DropTarget(CBinListView& view) : view_(view) {}
  DROPEFFECT OnDragEnter(CWnd*, COleDataObject* data, DWORD keyState, CPoint point) override {
    return EffectOf(Decide(data, keyState, point).effect);
  }
  DROPEFFECT OnDragOver(CWnd*, COleDataObject* data, DWORD keyState, CPoint point) override {
    return EffectOf(Decide(data, keyState, point).effect);
  }
  bool OnDrop(CWnd*, COleDataObject* data, DROPEFFECT effect, CPoint point) override {
    const ProjectClipsPayload* clips = ClipsOfDataObject(data);
    CProjectDirector* director = view_.context_->director;
    // The decision is made anew from the drop point, but copy or move comes from the effect OLE
    // settled on rather than from the keys. The result must agree with what was done, since the
    // drag's source acts on it.
    BinDrop drop = DecideBinListDrop(FormatOfDataObject(data),
                                     effect == DROPEFFECT_COPY, view_.RowAt(point),
                                     director->CurrentBin());
    if (!clips || drop.effect == kDropNone) return false;
    if (drop.effect == kDropCopy)
      director->Editor()->DuplicateItems(clips->items, drop.targetBin, nullptr);
    else
      director->Editor()->MoveItemsToBin(clips->items, clips->fromBin, drop.targetBin);
    return true;
  }

 private:
  BinDrop Decide(COleDataObject* data, DWORD keyState, CPoint point) const {
    // Ctrl asks for a copy. Entering and moving over the list both come here, so the pointer's
    // feedback follows the row under it and the key as they change.
    return DecideBinListDrop(FormatOfDataObject(data), (keyState & MK_CONTROL) != 0,
                             view_.RowAt(point), view_.context_->director->CurrentBin());
  }
  CBinListView& view_;
};

CBinListView::CBinListView(ProjectPaneContext* context) : context_(context) {}

CBinListView::~CBinListView() {
  // Revoked while the view still exists; the check covers a view on which Init was not called.
  if (dropTarget_) dropTarget_->Revoke();
}

void CBinListView::Init() {
  dropTarget_ = std::make_unique<DropTarget>(*this);
  dropTarget_->Register(this);
  // Files over a row go into that bin; elsewhere a folder becomes a bin.
  AcceptFileDrops(this, [this](const std::vector<std::string>& paths, CPoint point) {
    CProjectDirector* director = context_->director;
    const int row = RowAt(point);
    // Rows count from 0 and bins from 1, so the third row, index 2, is bin 3.
    const int bin = row >= 0 ? row + 1 : director->CurrentBin();
    director->Editor()->ImportDroppedFiles(paths, bin, nullptr, row < 0);
  });
}

// Gives the zero-based row, or -1 above the first and below the last. With three bins, a point in
// the fourth row's space gives -1. The negative test comes first because integer division would
// turn a small negative y into row 0.
int CBinListView::RowAt(CPoint point) const {
  if (point.y < 0) return -1;
  const int row = point.y / kRowHeight;
  return row < context_->director->Bins().Count() ? row : -1;
}

void CBinListView::OnDraw(CDC* dc) {
  CRect client;
  GetClientRect(&client);
  const ClipPaintStyle& style = context_->style;
  dc->FillSolidRect(client, style.window);
  // The old font is selected back at the end, so the device context does not keep the style's
  // font.
  CFont* old = style.font ? dc->SelectObject(style.font) : nullptr;
  dc->SetBkMode(TRANSPARENT);
  const auto& names = context_->director->Bins().Names();
  const int current = context_->director->CurrentBin();
  for (int i = 0; i < int(names.size()); ++i) {
    CRect row(client.left, i * kRowHeight, client.right, (i + 1) * kRowHeight);
    // Rows run downwards, so the first one starting below the client area ends the drawing.
    if (row.top >= client.bottom) break;
    const bool isCurrent = i + 1 == current;
    if (isCurrent) dc->FillSolidRect(row, style.highlight);
    dc->SetTextColor(isCurrent ? style.highlightText : style.text);
    CRect text(row.left + 6, row.top, row.right - 2, row.bottom);
    dc->DrawText(names[size_t(i)], &text,
                 DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
  }
  if (old) dc->SelectObject(old);
}

void CBinListView::OnLButtonDown(UINT, CPoint point) {
  // Taking the focus first makes an open label edit commit its text before the current bin
  // changes.
  SetFocus();
  const int row = RowAt(point);
  if (row >= 0 && row + 1 != context_->director->CurrentBin())
    context_->director->SetCurrentBin(row + 1);
  Invalidate();
}

void CBinListView::OnLButtonDblClk(UINT, CPoint point) {
  if (RowAt(point) < 0) PostImport(this);
}

void CBinListView::OnKeyDown(UINT vk, UINT, UINT) {
  CProjectDirector* director = context_->director;
  const int current = director->CurrentBin();
  if (vk == kKeyF2) {
    BeginRename();
  } else if (vk == VK_DELETE) {
    // Deletion is left to the bins object, which is given the current bin whatever its contents.
    director->Bins().DeleteBin(current);
  } else if (vk == kKeyUp && current > 1) {
    // The bounds keep the current bin within 1 and the count; at either end the arrow key changes
    // nothing.
    director->SetCurrentBin(current - 1);
  } else if (vk == kKeyDown && current < director->Bins().Count()) {
    director->SetCurrentBin(current + 1);
  }
  Invalidate();
}

void CBinListView::OnContextMenu(CWnd*, CPoint point) {
  CProjectDirector* director = context_->director;
  if (director == nullptr) return;
  int row = -1;
  // From the keyboard the menu belongs to the current bin and opens halfway down its row. With no
  // current bin the point stays (-1, -1) and ShowPaneMenu picks the place.
  if (point.x == -1 && point.y == -1) {
    row = director->CurrentBin() - 1;
    if (row >= 0) {
      point = CPoint(30, row * kRowHeight + kRowHeight / 2);
      ClientToScreen(&point);
    }
  } else {
    CPoint client = point;
    ScreenToClient(&client);
    row = RowAt(client);
  }
  // The bin under the pointer becomes current before the menu opens, because commands and the
  // rename work on the current bin.
  if (row >= 0 && row + 1 != director->CurrentBin()) director->SetCurrentBin(row + 1);
  ShowPaneMenu(this, point, row >= 0 ? kMenuBin : kMenuClipPane, 0);
}

void CBinListView::BeginRename() {
  const int bin = context_->director->CurrentBin();
  // Guards the index into the names below, which is the bin number less one.
  if (bin < 1 || bin > context_->director->Bins().Count()) return;
  CRect client;
  GetClientRect(&client);
  CRect rect(client.left + 2, (bin - 1) * kRowHeight, client.right - 2, bin * kRowHeight);
  // The bin number is captured at the start, so the text goes to the bin whose name was being
  // edited even if another has become current.
  StartLabelEdit(&edit_, &retired_, this, rect, context_->director->Bins().Names()[size_t(bin - 1)],
                 [this, bin](bool commit, const std::string& text) {
                   if (commit) context_->director->Bins().CommitRename(bin, text);
                   SetFocus();
                   Invalidate();
                 });
}

// ---- text list ----

class CTextListView::DropTarget final : public COleDropTarget {
 public:
  // Keeps a reference to the list, under the same lifetime rule as the bin list's target.
  explicit DropTarget(CTextListView& view) : view_(view) {}
  DROPEFFECT OnDragEnter(CWnd*, COleDataObject* data, DWORD keyState, CPoint point) override {
    return Decide(data, keyState, point);
  }
  DROPEFFECT OnDragOver(CWnd*, COleDataObject* data, DWORD keyState, CPoint point) override {
    return Decide(data, keyState, point);
  }
  bool OnDrop(CWnd*, COleDataObject* data, DROPEFFECT effect, CPoint) override {
    // The list takes clips only as copies: a drop that moved nothing must
    // not answer "move", or the drag's source would delete the clips.
    const ProjectClipsPayload* clips = ClipsOfDataObject(data);
    // Anything but a copy is refused, even when the data is ours.
    if (!clips || effect != DROPEFFECT_COPY) return false;
    ClipViewLogic& logic = view_.context_->director->Clips();
    view_.context_->director->Editor()->DuplicateItems(clips->items, logic.Bin(), nullptr);
    return true;
  }

 private:
  DROPEFFECT Decide(COleDataObject* data, DWORD keyState, CPoint point) const {
    const ProjectClipsPayload* clips = ClipsOfDataObject(data);
    // A null or foreign payload counts as coming from elsewhere. The comparison is by window
    // address, so the text list and the grid are different sources even when both show the same
    // bin.
    const bool fromHere = clips && clips->fromView == static_cast<const CWnd*>(&view_);
    return EffectOf(DecideClipViewDrop(FormatOfDataObject(data), (keyState & MK_CONTROL) != 0,
                                       fromHere, point.y, true));
  }
  CTextListView& view_;
};

CTextListView::CTextListView(ProjectPaneContext* context) : context_(context) {}

CTextListView::~CTextListView() {
  if (dropTarget_) dropTarget_->Revoke();
}

void CTextListView::Init() {
  dropTarget_ = std::make_unique<DropTarget>(*this);
  dropTarget_->Register(this);
  AcceptFileDrops(this, [this](const std::vector<std::string>& paths, CPoint) {
    CProjectDirector* director = context_->director;
    // Files go into the bin the list shows; no cell is given because rows have no place of their
    // own.
    director->Editor()->ImportDroppedFiles(paths, director->Clips().Bin(), nullptr, false);
  });
  Refresh();
}

std::vector<ShownColumn> CTextListView::Columns() const {
  // Built anew on each call from the layout record, so a width changed during a resize shows at
  // once and there is no cached copy to keep in step.
  return ColumnsOfLayout(context_->director->GetLayoutRecord(), context_->charWidth,
                         context_->timecodeWidth);
}

TextListGeometry CTextListView::Geometry() const {
  TextListGeometry geometry;
  geometry.rowHeight = kRowHeight;
  // Painting and hit testing share this geometry, so a click finds the row that was drawn there.
  geometry.scrollY = GetScrollPosition().y;
  return geometry;
}

// To be called when rows or column widths have changed: the scrolling range follows from both. The
// document is as wide as the shown columns together and as high as the header and all rows.
void CTextListView::Refresh() {
  int width = 0;
  for (const ShownColumn& column : Columns()) width += column.width;
  const int rows = int(context_->director->Clips().Rows().size());
  SetDocSize(width, kTextListHeaderHeight + rows * kRowHeight);
  Invalidate(false);
}

void CTextListView::OnDraw(CDC* dc) {
  // The painter works in client coordinates and scrolls by the geometry.
  dc->SetViewportOrg(0, 0);
  CRect client;
  GetClientRect(&client);
  const ClipViewLogic& clips = context_->director->Clips();
  // Sort() cannot be called through the const reference, hence the cast.
  SortState sort = const_cast<ClipViewLogic&>(clips).Sort();
  PaintTextList(dc, client, clips.Rows(), Columns(), Geometry(), clips.SelectedSet(), sort,
                context_->style);
}

int CTextListView::DividerAt(int x, int* columnLeft) const {
  // Starts left of the client area by the amount scrolled. With widths 100 and 50 and a scroll of
  // 30 the dividers lie at 70 and 120.
  int left = -GetScrollPosition().x;
  for (const ShownColumn& column : Columns()) {
    const int right = left + column.width;
    // A divider belongs to the column on its left, whose field is returned. A point near two
    // dividers takes the first, and *columnLeft is written only when one is found.
    if (std::abs(x - right) <= kDividerSlop) {
      *columnLeft = left;
      return column.field;
    }
    left = right;
  }
  return -1;
}

void CTextListView::OnLButtonDblClk(UINT flags, CPoint point) {
  if (point.y < kTextListHeaderHeight) return;
  ClipViewLogic& clips = context_->director->Clips();
  // The row is an index into the rows as sorted now; -1 means empty space.
  const int row = TextListRowAt(point, int(clips.Rows().size()), Geometry());
  if (row < 0) {
    PostImport(this);
    return;
  }
  clips.OpenItem(clips.Rows()[size_t(row)].item, AltDown());
}

void CTextListView::OnMouseMove(UINT flags, CPoint point) {
  if (!IsResizingColumn()) return CLargeScrollView::OnMouseMove(flags, point);
  // At least one character wide; the record keeps whole characters.
  const int pixels = std::max(point.x - resizeLeft_, context_->charWidth);
  context_->director->SetColumnWidth(
      resizeField_, WidthInCharacters(pixels, context_->charWidth, context_->timecodeWidth));
  Refresh();
}

void CTextListView::OnLButtonUp(UINT flags, CPoint point) {
  if (!IsResizingColumn()) return CLargeScrollView::OnLButtonUp(flags, point);
  // Applies the release point as a last move, so the final width does not depend on a move message
  // having come just before.
  OnMouseMove(flags, point);
  EndColumnResize(true);
}

void CTextListView::EndColumnResize(bool accept) {
  const int field = resizeField_;
  // Cleared before the capture is released, so a second call set off by the release finds no field
  // and stops.
  resizeField_ = -1;
  if (GetCapture() == this) ReleaseCapture();
  if (field < 0) return;
  if (!accept) {
    // Escape gives the width the drag began with back.
    context_->director->SetColumnWidth(field, resizeStart_);
  } else if (context_->director->ColumnWidth(field) != resizeStart_ && context_->columnResized) {
    context_->columnResized(field, resizeStart_);
  }
  Refresh();
}

void CTextListView::OnLButtonDown(UINT flags, CPoint point) {
  SetFocus();
  ClipViewLogic& clips = context_->director->Clips();
  if (point.y < kTextListHeaderHeight) {
    int left = 0;
    const int field = DividerAt(point.x, &left);
    // Dividers are tested before the column headings, so a press near an edge resizes and does not
    // sort. The starting width is kept for Escape and for the callback, and the capture keeps
    // moves coming when the pointer leaves the pane.
    if (field >= 0) {
      resizeField_ = field;
      resizeLeft_ = left;
      resizeStart_ = context_->director->ColumnWidth(field);
      SetCapture();
      return;
    }
    int x = 0;
    for (const ShownColumn& column : Columns()) {
      if (point.x >= x && point.x < x + column.width) {
        clips.SortBy(column.field);
        break;
      }
      x += column.width;
    }
    Invalidate(false);
    return;
  }
  const int row = TextListRowAt(point, int(clips.Rows().size()), Geometry());
  NLComponent* item = row >= 0 ? clips.Rows()[size_t(row)].item : nullptr;
  if (!item) {
    clips.ClearSelection();
    Invalidate(false);
    return;
  }
  // Ctrl is tested before Shift, so with both held the item is toggled. A plain press on an item
  // already selected changes nothing, which lets several clips be dragged together.
  if (flags & MK_CONTROL) {
    clips.Toggle(item);
  } else if (flags & MK_SHIFT) {
    clips.ExtendTo(item);
  } else if (!clips.SelectedSet().count(item)) {
    clips.SelectOnly(item);
  }
  Invalidate(false);
  // The drag below holds this handler until it ends, so the new selection is painted first.
  UpdateWindow();
  if (flags & (MK_CONTROL | MK_SHIFT)) return;
  // The selection is asked for again after the drag, because the drop may have changed it. The
  // clear command runs only for a move that left something selected.
  if (DragSelectionOut(context_, this, point) == DROPEFFECT_MOVE &&
      !context_->director->Clips().Selection().empty())
    context_->director->RunCommand(ID_EDIT_CLEAR);
}

// The right button drags the selection too (the drop then asks how to
// drop it); pressed and let go in place, it asks for the clip's menu.
void CTextListView::OnRButtonDown(UINT flags, CPoint point) {
  // Reset on each press, so a flag left from an earlier drag cannot suppress this press's menu.
  rightDragged_ = false;
  if (context_->director == nullptr || point.y < kTextListHeaderHeight || IsResizingColumn()) return;
  SetFocus();
  ClipViewLogic& clips = context_->director->Clips();
  const int row = TextListRowAt(point, int(clips.Rows().size()), Geometry());
  NLComponent* item = row >= 0 ? clips.Rows()[size_t(row)].item : nullptr;
  if (item == nullptr || (flags & (MK_CONTROL | MK_SHIFT))) return;
  if (!clips.SelectedSet().count(item)) clips.SelectOnly(item);
  Invalidate(false);
  UpdateWindow();
  // rightDragged_ becomes true only if a drag really began; OnContextMenu reads it to tell a drag
  // from a click in place.
  const DROPEFFECT effect = DragSelectionOut(context_, this, point, &rightDragged_);
  if (effect == DROPEFFECT_MOVE && !context_->director->Clips().Selection().empty())
    context_->director->RunCommand(ID_EDIT_CLEAR);
}

void CTextListView::OnContextMenu(CWnd*, CPoint point) {
  if (context_->director == nullptr) return;
  // The exchange comes first, so the flag is used up even when the request is from the keyboard,
  // which still opens the menu.
  if (std::exchange(rightDragged_, false) && (point.x != -1 || point.y != -1)) return;
  ClipViewLogic& clips = context_->director->Clips();
  if (point.x != -1 || point.y != -1) {
    // The item under the pointer is what the menu is about.
    CPoint client = point;
    ScreenToClient(&client);
    const int row = TextListRowAt(client, int(clips.Rows().size()), Geometry());
    NLComponent* item = row >= 0 ? clips.Rows()[size_t(row)].item : nullptr;
    // A click on empty space drops the selection unless Ctrl or Shift is held. An item already
    // selected keeps the whole selection, so the menu applies to all of it.
    if (item == nullptr && (GetKeyState(VK_CONTROL) & 0x8000) == 0 &&
        (GetKeyState(VK_SHIFT) & 0x8000) == 0)
      clips.ClearSelection();
    else if (item != nullptr && !clips.SelectedSet().count(item))
      clips.SelectOnly(item);
    Invalidate(false);
  }
  if (clips.Selection().empty()) {
    ShowPaneMenu(this, point, kMenuClipPane, 0);
  } else {
    ShowPaneMenu(this, point, kMenuClips, ID_OPEN_SELECTION);
  }
}

void CTextListView::OnSize(UINT type, int cx, int cy) {
  CLargeScrollView::OnSize(type, cx, cy);
  // Called after the base class has taken the new size, and only if the context has a listener.
  if (context_->paneSized) context_->paneSized();
}

void CTextListView::OnKeyDown(UINT vk, UINT, UINT) {
  // During a resize the keys other than Escape are ignored, so a rename or deletion cannot start
  // halfway through a drag.
  if (IsResizingColumn()) {
    if (vk == VK_ESCAPE) EndColumnResize(false);
    return;
  }
  if (vk == kKeyF2) BeginRename();
  if (vk == VK_DELETE) context_->director->RunCommand(ID_EDIT_CLEAR);
  Invalidate(false);
}

void CTextListView::RevealSelection() {
  ClipViewLogic& clips = context_->director->Clips();
  const std::vector<NLComponent*> selection = clips.Selection();
  if (selection.empty()) return;
  const int row = clips.RowOf(selection.front());
  if (row < 0) return;
  CRect client;
  GetClientRect(&client);
  // The header covers part of the client area and does not scroll. At least one row is counted
  // even in a pane too low to show it.
  const int visible = std::max(kRowHeight, client.Height() - kTextListHeaderHeight);
  const CPoint at = GetScrollPosition();
  const int top = row * kRowHeight;
  // Scrolls just far enough. If rows were 20 high and 100 pixels visible from 0, row 7 would span
  // 140 to 160 and the position would become 60; a row already in full view causes no scrolling.
  if (top < at.y)
    ScrollToPosition(at.x, top);
  else if (top + kRowHeight > at.y + visible)
    ScrollToPosition(at.x, top + kRowHeight - visible);
  Invalidate(false);
}

void CTextListView::BeginRename() {
  ClipViewLogic& clips = context_->director->Clips();
  std::vector<NLComponent*> selection = clips.Selection();
  // A rename needs exactly one selected clip.
  if (selection.size() != 1) return;
  NLComponent* item = selection[0];
  const int row = clips.RowOf(item);
  const auto columns = Columns();
  // The editor covers the first shown column, or 200 pixels when no column is shown.
  const int width = columns.empty() ? 200 : columns[0].width;
  const int top = kTextListHeaderHeight + row * kRowHeight - GetScrollPosition().y;
  StartLabelEdit(&edit_, &retired_, this, CRect(0, top, width, top + kRowHeight), item->GetName(),
                 [this, item](bool commit, const std::string& text) {
                   if (commit) context_->director->Clips().CommitRename(item, text);
                   SetFocus();
                   Invalidate(false);
                 });
}

// ---- picture grid ----

CPictureGridView::CPictureGridView(ProjectPaneContext* context) : context_(context) {}

CPictureGridView::~CPictureGridView() = default;

void CPictureGridView::Init() {
  Initialize(kGridCellWidth, GridCellHeight(context_->style.lineHeight));
  // Files come in from the cell they were dropped on.
  AcceptFileDrops(this, [this](const std::vector<std::string>& paths, CPoint point) {
    CProjectDirector* director = context_->director;
    CPoint cell;
    NLBinCell at;
    // Grid points hold the column in x and the row in y, while NLBinCell takes the row first. A
    // point outside the cells leaves it none, and null is passed.
    if (HitTest(point, &cell)) at = NLBinCell{int16_t(cell.y), int16_t(cell.x)};
    director->Editor()->ImportDroppedFiles(paths, director->Clips().Bin(),
                                           at.IsNone() ? nullptr : &at, false);
  });
  Refresh();
}

// Rebuilds the grid from the clip logic, the opposite direction to TakeSelection. A selection made
// in the grid and not yet taken would be lost here.
void CPictureGridView::Refresh() {
  const ClipViewLogic& clips = context_->director->Clips();
  const GridPlacement& placement = clips.Placement();
  // Remembered before the cells are resized or cleared, and given back below only if that cell
  // still exists and holds a clip.
  const CPoint focus = Grid().Focus();
  if (Grid().Columns() != placement.Columns() || Grid().Rows() != placement.Rows()) {
    SetGridSize(placement.Columns(), placement.Rows());
  } else {
    // With the size unchanged the cells are emptied one by one, so clips that have left or moved
    // do not stay behind.
    for (int r = 0; r < Grid().Rows(); ++r)
      for (int c = 0; c < Grid().Columns(); ++c) Grid().ClearCell(CPoint(c, r));
  }
  for (const ClipRow& row : clips.Rows()) {
    const CPoint cell(row.cellColumn, row.cellRow);
    // A row is shown only if the placement names it as the owner of its cell, so two rows claiming
    // one cell cannot overwrite each other.
    if (placement.At(row.cellRow, row.cellColumn) != clips.RowOf(row.item)) continue;
    Grid().SetCell(cell);
    Grid().SetCellItem(cell, row.item);
    if (clips.SelectedSet().count(row.item)) Grid().SelectCell(cell);
  }
  if (!GridModel::IsNone(focus) && Grid().Contains(focus) && (Grid().Flags(focus) & GridModel::kOccupied))
    Grid().SetFocusCell(focus);
  Invalidate(false);
}

// Copies the grid's selection to the clip logic, on which deletion, dragging and renaming work.
// Selected cells without a clip are passed over.
void CPictureGridView::TakeSelection() {
  ClipViewLogic& clips = context_->director->Clips();
  std::vector<NLComponent*> items;
  for (CPoint cell : Grid().SelectedCells())
    if (auto* item = static_cast<NLComponent*>(Grid().GetCellItem(cell))) items.push_back(item);
  clips.RestoreSelection(items);
}

void CPictureGridView::DrawCell(CDC* dc, CPoint cell) {
  CGridView::DrawCell(dc, cell);
  auto* item = static_cast<NLComponent*>(Grid().GetCellItem(cell));
  if (!item) return;
  const ClipViewLogic& clips = context_->director->Clips();
  // The grid holds bare item pointers, so the item is looked up in the present rows first; one no
  // longer listed gets only the base class's drawing.
  const int index = clips.RowOf(item);
  if (index < 0) return;
  const CRect rect = DocToClient(Grid().CellRect(cell));
  PaintGridCellContent(dc, rect, clips.Rows()[size_t(index)], context_->thumbnails,
                       Grid().ShowsHighlight(cell, HasFocus()), context_->style.lineHeight,
                       context_->style);
}

void CPictureGridView::OnLButtonDown(UINT flags, CPoint point) {
  // The base class settles the selection, so it is copied only afterwards.
  CGridView::OnLButtonDown(flags, point);
  TakeSelection();
}

void CPictureGridView::OnLButtonDblClk(UINT flags, CPoint point) {
  CPoint cell;
  auto* item = HitTest(point, &cell) ? static_cast<NLComponent*>(Grid().GetCellItem(cell))
                                     : nullptr;
  if (!item) {
    PostImport(this);
    return;
  }
  context_->director->Clips().OpenItem(item, AltDown());
}

bool CPictureGridView::BeginDrag(CPoint point) {
  // The drag takes its clips from the clip logic, which has to match the grid before
  // DragSelectionOut runs.
  TakeSelection();
  Invalidate(false);
  UpdateWindow();
  // Cleared before the drag, since OnDropOnCell sets it while DragSelectionOut is still running.
  dropLandedHere_ = false;
  // Read before the drag, because the button is up again once it ends. Both this and a drag that
  // truly began are needed to hold back the context menu.
  const bool right = (GetKeyState(VK_RBUTTON) & 0x8000) != 0;
  bool started = false;
  const DROPEFFECT effect = DragSelectionOut(context_, this, point, &started);
  rightDragged_ = right && started;
  // A move inside this grid only placed the clips anew.
  if (effect == DROPEFFECT_MOVE && !dropLandedHere_ &&
      !context_->director->Clips().Selection().empty())
    context_->director->RunCommand(ID_EDIT_CLEAR);
  return effect != DROPEFFECT_NONE;
}

DROPEFFECT CPictureGridView::DropEffectOver(COleDataObject* data, DWORD keyState,
                                            CPoint cell) const {
  if (GridModel::IsNone(cell)) return DROPEFFECT_NONE;
  const ProjectClipsPayload* clips = ClipsOfDataObject(data);
  const bool fromHere = clips && clips->fromView == static_cast<const CWnd*>(this);
  // There is no header to keep clear of, so the height is passed as 0 with the flag false, where
  // the text list gives its y and true.
  return EffectOf(DecideClipViewDrop(FormatOfDataObject(data), (keyState & MK_CONTROL) != 0,
                                     fromHere, 0, false));
}

bool CPictureGridView::OnDropOnCell(COleDataObject* data, DROPEFFECT effect, CPoint cell) {
  const ProjectClipsPayload* clips = ClipsOfDataObject(data);
  if (!clips || GridModel::IsNone(cell) || effect == DROPEFFECT_NONE) return false;
  // Marks a drop that came from this same grid, so that BeginDrag does not clear clips that only
  // changed cells.
  dropLandedHere_ = clips->fromView == static_cast<const CWnd*>(this);
  context_->director->Clips().DropAtCell(clips->items, clips->fromBin, effect == DROPEFFECT_COPY,
                                         cell.y, cell.x);
  return true;
}

void CPictureGridView::OnKeyDown(UINT vk, UINT repeat, UINT flags) {
  if (vk == kKeyF2) {
    BeginRename();
    return;
  }
  if (vk == VK_DELETE) {
    context_->director->RunCommand(ID_EDIT_CLEAR);
    return;
  }
  CView::OnKeyDown(vk, repeat, flags);
}

void CPictureGridView::OnContextMenu(CWnd*, CPoint point) {
  if (context_->director == nullptr) return;
  if (std::exchange(rightDragged_, false) && (point.x != -1 || point.y != -1)) return;
  // The right button's press has made the selection (the grid's own rule).
  TakeSelection();
  // Decides between the clips' menu, with opening as its default item, and the pane's menu, which
  // has none.
  const bool selected = !context_->director->Clips().Selection().empty();
  ShowPaneMenu(this, point, selected ? kMenuClips : kMenuClipPane, selected ? UINT(ID_OPEN_SELECTION) : 0);
}

void CPictureGridView::OnSize(UINT type, int cx, int cy) {
  CGridView::OnSize(type, cx, cy);
  if (context_->paneSized) context_->paneSized();
}

bool CPictureGridView::OnGridKeyDown(UINT vk) {
  const bool handled = CGridView::OnGridKeyDown(vk);
  // Only keys the grid handled can have moved its selection, so only those are copied over.
  if (handled) TakeSelection();
  return handled;
}

void CPictureGridView::RevealSelection() {
  const std::vector<NLComponent*> selection = context_->director->Clips().Selection();
  CPoint cell;
  // A clip without a cell in the grid causes no scrolling.
  if (!selection.empty() && Grid().FindItemCell(selection.front(), &cell)) EnsureCellVisible(cell);
}

void CPictureGridView::BeginRename() {
  ClipViewLogic& clips = context_->director->Clips();
  std::vector<NLComponent*> selection = clips.Selection();
  if (selection.size() != 1) return;
  NLComponent* item = selection[0];
  CPoint cell;
  // Nothing is edited if the clip has no cell, as there would be no place for the editor.
  if (!Grid().FindItemCell(item, &cell)) return;
  const CRect rect = DocToClient(Grid().CellRect(cell));
  const int lh = context_->style.lineHeight;
  // The name strip at the foot of the cell, one text line and 4 pixels high: a line height of 16
  // gives 20 pixels, from 23 to 3 above the cell's bottom.
  CRect name(rect.left + 2, rect.bottom - lh - 7, rect.right - 4, rect.bottom - 3);
  StartLabelEdit(&edit_, &retired_, this, name, item->GetName(),
                 [this, item](bool commit, const std::string& text) {
                   if (commit) context_->director->Clips().CommitRename(item, text);
                   SetFocus();
                   Invalidate(false);
                 });
}
