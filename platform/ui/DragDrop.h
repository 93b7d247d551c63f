#pragma once
// In-process drag and drop and the clipboard, with private formats.
//
// A format is a name registered for an id (0xC000 and up; the same name
// answers the same id). What travels is a pointer-sized value per format,
// as the program's own objects do; a value is answered only while its data
// source lives (a stale one answers 0), so a drop can never reach an object
// that has gone.
//
// Dragging runs on the modal loop, not on the desktop's drag machinery:
// payloads point into this process anyway, and the loop acts the same on
// every desktop and offscreen. Moves go to the drop target under the
// pointer (enter, over, leave with the MK_ key state), the release drops
// (or, over a target that refuses the drop there, tells it so), Esc or
// another button cancels.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "ui/CWnd.h"

using CLIPFORMAT = UINT;
using DROPEFFECT = DWORD;
constexpr DROPEFFECT DROPEFFECT_NONE = 0;
constexpr DROPEFFECT DROPEFFECT_COPY = 1;
constexpr DROPEFFECT DROPEFFECT_MOVE = 2;
constexpr DROPEFFECT DROPEFFECT_LINK = 4;
constexpr DROPEFFECT DROPEFFECT_SCROLL = 0x80000000;

// 0 for an empty name.
CLIPFORMAT RegisterClipboardFormat(std::string_view name);
std::string GetClipboardFormatName(CLIPFORMAT format);
// Whether the clipboard holds a data source of ours with that format.
bool IsClipboardFormatAvailable(CLIPFORMAT format);
bool EmptyClipboard();

class COleDropSource {
 public:
  virtual ~COleDropSource() = default;
  // Feedback while the effect changes; the default shows the standard
  // cursors.
  virtual void GiveFeedback(DROPEFFECT effect);
};

class COleDataSource {
 public:
  COleDataSource();
  virtual ~COleDataSource();
  COleDataSource(const COleDataSource&) = delete;
  COleDataSource& operator=(const COleDataSource&) = delete;

  void CacheData(CLIPFORMAT format, uintptr_t value);
  void Empty() { data_.clear(); }
  bool HasFormat(CLIPFORMAT format) const { return data_.count(format) != 0; }
  uintptr_t Data(CLIPFORMAT format) const;

  // Drags until a drop or a cancel; answers the effect of the drop
  // (DROPEFFECT_NONE when cancelled or refused). With `startRect` (screen
  // coordinates) the drag only starts once the pointer leaves it.
  DROPEFFECT DoDragDrop(DROPEFFECT allowed = DROPEFFECT_COPY | DROPEFFECT_MOVE,
                        const CRect* startRect = nullptr, COleDropSource* source = nullptr);
  // Whether the last DoDragDrop left its start rectangle (a drag was made,
  // dropped or not), rather than ending with the press where it began.
  bool DragStarted() const { return dragStarted_; }
  // The clipboard takes the source over (it deletes it when replaced).
  void SetClipboard();

  // The live source behind a handle; null once it is gone.
  static COleDataSource* FromHandle(uintptr_t handle);
  uintptr_t Handle() const { return handle_; }

 private:
  std::map<CLIPFORMAT, uintptr_t> data_;
  uintptr_t handle_ = 0;
  bool dragStarted_ = false;
};

class COleDataObject {
 public:
  void Attach(COleDataSource* source) { handle_ = source != nullptr ? source->Handle() : 0; }
  // The clipboard's data, when it came from this program.
  bool AttachClipboard();
  void Release() { handle_ = 0; }
  bool IsDataAvailable(CLIPFORMAT format) const;
  // The value cached for the format; 0 when the source has gone.
  uintptr_t GetGlobalData(CLIPFORMAT format) const;

 private:
  uintptr_t handle_ = 0;
};

class COleDropTarget {
 public:
  virtual ~COleDropTarget();
  bool Register(CWnd* wnd);
  void Revoke();
  CWnd* Window() const { return wnd_; }

  // Points are client coordinates of the target window.
  virtual DROPEFFECT OnDragEnter(CWnd* wnd, COleDataObject* data, DWORD keyState, CPoint point) {
    return DROPEFFECT_NONE;
  }
  virtual DROPEFFECT OnDragOver(CWnd* wnd, COleDataObject* data, DWORD keyState, CPoint point) {
    return DROPEFFECT_NONE;
  }
  virtual void OnDragLeave(CWnd* wnd) {}
  virtual bool OnDrop(CWnd* wnd, COleDataObject* data, DROPEFFECT effect, CPoint point) {
    return false;
  }
  // The button was released over the target where it takes nothing (its
  // last answer was DROPEFFECT_NONE; OnDragLeave has run): it may say why.
  // Called once the drag has ended, like OnDrop.
  virtual void OnDropRefused(CWnd* wnd, COleDataObject* data, CPoint point) {}
  // The target under a still pointer (auto-scroll); DROPEFFECT_SCROLL
  // when it scrolled.
  virtual DROPEFFECT OnDragScroll(CWnd* wnd, DWORD keyState, CPoint point) {
    return DROPEFFECT_NONE;
  }

  // The registered target of a window, or null.
  static COleDropTarget* Of(QWidget* peer);

 private:
  CWnd* wnd_ = nullptr;
  QWidget* peer_ = nullptr;
};
