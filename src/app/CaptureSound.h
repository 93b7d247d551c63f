#pragma once
// The sound channels a capture takes, as the user chooses them: one list of
// choices, the same in Preferences > Capture and in the capture window, each
// standing for one of the capture's audio modes (CPSPreferences keeps the
// mode chosen).
class CComboBox;

// The choices, in order: no sound, channels 1/2, channels 3/4, channel 1 to
// 4 alone, all four channels (audio modes 1 to 8).
constexpr int kCaptureSoundChoices = 8;
// The choice that shows an audio mode (mode 9, all four channels as well,
// shows as all four); 1 (channels 1/2) for a mode outside 1..9.
int CaptureSoundChoiceOfMode(int mode);
// The audio mode of a choice; 2 (channels 1/2) for no choice.
int CaptureSoundModeOfChoice(int choice);
// Fills a combo box with the choices' texts (and nothing else).
void FillCaptureSoundChoices(CComboBox& box);
