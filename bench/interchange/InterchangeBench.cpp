// Walking a project-sized 2.x file through the composition interface: a
// file of ten objects a composition clip (each clip a selector with the
// clip chosen and seven filler alternates, then a filler), every clip
// referring to one master mob and its file mob. Match-and-execute over
// every composition mob, and a source search of every clip down to the
// file mob, are each timed against a plain walk of the same container
// objects and their properties in the same run; the counters are the
// ratios (goal: under 3) and the time per object at two sizes (equal when
// growth is linear). A second benchmark reads two channels of WAVE sound
// through the codec against a plain de-interleaving loop over the same bytes;
// a third converts and translates sound samples through a stream's
// translation link against plain loops doing the same conversions; and a
// fourth codes JPEG frames at 720x486 through the codec (written, then read
// back decoded) against the JPEG library alone on the same frames.
#include "interchange/OMCompBuild.h"
#include "interchange/OMMedia.h"
#include "interchange/OMMediaMobs.h"
#include "interchange/OMSourceSearch.h"
#include "interchange/OMStream.h"
#include "interchange/OMTranslate.h"
#include "storage/toolkit/OMFile.h"
#include "storage/toolkit/OMSession.h"
#include "storage/toolkit/OMDictionary.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <jpeglib.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

double Since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

struct Project {
  omfSessionHdl_t session = nullptr;
  omfHdl_t file = nullptr;
  std::string path;
  std::vector<omfMobObj_t> comps;
  ~Project() {
    if (file != nullptr) omfsCloseFile(file);
    if (session != nullptr) omfsEndSession(session);
    std::remove(path.c_str());
  }
};

// A session with the media layer and a new 2.x file named after `stem`.
void Start(Project& p, const std::string& stem) {
  p.path = "/tmp/interchangebench" + stem + "-" + std::to_string(getpid()) + ".omf";
  omfsBeginSession(nullptr, &p.session);
  omfmInit(p.session);
  omfsCreateFile(p.path.c_str(), p.session, kOmfRev2x, &p.file);
}

void Build(Project& p, int clips) {
  Start(p, "");
  omfHdl_t f = p.file;
  omfDDefObj_t pict = f->pictureKind;
  const omfRational_t rate = {30, 1};
  omfMobObj_t master = nullptr, fileMob = nullptr;
  omfmFileMobNew(f, "F", rate, "WAVE", &fileMob);
  omfmMobAddNilReference(f, fileMob, 1, 1000000, pict, rate);
  omfmMasterMobNew(f, "M", 0, &master);
  omfmMobAddMasterTrack(f, master, pict, 1, 1, nullptr, fileMob);
  omfUID_t masterID = {};
  omfiMobGetMobID(f, master, &masterID);
  const int perMob = 100;
  for (int m = 0; m < clips / perMob; m++) {
    omfMobObj_t comp = nullptr;
    omfCpntObj_t seq = nullptr;
    omfiCompMobNew(f, "C", 0, &comp);
    omfiSequenceNew(f, pict, &seq);
    for (int c = 0; c < perMob; c++) {
      omfCpntObj_t clip = nullptr, selector = nullptr, gap = nullptr;
      omfiSourceClipNew(f, pict, 10, omfSourceRef_t{masterID, 1, c * 10}, &clip);
      omfiSelectorNew(f, pict, 10, &selector);
      omfiSelectorSetSelected(f, selector, clip);
      for (int a = 0; a < 7; a++) {
        omfCpntObj_t alt = nullptr;
        omfiFillerNew(f, pict, 10, &alt);
        omfiSelectorAddAlt(f, selector, alt);
      }
      omfiFillerNew(f, pict, 5, &gap);
      omfiSequenceAppendCpnt(f, seq, selector);
      omfiSequenceAppendCpnt(f, seq, gap);
    }
    omfTrackObj_t track = nullptr;
    omfiMobAppendNewTrack(f, comp, rate, seq, 0, 1, nullptr, &track);
    p.comps.push_back(comp);
  }
}

