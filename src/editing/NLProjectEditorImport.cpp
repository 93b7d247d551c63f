// The project editor's second half: media files become master clips in the
// bins, media is attached to master clips after capture or a relink, taken
// offline and deleted, and logged tape ranges become master clips before any
// media exists.
#include <algorithm>
#include <cmath>
#include <exception>
#include <new>
#include <set>
#include <utility>

#include "editing/EditingServices.h"
#include "editing/NLCompositionEditor.h"
#include "editing/NLProjectEditor.h"
#include "editing/ProjectImportFiles.h"
#include "editing/ProjectImportMedia.h"
#include "editing/ProjectImportSound.h"
#include "foundation/AppStrings.h"
#include "foundation/Failure.h"
#include "model/ModelErrors.h"
#include "model/ModelServices.h"
#include "model/ModelUtilities.h"
#include "model/NLClip.h"
#include "model/NLComponentBin.h"
#include "model/NLHeader.h"
#include "model/NLMediaDescriptor.h"
#include "model/NLMediaObject.h"
#include "model/NLTrack.h"
#include "system/Files.h"
#include "toolbox/FileSpec.h"
#include "toolbox/ResourceFormat.h"

using namespace projectimport;

// ---- the services' defaults ----

void NLProjectEditorServices::ReportError(long error) { ::ReportError(error, 0, 0); }

void NLProjectEditorServices::ReportImportRefusal(const std::string& fileName, long reason) {
  if (reason == userCanceledErr) return;
  unsigned char ptext[256];
  GetErrorText(reason, 0, ptext);
  std::string why(reinterpret_cast<const char*>(ptext + 1), ptext[0]);
  if (why.empty()) why = "Error " + std::to_string(reason) + ".";
  std::string text = toolbox::FormatResource(int32_t(kStrImportRefused), fileName, why);
  if (text.empty()) text = fileName + ": " + why;
  if (ErrorAlertSink* sink = CurrentErrorAlertSink()) sink->ShowErrorBox(text, reason, 1, false);
}

void NLProjectEditorServices::ReportOtherStandard(const std::vector<std::string>& fileNames, bool projectPal) {
  if (fileNames.empty()) return;
  std::string names;
  for (const std::string& name : fileNames) names += (names.empty() ? "" : ", ") + name;
  const char* theirs = projectPal ? "NTSC" : "PAL";
  const char* ours = projectPal ? "PAL" : "NTSC";
  std::string text = toolbox::FormatResource(int32_t(kStrOtherStandardImported), names, theirs, ours);
  if (text.empty())
    text = names + ": " + theirs + " video. It keeps its own duration and plays converted to " + ours +
           ", frame by frame.";
  if (ErrorAlertSink* sink = CurrentErrorAlertSink()) sink->ShowErrorBox(text, 0, 1, false);
}

void NLProjectEditorServices::ShowMessage(long stringId) {
  if (ErrorAlertSink* sink = CurrentErrorAlertSink())
    sink->ShowErrorBox(LoadAppString(stringId), 0, 1, false);
}

long NLProjectEditorServices::DeleteMediaFile(const std::string& path) {
  switch (sys::DeleteFile(path)) {
    case sys::kNoError:
      return noErr;
    case sys::kFileNotFound:
    case sys::kPathNotFound:
      return fnfErr;
    case sys::kSharingViolation:
      return kErrMediaFileInUse;
    default:
      return ioErr;
  }
}

