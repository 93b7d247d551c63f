#pragma once
// Recorded isochronous packet streams: the file formats the replay backend
// plays and the tests write. The reader takes two formats and tells them
// apart by their first bytes.
//
// 1. Our own packet file is a run of records and nothing else: no file
// header, no trailer. Each record is one packet as it came off the bus,
// after the isochronous header:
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
// Since no length is above 65535, the file's first byte is always 0.
//
// 2. The isochronous dump files of the FireWire library's own dump tool:
//
//   16 bytes  "1394 isodump v2" and a NUL
//   8 bytes   the mask of the channels listened to, big-endian (not used)
//   8 bytes   zeros
//   then per packet:
//   4 bytes   N, the packet's length in bytes, in the byte order of the
//             machine that recorded it: read as little-endian, as PCs write it
//   1 byte    the isochronous channel
//   1 byte    the tag
//   1 byte    sy
//   1 byte    zero
//   N bytes   the packet, from its CIP header on, as in our own format
//
// The packets of one channel are taken, the first one seen; packets of any
// other channel are skipped. A cycle that carried no packet is simply absent
// in that format (a packet with no data block is there, as its CIP header).
//
// In either format a file that ends inside a record or a header, or whose
// length field is more than 65535 (the isochronous header's 16-bit data
// length), holds the records before that point; the reader says why it
// stopped. A file whose first byte is neither 0 nor the dump's header is
// not a packet file.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace dv {

constexpr size_t kCipRecordHeaderSize = 4;
constexpr uint32_t kCipRecordMaxLength = 0xFFFF;
// The dump format's file header and the header before each of its packets.
constexpr char kIsoDumpMagic[] = "1394 isodump v2";  // with its NUL, 16 bytes
constexpr size_t kIsoDumpHeaderSize = 32;
constexpr size_t kIsoDumpRecordHeaderSize = 8;

enum class CipReadResult {
  kPacket,          // a packet was read
  kEnd,             // the file ended after a whole record
  kTruncated,       // the file ended inside a record or its header
  kTooLong,         // a record's length is more than kCipRecordMaxLength
  kReadError,       // the file could not be read
  kNotAPacketFile,  // the file is in neither format
};

// Says a result in words, for messages ("the file ends inside a packet").
const char* CipReadResultText(CipReadResult result);

enum class CipFileFormat { kUnknown, kRecords, kIsoDump };

// Reads records one at a time from a file or from bytes in memory.
class CipPacketReader {
 public:
  CipPacketReader() = default;
  // Over bytes the caller keeps while reading.
  CipPacketReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  ~CipPacketReader();
  CipPacketReader(const CipPacketReader&) = delete;
  CipPacketReader& operator=(const CipPacketReader&) = delete;

  // False when the file cannot be opened, cannot be read, or is not a
  // packet file (Failure() then says why).
  bool Open(const std::string& path);
  const std::string& Failure() const { return failure_; }
  // The next packet; anything but kPacket ends the stream (and repeats).
  CipReadResult Next(std::vector<uint8_t>* packet);
  uint64_t Records() const { return records_; }
  // Known once the first bytes were read (by Open, or the first Next).
  CipFileFormat Format() const { return format_; }
  // The dump's channel taken (-1 before its first packet, or in our format).
  int Channel() const { return channel_; }

 private:
  size_t Read(uint8_t* out, size_t count);
  // Reads the file's first bytes and settles its format; kPacket when it
  // may go on.
  CipReadResult Start();

  std::FILE* file_ = nullptr;
  const uint8_t* data_ = nullptr;
  size_t size_ = 0, at_ = 0;
  // Bytes read ahead to learn the format, handed out before the rest.
  std::vector<uint8_t> ahead_;
  size_t aheadAt_ = 0;
  bool ioError_ = false;
  CipFileFormat format_ = CipFileFormat::kUnknown;
  int channel_ = -1;
  CipReadResult ended_ = CipReadResult::kPacket;
  uint64_t records_ = 0;
  std::string failure_;
};

// Appends one record to a packet file's bytes; false (and nothing added)
// for a packet longer than a record holds.
bool AppendCipRecord(std::vector<uint8_t>& out, const uint8_t* packet, size_t size);

}  // namespace dv
