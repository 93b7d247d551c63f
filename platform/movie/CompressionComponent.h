#pragma once
// The standard compression component ('scdi' / 'imag'): compression
// settings (spatial 'sptl', temporal 'tprl', data rate 'drat') and
// compression of single pictures and of sequences with them. The program
// opens one instance at start-up and every render uses it.
#include <cstdint>

#include "graphics/GWorld.h"
#include "movie/CodecTable.h"
#include "movie/SampleDescriptions.h"
#include "toolbox/ComponentRegistry.h"

constexpr OSType StandardCompressionType = FOUR_CHAR("scdi");
constexpr OSType StandardCompressionSubType = FOUR_CHAR("imag");

constexpr OSType scSpatialSettingsType = FOUR_CHAR("sptl");
constexpr OSType scTemporalSettingsType = FOUR_CHAR("tprl");
constexpr OSType scDataRateSettingsType = FOUR_CHAR("drat");

constexpr int16_t kSCCompressImageSelect = 0x0B;
constexpr int16_t kSCCompressSequenceBeginSelect = 0x0F;
constexpr int16_t kSCCompressSequenceFrameSelect = 0x10;
constexpr int16_t kSCCompressSequenceEndSelect = 0x11;
constexpr int16_t kSCGetInfoSelect = 0x15;
constexpr int16_t kSCSetInfoSelect = 0x16;

struct SCSpatialSettings {
  CodecType codecType = 0;
  CodecComponent codec = nullptr;
  int16_t depth = 0;
  CodecQ spatialQuality = 0;
};

struct SCTemporalSettings {
  CodecQ temporalQuality = 0;
  Fixed frameRate = 0;  // 16.16 frames a second
  int32_t keyFrameRate = 0;
};

struct SCDataRateSettings {
  int32_t dataRate = 0;       // bytes a second, 0: no limit
  int32_t frameDuration = 0;  // milliseconds
  CodecQ minSpatialQuality = 0;
  CodecQ minTemporalQuality = 0;
};

// Settings: get and set copy the record of the type. A codec type the
// program does not have is accepted and kept; compressing with it answers
// noCodecErr.
ComponentResult SCGetInfo(ComponentInstance ci, OSType infoType, void* info);
ComponentResult SCSetInfo(ComponentInstance ci, OSType infoType, void* info);

// One picture with the current settings. *desc and *data are new handles
// the caller disposes; *data holds exactly the compressed bytes.
ComponentResult SCCompressImage(ComponentInstance ci, PixMapHandle src, const Rect* srcRect,
                                ImageDescriptionHandle* desc, Handle* data);
// A sequence: *desc belongs to the component until the sequence ends; each
// frame's *data belongs to the component until the next frame. notSyncFlag
// is 0 for a key frame (every frame here).
ComponentResult SCCompressSequenceBegin(ComponentInstance ci, PixMapHandle src, const Rect* srcRect,
                                        ImageDescriptionHandle* desc);
ComponentResult SCCompressSequenceFrame(ComponentInstance ci, PixMapHandle src, const Rect* srcRect,
                                        Handle* data, long* dataSize, int16_t* notSyncFlag);
ComponentResult SCCompressSequenceEnd(ComponentInstance ci);

namespace movie {

// Registers the component (idempotent). Its defaults: 'jpeg' at depth 24
// and normal quality, temporal quality normal, no key-frame rate and no
// data-rate limit.
void RegisterStandardCompressionComponent();

// Everything the codec layer puts in the component registry and the movie
// layer's decoder table: the DV codec components, the standard
// compression component, the sound exporter and importer, and the frame
// decoders of every codec type.
void RegisterCodecComponents();

}  // namespace movie
