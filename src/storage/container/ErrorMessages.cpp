// The texts of the container library's numbered errors, and the expansion
// of their "^n" inserts. The texts are the library's own and are kept as
// they have always read, typing slips included: callers and logs match them.
#include "storage/container/ContainerRecords.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace cm {
namespace {

// Turns an error number and its insert strings into message text, and formats numbers as text.
// CMGetErrorString finds the template through ErrorTemplate, copies it to a work buffer, has
// ExpandErrorInserts fill it in there and copies the result out, cut to the caller's limit.
// NumberText and Number64Text write into a buffer the caller supplies, while Dec, UDec and Hex
// wrap them to return strings. The table is indexed by position alone: the names beside its
// entries are comments that the compiler does not check.
const char* const kTemplates[kCMErrorCount] = {
    // in the order of CMErrorNumber
    /* kCMErrHandlerMessage */ "^0",
    /* kCMErrBadIndexSize */ "TOC index table size out of range (^0 <= range <= ^1)",
    /* kCMErrNoSessionMemory */ "Unable to allocate session (task) global data",
    /* kCMErrNoHandlerMemory */ "Cannot allocate space for handler for type \"^0\"",
    /* kCMErrNewWithUpdateFlags */
    "Cannot do a CMOpenNewContainer(...^0...) with useFlags set for update-in-place",
    /* kCMErrNoContainerMemory */ "Cannot allocate CCB space for type \"^0\"",
    /* kCMErrNoMetahandler */ "Metahandler was not defined for type \"^0\"",
    /* kCMErrHandlerLookUpMemory */ "Allocation problem while looking up handler for type \"^0\"",
    /* kCMErrNullMetahandler */ "Null metahandler pointer for type \"^0\"",
    /* kCMErrMissingHandlers */ "Handler routine(s) missing for operation type(s): ^0",
    /* kCMErrNoTOCMemory */ "Cannot allocate TOC for container \"^0\"",
    /* kCMErrOpenWithUpdateFlags */
    "Cannot do a CMOpenContainer(...\"^0\"...) with useFlags set for ^1",
    /* kCMErrBadMagic */
    "Invalid magic byte sequence in label for container \"^0\" - expected \"^1\", got \"^2\"",
    /* kCMErrBadVersion */
    "Invalid version fields in label for container \"^0\" - expected ^1.^2, got ^3.^4",
    /* kCMErrTOCReadLength */ "Incorrect byte length read while reading TOC for container \"^0\"",
    /* kCMErrNoObjectMemory */ "Cannot allocate space for TOC object entry for container \"^0\"",
    /* kCMErrObjectDefinedTwice */ "Multiple definition for TOC object ^0 for container \"^1\"",
    /* kCMErrNoPropertyMemory */
    "Cannot allocate space for TOC property entry for container \"^0\"",
    /* kCMErrInconsistentContinuation */
    "Invalid continued value (inconsistent types) in container \"^0\"",
    /* kCMErrNoValueMemory */ "Cannot allocate space for TOC value entry for container \"^0\"",
    /* kCMErrBadValueRange */
    "Invalid offset or value (^0, ^1) for TOC value entry for container \"^2\"",
    /* kCMErrUndefinedObjects */ "There is (are) ^0 undefined object(s) in container \"^1\"",
    /* kCMErrNoConstantMemory */ "Cannot allocate space for constant value in container \"^0\"",
    /* kCMErrDuplicateBaseType */
    "Cannot add dup base type \"^0\" to type \"^1\" in container \"^2\"",
    /* kCMErrTOCWriteLength */ "Incorrect byte length written while writing TOC for \"^0\"",
    /* kCMErrGlobalNameWrongType */
    "Have global name tied to value of wrong type in containter \"^0\"",
    /* kCMErrGlobalNameWriteLength */
    "Incorrect byte length written while writing global name \"^0\" in container \"^1\"",
    /* kCMErrDuplicateGlobalName */
    "Duplicate global name definition for \"^0\" in container \"^1\"",
    /* kCMErrObjectRedefined */
    "Object ^0 alread defined -- trying to redefine it for \"^1\" (container \"^2\")",
    /* kCMErrNoGlobalNameMemory */
    "Cannot allocate space for global name \"^0\" in container \"^1\"",
    /* kCMErrNoGlobalNameLoadMemory */
    "Cannot allocate space for global name during load in container \"^0\"",
    /* kCMErrGlobalNameReadLength */
    "Incorrect byte length read while reading global name in container \"^0\"",
    /* kCMErrBadGlobalNameRead */ "Invalid global name string read in container \"^0\"",
    /* kCMErrBadTypePassed */ "Invalid ^0 type passed to ^1 for container \"^2\"",
    /* kCMErrDifferentContainers2 */
    "Objects not in same containers (containers \"^0\" and \"^1\")",
    /* kCMErrDifferentContainers3 */
    "Objects not in same containers (containers \"^0\", \"^1\", and \"^2\")",
    /* kCMErrMissingMinSeed */ "Min ID seed value missing in TOC object 1 in container \"^0\"",
    /* kCMErrMissingObject1 */ "TOC object ID 1 missing in TOC in container \"^0\"",
    /* kCMErrDefineNotConverting */
    "Cannot use CMDefineValueData except for converting container \"^0\"",
    /* kCMErrDefineOutOfRange */ "Attempt to define offset (^0) out of range in container \"^1\"",
    /* kCMErrDeletedValue */ "Attempt to use a deleted value in container \"^0\"",
    /* kCMErrDeletedObject */ "Attempt to use a deleted object in container \"^0\"",
    /* kCMErrForeignContainer */
    "Container for ^0 (\"^1\") does not belong to the container being used (\"^2\")",
    /* kCMErrNoValueDefined */
    "No value defined for object ID ^0, property \"^1\" in container \"^2\"",
    /* kCMErrSubvalueAlreadyDefined */
    "Cannot set a (sub)value to an already defined value (container \"^0\")",
    /* kCMErrValueOverReleased */
    "Attempting to release a value already completely released in container \"^0\"",
    /* kCMErrDynamicValueNotReleased */
    "A dynamic value has not been fully released in container \"^0\"",
    /* kCMErrMissingFreeSpace */
    "Total free space value missing in TOC object 1 in container \"^0\"",
    /* kCMErrDuplicateValueType */
    "Attempt to insert two values with the same type (^0) in container \"^1\"",
    /* kCMErrNoValueToRead */ "No value defined for CMReadValueData in container \"^0\"",
    /* kCMErrWriteFailed */ "Write error writing to container \"^0\"",
    /* kCMErrWriteToGlobalName */ "Cannot write to a global name in container \"^0\"",
    /* kCMErrOffsetBeyondEnd */
    "Write/insert offset (^0) beyond end of a value in container \"^1\"",
    /* kCMErrUnknownFlags */ "Internal error! Unknown flags setting (0x^0)",
    /* kCMErrMissingSeed */ "ID seed value missing in TOC object 1 in container \"^0\"",
    /* kCMErrAmbiguousObject */ "^0 object is ambiguous in container \"^1\"",
    /* kCMErrNotGlobalNameObject */ "^0 object is not for a global name in container \"^1\"",
    /* kCMErrEmptyFreeList */ "Internal error - empty free list for property in container \"^0\"",
    /* kCMErrNoNewValueHandler */ "A \"new value\" handler is not defined for type \"^0\"",
    /* kCMErrUndefinedReference */ "Object ID ^0 from a reference is undefined in container \"^1\"",
    /* kCMErrWrongObjectKind */ "Invalid kind of object -- expected ^0 in container \"^1\"",
    /* kCMErrWriteReadOnly */ "Cannot write to a container (\"^0\") opened for reading",
    /* kCMErrProtectedObjectWrite */ "Attempt to write to a protected object in container \"^0\"",
    /* kCMErrReadWriteOnly */ "Cannot read from a container (\"^0\") opened for writing",
    /* kCMErrMissingTOCSize */ "Size value missing in TOC object 1 in container \"^0\"",
    /* kCMErrInconsistentTOCSize */
    "Inconsistent size values between container label and TOC (container \"^0\")",
    /* kCMErrTOCSizeNotPatched */
    "Internal error! TOC offset to offset/size value not found in container \"^0\"",
    /* kCMErrProtectedObjectDelete */ "Attempt to delete to a protected object in container \"^0\"",
    /* kCMErrProtectedPropertyDelete */
    "Attempt to delete to a property with a protected value in container \"^0\"",
    /* kCMErrProtectedValueDelete */ "Attempt to delete to a protected value in container \"^0\"",
    /* kCMErrOpenAtSessionEnd */ "Container \"^0\" is still open at session close time",
    /* kCMErrEmptyEmbedded */
    "Cannot read from an empty embedded container value (container \"^0\")",
    /* kCMErrNoEmbeddingMemory */
    "Cannot allocate space to save embedding status while opening container \"^0\"",
    /* kCMErrBadGeneration */ "Invalid generation number (^0) passed to ^1 (container \"^2\")",
    /* kCMErrNoReferenceMemory */
    "Connot allocate space for an object reference in container \"^0\")",
    /* kCMErrBaseValueOutsideHandler */
    "CMGetBaseValue() may only be called from a dynamic value handler in container \"^0\"",
    /* kCMErrNameKindClash */
    "Attempt to register a ^0 name (^1) in container \"^2\" -- already defined as a ^3",
    /* kCMErrEmbeddedModeMismatch */
    "Embedded container (\"^0\") must be opened in same mode as its parent (\"^1\")",
    /* kCMErrValueInUse */ "Cannot delete a value currently in use in container \"^0\"",
    /* kCMErrNoAllocator */ "Memory allocator and dealocator handlers must be supplied",
    /* kCMErrNoOpenBufferMemory */
    "Unable to allocate private temporary buffer while opening type \"^0\"",
    /* kCMErrMoveReadOnly */ "Cannot move a value in a container (\"^0\") not opened for writing",
    /* kCMErrDeleteReadOnly */
    "Attempt to delete ^0 in a container (\"^1\") not opened for writing",
    /* kCMErrDefineImmediate */
    "Attempt to define additional data for a immediate value in container \"^0\"",
    /* kCMErrNoDynamicValueMemory */
    "Cannot allocate space for TOC dynamic value entry for type \"^0\" in container \"^1\"",
    /* kCMErrRecursiveHandler */
    "Attempt to use dynamic value handler for ^0() recursively in container \"^1\"",
    /* kCMErrBadBaseValue */ "Invalid base (\"real\") value passed to ^0() in container \"^1\"",
    /* kCMErrNoValueMetahandler */
    "A value operations metahandler is not defined for type \"^0\" in container \"^1\"",
    /* kCMErrNoDynamicValueMade */
    "A \"use value\" metahandler did not create a dynamic value in container \"^0\"",
    /* kCMErrNoNameTableMemory */ "Cannot allocate globally unique name table for container \"^0\"",
    /* kCMErrBadMetadataFormat */
    "Invalid metadata format string (%^0) for type \"^1\" in container \"^2\"",
    /* kCMErrEmptyDeleteList */
    "Internal error - empty \"deletes\" list for property in container \"^0\"",
    /* kCMErrNoDataPacketMemory */
    "Cannot allocate space for data packet for type \"^0\" in container \"^1\"",
    /* kCMErrReleasedOwnBase */
    "A dynamic value release handler attempted to release its base in container \"^0\"",
    /* kCMErrNoUseValueMetahandler */
    "\"Use value\" handler for type \"^0\" in container \"^1\" MUST return a metahandler",
    /* kCMErrMissingContainerSize */
    "Total container size value missing in TOC object 1 in container \"^0\"",
    /* kCMErrContainerSizeNotPatched */
    "Internal error! TOC offset to container value not found in container \"^0\"",
    /* kCMErrAmbiguousUpdateFlags */
    "Ambiguous updating useFlags passed to CMOpenNewContainer(...\"^0\"...) - ^1",
    /* kCMErrNoUpdateHandler */
    "Dynamic value type handler not defined for updating in container \"^0\"",
    /* kCMErrNoUpdateTarget */
    "Dynamic value in container \"^0\" not created to access target for updating",
    /* kCMErrNoMetadataHandler */ "A \"metadata\" handler is not defined for type \"^0\"",
    /* kCMErrNoDataBufferMemory */ "Cannot allocate space for data I/O buffer in container \"^0\"",
    /* kCMErrUpdatesReadLength */
    "Incorrect byte length read while reading updates in container \"^0\"",
    /* kCMErrUpdatesWriteFailed */ "Write error while writing updates in container \"^0\"",
    /* kCMErrNoUpdatesEnd */
    "Internal error! End-of-updates signal not detected in container \"^0\"",
    /* kCMErrUpdatesTOCNotPatched */
    "Internal error! TOC offset to updates TOC subsection not found in container \"^0\"",
    /* kCMErrMissingNewValuesTOC */
    "\"New values\" TOC offset/size missing in TOC object 1 in container \"^0\"",
    /* kCMErrTooManyObjects */
    "Too many objects in container \"^0\" or next user object ID > 0xFFFFFFFF",
    /* kCMErrNoUpdateRecordMemory */
    "Cannot allocate space for recording updating operation in container \"^0\"",
    /* kCMErrUpdateNoObject */ "Container \"^0\" updating -- cannot find object ID ^1 to be ^2",
    /* kCMErrUpdateNoProperty */
    "Container \"^0\" updating -- cannot find a property ID ^1 in object ID ^2 to be ^3",
    /* kCMErrUpdateBadControl */
    "Container \"^0\" updating -- unknown control byte read (0x^1, during ^2)",
    /* kCMErrUpdateNoValue */
    "Container \"^0\" updating -- cannot find value (type ID ^1) in object ^2, property ^3",
    /* kCMErrUpdateNoTarget */ "Container \"^0\" updating -- cannot find ^1 (ID ^2) to use in ^3",
    /* kCMErrUpdateBadGeneration */ "Container \"^0\" updating -- invalid generation number (^1)",
    /* kCMErrUpdateEmptyInsert */
    "Container \"^0\" updating -- bad updating info (0 segment insert encountered)",
    /* kCMErrUpdateInsertBeyondEnd */
    "Container \"^0\" updating -- insert offset (^1) beyond end of a value",
    /* kCMErrUpdateImmediateReplace */
    "Container \"^0\" updating -- attempt to replace non-immediate with immediate",
    /* kCMErrUpdateBaseTypeReplace */
    "Container \"^0\" updating -- attempt to replace non-base type value with a base type",
    /* kCMErrReferenceOtherContainer */
    "Value and referenced object not in the same containers (containers \"^0\" and \"^1\")",
    /* kCMErrGlobalNameLookUpMemory */
    "Allocation problem while looking up global name \"^0\" in container \"^1\"",
    /* kCMErrFlushFailed */ "Error detected in flushing output while closing container \"^0\"",
    /* kCMErrDeleteWithDynamicValues */
    "Cannot delete an object with unreleased dynamic values in use in container \"^0\"",
    /* kCMErrNoTOCBufferMemory */ "Cannot allocate space for TOC I/O buffer in container \"^0\"",
    /* kCMErrBadTOCCode */ "Invalid TOC code read (0x^0) from TOC in container \"^1\"",
    /* kCMErrTOCOutOfSync */
    "TOC reading out-of-sync (trying to read across buffer boundary) in container \"^0\"",
    /* kCMErrTOCExpectedObject */
    "TOC \"parse\" error - expected object ID, got 0x^0 in container \"^1\"",
    /* kCMErrTOCUnexpected */
    "TOC \"parse\" error - got 0x^0 at an unexpected time in container \"^1\"",
    /* kCMErrOffsetTooLarge */
    "8-byte offset in container \"^0\" are not supported in this implementation",
    /* kCMErrObjectInUse */ "Cannot delete an object currently in use in container \"^0\"",
    /* kCMErrObjectOverReleased */
    "Attempting to release an object already completely released in container \"^0\"",
    /* kCMErrReferencesReadFailed */ "Read error while reading references in container \"^0\"",
    /* kCMErrMissingReferences */
    "Internal error! Missing reference property or value in container \"^0\"",
    /* kCMErrZeroReferenceKey */ "Attempt to use a CMReference key of 0 in container \"^0\"",
    /* kCMErrNoReferenceRecordMemory */
    "Cannot allocate space to record reference in container \"^0\"",
    /* kCMErrBadGlobalName */
    "Invalid global name (file \"^0\" possibly transfered as text at some point)",
    /* kCMErrReferenceKeyNotObjectID */
    "A reference key other than the object's ID cannot be kept in container \"^0\"",

};

// Size of the buffer in which a message is expanded, terminator included, so a finished message
// has at most 1023 characters whatever limit the caller passes.
constexpr size_t kWorkBufferSize = 1024;
// Widest padding NumberText will produce. A larger width is cut to this, which is what bounds the
// caller's buffer: 64 characters and the terminator take 65 bytes.
constexpr int kMaxPad = 64;  // NumberText buffers hold kMaxPad + 2 bytes

}  // namespace

