// The property layer: values of toolkit properties read and written at an
// offset, byte order, arrays of fixed-size elements with a 16-bit count,
// and the toolkit's allocator.
//
// One swap rule serves reading and writing alike: numbers are kept in the
// byte order of the object that holds them (in 1.x files an object may carry
// its own ByteOrder, otherwise the file's order applies), so a value always
// reads back as it was written.
#include "storage/toolkit/OMAccess.h"

#include "storage/toolkit/OMInterchangeHooks.h"
#include "storage/toolkit/OMInt64.h"
#include "storage/toolkit/OMInternal.h"
#include "storage/toolkit/OMTable.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "storage/toolkit/OMAccessInternal.h"

// Property calls turn a property code and a type code into a Slot, through Resolve or, when the
// value itself is wanted at once, UseSlot, then move bytes through a CMValue that must be released
// on each way out. Lower helpers such as ReadSlot and WriteSlot return plain error codes, which
// the extern "C" functions hand to Raise or ContainerFailure. Container failures show only in the
// error state, so Lookup clears it before the work and callers test it afterwards. The file record
// is shared state: it holds the type table, the default byte order and the byte order last found
// for one object, which changes to the container have to drop.
static_assert(std::endian::native == std::endian::little,
              "the toolkit takes the processor's order to be 'II'");

using namespace omtk;

namespace {

// Goes with __LINE__ into each reported error, so reports carry this string and not the file's
// path.
constexpr const char* kSource = "omAcces.cpp";

// The value of a property the object holds, for a look at it or a change
// that the container makes itself; the caller releases it.
omfErr_t UseValue(omfHdl_t file, omfObject_t object, omfProperty_t prop, omfType_t type,
                  CMValue* value) {
  Slot slot;
  omfErr_t err = Resolve(file, object, prop, type, slot);
  // Resolve counts an absent property as success; callers of UseValue need the value itself, so
  // absence becomes an error here.
  if (err == OM_ERR_NONE && !slot.present) err = OM_ERR_PROP_NOT_PRESENT;
  if (err == OM_ERR_NONE) {
    *value = CMUseValue(object, slot.prop, slot.type);
    // The property was just found present, so no value at this point is a container failure and
    // not an absence.
    if (!*value) err = OM_ERR_CONTAINER_ERROR;
  }
  return err;
}

}  // namespace

