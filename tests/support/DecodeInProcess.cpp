/*
 * Decodes a media file, or lists its streams, inside the test process, with results shaped like
 * those of the command-line tool. The FFmpeg libraries are loaded at run time into one shared
 * table of function pointers, and both entry points check that it is complete before making a
 * call. For each read, a lock-holding listener collects the libraries' error messages and another
 * object owns what the libraries allocate. `handled` is set only after the checks have passed, so
 * a result without it is no verdict on the file.
 */
#include "support/DecodeInProcess.h"

#include <dlfcn.h>

#include <cstdarg>
#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

namespace testsupport {

namespace {

// The one list of library functions in use, expanded twice: into the members of the table and into
// the lookups that fill them. The first argument must be the name of a library handle in Av(), so
// a new function needs an entry here and nothing else.
#define MQ_TEST_AV_FUNCTIONS(X)                                                                        \
  X(avformat, avformat_open_input) X(avformat, avformat_find_stream_info) X(avformat, av_read_frame)   \
  X(avformat, avformat_close_input) X(avcodec, avcodec_find_decoder) X(avcodec, avcodec_alloc_context3) \
  X(avcodec, avcodec_parameters_to_context) X(avcodec, avcodec_open2) X(avcodec, avcodec_send_packet)  \
  X(avcodec, avcodec_receive_frame) X(avcodec, avcodec_free_context) X(avcodec, av_packet_alloc)       \
  X(avcodec, av_packet_free) X(avcodec, av_packet_unref) X(avutil, av_frame_alloc)                     \
  X(avutil, av_frame_free) X(avutil, av_frame_unref) X(avutil, av_log_set_callback)                    \
  X(avutil, av_log_default_callback) X(avutil, av_log_format_line2) X(swscale, sws_getContext)         \
  X(swscale, sws_scale) X(swscale, sws_freeContext) X(avutil, av_get_media_type_string)

struct Functions {
// The type comes from the FFmpeg header through decltype, which does not evaluate the name, so no
// link to the library is needed.
#define MQ_TEST_AV_FUNCTION(library, name) decltype(&::name) name = nullptr;
  MQ_TEST_AV_FUNCTIONS(MQ_TEST_AV_FUNCTION)
#undef MQ_TEST_AV_FUNCTION
  bool loaded = false;
};

// Joins adjacent literals into a versioned file name: with a major version of 60, avformat gives
// libavformat.so.60.
#define MQ_TEST_SONAME(name, major) "lib" #name ".so." AV_STRINGIFY(major)

// The libraries of the major versions the tests were built against, loaded
// once; `loaded` false when one is missing.
const Functions& Av() {
  // A static local is initialised once even when several threads arrive together. The library
  // handles are left open, since the pointers are used for the rest of the process.
  static const Functions functions = [] {
    Functions f;
    void* avformat = dlopen(MQ_TEST_SONAME(avformat, LIBAVFORMAT_VERSION_MAJOR), RTLD_NOW | RTLD_LOCAL);
    void* avcodec = dlopen(MQ_TEST_SONAME(avcodec, LIBAVCODEC_VERSION_MAJOR), RTLD_NOW | RTLD_LOCAL);
    void* avutil = dlopen(MQ_TEST_SONAME(avutil, LIBAVUTIL_VERSION_MAJOR), RTLD_NOW | RTLD_LOCAL);
    void* swscale = dlopen(MQ_TEST_SONAME(swscale, LIBSWSCALE_VERSION_MAJOR), RTLD_NOW | RTLD_LOCAL);
    if (!avformat || !avcodec || !avutil || !swscale) return f;
    bool all = true;
// Looks up one function and remembers whether it was found, so a single missing name leaves
// `loaded` false.
#define MQ_TEST_AV_FUNCTION(library, name)                                  \
  f.name = reinterpret_cast<decltype(&::name)>(dlsym(library, #name)); \
  all = all && f.name != nullptr;
    MQ_TEST_AV_FUNCTIONS(MQ_TEST_AV_FUNCTION)
#undef MQ_TEST_AV_FUNCTION
    f.loaded = all;
    return f;
  }();
  return functions;
}

// What the libraries complain of while a read runs, as the tool prints it
// at "-v error": one read at a time.
std::mutex gReading;
// Where the log callback writes. It is set just while a Listening object holds the lock, and null
// means the message is dropped.
std::string* gSaid = nullptr;

// FFmpeg's levels fall as severity rises, so anything above AV_LOG_ERROR, such as a warning, is
// dropped. The arguments are copied because formatting consumes the list, which still belongs to
// the caller. A message longer than the buffer is cut.
void Complaint(void* context, int level, const char* format, va_list args) {
  if (level > AV_LOG_ERROR || gSaid == nullptr) return;
  char line[1024];
  int prefix = 1;
  va_list copy;
  va_copy(copy, args);
  Av().av_log_format_line2(context, level, format, copy, line, sizeof line, &prefix);
  va_end(copy);
  *gSaid += line;
}

// The libraries' complaints gathered into `said` while it lives, one
// reader at a time.
class Listening {
 public:
  // The lock is taken before the shared pointer is set. It is a member, so it is released after
  // the destructor's body has restored the default callback. A second Listening on the same thread
  // would block for good, so they must not be nested.
  explicit Listening(std::string* said) : one_(gReading) {
    gSaid = said;
    Av().av_log_set_callback(Complaint);
  }
  ~Listening() {
    Av().av_log_set_callback(Av().av_log_default_callback);
    gSaid = nullptr;
  }
  Listening(const Listening&) = delete;
  Listening& operator=(const Listening&) = delete;

 private:
  std::lock_guard<std::mutex> one_;
};

// The libraries' objects of one read, freed with it.
struct Read {
  // Every pointer below starts null and the destructor frees those that were set, so a read can be
  // abandoned at any step with a plain return.
  const Functions& av = Av();
  AVFormatContext* file = nullptr;
  AVCodecContext* pictures = nullptr;
  AVCodecContext* sound = nullptr;
  SwsContext* gray = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  ~Read() {
    if (frame) av.av_frame_free(&frame);
    if (packet) av.av_packet_free(&packet);
    if (gray) av.sws_freeContext(gray);
    if (pictures) av.avcodec_free_context(&pictures);
    if (sound) av.avcodec_free_context(&sound);
    if (file) av.avformat_close_input(&file);
  }
};

// Returns an opened decoder for the stream, which the caller must free, or null when there is no
// decoder, no memory or the decoder refuses the parameters.
AVCodecContext* OpenDecoder(const Functions& av, const AVStream* stream) {
  const AVCodec* codec = av.avcodec_find_decoder(stream->codecpar->codec_id);
  if (!codec) return nullptr;
  AVCodecContext* context = av.avcodec_alloc_context3(codec);
  if (!context) return nullptr;
  // avcodec_free_context also sets the pointer to null, so the return below hands back null after
  // a failure.
  if (av.avcodec_parameters_to_context(context, stream->codecpar) < 0 || av.avcodec_open2(context, codec, nullptr) < 0)
    av.avcodec_free_context(&context);
  return context;
}

}  // namespace

// `picture` gets the gray bytes of each decoded picture in one buffer that is reused, so a
// callback that wants to keep them must copy. An empty `picture` skips the video, and `sound`
// false skips the audio.
InProcessRead DecodeInProcess(const std::string& path, size_t frameSize,
                              const std::function<void(const std::vector<uint8_t>&)>& picture, bool sound) {
  InProcessRead out;
  const Functions& av = Av();
  if (!av.loaded || (!picture && !sound)) return out;
  std::string said;
  // Declared after `said` and before `read`, so destruction goes the other way: the library
  // objects are freed while messages are still collected, and the string outlives both.
  const Listening listening(&said);

  Read read;
  if (av.avformat_open_input(&read.file, path.c_str(), nullptr, nullptr) < 0) return out;
  if (av.avformat_find_stream_info(read.file, nullptr) < 0) return out;
  // The tool's "-map 0:v" and "-map 0:a" take every stream of the kind:
  // one of each is read here.
  int pictureStream = -1, soundStream = -1, pictureStreams = 0, soundStreams = 0;
  for (unsigned k = 0; k < read.file->nb_streams; ++k) {
    const AVMediaType type = read.file->streams[k]->codecpar->codec_type;
    // The first stream of a kind gives the index and later ones only raise the count. Audio,
    // video, audio gives soundStream 0 and soundStreams 2, which is refused below if sound was
    // asked for.
    if (type == AVMEDIA_TYPE_VIDEO && pictureStreams++ == 0) pictureStream = int(k);
    if (type == AVMEDIA_TYPE_AUDIO && soundStreams++ == 0) soundStream = int(k);
  }
  if ((picture && pictureStreams != 1) || (sound && soundStreams != 1)) return out;
  if (picture) {
    read.pictures = OpenDecoder(av, read.file->streams[pictureStream]);
    // The scaler writes width times height bytes into a buffer of `frameSize`, so any other size
    // must stop here. The factors are widened first so the product does not overflow an int.
    if (!read.pictures || size_t(read.pictures->width) * size_t(read.pictures->height) != frameSize) return out;
    // The conversion the tool makes for "-pix_fmt gray": the video range of
    // the decoded luma stretched to the whole range.
    read.gray = av.sws_getContext(read.pictures->width, read.pictures->height, read.pictures->pix_fmt,
                                  read.pictures->width, read.pictures->height, AV_PIX_FMT_GRAY8, SWS_BICUBIC, nullptr,
                                  nullptr, nullptr);
    if (!read.gray) return out;
  }
  if (sound) {
    read.sound = OpenDecoder(av, read.file->streams[soundStream]);
    // The copy below reads interleaved 16-bit pairs from the first data plane, so any other sample
    // format or channel count is turned down.
    if (!read.sound || read.sound->sample_fmt != AV_SAMPLE_FMT_S16 || read.sound->ch_layout.nb_channels != 2) return out;
  }
  read.packet = av.av_packet_alloc();
  read.frame = av.av_frame_alloc();
  if (!read.packet || !read.frame) return out;
  out.handled = true;

  std::vector<uint8_t> luma(frameSize);
  // `decoded` counts frames and `failed` counts refused packets; together they decide `ok`. With 2
  // failed and 1 decoded, 6 > 6 is false and the read is still ok; with 3 failed and 1 decoded, 9
  // > 8 makes it a failure.
  int64_t decoded = 0, failed = 0, pictures = 0, firstTime = 0, step = 0;
  // Takes every frame the decoder has ready and stops when it wants more input or has ended.
  auto drain = [&](AVCodecContext* decoder) {
    while (av.avcodec_receive_frame(decoder, read.frame) >= 0) {
      ++decoded;
      if (decoder == read.pictures) {
        const int64_t time = read.frame->best_effort_timestamp;
        if (pictures == 0) firstTime = time;
        if (pictures == 1) step = time - firstTime;
        // Picture n must stand at the first time plus n steps, where the step is the gap between
        // the first two. Times 0, 512, 1024 pass; 0, 512, 1536 fail at the third, where 1024 was
        // due. A missing time or a step that is not positive fails too.
        if (time == AV_NOPTS_VALUE || (pictures > 0 && (step <= 0 || time != firstTime + pictures * step)))
          out.regular = false;
        ++pictures;
        uint8_t* planes[4] = {luma.data(), nullptr, nullptr, nullptr};
        // The row length equals the width, so the gray rows lie in the buffer without padding.
        int strides[4] = {read.pictures->width, 0, 0, 0};
        av.sws_scale(read.gray, read.frame->data, read.frame->linesize, 0, read.frame->height, planes, strides);
        picture(luma);
      } else {
        const auto* samples = reinterpret_cast<const int16_t*>(read.frame->data[0]);
        // nb_samples counts per channel, so two channels give twice as many values.
        out.samples.insert(out.samples.end(), samples, samples + 2 * size_t(read.frame->nb_samples));
      }
      av.av_frame_unref(read.frame);
    }
  };
  // Feeds one packet and then empties the decoder, so the next packet is not refused because of
  // waiting output. A null packet tells the decoder that the input has ended, and its failure is
  // not counted.
  auto send = [&](AVCodecContext* decoder, const AVPacket* packet, int index) {
    if (av.avcodec_send_packet(decoder, packet) < 0 && packet) {
      ++failed;
      if (decoder == read.pictures) out.regular = false;
      said += "Error while decoding stream #0:" + std::to_string(index) + "\n";
    }
    drain(decoder);
  };
  for (;;) {
    const int got = av.av_read_frame(read.file, read.packet);
    if (got < 0) {
      // The end of the file is the normal way out; any other error is added to the messages, and
      // reading stops in both cases.
      if (got != AVERROR_EOF) said += path + ": read failed\n";
      break;
    }
    // A stream index can be known although that kind was not asked for, so the decoder is tested
    // as well. Packets of other streams are dropped.
    if (read.packet->stream_index == pictureStream && read.pictures) send(read.pictures, read.packet, pictureStream);
    if (read.packet->stream_index == soundStream && read.sound) send(read.sound, read.packet, soundStream);
    av.av_packet_unref(read.packet);
  }
  // Decoders may hold frames back until they know the input is over, so without this flush the
  // last ones could be missing.
  if (read.pictures) send(read.pictures, nullptr, pictureStream);
  if (read.sound) send(read.sound, nullptr, soundStream);
  // The tool ends with a failure when more than two thirds of what it
  // decoded failed.
  out.ok = !(failed * 3 > (decoded + failed) * 2);
  // Copied while `read` is still alive, so messages from freeing the library objects are not
  // included.
  out.said = said;
  return out;
}

InProcessProbe StreamsInProcess(const std::string& path) {
  InProcessProbe out;
  const Functions& av = Av();
  if (!av.loaded) return out;
  std::string said;
  std::string shown;
  {
    // The inner block ends the read and the listening before `said` is examined, so messages from
    // closing the file count as well.
    const Listening listening(&said);
    Read read;
    if (av.avformat_open_input(&read.file, path.c_str(), nullptr, nullptr) < 0) return out;
    if (av.avformat_find_stream_info(read.file, nullptr) < 0) return out;
    // The tool's order: the kind, the sound's own fields, then the rate.
    for (unsigned k = 0; k < read.file->nb_streams; ++k) {
      const AVStream* stream = read.file->streams[k];
      const AVMediaType type = stream->codecpar->codec_type;
      const char* kind = av.av_get_media_type_string(type);
      // A stream of any other kind, such as subtitles, ends the attempt for the whole file; it is
      // not skipped.
      if (!kind || (type != AVMEDIA_TYPE_VIDEO && type != AVMEDIA_TYPE_AUDIO && type != AVMEDIA_TYPE_DATA)) return out;
      // Builds one line per field: a stereo sound stream at 48000 gives codec_type=audio,
      // sample_rate=48000, channels=2 and then its avg_frame_rate as numerator/denominator.
      shown += std::string("codec_type=") + kind + "\n";
      if (type == AVMEDIA_TYPE_AUDIO)
        shown += "sample_rate=" + std::to_string(stream->codecpar->sample_rate) +
                 "\nchannels=" + std::to_string(stream->codecpar->ch_layout.nb_channels) + "\n";
      shown += "avg_frame_rate=" + std::to_string(stream->avg_frame_rate.num) + "/" +
               std::to_string(stream->avg_frame_rate.den) + "\n";
    }
  }
  // A complaint is the tool's to word.
  if (!said.empty()) return out;
  out.handled = true;
  out.shown = shown;
  return out;
}

}  // namespace testsupport
