/*
 * Turns a file or a block of memory into packets, one per call. All bytes pass through one read
 * routine that hands out any byte read ahead before it goes on to the source. The format is
 * settled once from the first bytes, and after that each record is parsed as header, length and
 * payload. The first result other than a packet is kept and returned by later calls. The append
 * function writes the big-endian records that the reader takes back.
 */
#include "dv/CipPacketFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace dv {

const char* CipReadResultText(CipReadResult result) {
  switch (result) {
    case CipReadResult::kPacket:
      return "a packet was read";
    case CipReadResult::kEnd:
      return "the file ended after a whole packet";
    case CipReadResult::kTruncated:
      return "the file ends inside a packet or its header";
    case CipReadResult::kTooLong:
      return "a packet's length is more than 65535 bytes";
    case CipReadResult::kReadError:
      return "the file cannot be read";
    case CipReadResult::kNotAPacketFile:
      return "the file is not a recorded packet stream";
  }
  // Reached only by a value that matches no enumerator. With no default in the switch, compilers
  // can warn when a new result lacks its text.
  return "";
}

CipPacketReader::~CipPacketReader() {
  if (file_) std::fclose(file_);
}

// Resets every field, so one reader can open several files in turn.
bool CipPacketReader::Open(const std::string& path) {
  if (file_) std::fclose(file_);
  file_ = std::fopen(path.c_str(), "rb");
  // Read falls back to memory when file_ is null. Without this reset, a reader built over bytes
  // would play them after a failed open.
  data_ = nullptr;
  size_ = at_ = 0;
  ahead_.clear();
  aheadAt_ = 0;
  ioError_ = false;
  format_ = CipFileFormat::kUnknown;
  channel_ = -1;
  ended_ = CipReadResult::kPacket;
  records_ = 0;
  failure_.clear();
  if (!file_) {
    failure_ = std::strerror(errno);
    return false;
  }
  const CipReadResult start = Start();
  // A file with nothing in it is a stream of no packets; a cut-short dump
  // header or bytes of some other kind are no stream at all.
  if (start == CipReadResult::kPacket || start == CipReadResult::kEnd) return true;
  failure_ = CipReadResultText(start);
  std::fclose(file_);
  file_ = nullptr;
  return false;
}

// Returns fewer bytes than asked only at the end of the source or on an error, and ioError_ tells
// the two apart. One call may take its bytes partly from ahead_ and partly from the source.
size_t CipPacketReader::Read(uint8_t* out, size_t count) {
  size_t got = 0;
  if (aheadAt_ < ahead_.size()) {
    got = std::min(count, ahead_.size() - aheadAt_);
    std::memcpy(out, ahead_.data() + aheadAt_, got);
    aheadAt_ += got;
    if (got == count) return got;
  }
  if (file_) {
    const size_t more = std::fread(out + got, 1, count - got, file_);
    if (more < count - got && std::ferror(file_)) ioError_ = true;
    return got + more;
  }
  const size_t more = std::min(count - got, size_ - at_);
  // With nothing to copy, either pointer may be null, which memcpy does not allow even for zero
  // bytes.
  if (more) std::memcpy(out + got, data_ + at_, more);
  at_ += more;
  return got + more;
}

