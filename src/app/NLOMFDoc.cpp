#include "app/NLOMFDoc.h"

#include "app/NLMonitor.h"

#include "app/DVDriver.h"
#include "app/NLFramewrightApp.h"
#include "dv/DVFW.h"
#include "editing/NLCompositionEditor.h"
#include "editing/NLProjectEditor.h"
#include "editing/NLSelectionList.h"
#include "editing/NLSequencer.h"
#include "foundation/AppStrings.h"
#include "foundation/CPSPreferences.h"
#include "foundation/Failure.h"
#include "media/codec/NLNoxDVCodec.h"
#include "media/render/NLRenderer.h"
#include "model/NLFilter.h"
#include "model/CompositionWalkers.h"
#include "model/NLComponentBin.h"
#include "model/NLHeader.h"
#include "model/NLMediaObject.h"
#include "model/NLNInputFilter.h"
#include "model/NLOMFFile.h"
#include "model/NLProjectPreferences.h"
#include "model/NLSuperTrack.h"
#include "model/NLTrack.h"
#include "movie/DVCodecComponents.h"
#include "toolbox/ComponentRegistry.h"
#include "toolbox/ModuleLoader.h"
#include "ui/InputState.h"
#include "ui/UiConstants.h"

#include <dlfcn.h>

#include <cstring>
#include <vector>

namespace ps = project_settings;

uint8_t gProjectIsPAL = 0;
uint8_t gProjectIsWide = 0;
uint8_t gProjectIsDV = 0;

namespace {

constexpr int32_t kRenderFlagsWord = 4;  // the render block's flags word
constexpr int32_t kRenderOptionBit = 0x100;
constexpr short kTimeFromCommand = 3;

std::function<bool()> gCtrlAltHeld;
DVOutputLibraryLoader gDVOutputLibraryLoader;

bool CtrlAltHeld() {
  if (gCtrlAltHeld) return gCtrlAltHeld();
  return (GetKeyState(int(VK_CONTROL)) & 0x8000) && (GetKeyState(int(VK_MENU)) & 0x8000);
}

// The keyboard the sequencer asks about Alt.
class ShellKeyboard : public NLKeyboardState {
 public:
  bool IsAltKeyDown() override { return GetKeyState(int(VK_MENU)) & 0x8000; }
};
ShellKeyboard gKeyboard;

// Every media object of the project finds the one it refers to (a master
// clip its file, a file its tape, a subclip its master) while the project
// is read: a reference to media the project does not hold fails the open
// (kErrMediaObjectMissing) rather than the first window that shows the clip afterwards.
void CheckMediaReferences(NLHeader& header) {
  auto check = [](NLComponent* item) {
    if (auto* media = dynamic_cast<NLMediaObject*>(item)) media->GetRefMediaObject();
  };
  for (NLComponentBin* list : {&header.GetFileList(), &header.GetTapeList()})
    for (int32_t k = 1; k <= list->Count(); ++k) check(list->Get(k));
  NLBinList& bins = header.GetBinList();
  for (int32_t bin = 1; bin <= bins.Count(); ++bin)
    for (int32_t item = 1; item <= bins.CountBinItems(bin); ++item)
      check(bins.GetBinItem(bin, item));
}

// The edit rate the settings name; settings without a usable one count in
// the frames of their TV standard.
EditRate ProjectRate(const ProjectSettingsBlock& settings) {
  const int32_t numerator = ps::Word(settings, ps::kRateNumerator);
  const int32_t denominator = ps::Word(settings, ps::kRateDenominator);
  if (numerator > 0 && denominator > 0 && numerator >= denominator)
    return EditRate{numerator, denominator};
  return ps::IsPAL(settings) ? EditRate{600, 24} : EditRate{2997, 100};
}

}  // namespace

void SetCtrlAltHeldQuery(std::function<bool()> query) { gCtrlAltHeld = std::move(query); }

