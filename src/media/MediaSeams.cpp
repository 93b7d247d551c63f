#include "media/MediaSeams.h"

namespace media {

void InstallMediaSeams() {
  // The engine's services are installed here as they are written.
}

}  // namespace media
