#pragma once
// The commands of the resource library's menus and keys that more than one
// window answers (the shell, the monitor, the timeline, the project window,
// the sound monitor, the drops). Each id has this one name; the windows
// name no id of their own for them. The framework's own commands (close,
// undo, redo, delete, select all) keep their names in ui/CDocument.h.
#include "ui/UiTypes.h"

constexpr UINT ID_SHOW_MONITOR_WINDOW = 32775;
constexpr UINT ID_IMPORT_MEDIA = 32777;
// The selection opened: a clip in the source pane, an effect's settings.
constexpr UINT ID_OPEN_SELECTION = 32782;
// The source pane's clip shows its current frame as its picture.
constexpr UINT ID_SET_POSTER_FRAME = 32795;
// The monitor's stepping with sound.
constexpr UINT ID_MONITOR_OPTION = 32796;
// Saving and exporting the programme's movie; the monitor window's view
// carries them out, from whichever window of the project they come.
constexpr UINT ID_SAVE_MOVIE = 32802;
constexpr UINT ID_EXPORT_MOVIE = 32956;
constexpr UINT ID_PREFERENCES = 32805;
// The programme's movie made again.
constexpr UINT ID_REBUILD_PROGRAM = 32842;
// The timeline's and the sound monitor's zoom.
constexpr UINT ID_ZOOM_IN = 32843;
constexpr UINT ID_ZOOM_OUT = 32844;
// The marked range of the active pane, a clip or the trim's play range
// out to the DV deck.
constexpr UINT ID_PRINT_TO_TAPE = 32845;
// A drop menu's insert and overlay of all that is dragged (the video with
// its sound, or the effects).
constexpr UINT ID_DROP_INSERT_ALL = 32848;
constexpr UINT ID_DROP_OVERLAY_ALL = 32849;
constexpr UINT ID_WINDOW_CONTROLS = 32854;
// The timeline's control bars shown or hidden: the ribbon, the overview.
constexpr UINT ID_TIMELINE_BAR_FIRST = 32912;
constexpr UINT ID_TIMELINE_BAR_LAST = 32920;
// The project window's hidden ribbon button.
constexpr UINT ID_MUSIC_LINK = 32922;
// The selected effect shown (the timeline's Open of it).
constexpr UINT ID_SHOW_SELECTED_EFFECT = 32943;
