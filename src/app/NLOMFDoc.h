#pragma once
// The engine half of a project document: it owns the project's object tree
// (the header read from or written to the project file), the top
// composition, the editors of the project, the registry of linked
// components and the document's connection to the DV codec. The framework
// document (CMontaqDoc) carries one as a second base and forwards new,
// open, save and close to it. Everything the editors post (finished undo
// tasks, change notices) passes through it to the engine application.
//
// A project file whose composition is missing, or whose picture size is 0,
// is refused with a numbered error before any editor is made: nothing below
// ever sees a null composition or divides by a zero size.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/ProjectSettings.h"
#include "editing/EditingServices.h"
#include "foundation/CBureaucrat.h"
#include "model/ModelServices.h"
#include "model/NLLinkRegistry.h"

class NLCompositionEditor;
class NLHeader;
class NLNInputFilter;
class NLProjectEditor;
class NLProjectEditorServices;
class NLMonitor;
class NLProjectPreferences;
class NLSequencer;

// Numbered errors of the engine document (each also the string id of its
// text).
constexpr long kErrNoComposition = 3540;   // the project holds no composition
constexpr long kErrNoPictureSize = 3541;   // the project's picture size is 0
constexpr long kErrRangeNeedsMarks = 3507;  // a range command without both marks

// Engine command codes (DoCommand, DoRangeCommand, DoRenderCommand).
enum : long {
  kCmdAddEffectTrack = 1363,
  kCmdRemoveEffectTrack = 1364,
  kCmdRefreshEffect = 1368,
  kCmdAddVideoTrack = 1380,
  kCmdAddAudioTrack = 1381,
  kCmdDeleteAnyTrack = 1382,
  kCmdCloseGaps = 1383,
  kCmdShowVideoFrames = 1385,
  kCmdDeleteTrack = 1387,
  kCmdPreviousEditPoint = 1390,
  kCmdNextEditPoint = 1391,
  kCmdRemoveRange = 1402,
  kCmdRemoveRangeRipple = 1403,
  kCmdAddRenderVideoTrack = 2013,
  kCmdAddRenderAudioTrack = 2014,
  kCmdRenderVideoClips = 2015,  // the video render track, clip by clip
  kCmdRenderAudioClips = 2016,  // the audio render track, clip by clip
  kCmdRenderClips = 2017,       // video then audio, clip by clip
  kCmdRenderVideo = 2018,       // the video render track over the whole range
  kCmdRenderAudio = 2019,       // the audio render track over the whole range
  kCmdRenderBoth = 2020,        // both over the whole range, one undo step
  kCmdToggleRenderOption = 2022,
};

constexpr unsigned kStrOfflineMediaQuestion = 19052;
constexpr unsigned kStrRenderBinName = 19059;

class NLTrackRenderServices;
// Renders [start, end) of the composition onto a render track (kind 1
// video, 2 audio); answers whether the user cancelled.
using TrackRenderCall = std::function<bool(NLTrackRenderServices& services, int kind,
                                           int32_t track, int32_t start, int32_t end)>;
// Whether the user goes on although the range holds offline media.
using OfflineMediaQuestion = std::function<bool()>;

constexpr unsigned kStrCompositionName = 19033;

// Process-wide format of the open project, read by many parts of the
// program.
extern uint8_t gProjectIsPAL;
extern uint8_t gProjectIsWide;
extern uint8_t gProjectIsDV;

// Scale record that GetOutputGeometry fills.
struct NLOutputScale {
  int32_t horizontal = 0x10000;  // 16.16
  int32_t vertical = 0x10000;
  int32_t unused[2] = {0, 0};
  int16_t extra = 0;  // the field setting in full-size DV output
  int16_t mode = 2;   // 1 full-size DV output, 2 otherwise
  int32_t last = 0;
};

static_assert(sizeof(NLOutputScale) == 24, "the effects keep the record as 24 bytes");

