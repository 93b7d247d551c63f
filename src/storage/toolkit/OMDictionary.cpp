// The standard dictionary tables. Property rows read: code, revision, name,
// class (nullptr: none), type, optional.
#include "storage/toolkit/OMDictionary.h"

#include <iterator>

namespace {

// Type codes, by their 1.x names where the two revisions differ.
enum : int32_t {
  // Rows of kProperties carry these numbers in their type column and rows of kTypes define them,
  // so a value cannot change alone. They run from 0 to 55 and leave out 44, and each is written
  // out so that a new name shifts no other. Where the revisions name a code differently, the 1.x
  // name serves rows of both: Long is 9, which kTypes calls "Long" for 1.x and "Int32" for 2.x.
  // The header states many of these numbers again, such as kTypeInt32 = 9, and the two lists have
  // to be kept equal by hand.
  NoType = 0, AttrKind = 1, Boolean = 2, Char = 3, CharSetType = 4, EdgeType = 5,
  ExactEditRate = 6, FilmType = 7, JPEGTableIDType = 8, Long = 9, MobIndex = 10,
  ObjRefArray = 11, ObjRef = 12, ObjectTag = 13, PhysicalMobType = 14, Short = 15, String = 16,
  TimeStamp = 17, TrackType = 18, UID = 19, Uchar = 20, Ulong = 21, Ushort = 22,
  UsageCodeType = 23, VarLenBytes = 24, VersionType = 25, Position32 = 26, Length32 = 27,
  Position64 = 28, Length64 = 29, ClassID = 30, UniqueName = 31, FadeType = 32, InterpKind = 33,
  ArgIDType = 34, EditHintType = 35, DataValue = 36, TapeCaseType = 37, VideoSignalType = 38,
  TapeFormatType = 39, CompCodeArray = 40, CompSizeArray = 41, ColorSitingType = 42,
  Rational = 43, LayoutType = 45, Position32Array = 46, DirectionCode = 47, ColorSpace = 48,
  Int32Array = 49, Int64 = 50, ProductVersion = 51, Position64Array = 52, PulldownKindType = 53,
  PhaseFrameType = 54, PulldownDirectionType = 55
};

// RB is a third value and not a mask of the other two: R1 is 0, R2 is 1 and RB is 2. A row
// therefore belongs to a revision when its field equals that revision or equals RB, and a bit test
// would go wrong. One RB row can stand for two rows only while all the other columns agree. As
// soon as the name, class, type or optional flag differs, each revision needs its own row, as
// property 103 shows: FPS is a Short in 1.x and a Ushort in 2.x.
constexpr int32_t R1 = kOmDictRev1x, R2 = kOmDictRev2x, RB = kOmDictRevBoth;
constexpr bool OPT = true, REQ = false;
// The kind decides whether a value is swapped when it passes between byte orders, so it has to
// follow the layout of the stored data and not the name of the type. A number marked B would come
// out with its bytes reversed from a file of the other order, and a string marked N would be
// scrambled by a swap it does not need. On data of the machine's own order neither mistake shows.
constexpr int32_t N = kOmKindNumber, B = kOmKindBytes;

const omfsClassDesc kClasses[] = {
    // 1.x, built in
    {"CPNT", "", R1, 0}, {"CLIP", "CPNT", R1, 0}, {"ATCP", "CLIP", R1, 0},
    {"FILL", "CLIP", R1, 0}, {"ECCP", "CLIP", R1, 0}, {"TCCP", "CLIP", R1, 0},
    {"SCLP", "CLIP", R1, 0}, {"TRKR", "CLIP", R1, 0}, {"SEQU", "CPNT", R1, 0},
    {"TRKG", "CPNT", R1, 0}, {"MOBJ", "TRKG", R1, 0}, {"TRAN", "TRKG", R1, 0},
    {"SLCT", "TRKG", R1, 0}, {"WARP", "TRKG", R1, 0}, {"SPED", "WARP", R1, 0},
    {"MASK", "WARP", R1, 0}, {"REPT", "WARP", R1, 0}, {"HEAD", "", R1, 0},
    {"CLSD", "", R1, 0}, {"TRAK", "", R1, 0}, {"ATTR", "", R1, 0},
    {"ATTB", "", R1, 0}, {"MDES", "", R1, 0}, {"MDFL", "MDES", R1, 0},
    {"MDTP", "MDES", R1, 0}, {"MDFM", "MDES", R1, 0}, {"MDNG", "MDES", R1, 0},
    {"DOSL", "", R1, 0}, {"MACL", "", R1, 0}, {"UNXL", "", R1, 0},
    {"TXTL", "", R1, 0}, {"TIFF", "", R1, 0}, {"WAVE", "", R1, 0},
    {"AIFC", "", R1, 0},
    // 1.x, described in the class dictionary of a written 1.x file
    {"MDAT", "", R1, 2}, {"DIDD", "MDFL", R1, 2}, {"IDAT", "MDAT", R1, 2},
    {"RGBA", "DIDD", R1, 2}, {"CDCI", "DIDD", R1, 2}, {"JPEG", "IDAT", R1, 2},
    {"IDNT", "", R1, 2},
    // 2.x
    {"OOBJ", "", R2, 0}, {"HEAD", "OOBJ", R2, 0}, {"CLSD", "OOBJ", R2, 0},
    {"DDEF", "OOBJ", R2, 0}, {"MOBJ", "OOBJ", R2, 0}, {"MSLT", "OOBJ", R2, 0},
    {"CPNT", "OOBJ", R2, 0}, {"ESLT", "OOBJ", R2, 0}, {"EDEF", "OOBJ", R2, 0},
    {"CTLP", "OOBJ", R2, 0}, {"LOCR", "OOBJ", R2, 0}, {"TRKD", "OOBJ", R2, 0},
    {"MDES", "OOBJ", R2, 0}, {"MDAT", "OOBJ", R2, 0}, {"ATTB", "OOBJ", R2, 0},
    {"ATTR", "OOBJ", R2, 0}, {"IDNT", "OOBJ", R2, 0}, {"SEGM", "CPNT", R2, 0},
    {"TRAN", "CPNT", R2, 0}, {"SEQU", "SEGM", R2, 0}, {"FILL", "SEGM", R2, 0},
    {"SCLP", "SEGM", R2, 0}, {"TCCP", "SEGM", R2, 0}, {"ECCP", "SEGM", R2, 0},
    {"EFFE", "SEGM", R2, 0}, {"CVAL", "SEGM", R2, 0}, {"VVAL", "SEGM", R2, 0},
    {"NEST", "SEGM", R2, 0}, {"SREF", "SEGM", R2, 0}, {"SLCT", "SEGM", R2, 0},
    {"ERAT", "SEGM", R2, 0}, {"MGRP", "SEGM", R2, 0}, {"PDWN", "SEGM", R2, 0},
    {"CMOB", "MOBJ", R2, 0}, {"MMOB", "MOBJ", R2, 0}, {"SMOB", "MOBJ", R2, 0},
    {"MDFM", "MDES", R2, 0}, {"MDTP", "MDES", R2, 0}, {"MDFL", "MDES", R2, 0},
    {"DOSL", "LOCR", R2, 0}, {"UNXL", "LOCR", R2, 0}, {"MACL", "LOCR", R2, 0},
    {"TXTL", "LOCR", R2, 0}, {"WINL", "LOCR", R2, 0}, {"NETL", "LOCR", R2, 0},
    {"DIDD", "MDFL", R2, 0}, {"TIFF", "MDAT", R2, 0}, {"WAVE", "MDAT", R2, 0},
    {"IDAT", "MDAT", R2, 0}, {"AIFC", "MDAT", R2, 0}, {"RGBA", "DIDD", R2, 0},
    {"CDCI", "DIDD", R2, 0}, {"JPEG", "IDAT", R2, 0},
    // media descriptors of both revisions
    {"TIFD", "MDFL", RB, 0}, {"WAVD", "MDFL", RB, 0}, {"AIFD", "MDFL", RB, 0},
};

// Columns read: code, revision, name, kind, in rising order of code. A code whose name changed has
// two rows, such as 3 with "Char" for 1.x and "Int8" for 2.x, and both must keep the same kind,
// since RB property rows use the code for either revision: StoredHeight, marked RB with type Long,
// finds "Long" in one and "Int32" in the other. Every type a property row uses has a row here for
// each revision that property serves, and a new property has to keep this so. Similar names do not
// imply a kind: VersionType is B, ProductVersion is N.
const omfsTypeDesc kTypes[] = {
    {NoType, RB, "NoType", B},
    {AttrKind, RB, "AttrKind", N},
    {Boolean, RB, "Boolean", N},
    {Char, R1, "Char", N},
    {Char, R2, "Int8", N},
    {CharSetType, R1, "CharSetType", N},
    {EdgeType, RB, "EdgeType", N},
    {ExactEditRate, R1, "ExactEditRate", N},
    {FilmType, RB, "FilmType", N},
    {JPEGTableIDType, RB, "JPEGTableIDType", N},
    {Long, R1, "Long", N},
    {Long, R2, "Int32", N},
    {MobIndex, R1, "MobIndex", B},
    {ObjRefArray, RB, "ObjRefArray", B},
    {ObjRef, RB, "ObjRef", B},
    {ObjectTag, R1, "ObjectTag", B},
    {PhysicalMobType, R1, "PhysicalMobType", N},
    {Short, R1, "Short", N},
    {Short, R2, "Int16", N},
    {String, RB, "String", B},
    {TimeStamp, RB, "TimeStamp", N},
    {TrackType, R1, "TrackType", N},
    {UID, RB, "UID", N},
    {Uchar, R1, "Uchar", N},
    {Uchar, R2, "UInt8", N},
    {Ulong, R1, "Ulong", N},
    {Ulong, R2, "UInt32", N},
    {Ushort, R1, "Ushort", N},
    {Ushort, R2, "UInt16", N},
    {UsageCodeType, R1, "UsageCodeType", N},
    {VarLenBytes, R1, "VarLenBytes", B},
    {VersionType, RB, "VersionType", B},
    {Position32, R2, "Position32", N},
    {Length32, R2, "Length32", N},
    {Position64, R2, "Position64", N},
    {Length64, R2, "Length64", N},
    {ClassID, R2, "ClassID", B},
    {UniqueName, R2, "UniqueName", B},
    {FadeType, R2, "FadeType", N},
    {InterpKind, R2, "InterpKind", N},
    {ArgIDType, R2, "ArgIDType", N},
    {EditHintType, R2, "EditHintType", N},
    {DataValue, RB, "DataValue", B},
    {TapeCaseType, R2, "TapeCaseType", N},
    {VideoSignalType, R2, "VideoSignalType", N},
    {TapeFormatType, R2, "TapeFormatType", N},
    {CompCodeArray, RB, "CompCodeArray", B},
    {CompSizeArray, RB, "CompSizeArray", B},
    {ColorSitingType, RB, "ColorSitingType", N},
    {Rational, RB, "Rational", N},
    {LayoutType, RB, "LayoutType", N},
    {Position32Array, RB, "Position32Array", N},
    {DirectionCode, R2, "DirectionCode", N},
    {ColorSpace, R2, "ColorSpace", N},
    {Int32Array, RB, "Int32Array", N},
    {Int64, R1, "Int64", N},
    {Int64, R2, "Int64", N},
    {ProductVersion, RB, "ProductVersion", N},
    {Position64Array, RB, "Position64Array", N},
    {PulldownKindType, R2, "PulldownKindType", N},
    {PhaseFrameType, R2, "PhaseFrameType", N},
    {PulldownDirectionType, R2, "PulldownDirectionType", N},
};

const omfsPropDesc kProperties[] = {
    // no class, 1.x
    {0, R1, "NoProperty", nullptr, NoType, OPT},
    {1, R1, "ObjID", nullptr, ObjectTag, REQ},
    {2, R1, "Author", nullptr, String, OPT},
    {3, R1, "ByteOrder", nullptr, Short, REQ},
    {4, R1, "CharacterSet", nullptr, CharSetType, OPT},
    {5, R1, "Copyright", nullptr, String, OPT},
    {6, R1, "Date", nullptr, String, OPT},
    {41, R1, "Version", nullptr, VersionType, OPT},
    {42, R1, "LastModified", nullptr, TimeStamp, REQ},
    {43, R1, "ClassDictionary", nullptr, ObjRefArray, OPT},
    {44, R1, "SourceMobs", nullptr, MobIndex, OPT},
    {45, R1, "CompositionMobs", nullptr, MobIndex, OPT},
    {46, R1, "MediaData", nullptr, MobIndex, OPT},
    {47, R1, "ExternalFiles", nullptr, ObjRefArray, OPT},
    {48, R1, "Attributes", nullptr, ObjRef, OPT},
    {49, R1, "ObjectSpine", nullptr, ObjRefArray, REQ},
    {128, R1, "ToolkitVersion", nullptr, VersionType, OPT},
    // ATCP
    {7, R1, "Version", "ATCP", VersionType, OPT},
    {8, R1, "Attributes", "ATCP", ObjRef, REQ},
    // ATTB
    {9, R1, "Version", "ATTB", VersionType, OPT},
    {10, RB, "Kind", "ATTB", AttrKind, REQ},
    {11, RB, "Name", "ATTB", String, REQ},
    {12, RB, "IntAttribute", "ATTB", Long, OPT},
    {13, RB, "StringAttribute", "ATTB", String, OPT},
    {14, RB, "ObjAttribute", "ATTB", ObjRef, OPT},
    // ATTR
    {15, R1, "Version", "ATTR", VersionType, OPT},
    {16, RB, "AttrRefs", "ATTR", ObjRefArray, REQ},
    // CLIP
    {17, R1, "Version", "CLIP", VersionType, OPT},
    {18, R1, "Length", "CLIP", Long, REQ},
    // CLSD
    {19, R1, "Version", "CLSD", VersionType, OPT},
    {20, R1, "ClassID", "CLSD", ObjectTag, REQ},
    {21, RB, "ParentClass", "CLSD", ObjRef, OPT},
    {22, R2, "Class", "CLSD", ClassID, REQ},
    // CMOB
    {75, R2, "DefFadeLength", "CMOB", Length32, OPT},
    {75, R2, "DefFadeLength", "CMOB", Length64, OPT},
    {76, R2, "DefFadeType", "CMOB", FadeType, OPT},
    {77, R2, "DefFadeEditUnit", "CMOB", Rational, OPT},
    // CPNT
    {23, R1, "Version", "CPNT", VersionType, OPT},
    {24, R1, "TrackKind", "CPNT", TrackType, REQ},
    {25, R1, "EditRate", "CPNT", ExactEditRate, REQ},
    {26, R1, "Name", "CPNT", String, OPT},
    {27, R1, "EffectID", "CPNT", String, OPT},
    {28, R1, "Precomputed", "CPNT", ObjRef, OPT},
    {29, R1, "Attributes", "CPNT", ObjRef, OPT},
    {30, R2, "DataKind", "CPNT", ObjRef, REQ},
    {31, R2, "Length", "CPNT", Length32, REQ},
    {31, R2, "Length", "CPNT", Length64, REQ},
    // CTLP
    {146, R2, "Time", "CTLP", Rational, REQ},
    {147, R2, "DataKind", "CTLP", ObjRef, REQ},
    {148, R2, "Value", "CTLP", DataValue, REQ},
    {149, R2, "EditHint", "CTLP", EditHintType, OPT},
    // CVAL
    {143, R2, "Value", "CVAL", DataValue, REQ},
    // DDEF
    {32, R2, "DataKindID", "DDEF", UniqueName, REQ},
    // DIDD
    {182, RB, "Compression", "DIDD", String, OPT},
    {183, RB, "StoredHeight", "DIDD", Long, REQ},
    {184, RB, "StoredWidth", "DIDD", Long, REQ},
    {185, RB, "SampledHeight", "DIDD", Long, OPT},
    {186, RB, "SampledWidth", "DIDD", Long, OPT},
    {187, RB, "SampledXOffset", "DIDD", Long, OPT},
    {188, RB, "SampledYOffset", "DIDD", Long, OPT},
    {189, RB, "DisplayHeight", "DIDD", Long, OPT},
    {190, RB, "DisplayWidth", "DIDD", Long, OPT},
    {191, RB, "DisplayXOffset", "DIDD", Long, OPT},
    {192, RB, "DisplayYOffset", "DIDD", Long, OPT},
    {207, RB, "ImageAlignmentFactor", "DIDD", Long, OPT},
    {208, RB, "Gamma", "DIDD", Rational, OPT},
    {193, RB, "FrameLayout", "DIDD", LayoutType, REQ},
    {194, RB, "AlphaTransparency", "DIDD", Long, OPT},
    {195, RB, "VideoLineMap", "DIDD", Int32Array, REQ},
    {196, RB, "ImageAspectRatio", "DIDD", Rational, REQ},
    // DOSL
    {33, R1, "Version", "DOSL", VersionType, OPT},
    {34, RB, "PathName", "DOSL", String, OPT},
    // ECCP
    {35, R1, "Version", "ECCP", VersionType, OPT},
    {38, R1, "StartEC", "ECCP", Long, REQ},
    {129, R1, "Header", "ECCP", VarLenBytes, OPT},
    {36, RB, "FilmKind", "ECCP", FilmType, REQ},
    {37, RB, "CodeFormat", "ECCP", EdgeType, REQ},
    {129, R2, "Header", "ECCP", DataValue, OPT},
    {39, R2, "Start", "ECCP", Position32, REQ},
    {39, R2, "Start", "ECCP", Position64, REQ},
    // EDEF
    {138, R2, "EffectID", "EDEF", UniqueName, REQ},
    {139, R2, "EffectName", "EDEF", String, OPT},
    {140, R2, "EffectDescription", "EDEF", String, OPT},
    {141, R2, "Bypass", "EDEF", ArgIDType, OPT},
    {142, R2, "isTimeWarp", "EDEF", Boolean, OPT},
    // EFFE
    {131, R2, "EffectKind", "EFFE", ObjRef, REQ},
    {132, R2, "EffectSlots", "EFFE", ObjRefArray, OPT},
    {133, R2, "BypassOverride", "EFFE", ArgIDType, OPT},
    {134, R2, "FinalRendering", "EFFE", ObjRef, OPT},
    {135, R2, "WorkingRendering", "EFFE", ObjRef, OPT},
    // ERAT
    {158, R2, "InputSegment", "ERAT", ObjRef, REQ},
    {159, R2, "InputEditRate", "ERAT", Rational, REQ},
    {160, R2, "InputOffset", "ERAT", Position32, REQ},
    {160, R2, "InputOffset", "ERAT", Position64, REQ},
    {161, R2, "ResultOffset", "ERAT", Position32, REQ},
    {161, R2, "ResultOffset", "ERAT", Position64, REQ},
    // ESLT
    {136, R2, "ArgID", "ESLT", ArgIDType, REQ},
    {137, R2, "ArgValue", "ESLT", ObjRef, REQ},
    // FILL
    {40, R1, "Version", "FILL", VersionType, OPT},
    // HEAD
    {41, R2, "Version", "HEAD", VersionType, REQ},
    {128, R2, "ToolkitVersion", "HEAD", Int32Array, OPT},
    {199, R2, "ByteOrder", "HEAD", Short, REQ},
    {200, R2, "LastModified", "HEAD", TimeStamp, REQ},
    {201, R2, "ClassDictionary", "HEAD", ObjRefArray, OPT},
    {130, R2, "PrimaryMobs", "HEAD", ObjRefArray, OPT},
    {156, R2, "DefinitionObjects", "HEAD", ObjRefArray, REQ},
    {157, R2, "Mobs", "HEAD", ObjRefArray, REQ},
    {202, R2, "MediaData", "HEAD", ObjRefArray, REQ},
    {203, RB, "IdentificationList", "HEAD", ObjRefArray, OPT},
    // IDAT
    {204, RB, "ImageData", "IDAT", DataValue, REQ},
    // IDNT
    {209, RB, "CompanyName", "IDNT", String, OPT},
    {210, RB, "ProductName", "IDNT", String, OPT},
    {211, RB, "ProductVersion", "IDNT", ProductVersion, REQ},
    {212, RB, "ProductVersionString", "IDNT", String, OPT},
    {213, RB, "ProductID", "IDNT", Long, REQ},
    {214, RB, "Date", "IDNT", TimeStamp, REQ},
    {215, RB, "ToolkitVersion", "IDNT", ProductVersion, REQ},
    {216, RB, "Platform", "IDNT", String, REQ},
    {217, RB, "IDByteOrder", "IDNT", Short, REQ},
    // MACL
    {50, R1, "Version", "MACL", VersionType, OPT},
    {51, R1, "VRef", "MACL", Short, OPT},
    {52, RB, "DirID", "MACL", Long, OPT},
    {53, RB, "FileName", "MACL", String, OPT},
    {54, R2, "VName", "MACL", String, OPT},
    // MASK
    {55, R1, "Version", "MASK", VersionType, OPT},
    {56, R1, "MaskBits", "MASK", Ulong, REQ},
    {57, R1, "IsDouble", "MASK", Boolean, REQ},
    // MDAT
    {162, RB, "MobID", "MDAT", UID, REQ},
    // MDES
    {58, R1, "Version", "MDES", VersionType, OPT},
    {59, R1, "MobKind", "MDES", PhysicalMobType, REQ},
    {60, RB, "Locator", "MDES", ObjRefArray, OPT},
    {205, RB, "KitCodecID", "MDES", String, OPT},
    {206, RB, "KitCodecDesc", "MDES", String, OPT},
    // MDFL
    {61, R1, "Version", "MDFL", VersionType, OPT},
    {63, R1, "SampleRate", "MDFL", ExactEditRate, REQ},
    {64, R1, "Length", "MDFL", Long, REQ},
    {62, RB, "IsOMFI", "MDFL", Boolean, REQ},
    {64, R2, "Length", "MDFL", Length32, REQ},
    {64, R2, "Length", "MDFL", Length64, REQ},
    {63, R2, "SampleRate", "MDFL", Rational, REQ},
    // MDFM
    {163, R2, "FilmFormat", "MDFM", FilmType, OPT},
    {164, R2, "FrameRate", "MDFM", Ulong, OPT},
    {165, R2, "PerforationsPerFrame", "MDFM", Uchar, OPT},
    {166, R2, "FilmAspectRatio", "MDFM", Rational, OPT},
    {167, R2, "Manufacturer", "MDFM", String, OPT},
    {168, R2, "Model", "MDFM", String, OPT},
    // MDTP
    {171, R2, "FormFactor", "MDTP", TapeCaseType, OPT},
    {172, R2, "VideoSignal", "MDTP", VideoSignalType, OPT},
    {173, R2, "TapeFormat", "MDTP", TapeFormatType, OPT},
    {174, R2, "Length", "MDTP", Ulong, OPT},
    {175, R2, "Manufacturer", "MDTP", String, OPT},
    {176, R2, "Model", "MDTP", String, OPT},
    // MGRP
    {169, R2, "Choices", "MGRP", ObjRefArray, REQ},
    {170, R2, "StillFrame", "MGRP", ObjRef, OPT},
    // MOBJ
    {65, R1, "Version", "MOBJ", VersionType, OPT},
    {68, R1, "UsageCode", "MOBJ", UsageCodeType, OPT},
    {69, R1, "StartPosition", "MOBJ", Long, REQ},
    {70, R1, "PhysicalMedia", "MOBJ", ObjRef, OPT},
    {66, RB, "MobID", "MOBJ", UID, REQ},
    {67, RB, "LastModified", "MOBJ", TimeStamp, REQ},
    {72, R2, "Slots", "MOBJ", ObjRefArray, REQ},
    {71, R2, "Name", "MOBJ", String, OPT},
    {73, R2, "CreationTime", "MOBJ", TimeStamp, REQ},
    {74, R2, "UserAttributes", "MOBJ", ObjRef, OPT},
    // MSLT
    {78, R2, "Segment", "MSLT", ObjRef, REQ},
    {79, R2, "EditRate", "MSLT", Rational, REQ},
    {80, R2, "TrackDesc", "MSLT", ObjRef, OPT},
    // NEST
    {150, R2, "Slots", "NEST", ObjRefArray, REQ},
    // NETL
    {218, R2, "URLString", "NETL", String, REQ},
    // OOBJ
    {155, R2, "ObjClass", "OOBJ", ClassID, REQ},
    // PDWN
    {219, R2, "InputSegment", "PDWN", ObjRef, REQ},
    {220, R2, "PulldownKind", "PDWN", PulldownKindType, REQ},
    {221, R2, "PhaseFrame", "PDWN", PhaseFrameType, REQ},
    {223, R2, "PulldownDirection", "PDWN", PulldownDirectionType, REQ},
    // REPT
    {81, R1, "Version", "REPT", VersionType, OPT},
    // SCLP
    {82, R1, "Version", "SCLP", VersionType, OPT},
    {84, R1, "SourceTrack", "SCLP", Short, REQ},
    {85, R1, "SourcePosition", "SCLP", Long, REQ},
    {86, R1, "FadeInLength", "SCLP", Long, OPT},
    {87, R1, "FadeInType", "SCLP", Long, OPT},
    {88, R1, "FadeOutLength", "SCLP", Long, OPT},
    {89, R1, "FadeOutType", "SCLP", Long, OPT},
    {83, RB, "SourceID", "SCLP", UID, OPT},
    {86, R2, "FadeInLength", "SCLP", Length32, OPT},
    {86, R2, "FadeInLength", "SCLP", Length64, OPT},
    {87, R2, "FadeInType", "SCLP", FadeType, OPT},
    {88, R2, "FadeOutLength", "SCLP", Length32, OPT},
    {88, R2, "FadeOutLength", "SCLP", Length64, OPT},
    {89, R2, "FadeOutType", "SCLP", FadeType, OPT},
    {90, R2, "SourceTrackID", "SCLP", Ulong, REQ},
    {91, R2, "StartTime", "SCLP", Position32, REQ},
    {91, R2, "StartTime", "SCLP", Position64, REQ},
    // SEQU
    {92, R1, "Version", "SEQU", VersionType, OPT},
    {93, R1, "Sequence", "SEQU", ObjRefArray, REQ},
    {94, R2, "Components", "SEQU", ObjRefArray, REQ},
    // SLCT
    {95, R1, "Version", "SLCT", VersionType, OPT},
    {96, R1, "IsGanged", "SLCT", Boolean, OPT},
    {97, R1, "SelectedTrack", "SLCT", Short, REQ},
    {153, R2, "Selected", "SLCT", ObjRef, REQ},
    {154, R2, "Alternates", "SLCT", ObjRefArray, OPT},
    // SMOB
    {177, R2, "MediaDescription", "SMOB", ObjRef, REQ},
    // SPED
    {98, R1, "Version", "SPED", VersionType, OPT},
    {99, R1, "Numerator", "SPED", Long, REQ},
    {100, R1, "Denominator", "SPED", Long, REQ},
    // SREF
    {151, R2, "RelativeScope", "SREF", Ulong, REQ},
    {152, R2, "RelativeSlot", "SREF", Ulong, REQ},
    // TCCP
    {101, R1, "Version", "TCCP", VersionType, OPT},
    {102, R1, "Flags", "TCCP", Long, REQ},
    {103, R1, "FPS", "TCCP", Short, REQ},
    {104, R1, "StartTC", "TCCP", Long, REQ},
    {106, R2, "Drop", "TCCP", Boolean, REQ},
    {103, R2, "FPS", "TCCP", Ushort, REQ},
    {105, R2, "Start", "TCCP", Position32, REQ},
    {105, R2, "Start", "TCCP", Position64, REQ},
    // TRAK
    {107, R1, "Version", "TRAK", VersionType, OPT},
    {108, R1, "LabelNumber", "TRAK", Short, OPT},
    {109, R1, "Attributes", "TRAK", ObjRef, OPT},
    {110, R1, "FillerProxy", "TRAK", ObjRef, OPT},
    {111, R1, "TrackComponent", "TRAK", ObjRef, REQ},
    // TRAN
    {112, R1, "Version", "TRAN", VersionType, OPT},
    {113, R1, "CutPoint", "TRAN", Long, REQ},
    {113, R2, "CutPoint", "TRAN", Position32, REQ},
    {113, R2, "CutPoint", "TRAN", Position64, REQ},
    {114, R2, "Effect", "TRAN", ObjRef, REQ},
    // TRKD
    {178, R2, "Origin", "TRKD", Position32, REQ},
    {178, R2, "Origin", "TRKD", Position64, REQ},
    {179, R2, "TrackID", "TRKD", Ulong, REQ},
    {180, R2, "TrackName", "TRKD", String, OPT},
    {181, R2, "PhysicalTrack", "TRKD", Ulong, OPT},
    // TRKG
    {115, R1, "Version", "TRKG", VersionType, OPT},
    {116, R1, "GroupLength", "TRKG", Long, REQ},
    {117, R1, "Tracks", "TRKG", ObjRefArray, REQ},
    // TRKR
    {118, R1, "Version", "TRKR", VersionType, OPT},
    {119, R1, "RelativeScope", "TRKR", Short, REQ},
    {120, R1, "RelativeTrack", "TRKR", Short, REQ},
    // TXTL
    {121, R1, "Version", "TXTL", VersionType, OPT},
    {122, RB, "Name", "TXTL", String, OPT},
    // UNXL
    {123, R1, "Version", "UNXL", VersionType, OPT},
    {124, RB, "PathName", "UNXL", String, OPT},
    // VVAL
    {144, R2, "Interpolation", "VVAL", InterpKind, REQ},
    {145, R2, "PointList", "VVAL", ObjRefArray, REQ},
    // WARP
    {125, R1, "Version", "WARP", VersionType, OPT},
    {126, R1, "EditRate", "WARP", ExactEditRate, OPT},
    {127, R1, "PhaseOffset", "WARP", Short, REQ},
    // WINL
    {197, R2, "PathName", "WINL", String, REQ},
    {198, R2, "Shortcut", "WINL", DataValue, OPT},
    // TIFD
    {224, R1, "Version", "TIFD", VersionType, OPT},
    {230, R1, "Summary", "TIFD", VarLenBytes, REQ},
    {225, RB, "IsUniform", "TIFD", Boolean, REQ},
    {226, RB, "IsContiguous", "TIFD", Boolean, REQ},
    {227, RB, "TrailingLines", "TIFD", Long, OPT},
    {228, RB, "LeadingLines", "TIFD", Long, OPT},
    {229, RB, "JPEGTableID", "TIFD", JPEGTableIDType, OPT},
    {230, R2, "Summary", "TIFD", DataValue, REQ},
    // TIFF
    {231, R1, "Version", "TIFF", VersionType, OPT},
    {232, R1, "MobID", "TIFF", UID, REQ},
    {233, R1, "Data", "TIFF", VarLenBytes, REQ},
    {233, R2, "ImageData", "TIFF", DataValue, REQ},
    // AIFC
    {236, R1, "Version", "AIFC", VersionType, OPT},
    {237, R1, "MobID", "AIFC", UID, REQ},
    {238, R1, "Data", "AIFC", VarLenBytes, REQ},
    {238, R2, "AudioData", "AIFC", DataValue, REQ},
    // AIFD
    {234, R1, "Version", "AIFD", Long, OPT},
    {235, R1, "Summary", "AIFD", VarLenBytes, REQ},
    {235, R2, "Summary", "AIFD", DataValue, REQ},
    // WAVE
    {241, R1, "Version", "WAVE", VersionType, OPT},
    {242, R1, "MobID", "WAVE", UID, REQ},
    {243, R1, "Data", "WAVE", VarLenBytes, REQ},
    {243, R2, "AudioData", "WAVE", DataValue, REQ},
    // WAVD
    {239, R1, "Version", "WAVD", Long, OPT},
    {240, R1, "Summary", "WAVD", VarLenBytes, REQ},
    {240, R2, "Summary", "WAVD", DataValue, REQ},
};

} // namespace

