// Every module as binutils see it: the resource section listed by readelf,
// the same bytes from objcopy as from our reader, and nothing exported but
// the entry symbols.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "toolbox/ElfSection.h"
#include "toolbox/ModuleResources.h"
#include "support/FileBytes.h"
#include "support/TestPaths.h"

namespace {

namespace fs = std::filesystem;

// Compares each built module with what readelf, objcopy and nm report about it. Modules collects
// the paths, Shell runs a tool on each and returns its text, and the test holds that text or the
// dumped section against the project's own ELF and resource readers. The tools must be on the
// path; a failing one shows through its output or an absent dump, since exit codes are not looked
// at.
std::string Quote(const std::string& s) {
  std::string out = "'";
  // Inside single quotes a quote cannot be escaped, so the string is closed, an escaped quote
  // added and the string reopened: it's becomes 'it'\''s'.
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::string Shell(const std::string& command) {
  std::string out;
  // Error output is merged in, so a tool's complaint ends up in the returned text. An empty result
  // can also mean that the shell could not be started.
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

std::vector<std::string> Modules() {
  std::vector<std::string> files = {testsupport::InBuild(MQ_PROBE)};
  for (const auto& e : fs::recursive_directory_iterator(testsupport::AppDir())) {
    const std::string ext = e.path().extension().string();
    if (e.is_regular_file() && (ext == ".mfx" || ext == ".hfx")) files.push_back(e.path().string());
  }
  return files;
}

TEST(ModuleBinutils, SectionBytesAndExportsAgreeWithOurReader) {
  const std::vector<std::string> modules = Modules();
  ASSERT_GE(modules.size(), 14u) << "twelve host effects, Layer and the Probe";
  const fs::path tmp = fs::path(testsupport::TestTmp()) / "binutils";
  fs::create_directories(tmp);
  for (const std::string& m : modules) {
    SCOPED_TRACE(m);
    // The spaces around the name keep a longer section name that merely contains it from matching.
    EXPECT_NE(Shell("readelf -S --wide " + Quote(m)).find(" .mq_rsrc "), std::string::npos);

    const fs::path dumped = tmp / "section.bin";
    // The dump file is shared by all modules. Removing it first keeps a failed objcopy from
    // leaving the previous module's bytes to compare with.
    fs::remove(dumped);
    // The output file is named because objcopy otherwise rewrites its input, which here is the
    // built module itself.
    Shell("objcopy --dump-section .mq_rsrc=" + Quote(dumped.string()) + " " + Quote(m) + " " +
          Quote((tmp / "copy.so").string()));
    const std::vector<uint8_t> theirs = testsupport::ReadFileBytes(dumped.string());
    std::vector<uint8_t> ours;
    ASSERT_EQ(toolbox::ReadElfSectionFromFile(m, toolbox::kModuleResourceSection, &ours), noErr);
    EXPECT_FALSE(ours.empty());
    EXPECT_EQ(ours, theirs);

    // Only entries (and the Probe's test hooks) leave a module.
    const std::string symbols = Shell("nm -D --defined-only " + Quote(m));
    std::vector<std::string> names;
    // Takes lines of address, type letter and name, so "0000000000001139 T MQEntry_Probe" yields
    // MQEntry_Probe. Error messages do not fit the pattern and are passed over.
    const std::regex line(R"(^[0-9a-f]+ [A-Za-z] (\S+)$)");
    std::smatch match;
    size_t start = 0;
    while (start < symbols.size()) {
      const size_t end = symbols.find('\n', start);
      const std::string l =
          symbols.substr(start, end == std::string::npos ? std::string::npos : end - start);
      // A last line without a line break moves the start to the end of the text, which ends the
      // loop.
      start = end == std::string::npos ? symbols.size() : end + 1;
      if (std::regex_match(l, match, line)) names.push_back(match[1]);
    }
    ASSERT_FALSE(names.empty()) << symbols;
    std::unique_ptr<toolbox::ResourceModule> res = toolbox::OpenModuleResources(m);
    ASSERT_TRUE(res);
    const std::vector<toolbox::ComponentResource> components = toolbox::ModuleComponents(*res);
    ASSERT_EQ(components.size(), 1u);
    for (const std::string& n : names)
      EXPECT_TRUE(n == components[0].entrySymbol || n.rfind("probe_", 0) == 0) << "exported: " << n;
  }
}

}  // namespace
