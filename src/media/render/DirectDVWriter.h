#pragma once
// DV frames written straight into a render file's data, as one 'mdat' atom
// that starts the file: up to kRecordCount write records (made as the render
// gets ahead of the disk), each a sector-aligned buffer of several frames
// that a worker thread writes to the disk with one direct (uncached) transfer
// while the render fills the next (a transfer a frame spent most of a render
// waiting on the disk's latency). There are enough of them for some seconds
// of frames passed through: the render goes on to draw and encode the
// transition after a cut while the disk takes the cut, instead of waiting
// for all but the last few records of it to be written first.
//
// A "sector" here is the file system's block where that is larger than its
// sectors (ext4 serialises a direct write that ends inside a block, and
// zero-fills the rest of it, at a tenth of the speed of whole blocks).
// Frames are laid end to end from the atom's header on, so most frames start
// and end inside a sector. A record goes to the disk when it has no room for
// another frame (or on Drain); it carries the bytes of the last sector that
// is not yet full over to the next record; Finish writes that last
// sector, cuts the file to the bytes written and puts the atom's header at
// offset 0. The writer opens with the most its atom may come to: the frames'
// bytes and the padding it puts before each frame passed through. When that
// stays below 4 GiB the header is 8 bytes (big-endian size, "mdat"), and a
// frame that would take the atom past it fails (fsDataTooBigErr) rather than
// be written under a size that cannot say it. Otherwise 16 bytes are kept
// for the header and Finish chooses from the atom's real size: a 'wide' atom
// and an 8-byte header while it fits 32 bits, else one 16-byte header (size
// 1, "mdat", 64-bit size).
//
// A frame passed through from a source file (WriteFrom) is not copied: its
// record notes where it lies, and a reader thread reads it straight from the
// source into the record (one direct read for frames that follow each other
// in both files) before handing the record to the worker that writes it, so
// the reads of one record go on while the one before it is being written
// (a span the page cache holds whole is copied from it, not read again). Such a frame starts at the same
// place within a sector as in its source, after up to a sector of padding,
// so the read lands in whole sectors, through the writer's own opening of
// the source (kept until Finish), never one another thread reads through;
// the bytes of its first and last
// sectors that belong to its neighbours are kept around the read. The last
// sector not yet full goes over to the next record with its reads, which
// the reader makes there (the render never waits for a read itself).
//
// A transfer that fails marks its record failed; the next frame, or Finish,
// throws the error (dskFulErr when the disk is full), so a render never reports
// success over lost frames.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "system/DirectIO.h"
#include "system/WorkerThread.h"

class NLDirectDVWriter {
 public:
  static constexpr int kRecordCount = 24;  // 23 MB of NTSC frames, 28 MB of PAL, at most
  static constexpr int kFramesPerRecord = 8;
  static constexpr uint32_t kWaitTicks = 3600;

  using TickSource = std::function<uint32_t()>;
  explicit NLDirectDVWriter(TickSource ticks = {});
  ~NLDirectDVWriter();  // waits for the writes, closes the file
  NLDirectDVWriter(const NLDirectDVWriter&) = delete;
  NLDirectDVWriter& operator=(const NLDirectDVWriter&) = delete;

  // Opens the (existing, empty) file for direct writes of frames of
  // frameBytes; mostBytes is the most the frames' own bytes may come to
  // (the writer adds its padding).
  void Open(const std::string& path, size_t frameBytes, uint64_t mostBytes);
  bool IsOpen() const { return file_.IsOpen(); }
  // The offset the next frame's bytes go to.
  uint64_t Offset() const { return offset_; }
  size_t HeaderSize() const { return header_; }
  // Queues the frame's bytes at Offset() and advances it; throws the error
  // of an earlier write that failed.
  void Write(const uint8_t* bytes, size_t size);
  // Whether WriteFrom takes frames of the source (its transfers fit this
  // file's sectors and the records' memory).
  bool CanWriteFrom(const sys::DirectIOFile& source) const;
  // Queues the frame of `size` bytes at `at` in `source` (open for direct
  // reads, and holding all of those bytes), read by the worker straight
  // into its record; answers the offset the frame goes to (Offset() before
  // the call, or up to a sector after it). Throws as Write.
  uint64_t WriteFrom(std::shared_ptr<sys::DirectIOFile> source, uint64_t at, size_t size);
  // Waits until every queued write is on the disk (throws as Write).
  void Drain();
  // Writes what is left, cuts the file to its bytes, writes the header and
  // closes the file; throws as Write.
  void Finish();
  // Closes without finishing (the file is being given up).
  void Abandon();

