/*
 * Registers codecs in a session's two tables and carries calls from the media interface to them.
 * Registration sends a dispatcher three messages in a fixed order (init, get info, fill
 * operations) and stores the resulting record under both the codec ID and the descriptor class.
 * Later calls find a record by ID, by descriptor, or on an open media handle, pack their arguments
 * into the numbered words of a call block, and jump through the operation slot. Results come back
 * in the same block, so caller and codec must agree on which word holds what. The helpers at the
 * end are the codec side of that agreement.
 */
#include "interchange/OMCodec.h"

#include "interchange/OMCompRead.h"
#include "interchange/OMMedia.h"
#include "interchange/OMLocal.h"
#include "interchange/OMProps.h"
#include "storage/toolkit/OMAccess.h"
#include "storage/toolkit/OMDictionary.h"
#include "storage/toolkit/OMErrors.h"
#include "storage/toolkit/OMFile.h"
#include "storage/toolkit/OMSession.h"
#include "storage/toolkit/OMTable.h"

#include <cstring>

namespace {

constexpr omfx::Source kCodecSource{"omCodec.cpp"};
// The first two values index the session's mediaTables array; the third is the bucket count both
// tables are created with.
enum { kClassTable = 0, kIDTable = 1, kBuckets = 32 };

bool SessionOK(omfSessionHdl_t s) { return s != nullptr && s->magic == kOmfSessionMagic; }

// Registration puts this in each slot before the codec fills its own, so an operation a codec
// lacks answers OM_ERR_CODEC_OP_INVALID instead of jumping through null. Several callers below
// look for that code and turn it into a default answer.
omfErr_t EmptySlot(omfCodecParms_t*, omfMediaHdl_t, omfHdl_t) { return OM_ERR_CODEC_OP_INVALID; }

// Copies at most size - 1 characters and ends the text itself, because strncpy writes no
// terminator when the source fills the space. With size 4, "WAVE" becomes "WAV" and to[3] is 0. A
// null source gives an empty string; a null target or a size of zero or less writes nothing.
void BoundedCopy(char* to, omfInt32 size, const char* from) {
  if (to == nullptr || size <= 0) return;
  std::strncpy(to, from != nullptr ? from : "", static_cast<size_t>(size) - 1);
  to[size - 1] = 0;
}

// The checks and call block of a media operation.
omfErr_t CallMediaOp(omfMediaHdl_t media, int slot, omfCodecParms_t& parms) {
  // The cookie is tested before pvt is followed, so a handle that is not an open media is refused
  // before its codec record is touched.
  if (media == nullptr || media->cookie != omfx::kMediaMagic || media->pvt == nullptr)
    return OM_ERR_BAD_MEDIA_HDL;
  omfHdl_t file = media->mainFile;
  if (!omfsIsFileHandle(file)) return OM_ERR_BAD_FHDL;
  const omfCodecRec_t& codec = media->pvt->codec;
  // Registration leaves no slot null unless the codec itself stores one, so this also catches a
  // record that was never filled. The slot number itself is not range-checked; callers pass the
  // kCodec constants.
  if (codec.rev != kCodecInterfaceVersion || codec.ops[slot] == nullptr)
    return OM_ERR_CODEC_OUT_OF_DATE;
  // Callers set only the argument words; the persistent data and file revision are filled here, so
  // whatever they put in those fields is overwritten.
  parms.pers = codec.persistRec;
  parms.fileRev = file->setrev;
  return codec.ops[slot](&parms, media, file);
}

// The counterpart of CallMediaOp for operations that need no open media: the codec receives a null
// media handle, so its operation must take all it needs from the argument words and the file.
omfErr_t CallFileOp(omfHdl_t file, const omfCodecRec_t& codec, int slot, omfCodecParms_t& parms) {
  if (codec.rev != kCodecInterfaceVersion || codec.ops[slot] == nullptr)
    return OM_ERR_CODEC_OUT_OF_DATE;
  parms.pers = codec.persistRec;
  // An open file decides the revision. With no file, the revision the caller put in the block
  // stands, which is how VarietyOp passes on the one it was asked about.
  parms.fileRev = file != nullptr ? file->setrev : parms.fileRev;
  return codec.ops[slot](&parms, nullptr, file);
}

// The descriptor of a file mob, by revision.
omfErr_t Descriptor(omfHdl_t file, omfObject_t fileMob, omfObject_t* mdes) {
  return omfsReadObjRef(file, fileMob,
                        file->setrev == kOmfRev2x ? omfx::prop::kPropMediaDescription
                                                  : omfx::prop::kPropPhysicalMedia,
                        mdes);
}

// The class is four characters with no terminator, so cls can be used as a table key but not as a
// C string. Revision 2 files keep it in a different property, with a different reader, from
// earlier ones.
omfErr_t ClassOf(omfHdl_t file, omfObject_t obj, char cls[4]) {
  return file->setrev == kOmfRev2x ? omfsReadClassID(file, obj, omtk::kPropObjClass, cls)
                                   : omfsReadObjectTag(file, obj, omtk::kPropObjID, cls);
}

// Both revision limits are inclusive, and maxFileRev counts only when maxFileRevIsValid is set.
// The data kind is looked for with strstr, a case-sensitive substring search of the codec's name
// list rather than a comparison of whole names. A null list or kind matches nothing.
bool Handles(const omfCodecRec_t& c, const char* dataKind, omfFileRev_t rev) {
  return c.minFileRev <= rev && (!c.maxFileRevIsValid || rev <= c.maxFileRev) &&
         c.dataKindNameList != nullptr && dataKind != nullptr &&
         std::strstr(c.dataKindNameList, dataKind) != nullptr;
}

// Walks the ID table; the visitor answers true to stop.
template <typename Visit>
omfErr_t EachCodec(omfSessionHdl_t session, Visit visit) {
  // The ID table is walked rather than the class table because its keys are unique, so each codec
  // is visited once. A session without the table counts as having no codecs and is not an error.
  omfTable_t table = session->mediaTables[kIDTable];
  if (table == nullptr) return OM_ERR_NONE;
  omfTableIterate_t iter;
  omfBool found = 0;
  omfErr_t status = omfsTableFirstEntry(table, &iter, &found);
  while (status == OM_ERR_NONE && found) {
    // Stopping early leaves status at OM_ERR_NONE, so the result tells only whether the walk
    // itself failed. A visitor that has an outcome to report must keep it in a captured variable.
    if (visit(*static_cast<const omfCodecRec_t*>(iter.valuePtr),
              static_cast<const char*>(iter.key)))
      break;
    status = omfsTableNextEntry(&iter, &found);
  }
  return status;
}

// The info calls hand over the caller's buffer, its size, the kind of
// info and the media kind asked about.
omfErr_t InfoOp(omfMediaHdl_t media, int op, omfInfoType_t type, omfDDefObj_t mediaKind,
                omfInt32 bufSize, void* buf) {
  // Words 0 to 3 hold buffer, size, info type and media kind, for get-info and put-info alike; a
  // codec's operations read them by these positions.
  omfCodecParms_t parms = {};
  parms.args[0].ptr = buf;
  parms.args[1].num = bufSize;
  parms.args[2].num = type;
  parms.args[3].ptr = mediaKind;
  return CallMediaOp(media, op, parms);
}

// The sample calls hand over the transfers, their count and the mode.
omfErr_t TransferOp(omfMediaHdl_t media, int op, omfInt16 numXfers, void* xfers, omfInt32 mode) {
  omfCodecParms_t parms = {};
  parms.args[0].ptr = xfers;
  parms.args[1].num = numXfers;
  parms.args[2].num = mode;
  return CallMediaOp(media, op, parms);
}

}  // namespace

