/*
 * Reads what travels beside the picture in a raw DV frame, and keeps its state in two slots of the
 * handle. The layout slot holds the places where packs may stand, the timecode context and the
 * tape state; the audio slot holds the deshuffle tables. Timecode, date, time and audio source go
 * through the vote in FindDVPack, and the readers above it turn the five raw bytes into numbers.
 * The layout must be open before a pack is read, and ExtractDVAudio needs both slots, because it
 * reads the audio source pack first.
 */
#include "dvlib/DVFrame.h"

#include <cstring>
#include <vector>

#include "dv/DifLayout.h"
#include "foundation/Timecode.h"
#include "system/Clock.h"

namespace {

struct FrameLayout final : DVSlotObject {
  bool pal = false;
  // Indexed by pack id. Only the ids filled in by AcquireDVFrameLayout have places; a search for
  // another id finds an empty list and reports the pack as missing.
  std::vector<uint32_t> places[256];
  TimecodeContext* timecode = nullptr;
  // Tape state: the last timecode bytes and recording time, how often the
  // time moved while the timecode stood, the state and when it was set.
  uint8_t lastTimecode[5] = {};
  uint8_t lastTime[5] = {};
  int32_t repeats = 0;
  int16_t state = 2;
  uint32_t stateTick = 0;
};

// The tables cover the first half of the frame only; ExtractDVAudio reaches the other half by
// adding a fixed distance to the same offsets.
struct AudioTables final : DVSlotObject {
  // Per system: byte offsets of 16-bit sample n of channel 1, and of the
  // three bytes of 12-bit sample n of channels 1/2.
  std::vector<uint32_t> offsets16[2], offsets12[2];
};

FrameLayout* Layout(DVHandle h) { return DVSlotAs<FrameLayout>(h, kDVSlotLayout); }

// The mask drops flag bits that share the byte with the tens digit: 0xD5 with mask 0x3 gives 15. A
// units digit above 9 gives -1. The tens digit is masked but not checked, so the timecode and time
// readers test the range themselves.
int BcdValue(uint8_t b, uint8_t tensMask) {
  const int units = b & 0x0F, tens = (b >> 4) & tensMask;
  return units > 9 ? -1 : tens * 10 + units;
}

}  // namespace

DVErr AcquireDVFrameLayout(DVHandle h) {
  return OpenDVSlot<FrameLayout>(h, kDVSlotLayout, [h](FrameLayout& l) -> DVErr {
    l.pal = h->pal;
    for (int id : {0x13, 0x50, 0x51, 0x52, 0x53, 0x60, 0x61, 0x62, 0x63})
      l.places[id] = dv::PackPlaces(l.pal, uint8_t(id));
    if (OSErr err = NewTimecodeContext(&l.timecode)) return err;
    return SetTimecodeRate(l.timecode, l.pal ? 25 : 30, !l.pal);
  });
}

// The timecode context goes with the layout, so a pointer from DVFrameTimecodeContext must not be
// used once the slot is closed.
DVErr ReleaseDVFrameLayout(DVHandle h) {
  return CloseDVSlot<FrameLayout>(h, kDVSlotLayout,
                                  [](FrameLayout& l) { DisposeTimecodeContext(&l.timecode); });
}

TimecodeContext* DVFrameTimecodeContext(DVHandle h) {
  FrameLayout* l = Layout(h);
  return l ? l->timecode : nullptr;
}