  // The largest atom the 8-byte header may say (tests lower it; 0 restores
  // 4 GiB less one).
  static void SetWideThresholdForTests(uint64_t bytes);
  // Leaves a hole of `bytes` (whole sectors) in the file in place of frames,
  // so that tests reach sizes past 4 GiB without writing them.
  void SkipForTests(uint64_t bytes);

 private:
  // Bytes of a record read from a source file: the whole sectors
  // [bufferAt, bufferAt + length) of the buffer come from `fileAt` in the
  // source, of which only [keepFrom, keepTo) are the frames'.
  struct SourceRead {
    std::shared_ptr<sys::DirectIOFile> file;
    uint64_t fileAt = 0;
    size_t bufferAt = 0, length = 0, keepFrom = 0, keepTo = 0;
  };
  struct Record {
    sys::AlignedBuffer buffer;
    std::vector<SourceRead> reads;  // made by the worker before the write
    uint64_t at = 0;
    size_t count = 0;
    bool done = true;
    uint32_t error = 0;
    uint32_t readError = 0;  // the reader's, handed to the worker with the record
  };
  // A new free record, while there are fewer than kRecordCount; false when
  // there are that many or its memory cannot be had.
  bool AddRecord();
  Record* TakeFree();
  void Submit(Record* record);
  // The record being filled to the disk: its whole sectors written, the
  // rest carried over.
  void SubmitFilling();
  bool WaitDone(Record* record);  // false after kWaitTicks
  void ThrowIfFailed(Record* record);
  void ReadSources(Record* record);  // on the reader
  void WriteRecord(Record* record);  // on the worker
  void StopWorker();
  void WriteSync(uint64_t at, const uint8_t* bytes, size_t count);
  // A record to fill, with the carried bytes at its start.
  void StartFilling();
  // The reads of the carried bytes that come from a source (from `whole`
  // of the record), made again for the record that takes them.
  void CarryReads(const Record& record, size_t whole);
  // Fails when `bytes` more would take an atom of the 8-byte header past
  // what its size can say.
  void CheckRoom(uint64_t bytes) const;

  // The writer's own opening of a source file given to WriteFrom (the
  // source itself when it cannot be opened again).
  std::shared_ptr<sys::DirectIOFile> OwnOpening(const std::shared_ptr<sys::DirectIOFile>& source);

  TickSource ticks_;
  sys::DirectIOFile file_;
  // Sources given to WriteFrom, each with the writer's own opening.
  std::vector<std::pair<std::shared_ptr<sys::DirectIOFile>, std::shared_ptr<sys::DirectIOFile>>>
      sources_;
  size_t sector_ = 512;
  size_t frameBytes_ = 0;
  size_t capacity_ = 0;  // of a record's buffer
  size_t header_ = 8;
  uint64_t offset_ = 0;
  // The bytes from carryAt_ (a sector boundary) to offset_ not yet written.
  uint64_t carryAt_ = 0;
  std::vector<uint8_t> carry_;
  std::vector<SourceRead> carryReads_;  // of carry_'s bytes, from its start
  // The record being filled (from carryAt_), and its bytes so far.
  Record* filling_ = nullptr;
  size_t fill_ = 0;
  std::vector<std::unique_ptr<Record>> records_;
  std::deque<Record*> free_;
  std::deque<Record*> pending_;

  std::deque<Record*> jobs_;  // guarded by the worker's lock
  sys::WorkerThread worker_;
  // After the worker it hands records to: it ends first.
  std::deque<Record*> reads_;  // guarded by the reader's lock
  sys::WorkerThread reader_;
};
