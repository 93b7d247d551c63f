/*
 * Keeps page-aligned frame memory registered with the driver and tracks which frames are out of
 * its hands. AllocateIsoBuffers makes the memory and BuildIsoSet registers it with a session; a
 * direction is then set up, the DMA started, and frames travel out by token and back by the same
 * token. Groups collect the frames of one buffer until it can be written whole, then give them
 * back together. All state sits in the handle's slot, and because asking for the session can start
 * one, which rebuilds the set, tokens do not outlive a rebuild.
 */
#include "dvlib/IsoBuffers.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "dv/DifLayout.h"
#include "system/DirectIO.h"

namespace {

enum Direction : int16_t { kNone = 0, kReceive = 1, kTransmit = 2 };

// One contiguous block cut into equal frames. The frame addresses point into the block, so they
// hold only as long as it does.
struct Buffer {
  sys::AlignedBuffer block;
  struct Frame {
    uint8_t* address = nullptr;
    // The driver's token from the last time this frame was taken out; KeepDMAFrame checks against
    // it and ReleaseFrameGroup returns the frame by it.
    uint32_t token = 0;
    // True while a frame group holds the frame; it tells ReleaseFrameGroup which frames to give
    // back.
    bool held = false;
  } frames[kMaxFramesPerBuffer];
};

struct IsoBufferSet final : DVSlotObject {
  DVFWSharedDMA* shared = nullptr;
  uint32_t isoSet = 0;
  uint32_t sharedWords[2] = {};
  bool dmaRunning = false, dmaStarting = false, transferSetUp = false, transferSettingUp = false;
  bool pal = false;
  int16_t bufferCount = 0;
  int16_t framesPerBuffer = 0;
  int16_t direction = kNone;
  // freeFrames falls as a frame is taken out, rises as one is put in, and returns to totalFrames
  // whenever the tokens are voided.
  int16_t freeFrames = 0, totalFrames = 0;
  // How many optional words the driver's shared record carries; GetDMAStatistics reads no further
  // than this allows.
  uint32_t extraWords = 0;
  DVDMAStatistics current, snapshot;
  std::vector<Buffer> buffers;
  // A frame taken out and kept for the next group (KeepDMAFrame).
  uint32_t keptToken = 0;
  uint8_t* keptFrame = nullptr;
};

IsoBufferSet* Set(DVHandle h) { return DVSlotAs<IsoBufferSet>(h, kDVSlotIsoBuffers); }

uint32_t FrameBytes(const IsoBufferSet& s) { return uint32_t(dv::FrameSize(s.pal)); }

// The kept frame is forgotten (the set was made anew: its token is void).
void ForgetKept(IsoBufferSet& s) {
  s.keptToken = 0;
  s.keptFrame = nullptr;
}

// Where a frame the driver handed out lives: buffer and index; false when
// it is none of ours.
bool Locate(IsoBufferSet& s, const uint8_t* frame, int* buffer, int* index) {
  // An address must fall on the start of a frame. With NTSC frames of 120000 bytes, one 240000
  // bytes past a buffer's first frame gives index 2, while one 240080 past gives false.
  for (int b = 0; b < s.bufferCount; ++b) {
    const uint8_t* first = s.buffers[size_t(b)].frames[0].address;
    if (frame >= first && frame < first + size_t(s.framesPerBuffer) * FrameBytes(s)) {
      const size_t offset = size_t(frame - first);
      if (offset % FrameBytes(s) != 0) return false;
      *buffer = b;
      *index = int(offset / FrameBytes(s));
      return true;
    }
  }
  return false;
}

}  // namespace

