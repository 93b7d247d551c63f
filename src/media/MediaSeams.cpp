#include "media/MediaSeams.h"

#include "media/MediaEngineService.h"
#include "media/MovieLayerService.h"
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
}

}  // namespace media
