// Basic types and result codes of the interchange toolkit. Every toolkit
// function answers an omfErr_t: OM_ERR_NONE, or one of the codes below, each
// with a fixed text (omfsGetErrorString). The header is plain C so that the
// toolkit's interface can be exported by name.
#pragma once

#include "storage/container/Container.h"

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int8_t omfInt8;
typedef int16_t omfInt16;
typedef int32_t omfInt32;
typedef uint8_t omfUInt8;
typedef uint16_t omfUInt16;
typedef uint32_t omfUInt32;

// 64-bit values are kept as native signed integers. The stored form is two
// 32-bit words (omfsMakeInt64 / omfsDecomposeInt64 convert); keeping them
// native lets the container library and callers use plain arithmetic.
typedef int64_t omfInt64;
typedef uint64_t omfUInt64;

typedef uint8_t omfBool;
typedef double omfFloat;

typedef omfInt32 omfErr_t;

enum {
  OM_ERR_NONE = 0,
  OM_ERR_NULLOBJECT = 1,
  OM_ERR_IMPORT_NULL_MOBID = 2,
  OM_ERR_IMPORT_NULL_MEDIATYPE = 3,
  OM_ERR_IMPORT_NULL_DESCRIPTOR = 4,
  OM_ERR_IMPORT_TOO_FEW_MEDIA = 5,
  OM_ERR_LRC_DISABLED = 6,
  OM_ERR_LRC_SAMPLE_SIZE = 7,
  OM_ERR_LRC_MONO_ONLY = 8,
  OM_ERR_BAD_SESSION_OP = 9,
  OM_ERR_OBJECT_CREATE = 10,
  OM_ERR_BAD_SESSION = 11,
  OM_ERR_CONTAINER_OPEN = 12,
  OM_ERR_CONTAINER_METAHANDLER = 13,
  OM_ERR_CONTAINER_CLOSE = 14,
  OM_ERR_CONTAINER_NOT_FOUND = 15,
  OM_ERR_FILE_REV_TOO_HIGH = 16,
  OM_ERR_FILE_REV_DIFFERS = 17,
  OM_ERR_OPEN_FAILED = 18,
  OM_ERR_CLOSE_FAILED = 19,
  OM_ERR_BAD_FHDL = 20,
  OM_ERR_BAD_HEAD = 21,
  OM_ERR_NO_BYTE_ORDER = 22,
  OM_ERR_BAD_BYTE_ORDER = 23,
  OM_ERR_NOT_OMFI_FILE = 24,
  OM_ERR_WRONG_FILE_TYPE = 25,
  OM_ERR_WRONG_OPEN_MODE = 26,
  OM_ERR_CONTAINER_WRITE = 27,
  OM_ERR_FILE_NOT_FOUND = 28,
  OM_ERR_CLASS_DICT_UPDATE = 29,
  OM_ERR_CLASS_DICT_LOAD = 30,
  OM_ERR_REQUIRES_NEWER_TOOLKIT = 31,
  OM_ERR_NEED_PRODUCT_IDENT = 32,
  OM_ERR_DESCRIPTOR_SAMPLE_RATE = 33,
  OM_ERR_SOURCE_MOB_LIST = 34,
  OM_ERR_DESCRIPTOR_LENGTH = 35,
  OM_ERR_MEDIA_DATA_NOT_INIT = 36,
  OM_ERR_THREE_COMPONENT_VIDEO_ONLY = 37,
  OM_ERR_BAD_VIDEO_INFO = 38,
  OM_ERR_SAMPLE_INDEX_RANGE = 39,
  OM_ERR_ONE_SAMPLE_COMPRESSED_READ = 40,
  OM_ERR_ONE_SAMPLE_COMPRESSED_WRITE = 41,
  OM_ERR_DECOMPRESS_FAILED = 42,
  OM_ERR_NO_DATA_READ = 43,
  OM_ERR_SAMPLE_TOO_LARGE = 44,
  OM_ERR_UNKNOWN_COMPRESSION = 45,
  OM_ERR_UNKNOWN_PIXEL_FORMAT_IN_FILE = 46,
  OM_ERR_UNKNOWN_FRAME_LAYOUT_IN_FILE = 47,
  OM_ERR_WRITE_LINES_COMPRESSED = 48,
  OM_ERR_READ_LINES_COMPRESSED = 49,
  OM_ERR_UNKNOWN_MEDIA_TYPE = 50,
  OM_ERR_NULL_DATA_ADDRESS = 51,
  OM_ERR_BAD_MEDIA_HDL = 52,
  OM_ERR_MEDIA_NOT_FOUND = 53,
  OM_ERR_BAD_MEMORY_FORMAT = 54,
  OM_ERR_BAD_FILE_FORMAT = 55,
  OM_ERR_BAD_SWAB_SIZE = 56,
  OM_ERR_MISSING_SWAP_PROC = 57,
  OM_ERR_NULL_STREAM_CALLBACK = 58,
  OM_ERR_NULL_BUFFER = 59,
  OM_ERR_FORMAT_NOT_SET = 60,
  OM_ERR_BAD_FILE_MOB = 61,
  OM_ERR_NOT_FOR_MULTI_CHANNEL = 62,
  OM_ERR_NEGATIVE_CACHE_SIZE = 63,
  OM_ERR_NEED_FILE_MOB = 64,
  OM_ERR_SAMPLE_SIZE_TRANSLATION = 65,
  OM_ERR_RATE_TRANSLATION = 66,
  OM_ERR_REPRESENTATION_MISSING = 67,
  OM_ERR_BUFFER_NOT_ALIGNED = 68,
  OM_ERR_CHANNEL_TWICE = 69,
  OM_ERR_MEDIA_NOT_INIT = 70,
  OM_ERR_NEGATIVE_BLOCKING = 71,
  OM_ERR_WRONG_MEDIA_TYPE = 72,
  OM_ERR_UNEVEN_WRITE_LENGTHS = 73,
  OM_ERR_STREAM_REOPENED = 74,
  OM_ERR_TOO_MANY_FORMATS = 75,
  OM_ERR_MEDIA_STREAM_DATAKIND = 76,
  OM_ERR_STILL_LENGTH = 77,
  OM_ERR_NONCONTIGUOUS_MEDIA = 78,
  OM_ERR_OP_LIST_OVERFLOW = 79,
  OM_ERR_STREAM_NOT_OPEN = 80,
  OM_ERR_USE_MULTI_CREATE = 81,
  OM_ERR_MEDIA_OPEN_MODE = 82,
  OM_ERR_NO_MEDIA_CLOSE_PROC = 83,
  OM_ERR_CODEC_INVALID = 84,
  OM_ERR_CODEC_OP_INVALID = 85,
  OM_ERR_CODEC_OUT_OF_DATE = 86,
  OM_ERR_CODEC_CHANNEL_RANGE = 87,
  OM_ERR_SMALL_BUFFER = 88,
  OM_ERR_UNKNOWN_LOCATOR = 89,
  OM_ERR_MEMORY_FORMAT_TRANSLATION = 90,
  OM_ERR_END_OF_FILE = 91,
  OM_ERR_TIFF_VERSION = 92,
  OM_ERR_TIFF_COUNT = 93,
  OM_ERR_VIDEO_24_BIT_ONLY = 94,
  OM_ERR_JPEG_BASELINE_ONLY = 95,
  OM_ERR_JPEG_FIELDS_WITHOUT_JPEG = 96,
  OM_ERR_JPEG_QUANT_TABLE = 97,
  OM_ERR_JPEG_AC_TABLE = 98,
  OM_ERR_JPEG_DC_TABLE = 99,
  OM_ERR_JPEG_NO_FRAME_INDEX = 100,
  OM_ERR_FRAME_INDEX_RANGE = 101,
  OM_ERR_JPEG_COLOR_MAP = 102,
  OM_ERR_JPEG_DISABLED = 103,
  OM_ERR_JPEG_PROBLEM = 104,
  OM_ERR_UNKNOWN_PIXEL_FORMAT = 105,
  OM_ERR_UNKNOWN_FRAME_LAYOUT = 106,
  OM_ERR_LINES_COMMON_FORMAT_ONLY = 107,
  OM_ERR_AIFC_READ = 108,
  OM_ERR_WAVE_READ = 109,
  OM_ERR_AUDIO_SAMPLE_SIZE_CONVERSION = 110,
  OM_ERR_PARTIAL_BYTE_TRANSFER = 111,
  OM_ERR_CODEC_NAME_TOO_LONG = 112,
  OM_ERR_ZERO_SAMPLE_SIZE = 113,
  OM_ERR_ZERO_PIXEL_SIZE = 114,
  OM_ERR_BAD_VARIETY = 115,
  OM_ERR_NULL_OBJ = 116,
  OM_ERR_INDEX_RANGE = 117,
  OM_ERR_BAD_ATTACHED_OBJECT = 118,
  OM_ERR_BAD_PROP = 119,
  OM_ERR_BAD_TYPE = 120,
  OM_ERR_SWAB_SIZE = 121,
  OM_ERR_END_OF_DATA = 122,
  OM_ERR_PROP_NOT_PRESENT = 123,
  OM_ERR_INVALID_DATAKIND = 124,
  OM_ERR_DATAKIND_EXISTS = 125,
  OM_ERR_TOO_MANY_TYPES = 126,
  OM_ERR_NOT_SOURCE_CLIP = 127,
  OM_ERR_FILL_FOUND = 128,
  OM_ERR_BAD_LENGTH = 129,
  OM_ERR_BAD_EDIT_RATE = 130,
  OM_ERR_BAD_RATE_ROUNDING = 131,
  OM_ERR_TIMECODE_NOT_IN_CHAIN = 132,
  OM_ERR_TIMECODE_NOT_ON_TRACK = 133,
  OM_ERR_INVALID_TIMECODE = 134,
  OM_ERR_TRACK_NOT_FOUND = 135,
  OM_ERR_BAD_SLOT_LENGTH = 136,
  OM_ERR_MISSING_TRACKID = 137,
  OM_ERR_TRACK_EXISTS = 138,
  OM_ERR_MOB_NOT_FOUND = 139,
  OM_ERR_END_OF_CHAIN = 140,
  OM_ERR_DUPLICATE_MOBID = 141,
  OM_ERR_MISSING_MOBID = 142,
  OM_ERR_EFFECTDEF_EXISTS = 143,
  OM_ERR_INVALID_EFFECTDEF = 144,
  OM_ERR_INVALID_EFFECT = 145,
  OM_ERR_INVALID_EFFECT_ARG = 146,
  OM_ERR_INVALID_CONST_VALUE = 147,
  OM_ERR_EFFECT_RENDERING_MISSING = 148,
  OM_ERR_BAD_ITER_HDL = 149,
  OM_ERR_NO_MORE_OBJECTS = 150,
  OM_ERR_WRONG_ITER_KIND = 151,
  OM_ERR_BAD_SEARCH_CRITERIA = 152,
  OM_ERR_ITER_INTERNAL = 153,
  OM_ERR_NULL_MATCH_FUNC = 154,
  OM_ERR_NULL_CALLBACK_FUNC = 155,
  OM_ERR_TRAVERSAL_FAILED = 156,
  OM_ERR_NOT_TRANSITION = 157,
  OM_ERR_ADJACENT_TRANSITIONS = 158,
  OM_ERR_LEADING_TRANSITION = 159,
  OM_ERR_SHORT_TRANSITION_INPUT = 160,
  OM_ERR_BAD_PULLDOWN_DIRECTION = 161,
  OM_ERR_USE_PULLDOWN_REF = 162,
  OM_ERR_SEARCH_ITER_REQUIRED = 164,
  OM_ERR_NOT_COMPOSITION = 165,
  OM_ERR_TRACK_REQUIRED = 166,
  OM_ERR_EFFECT_NEEDS_INFO = 167,
  OM_ERR_BAD_SIMPLE_TRACK = 168,
  OM_ERR_TRACK_NOT_SEQUENCE = 169,
  OM_ERR_NO_MEMORY = 170,
  OM_ERR_TRUNCATION = 171,
  OM_ERR_NEGATIVE_64 = 172,
  OM_ERR_OVERFLOW_64 = 173,
  OM_ERR_NOT_IN_1X = 174,
  OM_ERR_NOT_IN_2X = 175,
  OM_ERR_NOT_IMPLEMENTED = 176,
  OM_ERR_NULL_PARAM = 177,
  OM_ERR_ZERO_DIVIDE = 178,
  OM_ERR_NOT_POSITIVE = 179,
  OM_ERR_INVALID_TRACK_KIND = 180,
  OM_ERR_INVALID_EDGECODE_FORMAT = 181,
  OM_ERR_INVALID_FILM_TYPE = 182,
  OM_ERR_INVALID_MOB_KIND = 183,
  OM_ERR_INVALID_TAPE_CASE = 184,
  OM_ERR_INVALID_VIDEO_SIGNAL = 185,
  OM_ERR_INVALID_TAPE_FORMAT = 186,
  OM_ERR_INVALID_EDIT_HINT = 187,
  OM_ERR_INVALID_INTERP_KIND = 188,
  OM_ERR_POSITIVE_RELATIVE_TRACK = 189,
  OM_ERR_INVALID_OBJECT = 190,
  OM_ERR_VIRTUAL_OBJECT = 191,
  OM_ERR_INVALID_CLASS_ID = 192,
  OM_ERR_CHECK_INPUT_OBJECT = 193,
  OM_ERR_CHECK_INPUT_DATA = 194,
  OM_ERR_CHECK_OUTPUT_DATA = 195,
  OM_ERR_PROP_TYPE_MISMATCH = 196,
  OM_ERR_INVALID_ATTR_KIND = 197,
  OM_ERR_MEDIA_SUMMARY_MISMATCH = 198,
  OM_ERR_MEDIA_CHECK_WARNING = 199,
  OM_ERR_INVALID_BOOLEAN = 200,
  OM_ERR_TABLE_DUP_KEY = 201,
  OM_ERR_TABLE_MISSING_COMPARE = 202,
  OM_ERR_TABLE_BAD_HDL = 203,
  OM_ERR_TABLE_BAD_ITER = 204,
  OM_ERR_CONTAINER_ERROR = 205,
  OM_ERR_CONTAINER_HANDLER_MISSING = 206,
  OM_ERR_PROPID_REV_MISMATCH = 207,
  OM_ERR_INTERNAL_DIVIDE = 208,
  OM_ERR_TEST_FAILED = 209,
  OM_ERR_LAST_CODE = 209
};

