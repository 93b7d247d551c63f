// Media: creation, samples added by data or by reference, sample look-ups,
// sample descriptions and data references.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "movie/DVStreams.h"
#include "movie/DataFiles.h"
#include "movie/MovieModel.h"
#include "toolbox/Alias.h"

using namespace movie;

namespace {

// References whose bytes are an alias record of the file they lead to.
bool IsAliasKind(OSType type) { return type == rAliasType || type == DVStreamDataHandlerSubType; }

// Fills out with a copy of the handle's bytes. A null handle, or one for which GetHandleSize
// leaves an error in MemError, gives false; an empty handle gives true and an empty vector.
bool HandleBytes(Handle h, std::vector<uint8_t>* out) {
  if (!h) return false;
  const Size n = GetHandleSize(h);
  if (MemError() != noErr) return false;
  out->assign(*h, *h + n);
  return true;
}

// A caller's data reference as the model keeps it.
OSErr MakeDataRef(const MovieRecord* movie, Handle dataRef, OSType type, DataRef* ref) {
  ref->type = type;
  if (!HandleBytes(dataRef, &ref->data)) return paramErr;
  // The bytes of a handle reference are the value of the target Handle itself, not the data it
  // holds, so any length but sizeof(Handle) is refused here. HandleOfRef tests the same thing
  // again for references that did not come through this function.
  if (type == HandleDataHandlerSubType && ref->data.size() != sizeof(Handle)) return paramErr;
  // Resolving now stores the path in the reference for later calls. A file that cannot be found is
  // not an error at this point: the reference is still accepted, only marked as not resolved.
  if (IsAliasKind(type)) {
    std::string path;
    if (DataRefPath(movie, ref, &path) != noErr) ref->attributes |= dataRefWasNotResolved;
  }
  return noErr;
}

// Decides whether AddDescription may reuse a stored description. Lengths have to agree before any
// bytes are compared, which also keeps both memcmp calls below within b.
bool SameDescription(const MediaRecord* md, const std::vector<uint8_t>& a,
                     const std::vector<uint8_t>& b) {
  if (a.size() != b.size()) return false;
  if (md->type == VideoMediaType && a.size() >= sizeof(ImageDescription)) {
    // The data size of a picture description follows each compressed frame;
    // frames that differ only there share one description.
    constexpr size_t kDataSize = offsetof(ImageDescription, dataSize);
    // Compares what lies before and after the 4-byte data size. When this answers true the stored
    // description is kept as it is, so its data size remains that of the frame that first brought
    // it in.
    return std::memcmp(a.data(), b.data(), kDataSize) == 0 &&
           std::memcmp(a.data() + kDataSize + 4, b.data() + kDataSize + 4,
                       a.size() - kDataSize - 4) == 0;
  }
  return a == b;
}

// Normalises a caller's description: a data reference index of 0 means the
// first one.
bool DescriptionFromHandle(SampleDescriptionHandle h, std::vector<uint8_t>* out) {
  const size_t n = DescriptionLength(reinterpret_cast<Handle>(h));
  // Anything shorter than the fixed part common to all descriptions is refused, so the reads and
  // writes at dataRefIndex below stay inside the vector.
  if (n < sizeof(SampleDescription)) return false;
  out->assign(reinterpret_cast<const uint8_t*>(*h), reinterpret_cast<const uint8_t*>(*h) + n);
  // The size field at the start of the stored copy is rewritten to the number of bytes really
  // taken, so the two agree whatever the caller had put there.
  int32_t size = int32_t(n);
  std::memcpy(out->data(), &size, 4);
  int16_t index = 0;
  std::memcpy(&index, out->data() + offsetof(SampleDescription, dataRefIndex), 2);
  // Besides naming a real reference, this lets a description passed with index 0 compare equal to
  // one already stored with index 1, so the two share one entry.
  if (index == 0) {
    index = 1;
    std::memcpy(out->data() + offsetof(SampleDescription, dataRefIndex), &index, 2);
  }
  return true;
}

// Hands a stored description to a caller, whose handle is resized to fit it. Index counts from 1.
// A null handle means the caller does not want the description, and is answered with noErr before
// the index is looked at.
OSErr CopyDescriptionOut(const MediaRecord* md, uint32_t index, SampleDescriptionHandle descH) {
  if (!descH) return noErr;
  if (index < 1 || index > md->descriptions.size()) return invalidSampleDescIndex;
  const auto& d = md->descriptions[index - 1];
  Handle h = reinterpret_cast<Handle>(descH);
  SetHandleSize(h, Size(d.size()));
  if (OSErr err = MemError()) return err;
  // The handle is dereferenced only after SetHandleSize, since resizing may move its block.
  std::memcpy(*h, d.data(), d.size());
  return noErr;
}

// Resolves the description for new samples: the caller's, or the last one.
OSErr DescriptionForNewSamples(MediaRecord* md, SampleDescriptionHandle descH, uint32_t* index) {
  // Without any data reference there is nowhere for samples to lie, so this is refused before a
  // description gets added to the media.
  if (md->dataRefs.empty()) return noDefaultDataRef;
  if (descH) {
    std::vector<uint8_t> bytes;
    if (!DescriptionFromHandle(descH, &bytes)) return paramErr;
    *index = AddDescription(md, bytes.data(), bytes.size());
  } else {
    // With no description passed, new samples go on with the one of the last chunk. That need not
    // be the last in the list: if descriptions 1 and 2 exist and the last chunk uses 1, the answer
    // is 1. Only a media without chunks takes the last of the list.
    if (md->descriptions.empty()) return invalidSampleDescription;
    *index = md->samples.Chunks().empty() ? uint32_t(md->descriptions.size())
                                          : md->samples.Chunks().back().descIndex;
  }
  // The callers pass this reference index on to AppendToDataRef, which uses it without a check of
  // its own, so it has to be proved in range here.
  const int ref = DescriptionDataRef(md, *index);
  if (ref < 1 || size_t(ref) > md->dataRefs.size()) return badDataRefIndex;
  return noErr;
}

// The handle a handle reference names; false when its bytes cannot be one
// (a reference read from a file may hold anything).
bool HandleOfRef(const DataRef& ref, Handle* h) {
  if (ref.data.size() != sizeof(Handle)) return false;
  std::memcpy(h, ref.data.data(), sizeof(Handle));
  return true;
}

// Appends bytes to the data of a media's data reference.
OSErr AppendToDataRef(MediaRecord* md, int refIndex, const uint8_t* src, size_t size,
                      uint64_t* offset) {
  // refIndex counts from 1 and must be valid; DescriptionForNewSamples has made sure of that for
  // the callers in this file.
  DataRef& ref = md->dataRefs[size_t(refIndex - 1)];
  if (ref.attributes & kDataRefReadOnly) return wrPermErr;
  if (ref.type == HandleDataHandlerSubType) {
    Handle target = nullptr;
    if (!HandleOfRef(ref, &target)) return invalidDataRef;
    // GetHandleSize reports a bad handle through MemError, so it is asked before the handle is
    // dereferenced. The old size is also the offset at which the new bytes will start.
    const Size old = GetHandleSize(target);
    if (MemError() != noErr) return invalidDataRef;
    // Bytes of the handle itself move with it when it grows: copied out
    // first. Any other bytes stay where they are.
    std::vector<uint8_t> own;
    const auto at = reinterpret_cast<uintptr_t>(src);
    const auto base = reinterpret_cast<uintptr_t>(*target);
    // With a block at address 1000 holding 100 bytes, a source at 1040 lies inside and is copied
    // out first, while one at 1100 or beyond does not belong to the block and is used in place.
    if (size > 0 && at >= base && at < base + uintptr_t(old)) {
      own.assign(src, src + size);
      src = own.data();
    }
    // Growing may move the block, so the copy below goes through *target again and not through
    // base, which was taken before the resize.
    SetHandleSize(target, old + Size(size));
    if (OSErr err = MemError()) return err;
    std::memcpy(*target + old, src, size);
    *offset = uint64_t(old);
    return noErr;
  }
  std::string path;
  // DataRefPath writes the path it finds back into the reference, which is how EndMediaEdits later
  // knows the files that need finishing.
  if (OSErr err = DataRefPath(md->track->movie, &ref, &path)) {
    // A movie made in memory has no file of its own to keep data in.
    if ((ref.attributes & dataRefSelfReference) && md->track->movie->homeFile.empty())
      return noDefaultDataRef;
    return err;
  }
  return AppendFileData(path, src, size, offset);
}

// Common end of AddMediaSample and AddMediaSampleReference. With data the bytes are appended to
// the data reference and the offset comes from there; with data null nothing is written and
// dataOffset is recorded as given.
OSErr AddSamples(MediaRecord* md, const uint8_t* data, uint64_t dataOffset, unsigned long size,
                 MovieTime durationPerSample, SampleDescriptionHandle descH, long numberOfSamples,
                 int16_t flags, MovieTime* sampleTime) {
  // All samples of one call have the same size, so size must divide evenly: 1000 bytes make 4
  // samples of 250, but 1000 bytes for 3 samples are refused. A size of 0 passes and makes empty
  // samples. Testing the count first keeps the division from meeting a zero.
  if (numberOfSamples < 1 || durationPerSample < 0 || size % (unsigned long)numberOfSamples != 0 ||
      size / (unsigned long)numberOfSamples > 0xFFFFFFFFul) {
    return paramErr;
  }
  uint32_t descIndex = 0;
  // The description is settled before any bytes are written, because it names the data reference
  // they go to, and so that a refused description leaves no stray bytes behind.
  if (OSErr err = DescriptionForNewSamples(md, descH, &descIndex)) return err;
  uint64_t offset = dataOffset;
  if (data) {
    if (OSErr err = AppendToDataRef(md, DescriptionDataRef(md, descIndex), data, size, &offset))
      return err;
  }
  // Has to come before Append: the duration so far is the media time at which the first new sample
  // starts.
  if (sampleTime) *sampleTime = ClampToTimeValue(md->samples.Duration());
  md->samples.Append(offset, uint32_t(size / (unsigned long)numberOfSamples), numberOfSamples,
                     uint32_t(durationPerSample), descIndex, !(flags & mediaSampleNotSync));
  MarkMediaChanged(md);
  return noErr;
}

// The samples a look-up hands out from `first`: up to `max` (0: one, or a
// whole chunk of sound) that are alike in size, duration and sync.
int64_t SamplesToHandOut(const MediaRecord* md, const SampleInfo& first, long max) {
  // For example, max 10 allows up to ten samples, max 1 allows one, and max 0 allows one picture
  // but an unlimited number of sound samples. UniformRun then cuts the limit down to the samples
  // that are alike.
  int64_t limit = 1;
  if (max > 1) {
    limit = max;
  } else if (max == 0 && md->type == SoundMediaType) {
    limit = INT64_MAX;
  }
  return md->samples.UniformRun(first.number, limit);
}

}  // namespace

