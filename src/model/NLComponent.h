#pragma once
// The base of everything that occupies time in a composition. Every count a
// component stores is in its own edit rate (30/1 unless set).
#include <cstdint>
#include <memory>
#include <string>

#include "foundation/TimeValue.h"
#include "graphics/PixMap.h"
#include "model/NLLinkRegistry.h"
#include "model/NLOMFObject.h"
#include "model/PackedText.h"

class NLKeyFrameList;
class NLModelDocument;

constexpr long kDefaultThumbnail = 19000;

// Request selectors of DispatchAtTime.
enum : int16_t {
  kSelectVideo = 1,
  kSelectAudio = 2,
  kSelectPrepare = 6,
  kSelectRenderKind = 1000,
  kSelectCount = 1001,
};

// The fields of the media engine's request record that the model sets or
// tests.
struct NLRequest {
  uint32_t flags = 0;  // 4: set by a picture clip asked kSelectRenderKind
  int16_t kind = 0;
  NLComponent* requester = nullptr;
  int32_t count = 0;
  int32_t word6 = 0;
};

// The default thumbnail: a pixel map of the media engine, owned by the
// component that built it; the model only keeps and releases it.
class NLThumbnail {
 public:
  virtual ~NLThumbnail() = default;
};

constexpr uint32_t kComponentDropFrame = 1;  // bit of the component flags

class NLComponent : public NLOMFObject {
 public:
  NLComponent();
  NLComponent(NLOMFObject* owner, const EditRate& rate, const char* name);
  NLComponent(const EditRate& rate, const char* name);
  // Copies everything but the thumbnail, the markers and the link id.
  NLComponent(const NLComponent& other);
  ~NLComponent() override;

  void Read(NLHeader* context, omfObject_t object) override;
  void Write(omfObject_t file, omfObject_t* object) override;

  virtual void DispatchAtTime(int16_t selector, int16_t* kind, intptr_t* out, TimeValue* time,
                              TimeValue* duration, NLRequest* record) {}
  void DispatchAtTimeInRate(int16_t selector, int16_t* kind, intptr_t* out, TimeValue* time,
                            TimeValue* duration, NLRequest* record);
  virtual intptr_t QueryAtTime(const TimeValue& time);
  intptr_t QueryAtTimeInRate(const TimeValue& time);

  virtual int32_t GetStart() const { return start_; }
  virtual void SetStart(int32_t start) { start_ = start; }
  virtual int32_t GetLengthCount() const;
  virtual void SetLengthCount(int32_t count);
  virtual TimeValue GetLength() const;
  virtual void SetLength(const TimeValue& length) { length_ = length.count; }
  int32_t GetEffStartOff() const { return effStartOff_; }
  virtual void SetEffStartOff(int32_t offset) { effStartOff_ = offset; }
  int32_t GetEffEndOff() const { return effEndOff_; }
  virtual void SetEffEndOff(int32_t offset) { effEndOff_ = offset; }
  TimeValue GetEffectiveLength() const;
  int32_t GetEffectiveLengthCount() const;
  int32_t GetEffectiveStart() const { return GetStart() + effStartOff_; }
  int32_t GetEnd() const { return GetStart() + GetLengthCount(); }
  void GetEffectiveExtent(int32_t* start, int32_t* end);

  int32_t GetStoredPhysStart() const { return physStart_; }
  virtual int32_t GetPhysStart();
  virtual void SetPhysStart(int32_t start);
  virtual int32_t GetMasterPhysStart() { return GetPhysStart(); }
  int32_t GetStoredPhysLength() const { return physLength_; }
  virtual int32_t GetPhysLength();
  virtual void SetPhysLength(int32_t length);
  virtual int32_t GetMasterPhysLength() { return GetPhysLength(); }

  const EditRate& GetEditRate() const { return rate_; }
  void SetEditRate(const EditRate& rate) { rate_ = rate; }
  virtual void ChangeEditRate(const EditRate& rate);
  long GetFramesPerSecond() const;
  int32_t ConvertToEditRate(const TimeValue& value) const;

