#include "media/render/NLQTRenderer.h"
#include "system/Paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/Assert.h"
#include "foundation/Failure.h"
#include "media/pixelservices/EffectCalls.h"
#include "media/movie/MovieUtilities.h"
#include "media/NLPixMap.h"
#include "media/movie/NLSample.h"
#include "model/ModelServices.h"
#include "movie/SoundExport.h"
#include "movie/SoundHeaders.h"
#include "movie/SoundImport.h"
#include "movie/TimeCodeMedia.h"
#include "toolbox/Alias.h"
#include "toolbox/ByteOrder.h"
#include "toolbox/FileSpec.h"

namespace {

constexpr OSType kRenderCreator = FOUR_CHAR("MNTQ");

// Moves the finished file onto its name; a file that appeared there in the
// meantime is never replaced.
void RenameNoReplace(const std::string& from, const std::string& to) {
  if (link(from.c_str(), to.c_str()) != 0) FailWithError(errno == EEXIST ? dupFNErr : ioErr);
  unlink(from.c_str());
}

bool IsDVType(OSType type) {
  return type == FOUR_CHAR("dvc ") || type == FOUR_CHAR("dvcp") || type == FOUR_CHAR("dvl ") ||
         type == FOUR_CHAR("dvlp");
}

// Writes the bytes beside the path and renames them onto it.
void WriteFileBeside(const std::string& path, const void* bytes, size_t size) {
  const std::string beside = path + ".new";
  const int fd = open(beside.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) FailWithError(ioErr);
  const auto* p = static_cast<const uint8_t*>(bytes);
  size_t left = size;
  while (left > 0) {
    const ssize_t n = write(fd, p, left);
    if (n <= 0) {
      const bool full = n < 0 && (errno == ENOSPC || errno == EFBIG);
      close(fd);
      unlink(beside.c_str());
      FailWithError(full ? dskFulErr : ioErr);
    }
    p += n;
    left -= size_t(n);
  }
  const bool synced = fdatasync(fd) == 0;
  close(fd);
  if (!synced || rename(beside.c_str(), path.c_str()) != 0) {
    unlink(beside.c_str());
    FailWithError(ioErr);
  }
}

}  // namespace

std::string RenderPartPath(const std::string& path) { return sys::TempPathFor(path); }
std::string RenderSidePath(const std::string& path) { return path + ".#Res"; }

NLQTRenderer::NLQTRenderer() = default;

NLQTRenderer::~NLQTRenderer() {
  DisposeOutput();
  if (preview_) DisposeGWorld(preview_);
}

void NLQTRenderer::SetOutputFormat(OSType codecType, bool wide) {
  codecType_ = codecType;
  wide_ = wide;
}

void NLQTRenderer::DisposeOutput() {
  writer_.Abandon();
  if (importer_) CloseComponent(importer_);
  importer_ = nullptr;
  editing_ = false;
  cache_.reset();
  if (description_) DisposeHandle(description_);
  description_ = nullptr;
  if (movie_) DisposeMovie(movie_);
  movie_ = nullptr;
  if (fileRef_) CloseMovieFile(fileRef_);
  fileRef_ = 0;
  videoTrack_ = nullptr;
  videoMedia_ = nullptr;
  soundTrack_ = nullptr;
  if (codec_.IsOpen()) codec_.Close();
  if (decoder_.IsOpen()) decoder_.Close();
}

void NLQTRenderer::Open() {
  NLRenderer::Open();
  finished_ = false;
  created_ = false;
  passedThrough_ = encoded_ = 0;
  concealed_.clear();
  kept_.clear();
  direct_ = false;
  inserted_ = 0;
  flushCount_ = 0;
  lastFlush_ = Now();
  pal_ = codecType_ == FOUR_CHAR("dvcp") || codecType_ == FOUR_CHAR("dvlp");
  // The movie counts in the render's own rate, a frame a whole number of
  // units: 2997/100, 25/1, 30000/1001 alike.
  const EditRate rate = GetRate();
  scale_ = rate.numerator > 0 && rate.denominator > 0 ? rate.numerator : 600;
  frameDuration_ = rate.numerator > 0 && rate.denominator > 0 ? rate.denominator : 20;
  if (Progress()) Progress()->ShowFileName(GetOutputPath());
  partPath_ = RenderPartPath(GetOutputPath());
  unlink(RenderSidePath(partPath_).c_str());
  // What earlier killed renders left in the folder goes with the sweep.
  if (!partHold_.Hold(partPath_)) FailWithError(errno == ENOSPC ? dskFulErr : ioErr);
  FSSpec spec;
  const OSErr specErr = PathToFSSpec(partPath_, &spec);
  if (specErr != noErr && specErr != fnfErr) FailWithError(specErr);
  FailIfError(
      CreateMovieFile(&spec, kRenderCreator, 0, createMovieFileDeleteCurFile, &fileRef_, &movie_));
  created_ = true;
  SetMovieTimeScale(movie_, scale_);
  FailIfError(GetMoviesError());
}

