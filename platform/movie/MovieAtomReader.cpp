// Reading the movie atom: one table of atom kinds (which parent holds them,
// how their bytes are read, whether they hold further atoms), walked from
// the movie atom down. Every read goes through a cursor that refuses to
// pass the end of its atom.
#include <algorithm>
#include <cstring>
#include <set>

#include "movie/AtomCursor.h"
#include "movie/MovieAtoms.h"
#include "toolbox/ByteOrder.h"

namespace movie {

namespace {

using Cursor = AtomCursor;

// Calls fn(type, body, bodySize) for each atom in [p, p + n). Fewer than 8
// bytes at the end (the terminator some user data lists carry) end the walk.
template <typename Fn>
OSErr ForEachAtom(const uint8_t* p, size_t n, Fn fn) {
  size_t pos = 0;
  // An accepted atom is at least as long as its header and no longer than what is left, so the
  // loop moves on each time and n - pos does not wrap.
  while (n - pos >= 8) {
    OSType type = 0;
    uint64_t size = 0;
    size_t header = 0;
    if (!ReadAtomHeader(p + pos, n - pos, n - pos, &type, &size, &header))
      return badPublicMovieAtom;
    // The body is a pointer into the caller's bytes, so fn must copy what it wants to keep. The
    // first error ends the walk and is passed up.
    if (OSErr err = fn(type, p + pos + header, size_t(size) - header)) return err;
    pos += size_t(size);
  }
  return noErr;
}

// Where the walk stands and what it has gathered for the current media. track is set between
// BeginTrack and FinishTrack, media between BeginMedia and FinishMedia; the parent column of
// kAtomKinds keeps the parsers that use them inside those spans. The pointers own nothing.
struct ParseState {
  MovieRecord* movie = nullptr;
  TrackRecord* track = nullptr;
  MediaRecord* media = nullptr;
  bool sawHeader = false;
  // Tells an edit list that is absent from one that is present but empty. FinishTrack makes up an
  // edit for the first case and leaves the second alone.
  bool sawEdits = false;
  // Descriptions stay in their stored form until FinishMedia, because converting them needs the
  // media type from the handler atom.
  std::vector<std::vector<uint8_t>> storedDescs = {};
  StoredSampleTables tables = {};
  std::vector<uint16_t> refOrder = {};  // the media's data references' numbers in memory
};

using ParseFn = OSErr (*)(ParseState&, const uint8_t*, size_t);

// One row of the reader's table. The finish function belongs to containers: WalkContainer returns
// before it for other atoms.
struct AtomKind {
  OSType type = 0;
  OSType parent = 0;
  ParseFn parse = nullptr;   // for a container: run before its children (may be null)
  ParseFn finish = nullptr;  // for a container: run after its children
  bool container = false;
};

// A value too large for int64_t becomes -1, which ParseEditList then refuses as a negative
// duration.
int64_t Signed64(uint64_t v) { return v > uint64_t(INT64_MAX) ? -1 : int64_t(v); }

// Does not report a short atom itself; the header parsers that call it test the cursor after their
// last field.
void ReadMatrix(Cursor& c, MatrixRecord* m) {
  for (auto& row : m->matrix) {
    for (Fixed& v : row) v = Fixed(c.U32());
  }
}

std::string ReadName(Cursor& c) {
  // Names come length-prefixed (perhaps padded with zeros) or
  // zero-terminated; a first byte that fits what is left, over bytes with
  // no zero among them, says length-prefixed.
  const size_t left = c.Remaining();
  // Returns before the first byte is looked at, since an atom may end right where its name would
  // begin.
  if (left == 0) return {};
  const uint8_t* p = c.Here();
  const size_t len = p[0];
  // The bytes 5, "Video" are taken as length-prefixed. In "Video" and a zero the first byte is 86,
  // more than the 5 bytes behind it, so the text is taken as zero-terminated. Anything but zeros
  // after the counted bytes also rules out a length.
  if (len > 0 && len <= left - 1 && std::find(p + 1, p + 1 + len, 0) == p + 1 + len &&
      std::all_of(p + 1 + len, p + left, [](uint8_t b) { return b == 0; })) {
    return std::string(reinterpret_cast<const char*>(p + 1), len);
  }
  // Without a zero, find returns the end and the whole rest is the name. The cursor does not move,
  // so callers read the name last.
  return std::string(reinterpret_cast<const char*>(p), size_t(std::find(p, p + left, 0) - p));
}

// The start of the movie, track and media headers: version and flags, the
// creation and modification times (64 bits in version 1, of which the low
// 32 are kept), a 32-bit field (time scale or track id), `gap` reserved
// bytes and the duration, which is not kept: durations come from the edits
// and the samples. Answers the flags.
uint32_t ReadHeaderStart(Cursor& c, uint32_t* created, uint32_t* modified, uint32_t* field,
                         size_t gap) {
  const uint8_t version = c.U8();
  const uint32_t flagsHigh = c.U8();  // read apart: the order of reads matters
  const uint32_t flags = (flagsHigh << 16) | c.U16();
  *created = uint32_t(version == 1 ? c.U64() : c.U32());
  *modified = uint32_t(version == 1 ? c.U64() : c.U32());
  *field = c.U32();
  // One skip covers the gap and the duration: for a track header 4 + 4 bytes in version 0 and 4 +
  // 8 in version 1.
  c.Skip(gap + (version == 1 ? 8 : 4));
  return flags;
}

// Fields are stored as they are read and the cursor is tested once at the end. A half-filled
// record does not get out, because ReadMovieAtom drops the whole movie on an error.
OSErr ParseMovieHeader(ParseState& s, const uint8_t* p, size_t n) {
  Cursor c(p, n);
  MovieRecord* m = s.movie;
  uint32_t scale = 0;
  ReadHeaderStart(c, &m->creationTime, &m->modificationTime, &scale, 0);
  m->timeScale = TimeScale(scale);
  m->preferredRate = Fixed(c.U32());
  m->preferredVolume = int16_t(c.U16());
  c.Skip(10);
  ReadMatrix(c, &m->matrix);
  m->previewTime = c.U32();
  m->previewDuration = c.U32();
  m->posterTime = c.U32();
  m->selectionTime = c.U32();
  m->selectionDuration = c.U32();
  m->currentTime = c.U32();
  m->nextTrackID = long(c.U32());
  // The time scale is a divisor in later conversions, so 0 is refused. A stored value above the
  // signed range turns negative and is refused too.
  if (!c.ok() || m->timeScale <= 0) return badPublicMovieAtom;
  s.sawHeader = true;
  return noErr;
}

// Makes the track current for the atoms inside it. The id given here is a placeholder until the
// track header supplies the real one.
OSErr BeginTrack(ParseState& s, const uint8_t*, size_t) {
  s.track = AddTrack(s.movie, 0);
  s.sawEdits = false;
  return noErr;
}

// Runs after the atoms inside the track, so the media and its sample table are complete by now.
OSErr FinishTrack(ParseState& s, const uint8_t*, size_t) {
  TrackRecord* t = s.track;
  s.track = nullptr;
  // pop_back removes the right track because BeginTrack added it last and tracks do not nest in
  // kAtomKinds.
  if (!t->media) {
    // A track without media plays nothing we could use: leave it out.
    s.movie->tracks.pop_back();
    return noErr;
  }
  // Edit durations count in the movie's time scale and samples in the media's: 90000 units at
  // 30000 a second become 1800 at 600 a second. The movie header therefore has to come before the
  // tracks.
  if (!s.sawEdits && t->media->samples.Duration() > 0) {
    // No edit list: the track plays its whole media from the start.
    t->edits.push_back(
        {ScaleRound(t->media->samples.Duration(), s.movie->timeScale, t->media->timeScale), 0,
         fixed1});
  }
  return noErr;
}

OSErr ParseTrackHeader(ParseState& s, const uint8_t* p, size_t n) {
  Cursor c(p, n);
  TrackRecord* t = s.track;
  uint32_t id = 0;
  const uint32_t flags = ReadHeaderStart(c, &t->creationTime, &t->modificationTime, &id, 4);
  t->id = long(id);
  c.Skip(8);
  t->layer = int16_t(c.U16());
  t->alternateGroup = int16_t(c.U16());
  t->volume = int16_t(c.U16());
  c.Skip(2);
  ReadMatrix(c, &t->matrix);
  t->width = Fixed(c.U32());
  t->height = Fixed(c.U32());
  if (!c.ok()) return badPublicMovieAtom;
  // Bit 0 becomes `enabled` and is cleared in headerFlags, so the same fact is not held twice:
  // flags of 0xF give enabled and 0xE.
  t->enabled = (flags & 1) != 0;
  t->headerFlags = int32_t(flags & ~1u);
  return noErr;
}

OSErr ParseEditList(ParseState& s, const uint8_t* p, size_t n) {
  Cursor c(p, n);
  const uint8_t version = c.U8();
  c.Skip(3);
  const uint32_t count = c.U32();
  const size_t entry = version == 1 ? 20 : 12;
  // Comparing with a quotient keeps a huge count from overflowing, and the loop below can then
  // rely on the bytes being there.
  if (!c.ok() || count > c.Remaining() / entry) return badPublicMovieAtom;
  // A second edit list in the same track replaces the first one.
  s.track->edits.clear();
  int64_t total = 0;
  for (uint32_t i = 0; i < count; ++i) {
    Edit e;
    if (version == 1) {
      e.duration = Signed64(c.U64());
      // A plain cast keeps the sign, so eight bytes of 0xFF read as -1, an empty edit. The
      // duration goes through Signed64 instead because it must not be negative.
      e.mediaTime = int64_t(c.U64());
    } else {
      e.duration = c.U32();
      e.mediaTime = int32_t(c.U32());
    }
    e.rate = Fixed(c.U32());
    if (e.duration < 0 || e.duration > kTimeLimit || e.mediaTime > kTimeLimit)
      return badPublicMovieAtom;
    total += e.duration;
    // Tested after each edit, so the sum exceeds the limit by no more than one edit before the
    // list is refused.
    if (total > kTimeLimit) return badPublicMovieAtom;
    // Any negative media time means an empty edit; storing a single value for it lets other code
    // compare with -1.
    if (e.mediaTime < 0) e.mediaTime = -1;
    // Edits of no length take no time in the track and are dropped.
    if (e.duration > 0) s.track->edits.push_back(e);
  }
  // Set for an empty list as well: such a track has no edits, and FinishTrack must not give it one
  // that plays the whole media.
  s.sawEdits = true;
  return noErr;
}

// Each atom inside is one kind of reference, and its body is a plain row of 32-bit track ids. Up
// to three odd bytes at the end are ignored.
OSErr ParseTrackReferences(ParseState& s, const uint8_t* p, size_t n) {
  return ForEachAtom(p, n, [&](OSType type, const uint8_t* body, size_t size) {
    TrackReference ref;
    ref.type = type;
    for (size_t i = 0; i + 4 <= size; i += 4)
      ref.trackIDs.push_back(long(toolbox::ReadU32BE(body + i)));
    s.track->references.push_back(std::move(ref));
    return noErr;
  });
}

// Parents other than the movie and the track fall through to the media, which fits the three forms
// of ParseUserData in kAtomKinds. A new parent needs a line here.
UserDataRecord* UserDataOf(ParseState& s, OSType parent) {
  if (parent == FOUR_CHAR("moov")) return &s.movie->userData;
  if (parent == FOUR_CHAR("trak")) return &s.track->userData;
  return &s.media->userData;
}

// A ParseFn is not told its parent, so the table picks one by template argument. Items are copied
// unread, in file order and with repeated types kept, so that data of unknown meaning survives.
template <OSType kParent>
OSErr ParseUserData(ParseState& s, const uint8_t* p, size_t n) {
  UserDataRecord* ud = UserDataOf(s, kParent);
  return ForEachAtom(p, n, [&](OSType type, const uint8_t* body, size_t size) {
    ud->items.push_back({type, std::vector<uint8_t>(body, body + size)});
    return noErr;
  });
}

OSErr BeginMedia(ParseState& s, const uint8_t*, size_t) {
  // Also keeps FinishMedia from adding a second media's descriptions and samples to the first.
  if (s.track->media) return badPublicMovieAtom;  // one media a track
  s.media = MakeMedia(s.track, 0, 600);
  // What was gathered for the previous track's media is dropped here; otherwise a media that lacks
  // one of the tables would inherit the old one.
  s.storedDescs.clear();
  s.tables = StoredSampleTables();
  s.refOrder.clear();
  return noErr;
}

// Puts the data references back under the numbers they had in memory
// when the writer stored them in another order (an order that is not one
// of them all is ignored).
void RestoreDataRefOrder(const std::vector<uint16_t>& order, MediaRecord* md) {
  const size_t n = md->dataRefs.size();
  // This covers the usual case too: without an order atom the list is empty, its size differs and
  // nothing is changed.
  if (order.size() != n) return;
  std::vector<bool> seen(n, false);
  for (uint16_t v : order) {
    // Each number must lie between 1 and n and appear once. The whole list is tested before
    // anything moves, so a bad one leaves the references as they were.
    if (v < 1 || v > n || seen[v - 1]) return;
    seen[v - 1] = true;
  }
  std::vector<DataRef> refs(n);
  // With an order of 3, 1, 2 the first stored reference becomes number 3, the second number 1 and
  // the third number 2. A description that named reference 1 is changed to 3 below, so it still
  // means the same one.
  for (size_t i = 0; i < n; ++i) refs[order[i] - 1] = std::move(md->dataRefs[i]);
  md->dataRefs = std::move(refs);
  for (auto& d : md->descriptions) {
    uint8_t* at = d.data() + offsetof(SampleDescription, dataRefIndex);
    int16_t index = 0;
    // The description is a plain byte vector, so the index is copied out and back rather than
    // accessed through a cast pointer. It is already in native byte order.
    std::memcpy(&index, at, 2);
    // An index that names no reference is left as it stands.
    if (index < 1 || size_t(index) > n) continue;
    index = int16_t(order[size_t(index - 1)]);
    std::memcpy(at, &index, 2);
  }
}

// Turns what was gathered into the media's records once its atoms are read, so the handler, the
// sample tables and the references may come in any order inside it.
OSErr FinishMedia(ParseState& s, const uint8_t*, size_t) {
  MediaRecord* md = s.media;
  const DescriptionKind kind = DescriptionKindForMedia(md->type);
  for (const auto& stored : s.storedDescs) {
    std::vector<uint8_t> native;
    // A description that does not fit its media's kind is tried again as a generic one; the movie
    // is refused only when that fails too.
    if (DescriptionFromStored(kind, stored.data(), stored.size(), &native) != noErr &&
        DescriptionFromStored(DescriptionKind::Generic, stored.data(), stored.size(), &native) !=
            noErr) {
      return badPublicMovieAtom;
    }
    md->descriptions.push_back(std::move(native));
  }
  // The table is built after the descriptions because it is given their number along with the
  // stored runs.
  if (!SampleTable::FromStored(s.tables, uint32_t(md->descriptions.size()), &md->samples))
    return invalidSampleTable;
  // Has to follow the conversion, since it rewrites the reference number inside the native
  // descriptions.
  RestoreDataRefOrder(s.refOrder, md);
  // A media saved without samples holds the writer's stand-in; kept, it
  // would become description 1 of samples added later.
  if (md->samples.Count() == 0 && md->descriptions.size() == 1 &&
      md->descriptions[0] == StandInDescription(*md)) {
    md->descriptions.clear();
  }
  s.media = nullptr;
  return noErr;
}

OSErr ParseMediaHeader(ParseState& s, const uint8_t* p, size_t n) {
  Cursor c(p, n);
  MediaRecord* md = s.media;
  uint32_t scale = 0;
  ReadHeaderStart(c, &md->creationTime, &md->modificationTime, &scale, 0);
  md->timeScale = TimeScale(scale);
  md->language = int16_t(c.U16());
  md->quality = int16_t(c.U16());
  // FinishTrack converts durations with this time scale, so zero and negative values are refused
  // here.
  if (!c.ok() || md->timeScale <= 0) return badPublicMovieAtom;
  return noErr;
}

// The table calls this for a handler directly inside the media. The data handler's atom, one level
// down in 'minf', has no row and so cannot overwrite the type.
OSErr ParseMediaHandler(ParseState& s, const uint8_t* p, size_t n) {
  Cursor c(p, n);
  c.Skip(4);
  c.U32();  // component type ('mhlr', or 0)
  s.media->type = c.U32();
  s.media->handlerManufacturer = c.U32();
  c.Skip(8);
  // Tested before the name is read: the fixed fields are required, but a missing name gives an
  // empty string.
  if (!c.ok()) return badPublicMovieAtom;
  s.media->handlerName = ReadName(c);
  return noErr;
}

OSErr ParseVideoHeader(ParseState& s, const uint8_t* p, size_t n) {
  Cursor c(p, n);
  c.Skip(4);
  s.media->graphicsMode = int16_t(c.U16());
  s.media->opColor.red = c.U16();
  s.media->opColor.green = c.U16();
  s.media->opColor.blue = c.U16();
  return c.ok() ? noErr : OSErr(badPublicMovieAtom);
}

OSErr ParseSoundHeader(ParseState& s, const uint8_t* p, size_t n) {
  Cursor c(p, n);
  c.Skip(4);
  s.media->balance = int16_t(c.U16());
  return c.ok() ? noErr : OSErr(badPublicMovieAtom);
}

OSErr ParseTimeCodeInfo(ParseState& s, const uint8_t* p, size_t n) {
  Cursor c(p, n);
  c.Skip(4);
  TimeCodeDisplay& d = s.media->timeCode;
  d.font = int16_t(c.U16());
  d.face = int16_t(c.U16());
  d.size = int16_t(c.U16());
  c.Skip(2);
  // Values in braces are evaluated from left to right, so the three parts are read in file order.
  // As arguments of a function call they could be read in any order.
  d.foreColor = {c.U16(), c.U16(), c.U16()};
  d.backColor = {c.U16(), c.U16(), c.U16()};
  if (!c.ok()) return badPublicMovieAtom;
  d.fontName = ReadName(c);
  return noErr;
}

OSErr ParseDataRefs(ParseState& s, const uint8_t* p, size_t n) {
  Cursor c(p, n);
  c.Skip(4);
  const uint32_t count = c.U32();
  // 12 bytes is the smallest reference: size, type and the flags word.
  if (!c.ok() || count > c.Remaining() / 12) return badPublicMovieAtom;
  s.media->dataRefs.clear();
  // The offset of the first reference, 8 here, after the version word and the count. References
  // have the form of atoms, so ForEachAtom can walk them.
  const size_t start = n - c.Remaining();
  OSErr err = ForEachAtom(p + start, n - start,
                          [&](OSType type, const uint8_t* body, size_t size) -> OSErr {
                            // Atoms beyond the count are passed over, while too few of them is an
                            // error below: descriptions name references by number, so none may be
                            // missing.
                            if (s.media->dataRefs.size() >= count) return noErr;
                            if (size < 4) return badPublicMovieAtom;
                            DataRef ref;
                            ref.type = type;
                            const uint32_t flags = toolbox::ReadU32BE(body) & 0xFFFFFF;
                            if (flags & 1) ref.attributes |= dataRefSelfReference;
                            // What follows the flags word, an alias record for instance, is kept
                            // as raw bytes. It may be empty.
                            ref.data.assign(body + 4, body + size);
                            s.media->dataRefs.push_back(std::move(ref));
                            return noErr;
                          });
  if (err == noErr && s.media->dataRefs.size() != count) err = badPublicMovieAtom;
  return err;
}

// Just records the numbers. FinishMedia applies them, so this atom may come before or after the
// references it describes.
OSErr ParseDataRefOrder(ParseState& s, const uint8_t* p, size_t n) {
  Cursor c(p, n);
  c.Skip(4);
  const uint32_t count = c.U32();
  s.refOrder.clear();
  if (!c.ok() || count > c.Remaining() / 2) return noErr;  // only a hint: ignored
  for (uint32_t i = 0; i < count; ++i) s.refOrder.push_back(c.U16());
  return noErr;
}

OSErr ParseDescriptions(ParseState& s, const uint8_t* p, size_t n) {
  Cursor c(p, n);
  c.Skip(4);
  const uint32_t count = c.U32();
  if (!c.ok() || count > c.Remaining() / 16) return badPublicMovieAtom;
  s.storedDescs.clear();
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* entry = c.Here();
    const uint32_t size = c.U32();
    // The size counts its own 4 bytes, which have been read, hence size - 4. The test for 16 comes
    // first so that the subtraction cannot wrap.
    if (!c.ok() || size < 16 || size - 4 > c.Remaining()) return badPublicMovieAtom;
    c.Skip(size - 4);
    // Copies the whole entry with its size field, the form in which FinishMedia hands it to
    // DescriptionFromStored.
    s.storedDescs.emplace_back(entry, entry + size);
  }
  return noErr;
}

// The entry tables: a count after the version word, then fixed entries.
bool TableCount(Cursor& c, size_t entrySize, uint32_t* count) {
  c.Skip(4);
  *count = c.U32();
  // Callers resize a vector to this count, so it must be bounded by the bytes present. A 24-byte
  // body has 16 bytes after version and count, which allows two 8-byte entries.
  return c.ok() && *count <= c.Remaining() / entrySize;
}

// Like the other sample table parsers it just copies the entries; whether the tables agree is for
// SampleTable::FromStored to say, once they have been gathered.
OSErr ParseTimeToSample(ParseState& s, const uint8_t* p, size_t n) {
  Cursor c(p, n);
  uint32_t count = 0;
  if (!TableCount(c, 8, &count)) return invalidSampleTable;
  s.tables.times.resize(count);
  for (auto& e : s.tables.times) {
    e.count = c.U32();
    e.duration = c.U32();
  }
  return noErr;
}

OSErr ParseSyncSamples(ParseState& s, const uint8_t* p, size_t n) {
  Cursor c(p, n);
  uint32_t count = 0;
  if (!TableCount(c, 4, &count)) return invalidSampleTable;
  // The atom's presence is what counts: a list with no entries still clears allSync.
  s.tables.allSync = false;
  s.tables.syncSamples.resize(count);
  for (auto& v : s.tables.syncSamples) v = c.U32();
  return noErr;
}

OSErr ParseSampleToChunk(ParseState& s, const uint8_t* p, size_t n) {
  Cursor c(p, n);
  uint32_t count = 0;
  if (!TableCount(c, 12, &count)) return invalidSampleTable;
  s.tables.chunkRuns.resize(count);
  for (auto& e : s.tables.chunkRuns) {
    e.firstChunk = c.U32();
    e.samplesPerChunk = c.U32();
    e.descIndex = c.U32();
  }
  return noErr;
}

OSErr ParseSampleSizes(ParseState& s, const uint8_t* p, size_t n) {
  Cursor c(p, n);
  c.Skip(4);
  s.tables.constantSize = c.U32();
  const uint32_t count = c.U32();
  if (!c.ok()) return invalidSampleTable;
  // The count is kept apart from the list because with a constant size there is no list: 1000
  // samples of 4 bytes leave sizes empty and sizeCount at 1000.
  s.tables.sizeCount = count;
  s.tables.sizes.clear();
  if (s.tables.constantSize == 0) {
    // The count is held against the bytes only when a table follows; with a constant size nothing
    // is allocated for it.
    if (count > c.Remaining() / 4) return invalidSampleTable;
    s.tables.sizes.resize(count);
    for (auto& v : s.tables.sizes) v = c.U32();
  }
  return noErr;
}

// Both widths fill the same list, so later code need not know which atom the file used. If a media
// has both, the later one replaces the earlier.
template <bool k64>
OSErr ParseChunkOffsets(ParseState& s, const uint8_t* p, size_t n) {
  Cursor c(p, n);
  uint32_t count = 0;
  if (!TableCount(c, k64 ? 8 : 4, &count)) return invalidSampleTable;
  s.tables.chunkOffsets.resize(count);
  for (auto& v : s.tables.chunkOffsets) v = k64 ? c.U64() : c.U32();
  return noErr;
}

// Movie fragments ('mvex' here, 'moof' atoms after the movie) hold samples
// this reader does not follow; opening such a file as if its movie atom
// told everything would lose them without a word.
OSErr RefuseFragments(ParseState&, const uint8_t*, size_t) { return featureUnsupported; }

// These names serve as template arguments of ParseUserData as well, so they must be compile-time
// constants.
constexpr OSType kMoov = FOUR_CHAR("moov");
constexpr OSType kTrak = FOUR_CHAR("trak");
constexpr OSType kMdia = FOUR_CHAR("mdia");
constexpr OSType kMinf = FOUR_CHAR("minf");
constexpr OSType kStbl = FOUR_CHAR("stbl");

// A row matches on type and parent together, which is why 'udta' has three. An atom is reached
// only if each container above it has a row too. The parsers count on the parent: one that uses
// s.media must stand somewhere below kMdia.
const AtomKind kAtomKinds[] = {
    {FOUR_CHAR("mvhd"), kMoov, ParseMovieHeader, nullptr, false},
    {kTrak, kMoov, BeginTrack, FinishTrack, true},
    {FOUR_CHAR("udta"), kMoov, ParseUserData<kMoov>, nullptr, false},
    {FOUR_CHAR("mvex"), kMoov, RefuseFragments, nullptr, false},
    {FOUR_CHAR("tkhd"), kTrak, ParseTrackHeader, nullptr, false},
    {FOUR_CHAR("edts"), kTrak, nullptr, nullptr, true},
    {FOUR_CHAR("elst"), FOUR_CHAR("edts"), ParseEditList, nullptr, false},
    {FOUR_CHAR("tref"), kTrak, ParseTrackReferences, nullptr, false},
    {FOUR_CHAR("udta"), kTrak, ParseUserData<kTrak>, nullptr, false},
    {kMdia, kTrak, BeginMedia, FinishMedia, true},
    {FOUR_CHAR("mdhd"), kMdia, ParseMediaHeader, nullptr, false},
    {FOUR_CHAR("hdlr"), kMdia, ParseMediaHandler, nullptr, false},
    {FOUR_CHAR("udta"), kMdia, ParseUserData<kMdia>, nullptr, false},
    {kMinf, kMdia, nullptr, nullptr, true},
    {FOUR_CHAR("vmhd"), kMinf, ParseVideoHeader, nullptr, false},
    {FOUR_CHAR("smhd"), kMinf, ParseSoundHeader, nullptr, false},
    {FOUR_CHAR("gmhd"), kMinf, nullptr, nullptr, true},
    {FOUR_CHAR("tmcd"), FOUR_CHAR("gmhd"), nullptr, nullptr, true},
    {FOUR_CHAR("tcmi"), FOUR_CHAR("tmcd"), ParseTimeCodeInfo, nullptr, false},
    {FOUR_CHAR("dinf"), kMinf, nullptr, nullptr, true},
    {FOUR_CHAR("dref"), FOUR_CHAR("dinf"), ParseDataRefs, nullptr, false},
    {kDataRefOrderAtom, FOUR_CHAR("dinf"), ParseDataRefOrder, nullptr, false},
    {kStbl, kMinf, nullptr, nullptr, true},
    {FOUR_CHAR("stsd"), kStbl, ParseDescriptions, nullptr, false},
    {FOUR_CHAR("stts"), kStbl, ParseTimeToSample, nullptr, false},
    {FOUR_CHAR("stss"), kStbl, ParseSyncSamples, nullptr, false},
    {FOUR_CHAR("stsc"), kStbl, ParseSampleToChunk, nullptr, false},
    {FOUR_CHAR("stsz"), kStbl, ParseSampleSizes, nullptr, false},
    {FOUR_CHAR("stco"), kStbl, ParseChunkOffsets<false>, nullptr, false},
    {FOUR_CHAR("co64"), kStbl, ParseChunkOffsets<true>, nullptr, false},
};

const AtomKind* FindKind(OSType type, OSType parent) {
  for (const AtomKind& k : kAtomKinds) {
    if (k.type == type && k.parent == parent) return &k;
  }
  return nullptr;
}

// For a container the order is parse, children, finish; an error in a child skips the finish step
// and ends the reading. Rows match one exact parent and form no loop, so the table limits how deep
// this recursion can go.
OSErr WalkContainer(ParseState& s, OSType parent, const uint8_t* p, size_t n) {
  return ForEachAtom(p, n, [&](OSType type, const uint8_t* body, size_t size) -> OSErr {
    const AtomKind* kind = FindKind(type, parent);
    if (!kind) return noErr;  // atoms we do not use are skipped
    if (kind->parse) {
      if (OSErr err = kind->parse(s, body, size)) return err;
    }
    if (!kind->container) return noErr;
    if (OSErr err = WalkContainer(s, type, body, size)) return err;
    return kind->finish ? kind->finish(s, body, size) : noErr;
  });
}

}  // namespace

