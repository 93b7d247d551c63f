#pragma once
// The files that hold sample data and movies, opened once for the whole
// process and shared by every movie, media and movie file reference that
// reads or writes them. Sample data written by the movie layer goes into
// one 'mdat' atom per stretch of appends at the end of the file; the atom's
// size is written when the stretch is finished (before anything else is
// put into the file, and at the end of media edits). Until then it reads
// as "to the end of the file", so the file stays well-formed.
#include <cstdint>
#include <string>

#include "movie/MovieErrors.h"
#include "toolbox/ToolboxTypes.h"

namespace movie {

// The result code of a system file error.
OSErr OSErrFromSystem(uint32_t sysErr);

// Exactly `size` bytes at `offset`; endOfDataReached when the file is shorter.
OSErr ReadFileData(const std::string& path, uint64_t offset, void* dst, size_t size);
// Appends sample bytes (in the open 'mdat', or a new one); *offset is where
// they landed.
OSErr AppendFileData(const std::string& path, const void* src, size_t size, uint64_t* offset);
// Writes bytes at an offset (anything the movie layer lays out itself).
OSErr WriteFileData(const std::string& path, uint64_t offset, const void* src, size_t size);
OSErr DataFileSize(const std::string& path, uint64_t* size);
// Makes sure the file can be written (wrPermErr / permErr otherwise).
OSErr OpenDataFileForWriting(const std::string& path);
// Writes the open 'mdat' atom's size.
OSErr FinishDataFile(const std::string& path);
// Finish, then close the file's descriptor.
OSErr CloseDataFile(const std::string& path);
// Forgets a file that was removed or recreated (its descriptor is closed,
// nothing more is written to it).
void ForgetDataFile(const std::string& path);
void CloseAllDataFiles();

}  // namespace movie
