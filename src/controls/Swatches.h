#pragma once
// The window side of the colour and opacity swatches, their pop-up
// pickers, and the angle dial. A short click on a colour swatch opens the
// colour dialog; holding it opens the eyedropper, which follows the
// pointer over the whole screen and changes the effect live; an opacity
// swatch opens its scale at once. Each pick is one undoable step, and a
// cancelled one leaves the effect as it was. The dial follows the pointer
// around its centre while the button is held.
#include <QColor>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include "controls/DialLogic.h"
#include "controls/PickerLogic.h"

namespace controls {

class FilterPageList;

// Reads the screen's pixel at a global position (the eyedropper). The
// default grabs it from the screen; tests give their own.
using ScreenPixelReader = std::function<QColor(const QPoint&)>;
void SetScreenPixelReader(ScreenPixelReader reader);

// Asks the user for a colour starting from one; nullopt when cancelled.
// The window's default is the toolkit's colour dialog; tests set their own.
using SwatchChooser = std::function<std::optional<ColourValue>(const ColourValue&)>;
void SetSwatchChooser(SwatchChooser chooser);
std::optional<ColourValue> ChooseSwatchColour(const ColourValue& start);

// How long a press must be held before it is a hold (ms).
constexpr int kSwatchHoldMs = 500;

class PopupPicker;

// A colour, dual colour or dual opacity swatch (kinds 3, 4, 5).
class SwatchWidget final : public QWidget {
 public:
  SwatchWidget(FilterPageList* list, int16_t controlID, size_t kind,
               std::function<void()> refreshed, QWidget* parent);
  ~SwatchWidget() override;
  // The press turned into a hold (the hold timer's end): the picker opens
  // when the button is still down.
  void OnHoldTimer();
  PopupPicker* Picker() const { return picker_.get(); }
  size_t Kind() const { return kind_; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void OpenPicker();
  void ClickColour();
  void PickerDone();

  FilterPageList* list_;
  int16_t id_;
  size_t kind_;
  std::function<void()> refreshed_;
  QTimer hold_;
  bool pressed_ = false;
  int target_ = 1;
  std::unique_ptr<PopupPicker> picker_;
};

// The pop-up picker of one press: the eyedropper (146 x 159, a palette to
// pick from) or the opacity scale (60 x 269). It holds the pick session;
// moves, release and keys reach it from the swatch that holds the pointer
// or from its own events.
class PopupPicker final : public QWidget {
 public:
  PopupPicker(FilterPageList* list, int16_t controlID, size_t kind, int target,
              std::function<void()> done, QWidget* parent);
  ~PopupPicker() override;
  void PointerAt(const QPoint& global);
  void Accept();
  void Cancel();
  bool IsOpacity() const { return kind_ == 5; }
  bool Committed() const { return committed_; }
  // The swatch goes: no word back to it when the pick ends.
  void Forget() { done_ = nullptr; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void Finish(bool accepted);

  FilterPageList* list_;
  int16_t id_;
  size_t kind_;
  int target_;
  std::function<void()> done_;
  uint8_t start_[16] = {};
  uint8_t value_[16] = {};
  size_t size_ = 0;
  std::unique_ptr<PickSession> session_;
  std::unique_ptr<OpacityTrack> opacity_;
  bool finished_ = false;
  bool committed_ = false;
};

// The angle dial (kind 6): a face with a line at the angle.
class DialWidget final : public QWidget {
 public:
  DialWidget(FilterPageList* list, int16_t controlID, std::function<void()> refreshed,
             QWidget* parent);
  float Angle() const;
  bool IsDragging() const { return drag_ && drag_->IsRunning(); }

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void Feed(DialInput input, const QPoint& at = {});

  FilterPageList* list_;
  int16_t id_;
  std::function<void()> refreshed_;
  DialLogic dial_;
  std::unique_ptr<DialDrag> drag_;
};

}  // namespace controls
