/*
 * Shows an effect's parameters as Qt fields and keeps their edited values apart from the settings
 * container until they are confirmed. Create reads the description and the starting values; Run
 * shows the frame, whose OnInitDialog calls back into BuildFields. Each field's signal copies its
 * value, changes it and passes it to Edited, which stores it and calls onChange_. DoAction works
 * with or without the window: title, picture and panel are kept in the object and applied when the
 * fields are built. Field and page pointers hold only while Run is in its modal loop.
 */
#include "effectdialog/StandardParameterDialog.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QWidget>

#include "graphics/GWorld.h"
#include "plugin_abi/MQEffectComponent.h"
#include "ui/CDialog.h"
#include "ui/UiConstants.h"

namespace ui {
namespace {

// Empty means Qt's own colour dialog; shared by all dialogs.
ColourChooser gChooser;

bool QtChooseColour(RGBColor* colour) {
  const QColor start = QColor::fromRgba64(colour->red, colour->green, colour->blue);
  const QColor chosen = QColorDialog::getColor(start);
  // Qt answers an invalid colour on cancel; the caller's colour is then left untouched.
  if (!chosen.isValid()) return false;
  const QRgba64 c = chosen.rgba64();
  *colour = {c.red(), c.green(), c.blue()};
  return true;
}

// Style sheets take 8-bit channels, so the high byte of each 16-bit one is used: 0x80FF shows as
// 128.
void ShowColour(QPushButton* button, const RGBColor& c) {
  button->setStyleSheet(QStringLiteral("background-color: rgb(%1, %2, %3)")
                            .arg(c.red >> 8)
                            .arg(c.green >> 8)
                            .arg(c.blue >> 8));
}

// A copy of a 32-bit map (B, G, R, A in memory) as an image.
QImage ImageOf(PixMapHandle pm) {
  // A null map, another depth or empty bounds give a null image, which is how a null picture
  // clears the preview.
  if (!pm || !*pm || (*pm)->pixelSize != 32 || !(*pm)->baseAddr) return {};
  const Rect& b = (*pm)->bounds;
  const int w = b.right - b.left, h = b.bottom - b.top;
  if (w <= 0 || h <= 0) return {};
  QImage view(reinterpret_cast<const uchar*>((*pm)->baseAddr), w, h, GetPixRowBytes(pm),
              QImage::Format_ARGB32);
  // The view only borrows the map's pixels; the deep copy lets the map change or go away
  // afterwards.
  return view.copy();
}

}  // namespace

void SetColourChooser(ColourChooser chooser) { gChooser = std::move(chooser); }

class StandardParameterDialog::Frame final : public CDialog {
 public:
  explicit Frame(StandardParameterDialog* owner)
      : CDialog(kParameterDialogTemplate), owner_(owner) {}
  bool OnInitDialog() override {
    // The frame's items exist by now, so the fields can be made as children of them.
    owner_->BuildFields(*this);
    return true;
  }

