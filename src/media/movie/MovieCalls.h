#pragma once
// The movie layer as the media engine's sources see it. The movie layer
// counts time in plain 32-bit values it calls TimeValue, while the model's
// TimeValue is a count with its edit rate; both are needed side by side
// here. Including the movie layer's headers through this file names its
// count MovieTime instead (the same 32-bit type, so every call links as it
// is). A source of the engine includes movie headers only through this one,
// before or after the model's headers.
#ifdef TimeValue
#error "TimeValue is defined as a macro before the movie layer's headers"
#endif
#define TimeValue MovieTime
#include "movie/ImageCompression.h"
#include "movie/MovieErrors.h"
#include "movie/Movies.h"
#include "movie/SampleDescriptions.h"
#include "movie/TimeCodeMedia.h"
// The engine's own headers that speak the movie layer's time.
#include "media/movie/NLSample.h"
#include "media/movie/QTWrappers.h"
#undef TimeValue

#include "foundation/TimeValue.h"
