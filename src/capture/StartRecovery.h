#pragma once
// What a run killed midway left in the capture folders, recovered as the
// program starts and told in one box: captures cut short become movies,
// those with no picture stay as data, and the logs of batches come back
// under their names.
#include <functional>
#include <string>
#include <vector>

namespace capture {

struct RecoveredCaptures {
  std::vector<std::string> movies;  // movies made of captures cut short
  std::vector<std::string> data;    // captures with no picture, kept as data
  std::vector<std::string> logs;    // logs of batches cut short, back under a name
  bool Empty() const { return movies.empty() && data.empty() && logs.empty(); }
};

// The capture folders the program's preferences name: the work folder,
// then the media folders of the list that are there (each once).
std::vector<std::string> PreferredCaptureFolders();

// Recovers what earlier runs left in each folder (each once): the files
// made, by their paths.
RecoveredCaptures RecoverCaptureFolders(const std::vector<std::string>& folders);

// What the user is told of them: a paragraph for the movies, one for the
// data and one for the logs, each naming its files (by their paths when
// they lie in more than one folder); empty when nothing was recovered.
std::string RecoveredCapturesText(const RecoveredCaptures& recovered);

// At start: recovers the folders of the preferences and, when anything was
// recovered, tells the user in one box (`tell`, a message box by default).
RecoveredCaptures RecoverCapturesAtStart(std::function<void(const std::string&)> tell = {});

}  // namespace capture