void NLQTRenderer::BeginVideo(NLRenderSample& sample) {
  NLRenderer::BeginVideo(sample);
  cache_ = std::make_unique<NLSampleCache>();
  cache_->Prepare();
  if (cacheHook_) cacheHook_(*cache_);
  if (!codec_.IsOpen()) OpenCodec(codec_);
  if (!decoder_.IsOpen()) OpenCodec(decoder_);
  if (!videoTrack_) {
    videoTrack_ = NewMovieTrack(movie_, Fixed(720) << 16, Fixed(FrameHeight()) << 16, kNoVolume);
    FailIfError(GetMoviesError());
    videoMedia_ = NewTrackMedia(videoTrack_, VideoMediaType, scale_, nullptr, 0);
    FailIfError(GetMoviesError());
  }
  description_ = NewHandleClear(long(kImageDescriptionSize));
  if (!description_) FailWithError(memFullErr);
  auto* d = reinterpret_cast<ImageDescription*>(*description_);
  d->idSize = int32_t(kImageDescriptionSize);
  d->cType = codecType_;
  d->dataRefIndex = 1;
  d->temporalQuality = d->spatialQuality = 0x200;
  d->width = 720;
  d->height = FrameHeight();
  d->hRes = d->vRes = Fixed(72) << 16;
  d->dataSize = int32_t(FrameBytes());
  d->frameCount = 1;
  d->depth = 24;
  d->clutID = -1;
  direct_ = IsDVType(codecType_);
  if (direct_) {
    // The frames go straight into the file's data; the media finds them
    // there through an alias of the file itself.
    const uint64_t most = uint64_t(GetLength() + GetFrameStep() + 1) * FrameBytes();
    writer_.Open(partPath_, FrameBytes(), most);
    FSSpec spec;
    const OSErr specErr = PathToFSSpec(partPath_, &spec);
    if (specErr != noErr) FailWithError(specErr);
    AliasHandle alias = nullptr;
    FailIfError(NewAlias(nullptr, &spec, &alias));
    int16_t index = 0;
    const OSErr err = AddMediaDataRef(videoMedia_, &index, reinterpret_cast<Handle>(alias),
                                      rAliasType);
    DisposeHandle(reinterpret_cast<Handle>(alias));
    FailIfError(err);
    d = reinterpret_cast<ImageDescription*>(*description_);
    d->dataRefIndex = index;
  }
  FailIfError(BeginMediaEdits(videoMedia_));
  editing_ = true;
}

uint32_t NLQTRenderer::Now() const {
  if (ticks_) return ticks_();
  using namespace std::chrono;
  return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count() * 60 /
                  1000);
}

void NLQTRenderer::OpenCodec(NLNoxDVDecoder& codec) {
  codec.Open(codecType_);
  // Frames go through one after another, each wanted whole before the
  // next: slices of a frame on every processor only add wake-ups and waits
  // for processors the machine is busy with (a render on every processor
  // took longer than on one).
  (void)codec.WorkOnCallingThread();
}

NLNoxDVDecoder& NLQTRenderer::Decoder() {
  if (!decoder_.IsOpen()) OpenCodec(decoder_);
  return decoder_;
}

bool NLQTRenderer::ViewSample(Media media, long sample, const uint8_t** bytes, size_t* size,
                              std::vector<uint8_t>* spare) {
  if (cache_ && cache_->ViewSampleBytes(media, sample, bytes, size) == 0) return true;
  spare->clear();
  if (!ReadSample(media, sample, spare, false)) return false;
  *bytes = spare->data();
  *size = spare->size();
  return true;
}

bool NLQTRenderer::ReadSample(Media media, long sample, std::vector<uint8_t>* bytes) {
  return ReadSample(media, sample, bytes, true);
}

