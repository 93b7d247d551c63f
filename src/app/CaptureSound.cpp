/*
 * Converts between audio modes and list positions, which differ by one, and loads the list's texts
 * from consecutive string ids.
 */
#include "app/CaptureSound.h"

#include "foundation/AppStrings.h"
#include "ui/Controls.h"

namespace {
constexpr long kStrFirstCaptureSound = 23033;  // the choices' texts, in order
}  // namespace

int CaptureSoundChoiceOfMode(int mode) {
  if (mode < 1 || mode > 9) return 1;
  // Mode 9 counts as 8, so both give choice 7; mode 3 gives choice 2.
  return (mode == 9 ? 8 : mode) - 1;
}

int CaptureSoundModeOfChoice(int choice) {
  return choice >= 0 && choice < kCaptureSoundChoices ? choice + 1 : 2;
}

void FillCaptureSoundChoices(CComboBox& box) {
  box.ResetContent();
  for (int i = 0; i < kCaptureSoundChoices; ++i)
    box.AddString(LoadAppString(kStrFirstCaptureSound + i));
}