// A pack is recorded at several places, and a tape error may spoil some of them, so each place
// votes with its whole five bytes. A missing pack is no error here: the answer is kDVNoErr with
// *found false and `out` untouched, so callers must look at the flag.
DVErr FindDVPack(DVHandle h, const uint8_t* frame, uint8_t packId, uint8_t out[5], bool* found) {
  if (!h || !frame || !out || !found) return paramErr;
  FrameLayout* l = Layout(h);
  if (!l) return kDVNotOpen;
  *found = false;
  struct Vote {
    const uint8_t* pack;
    int count;
  };
  // Each place adds at most one distinct value, so the array needs no more entries than there are
  // places. The entries point into the frame and copy nothing.
  Vote votes[dv::kMaxPackPlaces];
  size_t n = 0;
  for (uint32_t at : l->places[packId]) {
    const uint8_t* p = frame + at;
    // A place may hold another pack in this frame; it has no vote.
    if (p[0] != packId) continue;
    size_t i = 0;
    while (i < n && std::memcmp(votes[i].pack, p, 5) != 0) ++i;
    if (i == n) votes[n++] = {p, 0};
    ++votes[i].count;
  }
  size_t best = 0;
  for (size_t i = 1; i < n; ++i) {
    // The strict comparison keeps the earlier value on a tie: places reading A, B, B, A give two
    // votes each, and A wins.
    if (votes[i].count > votes[best].count) best = i;
  }
  if (n == 0) return kDVNoErr;
  std::memcpy(out, votes[best].pack, 5);
  *found = true;
  return kDVNoErr;
}

namespace {

DVErr FindPack(DVHandle h, const uint8_t* frame, uint8_t id, uint8_t pack[5]) {
  bool found = false;
  if (DVErr err = FindDVPack(h, frame, id, pack, &found)) return err;
  return found ? kDVNoErr : kDVNoPack;
}

// The audio pack of a kind, else its video twin.
DVErr FindAudioOrVideoPack(DVHandle h, const uint8_t* frame, uint8_t audioId, uint8_t videoId,
                           uint8_t pack[5]) {
  // Only a missing pack leads to the video twin; a bad argument or a closed layout is answered at
  // once.
  const DVErr err = FindPack(h, frame, audioId, pack);
  return err == kDVNoPack ? FindPack(h, frame, videoId, pack) : err;
}

}  // namespace

DVErr GetDVFrameTimecode(DVHandle h, const uint8_t* frame, uint8_t hmsf[4], unsigned char* text) {
  if (!hmsf) return paramErr;
  uint8_t p[5];
  // FindPack refuses a null handle, so h->pal can be read below.
  if (DVErr err = FindPack(h, frame, dv::kPackTimecode, p)) return err;
  const int frames = BcdValue(p[1], 0x3), seconds = BcdValue(p[2], 0x7),
            minutes = BcdValue(p[3], 0x7), hours = BcdValue(p[4], 0x3);
  // A PAL second has 25 frames; a field holding anything but a decimal digit is no timecode.
  const int maxFrames = h->pal ? 24 : 29;
  // All fields are checked before any is stored, so a refused timecode leaves the caller's array
  // as it was.
  if (frames < 0 || frames > maxFrames || seconds < 0 || seconds > 59 || minutes < 0 ||
      minutes > 59 || hours < 0 || hours > 23) {
    return kDVNoPack;
  }
  hmsf[0] = uint8_t(hours), hmsf[1] = uint8_t(minutes), hmsf[2] = uint8_t(seconds),
  hmsf[3] = uint8_t(frames);
  if (text) {
    const unsigned char digits[] = {hmsf[0], hmsf[1], hmsf[2], hmsf[3]};
    text[0] = kTimecodeTextLength;
    // Digits go to bytes 1-2, 4-5, 7-8 and 10-11, separators to 3, 6 and 9; byte 0 is the length.
    for (int i = 0; i < 4; ++i) {
      text[1 + 3 * i] = uint8_t('0' + digits[i] / 10);
      text[2 + 3 * i] = uint8_t('0' + digits[i] % 10);
      if (i < 3) text[3 + 3 * i] = (i == 2 && !h->pal) ? ';' : ':';
    }
  }
  return kDVNoErr;
}

