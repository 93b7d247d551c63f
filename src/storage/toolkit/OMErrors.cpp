/*
 * Turns error codes into texts and keeps a readable trail of the last raised error in a buffer
 * that a hook supplies for each file. Codes resolve through a table that omfsErrorInit has to fill
 * first; until then each lookup answers with the unknown-code text. Raising an error writes the
 * trail anew from its start, each propagation appends a line, and the stack trace prints what has
 * gathered. The table and the hooks are shared by all files, while recently raised texts are kept
 * per thread. Without a trail hook, raising and propagating leave no text.
 */
#include "storage/toolkit/OMErrors.h"

#include <cstdio>
#include <cstring>

namespace {

// One more than the highest code in kTexts, 209. omfsErrorInit stores by code without a range
// check, so a text for code 210 needs this raised to 211 first.
constexpr omfInt32 kNumSlots = 210;
// Lookups hand this out instead of null, so callers can measure and copy the result without a
// check.
constexpr const char* kUnknown = "OMFI_ERR: Unknown error code";

// The code is written beside its text, so a gap such as 163 leaves that slot null and does not
// shift the texts after it.
struct CodeText {
  omfInt32 code = 0;
  const char* text = nullptr;
};

// Slot 163 has never had a text.
constexpr CodeText kTexts[] = {
    {0, "OMFI: Success"},
    {1, "OMFI_ERR: Null OMFI/Bento object"},
    {2, "OMFI_ERR(Import): NULL Mob ID pointer in GetNthMediaDesc/SetMediaDesc"},
    {3, "OMFI_ERR(Import): NULL omfMediaType_t pointer in GetNthMediaDesc"},
    {4, "OMFI_ERR(Import): NULL descriptor pointer in GetNthMediaDesc"},
    {5, "OMFI_ERR(Import): Input OMFI file does not have enough media objects"},
    {6, "OMFI_ERR: LRC codec disabled"},
    {7, "OMFI_ERR: Only 16 bit samples supported for LRC"},
    {8, "OMFI_ERR: Only one channel audio supported for LRC"},
    {9, "OMFI_INTERNAL_ERR: Bad Bento Session operation"},
    {10, "OMFI_INTERNAL_ERR: Error creating OMFI/Bento object"},
    {11, "OMFI_ERR: Bad Session Handle"},
    {12, "OMFI_ERR: Container Session open failed"},
    {13, "OMFI_ERR: Container Session meta-handler operation failed"},
    {14, "OMFI_ERR: Container Session close failed"},
    {15, "OMFI_ERR: Cannot find Bento container"},
    {16, "OMFI_ERR: OMFI File Revision > 2.0 not supported"},
    {17, "OMFI_ERR: Files must have same file revisions"},
    {18, "OMFI_ERR: Cannot open file"},
    {19, "OMFI_ERR: Cannot close file"},
    {20, "OMFI_ERR: Bad File Handle"},
    {21, "OMFI_ERR: Invalid OMFI HEAD object"},
    {22, "OMFI_ERR: No File Byte Order Specified"},
    {23, "OMFI_ERR: Invalid byte order"},
    {24, "OMFI_ERR: Invalid OMFI file"},
    {25, "OMFI_ERR: Invalid file type (Raw vs. OMFI)"},
    {26, "OMFI_ERR: File opened in wrong mode (readonly vs. readwrite)"},
    {27, "OMFI_ERR: Error writing to container media (Possibly media is full)."},
    {28, "OMFI_ERR: File not found."},
    {29, "OMFI_ERR: Error updating the class dictionary in the OMFI file"},
    {30, "OMFI_ERR: Error loading the class dictionary from the file"},
    {31, "OMFI_ERR: Please use toolkit revision 2.0.1 or later to write 2.x compliant files"},
    {32,
     "OMFI_ERR: You must supply a product identification struct when creating or updating files"},
    {33, "OMFI_ERR: Error getting sample rate from file descriptor"},
    {34, "OMFI_ERR: Error processing source mob list"},
    {35, "OMFI_ERR: Error getting length from file descriptor"},
    {36, "OMFI_ERR: Internal Media Data system not initialized"},
    {37, "OMFI_ERR: Only 3-component video allowed in OMF files"},
    {38, "OMFI_INTERNAL_ERR: Corrupt Video Info Structure"},
    {39, "OMFI_ERR: Sample Index offset out of range"},
    {40, "OMFI_ERR: Only one sample allowed for reading compressed data"},
    {41, "OMFI_ERR: Only one sample allowed for writing compressed data"},
    {42, "OMFI_ERR: Software Decompression Failed"},
    {43, "OMFI_ERR: No data read"},
    {44, "OMFI_ERR: Sample too large to fit in given buffer"},
    {45, "OMFI_ERR: Unrecognized compression type in OMF file"},
    {46, "OMFI_ERR: Unrecognized pixel format in OMF file"},
    {47, "OMFI_ERR: Unrecognized frame layout in OMF file"},
    {48, "OMFI_ERR: omfWriteLines not allowed with compression"},
    {49, "OMFI_ERR: omfReadLines not allowed with compression"},
    {50, "OMFI_ERR: Unrecognized Media Type"},
    {51, "OMFI_ERR: Null data address for transfer operation"},
    {52, "OMFI_ERR: Bad Media Handle"},
    {53, "OMFI_ERR: Cannot locate media data"},
    {54, "OMFI_ERR: Illegal memory format code"},
    {55, "OMFI_ERR: Illegal file format code"},
    {56, "OMFI_ERR: Invalid swab buffer size"},
    {57, "OMFI_ERR: Missing stream swap proc"},
    {58, "OMFI_ERR: A Stream Callback is NULL"},
    {59, "OMFI_ERR: Null transfer buffer"},
    {60, "OMFI_ERR: Need to set up file & memory format before calling this function"},
    {61, "OMFI_ERR: Invalid file mob reference"},
    {62, "OMFI_ERR: Operation not valid on multi-channel media streams"},
    {63, "OMFI_ERR: Stream cache size must be positive or zero"},
    {64, "OMFI_ERR: Operation requires a file mob"},
    {65, "OMFI_ERR: Codec can't translate to/from that sample size"},
    {66, "OMFI_ERR: Codec can't translate to/from rates which are not multiples"},
    {67, "OMFI_ERR: Media representation not present in the mob"},
    {68, "OMFI_ERR: Buffer must be longword aligned for this translation"},
    {69, "OMFI_ERR: Cannot specify the same channel twice in multi-xfers"},
    {70, "OMFI_ERR: omfmInit() must be called before making this call"},
    {71, "OMFI_ERR: Blocking size must be >= 0 bytes"},
    {72, "OMFI_ERR: Incorrect media type for this operation"},
    {73, "OMFI_ERR: Writelengths in a writeMultiple must be uniform"},
    {74, "OMFI_ERROR: Stream reopened without being closed"},
    {75, "OMFI_ERROR: Too many format specifiers for this codec"},
    {76, "OMFI_ERR: An object with a media stream datakind is not allowed"},
    {77, "OMFI_ERR: Length of a still frame in a media group must be 1"},
    {78, "OMFI_ERR: Calling this function now will produce non-contiguous media data"},
    {79, "OMFI_ERR: Operation list overflow"},
    {80, "OMFI_ERR: Stream must be open for this operation"},
    {81, "OMFI_ERR: Use multiCreate to create this many interleaved channels"},
    {82, "OMFI_ERR: Media object opened in wrong mode (readonly vs. readwrite)"},
    {83, "OMFI_ERR: No proc to close media"},
    {84, "CODEC invalid or not loaded"},
    {85, "OMFI_ERR: Operation not valid on this codec"},
    {86, "OMFI_ERR: Out of date codec"},
    {87, "OMFI_ERR: Channel out of range for codec"},
    {88, "OMFI_ERR: Buffer is not large enough to hold data"},
    {89, "OMFI_ERR: Unknown locator type"},
    {90, "OMFI_ERR: Can't translate to expected memory format"},
    {91, "OMFI_ERR: End of file"},
    {92, "OMFI_ERR: Error reading tiff version"},
    {93, "OMFI_ERR: Video: TIFF count less than 1"},
    {94, "OMFI_ERR: 24 Bit (8-8-8) video only"},
    {95, "OMFI_ERR: Only baseline JPEG allowed in OMF files"},
    {96, "OMFI_ERR: JPEG TIFF fields not allowed without COMPRESSION == JPEG"},
    {97, "OMFI_ERR: Bad JPEG Quantization Table"},
    {98, "OMFI_ERR: Bad JPEG AC Huffman Table"},
    {99, "OMFI_ERR: Bad JPEG DC Huffman Table"},
    {100, "OMFI_ERR: No JPEG Video Frame Index"},
    {101, "OMFI_ERR: Frame Index offset out of range"},
    {102, "OMFI_ERR: OMJPEG.c: put_color_map called"},
    {103, "OMFI_ERR: JPEG codec disabled"},
    {104, "OMFI_ERR: Unspecified JPEG codec problem"},
    {105, "OMFI_ERR: Unrecognized Pixel Format"},
    {106, "OMFI_ERR: Unrecognized Frame Layout"},
    {107, "OMFI_ERR: Read/Write Lines only enabled for common video format"},
    {108, "OMFI_ERR: Error reading AIFC data"},
    {109, "OMFI_ERR: Error reading WAVE data"},
    {110, "OMFI_ERR: Audio Read Samples: Can't convert to requested sample size"},
    {111, "OMFI_ERR: Sample transfers must be an integral number of bytes"},
    {112, "OMFI_ERR: Codec name string too large"},
    {113, "OMFI_ERR: Sample size of zero not allowed"},
    {114, "OMFI_ERR: Pixel size of zero not allowed"},
    {115, "OMFI_ERR: Badly formed codec variety string"},
    {116, "OMFI_ERR: Null Object not allowed"},
    {117, "OMFI_ERR: Array Index Out of Range"},
    {118, "OMFI_ERR: Invalid object attached to property"},
    {119, "OMFI_ERR: Property code out of range"},
    {120, "OMFI_ERR: Type code out of range"},
    {121, "OMFI_ERR: Cannot swab that data size"},
    {122, "OMFI_ERR: Read past end of data"},
    {123, "OMFI_ERR: Property missing from the file"},
    {124, "OMFI_ERR: Datakind invalid or nonexistant"},
    {125, "OMFI_ERR: A Datakind Definition with this ID already exists"},
    {126, "OMFI_ERR: Too many types for a single property"},
    {127, "OMFI_ERR: This property must be a Source Clip"},
    {128, "OMFI_ERR: An unexpected fill property was found"},
    {129, "OMFI_ERR: Segment has an illegal length"},
    {130, "OMFI_ERR: Illegal value for edit rate"},
    {131, "OMFI_ERR: Editrate rounding must be either Floor or Ceiling"},
    {132, "OMFI_ERR: Timecode was not found in the mob chain"},
    {133, "OMFI_ERR: Cannot find timecode on given track"},
    {134, "OMFI_ERR: Timecode value is invalid"},
    {135, "OMFI_ERR: Track not found"},
    {136, "OMFI_ERR: Bad Slot Length"},
    {137, "OMFI_ERR: TrackID not present in the mob"},
    {138, "OMFI_ERR: A Track with this trackID already exists"},
    {139, "OMFI_ERR: Mob does not exist in this file"},
    {140, "OMFI_ERR: The end of the mob chain has been reached"},
    {141, "OMFI_ERR: MobID already exists in the file"},
    {142, "OMFI_ERR: MobID not present in the file"},
    {143, "OMFI_ERR: An Effect Definition with this Effect ID already exists"},
    {144, "OMFI_ERR: Effect Definition invalid or nonexistant"},
    {145, "OMFI_ERR: Effect is invalid or non-existent"},
    {146, "OMFI_ERR: The given effect argument is not valid for this effect"},
    {147, "OMFI_ERR: Constant value is invalid or nonexistent"},
    {148, "OMFI_ERR: Effect Rendering does not exist"},
    {149, "OMFI_ERR: Bad Iterator handle"},
    {150, "OMFI_ERR: No More Objects"},
    {151, "OMFI_ERR: Wrong iterator type for this function"},
    {152, "OMFI_ERR: Invalid search criteria for this kind of iterator"},
    {153, "OMFI_INTERNAL_ERR: Internal error with iterator"},
    {154, "OMFI_ERR: Match function to traversal routine is null"},
    {155, "OMFI_ERR: Callback function to traversal routine is null"},
    {156, "OMFI_ERR: Mob traversal failed"},
    {157, "OMFI_ERR: Effect is not a transition effect"},
    {158, "OMFI_ERR: Adjacent transitions in a sequence are illegal"},
    {159, "OMFI_ERR: Beginning a sequence with a transition is illegal"},
    {160, "OMFI_ERR: Not enough material as input to transition"},
    {161, "OMFI_ERR: Illegal pulldown direction"},
    {162,
     "OMFI_ERR: use omfmMobAddPulldownRef() instead of omfmMobAddPhysSourceRef() for pulldown"},
    {164, "OMFI_ERR: This iterator handle must be allocated by omfiMobOpenSearch()"},
    {165, "OMFI_ERR: This property must be a Composition"},
    {166, "OMFI_ERR: This function requires a track, not a mob slot."},
    {167, "OMFI_ERR: Need more information to parse further through an effect"},
    {168, "OMFI_ERR: Bad Simple Track handle"},
    {169, "OMFI_ERR: This track does not contain a sequence, appending is illegal"},
    {170, "OMFI_ERR: Memory allocation failed, no more heap memory"},
    {171, "OMFI_ERR: 64-bit truncation error"},
    {172, "OMFI_ERR: Negative 64-bit number"},
    {173, "OMFI_ERR: Overflow on a 64-bit operation"},
    {174, "OMFI_ERR: Function not available in 1.x compatability mode"},
    {175, "OMFI_ERR: Function not available in 2.x native mode"},
    {176, "OMFI_ERR: Not Implemented"},
    {177, "OMFI_ERR: NULL Actual parameter to function call"},
    {178, "OMFI_ERR: Divide by zero"},
    {179, "OMFI_ERR: Value should be positive or zero"},
    {180, "OMFI_ERR: Invalid Track Kind"},
    {181, "OMFI_ERR: Invalid Edge Code Format Kind"},
    {182, "OMFI_ERR: Invalid Film Type"},
    {183, "OMFI_ERR: Invalid Mob Type"},
    {184, "OMFI_ERR: Invalid Tape Case Type"},
    {185, "OMFI_ERR: Invalid Video Signal Type"},
    {186, "OMFI_ERR: Invalid Tape Format Type"},
    {187, "OMFI_ERR: Invalid Effect Edit Hint"},
    {188, "OMFI_ERR: Invalid Effect Interpolation Kind"},
    {189, "OMFI_ERR: Positive Relative Track Reference not allowed"},
    {190, "OMFI_ERR: Invalid object for this operation"},
    {191, "OMFI_ERR: Creation of virtual objects not allowed"},
    {192, "OMFI_ERR: Invalid Object Class ID"},
    {193, "OMFI_ERR: Failed a semantic check on an input obj"},
    {194, "OMFI_ERR: Failed a semantic check on an input data"},
    {195, "OMFI_ERR: Failed a semantic check on an output data"},
    {196, "OMFI_ERR: Property and type do not match"},
    {197, "OMFI_ERR: Invalid Attribute Kind"},
    {198, "OMFI_ERR: Media descriptor summary data does not agree with media"},
    {199, "OMFI_ERR: A semantic check warning occured when checking media"},
    {200, "OMFI_ERR: Invalid Boolean Value"},
    {201, "OMFI_INTERNAL_ERR: Duplicate Key detected in internal table"},
    {202, "OMFI_INTERNAL_ERR: Missing compare function on table"},
    {203, "OMFI_INTERNAL_ERR: Bad table handle"},
    {204, "OMFI_INTERNAL_ERR: Bad table iterator handle"},
    {205, "OMFI_ERR: Bento container error"},
    {206, "OMFI_INTERNAL_ERR: Can't locate Bento handler"},
    {207, "OMFI_INTERNAL_ERR: Property ID code doesn't match between revs"},
    {208, "OMFI_ERR: Internal division error"},
    {209, "OMFI_TESTING_ERR: Test Failed"},
};

// All null until omfsErrorInit runs. Slot 0 doubles as the sign that the table was filled, so code
// 0 must keep a text. Nothing locks it, so filling belongs before other threads look up codes.
const char* gTable[kNumSlots] = {};
// A copy of the caller's hooks. A null member means that the service is absent, and each use tests
// for that.
omfErrorFileHooks gErrorHooks = {};

// Answers either a buffer with a capacity of at least 1, or null with capacity 0. The writers
// below rely on this and check only the pointer.
char* Trail(omfHdl_t file, omfInt32* capacity) {
  *capacity = 0;
  // The file is tested first, so the hook is not called for errors raised without one.
  if (file == nullptr || gErrorHooks.debugTrail == nullptr) return nullptr;
  char* buffer = gErrorHooks.debugTrail(file, capacity);
  // A capacity of zero or less is treated like no buffer: the writers compute capacity - 1 as an
  // unsigned size, and 0 would turn into a huge room.
  if (buffer == nullptr || *capacity <= 0) {
    *capacity = 0;
    return nullptr;
  }
  return buffer;
}

// Appends text to a terminated buffer of the given capacity, cut to the room
// left.
void AppendBounded(char* buffer, omfInt32 capacity, const char* text) {
  // The search stops at the capacity, so a buffer without a terminator is not read past its end.
  size_t used = strnlen(buffer, static_cast<size_t>(capacity));
  // Reaching the capacity means no terminator was found. The last byte is given up for one, and
  // the text is not added.
  if (used >= static_cast<size_t>(capacity)) {
    buffer[capacity - 1] = 0;
    return;
  }
  // One byte is held back for the terminator: with capacity 16 and 10 characters used, 5 more fit.
  size_t room = static_cast<size_t>(capacity) - 1 - used;
  size_t n = std::strlen(text);
  if (n > room) n = room;
  std::memcpy(buffer + used, text, n);
  // At most index capacity - 1, because n was cut to the room.
  buffer[used + n] = 0;
}

// Text written into a buffer of the given capacity from its start, cut to
// the room there is and always terminated.
class BoundedText {
 public:
  // Needs a capacity of at least 1. The buffer is emptied at once, so whatever it held is gone
  // even if nothing is put.
  BoundedText(char* buffer, omfInt32 capacity)
      : start_(buffer), at_(buffer), room_(static_cast<size_t>(capacity) - 1) {
    *at_ = 0;
  }
  void Put(const char* text) { Put(text, std::strlen(text)); }
  // Counts the characters that were kept, not those that were offered, so a cut text reports its
  // cut length.
  size_t Length() const { return static_cast<size_t>(at_ - start_); }
  // Digits are produced from the last to the first, filling the array from its end: for -12 it
  // stores 2, then 1, then the sign, and puts the three characters from p on.
  void PutNumber(long value) {
    // The longest 64-bit value takes 20 characters with its sign, so 24 are enough.
    char digits[24];
    char* end = digits + sizeof digits;
    char* p = end;
    // Negation is done in unsigned arithmetic because the lowest long has no positive counterpart,
    // and negating it as a signed value would overflow.
    unsigned long magnitude = value < 0 ? 0ul - static_cast<unsigned long>(value) : value;
    // The body runs before the test so that 0 still gives one digit.
    do {
      *--p = static_cast<char>('0' + magnitude % 10);
      magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) *--p = '-';
    Put(p, static_cast<size_t>(end - p));
  }

