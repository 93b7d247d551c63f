#include "support/ReadMedia.h"

#include <cstdio>

#include "support/MakeMedia.h"

namespace testsupport {

namespace {

std::string WithOptions(const std::string& options) { return options.empty() ? " " : " " + options + " "; }

}  // namespace

std::vector<uint8_t> ToolOutput(const std::string& command, bool* ok) {
  std::vector<uint8_t> out;
  if (ok) *ok = false;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  uint8_t buffer[65536];
  while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.insert(out.end(), buffer, buffer + n);
  const int status = pclose(pipe);
  if (ok) *ok = status == 0;
  return out;
}

std::string Probe(const std::string& path, const std::string& entries, const std::string& options,
                  const std::string& form, bool* ok) {
  return RunShell("ffprobe -v error" + WithOptions(options) + "-show_entries " + entries + " -of " + form + " " +
                      Quote(path),
                  ok);
}

std::string DecodeComplaints(const std::string& path, const std::string& options, bool* ok) {
  return RunShell("ffmpeg -nostdin -v error" + WithOptions(options) + "-i " + Quote(path) + " -f null -", ok);
}

std::vector<uint8_t> StreamBytes(const std::string& path, const std::string& map, const std::string& options,
                                 bool* ok) {
  return ToolOutput(
      "ffmpeg -nostdin -v error" + WithOptions(options) + "-i " + Quote(path) + " -map " + map + " -c copy -f data -",
      ok);
}

std::vector<uint8_t> DecodedPictures(const std::string& path, const std::string& pixelFormat,
                                     const std::string& filters, int frames, const std::string& options,
                                     bool* ok) {
  std::string command = "ffmpeg -nostdin -v error" + WithOptions(options) + "-i " + Quote(path) + " -map 0:v";
  if (!filters.empty()) command += " -vf " + Quote(filters);
  if (frames > 0) command += " -frames:v " + std::to_string(frames);
  return ToolOutput(command + " -pix_fmt " + pixelFormat + " -f rawvideo -", ok);
}

std::vector<uint8_t> DecodedSound(const std::string& path, const std::string& map, const std::string& sampleFormat,
                                  const std::string& options, bool* ok) {
  return ToolOutput("ffmpeg -nostdin -v error" + WithOptions(options) + "-i " + Quote(path) + " -map " + map +
                        " -f " + sampleFormat + " -",
                    ok);
}

}  // namespace testsupport
