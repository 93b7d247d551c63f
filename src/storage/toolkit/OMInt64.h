// 64-bit arithmetic of the toolkit and the container library, 64-bit values
// and timecodes as text, and conversions between edit rates and floats.
#pragma once

#include "storage/toolkit/OMTypes.h"

#ifdef __cplusplus
extern "C" {
#endif

omfErr_t omfsMakeInt64(omfInt32 high, omfUInt32 low, omfInt64* result);
omfErr_t omfsDecomposeInt64(omfInt64 value, omfInt32* high, omfUInt32* low);
// Adds the amount as an unsigned number.
omfErr_t omfsAddInt32toInt64(omfUInt32 amount, omfInt64* value);
// Subtracts the amount as a signed number.
omfErr_t omfsSubInt32fromInt64(omfInt32 amount, omfInt64* value);
omfErr_t omfsAddInt64toInt64(omfInt64 amount, omfInt64* value);
omfErr_t omfsSubInt64fromInt64(omfInt64 amount, omfInt64* value);
// The low 64 bits of the product.
omfErr_t omfsMultInt32byInt64(omfInt32 factor, omfInt64 value, omfInt64* product);
// Truncates toward zero; the remainder has the dividend's sign.
omfErr_t omfsDivideInt64byInt32(omfInt64 dividend, omfInt32 divisor, omfInt64* quotient,
                                omfInt32* remainder);
omfErr_t omfsTruncInt64toInt32(omfInt64 value, omfInt32* result);
omfErr_t omfsTruncInt64toUInt32(omfInt64 value, omfUInt32* result);
omfErr_t omfsInt64AndInt64(omfInt64 mask, omfInt64* value);
omfErr_t omfsInt64ToString(omfInt64 value, omfUInt8 base, omfInt32 bufferSize, char* buffer);

// Splits a frame count into timecode fields, counting drop-frame when drop
// is set. A count of a day or more is taken modulo 24 hours.
omfErr_t omfsFramesToTimecodeFields(omfUInt32 frames, omfUInt16 fps, omfBool drop, omfUInt16* hours,
                                    omfUInt16* minutes, omfUInt16* seconds, omfUInt16* framesField);
omfErr_t omfsTimecodeToString(omfTimecode_t timecode, omfInt32 bufferSize, char* buffer);
omfErr_t omfsStringToTimecode(const char* text, omfInt32 rateNumerator, omfInt32 rateDenominator,
                              omfTimecode_t* timecode);

double omfsRationalToFloat(omfInt32 numerator, omfInt32 denominator);
omfRational_t omfsFloatToRational(double rate);

#ifdef __cplusplus
}  // extern "C"
#endif