namespace movie {

// Stores bytes and tells where they went, without entering any sample in the table. The caller can
// name them afterwards by that offset, as AddMediaSampleReference does. A description passed in is
// added to the media if no equal one is there yet.
OSErr AppendMediaSampleData(Media theMedia, SampleDescriptionHandle descH, const uint8_t* bytes,
                            size_t size, uint64_t* offset) {
  if (!CheckMedia(theMedia)) return GetMoviesError();
  if (!bytes || !offset) return Report(paramErr);
  uint32_t descIndex = 0;
  if (OSErr err = DescriptionForNewSamples(theMedia, descH, &descIndex)) return Report(err);
  return Report(
      AppendToDataRef(theMedia, DescriptionDataRef(theMedia, descIndex), bytes, size, offset));
}

// Gives the data reference index held in a description, or 0 if descIndex, which counts from 1, is
// out of range. The value is what the description says and may lie outside dataRefs, so callers
// compare it with the list before using it.
int DescriptionDataRef(const MediaRecord* md, uint32_t descIndex) {
  if (descIndex < 1 || descIndex > md->descriptions.size()) return 0;
  int16_t index = 0;
  std::memcpy(&index,
              md->descriptions[descIndex - 1].data() + offsetof(SampleDescription, dataRefIndex),
              2);
  return index;
}

// Returns the index, counted from 1, of an equal description or of the newly added one. Entries
// are only appended here and never moved, so indices already recorded with samples stay valid.
uint32_t AddDescription(MediaRecord* md, const uint8_t* bytes, size_t size) {
  std::vector<uint8_t> d(bytes, bytes + size);
  for (size_t i = 0; i < md->descriptions.size(); ++i) {
    if (SameDescription(md, md->descriptions[i], d)) return uint32_t(i + 1);
  }
  md->descriptions.push_back(std::move(d));
  return uint32_t(md->descriptions.size());
}

// Returns the index, counted from 1, of a matching reference or of the newly added one. Samples
// from the same file thus share one entry however often this is called for it.
int AddDataRef(MediaRecord* md, const DataRef& ref) {
  for (size_t i = 0; i < md->dataRefs.size(); ++i) {
    const DataRef& r = md->dataRefs[i];
    if (r.type != ref.type) continue;
    // A reference with a known path is matched by type and path alone, even if its data or
    // attributes differ. One without a path has to agree in both data and attributes.
    if (!ref.path.empty() ? r.path == ref.path
                          : (r.data == ref.data && r.attributes == ref.attributes)) {
      return int(i + 1);
    }
  }
  md->dataRefs.push_back(ref);
  return int(md->dataRefs.size());
}

// Finds the file a reference leads to and remembers it in ref->path, so the search is done once.
// Whoever makes a reference lead elsewhere must replace or clear the path too, as a path already
// there is returned without a further look.
OSErr DataRefPath(const MovieRecord* movie, DataRef* ref, std::string* path) {
  path->clear();
  if (!ref->path.empty()) {
    *path = ref->path;
    return noErr;
  }
  // A handle reference has its data in memory and so never has a path; callers deal with that type
  // before asking.
  if (ref->type == HandleDataHandlerSubType) return invalidDataRef;
  if (ref->attributes & dataRefSelfReference) {
    if (movie->homeFile.empty()) return couldNotResolveDataRef;
    ref->path = movie->homeFile;
  } else if (IsAliasKind(ref->type) && !ref->data.empty()) {
    Handle h = nullptr;
    if (PtrToHand(ref->data.data(), &h, Size(ref->data.size())) != noErr) return memFullErr;
    FSSpec home, target;
    // The movie's own file, where there is one, gives ResolveAlias a starting point for the
    // relative path in the alias. Without it the alias is resolved with no such starting point.
    const bool haveHome = !movie->homeFile.empty() && PathToFSSpec(movie->homeFile, &home) == noErr;
    Boolean changed = false;
    const OSErr err = ResolveAlias(haveHome ? &home : nullptr, h, &target, &changed);
    // The handle is a temporary copy of the alias bytes and is released before the result is
    // tested, so both outcomes free it. The changed flag is not used here; ResolveMovieDataRefs is
    // the one that updates the stored alias.
    DisposeHandle(h);
    if (err != noErr) return couldNotResolveDataRef;
    ref->path = FSSpecPath(target);
    if (ref->path.empty()) return couldNotResolveDataRef;
  } else {
    return invalidDataRef;
  }
  // Reached only when a path has just been found, so a mark left by an earlier failed attempt is
  // taken off again.
  ref->attributes &= ~dataRefWasNotResolved;
  *path = ref->path;
  return noErr;
}

// Resolves the references of all tracks and goes on after one that cannot be found, so one lost
// file does not keep the others from being resolved. dataRefWasChanged is only ever set to true
// here; the caller sets it to false beforehand.
OSErr ResolveMovieDataRefs(MovieRecord* movie, long flags, Boolean* dataRefWasChanged) {
  OSErr result = noErr;
  FSSpec home;
  const bool haveHome = !movie->homeFile.empty() && PathToFSSpec(movie->homeFile, &home) == noErr;
  for (auto& t : movie->tracks) {
    if (!t->media) continue;
    for (DataRef& ref : t->media->dataRefs) {
      if (ref.type == HandleDataHandlerSubType) continue;
      // With this flag no file is looked for. The references are just marked, and DataRefPath can
      // still resolve each one when its data is first needed.
      if (flags & newMovieDontResolveDataRefs) {
        ref.attributes |= dataRefWasNotResolved;
        continue;
      }
      if (IsAliasKind(ref.type) && !ref.data.empty() &&
          !(ref.attributes & dataRefSelfReference)) {
        // Resolve here rather than in DataRefPath: an alias found through
        // its relative path is brought up to date.
        Handle h = nullptr;
        if (PtrToHand(ref.data.data(), &h, Size(ref.data.size())) != noErr) return memFullErr;
        FSSpec target;
        Boolean changed = false;
        if (ResolveAlias(haveHome ? &home : nullptr, h, &target, &changed) == noErr) {
          ref.path = FSSpecPath(target);
          if (changed) {
            // The refreshed alias replaces the stored bytes while the handle is still alive. Its
            // size is asked anew because an update may have changed it.
            ref.data.assign(*h, *h + GetHandleSize(h));
            if (dataRefWasChanged) *dataRefWasChanged = true;
          }
        }
        DisposeHandle(h);
        // The path is tested rather than the result of ResolveAlias: a reference that already had
        // a path from an earlier look-up keeps it and does not count as lost.
        if (ref.path.empty()) {
          ref.attributes |= dataRefWasNotResolved;
          result = couldNotResolveDataRef;
        }
        continue;
      }
      // What is left are mainly self references, which DataRefPath answers with the movie's own
      // file, and types it cannot turn into a path, which are marked like lost ones.
      std::string path;
      if (DataRefPath(movie, &ref, &path) != noErr) {
        ref.attributes |= dataRefWasNotResolved;
        result = couldNotResolveDataRef;
      }
    }
  }
  return result;
}

// Reads size bytes at offset of the data reference that the description names. Depending on the
// type they come from a handle in memory, from a DV stream or from a plain file. dst must have
// room for size bytes.
OSErr ReadMediaBytes(MediaRecord* md, uint32_t descIndex, uint64_t offset, void* dst, size_t size) {
  const int index = DescriptionDataRef(md, descIndex);
  if (index < 1 || size_t(index) > md->dataRefs.size()) return badDataRefIndex;
  DataRef& ref = md->dataRefs[size_t(index - 1)];
  if (ref.type == HandleDataHandlerSubType) {
    Handle h = nullptr;
    if (!HandleOfRef(ref, &h)) return invalidDataRef;
    const Size have = GetHandleSize(h);
    if (MemError() != noErr) return invalidDataRef;  // not a live handle: never followed
    // Comparing with what remains avoids a sum that could wrap. With 100 bytes present, offset 90
    // and size 20 fail because 20 is more than the 10 left; offset 100 with size 0 passes.
    if (offset > uint64_t(have) || size > uint64_t(have) - offset) return endOfDataReached;
    std::memcpy(dst, *h + offset, size);
    return noErr;
  }
  std::string path;
  if (OSErr err = DataRefPath(md->track->movie, &ref, &path)) return err;
  if (ref.type == DVStreamDataHandlerSubType) return ReadDVStreamData(path, offset, dst, size);
  return ReadFileData(path, offset, dst, size);
}

}  // namespace movie

