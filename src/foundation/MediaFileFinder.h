#pragma once
// Finding media files that moved. A project refers to its media through the
// alias data references of its movies and through paths relative to the
// project. While a project is read, one MediaFileFinder walks each movie's
// references, repairs those that no longer lead to a file (from what it has
// already learned while reading this project, else by asking the user), and
// remembers every answer: one answer about a moved folder repairs every
// further file of that folder.
//
// Paths compare case-sensitively, as the file system does.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "toolbox/FileSpec.h"
#include "toolbox/ToolboxTypes.h"

// The movie layer's movie (movie/Movies.h), named here without its header,
// whose time types clash with the foundation's.
struct MovieRecord;
using Movie = MovieRecord*;

// Dialog and string ids of the questions.
constexpr unsigned kDlgLocateMedia = 19014;        // "cannot be found", Locate / Cancel
constexpr unsigned kStrLocateChooseTitle = 19098;  // file dialog title; %s: the missing path
constexpr unsigned kStrLocateFilter = 19099;   // file filter; %s twice: the extension with its dot
constexpr unsigned kStrLocateMissing = 19102;  // message; %s: the missing path
// The answers of the questions: the buttons that end them. "For all" is the
// folder confirmation's "use this folder for every further file".
constexpr long kAnswerYes = 1;
constexpr long kAnswerCancel = 2;
constexpr long kAnswerNo = 7;
constexpr long kAnswerFolderForAll = 19022;
// Open-file flags of the locate dialog: the file must exist, no read-only
// box, overwrite prompt.
constexpr uint32_t kLocateFileFlags = 0x1006;

// The open-file dialog of a locate question.
struct LocateFileRequest {
  std::string title;
  std::string filter;            // "Label|*.ext|All Files (*)|*||"
  std::string defaultExtension;  // without its dot
  std::string fileName;          // the missing path
  std::string initialFolder;     // empty: the dialog's own choice
  uint32_t flags = kLocateFileFlags;
};

// The three questions locating asks. The dialog layer's prompter asks them
// with the program's dialogs (installed at start-up); tests script them.
class MediaFilePrompter {
 public:
  virtual ~MediaFilePrompter() = default;
  // Message box kDlgLocateMedia with the stop icon: answers the button (kAnswerCancel).
  virtual long AskToLocate(const std::string& text) = 0;
  // The chosen file's path; nullopt when the user cancels.
  virtual std::optional<std::string> ChooseFile(const LocateFileRequest& request) = 0;
  // The moved-folder confirmation: kAnswerYes, kAnswerNo,
  // kAnswerFolderForAll or kAnswerCancel.
  virtual long ConfirmFolder(const std::string& fileName, const std::string& oldFolder,
                             const std::string& newFolder) = 0;
  // A movie's references were repaired: what the questions covered can be
  // shown again at once (the program repaints its main window).
  virtual void Repaired() {}
};

// The prompter of finders given none (the program installs the one that
// asks with its dialogs); null, or none installed, cancels every question.
void SetMediaFilePrompter(MediaFilePrompter* prompter);
MediaFilePrompter* CurrentMediaFilePrompter();  // null: none installed

class MediaFileFinder {
 public:
  // projectPath: the project file; its folder is where relative paths start.
  // prompter: null asks the one installed with SetMediaFilePrompter.
  explicit MediaFileFinder(const char* projectPath, MediaFilePrompter* prompter = nullptr);

  // Repairs the movie's alias references that no longer lead to their file,
  // or that a relative path sends elsewhere. relativePaths (may be null)
  // holds one NUL-terminated path, relative to the project, per alias
  // reference in the order they are met; '\' separators of older projects
  // are read as '/'. *changed (may be null) becomes true when a reference
  // was replaced. Failures are thrown; -128 when the user gave up.
  void RelinkMovieDataRefs(Movie movie, bool mayAsk, Handle relativePaths, bool* changed);

  // Finds a missing file from what is known, else by asking (unless mayAsk
  // is false). A refusal, or nothing known with mayAsk false, fails with -128.
  void LocateAbsolute(const char* path, bool mayAsk, FSSpec* found);
  void LocateRelative(const char* relativePath, bool mayAsk, FSSpec* found);

  // True when relativePath, taken from projectFolder, names an existing
  // file (not a folder); fullPath (may be null) gets its path and spec
  // (may be null) its spec. An empty relative path gives false.
  static bool ResolveRelativePath(const char* projectFolder, const char* relativePath,
                                  std::string* fullPath, FSSpec* spec);
  // The path's folder, or the nearest enclosing folder that exists; empty
  // when none does.
  static void NearestExistingFolder(std::string* out, const char* path);

  const std::string& GetProjectFolder() const { return itsProjectFolder; }
  bool IsFirstPrompt() const { return itsFirstPrompt; }
  bool IsApplyToAll() const { return itsApplyToAll; }

 private:
  struct Answers {
    std::map<std::string, std::string> files;  // recorded path -> path found
    std::map<std::string, std::vector<std::string>>
        folders;  // recorded folder -> new folders, in order
  };
  // base: the folder a relative path starts from (empty for an absolute
  // one); the folder named in the moved-folder question is taken from it.
  void Locate(const std::string& path, bool mayAsk, Answers& answers, bool offerStartFolder,
              const std::string& base, FSSpec* found);
  std::optional<std::string> KnownAnswer(const std::string& path, const Answers& answers) const;
  MediaFilePrompter& Prompter() const;

  std::string itsProjectFolder = {};
  Answers itsAbsolute = {};
  Answers itsRelative = {};
  bool itsFirstPrompt = true;
  bool itsApplyToAll = false;
  MediaFilePrompter* itsPrompter = nullptr;
};
