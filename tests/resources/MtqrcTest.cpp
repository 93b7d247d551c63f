// The resource compiler as the build runs it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/TempFolder.h"
#include "toolbox/ResourceModule.h"
#include "support/TestPaths.h"

namespace fs = std::filesystem;

namespace {

// Runs the compiler as a separate process on small scripts written to a temporary folder, then
// checks its exit code, its stderr and the files it leaves. Generated source is not built: the
// bytes of its array are parsed back out of the text and handed to the toolbox's own table reader.
// Folder and image must be set up before a script can name them, and each run overwrites the
// stderr text of the one before.
class Mtqrc : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.ok());
    dir_ = folder_.path();
    fs::create_directories(dir_ / "img");
    // A whole 4x4 PNG (the compiler decodes every image).
    static const unsigned char kDot[] = {
        0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48,
        0x44, 0x52, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x04, 0x08, 0x06, 0x00, 0x00,
        0x00, 0xa9, 0xf1, 0x9e, 0x7e, 0x00, 0x00, 0x00, 0x0c, 0x49, 0x44, 0x41, 0x54, 0x78,
        0xda, 0x63, 0x60, 0xa0, 0x1c, 0x00, 0x00, 0x00, 0x44, 0x00, 0x01, 0xe9, 0x1e, 0x9b,
        0x51, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
    Write("img/dot.png", std::string(reinterpret_cast<const char*>(kDot), sizeof kDot));
  }

  void Write(const std::string& name, const std::string& text) {
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // compiler starts.
    std::ofstream(dir_ / name, std::ios::binary) << text;
  }
  std::string Read(const std::string& name) {
    std::ifstream in(dir_ / name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Runs mtqrc with arguments; answers the exit code, stderr in *err.
  int Run(const std::string& args, std::string* err = nullptr) {
    std::string cmd =
        testsupport::InBuild(MQ_MTQRC) + " " + args + " 2>" + (dir_ / "stderr.txt").string();
    int status = std::system(cmd.c_str());
    if (err) *err = Read("stderr.txt");
    // A run that ends by a signal gives -1, which no expected exit code matches.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string Path(const std::string& name) { return (dir_ / name).string(); }

  // The bytes of the first array in a generated source.
  static std::vector<uint8_t> ArrayBytes(const std::string& src) {
    std::vector<uint8_t> bytes;
    size_t at = src.find('{');
    size_t end = src.find("};", at);
    // Takes two hex digits after each "0x" and steps past all four characters: "0x4d, 0x51" gives
    // 77, then 81. The bound at "};" keeps later hex numbers in the source out of the result.
    while ((at = src.find("0x", at)) != std::string::npos && at < end) {
      bytes.push_back(uint8_t(std::stoul(src.substr(at + 2, 2), nullptr, 16)));
      at += 4;
    }
    return bytes;
  }

  testsupport::TempFolder folder_{"mtqrc"};
  fs::path dir_;
};

}  // namespace

TEST_F(Mtqrc, WritesTheLibrarySourceAndItsDependencies) {
  Write("app.mrc",
        "STRING 1 \"one\"\n"
        "BITMAP 2 \"img/dot.png\"\n"
        "DIALOG 3 0 0 10 10 { CONTROL 4 static \"\" 0 0 4 4 STYLE bitmap IMAGE 2 }\n");
  std::string err;
  ASSERT_EQ(Run(Path("app.mrc") + " -o " + Path("app.cpp") + " --depfile " + Path("app.d"), &err),
            0)
      << err;
  std::string src = Read("app.cpp");
  EXPECT_NE(src.find("extern \"C\" __attribute__((visibility(\"default\"))) MontaqResourceBlob "
                     "MontaqResourceTable()"),
            std::string::npos);
  auto table = ArrayBytes(src);
  auto module = toolbox::ReadResourceTable(table.data(), table.size());
  ASSERT_TRUE(module);
  EXPECT_EQ(module->String(1), "one");
  // 69 is the size of kDot, so the image is stored byte for byte, not re-encoded.
  EXPECT_EQ(module->Data(toolbox::kBitmapType, 2)->size(), 69u);  // the whole file
  EXPECT_EQ(module->Dialog(3)->items.at(0).imageId, 2);
  // One make rule: the output depends on the script and on the image it names, so a changed
  // picture also triggers a rebuild.
  EXPECT_EQ(Read("app.d"),
            Path("app.cpp") + ": " + Path("app.mrc") + " " + Path("img/dot.png") + "\n");

  // The same script as an effect module's section.
  ASSERT_EQ(Run(Path("app.mrc") + " -o " + Path("fx.cpp") + " --section .mq_rsrc"), 0);
  std::string fx = Read("fx.cpp");
  EXPECT_NE(fx.find("__attribute__((used, section(\".mq_rsrc\"), aligned(8)))"), std::string::npos);
  EXPECT_EQ(fx.find("MontaqResourceTable"), std::string::npos);
  // Only the wrapping differs between the two forms; the table bytes are the same.
  EXPECT_EQ(ArrayBytes(fx), table);
}

TEST_F(Mtqrc, ErrorsFailWithFileAndLine) {
  Write("bad.mrc",
        "STRING 1 \"ok\"\nDIALOG 2 0 0 1 1 STYLE nosuch { }\nBITMAP 3 \"img/none.png\"\n");
  std::string err;
  EXPECT_EQ(Run(Path("bad.mrc") + " -o " + Path("bad.cpp"), &err), 1);
  EXPECT_EQ(err, Path("bad.mrc") + ":2: unknown dialog style 'nosuch'\n" + Path("bad.mrc") +
                     ":3: cannot read file \"img/none.png\"\n");
  EXPECT_FALSE(fs::exists(dir_ / "bad.cpp"));

  EXPECT_EQ(Run(Path("missing.mrc") + " -o " + Path("x.cpp"), &err), 1);
  EXPECT_NE(err.find("cannot read the script"), std::string::npos);
  // Code 2 marks a wrong command line, 1 a script that fails. This script is faulty too, yet the
  // missing output decides the code.
  EXPECT_EQ(Run(Path("bad.mrc")), 2);  // no output named
  EXPECT_EQ(Run("--nonsense"), 2);
}
