#pragma once
// A whole-map copy of pixels and alpha between two maps of one format and
// size, which the mixing and compositing services need for their whole
// mixes. Throws -50 for different formats or sizes.
class NLPixMap;

namespace pixelservices {
void CopyWholePixMap(NLPixMap* source, NLPixMap* destination);
}
