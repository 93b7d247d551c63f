// Typed property access: one read and one write function per toolkit type,
// object references and their arrays, object indexes, strings, variable
// bytes, data values, positions and lengths, attributes, and the 80-bit
// float conversions.
#include "storage/toolkit/OMAccess.h"

#include "storage/toolkit/OMAccessInternal.h"
#include "storage/toolkit/OMInt64.h"
#include "storage/toolkit/OMInterchangeHooks.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>
#include <string>
#include <vector>

using namespace omtk;

namespace {

// The source name that goes with __LINE__ into Raise and ContainerFailure, so an error report
// tells where in these functions it arose.
constexpr const char* kSource = "omAcces.cpp";

// Writers refuse while a media stream of the file is being written: the
// stream's data must stay contiguous in the container.
omfErr_t CheckWrite(omfHdl_t file) {
  // The handle is checked before the hook gets it. Both codes go back without Raise, so that the
  // calling function reports them under its own line.
  if (omfErr_t err = CheckFile(file)) return err;
  if (omfsGetInterchangeHooks()->writeMediaOpen(file)) return OM_ERR_NONCONTIGUOUS_MEDIA;
  return OM_ERR_NONE;
}

// Moves sizeof(T) bytes with swapping, so the width of T must be the stored width of the type
// code: an omfInt16 moves 2 bytes, an omfInt32 moves 4. A null address is refused before the
// property is looked at.
template <class T>
omfErr_t ReadNumber(omfHdl_t file, omfObject_t obj, omfProperty_t prop, omfType_t type, T* data) {
  if (!data) return Raise(file, OM_ERR_NULL_DATA_ADDRESS, kSource, __LINE__);
  return OMReadProp(file, obj, prop, 0, OMSwab, type, sizeof(T), data);
}

// data comes in by value, so the address given to OMWriteProp is that of a local and the caller's
// variable is out of its reach. As in ReadNumber, the width of T sets how many bytes are stored.
template <class T>
omfErr_t WriteNumber(omfHdl_t file, omfObject_t obj, omfProperty_t prop, omfType_t type, T data) {
  if (omfErr_t err = CheckWrite(file)) return Raise(file, err, kSource, __LINE__);
  return OMWriteProp(file, obj, prop, 0, type, sizeof(T), &data);
}

// A value made of several numbers: stored as `sizes` in a row, each swapped
// on its own.
omfErr_t ReadFields(omfHdl_t file, omfObject_t obj, omfProperty_t prop, omfType_t type,
                    uint8_t* bytes, std::span<const int> sizes) {
  // The checks form a chain on err: the first failure is kept, the later steps are skipped, and
  // Raise reports it once. An absent property and a slot of the wrong kind both end before a byte
  // is read.
  Slot slot;
  omfErr_t err = Resolve(file, obj, prop, type, slot);
  if (err == OM_ERR_NONE && !slot.present) err = OM_ERR_PROP_NOT_PRESENT;
  if (err == OM_ERR_NONE && slot.kind != kNeedsSwab) err = OM_ERR_BAD_TYPE;
  int total = 0;
  // The fields lie in the file without padding, so the size is their plain sum: {4, 1} makes 5
  // bytes and {2, 2, 2, 2, 2} makes 10. The caller's buffer must hold that many.
  for (int s : sizes) total += s;
  if (err == OM_ERR_NONE) err = ReadSlot(file, obj, slot, 0, total, bytes, nullptr);
  if (err != OM_ERR_NONE) return Raise(file, err, kSource, __LINE__);
  // Each field is reversed within its own bounds, since reversing the whole run would also
  // exchange the fields. For {4, 1} the bytes 0 to 3 turn round and byte 4 stays.
  if (NeedsSwap(file, obj, slot.kind)) {
    int at = 0;
    for (int s : sizes) {
      Reverse(bytes + at, s);
      at += s;
    }
  }
  return OM_ERR_NONE;
}

// The counterpart of ReadFields. It swaps in the buffer it is given, so afterwards bytes may be in
// file order; callers pass a local copy for that reason. Unlike the read it does not ask for a
// value that is present already.
omfErr_t WriteFields(omfHdl_t file, omfObject_t obj, omfProperty_t prop, omfType_t type,
                     uint8_t* bytes, std::span<const int> sizes) {
  if (omfErr_t err = CheckWrite(file)) return Raise(file, err, kSource, __LINE__);
  Slot slot;
  omfErr_t err = Resolve(file, obj, prop, type, slot);
  if (err != OM_ERR_NONE) return Raise(file, err, kSource, __LINE__);
  int total = 0;
  bool swap = NeedsSwap(file, obj, slot.kind);
  // Within the loop total is the offset of the current field; after it, total is the size to
  // write.
  for (int s : sizes) {
    if (swap) Reverse(bytes + total, s);
    total += s;
  }
  return Raise(file, WriteSlot(file, obj, slot, 0, total, bytes), kSource, __LINE__);
}

// Field widths in bytes, in stored order: the 32-bit time, then the GMT flag.
constexpr int kTimeStampFields[] = {4, 1};
// Five 16-bit words, in the order major, minor, tertiary, patchLevel, type.
constexpr int kProductVersionFields[] = {2, 2, 2, 2, 2};
// Sized for the longest record WordsOf accepts; shorter ones use the first entries.
constexpr int kWordFields[] = {4, 4, 4};

// Records made of 32-bit words only (rationals, UIDs), each word swapped on
// its own.
template <class Record>
constexpr std::span<const int> WordsOf() {
  // Stops the build for a record that is not made of whole words or is longer than 12 bytes,
  // because the span would then reach past kWordFields. An 8-byte record gets the first two
  // entries, a 12-byte one all three.
  static_assert(sizeof(Record) % 4 == 0 && sizeof(Record) <= sizeof kWordFields);
  return std::span<const int>(kWordFields, sizeof(Record) / 4);
}

// Reads into a local buffer and copies to data at the end, so the caller's record stays as it was
// when the read fails.
template <class Record>
omfErr_t ReadWords(omfHdl_t file, omfObject_t obj, omfProperty_t prop, omfType_t type,
                   Record* data) {
  if (!data) return Raise(file, OM_ERR_NULL_DATA_ADDRESS, kSource, __LINE__);
  uint8_t bytes[sizeof(Record)];
  omfErr_t err = ReadFields(file, obj, prop, type, bytes, WordsOf<Record>());
  if (err == OM_ERR_NONE) std::memcpy(data, bytes, sizeof bytes);
  return err;
}

// Works on a copy because WriteFields reverses the words in place, and the record here is const.
template <class Record>
omfErr_t WriteWords(omfHdl_t file, omfObject_t obj, omfProperty_t prop, omfType_t type,
                    const Record& data) {
  uint8_t bytes[sizeof(Record)];
  std::memcpy(bytes, &data, sizeof bytes);
  return WriteFields(file, obj, prop, type, bytes, WordsOf<Record>());
}

// For values that are plain bytes in file order: OMNoSwab hands them over as stored. It does no
// null test itself; its callers test the address or pass a local array.
omfErr_t ReadBytes(omfHdl_t file, omfObject_t obj, omfProperty_t prop, omfType_t type,
                   omfInt32 size, void* data) {
  return OMReadProp(file, obj, prop, 0, OMNoSwab, type, size, data);
}

// The raw counterpart of WriteNumber: the same refusal while media is being written, then size
// bytes at offset 0.
omfErr_t WriteBytes(omfHdl_t file, omfObject_t obj, omfProperty_t prop, omfType_t type,
                    omfInt32 size, const void* data) {
  if (omfErr_t err = CheckWrite(file)) return Raise(file, err, kSource, __LINE__);
  return OMWriteProp(file, obj, prop, 0, type, size, data);
}

// The file holds 16 bits while callers use 32, and the assignment extends the sign: stored 0xFFFF
// comes back as -1. The number goes through a local, so *data changes on success alone.
omfErr_t ReadEnum16(omfHdl_t file, omfObject_t obj, omfProperty_t prop, omfType_t type,
                    omfInt32* data) {
  omfInt16 stored = 0;
  omfErr_t err = ReadNumber(file, obj, prop, type, &stored);
  if (err == OM_ERR_NONE && data) *data = stored;
  return err;
}

// Cuts the number to 16 bits without a range test. To come back unchanged through ReadEnum16 it
// must lie between -32768 and 32767.
omfErr_t WriteEnum16(omfHdl_t file, omfObject_t obj, omfProperty_t prop, omfType_t type,
                     omfInt32 data) {
  return WriteNumber(file, obj, prop, type, static_cast<omfInt16>(data));
}

// Reads a text into a buffer of bufSize bytes and ends it with a zero whatever the file holds. A
// text that does not fit is cut, and the call still succeeds.
omfErr_t ReadText(omfHdl_t file, omfObject_t obj, omfProperty_t prop, omfType_t type, char* data,
                  omfInt32 bufSize) {
  if (!data) return Raise(file, OM_ERR_NULL_DATA_ADDRESS, kSource, __LINE__);
  // There must be room for the terminator at least.
  if (bufSize < 1) return Raise(file, OM_ERR_SMALL_BUFFER, kSource, __LINE__);
  Slot slot;
  omfErr_t err = Resolve(file, obj, prop, type, slot);
  if (err == OM_ERR_NONE && !slot.present) err = OM_ERR_PROP_NOT_PRESENT;
  omfInt64 stored = 0;
  // The length is asked for once the property is known to be there, so an absent text gives
  // OM_ERR_PROP_NOT_PRESENT and leaves data untouched.
  if (err == OM_ERR_NONE) err = OMLengthProp(file, obj, prop, type, 0, &stored);
  if (err != OM_ERR_NONE) return Raise(file, err, kSource, __LINE__);
  // One byte is kept back for the terminator. A stored "hello" with its zero is 6 bytes: bufSize 4
  // gives n = 3 and the text "hel", bufSize 10 gives n = 6. The minimum is taken in 64 bits, so
  // the narrowing that follows cannot overflow.
  omfInt32 n = static_cast<omfInt32>(std::min<omfInt64>(stored, bufSize - 1));
  err = OMReadProp(file, obj, prop, 0, OMNoSwab, type, n, data);
  if (err != OM_ERR_NONE) return err;
  // n is at most bufSize - 1, so this stays inside the buffer. When the stored bytes carry their
  // own terminator, this is a second one after it.
  data[n] = 0;
  return OM_ERR_NONE;
}

omfErr_t WriteText(omfHdl_t file, omfObject_t obj, omfProperty_t prop, omfType_t type,
                   const char* data) {
  if (!data) return Raise(file, OM_ERR_NULL_DATA_ADDRESS, kSource, __LINE__);
  // The terminator is stored with the text, which is why omfsLengthString gives 6 for "hello".
  size_t length = std::strlen(data) + 1;
  // The write takes its size as a signed 32-bit number, so a longer text is refused before the
  // cast to omfInt32.
  if (length > 0x7FFFFFFF) return Raise(file, OM_ERR_TRUNCATION, kSource, __LINE__);
  if (omfErr_t err = CheckWrite(file)) return Raise(file, err, kSource, __LINE__);
  // WriteProp is used here because it also tells whether the value is new. With "hello" stored and
  // "hi" written, 3 bytes are replaced and the value must then be cut to 3; a new value has no
  // tail to cut.
  bool created = false;
  omfErr_t err =
      WriteProp(file, obj, prop, 0, type, static_cast<omfInt32>(length), data, &created);
  // A whole value replaced by a shorter one loses its old tail; a value
  // this write made holds the text alone.
  if (err == OM_ERR_NONE && !created)
    err = OMTruncateProp(file, obj, prop, type, static_cast<omfInt64>(length));
  return err;
}

// Bytes that one stored reference takes, also the step between array elements. The key itself is 4
// bytes in both revisions; in a 1.x file zeros fill the other 4.
omfInt32 RefSize(omfHdl_t file) { return Is1x(file) ? 8 : 4; }

// The key of a reference value at `offset` (as stored, never swapped);
// 122 when the value is too short to hold one.
omfErr_t ReadKey(omfHdl_t file, CMValue value, CMSize size, CMSize offset, uint8_t key[4]) {
  // Tested before the subtraction below, so that size - offset cannot run under zero.
  if (offset > size) return OM_ERR_END_OF_DATA;
  // Asks for no more than the value still has: with size 10 and offset 8, want and got are 2 and
  // the result is OM_ERR_END_OF_DATA. When offset equals size no container call is made at all.
  CMSize want = std::min<CMSize>(size - offset, 4);
  CMSize got = want ? CMReadValueData(value, key, offset, static_cast<CMCount>(want)) : 0;
  // Tested before the byte count, so a container failure is not mistaken for a value that is too
  // short.
  if (omfsBentoErrorRaised(file)) return OM_ERR_CONTAINER_ERROR;
  return got < 4 ? OM_ERR_END_OF_DATA : OM_ERR_NONE;
}

// The object a key of the value names; null (with the container's error
// reported) when it names none.
omfObject_t Referenced(omfHdl_t file, CMValue value, const uint8_t key[4]) {
  // A key has meaning only together with the value it was made for, so value must still be in use
  // here. The cast is there because the container call takes the key as non-const.
  CMObject target = CMGetReferencedObject(value, const_cast<uint8_t*>(key));
  // The failure is reported at this point. ReadReference returns its code without raising it
  // again, and AppendReferences goes on to the next key.
  if (!target || omfsBentoErrorRaised(file)) {
    ContainerFailure(file, OM_ERR_CONTAINER_ERROR, kSource, __LINE__);
    return nullptr;
  }
  // The handle stays good while the object is in the file; the use the
  // look-up took is given back, since callers have no way to, and a use
  // left behind would refuse a later omfsObjectDelete of the object.
  CMReleaseObject(target);
  return target;
}

// Elements of a reference array value of `size` bytes: 122 when the value
// is too short for its count field.
omfErr_t ReferenceCount(omfHdl_t file, CMSize size, omfInt32* count) {
  *count = 0;
  // A reference array opens with a 2-byte count field; a value shorter than that cannot be an
  // array.
  if (size < 2) return OM_ERR_END_OF_DATA;
  // The number comes from the value's size and not from the stored count field. A 14-byte value in
  // a 2.x file gives (14 - 2) / 4 = 3 elements, an 18-byte value in a 1.x file (18 - 2) / 8 = 2. A
  // partial element at the end is dropped by the division.
  CMSize n = (size - 2) / static_cast<CMSize>(RefSize(file));
  if (n > 0x7FFFFFFF) return OM_ERR_TRUNCATION;
  *count = static_cast<omfInt32>(n);
  return OM_ERR_NONE;
}

// Resolves a reference: the key at `offset` of the value, or with `array`
// the key of element n (from 1). One use of the value serves the count, the
// key and the look-up: references are read on every step of a walk.
omfErr_t ReadReference(omfHdl_t file, omfObject_t obj, omfProperty_t prop, omfType_t type,
                       omfInt64 offset, omfObject_t* result, bool array = false, omfInt32 n = 0) {
  Slot slot;
  CMValue value = nullptr;
  // UseSlot resolves the property and takes the value into use in one step, in place of Resolve
  // followed by a second look-up.
  omfErr_t err = UseSlot(file, obj, prop, type, slot, &value);
  if (err == OM_ERR_NONE && !slot.present) err = OM_ERR_PROP_NOT_PRESENT;
  if (err != OM_ERR_NONE) return Raise(file, err, kSource, __LINE__);
  // From here on the value is in use, and both ways out release it: the error branch and the
  // normal path after Referenced.
  CMSize size = CMGetValueSize(value);
  if (array) {
    omfInt32 count = 0;
    // The given offset is replaced for arrays. Element 3 lies at 2 * 4 + 2 = 10 in a 2.x file and
    // at 2 * 8 + 2 = 18 in a 1.x file. For an n outside 1 to count the offset is computed too, but
    // err keeps it from being used.
    err = ReferenceCount(file, size, &count);
    if (err == OM_ERR_NONE && (n < 1 || n > count)) err = OM_ERR_INDEX_RANGE;
    offset = static_cast<omfInt64>(n - 1) * RefSize(file) + 2;
  }
  // A negative offset has to be caught before the cast to CMSize in the next call.
  if (err == OM_ERR_NONE && offset < 0) err = OM_ERR_END_OF_DATA;
  uint8_t key[4] = {};
  if (err == OM_ERR_NONE) err = ReadKey(file, value, size, static_cast<CMSize>(offset), key);
  if (err != OM_ERR_NONE) {
    CMReleaseValue(value);
    return Raise(file, err, kSource, __LINE__);
  }
  // The target is looked up while the value is still in use, and the value is released before the
  // result is tested, so a failed look-up does not leave it held.
  omfObject_t target = Referenced(file, value, key);
  CMReleaseValue(value);
  // Referenced has reported the error already, so the code goes back without Raise, and *result
  // keeps its old contents.
  if (!target) return OM_ERR_CONTAINER_ERROR;
  *result = target;
  return OM_ERR_NONE;
}

// Stores a reference to `target` as `size` bytes (key, then zeros) at
// `offset` of a value that exists already.
omfErr_t WriteReference(omfHdl_t file, omfObject_t obj, Slot& slot, omfInt64 offset, omfInt32 size,
                        omfObject_t target) {
  // The key is made against this value, so the value must exist: callers have seen slot.present or
  // have written the element's header first.
  CMValue value = CMUseValue(obj, slot.prop, slot.type);
  if (!value) return ContainerWriteError(file);
  // Zeroed in full so that bytes 4 to 7 are the filler of a 1.x reference. size must not exceed
  // these 8 bytes.
  uint8_t element[8] = {};
  CMReference key = {};
  CMNewReference(value, target, key);
  // Released before the error test, so the use is given back on failure as well. WriteSlot then
  // finds the value through slot.
  CMReleaseValue(value);
  if (omfsBentoErrorRaised(file)) return ContainerWriteError(file);
  std::memcpy(element, key, 4);
  return WriteSlot(file, obj, slot, offset, size, element);
}

// A new reference value holding `target`. The value must have its bytes
// before the container records the key (the record follows them in the
// file), so the element goes in with the key the container will make: the
// target's id, in the container's byte order as the keys made so far showed
// it. Written once, at the end of the file, as every new value is; a key
// other than the one foreseen (the order learned from it) is written over.
omfErr_t WriteNewReference(omfHdl_t file, omfObject_t obj, Slot& slot, omfObject_t target) {
  // If the property being made is the one cachedByteOrder names, whatever is remembered about an
  // object's byte order may no longer hold and is dropped first.
  if (slot.prop == file->cachedByteOrder) ForgetObjectByteOrder(file);
  CMValue value = CMNewValue(obj, slot.prop, slot.type);
  if (!value || omfsBentoErrorRaised(file)) {
    if (value) CMReleaseValue(value);
    return ContainerWriteError(file);
  }
  // Keeps the caller's slot in step with the value that now exists.
  slot.present = true;
  omfInt32 size = RefSize(file);
  uint8_t element[8] = {};
  uint32_t id = CMGetObjectID(target);
  // The foreseen key: for id 0x00010203 it is 0x03020100 when earlier keys came out reversed,
  // otherwise the id as it stands in memory.
  if (file->referenceKeysReversed) id = __builtin_bswap32(id);
  if (!omfsBentoErrorRaised(file)) std::memcpy(element, &id, 4);  // a bad target gets zeros
  // These bytes must be in place before CMNewReference is called below; the other order would have
  // the container record a key for a value without data.
  CMWriteValueData(value, element, 0, static_cast<CMCount>(size));
  CMReference key = {};
  // After an error no key is asked for, and made stays false.
  bool made = !omfsBentoErrorRaised(file) && CMNewReference(value, target, key);
  // The guess was wrong. The flag is set anew from the key received, so that the next new
  // reference is foreseen in the right order, and the real key goes over the same bytes at offset
  // 0.
  if (made && std::memcmp(key, element, 4) != 0) {
    uint32_t got = 0;
    std::memcpy(&got, key, 4);
    file->referenceKeysReversed = got == __builtin_bswap32(CMGetObjectID(target));
    std::memcpy(element, key, 4);
    CMWriteValueData(value, element, 0, static_cast<CMCount>(size));
  } else if (!made && std::memcmp(element, "\0\0\0\0", 4) != 0) {
    // A foreseen key must not stay behind when the container has made none, since it would look
    // like a reference.
    std::memset(element, 0, 4);  // as a value whose key could not be made holds
    CMWriteValueData(value, element, 0, static_cast<CMCount>(size));
  }
  // Every path past the creation of the value meets here, so its use is given back once, before
  // the error test.
  CMReleaseValue(value);
  if (omfsBentoErrorRaised(file)) return ContainerWriteError(file);
  return OM_ERR_NONE;
}

// Stores target as element n, counted from 1. The header call comes first because it yields the
// element's offset and because WriteReference needs a value that exists; the slot is resolved
// after it for the same reason.
omfErr_t PutArrayReference(omfHdl_t file, omfObject_t obj, omfProperty_t prop, omfObject_t target,
                           omfInt32 n) {
  if (omfErr_t err = CheckWrite(file)) return Raise(file, err, kSource, __LINE__);
  if (!target) return Raise(file, OM_ERR_NULL_OBJ, kSource, __LINE__);
  omfInt32 size = RefSize(file);
  omfInt64 offset = 0;
  omfErr_t err = OMPutNthPropHdr(file, obj, prop, n, kTypeObjRefArray, size, &offset);
  if (err != OM_ERR_NONE) return err;
  Slot slot;
  err = Resolve(file, obj, prop, kTypeObjRefArray, slot);
  if (err == OM_ERR_NONE) err = WriteReference(file, obj, slot, offset, size, target);
  return Raise(file, err, kSource, __LINE__);
}

// Moves the raw bytes of element `from` to element `to` (keys stay valid:
// they belong to the same value).
omfErr_t CopyElement(omfHdl_t file, omfObject_t obj, Slot& slot, omfInt32 size, omfInt32 from,
                     omfInt32 to) {
  // Elements are counted from 1 and start after the 2-byte count field: with size 4, element 3 is
  // at byte 10 and element 4 at byte 14. The bytes are not interpreted, so no swapping is
  // involved.
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  omfErr_t err = ReadSlot(file, obj, slot, static_cast<omfInt64>(from - 1) * size + 2, size,
                          bytes.data(), nullptr);
  if (err == OM_ERR_NONE)
    err = WriteSlot(file, obj, slot, static_cast<omfInt64>(to - 1) * size + 2, size, bytes.data());
  return err;
}

// Bytes of one object index element: 12 for the UID and 8 for the reference that follows at offset
// + 12.
constexpr omfInt32 kIndexSize = 20;

// 2.x positions and lengths come as 32 or 64 bits; one write replaces both.
omfErr_t ReadWide(omfHdl_t file, omfObject_t obj, omfProperty_t prop, omfType_t type32,
                  omfType_t type64, bool signExtend, omfInt64* data) {
  if (!data) return Raise(file, OM_ERR_NULL_DATA_ADDRESS, kSource, __LINE__);
  // The 64-bit form wins when it is present. With neither form there, the 32-bit read is tried and
  // its error is what the caller gets. A 1.x file is not asked for the 64-bit type.
  if (Is1x(file) || !omfsIsPropPresent(file, obj, prop, type64)) {
    omfInt32 narrow = 0;
    // Read into a local so that the widening below can choose the sign: stored 0xFFFFFFFF becomes
    // -1 with signExtend and 4294967295 without it.
    omfErr_t err = ReadNumber(file, obj, prop, Is1x(file) ? kTypeInt32 : type32, &narrow);
    if (err != OM_ERR_NONE) return err;
    *data = signExtend ? static_cast<omfInt64>(narrow)
                       : static_cast<omfInt64>(static_cast<omfUInt32>(narrow));
    return OM_ERR_NONE;
  }
  return ReadNumber(file, obj, prop, type64, data);
}

// Removes the property with its values of all types, not one value of one type. Errors are
// returned without Raise, and WriteWide reports them.
omfErr_t RemoveProperty(omfHdl_t file, omfObject_t obj, omfProperty_t prop) {
  CMProperty cprop = omfsGetBentoProperty(file, prop);
  if (!cprop) return OM_ERR_BAD_PROP;
  // Clears an error left from earlier calls, so that the test at the end speaks of this deletion.
  omfsClearBentoError(file);
  // The remembered byte order may come from the property that is about to go.
  ForgetObjectByteOrder(file);
  CMDeleteObjectProperty(obj, cprop);
  return omfsBentoErrorRaised(file) ? ContainerWriteError(file) : OM_ERR_NONE;
}

omfErr_t WriteWide(omfHdl_t file, omfObject_t obj, omfProperty_t prop, omfType_t type32,
                   omfType_t type64, bool fits32, omfInt64 data) {
  if (omfErr_t err = CheckWrite(file)) return Raise(file, err, kSource, __LINE__);
  if (!obj) return Raise(file, OM_ERR_NULL_OBJ, kSource, __LINE__);
  if (Is1x(file)) {
    // A 1.x file has one form, a signed 32-bit number, so fits32 is not consulted. A length of
    // 3000000000 fits 32 bits unsigned but is refused here.
    omfInt32 narrow = 0;
    if (omfErr_t err = omfsTruncInt64toInt32(data, &narrow))
      return Raise(file, err, kSource, __LINE__);
    return WriteNumber(file, obj, prop, kTypeInt32, narrow);
  }
  // The form of the other width must go before the new one is written. ReadWide prefers the 64-bit
  // value, so if 5000000000 were left beside a new 32-bit 100, the old number would be read back.
  omfType_t other = fits32 ? type64 : type32;
  if (omfsIsPropPresent(file, obj, prop, other))
    if (omfErr_t err = RemoveProperty(file, obj, prop)) return Raise(file, err, kSource, __LINE__);
  // The cast keeps the bits: a length of 3000000000 is stored as 0xB2D05E00 and read back without
  // sign extension as the same number.
  if (fits32) return WriteNumber(file, obj, prop, type32, static_cast<omfInt32>(data));
  return WriteNumber(file, obj, prop, type64, data);
}

// The attributes of an object hang on a list object of their own; prop holds the reference to it.
omfErr_t AttributeList(omfHdl_t file, omfObject_t obj, omfProperty_t prop, omfObject_t* list) {
  return omfsReadObjRef(file, obj, prop, list);
}

// The name of a datakind definition; empty for none.
std::string DatakindName(omfHdl_t file, omfDDefObj_t datakind) {
  // Room for 63 characters and the terminator; ReadText would cut a longer name. The names
  // compared against below are all shorter. A failed read gives the empty string, which matches no
  // known kind.
  char name[64] = {};
  if (!datakind ||
      omfsReadUniqueName(file, datakind, kPropDataKindID, name, sizeof name) != OM_ERR_NONE)
    return std::string();
  return name;
}

bool IsRationalKind(omfHdl_t file, omfDDefObj_t datakind) {
  return DatakindName(file, datakind) == "omfi:data:Rational";
}

// Element swapping of a data value, by its datakind.
int DataValueElementSize(omfHdl_t file, omfDDefObj_t datakind) {
  // A rational counts as 4, not 8, because its numerator and denominator are swapped one by one. A
  // kind not listed here gives 1, which SwapElements takes as nothing to do.
  std::string kind = DatakindName(file, datakind);
  if (kind == "omfi:data:Int16" || kind == "omfi:data:UInt16") return 2;
  if (kind == "omfi:data:Int32" || kind == "omfi:data:UInt32" || kind == "omfi:data:Rational")
    return 4;
  return 1;
}

// What a data-value transfer checks first: the file (for a write, that no
// media stream is being written), a buffer, room for a whole rational, and a
// size a value can have.
omfErr_t CheckDataValue(omfHdl_t file, bool writing, omfDDefObj_t datakind, const void* data,
                        omfUInt32 size) {
  // The file comes first because the rational test reads the datakind's name from it. The codes
  // are returned without Raise, and the two data-value functions report them.
  if (omfErr_t err = writing ? CheckWrite(file) : CheckFile(file)) return err;
  if (!data) return OM_ERR_NULL_DATA_ADDRESS;
  // The size is compared first, so the name is read from the file for short transfers alone.
  if (size < 8 && IsRationalKind(file, datakind)) return OM_ERR_SMALL_BUFFER;
  // The transfer functions take the size as omfInt32; the casts in the callers rely on this limit.
  if (size > 0x7FFFFFFF) return OM_ERR_TRUNCATION;
  return OM_ERR_NONE;
}

// Reverses whole elements and leaves an incomplete one at the end as it is: 10 bytes of element 4
// swap bytes 0 to 3 and 4 to 7, not 8 and 9. With element 1 the loop does not start.
void SwapElements(void* data, omfUInt32 size, int element) {
  auto* p = static_cast<uint8_t*>(data);
  for (omfUInt32 at = 0; element > 1 && at + element <= size; at += element)
    Reverse(p + at, element);
}

}  // namespace

