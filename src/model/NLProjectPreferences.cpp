/*
 * Keeps one project's settings as raw byte blocks with fixed offsets and reads and writes them as
 * a single stored object. The 892-byte settings block is the centre: format, media folder, frame
 * record, two names and a tail all live in it, and accessors copy slices in and out. Changes to
 * the format, the tail or the whole block end in SettingsChanged, which hands the media engine a
 * preset cut from the block. The media folder is also saved as an alias, and the flag beside it
 * tells whether a usable folder was set. Reading sets defaults before the optional blocks, so
 * absent or wrongly sized ones leave valid values.
 */
#include "model/NLProjectPreferences.h"

#include "foundation/CPSPreferences.h"
#include "foundation/Failure.h"
#include "foundation/NLFSSpecArray.h"
#include "model/ModelErrors.h"
#include "model/ModelServices.h"
#include "model/NLComponent.h"
#include "model/NLHeader.h"
#include "model/NLLocator.h"
#include "model/NLMediaDescriptor.h"
#include "model/PrivateProperties.h"
#include "storage/compat/OMCompat.h"
#include "toolbox/Alias.h"
#include "toolbox/Memory.h"

#include <cstring>
#include <unistd.h>

namespace {

// Bytes 880 to 891 of a new project's settings; a block that is read or set later replaces them.
const uint8_t kTailDefaults[12] = {0, 0, 1, 0, 1, 0, 1, 0, 0x1E, 0, 0, 0};
constexpr size_t kFrameRecord = 348;
constexpr size_t kFirstName = 368;
constexpr size_t kSecondName = 624;
constexpr size_t kTail = 880;

// Lowest byte first on every machine, as the blocks are stored raw: 16 becomes 10 00 00 00 and -1
// becomes FF FF FF FF in hex. Works at unaligned offsets too.
void PutWord(uint8_t* at, int32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = uint8_t(uint32_t(value) >> (8 * i));
}
int32_t GetWord(const uint8_t* at) {
  return int32_t(uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 |
                 uint32_t(at[3]) << 24);
}
void PutShort(uint8_t* at, int16_t value) {
  at[0] = uint8_t(value);
  at[1] = uint8_t(uint16_t(value) >> 8);
}
// Unsigned, so a damaged length of FF FF reads as 65535 and fails the path limit.
uint16_t GetShort(const uint8_t* at) { return uint16_t(at[0] | at[1] << 8); }

// An empty path counts as no folder, which lets callers pass the result of GetStoredMediaFolder
// unchecked.
bool FolderExists(const std::string& path) {
  FSSpec spec{};
  return !path.empty() && PathToFSSpec(path, &spec) == noErr && FSSpecIsFolder(spec);
}

// Reads a block whose size is stored beside it over the defaults: a size
// that differs from the block's keeps the defaults.
template <size_t N>
void ReadBlock(omfObject_t object, long sizeIndex, long bytesIndex, uint8_t (&block)[N]) {
  int32_t size = 0;
  // A missing size also keeps what the block holds, so callers must set the defaults first. Once
  // the size matches, a failed read is an error.
  if (!ReadPrivateInt32(object, sizeIndex, &size) || size != int32_t(N)) return;
  ModelCheck(ReadPrivateBytes(object, bytesIndex, block, int32_t(N)), kErrObjectRead);
}

}  // namespace

NLProjectPreferences::NLProjectPreferences() {
  // A new project searches the folders the program searches.
  if (gPreferences && gPreferences->GetFolderList()) {
    const NLFSSpecArray& folders = *gPreferences->GetFolderList();
    // The folder list counts from 1; entries that give no spec are skipped.
    for (long k = 1; k <= folders.GetCount(); ++k) {
      FSSpec spec{};
      if (folders.GetSpec(k, &spec)) specList_.push_back(FSSpecPath(spec));
    }
  }
  std::memcpy(settings_ + kTail, kTailDefaults, sizeof kTailDefaults);
  ClearFrameRecord();
  SetSequencerDefaults();
  SetProjectWindowDefaults();
  SetRenderDefaults();
}

int32_t NLProjectPreferences::SettingsWord(size_t offset) const {
  return GetWord(settings_ + offset);
}
void NLProjectPreferences::SetSettingsWord(size_t offset, int32_t value) {
  PutWord(settings_ + offset, value);
}

