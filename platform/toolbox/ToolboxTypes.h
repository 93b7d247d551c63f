#pragma once
// Basic types of the toolbox layer: result codes, four-character codes and
// movable memory. Callers test these exact result codes, so they keep the
// values of the host system the editor was first written for, and each
// value has its one name here: the layers above use these names rather than
// declaring the numbers again.
#include <cstddef>
#include <cstdint>

using OSErr = int16_t;  // a 16-bit result code; 0 is success
using OSStatus = int32_t;
using OSType = uint32_t;  // four-character code, compared as a number
using FourCharCode = uint32_t;
using ResType = uint32_t;
using Size = long;  // byte counts of handles and pointer blocks
using Boolean = unsigned char;
using SignedByte = int8_t;  // handle state byte (see HGetState)

using Ptr = char*;
using Handle = char**;  // pointer to a master pointer: the block may move

constexpr OSErr noErr = 0;
constexpr OSErr paramErr = -50;     // bad argument
constexpr OSErr memFullErr = -108;  // out of memory
constexpr OSErr nilHandleErr = -109;
constexpr OSErr memWZErr = -111;   // not a block of ours
constexpr OSErr memPurErr = -112;  // purging a locked block
constexpr OSErr memLockedErr = -117;
constexpr OSErr fnfErr = -43;     // file not found
constexpr OSErr dirNFErr = -120;  // folder not found
constexpr OSErr nsvErr = -35;     // no such volume
constexpr OSErr bdNamErr = -37;   // bad file name
constexpr OSErr eofErr = -39;
constexpr OSErr ioErr = -36;
constexpr OSErr dupFNErr = -48;  // file already exists
constexpr OSErr dskFulErr = -34;
constexpr OSErr tmfoErr = -42;  // too many files open
constexpr OSErr permErr = -54;
constexpr OSErr wrPermErr = -61;
constexpr OSErr userCanceledErr = -128;
constexpr OSErr resNotFound = -192;
constexpr OSErr resFNotFound = -193;
// The file would pass the largest size its format can say.
constexpr OSErr fsDataTooBigErr = -1310;

// 'abcd' as a number: the first character is the most significant byte.
constexpr FourCharCode FOUR_CHAR(const char (&s)[5]) {
  return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) |
         (uint32_t(uint8_t(s[2])) << 8) | uint32_t(uint8_t(s[3]));
}