namespace {

int32_t Convert(int32_t count, const EditRate& from, const EditRate& to) {
  if (EditRatesEqual(&from, &to)) return count;
  TimeValue value{count, from};
  ConvertTimeRate(&value, &to);
  return value.count;
}

// The name a clip of the file gets: its file name without the extension.
std::string ClipNameOf(const std::string& path) {
  std::string name = LastPathComponent(path);
  size_t dot = name.find_last_of('.');
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  return name;
}

// The media file as a movie: a WAVE or AIFF file of plain samples is read
// where it lies; anything else is the media engine's to open.
std::unique_ptr<NLDigitalData> OpenMediaFile(const std::string& path) {
  long error = 0;
  std::unique_ptr<NLDigitalData> movie = IsSoundFile(path) ? OpenSoundFileAsMovie(path, &error)
                                                           : MediaEngine().OpenMovieFile(path, &error);
  if (!movie) FailWithError(error ? error : long(fnfErr));
  return movie;
}

// A master clip over the file media object: its copy marked as master, of
// the same physical range.
std::unique_ptr<NLMediaObject> NewMasterOf(NLMediaObject& file) {
  std::unique_ptr<NLMediaObject> master = file.Duplicate(&file);
  master->SetMaster(true);
  master->NLComponent::SetPhysStart(file.GetPhysStart());
  master->NLComponent::SetPhysLength(file.GetPhysLength());
  return master;
}

// Puts a new tape (when there is one), the file media object and its master
// clip into the project: all of them, or none when that fails.
NLMediaObject* AddToProject(NLHeader& header, NLComponentBin& bin,
                            std::unique_ptr<NLMediaObject> newTape,
                            std::unique_ptr<NLMediaObject> file,
                            std::unique_ptr<NLMediaObject> master) {
  NLMediaObject* fileRaw = file.get();
  NLMediaObject* masterRaw = master.get();
  NLMediaObject* tapeRaw = newTape.get();
  try {
    if (newTape) header.AddToTapeList(std::move(newTape));
    header.AddToFileList(std::move(file));
    bin.Add(std::move(master));
  } catch (...) {
    // What went in comes out again and goes with the lists' answers.
    if (bin.IndexOf(masterRaw) > 0) bin.Remove(masterRaw);
    header.RemoveMediaObject(fileRaw);
    if (tapeRaw) header.RemoveMediaObject(tapeRaw);
    throw;
  }
  return masterRaw;
}

// The number of an error that escaped one file of an import.
long ErrorOf(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const CTCLException& e) {
    return e.error;
  } catch (const std::bad_alloc&) {
    return memFullErr;
  } catch (...) {
    return paramErr;
  }
}

}  // namespace

// ---- the project's format ----

EditRate NLProjectEditor::GetProjectRate() const {
  int32_t scale = 0, frameDuration = 0;
  if (NLHeader* header = GetHeader()) header->GetFormatWordPair(&scale, &frameDuration);
  // A project made before its format was chosen plays at 30 frames.
  if (scale <= 0 || frameDuration <= 0) return EditRate{30, 1};
  return EditRate{scale, frameDuration};
}

void NLProjectEditor::GetProjectFrameSize(int32_t* width, int32_t* height) const {
  *width = *height = 0;
  if (NLHeader* header = GetHeader()) header->GetFrameSize(width, height);
}

// ---- dropped files and folders ----

void NLProjectEditor::ImportDroppedFiles(const std::vector<std::string>& paths, int bin,
                                         const NLBinCell* cell, bool foldersAsBins) {
  NLHeader* header = GetHeader();
  if (!header) return;
  std::vector<FSSpec> files;
  bool binMade = false;
  for (const std::string& dropped : paths) {
    std::string path = FollowShortcut(dropped);
    if (!IsFolder(path)) {
      FSSpec spec;
      OSErr result = MakeFileSpec(path, &spec);
      if (result != noErr && result != fnfErr) FailWithError(result);
      files.push_back(spec);
      continue;
    }
    std::vector<FSSpec> inFolder = CollectFolderFiles(path);
    if (!foldersAsBins) {
      files.insert(files.end(), inFolder.begin(), inFolder.end());
      continue;
    }
    header->GetBinList().AddBin(LastPathComponent(path).c_str(), 0);
    binMade = true;
    if (!inFolder.empty()) ImportMediaFile(inFolder, header->GetBinList().Count(), nullptr);
  }
  if (!files.empty()) ImportMediaFile(files, bin, cell);
  if (binMade) NotifyDependents(kNoticeBinRenamed, nullptr);
}