DVErr AllocateIsoBuffers(DVHandle h, int16_t bufferCount, int16_t framesPerBuffer) {
  if (!h || bufferCount <= 0 || framesPerBuffer <= 0) return paramErr;
  // Noted before the slot is opened, because afterwards the set exists either way.
  const bool fresh = !Set(h);
  DVErr err = OpenDVSlot<IsoBufferSet>(h, kDVSlotIsoBuffers, [&](IsoBufferSet& s) -> DVErr {
    s.pal = h->pal;
    s.bufferCount = bufferCount;
    // Clamped to what the system allows: a PAL request for 4 buffers of 15 frames becomes 4 of 8,
    // so totalFrames is 32.
    s.framesPerBuffer = std::min<int16_t>(framesPerBuffer, MaxFramesPerBuffer(h->pal));
    s.freeFrames = s.totalFrames = int16_t(s.bufferCount * s.framesPerBuffer);
    s.buffers.resize(size_t(bufferCount));
    const size_t bytes = size_t(s.framesPerBuffer) * FrameBytes(s);
    for (Buffer& b : s.buffers) {
      if (b.block.Allocate(bytes) != 0) return memFullErr;
      // The block starts on a page, so a buffer written from its first frame
      // goes straight to the disk; frame sizes keep every frame on 32 bytes.
      uint8_t* base = b.block.data();
      for (int i = 0; i < s.framesPerBuffer; ++i)
        b.frames[i].address = base + size_t(i) * FrameBytes(s);
    }
    return kDVNoErr;
  });
  // Only a set made by this call is registered here. BuildIsoSet finds the set through the slot,
  // so it has to run after the slot is open.
  if (err != kDVNoErr || !fresh) return err;
  err = BuildIsoSet(h);
  return err;
}

DVErr FreeIsoBuffers(DVHandle h) {
  return CloseDVSlot<IsoBufferSet>(h, kDVSlotIsoBuffers, [h](IsoBufferSet& s) {
    // Reads the reference directly instead of through GetDeckSessionRef, so that freeing the
    // buffers does not start a session just to end it.
    const DVFWRef session = h->sessionNotStarted ? 0 : h->driverRef;
    if (session && s.isoSet) {
      if (s.dmaRunning) StopDVFWDMA(s.isoSet, session);
      if (s.transferSetUp) ShutdownDVFWXfer(s.isoSet, session);
    }
    // The driver lets go of the regions when the session ends, before they are freed.
    if (session) EndDVSession(session);
    h->sessionNotStarted = true;
  });
}

DVErr BuildIsoSet(DVHandle h) {
  IsoBufferSet* s = Set(h);
  if (!s) return kDVNotOpen;
  // Starting the session restores the transfer, which builds the set.
  const bool running = !h->sessionNotStarted;
  const DVFWRef session = GetDeckSessionRef(h);
  if (!session) return kDVNoSession;
  // A session that was started by the call above has been through this function already; going on
  // would register every frame twice.
  if (!running) return kDVNoErr;
  for (Buffer& b : s->buffers) {
    for (int i = 0; i < s->framesPerBuffer; ++i) {
      if (DVFWErr err = SetupDVFWIsoBuffer(b.frames[i].address, FrameBytes(*s), 0, session))
        return err;
      b.frames[i].token = 0;
      b.frames[i].held = false;
    }
  }
  // A newly registered set has every frame with the driver, so the count starts full and a kept
  // token no longer means anything.
  s->freeFrames = s->totalFrames;
  ForgetKept(*s);
  if (DVFWErr err = NewDVFWIsoSet(s->pal ? 1 : 0, &s->isoSet, session)) return err;
  if (DVFWErr err = GetDVFWSharedDMAData(s->isoSet, &s->shared, session)) return err;
  s->extraWords = s->shared->extraWords;
  s->sharedWords[0] = h->sharedWords[0];
  s->sharedWords[1] = h->sharedWords[1];
  // The counts belong to the shared record just fetched; a snapshot of the earlier record would
  // make the differences meaningless.
  s->current = s->snapshot = {};
  return kDVNoErr;
}

