/*
 * Builds, parses and resolves alias records: a fixed big-endian header followed by tagged fields
 * that hold the target's path in colon, POSIX and relative form. Making or updating an alias turns
 * the specs into normalized paths, describes the target from the file system and serializes that
 * description. Resolving parses the record, tries the absolute path, then the path relative to the
 * caller's file, and refreshes the record when the second one succeeds. Parsed and serialized
 * results reach the caller's output only once the whole record has passed its checks.
 */
#include "toolbox/Alias.h"

#include <sys/stat.h>

#include <cstring>
#include <string_view>

#include "system/Paths.h"
#include "toolbox/ByteOrder.h"
#include "toolbox/Memory.h"

using toolbox::ReadI16BE;
using toolbox::ReadU16BE;
using toolbox::ReadU32BE;

namespace {

constexpr int16_t kAliasVersion = 2;
constexpr size_t kMaxRecordSize = 0xFFFF;
// With its length byte this fills 28 bytes, offsets 10 to 37 of the header; the file name's 64
// fill 50 to 113. ReadAliasRecord relies on these offsets.
constexpr size_t kVolumeNameMax = 27;
constexpr size_t kFileNameMax = 63;
// Seconds from 1904-01-01 to 1970-01-01.
constexpr int64_t kEpochDelta = 2082844800;

// Clamps instead of wrapping, as the record's dates are unsigned 32-bit seconds from 1904: Unix
// time 0 becomes 2082844800, and anything before 1904 becomes 0.
uint32_t DateFrom(time_t unixSeconds) {
  const int64_t t = int64_t(unixSeconds) + kEpochDelta;
  if (t < 0) return 0;
  if (t > int64_t(UINT32_MAX)) return UINT32_MAX;
  return uint32_t(t);
}

// At most max bytes of text, not cutting a UTF-8 sequence in two.
std::string CutAt(std::string_view text, size_t max) {
  if (text.size() <= max) return std::string(text);
  // text[n] is the first byte left out; while it is a continuation byte, the cut lies inside a
  // character. "abé" (4 bytes) cut at 3 steps back to 2 and gives "ab".
  size_t n = max;
  while (n > 0 && (uint8_t(text[n]) & 0xC0) == 0x80) --n;
  return std::string(text.substr(0, n));
}

// Empty parts are skipped, so "/a//b/" gives "a" and "b", and "/" gives none. The views point into
// path, which must outlive them.
std::vector<std::string_view> Components(std::string_view path) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (start < path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// The colon form of an absolute path. A ':' inside a name becomes '/', as
// the colon form cannot hold it otherwise.
std::string ColonPath(const std::string& volume, const std::string& posixPath) {
  // "/a/b" on volume V gives "V:a:b"; the root gives the volume name alone.
  std::string out = volume;
  for (std::string_view part : Components(posixPath)) {
    out += ':';
    for (char c : part) out += c == ':' ? '/' : c;
  }
  return out;
}

// Undoes ColonPath: "V:a:b" gives "/a/b", with '/' and ':' swapped back inside names. The whole
// volume name is tried before the first colon, as the name may hold a colon itself. Text with
// neither answers empty, which the caller takes as a bad record.
std::string PosixFromColonPath(std::string_view colon, std::string_view volume) {
  if (colon == volume) return "/";
  if (colon.size() > volume.size() && colon.substr(0, volume.size()) == volume &&
      colon[volume.size()] == ':') {
    colon.remove_prefix(volume.size() + 1);
  } else if (size_t first = colon.find(':'); first != std::string_view::npos) {
    colon.remove_prefix(first + 1);  // some other volume's name
  } else {
    return {};
  }
  std::string out = "/";
  for (char c : colon) out += c == ':' ? '/' : c == '/' ? ':' : c;
  return toolbox::NormalizePath(out);
}

// The length written is that of the data without the pad byte; the padding keeps the next field at
// an even offset.
void PutField(std::vector<uint8_t>& out, int16_t tag, std::string_view data) {
  toolbox::PutU16BE(out, uint16_t(tag));
  toolbox::PutU16BE(out, uint16_t(data.size()));
  out.insert(out.end(), data.begin(), data.end());
  if (data.size() & 1) out.push_back(0);
}

// Takes max + 1 bytes whatever the text, so the header fields after it stay at fixed offsets.
void PutFixedString(std::vector<uint8_t>& out, const std::string& text, size_t max) {
  const std::string cut = CutAt(text, max);
  out.push_back(uint8_t(cut.size()));
  out.insert(out.end(), cut.begin(), cut.end());
  out.insert(out.end(), max - cut.size(), 0);
}

bool IsFolderKind(const struct stat& st) { return S_ISDIR(st.st_mode); }

// What a missing absolute path answers: fnfErr when its folder is there,
// nsvErr when not even its top-level folder is, dirNFErr otherwise.
OSErr MissingCode(const std::string& path) {
  FSSpec spec;
  const OSErr err = PathToFSSpec(path, &spec);
  // noErr becomes fnfErr because callers come here after their own check of the target has failed.
  if (err != dirNFErr) return err == noErr ? fnfErr : err;
  const auto parts = Components(path);
  if (parts.empty()) return dirNFErr;
  struct stat st {};
  const std::string top = "/" + std::string(parts[0]);
  return stat(top.c_str(), &st) == 0 ? dirNFErr : nsvErr;
}

// The target is there and of the recorded kind.
bool Matches(const std::string& path, int16_t kind) {
  struct stat st {};
  // stat follows symbolic links, so a link to a folder counts as a folder.
  return !path.empty() && stat(path.c_str(), &st) == 0 &&
         IsFolderKind(st) == (kind == kAliasKindFolder);
}

// Fills the record's fields for target, with the relative part from base
// (empty for none). Both are normalized absolute paths.
OSErr DescribeTarget(const std::string& target, const std::string& base, AliasRecordInfo* info) {
  struct stat st {};
  if (stat(target.c_str(), &st) != 0) return MissingCode(target);
  AliasRecordInfo out;
  out.kind = IsFolderKind(st) ? kAliasKindFolder : kAliasKindFile;
  // The field has 32 bits, so a wider inode number keeps its low half. ResolveAlias goes by paths
  // and does not compare it.
  out.fileNumber = uint32_t(st.st_ino);
  out.fileDate = DateFrom(st.st_mtime);
  const std::string folder = sys::FolderOf(target);
  struct stat folderStat {};
  // A failed stat of the parent or the root is no error; the field keeps its default.
  if (stat(folder.c_str(), &folderStat) == 0) out.parentFolderId = uint32_t(folderStat.st_ino);
  struct stat rootStat {};
  if (stat("/", &rootStat) == 0) out.volumeDate = DateFrom(rootStat.st_ctime);

  const auto targetParts = Components(target);
  // The root has no components, so it takes the volume's name.
  out.fileName =
      targetParts.empty() ? std::string(kAliasVolumeName) : std::string(targetParts.back());
  out.parentName =
      Components(folder).empty() ? std::string() : std::string(Components(folder).back());
  out.absolutePath = target;

  if (!base.empty()) {
    const auto baseParts = Components(base);
    size_t shared = 0;
    // The base is a file: only its folders can be shared with the target.
    while (shared + 1 < baseParts.size() && shared < targetParts.size() &&
           baseParts[shared] == targetParts[shared])
      ++shared;
    // Base "/a/b/doc" and target "/a/c/clip" share one component, so both counts are 2 and the
    // path becomes "../c/clip".
    const size_t from = targetParts.size() - shared;
    const size_t to = baseParts.size() - shared;
    // The record holds these as signed 16-bit numbers. Larger counts leave the defaults, while the
    // relative path is still built.
    if (from <= 0x7FFF && to <= 0x7FFF) {
      out.levelsFrom = int16_t(from);
      out.levelsTo = int16_t(to);
    }
    // The count includes the base's own name, which needs no "..", hence one less. The test for 0
    // keeps a base of "/" from wrapping the unsigned count.
    std::vector<std::string_view> steps(to > 0 ? to - 1 : 0, "..");
    steps.insert(steps.end(), targetParts.begin() + long(shared), targetParts.end());
    std::string relative;
    for (std::string_view step : steps) {
      if (!relative.empty()) relative += '/';
      relative += step;
    }
    // No steps are left when the target is the folder the base lies in. It needs "." because an
    // empty path means that none is recorded.
    out.relativePath = relative.empty() ? "." : relative;
  }
  *info = out;
  return noErr;
}

OSErr SpecPath(const FSSpec* spec, std::string* path) {
  if (!spec) return paramErr;
  if (OSErr err = FSSpecToPath(*spec, path)) return err;
  *path = toolbox::NormalizePath(*path);
  return path->empty() ? ioErr : noErr;
}

OSErr StoreRecord(const std::vector<uint8_t>& bytes, AliasHandle alias) {
  // Resizing comes first, and the handle is dereferenced only afterwards, since the block may
  // move.
  SetHandleSize(alias, Size(bytes.size()));
  if (OSErr err = MemError()) return err;
  std::memcpy(*alias, bytes.data(), bytes.size());
  return noErr;
}

OSErr MakeRecordFor(const FSSpec* fromFile, const FSSpec* target, std::vector<uint8_t>* bytes) {
  // basePath stays empty without fromFile, which makes DescribeTarget leave out the relative part.
  std::string targetPath, basePath;
  if (OSErr err = SpecPath(target, &targetPath)) return err;
  if (fromFile) {
    if (OSErr err = SpecPath(fromFile, &basePath)) return err;
  }
  AliasRecordInfo info;
  if (OSErr err = DescribeTarget(targetPath, basePath, &info)) return err;
  return WriteAliasRecord(info, bytes);
}

}  // namespace

OSErr WriteAliasRecord(const AliasRecordInfo& info, std::vector<uint8_t>* bytes) {
  if (!bytes) return paramErr;
  if (info.absolutePath.empty() || info.absolutePath[0] != '/') return paramErr;
  if (!info.relativePath.empty() && info.relativePath[0] == '/') return paramErr;
  if (info.kind != kAliasKindFile && info.kind != kAliasKindFolder) return paramErr;

  std::vector<uint8_t> out;
  out.reserve(kAliasHeaderSize + 2 * info.absolutePath.size() + info.relativePath.size() + 64);
  toolbox::PutU32BE(out, info.userType);
  toolbox::PutU16BE(out, 0);  // record size, filled in below
  toolbox::PutU16BE(out, uint16_t(kAliasVersion));
  toolbox::PutU16BE(out, uint16_t(info.kind));
  PutFixedString(out, info.volumeName, kVolumeNameMax);
  toolbox::PutU32BE(out, info.volumeDate);
  toolbox::PutU16BE(out, 0);  // volume signature: none
  toolbox::PutU16BE(out, 0);  // volume type: fixed disk
  toolbox::PutU32BE(out, info.parentFolderId);
  PutFixedString(out, info.fileName, kFileNameMax);
  toolbox::PutU32BE(out, info.fileNumber);
  toolbox::PutU32BE(out, info.fileDate);
  toolbox::PutU32BE(out, info.fileType);
  toolbox::PutU32BE(out, info.fileCreator);
  toolbox::PutU16BE(out, uint16_t(info.levelsFrom));
  toolbox::PutU16BE(out, uint16_t(info.levelsTo));
  toolbox::PutU32BE(out, 0);  // volume attributes
  toolbox::PutU16BE(out, 0);  // file system id
  out.insert(out.end(), 10, 0);

  if (!info.parentName.empty()) PutField(out, kAliasTagParentName, info.parentName);
  // The volume name is cut just as in the header, so that a reader finds the header's name at the
  // start of the colon path.
  const std::string colon = ColonPath(CutAt(info.volumeName, kVolumeNameMax), info.absolutePath);
  // Checked before PutField narrows the lengths to 16 bits; a longer path would otherwise be
  // written with a wrong length.
  for (const std::string* field : {&colon, &info.absolutePath, &info.relativePath})
    if (field->size() > kMaxRecordSize) return paramErr;
  PutField(out, kAliasTagAbsolutePath, colon);
  PutField(out, kAliasTagPosixPath, info.absolutePath);
  if (!info.relativePath.empty()) PutField(out, kAliasTagRelativePath, info.relativePath);
  toolbox::PutU16BE(out, uint16_t(kAliasTagEnd));
  toolbox::PutU16BE(out, 0);

  // Covers parentName too, which had no check of its own: at 65536 bytes or more it makes the
  // record too large by itself.
  if (out.size() > kMaxRecordSize) return paramErr;
  toolbox::WriteU16BE(out.data() + 4, uint16_t(out.size()));
  *bytes = std::move(out);
  return noErr;
}

// Parses into a local record and assigns it at the end, so a refused record leaves *info as it
// was.
OSErr ReadAliasRecord(const uint8_t* bytes, size_t size, AliasRecordInfo* info) {
  if (!bytes || !info || size < kAliasHeaderSize) return paramErr;
  // From here the record's own size is the bound, not the buffer's; bytes after the record are
  // ignored.
  const size_t recordSize = ReadU16BE(bytes + 4);
  if (recordSize < kAliasHeaderSize || recordSize > size) return paramErr;
  if (ReadI16BE(bytes + 6) != kAliasVersion) return paramErr;

  AliasRecordInfo out;
  out.userType = ReadU32BE(bytes);
  out.kind = ReadI16BE(bytes + 8);
  if (out.kind != kAliasKindFile && out.kind != kAliasKindFolder) return paramErr;
  // Both length bytes are checked before use, so neither string can run past its fixed field.
  if (bytes[10] > kVolumeNameMax || bytes[50] > kFileNameMax) return paramErr;
  out.volumeName.assign(reinterpret_cast<const char*>(bytes + 11), bytes[10]);
  out.volumeDate = ReadU32BE(bytes + 38);
  out.parentFolderId = ReadU32BE(bytes + 46);
  out.fileName.assign(reinterpret_cast<const char*>(bytes + 51), bytes[50]);
  out.fileNumber = ReadU32BE(bytes + 114);
  out.fileDate = ReadU32BE(bytes + 118);
  out.fileType = ReadU32BE(bytes + 122);
  out.fileCreator = ReadU32BE(bytes + 126);
  out.levelsFrom = ReadI16BE(bytes + 130);
  out.levelsTo = ReadI16BE(bytes + 132);

  std::string colonPath;
  bool ended = false;
  size_t at = kAliasHeaderSize;
  // Each round needs 4 bytes for tag and length. After that step `at` is at most recordSize, so
  // the subtraction below cannot wrap.
  while (at + 4 <= recordSize) {
    const int16_t tag = ReadI16BE(bytes + at);
    const size_t length = ReadU16BE(bytes + at + 2);
    at += 4;
    if (tag == kAliasTagEnd) {
      ended = true;
      break;
    }
    // A length of 5 takes 6 bytes. The sum is done in size_t, so 65535 becomes 65536 and not 0.
    const size_t padded = length + (length & 1);
    if (padded > recordSize - at) return paramErr;
    const std::string_view data(reinterpret_cast<const char*>(bytes + at), length);
    at += padded;
    switch (tag) {
      case kAliasTagParentName:
        // When a tag occurs more than once, the last one counts; this holds for the path fields
        // too.
        out.parentName = data;
        break;
      case kAliasTagAbsolutePath: {
        // Trailing NULs are dropped here. One inside the path is refused further down, and only if
        // the colon path is needed.
        std::string_view trimmed = data;
        while (!trimmed.empty() && trimmed.back() == '\0') trimmed.remove_suffix(1);
        colonPath = trimmed;
        break;
      }
      case kAliasTagPosixPath:
        // A NUL is refused because stat takes a C string and would see only the part before it.
        if (data.empty() || data[0] != '/' || data.find('\0') != std::string_view::npos)
          return paramErr;
        out.absolutePath = data;
        break;
      case kAliasTagRelativePath:
        if (data.empty() || data[0] == '/' || data.find('\0') != std::string_view::npos)
          return paramErr;
        out.relativePath = data;
        break;
      default:
        break;  // fields we do not use
    }
  }
  // Running out of record without the end tag means it was cut short.
  if (!ended) return paramErr;
  // The POSIX path is preferred; the colon path serves records that carry no POSIX field.
  if (out.absolutePath.empty()) {
    if (colonPath.find('\0') != std::string::npos) return paramErr;
    out.absolutePath = PosixFromColonPath(colonPath, out.volumeName);
    if (out.absolutePath.empty()) return paramErr;
  }
  *info = std::move(out);
  return noErr;
}

OSErr ReadAliasHandle(AliasHandle alias, AliasRecordInfo* info) {
  if (!alias || !info) return paramErr;
  const Size size = GetHandleSize(alias);
  // MemError reports on the latest memory call, so it is read right after GetHandleSize.
  if (MemError() != noErr || !*alias) return paramErr;
  return ReadAliasRecord(reinterpret_cast<const uint8_t*>(*alias), size_t(size), info);
}

// On failure *alias is null; on success it is a new handle that the caller owns.
OSErr NewAlias(const FSSpec* fromFile, const FSSpec* target, AliasHandle* alias) {
  if (!alias || !target) return paramErr;
  *alias = nullptr;
  std::vector<uint8_t> bytes;
  if (OSErr err = MakeRecordFor(fromFile, target, &bytes)) return err;
  Handle h = nullptr;
  if (OSErr err = PtrToHand(bytes.data(), &h, Size(bytes.size()))) return err;
  *alias = h;
  return noErr;
}

// Without a base file no relative path is recorded, so ResolveAlias can only use the absolute one.
OSErr NewAliasMinimal(const FSSpec* target, AliasHandle* alias) {
  return NewAlias(nullptr, target, alias);
}

OSErr ResolveAlias(const FSSpec* fromFile, AliasHandle alias, FSSpec* target, Boolean* wasChanged) {
  if (!target || !wasChanged) return paramErr;
  *wasChanged = false;
  AliasRecordInfo info;
  if (OSErr err = ReadAliasHandle(alias, &info)) return err;

  const std::string absolute = toolbox::NormalizePath(info.absolutePath);
  // A target of the right kind at the recorded place wins, even where the relative path leads
  // elsewhere, and the record stays untouched.
  if (Matches(absolute, info.kind)) return PathToFSSpec(absolute, target);

  if (fromFile && !info.relativePath.empty()) {
    std::string basePath;
    if (SpecPath(fromFile, &basePath) == noErr) {
      // If the file and its target moved together, the file now being "/x/b/doc", then "../c/clip"
      // gives "/x/c/clip".
      const std::string candidate =
          toolbox::NormalizePath(sys::FolderOf(basePath) + "/" + info.relativePath);
      if (Matches(candidate, info.kind)) {
        if (OSErr err = PathToFSSpec(candidate, target)) return err;
        *wasChanged = true;
        // Bring the record up to date where its handle allows it (a locked
        // handle may have no room to grow); it resolved either way.
        std::vector<uint8_t> bytes;
        AliasRecordInfo updated;
        if (DescribeTarget(candidate, basePath, &updated) == noErr) {
          // DescribeTarget does not fill these three, so they are carried over from the old
          // record.
          updated.userType = info.userType;
          updated.fileType = info.fileType;
          updated.fileCreator = info.fileCreator;
          if (WriteAliasRecord(updated, &bytes) == noErr) StoreRecord(bytes, alias);
        }
        return noErr;
      }
    }
  }

  const OSErr err = MissingCode(absolute);
  // With fnfErr the caller still gets a spec for the recorded place; other codes leave target
  // alone.
  if (err == fnfErr) PathToFSSpec(absolute, target);
  return err;
}

OSErr UpdateAlias(const FSSpec* fromFile, const FSSpec* target, AliasHandle alias,
                  Boolean* wasChanged) {
  if (!alias || !target || !wasChanged) return paramErr;
  *wasChanged = false;
  std::vector<uint8_t> bytes;
  if (OSErr err = MakeRecordFor(fromFile, target, &bytes)) return err;
  const Size oldSize = GetHandleSize(alias);
  if (OSErr err = MemError()) return err;
  // Compares whole records. They include the target's modification date, so a target written to
  // since then counts as a change even at the same path.
  if (*alias && size_t(oldSize) == bytes.size() &&
      std::memcmp(*alias, bytes.data(), bytes.size()) == 0)
    return noErr;
  if (OSErr err = StoreRecord(bytes, alias)) return err;
  *wasChanged = true;
  return noErr;
}