// ---------------------------------------------------------------- media

Media NewTrackMedia(Track theTrack, OSType mediaType, TimeScale timeScale, Handle dataRef,
                    OSType dataRefType) {
  if (!CheckTrack(theTrack)) return nullptr;
  // A track holds at most one media, so a second one is refused until DisposeTrackMedia has
  // removed the first.
  if (theTrack->media || timeScale <= 0 || mediaType == 0) {
    SetError(paramErr);
    return nullptr;
  }
  DataRef ref;
  if (dataRef) {
    // The reference is checked before MakeMedia is called, so an unusable one leaves the track
    // without a media.
    if (OSErr err = MakeDataRef(theTrack->movie, dataRef, dataRefType, &ref)) {
      SetError(err);
      return nullptr;
    }
  } else if (!theTrack->movie->homeFile.empty()) {
    // The movie's own file.
    ref.type = rAliasType;
    ref.attributes = dataRefSelfReference;
    ref.path = theTrack->movie->homeFile;
  }
  MediaRecord* md = MakeMedia(theTrack, mediaType, timeScale);
  md->creationTime = md->modificationTime = CurrentMacTime();
  // A movie made in memory has no file of its own: its media start without
  // a data reference and gain those of the segments put into them. A self
  // reference there would lead nowhere, and reading the movie back would
  // report it as media that cannot be found.
  if (ref.type != 0) md->dataRefs.push_back(std::move(ref));
  RegisterLive(md);
  MarkChanged(theTrack->movie);
  SetError(noErr);
  return md;
}

