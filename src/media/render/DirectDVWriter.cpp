#include "media/render/DirectDVWriter.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <utility>

#include "foundation/Failure.h"
#include "toolbox/ByteOrder.h"
#include "toolbox/ToolboxTypes.h"

namespace {

std::atomic<uint64_t> gWideThreshold{uint64_t(0xFFFFFFFFu)};

uint32_t SystemTicks() {
  using namespace std::chrono;
  return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count() * 60 /
                  1000);
}

long OSErrOf(uint32_t sysErr) { return sysErr == sys::kDiskFull ? dskFulErr : ioErr; }

size_t RoundUp(size_t n, size_t to) { return (n + to - 1) / to * to; }

}  // namespace

void NLDirectDVWriter::SetWideThresholdForTests(uint64_t bytes) {
  gWideThreshold = bytes ? bytes : uint64_t(0xFFFFFFFFu);
}

NLDirectDVWriter::NLDirectDVWriter(TickSource ticks)
    : ticks_(ticks ? std::move(ticks) : TickSource(SystemTicks)) {}

NLDirectDVWriter::~NLDirectDVWriter() { Abandon(); }

void NLDirectDVWriter::Open(const std::string& path, size_t frameBytes, uint64_t mostBytes) {
  Abandon();
  if (uint32_t err = file_.Open(path, sys::kFileReadWrite)) FailWithError(OSErrOf(err));
  frameBytes_ = frameBytes;
  // Records and frames passed through keep to the file system's blocks, not
  // just its sectors: a write that ends inside a block is serialised.
  sector_ = std::max<size_t>({512, file_.SectorSize(), file_.MemoryAlignment(), file_.BlockSize()});
  capacity_ = RoundUp(kFramesPerRecord * frameBytes + 2 * sector_, sector_);
  records_.clear();
  free_.clear();
  pending_.clear();
  // One record now, the others as the render gets ahead of the disk: a short
  // render never touches the memory of them all.
  if (!AddRecord()) {
    file_.Close();
    FailWithError(memFullErr);
  }
  // The header: until Finish, an atom that runs to the end of the file. A
  // frame passed through may follow up to a sector less one of padding.
  const uint64_t mostFrames = frameBytes > 0 ? (mostBytes + frameBytes - 1) / frameBytes : 0;
  const uint64_t mostAtom = 8 + mostBytes + mostFrames * (sector_ - 1);
  header_ = mostAtom > gWideThreshold.load() ? 16 : 8;
  carry_.assign(header_, 0);
  if (header_ == 16) {
    toolbox::WriteU32BE(carry_.data(), 8);
    toolbox::WriteU32BE(carry_.data() + 4, FOUR_CHAR("wide"));
  }
  toolbox::WriteU32BE(carry_.data() + header_ - 4, FOUR_CHAR("mdat"));
  carryReads_.clear();
  carryAt_ = 0;
  offset_ = header_;
  filling_ = nullptr;
  fill_ = 0;
  // Reads and writes queued before a stop are still made.
  worker_.Start([this](bool) -> sys::WorkerThread::Work {
    if (jobs_.empty()) return {};
    Record* r = jobs_.front();
    jobs_.pop_front();
    return [this, r] { WriteRecord(r); };
  });
  reader_.Start([this](bool) -> sys::WorkerThread::Work {
    if (reads_.empty()) return {};
    Record* r = reads_.front();
    reads_.pop_front();
    return [this, r] { ReadSources(r); };
  });
}

void NLDirectDVWriter::ReadSources(Record* r) {
  uint32_t err = 0;
  for (const SourceRead& read : r->reads) {
    if (err || read.bufferAt >= r->count) break;
    // Only what goes to the disk now; the neighbours' bytes in the first
    // and last sectors are put back after the read.
    const size_t length = std::min(read.length, r->count - read.bufferAt);
    uint8_t* base = r->buffer.data() + read.bufferAt;
    const size_t head = read.keepFrom - read.bufferAt;
    const size_t tail = std::min(read.keepTo - read.bufferAt, length);
    const std::vector<uint8_t> before(base, base + head), after(base + tail, base + length);
    size_t got = 0;
    err = read.file->ReadAtCachedFirst(read.fileAt, base, length, &got);
    if (err == 0 && got < tail) err = sys::kHandleEof;
    if (!before.empty()) std::memcpy(base, before.data(), before.size());
    if (!after.empty()) std::memcpy(base + tail, after.data(), after.size());
  }
  r->reads.clear();
  r->readError = err;
  worker_.Post([&] { jobs_.push_back(r); });
}

