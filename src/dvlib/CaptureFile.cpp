// The capture file: its geometry, the room set aside for it on the volume,
// its writes and its head (CaptureContext.h draws the file).
#include "dvlib/CaptureContext.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "dv/DifLayout.h"
#include "dvlib/CaptureInternal.h"
#include "dvlib/CaptureMovieParts.h"
#include "system/DiskSpace.h"

namespace capture_context {

uint32_t RoundUp(uint64_t n, uint32_t unit) { return uint32_t((n + unit - 1) / unit * unit); }

uint32_t SectorOf(const std::string& path) {
  sys::VolumeSpace space;
  if (sys::GetVolumeSpace(path, &space) != 0 || space.sectorSize == 0) return 512;
  return space.sectorSize;
}

void PutBE32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24), p[1] = uint8_t(v >> 16), p[2] = uint8_t(v >> 8), p[3] = uint8_t(v);
}

namespace {

// Bytes the movie's index may take for the samples written so far and the
// next write's: its fixed part, and the most an entry of the sample tables
// takes per frame and per chunk.
uint64_t IndexRoom(const Context& c) {
  return 16384 + 16 * uint64_t(c.framesTaken + 1) + 32 * uint64_t(c.chunks + 4);
}

}  // namespace

// Makes sure the volume holds the file up to `end` and room after it for
// the movie's index and, while capturing, for a last sound chunk and the
// timecode sample, so a capture that meets a full disk (or the most a file
// may grow to) still finishes into a movie. The room is taken from the
// volume as the capture goes and given back when the movie is written.
// When the volume has no more, what still fits before the index's room is
// written and the capture is to stop (`full`); what does not is refused.
DVErr Room(Context& c, uint64_t end) {
  const uint64_t wanted =
      end + IndexRoom(c) + (c.finishing ? 0 : c.geometry.audioChunk + c.geometry.sectorSize);
  if (wanted <= c.roomEnd) return kDVNoErr;
  const int fd = c.file->buffered.Descriptor();
  auto allocate = [&](uint64_t to) {
    int e = fallocate(fd, 0, off_t(c.roomEnd), off_t(to - c.roomEnd)) == 0 ? 0 : errno;
    if (e == EOPNOTSUPP || e == ENOSYS) {
      // A volume that cannot set space aside still refuses a file longer than its limit.
      struct stat st;
      e = fstat(fd, &st) == 0 && uint64_t(st.st_size) >= to ? 0
          : ftruncate(fd, off_t(to)) == 0                   ? 0
                                                            : errno;
    }
    if (e == 0) c.roomEnd = to;
    return e;
  };
  int e = allocate(wanted + kRoomStep);
  if (e != 0) e = allocate(wanted);
  if (e == ENOSPC || e == EDQUOT || e == EFBIG) {
    c.full = true;
    return end + IndexRoom(c) <= c.roomEnd ? kDVNoErr : kDVDiskFull;
  }
  return kDVNoErr;  // any other trouble is the write's to report
}

// Writes go through the page cache: the disk takes them in large runs. Their
// writeback is pressed every few seconds by the worker that writes the movie
// so far aside (WriteIndexAside), and the finished movie is synced once, as
// a buffered copy that ends with a sync would be; a write straight to the
// disk for each DMA buffer waits for the disk each time.
DVErr Write(Context& c, uint64_t at, const void* bytes, uint32_t count) {
  const uint32_t err = c.file->buffered.WriteAt(at, bytes, count, nullptr);
  return DVErr(err);
}

// The head of the file as it stands now: a 'free' atom up to the 'mdat'
// atom, whose size reads "to the end of the file" until the end is known.
DVErr WriteHead(Context& c, uint32_t mdatSize) {
  uint8_t head[8 + kCaptureOptionsBytes];
  PutBE32(head, uint32_t(c.geometry.mdatPosition));
  std::memcpy(head + 4, "free", 4);
  // The options inside the 'free' atom, where there is room for them.
  const bool room = c.geometry.mdatPosition >= kCaptureOptionsAt + kCaptureOptionsBytes;
  if (room) PutCaptureOptions(head + kCaptureOptionsAt, c.options);
  if (DVErr err = Write(c, 0, head, room ? sizeof head : 8)) return err;
  PutBE32(head, mdatSize);
  std::memcpy(head + 4, "mdat", 4);
  return Write(c, c.geometry.mdatPosition, head, 8);
}

void CloseFile(Context& c) {
  if (c.file) DirectFileClose(c.file);
  c.file = nullptr;
}

}  // namespace capture_context

CaptureGeometry ComputeCaptureGeometry(bool pal, uint32_t sector, int framesPerBuffer) {
  CaptureGeometry g;
  g.sectorSize = sector ? sector : 512;
  const uint32_t frame = uint32_t(dv::FrameSize(pal));
  g.unitFrames = 1;
  while ((uint64_t(frame) * g.unitFrames) % g.sectorSize != 0) ++g.unitFrames;
  g.alignedUnit = frame * g.unitFrames;
  // The reserve holds a whole DMA buffer as well, so the first group never
  // lands before the start of the file.
  const uint64_t group = uint64_t(frame) * uint64_t(std::max(framesPerBuffer, 0));
  g.headReserve =
      capture_context::RoundUp(std::max<uint64_t>(g.alignedUnit, group) + 16, g.sectorSize);
  g.audioChunk = capture_context::RoundUp(128000, g.sectorSize);
  g.mdatPosition = g.headReserve - 8;
  g.bytesWritten = g.headReserve;
  return g;
}

int16_t CaptureFramesPerBuffer(bool pal, uint32_t sectorSize) {
  const uint32_t most = uint32_t(MaxFramesPerBuffer(pal));
  const uint32_t unit = ComputeCaptureGeometry(pal, sectorSize, 0).unitFrames;
  return int16_t(unit > most ? most : most / unit * unit);
}

uint64_t CaptureByteLimit(uint64_t freeBytes) {
  const uint64_t free = freeBytes > UINT32_MAX ? 0x7FFFFFFF : freeBytes;
  return std::min<uint64_t>(free > kCaptureDiskReserve ? free - kCaptureDiskReserve : 0,
                            0x7F5FFFFF);
}