void DisposeTrackMedia(Media theMedia) {
  if (!CheckMedia(theMedia)) return;
  // The track is fetched first because theMedia is gone once media.reset has run. The edits are
  // cleared with it, as their media times would refer to nothing.
  TrackRecord* t = theMedia->track;
  UnregisterLive(theMedia);
  t->edits.clear();
  t->media.reset();
  MarkChanged(t->movie);
  SetError(noErr);
}

Media GetTrackMedia(Track theTrack) {
  if (!CheckTrack(theTrack)) return nullptr;
  SetError(noErr);
  // The track keeps ownership, so the pointer is good only until the media is disposed of. A track
  // without a media gives null with noErr.
  return theTrack->media.get();
}

Track GetMediaTrack(Media theMedia) {
  if (!CheckMedia(theMedia)) return nullptr;
  SetError(noErr);
  return theMedia->track;
}

TimeScale GetMediaTimeScale(Media theMedia) {
  if (!CheckMedia(theMedia)) return 0;
  SetError(noErr);
  return theMedia->timeScale;
}

void SetMediaTimeScale(Media theMedia, TimeScale timeScale) {
  if (!CheckMedia(theMedia)) return;
  if (timeScale <= 0) return SetError(paramErr);
  // Only the scale changes; the durations in the sample table are not converted. A sample of 600
  // units lasts one second at scale 600 and two seconds at scale 300.
  theMedia->timeScale = timeScale;
  MarkMediaChanged(theMedia);
  SetError(noErr);
}

