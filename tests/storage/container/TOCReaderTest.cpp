// Reading version-1 (project) TOCs record by record: names read from the
// data between records, types named before their own records, and types
// that never get one.
#include "ContainerFixture.h"

using namespace cmtest;

namespace {

// Builds a version-1 (project) container: the value data, object 1's
// records, the given records, the label. Little-endian, as project files are.
struct V1File {
  struct Record {
    uint32_t object, property, type;
    Bytes data;  // immediate bytes (up to 4), or empty for a file segment
    uint32_t offset = 0, length = 0;
  };
  Bytes data;
  std::vector<Record> records;

  // A name in the data and the record that makes `id` the type (23) or
  // property (24) it names.
  void Name(uint32_t id, uint32_t nameProperty, const std::string& text) {
    uint32_t at = static_cast<uint32_t>(data.size());
    data.insert(data.end(), text.begin(), text.end());
    data.push_back(0);
    records.push_back({id, nameProperty, 21, {}, at, static_cast<uint32_t>(text.size() + 1)});
  }
  void Immediate(uint32_t object, uint32_t property, uint32_t type, Bytes bytes) {
    records.push_back({object, property, type, bytes});
  }
  // A value of `text` in the data.
  void File(uint32_t object, uint32_t property, uint32_t type, const std::string& text) {
    uint32_t at = static_cast<uint32_t>(data.size());
    data.insert(data.end(), text.begin(), text.end());
    records.push_back({object, property, type, {}, at, static_cast<uint32_t>(text.size())});
  }

