/*
 * Pairs a file record with the reference of the open movie file, a refNum of 0 meaning closed.
 * Create and Open store the reference only once the toolbox call has succeeded, so a throw leaves
 * refNum as it was.
 */
#include "media/movie/NLQTMovieFile.h"

#include "foundation/Failure.h"

NLQTMovieFile::~NLQTMovieFile() {
  if (refNum != 0) {
    CloseMovieFile(refNum);
    refNum = 0;
  }
}

Movie NLQTMovieFile::Create(const FSSpec& spec) {
  SetFileSpec(spec);
  FSSpec target{};
  GetFileSpec(&target);
  int16_t ref = 0;
  Movie movie = nullptr;
  FailIfError(
      CreateMovieFile(&target, kMovieFileCreator, 0, createMovieFileDeleteCurFile, &ref, &movie));
  refNum = ref;
  return movie;
}

void NLQTMovieFile::Open(int8_t permission) {
  FSSpec spec{};
  GetFileSpec(&spec);
  int16_t ref = 0;
  FailIfError(OpenMovieFile(&spec, &ref, permission));
  refNum = ref;
}

void NLQTMovieFile::Close() {
  if (refNum == 0) return;
  const OSErr err = CloseMovieFile(refNum);
  FailIfError(err);
  // Cleared only after a successful close: if the close throws, the file still counts as open and
  // the destructor tries once more.
  refNum = 0;
}

void NLQTMovieFile::Delete() {
  // An open file is closed first; a failed close throws before anything is deleted.
  Close();
  FSSpec spec{};
  GetFileSpec(&spec);
  FailIfError(DeleteMovieFile(&spec));
}

bool NLQTMovieFile::IsSameFile(const FSSpec& spec) const {
  return spec.vRefNum == volume && spec.parID == directory && spec.name.view() == name.view();
}

void NLQTMovieFile::SetFileSpec(const FSSpec& spec) {
  name = spec.name;
  volume = spec.vRefNum;
  directory = spec.parID;
}

void NLQTMovieFile::GetFileSpec(FSSpec* spec) const {
  spec->name = name;
  spec->vRefNum = volume;
  spec->parID = directory;
}
