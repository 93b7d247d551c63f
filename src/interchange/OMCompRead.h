// The read side of compositions: class predicates, datakind tests, the mob
// kind tests, the per-class information readers and the counters, plus the
// edit-rate and pulldown conversions built on them. Predicates answer a
// boolean and report through their last argument (which may be null); every
// other call answers a result code. Out-parameters may be null unless noted.
#pragma once

#include "interchange/OMIterators.h"
#include "storage/toolkit/OMTypes.h"

#ifdef __cplusplus
extern "C" {
#endif

// A pulldown of a kind other than 0-3; the toolkit's message table has no
// text for it.
enum { OM_ERR_BAD_PULLDOWN_KIND = 163 };

// Match directions of the datakind tests.
typedef omfInt32 omfDatakindDirection_t;
// The parameter type is a plain 32-bit integer, so the compiler accepts values outside these
// three; pass one of the named constants.
enum { kExactMatch = 0, kConvertTo = 1, kConvertFrom = 2 };

// The three fields only mean something together: in OMF a clip names a mob by its ID, a track
// inside that mob by track ID, and a place on that track. omfiSourceClipGetRef fills this alone,
// while omfiSourceClipGetInfo gives it beside the datakind and length.
typedef struct {
  omfUID_t sourceID;
  omfTrackID_t sourceTrackID;
  // In OMF this counts in the edit units of the referenced track, not of the track holding the
  // clip, so convert before adding it to a local position when the two rates differ.
  omfPosition_t startTime;
} omfSourceRef_t;

typedef omfInt32 omfFadeType_t;
// The default fade is optional in an OMF mob, so the flag travels with the values. Check valid
// before using the other fields.
typedef struct {
  omfLength_t fadeLength;
  omfFadeType_t fadeType;
  // The rate that fadeLength counts in, which can differ from the rate of the track being faded. A
  // length of 10 at 25/1 lasts 0.4 seconds.
  omfRational_t fadeEditUnit;
  omfBool valid;
} omfDefaultFade_t;

typedef omfInt32 omfFilmType_t;
typedef omfInt32 omfEdgeType_t;
// An eight-character header fills its array and leaves no room for a closing zero, so bound any
// copy or print of it to eight characters.
typedef struct {
  omfUInt32 startFrame;
  omfFilmType_t filmKind;
  omfEdgeType_t codeFormat;
  char header[8];
} omfEdgecode_t;

// These names are aliases of one integer type, so the compiler will not catch an argument ID
// passed where an edit hint or interpolation kind is meant.
typedef omfInt32 omfArgIDType_t;
typedef omfInt32 omfInterpKind_t;
typedef omfInt32 omfEditHint_t;

// ---- class predicates ----
omfBool omfiIsAComponent(omfHdl_t file, omfObject_t obj, omfErr_t* error);
// OMF classes form a tree, so one object can belong to several of the classes tested here: a
// source clip is also a segment and a component, while a transition is a component but not a
// segment. When sorting objects, test the narrower class before the wider one. The boolean alone
// does not explain a failure; pass an error pointer where that matters.
omfBool omfiIsASegment(omfHdl_t file, omfObject_t obj, omfErr_t* error);
omfBool omfiIsASourceClip(omfHdl_t file, omfObject_t obj, omfErr_t* error);
omfBool omfiIsAnEdgecodeClip(omfHdl_t file, omfObject_t obj, omfErr_t* error);
omfBool omfiIsATimecodeClip(omfHdl_t file, omfObject_t obj, omfErr_t* error);
omfBool omfiIsAVaryValue(omfHdl_t file, omfObject_t obj, omfErr_t* error);
omfBool omfiIsAConstValue(omfHdl_t file, omfObject_t obj, omfErr_t* error);
omfBool omfiIsAFiller(omfHdl_t file, omfObject_t obj, omfErr_t* error);
omfBool omfiIsAnEffect(omfHdl_t file, omfObject_t obj, omfErr_t* error);
omfBool omfiIsANestedScope(omfHdl_t file, omfObject_t obj, omfErr_t* error);
omfBool omfiIsAScopeRef(omfHdl_t file, omfObject_t obj, omfErr_t* error);
omfBool omfiIsASelector(omfHdl_t file, omfObject_t obj, omfErr_t* error);
omfBool omfiIsASequence(omfHdl_t file, omfObject_t obj, omfErr_t* error);
omfBool omfiIsATransition(omfHdl_t file, omfObject_t obj, omfErr_t* error);
omfBool omfiIsADatakind(omfHdl_t file, omfObject_t obj, omfErr_t* error);
omfBool omfiIsAnEffectDef(omfHdl_t file, omfObject_t obj, omfErr_t* error);
omfBool omfiIsAMediaGroup(omfHdl_t file, omfObject_t obj, omfErr_t* error);
omfBool omfiIsAMob(omfHdl_t file, omfObject_t obj, omfErr_t* error);

// ---- datakinds ----
omfErr_t omfiDatakindGetName(omfHdl_t file, omfDDefObj_t datakind, omfInt32 bufSize, char* name);
// The datakinds that have a test of their own: omfiIs<Kind>Kind each.
#define OMF_DATAKIND_KINDS(X)                                                               \
  X(Char)                                                                                   \
  X(UInt8) X(UInt16) X(UInt32) X(Int8) X(Int16) X(Int32) X(Rational) X(Boolean) X(String)   \
      X(ColorSpace) X(Color) X(Distance) X(Point) X(DirectionCode) X(Polynomial) X(Picture) \
          X(Matte) X(PictureWithMatte) X(Sound) X(StereoSound) X(Timecode) X(Edgecode)
// Pasting builds the function name, so X(Char) declares omfiIsCharKind(file, datakind, direction,
// error). A name added to the list gains a declaration here but still needs a definition, or calls
// to it fail to link. The list macro stays defined after this header, while this helper is removed
// once used.
#define OMF_DATAKIND_TEST(K)                                                                      \
  omfBool omfiIs##K##Kind(omfHdl_t file, omfDDefObj_t datakind, omfDatakindDirection_t direction, \
                          omfErr_t* error);
