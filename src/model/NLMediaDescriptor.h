#pragma once
// Where a media object's media comes from: a tape, a file, a movie file or a
// rendered composition movie. A descriptor owns the opened media.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/NLDigitalData.h"
#include "model/NLOMFObject.h"

class NLMediaDescriptor : public NLOMFObject {
 public:
  NLMediaDescriptor();
  explicit NLMediaDescriptor(std::unique_ptr<NLDigitalData> data);
  ~NLMediaDescriptor() override;
  void SetDigitalData(std::unique_ptr<NLDigitalData> data);
  NLDigitalData* GetDigitalData() const { return data_.get(); }

 private:
  std::unique_ptr<NLDigitalData> data_;
};

class NLFileDescriptor : public NLMediaDescriptor {
 public:
  using NLMediaDescriptor::NLMediaDescriptor;
  void Write(omfObject_t file, omfObject_t* object) override;
};

class NLQuickTimeDescriptor : public NLFileDescriptor {
 public:
  NLQuickTimeDescriptor() = default;
  explicit NLQuickTimeDescriptor(std::unique_ptr<NLDigitalData> data)
      : NLFileDescriptor(std::move(data)) {}
  void Read(NLHeader* context, omfObject_t object) override;
  void Write(omfObject_t file, omfObject_t* object) override;
  int16_t GetOpenMode() const { return openMode_; }
  void SetOpenMode(int16_t mode) { openMode_ = mode; }

 protected:
  virtual bool IsComposition() const { return false; }
  // The descriptor part of Write into an object the subclass made.
  void WriteMoviePart(omfObject_t file, omfObject_t* object);
  int16_t openMode_ = 0;

 private:
  // The movie record and relative paths as read. While no movie stands
  // behind the descriptor (its media missing, no media engine) they are
  // written back unchanged, so saving cannot lose the media's reference.
  std::vector<uint8_t> storedRecord_, storedPaths_;
  bool hasStoredRecord_ = false, hasStoredPaths_ = false;
};

class NLCompMovieDescriptor : public NLQuickTimeDescriptor {
 public:
  NLCompMovieDescriptor() { openMode_ = 2; }
  explicit NLCompMovieDescriptor(std::unique_ptr<NLDigitalData> data)
      : NLQuickTimeDescriptor(std::move(data)) {
    openMode_ = 2;
  }
  void Write(omfObject_t file, omfObject_t* object) override;

 protected:
  bool IsComposition() const override { return true; }
};

class NLTapeDescriptor : public NLMediaDescriptor {
 public:
  NLTapeDescriptor() = default;
  explicit NLTapeDescriptor(const char* name) { SetName(name); }
  void Read(NLHeader* context, omfObject_t object) override;
  void Write(omfObject_t file, omfObject_t* object) override;
  virtual std::string GetName() const { return name_; }
  virtual void SetName(const char* name);

 private:
  char name_[256] = {};
};

// The relative paths of a movie's alias references: each path made relative
// to the project file (empty when that cannot be done), NUL-terminated, one
// after another.
std::vector<uint8_t> MakeRelativePathList(const std::vector<std::string>& paths,
                                          const std::string& projectPath);

// Lets the next project read ask once more about missing media.
void ResetMissingMediaQuestion();
// Whether an error opening a project's stored movie says the stored movie
// itself is damaged (as opposed to its media being missing or unreadable).
bool StoredMovieIsDamaged(long error);

// Reads a byte property whose size is stored beside it. False when the size
// is missing, negative, or larger than the stored bytes.
bool ReadSizedBytes(omfObject_t object, long sizeIndex, long bytesIndex,
                    std::vector<uint8_t>* bytes);
