// The compatibility layer. Objects are handles into a container; once a
// file is closed its objects are gone, so the layer remembers which file
// each object it handed out belongs to and never looks inside a handle of a
// file that has been closed.
#include "storage/compat/OMCompat.h"

#include "storage/toolkit/OMAccess.h"
#include "storage/toolkit/OMDictionary.h"
#include "storage/toolkit/OMFile.h"
#include "storage/toolkit/OMInt64.h"
#include "storage/toolkit/OMInterchangeHooks.h"
#include "storage/toolkit/OMSession.h"

#include <cstring>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

using namespace omtk;

namespace {

// The file of every object the layer has handed out; none once that file
// was closed (its handles must not be followed). A project hands out one
// entry for each of its objects, hundreds of thousands of them: the entries
// lie in one open-addressed array instead of a node each, and each entry is
// one word, the object's address with the number of its file in the bits
// an aligned address of a process leaves free.
class OwnerTable {
 public:
  OwnerTable() = default;
  OwnerTable(const OwnerTable&) = delete;
  OwnerTable& operator=(const OwnerTable&) = delete;
  ~OwnerTable() { Clear(); }

  // Whether the layer handed the object out, and then its file (none once
  // that file was closed). Calls come object by object, a dozen or so for
  // each: the last entry found is answered again without a probe of the
  // array (entries stay where they are until it grows or goes).
  bool Find(omfObject_t object, omfHdl_t* file) {
    if (!lastEntry_ || object != lastObject_) {
      const uint64_t key = Key(object);
      if (!key || !slots_) return false;
      for (size_t i = Home(key);; i = (i + 1) & (count_ - 1)) {
        if ((slots_[i] & ~kNumberMask) == key) {
          lastObject_ = object;
          lastEntry_ = &slots_[i];
          break;
        }
        if (!slots_[i]) return false;
      }
    }
    *file = files_[*lastEntry_ & kNumberMask];
    return true;
  }
  void Set(omfObject_t object, omfHdl_t file) {
    const uint64_t key = Key(object);
    const uint64_t number = key ? NumberOf(file) : 0;
    if (!number) return;  // not kept: the object is found through its container
    if ((used_ + 1) * 4 > count_ * 3) Grow();
    size_t i = Home(key);
    while (slots_[i] && (slots_[i] & ~kNumberMask) != key) i = (i + 1) & (count_ - 1);
    if (!slots_[i]) ++used_;
    slots_[i] = key | number;
  }
  void Forget(omfHdl_t file) {
    for (uint64_t n = 1; n < files_.size(); ++n) {
      if (files_[n] != file) continue;
      for (size_t i = 0; i < count_; ++i)
        if ((slots_[i] & kNumberMask) == n) slots_[i] &= ~kNumberMask;
      files_[n] = nullptr;
    }
  }
  void Clear() {
    lastObject_ = nullptr;
    lastEntry_ = nullptr;
    std::free(slots_);
    slots_ = nullptr;
    count_ = used_ = 0;
    files_.assign(1, nullptr);
  }

 private:
  // An entry: the object's address, which is 8-byte aligned and below
  // kAddressLimit, shifted up past the number of its file (0: none).
  static constexpr int kNumberBits = 12;
  static constexpr uint64_t kNumberMask = (uint64_t{1} << kNumberBits) - 1;
  static constexpr uint64_t kAddressLimit = uint64_t{1} << (64 - kNumberBits + 3);
  static constexpr size_t kLargePage = size_t{2} << 20;

