#pragma once
// Capture to a movie file (slot 0). Frames go from the DMA buffers to the
// file, a whole buffer a write, through the page cache and synced every few
// seconds and at the end, with the movie's sample tables made as
// references into the same file; audio is gathered into chunks; one
// timecode sample marks where the tape's timecode starts. The file:
//
//   0                  'free' atom over the unused head
//   head - G - 8       'mdat' atom, G = bytes of the first video group
//   head - G           the first video group
//   head ...           later groups, audio chunks padded to sectors, the timecode sample
//   end                'moov'
//
// The head reserve always holds the first group, so every later write
// starts on a sector boundary of the volume.
#include <cstdint>
#include <string>
#include <vector>

#include "dvlib/DVHandle.h"
#include "movie/Movies.h"

using CaptureFrameProc = void (*)(DVHandle h, const uint8_t* frame, uint32_t length, void* refCon);

struct CaptureStatus {
  bool timecodeBreak = false;
  bool audioChange = false;
  bool tooManyBreaks = false;
  uint8_t breakTimecode[4] = {};
  // The newest break is frames without timecode (blank tape): the recording
  // ended at breakTimecode. Cleared when the timecode comes back.
  bool recordingEnded = false;
  // In a range, the tape's timecode went back (a section recorded over):
  // the frames it gave again, or gave outside the range, are not in the
  // movie. wentBackTimecode: the last timecode in step before it first did.
  bool timecodeWentBack = false;
  uint8_t wentBackTimecode[4] = {};
  // In a range, the first frame kept lies past the in point: its timecode,
  // and whether the tape's timecode was seen to jump over the in point to
  // it (from a frame before the in point, blank tape or none between).
  bool beganPastIn = false;
  bool jumpedOverIn = false;
  uint8_t rangeFirstTimecode[4] = {};
  // The movie so far could not be written aside (a capture cut short would
  // not be recovered); the capture goes on.
  bool indexFailed = false;
};

struct CaptureGeometry {
  uint32_t sectorSize = 0;
  uint32_t alignedUnit = 0;  // bytes: the fewest whole frames that fill whole sectors
  uint32_t unitFrames = 0;
  uint32_t headReserve = 0;
  uint32_t audioChunk = 0;
  uint64_t mdatPosition = 0;
  uint64_t bytesWritten = 0;
  uint64_t byteLimit = 0;
  uint64_t directBytes = 0;  // of the bytes written, those that went around the page cache (none)
};

constexpr uint32_t kCaptureFileLimit = 0x7F500000;  // above this a stop is for the file's size
constexpr uint64_t kCaptureDiskReserve = 10485760;  // bytes left free on the volume

// Opens slot 0 with the buffers (6, of CaptureFramesPerBuffer frames for
// the sector size of the volume of the current folder), frame layout and
// audio tables.
DVErr OpenCaptureContext(DVHandle h, bool wide);
DVErr CloseCaptureContext(DVHandle h);
// `movie` is a new movie of `movieFileRef`, whose file `spec` names; the
// capture writes that file.
DVErr BeginCaptureToFile(DVHandle h, const FSSpec* spec, Movie movie, int16_t movieFileRef);
DVErr ProbeDVStream(DVHandle h);
DVErr CreateCaptureTracks(DVHandle h);
DVErr PrepareCapture(DVHandle h, bool rangeMode);
DVErr SetCaptureOptions(DVHandle h, uint8_t options);
uint8_t GetCaptureOptions(DVHandle h);
DVErr SetCaptureInPoint(DVHandle h, const uint8_t hmsf[4]);
DVErr SetCaptureOutPoint(DVHandle h, const uint8_t hmsf[4]);
DVErr SetCaptureFrameProc(DVHandle h, CaptureFrameProc proc, void* refCon);
DVErr SetAudioMonitor(DVHandle h, bool on);
// One step of the capture: at most 10 frames.
DVErr CaptureIdle(DVHandle h);
bool IsCaptureStopped(DVHandle h);
// Ends the capture from outside (the user stopped it, or the deck went away).
DVErr StopCapture(DVHandle h);
DVErr GetCaptureStatus(DVHandle h, CaptureStatus* out);
// Tenths of a MiB a second of the movie written so far: the bytes of its
// frames and sound over the time they play (0 before any is written).
int32_t GetCaptureDataRate(DVHandle h);
// Completes the movie and syncs its file. kDVNotOnDisk: the movie is
// complete (the caller disposes of it as of a finished one) but its sync
// failed, so the disk may not hold it whole.
DVErr FinishCaptureMovie(DVHandle h);
DVErr GetCaptureGeometry(DVHandle h, CaptureGeometry* out);
// The most a capture may write on a volume with this much free space.
uint64_t CaptureByteLimit(uint64_t freeBytes);
// Frames a DMA buffer holds for capture: the most a buffer may hold whose
// bytes fill whole sectors, so every group after the first goes straight to
// the disk (8 for both systems at 512 bytes); the most a buffer may hold
// when even the fewest frames that fill whole sectors are more.
int16_t CaptureFramesPerBuffer(bool pal, uint32_t sectorSize);
// The geometry for a sector size and DMA buffer (exposed for tests).
CaptureGeometry ComputeCaptureGeometry(bool pal, uint32_t sectorSize, int framesPerBuffer);

#include "dvlib/CaptureRecovery.h"
