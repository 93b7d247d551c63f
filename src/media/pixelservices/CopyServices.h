#pragma once
// Pixel services that move pixels between frames: whole-map and rectangle
// copies with their alpha, de-interlacing copies that rebuild one field from
// the other, field-to-field copies, the field-dominance swap and the
// conversion of a frame rectangle into field lines. Like every pixel service
// they run in the shared frame (PixelServiceFrame.h): they answer 0, -50 bad
// parameter, -108 out of memory (or a missing map) or a passed-through
// failure, and never throw. The throwing forms in `pixelservices` are for
// services built on these (one plug-in call is one guard).
//
// Field 1 is rows 0, 2, 4 ...; field 2 rows 1, 3, 5 ... The services that
// work on fields put both maps into field mode 0 first.
#include <cstdint>

#include "graphics/GWorld.h"
#include "graphics/PixMap.h"
#include "media/pixelservices/PixelServiceFrame.h"

class NLPixMap;

// The whole source into the destination: same format and size (-50), pixels
// and alpha (a source's valid alpha map is copied into the destination's,
// made if missing; without one, a destination alpha map becomes opaque).
// Nothing when both are one map.
int32_t HostCopyPixMapContents(NLPixMap* source, NLPixMap* destination);

// sourceRect of the source into destinationRect of the destination, both
// clipped to their maps. Planar maps of one format copy each plane between
// rectangles of equal size (the chroma rectangles reconciled when scaling
// the luma ones down makes them differ by a byte); chunky maps of one pixel
// size and equal rectangles copy rows; anything else goes through the bit
// copy, which scales and converts depths. Alpha as for the whole copy,
// within the destination rectangle.
int32_t HostCopyPixMapRect(NLPixMap* source, NLPixMap* destination, const Rect* sourceRect,
                           const Rect* destinationRect);

// A de-interlacing copy: the destination receives the field the flag keeps
// (1: field 1; any other value: field 2) with the other field's rows rebuilt
// as the average of their neighbours. Works on every plane of a planar map,
// and on 8-bit and 32-bit maps; source and destination may be one map. Both
// maps end in field mode 0. The source's alpha map is de-interlaced into the
// destination's; without one, a destination alpha map becomes opaque.
int32_t HostDeinterlaceCopy(NLPixMap* source, NLPixMap* destination, int32_t fieldFlag);

// The rows of one field of the source into the rows of a field of the
// destination (maps of one format and size). Field numbers other than 1 and
// 2, or a missing map: -50. One map and one field: nothing.
int32_t HostCopyField(NLPixMap* source, NLPixMap* destination, int32_t sourceField,
                      int32_t destinationField);

// Swaps the field dominance of a picture by interpolation: b gets, in each
// field, the interpolation of a's other field. When a and b differ, a is
// changed too (its first field is rebuilt from its second).
int32_t HostSwapFieldDominance(NLPixMap* a, NLPixMap* b);

// A frame rectangle in the field lines of the map's field mode: mode 1 rounds
// top and bottom up to even, mode 2 up to odd, and both halve them; mode 0
// leaves the rectangle.
int32_t HostRectToFieldLines(NLPixMap* map, const Rect* in, Rect* out);

// Nearest-pixel scaling of the whole source into the whole destination
// through tables of source columns and rows (rows snap to even ones, so a
// frame is sampled from one field). A 32-bit destination takes a 32-bit
// source as it is, or an 8-bit grey source as a grey of 255 - value
// (weighted by the source's alpha map when it has one). A planar
// destination is refused (-50).
int32_t MatrixResamplePixMap(NLPixMap* destination, NLPixMap* source);

// Black on white in the current port for the length of a bit copy, so that
// colours move as they are instead of being coloured by the port's pen; the
// port and its colours are put back after.
class PlainCopyPort {
 public:
  explicit PlainCopyPort(GWorldPtr world) {
    GetGWorld(&savedPort_, &savedDevice_);
    SetGWorld(world, nullptr);
    GetForeColor(&fore_);
    GetBackColor(&back_);
    const RGBColor black{0, 0, 0};
    const RGBColor white{0xFFFF, 0xFFFF, 0xFFFF};
    RGBForeColor(&black);
    RGBBackColor(&white);
  }
  ~PlainCopyPort() {
    RGBForeColor(&fore_);
    RGBBackColor(&back_);
    SetGWorld(savedPort_, savedDevice_);
  }
  PlainCopyPort(const PlainCopyPort&) = delete;
  PlainCopyPort& operator=(const PlainCopyPort&) = delete;

 private:
  CGrafPtr savedPort_ = nullptr;
  GDHandle savedDevice_ = nullptr;
  RGBColor fore_{};
  RGBColor back_{};
};

namespace pixelservices {
void CopyPixMapContents(NLPixMap* source, NLPixMap* destination);
void CopyPixMapRect(NLPixMap* source, NLPixMap* destination, const Rect& sourceRect,
                    const Rect& destinationRect);
void DeinterlaceCopy(NLPixMap* source, NLPixMap* destination, int32_t fieldFlag);
void CopyField(NLPixMap* source, NLPixMap* destination, int32_t sourceField,
               int32_t destinationField);
void SwapFieldDominance(NLPixMap* a, NLPixMap* b);
Rect RectToFieldLines(NLPixMap* map, const Rect& in);
// Every byte of the rectangle (clipped, in the map's coordinates) of an
// 8-bit map set to the value.
void FillEightBitRect(NLPixMap* map, const Rect& rect, uint8_t value);
}  // namespace pixelservices
