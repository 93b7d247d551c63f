#pragma once
// The movie atom in bytes: reading one into the model and writing the model
// out. Readers check every size, count and offset against the bytes they
// are given and answer badPublicMovieAtom (or invalidSampleTable) for bytes
// that do not describe a movie; they never read past them.
#include <cstdint>
#include <string>
#include <vector>

#include "movie/MovieModel.h"

namespace movie {

// Top-level atom header at the start of `p` (16 bytes may be needed):
// *headerSize is 8 or 16; a size field of 0 means "to the end" and comes
// back as `available`. False when the header is damaged or runs past
// `available`.
bool ReadAtomHeader(const uint8_t* p, size_t have, uint64_t available, OSType* type, uint64_t* size,
                    size_t* headerSize);

// Beside a media's 'dref': the number in memory of each stored data
// reference, when the writer stored them in another order.
constexpr OSType kDataRefOrderAtom = FOUR_CHAR("MQdo");

// A new movie from the body of a 'moov' atom (the bytes after its header).
// Data references come back unresolved (paths empty). The movie is not yet
// registered as live; the caller does that. featureUnsupported for a
// fragmented movie (one with movie extends).
OSErr ReadMovieAtom(const uint8_t* body, size_t size, Movie* movie);

// The whole 'moov' atom (header included) of a movie about to be stored in
// `container` (a file path; empty for a handle): data references that lead
// to that file are written as references to the movie's own file, the
// others as alias records made relative to it.
OSErr WriteMovieAtom(const MovieRecord& movie, const std::string& container,
                     std::vector<uint8_t>* out);

// The description (in-memory form, naming data reference 1) the writer
// stores for a media of no descriptions: a table of none makes other
// readers refuse the whole file. The reader drops it again, so it never
// stands before the description of the first sample added later.
std::vector<uint8_t> StandInDescription(const MediaRecord& md);

}  // namespace movie