// The baseline: every container object and every value of every property.
long PlainWalk(omfHdl_t file) {
  long values = 0;
  for (CMObject o = CMGetNextObject(file->container, nullptr); o != nullptr;
       o = CMGetNextObject(file->container, o))
    for (CMProperty p = CMGetNextObjectProperty(o, nullptr); p != nullptr;
         p = CMGetNextObjectProperty(o, p))
      for (CMValue v = CMGetNextValue(o, p, nullptr); v != nullptr; v = CMGetNextValue(o, p, v))
        values++;
  return values;
}

omfErr_t Nothing(omfHdl_t, omfObject_t, omfInt32, void* count) {
  ++*static_cast<long*>(count);
  return OM_ERR_NONE;
}

void BM_CompositionWalks(benchmark::State& state) {
  Project p;
  Build(p, int(state.range(0)));
  double plain = 0, match = 0, search = 0;
  long objects = 0;
  for (auto _ : state) {
    auto t = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(PlainWalk(p.file));
    plain += Since(t);
    t = std::chrono::steady_clock::now();
    objects = 0;
    for (omfMobObj_t comp : p.comps)
      omfiMobMatchAndExecute(p.file, comp, 0, ReturnBoolTrue, nullptr, Nothing, &objects, nullptr);
    match += Since(t);
    t = std::chrono::steady_clock::now();
    for (omfMobObj_t comp : p.comps) {
      omfTrackObj_t track = nullptr;
      omfiMobFindTrackByID(p.file, comp, 1, &track);
      omfSearchHdl_t s = nullptr;
      omfiMobOpenSearch(p.file, comp, track, &s);
      omfSourceInfo_t info;
      omfEffectChoice_t choice = 0;
      omfErr_t status = OM_ERR_NONE;
      while ((status = omfiMobGetNextSource(s, kFileMob, 0, &choice, nullptr, nullptr, &info,
                                            nullptr)) != OM_ERR_NO_MORE_OBJECTS)
        benchmark::DoNotOptimize(status);
      omfiMobCloseSearch(p.file, s);
    }
    search += Since(t);
  }
  state.counters["objects"] = double(objects);
  state.counters["match_ratio"] = match / plain;
  state.counters["search_ratio"] = search / plain;
  state.counters["match_us_per_object"] =
      match * 1e6 / double(state.iterations()) / double(objects);
  state.counters["search_us_per_object"] =
      search * 1e6 / double(state.iterations()) / double(objects);
}
BENCHMARK(BM_CompositionWalks)->Arg(2500)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_WaveTwoChannelRead(benchmark::State& state) {
  Project p;
  Start(p, "-wave");
  const omfRational_t rate = {48000, 1};
  const omfUInt32 frames = 48000 * 10;
  omfMobObj_t master = nullptr, fileMob = nullptr;
  omfmMasterMobNew(p.file, "M", 0, &master);
  omfmFileMobNew(p.file, "F", rate, "WAVE", &fileMob);
  omfMediaHdl_t media = nullptr;
  omfmAudioMediaCreate(p.file, master, 1, fileMob, rate, 0, 16, 2, &media);
  std::vector<int16_t> interleaved(size_t(frames) * 2);
  for (size_t i = 0; i < interleaved.size(); i++) interleaved[i] = int16_t(i * 31);
  omfmWriteRawData(media, frames, interleaved.data(), omfUInt32(interleaved.size() * 2));
  omfmMediaClose(media);
  std::vector<int16_t> left(frames), right(frames);
  double codec = 0, plain = 0;
  for (auto _ : state) {
    omfmMediaOpen(p.file, master, 1, nullptr, 0, 0, &media);
    omfmMultiXfer_t x[2] = {{0, 1, omfInt32(frames), frames * 2, left.data(), 0, 0},
                            {0, 2, omfInt32(frames), frames * 2, right.data(), 0, 0}};
    auto t = std::chrono::steady_clock::now();
    omfmReadMultiSamples(media, 2, x);
    codec += Since(t);
    omfmMediaClose(media);
    t = std::chrono::steady_clock::now();
    for (omfUInt32 i = 0; i < frames; i++) {
      left[i] = interleaved[2 * i];
      right[i] = interleaved[2 * i + 1];
    }
    benchmark::ClobberMemory();
    plain += Since(t);
  }
  state.counters["read_ratio"] = codec / plain;
  state.counters["ns_per_sample"] = codec * 1e9 / double(state.iterations()) / (2.0 * frames);
}
BENCHMARK(BM_WaveTwoChannelRead)->Unit(benchmark::kMillisecond)->Iterations(5);