extern "C" {

// Sends the message straight to the dispatcher instead of through a slot, so it works on a record
// whose operations are not yet filled. omfmRegisterCodec depends on that.
omfErr_t omfmCodecGetInfo(const omfCodecRec_t* codec, char* name, omfInt32 nameSize,
                          omfCodecInfo_t* info) {
  if (codec == nullptr || codec->dispatchPtr == nullptr) return OM_ERR_CODEC_INVALID;
  omfCodecInfo_t ignored = {};
  omfCodecParms_t parms = {};
  parms.pers = codec->persistRec;
  parms.fileRev = kOmfRev2x;
  parms.args[0].ptr = name;
  // A null name goes out with size 0 whatever the caller passed, so a codec that respects the size
  // writes no name.
  parms.args[1].num = name != nullptr ? nameSize : 0;
  // A caller who wants only the name still gives the codec a real structure to fill; its contents
  // are dropped.
  parms.args[2].ptr = info != nullptr ? info : &ignored;
  return codec->dispatchPtr(kCodecMsgGetInfo, &parms);
}

// Builds the record on the stack and touches the tables only after the codec has answered all
// three messages. Any failure before that point returns with both tables as they were.
omfErr_t omfmRegisterCodec(omfSessionHdl_t session, omfCodecDispatchPtr_t dispatcher,
                           omfInt32 type) {
  if (!SessionOK(session)) return OM_ERR_BAD_SESSION;
  if (dispatcher == nullptr) return kCodecSource.Raise(nullptr, OM_ERR_NULL_PARAM, __LINE__);
  if (session->mediaTables[kClassTable] == nullptr || session->mediaTables[kIDTable] == nullptr)
    return kCodecSource.Raise(nullptr, OM_ERR_TABLE_BAD_HDL, __LINE__);
  omfCodecRec_t rec = {};
  rec.dispatchPtr = dispatcher;
  rec.type = type;
  omfCodecParms_t parms = {};
  parms.fileRev = kOmfRev2x;
  parms.args[0].ptr = session;
  // Init must come first: the persistent data it returns in word 1 is handed back to the codec as
  // pers with the two messages that follow and with later operations.
  omfErr_t status = dispatcher(kCodecMsgInit, &parms);
  if (status != OM_ERR_NONE) return kCodecSource.Raise(nullptr, status, __LINE__);
  rec.persistRec = parms.args[1].ptr;
  omfCodecInfo_t info = {};
  if ((status = omfmCodecGetInfo(&rec, nullptr, 0, &info)) != OM_ERR_NONE)
    return kCodecSource.Raise(nullptr, status, __LINE__);
  rec.rev = info.rev;
  // Only the pointer is kept, so the codec's name list must stay valid for as long as the record
  // is in use. A string built in a local buffer would not do.
  rec.dataKindNameList = info.dataKindNameList;
  rec.minFileRev = info.minFileRev;
  rec.maxFileRev = info.maxFileRev;
  rec.maxFileRevIsValid = info.maxFileRevIsValid;
  // The two strings become the table keys below, so a codec without either cannot be entered and
  // is refused with the same error as one with the wrong interface version.
  if (info.rev != kCodecInterfaceVersion || info.codecID == nullptr || info.mdesClassID == nullptr)
    return kCodecSource.Raise(nullptr, OM_ERR_CODEC_OUT_OF_DATE, __LINE__);
  // This has to happen before the fill message, since the codec writes only the slots it supports
  // and the rest keep this answer.
  for (omfCodecOpPtr_t& op : rec.ops) op = EmptySlot;
  // The block still holds the session and the init result, so it is cleared before its words take
  // on the meaning of the next message.
  parms = {};
  parms.pers = rec.persistRec;
  parms.fileRev = kOmfRev2x;
  parms.args[0].ptr = rec.ops;
  // The slot count lets the codec check the table before writing; CodecFillOps refuses one with
  // fewer than kCodecNumSlots entries.
  parms.args[1].num = kCodecNumSlots;
  if ((status = dispatcher(kCodecMsgFillOps, &parms)) != OM_ERR_NONE)
    return kCodecSource.Raise(nullptr, status, __LINE__);
  // The unique ID table first: a second codec with an ID already taken is
  // refused before anything is added, so a failed registration leaves
  // neither table changed.
  status = omfsTableAddStringBlock(session->mediaTables[kIDTable], info.codecID, &rec, sizeof rec,
                                   kOmTableDupError);
  if (status != OM_ERR_NONE) return kCodecSource.Raise(nullptr, status, __LINE__);
  // The key is the four class characters. Duplicates are added here, not refused, so that several
  // codecs can serve one descriptor class.
  status = omfsTableAddValueBlock(session->mediaTables[kClassTable], info.mdesClassID, 4, &rec,
                                  sizeof rec, kOmTableDupAddDup);
  if (status != OM_ERR_NONE) {
    // The ID entry went in first, so it is taken out again; otherwise the codec could be found by
    // ID but not by class.
    omfsTableRemove(session->mediaTables[kIDTable], info.codecID);
    return kCodecSource.Raise(nullptr, status, __LINE__);
  }
  return OM_ERR_NONE;
}

// Returns at once when both tables exist, so a repeated call does not register the built-ins
// again, which the unique ID table would refuse. If only one table exists, just the other is
// created.
omfErr_t omfmInitCodecs(omfSessionHdl_t session) {
  if (!SessionOK(session)) return OM_ERR_BAD_SESSION;
  if (session->mediaTables[kClassTable] != nullptr && session->mediaTables[kIDTable] != nullptr)
    return OM_ERR_NONE;
  omfErr_t status = OM_ERR_NONE;
  if (session->mediaTables[kClassTable] == nullptr)
    status = omfsNewClassIDTable(nullptr, kBuckets, &session->mediaTables[kClassTable]);
  if (status == OM_ERR_NONE && session->mediaTables[kIDTable] == nullptr)
    status = omfsNewStringTable(nullptr, 1, omfsCompareString, kBuckets,
                                &session->mediaTables[kIDTable]);
  if (status != OM_ERR_NONE) return kCodecSource.Raise(nullptr, status, __LINE__);
  // The order matters where codecs share a descriptor class, because omfmCodecForDescriptor is
  // meant to favour the one registered first.
  const omfCodecDispatchPtr_t builtIns[] = {omfCodecAIFC, omfCodecWAVE, omfCodecTIFF,
                                            omfCodecRGBA, omfCodecCDCI, omfCodecJPEG};
  // The first failure ends the loop. The status is returned as it is because omfmRegisterCodec has
  // already raised it.
  for (omfCodecDispatchPtr_t d : builtIns)
    if ((status = omfmRegisterCodec(session, d, 0)) != OM_ERR_NONE) return status;
  return OM_ERR_NONE;
}

void omfmCodecsRelease(omfSessionHdl_t session) {
  if (!SessionOK(session)) return;
  // The same persistent pointer sits in both tables' records. Walking the ID table alone frees it
  // once per codec; walking the class table as well would free it twice. Init must therefore hand
  // over memory that omfsFree can release.
  EachCodec(session, [](const omfCodecRec_t& c, const char*) {
    omfsFree(c.persistRec);
    return false;
  });
}

// Passing a null codec makes this a plain test for existence. The caller's record is written only
// when the ID is found; a bad session, null ID, missing table or failed lookup all answer 0.
omfBool omfmCodecFindByID(omfSessionHdl_t session, const char* codecID, omfCodecRec_t* codec) {
  if (!SessionOK(session) || codecID == nullptr || session->mediaTables[kIDTable] == nullptr)
    return 0;
  omfBool found = 0;
  omfCodecRec_t rec = {};
  if (omfsTableLookupBlock(session->mediaTables[kIDTable], codecID, sizeof rec, &rec, &found) !=
          OM_ERR_NONE ||
      !found)
    return 0;
  if (codec != nullptr) *codec = rec;
  return 1;
}

// Reads the descriptor's class, then asks each codec of that class in turn. The first to accept
// wins, and the first of all is remembered in case none does.
omfErr_t omfmCodecForDescriptor(omfHdl_t file, omfObject_t mdes, omfBool requireHandle,
                                omfCodecRec_t* codec) {
  if (!omfsIsFileHandle(file)) return OM_ERR_BAD_FHDL;
  if (mdes == nullptr || codec == nullptr) return OM_ERR_NULL_PARAM;
  omfTable_t table = file->session->mediaTables[kClassTable];
  char cls[4] = {};
  omfErr_t status = ClassOf(file, mdes, cls);
  if (status != OM_ERR_NONE) return status;
  if (table == nullptr) return OM_ERR_CODEC_INVALID;
  omfTableIterate_t iter;
  omfBool found = 0;
  bool haveFirst = false;
  omfCodecRec_t first = {};
  status = omfsTableFirstEntryMatching(table, &iter, cls, &found);
  while (status == OM_ERR_NONE && found) {
    const auto& rec = *static_cast<const omfCodecRec_t*>(iter.valuePtr);
    if (!haveFirst) {
      first = rec;
      haveFirst = true;
    }
    // A codec answers whether it will read this descriptor; "applies"
    // means that flag, and among those the one that reads the class
    // natively is not preferred over an earlier one.
    omfCodecSelectInfo_t info = {};
    // A codec whose select-info call fails is treated like one that declines, and the search moves
    // on to the next.
    if (codecGetSelectInfo(file, &rec, mdes, &info) == OM_ERR_NONE && info.willHandleMDES) {
      *codec = rec;
      return OM_ERR_NONE;
    }
    status = omfsTableNextEntry(&iter, &found);
  }
  // With requireHandle false, a class that has codecs still yields one even though none accepted.
  // codecGetNumChannels relies on this to get an answer for descriptors no codec claims.
  if (haveFirst && !requireHandle) {
    *codec = first;
    return OM_ERR_NONE;
  }
  return OM_ERR_CODEC_INVALID;
}

// ---- wrappers ----

omfErr_t codecOpen(omfMediaHdl_t media) {
  omfCodecParms_t parms = {};
  return CallMediaOp(media, kCodecOpen, parms);
}

omfErr_t codecCreate(omfMediaHdl_t media) {
  omfCodecParms_t parms = {};
  return CallMediaOp(media, kCodecCreate, parms);
}

omfErr_t codecGetInfo(omfMediaHdl_t media, omfInfoType_t type, omfDDefObj_t mediaKind,
                      omfInt32 bufSize, void* buf) {
  return InfoOp(media, kCodecGetInfo, type, mediaKind, bufSize, buf);
}

omfErr_t codecPutInfo(omfMediaHdl_t media, omfInfoType_t type, omfDDefObj_t mediaKind,
                      omfInt32 bufSize, void* buf) {
  return InfoOp(media, kCodecPutInfo, type, mediaKind, bufSize, buf);
}

omfErr_t codecReadSamples(omfMediaHdl_t media, omfInt16 numXfers, void* xfers, omfInt32 mode) {
  return TransferOp(media, kCodecReadSamples, numXfers, xfers, mode);
}

omfErr_t codecWriteSamples(omfMediaHdl_t media, omfInt16 numXfers, void* xfers, omfInt32 mode) {
  return TransferOp(media, kCodecWriteSamples, numXfers, xfers, mode);
}

// Word 3 is the codec's output. It is copied to bytesRead only on success, so after a failure the
// caller's variable keeps its old value.
omfErr_t codecReadLines(omfMediaHdl_t media, void* buffer, omfInt32 bufSize, omfInt32 numLines,
                        omfInt32* bytesRead) {
  omfCodecParms_t parms = {};
  parms.args[0].ptr = buffer;
  parms.args[1].num = bufSize;
  parms.args[2].num = numLines;
  omfErr_t status = CallMediaOp(media, kCodecReadLines, parms);
  if (status == OM_ERR_NONE && bytesRead != nullptr) *bytesRead = omfInt32(parms.args[3].num);
  return status;
}

omfErr_t codecWriteLines(omfMediaHdl_t media, void* buffer, omfInt32 numLines,
                         omfInt32* bytesWritten) {
  omfCodecParms_t parms = {};
  parms.args[0].ptr = buffer;
  // The line count goes in word 2, as in codecReadLines, and word 1 stays zero because no buffer
  // size is passed. The byte count again returns in word 3.
  parms.args[2].num = numLines;
  omfErr_t status = CallMediaOp(media, kCodecWriteLines, parms);
  if (status == OM_ERR_NONE && bytesWritten != nullptr) *bytesWritten = omfInt32(parms.args[3].num);
  return status;
}

omfErr_t codecClose(omfMediaHdl_t media) {
  omfCodecParms_t parms = {};
  return CallMediaOp(media, kCodecClose, parms);
}

omfErr_t codecSetFrameNum(omfMediaHdl_t media, omfInt64 frameNum) {
  // Media opened by creation cannot be positioned. A null or foreign handle falls through this
  // test on purpose, since CallMediaOp reports it as OM_ERR_BAD_MEDIA_HDL.
  if (media != nullptr && media->cookie == omfx::kMediaMagic && media->openType == kMediaCreated)
    return OM_ERR_MEDIA_OPEN_MODE;
  omfCodecParms_t parms = {};
  parms.args[0].num = frameNum;
  return CallMediaOp(media, kCodecSetFrameNum, parms);
}

omfErr_t codecGetNumChannels(omfHdl_t file, omfObject_t fileMob, omfDDefObj_t mediaKind,
                             omfInt16* numChannels) {
  if (numChannels == nullptr) return OM_ERR_NULL_PARAM;
  *numChannels = 0;
  if (!omfsIsFileHandle(file)) return OM_ERR_BAD_FHDL;
  omfObject_t mdes = nullptr;
  omfErr_t status = Descriptor(file, fileMob, &mdes);
  omfCodecRec_t codec = {};
  if (status == OM_ERR_NONE) status = omfmCodecForDescriptor(file, mdes, 0, &codec);
  if (status != OM_ERR_NONE) return kCodecSource.Raise(file, status, __LINE__);
  // File, descriptor and media kind go in words 0 to 2 and the count returns in word 3, the layout
  // PictureChannels reads and writes.
  omfCodecParms_t parms = {};
  parms.args[0].ptr = file;
  parms.args[1].ptr = mdes;
  parms.args[2].ptr = mediaKind;
  if ((status = CallFileOp(file, codec, kCodecGetNumChannels, parms)) != OM_ERR_NONE)
    return kCodecSource.Raise(file, status, __LINE__);
  *numChannels = static_cast<omfInt16>(parms.args[3].num);
  return OM_ERR_NONE;
}

omfErr_t codecInitDescriptor(omfHdl_t file, omfObject_t mdes, const char* codecID) {
  omfCodecRec_t codec = {};
  if (!omfsIsFileHandle(file)) return OM_ERR_BAD_FHDL;
  if (!omfmCodecFindByID(file->session, codecID, &codec))
    return kCodecSource.Raise(file, OM_ERR_CODEC_INVALID, __LINE__);
  omfCodecParms_t parms = {};
  parms.args[0].ptr = file;
  parms.args[1].ptr = mdes;
  omfErr_t status = CallFileOp(file, codec, kCodecInitDescriptor, parms);
  // Codecs without the operation leave a new descriptor as it is.
  return status == OM_ERR_CODEC_OP_INVALID ? OM_ERR_NONE
                                           : kCodecSource.Raise(file, status, __LINE__);
}

omfErr_t codecImportRaw(omfHdl_t file, omfObject_t fileMob, omfHdl_t rawFile) {
  if (!omfsIsFileHandle(file)) return OM_ERR_BAD_FHDL;
  omfObject_t mdes = nullptr;
  char cls[4] = {};
  omfErr_t status = Descriptor(file, fileMob, &mdes);
  if (status == OM_ERR_NONE) status = ClassOf(file, mdes, cls);
  omfCodecRec_t codec = {};
  omfBool found = 0;
  // Takes the entry the class table gives for this class without asking for select info, unlike
  // omfmCodecForDescriptor. The codec then receives the file mob, not the descriptor, in word 1.
  if (status == OM_ERR_NONE && (omfsTableLookupBlock(file->session->mediaTables[kClassTable], cls,
                                                     sizeof codec, &codec, &found) != OM_ERR_NONE ||
                                !found))
    status = OM_ERR_CODEC_INVALID;
  if (status != OM_ERR_NONE) return kCodecSource.Raise(file, status, __LINE__);
  omfCodecParms_t parms = {};
  parms.args[0].ptr = file;
  parms.args[1].ptr = fileMob;
  parms.args[2].ptr = rawFile;
  return kCodecSource.Raise(file, CallFileOp(file, codec, kCodecImportRaw, parms), __LINE__);
}

omfErr_t codecGetSelectInfo(omfHdl_t file, const omfCodecRec_t* codec, omfObject_t mdes,
                            omfCodecSelectInfo_t* info) {
  if (codec == nullptr) return OM_ERR_CODEC_INVALID;
  if (info == nullptr) return OM_ERR_NULL_PARAM;
  omfCodecParms_t parms = {};
  // The codec fills a local structure, so the caller's info changes only when the call succeeds.
  omfCodecSelectInfo_t result = {};
  parms.args[0].ptr = file;
  parms.args[1].ptr = mdes;
  parms.args[2].ptr = &result;
  omfErr_t status = CallFileOp(file, *codec, kCodecGetSelectInfo, parms);
  if (status == OM_ERR_NONE) *info = result;
  return status;
}

// ---- exported queries ----

omfErr_t omfmGetNumCodecs(omfSessionHdl_t session, const char* dataKindName, omfFileRev_t rev,
                          omfInt32* count) {
  if (count == nullptr) return OM_ERR_NULL_PARAM;
  *count = 0;
  if (!SessionOK(session)) return OM_ERR_BAD_SESSION;
  return EachCodec(session, [&](const omfCodecRec_t& c, const char*) {
    if (Handles(c, dataKindName, rev)) (*count)++;
    return false;
  });
}

omfErr_t omfmGetIndexedCodecInfo(omfSessionHdl_t session, const char* dataKindName,
                                 omfFileRev_t rev, omfInt32 index, omfInt32 idSize, char* codecID,
                                 omfInt32 nameSize, char* name) {
  if (!SessionOK(session)) return OM_ERR_BAD_SESSION;
  if (codecID == nullptr) return OM_ERR_NULL_PARAM;
  omfInt32 seen = 0;
  omfErr_t status = OM_ERR_NONE;
  omfErr_t walk = EachCodec(session, [&](const omfCodecRec_t& c, const char* key) {
    // The index counts from 1 and only over codecs that pass Handles, because the short circuit
    // skips the increment for the others. With index 2, the first match makes seen 1 and the walk
    // goes on; the second makes it 2 and is copied.
    if (!Handles(c, dataKindName, rev) || ++seen != index) return false;
    BoundedCopy(codecID, idSize, key);
    if (name != nullptr && nameSize > 0) {
      status = omfmCodecGetInfo(&c, name, nameSize, nullptr);
      // A codec that does not supply a name is still a valid entry, so it is listed with
      // placeholder text and no error.
      if (status == OM_ERR_CODEC_OP_INVALID) {
        BoundedCopy(name, nameSize, "<none supplied>");
        status = OM_ERR_NONE;
      }
      // Terminates the name again in case the codec filled the whole buffer; the nameSize test
      // above keeps this index in range.
      name[nameSize - 1] = 0;
    }
    return true;
  });
  // A failure of the table walk takes precedence over one from the name query.
  return walk != OM_ERR_NONE ? walk : status;
}

static omfErr_t VarietyOp(omfSessionHdl_t session, const char* codecID, omfFileRev_t rev, int slot,
                          omfCodecParms_t& parms) {
  if (!SessionOK(session)) return OM_ERR_BAD_SESSION;
  omfCodecRec_t codec = {};
  if (!omfmCodecFindByID(session, codecID, &codec))
    return kCodecSource.Raise(nullptr, OM_ERR_CODEC_INVALID, __LINE__);
  parms.fileRev = rev;
  // The null file makes CallFileOp keep the revision set just above, so varieties can be queried
  // without an open file.
  return CallFileOp(nullptr, codec, slot, parms);
}

omfErr_t omfmGetNumCodecVarieties(omfSessionHdl_t session, const char* codecID, omfFileRev_t rev,
                                  omfDDefObj_t mediaKind, omfInt32* count) {
  if (count == nullptr) return OM_ERR_NULL_PARAM;
  *count = 0;
  omfCodecParms_t parms = {};
  parms.args[0].ptr = mediaKind;
  omfErr_t status = VarietyOp(session, codecID, rev, kCodecGetNumVarieties, parms);
  // A codec without the operation is reported as having zero varieties, with no error.
  if (status == OM_ERR_CODEC_OP_INVALID) return OM_ERR_NONE;
  if (status == OM_ERR_NONE) *count = static_cast<omfInt32>(parms.args[1].num);
  return status;
}

omfErr_t omfmGetIndexedCodecVariety(omfSessionHdl_t session, const char* codecID, omfFileRev_t rev,
                                    omfDDefObj_t mediaKind, omfInt32 index, omfInt32 bufSize,
                                    char* variety) {
  if (variety == nullptr) return OM_ERR_NULL_PARAM;
  omfCodecParms_t parms = {};
  parms.args[0].ptr = mediaKind;
  parms.args[1].num = index;
  parms.args[2].ptr = variety;
  parms.args[3].num = bufSize;
  omfErr_t status = VarietyOp(session, codecID, rev, kCodecGetIndexedVariety, parms);
  // For a codec without the operation, every index gives the one name "Standard", although
  // omfmGetNumCodecVarieties counts zero for it.
  if (status == OM_ERR_CODEC_OP_INVALID) {
    BoundedCopy(variety, bufSize, "Standard");
    return OM_ERR_NONE;
  }
  return status;
}

omfErr_t omfmCodecGetName(omfHdl_t file, const char* codecID, omfInt32 bufSize, char* name) {
  if (!omfsIsFileHandle(file)) return kCodecSource.Raise(nullptr, OM_ERR_BAD_FHDL, __LINE__);
  if (!file->session->mediaLayerReady)
    return kCodecSource.Raise(file, OM_ERR_MEDIA_NOT_INIT, __LINE__);
  if (name == nullptr) return kCodecSource.Raise(file, OM_ERR_NULL_PARAM, __LINE__);
  omfCodecRec_t codec = {};
  // A null codecID also ends here, because omfmCodecFindByID answers 0 for it.
  if (!omfmCodecFindByID(file->session, codecID, &codec))
    return kCodecSource.Raise(file, OM_ERR_CODEC_INVALID, __LINE__);
  omfErr_t status = omfmCodecGetInfo(&codec, name, bufSize, nullptr);
  if (status == OM_ERR_CODEC_OP_INVALID) {
    BoundedCopy(name, bufSize, "<none supplied>");
    return OM_ERR_NONE;
  }
  return kCodecSource.Raise(file, status, __LINE__);
}

omfErr_t omfmIsHardwareAssistedCodec(omfHdl_t file, const char* codecID, omfObject_t mdes,
                                     omfBool* result) {
  if (result == nullptr) return OM_ERR_NULL_PARAM;
  *result = 0;
  if (!omfsIsFileHandle(file)) return kCodecSource.Raise(nullptr, OM_ERR_BAD_FHDL, __LINE__);
  if (!file->session->mediaLayerReady)
    return kCodecSource.Raise(file, OM_ERR_MEDIA_NOT_INIT, __LINE__);
  omfCodecRec_t codec = {};
  if (!omfmCodecFindByID(file->session, codecID, &codec))
    return kCodecSource.Raise(file, OM_ERR_CODEC_INVALID, __LINE__);
  omfCodecSelectInfo_t info = {};
  omfErr_t status = codecGetSelectInfo(file, &codec, mdes, &info);
  // The result was set to 0 on entry and stays so if the codec cannot answer, so a failure never
  // reads as hardware assisted.
  if (status == OM_ERR_NONE) *result = info.hwAssisted;
  return kCodecSource.Raise(file, status, __LINE__);
}

omfErr_t omfmMediaGetCodecID(omfMediaHdl_t media, const char** codecID) {
  if (codecID == nullptr) return OM_ERR_NULL_PARAM;
  *codecID = nullptr;
  if (media == nullptr || media->cookie != omfx::kMediaMagic || media->pvt == nullptr)
    return OM_ERR_BAD_MEDIA_HDL;
  omfCodecInfo_t info = {};
  omfErr_t status = omfmCodecGetInfo(&media->pvt->codec, nullptr, 0, &info);
  // Hands on the codec's own string without copying it, so the caller must not change or free it.
  if (status == OM_ERR_NONE) *codecID = info.codecID;
  return status;
}

}  // extern "C"