// Unlike the timecode, a date is not refused for one bad field: a day, month or year that cannot
// be read becomes 0 and the others stand.
DVErr GetDVRecordingDate(DVHandle h, const uint8_t* frame, uint8_t date[4]) {
  if (!date) return paramErr;
  uint8_t p[5];
  if (DVErr err = FindAudioOrVideoPack(h, frame, dv::kPackAudioDate, dv::kPackVideoDate, p))
    return err;
  // The month shares its byte with the day of the week in the top three bits: 0x72 is month 12 and
  // weekday 3.
  const int day = BcdValue(p[2] & 0x3F, 0x3), month = BcdValue(p[3] & 0x1F, 0x1),
            year = BcdValue(p[4], 0xF);
  date[0] = uint8_t(day >= 1 && day <= 31 ? day : 0);
  date[1] = uint8_t(p[3] >> 5);  // 7 when empty
  date[2] = uint8_t(month >= 1 && month <= 12 ? month : 0);
  date[3] = uint8_t(year >= 0 ? year : 0);
  return kDVNoErr;
}

DVErr GetDVRecordingTime(DVHandle h, const uint8_t* frame, uint8_t time[4]) {
  if (!time) return paramErr;
  uint8_t p[5];
  if (DVErr err = FindAudioOrVideoPack(h, frame, dv::kPackAudioTime, dv::kPackVideoTime, p))
    return err;
  if (p[2] == 0xFF && p[3] == 0xFF && p[4] == 0xFF) return kDVNoPack;
  const int seconds = BcdValue(p[2], 0x7), minutes = BcdValue(p[3], 0x7),
            hours = BcdValue(p[4], 0x3);
  // Six set bits mean the pack has no frame number. The 100 cannot be mistaken for a real one,
  // since two masked digits reach 39 at most.
  const int frames = (p[1] & 0x3F) == 0x3F ? 100 : BcdValue(p[1], 0x3);
  if (hours < 0 || hours > 23 || minutes < 0 || minutes > 59 || seconds < 0 || seconds > 59 ||
      frames < 0) {
    return kDVNoPack;
  }
  time[0] = uint8_t(hours), time[1] = uint8_t(minutes), time[2] = uint8_t(seconds),
  time[3] = uint8_t(frames);
  return kDVNoErr;
}

DVErr GetDVAudioInfo(DVHandle h, const uint8_t* frame, DVAudioInfo* info) {
  if (!info) return paramErr;
  uint8_t p[5];
  if (DVErr err = FindPack(h, frame, dv::kPackAudioSource, p)) return err;
  // One byte holds both the rate code and the quantization: 0x11 gives code 2 (32 kHz) and
  // quantization 1 (12-bit).
  const int code = (p[4] >> 3) & 7;
  // Codes 3 to 7 are reserved: no rate we could play.
  if (code > dv::kRate32k) return kDVNoPack;
  info->rate = dv::AudioRateFromCode(code);
  // The size field may say more than a frame can hold; never more than the standard's bound.
  info->sampleFrames = std::min(dv::MinAudioSamples(h->pal, code) + (p[1] & 0x3F),
                                dv::MaxAudioSamples(h->pal, code));
  info->fifty = (p[3] & 0x20) != 0;
  info->mode = p[2] & 0x0F;
  info->quantization = p[4] & 0x07;
  return kDVNoErr;
}

DVErr GetDVPlaySpeed(DVHandle h, const uint8_t* frame, int32_t* speed) {
  if (!h || !frame || !speed) return paramErr;
  FrameLayout* l = Layout(h);
  if (!l) return kDVNotOpen;
  *speed = -1;
  const auto& places = l->places[dv::kPackAudioControl];
  // No vote here: the first of up to four places that holds the pack decides. Without one, *speed
  // stays -1.
  for (size_t i = 0; i < places.size() && i < 4; ++i) {
    const uint8_t* p = frame + places[i];
    if (p[0] == dv::kPackAudioControl) {
      *speed = dv::DecodeSpeedCode(p[3]);
      return kDVNoErr;
    }
  }
  return kDVNoPack;
}