std::unique_ptr<NLDVOutputLibrary> LoadDVOutputLibrary(const std::string& path) {
  void* module = toolbox::OpenModule(path);
  if (!module) return nullptr;
  // The module's own calling forms.
  using SkipProc = void (*)(int32_t flag, void* storage);
  using StorageProc = void* (*)();
  using AvailProc = uint8_t (*)(const uint8_t* frame, uint32_t size, void* codec, void* storage);
  auto library = std::make_unique<NLDVOutputLibrary>();
  if (auto skip = reinterpret_cast<SkipProc>(dlsym(module, "SkipDVSyncDecode")))
    library->skipDVSyncDecode = [skip](int32_t flag, void* storage) { skip(flag, storage); };
  if (auto storage = reinterpret_cast<StorageProc>(dlsym(module, "GetDVOutStorage")))
    library->getDVOutStorage = [storage] { return storage(); };
  if (auto avail = reinterpret_cast<AvailProc>(dlsym(module, "DVOutputAvail")))
    library->dvOutputAvail = [avail](const void* frame, size_t size, void* codec, void* storage) {
      return avail(static_cast<const uint8_t*>(frame), uint32_t(size), codec, storage) != 0;
    };
  return library;
}

NLOMFDoc::NLOMFDoc(CBureaucrat* supervisor, NLUndoSlot* undoSlot)
    : CBureaucrat(supervisor ? supervisor : TheFramewrightApp()), undoSlot_(undoSlot) {
  if (!undoSlot_) undoSlot_ = TheFramewrightApp();
  if (gDVOutputLibraryLoader) dvOutputLibrary_ = gDVOutputLibraryLoader();
}

void NLOMFDoc::SetDVOutputLibraryLoader(DVOutputLibraryLoader loader) {
  gDVOutputLibraryLoader = std::move(loader);
}

NLOMFDoc::~NLOMFDoc() {
  if (NLFramewrightApp* app = TheFramewrightApp())
    if (app->GetCurrentDocument() == this) app->SetCurrentDocument(nullptr);
  if (::GetCurrentDocument() == this) ::SetCurrentDocument(nullptr);
  sequencer_.reset();
  compositionEditor_.reset();
  projectEditor_.reset();
  // The header's objects unregister their links as they go.
  header_.reset();
  composition_ = nullptr;
  try {
    CloseProject();
  } catch (const CTCLException&) {
    // Closing the codec quietly: nothing is left to report to.
  }
}

// The document becomes the application's current project and the one the
// model works on: clips find their media through the model's document.
static void BecomeCurrent(NLOMFDoc* doc) {
  if (NLFramewrightApp* app = TheFramewrightApp()) app->SetCurrentDocument(doc);
  ::SetCurrentDocument(doc);
}

void NLOMFDoc::ApplyFormatGlobals(const ProjectSettingsBlock& settings) {
  gProjectIsPAL = ps::IsPAL(settings);
  gProjectIsWide = ps::IsWide(settings);
  gProjectIsDV = ps::IsDVCodecType(ps::CodecType(settings));
}

void NLOMFDoc::CheckPictureSize(int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) Failure(kErrNoPictureSize, 0);
}

void NLOMFDoc::CheckProjectShape(NLNInputFilter* composition, int32_t width, int32_t height) {
  if (!composition) Failure(kErrNoComposition, 0);
  CheckPictureSize(width, height);
}

void NLOMFDoc::NewProject(const ProjectSettingsBlock& settings) {
  BecomeCurrent(this);
  ApplyFormatGlobals(settings);
  PrepareDVCodecs();
  CheckPictureSize(ps::Word(settings, ps::kOutputWidth), ps::Word(settings, ps::kOutputHeight));
  header_ = std::make_unique<NLHeader>(this, settings);
  projectPrefs_ = header_->GetPreferences();
  auto composition = std::make_unique<NLNInputFilter>(nullptr, "Layer", 15, ProjectRate(settings));
  composition->SetFrameSize(ps::Word(settings, ps::kFrameWidth),
                            ps::Word(settings, ps::kFrameHeight));
  std::string name = LoadAppString(long(kStrCompositionName));
  composition->SetName(name.empty() ? "Sequence" : name.c_str());
  composition_ = composition.get();
  header_->GetBinList().AddToBin(1, std::move(composition));
  CreateEditors();
  compositionEditor_->SetCompositionDropFrame(!gProjectIsPAL);
}

