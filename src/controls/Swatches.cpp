/*
 * Draws the swatches, their pop-up pickers and the dial, and turns mouse and key input into
 * parameter changes. A short click on a colour swatch asks for a colour and commits it at once; a
 * press held for kSwatchHoldMs, or a press on an opacity swatch, opens a PopupPicker. The picker
 * sends pointer positions through its PickSession, shows the value in the swatch as it goes, and
 * reports its end to PickerDone. The dial passes its input to a DialDrag. Swatches paint from the
 * page widget's shown bytes, so these must change before a repaint.
 */
#include "controls/Swatches.h"

#include <QColorDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "controls/FilterPages.h"

namespace controls {
namespace {

constexpr size_t kColourKind = 3, kDualColourKind = 4, kDualOpacityKind = 5;

// Shared by all swatches in the process; while they are empty the real screen and the colour
// dialog are used.
ScreenPixelReader gPixelReader;
SwatchChooser gChooser;

QColor ReadScreenPixel(const QPoint& global) {
  if (gPixelReader) return gPixelReader(global);
  QScreen* screen = QGuiApplication::screenAt(global);
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) return QColor();
  // grabWindow counts from the screen's own corner: on a screen whose left edge is at 1920, global
  // x 2000 becomes 80.
  const QPoint at = global - screen->geometry().topLeft();
  const QImage pixel = screen->grabWindow(0, at.x(), at.y(), 1, 1).toImage();
  return pixel.isNull() ? QColor() : pixel.pixelColor(0, 0);
}

// Kinds other than the two colour ones are taken as a pair of opacities; the sizes are 6, 12 and 8
// bytes.
size_t ValueSize(size_t kind) {
  return kind == kColourKind ? sizeof(ColourValue) : kind == kDualColourKind ? 2 * sizeof(ColourValue)
                                                                             : 2 * sizeof(int32_t);
}

// The widget's shown bytes, zero-filled to the kind's size.
std::vector<uint8_t> ShownBytes(FilterPageList* list, int16_t id, size_t kind) {
  // Full size even with no list, no widget or a shorter value, since callers copy a fixed number
  // of bytes out of it.
  std::vector<uint8_t> bytes(ValueSize(kind), 0);
  if (PageWidget* w = list ? list->FindWidget(id) : nullptr)
    std::copy_n(w->value.begin(), std::min(bytes.size(), w->value.size()), bytes.begin());
  return bytes;
}

QColor Shown(const ColourValue& c, bool enabled) {
  return QColor(ShownComponent(c.red, enabled), ShownComponent(c.green, enabled),
                ShownComponent(c.blue, enabled));
}

void FramedFill(QPainter& p, const QRect& r, const QColor& fill, bool enabled) {
  p.setPen(enabled ? QColor(255, 255, 255) : QColor(128, 128, 128));
  p.setBrush(fill);
  p.drawRect(r.adjusted(0, 0, -1, -1));
}

void Checkerboard(QPainter& p, const QRect& r, int32_t opacity, bool enabled, int cell) {
  // Light cells take the opacity as their grey level, so 255 is white on black and 0 is plain
  // black; when disabled, 255 becomes 191.
  const int level = enabled ? opacity : (opacity + 128) / 2;
  for (int y = r.top(); y <= r.bottom(); y += cell)
    for (int x = r.left(); x <= r.right(); x += cell) {
      const bool light = ((x - r.left()) / cell + (y - r.top()) / cell) % 2 == 0;
      // Cells at the right and bottom are clipped: a width of 31 with cells of 4 leaves a last
      // column of 3.
      p.fillRect(QRect(x, y, cell, cell).intersected(r),
                 light ? QColor(level, level, level) : QColor(0, 0, 0));
    }
  const int shadow = enabled ? (255 - opacity) / 4 : 64;
  p.setPen(enabled ? QColor(255, 255, 255) : QColor(128, 128, 128));
  p.drawLine(r.topLeft(), r.topRight());
  p.drawLine(r.topLeft(), r.bottomLeft());
  p.setPen(QColor(shadow, shadow, shadow));
  p.drawLine(r.bottomLeft(), r.bottomRight());
  p.drawLine(r.topRight(), r.bottomRight());
}

// The eyedropper's palette: hues across, light to dark down, a grey ramp
// in the last rows.
const QImage& PaletteImage() {
  // Built on first use and kept. Its size must match the one the picker gives itself for colours.
  static const QImage image = [] {
    QImage img(146, 159, QImage::Format_RGB32);
    for (int y = 0; y < 159; ++y)
      for (int x = 0; x < 146; ++x) {
        QColor c;
        if (y >= 140) {
          const int g = x * 255 / 145;
          c = QColor(g, g, g);
        } else {
          // The upper half goes from white to full colour, the lower from full colour towards
          // black: row 35 has saturation 127 at value 255, row 105 full saturation at value 128.
          const int value = y < 70 ? 255 : 255 - (y - 70) * 255 / 70;
          const int saturation = y < 70 ? y * 255 / 70 : 255;
          c = QColor::fromHsv(x * 359 / 145, saturation, value);
        }
        img.setPixelColor(x, y, c);
      }
    return img;
  }();
  return image;
}

}  // namespace

