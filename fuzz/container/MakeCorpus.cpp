// Writes the seed corpus of the container fuzz target: new containers of
// both TOC versions, empty and populated (small and file values, names,
// references, a value in pieces between others, an immediate that more
// segments follow). Usage: make_container_corpus <folder>
#include "storage/container/ContainerRecords.h"
#include "storage/toolkit/ContainerHandlers.h"

#include <cstdio>
#include <string>

namespace {

// Tells the toolkit which format revision to write. Write keeps it on the stack, so it must stay
// alive until the container is closed.
class ProjectFile : public ContainerFileHost {
 public:
  explicit ProjectFile(int revision) : revision_(revision) {}
  int FormatRevision() const override { return revision_; }
  ContainerErrorState& ContainerError() override { return error_; }

 private:
  int revision_;
  ContainerErrorState error_;
};

void Populate(CMContainer c) {
  CMProperty name = CMRegisterProperty(c, "OMFI:CPNT:Name");
  CMProperty list = CMRegisterProperty(c, "OMFI:SEQU:Components");
  CMType text = CMRegisterType(c, "omfi:String");
  CMType refs = CMRegisterType(c, "omfi:ObjRefArray");
  CMObject sequence = CMNewObject(c);
  // Its keys go in at offsets 0, 4 and 8, with each part's name written in between, which keeps
  // the three keys from lying side by side.
  CMValue components = CMNewValue(sequence, list, refs);
  for (int i = 0; i < 3; ++i) {
    CMObject part = CMNewObject(c);
    CMReference key;
    CMNewReference(components, part, key);
    CMWriteValueData(components, key, 4 * static_cast<CMSize>(i), 4);
    // The sizes count the closing zero: 14 characters and 1 make 15 for the first part, 4 and 1
    // make 5 for the others.
    CMWriteValueData(CMNewValue(part, name, text), i ? "part" : "the first part", 0, i ? 5 : 15);
  }
  CMValue mixed = CMNewValue(sequence, name, text);
  // Four bytes are few enough to be held as an immediate; the append then has to continue the
  // value in a further segment.
  CMWriteValueData(mixed, "ABCD", 0, 4);
  cm::AppendValueData(mixed, "EFGH", 4);
}

bool Write(CMSession s, const std::string& path, int revision, bool populated) {
  // A file left by an earlier run must not become part of the new container.
  std::remove(path.c_str());
  ProjectFile file(revision);
  omfsStreamRefCon* refCon = omfsCreateRefCon(s, path.c_str(), nullptr, &file);
  CMContainer c = CMOpenNewContainer(s, refCon, "OMFI", kCMWriting, 1, 0);
  if (!c) {
    omfsCloseRefCon(refCon);
    return false;
  }
  // Marked before anything is added, so the whole container is written as the old format.
  if (revision == 0) MarkOldFormatContainer(c);
  if (populated) Populate(c);
  CMCloseContainer(c);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  CMSession s = CMStartSession(omfsSessionMetaHandler, nullptr);
  CMSetMetaHandler(s, "OMFI", omfsContainerMetaHandler);
  std::string folder = argv[1];
  // The chain stops at the first file that fails, and the exit code is then 1; a wrong argument
  // count gives 2.
  bool ok = Write(s, folder + "/v1-empty", 0, false) &&
            Write(s, folder + "/v1-populated", 0, true) &&
            Write(s, folder + "/v2-empty", 1, false) && Write(s, folder + "/v2-populated", 1, true);
  CMEndSession(s, 1);
  return ok ? 0 : 1;
}
