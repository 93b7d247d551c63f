/*
 * Starts and stops the engine and holds its single undo step. Init brings the layers up in order,
 * platform, movie toolbox, toolkit session, then the singletons and the compression component, and
 * records in flags and non-null globals what was started. Shutdown reads those marks, so it can
 * follow an Init that stopped halfway. Separately, PostTask takes ownership of a finished task,
 * and undo and redo run that same task back and forth.
 */
#include "app/NLFramewrightApp.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <ctime>

#include "foundation/CPSPreferences.h"
#include "foundation/CTask.h"
#include "foundation/Failure.h"
#include "foundation/NLHandleCache.h"
#include "graphics/GWorld.h"
#include "media/codec/NLNoxDVCodec.h"
#include "model/PrivateProperties.h"
#include "movie/CompressionComponent.h"
#include "movie/Movies.h"
#include "storage/compat/OMCompat.h"
#include "toolbox/ComponentRegistry.h"

#include "dialogs/DialogLayer.h"
#include "foundation/AppStrings.h"
#include "ui/MessageBox.h"
#include "ui/ModalAnswers.h"
#include "ui/UiConstants.h"

long gQuickTimeVersion = 0;
void* gStandardCompression = nullptr;
int16_t gEffectPreviewQuality = 0;

namespace {

NLFramewrightApp* g_framewright = nullptr;
// The scratch world the engine draws small things into (80 by 60, 32 bits).
GWorldPtr g_scratchWorld = nullptr;

// The movie layer here is our own and always new enough; its version is
// reported as 6.0.0.
constexpr long kOwnMovieLayerVersion = 0x06000000;

}  // namespace

EngineServices EngineServices::Real() {
  EngineServices s;
  // Our movie layer needs no platform layer under it.
  s.startPlatform = [] { return 0L; };
  s.stopPlatform = [] {};
  s.enterMovies = [] { return long(EnterMovies()); };
  s.exitMovies = [] { ExitMovies(); };
  s.beginSession = [] { return omfsCompatBeginSession(); };
  s.endSession = [] { omfsCompatEndSession(); };
  s.registerProperties = [] { RegisterPrivateProperties(); };
  s.movieVersion = [](long* version) {
    *version = kOwnMovieLayerVersion;
    return 0L;
  };
  s.openCompression = []() -> void* {
    return reinterpret_cast<void*>(
        OpenDefaultComponent(StandardCompressionType, StandardCompressionSubType));
  };
  s.closeCompression = [](void* c) { CloseComponent(reinterpret_cast<ComponentInstance>(c)); };
  s.releaseDVCodec = [] { DisposeEngineDVCodec(); };
  return s;
}

NLFramewrightApp* TheFramewrightApp() { return g_framewright; }

NLFramewrightApp::NLFramewrightApp() : services_(EngineServices::Real()) {
  // The first object made becomes the global one; a later one leaves it in place, and the
  // destructor clears it only for the object that holds it.
  if (g_framewright == nullptr) g_framewright = this;
}

NLFramewrightApp::~NLFramewrightApp() {
  // The slot owns its task. Shutdown does not empty the slot, so a task still held then lives
  // until here.
  delete heldTask_;
  heldTask_ = nullptr;
  if (g_framewright == this) g_framewright = nullptr;
}

void NLFramewrightApp::ParseVersion(const std::string& text, uint8_t out[4]) {
  int v[4] = {0, 0, 0, 0};
  // "Version 1.2.3b4" gives 1, 2, 3, 4: the skipped character is the "b". Scanning stops at the
  // first mismatch, and the numbers after it keep their 0.
  std::sscanf(text.c_str(), "Version %d.%d.%d%*c%d", &v[0], &v[1], &v[2], &v[3]);
  for (int i = 0; i < 4; ++i) out[i] = uint8_t(v[i]);
}

bool NLFramewrightApp::Init(const std::string& versionText) {
  ParseVersion(versionText, version_);
  std::srand(unsigned(std::time(nullptr)));
  if (services_.startPlatform() != 0) {
    ShowErrorBoxId(0, kStrMoviePlatformFailed, 0, 3, 0);
    return false;
  }
  if (services_.enterMovies() != 0) {
    ShowErrorBoxId(0, kStrMovieToolboxFailed, 0, 3, 0);
    // The platform is stopped here because movieLayerStarted_ is still false, and Shutdown would
    // therefore leave it running.
    services_.stopPlatform();
    return false;
  }
  movieLayerStarted_ = true;
  if (!services_.beginSession()) FailWithError(kErrToolkitSession);
  // Set only after the session began, so that Shutdown never ends one that did not. The steps from
  // here on fail by throwing, and what they leave behind is Shutdown's to release.
  sessionStarted_ = true;
  services_.registerProperties();
  CreateSingletons();
  long version = 0;
  FailIfError(services_.movieVersion(&version));
  gQuickTimeVersion = version;
  gStandardCompression = services_.openCompression();
  if (gStandardCompression == nullptr) Failure(kErrNoCompressionComponent, 0);
  return true;
}