// Returns the raw template with its ^n marks still in place, or null for a number outside the
// table. Callers must handle the null; CMGetErrorString does so with a text of its own. The
// pointer is to a constant string, so it must be neither changed nor freed.
const char* ErrorTemplate(int32_t error) {
  return (error >= 0 && error < kErrorCount) ? kTemplates[error] : nullptr;
}

// Writes value to buffer in decimal or upper-case hex and returns buffer. The sign of width
// selects the padding: positive puts blanks in front, negative puts zeros between sign and digits,
// and zero pads nothing. For -42, width 6 gives three blanks and -42, while width -6 gives -00042.
// A width smaller than the number does not cut digits.
char* NumberText(int32_t value, int16_t width, bool hex, char* buffer) {
  char digits[40];
  int n = 0;
  bool negative = false;
  if (hex) {
    // Hex shows the bit pattern, so a negative value has no sign: -1 comes out as FFFFFFFF. The
    // unsigned type also makes the shift bring in zeros, which the loop needs to reach its end.
    uint32_t v = static_cast<uint32_t>(value);
    do {
      digits[n++] = "0123456789ABCDEF"[v & 0xF];
      v >>= 4;
    } while (v);
  } else {
    // Widened first because the smallest 32-bit value has no positive counterpart in 32 bits, and
    // negating it there would overflow.
    int64_t v = value;
    if (v < 0) {
      negative = true;
      v = -v;
    }
    // Digits come out lowest first: 305 is stored as 5, 0, 3. The last loop of the function reads
    // them back in reverse.
    do {
      digits[n++] = static_cast<char>('0' + v % 10);
      v /= 10;
    } while (v);
  }
  int w = width < 0 ? -width : width;
  if (w > kMaxPad) w = kMaxPad;
  int len = n + (negative ? 1 : 0);
  char* p = buffer;
  if (width > 0)
    for (int i = len; i < w; ++i) *p++ = ' ';
  // The sign goes after blanks but before zeros, which is why the two padding loops stand on
  // either side of it.
  if (negative) *p++ = '-';
  if (width < 0)
    for (int i = len; i < w; ++i) *p++ = '0';
  while (n) *p++ = digits[--n];
  *p = 0;
  return buffer;
}

