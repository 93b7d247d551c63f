// The atom listing: one table of the atoms we know (which parent holds
// them, whether they hold further atoms, how their fields read), walked
// from the top; atoms it does not know are listed by type and size.
#include "movie/MovieAtomDump.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "movie/AtomCursor.h"
#include "movie/MovieAtoms.h"

namespace movie {

namespace {

// Tables longer than this show their first entries and a count of the rest.
constexpr uint32_t kShownEntries = 8;

// The attribute lets GCC and Clang check the arguments against the format at compile time. It has
// to stand on a separate declaration because GCC does not accept it on a definition.
std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* fmt, ...) {
  char buf[256];
  va_list args;
  va_start(args, fmt);
  // vsnprintf cuts the text at 255 characters and a zero, so text of open length, such as a
  // handler's name, is added with + outside this call.
  std::vsnprintf(buf, sizeof buf, fmt, args);
  va_end(args);
  return buf;
}

std::string TypeText(OSType type) {
  if (type == 0) return "0";
  std::string s;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const char c = char(type >> shift);
    s += (c >= 0x20 && c < 0x7F) ? c : '?';
  }
  return s;
}

// Turns a fixed-point number into decimal text: 0x00018000 with 16 fraction bits gives 1.5, and so
// does 0x0180 with 8. %g drops trailing zeros and keeps six significant digits.
std::string FixedText(int32_t v, int fractionBits) {
  return Format("%g", double(v) / double(1 << fractionBits));
}

// Gathers the lines and carries the one value that passes between atoms: HandlerType sets
// mediaType and Descriptions reads it later in the same walk.
class Listing {
 public:
  // The media type decides how descriptions read; the handler atom that
  // says it comes before the sample table.
  OSType mediaType = 0;

  void Line(int depth, const std::string& text) {
    out_.append(size_t(depth) * 2, ' ');
    out_ += text;
    out_ += '\n';
  }
  // Moves the text out, so it is called once, when the walk is over.
  std::string Take() { return std::move(out_); }

 private:
  std::string out_ = {};
};

using FieldsFn = void (*)(AtomCursor&, Listing&, int depth, std::string* head);

// A table's entries: the count, then `show` for each of the first ones.
template <typename Show>
void Entries(AtomCursor& c, Listing& out, int depth, std::string* head, size_t entrySize,
             Show show) {
  // The caller has already skipped the version word, so the count is the next thing to read.
  // `show` must read exactly entrySize bytes, or the rows after the first are read from the wrong
  // place.
  const uint32_t count = c.U32();
  *head += Format(" %u %s", count, count == 1 ? "entry" : "entries");
  if (!c.ok()) return;
  // Dividing what is left, rather than multiplying the count, keeps a huge count from overflowing.
  // On this return and the one before it head still holds its text, and Walk prints it.
  if (count > c.Remaining() / entrySize) {
    *head += ", more than its bytes hold";
    return;
  }
  // The head goes out before its rows and is then cleared, which tells Walk that it has been
  // printed.
  out.Line(depth, *head);
  head->clear();
  // With 11 entries this prints eight rows and then "... 3 more". The other entries stay unread,
  // which does no harm because the cursor serves this one atom.
  for (uint32_t i = 0; i < count && i < kShownEntries; ++i) out.Line(depth + 1, show(c));
  if (count > kShownEntries) out.Line(depth + 1, Format("... %u more", count - kShownEntries));
}

// Version, flags, the times left out, a 32-bit field and the duration.
void HeaderStart(AtomCursor& c, std::string* head, const char* fieldName, size_t gap) {
  const uint8_t version = c.U8();
  // The 24 flag bits are read as one byte and then two, in separate statements, because C++ does
  // not fix which operand of | is evaluated first.
  const uint32_t flags = uint32_t(c.U8()) << 16;
  const uint32_t allFlags = flags | c.U16();
  // Two times are passed over here, of 8 bytes each in version 1 and 4 bytes each otherwise. The
  // duration below changes width in the same way.
  c.Skip(version == 1 ? 16 : 8);
  const uint32_t field = c.U32();
  c.Skip(gap);
  const uint64_t duration = version == 1 ? c.U64() : c.U32();
  *head += Format(" version %u, flags 0x%x, %s %u, duration %llu", version, allFlags, fieldName,
                  field, static_cast<unsigned long long>(duration));
}

