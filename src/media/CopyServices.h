#pragma once
// Pixel services that move pixels between frames. Like every pixel service
// they report failure as a result code (0, -50 bad parameter, -108 out of
// memory) and never throw.
#include <cstdint>

class NLPixMap;

// A de-interlacing copy: the destination receives the field the flag keeps
// (1: rows 0, 2, 4 ...; any other value: rows 1, 3, 5 ...) with the other
// field's rows rebuilt as the average of their neighbours. Works on every
// plane of a planar map, and on 8-bit and 32-bit maps; source and
// destination may be one map. Both maps end in field mode 0. The source's
// alpha map is de-interlaced into the destination's; without one, a
// destination alpha map becomes opaque.
int32_t HostDeinterlaceCopy(NLPixMap* source, NLPixMap* destination, int32_t fieldFlag);

// Nearest-pixel scaling of the whole source into the whole destination
// through tables of source columns and rows (rows snap to even ones, so a
// frame is sampled from one field). A 32-bit destination takes a 32-bit
// source as it is, or an 8-bit grey source as a grey of 255 - value
// (weighted by the source's alpha map when it has one).
int32_t MatrixResamplePixMap(NLPixMap* destination, NLPixMap* source);
