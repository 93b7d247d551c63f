#pragma once
// One movie file named by its file record (FSSpec), holding the file's
// reference while it is open: made (with the program's creator code,
// replacing a file of that name), opened, closed and deleted, and compared
// with another record.
//
// The name is the record's whole name (up to 255 bytes, the most a file
// record holds), never cut short: any file a record can name, however deep
// its folder, is a file this object can name.
#include <cstdint>

#include "media/movie/MovieCalls.h"
#include "toolbox/FileSpec.h"
#include "toolbox/PString.h"
#include "toolbox/ToolboxTypes.h"

constexpr OSType kMovieFileCreator = FOUR_CHAR("MNTQ");

class NLQTMovieFile {
 public:
  NLQTMovieFile() = default;
  explicit NLQTMovieFile(const FSSpec& spec) { SetFileSpec(spec); }
  // Closes the file; a close failure is not thrown from here.
  virtual ~NLQTMovieFile();
  NLQTMovieFile(const NLQTMovieFile&) = delete;
  NLQTMovieFile& operator=(const NLQTMovieFile&) = delete;

  // Takes the file record and creates the file (an existing one of that
  // name is replaced); keeps the file open and answers the new movie, which
  // the caller owns. The movie layer's code is thrown.
  virtual Movie Create(const FSSpec& spec);
  // Opens the named file with the permission (1 read, 2 write, 3 both).
  virtual void Open(int8_t permission);
  // Closes the file when open; closing a closed file does nothing.
  virtual void Close();
  virtual void SetRefNum(int16_t ref) { refNum = ref; }
  virtual int16_t GetRefNum() const { return refNum; }
  // Closes and deletes the file; the file system's code is thrown.
  virtual void Delete();
  // Same volume, folder and name.
  virtual bool IsSameFile(const FSSpec& spec) const;
  // Name (length and bytes), volume and folder, both ways.
  virtual void SetFileSpec(const FSSpec& spec);
  virtual void GetFileSpec(FSSpec* spec) const;

 private:
  Str255 name = {};
  int16_t volume = 0;
  int32_t directory = 0;
  int16_t refNum = 0;
};
