#pragma once
// What the sequencer's dialogs propose and commit, apart from their
// windows: insert empty space, set the length of effects, set the speed of
// clips. Each refuses a value out of range before anything is edited, and
// each commit is one undo step.
#include <cstdint>
#include <vector>

class NLAttributeFilter;
class NLComponent;
class NLCompositionEditor;

// The insert-filler dialog remembers the last length used in this run.
class CInsertFillerModel {
 public:
  // The length the dialog proposes: the last one used, else one second.
  static int32_t ProposedLength(int32_t framesPerSecond);
  // Empty space of `length` at `position` on every participating row;
  // false (nothing done, nothing remembered) for a length under one unit.
  static bool Commit(NLCompositionEditor* editor, int32_t position, int32_t length);
  static void Forget();  // for a new run of the program (and tests)
};

// Each effect gets `length`, cut to the room its range allows; false for a
// length under one unit.
bool CommitFilterLength(NLCompositionEditor* editor, const std::vector<NLComponent*>& effects,
                        int32_t length);

// The play rate percent / 100 (negated for reverse) on each clip; false for
// a percent outside 1..10000.
bool CommitSpeed(NLCompositionEditor* editor, const std::vector<NLAttributeFilter*>& clips,
                 int32_t percent, bool reverse, bool flag16);
