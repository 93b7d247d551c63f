// The movie so far, written aside by a worker every few seconds, for the
// recovery of a capture cut short.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "dvlib/CaptureInternal.h"
#include "system/DirectIO.h"
#include "system/PartFiles.h"
#include "system/Paths.h"
#include "toolbox/Memory.h"

namespace capture_context {
namespace {

// Writes the bytes beside the path and renames them onto it; `before`
// runs before they are synced, and a failure of it fails the write.
template <class Before>
DVErr WriteBeside(const std::string& path, const std::vector<uint8_t>& bytes, Before before) {
  const std::string beside = path + ".new";
  const int fd = open(beside.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return DVErr(sys::ErrorFromErrno(errno));
  size_t done = 0;
  int e = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) {
      e = n < 0 ? errno : ENOSPC;
      break;
    }
    done += size_t(n);
  }
  if (e == 0) e = before();
  // On the disk before it takes the name, and the name on the disk after:
  // a power cut finds the last whole index, never a torn one.
  if (e == 0 && fdatasync(fd) != 0) e = errno;
  close(fd);
  if (e == 0 && rename(beside.c_str(), path.c_str()) != 0) e = errno;
  if (e != 0) unlink(beside.c_str());
  if (e == 0) (void)sys::SyncFolder(sys::FolderOf(path));
  return e ? DVErr(sys::ErrorFromErrno(e)) : DVErr(kDVNoErr);
}

}  // namespace

// The movie of the samples on the disk so far goes aside (the file's data
// still grows at its end, its 'mdat' reading "to the end of the file"): the
// frames are on the disk first, then the index that names them, with the
// end of the data it covers. A capture cut short (the program killed, the
// power gone) is made a movie from it when its folder is next used.
DVErr WriteIndexAside(Context& c) {
  if (!c.file || !c.movie || c.indexPath.empty() || c.chunks == 0) return kDVNoErr;
  if ((c.options & kDVCaptureVideo) && c.firstGroup) return kDVNoErr;
  // The index is made here, where the movie is kept, and written aside by
  // the worker: whole before it takes its name, so a capture killed at any
  // moment finds one index or the one before it.
  InsertNewMedia(c.videoTrack, c.videoMedia, &c.videoInserted);
  InsertNewMedia(c.soundTrack, c.soundMedia, &c.soundInserted);
  Handle atom = NewHandle(0);
  if (!atom) return memFullErr;
  OSErr err = PutMovieIntoHandle(c.movie, atom);
  std::vector<uint8_t> index;
  if (err == noErr) {
    index.resize(16);
    PutBE32(index.data(), 16);
    std::memcpy(index.data() + 4, "cidx", 4);
    PutBE32(index.data() + 8, uint32_t(c.geometry.mdatPosition));
    PutBE32(index.data() + 12, uint32_t(c.geometry.bytesWritten));
    index.insert(index.end(), reinterpret_cast<uint8_t*>(*atom),
                 reinterpret_cast<uint8_t*>(*atom) + GetHandleSize(atom));
  }
  DisposeHandle(atom);
  if (err != noErr) return DVErr(err);
  const uint64_t end = c.geometry.bytesWritten;
  if (!c.indexWriter.Running()) {
    // The worker's own descriptor of the file: the capture may close its
    // own before the last index is written.
    c.queuedFd = fcntl(c.file->buffered.Descriptor(), F_DUPFD_CLOEXEC, 0);
    if (c.queuedFd < 0) return DVErr(sys::ErrorFromErrno(errno));
    c.indexWriter.Start([&c](bool) -> sys::WorkerThread::Work {
      // Handed out even when stopping: a stop waits for the newest index.
      if (c.queuedIndex.empty()) return {};
      return [&c, bytes = std::move(c.queuedIndex), fd = c.queuedFd, end = c.queuedEnd,
              path = c.indexPath] {
        // The frames the index names start on their way to the disk (the
        // sync at the end waits for less), and are on it before the index
        // is: an index never names frames a power cut can take.
        sync_file_range(fd, 0, off64_t(end), SYNC_FILE_RANGE_WRITE);
        const DVErr err =
            WriteBeside(path, bytes, [fd] { return fdatasync(fd) == 0 ? 0 : errno; });
        // A capture whose index cannot be written goes on (it costs only
        // the recovery of a capture cut short), and says so once.
        c.indexWriter.Publish([&c, &path, err] {
          if (err != 0 && c.indexError == 0) {
            c.indexError = err;
            std::fprintf(stderr, "The capture's index %s could not be written (error %d).\n",
                         path.c_str(), int(err));
          }
        });
      };
    });
  }
  c.indexWriter.Post([&] {
    c.queuedIndex = std::move(index);
    c.queuedEnd = end;
  });
  return kDVNoErr;
}

// Waits until the index handed to the worker is written aside, and ends
// the worker and its descriptor of the file.
void FinishIndexWriter(Context& c) {
  c.indexWriter.Stop();
  c.queuedIndex.clear();
  if (c.queuedFd >= 0) close(c.queuedFd);
  c.queuedFd = -1;
}

}  // namespace capture_context
