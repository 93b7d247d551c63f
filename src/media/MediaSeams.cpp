#include "media/MediaSeams.h"

#include "media/MovieLayerService.h"
#include "model/ModelServices.h"

namespace media {

void InstallMediaSeams() {
  // Made once and kept until the process ends: the model reaches it through
  // its seam, and movies made through it may outlive any scope here.
  static MovieLayerService* layer = new MovieLayerService();
  SetMovieLayer(layer);
}

}  // namespace media
