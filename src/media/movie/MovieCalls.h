#pragma once
// The movie layer as the media engine's sources see it: the layer's counts
// are MovieTime (32 bits, in the time scale of a movie or media), beside the
// model's TimeValue (a count with its edit rate). A source of the engine
// includes movie headers through this one.
#include "movie/ImageCompression.h"
#include "movie/MovieErrors.h"
#include "movie/Movies.h"
#include "movie/SampleDescriptions.h"
#include "movie/TimeCodeMedia.h"
// The engine's own headers that speak the movie layer's time.
#include "media/movie/NLSample.h"
#include "media/movie/QTWrappers.h"

#include "foundation/TimeValue.h"