namespace omtk {

// Reverses in place, so 12 34 becomes 34 12. A second call restores the bytes, which is why one
// function serves both reading and writing. A size of 0 or 1 changes nothing.
void Reverse(void* data, int size) {
  auto* p = static_cast<uint8_t*>(data);
  std::reverse(p, p + size);
}

// Finds the order in which an object's numbers are stored. Only 1.x files whose byte order
// property and short type are known can have a mark per object; otherwise the file's order is the
// answer. The last object looked at is remembered, because runs of calls on one object would
// otherwise read its mark each time.
omfInt16 ObjectByteOrder(omfHdl_t file, CMObject object) {
  if (!Is1x(file) || !file->cachedByteOrder || !file->cachedShort) return file->byteOrder;
  // A remembered mark of 0 means the object was examined and has no usable mark, so that result
  // also saves a second look.
  if (object && object == file->byteOrderObject)
    return file->byteOrderMark ? file->byteOrderMark : file->byteOrder;
  omfInt16 found = 0;
  if (CMCountValues(object, file->cachedByteOrder, file->cachedShort)) {
    if (CMValue value = CMUseValue(object, file->cachedByteOrder, file->cachedShort)) {
      omfInt16 mark = 0;
      CMSize got = CMReadValueData(value, &mark, 0, 2);
      CMReleaseValue(value);
      // A short value or an unknown mark is treated like a missing one, and the file's order
      // applies.
      if (got == 2 && (mark == kOmfByteOrderLittle || mark == kOmfByteOrderBig)) found = mark;
    }
  }
  // What is kept is the mark found, not the order answered, so an object without a mark still
  // follows file->byteOrder if that changes later.
  file->byteOrderObject = object;
  file->byteOrderMark = found;
  return found ? found : file->byteOrder;
}

// The machine is little-endian by the assertion at the top, so any other order means a swap. Kinds
// other than kNeedsSwab are settled first, without looking at the object.
bool NeedsSwap(omfHdl_t file, CMObject object, omfSwabCheck_t kind) {
  return kind == kNeedsSwab && ObjectByteOrder(file, object) != kOmfByteOrderLittle;
}

namespace {

// Finds the container property (119) and type (120) of the codes, after
// checking the file (20, 25) and object (116).
omfErr_t Lookup(omfHdl_t file, omfObject_t object, omfProperty_t prop, omfType_t type, Slot& slot) {
  if (omfErr_t err = CheckFile(file)) return err;
  if (!object) return OM_ERR_NULL_OBJ;
  // An error left from an earlier call would make the later omfsBentoErrorRaised tests blame this
  // one.
  omfsClearBentoError(file);
  slot.prop = omfsGetBentoProperty(file, prop);
  if (!slot.prop) return OM_ERR_BAD_PROP;
  CachedType cached;
  // Codes within the vector that have an entry are answered directly; negative, large or unfilled
  // codes go through the table instead.
  if (type >= 0 && static_cast<size_t>(type) < file->typeByCode.size() &&
      file->typeByCode[static_cast<size_t>(type)]) {
    cached.type = file->typeByCode[static_cast<size_t>(type)];
    cached.kind = file->typeKindByCode[static_cast<size_t>(type)];
  } else {
    omfBool found = 0;
    omfsTableInt32LookupBlock(file->types, type, &cached, sizeof cached, &found);
    // An entry that exists but has no container type is as useless as no entry, so both give the
    // same error.
    if (!found || !cached.type) return OM_ERR_BAD_TYPE;
  }
  slot.type = cached.type;
  slot.kind = cached.kind;
  return OM_ERR_NONE;
}

}  // namespace

// An absent property is not an error here: the result is OM_ERR_NONE with slot.present false, and
// the caller decides. WriteSlot depends on this to create properties.
omfErr_t Resolve(omfHdl_t file, omfObject_t object, omfProperty_t prop, omfType_t type,
                 Slot& slot) {
  if (omfErr_t err = Lookup(file, object, prop, type, slot)) return err;
  slot.present = CMCountValues(object, slot.prop, slot.type) != 0;
  // Tested after the count, so that a container failure is not mistaken for an absent property.
  if (omfsBentoErrorRaised(file)) return OM_ERR_CONTAINER_ERROR;
  return OM_ERR_NONE;
}

// Does the work of Resolve but takes the value instead of counting, which saves a container call
// when the value is read next. On success the caller must release the value if slot.present is
// true; an absent property gives OM_ERR_NONE and a null value.
omfErr_t UseSlot(omfHdl_t file, omfObject_t object, omfProperty_t prop, omfType_t type, Slot& slot,
                 CMValue* value) {
  *value = nullptr;
  if (omfErr_t err = Lookup(file, object, prop, type, slot)) return err;
  CMValue used = CMUseValue(object, slot.prop, slot.type);
  // A null value alone could mean absence or failure; the error state tells them apart.
  if (omfsBentoErrorRaised(file)) {
    // On an error the caller receives null and has nothing to release, so the value has to be
    // released here.
    if (used) CMReleaseValue(used);
    return OM_ERR_CONTAINER_ERROR;
  }
  slot.present = used != nullptr;
  *value = used;
  return OM_ERR_NONE;
}

// Reads what the value can supply and reports a shortfall. With a value of 10 bytes, offset 8 and
// size 4, two bytes are available, so two are read, bytesRead becomes 2 and the result is
// OM_ERR_END_OF_DATA. The value stays the caller's to release.
omfErr_t ReadValue(omfHdl_t file, CMValue value, omfInt64 offset, omfInt32 size, void* data,
                   omfUInt32* bytesRead) {
  if (bytesRead) *bytesRead = 0;
  if (offset < 0 || size < 0) return OM_ERR_END_OF_DATA;
  CMSize valueSize = CMGetValueSize(value);
  // An offset equal to the value's size passes: reading 0 bytes there succeeds, and a larger
  // request ends as a short read below. The test also keeps the unsigned subtraction that follows
  // from wrapping.
  if (static_cast<CMSize>(offset) > valueSize) return OM_ERR_END_OF_DATA;
  CMSize available = valueSize - static_cast<CMSize>(offset);
  CMSize want = std::min<CMSize>(available, static_cast<CMSize>(size));
  CMSize got =
      want ? CMReadValueData(value, data, static_cast<CMSize>(offset), static_cast<CMCount>(want))
           : 0;
  if (bytesRead) *bytesRead = static_cast<omfUInt32>(got);
  // Tested before the length, because a failed read can also be short and would otherwise pass for
  // the end of the data.
  if (omfsBentoErrorRaised(file)) return OM_ERR_CONTAINER_ERROR;
  if (got < static_cast<CMSize>(size)) return OM_ERR_END_OF_DATA;
  return OM_ERR_NONE;
}

// Takes and releases the value itself, so the caller keeps only the slot, which must have been
// resolved for this same object.
omfErr_t ReadSlot(omfHdl_t file, omfObject_t object, const Slot& slot, omfInt64 offset,
                  omfInt32 size, void* data, omfUInt32* bytesRead) {
  if (bytesRead) *bytesRead = 0;
  if (!slot.present) return OM_ERR_PROP_NOT_PRESENT;
  if (offset < 0 || size < 0) return OM_ERR_END_OF_DATA;
  CMValue value = CMUseValue(object, slot.prop, slot.type);
  if (!value || omfsBentoErrorRaised(file)) {
    if (value) CMReleaseValue(value);
    return OM_ERR_CONTAINER_ERROR;
  }
  omfErr_t err = ReadValue(file, value, offset, size, data, bytesRead);
  CMReleaseValue(value);
  return err;
}

// Writes at an offset, creating the value first if the slot says it is absent. The bytes go out as
// given; any swapping is the caller's task.
omfErr_t WriteSlot(omfHdl_t file, omfObject_t object, Slot& slot, omfInt64 offset, omfInt32 size,
                   const void* data) {
  if (offset < 0 || size < 0) return OM_ERR_END_OF_DATA;
  // The remembered mark would be out of date once this property is written.
  if (slot.prop == file->cachedByteOrder) ForgetObjectByteOrder(file);
  CMValue value = slot.present ? CMUseValue(object, slot.prop, slot.type)
                               : CMNewValue(object, slot.prop, slot.type);
  if (!value || omfsBentoErrorRaised(file)) {
    if (value) CMReleaseValue(value);
    return ContainerWriteError(file);
  }
  // A later write through the same slot must use this value and not create another.
  slot.present = true;
  // With a size of 0 nothing is written, but an absent property has still been created, empty.
  if (size > 0)
    CMWriteValueData(value, data, static_cast<CMSize>(offset), static_cast<CMCount>(size));
  CMReleaseValue(value);
  if (omfsBentoErrorRaised(file)) return ContainerWriteError(file);
  return OM_ERR_NONE;
}

// The error may be recorded with the file or with the session; the file's record is used when
// flagged, otherwise the session's. A failed write gets its own code, so callers can tell it from
// other container errors.
omfErr_t ContainerWriteError(omfHdl_t file) {
  const ContainerErrorState& e =
      file->bentoError.flag ? file->bentoError : file->session->bentoError;
  return ContainerFailure(
      file, e.number == kCMErrWriteFailed ? OM_ERR_CONTAINER_WRITE : OM_ERR_CONTAINER_ERROR,
      kSource, __LINE__);
}

// Derives the count from the value's size and does not read the stored 16-bit field, which cannot
// express large counts. A value of 38 bytes with elements of 12 gives (38 - 2) / 12 = 3; a partial
// element at the end is dropped. The property must be present, since a missing value is reported
// as a container error.
omfErr_t ArrayCount(omfHdl_t file, omfObject_t object, const Slot& slot, omfInt32 elementSize,
                    omfInt32* count) {
  *count = 0;
  if (elementSize <= 0) return OM_ERR_INTERNAL_DIVIDE;
  CMValue value = CMUseValue(object, slot.prop, slot.type);
  if (!value) return OM_ERR_CONTAINER_ERROR;
  CMSize size = CMGetValueSize(value);
  CMReleaseValue(value);
  // A value too short for its count field is damaged, not empty.
  if (size < 2) return OM_ERR_END_OF_DATA;
  CMSize n = (size - 2) / static_cast<CMSize>(elementSize);
  // The count is returned as a signed 32-bit number, so a larger one is refused rather than cut.
  if (n > 0x7FFFFFFF) return OM_ERR_TRUNCATION;
  *count = static_cast<omfInt32>(n);
  return OM_ERR_NONE;
}

// Common check before an existing element is located or removed. Elements are numbered from 1, so
// n must lie in 1 to *count, and an empty array has no valid n.
omfErr_t ResolveElement(omfHdl_t file, omfObject_t object, omfProperty_t prop, omfType_t type,
                        omfInt32 elementSize, omfInt32 n, Slot& slot, omfInt32* count) {
  *count = 0;
  omfErr_t err = Resolve(file, object, prop, type, slot);
  if (err == OM_ERR_NONE && !slot.present) err = OM_ERR_PROP_NOT_PRESENT;
  if (err == OM_ERR_NONE) err = ArrayCount(file, object, slot, elementSize, count);
  if (err == OM_ERR_NONE && (n < 1 || n > *count)) err = OM_ERR_INDEX_RANGE;
  return err;
}

// Prepares the array for element n and answers the offset where the caller then writes it. An
// array grows by one at a time: n may be at most count + 1, so no gaps arise.
omfErr_t PutElementHeader(omfHdl_t file, omfObject_t object, Slot& slot, omfInt32 n,
                          omfInt32 count, omfInt32 elementSize, omfInt64* offset) {
  omfErr_t err = OM_ERR_NONE;
  if (!slot.present) {
    // An array that does not exist yet can only begin with its first element.
    if (n != 1) return OM_ERR_INDEX_RANGE;
    uint8_t zeros[64] = {};
    std::vector<uint8_t> big;
    uint8_t* bytes = zeros;
    // Count and zeroed first element go out in one write, so the size already implies one element
    // before the caller fills it. Elements of up to 62 bytes fit the stack buffer together with
    // the count.
    if (elementSize + 2 > static_cast<omfInt32>(sizeof zeros)) {
      big.assign(static_cast<size_t>(elementSize) + 2, 0);
      bytes = big.data();
    }
    omfUInt16 one = 1;
    if (ObjectByteOrder(file, object) != kOmfByteOrderLittle) Reverse(&one, 2);
    std::memcpy(bytes, &one, 2);
    err = WriteSlot(file, object, slot, 0, elementSize + 2, bytes);
  } else {
    if (n > count + 1) return OM_ERR_INDEX_RANGE;
    // Rewriting an existing element leaves the count as it was; n = count + 1 raises it by one. In
    // that case the value grows only when the caller writes the element, and until then ArrayCount
    // still gives the old number.
    err = WriteArrayCount(file, object, slot, std::max(count, n));
  }
  // The count field takes the first 2 bytes, so element 3 of 8 bytes starts at 2 * 8 + 2 = 18. The
  // product is formed in 64 bits because it can exceed 32.
  if (err == OM_ERR_NONE) *offset = static_cast<omfInt64>(n - 1) * elementSize + 2;
  return err;
}

// Counts up to 4095 are stored as they are and larger ones as 0xFFFF. ArrayCount works from the
// size, so the true number is not lost. Only the first two bytes of the value are touched.
omfErr_t WriteArrayCount(omfHdl_t file, omfObject_t object, Slot& slot, omfInt32 count) {
  omfUInt16 field = count < 4096 ? static_cast<omfUInt16>(count) : 0xFFFF;
  if (ObjectByteOrder(file, object) != kOmfByteOrderLittle) Reverse(&field, 2);
  return WriteSlot(file, object, slot, 0, 2, &field);
}

omfErr_t WriteProp(omfHdl_t file, omfObject_t object, omfProperty_t prop, omfInt64 offset,
                   omfType_t type, omfInt32 size, const void* data, bool* created) {
  if (created) *created = false;
  // Missing data is reported here only if file and object are usable; otherwise Resolve goes on to
  // report the more basic error.
  if (!data && CheckFile(file) == OM_ERR_NONE && object)
    return Raise(file, OM_ERR_NULL_DATA_ADDRESS, kSource, __LINE__);
  Slot slot;
  omfErr_t err = Resolve(file, object, prop, type, slot);
  if (err != OM_ERR_NONE) return Raise(file, err, kSource, __LINE__);
  // Has to be noted before WriteSlot, which sets slot.present once the value is created.
  if (created) *created = !slot.present;
  uint8_t copy[8];
  // Swapping is done in a copy, because the caller's data is const and must keep its order. Only
  // single numbers of 2, 4 or 8 bytes are accepted, since one reversal across several numbers
  // would also reverse their sequence; a single byte needs no swap.
  if (size > 1 && NeedsSwap(file, object, slot.kind)) {
    if (size != 2 && size != 4 && size != 8)
      return Raise(file, OM_ERR_SWAB_SIZE, kSource, __LINE__);
    std::memcpy(copy, data, static_cast<size_t>(size));
    Reverse(copy, size);
    data = copy;
  }
  return Raise(file, WriteSlot(file, object, slot, offset, size, data), kSource, __LINE__);
}

}  // namespace omtk

