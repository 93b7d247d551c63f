#pragma once
// Media objects: a clip of media on file or tape (a track group whose tracks
// describe its channels, each holding a source clip of the whole media), and
// the playable media behind it. Media objects refer to each other by mob id:
// a subclip to its master, a master to the media of its file, a file's media
// to the tape it was captured from. The digital data is the media engine's
// object; the model only owns and asks it.
#include <cstdint>
#include <memory>
#include <string>

#include "model/NLDigitalData.h"
#include "model/NLTrackGroup.h"
#include "storage/toolkit/OMTypes.h"

class NLMediaDescriptor;

bool MobIDsEqual(const omfUID_t& a, const omfUID_t& b);
bool MobIDIsZero(const omfUID_t& id);

// References are followed at most this deep: no real project chains more
// than a handful (subclip, master, file, tape), and a crafted file must not
// hang a load with a cycle.
constexpr int kMaxMediaReferenceDepth = 16;
constexpr int32_t kUsageMaster = 7;
constexpr uint32_t kMediaFlag32 = 32;

class NLMediaObject : public NLTrackGroup {
 public:
  NLMediaObject();
  // A new mob id; with a file descriptor the tracks are built from its media.
  NLMediaObject(const EditRate& rate, const char* name, int32_t start, int32_t length,
                std::unique_ptr<NLMediaDescriptor> descriptor);
  NLMediaObject(const NLMediaObject& other);
  ~NLMediaObject() override;
  NLOMFObject* Clone() const override { return new NLMediaObject(*this); }

  void Read(NLHeader* context, omfObject_t object) override;
  void Write(omfObject_t file, omfObject_t* object) override;
  // The stored length, not the tracks'.
  TimeValue GetLength() const override { return NLComponent::GetLength(); }
  void SetStart(int32_t start) override;
  void SetLength(const TimeValue& length) override;
  void ChangeEditRate(const EditRate& rate) override;
  void SetName(const char* name) override;
  int32_t GetPhysStart() override;
  int32_t GetPhysLength() override;
  void BuildThumbnail() override;
  // 1 online media of a file, 2 a tape, else the referenced object's (4
  // when none).
  int32_t GetMediaKind() override;
  // The kinds of its tracks as a mask: 1 video, 2 sound (what its clips
  // classify and picture themselves by).
  int32_t GetChannelKinds() const;

  const omfUID_t& GetMobID() const { return mobID_; }
  void SetMobID(const omfUID_t& id) { mobID_ = id; }
  // Filled from the cached referenced object when it is all zero.
  const omfUID_t& GetRefMobID();
  void SetRefMobID(const omfUID_t& id) { refMobID_ = id; }
  NLMediaDescriptor* GetDescriptor() const { return descriptor_.get(); }
  void SetDescriptor(std::unique_ptr<NLMediaDescriptor> descriptor);
  NLMediaDescriptor* GetPlayMedia() const;
  void SetPlayMedia(std::unique_ptr<NLMediaDescriptor> media);
  bool HasFileDescriptor() const;
  bool HasTapeDescriptor() const;
  int32_t GetUsageCode() const { return usageCode_; }
  bool IsMaster() const { return usageCode_ == kUsageMaster; }
  // Listed by the document's header (its tape list, file list or a bin).
  bool IsAttached() override;
  bool TestCompFlag32() const { return GetCompFlags() & kMediaFlag32; }
  void SetCompFlag32(bool on) {
    SetCompFlags(on ? GetCompFlags() | kMediaFlag32 : GetCompFlags() & ~kMediaFlag32);
  }
  void SetMaster(bool master) { usageCode_ = master ? kUsageMaster : 0; }
  int32_t GetDigitiseSpecs() const { return digSpecs_; }
  void SetDigitiseSpecs(int32_t specs) { digSpecs_ = specs; }

  // The media object of the reference id, resolved on first use through the
  // project header (kErrMediaObjectMissing when the header does not hold it).
  NLMediaObject* GetRefMediaObject();
  // The first master along the references; itself when there is none.
  NLMediaObject* GetMaster();
  NLMediaObject* GetMediaFileObject();
  // Where the first frame of the media's movie stands, in this object's
  // rate: the start the movie itself gives (a movie captured with handles
  // starts at the tape's frame its first handle came from, before the
  // clip's in point). False when there is no movie to tell (offline media,
  // a placeholder) or the movie's times do not hold the range, and the
  // media then starts where its range does.
  bool GetMovieStart(int32_t* start);
  // Makes ref the referenced object and every track's clip refer to it.
  void CopyTracksFrom(NLMediaObject* ref);

  NLDigitalData* GetDigitalData();
  // The play copy's data when there is one (made now when loading asked for
  // it), else the media's.
  NLDigitalData* GetPlayableData();
  bool IsPlayMediaCurrent() { return GetPlayableData() != GetDigitalData(); }
  bool IsDummy();
  int32_t GetMediaStatus() { return ::GetMediaStatus(GetDigitalData()); }
  bool HasMediaStatus(int32_t status) { return GetMediaStatus() == status; }
  std::string GetTapeName();
  void SetAudioLevelOfAudioTracks(int32_t level);
  // Whether a play copy waits to be made (loading defers it to first use).
  bool PlayCopyPending() const { return playCopyPending_; }

  // A request of a clip for its media, in the clip's rate, taken to the
  // media: the track's component without descriptor, the digital data of a
  // file, nothing for a tape.
  virtual void ConvertTimesToMaster(int16_t track, int16_t selector, int16_t* kind, intptr_t* out,
                                    TimeValue* time, TimeValue* duration, NLRequest* record);

  // One source clip per track, each of the whole media.
  void CreateSubclip();
  // A new object of the same times and tracks referring to ref (or this).
  std::unique_ptr<NLMediaObject> Duplicate(NLMediaObject* ref);
  // Start, length and physical range from the media (or clamped into the
  // physical range of a master).
  void RefreshFromMedia();
  // A placeholder movie standing in for media that failed to open.
  void ReadDescriptor(int32_t width, int32_t height);
  // Re-compresses the media into a play copy in the temporary folder.
  void AttachDigitalData();

 private:
  NLHeader* Header() const;
  int32_t PhysicalValue(bool start);
  void BuildTracksFromMedia();

  omfUID_t mobID_ = {};
  std::unique_ptr<NLMediaDescriptor> descriptor_;
  int32_t usageCode_ = 0;
  omfUID_t refMobID_ = {};
  NLMediaObject* refObject_ = nullptr;
  int32_t digSpecs_ = 0;
  std::unique_ptr<NLMediaDescriptor> playMedia_;
  NLHeader* header_ = nullptr;
  bool playCopyPending_ = false;
  bool physStartCached_ = false, physLengthCached_ = false;
};

// ---- making media objects ----
// A descriptor for the data: of a composition movie or of a plain movie;
// null for other data.
std::unique_ptr<NLMediaDescriptor> NewDescriptorForDigitalData(std::unique_ptr<NLDigitalData> data);
std::unique_ptr<NLMediaDescriptor> NewTapeDescriptor(const char* name);
// A media object of the movie, its physical range the same as its range.
std::unique_ptr<NLMediaObject> NewMediaObjectForMovie(std::unique_ptr<NLDigitalData> movie,
                                                      const EditRate& rate, int32_t start,
                                                      int32_t length, const char* name);
// The media object of a tape: named by it, with its tape descriptor.
std::unique_ptr<NLMediaObject> NewMediaObjectForFile(const EditRate& rate, bool dropFrame,
                                                     const char* tapeName);