void NLOMFDoc::OpenProject(const std::string& path) {
  BecomeCurrent(this);
  enginePath_ = path;
  {
    NLOMFFile file;
    file.SetFileName(path);
    header_ = file.Load(this);
  }
  CheckMediaReferences(*header_);
  projectPrefs_ = header_->GetPreferences();
  ProjectSettingsBlock settings{};
  GetProjectSettings(settings);
  ApplyFormatGlobals(settings);
  PrepareDVCodecs();
  composition_ = header_->FindFirstNInputFilter();
  int32_t width = 0, height = 0;
  header_->GetFullFrameSize(&width, &height);
  CheckProjectShape(composition_, width, height);
  RepairMonitoredVideoTrack(*composition_);
  // Older saves of PAL sequences kept their tracks at 30 frames a second.
  NLBinList& bins = header_->GetBinList();
  for (int32_t bin = 1; bin <= bins.Count(); ++bin)
    for (int32_t item = 1; item <= bins.CountBinItems(bin); ++item)
      if (auto* sequence = dynamic_cast<NLNInputFilter*>(bins.GetBinItem(bin, item))) RepairTrackRates(*sequence);
  CreateEditors();
}

bool NLOMFDoc::RepairMonitoredVideoTrack(NLNInputFilter& composition) {
  int32_t first = 0, marked = 0;
  for (int32_t i = 1; i <= composition.CountTracks(); ++i) {
    if (composition.GetTrackType(i) != 1) continue;
    if (!first) first = i;
    if (composition.GetTrackFlag(i, kTrackMonitored)) ++marked;
  }
  if (!first || marked == 1) return false;
  for (int32_t i = 1; i <= composition.CountTracks(); ++i)
    if (composition.GetTrackType(i) == 1) composition.SetTrackFlag(i, kTrackMonitored, i == first);
  return true;
}

void NLOMFDoc::CreateEditors() {
  if (CtrlAltHeld()) dvOutputAllowed_ = false;
  // The monitor model holds the trim offsets the editor keeps across undo.
  if (!monitor_) monitor_ = std::make_unique<NLMonitor>(this, gProjectIsPAL != 0);
  monitor_->SetComposition(composition_);
  compositionEditor_ =
      std::make_unique<NLCompositionEditor>(this, composition_, undoSlot_, monitor_.get());
  compositionEditor_->SetSupervisor(this);
  // Told before any window: the monitor model keeps the programme's movie
  // in step, and the program pane follows the movie's new length after it.
  monitor_->AddDependency(compositionEditor_.get());
  projectEditor_ = std::make_unique<NLProjectEditor>(this, this, ProjectEditorServices());
  sequencer_ =
      std::make_unique<NLSequencer>(this, composition_, compositionEditor_.get(), &gKeyboard);
  compositionEditor_->SetSequencer(sequencer_.get());
  sequencer_->AddDependency(compositionEditor_.get());
  OpenDVCodec();
}

void NLOMFDoc::SaveProject(const std::string& path) {
  PostTask(nullptr);
  NLOMFFile file;
  file.SetFileName(path);
  if (projectPrefs_ && !projectPrefs_->MediaFolderSet() && gPreferences) {
    // A missing work folder leaves the project without one; it never stops
    // the save.
    try {
      gPreferences->CheckWorkFolder();
      projectPrefs_->SetMediaFolder(gPreferences->GetWorkFolder());
    } catch (const CTCLException&) {
    }
  }
  linkRegistry_.RemoveUnpairedLinks();
  // The one path every save takes: written beside the project and renamed
  // over it, the previous project kept as "<base>.old<ext>" only when there
  // is one, so a save after a failed save never loses the last good copy.
  file.Save(header_.get());
  enginePath_ = path;
}

void NLOMFDoc::CloseProject() { CloseDVCodec(); }

void NLOMFDoc::GetProjectSettings(ProjectSettingsBlock& out) const {
  if (projectPrefs_)
    projectPrefs_->GetSettings(out);
  else
    std::memset(out, 0, sizeof out);
}

uint32_t NLOMFDoc::GetSoundSampleRate() const {
  return projectPrefs_ ? uint32_t(projectPrefs_->SettingsWord(ps::kSampleRate)) : 0;
}

