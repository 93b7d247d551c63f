#pragma once
// The renderer that writes movie files: a DV video track (stored DV frames
// of the project's format pass through byte for byte, everything else is
// drawn by the composition and encoded), the sound of the composition and a
// timecode track. The file is written under a name beside the render file's
// (".part" appended) and renamed onto it only when complete, so an abort, a
// failure or a killed program never leaves a half file under a name the
// project uses.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "media/codec/NLNoxDVCodec.h"
#include "graphics/GWorld.h"
#include "media/render/DirectDVWriter.h"
#include "media/render/NLRenderer.h"
#include "media/render/NLSampleCache.h"
#include "movie/SoundHeaders.h"
#include "system/PartFiles.h"

class NLComponent;
class NLNInputFilter;
class NLSuperTrack;

// The render-file name's companion while it is written.
std::string RenderPartPath(const std::string& path);
// The side file beside a file being written that holds its movie as last
// flushed (the file's own data is still growing at its end).
std::string RenderSidePath(const std::string& path);

// The frame a movie shows at a movie time, drawn by the movie layer (any
// codec it decodes, a still image as well) and scaled to width x height,
// as a new opaque model frame (the caller's).
PixMapHandle DrawRenderFrame(Movie movie, MovieTime time, int16_t width, int16_t height);

class NLQTRenderer : public NLRenderer {
 public:
  NLQTRenderer();
  ~NLQTRenderer() override;

  // The output's DV type ('dvc ' or 'dvcp'; 16:9 with wide).
  void SetOutputFormat(OSType codecType, bool wide);
  bool IsReady() const override { return finished_; }
  // The time scale of the movie written (2997 for the drop-frame rate).
  TimeScale GetOutputTimeScale() const { return scale_; }
  NLSampleCache* GetSampleCache() { return cache_.get(); }
  // The stored bytes of a media's sample (numbered from 1): from the sample
  // cache, else (a read the cache could not start or finish) through the
  // movie layer. False when neither has the bytes (the caller draws the
  // frame instead); a failed allocation throws.
  bool ReadSample(Media media, long sample, std::vector<uint8_t>* bytes);
  // The same without a copy where the cache has the bytes: *bytes points at
  // them (valid until the next read), or at `spare` read through the movie
  // layer.
  bool ViewSample(Media media, long sample, const uint8_t** bytes, size_t* size,
                  std::vector<uint8_t>* spare);
  // Called with each render's sample cache when it is made (tests).
  void SetSampleCacheHookForTests(std::function<void(NLSampleCache&)> hook) {
    cacheHook_ = std::move(hook);
  }
  // The DV decoder of the render (opened on first use: the composition
  // may need it for the first frame, before the video phase begins).
  NLNoxDVDecoder& Decoder();
  // The planar format the output's DV codec takes pictures of width x
  // height in without scaling them: 'N411' or 'N420' for pictures of the
  // output's own frame size, 0 when it takes none (another size, no DV
  // output).
  OSType PlanarFormatFor(int16_t width, int16_t height) const;
  // The bytes of a stored frame of the output's own DV format.
  size_t OutputFrameBytes() const { return FrameBytes(); }
  // The last stored frame decoded from a media's file, kept to stand in
  // for a damaged frame of the file that does not decode; ConcealFrame
  // draws it (black when there is none) and names the damaged frame for the
  // report.
  void KeepDecodedFrame(Media media, std::vector<uint8_t>&& stored);
  void ConcealFrame(Media media, uint8_t* pixels, int32_t rowBytes, int16_t width, int16_t height);
  // The damaged frames the last render concealed, named.
  const std::vector<std::string>& ConcealedFrames() const { return concealed_; }
  // Frames passed through as stored, and frames encoded, in the last render.
  long FramesPassedThrough() const { return passedThrough_; }
  long FramesEncoded() const { return encoded_; }
  // True while DV frames go straight into the file's data.
  bool IsDirectDV() const { return direct_; }
  // Flushes made in the last render (every five minutes of a long one).
  int FlushCount() const { return flushCount_; }
  // The clock of the periodic flush (tests give their own).
  void SetTickSource(NLTickSource ticks) { ticks_ = std::move(ticks); }