void NLDirectDVWriter::WriteRecord(Record* r) {
  uint32_t err = r->readError;
  size_t done = 0;
  if (err == 0) err = file_.WriteAt(r->at, r->buffer.data(), r->count, &done);
  if (err == 0 && done != r->count) err = sys::kDiskFull;
  worker_.Publish([&] {
    r->error = err;
    r->done = true;
  });
}

void NLDirectDVWriter::StopWorker() {
  reader_.Stop();
  reads_.clear();
  worker_.Stop();
  jobs_.clear();
}

bool NLDirectDVWriter::WaitDone(Record* r) {
  return worker_.WaitTicks(ticks_, kWaitTicks, std::chrono::milliseconds(20),
                           [&] { return r->done; });
}

void NLDirectDVWriter::ThrowIfFailed(Record* r) {
  const uint32_t err = worker_.Locked([&] { return r->error; });
  if (err) FailWithError(OSErrOf(err));
}

bool NLDirectDVWriter::AddRecord() {
  if (records_.size() >= size_t(kRecordCount)) return false;
  auto r = std::make_unique<Record>();
  // Every page of a record is written before long: made resident at once
  // (the system zero-fills them), not faulted in page by page as the frames
  // and reads first touch them; or the memory of an earlier render's
  // record, cleared, which costs far less than new memory.
  if (sys::BufferPool::Take(capacity_, true, &r->buffer) != 0) return false;
  free_.push_back(r.get());
  records_.push_back(std::move(r));
  return true;
}

NLDirectDVWriter::Record* NLDirectDVWriter::TakeFree() {
  // Finished records go back to the free queue, failures surface here.
  while (!pending_.empty()) {
    Record* r = pending_.front();
    if (!worker_.Locked([&] { return r->done; })) break;
    pending_.pop_front();
    free_.push_back(r);
    ThrowIfFailed(r);
  }
  // A record that cannot be had is done without: the oldest write is waited for.
  if (free_.empty() && !AddRecord()) {
    Record* oldest = pending_.front();
    if (!WaitDone(oldest)) FailWithError(ioErr);
    pending_.pop_front();
    free_.push_back(oldest);
    ThrowIfFailed(oldest);
  }
  Record* r = free_.front();
  free_.pop_front();
  r->reads.clear();
  return r;
}

void NLDirectDVWriter::Submit(Record* r) {
  worker_.Locked([&] {
    r->done = false;
    r->error = 0;
  });
  r->readError = 0;
  pending_.push_back(r);
  // A record with frames of a source goes to the disk after its reads.
  if (r->reads.empty())
    worker_.Post([&] { jobs_.push_back(r); });
  else
    reader_.Post([&] { reads_.push_back(r); });
}

void NLDirectDVWriter::CheckRoom(uint64_t bytes) const {
  if (header_ == 8 && offset_ + bytes > gWideThreshold.load()) FailWithError(fsDataTooBigErr);
}

void NLDirectDVWriter::Write(const uint8_t* bytes, size_t size) {
  if (!IsOpen()) FailWithError(ioErr);
  CheckRoom(size);
  if (filling_ && fill_ + size > capacity_) SubmitFilling();
  if (!filling_) {
    if (carry_.size() + size < sector_) {
      // Not a sector yet: kept until more comes.
      carry_.insert(carry_.end(), bytes, bytes + size);
      offset_ += size;
      return;
    }
    StartFilling();
    if (fill_ + size > capacity_) FailWithError(ioErr);
  }
  std::memcpy(filling_->buffer.data() + fill_, bytes, size);
  fill_ += size;
  offset_ += size;
  // Full when another frame would not fit: to the disk now, while the
  // render makes the next frames.
  if (fill_ + frameBytes_ > capacity_) SubmitFilling();
}