// Property and type codes: numbers that a session's dictionary maps to
// container global names.
typedef omfInt32 omfProperty_t;
typedef omfInt32 omfType_t;

// Four characters, first character highest when read as a number.
typedef char omfClassID_t[4];
typedef char* omfClassIDPtr_t;

typedef omfInt64 omfPosition_t;
typedef omfInt64 omfLength_t;
typedef omfInt32 omfTrackID_t;

typedef struct {
  omfInt32 prefix;
  omfUInt32 major;
  omfUInt32 minor;
} omfUID_t;
typedef omfUID_t omfMobID_t;

typedef struct {
  omfInt32 numerator;
  omfInt32 denominator;
} omfRational_t;
typedef omfRational_t omfEditRate_t;

typedef omfInt32 omfDropType_t;
enum { kTcNonDrop = 0, kTcDrop = 1 };

// A timecode: frames counted from 00:00:00:00 at fps frames per second.
typedef struct {
  omfUInt32 startFrame;
  omfDropType_t drop;
  omfUInt16 fps;
} omfTimecode_t;

typedef struct {
  omfUInt32 TimeVal;
  omfBool IsGMT;
} omfTimeStamp_t;

typedef struct {
  omfUInt8 major;
  omfUInt8 minor;
} omfVersionType_t;