// ---- files into master clips ----

void NLProjectEditor::ImportMediaFile(const std::vector<FSSpec>& files, int bin,
                                      const NLBinCell* cell) {
  if (!GetBin(bin)) return;
  NLWaitCursor wait(*services_);
  NotifyBin(kNoticeProjectActionBegin, bin);
  NLBinCell current = cell ? *cell : NLBinCell{0, 0};
  FindFreeBinCell(cell != nullptr, &current, bin);
  bool stillsRefused = false;
  std::vector<std::string> otherStandard;  // the files of the other TV standard that came in
  const EditRate projectRate = GetProjectRate();
  for (const FSSpec& spec : files) {
    std::string path;
    std::string fileName;  // as the user knows it, for a refusal
    try {
      FailIfError(FSSpecToPath(spec, &path));
      fileName = LastPathComponent(path);
      const bool still = IsStillImageFile(path);
      if (still) {
        // A picture is no movie: the windows above may make one of it.
        path = services_->ConvertStillImage(path);
        if (path.empty()) FailWithError(kErrNotAMovie);
      }
      std::unique_ptr<NLDigitalData> movie = OpenMediaFile(path);
      int16_t check = kImportConform;
      if (still) {
        // The picture's movie lasts the duration chosen for it, often in one
        // frame: only its time scale becomes the project's, its frames keep
        // their durations.
        const EditRate rate = GetProjectRate();
        if (IsEngineMovie(*movie) && !MovieMatchesRate(*movie, rate))
          ConformMovieRate(*movie, rate, false);
        check = kImportNoCheck;
      }
      const bool other = !still && IsEngineMovie(*movie) && VideoFramesOfOtherStandard(*movie, projectRate);
      if (CreateMediaObjectForMovie(bin, std::move(movie), path, check, current) && other)
        otherStandard.push_back(fileName);
      PostTask(nullptr);
      FindFreeBinCell(true, &current, bin);
    } catch (...) {
      // The refusal names the file and says why in words: the reason is
      // judged from the bytes of the file that failed to open (the picture
      // itself, or the movie made of it).
      long error = ErrorOf(std::current_exception());
      if (error == kErrNotAMovie)
        stillsRefused = true;
      else if (error == userCanceledErr)  // the user said no: nothing to tell
        continue;
      else if (fileName.empty())
        services_->ReportError(error);
      else
        services_->ReportImportRefusal(fileName, ImportRefusalReason(path, error));
    }
  }
  NotifyBin(kNoticeProjectActionEnd, bin);
  if (stillsRefused) services_->ShowMessage(kStrStillImagesRefused);
  if (!otherStandard.empty()) {
    const bool pal = projectRate.denominator > 0 &&
                     std::fabs(double(projectRate.numerator) / projectRate.denominator - 25) < 0.01;
    services_->ReportOtherStandard(otherStandard, pal);
  }
}