void NLProjectPreferences::SetSequencerDefaults() {
  // The words not set below must be zero, also when this runs again on a block already in use.
  std::memset(sequencer_, 0, sizeof sequencer_);
  PutWord(sequencer_ + 4, 5);
  PutWord(sequencer_ + 12, -1);
  PutWord(sequencer_ + 16, -1);
  PutWord(sequencer_ + 36, 1);
  PutWord(sequencer_ + 40, 1);
  sequencer_[44] = 1;
}

void NLProjectPreferences::SetProjectWindowDefaults() {
  static const int16_t widths[8] = {110, 70, 70, 70, 50, 90, 50, 110};
  std::memset(projectWindow_, 0, sizeof projectWindow_);
  // Eight entries of four bytes: a byte set to 1, a zero byte and a 16-bit width. Entry 3 starts
  // at 12 and has its width, 70, at 14. The three shorts after them fill bytes 32 to 37, the end
  // of the block.
  for (int i = 0; i < 8; ++i) {
    projectWindow_[i * 4] = 1;
    PutShort(projectWindow_ + i * 4 + 2, widths[i]);
  }
  PutShort(projectWindow_ + 32, 0);
  PutShort(projectWindow_ + 34, 1);
  PutShort(projectWindow_ + 36, 1);
}

// The three words cover all 12 bytes, so nothing has to be cleared first.
void NLProjectPreferences::SetRenderDefaults() {
  PutWord(render_, 3);
  PutWord(render_ + 4, 16);
  PutWord(render_ + 8, 1);
}

// The format is the first 84 bytes and ends just where the media folder begins.
void NLProjectPreferences::SetFormat(const uint8_t (&format)[84]) {
  std::memcpy(settings_, format, 84);
  SettingsChanged();
}
void NLProjectPreferences::GetFormat(uint8_t (&format)[84]) const {
  std::memcpy(format, settings_, 84);
}
void NLProjectPreferences::SetRenderPrefs(const uint8_t (&block)[kRenderBlockSize]) {
  std::memcpy(render_, block, sizeof render_);
}
void NLProjectPreferences::GetRenderPrefs(uint8_t (&block)[kRenderBlockSize]) const {
  std::memcpy(block, render_, sizeof render_);
}

std::string NLProjectPreferences::GetStoredMediaFolder() const {
  const uint8_t* at = settings_ + kMediaFolderOffset;
  size_t length = GetShort(at + 2);
  // A tag other than 1 or a length above 258 gives an empty path, so the copy below cannot run
  // past byte 345.
  if (GetShort(at) != 1 || length > kMediaFolderPathMax) return {};
  return std::string(reinterpret_cast<const char*>(at + 4), length);
}

// A refused folder leaves the stored one and the flag untouched. The media engine is not told,
// because a preset does not carry these bytes.
bool NLProjectPreferences::SetMediaFolder(const std::string& folder) {
  if (!FolderExists(folder) || folder.size() > kMediaFolderPathMax) return false;
  uint8_t* at = settings_ + kMediaFolderOffset;
  // Clears the rest of a longer earlier path. For "/Media" the field then holds 1, 0, 6, 0, six
  // path bytes and zeros.
  std::memset(at, 0, kMediaFolderSize);
  PutShort(at, 1);
  PutShort(at + 2, int16_t(folder.size()));
  std::memcpy(at + 4, folder.data(), folder.size());
  mediaFolderSet_ = true;
  return true;
}

// The disk is asked at each call, so a folder that has vanished gives way to the next choice
// without changing the stored path.
std::string NLProjectPreferences::GetMediaFolder() const {
  std::string own = GetStoredMediaFolder();
  if (FolderExists(own)) return own;
  if (gPreferences && FolderExists(gPreferences->GetWorkFolder()))
    return gPreferences->GetWorkFolder();
  char cwd[4096];
  return ::getcwd(cwd, sizeof cwd) ? std::string(cwd) : std::string("/");
}

bool NLProjectPreferences::HasMediaFolder() const {
  return mediaFolderSet_ && FolderExists(GetStoredMediaFolder());
}

