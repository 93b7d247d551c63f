/*
 * Wraps the window framework's standard parameter dialog in the interface the model uses for
 * effect settings. Make builds and prepares the inner dialog, and hands out a wrapper once each
 * step has succeeded; the other methods forward to it as actions. Errors come back as OSErr codes.
 */
#include "dialogs/StandardEffectDialog.h"

#include "base/Assert.h"

#include <algorithm>
#include <vector>

#include "effectdialog/StandardParameterDialog.h"

OSErr StandardEffectDialog::Make(QTAtomContainer description, QTAtomContainer settings,
                                 std::unique_ptr<EffectSettingsDialog>* dialog) {
  if (!dialog) return paramErr;
  // Cleared first, so that after any failure the caller holds null and not an earlier dialog.
  dialog->reset();
  std::unique_ptr<ui::StandardParameterDialog> made;
  if (OSErr err = ui::StandardParameterDialog::Create(description, settings, &made); err != noErr)
    return err;
  // The calls an effect makes on a new dialog: the preview goes in item 5,
  // and the panels are asked for.
  int previewItem = ui::kPreviewItem;
  if (OSErr err = made->DoAction(ui::ParameterDialogAction::kSetPreviewItem, &previewItem);
      err != noErr)
    return err;
  // The list itself is dropped; what counts is whether the request succeeds, since an error here
  // stops the dialog.
  std::vector<std::string> panels;
  if (OSErr err = made->DoAction(ui::ParameterDialogAction::kGetSubPanels, &panels); err != noErr)
    return err;
  // The constructor is private, so std::make_unique could not call it.
  dialog->reset(new StandardEffectDialog(std::move(made)));
  return noErr;
}

StandardEffectDialog::StandardEffectDialog(std::unique_ptr<ui::StandardParameterDialog> dialog)
    : itsDialog(std::move(dialog)) {
  MQ_ASSERT(itsDialog != nullptr);  // Make hands over only a dialog it made
}

// Defined here because the header merely forward-declares the inner dialog, and unique_ptr needs
// the complete type to delete it.
StandardEffectDialog::~StandardEffectDialog() = default;

OSErr StandardEffectDialog::SetTitle(const std::string& title) {
  unsigned char text[256];
  // The title action takes a Pascal string, whose length byte allows 255 characters: a title of
  // 300 is cut to its first 255.
  text[0] = uint8_t(std::min<size_t>(title.size(), 255));
  std::copy(title.begin(), title.begin() + text[0], text + 1);
  return itsDialog->DoAction(ui::ParameterDialogAction::kSetTitle, text);
}

OSErr StandardEffectDialog::SetPreviewPicture(PixMapHandle picture) {
  return itsDialog->DoAction(ui::ParameterDialogAction::kSetPreviewPicture, picture);
}

OSErr StandardEffectDialog::GetValues(QTAtomContainer settings) {
  return itsDialog->DoAction(ui::ParameterDialogAction::kGetValues, settings);
}

int StandardEffectDialog::Run(std::function<void()> onChange) {
  return itsDialog->Run(std::move(onChange));
}