// ---- DV codec and output ----

void NLOMFDoc::PrepareDVCodecs() {
  // The engine's one DV codec, opened for this project's DV type. Without
  // the DV components the project still opens; what needs the codec fails
  // on its own when it is used.
  NLNoxDVCodec& codec = EngineDVCodec();
  try {
    if (codec.IsOpen()) codec.Close();
    codec.Open(ps::DVCodecTypeFor(gProjectIsPAL, gProjectIsWide));
  } catch (const CTCLException&) {
  }
}

void NLOMFDoc::OpenDVCodec() {
  ComponentDescription looking;
  looking.componentType = kImageCodecComponentType;
  looking.componentSubType = ps::DVCodecTypeFor(gProjectIsPAL, gProjectIsWide);
  looking.componentManufacturer = kNoxsManufacturer;
  Component found = FindNextComponent(nullptr, &looking);
  if (!found) return;  // no DV output, and no message
  ComponentInstance codec = OpenComponent(found);
  if (!codec) return;
  dvCodec_ = codec;
  Handle settings = NewHandle(kDVCodecSettingsSize);
  bool ok = settings &&
            CallComponent(codec, kImageCodecGetSettingsSelect, {intptr_t(settings)}) == 0 &&
            GetHandleSize(settings) >= Size(kDVCodecSettingsSize);
  if (ok) {
    codecSettings_ = std::make_unique<uint8_t[]>(kDVCodecSettingsSize);
    std::memcpy(codecSettings_.get(), *settings, kDVCodecSettingsSize);
  }
  if (settings) DisposeHandle(settings);
  if (!ok) {
    CloseDVCodec();
    return;
  }
  StartDVOutput(true);
}

void NLOMFDoc::CloseDVCodec() {
  if (dvCodec_ && codecSettings_) {
    Handle settings = NewHandle(kDVCodecSettingsSize);
    if (settings) {
      std::memcpy(*settings, codecSettings_.get(), kDVCodecSettingsSize);
      CallComponent(ComponentInstance(dvCodec_), kImageCodecSetSettingsSelect, {intptr_t(settings)});
      DisposeHandle(settings);
    }
  }
  StopDVOutput(true);
  codecSettings_.reset();
  if (dvCodec_) CloseComponent(ComponentInstance(dvCodec_));
  dvCodec_ = nullptr;
}

void NLOMFDoc::StartDVOutput(bool prime) {
  if (!dvCodec_ || !dvOutputAllowed_) return;
  // The driver is started once for the whole program, quietly: without it
  // the project simply has no live output.
  if (!gDVDriverHeld) {
    if (InitDVFWDriver() != 0) {
      TerminateDVFWDriver();
      return;
    }
    gDVDriverHeld = true;
  }
  // What the monitor decodes goes to the device only while the user's DV
  // output option is on.
  SetDVOutputOption(gPreferences && gPreferences->GetLiveOutput1());
  CallComponent(ComponentInstance(dvCodec_), kDVOutputOnSelect, {0});
  if (prime) PrimeDVOutput();
}

void NLOMFDoc::StopDVOutput(bool releaseDriver) {
  if (dvCodec_) CallComponent(ComponentInstance(dvCodec_), kDVOutputOffSelect, {0});
  if (releaseDriver) GiveBackDVDriver();
}

