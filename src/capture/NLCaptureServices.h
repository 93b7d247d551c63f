#pragma once
// What the capture layer gives the program at start-up: the document's
// capture command, which opens the capture window on the document's deck.
#include <string>

class CMontaqDoc;

namespace capture {

// Fills the document's capture command (app/CaptureCommand.h).
void InstallCaptureServices();
// Where a document's captures go: the folder of its project file, or the
// current folder for a project not saved yet.
std::string CaptureFolderFor(const CMontaqDoc& doc);

}  // namespace capture
