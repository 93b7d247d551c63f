/*
 * Moves the video and size parts of a project settings block into a named preset and back, and
 * stores one preset per file. The 892-byte block is cut by fixed offsets; bytes 84 to 347, which
 * include the media folder, belong to the project and are never copied. Saving writes version,
 * byte order and then the preset as an object on the file's spine; loading takes the first spine
 * object and accepts it only by its class tag. The type code is not stored, so a loaded preset
 * keeps the one its constructor gave it.
 */
#include "model/NLPreset.h"

#include "foundation/Failure.h"
#include "model/ModelErrors.h"
#include "model/ModelServices.h"
#include "model/NLComponent.h"
#include "model/PrivateProperties.h"
#include "storage/compat/OMCompat.h"

#include <cstring>

namespace {
// Exactly the field's size, or the preset is damaged.
void ReadBlock(omfObject_t object, long index, void* field, int32_t size) {
  // The length is compared first, so a property of another size is never copied into the field.
  FailIfPresetReadFailed(LengthPrivateBytes(object, index) == size &&
                         ReadPrivateBytes(object, index, field, size));
}
void ReadText(omfObject_t object, long index, char* field, int32_t size) {
  FailIfPresetReadFailed(ReadPrivateString(object, index, field, size));
  // Keeps the field a terminated string even when the stored text fills it.
  field[size - 1] = 0;
}
}  // namespace

NLPreset::NLPreset() : NLPreset(kPresetType) {}

NLPreset::NLPreset(uint32_t typeCode) : typeCode_(typeCode) {
  CopyFixedText(description_, sizeof description_, " ");
  CopyFixedText(userDescription_, sizeof userDescription_, " ");
  SetPresetName(Shell().LoadString(kStrDefaultPresetName).c_str());
}

// The preset name stays empty here, since a settings block carries none.
NLPreset::NLPreset(const uint8_t (&settings)[kSettingsBlockSize]) {
  CopyFromProjectSettings(settings);
}

void NLPreset::SetPresetName(const char* name) {
  CopyFixedText(presetName_, sizeof presetName_, name);
}

// The offsets must match CopyToProjectSettings: 0 to 83, 348 to 367, 368 to 623, 624 to 879 and
// 880 to 891.
void NLPreset::CopyFromProjectSettings(const uint8_t (&s)[kSettingsBlockSize]) {
  std::memcpy(renderOptions_, s, 84);
  std::memcpy(sizeSettings_, s + 348, 20);
  std::memcpy(description_, s + 368, 256);
  // The block's text may use all 256 bytes, so the last one is given up for the terminator.
  description_[255] = 0;
  std::memcpy(userDescription_, s + 624, 256);
  userDescription_[255] = 0;
  std::memcpy(studioSettings_, s + 880, 12);
  typeCode_ = kPresetType;
}

// Bytes 84 to 347 of the target stay as they are, so applying a preset keeps the project's media
// folder.
void NLPreset::CopyToProjectSettings(uint8_t (&s)[kSettingsBlockSize]) const {
  std::memcpy(s, renderOptions_, 84);
  std::memcpy(s + 348, sizeSettings_, 20);
  std::memcpy(s + 368, description_, 256);
  std::memcpy(s + 624, userDescription_, 256);
  std::memcpy(s + 880, studioSettings_, 12);
}

void NLPreset::CopyRenderOptions(uint8_t (&out)[84]) const { std::memcpy(out, renderOptions_, 84); }

void NLPreset::Read(NLHeader*, omfObject_t object) {
  ReadBlock(object, kPresROptions, renderOptions_, sizeof renderOptions_);
  ReadBlock(object, kPresStudSetts, studioSettings_, sizeof studioSettings_);
  ReadBlock(object, kPresSizeSetts, sizeSettings_, sizeof sizeSettings_);
  ReadText(object, kPresDesc, description_, sizeof description_);
  ReadText(object, kPresUserDesc, userDescription_, sizeof userDescription_);
  ReadText(object, kPresPName, presetName_, sizeof presetName_);
}

void NLPreset::Write(omfObject_t file, omfObject_t* object) {
  if (!*object) *object = omfsCompatObjectNew(file, "PRES");
  ModelCheck(*object != nullptr, kErrObjectWrite);
  FailIfPresetWriteFailed(
      WritePrivateBytes(*object, kPresROptions, renderOptions_, sizeof renderOptions_) &&
      WritePrivateBytes(*object, kPresStudSetts, studioSettings_, sizeof studioSettings_) &&
      WritePrivateBytes(*object, kPresSizeSetts, sizeSettings_, sizeof sizeSettings_) &&
      WritePrivateString(*object, kPresDesc, description_) &&
      WritePrivateString(*object, kPresUserDesc, userDescription_) &&
      WritePrivateString(*object, kPresPName, presetName_));
}

void NLPresetFile::SavePreset(NLPreset& preset) {
  // The same safe replacement as a project: the old file stays whole until
  // the new one is complete.
  SaveRoot(
      [&](omfObject_t head) {
        omfVersionType_t version = {1, 1};
        // Both bytes are equal, so the mark reads the same in either byte order.
        int16_t order = 0x4949;
        FailIfPresetWriteFailed(omfsCompatWriteVersion(head, &version) &&
                                omfsCompatWriteByteOrder(head, &order));
        // Null makes Write create the object.
        omfObject_t object = nullptr;
        preset.Write(head, &object);
        FailIfPresetWriteFailed(object && omfsCompatAppendObjectSpine(head, object));
      },
      kErrPresetWrite, /*keepBackup=*/false);
}

std::unique_ptr<NLPreset> NLPresetFile::LoadPreset() {
  std::unique_ptr<NLPreset> preset;
  ReadRoot([&](omfObject_t head) {
    omfVersionType_t version = {};
    FailIfPresetReadFailed(omfsCompatReadVersion(head, &version));
    omfObject_t element = nullptr;
    FailIfPresetReadFailed(omfsCompatGetNthObjectSpine(head, 1, &element) && element);
    // Any other class (a saved effect, say) is not a preset file.
    char tag[4] = {};
    FailIfPresetReadFailed(omfsCompatReadObjID(element, tag) && std::memcmp(tag, "PRES", 4) == 0);
    auto made = std::make_unique<NLPreset>();
    made->Read(nullptr, element);
    // Handed out only after the whole read, so a half-filled preset is never returned.
    preset = std::move(made);
  });
  return preset;
}