namespace {

// Switches the set to a direction, or does nothing when that direction is already set up. A
// running DMA is stopped first and the old transfer shut down before the new one is set up.
DVErr SetupDirection(DVHandle h, int16_t direction) {
  IsoBufferSet* s = Set(h);
  if (!s) return kDVNotOpen;
  const DVFWRef session = GetDeckSessionRef(h);
  if (!session) return kDVNoSession;
  if (s->direction == direction && s->transferSetUp) return kDVNoErr;
  // Recorded before the driver is asked, so it stays even if the setup fails; transferSetUp is
  // then false, and a second call with the same direction tries again.
  s->direction = direction;
  if (s->dmaRunning) {
    StopDVFWDMA(s->isoSet, session);
    s->dmaRunning = false;
  }
  if (s->transferSetUp) {
    ShutdownDVFWXfer(s->isoSet, session);
    s->transferSetUp = false;
  }
  s->transferSettingUp = true;
  const DVFWErr err =
      SetupDVFWForXfer(s->isoSet, direction == kTransmit ? kDVFWTransmit : kDVFWReceive, session);
  s->transferSettingUp = false;
  s->transferSetUp = err == kDVFWNoErr;
  // Tokens from the earlier transfer are void, so a group still open across this call has nothing
  // left to give back.
  for (Buffer& b : s->buffers) {
    for (auto& f : b.frames) f.token = 0, f.held = false;
  }
  s->freeFrames = s->totalFrames;
  ForgetKept(*s);
  return err;
}

}  // namespace

DVErr SetupIsoReceive(DVHandle h) { return SetupDirection(h, kReceive); }
DVErr SetupIsoTransmit(DVHandle h) { return SetupDirection(h, kTransmit); }

DVErr StartIsoDMA(DVHandle h) {
  IsoBufferSet* s = Set(h);
  if (!s) return kDVNotOpen;
  if (s->dmaRunning) return kDVNoErr;
  const DVFWRef session = GetDeckSessionRef(h);
  if (!session) return kDVNoSession;
  s->dmaStarting = true;
  const DVFWErr err = StartDVFWDMA(s->isoSet, session);
  s->dmaStarting = false;
  // Follows the driver's answer, so a failed start can be tried again, while a call during a
  // running DMA returns at once.
  s->dmaRunning = err == kDVFWNoErr;
  return err;
}

DVErr StopIsoDMA(DVHandle h) {
  IsoBufferSet* s = Set(h);
  if (!s) return kDVNotOpen;
  if (!s->dmaRunning) return kDVNoErr;
  // The kept frame goes back to the driver while the DMA still counts as running.
  if (s->keptFrame) {
    PutDMAFrameIn(h, s->keptToken);
    ForgetKept(*s);
  }
  // Cleared before the session is asked for: starting one restores the transfer, and the restore
  // would start the DMA again from this flag.
  s->dmaRunning = false;
  const DVFWRef session = GetDeckSessionRef(h);
  if (!session) return kDVNoSession;
  return StopDVFWDMA(s->isoSet, session);
}

// The direction stays recorded, so RestoreIsoTransfer can still set it up under a later session.
DVErr ShutdownIsoTransfer(DVHandle h) {
  IsoBufferSet* s = Set(h);
  if (!s) return kDVNotOpen;
  const DVFWRef session = GetDeckSessionRef(h);
  if (!session) return kDVNoSession;
  s->transferSetUp = false;
  s->dmaRunning = false;
  return ShutdownDVFWXfer(s->isoSet, session);
}

DVErr RestoreIsoTransfer(DVHandle h) {
  IsoBufferSet* s = Set(h);
  if (!s) return kDVNotOpen;
  // Both are saved first because the fields are reset below. The reset makes SetupDirection and
  // StartIsoDMA do their work instead of returning early, and no driver call is made for the old
  // set.
  const int16_t direction = s->direction;
  const bool running = s->dmaRunning;
  s->transferSetUp = s->dmaRunning = false;
  s->direction = kNone;
  if (DVErr err = BuildIsoSet(h)) return err;
  if (direction != kNone) {
    if (DVErr err = SetupDirection(h, direction)) return err;
  }
  return running ? StartIsoDMA(h) : DVErr(kDVNoErr);
}

// The buffers, direction and dmaRunning are left alone, since RestoreIsoTransfer reads them to
// bring the transfer back.
DVErr ClearIsoDriverFields(DVHandle h) {
  IsoBufferSet* s = Set(h);
  if (!s) return kDVNotOpen;
  s->shared = nullptr;
  s->isoSet = 0;
  s->sharedWords[0] = s->sharedWords[1] = 0;
  return kDVNoErr;
}

