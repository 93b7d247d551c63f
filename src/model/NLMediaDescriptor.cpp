/*
 * Stores the descriptors that say where media comes from, and opens the movie of a movie-file
 * descriptor while a project is read. A stored movie is a record and an optional list of relative
 * paths, each beside its size. Read either takes over the opened movie or keeps the stored bytes,
 * and WriteMoviePart later writes a fresh record from the movie or those same bytes. Missing media
 * is counted in the header, and a flag shared by the descriptors keeps the question about it from
 * being repeated until it is reset.
 */
#include "model/NLMediaDescriptor.h"

#include "foundation/MediaFileFinder.h"
#include "foundation/Utilities.h"
#include "model/ModelErrors.h"
#include "model/ModelServices.h"
#include "model/NLComponent.h"
#include "model/ModelUtilities.h"
#include "model/NLHeader.h"
#include "model/NLMediaObject.h"
#include "model/PrivateProperties.h"
#include "movie/MovieErrors.h"
#include "storage/compat/OMCompat.h"

NLMediaDescriptor::NLMediaDescriptor() = default;
NLMediaDescriptor::NLMediaDescriptor(std::unique_ptr<NLDigitalData> data) {
  SetDigitalData(std::move(data));
}
NLMediaDescriptor::~NLMediaDescriptor() = default;

void NLMediaDescriptor::SetDigitalData(std::unique_ptr<NLDigitalData> data) {
  if (data.get() != data_.get()) data_ = std::move(data);
}

void NLFileDescriptor::Write(omfObject_t file, omfObject_t* object) {
  // Subclasses pass in an object they made with their own class, so this one is created only for a
  // plain file descriptor.
  if (!*object) *object = omfsCompatObjectNew(file, "MDFL");
  ModelCheck(*object != nullptr, kErrObjectWrite);
  NLMediaDescriptor::Write(file, object);
}

bool ReadSizedBytes(omfObject_t object, long sizeIndex, long bytesIndex,
                    std::vector<uint8_t>* bytes) {
  int32_t size = 0;
  // The size is checked against the bytes really stored before the buffer is made, so a damaged
  // size cannot ask for a huge one. Surplus bytes are no error: a size of 10 with 16 stored reads
  // 10.
  if (!ReadPrivateInt32(object, sizeIndex, &size) || size < 0 ||
      size > LengthPrivateBytes(object, bytesIndex))
    return false;
  bytes->assign(size_t(size), 0);
  return size == 0 || ReadPrivateBytes(object, bytesIndex, bytes->data(), size);
}

std::vector<uint8_t> MakeRelativePathList(const std::vector<std::string>& paths,
                                          const std::string& projectPath) {
  std::vector<uint8_t> list;
  for (const std::string& path : paths) {
    std::string relative;
    // A path that cannot be made relative still gets its terminator below, so the entries keep the
    // order and number of the paths. If the second of three fails, the list is a, NUL, NUL, c,
    // NUL.
    if (!MakeRelativePath(projectPath, path, relative)) relative.clear();
    list.insert(list.end(), relative.begin(), relative.end());
    list.push_back(0);
  }
  return list;
}

void NLQuickTimeDescriptor::Write(omfObject_t file, omfObject_t* object) {
  if (!*object) *object = omfsCompatObjectNew(file, "QTID");
  ModelCheck(*object != nullptr, kErrMovieDescriptorWrite);
  WriteMoviePart(file, object);
}

namespace {
// The movie record and, when given, the relative paths, each beside its size.
void WriteSized(omfObject_t object, const std::vector<uint8_t>& record,
                const std::vector<uint8_t>* paths) {
  ModelCheck(WritePrivateBytes(object, kQtidMHand, record.data(), int32_t(record.size())) &&
                 WritePrivateInt32(object, kQtidMHandSize, int32_t(record.size())),
             kErrMovieDescriptorWrite);
  // Without paths neither property is written, and Read takes the missing size to mean there is no
  // list.
  if (paths)
    ModelCheck(WritePrivateBytes(object, kQtidReltHand, paths->data(), int32_t(paths->size())) &&
                   WritePrivateInt32(object, kQtidReltHandSize, int32_t(paths->size())),
               kErrMovieDescriptorWrite);
}
}  // namespace

void NLQuickTimeDescriptor::WriteMoviePart(omfObject_t file, omfObject_t* object) {
  NLDigitalData* data = GetDigitalData();
  // A placeholder is not written as if it were the movie; the record kept by Read is used in its
  // stead. With neither, only the base part below is written.
  if (data && !data->IsPlaceholder()) {
    std::vector<uint8_t> record;
    // Taken from the open movie each time, so the saved record matches the movie as it is now and
    // not as it was loaded.
    long error = MediaEngine().PutMovieIntoHandle(*data, &record);
    ModelCheck(error == 0, kErrMovieDescriptorWrite);
    NLModelDocument* document = GetCurrentDocument();
    std::vector<uint8_t> paths = MakeRelativePathList(MediaEngine().AliasDataRefPaths(*data),
                                                      document ? document->GetPathName() : "");
    WriteSized(*object, record, paths.empty() ? nullptr : &paths);
  } else if (hasStoredRecord_) {
    WriteSized(*object, storedRecord_, hasStoredPaths_ ? &storedPaths_ : nullptr);
  }
  // The object exists by now, so the base classes add to it and create none.
  NLFileDescriptor::Write(file, object);
}