bool NLOMFDoc::PrimeDVOutput() {
  if (!dvCodec_) return false;
  const auto codec = ComponentInstance(dvCodec_);
  const int16_t width = 720;
  const int16_t height = gProjectIsPAL ? 576 : 480;
  const int32_t rowBytes = width * 4;
  // A black picture (every byte 0) and the DV frame it compresses to.
  std::vector<uint8_t> picture(size_t(rowBytes) * size_t(height), 0);
  std::vector<uint8_t> frame(gProjectIsPAL ? 144000 : 120000, 0);
  const uint32_t flags = (gProjectIsPAL ? kDVFlagPAL : 0) | (gProjectIsWide ? kDVFlagWide : 0);

  DVCompressParams compress;
  compress.sourceWidth = compress.outputWidth = width;
  compress.sourceHeight = compress.outputHeight = height;
  compress.bounds = Rect{0, 0, height, width};
  compress.flags = flags;
  compress.picture.pixelFormat = FOUR_CHAR("BGRA");
  compress.picture.pixels = picture.data();
  compress.picture.rowBytes = rowBytes;
  compress.dvFrame = frame.data();
  if (CallComponent(codec, kDVCompressSetUpSelect, {intptr_t(&compress)}) != 0 ||
      CallComponent(codec, kDVCompressSelect, {intptr_t(&compress)}) != 0)
    return false;

  // The frame handed to the output once, with the picture it shows.
  DVFrameConvertRecord record;
  record.width = width;
  record.height = height;
  record.flags = flags;
  record.options = 0x2035;
  record.pictureWidth = width;
  record.pictureHeight = height;
  record.pixels = picture.data();
  record.rowBytes = rowBytes;
  record.depth = 32;
  record.dvFrame = frame.data();
  record.dvFrameSize = int32_t(frame.size());
  record.options72 = 0x2000;
  return CallComponent(codec, kDVConvertSetUpToRGBSelect, {intptr_t(&record)}) == 0 &&
         CallComponent(codec, kDVConvertToRGBSelect, {intptr_t(&record)}) == 0;
}

void NLOMFDoc::SetDVOutputLibrary(std::unique_ptr<NLDVOutputLibrary> library) {
  dvOutputLibrary_ = std::move(library);
}

bool NLOMFDoc::IsDVOutputAvailable() {
  if (!dvOutputLibrary_) return false;
  const NLDVOutputLibrary& lib = *dvOutputLibrary_;
  if (!lib.skipDVSyncDecode || !lib.getDVOutStorage || !lib.dvOutputAvail) return false;
  if (!dvCodec_) Failure(invalidComponentID, 0);
  // A frame of zeroed bytes under a DV header of the project's system (the
  // library reads the system from the header, and refuses a frame whose
  // header and size disagree): the check never reads stale data.
  std::vector<uint8_t> frame(gProjectIsPAL ? 144000 : 120000, 0);
  frame[0] = 0x1F;
  frame[1] = 0x07;
  frame[3] = gProjectIsPAL ? 0xBF : 0x3F;
  void* storage = lib.getDVOutStorage();
  return lib.dvOutputAvail(frame.data(), frame.size(), dvCodec_, storage);
}

bool NLOMFDoc::SkipDVOutputQueue() {
  if (!dvOutputLibrary_) return false;
  const NLDVOutputLibrary& lib = *dvOutputLibrary_;
  if (!lib.skipDVSyncDecode || !lib.getDVOutStorage) return false;
  lib.skipDVSyncDecode(1, lib.getDVOutStorage());
  return true;
}

void NLOMFDoc::SendPictureToDVOutput(const uint8_t* pixels, int32_t rowBytes, int16_t width,
                                     int16_t height) {
  if (!dvCodec_) Failure(invalidComponentID, 0);
  if (!pixels || width <= 0 || height <= 0 || rowBytes < int32_t(width) * 4) Failure(paramErr, 0);
  const auto codec = ComponentInstance(dvCodec_);
  const int16_t fullHeight = gProjectIsPAL ? 576 : 480;
  const bool scaled = width != 720 || height != fullHeight;
  const uint32_t flags = (gProjectIsPAL ? kDVFlagPAL : 0) | (gProjectIsWide ? kDVFlagWide : 0);
  std::vector<uint8_t> frame(gProjectIsPAL ? 144000 : 120000, 0);

  DVCompressParams compress;
  compress.sourceWidth = width;
  compress.sourceHeight = height;
  compress.outputWidth = 720;
  compress.outputHeight = fullHeight;
  compress.bounds = Rect{0, 0, height, width};
  compress.flags = flags | (scaled ? kDVFlagScaled : 0);
  compress.picture.pixelFormat = FOUR_CHAR("BGRA");
  compress.picture.pixels = const_cast<uint8_t*>(pixels);
  compress.picture.rowBytes = rowBytes;
  compress.dvFrame = frame.data();
  if (long err = CallComponent(codec, kDVCompressSetUpSelect, {intptr_t(&compress)})) Failure(err, 0);
  if (long err = CallComponent(codec, kDVCompressSelect, {intptr_t(&compress)})) Failure(err, 0);

  // The frame alone (no picture to draw) goes to the output.
  DVFrameConvertRecord record;
  record.width = 720;
  record.height = fullHeight;
  record.flags = flags;
  record.options = 0x2035;
  record.dvFrame = frame.data();
  record.dvFrameSize = int32_t(frame.size());
  record.options72 = 0x2000;
  if (long err = CallComponent(codec, kDVConvertSetUpToRGBSelect, {intptr_t(&record)})) Failure(err, 0);
  if (long err = CallComponent(codec, kDVConvertToRGBSelect, {intptr_t(&record)})) Failure(err, 0);
}