extern "C" {

// Makes the exported read and write functions of one type. CType decides through sizeof how many
// bytes are moved, so a new pair must name the C type with the stored width of its type code.
#define OMF_NUMBER_PAIR(Name, CType, TypeCode)                                               \
  omfErr_t omfsRead##Name(omfHdl_t file, omfObject_t obj, omfProperty_t prop, CType* data) { \
    return ReadNumber(file, obj, prop, TypeCode, data);                                      \
  }                                                                                          \
  omfErr_t omfsWrite##Name(omfHdl_t file, omfObject_t obj, omfProperty_t prop, CType data) { \
    return WriteNumber(file, obj, prop, TypeCode, data);                                     \
  }

// These types are stored in the width callers use. JPEGTableIDType, UsageCodeType and ArgIDType
// move an omfInt32, while the kinds made by OMF_ENUM16_PAIR below use omfInt32 in the call and 16
// bits in the file.
OMF_NUMBER_PAIR(Boolean, omfBool, kTypeBoolean)
OMF_NUMBER_PAIR(Int8, omfInt8, kTypeInt8)
OMF_NUMBER_PAIR(Int16, omfInt16, kTypeInt16)
OMF_NUMBER_PAIR(Int32, omfInt32, kTypeInt32)
OMF_NUMBER_PAIR(UInt8, omfUInt8, kTypeUInt8)
OMF_NUMBER_PAIR(UInt16, omfUInt16, kTypeUInt16)
OMF_NUMBER_PAIR(UInt32, omfUInt32, kTypeUInt32)
OMF_NUMBER_PAIR(CharSetType, omfInt16, kTypeCharSet)
OMF_NUMBER_PAIR(TrackType, omfTrackType_t, kTypeTrackType)
OMF_NUMBER_PAIR(PhysicalMobType, omfInt16, kTypePhysicalMob)
OMF_NUMBER_PAIR(JPEGTableIDType, omfInt32, kTypeJPEGTableID)
OMF_NUMBER_PAIR(UsageCodeType, omfInt32, kTypeUsageCode)
OMF_NUMBER_PAIR(ArgIDType, omfInt32, kTypeArgID)
#undef OMF_NUMBER_PAIR

