// Writing the movie atom from the model, front to back, each atom's size
// patched in when it is closed. Times that do not fit 32 bits switch their
// header to version 1; chunk offsets past 4 GiB switch to 64-bit offsets.
#include <algorithm>
#include <cstring>

#include "movie/MovieAtoms.h"
#include "toolbox/Alias.h"
#include "toolbox/ByteOrder.h"

namespace movie {

namespace {

constexpr OSType kMaker = FOUR_CHAR("MNTQ");

class AtomWriter {
 public:
  explicit AtomWriter(std::vector<uint8_t>* out) : out_(*out) {}
  size_t Begin(OSType type) {
    const size_t at = out_.size();
    U32(0);
    U32(type);
    return at;
  }
  // Sizes of a movie atom never reach 4 GiB in practice; an atom that does
  // is refused by the caller's size check.
  void End(size_t at) { toolbox::WriteU32BE(out_.data() + at, uint32_t(out_.size() - at)); }
  void U8(uint8_t v) { out_.push_back(v); }
  void U16(uint16_t v) { toolbox::PutU16BE(out_, v); }
  void U32(uint32_t v) { toolbox::PutU32BE(out_, v); }
  void U64(uint64_t v) {
    U32(uint32_t(v >> 32));
    U32(uint32_t(v));
  }
  void Zeros(size_t n) { out_.insert(out_.end(), n, 0); }
  void Bytes(const void* p, size_t n) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    out_.insert(out_.end(), b, b + n);
  }
  void PString(const std::string& s) {
    const size_t n = std::min<size_t>(s.size(), 255);
    U8(uint8_t(n));
    Bytes(s.data(), n);
  }
  void Matrix(const MatrixRecord& m) {
    for (const auto& row : m.matrix) {
      for (Fixed v : row) U32(uint32_t(v));
    }
  }
  void Color(const RGBColor& c) {
    U16(c.red);
    U16(c.green);
    U16(c.blue);
  }
  size_t Size() const { return out_.size(); }