MovieTime GetMediaDuration(Media theMedia) {
  if (!CheckMedia(theMedia)) return 0;
  SetError(noErr);
  return ClampToTimeValue(theMedia->samples.Duration());
}

void GetMediaHandlerDescription(Media theMedia, OSType* mediaType, Str255* creatorName,
                                OSType* creatorManufacturer) {
  if (!CheckMedia(theMedia)) return;
  if (mediaType) *mediaType = theMedia->type;
  if (creatorName) creatorName->Assign(theMedia->handlerName);
  if (creatorManufacturer) *creatorManufacturer = theMedia->handlerManufacturer;
  SetError(noErr);
}

MediaHandler GetMediaHandler(Media theMedia) {
  if (!CheckMedia(theMedia)) return nullptr;
  SetError(noErr);
  // The media serves as its own handler, which is why the sound balance calls below can test a
  // MediaHandler with CheckMedia.
  return theMedia;
}

UserData GetMediaUserData(Media theMedia) {
  if (!CheckMedia(theMedia)) return nullptr;
  SetError(noErr);
  // Points into the media record itself, so it must not be used after the media is disposed of.
  return &theMedia->userData;
}

long GetMediaChangeSeed(Media theMedia) {
  if (!CheckMedia(theMedia)) return 0;
  SetError(noErr);
  return theMedia->changeSeed;
}

OSErr BeginMediaEdits(Media theMedia) {
  if (!CheckMedia(theMedia)) return GetMoviesError();
  // A plain flag and not a count: one EndMediaEdits ends the editing, however many times this was
  // called.
  theMedia->editing = true;
  SetError(noErr);
  return noErr;
}

OSErr EndMediaEdits(Media theMedia) {
  if (!CheckMedia(theMedia)) return GetMoviesError();
  theMedia->editing = false;
  // What was appended to files gets its atom closed.
  OSErr result = noErr;
  // References without a path have no file to finish. After a failure the loop still finishes the
  // remaining files, and the last error is the one returned.
  for (DataRef& ref : theMedia->dataRefs) {
    if (ref.path.empty()) continue;
    if (OSErr err = FinishDataFile(ref.path)) result = err;
  }
  SetError(result);
  return result;
}