#define OMF_ENUM16_PAIR(Name, TypeCode)                                                         \
  omfErr_t omfsRead##Name(omfHdl_t file, omfObject_t obj, omfProperty_t prop, omfInt32* data) { \
    return ReadEnum16(file, obj, prop, TypeCode, data);                                         \
  }                                                                                             \
  omfErr_t omfsWrite##Name(omfHdl_t file, omfObject_t obj, omfProperty_t prop, omfInt32 data) { \
    return WriteEnum16(file, obj, prop, TypeCode, data);                                        \
  }

OMF_ENUM16_PAIR(EdgeType, kTypeEdge)
OMF_ENUM16_PAIR(FilmType, kTypeFilm)
OMF_ENUM16_PAIR(DirectionCode, kTypeDirectionCode)
OMF_ENUM16_PAIR(ColorSpace, kTypeColorSpace)
OMF_ENUM16_PAIR(TapeCaseType, kTypeTapeCase)
OMF_ENUM16_PAIR(TapeFormatType, kTypeTapeFormat)
OMF_ENUM16_PAIR(VideoSignalType, kTypeVideoSignal)
OMF_ENUM16_PAIR(FadeType, kTypeFade)
OMF_ENUM16_PAIR(InterpKind, kTypeInterpKind)
OMF_ENUM16_PAIR(EditHint, kTypeEditHint)
OMF_ENUM16_PAIR(PulldownKindType, kTypePulldownKind)
OMF_ENUM16_PAIR(PhaseFrameType, kTypePhaseFrame)
OMF_ENUM16_PAIR(PulldownDirectionType, kTypePulldownDirection)
#undef OMF_ENUM16_PAIR