OMF_DATAKIND_KINDS(OMF_DATAKIND_TEST)
#undef OMF_DATAKIND_TEST
omfBool omfiIsMediaKind(omfHdl_t file, omfDDefObj_t datakind, omfErr_t* error);
omfErr_t omfiObjectGetDatakind(omfHdl_t file, omfObject_t obj, omfDDefObj_t* datakind);

// ---- mob kinds ----
omfBool omfiIsASourceMob(omfHdl_t file, omfMobObj_t mob, omfErr_t* error);
omfBool omfiIsACompositionMob(omfHdl_t file, omfMobObj_t mob, omfErr_t* error);
omfBool omfiIsAMasterMob(omfHdl_t file, omfMobObj_t mob, omfErr_t* error);
// In OMF, file, tape and film mobs are source mobs told apart by their media descriptor, so these
// tests overlap with omfiIsASourceMob and do not exclude it.
omfBool omfiIsAFileMob(omfHdl_t file, omfMobObj_t mob, omfErr_t* error);
omfBool omfiIsATapeMob(omfHdl_t file, omfMobObj_t mob, omfErr_t* error);
omfBool omfiIsAFilmMob(omfHdl_t file, omfMobObj_t mob, omfErr_t* error);
omfBool omfiIsAPrimaryMob(omfHdl_t file, omfMobObj_t mob, omfErr_t* error);
// Whether a mob is of a mob kind (0-6); other kinds match nothing.
omfBool omfiMobIsOfKind(omfHdl_t file, omfMobObj_t mob, omfMobKind_t kind, omfErr_t* error);

// ---- information readers ----
omfErr_t omfiComponentGetInfo(omfHdl_t file, omfCpntObj_t component, omfDDefObj_t* datakind,
                              omfLength_t* length);
// This reader and the three after it share one signature with omfiComponentGetInfo, so the call
// chosen, not its argument types, states which class is expected. Pass null for a result that is
// not wanted.
omfErr_t omfiFillerGetInfo(omfHdl_t file, omfCpntObj_t filler, omfDDefObj_t* datakind,
                           omfLength_t* length);
omfErr_t omfiSequenceGetInfo(omfHdl_t file, omfCpntObj_t sequence, omfDDefObj_t* datakind,
                             omfLength_t* length);
omfErr_t omfiNestedScopeGetInfo(omfHdl_t file, omfCpntObj_t scope, omfDDefObj_t* datakind,
                                omfLength_t* length);
omfErr_t omfiMediaGroupGetInfo(omfHdl_t file, omfCpntObj_t group, omfDDefObj_t* datakind,
                               omfLength_t* length);
omfErr_t omfiSourceClipGetInfo(omfHdl_t file, omfCpntObj_t clip, omfDDefObj_t* datakind,
                               omfLength_t* length, omfSourceRef_t* sourceRef);
