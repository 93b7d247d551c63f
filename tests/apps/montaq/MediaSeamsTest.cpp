// The start-up puts the media engine behind the composition model's media
// seams (a file of its own: the model's headers and the movie layer's do not
// mix).
#include <gtest/gtest.h>

#include "media/pixelservices/HostServiceTable.h"
#include "media/MediaEngineService.h"
#include "media/MovieLayerService.h"
#include "media/NLTweener.h"
#include "model/ModelServices.h"
#include "startup/StartUp.h"

TEST(StartUpSeams, NoMediaSeamIsLeftAtItsDefault) {
  ResetModelServices();
  montaq::InstallServices();
  EXPECT_NE(dynamic_cast<media::MediaEngineService*>(&MediaEngine()), nullptr)
      << "media files would open as nothing";
  EXPECT_NE(dynamic_cast<media::MovieLayerService*>(&MovieLayer()), nullptr)
      << "no composition movie could be built";
  // The stand-in fails every call that needs a movie; the engine's layer
  // answers.
  EXPECT_NE(MovieLayer().BlankMovie(), nullptr);
  EXPECT_EQ(HostServices(), &media::HostServiceTable()) << "effects would call an empty table";
  EXPECT_EQ(&Tweener(), &media::TheTweener()) << "key frames would walk the model's fallback";
  ResetModelServices();
}