// Same as NumberText for values that fit in 32 signed bits. Values outside that range are written
// without padding, since width is used only on the 32-bit path. In hex the path also decides the
// length of negative values: -1 gives 8 digits, while -4294967296 gives FFFFFFFF00000000.
char* Number64Text(int64_t value, int16_t width, bool hex, char* buffer) {
  if (value >= INT32_MIN && value <= INT32_MAX)
    return NumberText(static_cast<int32_t>(value), width, hex, buffer);
  char digits[70];
  int n = 0;
  bool negative = value < 0 && !hex;
  // Negating in unsigned arithmetic is defined for every input, including the smallest 64-bit
  // value, which becomes 9223372036854775808.
  uint64_t v = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  do {
    digits[n++] = "0123456789ABCDEF"[hex ? (v & 0xF) : (v % 10)];
    v = hex ? v >> 4 : v / 10;
  } while (v);
  char* p = buffer;
  if (negative) *p++ = '-';
  while (n) *p++ = digits[--n];
  *p = 0;
  return buffer;
}

// Width 1 means no padding, because even zero has one digit. The buffer of 72 bytes covers both
// the padded output of NumberText and the 20 characters of the longest signed 64-bit decimal.
std::string Dec(int64_t n) {
  char b[kMaxPad + 8];
  return Number64Text(n, 1, false, b);
}