// One sound conversion through the link of a stream over a scratch value:
// 16-bit samples from the file side into memory.
struct SoundLink {
  omfStreamRec stream;
  omfAudioMemOp_t fileOps[4] = {};
  omfAudioMemOp_t memOps[2] = {};
  SoundLink(omfHdl_t file, omfObject_t holder, omfInt32 fileFormat, omfInt32 memFormat,
            bool fileBigEndian) {
    omfmStreamOpen(file, file, &stream, holder, 204, omtk::kTypeDataValue);
    fileOps[0].opcode = kOmfSampleSize;
    fileOps[0].operand.sampleSize = 16;
    fileOps[1].opcode = kOmfSampleFormat;
    fileOps[1].operand.format = fileFormat;
    fileOps[2].opcode = kOmfSampleRate;
    fileOps[2].operand.sampleRate = {48000, 1};
    memOps[0].opcode = kOmfSampleFormat;
    memOps[0].operand.format = memFormat;
    omfmStreamSetFileFormat(&stream, {file->soundKind, fileOps, 0}, fileBigEndian ? 1 : 0);
    omfmStreamSetMemFormat(&stream, {file->soundKind, memOps, 0});
    omfmStreamSetSwabProcs(&stream, omfmStdTranslate, omfmStdTranslateSize, omfmStdTranslateQuery);
  }
  ~SoundLink() { omfmStreamClose(&stream); }
  // Every sample converted, or the run is no measure.
  void Run(std::vector<uint16_t>& in, std::vector<uint16_t>& out) {
    omfSwabDesc_t src = {stream.fileFormat, in.data(), omfUInt32(in.size() * 2)};
    omfSwabDesc_t dst = {stream.memFormat, out.data(), 0};
    if (omfmStreamTranslate(&stream, &src, &dst, 0) != OM_ERR_NONE ||
        dst.byteCount != src.byteCount)
      std::abort();
  }
};

// Per sample, the link against plain loops: big-endian samples turned to
// the machine's order (translation), and signed samples turned to offset
// binary (conversion).
void BM_SoundTranslation(benchmark::State& state) {
  Project p;
  Start(p, "-sound");
  omfObject_t holder = nullptr;
  omfsObjectNew(p.file, "IDAT", &holder);
  const size_t samples = 1 << 20;
  std::vector<uint16_t> in(samples), out(samples), plainOut(samples);
  for (size_t i = 0; i < samples; i++) in[i] = uint16_t(i * 2654435761u >> 7);
  SoundLink swap(p.file, holder, kOmfSignedMagnitude, kOmfSignedMagnitude, true);
  SoundLink convert(p.file, holder, kOmfSignedMagnitude, kOmfOffsetBinary, false);
  double swapLink = 0, swapPlain = 0, convertLink = 0, convertPlain = 0;
  for (auto _ : state) {
    auto t = std::chrono::steady_clock::now();
    swap.Run(in, out);
    benchmark::ClobberMemory();
    swapLink += Since(t);
    t = std::chrono::steady_clock::now();
    for (size_t i = 0; i < samples; i++) plainOut[i] = uint16_t(in[i] >> 8 | in[i] << 8);
    benchmark::ClobberMemory();
    swapPlain += Since(t);
    t = std::chrono::steady_clock::now();
    convert.Run(in, out);
    benchmark::ClobberMemory();
    convertLink += Since(t);
    t = std::chrono::steady_clock::now();
    for (size_t i = 0; i < samples; i++) plainOut[i] = uint16_t(in[i] + 0x8000u);
    benchmark::ClobberMemory();
    convertPlain += Since(t);
  }
  const double perSample = 1e9 / double(state.iterations()) / double(samples);
  state.counters["translate_ratio"] = swapLink / swapPlain;
  state.counters["convert_ratio"] = convertLink / convertPlain;
  state.counters["translate_ns_per_sample"] = swapLink * perSample;
  state.counters["convert_ns_per_sample"] = convertLink * perSample;
}
BENCHMARK(BM_SoundTranslation)->Unit(benchmark::kMillisecond)->Iterations(20);

