#pragma once
// The movie layer's controller as the monitor sees it, through the media
// engine's door to the movie layer.
#include "media/movie/MovieCalls.h"
#include "movie/MovieController.h"