bool NLQTRenderer::ReadSample(Media media, long sample, std::vector<uint8_t>* bytes, bool cached) {
  bytes->clear();
  if (cached && cache_ && cache_->GetSampleBytes(media, sample, bytes) == 0) return true;
  MovieTime at = 0;
  SampleNumToMediaTime(media, sample, &at, nullptr);
  Handle h = NewHandle(0);
  if (!h) FailWithError(memFullErr);
  long size = 0;
  const OSErr err = GetMediaSample(media, h, 0, &size, at, nullptr, nullptr, nullptr, nullptr, 1,
                                   nullptr, nullptr);
  if (err == noErr) bytes->assign(*h, *h + GetHandleSize(h));
  DisposeHandle(h);
  return err == noErr;
}

void NLQTRenderer::AddFrame(const uint8_t* bytes, size_t size, MovieTime duration) {
  MovieTime at = 0;
  if (direct_) {
    const uint64_t offset = writer_.Offset();
    writer_.Write(bytes, size);
    FailIfError(AddMediaSampleReference(videoMedia_, long(offset), size, duration,
                                  reinterpret_cast<SampleDescriptionHandle>(description_), 1, 0,
                                  &at));
    return;
  }
  Handle h = nullptr;
  FailIfError(PtrToHand(bytes, &h, long(size)));
  const OSErr err =
      AddMediaSample(videoMedia_, h, 0, size, duration,
                     reinterpret_cast<SampleDescriptionHandle>(description_), 1, 0, &at);
  DisposeHandle(h);
  FailIfError(err);
}

void NLQTRenderer::EncodePixels(uint8_t* pixels, int32_t rowBytes, int16_t width,
                                int16_t height, std::vector<uint8_t>* into) {
  into->resize(FrameBytes());
  DVCompressParams p;
  p.bounds = Rect{0, 0, height, width};
  p.sourceWidth = width;
  p.sourceHeight = height;
  p.outputWidth = 720;
  p.outputHeight = FrameHeight();
  p.flags = (pal_ ? kDVFlagPAL : 0) | (wide_ ? kDVFlagWide : 0) |
            (width != 720 || height != FrameHeight() ? kDVFlagScaled : 0);
  p.options = IsSteppedRender() ? 1 : 0;
  p.picture.pixelFormat = FOUR_CHAR("BGRA");
  p.picture.pixels = pixels;
  p.picture.rowBytes = rowBytes;
  p.dvFrame = into->data();
  codec_.CompressFrame(p);
}

OSType NLQTRenderer::PlanarFormatFor(int16_t width, int16_t height) const {
  if (!IsDVType(codecType_) || width != 720 || height != FrameHeight()) return 0;
  return PlanarFormatForDVType(codecType_);
}

void NLQTRenderer::EncodePlanar(const NLPlanarFrame& picture, int32_t repeats) {
  if (picture.format != PlanarFormatFor(picture.width, picture.height)) FailWithError(paramErr);
  frame_.resize(FrameBytes());
  DVCompressParams p;
  p.bounds = Rect{0, 0, picture.height, picture.width};
  p.sourceWidth = p.outputWidth = picture.width;
  p.sourceHeight = p.outputHeight = picture.height;
  p.flags = (pal_ ? kDVFlagPAL : 0) | (wide_ ? kDVFlagWide : 0);
  p.options = IsSteppedRender() ? 1 : 0;
  p.picture.pixelFormat = picture.format;
  p.picture.yPlane = picture.planes[0];
  p.picture.uPlane = picture.planes[1];
  p.picture.vPlane = picture.planes[2];
  p.picture.yStride = picture.yStride;
  p.picture.chromaStride = picture.chromaStride;
  p.dvFrame = frame_.data();
  codec_.CompressFrame(p);
  for (int32_t i = 0; i < repeats; ++i) AddFrame(frame_.data(), frame_.size(), frameDuration_);
  ++encoded_;
}