 private:
  // Both public ways of writing end here, so the cut is made in one place. Once the room is used
  // up, later calls copy nothing and only write the terminator again.
  void Put(const char* text, size_t n) {
    if (n > room_) n = room_;
    std::memcpy(at_, text, n);
    at_ += n;
    room_ -= n;
    *at_ = 0;
  }
  char* start_;
  char* at_;
  // Characters that still fit, with the terminator's byte already taken off.
  size_t room_;
};

// The texts the raising of errors wrote to trails last, with what each was
// written from: a project's reads raise the same few errors at the same few
// places over and over, and a kept text is copied where it would be put
// together again. Short texts only.
class RaisedTexts {
 public:
  // The kept text of the error, or none.
  const char* Find(omfInt32 capacity, omfErr_t code, const char* codeText, const char* source,
                   omfInt32 line, size_t* length) const {
    // The capacity belongs to the key because a text may have been cut to it. The code's text is
    // compared by address, which is enough as these are string literals, and which keeps an entry
    // made before omfsErrorInit from matching afterwards. The source is compared by content, since
    // equal names may lie at different addresses.
    for (const Entry& e : entries_)
      if (e.length != 0 && e.code == code && e.line == line && e.capacity == capacity &&
          e.codeText == codeText && std::strcmp(source, e.source) == 0) {
        *length = e.length;
        // Points into the entry and holds only until Keep reuses that slot, so the caller copies
        // it right away.
        return e.text;
      }
    return nullptr;
  }
  void Keep(const char* text, size_t length, omfInt32 capacity, omfErr_t code,
            const char* codeText, const char* source, omfInt32 line) {
    size_t sourceLength = std::strlen(source);
    // Text and source must both fit with their terminators, so at most 191 and 63 characters.
    // Longer ones are not kept and are put together again each time; cutting the source here would
    // let different sources match.
    if (length == 0 || length + 1 > sizeof Entry::text || sourceLength + 1 > sizeof Entry::source)
      return;
    Entry& e = entries_[next_];
    // Entries are replaced in turn, 0, 1, 2, 3 and then 0 again, so the oldest goes first, however
    // often it was found.
    next_ = (next_ + 1) % kEntries;
    // The extra byte is the terminator, which the reader copies along as well.
    std::memcpy(e.text, text, length + 1);
    std::memcpy(e.source, source, sourceLength + 1);
    e.capacity = capacity;
    e.code = code;
    // Only the address is stored, which is sound because the texts last for the whole run.
    e.codeText = codeText;
    e.line = line;
    e.length = length;
  }

