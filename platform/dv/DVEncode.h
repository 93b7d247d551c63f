#pragma once
// DV frames made with the DV encoder: the simulator's test pictures and the
// black frames printing to tape puts before and after a movie.
#include <cstdint>
#include <vector>

namespace dv {

// 25 frames (an empty vector when the encoder is missing): a grey ramp with
// a bar that moves and a tint that changes, or, with `black`, one black frame.
std::vector<uint8_t> EncodePictures(bool pal, bool black);

}  // namespace dv