  Bytes Build() const {
    std::vector<Record> all = {
        {1, 2, 19, {0x00, 0x00, 0x01, 0x00}},
        {1, 3, 19, {0x00, 0x00, 0x01, 0x00}},
        {1, 4, 19, {}, 0, 0},  // TOC offset and size, filled in below
        {1, 5, 19, {}, 0, 0},  // container size, likewise
        {1, 6, 19, {0, 0, 0, 0}},
    };
    all.insert(all.end(), records.begin(), records.end());
    uint32_t tocOffset = static_cast<uint32_t>(data.size());
    uint32_t tocSize = static_cast<uint32_t>(all.size() * 24);
    all[2].offset = tocOffset;
    all[2].length = tocSize;
    all[3].length = tocOffset + tocSize + 24;
    Bytes file = data;
    for (const Record& r : all) {
      Bytes record(24);
      Put32(record, 0, r.object);
      Put32(record, 4, r.property);
      Put32(record, 8, r.type);
      bool immediate = !r.data.empty() || (r.object == 1 && r.property != 4 && r.property != 5);
      if (immediate) {
        std::copy(r.data.begin(), r.data.end(), record.begin() + 12);
        Put32(record, 16, static_cast<uint32_t>(r.data.size()));
      } else {
        Put32(record, 12, r.offset);
        Put32(record, 16, r.length);
      }
      Put16(record, 20, 1);
      Put16(record, 22, immediate ? 1 : 0);
      file.insert(file.end(), record.begin(), record.end());
    }
    Bytes label = {0xA4, 0x43, 0x4D, 0xA5, 0x48, 0x64, 0x72, 0xD7, 0, 0, 1, 0, 1, 0, 0, 0};
    label.resize(24);
    Put32(label, 16, tocOffset);
    Put32(label, 20, tocSize);
    file.insert(file.end(), label.begin(), label.end());
    return file;
  }
};

class VersionOneTOCTest : public ContainerTest {};

TEST_F(VersionOneTOCTest, NamesReadBetweenRecordsLeaveTheReaderOnTheNextRecord) {
  // Values name a type before its own record defines it, and the names are
  // read from the data in the middle of the TOC.
  V1File f;
  f.Immediate(0x10010, 0x10000, 0x10001, {'a', 'b'});
  f.Immediate(0x10010, 0x10002, 0x10001, {'c'});
  f.Name(0x10000, 24, "prop");
  f.Immediate(0x10011, 0x10000, 0x10001, {'d', 'e', 'f'});
  f.Name(0x10001, 23, "type");
  f.Immediate(0x10012, 0x10000, 0x10001, {'g', 'h', 'i', 'j'});
  std::string path = Path("v1");
  WriteFile(path, f.Build());
  CMContainer c = Open(path);
  ASSERT_NE(c, nullptr) << Reports().front().message;
  CMProperty p = CMRegisterProperty(c, "prop");
  CMType t = CMRegisterType(c, "type");
  ASSERT_EQ(CMGetObjectID(p), 0x10000u);
  ASSERT_EQ(CMGetObjectID(t), 0x10001u);
  std::string got;
  for (CMObject o = CMGetNextObject(c, nullptr); o; o = CMGetNextObject(c, o)) {
    CMValue v = CMUseValue(o, p, t);
    if (!v) continue;  // object 1 and the names
    char text[8] = {};
    CMReadValueData(v, text, 0, sizeof text);
    got += std::to_string(CMGetObjectID(o) - 0x10010) + "=" + text + " ";
    CMReleaseValue(v);
  }
  EXPECT_EQ(got, "0=ab 1=def 2=ghij ");
  CMCloseContainer(c);
  EXPECT_TRUE(Reports().empty()) << Reports().front().message;
}

// Records come object by object in property order from our own writer, and
// such a record's value goes on at once; another writer's records may come
// in any order, an object's split by another's, its properties backwards,
// a property and type twice (the first value is kept). Each object lists its
// properties in the order their records came, with every value.
TEST_F(VersionOneTOCTest, RecordsInAnyOrderGiveEveryValue) {
  V1File f;
  f.Name(0x10000, 24, "p0");
  f.Name(0x10001, 24, "p1");
  f.Name(0x10002, 24, "p2");
  f.Name(0x10003, 23, "t");
  f.File(0x10010, 0x10002, 0x10003, "A2");
  f.Immediate(0x10010, 0x10000, 0x10003, {'A', '0'});
  f.File(0x10011, 0x10000, 0x10003, "B0");
  f.File(0x10011, 0x10001, 0x10003, "B1");
  f.File(0x10011, 0x10001, 0x10003, "B1 again");
  f.File(0x10010, 0x10001, 0x10003, "A1");
  f.Immediate(0x10011, 0x10002, 0x10003, {'B', '2'});
  f.File(0x10012, 0x10001, 0x10003, "C1");
  f.File(0x10012, 0x10002, 0x10003, "C2");
  std::string path = Path("anyorder");
  WriteFile(path, f.Build());
  CMContainer c = Open(path);
  ASSERT_NE(c, nullptr) << Reports().front().message;
  CMType t = CMRegisterType(c, "t");
  std::string got;
  for (CMObject o = CMGetNextObject(c, nullptr); o; o = CMGetNextObject(c, o)) {
    if (CMGetObjectID(o) < 0x10010) continue;
    got += std::to_string(CMGetObjectID(o) - 0x10010) + ":";
    for (CMProperty p = CMGetNextObjectProperty(o, nullptr); p; p = CMGetNextObjectProperty(o, p)) {
      CMValue v = CMUseValue(o, p, t);
      char text[16] = {};
      if (v) CMReadValueData(v, text, 0, sizeof text - 1);
      got += std::string(" ") + text;
      if (CMCountValues(o, p, nullptr) != 1)
        got += "(" + std::to_string(CMCountValues(o, p, nullptr)) + ")";
      if (v) CMReleaseValue(v);
    }
    got += ";";
  }
  EXPECT_EQ(got, "0: A2 A0 A1;1: B0 B1 B2;2: C1 C2;");
  CMCloseContainer(c);
  EXPECT_TRUE(Reports().empty()) << Reports().front().message;
}

// A value whose bytes lie past the end of the file fails the open, whether
// its record is an object's first or follows another of the object's.
TEST_F(VersionOneTOCTest, AValuePastTheEndFailsTheOpenWhereverItsRecordComes) {
  for (int bad : {0, 1}) {
    Reports().clear();
    V1File f;
    f.Name(0x10000, 24, "p0");
    f.Name(0x10001, 24, "p1");
    f.Name(0x10003, 23, "t");
    f.File(0x10010, 0x10000, 0x10003, "first");
    f.File(0x10010, 0x10001, 0x10003, "second");
    f.records[f.records.size() - 2 + bad].offset = 0x100000;
    std::string path = Path("pastend" + std::to_string(bad));
    WriteFile(path, f.Build());
    EXPECT_EQ(Open(path), nullptr) << bad;
    EXPECT_EQ(FirstError(), 20) << bad;
  }
}

TEST_F(VersionOneTOCTest, ATypeNeverDefinedIsReportedOnce) {
  V1File f;
  f.Name(0x10000, 24, "prop");
  for (uint32_t object : {0x10010u, 0x10011u, 0x10012u}) f.Immediate(object, 0x10000, 0x10005, {1});
  std::string path = Path("undefined");
  WriteFile(path, f.Build());
  EXPECT_EQ(Open(path), nullptr);
  ASSERT_EQ(FirstError(), 21);
  EXPECT_EQ(Reports().front().inserts.at(0), "1");
}

}  // namespace