namespace omfx {

omfErr_t CodecAnswerInfo(omfCodecParms_t* parms, const char* name, const omfCodecInfo_t& info) {
  // Word 1 is the buffer size that omfmCodecGetInfo sets to 0 when no name is wanted; BoundedCopy
  // then writes nothing.
  BoundedCopy(static_cast<char*>(parms->args[0].ptr), omfInt32(parms->args[1].num), name);
  if (auto* out = static_cast<omfCodecInfo_t*>(parms->args[2].ptr)) *out = info;
  return OM_ERR_NONE;
}

omfErr_t CodecFillOps(omfCodecParms_t* parms,
                      std::initializer_list<std::pair<int, omfCodecOpPtr_t>> ops) {
  auto* table = static_cast<omfCodecOpPtr_t*>(parms->args[0].ptr);
  // A missing or short table is refused before anything is written. The slot numbers in the list
  // are not checked, so they must lie below kCodecNumSlots.
  if (table == nullptr || parms->args[1].num < kCodecNumSlots) return OM_ERR_CODEC_OP_INVALID;
  for (const auto& [slot, op] : ops) table[slot] = op;
  return OM_ERR_NONE;
}

omfErr_t PictureChannels(omfCodecParms_t* parms, omfMediaHdl_t, omfHdl_t) {
  auto* file = static_cast<omfHdl_t>(parms->args[0].ptr);
  // The media kind must be the very object the file holds as its picture kind. Any other kind, or
  // an invalid file handle, gives 0 channels, and the call still succeeds.
  parms->args[3].num = omfsIsFileHandle(file) && parms->args[2].ptr == file->pictureKind ? 1 : 0;
  return OM_ERR_NONE;
}

}  // namespace omfx