NLMediaObject* NLProjectEditor::CreateMediaObjectForMovie(int bin,
                                                          std::unique_ptr<NLDigitalData> movie,
                                                          const std::string& path, int16_t kind,
                                                          NLBinCell cell) {
  NLHeader* header = GetHeader();
  NLComponentBin* target = GetBin(bin);
  if (!header || !target || !movie) FailWithError(paramErr);
  if (movie->HasPicture() <= 0 && movie->GetAudioChannelCount() <= 0)
    FailWithError(kErrMovieHasNoMedia);
  if (!CheckMovieRate(kind, *movie, GetProjectRate())) return nullptr;

  EditRate rate = movie->GetEditRate();
  int32_t start = 0, length = 0, numerator = 0, denominator = 0;
  if (!movie->GetSourceTimes(&start, &length, &numerator, &denominator)) length = 0;
  if (numerator > 0 && denominator > 0) {
    start = Convert(start, EditRate{numerator, denominator}, rate);
    length = Convert(length, EditRate{numerator, denominator}, rate);
  }
  // Nothing is made for a movie that lasts nothing: no tape, no file entry.
  if (length <= 0) return nullptr;

  // Everything is made aside first and goes into the project only when all
  // of it is there, so a failure leaves no tape, file entry or clip behind.
  std::string reel;
  NLMediaObject* tape = nullptr;
  std::unique_ptr<NLMediaObject> newTape;
  if (movie->GetReelName(&reel) && !reel.empty()) {
    tape = header->FindTapeByName(reel.c_str());
    if (!tape) {
      newTape = NewMediaObjectForFile(rate, movie->IsDropFrame(), reel.c_str());
      tape = newTape.get();
    }
  }
  int32_t audioSettings = 0;
  bool hasAudioSettings = GetAudioSettings(*movie, &audioSettings);
  bool dropFrame = movie->IsDropFrame();
  bool still = IsMediaStatus7(movie.get());

  std::string name = ClipNameOf(path);
  std::unique_ptr<NLMediaObject> file =
      NewMediaObjectForMovie(std::move(movie), rate, start, length, name.c_str());
  ModelCheck(file->HasFileDescriptor(), kErrMediaObjectRead);
  if (tape) file->CopyTracksFrom(tape);
  std::unique_ptr<NLMediaObject> master = NewMasterOf(*file);
  if (hasAudioSettings) master->SetDigitiseSpecs(audioSettings);
  if (dropFrame) {
    file->SetDropFrame(true);
    master->SetDropFrame(true);
  }
  if (still) {
    file->SetCompFlag32(true);
    master->SetCompFlag32(true);
    if (document_ && document_->WantsPlayCopies()) {
      try {
        file->AttachDigitalData();
      } catch (...) {
        // The play copy only plays faster: the still plays as it is.
      }
    }
  }
  SetItemCell(*master, cell);
  NLMediaObject* added =
      AddToProject(*header, *target, std::move(newTape), std::move(file), std::move(master));
  SetModified();
  NotifyItem(kNoticeBinItemAdded, added);
  return added;
}

bool NLProjectEditor::CheckMovieRate(int16_t kind, NLDigitalData& movie, const EditRate& rate) {
  if (kind == kImportNoCheck || !IsEngineMovie(movie)) return true;
  bool mismatch = !MovieMatchesRate(movie, rate);
  if (!MovieHasVideo(movie)) {
    // Sound has no frames to get wrong: it always plays at the project's rate.
    if (mismatch) ConformMovieRate(movie, rate, false);
    return true;
  }
  if (!mismatch && CountOffFrameDurations(movie, rate) == 0) return true;
  if (kind == kImportRefuseMismatch) return false;
  // Pictures of the other TV standard keep their own timing: the clip lasts
  // as long as its source, counted in the project's frames, and each frame
  // of the programme shows the source's picture at its time.
  if (VideoFramesOfOtherStandard(movie, rate)) {
    ConformMovieRate(movie, rate, false);
    return true;
  }
  // Pictures recorded at the project's rate keep their own timing, whatever
  // units it is counted in: retimed to whole units of another scale, a
  // 30000/1001 or 600-unit source would drift a frame every thousand.
  ConformMovieRate(movie, rate, !VideoFramesMatchRate(movie, rate));
  return true;
}

// ---- media of master clips ----

void NLProjectEditor::MasterMediaChanged(NLMediaObject* master) {
  try {
    RebuildThumbnails(master);
  } catch (...) {
    // A picture that cannot be made leaves its item without one: the media
    // has changed all the same, and the windows must hear of it.
  }
  NotifyItem(kNoticeMasterMediaChanged, master);
  if (NLCompositionEditor* editor = NLCompositionEditor::GetCurrent())
    editor->NotifyMasterClipUses(master);
}

