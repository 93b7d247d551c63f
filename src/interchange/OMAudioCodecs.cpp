// The two built-in sound codecs, WAVE and AIFC. They share everything but
// the header and the byte order of the samples: the header readers and
// writers, the per-media state, and the transfer engine that interleaves
// and de-interleaves channels.
#include "interchange/OMAudioHeaders.h"
#include "interchange/OMCodec.h"
#include "interchange/OMCodecState.h"
#include "interchange/OMMedia.h"
#include "interchange/OMTranslate.h"
#include "interchange/OMLocal.h"
#include "storage/toolkit/OMAccess.h"
#include "storage/toolkit/OMDictionary.h"
#include "storage/toolkit/OMErrors.h"
#include "storage/toolkit/OMFile.h"
#include "storage/toolkit/OMSession.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <vector>

// The codec's operations are named as every codec names its own, so they
// stand in a namespace of their own.
namespace {
namespace audio {

// Handed the file, a status and __LINE__ wherever an operation reports its result. Many operations
// end by passing their final status through Raise, OM_ERR_NONE included.
constexpr omfx::Source kAudioCodecsSource{"omAudio.cpp"};
// Longest memory-format list PutInfo accepts, not counting its end marker. AudioState keeps one
// slot more, so the marker still fits after 32 entries.
enum { kMaxFormatOps = 32 };

// What differs between the two layouts.
struct Layout {
  // The name and the three class and codec strings go out unchanged in the answer to
  // kCodecMsgGetInfo.
  const char* name;
  const char* mdesClass;
  const char* dataClass;
  const char* codecID;
  // Property of the media descriptor that holds the summary, a header without sample data.
  // dataProp is the property of the data object that holds the full header and the samples.
  omfProperty_t summaryProp;
  omfProperty_t dataProp;
  // Used by Create on 1.x files alone, to copy the file mob's ID onto the data object.
  omfProperty_t mobIDProp1x;
  bool bigEndian;
  // Stands in for most failures of opening or parsing, so a caller sees which codec could not read
  // its media.
  omfErr_t readError;
};

// The address of a Layout is the codec's identity: the code tests layout == &kWave and the
// templates take the address as their argument. A copy of kWave would therefore be handled as
// AIFC.
const Layout kWave = {"WAVE Codec", "WAVD", "WAVE", "WAVE", 240, 243, 242, false, OM_ERR_WAVE_READ};
const Layout kAifc = {"AIFC Codec", "AIFD", "AIFC", "AIFC", 235, 238, 237, true, OM_ERR_AIFC_READ};

// Per-media state, hung on media->userData by Open or Create and released by Close. ImportRaw also
// builds one on the stack, just to feed HeaderBytes.
struct AudioState {
  const Layout* layout = nullptr;
  bool bigEndian = false;  // the samples' byte order: the layout's, or the file's own
  // Stays 0 until Open takes it from the header or PutInfo sets it. StartTransfer refuses to move
  // samples while it is 0.
  omfInt16 bits = 0;
  omfRational_t rate = {0, 1};
  // Byte position of the first sample in the data stream. SetFrameNum and the pad byte in Close
  // count from here, so it has to change whenever the header is written with another length.
  omfInt64 dataOffset = 0;
  // A list ended by kOmfAFmtEnd. An end marker in the first entry means no memory format is set,
  // which is what Translated tests.
  omfAudioMemOp_t memFormat[kMaxFormatOps + 1] = {};
  omfAudioMemOp_t fileFormat[4] = {};  // bits, rate, sample format
};

// The file format the stream is told: what the header says, in the file's
// byte order; the memory format is the caller's. The translation link
// between them is installed with them.
omfErr_t SetStreamFormats(omfMediaHdl_t media, AudioState* s) {
  // The stream must be open already. Open and Create call this after OpenDataStream, and PutInfo
  // calls it again whenever the stored or the memory format changes.
  omfHdl_t file = media->mainFile;
  s->fileFormat[0].opcode = kOmfSampleSize;
  // Samples occupy whole bytes in the file, so the size is rounded up: 12 bits give (12 + 7) / 8 *
  // 8 = 16, and 24 stays 24.
  s->fileFormat[0].operand.sampleSize = omfInt16((s->bits + 7) / 8 * 8);
  s->fileFormat[1].opcode = kOmfSampleRate;
  s->fileFormat[1].operand.sampleRate = s->rate;
  s->fileFormat[2].opcode = kOmfSampleFormat;
  // WAVE samples of up to 8 bits are offset binary; larger WAVE samples and AIFC samples of every
  // size are signed. GetInfo repeats this rule and has to agree with it.
  s->fileFormat[2].operand.format =
      s->layout != &kWave || s->bits > 8 ? kOmfSignedMagnitude : kOmfOffsetBinary;
  // Ends the list. The three entries before it are rewritten on each call, so this slot must stay
  // empty.
  s->fileFormat[3] = {};
  omfErr_t status =
      omfmStreamSetFileFormat(media->stream, {file->soundKind, s->fileFormat, 0}, s->bigEndian);
  if (status == OM_ERR_NONE)
    status = omfmStreamSetMemFormat(media->stream, {file->soundKind, s->memFormat, 0});
  // Both formats are in place before the translation procedures are installed; a failure in either
  // step leaves them uninstalled by this call.
  if (status == OM_ERR_NONE)
    status = omfmStreamSetSwabProcs(media->stream, omfmStdTranslate, omfmStdTranslateSize,
                                    omfmStdTranslateQuery);
  return status;
}

// Samples move through the translation link only when the caller asked for
// a memory format of its own; otherwise they come as stored, in the
// machine's byte order.
bool Translated(const AudioState* s) { return s->memFormat[0].opcode != kOmfAFmtEnd; }

using omfx::Is1x;
// The data type under which header and sample properties are opened depends on the file's
// revision, so every open of such a property goes through here. For sample data the data file is
// asked, for summaries the main file.
omfType_t BytesType(omfHdl_t file) {
  return Is1x(file) ? omtk::kTypeVarLenBytes : omtk::kTypeDataValue;
}

// The cast holds only once this codec has attached its state, so operations run CheckMedia first;
// Open and Create attach the state before any helper uses it.
AudioState* State(omfMediaHdl_t media) { return static_cast<AudioState*>(media->userData); }
// Rounds up to whole bytes: 8 bits take 1, 12 take 2, 24 take 3. Must match the rounding in
// SetStreamFormats, or the translated and the untranslated paths would disagree on the stored
// size.
omfInt32 BytesPerSample(const AudioState* s) { return (s->bits + 7) / 8; }

// Samples are stored in the media's byte order and handed to callers in the
// machine's own.
bool NeedsSwap(const AudioState* s) {
  // True when the file's order and the machine's differ. On a little-endian machine ordinary AIFC
  // data is swapped, while WAVE data and AIFC data marked little-endian are not.
  return s->bigEndian != (std::endian::native == std::endian::big);
}
void SwapSamples(void* data, omfUInt32 bytes, omfInt32 sampleBytes) {
  // Single bytes have no order, and a size of 0 would keep the loop below from advancing.
  if (sampleBytes < 2) return;
  auto* p = static_cast<uint8_t*>(data);
  // Reverses each whole sample in place, so 01 02 03 becomes 03 02 01. The bound leaves the bytes
  // of an incomplete last sample untouched.
  for (omfUInt32 i = 0; i + sampleBytes <= bytes; i += sampleBytes)
    std::reverse(p + i, p + i + sampleBytes);
}

// Reads exactly count bytes at offset. A failed seek, a failed read and a short read all answer
// OM_ERR_END_OF_DATA, because a header reader can use nothing less than the full count.
omfErr_t StreamReader(omfStream_t stream, omfInt64 offset, omfUInt32 count, void* data) {
  omfUInt32 got = 0;
  omfErr_t status = omfmStreamSeek(stream, offset);
  if (status == OM_ERR_NONE) status = omfmStreamRead(stream, count, data, &got);
  return status == OM_ERR_NONE && got == count ? OM_ERR_NONE : OM_ERR_END_OF_DATA;
}

omfErr_t ReadHeader(const Layout* layout, omfStream_t stream, bool wantData,
                    omfx::AudioHeader* header) {
  // The length stays -1 if the stream does not supply one, since the status of the call is not
  // looked at.
  omfInt64 length = -1;
  omfmStreamGetLength(stream, &length);
  // The header readers know nothing of streams: they ask for bytes by position through this
  // function. It captures the stream pointer, so it must not outlive the stream.
  omfx::ReadAt read = [stream](omfInt64 offset, omfUInt32 count, void* data) {
    return StreamReader(stream, offset, count, data) == OM_ERR_NONE;
  };
  // wantData is false for a summary and true for a stream that should also hold samples.
  return layout == &kWave ? omfx::ReadWaveHeader(read, length, wantData, header)
                          : omfx::ReadAifcHeader(read, length, wantData, header);
}

// The header of a descriptor's summary.
omfErr_t ReadSummary(const Layout* layout, omfHdl_t file, omfObject_t mdes,
                     omfx::AudioHeader* header) {
  omfStreamRec stream;
  omfErr_t status = omfmStreamOpen(file, file, &stream, mdes, layout->summaryProp, BytesType(file));
  // A summary that cannot be opened is reported as the codec's read error, while an error from the
  // header reader below is passed on as it is.
  if (status != OM_ERR_NONE) return layout->readError;
  status = ReadHeader(layout, &stream, false, header);
  // Closed whatever the reader answered; the reader's status is the one returned.
  omfmStreamClose(&stream);
  return status;
}

// Seeks first, so the stream is left right behind the bytes written. WriteDataHeader relies on
// that to leave the stream at the first sample.
omfErr_t WriteBytes(omfStream_t stream, omfInt64 at, const std::vector<uint8_t>& bytes) {
  omfErr_t status = omfmStreamSeek(stream, at);
  if (status == OM_ERR_NONE)
    status = omfmStreamWrite(stream, omfUInt32(bytes.size()), bytes.data());
  return status;
}

std::vector<uint8_t> HeaderBytes(const AudioState* s, omfInt16 channels, bool summary,
                                 omfInt64 frames) {
  // Computed in 64 bits because frames is. For 1000 frames of 16-bit stereo it is 1000 * 2 * 2 =
  // 4000 bytes.
  omfInt64 dataBytes = frames * BytesPerSample(s) * channels;
  // The two writers take opposite flags: WaveHeader is told whether data follows, AifcHeader
  // whether this is a summary.
  if (s->layout == &kWave) return omfx::WaveHeader(channels, s->bits, s->rate, !summary, dataBytes);
  return omfx::AifcHeader(channels, s->bits, s->rate, omfUInt32(frames), summary, dataBytes);
}

omfErr_t WriteSummary(omfMediaHdl_t media, omfInt64 frames) {
  // Raw files and media without a descriptor have nowhere to keep a summary, which counts as
  // success.
  if (media->dataFile->isRaw || media->mdes == nullptr) return OM_ERR_NONE;
  AudioState* s = State(media);
  omfHdl_t file = media->mainFile;
  omfStreamRec stream;
  omfErr_t status =
      omfmStreamOpen(file, file, &stream, media->mdes, s->layout->summaryProp, BytesType(file));
  if (status != OM_ERR_NONE) return status;
  std::vector<uint8_t> bytes = HeaderBytes(s, media->numChannels, true, frames);
  status = WriteBytes(&stream, 0, bytes);
  // The stream is closed even after a failed write, and the first error wins. A failed close is
  // reported too, since the summary may then be incomplete.
  omfErr_t closed = omfmStreamClose(&stream);
  return status != OM_ERR_NONE ? status : closed;
}

// Reads the layout through State, so the media's state and its layout must be set before this is
// called.
omfErr_t OpenDataStream(omfMediaHdl_t media) {
  return omfx::OpenDataStream(media, State(media)->layout->dataProp, BytesType(media->dataFile));
}

// Writes the media data's header for the frames so far and leaves the
// stream after it.
omfErr_t WriteDataHeader(omfMediaHdl_t media, omfInt64 frames) {
  AudioState* s = State(media);
  std::vector<uint8_t> bytes = HeaderBytes(s, media->numChannels, false, frames);
  omfErr_t status = WriteBytes(media->stream, 0, bytes);
  // The header's length is where the samples start. The state and every channel get the same
  // value, because the channels are interleaved in one stream.
  s->dataOffset = omfInt64(bytes.size());
  for (omfInt16 i = 0; i < media->numChannels; i++) media->channels[i].dataOffset = s->dataOffset;
  return status;
}

// Guards the operations that work on open media. The magic is tested before userData, so a foreign
// handle answers OM_ERR_BAD_MEDIA_HDL and a handle without state OM_ERR_NULL_PARAM.
omfErr_t CheckMedia(omfMediaHdl_t media) {
  if (media == nullptr || media->cookie != omfx::kMediaMagic) return OM_ERR_BAD_MEDIA_HDL;
  return media->userData == nullptr ? OM_ERR_NULL_PARAM : OM_ERR_NONE;
}

// ---- operations ----

template <const Layout* L>
omfErr_t Open(omfCodecParms_t*, omfMediaHdl_t media, omfHdl_t file) {
  if (media == nullptr || media->cookie != omfx::kMediaMagic) return OM_ERR_BAD_MEDIA_HDL;
  auto* s = new (std::nothrow) AudioState();
  if (s == nullptr) {
    kAudioCodecsSource.Raise(file, OM_ERR_NO_MEMORY, __LINE__);
    return L->readError;
  }
  s->layout = L;
  // Attached before the stream is opened, because OpenDataStream finds the data property through
  // the state's layout.
  media->userData = s;
  omfx::AudioHeader h;
  omfErr_t status = OpenDataStream(media);
  if (status == OM_ERR_NONE) status = ReadHeader(L, media->stream, true, &h);
  // A handle for several channels must match the header exactly. A handle for one channel may meet
  // data with more; the end of this function then widens it.
  if (status == OM_ERR_NONE && h.channels != media->numChannels && media->numChannels > 1)
    status = L->readError;
  // Appended samples and the rewritten header would be of the other order.
  if (status == OM_ERR_NONE && h.littleEndian && media->openType == kMediaOpenAppend)
    status = OM_ERR_MEDIA_OPEN_MODE;
  // On this path the stream is closed before the state is detached. Unknown compression and a
  // refused append keep their own codes; the rest become the codec's read error.
  if (status != OM_ERR_NONE) {
    omfx::CloseDataStream(media, status);
    omfx::DetachState(media, s);
    return kAudioCodecsSource.Raise(
        file,
        status == OM_ERR_UNKNOWN_COMPRESSION || status == OM_ERR_MEDIA_OPEN_MODE ? status
                                                                                 : L->readError,
        __LINE__);
  }
  // WAVE comes out little-endian in every case, and AIFC big-endian unless its header says
  // otherwise.
  s->bigEndian = L->bigEndian && !h.littleEndian;
  s->bits = h.bits;
  s->rate = h.rate;
  s->dataOffset = h.dataOffset;
  // Needs the byte order, size and rate stored just above, since it describes the file format from
  // them.
  if ((status = SetStreamFormats(media, s)) != OM_ERR_NONE)
    return kAudioCodecsSource.Raise(file, status, __LINE__);
  // Done before the channel array is widened below, so the copies of channel 0 carry the right
  // offset and frame count.
  for (omfInt16 i = 0; i < media->numChannels; i++) {
    media->channels[i].dataOffset = h.dataOffset;
    media->channels[i].numSamples = h.frameCount;
  }
  media->dataStart = h.dataOffset;
  // Single-channel handles on multi-channel data move every channel.
  if (h.channels != media->numChannels) {
    // The new array is allocated before the old one is deleted, so a failed allocation leaves the
    // media's channels as they were.
    auto* channels = new (std::nothrow) omfSubChannel_t[h.channels];
    if (channels == nullptr) return kAudioCodecsSource.Raise(file, OM_ERR_NO_MEMORY, __LINE__);
    for (omfInt16 i = 0; i < h.channels; i++) {
      // Each new channel is a copy of the first one and differs only in its output number, which
      // counts from 1.
      channels[i] = media->channels[0];
      channels[i].physicalOutChan = omfInt16(i + 1);
    }
    delete[] media->channels;
    media->channels = channels;
    media->numChannels = h.channels;
  }
  // Leaves the stream at the first sample, so a read can follow without a call to SetFrameNum.
  return kAudioCodecsSource.Raise(file, omfmStreamSeek(media->stream, h.dataOffset), __LINE__);
}

template <const Layout* L>
omfErr_t Create(omfCodecParms_t*, omfMediaHdl_t media, omfHdl_t file) {
  AudioState* s = nullptr;
  if (omfErr_t e = omfx::AttachState(media, &s))
    return e == OM_ERR_BAD_MEDIA_HDL ? e : kAudioCodecsSource.Raise(file, e, __LINE__);
  s->layout = L;
  s->bigEndian = L->bigEndian;
  omfErr_t status = OM_ERR_NONE;
  // Without a descriptor the rate comes from the first channel. Otherwise it is read from the
  // descriptor's property 63, whose encoding differs between 1.x and later files.
  if (media->dataFile->isRaw || media->mdes == nullptr) {
    s->rate = media->channels[0].sampleRate;
  } else if (Is1x(file)) {
    status = omfsReadExactEditRate(file, media->mdes, 63, &s->rate);
    omfUID_t id = {};
    if (status == OM_ERR_NONE &&
        (status = omfsReadUID(file, media->fileMob, 66, &id)) == OM_ERR_NONE)
      status = omfsWriteUID(file, media->dataObj, L->mobIDProp1x, id);
  } else {
    status = omfsReadRational(file, media->mdes, 63, &s->rate);
  }
  // The order matters: the data stream has to be open before formats can be set on it or a header
  // written to it. Both headers are written for 0 frames here, and Close rewrites them with the
  // final count.
  if (status == OM_ERR_NONE) status = WriteSummary(media, 0);
  if (status == OM_ERR_NONE) status = OpenDataStream(media);
  if (status == OM_ERR_NONE) status = SetStreamFormats(media, s);
  if (status == OM_ERR_NONE) status = WriteDataHeader(media, 0);
  return kAudioCodecsSource.Raise(file, status, __LINE__);
}

// Rewrites both headers after the format changed; samples follow the new
// data header.
omfErr_t Rewrite(omfMediaHdl_t media) {
  // Ends with the stream right behind the new header, so a format change belongs before the first
  // sample: writes after it start again at the beginning of the data.
  omfErr_t status = SetStreamFormats(media, State(media));
  if (status == OM_ERR_NONE) status = WriteSummary(media, 0);
  if (status == OM_ERR_NONE) status = WriteDataHeader(media, 0);
  return status;
}

omfErr_t GetInfo(omfCodecParms_t* parms, omfMediaHdl_t media, omfHdl_t file) {
  if (omfErr_t e = CheckMedia(media)) return e;
  AudioState* s = State(media);
  // The third argument selects the question; the first points to the caller's list or buffer,
  // which is filled in place.
  switch (parms->args[2].num) {
    case kMediaAudioFormat: {
      auto* ops = static_cast<omfAudioMemOp_t*>(parms->args[0].ptr);
      // The caller lists the opcodes it wants and ends the list with kOmfAFmtEnd. Opcodes not
      // named below are left as they are, and a null list asks for nothing.
      for (; ops != nullptr && ops->opcode != kOmfAFmtEnd; ops++) {
        if (ops->opcode == kOmfSampleSize)
          ops->operand.sampleSize = s->bits;
        else if (ops->opcode == kOmfSampleRate)
          ops->operand.sampleRate = s->rate;
        else if (ops->opcode == kOmfSampleFormat)
          // 8-bit RIFF samples are offset binary; every other size, and every
          // AIFC size, is signed.
          ops->operand.format =
              s->layout == &kWave && s->bits <= 8 ? kOmfOffsetBinary : kOmfSignedMagnitude;
        else if (ops->opcode == kOmfNumChannels)
          ops->operand.numChannels = media->numChannels;
      }
      return OM_ERR_NONE;
    }
    case kMaxSampleSize: {
      auto* words = omfx::InfoWords(parms, 16);
      if (words == nullptr) return OM_ERR_SMALL_BUFFER;
      // The first word is input, the media kind asked about; the answer goes into the second. Any
      // kind other than this media's is refused.
      if (reinterpret_cast<omfDDefObj_t>(words[0]) != media->mediaKind)
        return OM_ERR_CODEC_CHANNEL_RANGE;
      // The size of one stored sample of one channel, in bytes. A caller's memory format does not
      // enter into it.
      words[1] = BytesPerSample(s);
      return OM_ERR_NONE;
    }
    case kMediaIsContiguous: {
      auto* result = static_cast<omfBool*>(parms->args[0].ptr);
      if (result == nullptr) return OM_ERR_NULL_PARAM;
      if (media->dataFile->isRaw) {
        *result = 1;
        return OM_ERR_NONE;
      }
      return OMIsPropertyContiguous(media->dataFile, media->dataObj, s->layout->dataProp,
                                    BytesType(media->dataFile), result);
    }
    default:
      return OM_ERR_CODEC_OP_INVALID;
  }
  (void)file;
}

omfErr_t PutInfo(omfCodecParms_t* parms, omfMediaHdl_t media, omfHdl_t file) {
  if (omfErr_t e = CheckMedia(media)) return e;
  AudioState* s = State(media);
  auto* ops = static_cast<omfAudioMemOp_t*>(parms->args[0].ptr);
  switch (parms->args[2].num) {
    case kMediaAudioFormat: {
      for (; ops != nullptr && ops->opcode != kOmfAFmtEnd; ops++) {
        if (ops->opcode == kOmfSampleSize) {
          // Refused before it is stored, so bits never takes zero, a negative size or one above
          // kMaxAudioBits from here.
          if (ops->operand.sampleSize <= 0 || ops->operand.sampleSize > omfx::kMaxAudioBits)
            return kAudioCodecsSource.Raise(file, OM_ERR_AUDIO_SAMPLE_SIZE_CONVERSION, __LINE__);
          s->bits = ops->operand.sampleSize;
        } else if (ops->opcode == kOmfSampleRate) {
          s->rate = ops->operand.sampleRate;
        } else if (ops->opcode == kOmfSampleFormat) {
          // The sample format cannot be chosen: it follows from the layout and the sample size.
          return OM_ERR_CODEC_OP_INVALID;
        } else if (ops->opcode == kOmfNumChannels) {
          if (ops->operand.numChannels <= 0 || ops->operand.numChannels > omfx::kMaxAudioChannels)
            return kAudioCodecsSource.Raise(file, OM_ERR_CODEC_CHANNEL_RANGE, __LINE__);
        }
      }
      // New sizes and rates change the headers, so both are written again once the whole list has
      // been accepted.
      return kAudioCodecsSource.Raise(file, Rewrite(media), __LINE__);
    }
    case kAudioMemFormat: {
      // Counts the entries before copying any. Exactly 32 are accepted; a 33rd fails and leaves
      // the previous memory format in place.
      omfInt32 n = 0;
      while (ops != nullptr && ops[n].opcode != kOmfAFmtEnd)
        if (++n > kMaxFormatOps)
          return kAudioCodecsSource.Raise(file, OM_ERR_TOO_MANY_FORMATS, __LINE__);
      // Cleared first so that no entry of a longer earlier list survives behind the new one. An
      // empty or null list thus removes the caller's format.
      std::memset(s->memFormat, 0, sizeof s->memFormat);
      if (n > 0) std::memcpy(s->memFormat, ops, sizeof(omfAudioMemOp_t) * size_t(n));
      return kAudioCodecsSource.Raise(file, SetStreamFormats(media, s), __LINE__);
    }
    default:
      return OM_ERR_CODEC_OP_INVALID;
  }
}

// ---- the transfer engine ----

omfmMultiXfer_t* Xfers(omfCodecParms_t* parms) {
  return static_cast<omfmMultiXfer_t*>(parms->args[0].ptr);
}

// Checks per-channel transfers: channels in range and named once, a buffer
// somewhere.
omfErr_t CheckChannels(omfMediaHdl_t media, omfmMultiXfer_t* xfers, omfInt16 n) {
  // Channel numbers count from 1, so one extra slot lets them be used directly as indexes; slot 0
  // stays unused.
  std::vector<bool> seen(size_t(media->numChannels) + 1, false);
  bool anyBuffer = false;
  for (omfInt16 i = 0; i < n; i++) {
    omfInt16 ch = xfers[i].subTrackNum;
    if (ch < 1 || ch > media->numChannels) return OM_ERR_CODEC_CHANNEL_RANGE;
    // Two transfers for the same channel would, on a write, both claim the same bytes of each
    // frame.
    if (seen[size_t(ch)]) return OM_ERR_CHANNEL_TWICE;
    seen[size_t(ch)] = true;
    anyBuffer = anyBuffer || xfers[i].buffer != nullptr;
  }
  // One buffer is enough here. A read skips transfers without one, while WriteSamples goes on to
  // demand one for each transfer. An empty list also ends up as OM_ERR_NULL_DATA_ADDRESS.
  return anyBuffer ? OM_ERR_NONE : OM_ERR_NULL_DATA_ADDRESS;
}

// The frames moved at a time through the work buffer: as many as fit in it,
// and never fewer than one however wide a frame is (a fixed count of
// frames per chunk would be none for wide frames, and the copy would never
// move on). The buffer is large enough that the stream's own buffering, not
// the call count, sets the pace.
enum { kWorkBufferBytes = 64 * 1024 };
omfInt64 ChunkFrames(omfInt32 frameBytes) {
  // For 16-bit stereo, 65536 / 4 = 16384 frames. For six 24-bit channels, 65536 / 18 = 3640
  // frames, or 65520 bytes, so a chunk ends on a frame boundary.
  omfInt64 frames = kWorkBufferBytes / (frameBytes > 0 ? frameBytes : 1);
  return frames > 0 ? frames : 1;
}

// What a read or a write of samples works with: the media's state, the
// caller's transfers (their counts cleared), whether the data moves raw,
// the sizes of a sample and a frame, and whether bytes are swapped.
struct Transfer {
  AudioState* s = nullptr;
  omfmMultiXfer_t* xfers = nullptr;
  omfInt16 n = 0;
  bool raw = false;
  omfInt32 bps = 0, frameBytes = 0;
  bool swap = false;
};

omfErr_t StartTransfer(omfCodecParms_t* parms, omfMediaHdl_t media, omfHdl_t file, Transfer* t) {
  if (omfErr_t e = CheckMedia(media)) return e;
  t->s = State(media);
  // A size of 0 would make bps 0, and the transfers divide by it.
  if (t->s->bits == 0) return kAudioCodecsSource.Raise(file, OM_ERR_ZERO_SAMPLE_SIZE, __LINE__);
  t->xfers = Xfers(parms);
  t->n = omfInt16(parms->args[1].num);
  // Raw transfers carry whole interleaved frames in the stored byte order, so swap stays off for
  // them.
  t->raw = parms->args[2].num == 1;
  t->bps = BytesPerSample(t->s);
  t->frameBytes = t->bps * media->numChannels;
  t->swap = !t->raw && NeedsSwap(t->s);
  // Cleared before anything can move, so the counts seen after a failure cover this call and not
  // an earlier one.
  for (omfInt16 i = 0; i < t->n; i++) t->xfers[i].bytesXfered = t->xfers[i].samplesXfered = 0;
  return OM_ERR_NONE;
}

omfErr_t ReadSamples(omfCodecParms_t* parms, omfMediaHdl_t media, omfHdl_t file) {
  Transfer t;
  if (omfErr_t e = StartTransfer(parms, media, file, &t)) return e;
  auto [s, xfers, n, raw, bps, frameBytes, swap] = t;
  // Only single-channel media goes through the translation link. The interleaving paths further
  // down copy samples in their stored format, apart from byte order.
  if (!raw && Translated(s) && media->numChannels == 1) {
    // Through the translation link into the caller's sample format.
    omfUInt32 memUnit = 0;
    // Asks how many memory bytes one stored sample becomes. With 8-bit data and a 16-bit memory
    // format that is 2, so 200 bytes received count as 100 samples.
    omfmStreamTranslateSize(media->stream, omfUInt32(bps), 0, &memUnit);
    for (omfInt16 i = 0; i < n; i++) {
      omfmMultiXfer_t& x = xfers[i];
      // The request is in stored bytes, not memory bytes, and a negative count asks for nothing.
      // It is formed in 64 bits so the test below can catch what a 32-bit stream count could not
      // hold.
      omfUInt64 want = omfUInt64(x.numSamples < 0 ? 0 : x.numSamples) * omfUInt64(bps);
      if (want > 0xFFFFFFFFu) return kAudioCodecsSource.Raise(file, OM_ERR_SMALL_BUFFER, __LINE__);
      omfUInt32 got = 0;
      omfErr_t status =
          omfmStreamReadTranslated(media->stream, omfUInt32(want), x.buflen, x.buffer, &got);
      x.bytesXfered = got;
      x.samplesXfered = memUnit > 0 ? got / memUnit : 0;
      if (status != OM_ERR_NONE) return kAudioCodecsSource.Raise(file, status, __LINE__);
    }
    return OM_ERR_NONE;
  }
  if (raw || media->numChannels == 1) {
    // A raw transfer counts in frames of all channels, a single-channel one in samples. For 16-bit
    // stereo the raw unit is 4 bytes.
    omfInt32 unit = raw ? frameBytes : bps;
    for (omfInt16 i = 0; i < n; i++) {
      omfmMultiXfer_t& x = xfers[i];
      // Transfers are served in order from the current stream position, so each continues where
      // the one before it stopped.
      omfUInt64 want = omfUInt64(x.numSamples < 0 ? 0 : x.numSamples) * unit;
      if (want > x.buflen) return kAudioCodecsSource.Raise(file, OM_ERR_SMALL_BUFFER, __LINE__);
      omfUInt32 got = 0;
      omfErr_t status = omfmStreamRead(media->stream, omfUInt32(want), x.buffer, &got);
      // Swapped over the bytes actually received, and before the status is tested, so data from a
      // partly failed read is also in machine order and counted.
      if (swap) SwapSamples(x.buffer, got, bps);
      x.bytesXfered = got;
      x.samplesXfered = got / omfUInt32(unit);
      if (status != OM_ERR_NONE) return kAudioCodecsSource.Raise(file, status, __LINE__);
    }
    return OM_ERR_NONE;
  }
  omfErr_t status = CheckChannels(media, xfers, n);
  if (status != OM_ERR_NONE) return kAudioCodecsSource.Raise(file, status, __LINE__);
  omfInt64 frames = 0;
  for (omfInt16 i = 0; i < n; i++) {
    // Transfers may ask for different lengths. With 10 and 4 samples, 10 frames are read, and the
    // second transfer gets nothing after its fourth.
    frames = std::max<omfInt64>(frames, xfers[i].numSamples);
    if (xfers[i].buffer != nullptr && omfUInt64(xfers[i].numSamples) * bps > xfers[i].buflen)
      return kAudioCodecsSource.Raise(file, OM_ERR_SMALL_BUFFER, __LINE__);
  }
  omfInt64 chunk = ChunkFrames(frameBytes);
  std::vector<uint8_t> work(size_t(chunk * frameBytes));
  for (omfInt64 done = 0; done < frames;) {
    omfInt64 want = std::min(chunk, frames - done);
    omfUInt32 got = 0;
    status = omfmStreamRead(media->stream, omfUInt32(want * frameBytes), work.data(), &got);
    // Only complete frames are handed out; bytes of an incomplete last frame are not delivered or
    // counted.
    omfInt64 whole = got / omfUInt32(frameBytes);
    if (swap) SwapSamples(work.data(), omfUInt32(whole * frameBytes), bps);
    for (omfInt64 f = 0; f < whole; f++) {
      for (omfInt16 i = 0; i < n; i++) {
        omfmMultiXfer_t& x = xfers[i];
        if (x.buffer == nullptr || done + f >= x.numSamples) continue;
        // The source offset is the frame's start plus the channel's place in it. For frame 3 of
        // 16-bit stereo, channel 2 lies at 3 * 4 + 1 * 2 = 14. The target is packed, one sample
        // after the other.
        std::memcpy(static_cast<uint8_t*>(x.buffer) + (done + f) * bps,
                    work.data() + f * frameBytes + (x.subTrackNum - 1) * bps, size_t(bps));
        x.bytesXfered += omfUInt32(bps);
        x.samplesXfered++;
      }
    }
    done += whole;
    // Tested after the copy, so the frames that arrived before an error are delivered and counted.
    if (status != OM_ERR_NONE) return kAudioCodecsSource.Raise(file, status, __LINE__);
    // A read that yields no whole frame and no error would otherwise repeat this loop forever.
    if (whole == 0) return kAudioCodecsSource.Raise(file, OM_ERR_END_OF_DATA, __LINE__);
  }
  return OM_ERR_NONE;
}

omfErr_t WriteSamples(omfCodecParms_t* parms, omfMediaHdl_t media, omfHdl_t file) {
  Transfer t;
  if (omfErr_t e = StartTransfer(parms, media, file, &t)) return e;
  auto [s, xfers, n, raw, bps, frameBytes, swap] = t;
  std::vector<uint8_t> copy;
  if (!raw && Translated(s) && media->numChannels == 1) {
    omfUInt32 memUnit = 0;
    // Here the caller's sample counts are turned into memory bytes, so the buffer is checked in
    // the caller's format and not in the stored one.
    omfmStreamTranslateSize(media->stream, omfUInt32(bps), 0, &memUnit);
    for (omfInt16 i = 0; i < n; i++) {
      omfmMultiXfer_t& x = xfers[i];
      omfUInt64 bytes = omfUInt64(x.numSamples < 0 ? 0 : x.numSamples) * memUnit;
      if (bytes > x.buflen) return kAudioCodecsSource.Raise(file, OM_ERR_SMALL_BUFFER, __LINE__);
      omfErr_t status =
          omfmStreamWriteTranslated(media->stream, omfUInt32(bytes), x.buflen, x.buffer);
      if (status != OM_ERR_NONE) return kAudioCodecsSource.Raise(file, status, __LINE__);
      omfUInt32 fileBytes = 0;
      // The reverse conversion, with 1 as its flag: memory bytes to stored bytes. The channel's
      // count grows by samples as stored, which is what the headers written in Close describe.
      omfmStreamTranslateSize(media->stream, omfUInt32(bytes), 1, &fileBytes);
      omfInt64 samples = fileBytes / omfUInt32(bps);
      media->channels[0].numSamples += samples;
      x.bytesXfered = omfUInt32(bytes);
      x.samplesXfered = omfUInt32(samples);
    }
    return OM_ERR_NONE;
  }
  if (raw || media->numChannels == 1) {
    omfInt32 unit = raw ? frameBytes : bps;
    for (omfInt16 i = 0; i < n; i++) {
      omfmMultiXfer_t& x = xfers[i];
      omfUInt64 bytes = omfUInt64(x.numSamples < 0 ? 0 : x.numSamples) * unit;
      if (bytes > x.buflen) return kAudioCodecsSource.Raise(file, OM_ERR_SMALL_BUFFER, __LINE__);
      if (bytes > 0xFFFFFFFFu)
        return kAudioCodecsSource.Raise(file, OM_ERR_SAMPLE_TOO_LARGE, __LINE__);
      const void* from = x.buffer;
      if (swap) {
        // The caller's buffer is only read, so the bytes are swapped in a copy. The vector is
        // shared by the loop, which lets later transfers reuse its storage.
        copy.assign(static_cast<const uint8_t*>(x.buffer),
                    static_cast<const uint8_t*>(x.buffer) + bytes);
        SwapSamples(copy.data(), omfUInt32(bytes), bps);
        from = copy.data();
      }
      omfErr_t status = omfmStreamWrite(media->stream, omfUInt32(bytes), from);
      if (status != OM_ERR_NONE) return kAudioCodecsSource.Raise(file, status, __LINE__);
      for (omfInt16 c = 0; c < media->numChannels; c++)
        media->channels[c].numSamples += x.numSamples;
      x.bytesXfered = omfUInt32(bytes);
      x.samplesXfered = omfUInt32(x.numSamples);
    }
    return OM_ERR_NONE;
  }
  omfErr_t status = CheckChannels(media, xfers, n);
  if (status != OM_ERR_NONE) return kAudioCodecsSource.Raise(file, status, __LINE__);
  for (omfInt16 i = 0; i < n; i++) {
    // A frame holds a sample of every channel, so all named channels must bring the same number.
    // The loop index starts at 0 with CheckChannels having refused an empty list, which makes
    // xfers[0] valid.
    if (xfers[i].numSamples != xfers[0].numSamples)
      return kAudioCodecsSource.Raise(file, OM_ERR_UNEVEN_WRITE_LENGTHS, __LINE__);
    // Tested for every transfer before anything is written, so a bad buffer cannot leave part of
    // the frames in the stream.
    if (xfers[i].buffer == nullptr || omfUInt64(xfers[i].numSamples) * bps > xfers[i].buflen)
      return kAudioCodecsSource.Raise(
          file, xfers[i].buffer == nullptr ? OM_ERR_NULL_DATA_ADDRESS : OM_ERR_SMALL_BUFFER,
          __LINE__);
  }
  omfInt64 frames = xfers[0].numSamples;
  omfInt64 chunk = ChunkFrames(frameBytes);
  std::vector<uint8_t> work(size_t(chunk * frameBytes), 0);
  for (omfInt64 done = 0; done < frames;) {
    omfInt64 now = std::min(chunk, frames - done);
    // A channel no transfer names is written as silence.
    std::fill(work.begin(), work.end(), 0);
    // Interleaves by placing each sample at its channel's slot within the frame, the mirror image
    // of the copy in ReadSamples.
    for (omfInt64 f = 0; f < now; f++)
      for (omfInt16 i = 0; i < n; i++)
        std::memcpy(work.data() + f * frameBytes + (xfers[i].subTrackNum - 1) * bps,
                    static_cast<const uint8_t*>(xfers[i].buffer) + (done + f) * bps, size_t(bps));
    if (swap) SwapSamples(work.data(), omfUInt32(now * frameBytes), bps);
    if ((status = omfmStreamWrite(media->stream, omfUInt32(now * frameBytes), work.data())) !=
        OM_ERR_NONE)
      return kAudioCodecsSource.Raise(file, status, __LINE__);
    done += now;
  }
  // Every channel advances, named or not, because the silent ones take up space in the frames as
  // well. This happens after the last chunk, so a write that fails midway leaves the counts and
  // the transfers' results unchanged.
  for (omfInt16 c = 0; c < media->numChannels; c++) media->channels[c].numSamples += frames;
  for (omfInt16 i = 0; i < n; i++) {
    xfers[i].bytesXfered = omfUInt32(frames * bps);
    xfers[i].samplesXfered = omfUInt32(frames);
  }
  return OM_ERR_NONE;
}

omfErr_t SetFrameNum(omfCodecParms_t* parms, omfMediaHdl_t media, omfHdl_t file) {
  if (omfErr_t e = CheckMedia(media)) return e;
  AudioState* s = State(media);
  omfInt64 frame = parms->args[0].num;
  // Frames count from 1. One past the last is allowed: it is the end of the data, where an append
  // continues.
  if (frame < 1 || frame > media->channels[0].numSamples + 1)
    return kAudioCodecsSource.Raise(file, OM_ERR_SAMPLE_INDEX_RANGE, __LINE__);
  // With data at offset 44 and 16-bit stereo, frame 3 starts at 44 + 2 * 2 * 2 = 52.
  omfInt64 at = s->dataOffset + (frame - 1) * BytesPerSample(s) * media->numChannels;
  return kAudioCodecsSource.Raise(file, omfmStreamSeek(media->stream, at), __LINE__);
}

omfErr_t Close(omfCodecParms_t*, omfMediaHdl_t media, omfHdl_t file) {
  if (omfErr_t e = CheckMedia(media)) return e;
  AudioState* s = State(media);
  omfErr_t status = OM_ERR_NONE;
  // Media opened just for reading keeps its headers; only created or appended media has a new
  // frame count to record.
  if (media->openType == kMediaCreated || media->openType == kMediaOpenAppend) {
    omfInt64 frames = media->channels[0].numSamples;
    omfInt64 dataBytes = frames * BytesPerSample(s) * media->numChannels;
    // The limit lies a little under 4 GB. Data beyond it gets no pad byte and no new headers, but
    // the stream is still closed and the state released.
    if (dataBytes > 0xFFFFFFF0ll) status = OM_ERR_TRUNCATION;
    // Odd sample data is followed by a pad byte, which the container sizes
    // count, so chunks after it (ours or another program's) stay aligned.
    if (status == OM_ERR_NONE && (dataBytes & 1)) {
      const uint8_t pad = 0;
      // The stream may stand elsewhere after SetFrameNum, so the end is sought explicitly. Five
      // frames of 8-bit mono put the pad at dataOffset + 5.
      if ((status = omfmStreamSeek(media->stream, s->dataOffset + dataBytes)) == OM_ERR_NONE)
        status = omfmStreamWrite(media->stream, 1, &pad);
    }
    if (status == OM_ERR_NONE)
      status = WriteBytes(media->stream, 0, HeaderBytes(s, media->numChannels, false, frames));
    // The summary comes after the data header and is skipped if that failed, so it does not claim
    // frames the data's own header could not record.
    if (status == OM_ERR_NONE) status = WriteSummary(media, frames);
  }
  // Takes the status so far and gives back the one to report. Reached on failure too, since stream
  // and state must be released either way.
  status = omfx::CloseDataStream(media, status);
  omfx::DetachState(media, s);
  return kAudioCodecsSource.Raise(file, status, __LINE__);
}

template <const Layout* L>
omfErr_t NumChannels(omfCodecParms_t* parms, omfMediaHdl_t, omfHdl_t) {
  // No media is open for this query: file, descriptor and kind arrive as arguments, and the count
  // goes back in the fourth.
  auto* file = static_cast<omfHdl_t>(parms->args[0].ptr);
  auto mdes = static_cast<omfObject_t>(parms->args[1].ptr);
  auto kind = static_cast<omfDDefObj_t>(parms->args[2].ptr);
  // Set first, so errors leave it at 0. Another media kind is no error: it simply has 0 channels
  // here.
  parms->args[3].num = 0;
  if (!omfsIsFileHandle(file)) return OM_ERR_BAD_FHDL;
  if (kind != file->soundKind) return OM_ERR_NONE;
  omfx::AudioHeader h;
  omfErr_t status = ReadSummary(L, file, mdes, &h);
  if (status != OM_ERR_NONE) return kAudioCodecsSource.Raise(file, status, __LINE__);
  parms->args[3].num = h.channels;
  return OM_ERR_NONE;
}

template <const Layout* L>
omfErr_t SelectInfo(omfCodecParms_t* parms, omfMediaHdl_t, omfHdl_t) {
  auto* file = static_cast<omfHdl_t>(parms->args[0].ptr);
  auto mdes = static_cast<omfObject_t>(parms->args[1].ptr);
  auto* info = static_cast<omfCodecSelectInfo_t*>(parms->args[2].ptr);
  if (info == nullptr) return OM_ERR_NULL_PARAM;
  *info = {};
  omfx::AudioHeader h;
  omfErr_t status = ReadSummary(L, file, mdes, &h);
  if (status != OM_ERR_NONE) return status;
  // WAVE presents itself as the native codec, AIFC does not; both accept the descriptor.
  info->isNative = L == &kWave;
  info->willHandleMDES = 1;
  info->avgBitsPerSec = h.rate.denominator != 0
                            ? omfUInt32(omfInt64(h.bits) * h.rate.numerator / h.rate.denominator)
                            : 0;
  return OM_ERR_NONE;
}

template <const Layout* L>
omfErr_t ImportRaw(omfCodecParms_t* parms, omfMediaHdl_t, omfHdl_t) {
  auto* file = static_cast<omfHdl_t>(parms->args[0].ptr);
  auto fileMob = static_cast<omfObject_t>(parms->args[1].ptr);
  auto* raw = static_cast<omfHdl_t>(parms->args[2].ptr);
  if (!omfsIsFileHandle(file) || !omfsIsFileHandle(raw)) return OM_ERR_BAD_FHDL;
  omfStreamRec stream;
  // No object and no property: the stream covers the raw file itself, whose header is read like
  // that of media data.
  omfErr_t status = omfmStreamOpen(file, raw, &stream, nullptr, 0, 0);
  omfx::AudioHeader h;
  if (status == OM_ERR_NONE) {
    status = ReadHeader(L, &stream, true, &h);
    omfmStreamClose(&stream);
  }
  omfObject_t mdes = nullptr;
  if (status == OM_ERR_NONE) status = omfmMobGetMediaDescription(file, fileMob, &mdes);
  if (status == OM_ERR_NONE)
    status = Is1x(file)
                 ? omfsWriteExactEditRate(file, mdes, 63, h.rate.numerator, h.rate.denominator)
                 : omfsWriteRational(file, mdes, 63, h.rate);
  if (status != OM_ERR_NONE) return kAudioCodecsSource.Raise(file, status, __LINE__);
  // A temporary state holding just what HeaderBytes reads: layout, size and rate. It is never
  // attached to a media handle.
  AudioState s;
  s.layout = L;
  s.bits = h.bits;
  s.rate = h.rate;
  if ((status = omfmStreamOpen(file, file, &stream, mdes, L->summaryProp, BytesType(file))) ==
      OM_ERR_NONE) {
    // The descriptor gets a summary with the raw file's channels and frame count; the samples
    // themselves are not copied.
    status = WriteBytes(&stream, 0, HeaderBytes(&s, h.channels, true, h.frameCount));
    omfErr_t closed = omfmStreamClose(&stream);
    if (status == OM_ERR_NONE) status = closed;
  }
  return kAudioCodecsSource.Raise(file, status, __LINE__);
}

// Compares a descriptor's summary with the media data's own header.
omfErr_t SemanticCheck(omfCodecParms_t* parms, omfMediaHdl_t, omfHdl_t) {
  auto* file = static_cast<omfHdl_t>(parms->args[0].ptr);
  auto mdes = static_cast<omfObject_t>(parms->args[1].ptr);
  auto data = static_cast<omfObject_t>(parms->args[2].ptr);
  bool framesAreWarnings = parms->args[3].num == 0;
  auto** message = static_cast<const char**>(parms->args[4].ptr);
  // Cleared first, so a message is present only when a difference was found.
  if (message != nullptr) *message = nullptr;
  // Without a data object there is nothing to compare with, which passes.
  if (data == nullptr) return OM_ERR_NONE;
  omfx::AudioHeader summary, media;
  omfErr_t status = ReadSummary(&kAifc, file, mdes, &summary);
  omfStreamRec stream;
  if (status == OM_ERR_NONE && (status = omfmStreamOpen(file, file, &stream, data, kAifc.dataProp,
                                                        BytesType(file))) == OM_ERR_NONE) {
    status = ReadHeader(&kAifc, &stream, true, &media);
    omfmStreamClose(&stream);
  }
  if (status != OM_ERR_NONE) return status;
  // The first difference found ends the check and sets the message. Errors from reading either
  // header return earlier, without one.
  auto fail = [&](omfErr_t code, const char* text) {
    if (message != nullptr) *message = text;
    return code;
  };
  if (summary.channels != media.channels)
    return fail(OM_ERR_MEDIA_SUMMARY_MISMATCH, "Number of channels");
  // Frame counts are compared only when the fourth argument is 0, and a difference gives a warning
  // code instead of a mismatch.
  if (framesAreWarnings && summary.frameCount != media.frameCount)
    return fail(OM_ERR_MEDIA_CHECK_WARNING, "Sample Frames in summary don't agree with data");
  if (summary.bits != media.bits) return fail(OM_ERR_MEDIA_SUMMARY_MISMATCH, "Bits Per Sample");
  // Numerator and denominator are compared separately, so 48000/1 and 96000/2 count as different.
  if (summary.rate.numerator != media.rate.numerator ||
      summary.rate.denominator != media.rate.denominator)
    return fail(OM_ERR_MEDIA_SUMMARY_MISMATCH, "Frame Rate");
  return OM_ERR_NONE;
}

// WAVE has no summary check: the slot answers as an empty one does.
omfErr_t NoSemanticCheck(omfCodecParms_t*, omfMediaHdl_t, omfHdl_t) {
  return OM_ERR_CODEC_OP_INVALID;
}

template <const Layout* L>
omfErr_t Dispatch(omfInt32 message, omfCodecParms_t* parms) {
  // Entry point behind both exported functions. The layout is fixed at compile time because
  // operations such as Open and NumChannels run before any state exists; the others find it
  // through the media.
  switch (message) {
    case kCodecMsgInit:
      parms->args[1].ptr = nullptr;  // no persistent data
      return OM_ERR_NONE;
    case kCodecMsgGetInfo:
      return omfx::CodecAnswerInfo(parms, L->name,
                                   {L->mdesClass, L->dataClass, L->codecID, kCodecInterfaceVersion,
                                    "omfi:data:Sound", kOmfRev1x, 0, 0});
    case kCodecMsgFillOps:
      return omfx::CodecFillOps(
          parms, {{kCodecOpen, Open<L>},
                  {kCodecCreate, Create<L>},
                  {kCodecGetInfo, GetInfo},
                  {kCodecPutInfo, PutInfo},
                  {kCodecReadSamples, ReadSamples},
                  {kCodecWriteSamples, WriteSamples},
                  {kCodecClose, Close},
                  {kCodecSetFrameNum, SetFrameNum},
                  {kCodecGetNumChannels, NumChannels<L>},
                  {kCodecGetSelectInfo, SelectInfo<L>},
                  {kCodecImportRaw, ImportRaw<L>},
                  {kCodecSemanticCheck, L == &kAifc ? SemanticCheck : NoSemanticCheck}});
    default:
      return OM_ERR_CODEC_OP_INVALID;
  }
}

}  // namespace audio
}  // namespace

extern "C" {
// Exported with C linkage under a fixed name; the template argument is all that sets it apart from
// omfCodecAIFC.
omfErr_t omfCodecWAVE(omfInt32 message, omfCodecParms_t* parms) {
  return audio::Dispatch<&audio::kWave>(message, parms);
}
omfErr_t omfCodecAIFC(omfInt32 message, omfCodecParms_t* parms) {
  return audio::Dispatch<&audio::kAifc>(message, parms);
}
}  // extern "C"
