// Our 80-bit extended floats against AIFF headers: the sample rate that sox
// writes, and the rate ffprobe reads from a header we wrote.
#include "storage/toolkit/OMAccess.h"
#include "support/FileBytes.h"
#include "support/ReadMedia.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Runs the command and collects its standard output until the end of the stream. The result is
// empty when the pipe cannot be opened.
std::string Shell(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buffer[256];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, p)) out.append(buffer, n);
    pclose(p);
  }
  return out;
}

bool Have(const char* tool) {
  return std::system((std::string("command -v ") + tool + " > /dev/null 2>&1").c_str()) == 0;
}

// The process ID in the name keeps test processes running side by side from overwriting each
// other's files.
std::string Scratch(const char* name) {
  return std::string(testsupport::TestTmp()) + "/" + std::to_string(getpid()) + "-" + name;
}

// Appends the highest byte first, as AIFF stores its numbers: 64 becomes 0, 0, 0, 64.
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(v >> s));
}

// Whole numbers, so the casts to int lose nothing and the rates can be compared exactly.
const double kRates[] = {8000, 22050, 44100, 96000};

}  // namespace

TEST(Float80Interop, SampleRatesMatchTheAiffHeadersSoxWrites) {
  if (!Have("sox")) GTEST_SKIP() << "sox is not installed";
  for (double rate : kRates) {
    std::string path = Scratch("rate.aiff");
    Shell("sox -n -r " + std::to_string(static_cast<int>(rate)) + " -c 1 -b 16 " + path +
          " trim 0 0.01 2>&1");
    const std::vector<uint8_t> bytes = testsupport::ReadFileBytes(path);
    // Removed before the assertions, so an early return leaves no file behind.
    std::remove(path.c_str());
    static constexpr char kComm[] = "COMM";
    auto comm = std::search(bytes.begin(), bytes.end(), kComm, kComm + 4);
    // The rate takes bytes 16 to 25 counted from the chunk's ID, so 28 available bytes cover the
    // reads below.
    ASSERT_TRUE(comm != bytes.end() && bytes.end() - comm >= 28) << rate;
    const uint8_t* stored = &*comm + 16;  // after id, size, channels, frames, bits
    unsigned char ours[10];
    omfsDoubleToIEEE80(rate, ours);
    EXPECT_EQ(std::memcmp(ours, stored, 10), 0) << rate;
    EXPECT_EQ(omfsIEEE80ToDouble(stored), rate);
  }
}

TEST(Float80Interop, FfprobeReadsTheRateOfAnAiffHeaderWeWrote) {
  if (!Have("ffprobe")) GTEST_SKIP() << "ffprobe is not installed";
  for (double rate : kRates) {
    const uint32_t frames = 64;
    std::vector<uint8_t> comm = {'C', 'O', 'M', 'M'};
    // The chunk size leaves out the ID and the size field: 2 bytes of channels, 4 of frames, 2 of
    // sample bits and 10 of rate make 18.
    Put32(comm, 18);
    comm.insert(comm.end(), {0, 1});  // one channel
    Put32(comm, frames);
    comm.insert(comm.end(), {0, 16});  // 16-bit samples
    unsigned char rateBytes[10];
    omfsDoubleToIEEE80(rate, rateBytes);
    comm.insert(comm.end(), rateBytes, rateBytes + 10);
    std::vector<uint8_t> ssnd = {'S', 'S', 'N', 'D'};
    // Eight bytes for the offset and block size written next, then 64 frames of 2 bytes, which
    // makes 136.
    Put32(ssnd, 8 + frames * 2);
    Put32(ssnd, 0);
    Put32(ssnd, 0);
    ssnd.resize(ssnd.size() + frames * 2, 0);
    std::vector<uint8_t> file = {'F', 'O', 'R', 'M'};
    // Counts the AIFF tag and both chunks but not the FORM ID or this field: 4 + 26 + 144 = 174.
    Put32(file, static_cast<uint32_t>(4 + comm.size() + ssnd.size()));
    file.insert(file.end(), {'A', 'I', 'F', 'F'});
    file.insert(file.end(), comm.begin(), comm.end());
    file.insert(file.end(), ssnd.begin(), ssnd.end());
    std::string path = Scratch("ours.aiff");
    // The temporary stream closes at the end of the statement, so the file is complete before it
    // is probed.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()),
               static_cast<std::streamsize>(file.size()));
    std::string out = testsupport::Probe(path, "stream=sample_rate");
    std::remove(path.c_str());
    EXPECT_EQ(std::atoi(out.c_str()), static_cast<int>(rate)) << out;
  }
}
