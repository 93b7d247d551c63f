#pragma once
// The root of a project: what the project file's HEAD carries. It owns the
// user's bins, the two system bins that list every media object ("Tape
// List": one per tape; "File List": one per media file) and the project
// preferences, writes them to the HEAD's object spine and reads them back.
#include <cstdint>
#include <memory>
#include <string>

#include "model/NLComponentBin.h"
#include "model/NLOMFObject.h"
#include "model/NLPreset.h"
#include "storage/toolkit/OMTypes.h"

class MediaFileFinder;
class NLMediaObject;
class NLModelDocument;
class NLNInputFilter;
class NLProjectPreferences;

constexpr uint8_t kFileVersionMajor = 5;
constexpr uint8_t kFileVersionMinor = 0;
constexpr const char* kTapeListName = "Tape List";
constexpr const char* kFileListName = "File List";

class NLHeader : public NLOMFObject {
 public:
  // A new project with one bin and preferences from the settings block.
  NLHeader(NLModelDocument* document, const uint8_t (&settings)[kSettingsBlockSize]);
  // A project read from the file whose HEAD is given.
  NLHeader(NLModelDocument* document, omfObject_t head);
  ~NLHeader() override;

  void Read(NLHeader* context, omfObject_t head) override;
  void Write(omfObject_t head, omfObject_t* ignored) override;

  NLBinList& GetBinList() { return *bins_; }
  NLComponentBin& GetTapeList() { return *tapeList_; }
  NLComponentBin& GetFileList() { return *fileList_; }
  NLProjectPreferences* GetPreferences() const { return preferences_.get(); }
  void SetPreferences(std::unique_ptr<NLProjectPreferences> preferences);
  NLModelDocument* GetDocument() const { return document_; }

  uint8_t GetFileVersionMajor() const { return version_[0]; }
  uint8_t GetFileVersionMinor() const { return version_[1]; }
  bool GetChangedWhileReading() const { return changedWhileReading_; }
  void SetChangedWhileReading(bool changed) { changedWhileReading_ = changed; }
  int32_t GetMissingMediaCount() const { return missingMedia_; }
  void CountMissingMedia() { ++missingMedia_; }
  bool GetKeepLooking() const { return keepLooking_; }
  void SetKeepLooking(bool keep) { keepLooking_ = keep; }
  // Present only while the project is read.
  MediaFileFinder* GetMediaFileFinder() const { return finder_.get(); }

  void AddToTapeList(std::unique_ptr<NLMediaObject> media);
  void AddToFileList(std::unique_ptr<NLMediaObject> media);
  bool AddTapeOfMediaObject(std::unique_ptr<NLMediaObject>& media);
  NLMediaObject* FindTapeByName(const char* name) const;
  NLMediaObject* FindTapeByMobID(const omfUID_t& id) const;
  NLMediaObject* FindFileByMobID(const omfUID_t& id) const;
  NLMediaObject* FindInBinsByMobID(const omfUID_t& id) const;
  // Whether the tape list, the file list or a bin holds this very object.
  bool ContainsMediaObject(const NLMediaObject* media) const;
  bool IsMediaObjectReferenced(NLMediaObject* media) const;
  // Takes the media object out of where it is listed; the caller owns it.
  std::unique_ptr<NLComponent> RemoveMediaObject(NLMediaObject* media);
  bool RemoveUnusedTape(const char* name);
  bool RenameTape(const char* oldName, const char* newName);
  int32_t IndexOfBinContaining(const NLComponent* component) const;
  void AddToBin(std::unique_ptr<NLComponent> component, int16_t bin);
  int32_t RemoveBinIfEmpty(int16_t bin);
  NLNInputFilter* FindFirstNInputFilter() const;
  void GetFormatWordPair(int32_t* first, int32_t* second) const;
  void GetFrameSize(int32_t* width, int32_t* height) const;
  void GetFullFrameSize(int32_t* width, int32_t* height) const;
  // 16.16 ratios of the composition's frame to the full frame; 1.0 when the
  // full frame is not known (zero).
  void GetFrameScale(int32_t* horizontal, int32_t* vertical) const;

 private:
  void MakeMissingParts();

  std::unique_ptr<NLBinList> bins_;
  NLModelDocument* document_ = nullptr;
  std::unique_ptr<NLProjectPreferences> preferences_;
  uint8_t version_[2] = {kFileVersionMajor, kFileVersionMinor};
  bool changedWhileReading_ = false;
  int32_t missingMedia_ = 0;
  bool keepLooking_ = true;
  std::unique_ptr<NLComponentBin> tapeList_;
  std::unique_ptr<NLComponentBin> fileList_;
  std::unique_ptr<MediaFileFinder> finder_;
};

// Whether a source clip inside the component (through nested groups and
// sequences, and the effect rows of its tracks) plays the mob id.
bool PlaysMob(NLComponent* component, const omfUID_t& id);