// The DV output library: its three entry points, any of which may be
// missing. Without a library DV output is never available.
struct NLDVOutputLibrary {
  // Drops the frames queued for the device and not yet sent (flag 1).
  std::function<void(int32_t flag, void* storage)> skipDVSyncDecode;
  std::function<void*()> getDVOutStorage;
  std::function<bool(const void* frame, size_t size, void* codec, void* storage)> dvOutputAvail;
};

// What a new engine document loads its DV output library with (the program
// installs one that opens the output module beside it; none: documents
// have no library until SetDVOutputLibrary gives them one).
using DVOutputLibraryLoader = std::function<std::unique_ptr<NLDVOutputLibrary>()>;

// The file name of the DV output module beside the program.
constexpr char kDVOutputModuleName[] = "NoxDVOutLib.so";
// Opens the DV output module at the path and finds its three entry points
// ("SkipDVSyncDecode", "GetDVOutStorage", "DVOutputAvail"); an entry it
// lacks stays empty. Null when the module cannot be loaded.
std::unique_ptr<NLDVOutputLibrary> LoadDVOutputLibrary(const std::string& path);

class NLOMFDoc : public CBureaucrat, public NLModelDocument {
 public:
  // The supervisor is the engine application (null: the one that runs);
  // the undo slot is its slot unless another is given.
  explicit NLOMFDoc(CBureaucrat* supervisor = nullptr, NLUndoSlot* undoSlot = nullptr);
  ~NLOMFDoc() override;
  NLOMFDoc(const NLOMFDoc&) = delete;
  NLOMFDoc& operator=(const NLOMFDoc&) = delete;

  // A new, empty project of the settings (the composition named by string
  // kStrCompositionName, with its first tracks).
  virtual void NewProject(const ProjectSettingsBlock& settings);
  // Loads the project file. Refused (kErrNoComposition, kErrNoPictureSize) when the file has no
  // composition or a zero picture size.
  virtual void OpenProject(const std::string& path);
  // Writes the project file through the model's crash-safe save, which keeps
  // the previous project as its ".old" copy.
  virtual void SaveProject(const std::string& path);
  // Releases the blank movie, the DV codec and the DV output.
  virtual void CloseProject();

  void DoCommand(long code) override;
  virtual void DoRangeCommand(long code);
  virtual void DoRenderCommand(long code);
  // A task from the editors: held back while a render collects the steps
  // that become one, else passed up.
  void PostTask(CTask* task) override;
  // The render call and the offline-media question the render commands use
  // (empty: the media engine's track render; the confirmation box).
  static void SetTrackRenderCall(TrackRenderCall call);
  static void SetOfflineMediaQuestion(OfflineMediaQuestion question);

  // Live DV output of the project (when it has a DV codec and output is
  // allowed), primed with a black frame when asked.
  void StartDVOutput(bool prime);
  void StopDVOutput(bool releaseDriver);
  // Hands the output one black frame; false when the codec refused.
  bool PrimeDVOutput();
  bool HasDVCodec() const { return dvCodec_ != nullptr; }
  // Fills the record; every out-pointer may be null.
  void GetOutputGeometry(NLOutputScale* record, bool wantDV, int32_t* projectWidth,
                         int32_t* projectHeight, int32_t* outWidth, int32_t* outHeight,
                         bool* usingDV);
  void SetDVOutputLibrary(std::unique_ptr<NLDVOutputLibrary> library);
  static void SetDVOutputLibraryLoader(DVOutputLibraryLoader loader);
  // The library the document loaded (null: none).
  const NLDVOutputLibrary* GetDVOutputLibrary() const { return dvOutputLibrary_.get(); }
  bool IsDVOutputAllowed() const { return dvOutputAllowed_; }
  // Brings the DV output into step with what the monitor shows next: the
  // frames queued and not yet sent are dropped, so the next frame goes out
  // at once. False (nothing done) without the library's "SkipDVSyncDecode"
  // and "GetDVOutStorage".
  bool SkipDVOutputQueue();
  // Compresses a 32-bit picture (any size: the codec scales it to the DV
  // frame) into one DV frame of the project's system and sends it to the
  // DV output. Fails with invalidComponentID without the DV codec, else with
  // the codec's error.
  void SendPictureToDVOutput(const uint8_t* pixels, int32_t rowBytes, int16_t width, int16_t height);