DVErr UpdateDVTapeState(DVHandle h, const uint8_t* frame, int16_t deckMode) {
  if (!h || !frame) return paramErr;
  FrameLayout* l = Layout(h);
  if (!l) return kDVNotOpen;
  uint8_t tc[5] = {}, tm[5] = {};
  bool haveTc = false, haveTm = false;
  FindDVPack(h, frame, dv::kPackTimecode, tc, &haveTc);
  FindDVPack(h, frame, dv::kPackAudioTime, tm, &haveTm);
  if (!haveTm) FindDVPack(h, frame, dv::kPackVideoTime, tm, &haveTm);
  // The count rises when the timecode stands while the time moves, and falls to 0 when the
  // timecode moves or is missing. When both stand it is kept, since a time without frame numbers
  // changes only once a second.
  if (haveTc && haveTm && std::memcmp(tc, l->lastTimecode, 5) == 0 &&
      std::memcmp(tm, l->lastTime, 5) != 0) {
    ++l->repeats;
  } else if (!haveTc || std::memcmp(tc, l->lastTimecode, 5) != 0) {
    l->repeats = 0;
  }
  std::memcpy(l->lastTimecode, tc, 5);
  std::memcpy(l->lastTime, tm, 5);
  // State 1 takes three such changes in a row without the timecode moving. Deck modes 2 and 4 give
  // state 2 whatever the count.
  l->state = (l->repeats > 2 && deckMode != 2 && deckMode != 4) ? 1 : 2;
  l->stateTick = sys::CurrentClock()->Ticks();
  return kDVNoErr;
}

int16_t GetDVTapeState(DVHandle h) {
  FrameLayout* l = Layout(h);
  if (!l) return 2;
  // A state that has not been updated for more than 120 ticks no longer counts, and the default is
  // answered.
  if (sys::CurrentClock()->Ticks() - l->stateTick > 120) return 2;
  return l->state;
}

// Writes only the first eight bytes of each DIF sequence; the rest of the frame is left as it is.
DVErr InitDVFrameHeaders(uint8_t* frame, uint16_t* toggle, bool pal) {
  if (!frame || !toggle) return paramErr;
  for (int s = 0; s < dv::SequenceCount(pal); ++s) {
    uint8_t* p = frame + size_t(s) * dv::kSequenceSize;
    // The second byte carries the sequence number in its high four bits: sequence 9 gives 0x97.
    const uint8_t head[8] = {0x1F,
                             uint8_t(s * 16 + 7),
                             0x00,
                             uint8_t(pal ? 0xBF : 0x3F),
                             uint8_t(s == 0 ? 0x18 : 0x08),
                             0x78,
                             0x78,
                             0x78};
    std::memcpy(p, head, sizeof head);
  }
  *toggle = *toggle ? 0 : 1;
  return kDVNoErr;
}

int DVCaptureChannels(uint8_t options) {
  // A single channel makes two as well, because ExtractDVAudio puts it on both sides.
  return (options & kDVCaptureCh12) && (options & kDVCaptureCh34) ? 4 : 2;
}

DVErr OpenDVAudioTables(DVHandle h) {
  return OpenDVSlot<AudioTables>(h, kDVSlotAudioTables, [](AudioTables& t) -> DVErr {
    // Tables for both systems are built whatever the handle's own; index 0 is NTSC and 1 is PAL.
    for (int pal = 0; pal < 2; ++pal) {
      const int n16 = dv::AudioSlotsPerChannel(pal), n12 = dv::MaxAudioSamples(pal, dv::kRate32k);
      t.offsets16[pal].resize(size_t(n16));
      t.offsets12[pal].resize(size_t(n12));
      for (int n = 0; n < n16; ++n)
        t.offsets16[pal][size_t(n)] = dv::AudioSampleOffset16(pal, 0, n);
      for (int n = 0; n < n12; ++n) t.offsets12[pal][size_t(n)] = dv::AudioPairOffset12(pal, 0, n);
    }
    return kDVNoErr;
  });
}

DVErr CloseDVAudioTables(DVHandle h) {
  return CloseDVSlot<AudioTables>(h, kDVSlotAudioTables, [](AudioTables&) {});
}

