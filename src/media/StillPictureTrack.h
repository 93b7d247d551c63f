#pragma once
// A video track that shows one picture for a whole duration: the picture
// compressed once into a handle the movie's media refers to ('hndl'), so
// the movie needs no file. Used for placeholders and filler.
#include "media/MovieCalls.h"
#include "toolbox/Memory.h"

class NLPixMap;

// The picture's bytes: the handle the media refers to. It must outlive the
// movie (and every movie its samples are inserted into); the owner
// disposes it.
struct NLStillPicture {
  Track track = nullptr;
  Handle store = nullptr;
};

// Adds a new video track of the map's size to the movie holding the map
// compressed with the codec at the quality (the map's depth), shown for
// `duration` of movie time. Failures are thrown; nothing is left behind.
NLStillPicture AddStillPictureTrack(Movie movie, NLPixMap& picture, OSType codec, long quality,
                                    MovieTime duration);
