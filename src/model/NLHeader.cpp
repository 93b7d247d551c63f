/*
 * Builds a project's contents from a settings block or from a file's HEAD, writes them back, and
 * answers questions about which media is listed where and what still uses it. Reading makes one
 * object for each element of the HEAD's object spine, sorts it by class and bin name into the
 * members, then fills whatever the file lacked. The lookups and removals assume that this has
 * finished, since they use the two system lists without a null check. Media objects are linked by
 * mob ID rather than by pointer, so the usage tests compare IDs across the lists and bins.
 * Positions in bins and in the bin list count from 1.
 */
#include "model/NLHeader.h"

#include "foundation/MediaFileFinder.h"
#include "model/ModelErrors.h"
#include "model/ModelServices.h"
#include "model/NLMediaDescriptor.h"
#include "model/NLMediaObject.h"
#include "model/NLNInputFilter.h"
#include "model/NLProjectPreferences.h"
#include "model/NLSequence.h"
#include "model/NLSuperTrack.h"
#include "model/NLClip.h"
#include "model/ObjectFactory.h"
#include "model/PrivateProperties.h"
#include "storage/compat/OMCompat.h"

#include <cstring>

namespace {

bool SameName(const NLComponentBin& bin, const char* name) {
  return std::strcmp(bin.Name(), name) == 0;
}

// Returns the first media object in bin order that passes the test, or null. Components of other
// classes, such as compositions kept in the same bin, are skipped, so the test can rely on getting
// a media object.
template <class Test>
NLMediaObject* FindIn(const NLComponentBin& bin, Test test) {
  for (int32_t k = 1; k <= bin.Count(); ++k)
    if (auto* media = dynamic_cast<NLMediaObject*>(bin.Get(k)); media && test(*media)) return media;
  return nullptr;
}

// The descriptor's class decides which list a media object belongs to. One that is neither tape
// nor file is looked for in the user's bins.
bool IsTape(const NLMediaObject& media) {
  return dynamic_cast<NLTapeDescriptor*>(media.GetDescriptor()) != nullptr;
}
bool IsFile(const NLMediaObject& media) {
  return dynamic_cast<NLFileDescriptor*>(media.GetDescriptor()) != nullptr;
}

}  // namespace

// Walks the component tree depth first and stops at the first source clip with the ID; a null
// component counts as not playing it. The sequence test has to precede the track group test,
// because a sequence is itself a filter and so a track group, and would otherwise be searched by
// tracks instead of by components.
bool PlaysMob(NLComponent* component, const omfUID_t& id) {
  if (!component) return false;
  if (auto* clip = dynamic_cast<NLSourceClip*>(component))
    return MobIDsEqual(clip->GetSourceID(), id);
  if (auto* sequence = dynamic_cast<NLSequence*>(component)) {
    for (int32_t k = 1; k <= sequence->CountComponents(); ++k)
      if (PlaysMob(sequence->GetNthComponent(k), id)) return true;
  } else if (auto* group = dynamic_cast<NLTrackGroup*>(component)) {
    for (int32_t k = 1; k <= group->CountTracks(); ++k) {
      if (PlaysMob(group->GetTrackComponent(k), id)) return true;
      if (auto* super = dynamic_cast<NLSuperTrack*>(group->GetTrack(k)))
        for (int32_t row = 1; row <= super->CountFilterTracks(); ++row)
          if (PlaysMob(super->GetFilterTrack(row), id)) return true;
    }
  }
  return false;
}

NLHeader::NLHeader(NLModelDocument* document, const uint8_t (&settings)[kSettingsBlockSize])
    : bins_(std::make_unique<NLBinList>(1)),
      document_(document),
      preferences_(std::make_unique<NLProjectPreferences>()),
      tapeList_(std::make_unique<NLComponentBin>(kTapeListName, 0)),
      fileList_(std::make_unique<NLComponentBin>(kFileListName, 0)) {
  bins_->SetOwner(this);
  preferences_->SetOwner(this);
  tapeList_->SetOwner(this);
  fileList_->SetOwner(this);
  preferences_->SetSettings(settings);
}