// The path found must also pass SetMediaFolder, so one over 258 bytes answers false and the
// earlier folder stays.
bool NLProjectPreferences::SetMediaFolderFromAlias(const std::vector<uint8_t>& alias) {
  NLMacAliasLocator locator(alias);
  FSSpec spec{};
  if (locator.ResolveToSpec(&spec) != noErr) return false;
  return SetMediaFolder(FSSpecPath(spec));
}

// Write leaves the alias properties out when this is empty, and Read then relies on the path in
// the block.
std::vector<uint8_t> NLProjectPreferences::MakeMediaFolderAlias() const {
  FSSpec spec{};
  std::string folder = GetStoredMediaFolder();
  if (!mediaFolderSet_ || !FolderExists(folder) || PathToFSSpec(folder, &spec) != noErr) return {};
  std::unique_ptr<NLMacAliasLocator> locator = NLMacAliasLocator::FromSpec(spec);
  return locator ? locator->GetAlias() : std::vector<uint8_t>{};
}

void NLProjectPreferences::SetFrameRecord(const uint8_t (&record)[20]) {
  std::memcpy(settings_ + kFrameRecord, record, 20);
}
void NLProjectPreferences::GetFrameRecord(uint8_t (&record)[20]) const {
  std::memcpy(record, settings_ + kFrameRecord, 20);
}
void NLProjectPreferences::ClearFrameRecord() { std::memset(settings_ + kFrameRecord, 0, 20); }

void NLProjectPreferences::SetFirstName(const char* name) {
  CopyFixedText(reinterpret_cast<char*>(settings_ + kFirstName), 256, name);
}
// Looks at 255 bytes at most, since a block that was read or set whole may hold a name without a
// terminator.
std::string NLProjectPreferences::GetFirstName() const {
  return std::string(reinterpret_cast<const char*>(settings_ + kFirstName),
                     strnlen(reinterpret_cast<const char*>(settings_ + kFirstName), 255));
}
void NLProjectPreferences::SetSecondName(const char* name) {
  CopyFixedText(reinterpret_cast<char*>(settings_ + kSecondName), 256, name);
}
std::string NLProjectPreferences::GetSecondName() const {
  return std::string(reinterpret_cast<const char*>(settings_ + kSecondName),
                     strnlen(reinterpret_cast<const char*>(settings_ + kSecondName), 255));
}

// The incoming block has a media folder of its own, so the user's is put aside before the copy and
// laid back over it. With no folder set, the incoming bytes stay.
void NLProjectPreferences::SetSettings(const uint8_t (&settings)[kSettingsBlockSize]) {
  uint8_t folder[kMediaFolderSize];
  std::memcpy(folder, settings_ + kMediaFolderOffset, sizeof folder);
  std::memcpy(settings_, settings, kSettingsBlockSize);
  if (mediaFolderSet_) std::memcpy(settings_ + kMediaFolderOffset, folder, sizeof folder);
  SettingsChanged();
}
void NLProjectPreferences::GetSettings(uint8_t (&settings)[kSettingsBlockSize]) const {
  std::memcpy(settings, settings_, kSettingsBlockSize);
}
void NLProjectPreferences::SetTail(const uint8_t (&tail)[12]) {
  std::memcpy(settings_ + kTail, tail, 12);
  SettingsChanged();
}
void NLProjectPreferences::GetTail(uint8_t (&tail)[12]) const {
  std::memcpy(tail, settings_ + kTail, 12);
}

std::unique_ptr<NLPreset> NLProjectPreferences::MakePreset() const {
  return std::make_unique<NLPreset>(settings_);
}

// Needs no saving of the media folder as in SetSettings, because the preset does not write to
// those bytes.
void NLProjectPreferences::SetFromPreset(const NLPreset& preset) {
  preset.CopyToProjectSettings(settings_);
  SettingsChanged();
}

// The preset lives only for the duration of this call.
void NLProjectPreferences::SettingsChanged() {
  std::unique_ptr<NLPreset> preset = MakePreset();
  MediaEngine().PushStandardCompressionSettings(*preset);
}