 protected:
  void Open() override;
  void Close() override;
  void Discard() override;
  void BeginVideo(NLRenderSample& sample) override;
  void RenderVideoFrame(NLRenderSample& sample, int32_t time, int32_t n) override;
  void EndVideo() override;
  void BeginAudio() override;
  void RenderSoundChunk(Movie sound, MovieTime lead, int32_t time, int32_t n) override;
  void EndAudio() override;
  void PeriodicFlush(int32_t time) override;
  PixMapHandle PreviewOf(NLRenderSample& sample) override;

 private:
  static constexpr uint32_t kFlushTicks = 18000;  // five minutes
  // The samples of the render's sound from its start to a frame of the
  // programme, at the rate of the sound written.
  int64_t SoundFramesTo(int32_t frame) const;
  // `leading` silent sample frames, then `count` of `frames` (made up with
  // silence where they run out), after the render's sound so far; the sound
  // track plays all of them, as one edit.
  void AppendSound(const std::vector<uint8_t>& frames, int64_t leading, int64_t count);
  // ReadSample, through the cache or past it.
  bool ReadSample(Media media, long sample, std::vector<uint8_t>* bytes, bool cached);
  size_t FrameBytes() const { return pal_ ? 144000 : 120000; }
  int16_t FrameHeight() const { return pal_ ? 576 : 480; }
  void AddFrame(const uint8_t* bytes, size_t size, MovieTime duration);
  void EncodePixels(uint8_t* pixels, int32_t rowBytes, int16_t width, int16_t height,
                    std::vector<uint8_t>* into);
  void EncodePicture(PixMapHandle picture, int32_t repeats);
  void EncodePlanar(const NLPlanarFrame& picture, int32_t repeats);
  void PassRun(Movie run, int32_t n);
  // A stored DV frame out: as it is when of the project's format, else
  // decoded and encoded again; false (nothing done) for another codec.
  bool OutputStoredFrame(const uint8_t* bytes, size_t size);
  // The sample's frame read by the writer straight from its file into the
  // render file (direct renders of frames in the project's format); false
  // when it cannot go that way.
  bool PassStoredFrame(Media media, long sample);
  // A single stored frame (kind 7).
  void StoreFrame(NLSample* stored);
  void AddTimecodeTrack();
  void DisposeOutput();
  // The media added since the last time into the video track at its end.
  void InsertNewMedia();
  void WriteSideMovie();
  uint32_t Now() const;
  // Opens the render's decoder or codec for the output's type, working on
  // the render's own thread.
  void OpenCodec(NLNoxDVDecoder& codec);

  OSType codecType_ = FOUR_CHAR("dvc ");
  bool wide_ = false;
  bool pal_ = false;
  bool created_ = false;
  bool finished_ = false;
  std::string partPath_;
  // Held while the render writes it, so that no sweep takes it.
  sys::HeldFile partHold_;
  Movie movie_ = nullptr;
  int16_t fileRef_ = 0;
  Track videoTrack_ = nullptr;
  Media videoMedia_ = nullptr;
  Track soundTrack_ = nullptr;
  // The sound's format, from its first chunk, and the sample frames written.
  movie::SoundHeaderInfo soundFormat_;
  int64_t soundFrames_ = 0;
  ComponentInstance importer_ = nullptr;
  Handle description_ = nullptr;
  TimeScale scale_ = 600;
  MovieTime frameDuration_ = 20;
  std::unique_ptr<NLSampleCache> cache_;
  std::function<void(NLSampleCache&)> cacheHook_;
  NLNoxDVCodec codec_;
  NLNoxDVDecoder decoder_;
  std::vector<uint8_t> frame_;
  std::vector<uint8_t> picture_;
  std::vector<uint8_t> black_;
  GWorldPtr preview_ = nullptr;  // the progress dialog's picture of a planar frame
  std::vector<std::string> concealed_;
  std::map<std::string, std::vector<uint8_t>> kept_;  // by file
  long passedThrough_ = 0;
  long encoded_ = 0;
  bool direct_ = false;
  bool editing_ = false;
  NLDirectDVWriter writer_;
  MovieTime inserted_ = 0;
  NLTickSource ticks_;
  uint32_t lastFlush_ = 0;
  int flushCount_ = 0;
};