 private:
  StandardParameterDialog* owner_;
};

StandardParameterDialog::~StandardParameterDialog() = default;

OSErr StandardParameterDialog::Create(QTAtomContainer description, QTAtomContainer settings,
                                      std::unique_ptr<StandardParameterDialog>* dialog) {
  if (!dialog) return paramErr;
  // Cleared first, so the caller holds null after any error below.
  dialog->reset();
  std::unique_ptr<StandardParameterDialog> d(new StandardParameterDialog());
  if (OSErr err = movie::ReadParameterDescription(description, &d->description_); err != noErr)
    return err;
  if (OSErr err = QTCheckAtomContainer(settings); err != noErr) return err;
  // The handle is kept, not a copy of the container: confirming writes into the caller's own
  // settings.
  d->settings_ = settings;
  d->values_ = movie::ReadEffectValues(d->description_, settings);
  *dialog = std::move(d);
  return noErr;
}

OSErr StandardParameterDialog::DoAction(ParameterDialogAction action, void* param) {
  switch (action) {
    case ParameterDialogAction::kConfirm:
      // Writes all the current values, whether or not they were edited.
      return movie::WriteEffectValues(description_, values_, settings_);
    case ParameterDialogAction::kGetValues:
      return movie::WriteEffectValues(description_, values_, static_cast<QTAtomContainer>(param));
    case ParameterDialogAction::kSetPreviewItem:
      return param && *static_cast<int*>(param) == kPreviewItem ? noErr : paramErr;
    case ParameterDialogAction::kSetPreviewPicture:
      preview_ = ImageOf(static_cast<PixMapHandle>(param));
      // Without a running frame the picture is only stored, and BuildFields shows it later.
      if (frame_ && frame_->GetDlgItem(kPreviewItem))
        if (auto* label = frame_->GetDlgItem(kPreviewItem)->GetSafeHwnd()->findChild<QLabel*>())
          label->setPixmap(QPixmap::fromImage(preview_).scaled(label->size(), Qt::KeepAspectRatio));
      return noErr;
    case ParameterDialogAction::kSetTitle: {
      const auto* p = static_cast<const unsigned char*>(param);
      if (!p) return paramErr;
      // The first byte is the length and the text follows without a terminator: 3, 'A', 'B', 'C'
      // gives "ABC".
      title_.assign(reinterpret_cast<const char*>(p + 1), p[0]);
      return noErr;
    }
    case ParameterDialogAction::kGetSubPanels:
      if (!param) return paramErr;
      *static_cast<std::vector<std::string>*>(param) = description_.panels;
      return noErr;
    case ParameterDialogAction::kActivateSubPanel: {
      const int* index = static_cast<const int*>(param);
      // A description that names no panels still has one page, so index 0 is accepted and 1
      // refused.
      if (!index || *index < 0 || size_t(*index) >= std::max<size_t>(1, description_.panels.size()))
        return paramErr;
      ShowPanel(*index);
      return noErr;
    }
    case ParameterDialogAction::kModelessEvent:
      return noErr;
  }
  // Reached by a number cast to the enum that matches none of its cases.
  return paramErr;
}

int StandardParameterDialog::Run(std::function<void()> onChange) {
  onChange_ = std::move(onChange);
  // Edits go straight into values_, so a copy is needed to undo them on cancel.
  std::vector<movie::EffectValue> before = values_;
  Frame frame(this);
  frame_ = &frame;
  const int result = int(frame.DoModal());
  // The frame lives on this stack and its widgets go with it, so the pointers to them are dropped
  // before returning.
  frame_ = nullptr;
  fields_.clear();
  pages_.clear();
  onChange_ = nullptr;
  if (result == IDOK) {
    if (DoAction(ParameterDialogAction::kConfirm, nullptr) != noErr) values_ = before;
    return IDOK;
  }
  values_ = std::move(before);  // Cancel: the values as they were
  return result < 0 ? -1 : IDCANCEL;
}

CDialog* StandardParameterDialog::Window() const { return frame_; }

QWidget* StandardParameterDialog::Field(size_t parameter) const {
  return parameter < fields_.size() ? fields_[parameter] : nullptr;
}

// A value that doesn't fit its parameter is dropped without calling onChange_: the field may show
// it, but values_ keeps the last one that fitted.
void StandardParameterDialog::Edited(size_t parameter, const movie::EffectValue& value) {
  if (parameter >= values_.size() ||
      !movie::EffectValueFits(description_.parameters[parameter], value))
    return;
  values_[parameter] = value;
  if (onChange_) onChange_();
}

void StandardParameterDialog::ShowPanel(int panel) {
  panel_ = panel;
  for (size_t i = 0; i < pages_.size(); ++i) pages_[i]->setVisible(int(i) == panel);
  if (frame_ && frame_->GetDlgItem(kPanelPopupItem))
    if (auto* popup = frame_->GetDlgItem(kPanelPopupItem)->GetSafeHwnd()->findChild<QComboBox*>())
      if (popup->currentIndex() != panel) popup->setCurrentIndex(panel);
}

void StandardParameterDialog::BuildFields(CDialog& dialog) {
  QWidget* window = dialog.GetSafeHwnd();
  if (!title_.empty()) window->setWindowTitle(QString::fromStdString(title_));
  CWnd* area = dialog.GetDlgItem(kParameterAreaItem);
  CWnd* popupItem = dialog.GetDlgItem(kPanelPopupItem);
  CWnd* previewItem = dialog.GetDlgItem(kPreviewItem);
  // Without the parameter area there is nowhere to put fields, and Field answers null for every
  // parameter.
  if (!area) return;

  // One page per named panel, and one page even when none is named: 0 names give 1 page, 3 names
  // give 3.
  const size_t panels = std::max<size_t>(1, description_.panels.size());
  std::vector<QFormLayout*> forms;
  for (size_t i = 0; i < panels; ++i) {
    auto* page = new QWidget(area->GetSafeHwnd());
    page->setGeometry(QRect(QPoint(0, 0), area->GetSafeHwnd()->size()));
    forms.push_back(new QFormLayout(page));
    forms.back()->setContentsMargins(0, 0, 0, 0);
    pages_.push_back(page);
  }

  // Indexed like the description's parameters and values_, which lets the handlers below carry
  // only i.
  fields_.assign(description_.parameters.size(), nullptr);
  for (size_t i = 0; i < description_.parameters.size(); ++i) {
    const movie::EffectParameter& p = description_.parameters[i];
    const movie::EffectValue& v = values_[i];
    QWidget* page = pages_[size_t(p.panel)];
    QWidget* field = nullptr;
    if (p.kind == kMQKindNumber) {
      auto* box = new QSpinBox(page);
      // The range goes before the value, because a spin box clamps to its current range, 0 to 99
      // by default. The signal is connected last, so that setting the start value doesn't count as
      // an edit.
      box->setRange(p.minimum, p.maximum);
      box->setValue(v.number);
      // With signals_ as context the connection ends when this object is destroyed, so the
      // captured this isn't used after that.
      QObject::connect(box, &QSpinBox::valueChanged, signals_.get(), [this, i](int n) {
        movie::EffectValue e = values_[i];
        e.number = n;
        Edited(i, e);
      });
      field = box;
    } else if (p.kind == kMQKindSwitch) {
      auto* box = new QCheckBox(page);
      box->setChecked(v.number != 0);
      QObject::connect(box, &QCheckBox::toggled, signals_.get(), [this, i](bool on) {
        movie::EffectValue e = values_[i];
        e.number = on ? 1 : 0;
        Edited(i, e);
      });
      field = box;
    } else if (p.kind == kMQKindChoice) {
      auto* box = new QComboBox(page);
      // Filled before connecting: the first item added to an empty combo box moves its index from
      // -1 to 0, which would otherwise arrive as an edit.
      for (const std::string& item : p.items) box->addItem(QString::fromStdString(item));
      box->setCurrentIndex(v.number);
      QObject::connect(box, &QComboBox::currentIndexChanged, signals_.get(), [this, i](int n) {
        movie::EffectValue e = values_[i];
        e.number = n;
        Edited(i, e);
      });
      field = box;
    } else if (p.kind == kMQKindColour) {
      auto* button = new QPushButton(page);
      ShowColour(button, v.colour);
      QObject::connect(button, &QPushButton::clicked, signals_.get(), [this, i, button] {
        movie::EffectValue e = values_[i];
        // The chooser works on the copy e, so a cancelled choice changes neither the value nor the
        // button.
        const bool chosen = gChooser ? gChooser(&e.colour) : QtChooseColour(&e.colour);
        if (!chosen) return;
        ShowColour(button, e.colour);
        Edited(i, e);
      });
      field = button;
    } else {  // text: several lines, as titles take them
      auto* edit = new QPlainTextEdit(page);
      edit->setPlainText(QString::fromStdString(v.text));
      edit->setMaximumHeight(60);
      // Runs at each change of the text, so onChange_ may be called for every keystroke.
      QObject::connect(edit, &QPlainTextEdit::textChanged, signals_.get(), [this, i, edit] {
        movie::EffectValue e = values_[i];
        e.text = edit->toPlainText().toStdString();
        Edited(i, e);
      });
      field = edit;
    }
    forms[size_t(p.panel)]->addRow(QString::fromStdString(p.name), field);
    fields_[i] = field;
  }

  if (popupItem) {
    auto* popup = new QComboBox(popupItem->GetSafeHwnd());
    popup->setGeometry(QRect(QPoint(0, 0), popupItem->GetSafeHwnd()->size()));
    for (const std::string& name : description_.panels)
      popup->addItem(QString::fromStdString(name));
    // With one panel or none there is nothing to switch, so the pop-up's item is hidden.
    popupItem->GetSafeHwnd()->setVisible(description_.panels.size() > 1);
    QObject::connect(popup, &QComboBox::currentIndexChanged, signals_.get(), [this](int n) {
      // A combo box reports -1 when nothing is selected, which is no panel.
      if (n >= 0) ShowPanel(n);
    });
  }
  if (previewItem) {
    auto* label = new QLabel(previewItem->GetSafeHwnd());
    label->setGeometry(QRect(QPoint(0, 0), previewItem->GetSafeHwnd()->size()));
    label->setAlignment(Qt::AlignCenter);
    if (!preview_.isNull())
      label->setPixmap(QPixmap::fromImage(preview_).scaled(label->size(), Qt::KeepAspectRatio));
  }
  // Last, once the pages and the pop-up exist, so both are brought to the same panel. panel_ may
  // come from kActivateSubPanel or an earlier run; one beyond the pages falls back to 0.
  ShowPanel(panel_ < int(panels) ? panel_ : 0);
}

}  // namespace ui