void NLOMFDoc::GetOutputGeometry(NLOutputScale* record, bool wantDV, int32_t* projectWidth,
                                 int32_t* projectHeight, int32_t* outWidth, int32_t* outHeight,
                                 bool* usingDV) {
  if (!record) return;
  ProjectSettingsBlock settings{};
  GetProjectSettings(settings);
  const int32_t pw = ps::Word(settings, ps::kOutputWidth);
  const int32_t ph = ps::Word(settings, ps::kOutputHeight);
  // The sizes come from the project file: a zero one is refused, not divided by.
  CheckProjectShape(composition_, pw, ph);
  const bool dvOption = gPreferences && gPreferences->GetLiveOutput1();
  const bool fullSize = gPreferences && gPreferences->GetLiveOutput2();
  int32_t ow = 0, oh = 0;
  bool dv = false;
  if (wantDV && gProjectIsDV && dvOption && IsDVOutputAvailable()) {
    dv = true;
    const int32_t fullHeight = gProjectIsPAL ? 576 : 480;
    if (fullSize) {
      ow = 720, oh = fullHeight;
      record->mode = 1;
      record->extra = ps::Short(settings, ps::kFieldSetting);
    } else {
      ow = 360, oh = fullHeight / 2;
      record->mode = 2;
      record->extra = 0;
    }
  } else {
    int16_t rect[4] = {0, 0, 0, 0};
    Monitors().GetMonitorRect(rect);
    ow = rect[2] - rect[0];
    oh = rect[3] - rect[1];
    record->mode = 2;
    record->extra = 0;
  }
  record->horizontal = int32_t((int64_t(ow) << 16) / pw);
  record->vertical = int32_t((int64_t(oh) << 16) / ph);
  record->last = 0;
  if (projectWidth) *projectWidth = pw;
  if (projectHeight) *projectHeight = ph;
  if (outWidth) *outWidth = ow;
  if (outHeight) *outHeight = oh;
  if (usingDV) *usingDV = dv;
}

bool NLOMFDoc::SetupDVOutput(uint8_t record[24]) {
  if (!composition_ || !Monitors().HasMonitor()) return false;
  NLOutputScale scale;
  GetOutputGeometry(&scale, true, nullptr, nullptr, nullptr, nullptr, nullptr);
  std::memcpy(record, &scale, sizeof scale);
  return true;
}

// ---- commands ----

