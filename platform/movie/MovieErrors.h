#pragma once
// The movie layer's result codes, all in one place: the numbers callers of
// the movie calls, the image codecs, the standard compression component and
// the sound calls test for. Beside them every call may answer the toolbox's
// general codes (paramErr, memFullErr, file codes).
#include "toolbox/ToolboxTypes.h"

enum MoviesResult : OSErr {
  // Sound resources and sound files.
  notEnoughHardwareErr = -201,
  badFormat = -206,  // not a sound resource or file we can read

  // Movies, tracks, media and their files.
  rfNumErr = -51,                  // not an open movie file
  couldNotResolveDataRef = -2000,  // the movie is still made
  badImageDescription = -2001,
  badPublicMovieAtom = -2002,  // a damaged movie atom
  cantFindHandler = -2003,
  noMediaHandler = -2006,
  invalidMedia = -2008,
  invalidTrack = -2009,
  invalidMovie = -2010,
  invalidSampleTable = -2011,
  invalidDataRef = -2012,
  invalidDuration = -2014,
  invalidTime = -2015,
  cantPutPublicMovieAtom = -2016,
  badEditList = -2017,
  mediaTypesDontMatch = -2018,
  progressProcAborted = -2019,
  invalidEditState = -2023,
  nonMatchingEditState = -2024,
  userDataItemNotFound = -2026,
  maxSizeToGrowTooSmall = -2027,
  badTrackIndex = -2028,
  trackIDNotFound = -2029,
  trackNotInMovie = -2030,
  invalidSampleNum = -2037,
  invalidSampleDescIndex = -2039,
  invalidSampleDescription = -2041,
  dataNotOpenForRead = -2042,
  dataNotOpenForWrite = -2043,
  endOfDataReached = -2046,
  badDataRefIndex = -2050,
  noDefaultDataRef = -2051,
  featureUnsupported = -2053,  // among others: a fragmented movie
  // A file named or begun as a raw DV stream that holds no whole frame
  // that begins as a DV frame does.
  dvStreamDamagedErr = -2070,

  // Image compression.
  codecErr = -8960,           // the codec failed on these bytes
  noCodecErr = -8961,         // no codec of that type
  codecUnimpErr = -8962,      // the codec cannot do that (palette and grey depths, for one)
  codecSizeErr = -8963,       // a picture size the codec refuses
  codecBadDataErr = -8969,    // the compressed bytes are damaged or short
  scNoSequenceErr = -8970,    // a frame without a begun sequence
  scTypeNotFoundErr = -8971,  // an unknown settings type
  codecOpenErr = -8973,       // the codec could not be opened
};