OSErr AddMediaSample(Media theMedia, Handle dataIn, long inOffset, unsigned long size,
                     MovieTime durationPerSample, SampleDescriptionHandle sampleDescriptionH,
                     long numberOfSamples, int16_t sampleFlags, MovieTime* sampleTime) {
  if (!CheckMedia(theMedia)) return GetMoviesError();
  if (!dataIn || inOffset < 0) return Report(paramErr);
  const Size have = GetHandleSize(dataIn);
  // The offset is tested first, so the subtraction after it cannot wrap: with 100 bytes in the
  // handle, offset 40 leaves room for 60.
  if (MemError() != noErr || uint64_t(inOffset) > uint64_t(have) ||
      size > uint64_t(have) - uint64_t(inOffset)) {
    return Report(paramErr);
  }
  // Straight from the caller's handle (a handle data reference that is the
  // same handle copies its bytes out before it grows).
  static const uint8_t kNone = 0;
  // For AddSamples a null pointer means samples by reference, so a call with size 0 passes the
  // address of a dummy byte to stay on the path that adds data.
  const uint8_t* bytes = size ? reinterpret_cast<uint8_t*>(*dataIn) + inOffset : &kNone;
  return Report(AddSamples(theMedia, bytes, 0, size, durationPerSample, sampleDescriptionH,
                           numberOfSamples, sampleFlags, sampleTime));
}

OSErr AddMediaSampleReference(Media theMedia, long dataOffset, unsigned long size,
                              MovieTime durationPerSample,
                              SampleDescriptionHandle sampleDescriptionH, long numberOfSamples,
                              int16_t sampleFlags, MovieTime* sampleTime) {
  if (!CheckMedia(theMedia)) return GetMoviesError();
  // The offset counts from the start of the data reference's data. It is not compared with the
  // length of that data here; a read past the end shows up when the samples are fetched.
  if (dataOffset < 0) return Report(paramErr);
  return Report(AddSamples(theMedia, nullptr, uint64_t(dataOffset), size, durationPerSample,
                           sampleDescriptionH, numberOfSamples, sampleFlags, sampleTime));
}

namespace {

// The look-up shared by GetMediaSample and GetMediaSampleReference. first, count and bytes are
// always required; the remaining outputs may be null. If copying the description fails, the
// outputs after it are left untouched.
OSErr LookUp(Media md, MovieTime time, long maxNumberOfSamples, SampleInfo* first, int64_t* count,
             uint64_t* bytes, MovieTime* sampleTime, MovieTime* durationPerSample,
             SampleDescriptionHandle descH, long* descIndex, long* numberOfSamples,
             int16_t* sampleFlags) {
  if (maxNumberOfSamples < 0) return paramErr;
  if (!md->samples.AtTime(time, first)) return invalidTime;
  *count = SamplesToHandOut(md, *first, maxNumberOfSamples);
  *bytes = md->samples.BytesOf(first->number, *count);
  if (OSErr err = CopyDescriptionOut(md, first->descIndex, descH)) return err;
  if (sampleTime) *sampleTime = ClampToTimeValue(first->time);
  if (durationPerSample) *durationPerSample = MovieTime(first->duration);
  if (descIndex) *descIndex = long(first->descIndex);
  if (numberOfSamples) *numberOfSamples = long(*count);
  if (sampleFlags) *sampleFlags = first->sync ? 0 : mediaSampleNotSync;
  return noErr;
}

}  // namespace

OSErr GetMediaSample(Media theMedia, Handle dataOut, long maxSizeToGrow, long* size, MovieTime time,
                     MovieTime* sampleTime, MovieTime* durationPerSample,
                     SampleDescriptionHandle sampleDescriptionH, long* sampleDescriptionIndex,
                     long maxNumberOfSamples, long* numberOfSamples, int16_t* sampleFlags) {
  if (!CheckMedia(theMedia)) return GetMoviesError();
  SampleInfo first;
  int64_t count = 0;
  uint64_t bytes = 0;
  if (OSErr err = LookUp(theMedia, time, maxNumberOfSamples, &first, &count, &bytes, sampleTime,
                         durationPerSample, sampleDescriptionH, sampleDescriptionIndex,
                         numberOfSamples, sampleFlags)) {
    return Report(err);
  }
  // Set before the size limit is tested, so a caller that gets maxSizeToGrowTooSmall, or that
  // passes no handle at all, still learns how many bytes are needed.
  if (size) *size = long(bytes);
  if (dataOut) {
    // A maxSizeToGrow of 0 or less sets no limit of the caller's, but more than 0x7FFFFFFF bytes
    // are refused in any case.
    if ((maxSizeToGrow > 0 && bytes > uint64_t(maxSizeToGrow)) || bytes > 0x7FFFFFFF) {
      return Report(maxSizeToGrowTooSmall);
    }
    SetHandleSize(dataOut, Size(bytes));
    if (OSErr err = MemError()) return Report(err);
    if (bytes) {
      // One read from the first sample's offset fetches them all, which relies on the samples of a
      // uniform run lying one behind the other. If it fails, dataOut has already been resized.
      if (OSErr err =
              ReadMediaBytes(theMedia, first.descIndex, first.offset, *dataOut, size_t(bytes))) {
        return Report(err);
      }
    }
  }
  SetError(noErr);
  return noErr;
}

