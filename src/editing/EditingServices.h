#pragma once
// What the editors ask of the windows above them. The editing library links
// none of them: the shell, the monitor and the sequencer window install these
// at start-up, and tests install fakes.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CTask;

// The application's single undo slot.
class NLUndoSlot {
 public:
  virtual ~NLUndoSlot() = default;
  // The task that Undo or Redo would run now; null when none.
  virtual CTask* GetCurrentTask() = 0;
  // Whether the slot is running a task's Undo or Redo at the moment. A task
  // posted then must not replace the running one.
  virtual bool IsRunningTask() const = 0;
};

// The monitor's trim view: its two trim offsets and its saved edit state.
class NLMonitorTrimState {
 public:
  virtual ~NLMonitorTrimState() = default;
  virtual void GetTrimOffsets(int32_t* outgoing, int32_t* incoming) = 0;
  virtual void SetTrimOffsets(int32_t outgoing, int32_t incoming) = 0;
  // An opaque snapshot of the monitor's edit state; the taker disposes it.
  virtual void* TakeEditState() = 0;
  virtual void RestoreEditState(void* state) = 0;
  virtual void DisposeEditState(void* state) = 0;
};

// The state of the modifier keys when an operation starts.
class NLKeyboardState {
 public:
  virtual ~NLKeyboardState() = default;
  virtual bool IsAltKeyDown() = 0;
};

// ---- project editor ----

class NLMediaObject;

// What the project editor asks of the document and the windows above it.
// Every call has a default that does the least that is safe, so a document
// installs only what it has.
class NLProjectEditorServices {
 public:
  virtual ~NLProjectEditorServices() = default;
  // A string of the resource library (kStrNewBinName: the base of new bin names;
  // kStrCopiedClipName: the name of a copied clip, "%s" standing for the original's
  // name); empty when there is none.
  virtual std::string LoadString(long id) { return {}; }
  virtual void BeginWaitCursor() {}
  virtual void EndWaitCursor() {}
  // Runs the change while the monitor has let go of its movies, then lets
  // the document rebuild the media and the monitor restore its play state.
  virtual void ReloadMovieMedia(const std::function<void()>& change) { change(); }
  // Deletes the media files of a file media object from the disk.
  virtual void DeleteMediaFiles(NLMediaObject* fileMedia) {}
  // Marks the document modified.
  virtual void SetModifiedFlag() {}
  // Keeps the project's work folder.
  virtual void SetWorkFolder(const std::string& path) {}
  // Shows the alert of an error number (the failure routine's alert by
  // default).
  virtual void ReportError(long error);
  // Shows that a file of an import cannot be imported: its name and the
  // reason (an error number whose text says why).
  virtual void ReportImportRefusal(const std::string& fileName, long reason);
  // Shows the message of a string of the resource library once.
  virtual void ShowMessage(long stringId);
  // Tells that files of the other TV standard than the project's came in
  // (their names): they keep their own duration, their frames converted as
  // they play.
  virtual void ReportOtherStandard(const std::vector<std::string>& fileNames, bool projectPal);
  // A still image made into a movie file that imports like any other (the
  // still-image import of the windows above, which asks the user how); the
  // path of that movie, or empty when none was made. Without those windows
  // none is made, and the image is refused as not a movie. A user who
  // cancels makes it fail with userCanceledErr: nothing is imported or shown.
  virtual std::string ConvertStillImage(const std::string& imagePath) { return {}; }
  // Deletes a media file from the disk: 0, -43 when it is not there,
  // kErrMediaFileInUse when it is in use, or another error.
  virtual long DeleteMediaFile(const std::string& path);
};

// Shows the services' wait cursor for as long as it lives.
class NLWaitCursor {
 public:
  explicit NLWaitCursor(NLProjectEditorServices& services) : services_(services) {
    services_.BeginWaitCursor();
  }
  ~NLWaitCursor() { services_.EndWaitCursor(); }
  NLWaitCursor(const NLWaitCursor&) = delete;
  NLWaitCursor& operator=(const NLWaitCursor&) = delete;

 private:
  NLProjectEditorServices& services_;
};

// ---- effect settings dialog ----

class NLFilter;

// The settings dialog of a movie-layer effect (a filter or a transition).
class NLEffectSettingsDialog {
 public:
  virtual ~NLEffectSettingsDialog() = default;
  // Shows the effect's dialog modally with the title; the effect is
  // prepared again afterwards. 1 for OK, 0 for Cancel.
  virtual int RunSettingsDialog(NLFilter* effect, const char* title) = 0;
  // Lets the main window redraw at once rather than at its next turn.
  virtual void UpdateMainWindow() = 0;
};
