// DV frames come from decks and from movie files: whatever bytes a frame
// holds, reading its packs and its sound must stay inside the frame. The
// first byte picks the system; the rest fills a frame of exactly its size
// (short inputs are padded with zeros), so any read past it is caught.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "dvlib/DVFrame.h"
#include "dv/DifLayout.h"

namespace {

DVHandle Make(bool pal) {
  DVHandle h = nullptr;
  NewDVHandle(&h, false, pal);
  AcquireDVFrameLayout(h);
  OpenDVAudioTables(h);
  return h;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static DVHandle handles[2] = {Make(false), Make(true)};
  const bool pal = data[0] & 1;
  DVHandle h = handles[pal];
  std::vector<uint8_t> frame(dv::FrameSize(pal), 0);
  std::memcpy(frame.data(), data + 1, std::min(size - 1, frame.size()));
  uint8_t four[4];
  unsigned char text[12];
  GetDVFrameTimecode(h, frame.data(), four, text);
  GetDVRecordingDate(h, frame.data(), four);
  GetDVRecordingTime(h, frame.data(), four);
  int32_t speed = 0;
  GetDVPlaySpeed(h, frame.data(), &speed);
  UpdateDVTapeState(h, frame.data(), int16_t(data[0] >> 1));
  uint8_t pack[5];
  bool found = false;
  FindDVPack(h, frame.data(), size > 1 ? data[1] : 0x13, pack, &found);
  DVAudioInfo info;
  if (GetDVAudioInfo(h, frame.data(), &info) == kDVNoErr) {
    // Room for exactly what the pack may ask of four channels.
    std::vector<uint8_t> out(size_t(info.sampleFrames) * 8);
    for (uint8_t options :
         {uint8_t(0x02), uint8_t(0x06), uint8_t(0x04), uint8_t(0x10), uint8_t(0x80)}) {
      ExtractDVAudio(h, out.data(), frame.data(), info.sampleFrames, info.rate, options);
    }
  }
  return 0;
}
