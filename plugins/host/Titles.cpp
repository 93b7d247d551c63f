// The three titles: text over the source picture, drawn with Qt through a
// QImage over the destination's pixels (B, G, R, A in memory is Qt's ARGB32
// on little-endian machines). Text needs a running Qt application for its
// fonts; without one only the plain shapes are drawn.
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cstring>

#include "HostEffects.h"

namespace mqfx {
namespace {

using mqsdk::ParameterSpec;
using mqsdk::PixelView;

// Colour channels are 16 bits wide and Qt wants 8, so the high byte is kept: 65535 becomes 255 and
// 20000 becomes 78.
QColor ToQColor(const mqsdk::Colour& c, int alpha = 255) {
  return QColor(c.red >> 8, c.green >> 8, c.blue >> 8, alpha);
}

// Starts from the source and answers a painter over the destination.
class Canvas {
 public:
  // QImage wraps the destination's memory without copying it, so what the painter draws lands in
  // dest directly. That memory must outlive the Canvas.
  Canvas(const PixelView& dest, const PixelView& src)
      : image_(dest.base, dest.width, dest.height, dest.rowBytes, QImage::Format_ARGB32) {
    // With a shared base the picture is already in place. Otherwise it is copied row by row,
    // because the two views may have different row lengths.
    if (dest.base != src.base)
      for (int32_t y = 0; y < dest.height; ++y)
        std::memmove(dest.Row(y), src.Row(y), size_t(dest.width) * 4);
    painter_.begin(&image_);
    painter_.setRenderHint(QPainter::Antialiasing);
    painter_.setRenderHint(QPainter::TextAntialiasing);
  }
  QPainter& Painter() { return painter_; }
  QRect Rect() const { return image_.rect(); }
  static bool CanDrawText() { return QGuiApplication::instance() != nullptr; }

 private:
  // Must stay declared before painter_: members are destroyed in reverse order, so the painter
  // ends before the image it draws on goes away.
  QImage image_;
  QPainter painter_;
};

QFont SansFont(int pixels, bool bold) {
  QFont font(QStringLiteral("Liberation Sans"));
  // Qt needs a pixel size above zero, and the callers' integer divisions can reach 0 in a tiny
  // picture: 8 * 40 / 480 is 0 and becomes 1.
  font.setPixelSize(std::max(1, pixels));
  font.setBold(bold);
  return font;
}

class SimpleTitle final : public mqsdk::EffectComponent {
 public:
  SimpleTitle()
      : EffectComponent(
            kSimpleTitle, 1,
            {ParameterSpec{kTextAtom, "Text", kMQKindText, 0, 0, 0, {}, "Title"},
             ParameterSpec{kColourAtom, "Colour", kMQKindColour, 0, 0, 0, {65535, 65535, 65535}},
             ParameterSpec{kSizeAtom, "Size", kMQKindNumber, 8, 200, 48}}) {}

 protected:
  // The title stands still, so progress is not used. Dereferencing a relies on the constructor
  // declaring one source.
  int32_t Render(const PixelView& dest, const PixelView* a, const PixelView*, double) override {
    Canvas canvas(dest, *a);
    // The Canvas has already copied the source, so leaving here gives the plain picture and counts
    // as success.
    if (!Canvas::CanDrawText()) return 0;
    QPainter& p = canvas.Painter();
    // Size is measured against a picture 480 rows high: the default 48 gives 108 pixels at 1080
    // rows.
    p.setFont(SansFont(Number(kSizeAtom) * dest.height / 480, true));
    p.setPen(ToQColor(ColourOf(kColourAtom)));
    p.drawText(canvas.Rect(), Qt::AlignCenter | Qt::TextWordWrap,
               QString::fromUtf8(Text(kTextAtom).c_str()));
    return 0;
  }
};

class LowerThird final : public mqsdk::EffectComponent {
 public:
  LowerThird()
      : EffectComponent(
            kLowerThird, 1,
            {ParameterSpec{kTextAtom, "Name", kMQKindText, 0, 0, 0, {}, "Name"},
             ParameterSpec{kSubTextAtom, "Caption", kMQKindText, 0, 0, 0, {}, "Caption"},
             ParameterSpec{
                 kColourAtom, "Text Colour", kMQKindColour, 0, 0, 0, {65535, 65535, 65535}},
             ParameterSpec{kBandColourAtom, "Band Colour", kMQKindColour, 0, 0, 0, {0, 0, 20000}},
             ParameterSpec{kOpacityAtom, "Band Opacity", kMQKindNumber, 0, 100, 70}}) {}