omfErr_t omfsReadAttrKind(omfHdl_t file, omfObject_t obj, omfProperty_t prop, omfInt32* data) {
  omfErr_t err = ReadEnum16(file, obj, prop, kTypeAttrKind, data);
  // A read error or a kind that is set goes back at once. For a stored 0 the values are tried in
  // the order integer, string, object and the first one present decides; if none is there, *data
  // stays 0 and the call succeeds.
  if (err != OM_ERR_NONE || *data != 0) return err;
  // An unset kind is told by which value the attribute holds.
  if (omfsIsPropPresent(file, obj, kPropIntAttribute, kTypeInt32))
    *data = 1;
  else if (omfsIsPropPresent(file, obj, kPropStringAttribute, kTypeString))
    *data = 2;
  else if (omfsIsPropPresent(file, obj, kPropObjAttribute, kTypeObjRef))
    *data = 3;
  return OM_ERR_NONE;
}

// Stores the kind as given, a 0 included; which value the attribute holds is looked at on reading,
// not here.
omfErr_t omfsWriteAttrKind(omfHdl_t file, omfObject_t obj, omfProperty_t prop, omfInt32 data) {
  return WriteEnum16(file, obj, prop, kTypeAttrKind, data);
}

omfErr_t omfsReadLayoutType(omfHdl_t file, omfObject_t obj, omfProperty_t prop, omfInt32* data) {
  // Read into a local, so an unknown layout does not reach the caller.
  omfInt32 stored = 0;
  omfErr_t err = ReadEnum16(file, obj, prop, kTypeLayout, &stored);
  if (err != OM_ERR_NONE) return err;
  // Files number the layouts from 0 to 3, callers from 1 to 4: a stored 2 is returned as 3. The
  // range is tested before the shift.
  if (stored < 0 || stored > 3)
    return Raise(file, OM_ERR_UNKNOWN_FRAME_LAYOUT_IN_FILE, kSource, __LINE__);
  *data = stored + 1;
  return OM_ERR_NONE;
}

omfErr_t omfsWriteLayoutType(omfHdl_t file, omfObject_t obj, omfProperty_t prop, omfInt32 data) {
  // Refused before anything is written, so that omfsReadLayoutType can read back what was stored.
  // A layout of 4 goes into the file as 3.
  if (data < 1 || data > 4)
    return Raise(file, OM_ERR_UNKNOWN_FRAME_LAYOUT_IN_FILE, kSource, __LINE__);
  return WriteEnum16(file, obj, prop, kTypeLayout, data - 1);
}

omfErr_t omfsReadRational(omfHdl_t file, omfObject_t obj, omfProperty_t prop, omfRational_t* data) {
  return ReadWords(file, obj, prop, kTypeRational, data);
}

omfErr_t omfsWriteRational(omfHdl_t file, omfObject_t obj, omfProperty_t prop, omfRational_t data) {
  return WriteWords(file, obj, prop, kTypeRational, data);
}

omfErr_t omfsReadExactEditRate(omfHdl_t file, omfObject_t obj, omfProperty_t prop,
                               omfRational_t* data) {
  return ReadWords(file, obj, prop, kTypeExactEditRate, data);
}

omfErr_t omfsWriteExactEditRate(omfHdl_t file, omfObject_t obj, omfProperty_t prop,
                                omfInt32 numerator, omfInt32 denominator) {
  // Packs the two numbers into a rational so that WriteWords swaps each by itself; numerator
  // first, as in memory.
  return WriteWords(file, obj, prop, kTypeExactEditRate, omfRational_t{numerator, denominator});
}

omfErr_t omfsReadUID(omfHdl_t file, omfObject_t obj, omfProperty_t prop, omfUID_t* data) {
  return ReadWords(file, obj, prop, kTypeUID, data);
}

omfErr_t omfsWriteUID(omfHdl_t file, omfObject_t obj, omfProperty_t prop, omfUID_t data) {
  return WriteWords(file, obj, prop, kTypeUID, data);
}