void NLDirectDVWriter::StartFilling() {
  Record* r = TakeFree();
  std::memcpy(r->buffer.data(), carry_.data(), carry_.size());
  r->reads = std::move(carryReads_);
  carryReads_.clear();
  fill_ = carry_.size();
  carry_.clear();
  filling_ = r;
}

bool NLDirectDVWriter::CanWriteFrom(const sys::DirectIOFile& source) const {
  return source.IsOpen() && source.SectorSize() > 0 && source.MemoryAlignment() > 0 &&
         sector_ % source.SectorSize() == 0 && sector_ % source.MemoryAlignment() == 0 &&
         sector_ <= 4096;  // the records' buffers start on a page
}

std::shared_ptr<sys::DirectIOFile> NLDirectDVWriter::OwnOpening(
    const std::shared_ptr<sys::DirectIOFile>& source) {
  for (const auto& [given, own] : sources_)
    if (given == source) return own;
  auto own = std::make_shared<sys::DirectIOFile>();
  const std::string path = "/proc/self/fd/" + std::to_string(source->Descriptor());
  if (own->Open(path, sys::kFileRead) != 0 || !CanWriteFrom(*own)) own = source;
  sources_.emplace_back(source, own);
  return own;
}

uint64_t NLDirectDVWriter::WriteFrom(std::shared_ptr<sys::DirectIOFile> given, uint64_t at,
                                     size_t size) {
  if (!IsOpen() || !given || !CanWriteFrom(*given)) FailWithError(ioErr);
  std::shared_ptr<sys::DirectIOFile> source = OwnOpening(given);
  // The frame starts where it starts within a sector of its source.
  const size_t within = size_t(at % sector_);
  const size_t pad = (within + sector_ - size_t(offset_ % sector_)) % sector_;
  CheckRoom(pad + size);
  if (pad > 0) {
    const std::vector<uint8_t> zeros(pad, 0);
    Write(zeros.data(), pad);
  }
  // Room for the frame and the rest of its last sector.
  if (filling_ && fill_ + size + sector_ > capacity_) SubmitFilling();
  if (!filling_) StartFilling();
  const size_t p = fill_;
  if (p % sector_ != within || p + size + sector_ > capacity_) FailWithError(ioErr);
  std::vector<SourceRead>& reads = filling_->reads;
  if (!reads.empty() && reads.back().file == source && reads.back().keepTo == p &&
      reads.back().fileAt + (p - reads.back().bufferAt) == at) {
    // The frame after the last in both files: the same read, longer.
    SourceRead& last = reads.back();
    last.keepTo = p + size;
    last.length = RoundUp(last.keepTo - last.bufferAt, sector_);
  } else {
    SourceRead read;
    read.file = std::move(source);
    read.fileAt = at - within;
    read.bufferAt = p - within;
    read.keepFrom = p;
    read.keepTo = p + size;
    read.length = RoundUp(read.keepTo - read.bufferAt, sector_);
    reads.push_back(std::move(read));
  }
  const uint64_t where = offset_;
  fill_ += size;
  offset_ += size;
  if (fill_ + frameBytes_ > capacity_) SubmitFilling();
  return where;
}

void NLDirectDVWriter::CarryReads(const Record& r, size_t whole) {
  for (const SourceRead& read : r.reads) {
    const size_t from = std::max(read.keepFrom, whole), to = std::min(read.keepTo, fill_);
    if (from >= to) continue;
    SourceRead carried;
    carried.file = read.file;
    carried.fileAt = read.fileAt + (whole - read.bufferAt);
    carried.bufferAt = 0;
    carried.keepFrom = from - whole;
    carried.keepTo = to - whole;
    carried.length = sector_;
    carryReads_.push_back(std::move(carried));
  }
}

void NLDirectDVWriter::SubmitFilling() {
  Record* r = filling_;
  if (!r) return;
  filling_ = nullptr;
  const size_t whole = fill_ / sector_ * sector_;
  carry_.assign(r->buffer.data() + whole, r->buffer.data() + fill_);
  carryReads_.clear();
  CarryReads(*r, whole);
  fill_ = 0;
  if (whole == 0) {
    r->reads.clear();
    free_.push_front(r);
    return;
  }
  r->at = carryAt_;
  r->count = whole;
  carryAt_ += whole;
  Submit(r);
}