void SetScreenPixelReader(ScreenPixelReader reader) { gPixelReader = std::move(reader); }
void SetSwatchChooser(SwatchChooser chooser) { gChooser = std::move(chooser); }

std::optional<ColourValue> ChooseSwatchColour(const ColourValue& start) {
  if (gChooser) return gChooser(start);
  const QColor chosen = QColorDialog::getColor(
      QColor(start.red >> 8, start.green >> 8, start.blue >> 8), nullptr, QString());
  if (!chosen.isValid()) return std::nullopt;
  return ColourFromPixel(uint8_t(chosen.red()), uint8_t(chosen.green()), uint8_t(chosen.blue()));
}

// ---- swatch ----

SwatchWidget::SwatchWidget(FilterPageList* list, int16_t controlID, size_t kind,
                           std::function<void()> refreshed, QWidget* parent)
    : QWidget(parent), list_(list), id_(controlID), kind_(kind), refreshed_(std::move(refreshed)) {
  hold_.setSingleShot(true);
  hold_.setInterval(kSwatchHoldMs);
  connect(&hold_, &QTimer::timeout, this, [this] { OnHoldTimer(); });
}

SwatchWidget::~SwatchWidget() {
  // A swatch can go while its picker is up, and the pick's undo group has to be closed then.
  // Finish also calls done_ when it is set, which leads back into PickerDone, so keep the order of
  // these two calls.
  if (picker_) {
    picker_->Forget();
    picker_->Cancel();
  }
}

void SwatchWidget::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const bool enabled = isEnabled();
  const std::vector<uint8_t> bytes = ShownBytes(list_, id_, kind_);
  const QRect all = rect();
  // The two squares overlap in the middle, which is painted last. The 9 is the inset DualTargetAt
  // uses, so change both together or clicks will miss what is drawn.
  const QRect first(0, 0, width() - 9, height() - 9), second(9, 9, width() - 9, height() - 9),
      middle(9, 9, width() - 18, height() - 18);
  if (kind_ == kColourKind) {
    ColourValue c;
    std::memcpy(&c, bytes.data(), sizeof c);
    FramedFill(p, all, Shown(c, enabled), enabled);
  } else if (kind_ == kDualColourKind) {
    ColourValue pair[2];
    std::memcpy(pair, bytes.data(), sizeof pair);
    FramedFill(p, first, Shown(pair[0], enabled), enabled);
    FramedFill(p, second, Shown(pair[1], enabled), enabled);
    FramedFill(p, middle, Shown(MeanColour(pair[0], pair[1]), enabled), enabled);
  } else {
    int32_t pair[2];
    std::memcpy(pair, bytes.data(), sizeof pair);
    Checkerboard(p, first, pair[0], enabled, 4);
    Checkerboard(p, second, pair[1], enabled, 4);
    Checkerboard(p, middle, MeanOpacity(pair[0], pair[1]), enabled, 2);
  }
}

