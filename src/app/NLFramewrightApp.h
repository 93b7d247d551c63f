#pragma once
// The engine's application object: the top of the chain of command above
// every document, the keeper of the current document and of the single undo
// slot, and the owner of the engine's process-wide singletons. It starts the
// movie layer and the project toolkit's session at start-up and stops them at
// exit. Exactly one lives at a time (TheFramewrightApp); it is a base of the
// program's application object.
//
// The steps that reach the movie layer and the toolkit go through
// EngineServices, so that tests can make any of them fail.
#include <cstdint>
#include <functional>
#include <string>

#include "editing/EditingServices.h"
#include "foundation/CBureaucrat.h"

class CTask;
class NLOMFDoc;

// Error numbers the engine's start fails with.
constexpr long kErrToolkitSession = 1057;          // the project toolkit's session did not begin
constexpr long kErrNoCompressionComponent = 1068;  // no standard image-compression component
// String ids of the engine's start alerts.
constexpr unsigned kStrMoviePlatformFailed = 19037;
constexpr unsigned kStrMovieToolboxFailed = 19038;

// What the engine's start and stop call below it. Each member has a real
// default (EngineServices::Real); a test replaces the ones it wants to fail.
struct EngineServices {
  // The movie layer's platform layer and its toolbox: 0 or an error.
  std::function<long()> startPlatform;
  std::function<void()> stopPlatform;
  std::function<long()> enterMovies;
  std::function<void()> exitMovies;
  // The project toolkit's one session of the program.
  std::function<bool()> beginSession;
  std::function<void()> endSession;
  // The project's private properties (registered once per session).
  std::function<void()> registerProperties;
  // The movie layer's version, packed as 0xMMmmbb00 (major, minor, bugfix);
  // 0 or an error in the second value.
  std::function<long(long* version)> movieVersion;
  // Opens and closes the standard image-compression component; null when
  // there is none.
  std::function<void*()> openCompression;
  std::function<void(void*)> closeCompression;
  // Releases the media engine's DV codec and colour converter (made on
  // first use by the document).
  std::function<void()> releaseDVCodec;

  static EngineServices Real();
};

class NLFramewrightApp : public CBureaucrat, public NLUndoSlot {
 public:
  NLFramewrightApp();
  ~NLFramewrightApp() override;
  NLFramewrightApp(const NLFramewrightApp&) = delete;
  NLFramewrightApp& operator=(const NLFramewrightApp&) = delete;

  // Starts the engine. `versionText` is the program's version string
  // ("Version 1.2.3 b4"). False after an alert was shown; failures of the
  // toolkit session, the scratch world, the version query and the
  // compression component are thrown (CTCLException) to the caller.
  bool Init(const std::string& versionText);
  // Releases what Init made, in order; safe after a partial Init. The
  // user's preferences are written back only when `savePreferences` is
  // set: after a start that failed they may hold defaults rather than what
  // the user had.
  void Shutdown(bool savePreferences = true);

  // The end of the chain of command for finished tasks: the held task is
  // deleted and `task` held (null empties the slot); the undone flag clears.
  void PostTask(CTask* task) override;
  // The engine document of the open project, or null.
  virtual void SetCurrentDocument(NLOMFDoc* document);
  NLOMFDoc* GetCurrentDocument() const { return currentDocument_; }

  // The undo slot.
  CTask* GetCurrentTask() override { return heldTask_; }
  bool IsRunningTask() const override { return runningTask_; }
  bool IsTaskUndone() const { return undone_; }
  // The command that emptied a held step from the slot before it ran (0:
  // none since the last step was posted): the Undo item says it ended undo.
  void NoteUndoEndedBy(unsigned command) { undoEndedBy_ = command; }
  unsigned GetUndoEndedBy() const { return undoEndedBy_; }
  // Runs the held task's Undo (or Redo) and flips the undone flag. Nothing
  // happens without a held task or when it is already in that state.
  void UndoHeldTask();
  void RedoHeldTask();

  // Version bytes: major, minor, bugfix, build.
  const uint8_t* Version() const { return version_; }
  bool IsMovieLayerStarted() const { return movieLayerStarted_; }
  bool IsSessionStarted() const { return sessionStarted_; }

  // Replaces the services the engine's start and stop call (tests).
  void SetEngineServices(EngineServices services) { services_ = std::move(services); }

  // Parses "Version %d.%d.%d%*c%d" into four bytes; missing numbers are 0.
  static void ParseVersion(const std::string& text, uint8_t out[4]);

 protected:
  void CreateSingletons();

 private:
  // Runs the held task's Undo or Redo, marked as running, and flips the
  // undone flag when it finished.
  void RunHeldTask(bool (CTask::*step)());

  NLOMFDoc* currentDocument_ = nullptr;
  uint8_t version_[4] = {0, 0, 0, 0};
  CTask* heldTask_ = nullptr;
  bool undone_ = false;
  unsigned undoEndedBy_ = 0;
  bool runningTask_ = false;
  bool movieLayerStarted_ = false;
  bool sessionStarted_ = false;
  EngineServices services_;
};

// The one engine application object, or null.
NLFramewrightApp* TheFramewrightApp();

// Process-wide values the engine keeps.
extern long gQuickTimeVersion;         // the movie layer's version, 0xMMmmbb00
extern void* gStandardCompression;     // the standard image-compression component
extern int16_t gEffectPreviewQuality;  // 256 (full) or 128
