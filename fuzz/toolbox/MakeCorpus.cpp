// Writes the seed corpora of the toolbox's fuzz targets: a few alias
// records (fuzz/corpus/alias) and atom containers (fuzz/corpus/atom), the
// shapes project files and effect settings carry.
#include <cstdio>
#include <string>
#include <vector>

#include "toolbox/Alias.h"
#include "toolbox/AtomContainer.h"
#include "toolbox/Memory.h"

namespace {

// Closes the file even after a short write, because fclose runs before ok is tested. Its result
// counts too: buffered bytes may reach the disk only at the close, so a full disk can first show
// there.
bool Write(const std::string& path, const void* bytes, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}

bool WriteAlias(const std::string& path, const AliasRecordInfo& info) {
  std::vector<uint8_t> bytes;
  return WriteAliasRecord(info, &bytes) == noErr && Write(path, bytes.data(), bytes.size());
}

// Builds a container with two atoms at the top and, when nested is set, a third that holds two
// children of its own. The bytes written are the container's memory as it stands.
bool WriteAtoms(const std::string& path, bool nested) {
  QTAtomContainer c = nullptr;
  if (QTNewAtomContainer(&c) != noErr) return false;
  const int32_t what = 0x64736C76;  // the effect type, as settings start
  QTInsertChild(c, kParentAtomIsContainer, FOUR_CHAR("what"), 1, 0, sizeof what, &what, nullptr);
  QTInsertChild(c, kParentAtomIsContainer, FOUR_CHAR("src "), 1, 0, 4, "srcA", nullptr);
  if (nested) {
    QTAtom group = 0;
    // Inserted with no data, since this atom is to be a parent. Its place comes back in group,
    // which the next two inserts need.
    QTInsertChild(c, kParentAtomIsContainer, FOUR_CHAR("prms"), 1, 0, 0, nullptr, &group);
    const int32_t value = 50;
    QTInsertChild(c, group, FOUR_CHAR("valu"), 1, 0, sizeof value, &value, nullptr);
    QTInsertChild(c, group, FOUR_CHAR("name"), 2, 0, 5, "Angle", nullptr);
  }
  // The container must be written before it is disposed of, as both the pointer and the size come
  // from the live handle.
  const bool ok = Write(path, *c, size_t(GetHandleSize(c)));
  QTDisposeAtomContainer(c);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
    return 2;
  }
  const std::string root = argv[1];
  AliasRecordInfo plain;
  plain.fileName = "clip.mov";
  plain.parentName = "media";
  plain.absolutePath = "/home/editor/media/clip.mov";
  AliasRecordInfo relative = plain;
  relative.relativePath = "../media/clip.mov";
  relative.levelsFrom = 1;
  relative.levelsTo = 1;
  AliasRecordInfo folder = plain;
  folder.kind = kAliasKindFolder;
  folder.fileName = "media";
  folder.absolutePath = "/home/editor/media";
  // The alias and atom folders must already exist under root, because fopen creates none. The
  // chain stops at the first failure, leaving the later files unwritten.
  const bool ok = WriteAlias(root + "/alias/plain", plain) &&
                  WriteAlias(root + "/alias/relative", relative) &&
                  WriteAlias(root + "/alias/folder", folder) &&
                  WriteAtoms(root + "/atom/flat", false) && WriteAtoms(root + "/atom/nested", true);
  if (!ok) std::fprintf(stderr, "could not write the corpus\n");
  return ok ? 0 : 1;
}