// Open calls this, and so does each Next; once the format is known it returns at once. Failures
// are stored in ended_, so Next does not try again.
CipReadResult CipPacketReader::Start() {
  if (format_ != CipFileFormat::kUnknown) return CipReadResult::kPacket;
  uint8_t head[kIsoDumpHeaderSize];
  const size_t got = Read(head, 1);
  if (ioError_) return ended_ = CipReadResult::kReadError;
  if (got == 0) {
    format_ = CipFileFormat::kRecords;
    return ended_ = CipReadResult::kEnd;
  }
  if (head[0] == 0) {
    // Our own format: the byte read is the first of the first length.
    format_ = CipFileFormat::kRecords;
    // The byte is put back so that Next sees a whole length: its four-byte read takes one byte
    // from here and three from the source.
    ahead_.assign(head, head + 1);
    aheadAt_ = 0;
    return CipReadResult::kPacket;
  }
  const size_t rest = Read(head + 1, sizeof head - 1);
  if (ioError_) return ended_ = CipReadResult::kReadError;
  const size_t have = 1 + rest;
  const size_t magic = sizeof kIsoDumpMagic;
  // Only the bytes present are compared, so a short file gets the right reason. Ten bytes reading
  // "1394 isodu" match and give kTruncated, while ten others give kNotAPacketFile.
  const size_t compare = std::min(have, magic);
  if (std::memcmp(head, kIsoDumpMagic, compare) != 0)
    return ended_ = CipReadResult::kNotAPacketFile;
  if (have < sizeof head) return ended_ = CipReadResult::kTruncated;
  format_ = CipFileFormat::kIsoDump;
  return CipReadResult::kPacket;
}

// The packet's contents count only when kPacket is returned; at kEnd the vector can still hold
// earlier bytes.
CipReadResult CipPacketReader::Next(std::vector<uint8_t>* packet) {
  if (ended_ != CipReadResult::kPacket) return ended_;
  if (Start() != CipReadResult::kPacket) return ended_;
  const bool dump = format_ == CipFileFormat::kIsoDump;
  for (;;) {
    uint8_t head[kIsoDumpRecordHeaderSize];
    const size_t headSize = dump ? kIsoDumpRecordHeaderSize : kCipRecordHeaderSize;
    const size_t got = Read(head, headSize);
    if (got < headSize) {
      // The error flag is tested first, since a failed read also comes back short. No bytes at all
      // means the last record was whole; one to three bytes of a four-byte header mean a cut.
      ended_ = ioError_   ? CipReadResult::kReadError
               : got == 0 ? CipReadResult::kEnd
                          : CipReadResult::kTruncated;
      return ended_;
    }
    // Our lengths are big-endian; the dump's are in the recording machine's
    // order, taken as a PC's (little-endian).
    const uint32_t length =
        dump ? uint32_t(head[3]) << 24 | uint32_t(head[2]) << 16 | uint32_t(head[1]) << 8 |
                   uint32_t(head[0])
             : uint32_t(head[0]) << 24 | uint32_t(head[1]) << 16 | uint32_t(head[2]) << 8 |
                   uint32_t(head[3]);
    // Checked before the resize, so a damaged length cannot cause a huge allocation. The bytes 00
    // 01 00 00 in our format give 65536 and are refused.
    if (length > kCipRecordMaxLength) return ended_ = CipReadResult::kTooLong;
    packet->resize(length);
    if (Read(packet->data(), length) < length) {
      packet->clear();
      return ended_ = ioError_ ? CipReadResult::kReadError : CipReadResult::kTruncated;
    }
    if (dump) {
      const int channel = head[4];
      // The first dump packet fixes the channel. With packets on channels 63, 5 and 63, the first
      // and third are returned and records_ ends at 2. The test comes after the payload is read,
      // because the skipped bytes must be consumed to reach the next header.
      if (channel_ < 0) channel_ = channel;
      if (channel != channel_) continue;  // another channel's stream
    }
    ++records_;
    return CipReadResult::kPacket;
  }
}

bool AppendCipRecord(std::vector<uint8_t>& out, const uint8_t* packet, size_t size) {
  // Tested before the cast to 32 bits and before out is touched. The limit also keeps the first
  // length byte 0, by which Start knows this format: a size of 488 is written as 00 00 01 E8.
  if (size > kCipRecordMaxLength) return false;
  const uint32_t n = uint32_t(size);
  const uint8_t head[kCipRecordHeaderSize] = {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8),
                                              uint8_t(n)};
  out.insert(out.end(), head, head + sizeof head);
  out.insert(out.end(), packet, packet + size);
  return true;
}

}  // namespace dv
