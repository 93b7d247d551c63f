#include "media/MediaSeams.h"

#include "media/pixelservices/HostServiceTable.h"
#include "media/MediaEngineService.h"
#include "media/MovieLayerService.h"
#include "media/movie/MovieSoundSegments.h"
#include "media/NLTweener.h"
#include "model/ModelServices.h"

namespace media {

void InstallMediaSeams() {
  // Made once and kept until the process ends: the model reaches them
  // through its seams, and movies made through them may outlive any scope
  // here.
  static MediaEngineService* engine = new MediaEngineService();
  static MovieLayerService* layer = new MovieLayerService();
  SetMediaEngine(engine);
  SetMovieLayer(layer);
  static MovieSoundSegments* segments = new MovieSoundSegments();
  SetSoundSegments(segments);
  // Effects copy the host's service table when they install their
  // callbacks, and interpolate their key frames through the engine's
  // tweener.
  InstallHostServices();
  InstallTweener();
}

}  // namespace media