// The library alone: compress and decompress the frame as the codec does
// (4:2:2, quality 75, RGB in and out).
double LibraryRoundTrip(const std::vector<uint8_t>& rgb, int w, int h, int frames) {
  auto t = std::chrono::steady_clock::now();
  std::vector<uint8_t> out(rgb.size());
  for (int f = 0; f < frames; f++) {
    jpeg_compress_struct c;
    jpeg_error_mgr e;
    c.err = jpeg_std_error(&e);
    jpeg_create_compress(&c);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &buffer, &size);
    c.image_width = JDIMENSION(w);
    c.image_height = JDIMENSION(h);
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 75, TRUE);
    c.comp_info[0].h_samp_factor = 2;
    c.comp_info[0].v_samp_factor = 1;
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
      JSAMPROW row = const_cast<JSAMPROW>(rgb.data() + size_t(c.next_scanline) * size_t(w) * 3);
      jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    jpeg_decompress_struct d;
    d.err = jpeg_std_error(&e);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, buffer, size);
    jpeg_read_header(&d, TRUE);
    d.out_color_space = JCS_RGB;
    jpeg_start_decompress(&d);
    while (d.output_scanline < d.output_height) {
      JSAMPROW row = out.data() + size_t(d.output_scanline) * size_t(w) * 3;
      jpeg_read_scanlines(&d, &row, 1);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    std::free(buffer);
  }
  benchmark::DoNotOptimize(out.data());
  return Since(t);
}

void BM_JpegFrames(benchmark::State& state) {
  const int w = 720, h = 486, frames = 10;
  std::vector<uint8_t> rgb(size_t(w) * h * 3);
  for (size_t i = 0; i < rgb.size(); i++)
    rgb[i] = uint8_t((i / 3) % 720 * 255 / 720 + (i % 3) * 40);
  double codec = 0, library = 0;
  for (auto _ : state) {
    Project p;
    Start(p, "-jpeg");
    omfMobObj_t master = nullptr, fileMob = nullptr;
    omfmMasterMobNew(p.file, "M", 0, &master);
    omfmFileMobNew(p.file, "F", {30000, 1001}, "JPEG", &fileMob);
    auto t = std::chrono::steady_clock::now();
    omfMediaHdl_t media = nullptr;
    omfmVideoMediaCreate(p.file, master, 1, fileMob, 0, {30000, 1001}, h, w, 1, {4, 3}, &media);
    for (int f = 0; f < frames; f++)
      omfmWriteDataSamples(media, 1, rgb.data(), omfUInt32(rgb.size()));
    omfmMediaClose(media);
    omfmMediaOpen(p.file, master, 1, nullptr, 0, 0, &media);
    std::vector<uint8_t> out(rgb.size());
    omfUInt32 got = 0;
    for (int f = 0; f < frames; f++)
      omfmReadDataSamples(media, 1, omfUInt32(out.size()), out.data(), &got);
    omfmMediaClose(media);
    codec += Since(t);
    library += LibraryRoundTrip(rgb, w, h, frames);
  }
  state.counters["ratio"] = codec / library;
  state.counters["codec_fps"] = double(frames) * double(state.iterations()) / codec;
}
BENCHMARK(BM_JpegFrames)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
