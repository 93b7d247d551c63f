#pragma once
// A window held by address by something that may outlive it: a document
// holding its frames, a director holding its window. The window can go by
// any route (its close box, its parent's destruction, the main window going
// first), and its object may be deleted with it; the reference then answers
// null instead of the address of an object that is gone. It never deletes
// or destroys what it refers to.
#include <QPointer>
#include <QWidget>

#include "ui/CWnd.h"

template <class T>
class CWndRef {
 public:
  CWndRef() = default;
  CWndRef(T* window) { Reset(window); }  // NOLINT: taken as a plain pointer is
  CWndRef& operator=(T* window) {
    Reset(window);
    return *this;
  }

  // The window's object while its window stands and this object still
  // answers for it; else null.
  T* Get() const {
    if (object_ == nullptr || peer_.isNull()) return nullptr;
    return CWnd::FromHandle(peer_.data()) == static_cast<const CWnd*>(object_) ? object_ : nullptr;
  }
  operator T*() const { return Get(); }  // NOLINT: read as a plain pointer is
  T* operator->() const { return Get(); }

 private:
  // An object without a window yet cannot be followed: it counts as gone.
  void Reset(T* window) {
    object_ = window;
    peer_ = window != nullptr ? window->GetSafeHwnd() : nullptr;
  }

  T* object_ = nullptr;
  QPointer<QWidget> peer_;
};