bool NLProjectEditor::LinkMediaToMasterClip(NLMediaObject* master,
                                            std::unique_ptr<NLDigitalData> movie,
                                            const std::string& path, int16_t kind) {
  if (!master || !movie) FailWithError(paramErr);
  if (!CheckMovieRate(kind, *movie, GetProjectRate())) return false;
  NLMediaObject* file = master->GetRefMediaObject();
  if (!file || !file->HasFileDescriptor()) return false;

  EditRate movieRate = movie->GetEditRate();
  EditRate fileRate = file->GetEditRate();
  if (!EditRatesEqual(&movieRate, &fileRate)) FailWithError(kErrEditRateDiffers);
  if (std::max(movie->HasPicture(), 0) != file->CountTracksOfType(1) ||
      std::max(movie->GetAudioChannelCount(), 0) != file->CountTracksOfType(2))
    FailWithError(kErrTrackLayoutDiffers);
  bool still = IsMediaStatus7(movie.get());
  if (file->TestCompFlag32()) {
    if (!still) FailWithError(kErrMediaNotStill);
  } else if (still) {
    FailWithError(kErrMediaIsStill);
  } else if (master->IsAttached()) {
    int32_t start = 0, length = 0, numerator = 0, denominator = 0;
    if (!movie->GetSourceTimes(&start, &length, &numerator, &denominator)) length = 0;
    if (numerator > 0 && denominator > 0) {
      start = Convert(start, EditRate{numerator, denominator}, fileRate);
      length = Convert(length, EditRate{numerator, denominator}, fileRate);
    }
    int64_t physStart = file->GetPhysStart();
    int64_t physEnd = physStart + file->GetPhysLength();
    if (physStart < start || physEnd > int64_t(start) + length) FailWithError(kErrMediaTooShort);
  }

  std::unique_ptr<NLMediaDescriptor> descriptor = NewDescriptorForDigitalData(std::move(movie));
  ModelCheck(descriptor != nullptr, kErrMediaObjectRead);
  file->SetPlayMedia(nullptr);
  file->SetDescriptor(std::move(descriptor));
  if (still && document_ && document_->WantsPlayCopies()) {
    try {
      file->AttachDigitalData();
    } catch (...) {
      // Without a play copy the still plays as it is.
    }
  }
  file->RefreshFromMedia();
  master->RefreshFromMedia();
  MasterMediaChanged(master);
  SetModified();
  return true;
}

bool NLProjectEditor::RelinkMasterClip(NLMediaObject* master, const FSSpec& spec) {
  std::string path;
  FailIfError(FSSpecToPath(spec, &path));
  return LinkMediaToMasterClip(master, OpenMediaFile(path), path, kImportConform);
}