void SwatchWidget::mousePressEvent(QMouseEvent* event) {
  if (picker_) {
    // Another button while the picker runs cancels it.
    picker_->Cancel();
    return;
  }
  if (event->button() != Qt::LeftButton || !list_) return;
  const QPoint at = event->position().toPoint();
  target_ = kind_ == kColourKind ? 1 : DualTargetAt(width(), height(), at.x(), at.y());
  if (target_ == 0) return;  // an uncovered corner
  pressed_ = true;
  // Opacity has no click action, so there is no need to wait out the hold.
  if (kind_ == kDualOpacityKind) {
    OpenPicker();
    return;
  }
  hold_.start();
}

void SwatchWidget::mouseMoveEvent(QMouseEvent* event) {
  if (picker_) picker_->PointerAt(event->globalPosition().toPoint());
}

void SwatchWidget::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    if (picker_) picker_->Cancel();
    return;
  }
  // A release counts as a click when the press began here and the hold timer has not run out; once
  // a picker is up it ends the pick.
  const bool wasPressed = pressed_;
  pressed_ = false;
  if (picker_) {
    picker_->Accept();
  } else if (wasPressed && hold_.isActive()) {
    hold_.stop();
    ClickColour();
  }
}

void SwatchWidget::OnHoldTimer() {
  hold_.stop();
  if (pressed_ && !picker_) OpenPicker();
}

void SwatchWidget::OpenPicker() {
  // The swatch is the picker's Qt parent as well as its owner. picker_ is destroyed before QWidget
  // deletes its children, so the picker isn't deleted twice.
  picker_ = std::make_unique<PopupPicker>(list_, id_, kind_, target_, [this] { PickerDone(); },
                                          this);
  picker_->show();
  picker_->raise();
}

void SwatchWidget::PickerDone() {
  pressed_ = false;
  // Runs inside the picker's own Finish, so deleting it here would pull the object from under its
  // caller. Releasing it also lets the next press open a new picker.
  if (picker_) picker_.release()->deleteLater();
  update();
  if (refreshed_) refreshed_();
}

void SwatchWidget::ClickColour() {
  std::vector<uint8_t> bytes = ShownBytes(list_, id_, kind_);
  ColourValue pair[2] = {};
  // Both colour kinds fit the pair; a single colour fills the first half and leaves the second
  // black.
  std::memcpy(pair, bytes.data(), bytes.size());
  const ColourValue start = target_ == 2 ? pair[1] : pair[0];
  const std::optional<ColourValue> chosen = ChooseSwatchColour(start);
  if (!chosen || *chosen == start) return;  // nothing changed, no step
  if (kind_ == kColourKind)
    pair[0] = *chosen;
  else
    SetTargetColour(pair, target_, *chosen);
  std::memcpy(bytes.data(), pair, bytes.size());
  CommitParameter(list_->Target(), id_, bytes.data(), kChangePickEnded);
  update();
  if (refreshed_) refreshed_();
}

// ---- pop-up picker ----

