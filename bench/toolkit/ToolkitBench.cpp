// Project-sized 1.x files of 5,000 to 100,000 clip objects with the fifteen
// properties a clip carries (numbers, a name, a rate, a UID, references, a
// private byte value), each in the project's list of clips: created, written
// and closed, then opened, read back and closed through the toolkit, in a
// fresh process as a user meets it, against the container library alone
// storing and reading the same values and references in a process of its
// own (see bench/container/WholeProcess.h). Counters are medians of several
// runs: write_ratio and read_ratio are toolkit time over container time, the
// toolkit's own overhead (goal: at most 2), beside the warm-process ratios;
// time per clip (goal: flat from 5k to 100k) and peak memory per clip.
#include "storage/toolkit/OMAccess.h"
#include "storage/toolkit/OMFile.h"
#include "storage/toolkit/OMSession.h"
#include "support/TempFolder.h"

#include "../container/WholeProcess.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kRuns = 5;
constexpr omfProperty_t kPrivate = 0x4000004C;

// The kind picks the branch that stores a property in ContainerWrite, and in ContainerRead it
// decides between following a reference and copying bytes. The toolkit side does not consult it;
// its calls are written out by hand.
enum Kind { Int16, Int32, Rate, Text, Uid, Ref, Bytes };

// One row per property: `code` is the number the toolkit calls use, while `global` and `typeName`
// are the strings the container side registers to get its handles.
struct Prop {
  omfProperty_t code = 0;
  const char* global = nullptr;
  omfType_t type = 0;
  const char* typeName = nullptr;
  Kind kind = Int16;
};

// Row order matters. ContainerWrite hands out its `values` array to the Int32 rows in the order
// they stand here, and the six rows use up its six entries. A new Int32 row needs a new entry
// there, and any new row needs matching calls in ToolkitWrite and ToolkitRead, or the two sides no
// longer store the same data.
const Prop kProps[] = {
    {24, "OMFI:CPNT:TrackKind", 18, "omfi:TrackType", Int16},
    {25, "OMFI:CPNT:EditRate", 6, "omfi:ExactEditRate", Rate},
    {26, "OMFI:CPNT:Name", 16, "omfi:String", Text},
    {18, "OMFI:CLIP:Length", 9, "omfi:Long", Int32},
    {84, "OMFI:SCLP:SourceTrack", 15, "omfi:Short", Int16},
    {85, "OMFI:SCLP:SourcePosition", 9, "omfi:Long", Int32},
    {83, "OMFI:SCLP:SourceID", 19, "omfi:UID", Uid},
    {86, "OMFI:SCLP:FadeInLength", 9, "omfi:Long", Int32},
    {87, "OMFI:SCLP:FadeInType", 9, "omfi:Long", Int32},
    {88, "OMFI:SCLP:FadeOutLength", 9, "omfi:Long", Int32},
    {89, "OMFI:SCLP:FadeOutType", 9, "omfi:Long", Int32},
    {29, "OMFI:CPNT:Attributes", 12, "omfi:ObjRef", Ref},
    {28, "OMFI:CPNT:Precomputed", 12, "omfi:ObjRef", Ref},
    {kPrivate, "OMFI:NLED:CPNT:Flags", 24, "omfi:VarLenBytes", Bytes},
};

// The scratch folder, removed when the benchmark ends (children leave with _exit).
const std::string& Dir() {
  // Created on the first call, which the benchmark makes while building its paths, before any
  // child runs. The folder therefore belongs to the parent and outlasts every child.
  static const testsupport::TempFolder folder("toolkitbench", "/tmp");
  return folder.path();
}

// ---- through the toolkit ----

