#pragma once
// Bars and splitters of frames.
//
// CSplitterWnd is a static grid of one row or one column of panes; pane
// ids are 0xE900 + 16 * row + column. Views are made in their panes, and
// a pane's view can be deleted and replaced. When the user lets go of a
// divider, OnTrackingEnded runs (the program records the widths for undo).
//
// CDialogBar is a template-built window docked in its frame (empty title,
// rows shared with other bars, it may float). CalcDynamicLayout gets the
// old mode bits: LM_HORZ | LM_HORZDOCK on each frame resize, LM_COMMIT when
// a floating bar is resized, LM_MRUWIDTH to measure.
#include <vector>

#include "ui/CDialog.h"
#include "ui/CFrameWnd.h"

class QSplitter;

constexpr DWORD LM_STRETCH = 0x01;
constexpr DWORD LM_HORZ = 0x02;
constexpr DWORD LM_MRUWIDTH = 0x04;
constexpr DWORD LM_HORZDOCK = 0x08;
constexpr DWORD LM_VERTDOCK = 0x10;
constexpr DWORD LM_LENGTHY = 0x20;
constexpr DWORD LM_COMMIT = 0x40;
constexpr DWORD CBRS_ALIGN_TOP = 0x1000;
constexpr DWORD CBRS_ALIGN_BOTTOM = 0x4000;
constexpr DWORD CBRS_TOP = CBRS_ALIGN_TOP;
constexpr DWORD CBRS_BOTTOM = CBRS_ALIGN_BOTTOM;

class CSplitterWnd : public CWnd {
 public:
  // rows x columns with one of them 1.
  bool CreateStatic(CFrameWnd* parent, int rows, int columns, UINT id = 0xE900);
  static UINT IdFromRowCol(int row, int column) { return 0xE900 + 16 * UINT(row) + UINT(column); }
  // Makes `view` (heap-made; it deletes itself) the pane's window.
  bool CreateView(int row, int column, CView* view, CSize initial, CDocument* doc = nullptr);
  void DeleteView(int row, int column);
  CWnd* GetPane(int row, int column) const;
  int GetRowCount() const { return rows_; }
  int GetColumnCount() const { return columns_; }
  void SetColumnInfo(int column, int ideal, int minimum) { SetInfo(true, column, ideal, minimum); }
  void GetColumnInfo(int column, int& current, int& minimum) const {
    GetInfo(true, column, current, minimum);
  }
  void SetRowInfo(int row, int ideal, int minimum) { SetInfo(false, row, ideal, minimum); }
  void GetRowInfo(int row, int& current, int& minimum) const {
    GetInfo(false, row, current, minimum);
  }
  void RecalcLayout();
  // The user let go of a divider.
  virtual void OnTrackingEnded() {}

 private:
  QSplitter* Splitter() const;
  void SetInfo(bool columns, int index, int ideal, int minimum);
  void GetInfo(bool columns, int index, int& current, int& minimum) const;
  int Index(int row, int column) const { return columns_ > 1 ? column : row; }
  int rows_ = 0;
  int columns_ = 0;
  std::vector<int> ideal_;
  std::vector<int> minimum_;
};

class CDialogBar : public CDialog {
 public:
  // The bar's window from template `templateId`, docked on `style`'s side.
  bool Create(CFrameWnd* parent, UINT templateId, DWORD style, UINT id);
  // The size the bar wants for `length` in `mode`; the default: the
  // template's size.
  virtual CSize CalcDynamicLayout(int length, DWORD mode);
  bool IsFloating() const;
  void SetFloating(bool floating);
  CSize GetTemplateSize() const { return templateSize_; }
  // Bars update their controls on idle: a control without a handler is
  // disabled.
  void OnUpdateCmdUI(CFrameWnd* target, bool disableIfNoHandler = true);
  // Buttons of a bar send their commands to the frame.
  bool OnCommand(WPARAM wParam, LPARAM lParam) override;

 private:
  CSize templateSize_;
  CFrameWnd* frame_ = nullptr;
  QWidget* dock_ = nullptr;
  // The context of the dock's connections: they go with this object.
  std::unique_ptr<QObject> signals_ = std::make_unique<QObject>();
};