void NLProjectEditor::RemoveMediaFiles(const Items& clips, bool takeOffline) {
  NLHeader* header = GetHeader();
  if (!header) return;
  int32_t width = 0, height = 0;
  GetProjectFrameSize(&width, &height);
  // Every file once, in the order met: a play copy and its movie may name
  // the same file, and two clips may share one.
  std::vector<std::string> recorded;
  auto record = [&](NLDigitalData* data) {
    if (!data || data->IsPlaceholder()) return;
    for (const std::string& path : MediaFilesOf(*data))
      if (std::find(recorded.begin(), recorded.end(), path) == recorded.end())
        recorded.push_back(path);
  };
  for (NLComponent* item : clips) {
    auto* master = dynamic_cast<NLMediaObject*>(item);
    if (!master || !master->IsMaster()) continue;
    NLMediaObject* file = master->GetRefMediaObject();
    if (!file || !file->HasFileDescriptor() || file->IsDummy()) continue;
    if (NLMediaDescriptor* play = file->GetPlayMedia(); play && play != file->GetDescriptor()) {
      record(play->GetDigitalData());
      file->SetPlayMedia(nullptr);
    }
    record(file->GetDigitalData());
    // The placeholder takes the movie's place; the movie is released with
    // the data it replaces.
    file->ReadDescriptor(width, height);
    MasterMediaChanged(master);
    master->SetStart(master->GetStoredPhysStart());
    master->SetLengthCount(master->GetStoredPhysLength());
    NotifyItem(kNoticeMasterMediaChanged, master);
  }
  (void)takeOffline;  // the clips above are offline either way
  PostTask(nullptr);

  // A file that a clip still online plays from stays on the disk.
  std::set<std::string> inUse;
  NLComponentBin& files = header->GetFileList();
  for (int32_t k = 1; k <= files.Count(); ++k) {
    auto* file = dynamic_cast<NLMediaObject*>(files.Get(k));
    if (!file || !file->HasFileDescriptor() || file->IsDummy()) continue;
    for (NLMediaDescriptor* media : {file->GetDescriptor(), file->GetPlayMedia()})
      if (NLDigitalData* data = media ? media->GetDigitalData() : nullptr;
          data && !data->IsPlaceholder())
        for (const std::string& path : MediaFilesOf(*data)) inUse.insert(path);
  }
  bool skipped = false;
  services_->ReloadMovieMedia([&] {
    for (const std::string& path : recorded) {
      if (inUse.count(path)) continue;
      long result = services_->DeleteMediaFile(path);
      // A file already gone is as good as deleted.
      if (result == kErrMediaFileInUse)
        skipped = true;
      else if (result != noErr && result != fnfErr)
        FailWithError(result);
    }
  });
  if (skipped) FailWithError(kErrMediaFileInUse);
}

// ---- logged clips ----

NLMediaObject* NLProjectEditor::AddLoggedClip(const NLLoggedClip& logged) {
  NLHeader* header = GetHeader();
  NLComponentBin* target = GetBin(logged.bin);
  if (!header || !target || logged.length <= 0) FailWithError(paramErr);
  EditRate rate = GetProjectRate();
  int32_t width = 0, height = 0;
  GetProjectFrameSize(&width, &height);

  NLMediaObject* tape = header->FindTapeByName(logged.tapeName.c_str());
  std::unique_ptr<NLMediaObject> newTape;
  if (!tape) {
    newTape = NewMediaObjectForFile(rate, logged.dropFrame, logged.tapeName.c_str());
    tape = newTape.get();
  }
  std::unique_ptr<NLDigitalData> placeholder =
      MediaEngine().NewDummyMovie(rate, logged.length, 0, width, height);
  FailIfNull(placeholder.get());
  auto file = std::make_unique<NLMediaObject>(
      rate, logged.name.c_str(), logged.start, logged.length,
      std::make_unique<NLQuickTimeDescriptor>(std::move(placeholder)));
  file->NLComponent::SetPhysStart(logged.start);
  file->NLComponent::SetPhysLength(logged.length);
  file->AddTracks(std::max(logged.videoTracks, 0), 1);
  file->AddTracks(std::max(logged.audioTracks, 0), 2);
  file->CreateSubclip();
  file->CopyTracksFrom(tape);
  if (logged.dropFrame) file->SetDropFrame(true);

  std::unique_ptr<NLMediaObject> master = NewMasterOf(*file);
  master->SetDigitiseSpecs(logged.audioSettings);
  NLBinCell cell = logged.cell;
  if (cell.IsNone()) FindFreeBinCell(false, &cell, currentBin_);
  SetItemCell(*master, cell);
  NLMediaObject* added =
      AddToProject(*header, *target, std::move(newTape), std::move(file), std::move(master));
  NotifyItem(kNoticeBinItemAdded, added);
  PostTask(nullptr);
  return added;
}

// ---- ranges, durations, tracks and tapes ----