PixMapHandle NLQTRenderer::PreviewOf(NLRenderSample& sample) {
  if (!sample.planar) return sample.picture;
  const NLPlanarFrame& f = *sample.planar;
  if (!codec_.IsOpen()) OpenCodec(codec_);
  const Rect bounds{0, 0, f.height, f.width};
  if (preview_) {
    Rect have;
    GetPixBounds(GetGWorldPixMap(preview_), &have);
    if (have.right != f.width || have.bottom != f.height) {
      DisposeGWorld(preview_);
      preview_ = nullptr;
    }
  }
  if (!preview_ &&
      QTNewGWorld(&preview_, k32BGRAPixelFormat, &bounds, nullptr, nullptr, 0) != noErr)
    return nullptr;
  PixMapHandle map = GetGWorldPixMap(preview_);
  DVPlanarConvertParams p;
  p.width = f.width;
  p.height = f.height;
  p.pixels = reinterpret_cast<uint8_t*>(GetPixBaseAddr(map));
  p.rowBytes = GetPixRowBytes(map);
  p.yPlane = f.block;
  p.yStride = f.yStride;
  p.chromaStride = f.chromaStride;
  p.planarSize = f.size;
  codec_.PlanarToRGB(p);
  return map;
}

void NLQTRenderer::EncodePicture(PixMapHandle picture, int32_t repeats) {
  if (!picture) {
    // Nothing shows: black, encoded once a render.
    if (black_.empty()) {
      picture_.assign(size_t(720) * FrameHeight() * 4, 0);
      for (size_t i = 3; i < picture_.size(); i += 4) picture_[i] = 0xFF;
      EncodePixels(picture_.data(), 720 * 4, 720, FrameHeight(), &black_);
    }
    for (int32_t i = 0; i < repeats; ++i) AddFrame(black_.data(), black_.size(), frameDuration_);
  } else {
    Rect bounds;
    GetPixBounds(picture, &bounds);
    EncodePixels(reinterpret_cast<uint8_t*>(GetPixBaseAddr(picture)), GetPixRowBytes(picture),
                 int16_t(bounds.right - bounds.left), int16_t(bounds.bottom - bounds.top), &frame_);
    for (int32_t i = 0; i < repeats; ++i) AddFrame(frame_.data(), frame_.size(), frameDuration_);
  }
  ++encoded_;
}

bool NLQTRenderer::OutputStoredFrame(const uint8_t* bytes, size_t size) {
  if (size == FrameBytes()) {
    // Stored in the project's own format: the frame goes out as it is.
    AddFrame(bytes, size, frameDuration_);
    ++passedThrough_;
    return true;
  }
  if (size != 120000 && size != 144000) return false;
  // A frame of the other standard: decoded at its own size, encoded again
  // in ours.
  picture_.resize(size_t(720) * FrameHeight() * 4);
  try {
    decoder_.DecodeFrameToBGRA(bytes, size, picture_.data(), 720 * 4, 720, FrameHeight());
  } catch (const CTCLException&) {
    // A damaged frame: the one before it stands in (black when none).
    concealed_.push_back("frame " + std::to_string(passedThrough_ + encoded_) + " of the render");
  }
  EncodePixels(picture_.data(), 720 * 4, 720, FrameHeight(), &frame_);
  AddFrame(frame_.data(), frame_.size(), frameDuration_);
  ++encoded_;
  return true;
}

bool NLQTRenderer::PassStoredFrame(Media media, long sample) {
  if (!direct_ || !cache_) return false;
  std::shared_ptr<sys::DirectIOFile> file;
  uint64_t at = 0, fileSize = 0;
  size_t size = 0;
  // A frame in the project's own format, whole in its file, goes from the
  // file to the render file without passing through our memory.
  if (cache_->LocateSample(media, sample, &file, &at, &size) != 0 || size != FrameBytes() ||
      !writer_.CanWriteFrom(*file) || file->GetSize(&fileSize) != 0 || at + size > fileSize)
    return false;
  const uint64_t offset = writer_.WriteFrom(std::move(file), at, size);
  MovieTime placed = 0;
  FailIfError(AddMediaSampleReference(videoMedia_, long(offset), size, frameDuration_,
                                reinterpret_cast<SampleDescriptionHandle>(description_), 1, 0,
                                &placed));
  ++passedThrough_;
  return true;
}

void NLQTRenderer::StoreFrame(NLSample* stored) {
  Handle data = stored ? stored->GetData() : nullptr;
  if (data && OutputStoredFrame(reinterpret_cast<const uint8_t*>(*data), size_t(GetHandleSize(data))))
    return;
  // A frame of another codec: decompressed at the frame's size.
  auto* picture = dynamic_cast<NLCompressedSample*>(stored);
  if (!data || !picture) {
    EncodePicture(nullptr, 1);
    return;
  }
  NLPixMap map(720, FrameHeight(), int16_t(32));
  picture->DecompressInto(&map);
  PixMapHandle frame = media::NewFrameFromPixMap(map);
  try {
    EncodePicture(frame, 1);
  } catch (...) {
    DisposeEffectFrame(frame);
    throw;
  }
  DisposeEffectFrame(frame);
}

