#pragma once
// Image compression and decompression of single frames and of sequences:
// pictures in pixel maps to compressed samples with their image
// descriptions, and back. The codecs are those of CodecTable.h.
//
// Every call answers noErr or a code: paramErr (-50), memFullErr (-108),
// noCodecErr (-8961), codecErr (-8960), codecUnimpErr (-8962: among others
// for palette and grey pictures, which are not decoded), codecSizeErr
// (-8963), codecBadDataErr (-8969), codecOpenErr (-8973), or the graphics
// layer's code of a copy.
#include <cstddef>
#include <cstdint>

#include "graphics/GWorld.h"
#include "movie/CodecTable.h"
#include "movie/SampleDescriptions.h"

using ImageSequence = intptr_t;  // 0: none
using CodecFlags = uint16_t;
using CompressorComponent = CodecComponent;
using DecompressorComponent = CodecComponent;

// Flags of a compressed sequence frame.
constexpr CodecFlags codecFlagUseImageBuffer = 1 << 0;
constexpr CodecFlags codecFlagUpdatePrevious = 1 << 2;
constexpr CodecFlags codecFlagWasCompressed = 1 << 8;  // out: the frame was compressed
constexpr CodecFlags codecFlagKeyFrame = 1 << 9;       // out: a key (sync) frame

// The bytes one compressed frame of srcRect can take at most.
OSErr GetMaxCompressionSize(PixMapHandle src, const Rect* srcRect, int16_t colorDepth,
                            CodecQ quality, CodecType cType, CompressorComponent codec, long* size);

// Compresses srcRect of src into data and fills desc (resized to the
// 86-byte record; its dataSize is the compressed size). data holds at least
// GetMaxCompressionSize bytes; when it is a pointer block its own size is
// the limit.
OSErr CompressImage(PixMapHandle src, const Rect* srcRect, CodecQ quality, CodecType cType,
                    ImageDescriptionHandle desc, Ptr data);

// Draws the compressed picture (srcRect of it; null = all of it) into
// dstRect of dst, scaled to fill it, with the transfer mode and mask
// region of CopyBits. The byte count comes from desc->dataSize; when that
// is 0 from the pointer block holding data, else from the codec's own
// frame size (DV, raw); a JPEG or run-length frame of unknown size is
// refused (codecBadDataErr): use DecompressImageSized then.
OSErr DecompressImage(Ptr data, ImageDescriptionHandle desc, PixMapHandle dst, const Rect* srcRect,
                      const Rect* dstRect, int16_t mode, RgnHandle mask);

// Sequences: every codec here compresses each frame on its own, so every
// frame of a sequence is a key frame.
OSErr CompressSequenceBegin(ImageSequence* seqID, PixMapHandle src, PixMapHandle prev,
                            const Rect* srcRect, const Rect* prevRect, int16_t colorDepth,
                            CodecType cType, CompressorComponent codec, CodecQ spatialQuality,
                            CodecQ temporalQuality, long keyFrameRate, CTabHandle ctable,
                            CodecFlags flags, ImageDescriptionHandle desc);
OSErr CompressSequenceFrame(ImageSequence seqID, PixMapHandle src, const Rect* srcRect,
                            CodecFlags flags, Ptr data, long* dataSize, uint8_t* similarity,
                            void* asyncCompletionProc);
OSErr CDSequenceEnd(ImageSequence seqID);

// Fills an image description for frames of a codec: codec type, size,
// quality, depth, 72 dpi, the codec's name, no colour table.
OSErr MakeImageDescriptionForCodec(ImageDescriptionHandle desc, CodecType cType, int16_t width,
                                   int16_t height, int16_t depth, CodecQ spatialQuality,
                                   int32_t dataSize);

namespace movie {

// DecompressImage with a known byte count (what the movie layer has for
// every sample). maxLowres as VideoDecoder::Decode takes it.
OSErr DecompressImageSized(const uint8_t* data, size_t size, ImageDescriptionHandle desc,
                           PixMapHandle dst, const Rect* srcRect, const Rect* dstRect, int16_t mode,
                           RgnHandle mask, int maxLowres = 0);
OSErr DecompressImageInto(const uint8_t* data, size_t size, const ImageDescription& desc,
                          PixMap& dst, const Rect* srcRect, const Rect& dstRect, int16_t mode,
                          RgnHandle mask, int maxLowres = 0);

// CompressImage with the depth of raw pixels (24 or 32; 0: the source's)
// and an explicit capacity of data.
OSErr CompressImageAtDepth(PixMapHandle src, const Rect* srcRect, CodecQ quality, CodecType cType,
                           int16_t depth, ImageDescriptionHandle desc, uint8_t* data,
                           size_t capacity, size_t* dataSize);

// Registers the frame decoders of every codec type of the table with the
// movie layer's decoder registry (ImageDecoderRegistry). Idempotent.
void RegisterCodecFrameDecoders();

// Drops this thread's decoders, encoders and scratch worlds (tests, and
// threads that are about to end).
void ReleaseCodecScratch();

}  // namespace movie