omfErr_t omfiSourceClipGetRef(omfHdl_t file, omfCpntObj_t clip, omfSourceRef_t* sourceRef);
omfErr_t omfiSourceClipResolveRef(omfHdl_t file, omfCpntObj_t clip, omfMobObj_t* mob);
// Presence is reported apart from length and type for each end, so a clip with no fade can be told
// from one whose fade length is zero. Test the present flag before reading the matching length and
// type.
omfErr_t omfiSourceClipGetFade(omfHdl_t file, omfCpntObj_t clip, omfInt32* fadeInLen,
                               omfFadeType_t* fadeInType, omfBool* fadeInPresent,
                               omfInt32* fadeOutLen, omfFadeType_t* fadeOutType,
                               omfBool* fadeOutPresent);
// The edit rate is what gives positions and lengths inside the segment their duration: 50 units
// last 2 seconds at 25/1, but only 1 second at 50/1.
omfErr_t omfiMobSlotGetInfo(omfHdl_t file, omfMSlotObj_t slot, omfRational_t* editRate,
                            omfSegObj_t* segment);
// nameSize is the capacity of the name buffer, and belongs to that argument alone; the ID and the
// two time stamps go to fixed-size types.
omfErr_t omfiMobGetInfo(omfHdl_t file, omfMobObj_t mob, omfUID_t* mobID, omfInt32 nameSize,
                        char* name, omfTimeStamp_t* lastModified, omfTimeStamp_t* creationTime);
omfErr_t omfiMobGetMobID(omfHdl_t file, omfMobObj_t mob, omfUID_t* mobID);
omfErr_t omfiTimecodeGetInfo(omfHdl_t file, omfCpntObj_t clip, omfDDefObj_t* datakind,
                             omfLength_t* length, omfTimecode_t* timecode);
omfErr_t omfiEdgecodeGetInfo(omfHdl_t file, omfCpntObj_t clip, omfDDefObj_t* datakind,
                             omfLength_t* length, omfEdgecode_t* edgecode);
omfErr_t omfiEffectGetInfo(omfHdl_t file, omfEffObj_t effect, omfDDefObj_t* datakind,
                           omfLength_t* length, omfEDefObj_t* effectDef);
// Each of the three text results has its own capacity, given just before its buffer. Keep each
// pair together, since the three sizes share one type and a mix-up compiles.
omfErr_t omfiEffectDefGetInfo(omfHdl_t file, omfEDefObj_t def, omfInt32 idSize, char* effectID,
                              omfInt32 nameSize, char* name, omfInt32 descSize, char* desc,
                              omfArgIDType_t* bypass, omfBool* isTimeWarp);
omfErr_t omfiEffectSlotGetInfo(omfHdl_t file, omfESlotObj_t slot, omfArgIDType_t* argID,
                               omfSegObj_t* argValue);
omfErr_t omfiSelectorGetInfo(omfHdl_t file, omfCpntObj_t selector, omfDDefObj_t* datakind,
                             omfLength_t* length, omfSegObj_t* selected);
// In OMF the cut point is measured from the start of the transition and marks where a plain cut
// would fall if the effect were dropped. With length 10 and cut point 4, the cut falls 4 units in.
omfErr_t omfiTransitionGetInfo(omfHdl_t file, omfCpntObj_t transition, omfDDefObj_t* datakind,
                               omfLength_t* length, omfPosition_t* cutPoint, omfEffObj_t* effect);
// Both numbers are relative, as OMF defines them: a relScope of 0 is the scope holding the
// reference and 1 the scope around it, while relSlot counts backwards to an earlier slot. Moving a
// reference to another slot therefore changes what it points at.
omfErr_t omfiScopeRefGetInfo(omfHdl_t file, omfCpntObj_t ref, omfDDefObj_t* datakind,
                             omfLength_t* length, omfUInt32* relScope, omfUInt32* relSlot);
// The capacity is 64 bits wide here but 32 bits in omfiControlPtGetInfo, and both report the bytes
// read in 32 bits. Mind the narrowing when sharing size variables between them.
omfErr_t omfiConstValueGetInfo(omfHdl_t file, omfCpntObj_t value, omfDDefObj_t* datakind,
                               omfLength_t* length, omfInt64 valueSize, omfUInt32* bytesRead,
                               void* valueBuffer);
omfErr_t omfiVaryValueGetInfo(omfHdl_t file, omfCpntObj_t value, omfDDefObj_t* datakind,
                              omfLength_t* length, omfInterpKind_t* interpolation);
// In OMF the time is a fraction of the varying value's length, not a count of edit units: 1/2 is
// the middle, whatever the length.
omfErr_t omfiControlPtGetInfo(omfHdl_t file, omfObject_t point, omfRational_t* time,
                              omfEditHint_t* editHint, omfDDefObj_t* datakind, omfUInt32 valueSize,
                              omfUInt32* bytesRead, void* value);