void NLOMFDoc::DoCommand(long code) {
  if (!compositionEditor_ || !sequencer_) return;
  NLCompositionEditor& editor = *compositionEditor_;
  NLSequencer& seq = *sequencer_;
  const int32_t track = seq.GetCurrentTrack();
  switch (code) {
    case kCmdAddEffectTrack:
      editor.AddFilterTrack(track);
      break;
    case kCmdRemoveEffectTrack: {
      const int32_t row = seq.GetCurrentFilterTrack();
      if (row > 0) {
        editor.RemoveFilterTrack(track, row);
        seq.SetCurrentFilterTrack(row - 1);
      }
      break;
    }
    case kCmdRefreshEffect:
      // The selected effect takes key frames of its values now.
      if (NLFilter* effect = seq.GetClipSelection().GetSelectedFilter();
          effect && seq.IsCurrentTimeInComponent(effect)) {
        effect->AddKeyFramesAtCurrentTime();
        seq.NotifyDependents(kNoticeSelectionItem, effect);
      }
      break;
    case kCmdAddVideoTrack:
      editor.AddTrack(1);
      break;
    case kCmdAddAudioTrack:
      editor.AddTrack(2);
      break;
    case kCmdDeleteAnyTrack:
      editor.DeleteTrackAt(track);
      break;
    case kCmdCloseGaps:
      editor.CloseGaps(seq.GetCurrentTime());
      break;
    case kCmdShowVideoFrames:
      seq.SetShowVideoFrames(!seq.GetShowVideoFrames());
      break;
    case kCmdDeleteTrack:
      if (composition_ && composition_->GetTrack(track))
        editor.DeleteTrack(long(composition_->GetTrackType(track)));
      break;
    case kCmdPreviousEditPoint:
    case kCmdNextEditPoint: {
      uint32_t flags = 8 | 32 | (code == kCmdNextEditPoint ? kFindForward : kFindFallBackToStart);
      int32_t time = seq.FindEditPoint(seq.GetCurrentTime(), flags);
      if (time >= 0) seq.SetCurrentTime(time, kTimeFromCommand);
      break;
    }
    default:
      break;
  }
}

void NLOMFDoc::DoRangeCommand(long code) {
  if (code != kCmdRemoveRange && code != kCmdRemoveRangeRipple) return;
  if (!compositionEditor_ || !sequencer_) return;
  const int32_t in = sequencer_->GetMarkIn();
  const int32_t out = sequencer_->GetMarkOut();
  if (in == -1 || out == -1) Failure(kErrRangeNeedsMarks, 0);
  compositionEditor_->RemoveRangeAllTracks(in, out, code == kCmdRemoveRangeRipple);
}

int32_t NLOMFDoc::FindRenderTrack(uint16_t type) const {
  if (!composition_) return 0;
  for (int32_t i = 1; i <= composition_->CountTracks(); ++i) {
    NLTrack* track = composition_->GetTrack(i);
    if (track && track->IsAuxiliary() && track->IsEnabled() && composition_->GetTrackType(i) == type)
      return i;
  }
  return 0;
}

void NLOMFDoc::DoRenderCommand(long code) {
  if (!compositionEditor_ || !composition_) return;
  // The render tracks stay out of the composition-wide edits while the
  // command runs; their enabled flags come back whatever happens.
  const int32_t video = FindRenderTrack(1);
  const int32_t audio = FindRenderTrack(2);
  if (video) composition_->SetTrackFlag(video, kTrackEnabled, false);
  if (audio) composition_->SetTrackFlag(audio, kTrackEnabled, false);
  auto restore = [&] {
    if (video && composition_->GetTrack(video)) composition_->SetTrackFlag(video, kTrackEnabled, true);
    if (audio && composition_->GetTrack(audio)) composition_->SetTrackFlag(audio, kTrackEnabled, true);
  };
  try {
    switch (code) {
      case kCmdAddRenderVideoTrack:
        compositionEditor_->AddAuxiliaryTrack(1);
        break;
      case kCmdAddRenderAudioTrack:
        compositionEditor_->AddAuxiliaryTrack(2);
        break;
      case kCmdRenderVideoClips:
      case kCmdRenderAudioClips:
      case kCmdRenderClips:
      case kCmdRenderVideo:
      case kCmdRenderAudio:
      case kCmdRenderBoth:
        RenderRange(code, video, audio);
        break;
      case kCmdToggleRenderOption:
        if (projectPrefs_) {
          uint8_t block[kRenderBlockSize];
          projectPrefs_->GetRenderPrefs(block);
          int32_t flags = ps::Word(block, kRenderFlagsWord) ^ kRenderOptionBit;
          ps::SetWord(block, kRenderFlagsWord, flags);
          projectPrefs_->SetRenderPrefs(block);
        }
        break;
      default:
        break;
    }
  } catch (const NLRenderFailure& failure) {
    // The render's own words: where it stopped, what it rendered there and
    // why, with the error's number.
    restore();
    if (failure.error != kErrUserCancelled)
      CurrentErrorAlertSink()->ShowErrorBox(failure.Text(), failure.error, 1, false);
    return;
  } catch (...) {
    restore();
    throw;
  }
  restore();
}
