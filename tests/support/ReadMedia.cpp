/*
 * Reads media files back as pictures, samples, raw stream bytes or text, mostly by building ffmpeg
 * and ffprobe command lines. Plain gray pictures, sound in its stored form and one particular
 * probe are first tried inside the process, and the tool runs when that attempt does not take the
 * file. Tool output comes through a pipe in fixed-size pieces, which are collected, joined or
 * handed to a callback one at a time. Reads that need several outputs at once put some or all of
 * them in a temporary folder and load them after the tool has ended.
 */
#include "support/ReadMedia.h"

#include <cstdio>

#include "support/DecodeInProcess.h"
#include "support/FileBytes.h"
#include "support/MakeMedia.h"
#include "support/TempFolder.h"
#include "support/ToolProcess.h"

namespace testsupport {

namespace {

// The spaces on both sides let callers join command parts directly: "-an" becomes " -an ", and no
// options still leave one separating space.
std::string WithOptions(const std::string& options) { return options.empty() ? " " : " " + options + " "; }

// A command's standard output read as it comes: in whole pieces of
// `piece` bytes, each read straight into a buffer of its own (a picture
// read once, never copied while a growing buffer moves), and a shorter
// rest. Decoded pictures run to hundreds of megabytes: copying them as a
// buffer grows cost more than decoding them.
std::vector<std::vector<uint8_t>> ToolPieces(const std::string& command, size_t piece, std::vector<uint8_t>* rest,
                                             bool* ok, const std::string& errorsTo = "") {
  std::vector<std::vector<uint8_t>> pieces;
  // Set to false up front so that the early return for a missing pipe already reports failure.
  if (ok) *ok = false;
  ToolProcess tool(command, false, errorsTo);
  FILE* pipe = tool.output();
  if (!pipe) return pieces;
  for (;;) {
    std::vector<uint8_t> next(piece);
    const size_t n = std::fread(next.data(), 1, piece, pipe);
    // A short read means the output ended or broke off; Finish tells which. Output that is an
    // exact multiple of `piece` leaves an empty rest, and without `rest` the shorter end is
    // dropped.
    if (n < piece) {
      next.resize(n);
      if (rest) *rest = std::move(next);
      break;
    }
    pieces.push_back(std::move(next));
  }
  const bool done = tool.Finish();
  if (ok) *ok = done;
  return pieces;
}

// The same, each whole piece handed to `each` in one buffer, reused.
bool ToolEach(const std::string& command, size_t piece,
              const std::function<void(const std::vector<uint8_t>&, size_t)>& each, const std::string& errorsTo = "") {
  ToolProcess tool(command, false, errorsTo);
  FILE* pipe = tool.output();
  if (!pipe) return false;
  std::vector<uint8_t> next(piece);
  // A callback that wants to keep a picture must copy it, as the next read overwrites the buffer.
  // An incomplete last piece ends the loop and is not handed on.
  for (size_t index = 0; std::fread(next.data(), 1, piece, pipe) == piece; ++index) each(next, index);
  return tool.Finish();
}

// What the tool's sound output options ask of a file's sound that the
// process reads as they give it: its two channels as they are.
bool SoundAsStored(const std::string& output) { return output.empty() || output == "-ac 2"; }

std::vector<uint8_t> Joined(const std::vector<std::vector<uint8_t>>& pieces, const std::vector<uint8_t>& rest) {
  // The sizes are summed first so that the result is allocated once.
  size_t size = rest.size();
  for (const std::vector<uint8_t>& p : pieces) size += p.size();
  std::vector<uint8_t> out;
  out.reserve(size);
  for (const std::vector<uint8_t>& p : pieces) out.insert(out.end(), p.begin(), p.end());
  out.insert(out.end(), rest.begin(), rest.end());
  return out;
}

// Pairs of bytes are read low byte first, matching s16le: 0x34 0x12 gives 0x1234, and 0xff 0xff
// gives -1. An odd last byte is ignored.
std::vector<int16_t> Samples(const std::vector<uint8_t>& bytes) {
  std::vector<int16_t> samples(bytes.size() / 2);
  for (size_t i = 0; i < samples.size(); ++i)
    samples[i] = int16_t(bytes[2 * i] | bytes[2 * i + 1] << 8);
  return samples;
}

std::string PicturesCommand(const std::string& path, const std::string& pixelFormat, const std::string& filters,
                            int frames, const std::string& options) {
  // The options stand before -i, so ffmpeg applies them to the input. The command must end with
  // its output, because EachDecodedFrame appends a second output after it.
  std::string command = "ffmpeg -nostdin -v error" + WithOptions(options) + "-i " + Quote(path) + " -map 0:v";
  if (!filters.empty()) command += " -vf " + Quote(filters);
  if (frames > 0) command += " -frames:v " + std::to_string(frames);
  return command + " -pix_fmt " + pixelFormat + " -f rawvideo -";
}

}  // namespace

std::vector<uint8_t> ToolOutput(const std::string& command, bool* ok) {
  std::vector<uint8_t> rest;
  // Output of 2.5 MiB arrives as two whole pieces and a half MiB rest, which are joined; anything
  // under 1 MiB is the rest alone. After a failure the bytes read so far are still returned, so
  // callers need `ok` to tell.
  const std::vector<std::vector<uint8_t>> pieces = ToolPieces(command, size_t(1) << 20, &rest, ok);
  return pieces.empty() ? rest : Joined(pieces, rest);
}

std::string Probe(const std::string& path, const std::string& entries, const std::string& options,
                  const std::string& form, bool* ok) {
  // The look at every stream the programme's read-backs make: its start
  // cost the tool's start, more than the look itself.
  if (entries == "stream=codec_type,avg_frame_rate,sample_rate,channels" && options.empty() && form == "default=nw=1") {
    InProcessProbe probe = StreamsInProcess(path);
    if (probe.handled) {
      if (ok) *ok = true;
      return probe.shown;
    }
  }
  return RunShell("ffprobe -v error" + WithOptions(options) + "-show_entries " + entries + " -of " + form + " " +
                      Quote(path),
                  ok);
}

std::string DecodeComplaints(const std::string& path, const std::string& options, bool* ok) {
  // The null format throws the decoded data away, and the error log level silences everything
  // milder than an error.
  return RunShell("ffmpeg -nostdin -v error" + WithOptions(options) + "-i " + Quote(path) + " -f null -", ok);
}

std::vector<uint8_t> StreamBytes(const std::string& path, const std::string& map, const std::string& options,
                                 bool* ok) {
  // The streams are copied without decoding, and the data format writes their packets with no
  // container around them.
  return ToolOutput(
      "ffmpeg -nostdin -v error" + WithOptions(options) + "-i " + Quote(path) + " -map " + map + " -c copy -f data -",
      ok);
}

std::vector<uint8_t> DecodedPictures(const std::string& path, const std::string& pixelFormat,
                                     const std::string& filters, int frames, const std::string& options,
                                     bool* ok) {
  return ToolOutput(PicturesCommand(path, pixelFormat, filters, frames, options), ok);
}

std::vector<std::vector<uint8_t>> DecodedFrames(const std::string& path, const std::string& pixelFormat,
                                                size_t frameSize, const std::string& filters, bool* ok) {
  // A size of zero must stop here: ToolPieces would read zero bytes, never see a short read and
  // loop for ever.
  if (frameSize == 0) {
    if (ok) *ok = false;
    return {};
  }
  if (pixelFormat == "gray" && filters.empty()) {
    std::vector<std::vector<uint8_t>> frames;
    const InProcessRead read =
        DecodeInProcess(path, frameSize, [&](const std::vector<uint8_t>& luma) { frames.push_back(luma); }, false);
    // Pictures gathered from a read that is not taken die with this block, so the tool's result
    // starts from nothing. A read that is taken may still have failed, which `ok` passes on.
    if (read.handled && read.regular) {
      if (ok) *ok = read.ok;
      return frames;
    }
  }
  return ToolPieces(PicturesCommand(path, pixelFormat, filters, 0, ""), frameSize, nullptr, ok);
}

std::vector<uint8_t> DecodedSound(const std::string& path, const std::string& map, const std::string& sampleFormat,
                                  const std::string& options, bool* ok) {
  return ToolOutput("ffmpeg -nostdin -v error" + WithOptions(options) + "-i " + Quote(path) + " -map " + map +
                        " -f " + sampleFormat + " -",
                    ok);
}

std::vector<int16_t> DecodedSamples(const std::string& path, const std::string& output,
                                    const std::string& map, const std::string& options, bool* ok) {
  // Only the plain request can be met in the process; another map, input options or other output
  // options need the tool.
  if (SoundAsStored(output) && map == "0:a" && options.empty()) {
    InProcessRead read = DecodeInProcess(path, 0, nullptr, true);
    if (read.handled) {
      if (ok) *ok = read.ok;
      // The explicit move is needed because a member of a local object is not moved by a plain
      // return.
      return std::move(read.samples);
    }
  }
  const std::vector<uint8_t> bytes =
      ToolOutput("ffmpeg -nostdin -v error" + WithOptions(options) + "-i " + Quote(path) +
                     " -map " + map + WithOptions(output) + "-f s16le -",
                 ok);
  return Samples(bytes);
}

FramesAndSamples DecodedFramesAndSamples(const std::string& path, const std::string& pixelFormat, size_t frameSize,
                                         const std::string& soundOutput) {
  FramesAndSamples read;
  std::vector<std::vector<uint8_t>> frames;
  read = EachDecodedFrame(
      path, pixelFormat, frameSize,
      [&](const std::vector<uint8_t>& frame, size_t index) {
        // The index can start again at 0 when an in-process read is given up and the tool takes
        // over. Cutting the list to `index` then drops the earlier pictures: after three of them,
        // a new index 0 empties it.
        frames.resize(index);
        frames.push_back(frame);
      },
      true, soundOutput);
  // The pictures are collected in a separate vector because the assignment above replaces the
  // whole of `read`.
  read.frames = std::move(frames);
  return read;
}

FramesAndSamples EachDecodedFrame(const std::string& path, const std::string& pixelFormat, size_t frameSize,
                                  const std::function<void(const std::vector<uint8_t>&, size_t)>& each,
                                  bool withSound, const std::string& soundOutput) {
  FramesAndSamples read;
  if (frameSize == 0) return read;
  if (pixelFormat == "gray" && (!withSound || SoundAsStored(soundOutput))) {
    size_t index = 0;
    // The callback runs before it is known whether this read will be taken. If it is not, the tool
    // below delivers the pictures again from index 0, so `each` must treat the index as a position
    // and not simply count its calls.
    InProcessRead in =
        DecodeInProcess(path, frameSize, [&](const std::vector<uint8_t>& picture) { each(picture, index++); }, withSound);
    if (in.handled && in.regular) {
      read.samples = std::move(in.samples);
      read.said = std::move(in.said);
      read.ok = in.ok;
      return read;
    }
  }
  const TempFolder scratch("decoded");
  // The pictures come through the pipe a piece at a time, the sound goes
  // to a file beside them.
  std::string command = PicturesCommand(path, pixelFormat, "", 0, "");
  // Sound is a second output of the same command, so one run of the tool decodes both.
  if (withSound) command += " -map 0:a" + WithOptions(soundOutput) + "-f s16le " + Quote(scratch / "sound");
  const bool ok = ToolEach(command, frameSize, each, scratch / "said");
  read.said = ReadFileText(scratch / "said");
  read.ok = ok;
  // Samples are loaded only after the tool succeeded; otherwise they stay empty, while `said`
  // holds what it printed as errors.
  if (ok && withSound) read.samples = Samples(ReadFileBytes(scratch / "sound"));
  return read;
}

std::vector<std::vector<uint8_t>> ReadStreams(const std::vector<std::string>& files,
                                              const std::vector<StreamRead>& outputs,
                                              const std::string& options, std::string* said,
                                              bool* ok) {
  // There is one slot for each requested output even after a failure, so callers can index the
  // result without checking its size.
  std::vector<std::vector<uint8_t>> read(outputs.size());
  const TempFolder scratch("streams");
  std::string command = "ffmpeg -nostdin -v error -y";
  for (const std::string& file : files) command += WithOptions(options) + "-i " + Quote(file);
  // Each output goes to a file named by its position: the second is written to "1" in the folder
  // and read back into read[1]. All of them come from a single run.
  for (size_t k = 0; k < outputs.size(); ++k)
    command +=
        " -map " + outputs[k].map + " " + outputs[k].how + " " + Quote(scratch / std::to_string(k));
  bool done = false;
  const std::string out = RunShell(command, &done);
  if (said) *said = out;
  if (ok) *ok = done;
  if (!done) return read;
  for (size_t k = 0; k < outputs.size(); ++k) read[k] = ReadFileBytes(scratch / std::to_string(k));
  return read;
}

bool SavePicture(const std::string& path, int frame, const std::string& image) {
  bool ok = false;
  // Frames count from zero. The backslash reaches ffmpeg and keeps the comma inside the expression
  // from ending the filter: frame 5 gives select=eq(n\,5).
  RunShell("ffmpeg -nostdin -v error -y -i " + Quote(path) + " -vf " +
               Quote("select=eq(n\\," + std::to_string(frame) + ")") + " -frames:v 1 " +
               Quote(image),
           &ok);
  return ok;
}

std::vector<std::vector<uint8_t>> SplitFrames(const std::vector<uint8_t>& bytes, size_t frameSize) {
  std::vector<std::vector<uint8_t>> frames;
  // Cutting 2500 bytes by 1000 gives two frames and drops the last 500 bytes. A size of zero gives
  // no frames; without that test `at` would never advance.
  for (size_t at = 0; frameSize > 0 && at + frameSize <= bytes.size(); at += frameSize)
    frames.emplace_back(bytes.begin() + long(at), bytes.begin() + long(at + frameSize));
  return frames;
}

}  // namespace testsupport