void Matrix(AtomCursor& c, std::string* head) {
  // The third number of each row has 30 fraction bits where the others have 16, so one is
  // 0x40000000 in the last place and 0x10000 on the rest of the diagonal.
  static const uint32_t kIdentity[9] = {0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x40000000};
  uint32_t m[9];
  bool identity = true;
  for (int i = 0; i < 9; ++i) {
    m[i] = c.U32();
    // The word is read in its own statement above, so nine words are consumed even after a
    // mismatch and the fields behind the matrix stay in step.
    identity = identity && m[i] == kIdentity[i];
  }
  if (identity) return;
  *head += ", matrix";
  for (uint32_t v : m) *head += Format(" %08x", v);
}

// Like the other field readers, it adds to the head without testing for a short atom; Walk asks
// the cursor once at the end and adds the damage line.
void MovieHeader(AtomCursor& c, Listing&, int, std::string* head) {
  HeaderStart(c, head, "time scale", 0);
  *head += ", rate " + FixedText(int32_t(c.U32()), 16);
  *head += ", volume " + FixedText(int16_t(c.U16()), 8);
  c.Skip(10);
  Matrix(c, head);
  uint32_t t[6];
  for (uint32_t& v : t) v = c.U32();
  *head += Format(", preview %u+%u, poster %u, selection %u+%u, current %u", t[0], t[1], t[2], t[3],
                  t[4], t[5]);
  *head += Format(", next track %u", c.U32());
}

void TrackHeader(AtomCursor& c, Listing&, int, std::string* head) {
  // The gap of 4 is the reserved word between the track id and the duration, which the movie and
  // media headers do not have.
  HeaderStart(c, head, "track", 4);
  c.Skip(8);
  const int16_t layer = int16_t(c.U16());
  const int16_t group = int16_t(c.U16());
  const int16_t volume = int16_t(c.U16());
  c.Skip(2);
  *head += Format(", layer %d, group %d, volume ", layer, group) + FixedText(volume, 8);
  Matrix(c, head);
  // The width goes into a variable first because two reads within one expression could happen in
  // either order, which would swap width and height.
  const int32_t width = int32_t(c.U32());
  *head += ", size " + FixedText(width, 16) + "x" + FixedText(int32_t(c.U32()), 16);
}

void EditList(AtomCursor& c, Listing& out, int depth, std::string* head) {
  const uint8_t version = c.U8();
  c.Skip(3);
  // An entry takes 8 + 8 + 4 = 20 bytes in version 1 and 4 + 4 + 4 = 12 otherwise.
  Entries(c, out, depth, head, version == 1 ? 20 : 12, [version](AtomCursor& e) {
    const int64_t duration = version == 1 ? int64_t(e.U64()) : int64_t(e.U32());
    // The 32-bit media time goes through int32_t so that its sign survives: 0xFFFFFFFF shows as
    // -1, the mark of an empty edit, and not as 4294967295.
    const int64_t mediaTime = version == 1 ? int64_t(e.U64()) : int64_t(int32_t(e.U32()));
    const int32_t rate = int32_t(e.U32());
    return Format("duration %lld, media time %lld, rate ", static_cast<long long>(duration),
                  static_cast<long long>(mediaTime)) +
           FixedText(rate, 16);
  });
}

void MediaHeader(AtomCursor& c, Listing&, int, std::string* head) {
  HeaderStart(c, head, "time scale", 0);
  const uint16_t language = c.U16();
  *head += Format(", language %u, quality %u", language, c.U16());
}