typedef omfInt32 omfProductReleaseType_t;
typedef struct {
  omfUInt16 major;
  omfUInt16 minor;
  omfUInt16 tertiary;
  omfUInt16 patchLevel;
  omfProductReleaseType_t type;
} omfProductVersion_t;

// Given when a session begins; written into the identification of every file
// created or modified in it.
typedef struct {
  const char* companyName;
  const char* productName;
  const char* productVersionString;
  omfInt32 productID;
  const char* platform;
  omfProductVersion_t productVersion;
} omfProductIdentification_t;

// Revision of an interchange file: 0 and 1 use the 1.x object model,
// 2 the 2.x model.
typedef omfInt32 omfFileRev_t;
enum { kOmfRev1x = 0, kOmfRev1xAlt = 1, kOmfRev2x = 2 };

typedef omfInt32 omfMobKind_t;
enum {
  kCompMob = 0,
  kMasterMob = 1,
  kFileMob = 2,
  kTapeMob = 3,
  kFilmMob = 4,
  kPrimaryMob = 5,
  kAllMob = 6
};

// 1.x track kinds.
typedef omfInt16 omfTrackType_t;
enum { kTrackNone = 0, kTrackPicture = 1, kTrackSound = 2, kTrackTimecode = 3, kTrackEdgecode = 4 };