  // The entry's address part; 0 for an address that has no entry.
  static uint64_t Key(omfObject_t object) {
    const auto bits = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(object));
    if (!bits || (bits & 7) || bits >= kAddressLimit) return 0;
    return bits >> 3 << kNumberBits;
  }
  // The file's number, given it on first use; 0 when all are taken.
  uint64_t NumberOf(omfHdl_t file) {
    if (lastFile_ < files_.size() && files_[lastFile_] == file) return lastFile_;
    uint64_t free = 0;
    for (uint64_t n = 1; n < files_.size(); ++n) {
      if (files_[n] == file) return lastFile_ = n;
      if (!files_[n] && !free) free = n;  // a forgotten file's, whose entries name none
    }
    if (!free) {
      if (files_.size() > kNumberMask) return 0;
      free = files_.size();
      files_.push_back(nullptr);
    }
    files_[free] = file;
    return lastFile_ = free;
  }
  size_t Home(uint64_t key) const {
    // The top bits of the key's product with the golden ratio: records
    // 8 bytes apart spread over the whole array.
    return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> (64 - std::countr_zero(count_)));
  }
  // Zeroed slots; an array of megabytes on large pages, whose mapping takes
  // one fault where small pages take 512 (every slot is soon reached).
  static uint64_t* NewSlots(size_t count) {
    const size_t bytes = count * sizeof(uint64_t);
    void* block = bytes >= kLargePage ? std::aligned_alloc(kLargePage, bytes) : std::malloc(bytes);
    if (!block) throw std::bad_alloc();
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (bytes >= kLargePage) ::madvise(block, bytes, MADV_HUGEPAGE);  // a hint
#endif
    std::memset(block, 0, bytes);
    return static_cast<uint64_t*>(block);
  }
  void Grow() {
    uint64_t* old = slots_;
    const size_t oldCount = count_;
    lastObject_ = nullptr;
    lastEntry_ = nullptr;
    count_ = count_ ? count_ * 2 : 1024;
    slots_ = NewSlots(count_);
    for (size_t i = 0; i < oldCount; ++i) {
      if (!old[i]) continue;
      size_t j = Home(old[i] & ~kNumberMask);
      while (slots_[j]) j = (j + 1) & (count_ - 1);
      slots_[j] = old[i];
    }
    std::free(old);
  }
  uint64_t* slots_ = nullptr;  // count_ of them, a power of two, at most three quarters used
  size_t count_ = 0;
  size_t used_ = 0;
  omfObject_t lastObject_ = nullptr;
  uint64_t* lastEntry_ = nullptr;
  std::vector<omfHdl_t> files_ = std::vector<omfHdl_t>(1, nullptr);  // by number; [0] none
  uint64_t lastFile_ = 0;
};

OwnerTable& Owners() {
  static OwnerTable owners;
  return owners;
}

omfUInt32 gSessionSerial = 0;

bool IsOpenFile(omfHdl_t file) {
  if (!omfsCompatSession || !file) return false;
  for (omfHdl_t f = omfsCompatSession->topFile; f; f = f->nextFile)
    if (f == file) return true;
  return false;
}

void Remember(omfObject_t object, omfHdl_t file) {
  if (object && file) Owners().Set(object, file);
}

void ForgetFile(omfHdl_t file) { Owners().Forget(file); }

// Common shape of every property call: find the file, call, keep the code.
template <class Call>
omfHdl_t Run(omfObject_t object, Call call) {
  omfHdl_t file = omfsCompatFindFile(object);
  omfsCompatLastError = call(file);
  omfsCompatSaveBentoError(file);
  return file;
}

template <class Call>
bool Read(omfObject_t object, Call call) {
  Run(object, call);
  if (omfsCompatLastError == OM_ERR_PROP_NOT_PRESENT) {
    omfsCompatLastError = OM_ERR_NONE;  // an absent property reads as absent
    return false;
  }
  return omfsCompatLastError == OM_ERR_NONE;
}

template <class Call>
bool Write(omfObject_t object, Call call) {
  Run(object, call);
  return omfsCompatLastError == OM_ERR_NONE;
}

bool GetNth(omfObject_t object, omfProperty_t code, omfInt32 n, omfObject_t* element) {
  omfHdl_t file = nullptr;
  bool ok = Read(object, [&](omfHdl_t f) {
    file = f;
    return omfsGetNthObjRefArray(f, object, code, element, n);
  });
  if (ok && element) Remember(*element, file);
  return ok;
}