namespace {

constexpr long kStrWorkFolderNotMade = 19045;
constexpr long kStrChooseWorkFolder = 19046;

// The work folder could not be made where it belongs: the user is told why
// and chooses another (none when the box or the folder dialog is cancelled).
std::string AskForWorkFolder(const std::string& wanted, int error) {
  std::string text = LoadAppString(kStrWorkFolderNotMade);
  if (text.empty()) text = "The work folder %s could not be made: %s.";
  std::string filled;
  // Fills the first %s with the folder and the second with the error text; a further %s is copied
  // as it stands. The loop walks the template only, so a "%s" inside the folder's name is not
  // replaced.
  for (size_t i = 0, used = 0; i < text.size(); ++i) {
    if (text.compare(i, 2, "%s") == 0 && used < 2) {
      filled += used++ == 0 ? wanted : std::string(std::strerror(error));
      ++i;
    } else {
      filled += text[i];
    }
  }
  if (AfxMessageBox(filled, MB_OKCANCEL | MB_ICONEXCLAMATION) != IDOK) return {};
  ui::FolderChoiceRequest request;
  request.title = LoadAppString(kStrChooseWorkFolder);
  const std::optional<std::string> chosen = ui::CurrentModalAnswers().ChooseFolder(request);
  return chosen ? *chosen : std::string();
}

}  // namespace

// Each object is made only when its pointer is null, so a repeated call keeps what exists.
void NLFramewrightApp::CreateSingletons() {
  if (gHandleCache == nullptr) gHandleCache = new NLHandleCache();
  // Installed before the preferences load, so that the question can already be asked during Load.
  CPSPreferences::SetWorkFolderChooser(AskForWorkFolder);
  if (gPreferences == nullptr) {
    gPreferences = new CPSPreferences();
    gPreferences->Load();
  }
  if (g_scratchWorld == nullptr) {
    // A Rect runs top, left, bottom, right: 60 high and 80 wide.
    const Rect bounds{0, 0, 60, 80};
    FailIfError(NewGWorld(&g_scratchWorld, 32, &bounds, nullptr, nullptr, 0));
  }
  gEffectPreviewQuality = 256;
}

// Each mark is cleared as its part is released, so a second call does not release it again. The
// movie layer goes last, after the compression component and the scratch world.
void NLFramewrightApp::Shutdown(bool savePreferences) {
  if (sessionStarted_) {
    services_.endSession();
    sessionStarted_ = false;
  }
  if (gPreferences != nullptr) {
    if (savePreferences) gPreferences->Save();
    delete gPreferences;
    gPreferences = nullptr;
  }
  if (gStandardCompression != nullptr) {
    services_.closeCompression(gStandardCompression);
    gStandardCompression = nullptr;
  }
  if (g_scratchWorld != nullptr) {
    DisposeGWorld(g_scratchWorld);
    g_scratchWorld = nullptr;
  }
  // Called whether or not a codec was made; the test only covers a service left empty.
  if (services_.releaseDVCodec) services_.releaseDVCodec();
  delete gHandleCache;
  gHandleCache = nullptr;
  if (movieLayerStarted_) {
    services_.exitMovies();
    services_.stopPlatform();
    movieLayerStarted_ = false;
  }
}

void NLFramewrightApp::PostTask(CTask* task) {
  // A task posted while the held one runs its Undo or Redo belongs to that
  // run; replacing the running task would delete it under its own feet.
  if (runningTask_) {
    // The slot owns what is posted, so a task that is turned away is deleted, unless it is the
    // running one itself.
    if (task != heldTask_) delete task;
    return;
  }
  // Posting the held task again must not delete it; it stays in the slot and counts as done again.
  if (task != heldTask_) delete heldTask_;
  heldTask_ = task;
  undone_ = false;
  // Emptying the slot keeps the noted command, so the note outlasts the step it ended.
  if (task != nullptr) undoEndedBy_ = 0;
}

void NLFramewrightApp::SetCurrentDocument(NLOMFDoc* document) { currentDocument_ = document; }

void NLFramewrightApp::UndoHeldTask() {
  if (heldTask_ != nullptr && !undone_) RunHeldTask(&CTask::Undo);
}

void NLFramewrightApp::RedoHeldTask() {
  if (heldTask_ != nullptr && undone_) RunHeldTask(&CTask::Redo);
}

// While runningTask_ is set, PostTask leaves the slot alone. An exception clears that mark but not
// the undone state, so after a failed undo the task still counts as done and Undo can be tried
// again.
void NLFramewrightApp::RunHeldTask(bool (CTask::*step)()) {
  runningTask_ = true;
  try {
    (heldTask_->*step)();
  } catch (...) {
    runningTask_ = false;
    throw;
  }
  runningTask_ = false;
  undone_ = !undone_;
}
