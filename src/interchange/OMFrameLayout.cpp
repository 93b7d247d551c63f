/*
 * Rearranges picture lines between frame layouts and moves whole frames between a media stream and
 * a caller's buffer, translating them when the stream asks for it. PictureFileList and
 * KeepMemoryList build the two format lists, which end with opcode 0, and SetPictureFormats hands
 * them to the stream. PrepareFramesThrough does that and works out the in-memory frame size, so it
 * must run before MoveFramesThrough, which picks the read or write loop and turns bytes into
 * samples. An empty memory list means that no translation is set up.
 */
#include "interchange/OMFrameLayout.h"

#include "interchange/OMTranslate.h"
#include "storage/toolkit/OMErrors.h"
#include "storage/toolkit/OMFile.h"

#include <cstring>

namespace omfx {
namespace {

// Layout 4 is handled exactly as 1, so the conversions below need branches only for 1, 2 and 3.
omfInt32 Plain(omfInt32 layout) { return layout == 4 ? 1 : layout; }

// The source line of each line of the separated fields: the first field's
// lines every second one from `first`, then the other field's.
std::vector<size_t> FieldOrder(size_t lines, bool topFirst) {
  std::vector<size_t> order;
  // Four lines give 1, 3, 0, 2 when topFirst is set and 0, 2, 1, 3 otherwise. Each line appears
  // once, which lets the 2-to-1 conversion fill its whole output.
  for (size_t start : {size_t(topFirst ? 1 : 0), size_t(topFirst ? 0 : 1)})
    for (size_t line = start; line < lines; line += 2) order.push_back(line);
  return order;
}

}  // namespace

bool SameFrameLayout(omfInt32 a, omfInt32 b) { return Plain(a) == Plain(b); }

// src must not point into *out, which is cleared before src is read. On an error *out is left
// empty.
omfErr_t ConvertFrameLayout(const uint8_t* src, size_t bytes, size_t lineBytes, omfInt32 from,
                            omfInt32 to, bool topFirst, std::vector<uint8_t>* out) {
  out->clear();
  // The zero test has to come first, because the remainder would otherwise divide by zero. A
  // partial last line is refused.
  if (lineBytes == 0 || bytes % lineBytes != 0) return OM_ERR_MEMORY_FORMAT_TRANSLATION;
  size_t lines = bytes / lineBytes;
  auto line = [&](size_t n) { return src + n * lineBytes; };
  auto put = [&](size_t n) { out->insert(out->end(), line(n), line(n) + lineBytes); };
  from = Plain(from);
  to = Plain(to);
  if (from == to) {
    out->assign(src, src + bytes);
  } else if (from == 2 && to == 3) {
    for (size_t n = 0; n < lines / 2; n++) put(n);
  } else if (from == 1 && to == 3) {
    for (size_t n = 0; n < lines; n += 2) put(n);
  } else if (from == 3 && to == 1) {
    for (size_t n = 0; n < lines; n++) {
      put(n);
      put(n);
    }
  } else if (from == 3 && to == 2) {
    // The single field is stored twice in a row, so both halves of the result are equal.
    for (int field = 0; field < 2; field++)
      for (size_t n = 0; n < lines; n++) put(n);
  } else if (from == 1 && to == 2) {
    for (size_t n : FieldOrder(lines, topFirst)) put(n);
  } else if (from == 2 && to == 1) {
    out->resize(bytes);
    std::vector<size_t> order = FieldOrder(lines, topFirst);
    for (size_t k = 0; k < lines; k++)
      std::memcpy(out->data() + order[k] * lineBytes, line(k), lineBytes);
  } else {
    return OM_ERR_MEMORY_FORMAT_TRANSLATION;
  }
  return OM_ERR_NONE;
}

// Only moving to or from layout 3 changes the size: 1000 bytes become 500 from 1 to 3, and 2000
// from 3 to 2.
omfInt64 FrameLayoutBytes(omfInt64 count, omfInt32 from, omfInt32 to) {
  bool fromField = Plain(from) == 3, toField = Plain(to) == 3;
  if (fromField == toField) return count;
  return toField ? count / 2 : count * 2;
}

omfErr_t ReadFramesThrough(omfStream_t stream, omfInt64 frames, omfUInt32 fileFrame, void* buffer,
                           omfUInt32 bufSize, omfUInt32* moved) {
  *moved = 0;
  omfUInt32 memFrame = fileFrame;
  if (omfmStreamNeedsTranslation(stream))
    if (omfErr_t e = omfmStreamTranslateSize(stream, fileFrame, 0, &memFrame)) return e;
  // Checked against the in-memory size before anything is read: 3 frames of 400 bytes do not fit
  // in 1000.
  if (frames < 0 || frames * memFrame > omfInt64(bufSize)) return OM_ERR_SAMPLE_TOO_LARGE;
  std::vector<uint8_t> stored(fileFrame);
  auto* to = static_cast<uint8_t*>(buffer);
  for (omfInt64 f = 0; f < frames; f++) {
    omfUInt32 got = 0;
    if (!omfmStreamNeedsTranslation(stream)) {
      // The count is added before the status is tested, so a short last frame still shows in
      // *moved.
      omfErr_t status = omfmStreamRead(stream, fileFrame, to + *moved, &got);
      *moved += got;
      if (status != OM_ERR_NONE) return status;
      continue;
    }
    if (omfErr_t e = omfmStreamRead(stream, fileFrame, stored.data(), &got)) return e;
    omfSwabDesc_t src = {stream->fileFormat, stored.data(), fileFrame};
    // The translator sets byteCount, which then places the next frame in the buffer.
    omfSwabDesc_t dst = {stream->memFormat, to + *moved, 0};
    if (omfErr_t e = omfmStreamTranslate(stream, &src, &dst, stream->swapBytes)) return e;
    *moved += dst.byteCount;
  }
  return OM_ERR_NONE;
}

// *moved counts bytes taken from the buffer, not bytes written to the file, even when frames
// change size on the way.
omfErr_t WriteFramesThrough(omfStream_t stream, omfInt64 frames, omfUInt32 memFrame,
                            const void* buffer, omfUInt32 bufSize, omfUInt32* moved) {
  *moved = 0;
  if (frames < 0 || frames * memFrame > omfInt64(bufSize)) return OM_ERR_SAMPLE_TOO_LARGE;
  if (!omfmStreamNeedsTranslation(stream)) {
    omfErr_t status = omfmStreamWrite(stream, omfUInt32(frames * memFrame), buffer);
    if (status == OM_ERR_NONE) *moved = omfUInt32(frames * memFrame);
    return status;
  }
  omfUInt32 fileFrame = 0;
  if (omfErr_t e = omfmStreamTranslateSize(stream, memFrame, 1, &fileFrame)) return e;
  // A frame may grow on its way to the file (a field doubled into a frame).
  std::vector<uint8_t> copy(memFrame), stored(fileFrame > memFrame ? fileFrame : memFrame);
  const auto* from = static_cast<const uint8_t*>(buffer);
  for (omfInt64 f = 0; f < frames; f++) {
    // Translating from a copy keeps the caller's const buffer out of the translator's hands.
    std::memcpy(copy.data(), from + f * memFrame, memFrame);
    omfSwabDesc_t src = {stream->memFormat, copy.data(), memFrame};
    omfSwabDesc_t dst = {stream->fileFormat, stored.data(), 0};
    if (omfErr_t e = omfmStreamTranslate(stream, &src, &dst, stream->swapBytes)) return e;
    if (omfErr_t e = omfmStreamWrite(stream, dst.byteCount, stored.data())) return e;
    *moved += memFrame;
  }
  return OM_ERR_NONE;
}

std::vector<omfVideoMemOp_t> PictureFileList(omfInt32 item1, omfInt32 layout, omfInt32 width,
                                             omfInt32 height, omfInt32 pixelBits,
                                             const omfInt32 lineMap[2], const char* letters,
                                             const omfUInt8* sizes) {
  std::vector<omfVideoMemOp_t> list;
  auto add = [&list](omfInt32 code, omfInt32 a, omfInt32 b, omfInt32 c, omfInt32 d) {
    omfVideoMemOp_t op = {};
    op.opcode = omfVideoFmtOpcode_t(code);
    op.operand[0] = a;
    op.operand[1] = b;
    op.operand[2] = c;
    op.operand[3] = d;
    list.push_back(op);
  };
  add(1, item1, 0, 0, 0);
  add(2, layout, 0, 0, 0);
  add(4, 0, 0, width, height);
  add(7, pixelBits, 0, 0, 0);
  // A line map of two zeros is treated like a missing one and adds no entry.
  if (lineMap != nullptr && (lineMap[0] != 0 || lineMap[1] != 0))
    add(12, lineMap[0], lineMap[1], 0, 0);
  if (letters != nullptr && sizes != nullptr) {
    add(16, 0, 0, 0, 0);
    // Eight raw bytes are copied over the operands, so letters and sizes must each supply eight;
    // no closing zero is needed.
    std::memcpy(list.back().operand, letters, 8);
    add(17, 0, 0, 0, 0);
    std::memcpy(list.back().operand, sizes, 8);
  }
  add(0, 0, 0, 0, 0);
  return list;
}

// The list must end with opcode 0, or the loop runs past it. A null list is taken as empty.
void KeepMemoryList(const omfVideoMemOp_t* list, PictureFormats* formats) {
  formats->memory.clear();
  for (; list != nullptr && list->opcode != 0; list++) formats->memory.push_back(*list);
  // A lone end marker would make the list non-empty, and SetPictureFormats would then set formats
  // on the stream.
  if (!formats->memory.empty()) formats->memory.push_back(omfVideoMemOp_t{});
}

omfErr_t SetPictureFormats(omfMediaHdl_t media, PictureFormats* formats) {
  if (formats->memory.empty()) return OM_ERR_NONE;
  omfDDefObj_t kind = media->mainFile->pictureKind;
  omfErr_t status = omfmStreamSetFileFormat(media->stream, {kind, formats->file.data(), 0}, 0);
  if (status == OM_ERR_NONE)
    status = omfmStreamSetMemFormat(media->stream, {kind, formats->memory.data(), 0});
  if (status == OM_ERR_NONE)
    status = omfmStreamSetSwabProcs(media->stream, omfmStdTranslate, omfmStdTranslateSize,
                                    omfmStdTranslateQuery);
  return status;
}

// A *memFrame of 0 with no error means that no translation applies; do not pass it on to
// MoveFramesThrough, which would count no samples.
omfErr_t PrepareFramesThrough(omfMediaHdl_t media, PictureFormats* formats, omfUInt32 fileFrame,
                              omfUInt32* memFrame) {
  *memFrame = 0;
  omfErr_t status = SetPictureFormats(media, formats);
  if (status == OM_ERR_NONE && !formats->memory.empty() &&
      omfmStreamNeedsTranslation(media->stream))
    status = omfmStreamTranslateSize(media->stream, fileFrame, 0, memFrame);
  return status;
}

omfErr_t MoveFramesThrough(omfMediaHdl_t media, omfmMultiXfer_t* x, bool write, omfUInt32 fileFrame,
                           omfUInt32 memFrame) {
  omfErr_t status = write ? WriteFramesThrough(media->stream, x->numSamples, memFrame, x->buffer,
                                               x->buflen, &x->bytesXfered)
                          : ReadFramesThrough(media->stream, x->numSamples, fileFrame, x->buffer,
                                              x->buflen, &x->bytesXfered);
  // Counted even after a failure, so frames moved before it are kept: 2500 bytes at 1000 a frame
  // give 2.
  x->samplesXfered = memFrame != 0 ? x->bytesXfered / memFrame : 0;
  if (write) media->channels[0].numSamples += x->samplesXfered;
  return status;
}

}  // namespace omfx