bool ReadAtomHeader(const uint8_t* p, size_t have, uint64_t available, OSType* type, uint64_t* size,
                    size_t* headerSize) {
  // `have` bounds the bytes that may be looked at here, `available` the size that may be accepted.
  // The two differ when just the start of an atom is at hand.
  if (have < 8 || available < 8) return false;
  uint64_t s = toolbox::ReadU32BE(p);
  *type = toolbox::ReadU32BE(p + 4);
  size_t header = 8;
  // A size field of 1 means that the real size follows the type as 64 bits, making the header 16
  // bytes long. A size field of 0 means the atom runs to the end of what is available.
  if (s == 1) {
    if (have < 16 || available < 16) return false;
    s = (uint64_t(toolbox::ReadU32BE(p + 8)) << 32) | toolbox::ReadU32BE(p + 12);
    header = 16;
  } else if (s == 0) {
    s = available;
  }
  // Callers subtract the header from the size and step forward by the size, so a smaller one would
  // wrap or stall them: a size field of 4 is refused. Size and header length are written only on
  // success.
  if (s < header || s > available) return false;
  *size = s;
  *headerSize = header;
  return true;
}

// Takes the inside of the movie atom, without its header. On success the caller owns the record;
// on an error *out stays null and the unique_ptr frees what was built.
OSErr ReadMovieAtom(const uint8_t* body, size_t size, Movie* out) {
  *out = nullptr;
  std::unique_ptr<MovieRecord> m(new MovieRecord);
  ParseState s;
  s.movie = m.get();
  if (OSErr err = WalkContainer(s, kMoov, body, size)) return err;
  // Without a movie header there is no time scale to measure the tracks by.
  if (!s.sawHeader) return badPublicMovieAtom;

  // Track ids must be unique and non-zero for references to mean anything;
  // a file that breaks that gets fresh ids.
  std::set<long> ids;
  bool unique = true;
  // insert().second is false for an id already in the set. After the first bad id the && skips the
  // rest, since one is enough to renumber.
  for (const auto& t : m->tracks) unique = unique && t->id > 0 && ids.insert(t->id).second;
  long next = 1;
  for (auto& t : m->tracks) {
    if (!unique) t->id = next;
    // Ids 1, 5, 3 are kept and leave next at 6. Ids 2, 2, 7 are not unique and become 1, 2, 3 with
    // next at 4.
    next = std::max(next, t->id + 1);
  }
  // Raised when it is too low to be free, but a higher stored value is kept.
  if (m->nextTrackID < next) m->nextTrackID = next;
  *out = m.release();
  return noErr;
}

}  // namespace movie
