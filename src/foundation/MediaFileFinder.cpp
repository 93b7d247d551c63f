/*
 * Repairs a movie's alias references to media files that have moved. RelinkMovieDataRefs tries the
 * project-relative path and the alias of each reference, and turns to Locate only when neither
 * leads to a file. Locate looks through the answers given so far, then asks the prompter and
 * stores what it learns. Answers for absolute and relative paths are kept apart. These and the two
 * prompt flags live in the finder, so one object has to serve the whole project for an answer to
 * help later movies. Giving up is thrown as userCanceledErr.
 */
#include "foundation/MediaFileFinder.h"

#include <sys/stat.h>

#include <algorithm>

#include "foundation/Failure.h"
#include "foundation/Utilities.h"
#include "movie/Movies.h"
#include "system/Files.h"
#include "system/Paths.h"
#include "toolbox/Alias.h"
#include "toolbox/Memory.h"
#include "toolbox/ResourceFormat.h"

namespace {

// A symbolic link counts when it leads to a regular file, because stat follows links.
bool IsFile(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string WithSlashes(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

// "a/b/c.mov" -> folder "a/b", name "c.mov"; "/c.mov" -> "/", "c.mov";
// "c.mov" -> "", "c.mov".
void SplitPath(const std::string& path, std::string* folder, std::string* name) {
  *folder = sys::FolderOrEmpty(path);
  *name = sys::NameOf(path);
}

// "/" and "c.mov" give "/c.mov", not "//c.mov". The exact spelling matters because paths are
// compared as strings and used as map keys.
std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  if (folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

// The extension of a file name with its dot; empty when it has none (a
// leading dot starts a name, not an extension).
std::string ExtensionOf(const std::string& name) {
  // The last dot counts: "clip.tar.gz" gives ".gz", while ".mov" gives nothing.
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return {};
  return name.substr(dot);
}

// Disposes of a handle whatever way the scope is left.
class HandleHolder {
 public:
  explicit HandleHolder(Handle h = nullptr) : itsHandle(h) {}
  ~HandleHolder() { DisposeHandle(itsHandle); }
  HandleHolder(const HandleHolder&) = delete;
  HandleHolder& operator=(const HandleHolder&) = delete;
  Handle get() const { return itsHandle; }

 private:
  Handle itsHandle = nullptr;
};

// The NUL-terminated paths of a handle, read within its size; a last path
// without its terminator still counts.
std::vector<std::string> SplitRelativePaths(Handle h) {
  // Empty paths are kept: the bytes of "a", an empty string and "b" give three entries. Dropping
  // the empty one would shift all later paths onto the wrong references.
  std::vector<std::string> paths;
  if (!h || !*h) return paths;
  const Size size = GetHandleSize(h);
  const char* bytes = *h;
  Size start = 0;
  for (Size i = 0; i < size; ++i) {
    if (bytes[i] == '\0') {
      paths.emplace_back(bytes + start, size_t(i - start));
      start = i + 1;
    }
  }
  if (start < size) paths.emplace_back(bytes + start, size_t(size - start));
  return paths;
}

// Without the program's dialogs there is no one to ask: every question is
// cancelled.
class CancellingPrompter final : public MediaFilePrompter {
 public:
  long AskToLocate(const std::string&) override { return kAnswerCancel; }
  std::optional<std::string> ChooseFile(const LocateFileRequest&) override { return std::nullopt; }
  long ConfirmFolder(const std::string&, const std::string&, const std::string&) override {
    return kAnswerCancel;
  }
};

// Returns a reference so the setter can assign through it. The prompter is not owned and must stay
// alive while it is installed.
MediaFilePrompter*& InstalledPrompter() {
  static MediaFilePrompter* prompter = nullptr;
  return prompter;
}

}  // namespace

void SetMediaFilePrompter(MediaFilePrompter* prompter) { InstalledPrompter() = prompter; }
MediaFilePrompter* CurrentMediaFilePrompter() { return InstalledPrompter(); }

MediaFileFinder::MediaFileFinder(const char* projectPath, MediaFilePrompter* prompter)
    : itsPrompter(prompter) {
  // Without a project path the folder stays empty, and ResolveRelativePath then answers false for
  // every reference.
  if (projectPath && *projectPath) {
    std::string name;
    SplitPath(toolbox::NormalizePath(projectPath), &itsProjectFolder, &name);
  }
}

// Looked up at each question, so a prompter installed later also serves finders that were created
// without one.
MediaFilePrompter& MediaFileFinder::Prompter() const {
  if (itsPrompter) return *itsPrompter;
  if (MediaFilePrompter* installed = CurrentMediaFilePrompter()) return *installed;
  static CancellingPrompter cancelling;
  return cancelling;
}

// When the answer is false, neither output has been touched.
bool MediaFileFinder::ResolveRelativePath(const char* projectFolder, const char* relativePath,
                                          std::string* fullPath, FSSpec* spec) {
  if (!projectFolder || !*projectFolder || !relativePath || !*relativePath) return false;
  const std::string path =
      toolbox::NormalizePath(JoinPath(projectFolder, WithSlashes(relativePath)));
  if (!IsFile(path)) return false;
  if (fullPath) *fullPath = path;
  MakeFileSpecFromPath(path, spec);
  return true;
}

void MediaFileFinder::NearestExistingFolder(std::string* out, const char* path) {
  if (!out) return;
  out->clear();
  if (!path) return;
  std::string rest = path;
  while (rest.size() > 1 && rest.back() == '/') rest.pop_back();
  std::string folder, name;
  SplitPath(rest, &folder, &name);
  // Starts with the folder holding the path, not the path itself. For "/disk/old/clips/a.mov" with
  // only "/disk" present, it tries "/disk/old/clips", "/disk/old" and then "/disk".
  while (!folder.empty()) {
    if (sys::FolderExists(folder)) {
      *out = folder;
      return;
    }
    // Nothing lies above the root, so the climb ends here with an empty result.
    if (folder == "/") return;
    rest = folder;
    SplitPath(rest, &folder, &name);
  }
}

// An answer for the exact file wins over any folder answer and is not checked again on disk.
// Otherwise the new folders are tried in the order they were learned, and the first holding a file
// of the same name is taken. After "/old/a.mov" was found in "/new", "/old/b.mov" is found as
// "/new/b.mov" if that exists. Subfolders are not covered: "/old/sub/c.mov" looks under the key
// "/old/sub".
std::optional<std::string> MediaFileFinder::KnownAnswer(const std::string& path,
                                                        const Answers& answers) const {
  if (auto it = answers.files.find(path); it != answers.files.end()) return it->second;
  std::string folder, name;
  SplitPath(path, &folder, &name);
  if (auto it = answers.folders.find(folder); it != answers.folders.end()) {
    for (const std::string& newFolder : it->second) {
      const std::string candidate = JoinPath(newFolder, name);
      if (IsFile(candidate)) return candidate;
    }
  }
  return std::nullopt;
}

// Either fills *found or throws. The answers passed in are the set that is both searched and
// extended, so the caller's choice decides which later paths profit.
void MediaFileFinder::Locate(const std::string& path, bool mayAsk, Answers& answers,
                             bool offerStartFolder, const std::string& base, FSSpec* found) {
  std::optional<std::string> use = KnownAnswer(path, answers);
  if (!use) {
    if (!mayAsk) Failure(userCanceledErr, 0);

    std::string text = toolbox::FormatResource(int32_t(kStrLocateMissing), path);
    // Without the message resource the bare path is still shown.
    if (text.empty()) text = path;
    if (Prompter().AskToLocate(text) == kAnswerCancel) Failure(userCanceledErr, 0);

    std::string folder, name;
    SplitPath(path, &folder, &name);
    const std::string extension = ExtensionOf(name);
    LocateFileRequest request;
    request.title = toolbox::FormatResource(int32_t(kStrLocateChooseTitle), path);
    request.filter = toolbox::FormatResource(int32_t(kStrLocateFilter), extension, extension);
    request.defaultExtension = extension.empty() ? std::string() : extension.substr(1);
    request.fileName = path;
    // The starting folder is offered only until a first reference has been replaced. That flag is
    // cleared in RelinkMovieDataRefs, not here, so direct calls do not use it up.
    if (offerStartFolder && itsFirstPrompt)
      NearestExistingFolder(&request.initialFolder, path.c_str());
    std::optional<std::string> chosen = Prompter().ChooseFile(request);
    if (!chosen || chosen->empty()) Failure(userCanceledErr, 0);

    std::string newFolder, newName;
    SplitPath(*chosen, &newFolder, &newName);
    // A file chosen under another name says nothing about its neighbours, so only this one file is
    // remembered and the folder question is skipped.
    bool rememberFile = newName != name;
    if (!rememberFile) {
      // The folder the file was looked for in, as the user knows it: a
      // relative path's folder (empty for a file beside the project) is
      // named from the project's folder.
      std::string shownFolder = folder;
      // With base "/proj", "media/a.mov" is shown as "/proj/media" and "a.mov" as "/proj".
      if (!base.empty() && (folder.empty() || folder.front() != '/'))
        shownFolder = toolbox::NormalizePath(folder.empty() ? base : JoinPath(base, folder));
      // Once the user has chosen "for all", every further moved folder is learned without a
      // question.
      const long answer =
          itsApplyToAll ? kAnswerYes : Prompter().ConfirmFolder(name, shownFolder, newFolder);
      bool rememberFolder = false;
      switch (answer) {
        case kAnswerCancel:
          Failure(userCanceledErr, 0);
        case kAnswerNo:
          rememberFile = true;
          break;
        case kAnswerYes:
          rememberFolder = true;
          break;
        case kAnswerFolderForAll:
          rememberFolder = true;
          // Nothing sets this back, so it holds for the rest of the finder's life.
          itsApplyToAll = true;
          break;
        default:  // the dialog went without an answer: remember nothing
          break;
      }
      if (rememberFolder) {
        // The key is the folder as recorded, not the one shown to the user, because KnownAnswer
        // splits the recorded path in the same way.
        std::vector<std::string>& list = answers.folders[folder];
        if (std::find(list.begin(), list.end(), newFolder) == list.end()) list.push_back(newFolder);
      }
    }
    if (rememberFile) answers.files[path] = *chosen;
    // Has to follow the line that stores the answer, since the move empties the chosen path.
    use = std::move(chosen);
  }
  MakeFileSpecFromPath(*use, found);
}

void MediaFileFinder::LocateAbsolute(const char* path, bool mayAsk, FSSpec* found) {
  Locate(path ? path : "", mayAsk, itsAbsolute, true, {}, found);
}

void MediaFileFinder::LocateRelative(const char* relativePath, bool mayAsk, FSSpec* found) {
  // Slashes are converted before the lookup, so "media\a.mov" and "media/a.mov" share one answer.
  Locate(WithSlashes(relativePath ? relativePath : ""), mayAsk, itsRelative, false,
         itsProjectFolder, found);
}

void MediaFileFinder::RelinkMovieDataRefs(Movie movie, bool mayAsk, Handle relativePaths,
                                          bool* changed) {
  const std::vector<std::string> relatives = SplitRelativePaths(relativePaths);
  // Runs on across all tracks, because the paths form one list for the whole movie.
  size_t nextRelative = 0;
  bool anyChanged = false;

  const long tracks = GetMovieTrackCount(movie);
  FailMoviesError();
  for (long track = 1; track <= tracks; ++track) {
    Media media = GetTrackMedia(GetMovieIndTrack(movie, track));
    FailMoviesError();
    int16_t refs = 0;
    FailIfError(GetMediaDataRefCount(media, &refs));
    for (int16_t index = 1; index <= refs; ++index) {
      OSType type = 0;
      Handle data = nullptr;
      FailIfError(GetMediaDataRef(media, index, &data, &type, nullptr));
      HandleHolder oldData(data);
      // References of other types use up no relative path. For an alias, another type and an
      // alias, the paths "a" and "b" go to the first and the third.
      if (type != rAliasType) continue;

      // This reference's relative path, and where it leads when it leads to a file.
      std::string relative;
      // Taken before any test that may skip the reference; a sound alias must use up its path too,
      // or the next reference would get it.
      if (nextRelative < relatives.size()) relative = WithSlashes(relatives[nextRelative++]);
      std::string candidatePath;
      FSSpec candidate;
      const bool haveCandidate = ResolveRelativePath(itsProjectFolder.c_str(), relative.c_str(),
                                                     &candidatePath, &candidate);

      AliasRecordInfo info;
      FailIfError(ReadAliasHandle(data, &info));
      FSSpec target;
      Boolean wasChanged = false;
      // A failed resolve is not an error here: the path recorded in the alias then serves as the
      // one to look for.
      const bool resolved = ResolveAlias(nullptr, data, &target, &wasChanged) == noErr;
      const std::string aliasPath = resolved ? FSSpecPath(target) : info.absolutePath;

      // A working alias is kept unless the relative path leads to a different existing file. If
      // the alias finds "/disk/a.mov" but "/proj/a.mov" exists beside the project, the reference
      // is moved to the latter.
      if (resolved && !(haveCandidate && candidatePath != aliasPath)) continue;

      FSSpec use;
      // An existing relative file needs no question. Failing that, a recorded relative path is
      // searched among the relative answers, and the alias path is used only when there is none.
      if (haveCandidate) {
        use = candidate;
      } else if (!relative.empty()) {
        LocateRelative(relative.c_str(), mayAsk, &use);
      } else {
        LocateAbsolute(aliasPath.c_str(), mayAsk, &use);
      }

      AliasHandle alias = nullptr;
      FailIfError(NewAlias(nullptr, &use, &alias));
      HandleHolder newData(alias);
      // Replacing a reference marks the movie changed, so it is saved again.
      FailIfError(SetMediaDataRef(media, index, alias, rAliasType));
      itsFirstPrompt = false;
      anyChanged = true;
    }
  }
  if (anyChanged) {
    // Only ever set to true, so a caller can pass the same flag for several movies and learn
    // whether any of them changed.
    if (changed) *changed = true;
    Prompter().Repaired();
  }
}