void NLProjectPreferences::GetSequencerBlock(uint8_t (&block)[kSequencerBlockSize]) const {
  std::memcpy(block, sequencer_, sizeof sequencer_);
}
void NLProjectPreferences::SetSequencerBlock(const uint8_t (&block)[kSequencerBlockSize]) {
  std::memcpy(sequencer_, block, sizeof sequencer_);
}
void NLProjectPreferences::GetProjectWindowBlock(uint8_t (&block)[kProjectWindowBlockSize]) const {
  std::memcpy(block, projectWindow_, sizeof projectWindow_);
}
void NLProjectPreferences::SetProjectWindowBlock(const uint8_t (&block)[kProjectWindowBlockSize]) {
  std::memcpy(projectWindow_, block, sizeof projectWindow_);
}

void NLProjectPreferences::Write(omfObject_t file, omfObject_t* object) {
  Shell().SetProgressSection(Shell().LoadString(kStrPreferencesSection));
  // An object passed in by the caller is filled instead of a new one being made.
  if (!*object) *object = omfsCompatObjectNew(file, "PRJP");
  ModelCheck(*object != nullptr, kErrObjectWrite);
  omfObject_t o = *object;
  // Each block is stored with its size beside it, which Read checks before taking the bytes. The
  // chain stops at the first failure, and one check below reports it.
  bool ok = WritePrivateBytes(o, kPrjpPrefsPtr, settings_, kSettingsBlockSize) &&
            WritePrivateInt32(o, kPrjpPrefsPtrSize, int32_t(kSettingsBlockSize));
  std::vector<uint8_t> alias = MakeMediaFolderAlias();
  if (ok && !alias.empty())
    ok = WritePrivateBytes(o, kPrjpAlHand, alias.data(), int32_t(alias.size())) &&
         WritePrivateInt32(o, kPrjpAlHandSize, int32_t(alias.size()));
  ok = ok && WritePrivateBytes(o, kPrjpSWPrefs, sequencer_, kSequencerBlockSize) &&
       WritePrivateInt32(o, kPrjpSWPrefsSize, int32_t(kSequencerBlockSize)) &&
       WritePrivateBytes(o, kPrjpPWPrefs, projectWindow_, kProjectWindowBlockSize) &&
       WritePrivateInt32(o, kPrjpPWPrefsSize, int32_t(kProjectWindowBlockSize));
  ModelCheck(ok, kErrObjectWrite);
  if (!specList_.empty()) {
    NLAliasList aliases;
    for (const std::string& folder : specList_) {
      FSSpec spec{};
      // A folder without a spec or an alias is left out of the saved list; the others are still
      // written.
      if (PathToFSSpec(folder, &spec) != noErr) continue;
      if (std::unique_ptr<NLMacAliasLocator> locator = NLMacAliasLocator::FromSpec(spec)) {
        locator->SetOwner(&aliases);
        aliases.Append(std::move(locator));
      }
    }
    omfObject_t list = nullptr;
    aliases.Write(file, &list);
    if (list) ModelCheck(WritePrivateObjRef(o, kPrjpAliasList, list), kErrObjectWrite);
  }
  ModelCheck(WritePrivateBytes(o, kPrjpRTPrefs, render_, kRenderBlockSize) &&
                 WritePrivateInt32(o, kPrjpRTPrefsSize, int32_t(kRenderBlockSize)),
             kErrObjectWrite);
}

