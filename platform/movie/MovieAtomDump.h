#pragma once
// A readable listing of a movie file's atoms (or of a movie atom alone, as
// a handle holds it), for tests and for a developer looking at what the
// writer made: one line an atom, indented by its depth, with the fields of
// the atoms the movie layer reads and writes. A change of format shows up
// as a change of a line.
//
// Creation and modification times are left out and alias records are named
// but not shown, so listings of the same movie made at other times or in
// other folders are the same. Long tables show their first entries only.
// Damaged bytes end the listing of their atom with a line saying so; the
// listing never reads past the bytes it is given.
#include <cstddef>
#include <cstdint>
#include <string>

namespace movie {

std::string DumpMovieAtoms(const uint8_t* bytes, size_t size);

}  // namespace movie
