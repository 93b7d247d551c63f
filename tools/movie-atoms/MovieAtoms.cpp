// movie-atoms FILE...: lists the atoms of movie files (or of movie atoms
// saved from a handle), as the movie layer's tests compare them.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "movie/MovieAtomDump.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FILE...\n", argv[0]);
    return 2;
  }
  int status = 0;
  for (int i = 1; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "%s: cannot be read\n", argv[i]);
      status = 1;
      continue;
    }
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
    if (argc > 2) std::printf("%s:\n", argv[i]);
    std::fputs(movie::DumpMovieAtoms(bytes.data(), bytes.size()).c_str(), stdout);
  }
  return status;
}
