#pragma once
// What the end-to-end run shares between its files: media made by the
// tools a user has (ffmpeg), shell commands, and the movie-layer side of
// the run (the export dialog), kept apart from the model's headers.
#include <map>
#include <string>
#include <vector>

namespace e2e {

// Runs a shell command; its standard output (empty on failure).
std::string Shell(const std::string& command);
// Runs a shell command; whether it succeeded.
bool Run(const std::string& command);

// What ffprobe says of one entry ("stream=width,height" ...) of a file, one
// value a line.
std::string Probe(const std::string& path, const std::string& entries,
                  const std::string& select = "v:0");

// The export dialogs keep their settings files in `folder`.
void UseExportSettingsFolder(const std::string& folder);
// In the open export dialog, the export component with the label chosen
// from its panel's list by the keyboard (Up and Down typed to the list);
// false when the list is not there, has no such label or did not move to
// it. `offered` gets the labels the list shows.
bool ChooseExporterByKeys(const std::string& label, std::vector<std::string>* offered);

// The classes of every object of an interchange file as the exported
// library reads it (loaded by path, used by name), with their counts; empty
// with *failure set when the file cannot be read.
std::map<std::string, int> InterchangeObjectClasses(const std::string& path, std::string* failure);

}  // namespace e2e