// Unlike the constructor above, this leaves the preferences and both system lists null, because
// Read takes a null list as the sign that the file's own list has not been met yet.
NLHeader::NLHeader(NLModelDocument* document, omfObject_t head)
    : bins_(std::make_unique<NLBinList>()), document_(document) {
  bins_->SetOwner(this);
  // Whatever was read is deleted by the members if reading fails.
  Read(nullptr, head);
}

// The resets fix the order of destruction: the bins go before the two system lists. Left to the
// members' reverse declaration order, the lists would go first.
NLHeader::~NLHeader() {
  preferences_.reset();
  bins_.reset();
  fileList_.reset();
  tapeList_.reset();
}

void NLHeader::SetPreferences(std::unique_ptr<NLProjectPreferences> preferences) {
  preferences_ = std::move(preferences);
  if (preferences_) preferences_->SetOwner(this);
}

// The preferences are appended first, so that on reading the document's blank movie is made from
// them before the bins that follow are read. Empty system lists are left out of the file;
// MakeMissingParts makes them again.
void NLHeader::Write(omfObject_t head, omfObject_t*) {
  version_[0] = kFileVersionMajor;
  version_[1] = kFileVersionMinor;
  int16_t order = 0x4949;
  ModelCheck(WritePrivateBytes(head, kPrjpFileVersion, version_, 2) &&
                 omfsCompatWriteByteOrder(head, &order),
             kErrHeaderWrite);
  // Each part creates its own object in the file and hands it back; a part that yields none fails
  // the whole write.
  auto append = [&](NLOMFObject& part) {
    omfObject_t object = nullptr;
    part.Write(head, &object);
    ModelCheck(object && omfsCompatAppendObjectSpine(head, object), kErrHeaderWrite);
    Shell().ClearProgressStatus();
  };
  if (!preferences_) SetPreferences(std::make_unique<NLProjectPreferences>());
  append(*preferences_);
  if (tapeList_->Count() > 0) append(*tapeList_);
  if (fileList_->Count() > 0) append(*fileList_);
  for (int32_t k = 1; k <= bins_->Count(); ++k) append(*bins_->Get(k));
  // Reached only when each part was written, so a failed write keeps the mark.
  changedWhileReading_ = false;
}

// The version is checked before any element is read: with major 5 here, a file of 5 or lower goes
// on and one of 6 is refused, while the minor is not compared. The finder has to exist before the
// loop, since objects can ask for it while they are read.
void NLHeader::Read(NLHeader*, omfObject_t head) {
  missingMedia_ = 0;
  keepLooking_ = true;
  ResetMissingMediaQuestion();
  ModelCheck(ReadPrivateBytes(head, kPrjpFileVersion, version_, 2), kErrHeaderRead);
  // Majors above ours (128 to 255 included) come from a newer program.
  ModelCheck(version_[0] <= kFileVersionMajor, kErrNewerFile);
  SetLegacyPropertyNames(false);
  finder_ = std::make_unique<MediaFileFinder>(document_ ? document_->GetPathName().c_str() : "");
  int32_t count = omfsCompatLengthObjectSpine(head);
  for (int32_t k = 1; k <= count; ++k) {
    omfObject_t element = nullptr;
    ModelCheck(omfsCompatGetNthObjectSpine(head, k, &element) && element, kErrHeaderRead);
    std::unique_ptr<NLOMFObject> object = CreateObjectForClass(this, element);
    ReadStoredChild(*object, this, element);
    // The first bin with a system list's name fills that list; a second one with the same name
    // lands among the user's bins. Objects that are neither bins nor preferences are destroyed at
    // the end of the pass.
    if (dynamic_cast<NLComponentBin*>(object.get())) {
      std::unique_ptr<NLComponentBin> bin(static_cast<NLComponentBin*>(object.release()));
      if (!fileList_ && SameName(*bin, kFileListName)) {
        fileList_ = std::move(bin);
        fileList_->SetOwner(this);
      } else if (!tapeList_ && SameName(*bin, kTapeListName)) {
        tapeList_ = std::move(bin);
        tapeList_->SetOwner(this);
      } else {
        bins_->AdoptBin(std::move(bin));
      }
    } else if (dynamic_cast<NLProjectPreferences*>(object.get())) {
      SetPreferences(std::unique_ptr<NLProjectPreferences>(
          static_cast<NLProjectPreferences*>(object.release())));
      if (document_) document_->CreateBlankMovie(*preferences_);
    }
    Shell().ClearProgressStatus();
  }
  MakeMissingParts();
  finder_.reset();
}

