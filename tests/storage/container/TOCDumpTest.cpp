// The TOCs of a few generated containers as text, against golden texts in
// golden/: a change to what we write shows as a readable difference. After a
// deliberate format change, run with MONTAQ_UPDATE_GOLDEN=1 to write them anew.
#include "ContainerFixture.h"

#include "storage/container/TOCDump.h"
#include "support/FileBytes.h"
#include "support/TestPaths.h"

using namespace cmtest;

namespace {

// A project file: version 1, small and file values, named properties and types.
void Project(CMContainer c) {
  CMProperty name = CMRegisterProperty(c, "OMFI:CPNT:Name");
  CMProperty length = CMRegisterProperty(c, "OMFI:CLIP:Length");
  CMType text = CMRegisterType(c, "omfi:String");
  CMType number = CMRegisterType(c, "omfi:Long");
  for (int i = 0; i < 2; ++i) {
    CMObject clip = CMNewObject(c);
    std::string n = "Clip number " + std::to_string(i);
    CMWriteValueData(CMNewValue(clip, name, text), n.c_str(), 0,
                     static_cast<CMCount>(n.size() + 1));
    int32_t frames = 300 + i;
    CMWriteValueData(CMNewValue(clip, length, number), &frames, 0, 4);
  }
}

// An interchange file: version 2, references, a value written in pieces
// between others, and an immediate that more segments follow.
void Interchange(CMContainer c) {
  CMProperty list = CMRegisterProperty(c, "OMFI:SEQU:Components");
  CMProperty name = CMRegisterProperty(c, "OMFI:CPNT:Name");
  CMType refs = CMRegisterType(c, "omfi:ObjRefArray");
  CMType text = CMRegisterType(c, "omfi:String");
  CMObject sequence = CMNewObject(c);
  CMValue components = CMNewValue(sequence, list, refs);
  for (int i = 0; i < 3; ++i) {
    CMObject part = CMNewObject(c);
    CMReference key;
    CMNewReference(components, part, key);
    CMWriteValueData(components, key, 4 * static_cast<CMSize>(i), 4);
    CMWriteValueData(CMNewValue(part, name, text), "part", 0, 5);
  }
  CMValue mixed = CMNewValue(sequence, name, text);
  CMWriteValueData(mixed, "ABCD", 0, 4);
  cm::AppendValueData(mixed, "EFGH", 4);
}

class TOCDumpTest : public ContainerTest {};

TEST_F(TOCDumpTest, GeneratedContainersMatchTheirGoldenTexts) {
  struct Case {
    const char* name;
    int revision;
    void (*fill)(CMContainer);
  } cases[] = {{"project-v1", 0, Project}, {"interchange-v2", 1, Interchange}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    std::string path = Path(k.name);
    CMContainer c = Create(path, k.revision);
    ASSERT_NE(c, nullptr);
    k.fill(c);
    CMCloseContainer(c);
    c = Open(path);
    ASSERT_NE(c, nullptr) << FirstError();
    std::string text = cm::DumpTOC(c);
    CMCloseContainer(c);
    EXPECT_TRUE(Reports().empty()) << Reports().front().message;

    std::string golden = std::string(testsupport::SourceDir()) +
                         "/tests/storage/container/golden/" + k.name + ".txt";
    if (std::getenv("MONTAQ_UPDATE_GOLDEN")) {
      std::ofstream(golden, std::ios::binary) << text;
      continue;
    }
    const std::string expected = testsupport::ReadFileText(golden);
    EXPECT_EQ(text, expected) << "golden text " << golden;
  }
}

}  // namespace
