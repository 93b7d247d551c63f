#pragma once
// Installs the editors into the seams of the composition model: effects
// change their parameters and key frames through the front document's
// composition editor, so that each change can be undone, and read the
// current time from its sequencer. (Kept free of the model's headers, so
// the composition root can include it beside the movie layer's.)
void InstallEditorSeams();
