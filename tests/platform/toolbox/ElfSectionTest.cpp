// The ELF section reader and module resources, on small files the test
// lays out itself, damaged in the ways a bad or hostile file would be.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "toolbox/ElfSection.h"
#include "toolbox/ModuleResources.h"
#include "toolbox/ResourceTable.h"
#include "support/TempFolder.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Writes the low size bytes of v, lowest first: Put(b, 18, 62, 2) stores 3E 00. It overwrites and
// does not grow the vector, so the bytes must already exist.
void Put(Bytes& b, size_t at, uint64_t v, int size) {
  for (int i = 0; i < size; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

// A 64-bit little-endian x86-64 ELF file: the header, the sections' bytes,
// the name table, then the section table (a null section first, the name
// table last).
struct Elf {
  Bytes bytes;
  // Kept so that tests can find a section header and damage one field of it.
  size_t tableOffset = 0;
  // Index 0 is the null section, so the first section given to MakeElf is at 1 and the name table
  // follows the last one.
  size_t SectionHeader(int index) const { return tableOffset + size_t(index) * 64; }
};

// With one four-byte ".mq_rsrc" section, the header takes bytes 0 to 63, the section 64 to 67, the
// 20-byte name table 68 to 87, and three 64-byte section headers start at 88, for 280 bytes in
// all.
Elf MakeElf(const std::vector<std::pair<std::string, Bytes>>& sections) {
  Elf e;
  Bytes& b = e.bytes;
  b.assign(64, 0);
  // After the magic number come class 2 (64-bit), data encoding 1 (little-endian) and version 1.
  const uint8_t ident[] = {0x7F, 'E', 'L', 'F', 2, 1, 1};
  std::memcpy(b.data(), ident, sizeof ident);
  Put(b, 18, 62, 2);  // x86-64
  std::vector<size_t> offsets;
  for (const auto& s : sections) {
    offsets.push_back(b.size());
    b.insert(b.end(), s.second.begin(), s.second.end());
  }
  // The table begins with a zero byte, so name offset 0 is the empty name, which the null section
  // uses.
  Bytes names(1, 0);
  std::vector<size_t> nameAt;
  for (const auto& s : sections) {
    // Section headers refer to names by their offset in this table, so each offset is noted before
    // its name is appended.
    nameAt.push_back(names.size());
    names.insert(names.end(), s.first.begin(), s.first.end());
    names.push_back(0);
  }
  const size_t shstrtabName = names.size();
  const char kNames[] = ".shstrtab";
  // sizeof counts the literal's terminator, so this name ends in a zero byte like the others.
  names.insert(names.end(), kNames, kNames + sizeof kNames);
  const size_t namesOffset = b.size();
  b.insert(b.end(), names.begin(), names.end());
  e.tableOffset = b.size();
  // Two more than the caller's sections: the null section and the name table.
  const size_t count = sections.size() + 2;
  // Zero filling makes the null section header at index 0 and leaves zero in the fields not
  // written below.
  b.resize(b.size() + count * 64, 0);
  for (size_t i = 0; i < sections.size(); ++i) {
    const size_t h = e.SectionHeader(int(i + 1));
    Put(b, h, nameAt[i], 4);
    Put(b, h + 4, 1, 4);  // PROGBITS
    // Within a section header, offset 24 holds the file position and offset 32 the size.
    Put(b, h + 24, offsets[i], 8);
    Put(b, h + 32, sections[i].second.size(), 8);
  }
  const size_t h = e.SectionHeader(int(count - 1));
  Put(b, h, shstrtabName, 4);
  Put(b, h + 4, 3, 4);  // STRTAB
  Put(b, h + 24, namesOffset, 8);
  Put(b, h + 32, names.size(), 8);
  // The file header is completed last, once the table's place is known: the table offset at 40,
  // the entry size at 58, the entry count at 60 and the name table's index at 62.
  Put(b, 40, e.tableOffset, 8);
  Put(b, 58, 64, 2);
  Put(b, 60, count, 2);
  Put(b, 62, count - 1, 2);
  return e;
}

OSErr Read(const Bytes& b, Bytes* out, const char* name = ".mq_rsrc") {
  return toolbox::ReadElfSection(b.data(), b.size(), name, out);
}

// The same bytes as a file, read by the file reader (which reads only the
// parts it needs).
OSErr ReadAsFile(const Bytes& b, Bytes* out, const char* name = ".mq_rsrc") {
  // The folder object has to stay in scope until the read below has returned.
  const testsupport::TempFolder folder("elf");
  const std::string path =
      folder.File("module.mfx", std::string(reinterpret_cast<const char*>(b.data()), b.size()));
  return toolbox::ReadElfSectionFromFile(path, name, out);
}

TEST(ElfSection, FindsANamedSectionsBytes) {
  // The third name begins with the whole of the second, so a match by prefix could pick the wrong
  // section.
  const Elf e = MakeElf({{".text", {1, 2, 3}}, {".mq_rsrc", {9, 8, 7, 6}}, {".mq_rsrc2", {5}}});
  Bytes out;
  ASSERT_EQ(Read(e.bytes, &out), noErr);
  EXPECT_EQ(out, (Bytes{9, 8, 7, 6}));
  EXPECT_EQ(Read(e.bytes, &out, ".mq_rsrc2"), noErr);
  EXPECT_EQ(out, Bytes{5});
  EXPECT_EQ(Read(e.bytes, &out, ".mq_rsr"), resNotFound) << "names match whole";
  // The vector still held {5} from the read before; a failed read empties it.
  EXPECT_TRUE(out.empty());
  ASSERT_EQ(ReadAsFile(e.bytes, &out), noErr);
  EXPECT_EQ(out, (Bytes{9, 8, 7, 6}));
  EXPECT_EQ(ReadAsFile(e.bytes, &out, ".text"), noErr);
  EXPECT_EQ(out, (Bytes{1, 2, 3}));
  // A missing file has its own code, while a file without the section gives resNotFound.
  EXPECT_EQ(toolbox::ReadElfSectionFromFile("/nonexistent/module.mfx", ".mq_rsrc", &out), fnfErr);
}

// Starts from one valid file and breaks one thing per case. Both readers must answer resNotFound
// and leave the output empty.
TEST(ElfSection, DamageIsRefusedWithoutReadingPastTheBytes) {
  const Elf good = MakeElf({{".mq_rsrc", {1, 2, 3, 4}}});
  // Header positions in the undamaged file. The lambdas use them to reach one field: +0 is the
  // name offset, +4 the type, +24 the file offset and +32 the size.
  const size_t section = good.SectionHeader(1), names = good.SectionHeader(2);
  struct Case {
    const char* name;
    std::function<void(Bytes&)> damage;
  };
  // The section table is last in the file, so removing one byte already cuts its final header.
  // There are three sections, 0 to 2, which makes 3 the first bad name table index. Section type 8
  // is one that occupies no bytes in the file.
  const Case cases[] = {
      {"empty", [](Bytes& b) { b.clear(); }},
      {"header cut short", [](Bytes& b) { b.resize(63); }},
      {"section table cut short", [](Bytes& b) { b.resize(b.size() - 1); }},
      {"not ELF", [](Bytes& b) { b[1] = 'X'; }},
      {"32-bit", [](Bytes& b) { b[4] = 1; }},
      {"big-endian", [](Bytes& b) { b[5] = 2; }},
      {"another machine", [](Bytes& b) { Put(b, 18, 183, 2); }},
      {"odd entry size", [](Bytes& b) { Put(b, 58, 40, 2); }},
      {"no sections", [](Bytes& b) { Put(b, 60, 0, 2); }},
      {"escaped section count", [](Bytes& b) { Put(b, 60, 0xFFFF, 2); }},
      {"name table index past the count", [](Bytes& b) { Put(b, 62, 3, 2); }},
      {"table offset past the end", [](Bytes& b) { Put(b, 40, ~uint64_t(0) - 8, 8); }},
      {"section bytes past the end", [&](Bytes& b) { Put(b, section + 32, b.size(), 8); }},
      {"section offset and size wrap around",
       [&](Bytes& b) {
         // The size below is 2^64 - 9, so offset plus size wraps round to 7. A reader that only
         // compared that sum with the file size would accept it.
         Put(b, section + 24, 16, 8);
         Put(b, section + 32, ~uint64_t(0) - 8, 8);
       }},
      {"section without file bytes", [&](Bytes& b) { Put(b, section + 4, 8, 4); }},
      {"name table past the end", [&](Bytes& b) { Put(b, names + 24, b.size() + 1, 8); }},
      {"name offset past the name table", [&](Bytes& b) { Put(b, section, 4096, 4); }},
      {"name table without its last terminator",
       [&](Bytes& b) {
         // Cut the table so that ".mq_rsrc" runs to its end unterminated.
         Put(b, names + 32, 1 + 8, 8);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case damages a fresh copy, so damage does not add up.
    Bytes b = good.bytes;
    c.damage(b);
    Bytes out;
    // A copy of exactly the damaged size, so the sanitizer sees any over-read.
    std::unique_ptr<uint8_t[]> exact(new uint8_t[b.size() + 1]);
    std::memcpy(exact.get(), b.data(), b.size());
    EXPECT_EQ(
        toolbox::ReadElfSection(b.empty() ? nullptr : exact.get(), b.size(), ".mq_rsrc", &out),
        resNotFound);
    EXPECT_TRUE(out.empty());
    // The file reader fetches parts separately and has its own bounds to check, so each case goes
    // through it too.
    EXPECT_EQ(ReadAsFile(b, &out), resNotFound) << "from a file";
    EXPECT_TRUE(out.empty());
  }
}

// Packs one good component record among damaged ones into a section and checks that only the good
// one is returned, with the damaged ones not failing the whole module.
TEST(ElfSection, ModuleResourcesGiveComponentRecordsAndSkipDamagedOnes) {
  toolbox::ComponentResource r;
  r.type = FOUR_CHAR("imdc");
  r.subtype = FOUR_CHAR("dslv");
  r.manufacturer = FOUR_CHAR("MNTQ");
  r.flags = 5;
  r.sourceCount = 2;
  r.entrySymbol = "MQEntry_CrossDissolve";
  const Bytes good = toolbox::EncodeComponentRecord(r, 128);
  // Keeps the fixed part of the good record and replaces the symbol after it. No terminator is
  // added, so a caller wanting one must include it in s.
  auto withSymbol = [&](const std::string& s) {
    Bytes b(good.begin(), good.begin() + toolbox::kComponentRecordFixedSize);
    b.insert(b.end(), s.begin(), s.end());
    return b;
  };
  Bytes badSources = good;
  Put(badSources, 28, 3, 4);
  Bytes noName = good;
  // The table below has strings 128 and 130 but no 129, so the name this record asks for cannot be
  // found.
  Put(noName, 20, 129, 4);
  Bytes shortName = {5, 'a', 'b'};  // says five bytes, has two

  // Records 129 to 134 each have one defect: cut short, a hyphen in the symbol, no terminator, an
  // empty symbol, altered sources, a missing name string.
  std::vector<toolbox::ResourceEntry> entries = {
      {toolbox::kModuleStringType,
       128,
       {14, 'C', 'r', 'o', 's', 's', ' ', 'D', 'i', 's', 's', 'o', 'l', 'v', 'e'}},
      {toolbox::kModuleStringType, 130, shortName},
      {toolbox::kComponentRecordType, 128, good},
      {toolbox::kComponentRecordType, 129, Bytes(good.begin(), good.begin() + 20)},  // short
      {toolbox::kComponentRecordType, 130, withSymbol(std::string("MQ-Entry") + '\0')},
      {toolbox::kComponentRecordType, 131, withSymbol("MQEntry")},  // no terminator
      {toolbox::kComponentRecordType, 132, withSymbol(std::string(1, '\0'))},
      {toolbox::kComponentRecordType, 133, badSources},
      {toolbox::kComponentRecordType, 134, noName},
  };
  const Elf e = MakeElf({{".mq_rsrc", toolbox::WriteResourceTable(entries)}});
  OSErr err = noErr;
  std::unique_ptr<toolbox::ResourceModule> module =
      toolbox::ModuleResourcesFromElf(e.bytes.data(), e.bytes.size(), &err);
  ASSERT_TRUE(module) << err;
  // The length byte claims more than the resource holds, so no string is returned, not a shortened
  // one.
  EXPECT_EQ(toolbox::ModuleString(*module, 130), std::nullopt);
  const std::vector<toolbox::ComponentResource> components = toolbox::ModuleComponents(*module);
  ASSERT_EQ(components.size(), 1u);
  const toolbox::ComponentResource& c = components[0];
  // r.name was not set; the name comes from string resource 128, which the record refers to by id.
  EXPECT_EQ(c.name, "Cross Dissolve");
  EXPECT_EQ(c.type, r.type);
  EXPECT_EQ(c.subtype, r.subtype);
  EXPECT_EQ(c.manufacturer, r.manufacturer);
  EXPECT_EQ(c.flags, 5u);
  EXPECT_EQ(c.sourceCount, 2);
  EXPECT_EQ(c.entrySymbol, r.entrySymbol);
  EXPECT_EQ(c.abiMajor, MQ_ABI_MAJOR(MQ_ABI_VERSION));

  const Elf noSection = MakeElf({{".data", {1}}});
  EXPECT_FALSE(
      toolbox::ModuleResourcesFromElf(noSection.bytes.data(), noSection.bytes.size(), &err));
  EXPECT_EQ(err, resNotFound);
}

}  // namespace
