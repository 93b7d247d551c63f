// Sample descriptions between their stored (big-endian) and in-memory forms,
// and the extension atoms that follow an image description.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "movie/SampleDescriptions.h"
#include "toolbox/ByteOrder.h"

namespace {

using movie::DescriptionKind;

// Builds a zeroed record holding just the start that the kinds share: its size at 0, the format at
// 4 and data reference index 1 at 14. The size must be at least 16, since these writes reach byte
// 15 unchecked.
std::vector<uint8_t> Stored(size_t size, OSType format) {
  std::vector<uint8_t> b(size, 0);
  toolbox::WriteU32BE(b.data(), uint32_t(size));
  toolbox::WriteU32BE(b.data() + 4, format);
  toolbox::WriteU16BE(b.data() + 14, 1);
  return b;
}

TEST(SampleDescriptions, FieldsComeOutNativeAndGoBackByteExact) {
  // A DV picture with one extension atom after the fixed part.
  std::vector<uint8_t> image = Stored(86 + 12, FOUR_CHAR("dvcp"));
  toolbox::WriteU16BE(image.data() + 32, 720);
  toolbox::WriteU16BE(image.data() + 34, 576);
  // 72 dpi as 16.16 fixed point: 72 is 0x48, held in the upper half.
  toolbox::WriteU32BE(image.data() + 36, 0x00480000);
  // The name is a Pascal string: a length byte at 50, then its characters. Its field is 32 bytes
  // wide, so depth follows at 82.
  image[50] = 3;
  std::memcpy(image.data() + 51, "abc", 3);
  toolbox::WriteU16BE(image.data() + 82, 24);
  toolbox::WriteU16BE(image.data() + 84, 0xFFFF);
  // The atom's size counts its own 8-byte header: 8 + 4 bytes of data = 12, which brings the
  // record to 98.
  toolbox::WriteU32BE(image.data() + 86, 12);
  toolbox::WriteU32BE(image.data() + 90, 0x4D815985);
  toolbox::WriteU32BE(image.data() + 94, 0x01020304);  // extension bytes stay as they are

  std::vector<uint8_t> native;
  ASSERT_EQ(
      movie::DescriptionFromStored(DescriptionKind::Image, image.data(), image.size(), &native),
      noErr);
  ImageDescription id;
  // Copied out rather than cast, as a byte vector promises no ImageDescription object at its
  // start. Only the fixed part is taken; the atom stays behind in `native`.
  std::memcpy(&id, native.data(), sizeof id);
  EXPECT_EQ(id.idSize, 98);
  EXPECT_EQ(id.cType, FOUR_CHAR("dvcp"));
  EXPECT_EQ(id.dataRefIndex, 1);
  EXPECT_EQ(id.width, 720);
  EXPECT_EQ(id.height, 576);
  EXPECT_EQ(id.hRes, 0x00480000);
  EXPECT_EQ(id.name.str(), "abc");
  EXPECT_EQ(id.depth, 24);
  EXPECT_EQ(id.clutID, -1);
  // Read as big-endian even from the native form: a conversion that swapped the atom's data would
  // show here.
  EXPECT_EQ(toolbox::ReadU32BE(native.data() + 94), 0x01020304u);

  std::vector<uint8_t> back;
  ASSERT_EQ(movie::DescriptionToStored(DescriptionKind::Image, native.data(), native.size(), &back),
            noErr);
  EXPECT_EQ(back, image);

  // Sound of version 1 carries its four further fields natively too.
  std::vector<uint8_t> sound = Stored(52, FOUR_CHAR("twos"));
  // Version 1 adds four 32-bit fields to the 36-byte record, hence 52 bytes; bytesPerFrame is the
  // third, at 44.
  toolbox::WriteU16BE(sound.data() + 16, 1);
  toolbox::WriteU16BE(sound.data() + 24, 2);
  toolbox::WriteU16BE(sound.data() + 26, 16);
  // Needs the unsigned literal: 48000 x 65536 is 3,145,728,000, past a signed 32-bit int.
  toolbox::WriteU32BE(sound.data() + 32, 48000u << 16);
  toolbox::WriteU32BE(sound.data() + 44, 4);
  // `native` still holds the image here, so the call has to replace its contents, not append to
  // them.
  ASSERT_EQ(
      movie::DescriptionFromStored(DescriptionKind::Sound, sound.data(), sound.size(), &native),
      noErr);
  SoundDescriptionV1 sd;
  std::memcpy(&sd, native.data(), sizeof sd);
  EXPECT_EQ(sd.desc.numChannels, 2);
  EXPECT_EQ(sd.desc.sampleSize, 16);
  EXPECT_EQ(sd.desc.sampleRate, 48000u << 16);
  EXPECT_EQ(sd.bytesPerFrame, 4u);
  ASSERT_EQ(movie::DescriptionToStored(DescriptionKind::Sound, native.data(), native.size(), &back),
            noErr);
  EXPECT_EQ(back, sound);

  // Timecode: flags, scale, frame duration and the frame count byte.
  std::vector<uint8_t> tc = Stored(34, FOUR_CHAR("tmcd"));
  toolbox::WriteU32BE(tc.data() + 20, tcDropFrame | tc24HourMax);
  // 2997 units a second at 100 a frame is 29.97 frames a second, numbered 30 to the second.
  toolbox::WriteU32BE(tc.data() + 24, 2997);
  toolbox::WriteU32BE(tc.data() + 28, 100);
  tc[32] = 30;
  ASSERT_EQ(movie::DescriptionFromStored(DescriptionKind::TimeCode, tc.data(), tc.size(), &native),
            noErr);
  TimeCodeDescription td;
  std::memcpy(&td, native.data(), sizeof td);
  EXPECT_EQ(td.timeCodeDef.flags, 3);
  EXPECT_EQ(td.timeCodeDef.fTimeScale, 2997);
  EXPECT_EQ(td.timeCodeDef.frameDuration, 100);
  EXPECT_EQ(td.timeCodeDef.numFrames, 30);
  ASSERT_EQ(
      movie::DescriptionToStored(DescriptionKind::TimeCode, native.data(), native.size(), &back),
      noErr);
  EXPECT_EQ(back, tc);
}

TEST(SampleDescriptions, ShortOrInconsistentBytesAreRefused) {
  // The first four rows are each one byte under their kind's minimum (86, 36, 34, 16) with a
  // matching size field, so the length alone must refuse them. The last two are long enough, and
  // only the field is wrong.
  struct Case {
    DescriptionKind kind;
    size_t size;
    uint32_t sizeField;
  } cases[] = {
      {DescriptionKind::Image, 85, 85},  // shorter than the record
      {DescriptionKind::Sound, 35, 35},
      {DescriptionKind::TimeCode, 33, 33},
      {DescriptionKind::Generic, 15, 15},
      {DescriptionKind::Image, 90, 86},  // size field disagrees
      {DescriptionKind::Generic, 20, 0xFFFFFFFF},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> b(c.size, 0);
    if (c.size >= 4) toolbox::WriteU32BE(b.data(), c.sizeField);
    std::vector<uint8_t> native;
    EXPECT_EQ(movie::DescriptionFromStored(c.kind, b.data(), b.size(), &native), paramErr)
        << c.size;
  }
}

TEST(SampleDescriptions, ExtensionsAreAddedFoundCountedAndRemoved) {
  ImageDescriptionHandle desc = reinterpret_cast<ImageDescriptionHandle>(NewHandleClear(86));
  (**desc).idSize = 86;
  Handle a = NewHandle(16);
  std::memset(*a, 0, 16);
  (*a)[3] = 0x11;
  Handle b = NewHandle(4);
  std::memcpy(*b, "wxyz", 4);

  // Each atom costs its data plus an 8-byte header: 16 becomes 24 and 4 becomes 12.
  ASSERT_EQ(AddImageDescriptionExtension(desc, a, 0x4D815985), noErr);
  ASSERT_EQ(AddImageDescriptionExtension(desc, b, FOUR_CHAR("gama")), noErr);
  ASSERT_EQ(AddImageDescriptionExtension(desc, b, 0x4D815985), noErr);
  EXPECT_EQ((**desc).idSize, 86 + 24 + 12 + 12);
  // The handle's real size and idSize have to move together, as conversion refuses a record where
  // they differ.
  EXPECT_EQ(GetHandleSize(reinterpret_cast<Handle>(desc)), 86 + 24 + 12 + 12);

  long count = 0;
  ASSERT_EQ(CountImageDescriptionExtensionType(desc, 0x4D815985, &count), noErr);
  EXPECT_EQ(count, 2);
  Handle got = nullptr;
  // The index counts from 1 among atoms of the same type, not along the whole list.
  ASSERT_EQ(GetImageDescriptionExtension(desc, &got, 0x4D815985, 1), noErr);
  ASSERT_EQ(GetHandleSize(got), 16);
  EXPECT_EQ((*got)[3], 0x11);
  DisposeHandle(got);
  // `got` still holds the disposed handle here, so the null check below proves that a failed
  // lookup clears it.
  EXPECT_EQ(GetImageDescriptionExtension(desc, &got, FOUR_CHAR("gama"), 2), -2026);
  EXPECT_EQ(got, nullptr);

  ASSERT_EQ(RemoveImageDescriptionExtension(desc, 0x4D815985, 1), noErr);
  EXPECT_EQ((**desc).idSize, 86 + 12 + 12);
  // With the first of its type gone, the second one moves up to index 1.
  ASSERT_EQ(GetImageDescriptionExtension(desc, &got, 0x4D815985, 1), noErr);
  EXPECT_EQ(std::memcmp(*got, "wxyz", 4), 0);
  DisposeHandle(got);

  // A damaged atom ends the list: nothing past it is found.
  toolbox::WriteU32BE(reinterpret_cast<uint8_t*>(*desc) + 86, 3);
  // A size of 3 cannot cover even the atom's 8-byte header, so the walk stops at 86. That counts
  // as an ended list, not an error: the result is noErr with a count of 0.
  ASSERT_EQ(CountImageDescriptionExtensionType(desc, 0x4D815985, &count), noErr);
  EXPECT_EQ(count, 0);

  DisposeHandle(a);
  DisposeHandle(b);
  DisposeHandle(reinterpret_cast<Handle>(desc));
}

}  // namespace