void Handler(AtomCursor& c, Listing&, int, std::string* head) {
  c.Skip(4);
  const OSType component = c.U32();
  const OSType subtype = c.U32();
  const OSType maker = c.U32();
  c.Skip(8);
  // Without the fixed part there is no name to show, so the head stays as the bare type and Walk
  // adds the damage line.
  if (!c.ok()) return;
  // The name: length-prefixed or zero-terminated; shown as its bytes.
  std::string name;
  // The length is taken once before the loop, since Remaining() shrinks with each byte read.
  const size_t left = c.Remaining();
  for (size_t i = 0; i < left; ++i) {
    const uint8_t b = c.U8();
    // Bytes outside printable ASCII are dropped, among them the closing zero and a length byte
    // below 32: a 5 followed by "Video" shows as "Video".
    if (b >= 0x20 && b < 0x7F) name += char(b);
  }
  *head += " " + TypeText(component) + " " + TypeText(subtype) + " " + TypeText(maker) + " \"" +
           name + "\"";
}

void VideoHeader(AtomCursor& c, Listing&, int, std::string* head) {
  c.Skip(4);
  const uint16_t mode = c.U16();
  // Red and green are read into variables first, which leaves a single read inside the Format
  // call, where the order of arguments is not fixed.
  const uint16_t r = c.U16(), g = c.U16();
  *head += Format(" graphics mode 0x%x, op colour %u %u %u", mode, r, g, c.U16());
}

void SoundHeader(AtomCursor& c, Listing&, int, std::string* head) {
  c.Skip(4);
  *head += Format(" balance %d", int16_t(c.U16()));
}

void BaseHeader(AtomCursor& c, Listing&, int, std::string* head) {
  c.Skip(4);
  const uint16_t mode = c.U16();
  const uint16_t r = c.U16(), g = c.U16(), b = c.U16();
  *head += Format(" graphics mode 0x%x, op colour %u %u %u, balance %d", mode, r, g, b,
                  int16_t(c.U16()));
}

void TimeCodeInfo(AtomCursor& c, Listing&, int, std::string* head) {
  c.Skip(4);
  const int16_t font = int16_t(c.U16()), face = int16_t(c.U16()), size = int16_t(c.U16());
  // Passes over 2 reserved bytes and two colours of three 16-bit parts each, 2 + 12 in all. The
  // font name behind them is not listed.
  c.Skip(2 + 12);
  *head += Format(" font %d, face %d, size %d", font, face, size);
}

// Entries cannot be used here because references differ in length; each one is stepped over by its
// own size field.
void DataRefs(AtomCursor& c, Listing& out, int depth, std::string* head) {
  c.Skip(4);
  const uint32_t count = c.U32();
  *head += Format(" %u %s", count, count == 1 ? "entry" : "entries");
  if (!c.ok()) return;
  out.Line(depth, *head);
  head->clear();
  // An entry needs at least 12 bytes for its size, type and flags. The loop ends when fewer are
  // left, whatever the count says.
  for (uint32_t i = 0; i < count && c.Remaining() >= 12; ++i) {
    const uint32_t size = c.U32();
    const OSType type = c.U32();
    const uint32_t flags = c.U32() & 0xFFFFFF;
    // The size counts the 12 bytes already read. Testing for less than 12 first keeps size - 12
    // from wrapping round to a huge number.
    if (size < 12 || size - 12 > c.Remaining()) {
      out.Line(depth + 1, "damaged entry");
      return;
    }
    c.Skip(size - 12);
    std::string text = TypeText(type);
    // Bit 0 of the flags says that the media data lies in the same file as the movie.
    if (flags & 1) {
      text += " this file";
    } else if (type == rAliasType) {
      text += " alias";
    } else {
      text += Format(" %u bytes", size - 12);
    }
    out.Line(depth + 1, text);
  }
}