omfErr_t omfsReadTimeStamp(omfHdl_t file, omfObject_t obj, omfProperty_t prop,
                           omfTimeStamp_t* data) {
  if (!data) return Raise(file, OM_ERR_NULL_DATA_ADDRESS, kSource, __LINE__);
  // The stored form is 5 bytes without padding, which the struct need not match in size, so the
  // fields are copied one by one on both ways.
  uint8_t bytes[5];
  omfErr_t err = ReadFields(file, obj, prop, kTypeTimeStamp, bytes, kTimeStampFields);
  if (err == OM_ERR_NONE) {
    std::memcpy(&data->TimeVal, bytes, 4);
    data->IsGMT = bytes[4];
  }
  return err;
}

omfErr_t omfsWriteTimeStamp(omfHdl_t file, omfObject_t obj, omfProperty_t prop,
                            omfTimeStamp_t data) {
  // WriteFields may reverse the time in this array; the packed copy also keeps any padding of the
  // struct out of the file.
  uint8_t bytes[5];
  std::memcpy(bytes, &data.TimeVal, 4);
  bytes[4] = data.IsGMT;
  return WriteFields(file, obj, prop, kTypeTimeStamp, bytes, kTimeStampFields);
}

omfErr_t omfsReadVersionType(omfHdl_t file, omfObject_t obj, omfProperty_t prop,
                             omfVersionType_t* data) {
  if (!data) return Raise(file, OM_ERR_NULL_DATA_ADDRESS, kSource, __LINE__);
  uint8_t bytes[2];
  // Two separate bytes, major then minor, read raw: swapping them as one 16-bit number would
  // exchange the two.
  omfErr_t err = ReadBytes(file, obj, prop, kTypeVersion, 2, bytes);
  if (err == OM_ERR_NONE) {
    data->major = bytes[0];
    data->minor = bytes[1];
  }
  return err;
}

omfErr_t omfsWriteVersionType(omfHdl_t file, omfObject_t obj, omfProperty_t prop,
                              omfVersionType_t data) {
  uint8_t bytes[2] = {data.major, data.minor};
  return WriteBytes(file, obj, prop, kTypeVersion, 2, bytes);
}

omfErr_t omfsReadProductVersionType(omfHdl_t file, omfObject_t obj, omfProperty_t prop,
                                    omfProductVersion_t* data) {
  if (!data) return Raise(file, OM_ERR_NULL_DATA_ADDRESS, kSource, __LINE__);
  uint8_t bytes[10];
  omfErr_t err = ReadFields(file, obj, prop, kTypeProductVersion, bytes, kProductVersionFields);
  if (err == OM_ERR_NONE) {
    // The swapped bytes pass through an array of 16-bit words, so that no word is read from the
    // byte buffer at an address it may not be aligned for.
    omfUInt16 w[5];
    std::memcpy(w, bytes, 10);
    data->major = w[0];
    data->minor = w[1];
    data->tertiary = w[2];
    data->patchLevel = w[3];
    data->type = w[4];
  }
  return err;
}

omfErr_t omfsWriteProductVersionType(omfHdl_t file, omfObject_t obj, omfProperty_t prop,
                                     omfProductVersion_t data) {
  // The order must match the one in omfsReadProductVersionType. type is brought to 16 bits, the
  // stored width of each field.
  omfUInt16 w[5] = {data.major, data.minor, data.tertiary, data.patchLevel,
                    static_cast<omfUInt16>(data.type)};
  uint8_t bytes[10];
  std::memcpy(bytes, w, 10);
  return WriteFields(file, obj, prop, kTypeProductVersion, bytes, kProductVersionFields);
}

// Gives back 4 bytes as stored and adds no terminator, so data needs room for 4 and must not be
// treated as a C string.
omfErr_t omfsReadObjectTag(omfHdl_t file, omfObject_t obj, omfProperty_t prop, char* data) {
  if (!data) return Raise(file, OM_ERR_NULL_DATA_ADDRESS, kSource, __LINE__);
  return ReadBytes(file, obj, prop, kTypeObjectTag, 4, data);
}

omfErr_t omfsWriteObjectTag(omfHdl_t file, omfObject_t obj, omfProperty_t prop, const char* data) {
  if (!data) return Raise(file, OM_ERR_NULL_DATA_ADDRESS, kSource, __LINE__);
  char tag[4];
  CopyClassID(tag, data);
  // The handle has not been checked yet at this point, hence the IsFile tests; a bad one is
  // reported by CheckWrite inside WriteBytes. The semantic check is off for this one write and
  // gets its old setting back, also after a failed write.
  omfBool check = IsFile(file) ? file->semanticCheckEnable : 0;
  if (IsFile(file)) file->semanticCheckEnable = 0;
  omfErr_t err = WriteBytes(file, obj, prop, kTypeObjectTag, 4, tag);
  if (IsFile(file)) file->semanticCheckEnable = check;
  return err;
}

omfErr_t omfsReadClassID(omfHdl_t file, omfObject_t obj, omfProperty_t prop, char* data) {
  // Checked before Is1x looks into the handle to choose the type. As with omfsReadObjectTag, 4
  // bytes come back without a terminator.
  if (omfErr_t err = CheckFile(file)) return Raise(file, err, kSource, __LINE__);
  if (!data) return Raise(file, OM_ERR_NULL_DATA_ADDRESS, kSource, __LINE__);
  // The class of an object is checked on every class test; its container
  // property and type are kept in the file handle.
  return ReadBytes(file, obj, prop, Is1x(file) ? kTypeObjectTag : kTypeClassID, 4, data);
}

omfErr_t omfsWriteClassID(omfHdl_t file, omfObject_t obj, omfProperty_t prop, const char* data) {
  if (omfErr_t err = CheckFile(file)) return Raise(file, err, kSource, __LINE__);
  // The type is chosen by revision, so a file whose revision lies outside the known range is
  // refused rather than written with a guessed type.
  if (file->setrev < kOmfRev1x || file->setrev > kOmfRev2x)
    return Raise(file, OM_ERR_FILE_REV_TOO_HIGH, kSource, __LINE__);
  if (!data) return Raise(file, OM_ERR_NULL_DATA_ADDRESS, kSource, __LINE__);
  char tag[4];
  CopyClassID(tag, data);
  // The same switching off as in omfsWriteObjectTag, without the IsFile tests because CheckFile
  // has passed.
  omfBool check = file->semanticCheckEnable;
  file->semanticCheckEnable = 0;
  omfErr_t err = WriteBytes(file, obj, prop, Is1x(file) ? kTypeObjectTag : kTypeClassID, 4, tag);
  file->semanticCheckEnable = check;
  return err;
}

// Gives the stored length including the terminator, so a buffer of this size holds a text written
// by omfsWriteString in full. An absent text, a failed look-up and a length over the 32-bit limit
// all give 0.
omfInt32 omfsLengthString(omfHdl_t file, omfObject_t obj, omfProperty_t prop) {
  omfInt64 length = 0;
  if (!omfsIsPropPresent(file, obj, prop, kTypeString) ||
      OMLengthProp(file, obj, prop, kTypeString, 0, &length) != OM_ERR_NONE || length > 0x7FFFFFFF)
    return 0;
  return static_cast<omfInt32>(length);
}

omfErr_t omfsReadString(omfHdl_t file, omfObject_t obj, omfProperty_t prop, char* data,
                        omfInt32 bufSize) {
  return ReadText(file, obj, prop, kTypeString, data, bufSize);
}

omfErr_t omfsWriteString(omfHdl_t file, omfObject_t obj, omfProperty_t prop, const char* data) {
  return WriteText(file, obj, prop, kTypeString, data);
}

omfErr_t omfsReadUniqueName(omfHdl_t file, omfObject_t obj, omfProperty_t prop, char* data,
                            omfInt32 bufSize) {
  return ReadText(file, obj, prop, kTypeUniqueName, data, bufSize);
}

omfErr_t omfsWriteUniqueName(omfHdl_t file, omfObject_t obj, omfProperty_t prop, const char* data) {
  return WriteText(file, obj, prop, kTypeUniqueName, data);
}

// ---- object references ----

omfErr_t omfsReadObjRef(omfHdl_t file, omfObject_t obj, omfProperty_t prop, omfObject_t* data) {
  if (omfErr_t err = CheckFile(file)) return Raise(file, err, kSource, __LINE__);
  if (!data) return Raise(file, OM_ERR_NULL_DATA_ADDRESS, kSource, __LINE__);
  return ReadReference(file, obj, prop, kTypeObjRef, 0, data);
}

omfErr_t omfsWriteObjRef(omfHdl_t file, omfObject_t obj, omfProperty_t prop, omfObject_t data) {
  if (omfErr_t err = CheckWrite(file)) return Raise(file, err, kSource, __LINE__);
  if (!data) return Raise(file, OM_ERR_NULL_OBJ, kSource, __LINE__);
  Slot slot;
  omfErr_t err = Resolve(file, obj, prop, kTypeObjRef, slot);
  // A value that does not exist yet needs its bytes and its key made together, which
  // WriteNewReference does; one that exists has its reference replaced at offset 0.
  if (err == OM_ERR_NONE && !slot.present)
    return Raise(file, WriteNewReference(file, obj, slot, data), kSource, __LINE__);
  if (err == OM_ERR_NONE) err = WriteReference(file, obj, slot, 0, RefSize(file), data);
  return Raise(file, err, kSource, __LINE__);
}

