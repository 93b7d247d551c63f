// The start-up puts the editors behind the composition model's seams (a
// file of its own: the model's headers and the movie layer's do not mix).
#include <gtest/gtest.h>

#include "editing/NLEffectEditorAdapter.h"
#include "model/ModelServices.h"
#include "startup/StartUp.h"

TEST(StartUpSeams, EffectsReachTheEditorsThroughTheModel) {
  ResetModelServices();
  montaq::InstallServices();
  EXPECT_NE(dynamic_cast<NLEffectEditorAdapter*>(&EffectEditor()), nullptr)
      << "effect changes would not be undoable";
  EXPECT_NE(dynamic_cast<NLSequencerServicesAdapter*>(&Sequencer()), nullptr)
      << "effects would not see the current time";
  ResetModelServices();
}