// One sample description: its format and data reference, and the fields
// of its kind.
std::string Description(OSType mediaType, const uint8_t* p, size_t size) {
  // The bytes start at the entry's own size field. Size, format, 6 reserved bytes and the
  // reference number make 16 bytes, so the fields of each kind begin at offset 16.
  AtomCursor c(p, size);
  c.Skip(4);
  const OSType format = c.U32();
  c.Skip(6);
  std::string text = Format("'%s' %zu bytes, data ref %u", TypeText(format).c_str(), size, c.U16());
  switch (DescriptionKindForMedia(mediaType)) {
    case DescriptionKind::Image: {
      // From offset 16 this reaches width at 32 and height at 34; the next skip leads to the depth
      // at 82. A description that is too short keeps its general text and leaves these fields out.
      c.Skip(16);
      const int16_t width = int16_t(c.U16()), height = int16_t(c.U16());
      c.Skip(14 + 32);
      const int16_t depth = int16_t(c.U16());
      if (c.ok()) text += Format(", %dx%d, depth %d", width, height, depth);
      break;
    }
    case DescriptionKind::Sound: {
      const uint16_t version = c.U16();
      c.Skip(6);
      const uint16_t channels = c.U16(), bits = c.U16();
      c.Skip(4);
      const uint32_t rate = c.U32();
      // The rate is unsigned with 16 fraction bits, so 44100 is 0xAC440000 and would turn negative
      // as an int32_t. Halved to 0x56220000 and read with 15 fraction bits it still gives 44100,
      // at the cost of the lowest bit.
      if (c.ok())
        text += Format(", version %u, %u channels, %u bits, rate %s", version, channels, bits,
                       FixedText(int32_t(rate >> 1), 15).c_str());
      break;
    }
    case DescriptionKind::TimeCode: {
      c.Skip(4);
      const uint32_t flags = c.U32(), scale = c.U32(), frame = c.U32();
      const uint8_t frames = c.U8();
      if (c.ok())
        text +=
            Format(", flags 0x%x, time scale %u, frame %u, %u frames", flags, scale, frame, frames);
      break;
    }
    case DescriptionKind::Generic:
      break;
  }
  return text;
}

void Descriptions(AtomCursor& c, Listing& out, int depth, std::string* head) {
  c.Skip(4);
  const uint32_t count = c.U32();
  *head += Format(" %u %s", count, count == 1 ? "entry" : "entries");
  if (!c.ok()) return;
  out.Line(depth, *head);
  head->clear();
  for (uint32_t i = 0; i < count; ++i) {
    // The start is noted before the size is read because Description parses the entry again from
    // its size field.
    const uint8_t* entry = c.Here();
    const uint32_t size = c.U32();
    // 16 bytes is the part that descriptions of each kind share. The test compares size - 4
    // because the size field itself has been consumed. After a bad size the next entry cannot be
    // found, so the list ends.
    if (!c.ok() || size < 16 || size - 4 > c.Remaining()) {
      out.Line(depth + 1, "damaged entry");
      return;
    }
    c.Skip(size - 4);
    out.Line(depth + 1, Description(out.mediaType, entry, size));
  }
}

// Each row is a run: "30 x 100" means 30 samples that last 100 units of the media's time scale
// each.
void TimeToSample(AtomCursor& c, Listing& out, int depth, std::string* head) {
  c.Skip(4);
  Entries(c, out, depth, head, 8, [](AtomCursor& e) {
    const uint32_t count = e.U32();
    return Format("%u x %u", count, e.U32());
  });
}

void SyncSamples(AtomCursor& c, Listing& out, int depth, std::string* head) {
  c.Skip(4);
  Entries(c, out, depth, head, 4, [](AtomCursor& e) { return Format("sample %u", e.U32()); });
}

// A run holds from its first chunk up to the first chunk of the next run, so "from chunk 1"
// followed by "from chunk 5" covers chunks 1 to 4.
void SampleToChunk(AtomCursor& c, Listing& out, int depth, std::string* head) {
  c.Skip(4);
  Entries(c, out, depth, head, 12, [](AtomCursor& e) {
    const uint32_t first = e.U32(), samples = e.U32();
    return Format("from chunk %u: %u samples, description %u", first, samples, e.U32());
  });
}