bool IsIsoSetLive(DVHandle h) {
  IsoBufferSet* s = Set(h);
  return s && s->isoSet != 0;
}

bool IsIsoConnectionLost(DVHandle h) {
  IsoBufferSet* s = Set(h);
  return s && s->isoSet != 0 && s->shared && s->shared->connectionLost != 0;
}

DVErr GetIsoBufferCount(DVHandle h, int16_t* count) {
  if (!count) return paramErr;
  IsoBufferSet* s = Set(h);
  if (!s) return kDVNotOpen;
  *count = s->bufferCount;
  return kDVNoErr;
}

int16_t GetIsoFramesPerBuffer(DVHandle h) {
  IsoBufferSet* s = Set(h);
  return s ? s->framesPerBuffer : 0;
}

// Gives -1 when there is no set, no session or no answer from the driver, which keeps those cases
// apart from a true count of 0.
int32_t GetPendingDMAInterrupts(DVHandle h) {
  IsoBufferSet* s = Set(h);
  if (!s) return -1;
  const DVFWRef session = GetDeckSessionRef(h);
  if (!session || !s->isoSet) return -1;
  uint32_t n = 0;
  if (GetDVFWNumPendingInts(s->isoSet, &n, session) != kDVFWNoErr) return -1;
  return int32_t(n);
}

DVErr GetDMAFrameOut(DVHandle h, uint32_t* token, uint8_t** frame, uint32_t* length) {
  if (!h || !token || !frame) return paramErr;
  IsoBufferSet* s = Set(h);
  if (!s) return kDVNotOpen;
  const DVFWRef session = GetDeckSessionRef(h);
  if (!session || !s->isoSet) return kDVNoPack;
  if (s->keptFrame) {
    // Frames are taken in order: the one kept for a group goes back.
    const uint32_t kept = s->keptToken;
    // Forgotten before it is put in, so the same token cannot be returned a second time.
    ForgetKept(*s);
    PutDMAFrameIn(h, kept);
  }
  void* address = nullptr;
  uint32_t len = 0, sequence = 0;
  if (GetDVFWDMABufferOut(s->isoSet, token, &address, &len, &sequence, session) != kDVFWNoErr ||
      *token == 0) {
    return kDVNoPack;
  }
  int b = 0, i = 0;
  if (!Locate(*s, static_cast<uint8_t*>(address), &b, &i)) {
    // Goes straight to the driver, not through PutDMAFrameIn, because freeFrames has not been
    // lowered for this frame.
    PutDVFWDMABufferIn(s->isoSet, *token, session);
    return kDVNoPack;
  }
  *frame = static_cast<uint8_t*>(address);
  if (length) *length = len;
  (*frame)[3] = uint8_t(s->pal ? (*frame)[3] | 0x80 : (*frame)[3] & 0x7F);
  s->buffers[size_t(b)].frames[i].token = *token;
  --s->freeFrames;
  ++s->current.taken;
  return kDVNoErr;
}

DVErr PutDMAFrameIn(DVHandle h, uint32_t token) {
  IsoBufferSet* s = Set(h);
  if (!s) return kDVNotOpen;
  const DVFWRef session = GetDeckSessionRef(h);
  if (!session) return kDVNoSession;
  ++s->freeFrames;
  return PutDVFWDMABufferIn(s->isoSet, token, session);
}

DVErr KeepDMAFrame(DVHandle h, uint32_t token, uint8_t* frame) {
  IsoBufferSet* s = Set(h);
  if (!s) return kDVNotOpen;
  int b = 0, i = 0;
  if (!frame || !Locate(*s, frame, &b, &i) || s->buffers[size_t(b)].frames[i].token != token)
    return paramErr;
  // Only one frame can be kept, so an earlier one goes back to the driver first.
  if (s->keptFrame) PutDMAFrameIn(h, s->keptToken);
  s->keptToken = token;
  s->keptFrame = frame;
  --s->current.taken;  // counted when a group takes it
  return kDVNoErr;
}