void NLDirectDVWriter::Drain() {
  SubmitFilling();
  while (!pending_.empty()) {
    Record* r = pending_.front();
    if (!WaitDone(r)) FailWithError(ioErr);
    pending_.pop_front();
    free_.push_back(r);
    ThrowIfFailed(r);
  }
}

void NLDirectDVWriter::WriteSync(uint64_t at, const uint8_t* bytes, size_t count) {
  Record* r = TakeFree();
  std::memset(r->buffer.data(), 0, RoundUp(count, sector_));
  std::memcpy(r->buffer.data(), bytes, count);
  // The carried bytes still to come from their sources.
  r->reads = std::move(carryReads_);
  carryReads_.clear();
  r->at = at;
  r->count = RoundUp(count, sector_);
  Submit(r);
  Drain();
}

void NLDirectDVWriter::Finish() {
  if (!IsOpen()) return;
  SubmitFilling();
  // The last sector, padded; the file is cut back to the bytes afterwards.
  if (!carry_.empty()) WriteSync(carryAt_, carry_.data(), carry_.size());
  Drain();
  StopWorker();
  // The header goes into the first sector as it is on the disk.
  sys::AlignedBuffer first(sector_);
  if (first.empty()) FailWithError(memFullErr);
  size_t done = 0;
  if (uint32_t err = file_.ReadAt(0, first.data(), sector_, &done)) FailWithError(OSErrOf(err));
  const uint64_t largest = gWideThreshold.load();
  if (header_ == 8) {
    // Write and WriteFrom keep such an atom within its size.
    if (offset_ > largest) FailWithError(fsDataTooBigErr);
    toolbox::WriteU32BE(first.data(), uint32_t(offset_));
    toolbox::WriteU32BE(first.data() + 4, FOUR_CHAR("mdat"));
  } else if (offset_ - 8 <= largest) {
    // Room was kept for a long header, but the atom after the 'wide' one
    // fits the short.
    toolbox::WriteU32BE(first.data(), 8);
    toolbox::WriteU32BE(first.data() + 4, FOUR_CHAR("wide"));
    toolbox::WriteU32BE(first.data() + 8, uint32_t(offset_ - 8));
    toolbox::WriteU32BE(first.data() + 12, FOUR_CHAR("mdat"));
  } else {
    toolbox::WriteU32BE(first.data(), 1);
    toolbox::WriteU32BE(first.data() + 4, FOUR_CHAR("mdat"));
    toolbox::WriteU32BE(first.data() + 8, uint32_t(offset_ >> 32));
    toolbox::WriteU32BE(first.data() + 12, uint32_t(offset_));
  }
  if (uint32_t err = file_.WriteAt(0, first.data(), sector_, &done)) FailWithError(OSErrOf(err));
  if (done != sector_) FailWithError(dskFulErr);
  if (ftruncate(file_.Descriptor(), off_t(offset_)) != 0) FailWithError(ioErr);
  if (fdatasync(file_.Descriptor()) != 0) FailWithError(ioErr);
  file_.Close();
  sources_.clear();
}

void NLDirectDVWriter::SkipForTests(uint64_t bytes) {
  if (!IsOpen()) FailWithError(ioErr);
  const uint64_t hole = (bytes + sector_ - 1) / sector_ * sector_;
  const size_t pad = (sector_ - size_t(offset_ % sector_)) % sector_;
  CheckRoom(pad + hole);
  if (pad > 0) {
    const std::vector<uint8_t> zeros(pad, 0);
    Write(zeros.data(), pad);
  }
  // On a sector boundary nothing is carried: the next bytes go after the hole.
  SubmitFilling();
  carryAt_ += hole;
  offset_ += hole;
}

void NLDirectDVWriter::Abandon() {
  StopWorker();
  filling_ = nullptr;
  fill_ = 0;
  pending_.clear();
  free_.clear();
  for (const auto& r : records_) sys::BufferPool::Give(&r->buffer);
  records_.clear();
  carry_.clear();
  carryReads_.clear();
  sources_.clear();
  if (file_.IsOpen()) file_.Close();
}