void ToolkitWrite(omfSessionHdl_t s, const std::string& path, int clips) {
  omfHdl_t file = nullptr;
  omfsCreateFile(path.c_str(), s, kOmfRev1x, &file);
  // The first clip has no predecessor, so its property 29 refers to the head; each later one
  // refers to the clip before it. ContainerWrite builds the same chain.
  omfObject_t previous = file->head;
  const uint8_t flags[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  for (int i = 0; i < clips; ++i) {
    omfObject_t clip = nullptr;
    omfsObjectNew(file, "SCLP", &clip);
    omfsWriteTrackType(file, clip, 24, 1);
    omfsWriteExactEditRate(file, clip, 25, 30000, 1001);
    omfsWriteString(file, clip, 26, "Clip name");
    omfsWriteInt32(file, clip, 18, i);
    omfsWriteInt16(file, clip, 84, 1);
    omfsWriteInt32(file, clip, 85, i * 2);
    omfsWriteUID(file, clip, 83, omfUID_t{1, static_cast<omfUInt32>(i), 3});
    // The property number is added to the index so the four values differ: clip 10 gets 96, 97, 98
    // and 99, as in ContainerWrite's `values`.
    for (omfProperty_t p : {86, 87, 88, 89}) omfsWriteInt32(file, clip, p, i + p);
    omfsWriteObjRef(file, clip, 29, previous);
    omfsWriteObjRef(file, clip, 28, file->head);
    omfsWriteVarLenBytes(file, clip, kPrivate, 0, sizeof flags, flags);
    omfsAppendObjRefArray(file, file->head, 49, clip);
    previous = clip;
  }
  omfsCloseFile(file);
}

// Returns -1 if the file does not open, otherwise a sum that depends on the values read. With
// everything read back as written, clip i adds i, 4i + 350 for the four fades, and 1 + 30000 + 10
// from the UID, rate and byte count: 30361 for clip 0.
int64_t ToolkitRead(omfSessionHdl_t s, const std::string& path) {
  omfHdl_t file = nullptr;
  if (omfsOpenFile(path.c_str(), s, &file) != OM_ERR_NONE) return -1;
  int64_t sum = 0;
  omfInt32 count = omfsLengthObjRefArray(file, file->head, 49);
  // The toolkit's arrays count from 1, so the last index is `count` itself.
  for (omfInt32 n = 1; n <= count; ++n) {
    omfObject_t clip = nullptr, ref = nullptr;
    omfsGetNthObjRefArray(file, file->head, 49, &clip, n);
    omfInt16 i16 = 0;
    omfInt32 i32 = 0;
    omfRational_t rate = {};
    omfUID_t uid = {};
    char name[32];
    uint8_t flags[10];
    omfUInt32 got = 0;
    omfsReadTrackType(file, clip, 24, &i16);
    omfsReadExactEditRate(file, clip, 25, &rate);
    omfsReadString(file, clip, 26, name, sizeof name);
    omfsReadInt32(file, clip, 18, &i32);
    sum += i32;
    omfsReadInt16(file, clip, 84, &i16);
    omfsReadInt32(file, clip, 85, &i32);
    omfsReadUID(file, clip, 83, &uid);
    for (omfProperty_t p : {86, 87, 88, 89}) {
      omfsReadInt32(file, clip, p, &i32);
      sum += i32;
    }
    omfsReadObjRef(file, clip, 29, &ref);
    omfsReadObjRef(file, clip, 28, &ref);
    omfsReadVarLenBytes(file, clip, kPrivate, 0, sizeof flags, flags, &got);
    sum += uid.major + rate.numerator + got;
  }
  omfsCloseFile(file);
  return sum;
}

// ---- the container library alone ----

class BareFile : public ContainerFileHost {
 public:
  int FormatRevision() const override { return 0; }
  ContainerErrorState& ContainerError() override { return error; }
  ContainerErrorState error;
};

// Handles belong to the container they were registered in, so Register runs once after each open
// and before any Put or Get. `props` and `types` run parallel to kProps; `objID` is the fifteenth
// property, which has no row there.
struct Names {
  CMProperty props[std::size(kProps)] = {};
  CMType types[std::size(kProps)] = {};
  CMProperty objID = nullptr, spine = nullptr;
  CMType tag = nullptr, refArray = nullptr;
  void Register(CMContainer c) {
    for (size_t i = 0; i < std::size(kProps); ++i) {
      props[i] = CMRegisterProperty(c, kProps[i].global);
      types[i] = CMRegisterType(c, kProps[i].typeName);
    }
    objID = CMRegisterProperty(c, "OMFI:ObjID");
    spine = CMRegisterProperty(c, "OMFI:ObjectSpine");
    tag = CMRegisterType(c, "omfi:ObjectTag");
    refArray = CMRegisterType(c, "omfi:ObjRefArray");
  }
};

// The header lives on the container's object 1.
CMObject Object1(CMContainer c) {
  CMObject o = CMGetNextObject(c, nullptr);
  while (o && CMGetObjectID(o) != 1) o = CMGetNextObject(c, o);
  return o;
}

// For values that do not exist yet: it always asks for a new one. Rewriting a value goes through
// CMUseValue instead, as the spine's count does.
void Put(CMObject o, CMProperty p, CMType t, const void* data, CMCount size) {
  CMValue v = CMNewValue(o, p, t);
  CMWriteValueData(v, data, 0, size);
  CMReleaseValue(v);
}

// Reuses the value if the object already has it, which lets the spine grow by one element per call
// while a clip's single reference gets a fresh value at offset 0.
void PutRef(CMObject o, CMProperty p, CMType t, CMObject target, CMSize offset) {
  CMValue v = CMCountValues(o, p, t) ? CMUseValue(o, p, t) : CMNewValue(o, p, t);
  CMReference key = {};
  CMNewReference(v, target, key);
  // An element is eight bytes: the four-byte key, then four bytes left zero. GetRef reads back
  // only the key.
  uint8_t element[8] = {};
  std::memcpy(element, key, 4);
  CMWriteValueData(v, element, offset, 8);
  CMReleaseValue(v);
}

void ContainerWrite(CMSession s, const std::string& path, int clips) {
  // Declared ahead of the container because the stream is given its address; it stays in scope
  // until after CMCloseContainer.
  BareFile host;
  omfsStreamRefCon* ref = omfsCreateRefCon(s, path.c_str(), nullptr, &host);
  ref->replaceOnCommit = 1;  // saved as the toolkit saves
  CMContainer c = CMOpenNewContainer(s, ref, "OMFI", kCMWriting, 1, 0);
  MarkOldFormatContainer(c);
  Names names;
  names.Register(c);
  CMObject head = Object1(c);
  CMObject previous = head;
  // The literal holds two zero bytes, its own and the terminator, which make an empty list's
  // 16-bit count. The value must exist before the loop, which fetches it with CMUseValue.
  Put(head, names.spine, names.refArray, "\0", 2);
  const uint8_t flags[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  for (int i = 0; i < clips; ++i) {
    CMObject clip = CMNewObject(c);
    Put(clip, names.objID, names.tag, "SCLP", 4);
    int16_t one = 1;
    int32_t rate[2] = {30000, 1001};
    uint32_t uid[3] = {1, static_cast<uint32_t>(i), 3};
    // In the order of kProps' Int32 rows: 18, 85, 86, 87, 88, 89. `at` restarts at 0 for each
    // clip.
    int32_t values[6] = {i, i * 2, i + 86, i + 87, i + 88, i + 89};
    int at = 0;
    for (size_t p = 0; p < std::size(kProps); ++p) {
      switch (kProps[p].kind) {
        case Int16:
          Put(clip, names.props[p], names.types[p], &one, 2);
          break;
        case Int32:
          Put(clip, names.props[p], names.types[p], &values[at++], 4);
          break;
        case Rate:
          Put(clip, names.props[p], names.types[p], rate, 8);
          break;
        case Text:
          // Nine characters and the terminator.
          Put(clip, names.props[p], names.types[p], "Clip name", 10);
          break;
        case Uid:
          Put(clip, names.props[p], names.types[p], uid, 12);
          break;
        case Ref:
          PutRef(clip, names.props[p], names.types[p], kProps[p].code == 29 ? previous : head, 0);
          break;
        case Bytes:
          Put(clip, names.props[p], names.types[p], flags, 10);
          break;
      }
    }
    // The count is exact up to 4095; from the 4096th clip on, 0xFFFF is stored instead. That is
    // why ContainerRead works out the length from the value's size.
    uint16_t count = static_cast<uint16_t>(i + 1 < 4096 ? i + 1 : 0xFFFF);
    CMValue spine = CMUseValue(head, names.spine, names.refArray);
    CMWriteValueData(spine, &count, 0, 2);
    CMReleaseValue(spine);
    // Elements follow the two-byte count: clip 0 lies at offset 2, clip 1 at 10, clip 2 at 18.
    PutRef(head, names.spine, names.refArray, clip, 2 + 8 * static_cast<CMSize>(i));
    previous = clip;
  }
  CMCloseContainer(c);
}

// Returns the number of bytes read, at most `size`, or 0 when the object lacks the value.
int64_t Get(CMObject o, CMProperty p, CMType t, void* data, CMCount size) {
  CMValue v = CMUseValue(o, p, t);
  if (!v) return 0;
  CMSize got = CMReadValueData(v, data, 0, size);
  CMReleaseValue(v);
  return static_cast<int64_t>(got);
}

// The key is resolved through the value it was read from, the counterpart of PutRef, which made it
// against that value.
CMObject GetRef(CMObject o, CMProperty p, CMType t, CMSize offset) {
  CMValue v = CMUseValue(o, p, t);
  uint8_t key[4] = {};
  CMReadValueData(v, key, offset, 4);
  CMObject target = CMGetReferencedObject(v, key);
  CMReleaseValue(v);
  return target;
}

// Returns -1 if the container does not open, otherwise the bytes copied, 68 per complete clip.
// That is a different measure from ToolkitRead's sum, so the two results are not comparable.
int64_t ContainerRead(CMSession s, const std::string& path) {
  BareFile host;
  omfsStreamRefCon* ref = omfsCreateRefCon(s, path.c_str(), nullptr, &host);
  CMContainer c = CMOpenContainer(s, ref, "OMFI", 0);
  if (!c) return -1;
  Names names;
  names.Register(c);
  CMObject head = Object1(c);
  CMValue spine = CMUseValue(head, names.spine, names.refArray);
  // Drops the count and divides by the element size: three clips take 26 bytes, and (26 - 2) / 8
  // is 3.
  int64_t count = static_cast<int64_t>((CMGetValueSize(spine) - 2) / 8);
  CMReleaseValue(spine);
  int64_t sum = 0;
  for (int64_t n = 0; n < count; ++n) {
    CMObject clip = GetRef(head, names.spine, names.refArray, 2 + 8 * static_cast<CMSize>(n));
    // Room for the longest value stored, the 12-byte UID.
    uint8_t bytes[32];
    for (size_t p = 0; p < std::size(kProps); ++p) {
      if (kProps[p].kind == Ref)
        GetRef(clip, names.props[p], names.types[p], 0);
      else
        sum += Get(clip, names.props[p], names.types[p], bytes, sizeof bytes);
    }
  }
  CMCloseContainer(c);
  return sum;
}

// One session per process, made on the first call. The private property is registered here, before
// ToolkitWrite or ToolkitRead can use it. As the benchmark calls this only from inside the
// measured steps, the setup falls within them.
omfSessionHdl_t ToolkitSession() {
  static omfSessionHdl_t session = [] {
    omfSessionHdl_t s = nullptr;
    omfsBeginSession(nullptr, &s);
    omfsRegisterProp(s, kPrivate, kOmfTstRevEither, "NLED:CPNT:Flags", nullptr, 24, kPropOptional);
    return s;
  }();
  return session;
}

void BM_ToolkitWholeProcess(benchmark::State& state) {
  int clips = static_cast<int>(state.range(0));
  std::string toolkitPath = Dir() + "/toolkit.omf", barePath = Dir() + "/bare.omf";
  // The toolkit pair comes first and the bare container second. Within each pair the read opens
  // the file its write left at the same path, so the order cannot be swapped.
  wholeprocess::Report(
      state, kRuns, clips, "clip",
      [&] {
        return wholeprocess::InChild(
            [&] { ToolkitWrite(ToolkitSession(), toolkitPath, clips); },
            [&] { return static_cast<uint64_t>(ToolkitRead(ToolkitSession(), toolkitPath)); });
      },
      [&] {
        return wholeprocess::InChild(
            [&] { ContainerWrite(wholeprocess::ContainerSession(), barePath, clips); },
            [&] {
              return static_cast<uint64_t>(
                  ContainerRead(wholeprocess::ContainerSession(), barePath));
            });
      });
  // Needs the toolkit's file still on disk, so it comes after Report; file_size throws if the file
  // is missing.
  state.counters["file_bytes"] = static_cast<double>(std::filesystem::file_size(toolkitPath));
}

// Repetition is left to Report through kRuns, hence the single iteration. Manual time keeps the
// framework from using its own clock around the loop.
BENCHMARK(BM_ToolkitWholeProcess)
    ->Arg(5000)
    ->Arg(10000)
    ->Arg(40000)
    ->Arg(100000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