// After a create or open: the HEAD of the file it made, which the toolkit
// put first in the session's list; none when it failed.
omfObject_t HeadOfNewFile() {
  if (omfsCompatLastError != OM_ERR_NONE || !omfsCompatSession || !omfsCompatSession->topFile)
    return nullptr;
  omfHdl_t file = omfsCompatSession->topFile;
  Remember(file->head, file);
  return file->head;
}

omfInt32 Length(omfObject_t object, omfProperty_t code) {
  return omfsLengthObjRefArray(omfsCompatFindFile(object), object, code);
}

}  // namespace

extern "C" {

omfSessionHdl_t omfsCompatSession = nullptr;
omfErr_t omfsCompatLastError = OM_ERR_NONE;
omfInt32 omfsCompatBentoErrorFlag = 0;
omfInt32 omfsCompatBentoErrorNumber = 0;
char omfsCompatBentoErrorText[512] = {};
omfBool omfsCompatMediaInitialised = 0;

bool omfsCompatBeginSession(void) {
  omfProductIdentification_t ident = {};
  ident.companyName = "A Company using the compatability API";
  ident.productName = "A Product using the compatability API";
  ident.productVersionString = nullptr;
  ident.productID = -1;
  ident.platform = nullptr;
  ident.productVersion = {2, 1, 0, 1, 4};
  omfsCompatLastError = omfsBeginSession(&ident, &omfsCompatSession);
  if (omfsCompatLastError == OM_ERR_NONE) {
    ++gSessionSerial;
    omfsCompatInitMedia();
  }
  return omfsCompatLastError == OM_ERR_NONE;
}

void omfsCompatInitMedia(void) {
  omfsCompatLastError = OM_ERR_NONE;
  if (!omfsCompatSession) {
    omfsCompatLastError = OM_ERR_BAD_SESSION_OP;
    return;
  }
  if (omfsCompatMediaInitialised) return;
  // Tried once per session, whatever it answers.
  omfsCompatLastError = omfsGetInterchangeHooks()->mediaInit(omfsCompatSession);
  omfsCompatMediaInitialised = 1;
}

bool omfsCompatEndSession(void) {
  omfsCompatLastError = omfsEndSession(omfsCompatSession);
  omfsCompatSession = nullptr;
  omfsCompatMediaInitialised = 0;
  Owners().Clear();
  return omfsCompatLastError == OM_ERR_NONE;
}

omfObject_t omfsCompatCreateFile(const char* name) {
  omfHdl_t file = nullptr;
  omfsCompatLastError = omfsCreateFile(name, omfsCompatSession, kOmfRev1x, &file);
  return HeadOfNewFile();
}

omfObject_t omfsCompatOpenFile(const char* name) {
  omfHdl_t file = nullptr;
  omfsCompatLastError = omfsOpenFile(name, omfsCompatSession, &file);
  return HeadOfNewFile();
}

bool omfsCompatCloseFile(omfObject_t object) {
  omfHdl_t file = omfsCompatFindFile(object);
  omfsCompatLastError = omfsCloseFile(file);
  if (!IsOpenFile(file)) ForgetFile(file);
  return omfsCompatLastError == OM_ERR_NONE;
}

omfHdl_t omfsCompatFindFile(omfObject_t object) {
  if (!object || !omfsCompatSession || !omfsCompatSession->topFile) return nullptr;
  if (omfHdl_t known = nullptr; Owners().Find(object, &known))
    return IsOpenFile(known) ? known : nullptr;
  // An object the layer did not hand out belongs to a file still open.
  CMContainer container = CMGetObjectContainer(object);
  for (omfHdl_t f = omfsCompatSession->topFile; f; f = f->nextFile)
    if (f->container && f->container == container) {
      Remember(object, f);
      return f;
    }
  return nullptr;
}

void omfsCompatSaveBentoError(omfHdl_t file) {
  if (!file || !IsOpenFile(file)) return;
  const ContainerErrorState& e = file->session->bentoError;
  omfsCompatBentoErrorFlag = e.flag ? 1 : 0;
  omfsCompatBentoErrorNumber = e.number;
  if (e.flag) {
    std::strncpy(omfsCompatBentoErrorText, e.text.c_str(), sizeof omfsCompatBentoErrorText - 1);
    omfsCompatBentoErrorText[sizeof omfsCompatBentoErrorText - 1] = 0;
  }
}

omfObject_t omfsCompatObjectNew(omfObject_t object, const char* classID) {
  omfHdl_t file = omfsCompatFindFile(object);
  omfObject_t created = nullptr;
  omfsCompatLastError = omfsObjectNew(file, classID, &created);
  omfsCompatSaveBentoError(file);
  if (omfsCompatLastError != OM_ERR_NONE) return nullptr;
  Remember(created, file);
  return created;
}

omfUInt32 omfsCompatSessionSerial(void) { return gSessionSerial; }

void omfsCompatReset(void) {
  if (omfsCompatSession) omfsEndSession(omfsCompatSession);
  omfsCompatSession = nullptr;
  omfsCompatLastError = OM_ERR_NONE;
  omfsCompatBentoErrorFlag = 0;
  omfsCompatBentoErrorNumber = 0;
  std::memset(omfsCompatBentoErrorText, 0, sizeof omfsCompatBentoErrorText);
  omfsCompatMediaInitialised = 0;
  Owners().Clear();
}

// ---- fixed-code properties (1.x codes) ----

bool omfsCompatReadObjID(omfObject_t object, char tag[4]) {
  return Read(object, [&](omfHdl_t f) { return omfsReadObjectTag(f, object, kPropObjID, tag); });
}

bool omfsCompatWriteByteOrder(omfObject_t object, const omfInt16* byteOrder) {
  return Write(object, [&](omfHdl_t f) {
    return byteOrder ? omfsWriteInt16(f, object, kPropByteOrder1x, *byteOrder) : OM_ERR_NULL_PARAM;
  });
}

bool omfsCompatReadVersion(omfObject_t object, omfVersionType_t* version) {
  return Read(object,
              [&](omfHdl_t f) { return omfsReadVersionType(f, object, kPropVersion, version); });
}

bool omfsCompatWriteVersion(omfObject_t object, const omfVersionType_t* version) {
  return Write(object, [&](omfHdl_t f) {
    return version ? omfsWriteVersionType(f, object, kPropVersion, *version) : OM_ERR_NULL_PARAM;
  });
}

bool omfsCompatGetNthObjectSpine(omfObject_t object, omfInt32 n, omfObject_t* element) {
  return GetNth(object, kPropObjectSpine, n, element);
}

bool omfsCompatAppendObjectSpine(omfObject_t object, omfObject_t element) {
  return omfsCompatAppendObjRefArray(object, kPropObjectSpine, element);
}

omfInt32 omfsCompatLengthObjectSpine(omfObject_t object) {
  return Length(object, kPropObjectSpine);
}

bool omfsCompatReadEditRate(omfObject_t object, omfRational_t* rate) {
  return Read(object,
              [&](omfHdl_t f) { return omfsReadExactEditRate(f, object, kPropEditRate1x, rate); });
}

bool omfsCompatWriteEditRate(omfObject_t object, const omfRational_t* rate) {
  return Write(object, [&](omfHdl_t f) {
    return rate ? omfsWriteExactEditRate(f, object, kPropEditRate1x, rate->numerator,
                                         rate->denominator)
                : OM_ERR_NULL_PARAM;
  });
}

bool omfsCompatReadName(omfObject_t object, char* buffer, omfInt32 bufferSize) {
  return omfsCompatReadString(object, kPropName1x, buffer, bufferSize);
}

bool omfsCompatWriteName(omfObject_t object, const char* name) {
  return omfsCompatWriteString(object, kPropName1x, name);
}

bool omfsCompatReadMobID(omfObject_t object, omfUID_t* uid) {
  return omfsCompatReadUID(object, kPropMobID, uid);
}

bool omfsCompatWriteMobID(omfObject_t object, const omfUID_t* uid) {
  return omfsCompatWriteUID(object, kPropMobID, uid);
}

bool omfsCompatReadUsageCode(omfObject_t object, omfInt32* code) {
  return Read(object,
              [&](omfHdl_t f) { return omfsReadUsageCodeType(f, object, kPropUsageCode, code); });
}

bool omfsCompatWriteUsageCode(omfObject_t object, const omfInt32* code) {
  return Write(object, [&](omfHdl_t f) {
    return code ? omfsWriteUsageCodeType(f, object, kPropUsageCode, *code) : OM_ERR_NULL_PARAM;
  });
}

bool omfsCompatReadPhysicalMedia(omfObject_t object, omfObject_t* media) {
  return omfsCompatReadObjRef(object, kPropPhysicalMedia, media);
}

bool omfsCompatWritePhysicalMedia(omfObject_t object, omfObject_t media) {
  return omfsCompatWriteObjRef(object, kPropPhysicalMedia, media);
}

bool omfsCompatReadSourceID(omfObject_t object, omfUID_t* uid) {
  return omfsCompatReadUID(object, kPropSourceID, uid);
}

bool omfsCompatWriteSourceID(omfObject_t object, const omfUID_t* uid) {
  return omfsCompatWriteUID(object, kPropSourceID, uid);
}

bool omfsCompatReadSourceTrack(omfObject_t object, omfInt16* track) {
  return omfsCompatReadInt16(object, kPropSourceTrack, track);
}

bool omfsCompatWriteSourceTrack(omfObject_t object, const omfInt16* track) {
  return omfsCompatWriteInt16(object, kPropSourceTrack, track);
}

bool omfsCompatGetNthSequence(omfObject_t object, omfInt32 n, omfObject_t* component) {
  return GetNth(object, kPropSequence1x, n, component);
}

bool omfsCompatAppendSequence(omfObject_t object, omfObject_t component) {
  return omfsCompatAppendObjRefArray(object, kPropSequence1x, component);
}

omfInt32 omfsCompatLengthSequence(omfObject_t object) { return Length(object, kPropSequence1x); }

bool omfsCompatReadTrackComponent(omfObject_t object, omfObject_t* component) {
  return omfsCompatReadObjRef(object, kPropTrackComponent, component);
}

bool omfsCompatWriteTrackComponent(omfObject_t object, omfObject_t component) {
  return omfsCompatWriteObjRef(object, kPropTrackComponent, component);
}

bool omfsCompatReadCutPoint(omfObject_t object, omfInt32* cutPoint) {
  return omfsCompatReadInt32(object, kPropCutPoint, cutPoint);
}

bool omfsCompatWriteCutPoint(omfObject_t object, const omfInt32* cutPoint) {
  return omfsCompatWriteInt32(object, kPropCutPoint, cutPoint);
}

bool omfsCompatGetNthTrack(omfObject_t object, omfInt32 n, omfObject_t* track) {
  return GetNth(object, kPropTracks, n, track);
}

bool omfsCompatAppendTrack(omfObject_t object, omfObject_t track) {
  return omfsCompatAppendObjRefArray(object, kPropTracks, track);
}

omfInt32 omfsCompatLengthTracks(omfObject_t object) { return Length(object, kPropTracks); }

// ---- properties by code ----

bool omfsCompatReadInt32(omfObject_t object, omfProperty_t code, omfInt32* value) {
  return Read(object, [&](omfHdl_t f) { return omfsReadInt32(f, object, code, value); });
}

bool omfsCompatWriteInt32(omfObject_t object, omfProperty_t code, const omfInt32* value) {
  return Write(object, [&](omfHdl_t f) {
    return value ? omfsWriteInt32(f, object, code, *value) : OM_ERR_NULL_PARAM;
  });
}

bool omfsCompatReadInt16(omfObject_t object, omfProperty_t code, omfInt16* value) {
  return Read(object, [&](omfHdl_t f) { return omfsReadInt16(f, object, code, value); });
}

bool omfsCompatWriteInt16(omfObject_t object, omfProperty_t code, const omfInt16* value) {
  return Write(object, [&](omfHdl_t f) {
    return value ? omfsWriteInt16(f, object, code, *value) : OM_ERR_NULL_PARAM;
  });
}

bool omfsCompatReadString(omfObject_t object, omfProperty_t code, char* buffer,
                          omfInt32 bufferSize) {
  return Read(object,
              [&](omfHdl_t f) { return omfsReadString(f, object, code, buffer, bufferSize); });
}

bool omfsCompatWriteString(omfObject_t object, omfProperty_t code, const char* text) {
  return Write(object, [&](omfHdl_t f) { return omfsWriteString(f, object, code, text); });
}

bool omfsCompatReadUID(omfObject_t object, omfProperty_t code, omfUID_t* uid) {
  return Read(object, [&](omfHdl_t f) { return omfsReadUID(f, object, code, uid); });
}

bool omfsCompatWriteUID(omfObject_t object, omfProperty_t code, const omfUID_t* uid) {
  return Write(object, [&](omfHdl_t f) {
    return uid ? omfsWriteUID(f, object, code, *uid) : OM_ERR_NULL_PARAM;
  });
}

bool omfsCompatReadObjRef(omfObject_t object, omfProperty_t code, omfObject_t* target) {
  omfHdl_t file = nullptr;
  bool ok = Read(object, [&](omfHdl_t f) {
    file = f;
    return omfsReadObjRef(f, object, code, target);
  });
  if (ok && target) Remember(*target, file);
  return ok;
}

bool omfsCompatWriteObjRef(omfObject_t object, omfProperty_t code, omfObject_t target) {
  return Write(object, [&](omfHdl_t f) { return omfsWriteObjRef(f, object, code, target); });
}

bool omfsCompatGetNthObjRefArray(omfObject_t object, omfProperty_t code, omfInt32 n,
                                 omfObject_t* element) {
  return GetNth(object, code, n, element);
}

bool omfsCompatAppendObjRefArray(omfObject_t object, omfProperty_t code, omfObject_t element) {
  return Write(object, [&](omfHdl_t f) { return omfsAppendObjRefArray(f, object, code, element); });
}

omfInt32 omfsCompatLengthObjRefArray(omfObject_t object, omfProperty_t code) {
  return Length(object, code);
}

omfUInt32 omfsCompatReadVarLenBytes(omfObject_t object, omfProperty_t code, void* buffer,
                                    omfInt32 offset, omfInt32 size) {
  omfUInt32 count = 0;
  Run(object, [&](omfHdl_t f) {
    return omfsReadVarLenBytes(f, object, code, static_cast<omfInt64>(offset), size, buffer,
                               &count);
  });
  return count;
}

bool omfsCompatWriteVarLenBytes(omfObject_t object, omfProperty_t code, const void* buffer,
                                omfInt32 offset, omfInt32 size) {
  return Write(object, [&](omfHdl_t f) {
    return omfsWriteVarLenBytes(f, object, code, static_cast<omfInt64>(offset), size, buffer);
  });
}

omfInt32 omfsCompatLengthVarLenBytes(omfObject_t object, omfProperty_t code) {
  omfInt64 length = omfsLengthVarLenBytes(omfsCompatFindFile(object), object, code);
  omfInt32 low = 0;
  omfsCompatLastError = omfsTruncInt64toInt32(length, &low);
  return static_cast<omfInt32>(static_cast<omfUInt32>(length));
}

}  // extern "C"