// Add modes of the toolkit's hash tables.
typedef omfInt32 omfTableDuplicate_t;
enum { kOmTableDupError = 0, kOmTableDupReplace = 1, kOmTableDupAddDup = 2 };

// Toolkit object handles are the container objects that hold an object's
// properties; the named kinds below only tell the reader what is expected.
typedef CMObject omfObject_t;
typedef omfObject_t omfMobObj_t;
typedef omfObject_t omfCpntObj_t;
typedef omfObject_t omfSegObj_t;
typedef omfObject_t omfDDefObj_t;
typedef omfObject_t omfEDefObj_t;
typedef omfObject_t omfTrackObj_t;
typedef omfObject_t omfMSlotObj_t;
typedef omfObject_t omfEffObj_t;
typedef omfObject_t omfESlotObj_t;
typedef omfObject_t omfMediaObj_t;
typedef omfObject_t omfDescObj_t;
typedef omfObject_t omfLocatorObj_t;

// One element of a 1.x object index (the HEAD's SourceMobs,
// CompositionMobs and MediaData).
typedef struct {
  omfUID_t Mobid;
  omfObject_t Mob;
} omfObjIndexElement_t;

// Records behind the handles. The session and file records belong to the
// toolkit core, the table records to its hash tables, the iterator, media
// and stream records to the interchange interface.
struct omfSessionRec;
struct omfFileRec;
struct omfTableRec;
struct omfTableIterRec;
struct omfIterRec;
struct omfMediaRec;
struct omfStreamRec;

typedef struct omfSessionRec* omfSessionHdl_t;
typedef struct omfFileRec* omfHdl_t;
typedef struct omfTableRec* omfTable_t;
typedef struct omfTableIterRec omfTableIterate_t;
typedef struct omfIterRec* omfIterHdl_t;
typedef struct omfMediaRec* omfMediaHdl_t;
typedef struct omfStreamRec* omfStream_t;

// Four-character codes, first character in the most significant byte.
#define OMF_FOURCC(a, b, c, d)                                                     \
  ((omfUInt32)(((omfUInt32)(uint8_t)(a) << 24) | ((omfUInt32)(uint8_t)(b) << 16) | \
               ((omfUInt32)(uint8_t)(c) << 8) | (omfUInt32)(uint8_t)(d)))

#ifdef __cplusplus
}  // extern "C"
#endif