omfErr_t omfsGetNthObjRefArray(omfHdl_t file, omfObject_t obj, omfProperty_t prop,
                               omfObject_t* data, omfInt32 n) {
  if (omfErr_t err = CheckFile(file)) return Raise(file, err, kSource, __LINE__);
  if (!data) return Raise(file, OM_ERR_NULL_DATA_ADDRESS, kSource, __LINE__);
  // The offset of 0 is a filler here: with array set, ReadReference works out the place from n.
  return ReadReference(file, obj, prop, kTypeObjRefArray, 0, data, true, n);
}

omfErr_t omfsPutNthObjRefArray(omfHdl_t file, omfObject_t obj, omfProperty_t prop, omfObject_t data,
                               omfInt32 n) {
  return PutArrayReference(file, obj, prop, data, n);
}

// As omfsGetArrayLength and then PutArrayReference of element count + 1,
// with the property resolved and the array counted once: a project's
// save appends every component of every track.
omfErr_t omfsAppendObjRefArray(omfHdl_t file, omfObject_t obj, omfProperty_t prop,
                               omfObject_t data) {
  if (omfErr_t err = CheckFile(file)) return Raise(file, err, kSource, __LINE__);
  omfInt32 size = RefSize(file);
  omfInt32 count = 0;
  Slot slot;
  // An absent array leaves count at 0, so the reference becomes element 1. The count is taken
  // before the write check, in the order omfsGetArrayLength followed by a put would fail.
  omfErr_t err = Resolve(file, obj, prop, kTypeObjRefArray, slot);
  if (err == OM_ERR_NONE && slot.present) err = ArrayCount(file, obj, slot, size, &count);
  if (err != OM_ERR_NONE) return Raise(file, err, kSource, __LINE__);
  if ((err = CheckWrite(file))) return Raise(file, err, kSource, __LINE__);
  if (!data) return Raise(file, OM_ERR_NULL_OBJ, kSource, __LINE__);
  omfInt64 offset = 0;
  // Turns the slot and the known count into the offset of the new element; it must come before
  // WriteReference, which needs the value to exist.
  err = PutElementHeader(file, obj, slot, count + 1, count, size, &offset);
  if (err != OM_ERR_NONE) return Raise(file, err, kSource, __LINE__);
  err = WriteReference(file, obj, slot, offset, size, data);
  return Raise(file, err, kSource, __LINE__);
}

omfErr_t omfsInsertObjRefArray(omfHdl_t file, omfObject_t obj, omfProperty_t prop, omfObject_t data,
                               omfInt32 n) {
  if (omfErr_t err = CheckWrite(file)) return Raise(file, err, kSource, __LINE__);
  omfInt32 count = 0;
  if (omfErr_t err = omfsGetArrayLength(file, obj, prop, kTypeObjRefArray, RefSize(file), &count))
    return err;
  // An empty array accepts n = 1 and is handed on, with the null test for data left to
  // PutArrayReference.
  if (count == 0 && n == 1) return PutArrayReference(file, obj, prop, data, 1);
  // With elements present, n must name one of them: count + 1 is refused here, and
  // omfsAppendObjRefArray serves for that.
  if (n < 1 || n > count) return Raise(file, OM_ERR_INDEX_RANGE, kSource, __LINE__);
  if (!data) return Raise(file, OM_ERR_NULL_OBJ, kSource, __LINE__);
  omfInt32 size = RefSize(file);
  omfInt64 offset = 0;
  // The array is made one element longer first, so that the last element has a place to move to.
  omfErr_t err = OMPutNthPropHdr(file, obj, prop, count + 1, kTypeObjRefArray, size, &offset);
  if (err != OM_ERR_NONE) return err;
  Slot slot;
  err = Resolve(file, obj, prop, kTypeObjRefArray, slot);
  // Moves from the back to the front, as each element would otherwise overwrite the next before
  // that had been moved. With count 3 and n 2, element 3 goes to 4 and 2 to 3; then the new
  // reference goes into element 2, at byte 6 when elements are 4 bytes.
  for (omfInt32 i = count; err == OM_ERR_NONE && i >= n; --i)
    err = CopyElement(file, obj, slot, size, i, i + 1);
  if (err == OM_ERR_NONE)
    err = WriteReference(file, obj, slot, static_cast<omfInt64>(n - 1) * size + 2, size, data);
  return Raise(file, err, kSource, __LINE__);
}

omfErr_t omfsRemoveNthObjRefArray(omfHdl_t file, omfObject_t obj, omfProperty_t prop, omfInt32 n) {
  if (omfErr_t err = CheckWrite(file)) return Raise(file, err, kSource, __LINE__);
  return OMRemoveNthArrayProp(file, obj, prop, kTypeObjRefArray, RefSize(file), n);
}

omfInt32 omfsLengthObjRefArray(omfHdl_t file, omfObject_t obj, omfProperty_t prop) {
  omfInt32 count = 0;
  // The file is checked before RefSize is evaluated, since that looks into the handle. Errors give
  // 0 like an empty array.
  if (CheckFile(file) != OM_ERR_NONE ||
      omfsGetArrayLength(file, obj, prop, kTypeObjRefArray, RefSize(file), &count))
    return 0;
  return count;
}

// ---- object indexes (1.x): UID, reference key, 4 bytes ----

omfErr_t omfsGetNthObjIndex(omfHdl_t file, omfObject_t obj, omfProperty_t prop,
                            omfObjIndexElement_t* data, omfInt32 n) {
  if (omfErr_t err = CheckFile(file)) return Raise(file, err, kSource, __LINE__);
  if (!data) return Raise(file, OM_ERR_NULL_DATA_ADDRESS, kSource, __LINE__);
  omfInt64 offset = 0;
  omfErr_t err = OMGetNthPropHdr(file, obj, prop, n, kTypeMobIndex, kIndexSize, &offset);
  if (err != OM_ERR_NONE) return err;
  Slot slot;
  uint8_t element[kIndexSize] = {};
  // All 20 bytes of the element are read, but just the first 12 are used from this buffer. The key
  // needs its value in use to be resolved and is read again by ReadReference.
  err = Resolve(file, obj, prop, kTypeMobIndex, slot);
  if (err == OM_ERR_NONE) err = ReadSlot(file, obj, slot, offset, kIndexSize, element, nullptr);
  if (err != OM_ERR_NONE) return Raise(file, err, kSource, __LINE__);
  // The UID is three 32-bit numbers, each swapped on its own unless the object is little-endian.
  // The reference key stays as stored.
  if (ObjectByteOrder(file, obj) != kOmfByteOrderLittle) SwapElements(element, sizeof(omfUID_t), 4);
  std::memcpy(&data->Mobid, element, sizeof(omfUID_t));
  // The UID is in data->Mobid by now, also when the reference turns out to resolve to nothing.
  return ReadReference(file, obj, prop, kTypeMobIndex, offset + 12, &data->Mob);
}

omfErr_t omfsPutNthObjIndex(omfHdl_t file, omfObject_t obj, omfProperty_t prop,
                            const omfObjIndexElement_t* data, omfInt32 n) {
  if (omfErr_t err = CheckWrite(file)) return Raise(file, err, kSource, __LINE__);
  if (!data) return Raise(file, OM_ERR_NULL_DATA_ADDRESS, kSource, __LINE__);
  if (!data->Mob) return Raise(file, OM_ERR_NULL_OBJ, kSource, __LINE__);
  omfInt64 offset = 0;
  omfErr_t err = OMPutNthPropHdr(file, obj, prop, n, kTypeMobIndex, kIndexSize, &offset);
  if (err != OM_ERR_NONE) return err;
  uint8_t uid[sizeof(omfUID_t)];
  std::memcpy(uid, &data->Mobid, sizeof uid);
  // Swaps the copy, so the caller's const element is not changed.
  if (ObjectByteOrder(file, obj) != kOmfByteOrderLittle) SwapElements(uid, sizeof uid, 4);
  Slot slot;
  err = Resolve(file, obj, prop, kTypeMobIndex, slot);
  // Two writes fill one element: 12 bytes of UID at offset, then key and zeros, 8 bytes, at offset
  // + 12, together kIndexSize.
  if (err == OM_ERR_NONE) err = WriteSlot(file, obj, slot, offset, sizeof uid, uid);
  if (err == OM_ERR_NONE) err = WriteReference(file, obj, slot, offset + 12, 8, data->Mob);
  return Raise(file, err, kSource, __LINE__);
}

omfErr_t omfsAppendObjIndex(omfHdl_t file, omfObject_t obj, omfProperty_t prop,
                            const omfObjIndexElement_t* data) {
  if (omfErr_t err = CheckFile(file)) return Raise(file, err, kSource, __LINE__);
  omfInt32 count = 0;
  if (omfErr_t err = omfsGetArrayLength(file, obj, prop, kTypeMobIndex, kIndexSize, &count))
    return err;
  // One past the last element appends. The null test for data and the write check are made in the
  // function called.
  return omfsPutNthObjIndex(file, obj, prop, data, count + 1);
}