PopupPicker::PopupPicker(FilterPageList* list, int16_t controlID, size_t kind, int target,
                         std::function<void()> done, QWidget* parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      list_(list),
      id_(controlID),
      kind_(kind),
      target_(target),
      done_(std::move(done)) {
  const std::vector<uint8_t> bytes = ShownBytes(list, controlID, kind);
  size_ = bytes.size();
  std::memcpy(start_, bytes.data(), size_);
  std::memcpy(value_, bytes.data(), size_);
  // Opens the undo group, so from here on the picker has to reach Finish; the destructor sees to
  // that if nothing else has.
  session_ = std::make_unique<PickSession>(list->Target(), controlID, start_, size_);
  if (IsOpacity()) {
    int32_t pair[2];
    std::memcpy(pair, start_, sizeof pair);
    opacity_ = std::make_unique<OpacityTrack>(target == 2 ? pair[1] : pair[0]);
  }
  // At the swatch's place, the eyedropper with its palette, the opacity
  // with its scale.
  const QPoint at = parent ? parent->mapToGlobal(QPoint(0, 0)) : QPoint(0, 0);
  // A height of 269 leaves margins at the ends of the 259 - y scale: rows 0 to 4 give 255 and rows
  // 259 to 268 give 0.
  setGeometry(QRect(at, IsOpacity() ? QSize(60, 269) : QSize(146, 159)));
  if (!IsOpacity()) setCursor(Qt::CrossCursor);
  setFocusPolicy(Qt::StrongFocus);
}

PopupPicker::~PopupPicker() {
  if (!finished_) Finish(false);
}

void PopupPicker::PointerAt(const QPoint& global) {
  if (finished_) return;
  if (IsOpacity()) {
    const QPoint local = mapFromGlobal(global);
    std::optional<int32_t> v = opacity_->Move(local.x(), local.y(), width(), height());
    if (!v) return;
    int32_t pair[2];
    // Starts from the value so far, so the part that isn't targeted keeps its bytes.
    std::memcpy(pair, value_, sizeof pair);
    SetTargetOpacity(pair, target_, *v);
    std::memcpy(value_, pair, sizeof pair);
  } else {
    const QColor pixel = ReadScreenPixel(global);
    if (!pixel.isValid()) return;
    const ColourValue c =
        ColourFromPixel(uint8_t(pixel.red()), uint8_t(pixel.green()), uint8_t(pixel.blue()));
    ColourValue pair[2];
    std::memcpy(pair, value_, size_);
    if (kind_ == kColourKind)
      pair[0] = c;
    else
      SetTargetColour(pair, target_, c);
    std::memcpy(value_, pair, size_);
  }
  session_->Move(value_);
  // The swatch shows the value at once.
  if (PageWidget* w = list_->FindWidget(id_)) w->value.assign(value_, value_ + size_);
  // Painted at once, not queued, so the swatch keeps up with the drag.
  if (parentWidget()) parentWidget()->repaint();
  update();
}

void PopupPicker::Accept() { Finish(true); }
void PopupPicker::Cancel() { Finish(false); }

void PopupPicker::Finish(bool accepted) {
  if (finished_) return;
  // Set first, so that nothing set off by hide() or done_ can finish the pick twice. done_ comes
  // last because PickerDone gives the picker up for deletion and refreshes after the session has
  // settled.
  finished_ = true;
  committed_ = session_->Finish(accepted);
  hide();
  if (done_) done_();
}

void PopupPicker::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (!IsOpacity()) {
    p.drawImage(0, 0, PaletteImage());
    return;
  }
  // The scale: white at the top to black at the bottom, the right half grey
  // with the value and its percentage.
  for (int y = 0; y < height(); ++y) {
    // The same formula as OpacityAt, so the grey under the pointer is the value picked.
    const int v = std::clamp(259 - y, 0, 255);
    p.setPen(QColor(v, v, v));
    p.drawLine(0, y, width() / 2, y);
  }
  p.fillRect(QRect(width() / 2, 0, width() - width() / 2, height()), QColor(191, 191, 191));
  QFont font(QStringLiteral("Arial"));
  font.setPointSizeF(7.2);
  p.setFont(font);
  p.setPen(Qt::black);
  const int32_t v = opacity_ ? opacity_->Current() : 0;
  p.drawText(QPoint(width() / 2, height() / 2), QString::number(v));
  p.drawText(QPoint(width() / 2, height() / 2 + 20),
             QString::fromStdString(OpacityPercentText(v)));
}

