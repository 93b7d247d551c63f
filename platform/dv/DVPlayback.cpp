#include "dv/DVPlayback.h"

#include <atomic>
#include <cstdint>
#include <new>

#include "dv/MoviePrintSource.h"
#include "movie/Movies.h"
#include "toolbox/ComponentRegistry.h"

namespace dv {

namespace {

std::atomic<AbortPoll> gAbortPoll{nullptr};

struct Playback {
  ~Playback() {
    if (movie) DisposeMovie(movie);
  }
  Movie movie = nullptr;
  int64_t start = 0;
  int64_t length = -1;  // to the end
  int64_t leadIn = 0, leadOut = 0;
  bool sound = true;
  uint32_t* held = nullptr;
};

OSErr SetMovie(Playback& p, Handle flat) {
  if (!flat || !*flat) return paramErr;
  Movie m = nullptr;
  OSErr err =
      NewMovieFromHandle(&m, flat, newMovieActive | newMovieDontAskUnresolvedDataRefs, nullptr);
  if (err == noErr && !m) err = invalidMovie;
  if (err != noErr) {
    // A movie whose media cannot be found is made anyway; it is not printed.
    if (m) DisposeMovie(m);
    return err;
  }
  if (p.movie) DisposeMovie(p.movie);
  p.movie = m;
  return noErr;
}

OSErr Set(Playback& p, intptr_t setting, intptr_t value) {
  switch (setting) {
    case kDVPlaybackMovie:
      return SetMovie(p, reinterpret_cast<Handle>(value));
    case kDVPlaybackRangeStart:
      if (value < 0 || value > INT32_MAX) return paramErr;
      p.start = value;
      return noErr;
    case kDVPlaybackRangeLength:
      if (value < 1 || value > INT32_MAX) return paramErr;
      p.length = value;
      return noErr;
    case kDVPlaybackLeadIn:
    case kDVPlaybackLeadOut:
      // Up to an hour of black: more is no leader but a mistake.
      if (value < 0 || value > 30 * 3600) return paramErr;
      (setting == kDVPlaybackLeadIn ? p.leadIn : p.leadOut) = value;
      return noErr;
    case kDVPlaybackSound:
      p.sound = value != 0;
      return noErr;
    case kDVPlaybackHeldFrames:
      p.held = reinterpret_cast<uint32_t*>(value);
      return noErr;
    default:
      return paramErr;
  }
}

// While DV output is on, every DV picture the movie layer decodes is also
// presented to the live output, and drawing the movie decodes them. The
// live output is held off the deck while printing, so that only the print
// is sent, and goes on afterwards.
class LiveOutputPause {
 public:
  LiveOutputPause() : port_(movie::DVOutputIsOn() ? movie::GetDVOutputPort() : nullptr) {
    if (port_) port_->Stop();
  }
  ~LiveOutputPause() {
    if (port_) port_->Start();
  }
  LiveOutputPause(const LiveOutputPause&) = delete;
  LiveOutputPause& operator=(const LiveOutputPause&) = delete;

 private:
  movie::DVOutputPort* port_;
};

OSErr Run(Playback& p) {
  if (!p.movie) return invalidMovie;
  const int64_t duration = GetMovieDuration(p.movie);
  const int64_t length = p.length < 0 ? duration - p.start : p.length;
  if (p.start >= duration || length < 1 || p.start + length > duration) return invalidTime;
  const bool pal = MovieIsPal(p.movie);
  MoviePrintSource source(p.movie, MovieTime(p.start), MovieTime(length), pal, p.sound);
  PrintOptions options;
  options.pal = pal;
  options.blackLeadIn = p.leadIn;
  options.blackLeadOut = p.leadOut;
  options.sound = p.sound;
  options.held = p.held;
  if (AbortPoll poll = gAbortPoll.load()) options.abort = poll;
  LiveOutputPause pause;
  const int16_t result = PrintToTape(source, options);
  // A frame the source could not make stops printing with its own reason.
  if (result == paramErr && source.LastError() != noErr) return source.LastError();
  return result;
}

bool Answers(int32_t selector) {
  switch (selector) {
    case kMQOpen:
    case kMQClose:
    case kMQCanDo:
    case kMQVersion:
    case kDVPlaybackSetSelect:
    case kDVPlaybackRunSelect:
      return true;
    default:
      return false;
  }
}

int32_t PlaybackEntry(MQComponentCall* call, void* storage) {
  const intptr_t p0 = call->params[0];
  auto* p = static_cast<Playback*>(storage);
  switch (call->selector) {
    case kMQOpen: {
      auto* made = new (std::nothrow) Playback;
      if (!made) return memFullErr;
      *reinterpret_cast<void**>(p0) = made;
      return noErr;
    }
    case kMQClose:
      delete p;
      return noErr;
    case kMQCanDo:
      return Answers(int32_t(p0)) ? 1 : 0;
    case kMQVersion:
      return 0x00010001;
    case kDVPlaybackSetSelect:
      return p ? Set(*p, p0, call->params[1]) : kMQBadSelector;
    case kDVPlaybackRunSelect:
      return p ? Run(*p) : kMQBadSelector;
    default:
      return kMQBadSelector;
  }
}

}  // namespace

void RegisterDVComponents() {
  toolbox::ComponentResource res;
  res.type = kDVPlaybackComponentType;
  res.subtype = kDVPlaybackSubType;
  res.manufacturer = kDVPlaybackManufacturer;
  res.name = "DV Playback";
  toolbox::ComponentRegistry::Instance().Register(res, PlaybackEntry);
}

void SetDVPrintAbortPoll(AbortPoll poll) { gAbortPoll.store(poll); }

}  // namespace dv