void NLHeader::MakeMissingParts() {
  if (!tapeList_) {
    tapeList_ = std::make_unique<NLComponentBin>(kTapeListName, 0);
    tapeList_->SetOwner(this);
  }
  if (!fileList_) {
    fileList_ = std::make_unique<NLComponentBin>(kFileListName, 0);
    fileList_->SetOwner(this);
  }
  if (!preferences_) SetPreferences(std::make_unique<NLProjectPreferences>());
}

void NLHeader::AddToTapeList(std::unique_ptr<NLMediaObject> media) {
  tapeList_->Add(std::move(media));
}
void NLHeader::AddToFileList(std::unique_ptr<NLMediaObject> media) {
  fileList_->Add(std::move(media));
}

// The pointer is taken by reference so that the caller keeps the media object when the answer is
// false, which happens when it is no tape or its tape name is already listed. After true the
// caller's pointer is empty.
bool NLHeader::AddTapeOfMediaObject(std::unique_ptr<NLMediaObject>& media) {
  auto* tape = dynamic_cast<NLTapeDescriptor*>(media->GetDescriptor());
  if (!tape || FindTapeByName(tape->GetName().c_str())) return false;
  AddToTapeList(std::move(media));
  return true;
}

NLMediaObject* NLHeader::FindTapeByName(const char* name) const {
  return FindIn(*tapeList_, [&](NLMediaObject& m) {
    auto* tape = dynamic_cast<NLTapeDescriptor*>(m.GetDescriptor());
    return tape && tape->GetName() == name;
  });
}

NLMediaObject* NLHeader::FindTapeByMobID(const omfUID_t& id) const {
  return FindIn(*tapeList_, [&](NLMediaObject& m) { return MobIDsEqual(m.GetMobID(), id); });
}

NLMediaObject* NLHeader::FindFileByMobID(const omfUID_t& id) const {
  return FindIn(*fileList_, [&](NLMediaObject& m) { return MobIDsEqual(m.GetMobID(), id); });
}

NLMediaObject* NLHeader::FindInBinsByMobID(const omfUID_t& id) const {
  for (int32_t b = 1; b <= bins_->Count(); ++b)
    if (NLMediaObject* found =
            FindIn(*bins_->Get(b), [&](NLMediaObject& m) { return MobIDsEqual(m.GetMobID(), id); }))
      return found;
  return nullptr;
}

// Compares addresses, not mob IDs, so another object with an equal ID does not count.
bool NLHeader::ContainsMediaObject(const NLMediaObject* media) const {
  auto same = [&](NLMediaObject& m) { return &m == media; };
  if (FindIn(*tapeList_, same) || FindIn(*fileList_, same)) return true;
  for (int32_t b = 1; b <= bins_->Count(); ++b)
    if (FindIn(*bins_->Get(b), same)) return true;
  return false;
}

// Follows the links one level up: a tape is in use when a listed file refers to it, a file when a
// media object in a bin does. Other media is also in use when a track group in a bin plays it.
bool NLHeader::IsMediaObjectReferenced(NLMediaObject* media) const {
  const omfUID_t& id = media->GetMobID();
  auto refersTo = [&](NLMediaObject& m) { return MobIDsEqual(m.GetRefMobID(), id); };
  if (IsTape(*media)) return FindIn(*fileList_, refersTo) != nullptr;
  for (int32_t b = 1; b <= bins_->Count(); ++b) {
    if (FindIn(*bins_->Get(b), refersTo)) return true;
    if (IsFile(*media)) continue;
    NLComponentBin* bin = bins_->Get(b);
    for (int32_t k = 1; k <= bin->Count(); ++k)
      if (dynamic_cast<NLTrackGroup*>(bin->Get(k)) && PlaysMob(bin->Get(k), id)) return true;
  }
  return false;
}