// The composition as the driver walks it: the video super tracks' clips,
// transitions and effects. Where one clip alone shows, its stored frames
// are a run; elsewhere each video track that shows is drawn by its clip or
// its effects (their inputs decoded from the media's stored frames) and the
// tracks are laid from the first up, each over what lies below.
class NLCompositionRenderTarget : public NLRenderTarget {
 public:
  NLCompositionRenderTarget(NLNInputFilter& top, NLQTRenderer& renderer, int16_t width,
                            int16_t height);
  ~NLCompositionRenderTarget() override;
  EditRate GetRate() const override;
  int32_t GetLength() const override;
  int32_t NextChange(int32_t t, uint32_t mask) override;
  bool IsPlainRun(int32_t t) override;
  NLRenderSample GetVideo(int16_t kind, int32_t t, int32_t n) override;
  Movie GetSound(int32_t t, int32_t n) override;
  Movie GetSoundAround(int32_t t, int32_t n, int32_t before, MovieTime* lead) override;
  // The clips and effects of the enabled tracks of the kind at t, each
  // with its track: "\"Interview\" on V1, \"Cross Dissolve\" on V2".
  std::string DescribeAt(int32_t t, bool sound) override;

  // A stored frame of a movie's first video sample at a time, drawn into a
  // new model frame (null when none); used for the effects' inputs.
  PixMapHandle DecodeMovieFrame(Movie movie, MovieTime movieTime);
  // The middle of a run's first frame, in the run's time.
  MovieTime FirstFrameMiddle(Movie run) const;

 private:
  class Host;
  // A frame in the planar format of the render's codec, made once and
  // used for every frame.
  struct Planar {
    std::vector<uint8_t> bytes;
    NLPlanarFrame frame;
  };
  // The media and sample number of a movie's first video track at a time;
  // null when there is none there.
  static Media SampleAt(Movie movie, MovieTime movieTime, long* sample);
  // The frame a run shows first decoded into `into`, when it is stored as a
  // DV frame of the render's own format and decodes; false otherwise.
  bool DecodePlanar(Movie run, Planar* into);
  // The cross dissolve of two runs' first frames in the codec's planar
  // format, B weighted weightOfB / 256, into mixA_; false (nothing made)
  // when either is not a DV frame of the render's format that decodes.
  bool MixPlanar(Movie a, Movie b, uint32_t weightOfB);
  void CollectEdges();
  NLComponent* ShownClip(int32_t t, int* showing);
  void DropSound();
  // The frame one video track shows at t (null: nothing), as the renderer's.
  PixMapHandle TrackFrame(NLSuperTrack& track, int32_t t);
  // The upper picture laid over the lower one, in place.
  static void LayOver(PixMapHandle below, PixMapHandle above);

  NLNInputFilter& top_;
  NLQTRenderer& renderer_;
  int16_t width_, height_;
  std::vector<int32_t> edges_;
  std::vector<int32_t> soundEdges_;  // of the sound tracks alone
  std::unique_ptr<Host> host_;
  // The sound of each sound track over [soundFrom_, soundTo_), cut into
  // the chunks asked for. It is the sound of the stretch up to soundEdge_
  // (the next sound edge), and a frame on past it: a chunk from the edge
  // on is asked afresh.
  std::vector<Movie> sounds_;
  int32_t soundFrom_ = 0, soundTo_ = 0, soundEdge_ = 0;
  Planar mixA_, mixB_;
  // A frame's stored bytes as read for decoding; handed to the renderer to
  // keep, it comes back holding the buffer kept before, so reading frame
  // after frame allocates (and faults in) no new buffer each time.
  std::vector<uint8_t> sampleBytes_;
};