DVErr TakeFrameIntoGroup(DVHandle h, DVFrameGroup* group) {
  if (!group) return paramErr;
  IsoBufferSet* s = Set(h);
  if (!s) return kDVNotOpen;
  uint32_t token = 0;
  uint8_t* frame = nullptr;
  // A kept frame can only open a group. When the group already has frames, GetDMAFrameOut gives
  // the kept one back and takes the next.
  if (s->keptFrame && group->buffer < 0) {
    token = s->keptToken;
    frame = s->keptFrame;
    ForgetKept(*s);
    ++s->current.taken;
  } else if (DVErr err = GetDMAFrameOut(h, &token, &frame, nullptr)) {
    return err;
  }
  int b = 0, i = 0;
  // The result needs no check: a kept frame and one from GetDMAFrameOut have both been located
  // before.
  Locate(*s, frame, &b, &i);
  Buffer& buffer = s->buffers[size_t(b)];
  buffer.frames[i].held = true;
  // Only the first frame sets the buffer and the start address. Callers should release the group
  // once it is full, because the release looks for held frames in this one buffer.
  if (group->buffer < 0) {
    group->buffer = int16_t(b);
    group->first = frame;
  }
  ++group->frames;
  group->bytes += FrameBytes(*s);
  // Judged by position, not by count: with 15 frames to a buffer, index 14 fills the group even if
  // it began at index 3 and holds 12 frames.
  group->full = i == s->framesPerBuffer - 1;
  return kDVNoErr;
}

DVErr ReleaseFrameGroup(DVHandle h, DVFrameGroup* group) {
  if (!group) return paramErr;
  IsoBufferSet* s = Set(h);
  if (!s) return kDVNotOpen;
  if (group->buffer >= 0) {
    Buffer& buffer = s->buffers[size_t(group->buffer)];
    for (int i = 0; i < s->framesPerBuffer; ++i) {
      if (!buffer.frames[i].held) continue;
      buffer.frames[i].held = false;
      PutDMAFrameIn(h, buffer.frames[i].token);
    }
  }
  *group = DVFrameGroup{};
  return kDVNoErr;
}

// Takes frames out and hands each straight back until none comes. A kept frame is returned by the
// first call, and the drained frames count as taken until the next snapshot.
DVErr DrainDMAFrames(DVHandle h) {
  uint32_t token = 0;
  uint8_t* frame = nullptr;
  while (GetDMAFrameOut(h, &token, &frame, nullptr) == kDVNoErr) PutDMAFrameIn(h, token);
  return kDVNoErr;
}

DVErr SnapshotDMAStatistics(DVHandle h) {
  IsoBufferSet* s = Set(h);
  if (!s) return kDVNotOpen;
  DVDMAStatistics since;
  GetDMAStatistics(h, &since);  // brings the current words up to date
  s->snapshot = s->current;
  return kDVNoErr;
}

DVErr GetDMAStatistics(DVHandle h, DVDMAStatistics* out) {
  if (!out) return paramErr;
  IsoBufferSet* s = Set(h);
  if (!s) return kDVNotOpen;
  // Without a shared record, after the device went away, the driver counts last read stay in use.
  if (s->shared) {
    s->current.damaged = s->shared->damaged;
    s->current.lostUnknown = s->shared->lostUnknown;
    // With no extra words neither count is read, with one only lost, and with two or more dropped
    // as well.
    if (s->extraWords >= 1) s->current.lost = s->shared->lost;
    if (s->extraWords > 1) s->current.dropped = s->shared->dropped;
  }
  // Unsigned differences stay right when a counter wraps: a snapshot of 0xFFFFFFFE and a current
  // value of 3 give 5.
  out->damaged = s->current.damaged - s->snapshot.damaged;
  out->lost = s->current.lost - s->snapshot.lost;
  out->dropped = s->current.dropped - s->snapshot.dropped;
  out->taken = s->current.taken - s->snapshot.taken;
  out->lostUnknown = s->current.lostUnknown - s->snapshot.lostUnknown;
  return kDVNoErr;
}
