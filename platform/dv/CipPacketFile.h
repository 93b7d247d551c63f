#pragma once
// Recorded isochronous packet streams: the file format the replay backend
// plays and the tests write.
//
// A packet file is a run of records and nothing else: no file header, no
// trailer. Each record is one packet as it came off the bus, after the
// isochronous header:
//
//   4 bytes   N, the packet's length in bytes, big-endian (0 .. 65535)
//   N bytes   the packet: the two-quadlet CIP header, then its data blocks
//
// A record of length 0 stands for a bus cycle that carried no packet. The
// packets keep the bus's byte order. Any tool that receives isochronous
// packets can write the format with one write of the length and one of the
// bytes per packet, e.g. in Python:
//
//   out.write(len(packet).to_bytes(4, "big") + packet)
//
// A file that ends inside a record, or whose length field is more than
// 65535 (the isochronous header's 16-bit data length), holds the records
// before that point; the reader says why it stopped.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace dv {

constexpr size_t kCipRecordHeaderSize = 4;
constexpr uint32_t kCipRecordMaxLength = 0xFFFF;

enum class CipReadResult {
  kPacket,     // a packet was read
  kEnd,        // the file ended after a whole record
  kTruncated,  // the file ended inside a record
  kTooLong,    // a record's length is more than kCipRecordMaxLength
  kReadError,  // the file could not be read
};

// Reads records one at a time from a file or from bytes in memory.
class CipPacketReader {
 public:
  CipPacketReader() = default;
  // Over bytes the caller keeps while reading.
  CipPacketReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  ~CipPacketReader();
  CipPacketReader(const CipPacketReader&) = delete;
  CipPacketReader& operator=(const CipPacketReader&) = delete;

  // False when the file cannot be opened.
  bool Open(const std::string& path);
  // The next packet; anything but kPacket ends the stream (and repeats).
  CipReadResult Next(std::vector<uint8_t>* packet);
  uint64_t Records() const { return records_; }

 private:
  size_t Read(uint8_t* out, size_t count);

  std::FILE* file_ = nullptr;
  const uint8_t* data_ = nullptr;
  size_t size_ = 0, at_ = 0;
  bool ioError_ = false;
  CipReadResult ended_ = CipReadResult::kPacket;
  uint64_t records_ = 0;
};

// Appends one record to a packet file's bytes; false (and nothing added)
// for a packet longer than a record holds.
bool AppendCipRecord(std::vector<uint8_t>& out, const uint8_t* packet, size_t size);

}  // namespace dv
