#pragma once
// The project window's panes on the window framework: the bin list on the
// left, and on the right the text list or the picture grid. Each draws the
// state of the director's logic objects and turns input into their calls.
#include <functional>
#include <memory>
#include <string>

#include "app/project/ClipPainting.h"
#include "app/project/ProjectWindowLogic.h"
#include "app/toolkit/CGridView.h"
#include "app/toolkit/CLargeScrollView.h"
#include "foundation/TimeValue.h"
#include "ui/CEdit.h"
#include "ui/CFrameWnd.h"
#include "ui/DragDrop.h"

// What every pane shares: the director, thumbnails, fonts and colours, and
// the composition rate drags are measured in.
struct ProjectPaneContext {
  CProjectDirector* director = nullptr;
  ThumbnailCache* thumbnails = nullptr;
  ClipPaintStyle style;
  int charWidth = 7;
  int timecodeWidth = 90;
  EditRate compositionRate{30, 1};
  // A clip pane was sized.
  std::function<void()> paneSized;
  // A text-list column was resized (the change is made): the window keeps
  // the undo step of it, with the field's width before.
  std::function<void(int field, int16_t widthBefore)> columnResized;
};

// A one-line edit over a label: Return or the focus leaving commits,
// Escape cancels; either way `done` is told once.
class CLabelEdit : public CEdit {
 public:
  using Done = std::function<void(bool commit, const std::string& text)>;
  bool Begin(CWnd* parent, const CRect& rect, const std::string& text, Done done);
  bool PreTranslateMessage(MSG* msg) override;
  void OnKillFocus(CWnd* newWnd) override;
  bool IsActive() const { return active_; }

 private:
  void Finish(bool commit);
  Done done_;
  bool active_ = false;
};

class CBinListView : public CView {
 public:
  explicit CBinListView(ProjectPaneContext* context);
  ~CBinListView() override;
  static constexpr int kRowHeight = 20;

  void Init();
  void BeginRename();
  int RowAt(CPoint point) const;
  CLabelEdit* Editor() { return edit_.get(); }

  void OnDraw(CDC* dc) override;
  void OnLButtonDown(UINT flags, CPoint point) override;
  void OnLButtonDblClk(UINT flags, CPoint point) override;
  void OnKeyDown(UINT vk, UINT repeat, UINT flags) override;
  // A bin's row: that bin becomes current and gets the bin menu; empty
  // space gets the clip pane's menu.
  void OnContextMenu(CWnd* wnd, CPoint point) override;
  void PostNcDestroy() override { delete this; }

 private:
  class DropTarget;
  ProjectPaneContext* context_;
  std::unique_ptr<CLabelEdit> edit_;
  std::unique_ptr<CLabelEdit> retired_;
  std::unique_ptr<DropTarget> dropTarget_;
};

// The project window's pop-up menus.
enum : unsigned { kMenuBin = 500, kMenuClips = 501, kMenuClipPane = 502 };

// What both clip views share on the framework side.
class CClipsPane {
 public:
  virtual ~CClipsPane() = default;
  // The rows changed: lay them out again and repaint.
  virtual void Refresh() = 0;
  virtual void BeginRename() = 0;
  // Scrolls the first selected item into view.
  virtual void RevealSelection() = 0;
  virtual CWnd* Window() = 0;
  virtual CLabelEdit* Editor() = 0;
};

class CTextListView : public CLargeScrollView, public CClipsPane {
 public:
  explicit CTextListView(ProjectPaneContext* context);
  ~CTextListView() override;
  static constexpr int kRowHeight = 18;

  void Init();
  void Refresh() override;
  void BeginRename() override;
  void RevealSelection() override;
  CWnd* Window() override { return this; }
  CLabelEdit* Editor() override { return edit_.get(); }
  TextListGeometry Geometry() const;
  std::vector<ShownColumn> Columns() const;

  void OnDraw(CDC* dc) override;
  void OnLButtonDown(UINT flags, CPoint point) override;
  void OnLButtonDblClk(UINT flags, CPoint point) override;
  void OnMouseMove(UINT flags, CPoint point) override;
  void OnLButtonUp(UINT flags, CPoint point) override;
  void OnRButtonDown(UINT flags, CPoint point) override;
  void OnKeyDown(UINT vk, UINT repeat, UINT flags) override;
  void OnSize(UINT type, int cx, int cy) override;
  void OnContextMenu(CWnd* wnd, CPoint point) override;
  void PostNcDestroy() override { delete this; }
  // Pixels either side of a header divider that start a column resize.
  static constexpr int kDividerSlop = 3;
  bool IsResizingColumn() const { return resizeField_ >= 0; }

 private:
  class DropTarget;
  // The field whose right divider is at x in the header, -1 for none.
  int DividerAt(int x, int* columnLeft) const;
  void EndColumnResize(bool accept);

  ProjectPaneContext* context_;
  int resizeField_ = -1;
  int resizeLeft_ = 0;
  int16_t resizeStart_ = 0;  // the field's width in the record when the drag began
  // A right-button press that became a drag: the menu the same press asks
  // for is not shown.
  bool rightDragged_ = false;
  std::unique_ptr<CLabelEdit> edit_;
  std::unique_ptr<CLabelEdit> retired_;
  std::unique_ptr<DropTarget> dropTarget_;
};

class CPictureGridView : public CGridView, public CClipsPane {
 public:
  explicit CPictureGridView(ProjectPaneContext* context);
  ~CPictureGridView() override;

  void Init();
  void Refresh() override;
  void BeginRename() override;
  void RevealSelection() override;
  CWnd* Window() override { return this; }
  CLabelEdit* Editor() override { return edit_.get(); }

  void DrawCell(CDC* dc, CPoint cell) override;
  bool BeginDrag(CPoint point) override;
  bool OnDropOnCell(COleDataObject* data, DROPEFFECT effect, CPoint cell) override;
  DROPEFFECT DropEffectOver(COleDataObject* data, DWORD keyState, CPoint cell) const override;
  void OnLButtonDown(UINT flags, CPoint point) override;
  void OnLButtonDblClk(UINT flags, CPoint point) override;
  void OnKeyDown(UINT vk, UINT repeat, UINT flags) override;
  bool OnGridKeyDown(UINT vk) override;
  void OnSize(UINT type, int cx, int cy) override;
  void OnContextMenu(CWnd* wnd, CPoint point) override;
  void PostNcDestroy() override { delete this; }

 private:
  // The logic's selection from the grid's selected cells.
  void TakeSelection();
  ProjectPaneContext* context_;
  std::unique_ptr<CLabelEdit> edit_;
  std::unique_ptr<CLabelEdit> retired_;
  bool dropLandedHere_ = false;
  bool rightDragged_ = false;  // as in the text list
};

// Runs the drag of the selection out of a clip view; after a move that
// left items selected (they went to another window) the delete command
// runs on them. `started`, when given, tells whether the pointer left the
// press point (a drag was made, dropped or not).
DROPEFFECT DragSelectionOut(ProjectPaneContext* context, CWnd* view, CPoint clientPoint,
                            bool* started = nullptr);
// Whether a data object carries clips or files, as the drop rules see it.
DropFormat FormatOfDataObject(const COleDataObject* data);