  virtual std::string GetName();
  virtual void SetName(const char* name);
  const char* GetComments() const { return comments_ ? comments_->c_str() : ""; }
  void SetComments(const char* comments);
  void GetSize(int32_t* h, int32_t* v) const { *h = hSize_, *v = vSize_; }
  void SetSize(int32_t h, int32_t v) { hSize_ = h, vSize_ = v; }
  void GetLocation(int32_t* h, int32_t* v) const { *h = hLoc_, *v = vLoc_; }
  void SetLocation(int32_t h, int32_t v) { hLoc_ = h, vLoc_ = v; }
  // The same location as a point of the window's 16-bit coordinates.
  Point GetLocationPoint() const { return Point{int16_t(vLoc_), int16_t(hLoc_)}; }
  void SetLocationPoint(Point point) { SetLocation(point.h, point.v); }
  TimeValue GetPositionInSequence();
  int32_t GetCachedPosition() const { return position_; }
  void SetCachedPosition(int32_t position) { position_ = position; }

  NLThumbnail* GetThumbnail();
  // The default picture (kDefaultThumbnail); clips and media show their media.
  virtual void BuildThumbnail();
  void SetThumbnail(std::unique_ptr<NLThumbnail> thumbnail) { thumbnail_ = std::move(thumbnail); }
  NLModelDocument* GetDocument() const;

  virtual void AddMarker(int32_t time);
  virtual void RemoveMarker(int32_t time);
  virtual int32_t CountMarkers() const;
  virtual int32_t GetNthMarker(int32_t n) const;
  // The markers' times counted in `rate` instead of the component's own.
  void BringMarkersToRate(const EditRate& rate);

  uint32_t GetCompFlags() const { return compFlags_; }
  void SetCompFlags(uint32_t flags) { compFlags_ = flags; }
  virtual uint16_t GetType() const { return type_; }
  virtual void SetType(uint16_t type) { type_ = type; }
  // Its timecode counts in drop frames.
  virtual bool IsDropFrame() { return compFlags_ & kComponentDropFrame; }
  void SetDropFrame(bool on) {
    compFlags_ = on ? compFlags_ | kComponentDropFrame : compFlags_ & ~kComponentDropFrame;
  }
  int32_t GetPosterTime() const { return posterTime_; }
  void SetPosterTime(int32_t time);
  int32_t ClampPosterTime();
  virtual int32_t GetMediaKind() { return -1; }
  const LinkID& GetLinkID() const { return linkID_; }
  void SetLinkID(const LinkID& id) { linkID_ = id; }

 protected:
  // Writes the component part; every class's Write ends here.
  void WriteComponentPart(omfObject_t* object);

 private:
  // Texts of at most kMaxComponentText bytes (a file's longer ones are cut);
  // few components have comments. The fields are laid out without gaps: a
  // project holds components by the hundred thousand.
  PackedText name_;
  std::unique_ptr<std::string> comments_;
  std::unique_ptr<NLThumbnail> thumbnail_;
  std::unique_ptr<NLKeyFrameList> markers_;
  uint16_t type_ = 0;
  int32_t hSize_ = 0, vSize_ = 0;
  int32_t hLoc_ = 0, vLoc_ = 0;
  int32_t position_ = 0;
  EditRate rate_{30, 1};
  int32_t effStartOff_ = 0, effEndOff_ = 0;
  int32_t physStart_ = 0, physLength_ = 0;
  uint32_t compFlags_ = 0;
  int32_t posterTime_ = 0;
  int32_t start_ = 0;
  int32_t length_ = 0;
  LinkID linkID_;
};

// The longest name or comment a component keeps, in bytes.
constexpr size_t kMaxComponentText = 255;

// Copies `text` into a fixed field, cut to fit and always terminated.
void CopyFixedText(char* field, size_t size, const char* text);
