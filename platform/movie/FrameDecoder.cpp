/*
 * Keeps a table from codec type to a factory and the decoder it makes, which is built at the first
 * Find and reused after that.
 */
#include "movie/FrameDecoder.h"

namespace movie {

ImageDecoderRegistry& ImageDecoderRegistry::Shared() {
  static ImageDecoderRegistry registry;
  return registry;
}

void ImageDecoderRegistry::Register(OSType codecType, ImageDecoderFactory factory) {
  Entry& e = entries_[codecType];
  e.factory = std::move(factory);
  // Dropping the old decoder makes the next Find use the new factory; pointers from earlier Finds
  // end here.
  e.decoder.reset();
}

void ImageDecoderRegistry::Unregister(OSType codecType) { entries_.erase(codecType); }

bool ImageDecoderRegistry::Has(OSType codecType) const { return entries_.count(codecType) != 0; }

ImageDecoder* ImageDecoderRegistry::Find(OSType codecType) {
  auto it = entries_.find(codecType);
  if (it == entries_.end()) return nullptr;
  Entry& e = it->second;
  if (!e.decoder && e.factory) e.decoder = e.factory();
  return e.decoder.get();
}

void ImageDecoderRegistry::Reset() { entries_.clear(); }

}  // namespace movie