void NLProjectEditor::SetMasterClipRange(NLMediaObject* master, int32_t start, int32_t end) {
  if (!master || end < start) FailWithError(paramErr);
  NLMediaObject* file = master->GetRefMediaObject();
  if (!file) FailWithError(paramErr);
  int32_t physStart = master->GetPhysStart();
  if (start == physStart && end == physStart + master->GetPhysLength()) return;
  EditRate masterRate = master->GetEditRate();
  EditRate fileRate = file->GetEditRate();
  int32_t fileStart = Convert(start, masterRate, fileRate);
  int32_t fileEnd = Convert(end, masterRate, fileRate);
  file->NLComponent::SetPhysStart(fileStart);
  file->NLComponent::SetPhysLength(fileEnd - fileStart);
  file->SetStart(fileStart);
  file->SetLengthCount(fileEnd - fileStart);
  master->NLComponent::SetPhysStart(start);
  master->NLComponent::SetPhysLength(end - start);
  master->SetStart(start);
  master->SetLengthCount(end - start);
  // A placeholder is made again for the new range; real media stays (a new
  // placeholder in its place would take the clip offline).
  if (file->HasFileDescriptor() && file->IsDummy()) {
    int32_t width = 0, height = 0;
    GetProjectFrameSize(&width, &height);
    file->ReadDescriptor(width, height);
  }
  NotifyItem(kNoticeMasterMediaChanged, master);
}

void NLProjectEditor::SetMasterClipDuration(NLMediaObject* master, int32_t duration) {
  if (!master || duration < 1) FailWithError(paramErr);
  NLMediaObject* file = master->GetRefMediaObject();
  if (!file || !file->HasFileDescriptor()) return;
  TimeValue length{duration, master->GetEditRate()};
  if (NLDigitalData* data = file->GetDigitalData()) data->SetDuration(length);
  if (file->IsPlayMediaCurrent())
    if (NLDigitalData* play = file->GetPlayableData()) play->SetDuration(length);
  file->RefreshFromMedia();
  master->RefreshFromMedia();
  NotifyItem(kNoticeBinItemChanged, master);
}

void NLProjectEditor::AttachMasterClipMedia(NLMediaObject* master) {
  NLMediaObject* file = master ? master->GetRefMediaObject() : nullptr;
  if (!file || !file->HasFileDescriptor()) return;
  file->AttachDigitalData();
  MasterMediaChanged(master);
}

void NLProjectEditor::SetMasterClipTrackCounts(NLMediaObject* master, int32_t videoTracks,
                                               int32_t audioTracks) {
  NLMediaObject* file = master ? master->GetRefMediaObject() : nullptr;
  if (!file) FailWithError(paramErr);
  bool changed = false;
  for (auto [type, wanted] : {std::pair<uint16_t, int32_t>{1, videoTracks}, {2, audioTracks}}) {
    wanted = std::max(wanted, 0);
    for (NLMediaObject* media : {file, master}) {
      int32_t have = media->CountTracksOfType(type);
      if (have > wanted) {
        media->RemoveTracks(have - wanted, type);
        changed = true;
      }
      if (have < wanted) {
        media->AddTracks(wanted - have, type);
        // Each new track gets a source clip of the whole media, like the
        // tracks the media object was made with.
        for (int32_t n = 1; n <= media->CountTracks(); ++n) {
          if (media->GetTrackComponent(n)) continue;
          auto* clip = new NLSourceClip(media->GetEditRate(), media->GetName().c_str(),
                                        media->GetLengthCount(), media->NLComponent::GetStart(),
                                        nullptr, int16_t(n));
          clip->SetSourceTrack(int16_t(n));
          media->AddTrackForComponent(n, clip, true);
        }
        NLMediaObject* ref = media == master ? file : file->GetRefMediaObject();
        if (ref) media->CopyTracksFrom(ref);
        changed = true;
      }
    }
  }
  if (changed) NotifyItem(kNoticeMasterMediaChanged, master);
}

void NLProjectEditor::SetMasterClipTape(NLMediaObject* master, NLMediaObject* tape) {
  NLMediaObject* file = master ? master->GetRefMediaObject() : nullptr;
  if (!file || !tape) FailWithError(paramErr);
  file->CopyTracksFrom(tape);
  NotifyItem(kNoticeMasterTapeChanged, master);
}