OSErr GetMediaSampleReference(Media theMedia, long* dataOffset, long* size, MovieTime time,
                              MovieTime* sampleTime, MovieTime* durationPerSample,
                              SampleDescriptionHandle sampleDescriptionH,
                              long* sampleDescriptionIndex, long maxNumberOfSamples,
                              long* numberOfSamples, int16_t* sampleFlags) {
  if (!CheckMedia(theMedia)) return GetMoviesError();
  SampleInfo first;
  int64_t count = 0;
  uint64_t bytes = 0;
  if (OSErr err = LookUp(theMedia, time, maxNumberOfSamples, &first, &count, &bytes, sampleTime,
                         durationPerSample, sampleDescriptionH, sampleDescriptionIndex,
                         numberOfSamples, sampleFlags)) {
    return Report(err);
  }
  // The offset alone does not say which data it counts in; that follows from the data reference
  // index in the sample description.
  if (dataOffset) *dataOffset = long(first.offset);
  if (size) *size = long(bytes);
  SetError(noErr);
  return noErr;
}

long GetMediaSampleCount(Media theMedia) {
  if (!CheckMedia(theMedia)) return 0;
  SetError(noErr);
  return long(theMedia->samples.Count());
}

void MediaTimeToSampleNum(Media theMedia, MovieTime time, long* sampleNum, MovieTime* sampleTime,
                          MovieTime* sampleDuration) {
  if (sampleNum) *sampleNum = 0;
  if (!CheckMedia(theMedia)) return;
  SampleInfo info;
  if (!theMedia->samples.AtTime(time, &info)) return SetError(invalidTime);
  // The table counts samples from 0, callers count from 1; SampleNumToMediaTime takes the 1 off
  // again. The 0 stored at the start therefore means that no sample was found.
  if (sampleNum) *sampleNum = long(info.number + 1);
  if (sampleTime) *sampleTime = ClampToTimeValue(info.time);
  if (sampleDuration) *sampleDuration = MovieTime(info.duration);
  SetError(noErr);
}

void SampleNumToMediaTime(Media theMedia, long logicalSampleNum, MovieTime* sampleTime,
                          MovieTime* sampleDuration) {
  if (sampleTime) *sampleTime = -1;
  if (!CheckMedia(theMedia)) return;
  SampleInfo info;
  if (!theMedia->samples.AtNumber(int64_t(logicalSampleNum) - 1, &info))
    return SetError(invalidSampleNum);
  if (sampleTime) *sampleTime = ClampToTimeValue(info.time);
  if (sampleDuration) *sampleDuration = MovieTime(info.duration);
  SetError(noErr);
}

namespace movie {

// Finds the start of the next sample from time in either direction, or -1 if there is none. With
// samples of 100 units at 0, 100 and 200, going forwards from 100 gives 200, or 100 itself with
// nextTimeEdgeOK; going backwards from 250 gives 200.
int64_t NextMediaSampleTime(const MediaRecord* md, int16_t flags, int64_t time, bool backwards,
                            int64_t* duration) {
  const SampleTable& s = md->samples;
  const bool edgeOK = flags & nextTimeEdgeOK;
  // Asking for any media sample includes the sync samples, so nextTimeMediaSample wins when both
  // flags are set.
  const bool syncOnly = (flags & nextTimeSyncSample) && !(flags & nextTimeMediaSample);
  int64_t n = -1;
  if (!backwards) {
    if (time < 0) {
      n = 0;
    } else {
      SampleInfo at;
      if (!s.AtTime(time, &at)) return -1;
      // May come out one past the last sample; AtNumber below then fails and the answer is -1.
      n = (edgeOK && at.time == time) ? at.number : at.number + 1;
    }
    if (syncOnly) n = s.NextSync(n);
  } else {
    if (time <= 0 && !(edgeOK && time == 0)) return -1;
    SampleInfo at;
    // No sample covers the end of the media itself, so the time is pulled back to the last unit.
    // For a duration of 300, a time of 300 or more looks at 299 and finds the last sample, which
    // the next branch takes as it is.
    if (!s.AtTime(std::min<int64_t>(time, s.Duration() - 1), &at)) return -1;
    if (time >= s.Duration()) {
      n = at.number;
    } else {
      n = (at.time < time || edgeOK) ? at.number : at.number - 1;
    }
    if (syncOnly) n = s.PreviousSync(n);
  }
  SampleInfo info;
  if (n < 0 || !s.AtNumber(n, &info)) return -1;
  if (duration) *duration = info.duration;
  return info.time;
}

}  // namespace movie

void GetMediaNextInterestingTime(Media theMedia, int16_t interestingTimeFlags, MovieTime time,
                                 Fixed rate, MovieTime* interestingTime,
                                 MovieTime* interestingDuration) {
  if (interestingTime) *interestingTime = -1;
  if (!CheckMedia(theMedia)) return;
  int64_t duration = 0;
  // A rate of 0 searches forwards. Finding nothing is not an error: the interesting duration
  // becomes 0 and the error is still noErr.
  const int64_t t = NextMediaSampleTime(theMedia, interestingTimeFlags, time, rate < 0, &duration);
  if (interestingTime) *interestingTime = ClampToTimeValue(t);
  if (interestingDuration) *interestingDuration = t < 0 ? 0 : ClampToTimeValue(duration);
  SetError(noErr);
}

long GetMediaSampleDescriptionCount(Media theMedia) {
  if (!CheckMedia(theMedia)) return 0;
  SetError(noErr);
  return long(theMedia->descriptions.size());
}

