#pragma once
// The movie layer's controller as the monitor sees it: through the media
// engine's door to the movie layer, so that the layer's time count is
// MovieTime here, beside the model's TimeValue.
#include "media/movie/MovieCalls.h"
#define TimeValue MovieTime
#include "movie/MovieController.h"
#undef TimeValue
