/*
 * Stores one event's fields and moves them in and out as a whole record, cutting text to the field
 * sizes on the way. The constructor fills an event through SetAll, and GetAll writes the same
 * fields back out. Events and bare records share one classification helper, so both get the same
 * answer for the same source range and edit type.
 */
#include "edl/NLEdlEvent.h"

#include <cmath>
#include <cstring>

void CopyEdlText(char* field, size_t size, const char* text) {
  // With no room even for the terminator nothing is written; size - 1 below would wrap to a huge
  // limit.
  if (size == 0) return;
  // A null text leaves an empty field. Bytes after the terminator keep their old contents.
  size_t n = text ? strnlen(text, size - 1) : 0;
  if (n) std::memcpy(field, text, n);
  field[n] = 0;
}

NLEdlEvent::NLEdlEvent(uint8_t dropFrame, int32_t number, NLEdlEventRecord record) {
  SetAll(dropFrame, number, record);
}

size_t NLEdlEvent::GetObjectName(char* buffer, size_t size) const {
  CopyEdlText(buffer, size, reelName_.c_str());
  // A size of 0 must not read buffer, which was never terminated.
  return size ? std::strlen(buffer) + 1 : 0;
}

void NLEdlEvent::SetObjectName(const char* name) {
  reelName_.assign(name ? name : "", name ? strnlen(name, kEdlReelSize - 1) : 0);
}
void NLEdlEvent::SetEditType(const char* type) { CopyEdlText(editType_, sizeof editType_, type); }
void NLEdlEvent::SetClipName(const char* name) { CopyEdlText(clipName_, sizeof clipName_, name); }

void NLEdlEvent::SetAll(uint8_t dropFrame, int32_t number, NLEdlEventRecord record) {
  dropFrame_ = dropFrame;
  eventNumber_ = number;
  // The record's texts may arrive unterminated: each copy stops at its field.
  record.reelName[kEdlReelSize - 1] = 0;
  record.editType[kEdlEditTypeSize - 1] = 0;
  record.clipName[kEdlClipNameSize - 1] = 0;
  SetObjectName(record.reelName);
  SetChannelInfo(uint16_t(record.channelKind), record.channel);
  SetEditType(record.editType);
  transitionLength_ = record.transitionLength;
  SetSourceRange(record.sourceIn, record.sourceOut);
  SetRecordRange(record.recordIn, record.recordOut);
  SetClipName(record.clipName);
  SetAudioLevels(record.gainA, record.pan, record.gainB);
  speed_ = record.speed;
  volume_ = record.volume;
}

void NLEdlEvent::GetAll(NLEdlEventRecord* r) const {
  r->dropFrame = dropFrame_;
  r->eventNumber = eventNumber_;
  CopyEdlText(r->reelName, sizeof r->reelName, reelName_.c_str());
  r->channelKind = channelKind_;
  r->channel = channel_;
  CopyEdlText(r->editType, sizeof r->editType, editType_);
  r->transitionLength = transitionLength_;
  r->sourceIn = sourceIn_;
  r->sourceOut = sourceOut_;
  r->recordIn = recordIn_;
  r->recordOut = recordOut_;
  CopyEdlText(r->clipName, sizeof r->clipName, clipName_);
  r->gainA = gainA_;
  r->pan = pan_;
  r->gainB = gainB_;
  r->speed = speed_;
  r->volume = volume_;
}

static int Classify(int32_t in, int32_t out, const char* type) {
  // Tested before the type, so a "D" line with source 0 to 0 is kEdlClassNoSource, not a
  // transition.
  if (in == out) return kEdlClassNoSource;
  if (!std::strcmp(type, "D") || !std::strcmp(type, "W001")) return kEdlClassTransition;
  if (!std::strcmp(type, "SPLIT")) return kEdlClassSplit;
  return kEdlClassCut;
}

int NLEdlEvent::ClassifyEvent() const { return Classify(sourceIn_, sourceOut_, editType_); }

int ClassifyEdlRecord(const NLEdlEventRecord& r) {
  return Classify(r.sourceIn, r.sourceOut, r.editType);
}

double EdlLevelDecibels(int32_t gainA, int32_t gainB) {
  // Widened first, as the product can exceed 32 bits. Gains 128 and 256 give level 128, about
  // -6.02 dB.
  long long level = (long long)gainA * gainB / kEdlUnityGain;
  if (level < 1) level = 1;
  return 20.0 * std::log10(double(level) / kEdlUnityGain);
}

// The factor is 100 / 128, so -64 gives -50.
double EdlPanPercent(int32_t pan) { return pan * 0.78125; }