void NLQTRenderer::PassRun(Movie run, int32_t n) {
  Track track = GetMovieIndTrackType(run, 1, VideoMediaType, movieTrackMediaType);
  Media media = track ? GetTrackMedia(track) : nullptr;
  const TimeScale runScale = GetMovieTimeScale(run);
  const EditRate rate = GetRate();
  std::vector<uint8_t> bytes;
  for (int32_t i = 0; i < n; ++i) {
    const MovieTime movieTime = ProgrammeFrameMiddle(i, rate, runScale);
    const MovieTime mediaTime = media ? TrackTimeToMediaTime(movieTime, track) : -1;
    long sample = 0;
    if (mediaTime >= 0) MediaTimeToSampleNum(media, mediaTime, &sample, nullptr, nullptr);
    const uint8_t* stored = nullptr;
    size_t size = 0;
    if (sample > 0 && PassStoredFrame(media, sample)) continue;
    if (sample > 0 && ViewSample(media, sample, &stored, &size, &bytes) &&
        OutputStoredFrame(stored, size))
      continue;
    // Media of another codec, or a still: drawn by the movie layer at the
    // frame's size and encoded.
    PixMapHandle picture = DrawRenderFrame(run, movieTime, 720, FrameHeight());
    try {
      EncodePicture(picture, 1);
    } catch (...) {
      DisposeEffectFrame(picture);
      throw;
    }
    DisposeEffectFrame(picture);
  }
}

void NLQTRenderer::RenderVideoFrame(NLRenderSample& sample, int32_t time, int32_t n) {
  NLRenderer::RenderVideoFrame(sample, time, n);
  switch (sample.kind) {
    case kRenderKindRun:
      PassRun(sample.run, n);
      break;
    case kRenderKindStored:
      StoreFrame(sample.stored);
      break;
    default: {
      // A stepped render shows each frame it draws for the frames it steps.
      const int32_t repeats = sample.kind == kRenderKindPicture ? GetFrameStep() + 1 : 1;
      if (sample.planar)
        EncodePlanar(*sample.planar, repeats);
      else
        EncodePicture(sample.picture, repeats);
      break;
    }
  }
}

void NLQTRenderer::InsertNewMedia() {
  const MovieTime length = GetMediaDuration(videoMedia_);
  if (length <= inserted_) return;
  FailIfError(InsertMediaIntoTrack(videoTrack_, GetTrackDuration(videoTrack_), inserted_,
                             length - inserted_, fixed1));
  inserted_ = length;
}

void NLQTRenderer::EndVideo() {
  if (videoMedia_) {
    // Every frame on the disk, the atom's header written, before the movie
    // says the frames are there.
    if (direct_) writer_.Finish();
    if (editing_) FailIfError(EndMediaEdits(videoMedia_));
    editing_ = false;
    InsertNewMedia();
    SetAudioLengthLimit(int32_t(GetMediaDuration(videoMedia_) / frameDuration_));
  }
  cache_.reset();
  NLRenderer::EndVideo();
}

void NLQTRenderer::WriteSideMovie() {
  Handle atom = NewHandle(0);
  if (!atom) FailWithError(memFullErr);
  const OSErr err = PutMovieIntoHandle(movie_, atom);
  if (err != noErr) {
    DisposeHandle(atom);
    FailWithError(err);
  }
  try {
    WriteFileBeside(RenderSidePath(partPath_), *atom, size_t(GetHandleSize(atom)));
  } catch (...) {
    DisposeHandle(atom);
    throw;
  }
  DisposeHandle(atom);
}

void NLQTRenderer::PeriodicFlush(int32_t) {
  const uint32_t now = Now();
  if (now - lastFlush_ <= kFlushTicks) return;
  lastFlush_ = now;
  if (!movie_ || !videoMedia_ || !editing_) return;
  // The file's data grows at its end while the render runs, so the movie
  // of the frames so far goes into the side file, never into the data: the
  // frames written are on the disk first, then the movie that names them.
  if (direct_) writer_.Drain();
  FailIfError(EndMediaEdits(videoMedia_));
  editing_ = false;
  InsertNewMedia();
  WriteSideMovie();
  FailIfError(BeginMediaEdits(videoMedia_));
  editing_ = true;
  ++flushCount_;
}

