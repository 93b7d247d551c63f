// The toolkit's handler package for the container library: a session
// metahandler (error reporting and memory, with a small-block pool per
// container) and the container metahandler registered under "OMFI"
// (buffered file streams, the container label, and the conversion of single
// fields between the container's byte order and the machine's).
#pragma once

#include "storage/container/Container.h"

#include <cstdint>
#include <string>

// Where the package records a container error; the toolkit's session and
// file records each hold one.
struct ContainerErrorState {
  int32_t number = 0;
  bool flag = false;
  std::string text;
};

// The toolkit file a stream belongs to.
class ContainerFileHost {
 public:
  virtual ~ContainerFileHost() = default;
  // 0 for files of the old interchange revision (project files).
  virtual int FormatRevision() const = 0;
  virtual ContainerErrorState& ContainerError() = 0;
};

// The toolkit session, passed to CMStartSession as its caller reference.
class ContainerSessionHost {
 public:
  virtual ~ContainerSessionHost() = default;
  virtual ContainerErrorState& ContainerError() = 0;
  // The open file whose container this is, or none.
  virtual ContainerFileHost* FileOfContainer(CMContainer container) = 0;
};

typedef CMType (*omfsTargetTypeFunction)(CMRefCon argument);

// A stream's buffer: a window of the file that reads fill and writes gather
// in, 64 KiB of it read or written at a time.
inline constexpr int kStreamBufferSize = 65536;

// Stream reference record: one per container, passed to CMOpenContainer or
// CMOpenNewContainer as the container's attributes.
struct omfsStreamRefCon {
  // A buffered stream over a file descriptor. The buffer holds a window of
  // the file (bytes read, or written and not yet on the file); reads and
  // writes go to the positions the handle keeps, never to the descriptor's.
  struct Handle {
    int fd = -1;
    int64_t position = 0;     // where the handle stands
    int64_t windowStart = 0;  // the file offset of buffer[0]
    uint32_t windowLength = 0;
    uint32_t dirtyBegin = 0, dirtyEnd = 0;  // buffer bytes not yet written to the file
    uint8_t atEnd = 0;                      // the last read fell short
    int64_t patchEnd = -1;                  // the end of the last write put before the window
    uint8_t buffer[kStreamBufferSize];
  };
  CMSession session = nullptr;
  Handle main;
  Handle toc;  // second read handle, only for files opened "rb"
  uint8_t endKnown = 0;
  uint8_t seekKnown = 0;
  uint8_t origin = 0;
  uint64_t seekOffset = 0;
  int64_t size = -1;  // the file's size, known once measured
  omfsTargetTypeFunction targetType = nullptr;
  ContainerFileHost* file = nullptr;
  uint8_t swap = 0;
  uint64_t tocOffset = 0;
  uint8_t labelRead = 0;
  uint8_t tocRegion = 0;
  // Set by the toolkit for a container's stream: opened for writing ("wb+")
  // or update ("rb+"), it writes a file beside the named one (for an update,
  // a copy of it) that replaces the named file only at commit; closed
  // without a commit, the file beside is removed and the named one stays as
  // it was.
  uint8_t replaceOnCommit = 0;
  // A write, flush or seek of the stream failed: nothing more is written
  // and the commit is refused. failedError holds the errno.
  uint8_t failed = 0;
  int failedError = 0;
  int openError = 0;           // the errno of an open that failed
  char* besideName = nullptr;  // the file beside while it is open (malloc'd)
  char* targetName = nullptr;  // the file the commit replaces (malloc'd)
  char* name = nullptr;        // follows the record in the same block
};

// Small blocks (header included) under this size come from the container's pool.
inline constexpr size_t kPoolBlockLimit = 100;
inline constexpr size_t kPoolBlockHeaderSize = 16;
inline constexpr size_t kPoolChunkSize = 100000;
// Freed pool chunks and heap blocks of kKeptBlockMinimum to kKeptBlockMaximum
// bytes are kept for later requests of the same size, up to kKeptBytesLimit
// in all, in at most kKeptBlockSizes different sizes.
inline constexpr size_t kKeptBlockMinimum = 16384;
inline constexpr size_t kKeptBlockMaximum = size_t{1} << 20;
inline constexpr size_t kKeptBytesLimit = size_t{256} << 20;
inline constexpr int kKeptBlockSizes = 8;

extern "C" {

CMHandlerAddr omfsSessionMetaHandler(CMContainer container, const char* operationType);
CMHandlerAddr omfsContainerMetaHandler(CMContainer container, const char* operationType);

omfsStreamRefCon* omfsCreateRefCon(CMSession session, const char* fileName,
                                   omfsTargetTypeFunction targetType, ContainerFileHost* file);
// Closes the record's files and frees it. The CloseStream handler does this
// when an open container is closed; a caller whose CMOpenContainer or
// CMOpenNewContainer answered none does it itself.
void omfsCloseRefCon(omfsStreamRefCon* refCon);

// Closed containers leave their memory to the process for the next
// container; this gives it back to the system. Safe at any time.
void omfsReleasePoolMemory(void);
// Bytes kept that way.
size_t omfsPoolMemoryKept(void);

void omfsReadContainerLabel(omfsStreamRefCon* refCon, uint8_t magic[8], uint16_t* flags,
                            uint16_t* bufferSize, uint16_t* major, uint16_t* minor,
                            CMSize* tocOffset, CMSize* tocSize);
void omfsWriteContainerLabel(omfsStreamRefCon* refCon, const uint8_t magic[8], uint16_t flags,
                             uint16_t bufferSize, uint16_t major, uint16_t minor, CMSize tocOffset,
                             CMSize tocSize);
void omfsExtractData(omfsStreamRefCon* refCon, const void* containerBytes, int size, void* value);
void omfsFormatData(omfsStreamRefCon* refCon, void* containerBytes, int size, const void* value);

// For tests: called before every write the package makes to a file (a
// stream's, or the copy an update starts from); an answer other than 0 makes
// that write fail with it as its errno.
typedef int (*omfsWriteFaultHook)(void);
void omfsSetWriteFaultHookForTests(omfsWriteFaultHook hook);
// Writes gather in at most `bytes` of a stream's buffer (1 to
// kStreamBufferSize; 0 restores the whole buffer), so that a test of a small
// file still sees it written in many pieces.
void omfsSetStreamWindowForTests(size_t bytes);

}  // extern "C"