// Values above INT64_MAX would turn negative in the cast to int64_t, so they take another route:
// 18446744073709551615 is printed as it stands instead of as -1.
std::string UDec(uint64_t n) {
  if (n <= static_cast<uint64_t>(INT64_MAX)) return Dec(static_cast<int64_t>(n));
  return std::to_string(n);
}

// The sign of width works as in NumberText: Hex(0xAB, -4) gives 00AB, and Hex(0xAB, 4) gives two
// blanks and AB. The cast to int32_t keeps the bits, which the hex branch turns back into
// unsigned, so 0xFFFFFFFF comes through whole.
std::string Hex(uint32_t n, int width) {
  char b[kMaxPad + 8];
  return NumberText(static_cast<int32_t>(n), static_cast<int16_t>(width), true, b);
}

}  // namespace cm

extern "C" {

// Expands the marks in place. maxLength leaves out the terminator, so text must have room for
// maxLength + 1 bytes even if the template is shorter. An insert that is missing or null expands
// to nothing, and output that reaches the limit is cut there, even in the middle of an insert.
void ExpandErrorInserts(char* text, size_t maxLength, const char* const* inserts,
                        int32_t insertCount) {
  if (!text) return;
  // Reading needs a copy, since an insert longer than its mark would overwrite template text that
  // has not been read yet.
  std::string original(text);
  size_t out = 0;
  for (size_t i = 0; i < original.size() && out < maxLength;) {
    char ch = original[i];
    // A caret not followed by a digit is ordinary text and is copied as it is.
    if (ch == '^' && i + 1 < original.size() && original[i + 1] >= '0' && original[i + 1] <= '9') {
      ++i;
      uint32_t index = 0;
      // Takes the whole run of digits, so ^12 means insert 12 and not insert 1 followed by a 2. A
      // template therefore cannot have a literal digit directly after a mark.
      while (i < original.size() && original[i] >= '0' && original[i] <= '9') {
        // An overlong number is still consumed, but index stops growing at seven digits, so it
        // cannot wrap round to a small number that names a real insert.
        if (index < 1000000) index = index * 10 + static_cast<uint32_t>(original[i] - '0');
        ++i;
      }
      // A negative insertCount is taken as zero; cast directly to unsigned it would become huge
      // and let indexes through that have no insert.
      const char* insert =
          (inserts && index < static_cast<uint32_t>(insertCount > 0 ? insertCount : 0))
              ? inserts[index]
              : nullptr;
      // Insert text goes straight to the output and is not scanned again, so a name that contains
      // ^1 shows up literally.
      for (const char* s = insert; s && *s && out < maxLength; ++s) text[out++] = *s;
      continue;
    }
    text[out++] = ch;
    ++i;
  }
  text[out] = 0;
}

// Writes the message for errorNumber to buffer and returns buffer. At most maxLength characters
// are written plus a terminator, so buffer needs maxLength + 1 bytes; a limit of 0 gives an empty
// string. A null buffer is simply returned. For kCMErrNoMetahandler with the insert abc, the
// result is: Metahandler was not defined for type "abc"
char* CMGetErrorString(char* buffer, size_t maxLength, int32_t errorNumber,
                       const char* const* inserts, int32_t insertCount) {
  if (!buffer) return buffer;
  char work[cm::kWorkBufferSize];
  const char* tmpl = cm::ErrorTemplate(errorNumber);
  if (tmpl) {
    // Copied because expansion writes in place and the templates are constants. The template is an
    // argument to %s and not the format itself, so a percent sign in it, as in the message for a
    // bad metadata format, is not read as a directive.
    std::snprintf(work, sizeof work, "%s", tmpl);
    // ExpandErrorInserts puts the terminator one byte beyond its limit, hence at most 1023 for a
    // 1024-byte buffer.
    size_t limit = maxLength < sizeof work - 1 ? maxLength : sizeof work - 1;
    ExpandErrorInserts(work, limit, inserts, insertCount);
  } else {
    // A number with no template still gives readable text, and the inserts are ignored.
    std::snprintf(work, sizeof work, "Undefined error message for error #%ld",
                  static_cast<long>(errorNumber));
  }
  size_t len = std::strlen(work);
  // Needed for the undefined-error text, which has not been limited yet; an expanded template is
  // already short enough.
  if (len > maxLength) len = maxLength;
  std::memcpy(buffer, work, len);
  buffer[len] = 0;
  return buffer;
}

}  // extern "C"