void NLQTRenderer::BeginAudio() {
  soundTrack_ = nullptr;
  soundFrames_ = 0;
  soundFormat_ = movie::SoundHeaderInfo{};
  NLRenderer::BeginAudio();
}

int64_t NLQTRenderer::SoundFramesTo(int32_t frame) const {
  // Counted from the programme's start, as the chunks are cut: the render's
  // first sample is the programme's sample at its start.
  const EditRate rate = GetRate();
  const double samplesPerSecond = soundFormat_.sampleRate / 65536.0;
  auto position = [&](int32_t f) { return int64_t(CountInSoundScale(f, rate, int32_t(std::lround(samplesPerSecond)))); };
  return position(frame) - position(GetStart());
}

void NLQTRenderer::RenderSoundChunk(Movie sound, MovieTime leadTime, int32_t time, int32_t n) {
  MQ_ASSERT(n >= 1 && leadTime >= 0);
  NLRenderer::RenderSoundChunk(sound, leadTime, time, n);
  if (!GetMovieIndTrackType(sound, 1, SoundMediaType, movieTrackMediaType)) return;
  // The chunk's sound is mixed into plain samples of the project's rate and
  // imported into the render file's own data, so the render plays alone
  // (whatever the sources were: DV sound, a WAVE file, a mix).
  // The chunk's sound comes with what lies before and after it, counted
  // in its samples: it is mixed whole (a resampler then has the sound on
  // either side of the chunk, as in a mix of the whole programme) and cut
  // to the chunk's own samples, counted from the programme's start as the
  // chunk was.
  const TimeScale sourceScale = GetMovieTimeScale(sound);
  Handle samples = NewHandle(0);
  if (!samples) FailWithError(memFullErr);
  try {
    SoundDescription format{};
    format.descSize = int32_t(sizeof format);
    format.numChannels = 2;
    format.sampleSize = 16;
    // The project's rate (16.16), given outright.
    const NLModelDocument* document = GetCurrentDocument();
    const uint32_t projectRate = document ? document->GetSoundSampleRate() : 0;
    format.sampleRate = projectRate >= (1u << 16) ? projectRate : 48000u << 16;
    ConvertMovieSound(sound, samples, &format);
    if (GetHandleSize(samples) > 0) {
      movie::SoundHeaderInfo info;
      FailIfError(movie::ParseSoundResource(reinterpret_cast<const uint8_t*>(*samples),
                                            size_t(GetHandleSize(samples)), &info));
      // Only plain samples can be laid end to end, sample for sample.
      if (info.bytesPerFrame == 0 || info.sampleRate < (1u << 16)) FailWithError(badFormat);
      if (soundFrames_ == 0 && !soundTrack_) soundFormat_ = info;
      if (info.format != soundFormat_.format || info.numChannels != soundFormat_.numChannels ||
          info.sampleSize != soundFormat_.sampleSize || info.sampleRate != soundFormat_.sampleRate)
        FailWithError(badFormat);
      // Sound that ran out before its chunk's end (a source whose sound is
      // shorter than its pictures), or a chunk with none, leaves silence up
      // to this chunk, which then starts at its own sample; it has as many
      // samples as the chunk spans, no more (nothing reaches past its end)
      // and no fewer.
      const int64_t from = SoundFramesTo(time), to = SoundFramesTo(time + n);
      // Sample positions only grow: the sound written so far never reaches
      // past this chunk's first sample.
      MQ_ASSERT(from <= to && soundFrames_ <= from);
      MQ_ASSERT(info.dataOffset + info.dataBytes <= size_t(GetHandleSize(samples)));
      // The mix's sample where the chunk's time starts, as the mix counts
      // its samples from movie time.
      const size_t lead = size_t(std::max<int64_t>(
          0, SoundSampleAt(leadTime, sourceScale, int32_t((info.sampleRate + 0x8000) >> 16))));
      const size_t whole = info.dataBytes / info.bytesPerFrame;
      const size_t skip = std::min(whole, lead) * info.bytesPerFrame;
      std::vector<uint8_t> frames(*samples + info.dataOffset + skip,
                                  *samples + info.dataOffset + whole * info.bytesPerFrame);
      AppendSound(frames, std::max<int64_t>(0, from - soundFrames_), std::max<int64_t>(0, to - from));
    }
  } catch (...) {
    DisposeHandle(samples);
    throw;
  }
  DisposeHandle(samples);
}