namespace {
// Set while a project is read once the user was asked about missing media.
bool gAskedAboutMissingMedia = false;
}  // namespace

void ResetMissingMediaQuestion() { gAskedAboutMissingMedia = false; }

bool StoredMovieIsDamaged(long error) {
  switch (error) {
    case paramErr:  // a reference of it that cannot be taken apart
    case badPublicMovieAtom:
    case invalidMedia:
    case invalidTrack:
    case invalidMovie:
    case invalidSampleTable:
    case invalidDataRef:
    case invalidDuration:
    case invalidTime:
    case badEditList:
    case invalidSampleNum:
    case invalidSampleDescIndex:
    case invalidSampleDescription:
      return true;
    // Other errors, such as couldNotResolveDataRef, let the project open with the stored record
    // kept.
    default:
      return false;
  }
}

void NLQuickTimeDescriptor::Read(NLHeader* context, omfObject_t object) {
  NLFileDescriptor::Read(context, object);
  int32_t stored = 0;
  // Media that is already set is not replaced, and without a stored size there is no movie to
  // open.
  if (GetDigitalData() || !ReadPrivateInt32(object, kQtidMHandSize, &stored)) return;
  int16_t mode = openMode_;
  std::vector<uint8_t> record;
  ModelCheck(ReadSizedBytes(object, kQtidMHandSize, kQtidMHand, &record), kErrMovieDescriptorRead);
  // The mode is changed for this read only; openMode_ stays as it was. In mode 2 an opened movie
  // is kept only if RelinkWithoutSearch succeeds below.
  if (Shell().IsShiftKeyDown() || (context && !context->GetKeepLooking())) mode = 2;
  std::vector<uint8_t> paths;
  bool hasPaths = false;
  // The list may be absent, but one whose size does not fit its bytes counts as damage.
  if (ReadPrivateInt32(object, kQtidReltHandSize, &stored)) {
    ModelCheck(ReadSizedBytes(object, kQtidReltHandSize, kQtidReltHand, &paths),
               kErrMovieDescriptorRead);
    hasPaths = true;
  }
  NLOpenedMovie opened =
      MediaEngine().OpenMovie(record, mode, context ? context->GetMediaFileFinder() : nullptr,
                              hasPaths ? &paths : nullptr, IsComposition());
  // A stored movie that cannot be read is a damaged project, not media
  // gone missing: the project is not opened half read.
  ModelCheck(!StoredMovieIsDamaged(opened.error), kErrMovieDescriptorRead);
  bool kept = false;
  if (opened.error == 0 && opened.data) {
    // A movie that opened but cannot be relinked is counted as missing and dropped, without asking
    // the user.
    if (mode != 2 || MediaEngine().RelinkWithoutSearch(*opened.data, hasPaths ? &paths : nullptr)) {
      SetDigitalData(std::move(opened.data));
      kept = true;
    } else if (context) {
      context->CountMissingMedia();
    }
  } else {
    if (context) context->CountMissingMedia();
    // Asked only when the user cancelled or a reference could not be resolved. A No is noted in
    // the header, which puts the descriptors read after this one into mode 2.
    if (!gAskedAboutMissingMedia &&
        (opened.error == userCanceledErr || opened.error == couldNotResolveDataRef)) {
      gAskedAboutMissingMedia = true;
      if (!AskYesNo19002() && context) context->SetKeepLooking(false);
      Shell().RedrawMainWindow();
    }
  }
  // The bytes are moved only here, after their last use in opening and relinking. They also
  // outlive a dummy movie set later, so WriteMoviePart can fall back on them.
  if (!kept) {
    storedRecord_ = std::move(record);
    storedPaths_ = std::move(paths);
    hasStoredRecord_ = true;
    hasStoredPaths_ = hasPaths;
  }
  // A movie that was not kept marks the project as changed too, not only one the engine reports as
  // changed.
  if ((!kept || opened.changed) && context) context->SetChangedWhileReading(true);
}

void NLCompMovieDescriptor::Write(omfObject_t file, omfObject_t* object) {
  if (!*object) *object = omfsCompatObjectNew(file, "CMMD");
  ModelCheck(*object != nullptr, kErrObjectWrite);
  // Shares the movie part with NLQuickTimeDescriptor; only the class of the stored object differs.
  WriteMoviePart(file, object);
}

void NLTapeDescriptor::SetName(const char* name) { CopyFixedText(name_, sizeof name_, name); }

void NLTapeDescriptor::Read(NLHeader* context, omfObject_t object) {
  char name[256] = {};
  ModelCheck(ReadPrivateString(object, kTdesTapeName, name, sizeof name), kErrObjectRead);
  // Goes through the virtual setter, so a subclass that overrides it also sees names read from a
  // project.
  SetName(name);
  NLMediaDescriptor::Read(context, object);
}

void NLTapeDescriptor::Write(omfObject_t file, omfObject_t* object) {
  if (!*object) *object = omfsCompatObjectNew(file, "TDES");
  ModelCheck(*object && WritePrivateString(*object, kTdesTapeName, name_), kErrObjectWrite);
  NLMediaDescriptor::Write(file, object);
}
