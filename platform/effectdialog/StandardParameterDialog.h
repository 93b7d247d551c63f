#pragma once
// The settings dialog of a host effect, built from the effect's parameter
// description: one field per parameter (a number box, a check box, a
// choice, a colour button or a text box) on the panels the description
// names, a pop-up to switch panels, and a preview picture. Its frame is
// dialog 3114 of the resource library (1 OK, 2 Cancel, 3 the parameter
// area, 4 the panel pop-up, 5 the preview). It runs modally through the
// current modal runner. Values live in the object, so they can be read
// without showing the dialog (a new effect's defaults).
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QImage>
#include <QObject>

#include "graphics/PixMap.h"
#include "movie/EffectParameters.h"
#include "toolbox/AtomContainer.h"

class CDialog;
class QWidget;

namespace ui {

// The dialog's actions, by the numbers effects use for them.
enum class ParameterDialogAction : int {
  kConfirm = 1,            // write the values into the settings given at creation
  kGetValues = 4,          // param: QTAtomContainer to write the values into
  kSetPreviewItem = 5,     // param: int* item id (only 5 is the preview)
  kSetPreviewPicture = 6,  // param: PixMapHandle (null clears)
  kSetTitle = 8,           // param: const unsigned char* length-prefixed title
  kGetSubPanels = 9,       // param: std::vector<std::string>* (empty for one panel)
  kActivateSubPanel = 10,  // param: int* panel index, 0-based
  kModelessEvent = 12      // the dialog runs its own loop; accepted and ignored
};

constexpr int kParameterDialogTemplate = 3114;
constexpr int kParameterAreaItem = 3;
constexpr int kPanelPopupItem = 4;
constexpr int kPreviewItem = 5;

// Chooses a colour for a colour field; the seam tests replace. Answers
// false when the user cancels.
using ColourChooser = std::function<bool(RGBColor* colour)>;
void SetColourChooser(ColourChooser chooser);  // null: Qt's colour dialog

class StandardParameterDialog {
 public:
  ~StandardParameterDialog();

  // The description is read (and checked) once; settings give the starting
  // values and receive them on confirm. They must outlive the dialog.
  static OSErr Create(QTAtomContainer description, QTAtomContainer settings,
                      std::unique_ptr<StandardParameterDialog>* dialog);

  OSErr DoAction(ParameterDialogAction action, void* param);

  // Runs the dialog modally; OK confirms (the values go into the settings),
  // Cancel keeps the settings as they were. Answers IDOK or IDCANCEL, -1
  // when the frame cannot be built. onChange runs after each edit (a
  // preview refresh).
  int Run(std::function<void()> onChange = {});

  const movie::EffectParameterDescription& Description() const { return description_; }
  const std::vector<movie::EffectValue>& Values() const { return values_; }
  const std::string& Title() const { return title_; }
  const QImage& Preview() const { return preview_; }
  int CurrentPanel() const { return panel_; }

  // While running: the dialog and the field of a parameter (null otherwise).
  CDialog* Window() const;
  QWidget* Field(size_t parameter) const;

 private:
  class Frame;
  StandardParameterDialog() = default;
  void BuildFields(CDialog& dialog);
  void ShowPanel(int panel);
  void Edited(size_t parameter, const movie::EffectValue& value);

  movie::EffectParameterDescription description_;
  std::vector<movie::EffectValue> values_;
  QTAtomContainer settings_ = nullptr;
  std::string title_;
  QImage preview_;
  int panel_ = 0;
  Frame* frame_ = nullptr;  // while running
  std::vector<QWidget*> fields_;
  std::vector<QWidget*> pages_;
  std::function<void()> onChange_;
  // The context of the fields' connections: they go with this object.
  std::unique_ptr<QObject> signals_ = std::make_unique<QObject>();
};

}  // namespace ui