void PopupPicker::mouseMoveEvent(QMouseEvent* event) {
  PointerAt(event->globalPosition().toPoint());
}

void PopupPicker::mousePressEvent(QMouseEvent*) { Cancel(); }

void PopupPicker::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton)
    Accept();
  else
    Cancel();
}

void PopupPicker::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space: Accept(); break;
    default: Cancel(); break;  // Escape, and any other key the picker does not use
  }
}

// ---- dial ----

DialWidget::DialWidget(FilterPageList* list, int16_t controlID, std::function<void()> refreshed,
                       QWidget* parent)
    : QWidget(parent), list_(list), id_(controlID), refreshed_(std::move(refreshed)) {
  setFocusPolicy(Qt::StrongFocus);
}

float DialWidget::Angle() const {
  if (IsDragging()) return drag_->Value();
  return list_ ? list_->ShownFloat(id_) : 0;
}

void DialWidget::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QPointF centre(width() / 2.0, height() / 2.0);
  const double radius = std::min(width(), height()) / 2.0 - 1;
  p.setPen(QColor(128, 128, 128));
  p.setBrush(palette().color(QPalette::Button));
  p.drawEllipse(centre, radius, radius);
  const double a = double(Angle()) * kDialPi / 180;
  const double length = std::min(19.0, radius - 1);
  p.setPen(QPen(isEnabled() ? QColor(0, 0, 0) : QColor(64, 64, 64), 3));
  // Widget y grows downwards, so the sine is negated: 0 degrees points right and 90 points up.
  p.drawLine(centre, centre + QPointF(std::cos(a) * length, -std::sin(a) * length));
}

void DialWidget::mousePressEvent(QMouseEvent* event) {
  if (IsDragging()) {
    Feed(event->button() == Qt::RightButton ? DialInput::RightButton : DialInput::LeftDown);
    return;
  }
  if (event->button() != Qt::LeftButton || !list_) return;
  setFocus(Qt::MouseFocusReason);
  const float start = list_->ShownFloat(id_);
  // Set on each press, as the widget may have been resized since the last one; the drag is built
  // on the dial prepared here.
  dial_.SetCentre(width() / 2, height() / 2);
  dial_.Normalise(start);
  drag_ = std::make_unique<DialDrag>(list_->Target(), dial_, id_, start);
  const QPoint at = event->position().toPoint();
  drag_->Begin(at.x(), at.y());
  repaint();
}

void DialWidget::mouseMoveEvent(QMouseEvent* event) { Feed(DialInput::Move, event->position().toPoint()); }

void DialWidget::mouseReleaseEvent(QMouseEvent* event) {
  Feed(event->button() == Qt::LeftButton ? DialInput::LeftUp : DialInput::RightButton);
}

void DialWidget::keyPressEvent(QKeyEvent* event) {
  // Keys belong to the dial during a drag; without one they get Qt's usual handling.
  if (!IsDragging()) {
    QWidget::keyPressEvent(event);
    return;
  }
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: Feed(DialInput::Return); break;
    case Qt::Key_Space: Feed(DialInput::Space); break;
    case Qt::Key_Escape: Feed(DialInput::Escape); break;
    default:
      if (event->modifiers() & Qt::AltModifier) Feed(DialInput::SystemKey);
      break;
  }
}

void DialWidget::focusOutEvent(QFocusEvent* event) {
  // A drag can't go on without the focus. Feed ignores this when none is running.
  Feed(DialInput::CaptureLost);
  QWidget::focusOutEvent(event);
}

void DialWidget::Feed(DialInput input, const QPoint& at) {
  if (!IsDragging()) return;
  const bool running = drag_->Feed(input, at.x(), at.y());
  repaint();
  // refreshed_ waits for the end of the drag; steps on the way just repaint the dial.
  if (!running && refreshed_) refreshed_();
}

}  // namespace controls