DVErr ExtractDVAudio(DVHandle h, uint8_t* out, const uint8_t* frame, int32_t sampleFrames,
                     int32_t rate, uint8_t options) {
  if (!h || !out || !frame) return paramErr;
  AudioTables* t = DVSlotAs<AudioTables>(h, kDVSlotAudioTables);
  if (!t) return kDVNotOpen;
  DVAudioInfo info;
  if (DVErr err = GetDVAudioInfo(h, frame, &info)) return err;
  const bool pal = h->pal;
  const bool twelve = info.quantization == 1;
  const auto& table = twelve ? t->offsets12[pal] : t->offsets16[pal];
  // The table's size bounds the loop, so a larger request writes fewer sample frames and leaves
  // the rest of `out` untouched; a negative one writes nothing.
  const int count = std::max(0, std::min<int>(sampleFrames, int(table.size())));
  // The second half of the sequences carries channel 2 in 16-bit sound and channels 3/4 in 12-bit
  // sound, laid out like the first half. The distance is 60000 bytes for NTSC and 72000 for PAL.
  const size_t half = size_t(dv::SequenceCount(pal) / 2) * dv::kSequenceSize;
  // Which of the four channels goes to each output channel; -1 for silence.
  int pick[4] = {0, 1, -1, -1};
  int channels = DVCaptureChannels(options);
  if (channels == 4) {
    pick[2] = 2, pick[3] = 3;
  } else if (options & kDVCaptureCh12) {
  } else if (options & kDVCaptureCh34) {
    pick[0] = 2, pick[1] = 3;
  } else {
    // A single channel goes to both outputs: kDVCaptureCh3 gives pick 2, 2. With several of these
    // bits set the highest wins; with none, channels 1 and 2 stay picked. The shift relies on the
    // four option bits being consecutive.
    for (int c = 0; c < 4; ++c) {
      if (options & (kDVCaptureCh1 << c)) pick[0] = pick[1] = c;
    }
  }
  if (!twelve) {
    // Sixteen-bit samples are big-endian in the frame as in the output: each
    // output channel copies from its channel's half of the frame, or is silent.
    const uint8_t* from[4] = {};
    // Sixteen-bit sound has only two channels, one in each half, so a pick of channel 3 or 4 gets
    // no source and comes out silent.
    for (int c = 0; c < channels; ++c)
      from[c] = pick[c] == 0 ? frame : pick[c] == 1 ? frame + half : nullptr;
    for (int n = 0; n < count; ++n) {
      const uint32_t at = table[size_t(n)];
      for (int c = 0; c < channels; ++c, out += 2) {
        const uint8_t* p = from[c] ? from[c] + at : nullptr;
        const bool sound = p && !(p[0] == 0x80 && p[1] == 0x00);  // 0x8000 marks an error
        out[0] = sound ? p[0] : 0;
        out[1] = sound ? p[1] : 0;
      }
    }
    return kDVNoErr;
  }
  for (int n = 0; n < count; ++n) {
    const uint32_t at = table[size_t(n)];
    int16_t ch[4] = {};
    for (int pair = 0; pair < 2; ++pair) {
      const uint8_t* p = frame + at + pair * half;
      // Three bytes hold two 12-bit samples, with the low four bits of both in the third: 0x12
      // 0x34 0x56 gives 0x125 and 0x346.
      const uint16_t l = uint16_t(p[0] << 4 | p[2] >> 4), r = uint16_t(p[1] << 4 | (p[2] & 0x0F));
      // 0x800 is the 12-bit error mark and must be tested before the expansion, or it would be
      // heard as a loud sample.
      ch[2 * pair] = l == 0x800 ? 0 : dv::Expand12To16(l);
      ch[2 * pair + 1] = r == 0x800 ? 0 : dv::Expand12To16(r);
    }
    for (int c = 0; c < channels; ++c) {
      const int16_t v = pick[c] < 0 ? 0 : ch[pick[c]];
      // Written byte by byte, so the output is big-endian whatever the machine's own order.
      out[0] = uint8_t(uint16_t(v) >> 8);
      out[1] = uint8_t(v);
      out += 2;
    }
  }
  return kDVNoErr;
}