// The size comes back in the same 64-bit type that omfiConstValueGetInfo takes as its capacity, so
// it can be used to allocate the buffer and then be passed on unchanged.
omfErr_t omfiDataValueGetSize(omfHdl_t file, omfObject_t value, omfInt64* size);
omfErr_t omfiEffectGetFinalRender(omfHdl_t file, omfEffObj_t effect, omfCpntObj_t* clip);
omfErr_t omfiEffectGetWorkingRender(omfHdl_t file, omfEffObj_t effect, omfCpntObj_t* clip);
omfErr_t omfiEffectGetBypassOverride(omfHdl_t file, omfEffObj_t effect, omfArgIDType_t* argID);
omfBool omfiEffectIsATimeWarp(omfHdl_t file, omfEffObj_t effect, omfErr_t* error);
omfErr_t omfiTrackGetPhysicalNum(omfHdl_t file, omfTrackObj_t track, omfUInt32* number);
omfErr_t omfiMobGetDefaultFade(omfHdl_t file, omfMobObj_t mob, omfDefaultFade_t* fade);

// ---- counters ----
omfErr_t omfiMobGetNumSlots(omfHdl_t file, omfMobObj_t mob, omfInt32* count);
omfErr_t omfiSequenceGetNumCpnts(omfHdl_t file, omfCpntObj_t sequence, omfInt32* count);
// OMF keeps the alternates apart from the selected segment, which omfiSelectorGetInfo returns. A
// selector with 2 alternates therefore offers 3 choices.
omfErr_t omfiSelectorGetNumAltSlots(omfHdl_t file, omfCpntObj_t selector, omfInt32* count);
omfErr_t omfiNestedScopeGetNumSlots(omfHdl_t file, omfCpntObj_t scope, omfInt32* count);
omfErr_t omfiEffectGetNumSlots(omfHdl_t file, omfEffObj_t effect, omfInt32* count);
omfErr_t omfiVaryValueGetNumPoints(omfHdl_t file, omfCpntObj_t value, omfInt32* count);
omfErr_t omfiMobGetNumComments(omfHdl_t file, omfMobObj_t mob, omfInt32* count);

// ---- look-ups ----
omfErr_t omfiMobFindTrackByID(omfHdl_t file, omfMobObj_t mob, omfTrackID_t trackID,
                              omfTrackObj_t* track);
// listProp picks which of the file's mob lists is searched, so the index is meaningful only
// together with that same property.
omfErr_t omfiFindMobInList(omfHdl_t file, omfUID_t mobID, omfProperty_t listProp, omfInt32* index,
                           omfMobObj_t* mob);

// ---- sequence walk ----
// Steps over a sequence's components and gives each one's offset in the
// sequence (transitions overlap the component before them).
omfErr_t omfiSequenceGetNextCpnt(omfIterHdl_t iter, omfCpntObj_t sequence,
                                 const omfSearchCrit_t* criteria, omfPosition_t* offset,
                                 omfCpntObj_t* component);

// ---- conversions ----
typedef omfInt32 omfRounding_t;
// The choice matters only when the converted position falls between two units: 6.25 becomes 6 with
// floor and 7 with ceiling.
enum { kRoundFloor = 0, kRoundCeiling = 1 };
// Rates are units per second as fractions, so a position scales by the destination rate over the
// source rate. Position 5 at 24/1 lies at 5 * 30 / 24 = 6.25 at 30/1. Passing 30000 and 1001 keeps
// NTSC rates exact, where a rounded 29.97 would drift.
omfErr_t omfiConvertEditRate(omfInt32 srcNumerator, omfInt32 srcDenominator,
                             omfPosition_t srcPosition, omfInt32 destNumerator,
                             omfInt32 destDenominator, omfRounding_t rounding,
                             omfPosition_t* destPosition);
// Pulldown does not pair frames one to one: in the usual film-to-NTSC pattern 4 film frames fill 5
// video frames. An offset alone cannot say where in the pattern it falls, so the phase is returned
// beside it.
omfErr_t omfiPulldownMapOffset(omfHdl_t file, omfObject_t pulldown, omfPosition_t offset,
                               omfBool reverse, omfPosition_t* result, omfInt32* phase);
omfErr_t omfiOffsetToMobTimecode(omfHdl_t file, omfMobObj_t mob, omfSegObj_t tcSegment,
                                 omfPosition_t offset, omfTimecode_t* result);

#ifdef __cplusplus
}  // extern "C"
#endif