void NLProjectPreferences::Read(NLHeader* context, omfObject_t object) {
  Shell().SetProgressSection(Shell().LoadString(kStrPreferencesSection));
  int32_t size = 0;
  ModelCheck(ReadPrivateInt32(object, kPrjpPrefsPtrSize, &size), kErrObjectRead);
  // A shorter block is damage (an older program wrote the same size).
  ModelCheck(size >= int32_t(kSettingsBlockSize), kErrObjectRead);
  uint8_t block[kSettingsBlockSize];
  ModelCheck(ReadPrivateBytes(object, kPrjpPrefsPtr, block, kSettingsBlockSize), kErrObjectRead);
  // Without a header the file counts as version 5.0, so neither of the conversions below applies.
  uint8_t major = context ? context->GetFileVersionMajor() : 5;
  uint8_t minor = context ? context->GetFileVersionMinor() : 0;
  // For minor version 5 the two names and bytes 346 and 347 are not taken from the file and keep
  // their present values.
  if (minor == 5) {
    std::memcpy(settings_, block, kMediaFolderOffset + kMediaFolderSize);
    // Only the low half of this word comes from the file: a present 0x00010002 and a stored
    // 0xAAAA0003 give 0x00010003.
    PutWord(settings_ + 348, int32_t((uint32_t(GetWord(settings_ + 348)) & 0xFFFF0000u) |
                                     (uint32_t(GetWord(block + 348)) & 0xFFFFu)));
    std::memcpy(settings_ + 352, block + 352, 16);
    std::memcpy(settings_ + kTail, block + kTail, 12);
    PutShort(settings_ + kTail, 0);
  } else {
    std::memcpy(settings_, block, kSettingsBlockSize);
  }
  // The flag is not stored; it follows from whether the folder exists on this machine.
  mediaFolderSet_ = FolderExists(GetStoredMediaFolder());
  // Versions 2.0 and 2.1 get a frame record worked out from the format's width and height. Half
  // sizes are doubled: 320 by 240 gives 640 by 480, and 384 by 288 gives 768 by 576. Other values,
  // such as a width of 720, are kept.
  if (major == 2 && minor <= 1) {
    ClearFrameRecord();
    int32_t width = SettingsWord(68), height = SettingsWord(72);
    SetSettingsWord(352, width == 320 || width == 640   ? 640
                         : width == 384 || width == 768 ? 768
                                                        : width);
    SetSettingsWord(356, height == 240 || height == 480   ? 480
                         : height == 288 || height == 576 ? 576
                                                          : height);
  }
  int32_t stored = 0;
  if (ReadPrivateInt32(object, kPrjpAlHandSize, &stored)) {
    std::vector<uint8_t> alias;
    ModelCheck(ReadSizedBytes(object, kPrjpAlHandSize, kPrjpAlHand, &alias), kErrObjectRead);
    // A resolved alias wins over the path in the block, as it can find a folder that has moved. If
    // it does not resolve, the block's path stays, and the flag is worked out again for either
    // case.
    SetMediaFolderFromAlias(alias);
    mediaFolderSet_ = FolderExists(GetStoredMediaFolder());
  }
  if (!ReadPrivateInt32(object, kPrjpSWPrefsSize, &stored)) {
    SetSequencerDefaults();
  } else {
    // A shorter block is laid over the defaults: with 40 bytes stored, bytes 40 to 47 keep their
    // default values. A negative or larger size leaves the defaults alone.
    if (stored != int32_t(kSequencerBlockSize)) SetSequencerDefaults();
    if (stored >= 0 && stored <= int32_t(kSequencerBlockSize))
      ModelCheck(stored == 0 || ReadPrivateBytes(object, kPrjpSWPrefs, sequencer_, stored),
                 kErrObjectRead);
  }
  SetProjectWindowDefaults();
  ReadBlock(object, kPrjpPWPrefsSize, kPrjpPWPrefs, projectWindow_);
  // Drops the program's folders that the constructor put in, so a project saved without a list
  // ends with an empty one.
  specList_.clear();
  omfObject_t listObject = nullptr;
  if (ReadPrivateObjRef(object, kPrjpAliasList, &listObject) && listObject) {
    NLAliasList aliases;
    aliases.Read(context, listObject);
    for (int32_t k = 1; k <= aliases.Count(); ++k) {
      FSSpec spec{};
      // Folders that cannot be found now are dropped, and a later save will not contain them.
      if (aliases.Get(k)->ResolveToSpec(&spec) == noErr) specList_.push_back(FSSpecPath(spec));
    }
  } else if (ReadPrivateInt32(object, kPrjpSpecListSize, &stored)) {
    // The raw folder records of the oldest projects name volumes of another
    // system: they are checked for size and otherwise left out.
    std::vector<uint8_t> records;
    ModelCheck(ReadSizedBytes(object, kPrjpSpecListSize, kPrjpSpecList, &records), kErrObjectRead);
  }
  SetRenderDefaults();
  ReadBlock(object, kPrjpRTPrefsSize, kPrjpRTPrefs, render_);
  // Comes last, after the version conversions and the alias, so the media engine gets the final
  // settings once.
  SettingsChanged();
}