// The table lies in static storage for the whole run, so the pointer stays valid, may be kept, and
// must not be freed. Its initializers are all constants, which means it is complete before any
// dynamic initialization runs, and a call made from another static initializer already sees every
// row. No marker row closes the table, so a caller that walks it needs the count. Adding a row
// takes no other change here, because the count follows the array.
const omfsClassDesc* omfsStandardClasses(size_t* count) {
  // A null count is allowed for a caller that wants the pointer alone. std::size works because
  // kClasses is still an array at this point; the caller receives a plain pointer, from which the
  // length can no longer be told, so it has to leave by this parameter.
  if (count)
    *count = std::size(kClasses);
  // Rows go out in the order they are written, which puts superclasses first. Sorting the table by
  // class ID would lose that: ATCP would come before CLIP and CPNT, the two classes it descends
  // from.
  return kClasses;
}

// Both revisions share this one list, so a code can come up twice in a walk: 3 appears first as
// "Char" for 1.x and then as "Int8" for 2.x. A caller has to pick the rows of its revision,
// counting RB rows for either, before it uses the code as a key. After that choice each code is
// left exactly once. Lifetime and ownership are those of the class table.
const omfsTypeDesc* omfsStandardTypes(size_t* count) {
  // This is a number of rows and says nothing about the highest code. An array indexed by type
  // code needs 56 places, for 0 to 55, however many rows there are.
  if (count)
    *count = std::size(kTypes);
  // A position in the result is not a type code. The two agree up to row 3, which is "Char", but
  // row 4 is "Int8" and has code 3 again, and from there on they differ. A lookup by code has to
  // compare the code field.
  return kTypes;
}

// Choosing the rows of one revision does not make the code unique here, unlike in the type table:
// 31 in 2.x still yields two rows, one for Length32 and one for Length64. Whoever registers them
// has to add the second type to the property and keep the first, or values stored in the other
// width would not match. The class ID is null for properties without class, so it must be checked
// before it is compared as a string; the class table marks a missing superclass with "" instead.
const omfsPropDesc* omfsStandardProperties(size_t* count) {
  // Rows are counted, not properties: CutPoint, code 113, counts three times, once for 1.x and
  // once for each of its two 2.x types. A container with one entry per code ends up smaller than
  // this number.
  if (count)
    *count = std::size(kProperties);
  // Row 0 is the placeholder NoProperty with code 0 and NoType. Codes match positions for the
  // first seven rows only, 0 to 6; the next row is already code 41, so the result cannot be
  // indexed by property code.
  return kProperties;
}