void NLQTRenderer::AppendSound(const std::vector<uint8_t>& frames, int64_t leading, int64_t count) {
  const size_t frameBytes = soundFormat_.bytesPerFrame;
  MQ_ASSERT(leading >= 0 && count >= 0);
  if (frameBytes == 0 || leading + count <= 0) return;
  // Long silence goes in pieces of ten seconds, never all in memory at once.
  const int64_t piece = std::max<int64_t>(1, int64_t(soundFormat_.sampleRate >> 16) * 10);
  for (; leading > piece; leading -= piece) AppendSound({}, piece, 0);
  // Silence in the sound's own format: real samples, not an empty edit,
  // so that what follows plays at its time in any reader.
  const uint8_t quiet = soundFormat_.format == k8BitOffsetBinaryFormat ? 0x80 : 0;
  const size_t bytes = size_t(leading + count) * frameBytes;
  Handle sound = NewHandle(0);
  if (!sound) FailWithError(memFullErr);
  try {
    int16_t header = 0;
    FailIfError(SetupSndHeader(sound, soundFormat_.numChannels, soundFormat_.sampleRate,
                               soundFormat_.sampleSize, soundFormat_.format, kMiddleC,
                               (unsigned long)bytes, &header));
    SetHandleSize(sound, Size(size_t(header) + bytes));
    FailIfError(MemError());
    uint8_t* out = reinterpret_cast<uint8_t*>(*sound) + header;
    std::memset(out, quiet, bytes);
    const size_t taken = std::min(frames.size(), size_t(count) * frameBytes);
    MQ_ASSERT(size_t(leading) * frameBytes + taken <= bytes);
    if (taken > 0) std::memcpy(out + size_t(leading) * frameBytes, frames.data(), taken);
    if (!importer_) {
      movie::RegisterSoundComponents();
      ComponentDescription looking{};
      looking.componentType = MovieImportType;
      looking.componentSubType = SoundExportSubType;
      looking.componentManufacturer = SoundComponentManufacturer;
      Component c = FindNextComponent(nullptr, &looking);
      importer_ = c ? OpenComponent(c) : nullptr;
      if (!importer_) FailWithError(cantFindHandler);
    }
    Track used = nullptr;
    MovieTime added = 0;
    long outFlags = 0;
    const long flags = soundTrack_ ? movieImportMustUseTrack : movieImportCreateTrack;
    const MovieTime at = soundTrack_ ? GetTrackDuration(soundTrack_) : 0;
    const ComponentResult result =
        MovieImportHandle(importer_, sound, movie_, soundTrack_, &used, at, &added, flags, &outFlags);
    if (result != noErr) FailWithError(long(result));
    if (!soundTrack_) soundTrack_ = used;
  } catch (...) {
    DisposeHandle(sound);
    throw;
  }
  DisposeHandle(sound);
  soundFrames_ += leading + count;
  if (!soundTrack_) return;
  // The samples lie end to end in the media, each where the programme puts
  // it: the track plays them whole, in one edit. An edit for each chunk
  // would count the chunk's length in the movie's time scale, whose units
  // fall between samples: an edit would end inside the next chunk's first
  // sample, which the next edit plays again (a reader that rounds an edit's
  // end up plays it twice, or a whole buffer of samples more).
  Media media = GetTrackMedia(soundTrack_);
  FailIfError(DeleteTrackSegment(soundTrack_, 0, GetTrackDuration(soundTrack_)));
  FailIfError(InsertMediaIntoTrack(soundTrack_, 0, 0, GetMediaDuration(media), fixed1));
}

void NLQTRenderer::EndAudio() {
  if (importer_) CloseComponent(importer_);
  importer_ = nullptr;
  // A render of sound alone covers its whole range: silence after the
  // last sound.
  const bool video = videoTrack_ && GetTrackDuration(videoTrack_) > 0;
  if (soundTrack_ && !video && !WasAborted()) {
    const int64_t total = SoundFramesTo(GetStart() + GetLength());
    if (total > soundFrames_) AppendSound({}, total - soundFrames_, 0);
  }
  NLRenderer::EndAudio();
}

