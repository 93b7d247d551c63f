#include "dv/CipPacketFile.h"

#include <algorithm>
#include <cstring>

namespace dv {

CipPacketReader::~CipPacketReader() {
  if (file_) std::fclose(file_);
}

bool CipPacketReader::Open(const std::string& path) {
  if (file_) std::fclose(file_);
  file_ = std::fopen(path.c_str(), "rb");
  data_ = nullptr;
  size_ = at_ = 0;
  ioError_ = false;
  ended_ = CipReadResult::kPacket;
  records_ = 0;
  return file_ != nullptr;
}

size_t CipPacketReader::Read(uint8_t* out, size_t count) {
  if (file_) {
    const size_t got = std::fread(out, 1, count, file_);
    if (got < count && std::ferror(file_)) ioError_ = true;
    return got;
  }
  const size_t got = std::min(count, size_ - at_);
  if (got) std::memcpy(out, data_ + at_, got);
  at_ += got;
  return got;
}

CipReadResult CipPacketReader::Next(std::vector<uint8_t>* packet) {
  if (ended_ != CipReadResult::kPacket) return ended_;
  uint8_t head[kCipRecordHeaderSize];
  const size_t got = Read(head, sizeof head);
  if (got < sizeof head) {
    ended_ = ioError_   ? CipReadResult::kReadError
             : got == 0 ? CipReadResult::kEnd
                        : CipReadResult::kTruncated;
    return ended_;
  }
  const uint32_t length = uint32_t(head[0]) << 24 | uint32_t(head[1]) << 16 |
                          uint32_t(head[2]) << 8 | uint32_t(head[3]);
  if (length > kCipRecordMaxLength) return ended_ = CipReadResult::kTooLong;
  packet->resize(length);
  if (Read(packet->data(), length) < length) {
    packet->clear();
    return ended_ = ioError_ ? CipReadResult::kReadError : CipReadResult::kTruncated;
  }
  ++records_;
  return CipReadResult::kPacket;
}

bool AppendCipRecord(std::vector<uint8_t>& out, const uint8_t* packet, size_t size) {
  if (size > kCipRecordMaxLength) return false;
  const uint32_t n = uint32_t(size);
  const uint8_t head[kCipRecordHeaderSize] = {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8),
                                              uint8_t(n)};
  out.insert(out.end(), head, head + sizeof head);
  out.insert(out.end(), packet, packet + size);
  return true;
}

}  // namespace dv
