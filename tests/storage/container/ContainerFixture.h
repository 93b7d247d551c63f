// A container session on the toolkit's handler package, with every reported
// error recorded and single handlers replaceable so tests can inject faults.
#pragma once

#include "storage/container/Container.h"
#include "storage/container/ContainerRecords.h"
#include "storage/toolkit/ContainerHandlers.h"

#include <gtest/gtest.h>

#include "support/TempFolder.h"
#include "support/FileBytes.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace cmtest {

// Runs containers on the toolkit's handlers while recording errors and letting tests put in
// handlers of their own. ContainerTest starts a session with two meta handlers: one hands out
// RecordError for the error operation, the other looks in ContainerHooks() before falling back to
// the package. An error thus ends up in Reports() with its text already formed. Both lists are
// static and outlive a test, so SetUp clears them. Create and Open turn a path and a TestFile into
// a container, and DumpTree turns its user objects into text that can be compared.
struct Report {
  int32_t number = 0;
  std::string message;
  std::vector<std::string> inserts;
};

inline std::vector<Report>& Reports() {
  static std::vector<Report> reports;
  return reports;
}

// It is handed out through a cast, so the compiler does not check its parameters against the
// library's error handler type. The inserts are copied, and a null one becomes an empty string, so
// that positions still match.
inline void RecordError(CMSession, CMContainer, int32_t number, const char* const* inserts,
                        int32_t count) {
  char message[257];
  CMGetErrorString(message, 256, number, inserts, count);
  Report r{number, message, {}};
  for (int32_t i = 0; i < count; ++i)
    r.inserts.emplace_back(inserts && inserts[i] ? inserts[i] : "");
  Reports().push_back(r);
}

// Handlers a test puts in place of the package's, by operation name.
inline std::map<std::string, CMHandlerAddr>& ContainerHooks() {
  static std::map<std::string, CMHandlerAddr> hooks;
  return hooks;
}

inline CMHandlerAddr TestSessionMetaHandler(CMContainer container, const char* operation) {
  if (std::strcmp(operation, CMErrorOpType) == 0)
    return reinterpret_cast<CMHandlerAddr>(RecordError);
  return omfsSessionMetaHandler(container, operation);
}

// The lookup happens when a handler is asked for, so hooks belong in place before Create or Open.
// One set later does not change a handler already handed out.
inline CMHandlerAddr TestContainerMetaHandler(CMContainer container, const char* operation) {
  auto it = ContainerHooks().find(operation);
  if (it != ContainerHooks().end()) return it->second;
  return omfsContainerMetaHandler(container, operation);
}

class TestFile : public ContainerFileHost {
 public:
  explicit TestFile(int revision) : revision_(revision) {}
  int FormatRevision() const override { return revision_; }
  ContainerErrorState& ContainerError() override { return error_; }

 private:
  int revision_ = 1;
  ContainerErrorState error_;
};

using Bytes = std::vector<uint8_t>;

inline Bytes ReadFile(const std::string& path) {
  return testsupport::ReadFileBytes(path);
}

inline void WriteFile(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// The vector must already reach to at + 2, since it is not grown here.
inline void Put16(Bytes& b, size_t at, uint16_t v, bool bigEndian = false) {
  b[at] = static_cast<uint8_t>(bigEndian ? v >> 8 : v);
  b[at + 1] = static_cast<uint8_t>(bigEndian ? v : v >> 8);
}

inline void Put32(Bytes& b, size_t at, uint32_t v, bool bigEndian = false) {
  // Single bytes need no alignment, which packed entries rely on. 0x00010000 becomes 00 00 01 00,
  // or 00 01 00 00 in big-endian order.
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * (bigEndian ? 3 - i : i)));
}

// The user part of a container's TOC as text: every object from 0x10000 on
// with its kind, properties, values and their bytes, in id order.
inline std::string DumpTree(CMContainer c) {
  std::ostringstream out;
  cm::IndexWalk(c->toc, cm::kMinUserObjectID, 0xFFFFFFFFu, &out, [](TOCObject* o, void* arg) {
    auto& out = *static_cast<std::ostringstream*>(arg);
    if (o->flags & cm::kObjDeleted) return;
    out << "object " << o->id << " kind " << (o->flags & (cm::kObjKindMask | cm::kObjUndefined))
        << "\n";
    for (TOCValueHdr* v = o->values.first; v; v = v->next) {
      out << "  " << v->PropertyID() << " : " << v->TypeID() << " gen " << v->Generation() << " size "
          << v->Size() << " =";
      std::vector<uint8_t> data(static_cast<size_t>(v->Size()));
      if (v->Size()) CMReadValueData(v, data.data(), 0, static_cast<CMCount>(v->Size()));
      // A space, two hex digits and the ending zero fill these four bytes exactly.
      char hex[4];
      for (uint8_t b : data) {
        std::snprintf(hex, sizeof hex, " %02X", b);
        out << hex;
      }
      out << "\n";
    }
  });
  return out.str();
}

class ContainerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Reports().clear();
    ContainerHooks().clear();
    ASSERT_TRUE(folder_.ok());
    dir_ = folder_.path();
    session_ = CMStartSession(TestSessionMetaHandler, nullptr);
    ASSERT_NE(session_, nullptr);
    CMSetMetaHandler(session_, "OMFI", TestContainerMetaHandler);
  }

  void TearDown() override {
    // GoogleTest calls TearDown even when an ASSERT ended SetUp early, so there may be no session.
    if (session_) CMEndSession(session_, 1);
    ContainerHooks().clear();
  }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

  // A new container; revision 0 makes it a version-1 (project) container.
  CMContainer Create(const std::string& path, int revision = 1,
                     CMContainerUseMode flags = kCMWriting, CMGeneration generation = 1) {
    omfsStreamRefCon* refCon = omfsCreateRefCon(session_, path.c_str(), nullptr, File(revision));
    refCon->replaceOnCommit = 1;  // as the toolkit's files do
    CMContainer c = CMOpenNewContainer(session_, refCon, "OMFI", flags, generation, 0);
    if (!c) {
      // With no container to take it over, the stream record is still this function's to close.
      omfsCloseRefCon(refCon);
      return nullptr;
    }
    if (revision == 0) MarkOldFormatContainer(c);
    return c;
  }

  CMContainer Open(const std::string& path, CMContainerUseMode flags = 0, int revision = 1) {
    omfsStreamRefCon* refCon = omfsCreateRefCon(session_, path.c_str(), nullptr, File(revision));
    refCon->replaceOnCommit = 1;  // as the toolkit's files do
    CMContainer c = CMOpenContainer(session_, refCon, "OMFI", flags);
    if (!c) {
      omfsCloseRefCon(refCon);
      return nullptr;
    }
    // An update writes the file again and has to be told the old format; a plain read does
    // without.
    if (revision == 0 && (flags & kCMReuseFreeSpace)) MarkOldFormatContainer(c);
    return c;
  }

  // A deque leaves its elements in place when it grows at the end, so pointers given out earlier
  // stay valid, which a vector would not promise. As members, the files last until TearDown has
  // ended the session.
  TestFile* File(int revision) { return &files_.emplace_back(revision); }

  static bool WasReported(int32_t number) {
    for (const Report& r : Reports())
      if (r.number == number) return true;
    return false;
  }

  static int32_t FirstError() { return Reports().empty() ? -1 : Reports().front().number; }

  CMSession session_ = nullptr;
  testsupport::TempFolder folder_{"container"};
  std::string dir_;
  std::deque<TestFile> files_;
};

}  // namespace cmtest
