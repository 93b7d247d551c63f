/*
 * Checks what a dialog hands over, then passes it to the composition editor; a value out of range
 * or a null editor gives false with nothing edited. The commits that work on a list open their
 * edit group after those checks and before the loop, so all edits of one call fall into one group.
 * Only the last filler length outlives a call.
 */
#include "sequencer/SequencerDialogCommits.h"

#include <algorithm>

#include "editing/NLCompositionEditor.h"
#include "model/NLAttributeFilter.h"
#include "model/NLComponent.h"
#include "sequencer/CEditGroupScope.h"
#include "sequencer/SpeedSettingsModel.h"

namespace {
// 0 stands for no length used yet. At 25 frames per second the proposal is then 25; after a commit
// of 40 it is 40.
int32_t lastFillerLength = 0;
constexpr short kEffectLengthGroup = 50;
constexpr short kSpeedGroup = 21;
}  // namespace

int32_t CInsertFillerModel::ProposedLength(int32_t framesPerSecond) {
  return lastFillerLength > 0 ? lastFillerLength : framesPerSecond;
}

bool CInsertFillerModel::Commit(NLCompositionEditor* editor, int32_t position, int32_t length) {
  if (length < 1 || editor == nullptr) return false;
  lastFillerLength = length;
  editor->InsertGap(position, length);  // one group of its own, after a null task
  return true;
}

void CInsertFillerModel::Forget() { lastFillerLength = 0; }

bool CommitFilterLength(NLCompositionEditor* editor, const std::vector<NLComponent*>& effects,
                        int32_t length) {
  if (length < 1 || editor == nullptr) return false;
  CEditGroupScope group(editor, kEffectLengthGroup);
  for (NLComponent* effect : effects) {
    int32_t start = -1, end = -1;
    NLCompositionEditor::GetEffectTimeRange(effect, &start, &end);
    int32_t n = length;
    // With a range from 100 to 130 and a length of 50, n becomes 30. If either end is still -1 the
    // length is not cut.
    if (start != -1 && end != -1) n = std::min(n, end - start);
    // An effect with no room is skipped; the others are still set and the result stays true.
    if (n < 1) continue;
    editor->SetComponentInOut(effect, effect->GetStart(), effect->GetStart() + n, false);
  }
  return true;
}

bool CommitSpeed(NLCompositionEditor* editor, const std::vector<NLAttributeFilter*>& clips,
                 int32_t percent, bool reverse, bool flag16) {
  if (percent < kMinSpeedPercent || percent > kMaxSpeedPercent || editor == nullptr) return false;
  float rate = float(percent) * 0.01f;
  // Direction is carried by the sign alone: 50 percent in reverse is a rate of -0.5.
  if (reverse) rate = -rate;
  CEditGroupScope group(editor, kSpeedGroup);
  for (NLAttributeFilter* clip : clips) editor->SetPlayRate(clip, rate, flag16);
  return true;
}