// Looks only in the place that the descriptor calls for. The result is null when the object is in
// none of the bins, and a removed one has its owner cleared because it no longer belongs to this
// project.
std::unique_ptr<NLComponent> NLHeader::RemoveMediaObject(NLMediaObject* media) {
  std::unique_ptr<NLComponent> removed;
  if (IsTape(*media))
    removed = tapeList_->Remove(media);
  else if (IsFile(*media))
    removed = fileList_->Remove(media);
  else if (int32_t b = IndexOfBinContaining(media); b > 0)
    removed = bins_->Get(b)->Remove(media);
  if (removed) removed->SetOwner(nullptr);
  return removed;
}

// The removed tape is destroyed here, as the result of Remove is dropped. False means either that
// no tape has the name or that a listed file still refers to it.
bool NLHeader::RemoveUnusedTape(const char* name) {
  NLMediaObject* tape = FindTapeByName(name);
  if (!tape) return false;
  const omfUID_t id = tape->GetMobID();
  if (FindIn(*fileList_, [&](NLMediaObject& m) { return MobIDsEqual(m.GetRefMobID(), id); }))
    return false;
  tapeList_->Remove(tape);
  return true;
}

// Names stay unique in the tape list, which FindTapeByName depends on. Renaming a listed tape to
// its present name therefore returns false as well.
bool NLHeader::RenameTape(const char* oldName, const char* newName) {
  if (FindTapeByName(newName)) return false;
  NLMediaObject* tape = FindTapeByName(oldName);
  auto* descriptor = tape ? dynamic_cast<NLTapeDescriptor*>(tape->GetDescriptor()) : nullptr;
  if (!descriptor) return false;
  descriptor->SetName(newName);
  return true;
}

int32_t NLHeader::IndexOfBinContaining(const NLComponent* component) const {
  for (int32_t b = 1; b <= bins_->Count(); ++b)
    if (bins_->Get(b)->IndexOf(component) > 0) return b;
  return -1;
}

void NLHeader::AddToBin(std::unique_ptr<NLComponent> component, int16_t bin) {
  bins_->AddToBin(bin, std::move(component));
}

// Returns how many components keep the bin alive. Zero covers both a bin just removed and an index
// without a bin.
int32_t NLHeader::RemoveBinIfEmpty(int16_t bin) {
  NLComponentBin* target = bins_->Get(bin);
  if (!target) return 0;
  if (target->Count() > 0) return target->Count();
  bins_->RemoveAt(bin);
  return 0;
}

NLNInputFilter* NLHeader::FindFirstNInputFilter() const {
  for (int32_t b = 1; b <= bins_->Count(); ++b)
    for (int32_t k = 1; k <= bins_->Get(b)->Count(); ++k)
      if (auto* filter = dynamic_cast<NLNInputFilter*>(bins_->Get(b)->Get(k))) return filter;
  return nullptr;
}

// Needs preferences to be set, as do the two size getters below.
void NLHeader::GetFormatWordPair(int32_t* first, int32_t* second) const {
  *first = preferences_->SettingsWord(60);
  *second = preferences_->SettingsWord(64);
}

void NLHeader::GetFrameSize(int32_t* width, int32_t* height) const {
  *width = preferences_->SettingsWord(68);
  *height = preferences_->SettingsWord(72);
}

void NLHeader::GetFullFrameSize(int32_t* width, int32_t* height) const {
  *width = preferences_->SettingsWord(352);
  *height = preferences_->SettingsWord(356);
}

// Without a top composition the width and height stay 0, so the scale is 0 unless the full size is
// 0 too.
void NLHeader::GetFrameScale(int32_t* horizontal, int32_t* vertical) const {
  int32_t width = 0, height = 0, fullWidth = 0, fullHeight = 0;
  if (document_ && document_->GetTopComposition())
    document_->GetTopComposition()->GetFrameSize(&width, &height);
  GetFullFrameSize(&fullWidth, &fullHeight);
  // A part of 360 in a whole of 720 gives 23592960 / 720 = 32768, which is 0.5 in 16.16. The shift
  // is done in 64 bits because parts from 32768 up would overflow 32, and the division drops the
  // remainder.
  auto ratio = [](int32_t part, int32_t whole) {
    return whole == 0 ? int32_t(0x10000) : int32_t((int64_t(part) << 16) / whole);
  };
  *horizontal = ratio(width, fullWidth);
  *vertical = ratio(height, fullHeight);
}
