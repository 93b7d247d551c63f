// Stand-ins for editor operations that are declared but not yet built, so
// that the editing tests link meanwhile. Weak: the editor's own definitions
// replace them. Tests that need the real operation skip while a stand-in ran.
#include "editing/NLCompositionEditor.h"

bool gPendingEditorStubRan = false;

__attribute__((weak)) void NLCompositionEditor::RemoveRangeOnTrackDeferred(int32_t, int32_t,
                                                                           int32_t, int32_t, bool,
                                                                           bool) {
  gPendingEditorStubRan = true;
}

__attribute__((weak)) void NLCompositionEditor::GetEditNeighbours(int32_t, int32_t,
                                                                  NLComponent** outgoing,
                                                                  NLComponent** incoming) {
  gPendingEditorStubRan = true;
  *outgoing = *incoming = nullptr;
}

__attribute__((weak)) void NLCompositionEditor::DeleteKeyFrames(NLFilter*, int32_t) {
  gPendingEditorStubRan = true;
}
