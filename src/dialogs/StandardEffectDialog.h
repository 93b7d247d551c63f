#pragma once
// The parameter dialog the model drives for an effect, built by the window
// framework's standard parameter dialog from the effect's description. The
// program installs MakeStandardEffectDialog as the model's dialog maker.
#include <memory>

#include "model/QTEffect.h"

namespace ui {
class StandardParameterDialog;
}

class StandardEffectDialog final : public EffectSettingsDialog {
 public:
  // An EffectSettingsDialogMaker: the dialog, with its preview item set, or
  // the error that stopped it.
  static OSErr Make(QTAtomContainer description, QTAtomContainer settings,
                    std::unique_ptr<EffectSettingsDialog>* dialog);
  ~StandardEffectDialog() override;

  OSErr SetTitle(const std::string& title) override;
  OSErr SetPreviewPicture(PixMapHandle picture) override;
  OSErr GetValues(QTAtomContainer settings) override;
  int Run(std::function<void()> onChange) override;

 private:
  explicit StandardEffectDialog(std::unique_ptr<ui::StandardParameterDialog> dialog);
  std::unique_ptr<ui::StandardParameterDialog> itsDialog;
};