void SampleSizes(AtomCursor& c, Listing& out, int depth, std::string* head) {
  c.Skip(4);
  const uint32_t constant = c.U32();
  // With a constant size the atom holds a count but no table. With 0 the count is left unread
  // here, because Entries reads it.
  if (constant != 0) {
    *head += Format(" %u samples of %u bytes", c.U32(), constant);
    return;
  }
  Entries(c, out, depth, head, 4, [](AtomCursor& e) { return Format("%u bytes", e.U32()); });
}

template <bool k64>
void ChunkOffsets(AtomCursor& c, Listing& out, int depth, std::string* head) {
  c.Skip(4);
  Entries(c, out, depth, head, k64 ? 8 : 4, [](AtomCursor& e) {
    return Format("offset %llu", static_cast<unsigned long long>(k64 ? e.U64() : e.U32()));
  });
}

void TrackReferences(AtomCursor& c, Listing& out, int depth, std::string* head) {
  // There is no count to add, so the head is printed at once and the rows follow below it.
  out.Line(depth, *head);
  head->clear();
  while (c.Remaining() >= 8) {
    const uint32_t size = c.U32();
    const OSType type = c.U32();
    if (size < 8 || size - 8 > c.Remaining()) {
      out.Line(depth + 1, "damaged entry");
      return;
    }
    std::string text = TypeText(type);
    // A reference of size 16 has 8 bytes of ids and gives two of them. The skip after the loop
    // passes any odd bytes, so that the next reference starts in the right place.
    for (uint32_t i = 0; i + 4 <= size - 8; i += 4) text += Format(" %u", c.U32());
    c.Skip((size - 8) % 4);
    out.Line(depth + 1, text);
  }
}

void HandlerType(AtomCursor& c, Listing& out, int depth, std::string* head) {
  // Looks ahead on a copy, so that Handler still reads the atom from its start.
  AtomCursor peek = c;
  peek.Skip(4);
  const OSType component = peek.U32();
  const OSType subtype = peek.U32();
  // A media holds a second handler atom, 'dhlr', for its data. Its subtype must not replace the
  // media's, or the sample descriptions after it would be read as the wrong kind.
  if (component != FOUR_CHAR("dhlr")) out.mediaType = subtype;
  Handler(c, out, depth, head);
}

// One row of the table. A fields function adds to the head that Walk passes it; one that prints
// rows of its own prints the head first and clears it.
struct DumpKind {
  OSType type = 0;
  OSType parent = 0;  // 0: at any depth
  bool container = false;
  FieldsFn fields = nullptr;
};

// Walk receives the same 0 as the parent of the top level, so there parent == kAny means "not
// inside another atom".
constexpr OSType kAny = 0;