 private:
  std::vector<uint8_t>& out_;
};

bool Fits32(int64_t v) { return v >= 0 && v <= int64_t(0xFFFFFFFF); }

// The start of the movie, track and media headers: version and flags, the
// creation and modification times, a 32-bit field (time scale or track id),
// `gap` reserved bytes and the duration. Version 1 (64-bit times) when the
// duration needs it.
void WriteHeaderStart(AtomWriter& w, uint32_t flags, uint32_t created, uint32_t modified,
                      uint32_t field, size_t gap, int64_t duration) {
  const bool wide = !Fits32(duration);
  w.U8(wide ? 1 : 0);
  w.U8(uint8_t(flags >> 16));
  w.U16(uint16_t(flags));
  if (wide) {
    w.U64(created);
    w.U64(modified);
  } else {
    w.U32(created);
    w.U32(modified);
  }
  w.U32(field);
  w.Zeros(gap);
  if (wide) {
    w.U64(uint64_t(duration));
  } else {
    w.U32(uint32_t(duration));
  }
}

void WriteMovieHeader(AtomWriter& w, const MovieRecord& m) {
  const size_t at = w.Begin(FOUR_CHAR("mvhd"));
  WriteHeaderStart(w, 0, m.creationTime, m.modificationTime, uint32_t(m.timeScale), 0,
                   MovieDuration(&m));
  w.U32(uint32_t(m.preferredRate));
  w.U16(uint16_t(m.preferredVolume));
  w.Zeros(10);
  w.Matrix(m.matrix);
  // Times that live only in a running program are kept within 32 bits.
  w.U32(uint32_t(m.previewTime));
  w.U32(uint32_t(m.previewDuration));
  w.U32(uint32_t(m.posterTime));
  w.U32(uint32_t(m.selectionTime));
  w.U32(uint32_t(m.selectionDuration));
  w.U32(uint32_t(m.currentTime));
  w.U32(uint32_t(m.nextTrackID));
  w.End(at);
}

void WriteTrackHeader(AtomWriter& w, const TrackRecord& t) {
  const size_t at = w.Begin(FOUR_CHAR("tkhd"));
  const uint32_t flags = uint32_t(t.headerFlags & ~1) | (t.enabled ? 1u : 0u);
  WriteHeaderStart(w, flags, t.creationTime, t.modificationTime, uint32_t(t.id), 4,
                   TrackDuration(&t));
  w.Zeros(8);
  w.U16(uint16_t(t.layer));
  w.U16(uint16_t(t.alternateGroup));
  w.U16(uint16_t(t.volume));
  w.Zeros(2);
  w.Matrix(t.matrix);
  w.U32(uint32_t(t.width));
  w.U32(uint32_t(t.height));
  w.End(at);
}

void WriteEdits(AtomWriter& w, const TrackRecord& t) {
  bool wide = false;
  for (const Edit& e : t.edits) wide = wide || !Fits32(e.duration) || e.mediaTime > INT32_MAX;
  const size_t edts = w.Begin(FOUR_CHAR("edts"));
  const size_t at = w.Begin(FOUR_CHAR("elst"));
  w.U8(wide ? 1 : 0);
  w.Zeros(3);
  w.U32(uint32_t(t.edits.size()));
  for (const Edit& e : t.edits) {
    if (wide) {
      w.U64(uint64_t(e.duration));
      w.U64(uint64_t(e.mediaTime));
    } else {
      w.U32(uint32_t(e.duration));
      w.U32(uint32_t(int32_t(e.mediaTime)));
    }
    w.U32(uint32_t(e.rate));
  }
  w.End(at);
  w.End(edts);
}

void WriteReferences(AtomWriter& w, const TrackRecord& t) {
  bool any = false;
  for (const TrackReference& r : t.references) {
    for (long id : r.trackIDs) any = any || id != 0;
  }
  if (!any) return;
  const size_t at = w.Begin(FOUR_CHAR("tref"));
  for (const TrackReference& r : t.references) {
    size_t kept = 0;
    for (long id : r.trackIDs) kept += id != 0;
    if (!kept) continue;
    const size_t ref = w.Begin(r.type);
    for (long id : r.trackIDs) {
      if (id) w.U32(uint32_t(id));
    }
    w.End(ref);
  }
  w.End(at);
}

void WriteUserData(AtomWriter& w, const UserDataRecord& ud) {
  if (ud.items.empty()) return;
  const size_t at = w.Begin(FOUR_CHAR("udta"));
  for (const UserDataItem& item : ud.items) {
    const size_t i = w.Begin(item.type);
    w.Bytes(item.bytes.data(), item.bytes.size());
    w.End(i);
  }
  w.End(at);
}

std::string HandlerName(OSType type) {
  switch (type) {
    case VideoMediaType:
      return "Montaq Video Media Handler";
    case SoundMediaType:
      return "Montaq Sound Media Handler";
    case TimeCodeMediaType:
      return "Montaq Time Code Media Handler";
    default:
      return "Montaq Media Handler";
  }
}

void WriteMediaHeader(AtomWriter& w, const MediaRecord& md) {
  const size_t at = w.Begin(FOUR_CHAR("mdhd"));
  WriteHeaderStart(w, 0, md.creationTime, md.modificationTime, uint32_t(md.timeScale), 0,
                   md.samples.Duration());
  w.U16(uint16_t(md.language));
  w.U16(uint16_t(md.quality));
  w.End(at);
}

void WriteHandler(AtomWriter& w, OSType componentType, OSType subType, const std::string& name) {
  const size_t at = w.Begin(FOUR_CHAR("hdlr"));
  w.Zeros(4);
  w.U32(componentType);
  w.U32(subType);
  w.U32(kMaker);
  w.Zeros(8);
  w.PString(name);
  w.End(at);
}

void WriteMediaInfoHeader(AtomWriter& w, const MediaRecord& md) {
  if (md.type == VideoMediaType) {
    const size_t at = w.Begin(FOUR_CHAR("vmhd"));
    w.U32(1);  // flags: no lean-ahead
    w.U16(uint16_t(md.graphicsMode));
    w.Color(md.opColor);
    w.End(at);
    return;
  }
  if (md.type == SoundMediaType) {
    const size_t at = w.Begin(FOUR_CHAR("smhd"));
    w.Zeros(4);
    w.U16(uint16_t(md.balance));
    w.Zeros(2);
    w.End(at);
    return;
  }
  const size_t gmhd = w.Begin(FOUR_CHAR("gmhd"));
  const size_t gmin = w.Begin(FOUR_CHAR("gmin"));
  w.Zeros(4);
  w.U16(uint16_t(md.graphicsMode));
  w.Color(md.opColor);
  w.U16(uint16_t(md.balance));
  w.Zeros(2);
  w.End(gmin);
  if (md.type == TimeCodeMediaType) {
    const size_t tmcd = w.Begin(FOUR_CHAR("tmcd"));
    const size_t tcmi = w.Begin(FOUR_CHAR("tcmi"));
    const TimeCodeDisplay& d = md.timeCode;
    w.Zeros(4);
    w.U16(uint16_t(d.font));
    w.U16(uint16_t(d.face));
    w.U16(uint16_t(d.size));
    w.Zeros(2);
    w.Color(d.foreColor);
    w.Color(d.backColor);
    w.PString(d.fontName);
    w.End(tcmi);
    w.End(tmcd);
  }
  w.End(gmhd);
}

bool SameFile(const std::string& a, const std::string& b) {
  return !a.empty() && toolbox::NormalizePath(a) == toolbox::NormalizePath(b);
}

// A data reference as a file stores it.
struct StoredRef {
  OSType type = 0;
  uint32_t flags = 0;
  std::vector<uint8_t> data = {};
};

// What one data reference stores in `container`: the movie's own file as a
// bare self reference, any other file as a fresh alias relative to it. A
// reference that leads to a file but is of a kind we cannot write (the 'url '
// self reference another program's file holds, taken into another movie)
// becomes an alias too: written as it was, it would say nothing of where
// the samples are.
StoredRef StoreDataRef(const DataRef& ref, const std::string& container) {
  StoredRef s;
  s.type = ref.type;
  s.flags = (ref.attributes & dataRefSelfReference) ? 1 : 0;
  s.data = ref.data;
  // Handles and references never resolved are stored as they are.
  if (ref.type == HandleDataHandlerSubType || ref.path.empty()) return s;
  if (!container.empty() && SameFile(ref.path, container)) {
    s.flags = 1;
    s.data.clear();
    return s;
  }
  FSSpec target, base;
  if (PathToFSSpec(ref.path, &target) != noErr) return s;
  const bool haveBase = !container.empty() && PathToFSSpec(container, &base) == noErr;
  AliasHandle alias = nullptr;
  if (NewAlias(haveBase ? &base : nullptr, &target, &alias) == noErr && alias) {
    // A DV stream's decoded sound and timecode keep their kind.
    s.type = ref.type == DVStreamDataHandlerSubType ? ref.type : rAliasType;
    s.data.assign(*alias, *alias + GetHandleSize(alias));
    s.flags = 0;
  }
  DisposeHandle(alias);
  return s;
}

int16_t NativeDataRefIndex(const std::vector<uint8_t>& desc) {
  int16_t index = 0;
  std::memcpy(&index, desc.data() + offsetof(SampleDescription, dataRefIndex), 2);
  return index;
}

// What a media's sample table and data information store: its descriptions
// (the stand-in when it has none) and every data reference, those the
// descriptions name first, in the order they name them (other readers
// follow a reference into another file only when it comes first), then the
// unused ones. When that is not the order in memory, `order` holds the
// number in memory of each stored reference, so a reopened movie has every
// reference under the number it had: callers pair references with what
// they know of each by number.
struct StoredMedia {
  std::vector<std::vector<uint8_t>> descriptions = {};  // in-memory form, indexes renumbered
  std::vector<StoredRef> refs = {};
  std::vector<uint16_t> order = {};  // empty when it is the order in memory
};

StoredMedia StoreMedia(const MediaRecord& md, const std::string& container) {
  StoredMedia s;
  s.descriptions = md.descriptions;
  if (s.descriptions.empty()) s.descriptions.push_back(StandInDescription(md));
  std::vector<int16_t> stored(md.dataRefs.size(), 0);  // the stored number of each
  std::vector<uint16_t> order;
  auto store = [&](size_t i) {
    order.push_back(uint16_t(i + 1));
    s.refs.push_back(StoreDataRef(md.dataRefs[i], container));
    stored[i] = int16_t(s.refs.size());
  };
  for (auto& d : s.descriptions) {
    const int16_t index = NativeDataRefIndex(d);
    if (index < 1 || size_t(index) > md.dataRefs.size()) continue;  // kept as it is
    if (stored[size_t(index - 1)] == 0) store(size_t(index - 1));
    std::memcpy(d.data() + offsetof(SampleDescription, dataRefIndex), &stored[size_t(index - 1)],
                2);
  }
  for (size_t i = 0; i < md.dataRefs.size(); ++i) {
    if (stored[i] == 0) store(i);
  }
  for (size_t i = 0; i < order.size(); ++i) {
    if (order[i] != i + 1) {
      s.order = std::move(order);
      break;
    }
  }
  return s;
}

void WriteDataInfo(AtomWriter& w, const StoredMedia& sm) {
  const size_t dinf = w.Begin(FOUR_CHAR("dinf"));
  const size_t dref = w.Begin(FOUR_CHAR("dref"));
  w.Zeros(4);
  w.U32(uint32_t(sm.refs.size()));
  for (const StoredRef& ref : sm.refs) {
    const size_t at = w.Begin(ref.type);
    w.U32(ref.flags);
    w.Bytes(ref.data.data(), ref.data.size());
    w.End(at);
  }
  w.End(dref);
  if (!sm.order.empty()) {
    const size_t at = w.Begin(kDataRefOrderAtom);
    w.Zeros(4);
    w.U32(uint32_t(sm.order.size()));
    for (uint16_t v : sm.order) w.U16(v);
    w.End(at);
  }
  w.End(dinf);
}

OSErr WriteSampleTable(AtomWriter& w, const MediaRecord& md, const StoredMedia& sm) {
  if (md.samples.Count() > int64_t(0xFFFFFFFF)) return cantPutPublicMovieAtom;
  StoredSampleTables s;
  md.samples.ToStored(&s);
  const size_t stbl = w.Begin(FOUR_CHAR("stbl"));

  const size_t stsd = w.Begin(FOUR_CHAR("stsd"));
  w.Zeros(4);
  w.U32(uint32_t(sm.descriptions.size()));
  const DescriptionKind kind = DescriptionKindForMedia(md.type);
  for (const auto& native : sm.descriptions) {
    std::vector<uint8_t> stored;
    if (DescriptionToStored(kind, native.data(), native.size(), &stored) != noErr &&
        DescriptionToStored(DescriptionKind::Generic, native.data(), native.size(), &stored) !=
            noErr) {
      return cantPutPublicMovieAtom;
    }
    w.Bytes(stored.data(), stored.size());
  }
  w.End(stsd);

  const size_t stts = w.Begin(FOUR_CHAR("stts"));
  w.Zeros(4);
  w.U32(uint32_t(s.times.size()));
  for (const auto& e : s.times) {
    w.U32(e.count);
    w.U32(e.duration);
  }
  w.End(stts);

  if (!s.allSync) {
    const size_t stss = w.Begin(FOUR_CHAR("stss"));
    w.Zeros(4);
    w.U32(uint32_t(s.syncSamples.size()));
    for (uint32_t v : s.syncSamples) w.U32(v);
    w.End(stss);
  }

  const size_t stsc = w.Begin(FOUR_CHAR("stsc"));
  w.Zeros(4);
  w.U32(uint32_t(s.chunkRuns.size()));
  for (const auto& e : s.chunkRuns) {
    w.U32(e.firstChunk);
    w.U32(e.samplesPerChunk);
    w.U32(e.descIndex);
  }
  w.End(stsc);

  const size_t stsz = w.Begin(FOUR_CHAR("stsz"));
  w.Zeros(4);
  w.U32(s.sizes.empty() ? s.constantSize : 0);
  w.U32(uint32_t(s.sizeCount));
  for (uint32_t v : s.sizes) w.U32(v);
  w.End(stsz);

  bool wide = false;
  for (uint64_t v : s.chunkOffsets) wide = wide || v > 0xFFFFFFFFu;
  const size_t stco = w.Begin(FOUR_CHAR(wide ? "co64" : "stco"));
  w.Zeros(4);
  w.U32(uint32_t(s.chunkOffsets.size()));
  for (uint64_t v : s.chunkOffsets) {
    if (wide) {
      w.U64(v);
    } else {
      w.U32(uint32_t(v));
    }
  }
  w.End(stco);
  w.End(stbl);
  return noErr;
}

OSErr WriteMedia(AtomWriter& w, const MediaRecord& md, const std::string& container) {
  const size_t mdia = w.Begin(FOUR_CHAR("mdia"));
  WriteMediaHeader(w, md);
  WriteHandler(w, FOUR_CHAR("mhlr"), md.type, HandlerName(md.type));
  const size_t minf = w.Begin(FOUR_CHAR("minf"));
  WriteMediaInfoHeader(w, md);
  const StoredMedia sm = StoreMedia(md, container);
  const OSType dataType = sm.refs.empty() ? rAliasType : sm.refs[0].type;
  WriteHandler(w, FOUR_CHAR("dhlr"), dataType,
               dataType == rAliasType ? "Montaq Alias Data Handler" : "Montaq Data Handler");
  WriteDataInfo(w, sm);
  if (OSErr err = WriteSampleTable(w, md, sm)) return err;
  w.End(minf);
  WriteUserData(w, md.userData);
  w.End(mdia);
  return noErr;
}

}  // namespace