omfErr_t omfsRemoveNthObjIndex(omfHdl_t file, omfObject_t obj, omfProperty_t prop, omfInt32 n) {
  if (omfErr_t err = CheckWrite(file)) return Raise(file, err, kSource, __LINE__);
  return OMRemoveNthArrayProp(file, obj, prop, kTypeMobIndex, kIndexSize, n);
}

omfInt32 omfsLengthObjIndex(omfHdl_t file, omfObject_t obj, omfProperty_t prop) {
  omfInt32 count = 0;
  if (omfsGetArrayLength(file, obj, prop, kTypeMobIndex, kIndexSize, &count)) return 0;
  return count;
}

// ---- variable-length bytes and data values ----

omfErr_t omfsReadVarLenBytes(omfHdl_t file, omfObject_t obj, omfProperty_t prop, omfInt64 offset,
                             omfInt32 size, void* data, omfUInt32* bytesRead) {
  // Set before any check, so the count is valid for every error that follows. The address is
  // required here, unlike in omfsReadDataValue.
  if (bytesRead) *bytesRead = 0;
  if (omfErr_t err = CheckFile(file)) return Raise(file, err, kSource, __LINE__);
  if (!data || !bytesRead) return Raise(file, OM_ERR_NULL_DATA_ADDRESS, kSource, __LINE__);
  if (size < 0) return Raise(file, OM_ERR_END_OF_DATA, kSource, __LINE__);
  Slot slot;
  omfErr_t err = Resolve(file, obj, prop, kTypeVarLenBytes, slot);
  if (err != OM_ERR_NONE) return Raise(file, err, kSource, __LINE__);
  // The property must resolve to a kind that is not swapped, because the bytes are handed out as
  // they lie in the file.
  if (slot.kind != kNeverSwab) return Raise(file, OM_ERR_BAD_TYPE, kSource, __LINE__);
  omfUInt32 got = 0;
  // A read past the end gives what there is: asking for 100 bytes where 40 are left sets the count
  // to 40 and returns OM_ERR_END_OF_DATA. Other read errors are reported under that code too.
  err = ReadSlot(file, obj, slot, offset, size, data, &got);
  *bytesRead = got;
  if (err == OM_ERR_NONE) return OM_ERR_NONE;
  // The bytes that were there have been read; the count says how many.
  return Raise(file, got == static_cast<omfUInt32>(size) ? OM_ERR_NONE : OM_ERR_END_OF_DATA,
               kSource, __LINE__);
}

omfErr_t omfsWriteVarLenBytes(omfHdl_t file, omfObject_t obj, omfProperty_t prop, omfInt64 offset,
                              omfInt32 size, const void* data) {
  if (omfErr_t err = CheckWrite(file)) return Raise(file, err, kSource, __LINE__);
  return OMWriteProp(file, obj, prop, offset, kTypeVarLenBytes, size, data);
}

// 0 stands for an empty value as well as for a failed look-up; a caller who must tell them apart
// has to test for the property.
omfInt64 omfsLengthVarLenBytes(omfHdl_t file, omfObject_t obj, omfProperty_t prop) {
  omfInt64 length = 0;
  if (OMLengthProp(file, obj, prop, kTypeVarLenBytes, 0, &length) != OM_ERR_NONE) return 0;
  return length;
}

omfErr_t omfsReadDataValue(omfHdl_t file, omfObject_t obj, omfProperty_t prop,
                           omfDDefObj_t datakind, void* data, omfInt64 offset, omfUInt32 size,
                           omfUInt32* bytesRead) {
  // bytesRead may be null here; when it is given, it is set on every path.
  if (bytesRead) *bytesRead = 0;
  if (omfErr_t err = CheckDataValue(file, false, datakind, data, size))
    return Raise(file, err, kSource, __LINE__);
  Slot slot;
  omfErr_t err = Resolve(file, obj, prop, kTypeDataValue, slot);
  omfUInt32 got = 0;
  if (err == OM_ERR_NONE)
    err = ReadSlot(file, obj, slot, offset, static_cast<omfInt32>(size), data, &got);
  if (bytesRead) *bytesRead = got;
  // Swaps the bytes that arrived, also after a short read. Elements are counted from the start of
  // data, so offset must be a multiple of the element size for the swapping to fall on the right
  // bytes.
  if (ObjectByteOrder(file, obj) != kOmfByteOrderLittle)
    SwapElements(data, got, DataValueElementSize(file, datakind));
  return Raise(file, err, kSource, __LINE__);
}

omfErr_t omfsWriteDataValue(omfHdl_t file, omfObject_t obj, omfProperty_t prop,
                            omfDDefObj_t datakind, const void* data, omfInt64 offset,
                            omfUInt32 size) {
  if (omfErr_t err = CheckDataValue(file, true, datakind, data, size))
    return Raise(file, err, kSource, __LINE__);
  // The swapping needs a buffer it may change, and the caller's data is const. As in the read,
  // offset should lie on an element boundary.
  std::vector<uint8_t> copy(static_cast<const uint8_t*>(data),
                            static_cast<const uint8_t*>(data) + size);
  if (ObjectByteOrder(file, obj) != kOmfByteOrderLittle)
    SwapElements(copy.data(), size, DataValueElementSize(file, datakind));
  return OMWriteProp(file, obj, prop, offset, kTypeDataValue, static_cast<omfInt32>(size),
                     copy.data());
}

omfInt64 omfsLengthDataValue(omfHdl_t file, omfObject_t obj, omfProperty_t prop) {
  omfInt64 length = 0;
  if (OMLengthProp(file, obj, prop, kTypeDataValue, 0, &length) != OM_ERR_NONE) return 0;
  return length;
}

// ---- positions and lengths ----

omfErr_t omfsReadPosition(omfHdl_t file, omfObject_t obj, omfProperty_t prop, omfPosition_t* data) {
  // ReadWide asks for the file's revision, so the handle is checked before it is called.
  if (omfErr_t err = CheckFile(file)) return Raise(file, err, kSource, __LINE__);
  // A position stored in 32 bits was written because it fitted as a signed
  // number; it reads back with its sign.
  return ReadWide(file, obj, prop, kTypePosition32, kTypePosition64, true, data);
}

omfErr_t omfsWritePosition(omfHdl_t file, omfObject_t obj, omfProperty_t prop, omfPosition_t data) {
  if (omfErr_t err = CheckFile(file)) return Raise(file, err, kSource, __LINE__);
  // narrow is not used further; the conversion just tells whether the position lies between
  // -2147483648 and 2147483647 and so can take the 32-bit form.
  omfInt32 narrow = 0;
  bool fits = omfsTruncInt64toInt32(data, &narrow) == OM_ERR_NONE;
  return WriteWide(file, obj, prop, kTypePosition32, kTypePosition64, fits, data);
}

omfErr_t omfsReadLength(omfHdl_t file, omfObject_t obj, omfProperty_t prop, omfLength_t* data) {
  if (omfErr_t err = CheckFile(file)) return Raise(file, err, kSource, __LINE__);
  // A 2.x length in 32 bits was chosen by an unsigned test and is widened without a sign, so
  // 3000000000 comes back whole. In a 1.x file the number is a signed one, hence Is1x as the flag.
  return ReadWide(file, obj, prop, kTypeLength32, kTypeLength64, Is1x(file), data);
}

omfErr_t omfsWriteLength(omfHdl_t file, omfObject_t obj, omfProperty_t prop, omfLength_t data) {
  if (omfErr_t err = CheckFile(file)) return Raise(file, err, kSource, __LINE__);
  // Tested as unsigned, unlike a position, which lets lengths up to 4294967295 take the short form
  // in a 2.x file.
  omfUInt32 narrow = 0;
  bool fits = omfsTruncInt64toUInt32(data, &narrow) == OM_ERR_NONE;
  return WriteWide(file, obj, prop, kTypeLength32, kTypeLength64, fits, data);
}

// ---- attributes ----

omfErr_t omfsGetNthAttribute(omfHdl_t file, omfObject_t obj, omfProperty_t prop, omfInt32 n,
                             omfObject_t* attribute) {
  // Two steps: the reference in prop leads to the list object, and element n, from 1, is taken
  // from the array on that list.
  omfObject_t list = nullptr;
  omfErr_t err = AttributeList(file, obj, prop, &list);
  if (err != OM_ERR_NONE) return err;
  return omfsGetNthObjRefArray(file, list, kPropAttrRefs, attribute, n);
}

omfErr_t omfsAppendAttribute(omfHdl_t file, omfObject_t obj, omfProperty_t prop,
                             omfObject_t attribute) {
  if (omfErr_t err = CheckWrite(file)) return Raise(file, err, kSource, __LINE__);
  omfObject_t list = nullptr;
  // The first attribute of an object brings its list into being. The new list is tied to the
  // object before anything is appended; later calls find it through prop and add to the same
  // array.
  if (!omfsIsPropPresent(file, obj, prop, kTypeObjRef)) {
    omfErr_t err = omfsObjectNew(file, "ATTR", &list);
    if (err == OM_ERR_NONE) err = omfsWriteObjRef(file, obj, prop, list);
    if (err != OM_ERR_NONE) return err;
  } else if (omfErr_t err = AttributeList(file, obj, prop, &list)) {
    return err;
  }
  return omfsAppendObjRefArray(file, list, kPropAttrRefs, attribute);
}