void NLQTRenderer::AddTimecodeTrack() {
  const MovieTime duration = GetMovieDuration(movie_);
  if (duration <= 0) return;
  Track tc = NewMovieTrack(movie_, 0, 0, kNoVolume);
  FailIfError(GetMoviesError());
  Media media = NewTrackMedia(tc, TimeCodeMediaType, scale_, nullptr, 0);
  FailIfError(GetMoviesError());
  TimeCodeDef def;
  const EditRate rate = GetRate();
  const int64_t num = std::max(1, rate.numerator), den = std::max(1, rate.denominator);
  // 29.97 however it is written counts drop-frame.
  const bool ntsc = num * 100 == den * 2997 || num * 1001 == den * 30000;
  def.flags = ntsc ? 7 : 6;
  def.fTimeScale = scale_;
  def.frameDuration = frameDuration_;
  def.numFrames = uint8_t((num + den / 2) / den);
  Handle desc = NewHandleClear(long(kTimeCodeDescriptionSize));
  if (!desc) FailWithError(memFullErr);
  auto* d = reinterpret_cast<TimeCodeDescription*>(*desc);
  d->descSize = int32_t(kTimeCodeDescriptionSize);
  d->dataFormat = TimeCodeMediaType;
  d->dataRefIndex = 1;
  d->timeCodeDef = def;
  uint8_t frame[4];
  toolbox::WriteU32BE(frame, uint32_t(GetStart()));
  Handle sample = nullptr;
  OSErr err = PtrToHand(frame, &sample, 4);
  MovieTime at = 0;
  if (err == noErr) err = BeginMediaEdits(media);
  if (err == noErr)
    err = AddMediaSample(media, sample, 0, 4, duration,
                         reinterpret_cast<SampleDescriptionHandle>(desc), 1, 0, &at);
  if (err == noErr) err = EndMediaEdits(media);
  DisposeHandle(sample);
  DisposeHandle(desc);
  FailIfError(err);
  FailIfError(InsertMediaIntoTrack(tc, 0, at, duration, fixed1));
  if (videoTrack_) FailIfError(AddTrackReference(videoTrack_, tc, TimeCodeMediaType, nullptr));
  // A sound-only movie keeps its timecode but does not show it.
  if (!videoTrack_ || GetTrackDuration(videoTrack_) == 0) SetTrackEnabled(tc, false);
}

void NLQTRenderer::Close() {
  NLRenderer::Close();
  if (!movie_) return;
  if (GetMovieDuration(movie_) == 0) {
    Discard();
    return;
  }
  AddTimecodeTrack();
  int16_t resId = movieInDataForkResID;
  FailIfError(AddMovieResource(movie_, fileRef_, &resId, nullptr));
  FailIfError(CloseMovieFile(fileRef_));
  fileRef_ = 0;
  DisposeOutput();
  unlink(RenderSidePath(partPath_).c_str());
  // On the disk before it has its name.
  if (!sys::SyncFile(partPath_)) FailWithError(errno == ENOSPC ? dskFulErr : ioErr);
  RenameNoReplace(partPath_, GetOutputPath());
  (void)sys::SyncFolder(sys::FolderOf(GetOutputPath()));
  partHold_.Release();
  finished_ = true;
  if (!concealed_.empty()) Host().ReportConcealedFrames(concealed_);
}

void NLQTRenderer::KeepDecodedFrame(Media media, std::vector<uint8_t>&& stored) {
  kept_[NLMediaFileCache::PathOf(media)].swap(stored);
}

void NLQTRenderer::ConcealFrame(Media media, uint8_t* pixels, int32_t rowBytes, int16_t width,
                                int16_t height) {
  const std::string path = NLMediaFileCache::PathOf(media);
  auto kept = kept_.find(path);
  bool shown = false;
  if (kept != kept_.end()) {
    try {
      Decoder().DecodeFrameToBGRA(kept->second.data(), kept->second.size(), pixels, rowBytes, width,
                                   height);
      shown = true;
    } catch (const CTCLException&) {
    }
  }
  if (!shown)
    for (int32_t y = 0; y < height; ++y) {
      auto* words = reinterpret_cast<uint32_t*>(pixels + ptrdiff_t(y) * rowBytes);
      std::fill(words, words + width, 0xFF000000u);  // opaque black
    }
  const std::string name = path.empty() ? "a source" : sys::NameOf(path);
  concealed_.push_back(name + " at frame " + std::to_string(passedThrough_ + encoded_) +
                       " of the render");
}

void NLQTRenderer::Discard() {
  DisposeOutput();
  if (created_ || partHold_.IsHeld()) {
    unlink(partPath_.c_str());
    unlink(RenderSidePath(partPath_).c_str());
  }
  partHold_.Release();
  created_ = false;
  finished_ = false;
}
