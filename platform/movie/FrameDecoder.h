#pragma once
// The seam through which the movie layer draws compressed frames: decoders
// are found by codec type (the cType of a sample's image description). The
// codec library registers its decoders here at start-up; the movie layer
// only looks them up, so it needs no codec of its own.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "graphics/PixMap.h"
#include "movie/CodecTable.h"
#include "movie/SampleDescriptions.h"

namespace movie {

class ImageDecoder {
 public:
  virtual ~ImageDecoder() = default;

  // Decodes one frame of `size` bytes that `desc` describes and draws the
  // whole picture into dstRect of dst (coordinates of dst's bounds), scaled
  // to fill it and clipped to dst's bounds. Frames of a stream that is not
  // all sync samples come in decoding order, starting at a sync sample
  // (`sync` true); a decoder that needs no history may ignore the flag.
  // Answers noErr or a code the movie layer passes on (noCodecErr, -8961,
  // for a type the decoder does not know, codecErr, -8960, for bad data).
  virtual OSErr Decode(const uint8_t* data, size_t size, ImageDescriptionHandle desc, bool sync,
                       PixMap& dst, const Rect& dstRect) = 0;
};

using ImageDecoderFactory = std::function<std::unique_ptr<ImageDecoder>()>;

using ::codecErr;
using ::noCodecErr;

// One process-wide table, used from the interface thread.
class ImageDecoderRegistry {
 public:
  static ImageDecoderRegistry& Shared();

  // Registers (or replaces) the decoder of a codec type; the factory runs
  // on first use and its decoder is kept until Unregister or Reset.
  void Register(OSType codecType, ImageDecoderFactory factory);
  void Unregister(OSType codecType);
  bool Has(OSType codecType) const;
  // The decoder of the type; null when none is registered or the factory
  // gave none.
  ImageDecoder* Find(OSType codecType);
  // Forgets every decoder (tests).
  void Reset();

 private:
  struct Entry {
    ImageDecoderFactory factory = {};
    std::unique_ptr<ImageDecoder> decoder = {};
  };
  std::map<OSType, Entry> entries_ = {};
};

}  // namespace movie
