// The container file on disk: the exact bytes of new containers in both TOC
// versions, label checks, and the errors of damaged labels and TOCs.
#include "ContainerFixture.h"

using namespace cmtest;

namespace {

const Bytes kGoldenVersion1 = {
    // object 1: seed, min seed, TOC offset/size, container size, deleted space
    0x01, 0, 0, 0, 0x02, 0, 0, 0, 0x13, 0, 0, 0, 0x00, 0x00, 0x01, 0x00, 0x04, 0, 0, 0, 1, 0, 1, 0,
    0x01, 0, 0, 0, 0x03, 0, 0, 0, 0x13, 0, 0, 0, 0x00, 0x00, 0x01, 0x00, 0x04, 0, 0, 0, 1, 0, 1, 0,
    0x01, 0, 0, 0, 0x04, 0, 0, 0, 0x13, 0, 0, 0, 0x00, 0x00, 0x00, 0x00, 0x78, 0, 0, 0, 1, 0, 0, 0,
    0x01, 0, 0, 0, 0x05, 0, 0, 0, 0x13, 0, 0, 0, 0x00, 0x00, 0x00, 0x00, 0x90, 0, 0, 0, 1, 0, 0, 0,
    0x01, 0, 0, 0, 0x06, 0, 0, 0, 0x13, 0, 0, 0, 0x00, 0x00, 0x00, 0x00, 0x04, 0, 0, 0, 1, 0, 1, 0,
    // label
    0xA4, 0x43, 0x4D, 0xA5, 0x48, 0x64, 0x72, 0xD7, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x78, 0x00, 0x00, 0x00};

const Bytes kGoldenVersion2 = {
    0x01, 1, 0, 0, 0, 2, 0, 0, 0, 0x13, 0, 0, 0, // object 1, property 2, type 19
    0x04, 1, 0, 0, 0,                            // generation 1
    0x0D, 0x00, 0x00, 0x01, 0x00,                // immediate 4 bytes: seed
    0x02, 3, 0, 0, 0, 0x13, 0, 0, 0,             // property 3
    0x0D, 0x00, 0x00, 0x01, 0x00,                // min seed
    0x02, 4, 0, 0, 0, 0x13, 0, 0, 0,             // property 4
    0x05, 0, 0, 0, 0, 0x58, 0, 0, 0,             // TOC at 0, 88 bytes
    0x02, 5, 0, 0, 0, 0x13, 0, 0, 0,             // property 5
    0x05, 0, 0, 0, 0, 0x70, 0, 0, 0,             // container 0, 112 bytes
    0x02, 6, 0, 0, 0, 0x13, 0, 0, 0,             // property 6
    0x0D, 0, 0, 0, 0,                            // deleted space 0
    0x18,                                        // end of buffer
    0xA4, 0x43, 0x4D, 0xA5, 0x48, 0x64, 0x72, 0xD7, 0x01, 0x01, 0x01, 0x00, 0x02, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x58, 0x00, 0x00, 0x00};

class ContainerFileTest : public ContainerTest {};

TEST_F(ContainerFileTest, NewContainersClosedAtOnceAreTheGoldenFiles) {
  struct Case {
    int revision;
    const Bytes* golden;
  } cases[] = {{0, &kGoldenVersion1}, {1, &kGoldenVersion2}};
  for (const Case& c : cases) {
    std::string path = Path("golden" + std::to_string(c.revision));
    CMContainer container = Create(path, c.revision);
    ASSERT_NE(container, nullptr);
    CMCloseContainer(container);
    EXPECT_EQ(ReadFile(path), *c.golden) << "revision " << c.revision;
    EXPECT_TRUE(Reports().empty()) << Reports().front().message;
  }
}

TEST_F(ContainerFileTest, GoldenFilesOpenAndCloseByteForByte) {
  for (int revision : {0, 1}) {
    std::string path = Path("stable" + std::to_string(revision));
    CMCloseContainer(Create(path, revision));
    Bytes first = ReadFile(path);
    CMContainer c = Open(path);
    ASSERT_NE(c, nullptr) << Reports().front().message;
    CMCloseContainer(c);
    EXPECT_EQ(ReadFile(path), first);
    EXPECT_TRUE(Reports().empty());
  }
}

} // namespace
