#pragma once
// What the capture layer gives the program at start-up: the document's
// capture command, which opens the capture window on the document's deck,
// and its command that changes a logged clip's entry.
#include <functional>
#include <string>
#include <vector>

class CMontaqDoc;
class CWnd;
class NLMediaObject;
class NLProjectPreferences;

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
// The document's command that changes a logged clip's entry (its name, its
// tape, its range on the tape) in the log entry dialog, as one undo step.
// It is offered while `selection` answers exactly one clip and that clip is
// logged: a master clip whose media is still on tape. The program gives
// every project the command, with the selection of its project window
// while that window is shown.
constexpr unsigned kCmdModifyLogEntry = 32955;
void MapModifyLogEntryCommand(CMontaqDoc& doc, SelectedClipsSource selection);
// The document's command that imports a batch list: an open-file dialog,
// then the list's entries as logged clips of the current bin; a list that
// cannot be read, or is damaged at a line, is reported (the entries before
// that line stay). Offered while the project is open.
constexpr unsigned kCmdImportBatchList = 32946;
void MapImportBatchListCommand(CMontaqDoc& doc);
// A master clip whose media is still on tape (logged, not captured).
bool IsLoggedClip(NLMediaObject* clip);

// Where a document's captures go: the capture folder its preferences name
// (the project's media folder when it has one that is there), by default
// the work folder of the program's preferences.
std::string CaptureFolderFor(const CMontaqDoc& doc);
std::string CaptureFolderFor(const NLProjectPreferences* prefs);

}  // namespace capture
