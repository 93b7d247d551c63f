// The movie layer's codecs, as the program's start-up registers them (kept
// apart from the model's headers, whose time type has the same name).
#include "movie/CompressionComponent.h"

void RegisterMovieCodecs() { movie::RegisterCodecComponents(); }