void GetMediaSampleDescription(Media theMedia, long index, SampleDescriptionHandle descH) {
  if (!CheckMedia(theMedia)) return;
  // Tested here because CopyDescriptionOut takes a null handle as a description not wanted and
  // would answer noErr.
  if (!descH) return SetError(paramErr);
  if (index < 1 || size_t(index) > theMedia->descriptions.size())
    return SetError(invalidSampleDescIndex);
  SetError(CopyDescriptionOut(theMedia, uint32_t(index), descH));
}

OSErr SetMediaSampleDescription(Media theMedia, long index, SampleDescriptionHandle descH) {
  if (!CheckMedia(theMedia)) return GetMoviesError();
  if (index < 1 || size_t(index) > theMedia->descriptions.size())
    return Report(invalidSampleDescIndex);
  std::vector<uint8_t> bytes;
  if (!DescriptionFromHandle(descH, &bytes)) return Report(paramErr);
  // Replaced in place, so all samples recorded with this index take on the new description. It is
  // not merged with an equal one elsewhere in the list, which would shift the indices.
  theMedia->descriptions[size_t(index - 1)] = std::move(bytes);
  MarkMediaChanged(theMedia);
  return Report(noErr);
}

// ---------------------------------------------------------------- data references

OSErr GetMediaDataRefCount(Media theMedia, int16_t* count) {
  if (!CheckMedia(theMedia)) return GetMoviesError();
  if (!count) return Report(paramErr);
  *count = int16_t(theMedia->dataRefs.size());
  return Report(noErr);
}

OSErr GetMediaDataRef(Media theMedia, int16_t index, Handle* dataRef, OSType* dataRefType,
                      long* dataRefAttributes) {
  if (!CheckMedia(theMedia)) return GetMoviesError();
  if (index < 1 || size_t(index) > theMedia->dataRefs.size()) return Report(badDataRefIndex);
  const DataRef& ref = theMedia->dataRefs[size_t(index - 1)];
  if (dataRefType) *dataRefType = ref.type;
  if (dataRefAttributes) *dataRefAttributes = ref.attributes;
  if (dataRef) {
    *dataRef = nullptr;
    // A reference that leads to a file hands out an alias of that file, so
    // a caller can resolve even the movie's own file.
    if (IsAliasKind(ref.type) && !ref.path.empty()) {
      FSSpec target;
      if (PathToFSSpec(ref.path, &target) == noErr && NewAliasMinimal(&target, dataRef) == noErr) {
        return Report(noErr);
      }
    }
    // Used for the other types, for references without a path, and when no alias of the file could
    // be made: the caller gets a copy of the stored bytes in a new handle.
    if (OSErr err = PtrToHand(ref.data.data(), dataRef, Size(ref.data.size()))) return Report(err);
  }
  return Report(noErr);
}

OSErr SetMediaDataRef(Media theMedia, int16_t index, Handle dataRef, OSType dataRefType) {
  if (!CheckMedia(theMedia)) return GetMoviesError();
  if (index < 1 || size_t(index) > theMedia->dataRefs.size()) return Report(badDataRefIndex);
  DataRef ref;
  if (OSErr err = MakeDataRef(theMedia->track->movie, dataRef, dataRefType, &ref))
    return Report(err);
  // The index stays the same, so descriptions naming it now lead to the new data. The offsets in
  // the sample table are not adapted and must fit that data.
  theMedia->dataRefs[size_t(index - 1)] = std::move(ref);
  MarkMediaChanged(theMedia);
  return Report(noErr);
}

OSErr AddMediaDataRef(Media theMedia, int16_t* index, Handle dataRef, OSType dataRefType) {
  if (!CheckMedia(theMedia)) return GetMoviesError();
  DataRef ref;
  if (OSErr err = MakeDataRef(theMedia->track->movie, dataRef, dataRefType, &ref))
    return Report(err);
  // Keeps the index within the int16_t in which it is handed out and stored in descriptions.
  if (theMedia->dataRefs.size() >= 0x7FFF) return Report(paramErr);
  // May return the index of an equal reference that was already there, so the count does not have
  // to grow.
  const int i = AddDataRef(theMedia, ref);
  if (index) *index = int16_t(i);
  MarkMediaChanged(theMedia);
  return Report(noErr);
}

OSErr MediaSetSoundBalance(MediaHandler mh, int16_t balance) {
  if (!CheckMedia(mh)) return GetMoviesError();
  if (mh->type != SoundMediaType) return Report(noMediaHandler);
  // Values out of range are brought to the nearest limit and not refused: 200 becomes 127 and -300
  // becomes -128.
  mh->balance = std::clamp<int16_t>(balance, -128, 127);
  MarkChanged(mh->track->movie);
  return Report(noErr);
}

OSErr MediaGetSoundBalance(MediaHandler mh, int16_t* balance) {
  if (!CheckMedia(mh)) return GetMoviesError();
  if (mh->type != SoundMediaType) return Report(noMediaHandler);
  if (balance) *balance = mh->balance;
  return Report(noErr);
}