  // NLModelDocument
  std::string GetPathName() const override { return enginePath_; }
  NLLinkRegistry& GetLinkRegistry() override { return linkRegistry_; }
  NLHeader* GetHeader() override { return header_.get(); }
  NLNInputFilter* GetTopComposition() override { return composition_; }
  void CreateBlankMovie(const NLProjectPreferences& preferences) override {}
  uint32_t GetSoundSampleRate() const override;
  // The output geometry as the effects keep it (the scale record's 24
  // bytes); false while the document has no monitor.
  bool SetupDVOutput(uint8_t record[24]) override;

  NLCompositionEditor* GetCompositionEditor() const { return compositionEditor_.get(); }
  NLMonitor* GetMonitor() const { return monitor_.get(); }
  NLProjectEditor* GetProjectEditor() const { return projectEditor_.get(); }
  NLSequencer* GetSequencer() const { return sequencer_.get(); }
  NLProjectPreferences* GetProjectPreferences() const { return projectPrefs_; }
  NLUndoSlot* GetUndoSlot() const { return undoSlot_; }
  // The settings block of the open project (zeros when none).
  void GetProjectSettings(ProjectSettingsBlock& out) const;

  // Checks a project's composition and picture size before the editors are
  // made: kErrNoComposition without composition, kErrNoPictureSize for a zero width or height.
  static void CheckProjectShape(NLNInputFilter* composition, int32_t width, int32_t height);
  static void CheckPictureSize(int32_t width, int32_t height);
  // Exactly one video track of the composition carries the monitored flag:
  // none or several, and the first video track gets it. True when changed.
  static bool RepairMonitoredVideoTrack(NLNInputFilter& composition);

 protected:
  // The path the model sees while the project is read (media paths start
  // there); the framework document keeps its own.
  void SetEnginePath(const std::string& path) { enginePath_ = path; }
  // Where the project editor asks the windows; null: its defaults.
  virtual NLProjectEditorServices* ProjectEditorServices() { return nullptr; }
  // The edit rate numerator and denominator of the project.
  void ApplyFormatGlobals(const ProjectSettingsBlock& settings);

 private:
  void CreateEditors();
  void OpenDVCodec();
  void CloseDVCodec();
  void PrepareDVCodecs();
  bool IsDVOutputAvailable();
  // The first enabled auxiliary track of the type (1 video, 2 audio), 0 when none.
  int32_t FindRenderTrack(uint16_t type) const;
  class RenderServices;
  // The render commands (kCmdRenderVideoClips and the five after it) with the render
  // tracks found.
  void RenderRange(long code, int32_t videoTrack, int32_t audioTrack);
  // The first track of the type that is no render track; 0 when none.
  int32_t FindContentTrack(uint16_t type) const;
  std::vector<std::unique_ptr<CTask>>* collectedTasks_ = nullptr;

  NLNInputFilter* composition_ = nullptr;  // owned by the header's bin
  std::unique_ptr<NLHeader> header_;
  std::unique_ptr<NLSequencer> sequencer_;
  NLProjectPreferences* projectPrefs_ = nullptr;
  std::unique_ptr<NLMonitor> monitor_;  // outlives the editor that holds it
  std::unique_ptr<NLCompositionEditor> compositionEditor_;
  std::unique_ptr<NLProjectEditor> projectEditor_;
  NLLinkRegistry linkRegistry_;
  std::unique_ptr<NLDVOutputLibrary> dvOutputLibrary_;
  bool dvOutputAllowed_ = true;
  std::unique_ptr<uint8_t[]> codecSettings_;
  void* dvCodec_ = nullptr;
  NLUndoSlot* undoSlot_ = nullptr;
  std::string enginePath_;
};

// Whether Ctrl and Alt are both held now (DV output is then kept off for a
// document made or opened). Tests replace it.
void SetCtrlAltHeldQuery(std::function<bool()> query);