// An atom under a parent other than the one in its row is listed by size, so a new row also needs
// a container row for its parent. Walk tests container first: a fields function on a container row
// would not be called.
const DumpKind kDumpKinds[] = {
    {FOUR_CHAR("moov"), kAny, true, nullptr},
    {FOUR_CHAR("trak"), FOUR_CHAR("moov"), true, nullptr},
    {FOUR_CHAR("mvhd"), FOUR_CHAR("moov"), false, MovieHeader},
    {FOUR_CHAR("mvex"), FOUR_CHAR("moov"), true, nullptr},
    {FOUR_CHAR("udta"), kAny, true, nullptr},
    {FOUR_CHAR("tkhd"), FOUR_CHAR("trak"), false, TrackHeader},
    {FOUR_CHAR("edts"), FOUR_CHAR("trak"), true, nullptr},
    {FOUR_CHAR("elst"), FOUR_CHAR("edts"), false, EditList},
    {FOUR_CHAR("tref"), FOUR_CHAR("trak"), false, TrackReferences},
    {FOUR_CHAR("mdia"), FOUR_CHAR("trak"), true, nullptr},
    {FOUR_CHAR("mdhd"), FOUR_CHAR("mdia"), false, MediaHeader},
    {FOUR_CHAR("hdlr"), kAny, false, HandlerType},
    {FOUR_CHAR("minf"), FOUR_CHAR("mdia"), true, nullptr},
    {FOUR_CHAR("vmhd"), FOUR_CHAR("minf"), false, VideoHeader},
    {FOUR_CHAR("smhd"), FOUR_CHAR("minf"), false, SoundHeader},
    {FOUR_CHAR("gmhd"), FOUR_CHAR("minf"), true, nullptr},
    {FOUR_CHAR("gmin"), FOUR_CHAR("gmhd"), false, BaseHeader},
    {FOUR_CHAR("tmcd"), FOUR_CHAR("gmhd"), true, nullptr},
    {FOUR_CHAR("tcmi"), FOUR_CHAR("tmcd"), false, TimeCodeInfo},
    {FOUR_CHAR("dinf"), FOUR_CHAR("minf"), true, nullptr},
    {FOUR_CHAR("dref"), FOUR_CHAR("dinf"), false, DataRefs},
    {FOUR_CHAR("stbl"), FOUR_CHAR("minf"), true, nullptr},
    {FOUR_CHAR("stsd"), FOUR_CHAR("stbl"), false, Descriptions},
    {FOUR_CHAR("stts"), FOUR_CHAR("stbl"), false, TimeToSample},
    {FOUR_CHAR("stss"), FOUR_CHAR("stbl"), false, SyncSamples},
    {FOUR_CHAR("stsc"), FOUR_CHAR("stbl"), false, SampleToChunk},
    {FOUR_CHAR("stsz"), FOUR_CHAR("stbl"), false, SampleSizes},
    {FOUR_CHAR("stco"), FOUR_CHAR("stbl"), false, ChunkOffsets<false>},
    {FOUR_CHAR("co64"), FOUR_CHAR("stbl"), false, ChunkOffsets<true>},
};

const DumpKind* FindDumpKind(OSType type, OSType parent) {
  for (const DumpKind& k : kDumpKinds) {
    if (k.type == type && (k.parent == kAny || k.parent == parent)) return &k;
  }
  return nullptr;
}

void Walk(const uint8_t* p, size_t n, OSType parent, int depth, Listing& out) {
  size_t pos = 0;
  // ReadAtomHeader accepts sizes from the header's length up to what is left, so pos moves forward
  // each time and does not pass n, and n - pos cannot wrap.
  while (n - pos >= 8) {
    OSType type = 0;
    uint64_t size = 0;
    size_t header = 0;
    if (!ReadAtomHeader(p + pos, n - pos, n - pos, &type, &size, &header)) {
      out.Line(depth, Format("damaged atom header at %zu", pos));
      return;
    }
    const uint8_t* body = p + pos + header;
    const size_t bodySize = size_t(size) - header;
    std::string head = TypeText(type);
    const DumpKind* kind = FindDumpKind(type, parent);
    if (!kind || (!kind->container && !kind->fields)) {
      out.Line(depth, head + Format(" %zu bytes", bodySize));
    } else if (kind->container) {
      out.Line(depth, head);
      Walk(body, bodySize, type, depth + 1, out);
    } else {
      AtomCursor c(body, bodySize);
      kind->fields(c, out, depth, &head);
      // An empty head means the fields function has printed it already, above its rows.
      if (!head.empty()) out.Line(depth, head);
      if (!c.ok()) out.Line(depth + 1, "damaged: shorter than its fields");
    }
    pos += size_t(size);
  }
  // Leftover bytes are reported at the top level alone; inside an atom a short tail, such as the
  // zero word that may close a user data list, passes in silence.
  if (pos < n && parent == kAny) out.Line(depth, Format("%zu bytes after the last atom", n - pos));
}

}  // namespace

// The bytes must begin with an atom header. Given the inside of a 'moov' without its header,
// 'mvhd' and 'trak' would have no matching parent and be listed by size.
std::string DumpMovieAtoms(const uint8_t* bytes, size_t size) {
  Listing out;
  Walk(bytes, size, kAny, 0, out);
  return out.Take();
}

}  // namespace movie