omfInt32 omfsNumAttributes(omfHdl_t file, omfObject_t obj, omfProperty_t prop) {
  omfObject_t list = nullptr;
  // Presence is tested first because reading an absent reference would raise an error, while an
  // object without attributes is an ordinary case with the answer 0.
  if (!omfsIsPropPresent(file, obj, prop, kTypeObjRef) ||
      AttributeList(file, obj, prop, &list) != OM_ERR_NONE)
    return 0;
  return omfsLengthObjRefArray(file, list, kPropAttrRefs);
}

// ---- 80-bit extended floats ----

void omfsDoubleToIEEE80(double value, unsigned char bytes[10]) {
  // The ten bytes hold sign and exponent in the first two and a 64-bit mantissa, with its leading
  // 1 written out, in the other eight, high byte first. For 1.0 they are 3F FF 80 and seven zeros.
  if (!bytes) return;
  // Zero is complete with this, and the infinite case below relies on it for its mantissa. A
  // negative zero is not less than 0, so it loses its sign.
  std::memset(bytes, 0, 10);
  unsigned sign = 0;
  if (value < 0) {
    sign = 0x8000;
    value = -value;
  }
  if (value == 0) return;
  unsigned exponentField = 0;
  uint32_t high = 0, low = 0;
  int e = 0;
  // Gives value = f * 2^e with f from 0.5 up to, but not including, 1.
  double f = std::frexp(value, &e);
  // The second test catches infinity and NaN, for which f < 1 is false. Both are stored as the
  // largest exponent with a zero mantissa, that is as infinity.
  if (e > 16384 || !(f < 1)) {
    exponentField = sign | 0x7FFF;
  } else {
    // The format wants a mantissa from 1 to 2, so the true exponent is e - 1, and with the bias of
    // 16383 that makes e + 16382. For 1.0, f is 0.5 and e is 1, which gives 16383 or 0x3FFF.
    int biased = e + 16382;
    if (biased < 0) {
      f = std::ldexp(f, biased);
      biased = 0;
    }
    exponentField = sign | static_cast<unsigned>(biased);
    // The fraction is cut into two 32-bit halves. f is below 1, so scaled is below 2^32 and fits;
    // for f = 0.5 high is 0x80000000. What is left after the floor, scaled up again, gives low.
    double scaled = std::ldexp(f, 32);
    double h = std::floor(scaled);
    high = static_cast<uint32_t>(h);
    low = static_cast<uint32_t>(std::floor(std::ldexp(scaled - h, 32)));
  }
  bytes[0] = static_cast<unsigned char>(exponentField >> 8);
  bytes[1] = static_cast<unsigned char>(exponentField);
  // Shifts put the high byte first whatever the byte order of the machine.
  for (int i = 0; i < 4; ++i) {
    bytes[2 + i] = static_cast<unsigned char>(high >> (24 - 8 * i));
    bytes[6 + i] = static_cast<unsigned char>(low >> (24 - 8 * i));
  }
}

double omfsIEEE80ToDouble(const unsigned char bytes[10]) {
  if (!bytes) return 0;
  // The top bit of the first byte is the sign; the 15 bits after it are the exponent.
  int exponent = ((bytes[0] & 0x7F) << 8) | bytes[1];
  bool negative = (bytes[0] & 0x80) != 0;
  uint32_t high = 0, low = 0;
  for (int i = 0; i < 4; ++i) {
    high = (high << 8) | bytes[2 + i];
    low = (low << 8) | bytes[6 + i];
  }
  double value = 0;
  // The largest exponent gives infinity whatever the mantissa holds, so a NaN in the file is read
  // as infinity too.
  if (exponent == 0x7FFF) {
    value = HUGE_VAL;
  } else if (exponent == 0 && high == 0 && low == 0) {
    value = 0;
  } else {
    // The top bit of high weighs 2^exponent once the bias is off, so high as a whole number is
    // scaled by exponent - 31 and low, 32 bits further down, by exponent - 63. For 1.0 the
    // exponent is 0 and 2^31 * 2^-31 gives 1.
    exponent -= 16383;
    value = std::ldexp(static_cast<double>(high), exponent - 31) +
            std::ldexp(static_cast<double>(low), exponent - 63);
  }
  // The sign is put on last, for zero and infinity as well.
  return negative ? -value : value;
}

}  // extern "C"

namespace omtk {

namespace {

// Appends what one reference value names; keys that resolve to nothing are
// reported in the debug trail and passed over.
void AppendReferences(omfHdl_t file, CMValue value, bool array, std::vector<omfObject_t>& out) {
  CMSize size = CMGetValueSize(value);
  omfInt32 count = 1;
  CMSize offset = 0;
  if (array) {
    // For an array the number of keys comes from the value's size, as in ReadReference, and the
    // first key lies behind the 2-byte count field. A single reference is one key at offset 0.
    if (omfErr_t err = ReferenceCount(file, size, &count)) {
      Raise(file, err, kSource, __LINE__);
      return;
    }
    offset = 2;
  }
  // The offset advances in the loop header, so a key that is skipped with continue still moves on
  // to the next element.
  for (omfInt32 i = 0; i < count; i++, offset += static_cast<CMSize>(RefSize(file))) {
    uint8_t key[4] = {};
    if (omfErr_t err = ReadKey(file, value, size, offset, key)) {
      Raise(file, err, kSource, __LINE__);
      continue;
    }
    if (omfObject_t target = Referenced(file, value, key)) out.push_back(target);
  }
}

}  // namespace

// Looks up the file's two reference types once, so a caller that walks many objects can hand the
// result to each ReferencedObjects call. For a bad file both stay null.
ReferenceTypes FileReferenceTypes(omfHdl_t file) {
  ReferenceTypes types;
  if (CheckFile(file) != OM_ERR_NONE) return types;
  // The container types count when the file gives them back as its
  // reference types.
  omfType_t code = 0;
  // The type is translated to the container and back; if it does not return as kTypeObjRef it is
  // set to null, and the walk then asks for no values of that kind. The array type below is
  // treated alike.
  types.single = omfsGetBentoType(file, kTypeObjRef);
  if (types.single && !(omfsFindTypeCode(file, types.single, &code) && code == kTypeObjRef))
    types.single = nullptr;
  types.array = omfsGetBentoType(file, kTypeObjRefArray);
  if (types.array && !(omfsFindTypeCode(file, types.array, &code) && code == kTypeObjRefArray))
    types.array = nullptr;
  return types;
}

omfErr_t ReferencedObjects(omfHdl_t file, omfObject_t object, std::vector<omfObject_t>& out) {
  // For a single object; it repeats the type look-up on each call, which the other form saves.
  return ReferencedObjects(file, object, FileReferenceTypes(file), out);
}

// Walks the object's properties and appends to out without clearing it. A target named by two
// references is entered twice, and after a container error out keeps what was found up to then.
omfErr_t ReferencedObjects(omfHdl_t file, omfObject_t object, const ReferenceTypes& types,
                           std::vector<omfObject_t>& out) {
  if (omfErr_t err = CheckFile(file)) return Raise(file, err, kSource, __LINE__);
  if (!object) return Raise(file, OM_ERR_NULL_OBJ, kSource, __LINE__);
  CMType refType = types.single;
  CMType arrayType = types.array;
  // An error left from before would otherwise be taken for a failure of the first step.
  omfsClearBentoError(file);
  CMProperty prop = CMGetNextObjectProperty(object, nullptr);
  while (prop != nullptr) {
    // Asking for the two reference types directly passes over every other
    // value without taking it into use.
    CMValue single = refType ? CMUseValue(object, prop, refType) : nullptr;
    CMValue array = arrayType ? CMUseValue(object, prop, arrayType) : nullptr;
    omfProperty_t propCode = 0;
    // The code is looked up just for properties that hold a reference, and a property the file has
    // no code for is passed over.
    if ((single || array) && omfsFindPropertyCode(file, prop, &propCode)) {
      // A property with both kinds of value gives them in its own order.
      bool arrayFirst = false;
      if (single && array) {
        // The first value of the property decides the order: if its type is the array type, the
        // array's targets go in ahead of the single one. The value is taken into use just to read
        // its type.
        CMValue first = CMGetNextValue(object, prop, nullptr);
        CMType type = nullptr;
        if (first) {
          CMGetValueInfo(first, nullptr, nullptr, nullptr, &type, nullptr);
          CMReleaseValue(first);
        }
        arrayFirst = type == arrayType;
      }
      if (arrayFirst) AppendReferences(file, array, true, out);
      if (single) AppendReferences(file, single, false, out);
      if (array && !arrayFirst) AppendReferences(file, array, true, out);
    }
    // Both values are released here whether or not their keys were read, so the loop leaves none
    // in use.
    if (single) CMReleaseValue(single);
    if (array) CMReleaseValue(array);
    // Errors from single keys have been reported and must not end the walk; after this the test
    // below concerns the step to the next property alone.
    omfsClearBentoError(file);
    // The next property is found from the current one, so the current one is released after the
    // step.
    CMProperty next = CMGetNextObjectProperty(object, prop);
    CMReleaseObject(prop);
    prop = next;
    if (omfsBentoErrorRaised(file))
      return ContainerFailure(file, OM_ERR_CONTAINER_ERROR, kSource, __LINE__);
  }
  return OM_ERR_NONE;
}

}  // namespace omtk
