#pragma once
// Time values: counts of edit units at a rational edit rate, as the project
// file stores them, and the text forms of a time.
//
// Edit rates reach these functions from project files. A rate with a zero or
// negative numerator or denominator, or below one unit per second, fails with
// kErrObjectRead (through the failure routine) instead of dividing by zero.
#include <cstdint>

struct EditRate {
  int32_t numerator = 0;
  int32_t denominator = 0;
};

// Laid out as count, rate numerator, rate denominator.
struct TimeValue {
  int32_t count = 0;
  EditRate rate;
};

void MakeEditRate(long fps, EditRate* out);  // {fps, 1}
void CopyEditRate(const EditRate* from, EditRate* to);
void CopyTimeValue(const TimeValue* from, TimeValue* to);
// Field by field: 2997/100 and 29970/1000 are different rates.
bool EditRatesEqual(const EditRate* a, const EditRate* b);

// Whole frames per second: 2997/100 counts as 30, other rates divide down.
void GetFramesPerSecond(const EditRate* rate, long* fps);

// Converts the count to the target rate, rounding to the nearest unit (halves
// away from zero); the result saturates at the limits of a 32-bit count.
void ConvertTimeRate(TimeValue* value, const EditRate* target);
void ConvertFrameCount(const long* count, const long* fromFps, long* out, const long* toFps);
// The count (at rate) in units of a sound's scale (samples a second),
// rounded as ConvertTimeRate rounds. An NTSC frame (a count at 2997/100, or
// a hundred units of a scale of 2997) lasts 1001/30000 s: frame n's sound
// starts at sample n x 1001 x scale / 30000, wherever it is counted.
int32_t CountInSoundScale(int32_t count, const EditRate& rate, int32_t scale);

// a += b (or a -= b), with b converted to a's rate first; a keeps its rate.
void AddTimeValue(TimeValue* a, const TimeValue* b);
void SubtractTimeValue(TimeValue* a, const TimeValue* b);

// Movie time scale for a rate (2997 for NTSC, else 600) and the duration of
// one frame in it; frameDuration may be null.
void GetQTTimeScale(const EditRate* rate, long* scale, long* frameDuration);

// Splits seconds into fields at an integer rate. Frames are rounded; a
// rounded-up frame carries through seconds, minutes and hours.
void SecondsToTimecodeFields(double seconds, short fps, long* hours, long* minutes, long* secs,
                             long* frames);

// The text forms below are length-prefixed strings of at most 15 characters:
// text must hold 16 bytes. Both return text.
//
// "hh:mm:ss;ff"; with shortForm and no hours, "mm:ss;ff", or "ss;ff" when
// the minutes are 0 too.
unsigned char* FormatTimecode(double seconds, unsigned char* text, short fps, bool shortForm);
// "hh:mm:ss:ff", or "hh:mm:ss;ff" with drop-frame numbering. A negative
// count is written as "-" followed by the text of its magnitude. fps below 1
// fails with kErrObjectRead.
unsigned char* FramesToTimecodeText(long frames, unsigned char* text, short fps, bool dropFrame);
// Drop-frame numbering: the count of non-drop labels that a drop-frame count
// shows, where two labels are skipped at the start of every minute except
// each tenth. fps must be at least 1.
uint64_t DropFrameLabelCount(uint64_t count, uint64_t fps);

// What keeps hours, minutes, seconds and frames from naming a timecode of
// one day at fps frames a second.
enum class TimecodeFieldFault {
  kNone,
  kHours,     // past 23
  kMinutes,   // past 59
  kSeconds,   // past 59
  kFrames,    // fps or more
  kSkipped,   // a label drop-frame numbering skips: frames 00 and 01 of
              // second 00 of every minute but each tenth
  kNegative,  // a field below 0
};
TimecodeFieldFault CheckTimecodeFields(long hours, long minutes, long seconds, long frames,
                                       short fps, bool dropFrame);

// Reads a length-prefixed "hh:mm:ss:ff" (drop-frame: any separators) back into
// a frame count. A leading "-" makes the whole time negative. Missing fields
// count as 0. fps below 1 fails with kErrObjectRead.
void ParseTimecode(long* frames, const unsigned char* text, short fps, bool dropFrame);