 private:
  // Everything the text was made from, next to the text itself. A new ingredient of the message
  // has to be added here and to the comparison in Find, or stale texts would be returned.
  struct Entry {
    omfInt32 capacity = 0;
    omfErr_t code = OM_ERR_NONE;
    const char* codeText = nullptr;
    omfInt32 line = 0;
    size_t length = 0;  // 0: a free entry
    char source[64] = {};
    char text[192] = {};
  };
  static constexpr size_t kEntries = 4;
  Entry entries_[kEntries];
  size_t next_ = 0;
};

}  // namespace

extern "C" {

// The struct is copied, so the caller's own may go away after the call. Null removes all hooks,
// which ends both the trails and the container texts.
void omfsSetErrorFileHooks(const omfErrorFileHooks* hooks) {
  gErrorHooks = hooks != nullptr ? *hooks : omfErrorFileHooks{};
}

void omfsErrorInit(void) {
  // Calling this again stores the same pointers and changes nothing.
  for (const CodeText& entry : kTexts) gTable[entry.code] = entry.text;
}

const char* omfsGetErrorString(omfErr_t code) {
  // The range is tested before the code is used as an index. Code 163 is in range but has no text,
  // so it gets the unknown text just like 210 or -1.
  if (code < 0 || code >= kNumSlots || gTable[0] == nullptr || gTable[code] == nullptr)
    return kUnknown;
  return gTable[code];
}

// Gives back the buffer it was handed, filled with the code's text and, for a few
// container-related codes, the container's own message in brackets on a second line.
char* omfsGetExpandedErrorString(omfHdl_t file, omfErr_t code, omfInt32 bufferSize, char* buffer) {
  // With no room even for a terminator the buffer is returned untouched.
  if (buffer == nullptr || bufferSize <= 0) return buffer;
  const char* text = omfsGetErrorString(code);
  size_t length = std::strlen(text);
  // The shorter of the text and the room before the terminator: "OMFI: Success" has 13 characters,
  // so a buffer of 16 takes all of them and one of 8 takes 7.
  size_t n =
      length < static_cast<size_t>(bufferSize) - 1 ? length : static_cast<size_t>(bufferSize) - 1;
  std::memcpy(buffer, text, n);
  buffer[n] = 0;
  bool containerCode = code == OM_ERR_CONTAINER_ERROR || code == OM_ERR_OPEN_FAILED ||
                       code == OM_ERR_NOT_OMFI_FILE || code == OM_ERR_FILE_NOT_FOUND;
  // If the text was already cut there is no room for more, and the hook is not asked.
  if (length >= static_cast<size_t>(bufferSize) || file == nullptr || !containerCode ||
      gErrorHooks.containerErrorText == nullptr)
    return buffer;
  const char* container = gErrorHooks.containerErrorText(file, 0);
  // The second argument is 0 on the first try; 1 is tried only when that gave no text.
  if (container == nullptr) container = gErrorHooks.containerErrorText(file, 1);
  if (container == nullptr) return buffer;
  // The three pieces are cut one by one, so in a tight buffer the message may end early and the
  // closing bracket may be missing.
  AppendBounded(buffer, bufferSize, "\n[");
  AppendBounded(buffer, bufferSize, container);
  AppendBounded(buffer, bufferSize, "]");
  return buffer;
}

void omfRegErrDebug(omfHdl_t file, omfErr_t code, const char* source, omfInt32 line) {
  omfInt32 capacity = 0;
  char* buffer = Trail(file, &capacity);
  if (buffer == nullptr) return;
  // Find and Keep pass the source to strcmp and strlen, which must not get null.
  if (source == nullptr) source = "";
  // Raised on every read of an absent property, so put together by hand,
  // or copied as it was put together before: formatting took a tenth of a
  // big project's load.
  thread_local RaisedTexts kept;
  // Looked up before the search because its address is part of the key.
  const char* codeText = omfsGetErrorString(code);
  size_t length = 0;
  if (const char* known = kept.Find(capacity, code, codeText, source, line, &length)) {
    // Fits without a check: the entry was made for the same capacity, so its length is below it.
    std::memcpy(buffer, known, length + 1);
    return;
  }
  BoundedText text(buffer, capacity);
  text.Put("Error Raised <");
  text.PutNumber(code);
  text.Put(">");
  text.Put(codeText);
  text.Put(" @ ");
  text.PutNumber(line);
  text.Put(" in '");
  text.Put(source);
  text.Put("'\n");
  // Taken from the buffer after any cut, so a later copy gives the same bytes as writing it again.
  kept.Keep(buffer, text.Length(), capacity, code, codeText, source, line);
}

// Adds a line below what omfRegErrDebug wrote, one for each level that passes the error on. Once
// the trail is full, further lines are cut or dropped and the earliest ones stay.
void omfReregErrDebug(omfHdl_t file, omfErr_t code, const char* source, omfInt32 line) {
  omfInt32 capacity = 0;
  char* buffer = Trail(file, &capacity);
  if (buffer == nullptr) return;
  char scratch[256];
  // A line longer than 255 characters is cut here, before the trail's own limit applies, and may
  // then lose its newline.
  std::snprintf(scratch, sizeof scratch, "   Error <%1d>%s propagated  @ %d in '%s'\n",
                static_cast<int>(code), omfsGetErrorString(code), static_cast<int>(line),
                source != nullptr ? source : "");
  AppendBounded(buffer, capacity, scratch);
}

// The heading and the closing newline are printed even when there is no trail. The trail is only
// read, so printing it twice gives the same text.
void omfPrintStackTrace(omfHdl_t file) {
  std::fputs("***Stack trace from last error****\n", stdout);
  omfInt32 capacity = 0;
  char* buffer = Trail(file, &capacity);
  if (buffer != nullptr)
    std::fwrite(buffer, 1, strnlen(buffer, static_cast<size_t>(capacity)), stdout);
  std::fputs("\n", stdout);
}

// Writes straight to standard output and leaves the trail alone. The line comes before the source
// here, the reverse of the raising functions.
void omfsPrintContainerError(omfInt32 containerError, const char* containerText, omfInt32 line,
                             const char* source) {
  std::printf("<Bento %1ld>%s @ %d in '%s'\n", static_cast<long>(containerError),
              containerText != nullptr ? containerText : "", static_cast<int>(line),
              source != nullptr ? source : "");
}

}  // extern "C"
