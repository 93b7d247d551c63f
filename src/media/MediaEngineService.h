#pragma once
// The media engine as the model sees it (NLMediaEngine): movies opened from
// their stored records and from files, stored again, relinked to moved
// media, copied by range, thumbnails and their badges, placeholders for
// missing media, and frames copied whole or field by field.
#include <memory>

#include "media/NLPixMap.h"
#include "model/ModelServices.h"
#include "model/NLComponent.h"

namespace media {

// A thumbnail is a pixel map of the engine the model keeps as its
// thumbnail: 80 x 60 at 16 bits.
class NLThumbnailMap : public NLThumbnail, public NLPixMap {
 public:
  NLThumbnailMap() : NLPixMap(kWidth, kHeight, 16) {}
  static constexpr int16_t kWidth = 80;
  static constexpr int16_t kHeight = 60;
};

class MediaEngineService : public NLMediaEngine {
 public:
  std::unique_ptr<NLDigitalData> NewEmptyMovie() override;
  long PutMovieIntoHandle(const NLDigitalData& movie, std::vector<uint8_t>* bytes) override;
  std::vector<std::string> AliasDataRefPaths(const NLDigitalData& movie) override;
  // Mode bit 2 (no search): the movie is made even with media missing, and
  // the relative paths alone relink it afterwards (RelinkWithoutSearch).
  // Otherwise the finder (one of its own, that never asks, when none is
  // given) repairs every reference; a reference it cannot repair gives
  // the finder's error (-128) and no movie.
  NLOpenedMovie OpenMovie(const std::vector<uint8_t>& record, int16_t mode,
                          MediaFileFinder* finder, const std::vector<uint8_t>* relativePaths,
                          bool composition) override;
  bool RelinkWithoutSearch(NLDigitalData& movie,
                           const std::vector<uint8_t>* relativePaths) override;
  int32_t GetTimeScale(const NLDigitalData& movie) override;
  std::unique_ptr<NLDigitalData> NewFromRange(const NLDigitalData& movie, const TimeValue& start,
                                              const TimeValue& length) override;
  std::unique_ptr<NLDigitalData> OpenMovieFile(const std::string& path, long* error) override;
  // An NLThumbnailMap.
  std::unique_ptr<NLThumbnail> NewThumbnail(long pictureID, NLDigitalData* media,
                                            const TimeValue& time) override;
  void PushStandardCompressionSettings(const NLPreset& preset) override;
  long CopyFrame(intptr_t destination, intptr_t source) override;
  long CopyFields(intptr_t destination, intptr_t field1Source, intptr_t field2Source) override;
  void DisposeFrame(intptr_t frame, NLRequest* record) override;
  std::unique_ptr<NLDigitalData> NewDummyMovie(const EditRate& rate, int32_t length,
                                               int32_t kind, int32_t width,
                                               int32_t height) override;
  bool DrawBadge(NLThumbnail& thumbnail, long bitmapID) override;
};

// The engine's one instance, made on first use and kept; the program's
// start-up installs it behind MediaEngine().
NLMediaEngine& TheMediaEngine();

}  // namespace media