extern "C" {

// ---- memory ----

void* omfsMalloc(size_t size) { return std::malloc(size ? size : 1); }

void omfsFree(void* block) { std::free(block); }

// Takes the block from the session's allocator while the file has a container and a session, and
// from malloc otherwise. omfsFileFree makes the same tests, so a block must be freed while they
// still give the same answer.
void* omfsFileMalloc(omfHdl_t file, size_t size) {
  if (IsFile(file) && file->container && file->session->BentoSession)
    return SessionAllocate(file->container, size, file->session->BentoSession);
  return omfsMalloc(size);
}

void omfsFileFree(omfHdl_t file, void* block) {
  if (IsFile(file) && file->container && file->session->BentoSession)
    SessionFree(file->container, block, file->session->BentoSession);
  else
    omfsFree(block);
}

// Like the two functions below, swaps unconditionally, whatever the file's order, and ignores
// null.
void omfsFixShort(omfInt16* value) {
  if (value) Reverse(value, 2);
}

void omfsFixLong(omfInt32* value) {
  if (value) Reverse(value, 4);
}

void omfsFixLong64(omfInt64* value) {
  if (value) Reverse(value, 8);
}

// ---- byte order ----

omfErr_t omfsGetByteOrder(omfHdl_t file, omfObject_t object, omfInt16* byteOrder) {
  if (omfErr_t err = CheckFile(file)) return Raise(file, err, kSource, __LINE__);
  if (!object) return Raise(file, OM_ERR_NULL_OBJ, kSource, __LINE__);
  if (!byteOrder) return Raise(file, OM_ERR_NULL_DATA_ADDRESS, kSource, __LINE__);
  Slot slot;
  // The mark is kept under a different property in 1.x files than in later ones.
  omfErr_t err =
      Resolve(file, object, Is1x(file) ? kPropByteOrder1x : kPropByteOrder2x, kTypeInt16, slot);
  if (err != OM_ERR_NONE) return Raise(file, err, kSource, __LINE__);
  if (slot.present) {
    omfInt16 mark = 0;
    err = ReadSlot(file, object, slot, 0, 2, &mark, nullptr);
    if (err != OM_ERR_NONE) return Raise(file, err, kSource, __LINE__);
    *byteOrder = mark;
    // The head's mark stands for the whole file, so reading it refreshes the default given for
    // objects without a mark.
    if (object == file->head) file->defaultByteOrder = mark;
    return OM_ERR_NONE;
  }
  // A default of 0 means that none has been set.
  if (file->defaultByteOrder == 0) return Raise(file, OM_ERR_NO_BYTE_ORDER, kSource, __LINE__);
  *byteOrder = file->defaultByteOrder;
  return OM_ERR_NONE;
}

omfErr_t omfsPutByteOrder(omfHdl_t file, omfObject_t object, omfInt16 byteOrder) {
  if (omfErr_t err = CheckFile(file)) return Raise(file, err, kSource, __LINE__);
  // The null test keeps a missing object from matching a head that is itself null; Resolve reports
  // the missing object below.
  if (object && object == file->head) file->defaultByteOrder = byteOrder;
  // Marks read the same either way round, so the mark is written as it is.
  Slot slot;
  omfErr_t err =
      Resolve(file, object, Is1x(file) ? kPropByteOrder1x : kPropByteOrder2x, kTypeInt16, slot);
  if (err == OM_ERR_NONE) err = WriteSlot(file, object, slot, 0, 2, &byteOrder);
  return Raise(file, err, kSource, __LINE__);
}

// Answers the field as it stands, so 0 is a possible result, where omfsGetByteOrder would report
// an error.
omfErr_t omfsFileGetDefaultByteOrder(omfHdl_t file, omfInt16* byteOrder) {
  if (!IsFile(file)) return OM_ERR_BAD_FHDL;
  if (!file->container) return Raise(file, OM_ERR_CONTAINER_NOT_FOUND, kSource, __LINE__);
  if (!byteOrder) return Raise(file, OM_ERR_NULL_PARAM, kSource, __LINE__);
  *byteOrder = file->defaultByteOrder;
  return OM_ERR_NONE;
}

// Changes only the field: no mark is written, and numbers go on being swapped by file->byteOrder.
omfErr_t omfsFileSetDefaultByteOrder(omfHdl_t file, omfInt16 byteOrder) {
  if (!IsFile(file)) return OM_ERR_BAD_FHDL;
  if (!file->container) return Raise(file, OM_ERR_CONTAINER_NOT_FOUND, kSource, __LINE__);
  file->defaultByteOrder = byteOrder;
  return OM_ERR_NONE;
}

CMObjectID omfsGetBentoID(omfHdl_t file, omfObject_t object) {
  if (CheckFile(file) != OM_ERR_NONE || !object) return 0;
  return CMGetObjectID(object);
}

// ---- property layer ----

omfBool omfsIsPropPresent(omfHdl_t file, omfObject_t object, omfProperty_t prop, omfType_t type) {
  // Any failure, such as an unknown code, also counts as not present.
  Slot slot;
  return Resolve(file, object, prop, type, slot) == OM_ERR_NONE && slot.present ? 1 : 0;
}

omfErr_t OMReadProp(omfHdl_t file, omfObject_t object, omfProperty_t prop, omfInt64 offset,
                    omfInt32 expectedKind, omfType_t type, omfInt32 size, void* data) {
  if (!data && CheckFile(file) == OM_ERR_NONE && object)
    return Raise(file, OM_ERR_NULL_DATA_ADDRESS, kSource, __LINE__);
  // One use of the value answers whether it is there and reads it.
  Slot slot;
  CMValue value = nullptr;
  omfErr_t err = UseSlot(file, object, prop, type, slot, &value);
  if (err != OM_ERR_NONE) return Raise(file, err, kSource, __LINE__);
  if (!slot.present) return Raise(file, OM_ERR_PROP_NOT_PRESENT, kSource, __LINE__);
  // The caller's idea of the kind must match the type's own, or the bytes would be swapped when
  // they should not be, or the reverse.
  if (slot.kind != expectedKind) {
    CMReleaseValue(value);
    return Raise(file, OM_ERR_BAD_TYPE, kSource, __LINE__);
  }
  // Decided before reading, so that a refused size leaves the caller's buffer untouched.
  bool swap = size > 1 && expectedKind == kNeedsSwab && NeedsSwap(file, object, slot.kind);
  if (swap && size != 2 && size != 4 && size != 8) {
    CMReleaseValue(value);
    return Raise(file, OM_ERR_SWAB_SIZE, kSource, __LINE__);
  }
  err = ReadValue(file, value, offset, size, data, nullptr);
  CMReleaseValue(value);
  if (err == OM_ERR_CONTAINER_ERROR) return ContainerFailure(file, err, kSource, __LINE__);
  if (err != OM_ERR_NONE) return Raise(file, err, kSource, __LINE__);
  // Reached only after a complete read; after a short one the buffer keeps the bytes in stored
  // order.
  if (swap) Reverse(data, size);
  return OM_ERR_NONE;
}

omfErr_t OMWriteProp(omfHdl_t file, omfObject_t object, omfProperty_t prop, omfInt64 offset,
                     omfType_t type, omfInt32 size, const void* data) {
  return WriteProp(file, object, prop, offset, type, size, data, nullptr);
}

// Reads from offset 0 and expects the kind OMSwab, so a type of another kind gives
// OM_ERR_BAD_TYPE. The writing counterpart makes no such check.
omfErr_t OMReadBaseProp(omfHdl_t file, omfObject_t object, omfProperty_t prop, omfType_t type,
                        omfInt32 size, void* data) {
  return OMReadProp(file, object, prop, 0, OMSwab, type, size, data);
}

omfErr_t OMWriteBaseProp(omfHdl_t file, omfObject_t object, omfProperty_t prop, omfType_t type,
                         omfInt32 size, const void* data) {
  return OMWriteProp(file, object, prop, 0, type, size, data);
}

omfErr_t OMLengthProp(omfHdl_t file, omfObject_t object, omfProperty_t prop, omfType_t type,
                      omfInt32 defaultValue, omfInt64* length) {
  if (!length) return Raise(file, OM_ERR_NULL_DATA_ADDRESS, kSource, __LINE__);
  *length = defaultValue;
  CMValue value = nullptr;
  // An absent property is an error here, but *length already holds the default, so a caller may
  // ignore the error and use it.
  if (omfErr_t err = UseValue(file, object, prop, type, &value))
    return Raise(file, err, kSource, __LINE__);
  *length = static_cast<omfInt64>(CMGetValueSize(value));
  CMReleaseValue(value);
  return OM_ERR_NONE;
}

// Can only shorten: with 100 bytes stored and a size of 40, the 60 bytes from offset 40 are
// deleted. A negative size, or one not below the stored length, changes nothing and gives no
// error.
omfErr_t OMTruncateProp(omfHdl_t file, omfObject_t object, omfProperty_t prop, omfType_t type,
                        omfInt64 size) {
  CMValue value = nullptr;
  if (omfErr_t err = UseValue(file, object, prop, type, &value))
    return Raise(file, err, kSource, __LINE__);
  CMSize stored = CMGetValueSize(value);
  ForgetObjectByteOrder(file);
  if (size >= 0 && static_cast<CMSize>(size) < stored)
    CMDeleteValueData(value, static_cast<CMSize>(size), stored - static_cast<CMSize>(size));
  CMReleaseValue(value);
  return omfsBentoErrorRaised(file) ? ContainerWriteError(file) : OM_ERR_NONE;
}

// An absent property is an array of length 0 and not an error, whereas a value too short for its
// count is one.
omfErr_t omfsGetArrayLength(omfHdl_t file, omfObject_t object, omfProperty_t prop, omfType_t type,
                            omfInt32 elementSize, omfInt32* count) {
  if (!count) return Raise(file, OM_ERR_NULL_PARAM, kSource, __LINE__);
  *count = 0;
  Slot slot;
  omfErr_t err = Resolve(file, object, prop, type, slot);
  if (err == OM_ERR_NONE && slot.present) err = ArrayCount(file, object, slot, elementSize, count);
  return Raise(file, err, kSource, __LINE__);
}

// Only locates an existing element, for a read or write that the caller makes next. With elements
// of 12 bytes, n = 3 gives 2 * 12 + 2 = 26.
omfErr_t OMGetNthPropHdr(omfHdl_t file, omfObject_t object, omfProperty_t prop, omfInt32 n,
                         omfType_t type, omfInt32 elementSize, omfInt64* offset) {
  if (!offset) return Raise(file, OM_ERR_NULL_PARAM, kSource, __LINE__);
  Slot slot;
  omfInt32 count = 0;
  if (omfErr_t err = ResolveElement(file, object, prop, type, elementSize, n, slot, &count))
    return Raise(file, err, kSource, __LINE__);
  *offset = static_cast<omfInt64>(n - 1) * elementSize + 2;
  return OM_ERR_NONE;
}

omfErr_t OMPutNthPropHdr(omfHdl_t file, omfObject_t object, omfProperty_t prop, omfInt32 n,
                         omfType_t type, omfInt32 elementSize, omfInt64* offset) {
  if (!offset) return Raise(file, OM_ERR_NULL_PARAM, kSource, __LINE__);
  Slot slot;
  omfErr_t err = Resolve(file, object, prop, type, slot);
  if (err != OM_ERR_NONE) return Raise(file, err, kSource, __LINE__);
  // The upper bound also keeps elementSize + 2 in PutElementHeader far from overflow.
  if (elementSize <= 0 || elementSize > 0xFFFF)
    return Raise(file, OM_ERR_INTERNAL_DIVIDE, kSource, __LINE__);
  if (n < 1) return Raise(file, OM_ERR_INDEX_RANGE, kSource, __LINE__);
  omfInt32 count = 0;
  // For an absent property the count stays 0, and PutElementHeader then accepts only n = 1.
  if (slot.present) err = ArrayCount(file, object, slot, elementSize, &count);
  if (err == OM_ERR_NONE) err = PutElementHeader(file, object, slot, n, count, elementSize, offset);
  return Raise(file, err, kSource, __LINE__);
}

// Closes the gap, so later elements move down by one. Removing element 2 of three 8-byte elements
// deletes the 8 bytes at offset 10, and the former third starts there. Removing the last one left
// keeps the property, as a count of 0 alone.
omfErr_t OMRemoveNthArrayProp(omfHdl_t file, omfObject_t object, omfProperty_t prop, omfType_t type,
                              omfInt32 elementSize, omfInt32 n) {
  Slot slot;
  omfInt32 count = 0;
  omfErr_t err = ResolveElement(file, object, prop, type, elementSize, n, slot, &count);
  if (err != OM_ERR_NONE) return Raise(file, err, kSource, __LINE__);
  // The new count comes from the size measured before the deletion; measured afterwards, it would
  // already be one less.
  if ((err = WriteArrayCount(file, object, slot, count - 1)))
    return Raise(file, err, kSource, __LINE__);
  CMValue value = CMUseValue(object, slot.prop, slot.type);
  if (!value) return ContainerFailure(file, OM_ERR_CONTAINER_ERROR, kSource, __LINE__);
  ForgetObjectByteOrder(file);
  CMDeleteValueData(value, static_cast<CMSize>(n - 1) * elementSize + 2,
                    static_cast<CMSize>(elementSize));
  CMReleaseValue(value);
  if (omfsBentoErrorRaised(file))
    return ContainerFailure(file, OM_ERR_CONTAINER_ERROR, kSource, __LINE__);
  return OM_ERR_NONE;
}

omfErr_t OMGetPropertyFileOffset(omfHdl_t file, omfObject_t object, omfProperty_t prop,
                                 omfInt64 offset, omfType_t type, omfInt64* fileOffset) {
  if (!fileOffset) return Raise(file, OM_ERR_NULL_PARAM, kSource, __LINE__);
  CMValue value = nullptr;
  omfErr_t err = UseValue(file, object, prop, type, &value);
  if (err != OM_ERR_NONE) return Raise(file, err, kSource, __LINE__);
  uint16_t failure = 0;
  // A negative offset would become a huge unsigned number, so 0 is asked instead and the call is
  // refused below, once the value is released.
  CMSize at = CMGetValueDataOffset(value, offset < 0 ? 0 : static_cast<CMSize>(offset), &failure);
  CMReleaseValue(value);
  if (failure || offset < 0 || omfsBentoErrorRaised(file))
    return ContainerFailure(file, OM_ERR_CONTAINER_ERROR, kSource, __LINE__);
  *fileOffset = static_cast<omfInt64>(at);
  return OM_ERR_NONE;
}

omfErr_t OMGetNumPropertySegments(omfHdl_t file, omfObject_t object, omfProperty_t prop,
                                  omfType_t type, omfInt32* count) {
  if (!count) return Raise(file, OM_ERR_NULL_PARAM, kSource, __LINE__);
  CMValue value = nullptr;
  omfErr_t err = UseValue(file, object, prop, type, &value);
  if (err != OM_ERR_NONE) return Raise(file, err, kSource, __LINE__);
  *count = static_cast<omfInt32>(CMCountValueSegments(value));
  CMReleaseValue(value);
  return OM_ERR_NONE;
}

omfErr_t OMGetPropertySegmentInfo(omfHdl_t file, omfObject_t object, omfProperty_t prop,
                                  omfType_t type, omfInt32 index, omfInt64* fileOffset,
                                  omfInt64* length) {
  if (!fileOffset || !length) return Raise(file, OM_ERR_NULL_PARAM, kSource, __LINE__);
  CMValue value = nullptr;
  omfErr_t err = UseValue(file, object, prop, type, &value);
  if (err != OM_ERR_NONE) return Raise(file, err, kSource, __LINE__);
  CMSize at = 0, size = 0;
  CMBoolean immediate = 0;
  // Segments are numbered from 1, and an index of 0 or less is refused before the container is
  // asked. Whether the segment is immediate is not passed on to the caller.
  CMBoolean ok =
      index > 0 && CMGetValueSegment(value, static_cast<CMCount>(index), &at, &size, &immediate);
  CMReleaseValue(value);
  if (!ok) return Raise(file, OM_ERR_INDEX_RANGE, kSource, __LINE__);
  *fileOffset = static_cast<omfInt64>(at);
  *length = static_cast<omfInt64>(size);
  return OM_ERR_NONE;
}

// No segments or a single one counts as contiguous. An error from the count has already been
// raised there, so it is returned without raising it twice.
omfErr_t OMIsPropertyContiguous(omfHdl_t file, omfObject_t object, omfProperty_t prop,
                                omfType_t type, omfBool* contiguous) {
  if (!contiguous) return Raise(file, OM_ERR_NULL_PARAM, kSource, __LINE__);
  omfInt32 count = 0;
  omfErr_t err = OMGetNumPropertySegments(file, object, prop, type, &count);
  if (err != OM_ERR_NONE) return err;
  *contiguous = count <= 1 ? 1 : 0;
  return OM_ERR_NONE;
}

omfErr_t omfsFileGetValueAlignment(omfHdl_t file, omfUInt32* alignment) {
  if (omfErr_t err = CheckFile(file)) return Raise(file, err, kSource, __LINE__);
  if (!alignment) return Raise(file, OM_ERR_NULL_PARAM, kSource, __LINE__);
  *alignment = CMGetValueAlignment(file->container);
  return OM_ERR_NONE;
}

omfErr_t omfsFileSetValueAlignment(omfHdl_t file, omfUInt32 alignment) {
  if (omfErr_t err = CheckFile(file)) return Raise(file, err, kSource, __LINE__);
  CMSetValueAlignment(file->container, alignment);
  return OM_ERR_NONE;
}

omfErr_t omfsObjectDelete(omfHdl_t file, omfObject_t object) {
  if (omfErr_t err = CheckFile(file)) return Raise(file, err, kSource, __LINE__);
  // Deleting no object succeeds, so callers need no test of their own.
  if (!object) return OM_ERR_NONE;
  omfsClearBentoError(file);
  // The remembered order is keyed by the object's pointer, which must not outlive the object: a
  // new one at the same address could be given the old mark.
  ForgetObjectByteOrder(file);
  CMDeleteObject(object);
  if (omfsBentoErrorRaised(file))
    return ContainerFailure(file, OM_ERR_CONTAINER_ERROR, kSource, __LINE__);
  return OM_ERR_NONE;
}

}  // extern "C"