 protected:
  // A band across the lower third with a name and a caption on it.
  int32_t Render(const PixelView& dest, const PixelView* a, const PixelView*, double) override {
    Canvas canvas(dest, *a);
    QPainter& p = canvas.Painter();
    // At 1920 by 1080 the band starts at row 720 and is 216 rows high, which leaves 144 rows of
    // picture beneath it.
    const QRect band(0, dest.height * 2 / 3, dest.width, dest.height / 5);
    // Percent becomes alpha, 70 * 255 / 100 = 178. The band is drawn ahead of the font check, so
    // it appears even when text cannot.
    p.fillRect(band, ToQColor(ColourOf(kBandColourAtom), Number(kOpacityAtom) * 255 / 100));
    if (!Canvas::CanDrawText()) return 0;
    p.setPen(ToQColor(ColourOf(kColourAtom)));
    // The name gets three fifths of the band, 129 of 216 rows, and is set in by a sixteenth of the
    // width, 120 of 1920.
    const QRect top(band.x() + dest.width / 16, band.y(), band.width(), band.height() * 3 / 5);
    // The caption gets the other 87 rows. In Qt bottom() is the last row inside a rectangle, here
    // 720 + 129 - 1 = 848.
    const QRect bottom(top.x(), top.bottom(), band.width(), band.height() - top.height());
    p.setFont(SansFont(top.height() * 3 / 4, true));
    p.drawText(top, Qt::AlignLeft | Qt::AlignVCenter, QString::fromUtf8(Text(kTextAtom).c_str()));
    p.setFont(SansFont(bottom.height() * 3 / 4, false));
    p.drawText(bottom, Qt::AlignLeft | Qt::AlignVCenter,
               QString::fromUtf8(Text(kSubTextAtom).c_str()));
    return 0;
  }
};

class Credits final : public mqsdk::EffectComponent {
 public:
  // The last number of each parameter is an index into the panel names at the end: 0 is Headings,
  // 1 is Names.
  Credits()
      : EffectComponent(
            kCredits, 1,
            {ParameterSpec{kHeadingAtom,
                           "Headings",
                           kMQKindText,
                           0,
                           0,
                           0,
                           {},
                           "Directed by\nEdited by",
                           {},
                           0},
             ParameterSpec{kHeadingColourAtom,
                           "Heading Colour",
                           kMQKindColour,
                           0,
                           0,
                           0,
                           {50000, 50000, 50000},
                           {},
                           {},
                           0},
             ParameterSpec{
                 kNamesAtom, "Names", kMQKindText, 0, 0, 0, {}, "A. Director\nA. Editor", {}, 1},
             ParameterSpec{kColourAtom,
                           "Name Colour",
                           kMQKindColour,
                           0,
                           0,
                           0,
                           {65535, 65535, 65535},
                           {},
                           {},
                           1}},
            {"Headings", "Names"}) {}

 protected:
  // Lines of heading and name pairs roll up from below the picture to above it.
  int32_t Render(const PixelView& dest, const PixelView* a, const PixelView*,
                 double progress) override {
    Canvas canvas(dest, *a);
    if (!Canvas::CanDrawText()) return 0;
    QPainter& p = canvas.Painter();
    // Headings and names are paired by line number. split keeps empty parts, so a blank line holds
    // its place and later pairs stay together.
    const QStringList headings =
        QString::fromUtf8(Text(kHeadingAtom).c_str()).split(QLatin1Char('\n'));
    const QStringList names = QString::fromUtf8(Text(kNamesAtom).c_str()).split(QLatin1Char('\n'));
    const int line = std::max(8, dest.height / 12);
    // The longer list sets the number of rows; the size checks in the loop leave the shorter side
    // blank.
    const int rows = int(std::max(headings.size(), names.size()));
    const int travel = dest.height + rows * line;
    // Two rows at height 1080 give a line of 90 and a travel of 1260. top then runs from 1080,
    // just below the picture, through 450 halfway to -180, where the last row has just left.
    const int top = dest.height - int(progress * travel);
    p.setFont(SansFont(line * 2 / 3, false));
    for (int i = 0; i < rows; ++i) {
      const QRect left(0, top + i * line, dest.width / 2 - line / 2, line);
      const QRect right(dest.width / 2 + line / 2, top + i * line, dest.width / 2, line);
      p.setPen(ToQColor(ColourOf(kHeadingColourAtom)));
      if (i < headings.size()) p.drawText(left, Qt::AlignRight | Qt::AlignVCenter, headings[i]);
      p.setPen(ToQColor(ColourOf(kColourAtom)));
      if (i < names.size()) p.drawText(right, Qt::AlignLeft | Qt::AlignVCenter, names[i]);
    }
    return 0;
  }
};

}  // namespace

// The caller owns the result and gets null for a type that is not a title.
std::unique_ptr<mqsdk::EffectComponent> MakeTitle(uint32_t type) {
  switch (type) {
    case kSimpleTitle:
      return std::make_unique<SimpleTitle>();
    case kLowerThird:
      return std::make_unique<LowerThird>();
    case kCredits:
      return std::make_unique<Credits>();
    default:
      return nullptr;
  }
}

}  // namespace mqfx