std::vector<uint8_t> StandInDescription(const MediaRecord& md) {
  std::vector<uint8_t> d;
  auto fill = [&d](const auto& record) {
    d.resize(sizeof record);
    std::memcpy(d.data(), &record, sizeof record);
  };
  switch (DescriptionKindForMedia(md.type)) {
    case DescriptionKind::Image: {
      ImageDescription id;
      id.idSize = sizeof id;
      id.cType = FOUR_CHAR("raw ");
      id.dataRefIndex = 1;
      id.width = int16_t(md.track->width >> 16);
      id.height = int16_t(md.track->height >> 16);
      id.hRes = id.vRes = 72 << 16;
      id.frameCount = 1;
      id.depth = 24;
      id.clutID = -1;
      fill(id);
      break;
    }
    case DescriptionKind::Sound: {
      SoundDescription sd;
      sd.descSize = sizeof sd;
      sd.dataFormat = FOUR_CHAR("twos");
      sd.dataRefIndex = 1;
      sd.numChannels = 1;
      sd.sampleSize = 16;
      sd.sampleRate = UnsignedFixed(std::clamp<TimeScale>(md.timeScale, 1, 0xFFFF)) << 16;
      fill(sd);
      break;
    }
    case DescriptionKind::TimeCode: {
      TimeCodeDescription td;
      td.descSize = sizeof td;
      td.dataFormat = TimeCodeMediaType;
      td.dataRefIndex = 1;
      td.timeCodeDef.fTimeScale = md.timeScale;
      td.timeCodeDef.frameDuration = std::max<TimeScale>(1, md.timeScale / 30);
      td.timeCodeDef.numFrames = 30;
      fill(td);
      break;
    }
    case DescriptionKind::Generic: {
      SampleDescription g;
      g.descSize = sizeof g;
      g.dataFormat = md.type;
      g.dataRefIndex = 1;
      fill(g);
      break;
    }
  }
  return d;
}

OSErr WriteMovieAtom(const MovieRecord& movie, const std::string& container,
                     std::vector<uint8_t>* out) {
  out->clear();
  AtomWriter w(out);
  const size_t moov = w.Begin(FOUR_CHAR("moov"));
  WriteMovieHeader(w, movie);
  for (const auto& t : movie.tracks) {
    if (!t->media) continue;
    const size_t trak = w.Begin(FOUR_CHAR("trak"));
    WriteTrackHeader(w, *t);
    WriteEdits(w, *t);
    WriteReferences(w, *t);
    if (OSErr err = WriteMedia(w, *t->media, container)) return err;
    WriteUserData(w, t->userData);
    w.End(trak);
  }
  WriteUserData(w, movie.userData);
  if (w.Size() > 0xFFFFFFFFu) return cantPutPublicMovieAtom;
  w.End(moov);
  return noErr;
}

}  // namespace movie
