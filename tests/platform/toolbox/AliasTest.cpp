/*
 * Alias records are checked here from two sides: as handles made, resolved and updated against
 * real files in a scratch folder, and as raw big-endian bytes written and read directly. The
 * helpers turn a path into an FSSpec, a handle into a byte copy, and a record into its parsed info
 * or its list of tagged fields. Resolving is shown to try the absolute path first and then the
 * relative one, which needs a base file, and to rewrite the handle when the target was found
 * elsewhere. Handles made in a test are disposed by that test.
 */
#include "toolbox/Alias.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "ScratchFolder.h"
#include "toolbox/ByteOrder.h"
#include "toolbox/Memory.h"

namespace {

// fnfErr is accepted beside noErr, because a test also needs the spec of a file that does not
// exist in an existing folder. A failed expectation names the path and lets the test go on.
FSSpec Spec(const std::string& path) {
  FSSpec spec;
  const OSErr err = PathToFSSpec(path, &spec);
  EXPECT_TRUE(err == noErr || err == fnfErr) << path << ": " << err;
  return spec;
}

// Takes a copy, so the bytes outlive DisposeHandle and stay as they were when a later call
// rewrites the handle.
std::vector<uint8_t> AliasBytes(Handle h) {
  return std::vector<uint8_t>(reinterpret_cast<uint8_t*>(*h),
                              reinterpret_cast<uint8_t*>(*h) + GetHandleSize(h));
}

AliasRecordInfo Info(Handle h) {
  AliasRecordInfo info;
  EXPECT_EQ(ReadAliasHandle(h, &info), noErr);
  return info;
}

// The tagged fields of a record, in order, as (tag, data).
std::vector<std::pair<int16_t, std::string>> Fields(const std::vector<uint8_t>& bytes) {
  // Walks the fields after the fixed header. It expects a well-formed record, since only the four
  // bytes of tag and length are checked against the end. The end marker is returned too, as a last
  // field with no data.
  std::vector<std::pair<int16_t, std::string>> fields;
  size_t at = kAliasHeaderSize;
  while (at + 4 <= bytes.size()) {
    const int16_t tag = toolbox::ReadI16BE(&bytes[at]);
    const size_t length = toolbox::ReadU16BE(&bytes[at + 2]);
    fields.emplace_back(tag, std::string(reinterpret_cast<const char*>(&bytes[at + 4]), length));
    // Odd data is followed by one pad byte that the length does not count: "media" has length 5
    // and takes 4 + 5 + 1 = 10 bytes.
    at += 4 + length + (length & 1);
  }
  return fields;
}

TEST(AliasTest, RecordUsesTheClassicLayoutWithBothPaths) {
  ScratchFolder dir;
  const std::string media = dir.File("media/clip.dv");
  const std::string project = dir.File("projects/show/show.mtq");
  const FSSpec base = Spec(project), target = Spec(media);
  AliasHandle alias = nullptr;
  ASSERT_EQ(NewAlias(&base, &target, &alias), noErr);
  const std::vector<uint8_t> bytes = AliasBytes(alias);

  // The fixed offsets below lie inside the header, so this must stop the test before they are read
  // from a short record. The extra four bytes are the end marker.
  ASSERT_GE(bytes.size(), kAliasHeaderSize + 4);
  EXPECT_EQ(toolbox::ReadU32BE(&bytes[0]), 0u);
  EXPECT_EQ(toolbox::ReadU16BE(&bytes[4]), bytes.size());
  EXPECT_EQ(toolbox::ReadU16BE(&bytes[6]), 2);
  EXPECT_EQ(toolbox::ReadU16BE(&bytes[8]), kAliasKindFile);
  // Names are stored as a length byte followed by the characters: the volume name at 10 and 11,
  // the file name at 50 and 51.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[11]), bytes[10]), kAliasVolumeName);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[51]), bytes[50]), "clip.dv");
  struct stat st {};
  ASSERT_EQ(stat(media.c_str(), &st), 0);
  // The field has 32 bits, so a wider inode number is compared by its low half only.
  EXPECT_EQ(toolbox::ReadU32BE(&bytes[114]), uint32_t(st.st_ino)) << "file number: the inode";
  EXPECT_EQ(toolbox::ReadI16BE(&bytes[130]), 2) << "levels from: media/clip.dv";
  EXPECT_EQ(toolbox::ReadI16BE(&bytes[132]), 3) << "levels to: projects/show/show.mtq";
  // The end marker is tag -1 with length 0.
  EXPECT_EQ(std::vector<uint8_t>(bytes.end() - 4, bytes.end()),
            (std::vector<uint8_t>{0xFF, 0xFF, 0, 0}));

  // Builds the colon form of the path. The root component "/" is skipped and the volume name
  // stands in its place, so /t/media/clip.dv becomes the volume name followed by
  // ":t:media:clip.dv".
  std::string colon = std::string(kAliasVolumeName);
  for (const auto& part : std::filesystem::path(media)) {
    if (part != "/") colon += ":" + part.string();
  }
  const auto fields = Fields(bytes);
  // Comparing whole vectors checks the order of the fields as well as their contents. The relative
  // path climbs two folders although "levels to" is 3, because that count includes the name
  // show.mtq itself.
  const std::vector<std::pair<int16_t, std::string>> expected = {
      {kAliasTagParentName, "media"},
      {kAliasTagAbsolutePath, colon},
      {kAliasTagPosixPath, media},
      {kAliasTagRelativePath, "../../media/clip.dv"},
      {kAliasTagEnd, ""},
  };
  EXPECT_EQ(fields, expected);

  const AliasRecordInfo info = Info(alias);
  EXPECT_EQ(info.absolutePath, media);
  EXPECT_EQ(info.relativePath, "../../media/clip.dv");
  DisposeHandle(alias);

  // With no base file there is nothing to measure from: the relative path stays empty and the
  // level count is -1. The first handle had to be disposed before this call stores a new one in
  // the same variable.
  ASSERT_EQ(NewAliasMinimal(&target, &alias), noErr);
  EXPECT_EQ(Info(alias).relativePath, "");
  EXPECT_EQ(Info(alias).levelsFrom, -1);
  DisposeHandle(alias);
}

// The level counts must rebuild the target from the base file's path:
// drop "levels to" components of the base, add the last "levels from"
// components of the target. Readers that know only the classic fields
// find the file that way.
TEST(AliasTest, LevelsAndRelativePathAgreeForEveryPlacement) {
  ScratchFolder dir;
  struct Case {
    std::string base, target;
    int16_t from, to;
    std::string relative;
  };
  // Both counts start at the deepest folder the two paths share. In the third row that is the
  // scratch folder: one component down to clip.dv, four down to show.mtq, and three ".." since the
  // file name is no folder to climb. In the last row the target is itself a folder above the base,
  // so nothing is left to add and "levels from" is 0.
  const Case cases[] = {
      {"p/show.mtq", "p/clip.dv", 1, 1, "clip.dv"},
      {"p/show.mtq", "p/media/a/clip.dv", 3, 1, "media/a/clip.dv"},
      {"p/q/r/show.mtq", "clip.dv", 1, 4, "../../../clip.dv"},
      {"p/show.mtq", "m/clip.dv", 2, 2, "../m/clip.dv"},
      {"p/q/show.mtq", "p", 0, 2, ".."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.base + " -> " + c.target);
    const std::string base = dir.File(c.base);
    // A target without a dot in its name is made as a folder, the others as files.
    const std::string target =
        c.target.find('.') != std::string::npos ? dir.File(c.target) : dir.Folder(c.target);
    const FSSpec baseSpec = Spec(base), targetSpec = Spec(target);
    AliasHandle alias = nullptr;
    ASSERT_EQ(NewAlias(&baseSpec, &targetSpec, &alias), noErr);
    const AliasRecordInfo info = Info(alias);
    EXPECT_EQ(info.levelsFrom, c.from);
    EXPECT_EQ(info.levelsTo, c.to);
    EXPECT_EQ(info.relativePath, c.relative);

    // Rebuilds the target as a reader of the level counts would. For p/show.mtq and m/clip.dv, two
    // erasures leave the scratch folder, and two steps back through the target leave "/m/clip.dv"
    // to append.
    std::string rebuilt = base;
    for (int i = 0; i < info.levelsTo; ++i) rebuilt.erase(rebuilt.rfind('/'));
    std::string tail = target;
    size_t cut = tail.size();
    // Searching from cut - 1 steps over the slash found last time. With zero levels the cut stays
    // at the end and the added tail is empty.
    for (int i = 0; i < info.levelsFrom; ++i) cut = tail.rfind('/', cut - 1);
    EXPECT_EQ(rebuilt + tail.substr(cut), target);
    DisposeHandle(alias);
  }
}

TEST(AliasTest, ResolvesThroughTheRelativePathAfterTheFolderMoved) {
  ScratchFolder dir;
  const std::string before = dir.Folder("before");
  dir.File("before/media/clip.dv");
  dir.File("before/project/show.mtq");
  FSSpec base = Spec(dir / "before/project/show.mtq"), target = Spec(dir / "before/media/clip.dv");
  AliasHandle alias = nullptr;
  ASSERT_EQ(NewAlias(&base, &target, &alias), noErr);

  // Stored and read back as bytes, as a project or movie would.
  const std::vector<uint8_t> stored = AliasBytes(alias);
  DisposeHandle(alias);
  ASSERT_EQ(PtrToHand(stored.data(), &alias, Size(stored.size())), noErr);

  // Moves base and target together: the stored absolute path now leads nowhere, while the path
  // from one to the other still holds.
  std::filesystem::rename(before, dir / "after");
  const FSSpec movedBase = Spec(dir / "after/project/show.mtq");
  FSSpec found;
  Boolean changed = false;
  ASSERT_EQ(ResolveAlias(&movedBase, alias, &found, &changed), noErr);
  EXPECT_EQ(FSSpecPath(found), dir / "after/media/clip.dv");
  EXPECT_TRUE(changed);
  EXPECT_EQ(Info(alias).absolutePath, dir / "after/media/clip.dv")
      << "the record was brought up to date";

  // The first call wrote the new absolute path into the handle, so this one finds the file
  // directly and reports no change.
  ASSERT_EQ(ResolveAlias(&movedBase, alias, &found, &changed), noErr);
  EXPECT_FALSE(changed);

  // Without a base file only the absolute path is tried.
  Handle old = nullptr;
  // The byte copy was taken before resolving, so this handle still carries the old absolute path.
  ASSERT_EQ(PtrToHand(stored.data(), &old, Size(stored.size())), noErr);
  EXPECT_EQ(ResolveAlias(nullptr, old, &found, &changed), dirNFErr);
  EXPECT_FALSE(changed);

  // The absolute path wins while it still names the file.
  dir.File("before/media/clip.dv");
  // Both files exist now, and the relative path would lead to the one under "after". Getting the
  // one under "before" proves the order in which the paths are tried.
  ASSERT_EQ(ResolveAlias(&movedBase, old, &found, &changed), noErr);
  EXPECT_EQ(FSSpecPath(found), dir / "before/media/clip.dv");
  EXPECT_FALSE(changed);
  DisposeHandle(old);
  DisposeHandle(alias);
}

TEST(AliasTest, UnresolvedAliasesAnswerTheNotFoundCodes) {
  ScratchFolder dir;
  dir.File("media/clip.dv");
  dir.Folder("media/folder");
  struct Case {
    const char* what;
    std::string absolute;
    int16_t kind;
    OSErr err;
  };
  // The code tells how much of the path was found: fnfErr when only the last name fails, dirNFErr
  // when a folder on the way is gone, nsvErr when even the first folder is. An item of the wrong
  // kind counts as not found.
  const Case cases[] = {
      {"there", dir / "media/clip.dv", kAliasKindFile, noErr},
      {"a folder", dir / "media/folder", kAliasKindFolder, noErr},
      {"leaf missing", dir / "media/gone.dv", kAliasKindFile, fnfErr},
      {"a file where a folder was", dir / "media/clip.dv", kAliasKindFolder, fnfErr},
      {"a folder where a file was", dir / "media/folder", kAliasKindFile, fnfErr},
      {"folder missing", dir / "gone/clip.dv", kAliasKindFile, dirNFErr},
      {"top-level folder missing", "/no-such-volume-for-tests/media/clip.dv", kAliasKindFile,
       nsvErr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AliasRecordInfo info;
    info.kind = c.kind;
    info.absolutePath = c.absolute;
    std::vector<uint8_t> bytes;
    ASSERT_EQ(WriteAliasRecord(info, &bytes), noErr);
    Handle alias = nullptr;
    ASSERT_EQ(PtrToHand(bytes.data(), &alias, Size(bytes.size())), noErr);
    FSSpec found;
    // Starts as true, so the check below proves that the call clears it on failure as well as on
    // success.
    Boolean changed = true;
    EXPECT_EQ(ResolveAlias(nullptr, alias, &found, &changed), c.err);
    EXPECT_FALSE(changed);
    // With fnfErr the spec is still filled in and names the place where the file would be. For the
    // other errors its contents are not checked.
    if (c.err == noErr || c.err == fnfErr) {
      EXPECT_EQ(FSSpecPath(found), c.absolute);
    }
    DisposeHandle(alias);
  }

  FSSpec missing = Spec(dir / "media/none.dv");
  // A non-null start value shows that a failing NewAlias sets the handle to null rather than
  // leaving it alone.
  AliasHandle alias = reinterpret_cast<AliasHandle>(1);
  EXPECT_EQ(NewAlias(nullptr, &missing, &alias), fnfErr);
  EXPECT_EQ(alias, nullptr);
  FSSpec found;
  Boolean changed;
  EXPECT_EQ(ResolveAlias(nullptr, nullptr, &found, &changed), paramErr);
}

TEST(AliasTest, UpdateRewritesOnlyWhenTheTargetDiffers) {
  ScratchFolder dir;
  const FSSpec a = Spec(dir.File("a.dv")), b = Spec(dir.File("b.dv"));
  AliasHandle alias = nullptr;
  ASSERT_EQ(NewAliasMinimal(&a, &alias), noErr);
  // Set to true so that an update which finds the same target must write false.
  Boolean changed = true;
  ASSERT_EQ(UpdateAlias(nullptr, &a, alias, &changed), noErr);
  EXPECT_FALSE(changed);
  ASSERT_EQ(UpdateAlias(nullptr, &b, alias, &changed), noErr);
  EXPECT_TRUE(changed);
  EXPECT_EQ(Info(alias).absolutePath, dir / "b.dv");
  DisposeHandle(alias);
}

TEST(AliasTest, NamesThatTheColonFormCannotHoldSurviveAndLongNamesAreCut) {
  ScratchFolder dir;
  // The name is 75 bytes long, more than the header's file name field can hold, and its folder has
  // a ':' in it, which is the separator of the colon form.
  const std::string longName =
      std::string(70, 'x') + "\xC3\xA9.dv";  // a two-byte character at the cut
  const std::string odd = dir.File("a:b/" + longName);
  const FSSpec target = Spec(odd);
  AliasHandle alias = nullptr;
  ASSERT_EQ(NewAliasMinimal(&target, &alias), noErr);
  AliasRecordInfo info = Info(alias);
  // The header keeps the first 63 bytes only. The full path comes from the tagged fields, so
  // resolving still finds the file.
  EXPECT_EQ(info.fileName, std::string(63, 'x'));
  EXPECT_EQ(info.absolutePath, odd);
  FSSpec found;
  Boolean changed;
  ASSERT_EQ(ResolveAlias(nullptr, alias, &found, &changed), noErr);
  EXPECT_EQ(FSSpecPath(found), odd);

  // A record that carries only the colon form (as other writers make them)
  // still gives the path, with '/' in a name turned back into ':'.
  std::vector<uint8_t> bytes = AliasBytes(alias);
  // Cuts off all the tagged fields, the POSIX path among them, so the path can only come from the
  // colon form added next.
  bytes.resize(kAliasHeaderSize);
  const std::string colon = std::string(kAliasVolumeName) + ":Users:me:a/b:clip.mov";
  toolbox::PutU16BE(bytes, uint16_t(kAliasTagAbsolutePath));
  toolbox::PutU16BE(bytes, uint16_t(colon.size()));
  bytes.insert(bytes.end(), colon.begin(), colon.end());
  if (colon.size() & 1) bytes.push_back(0);
  toolbox::PutU32BE(bytes, 0xFFFF0000);
  // The header still holds the size of the longer record, and a size past the bytes is refused, so
  // it must be set after the last field is added.
  toolbox::WriteU16BE(&bytes[4], uint16_t(bytes.size()));
  ASSERT_EQ(ReadAliasRecord(bytes.data(), bytes.size(), &info), noErr);
  EXPECT_EQ(info.absolutePath, "/Users/me/a:b/clip.mov");
  DisposeHandle(alias);
}

TEST(AliasTest, DamagedRecordsAreRefused) {
  AliasRecordInfo good;
  good.absolutePath = "/media/clip.dv";
  good.relativePath = "../media/clip.dv";
  good.parentName = "media";
  std::vector<uint8_t> valid;
  ASSERT_EQ(WriteAliasRecord(good, &valid), noErr);
  AliasRecordInfo info;
  ASSERT_EQ(ReadAliasRecord(valid.data(), valid.size(), &info), noErr);

  // Every cut of the record is refused, and read inside its bytes only
  // (the sanitizer build sees a read past a copy of exactly that size).
  for (size_t size = 0; size < valid.size(); ++size) {
    // The copy is made for each size from 0 to one byte short of the whole record, so even losing
    // part of the end marker must be noticed.
    std::vector<uint8_t> cut(valid.begin(), valid.begin() + long(size));
    EXPECT_EQ(ReadAliasRecord(cut.data(), cut.size(), &info), paramErr) << size;
  }

  const size_t firstField = kAliasHeaderSize;
  struct Case {
    const char* what;
    size_t offset;
    std::vector<uint8_t> patch;
  };
  // Each row overwrites one spot of a valid record. The file name field runs from byte 50 to 113,
  // which leaves 63 bytes after its length byte, so 64 is the first length too many. The last row
  // turns the end marker into an empty field with tag 0, and the record then ends without a
  // marker.
  const Case cases[] = {
      {"record size below the header", 4, {0x00, 0x95}},
      {"record size past the bytes", 4, {0xFF, 0xFF}},
      {"version 3", 6, {0x00, 0x03}},
      {"unknown kind", 8, {0x00, 0x07}},
      {"volume name of 28 bytes", 10, {28}},
      {"file name of 64 bytes", 50, {64}},
      {"field longer than the record", firstField + 2, {0xFF, 0xF0}},
      {"end marker missing", valid.size() - 4, {0x00, 0x00, 0x00, 0x00}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bad = valid;
    std::copy(c.patch.begin(), c.patch.end(), bad.begin() + long(c.offset));
    EXPECT_EQ(ReadAliasRecord(bad.data(), bad.size(), &info), paramErr);
  }

  struct Written {
    const char* what;
    std::string absolute, relative;
  };
  // The writer refuses what the reader could not use: the absolute path must be present and begin
  // with '/', the relative one must not. The record size is a 16-bit field, at most 65535, so a
  // path of 70001 bytes cannot be stored.
  for (const Written& w :
       {Written{"no absolute path", "", ""}, Written{"relative absolute path", "media/a", ""},
        Written{"absolute relative path", "/a", "/b"},
        Written{"path past the record's size", "/" + std::string(70000, 'a'), ""}}) {
    SCOPED_TRACE(w.what);
    AliasRecordInfo in;
    in.absolutePath = w.absolute;
    in.relativePath = w.relative;
    std::vector<uint8_t> out;
    EXPECT_EQ(WriteAliasRecord(in, &out), paramErr);
  }

  // Trailing bytes after a whole record are allowed (a handle may be larger).
  std::vector<uint8_t> padded = valid;
  // The size in the header, not the number of bytes passed in, marks where the record ends, so the
  // filler is not taken for fields.
  padded.resize(valid.size() + 7, 0xCC);
  EXPECT_EQ(ReadAliasRecord(padded.data(), padded.size(), &info), noErr);
  EXPECT_EQ(info.relativePath, "../media/clip.dv");
}

}  // namespace
