#pragma once
// What the capture layer gives the program at start-up: the document's
// capture command, which opens the capture window on the document's deck.
#include <functional>
#include <string>
#include <vector>

class CMontaqDoc;
class CWnd;
class NLMediaObject;

namespace capture {

// Fills the document's capture command (app/CaptureCommand.h).
void InstallCaptureServices();
// Lets the user change the media folders of the preferences (their
// preferences page, opened over `parent`); true after OK. Batch capture's
// Folders button uses it while the capture window is open.
void SetMediaFolderEditor(std::function<bool(CMontaqDoc& document, CWnd* parent)> editor);
// The clips selected in the document's project window: what batch capture
// takes when the user chooses the selected clips.
using SelectedClipsSource = std::function<std::vector<NLMediaObject*>(CMontaqDoc& document)>;
void SetSelectedClipsSource(SelectedClipsSource source);
const SelectedClipsSource& GetSelectedClipsSource();
// Where a document's captures go: the folder of its project file, or the
// current folder for a project not saved yet.
std::string CaptureFolderFor(const CMontaqDoc& doc);

}  // namespace capture
