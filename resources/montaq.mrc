# Montaq's resources: strings and dialog templates by numeric id.
# Compiled by mtqrc into MontaqRes.so, which the program loads at start-up.
# Texts used as printf formats carry exactly the conversions their callers
# pass; the notes beside them say which.

# ------------------------------------------------------------ program

STRING 57344 "Montaq"                      # the program's title

# ------------------------------------------------------------ application shell

STRING 130 "Corvantis Montaq DV editor"         # the splash's first line
# The engine's version text ("Version major.minor.bugfix build"), also the
# name of the current section of the preferences.
STRING 131 "Version 1.0.0 1"
STRING 132 "Registering file types..."
STRING 137 "Project Files (*.mtq)|*.mtq||"
STRING 138 "Project Files (*.mtq;*.kpq;*.wpq)|*.mtq;*.kpq;*.wpq|All Files (*)|*||"
STRING 500 "&Undo %s\tCtrl+Z"                    # %s: the task's name (may be empty)
STRING 501 "&Redo %s\tCtrl+Shift+Z"
STRING 508 "Can't &Undo: %s ended undo\tCtrl+Z"  # %s: the command's short name
STRING 504 "Nordix, Inc."                       # the settings' maker key
STRING 505 "The program's object services could not be started."
STRING 506 "There is not enough memory to open the project."
STRING 507 "Revert to the saved project? Every change made since it was saved will be lost."
STRING 509 "Version 1.0 for Linux"                # the about box's second line
STRING 510 "Starting..."
STRING 511 "Reading the preferences..."
STRING 512 "Montaq needs a display of 16 bits per pixel or more. Choose more colours for the display and start Montaq again."
STRING 514 "MainWindowPlacement"                # setting: show, left, top, right, bottom
STRING 517 "Preparing the documents..."
STRING 518 "Preparing the project windows..."
STRING 527 "The DV driver reported a problem and could not be used."
STRING 528 "No DV driver is installed, or no DV device is connected."
STRING 529 "The DV driver could not be started. Error"  # followed by the number
STRING 538 "StatusBar"                          # setting: the status bar shown
STRING 539 "ToolTips"                           # setting: tool tips shown
STRING 546 "help/index.html"                    # the help, in the program folder
STRING 547 "The help could not be opened."
STRING 549 "Montaq Help"
STRING 550 "This version of the movie layer is too old. Montaq needs version 4.0 or later."
STRING 19051 "Montaq could not start. %s"         # %s: the error's text
STRING 61440 "Open Project"                     # the open dialog's title
STRING 59137 "CAP"                              # the status bar's lock-key panes
STRING 59138 "NUM"
STRING 59139 "SCRL"

# Names of undoable steps in the Undo and Redo items: 18000 + the step's
# name index.
STRING 18012 "Delete"
STRING 18022 "Key Frames"
STRING 18037 "Delete Clips"
STRING 18038 "Duplicate Clips"
STRING 18039 "Trim"
STRING 18046 "New Bin"
STRING 18047 "Delete Bin"
STRING 18048 "Rename Bin"
STRING 18052 "Slip"
STRING 18053 "Slide"
STRING 18056 "Log Entry"

# Windows and drawing objects the system refused.
STRING 20043 "The project window could not be opened."
STRING 20511 "The monitor window could not be opened."
STRING 20513 "The monitor's picture could not be made."
STRING 20516 "The monitor window could not be made."
STRING 20521 "A part of the monitor window could not be made."
STRING 21002 "The timeline window could not be made."
STRING 21503 "A pen could not be made."
STRING 21509 "A brush could not be made."
STRING 21510 "A font could not be made."
STRING 21511 "A window could not be made."
STRING 21514 "A button could not be made."
STRING 21515 "A picture could not be made."
STRING 21516 "This item cannot be dragged."
STRING 21517 "A drawing region could not be made."
STRING 21518 "A drawing surface could not be made."
STRING 21519 "Enter a number greater than %ld."   # %ld: the minimum less one
STRING 21520 "A dialog control could not be set up."
STRING 21524 "Enter a number from %ld to %ld."
STRING 21525 "Enter %ld."
STRING 21527 "Montaq met an unexpected failure (%s) and stopped what it was doing."
STRING 21528 "memory access violation"
STRING 21590 "No project is open. Open or make a project, then drop the media files on it again to import them."
STRING 21544 "unexpected exception"
STRING 22001 "The controls window could not be opened."
STRING 22005 "A part of the controls window could not be made."
STRING 23502 "The effects window could not be opened."

# The standard fonts: face, then "charset size weight underline screen".
STRING 21545 "Arial"
STRING 21546 "0 7.5 400 0 0"
STRING 21547 "Arial"
STRING 21548 "0 9 400 0 0"
STRING 21549 "Arial"
STRING 21550 "0 7.5 700 0 0"
STRING 21551 "Arial"
STRING 21552 "0 9 700 0 0"
STRING 21553 "Arial"
STRING 21554 "0 12 700 0 0"
STRING 21555 "Courier New"
STRING 21556 "0 9 400 0 0"
STRING 21557 "Arial"
STRING 21558 "0 7.5 400 1 0"

# The about box and the start-up splash: the picture (1081, 222 pixels wide
# in this font, the width the status line is centred in), the two status
# lines under it (1080), and the program's name over it.
DIALOG 500 0 0 148 96 STYLE popup|border|center FONT 8 "Arial" CAPTION "" {
  CONTROL 1081 static "" 0 0 148 96 STYLE whiterect
  CONTROL 1082 static "Corvantis Montaq" 4 20 140 12 STYLE center|noprefix
  CONTROL 1083 static "DV editing" 4 36 140 10 STYLE center|noprefix
  CONTROL 1080 static "" 0 70 140 18 STYLE center|noprefix
}

# No standard image-compression component: start-up cannot go on.
DIALOG 522 0 0 250 80 STYLE popup|caption|sysmenu|modalframe|center FONT 8 "Arial" CAPTION "" {
  CONTROL 19000 static "" 10 10 20 20 STYLE icon
  CONTROL 19001 static "The image compression component is missing. Install Montaq again to restore it." 40 10 200 40 STYLE left
  CONTROL 1 button "OK" 190 60 50 14 STYLE defpush|tabstop|group
}

# ------------------------------------------------------------ alerts

STRING 19035 "%s"                          # alert text; %s: the error's text
STRING 19036 "An unexpected error occurred."
# Start-up: the movie services could not be started.
STRING 19037 "The movie services could not be started."
STRING 19038 "The movie toolbox could not be started."
# A file an import refused; %s twice: the file's name, then why.
STRING 19104 "%s cannot be imported. %s"
STRING 19031 "Still pictures cannot be imported as movies; they were left out."
# Files of the other TV standard came in; %s three times: their names,
# their standard, the project's.
STRING 19106 "%s: %s video. It keeps its own duration and plays converted to %s, frame by frame."

# Error box: icon, text, the code line (its text is a format; %s: the code)
# and OK.
DIALOG 19003 0 0 250 90 STYLE popup|caption|sysmenu|modalframe|center FONT 8 "Arial" CAPTION "" {
  CONTROL 19000 static "" 10 10 20 20 STYLE icon
  CONTROL 19001 static "" 40 10 200 40 STYLE left|noprefix
  CONTROL 19008 static "Error code: %s" 40 54 200 10 STYLE left|noprefix
  CONTROL 1 button "OK" 190 70 50 14 STYLE defpush|tabstop|group
}

# Message box with OK and Cancel, used to confirm a step.
DIALOG 19004 0 0 250 80 STYLE popup|caption|sysmenu|modalframe|center FONT 8 "Arial" CAPTION "" {
  CONTROL 19000 static "" 10 10 20 20 STYLE icon
  CONTROL 19001 static "" 40 10 200 40 STYLE left|noprefix
  CONTROL 1 button "OK" 136 60 50 14 STYLE defpush|tabstop|group
  CONTROL 2 button "Cancel" 190 60 50 14 STYLE push|tabstop
}

# Message box shown when a media file is missing, before the file dialog.
DIALOG 19014 0 0 250 80 STYLE popup|caption|sysmenu|modalframe|center FONT 8 "Arial" CAPTION "" {
  CONTROL 19000 static "" 10 10 20 20 STYLE icon
  CONTROL 19001 static "" 40 10 200 40 STYLE left|noprefix
  CONTROL 1 button "Locate..." 136 60 50 14 STYLE defpush|tabstop|group
  CONTROL 2 button "Cancel" 190 60 50 14 STYLE push|tabstop
}

# ------------------------------------------------------------ locating media

STRING 19102 "The media file %s cannot be found. Do you want to look for it?"   # %s: path
# Asked once per project read after the user cancels the search for a
# missing file: Yes asks about the next missing file, No opens the rest
# offline without asking.
STRING 19002 "Some media files of this project cannot be found. Do you want to look for the other missing files?"
STRING 19098 "Where is %s?"                                                     # %s: path
# File dialog filter; %s twice: the missing file's extension with its dot.
STRING 19099 "Media Files (*%s)|*%s|All Files (*)|*||"

# A moved folder was found: control 19024's text is a format getting
# (old folder, program title, new folder). 19022 applies the answer to every
# further file, 7 is No.
DIALOG 19015 0 0 280 100 STYLE popup|caption|sysmenu|modalframe|center FONT 8 "Arial" CAPTION "" {
  CONTROL 19000 static "" 10 10 20 20 STYLE icon
  CONTROL 19024 static "Files of the folder %s seem to have moved. Should %s look for the other missing files of that folder in %s?" 40 10 230 56 STYLE left|noprefix
  CONTROL 19022 button "Yes to All" 52 78 50 14 STYLE push|tabstop|group
  CONTROL 1 button "Yes" 108 78 50 14 STYLE defpush|tabstop
  CONTROL 7 button "No" 164 78 50 14 STYLE push|tabstop
  CONTROL 2 button "Cancel" 220 78 50 14 STYLE push|tabstop
}

# ------------------------------------------------------------ projects and bins

STRING 19000 "Bin"                         # new bins: the name, then their number
STRING 19001 "Untitled Preset"             # a preset made by default
STRING 19032 "%s Copy"                     # a copied clip; %s: the original's name
STRING 19039 "Gap"                         # the empty space between clips

# ------------------------------------------------------------ status and progress

# Start-up and load/save status (modeless; shown by the program when ready):
# message line, section line, item line.
DIALOG 19001 0 0 240 58 STYLE popup|caption|center FONT 8 "Arial" CAPTION "" {
  CONTROL 19002 static "" 8 8 224 10 STYLE left|noprefix
  CONTROL 19004 static "" 8 24 224 10 STYLE left|noprefix
  CONTROL 19005 static "" 8 40 224 10 STYLE left|noprefix
}

# Progress section lines while a project is read or written.
STRING 19021 "Project settings"
STRING 19023 "Sequence"

STRING 19061 "Rendering"
# The rendering dialog's phase line, and its stop question's button.
STRING 19055 "Rendering video..."
STRING 19056 "Rendering sound..."
STRING 19058 "Rendering video in steps..."
STRING 19083 "Stop"
STRING 19062 "Working..."
STRING 19013 "Changing the frame rate"   # while a movie's frame timing is rebuilt

# Rendering progress (modeless): preview 19018 inside the frame 19019, phase
# 19005, text 19003, output name 19015 (hidden until a file is written),
# size 19017 and the bar 19001.
DIALOG 19005 0 0 260 84 STYLE popup|caption|center FONT 8 "Arial" CAPTION "" {
  CONTROL 19019 static "" 6 6 60 46 STYLE etchedframe
  CONTROL 19018 static "" 9 9 54 40 STYLE blackrect
  CONTROL 19005 static "" 74 8 178 10 STYLE left|noprefix
  CONTROL 19003 static "" 74 20 178 10 STYLE left|noprefix
  CONTROL 19015 static "" 74 32 178 10 STYLE left|noprefix|~visible
  CONTROL 19020 static "Free space:" 74 44 50 10 STYLE left|noprefix|~visible
  CONTROL 19017 static "" 126 44 126 10 STYLE left|noprefix
  CONTROL 19001 msctls_progress32 "" 6 62 248 12 STYLE border
}

# Byte sizes: appended to a number.
STRING 19063 " KB"
STRING 19064 " MB"
STRING 19065 " GB"

# Appended to a name without digits to start a numbered series.
STRING 24506 " 1"

# ------------------------------------------------------------ preferences
# Setting names in the user's settings; the sections are tried as the
# current one, then 19101, then 19100 (older versions).

STRING 19100 "Preferences"
STRING 19101 "Options"
STRING 19105 "The preference \"%s\" could not be saved; it keeps its earlier value."
STRING 19024 "PlaybackA"
STRING 19025 "PlaybackC"
STRING 19026 "PlaybackD"
STRING 19027 "PlaybackB"
STRING 19028 "PlaybackOption"
STRING 19029 "LiveOutput1"
STRING 19030 "LiveOutput2"
STRING 19076 "LiveOutput3"
STRING 19077 "LiveOutputMode"
STRING 19043 "WorkFolder"
STRING 19044 "Work"                        # folder in the program folder
STRING 19045 "The work folder for renders and captures, %s, could not be made: %s.\n\nChoose a folder for them."  # %s: the folder, then why
STRING 19046 "Choose a work folder"
STRING 19060 "DraftFrameSkip"
STRING 19066 "CaptureChoice1"
STRING 19067 "CaptureChoice2"
STRING 19068 "CaptureChoice3"
STRING 19069 "CaptureNumber1"
STRING 19070 "CaptureNumber2"
STRING 19071 "CaptureFlag"
STRING 19072 "CaptureLevel"
STRING 19073 "CaptureOption"
STRING 19074 "CaptureSound"
STRING 19080 "MediaFolderEntry"            # followed by the entry's number
STRING 19081 "MediaFolderCount"
STRING 19082 "MediaFolder"

# ------------------------------------------------------------ error texts
# The program's own error numbers (1024..3613) are their string ids.

STRING 1026 "A device or recording step failed."
STRING 1049 "The previous copy of the project could not be replaced, so the project was not saved."
STRING 1053 "The effects folder cannot be found."
STRING 1054 "This service is not available to effects."
STRING 1057 "The project file services could not be started."
STRING 1059 "An effect could not be opened."
STRING 1060 "No work folder could be found or created."
STRING 1066 "The DV output component is missing or could not be opened."
STRING 1067 "The movie could not be played out to the DV deck."
STRING 1068 "No image compression component is available."

STRING 3000 "An effect parameter could not be read or changed."

STRING 3101 "Part of the project could not be read."
STRING 3102 "Part of the project could not be written."
STRING 3103 "A component of the project could not be read."
STRING 3104 "A component of the project could not be written."
STRING 3105 "A source clip could not be read."
STRING 3106 "A source clip could not be written."
STRING 3115 "A media item of the project could not be read."
STRING 3116 "A media item of the project could not be written."
STRING 3118 "An effect could not be written."
STRING 3119 "The project header could not be read."
STRING 3120 "The project header could not be written."
STRING 3121 "A track could not be read."
STRING 3122 "A track could not be written."
STRING 3123 "A movie description could not be read."
STRING 3124 "A movie description could not be written."
STRING 3125 "The file could not be opened."
STRING 3126 "The file could not be closed."
STRING 3127 "The file could not be created."
STRING 3128 "The saved effect file could not be read."
STRING 3129 "The saved effect file could not be written."
STRING 3130 "A preset could not be read."
STRING 3131 "A preset or project setting could not be written."
STRING 3133 "The settings of an effect could not be written."
STRING 3134 "The project cannot be saved there: the folder cannot be written (it is read-only, or you may not write in it). Choose another place."

STRING 3200 "The file could not be created, read or written."
STRING 3201 "The batch list is damaged or incomplete."
STRING 3202 "The list uses more than 999 reels, and this format numbers its reels with three digits. Choose \"CMX 3600, reel names\" or \"GVG Super Edit\", or export fewer tracks."
STRING 3203 "A Sony list writes audio 3 and audio 4 alike, so a reader could not tell them apart. Choose only one of them, or another format."
STRING 3204 "The bin has no free place for more clips."
STRING 3205 "A transition in the sequence is longer than this format can write (999 frames in CMX 3600 and GVG lists, 99 seconds and some frames in Sony lists). Shorten the transition, or export without its track."

STRING 3501 "The edit needs frames beyond the ends of the source clip."
STRING 3502 "The edit would begin before the start of the sequence."
STRING 3504 "A clip refers to media that is not in the project."
STRING 3506 "The project was saved by a newer version of Montaq and cannot be opened."
STRING 3507 "Set both an In and an Out mark first."
STRING 3510 "Two transitions cannot touch each other."
STRING 3511 "The clips are too short for this transition."
STRING 3514 "The new media does not have the same tracks as the clip."
STRING 3515 "The new media does not have the same frame rate as the clip."
STRING 3516 "The new media does not cover the range of the clip."
STRING 3517 "The new media cannot replace the media of the clip."
STRING 3518 "The clip would become shorter than its transitions allow."
STRING 3519 "The state of the new media does not match the clip."
STRING 3520 "The state of the new media does not match the clip."
STRING 3521 "The new media cannot replace the media of the clip."
STRING 3522 "The movie has neither picture nor sound."
# Why a file cannot be imported (the second part of 19104).
STRING 3523 "It is not a movie, sound or picture of a kind Montaq reads. Montaq reads DV movies in QuickTime files (.mov), DV streams (.dv), WAVE (.wav) and AIFF (.aif, .aiff, .aifc) sound, and PNG, JPEG, GIF, BMP and TIFF pictures."
STRING 3524 "The file is damaged."
STRING 3525 "The file is cut short: its end is missing."

# System codes are shown through these numbers.
STRING 3601 "The DV device is not connected or not ready."
STRING 3602 "No timecode was found on the tape."
STRING 3603 "The tape could not be cued in time."
STRING 3604 "The disk is full."
STRING 3605 "The capture file has reached its largest size."
STRING 3606 "The deck does not support this command."
STRING 3607 "The deck refused the command."
STRING 3608 "A system component reported an error."
STRING 3609 "A value passed to an operation was not valid."
STRING 3610 "There is not enough memory to complete the operation."
STRING 3611 "The movie services reported an error."
STRING 3612 "The device could not carry out the command."
STRING 3613 "The device status could not be read."

# ------------------------------------------------------------ system error texts
# A negative code e has its text at 4000 - e.

STRING 4001 "A DV frame lacks data the operation needs."
STRING 4017 "The device could not carry out the command."
STRING 4018 "The device status could not be read."
STRING 4028 "The DV device is not open."
STRING 4033 "The folder is full."
STRING 4034 "The disk is full."
STRING 4035 "The volume cannot be found."
STRING 4036 "A read or write error occurred."
STRING 4037 "The file name is not valid."
STRING 4039 "The end of the file was reached."
STRING 4042 "Too many files are open."
STRING 4043 "The file cannot be found."
STRING 4044 "The disk is write-protected."
STRING 4045 "The file is locked."
STRING 4046 "The volume is locked."
STRING 4047 "The file is in use."
STRING 4048 "A file with that name already exists."
STRING 4049 "The file is already open for writing."
STRING 4050 "A value passed to an operation was not valid."
STRING 4051 "The file is not open."
STRING 4054 "The file cannot be opened with the access asked for."
STRING 4061 "There is no permission to write to the file."
STRING 4108 "There is not enough memory to complete the operation."
STRING 4109 "A memory block is missing."
STRING 4111 "A memory block is not valid."
STRING 4112 "A locked memory block cannot be purged."
STRING 4117 "A locked memory block cannot be moved."
STRING 4120 "The folder cannot be found."
STRING 4128 "The operation was cancelled."
STRING 4192 "A resource cannot be found."
STRING 4193 "The resource file cannot be found."
STRING 4194 "A resource could not be added."
STRING 4200 "The hardware needed is not available."
STRING 4900 "Part of the DV device connection is not open."
STRING 5310 "The file would be larger than its format can hold: choose a shorter range or another format."
STRING 5762 "The component cannot be opened."
STRING 6000 "A media file of the movie cannot be found."
STRING 6048 "The file is not a movie."
STRING 6070 "The DV stream file is damaged or cut short: it holds no whole DV frame."
STRING 6824 "The movie services reported an error."
STRING 7000 "The DV codec is not available."
STRING 7001 "The component is already open."
STRING 8160 "A system component reported an error."
STRING 12961 "No codec is available for this kind of compressed picture."
STRING 13405 "The component cannot be found."
STRING 16000 "No timecode was found on the tape."
STRING 16001 "The tape could not be cued in time."
STRING 16010 "The disk is full."
STRING 16011 "The capture file has reached its largest size."
STRING 16020 "The deck does not support this command."
STRING 16021 "The deck refused the command."

# ------------------------------------------------------------ effect settings

# The frame of an effect's settings dialog: the preview (5), the pop-up of
# the effect's panels (4, hidden when it has one) and the area (3) that the
# dialog fills with one field per parameter of the effect.
DIALOG 3114 0 0 300 190 STYLE popup|caption|sysmenu|modalframe|center FONT 8 "Arial" CAPTION "Effect Settings" {
  CONTROL 5 static "" 8 8 120 90 STYLE blackrect
  CONTROL 4 static "" 136 8 156 14 STYLE left
  CONTROL 3 static "" 136 26 156 138 STYLE left
  CONTROL 1 button "OK" 186 170 50 14 STYLE defpush|tabstop|group
  CONTROL 2 button "Cancel" 242 170 50 14 STYLE push|tabstop
}

# ------------------------------------------------------------ window framework

STRING 128 "Corvantis Montaq"                 # the main frame's title
# The project template's document string: window title, new-document name,
# no new-file name, filter name, extension, type id, type name.
STRING 129 "Corvantis Montaq\nUntitled\n\nProject Files (*.mtq)\n.mtq\nMontaq.Project\nCorvantis Montaq Project"
STRING 136 ".mtq"                             # the project extension
STRING 57345 "Ready"                          # the idle prompt of the status line

# Prompts of the framework's own commands: "status line\ntip".
STRING 57600 "Create a new project\nNew"
STRING 57601 "Open a project\nOpen"
STRING 57602 "Close the project\nClose"
STRING 57603 "Save the project\nSave"
STRING 57604 "Save the project under a new name\nSave As"
STRING 57643 "Undo the last action\nUndo"
STRING 57665 "Quit the program; asks to save projects\nQuit"
STRING 32805 "Change the program's options and the project's settings\nPreferences"
STRING 32955 "Change the name, tape and range of the logged clip selected\nModify Log Entry"

# Prompts and tool tips of the monitors' transport buttons and the
# sequencer's ribbon buttons ("status line prompt\ntool tip").
STRING 32807 "Set the source clip's volume, or open the sound controls of the programme\nVolume"
STRING 32808 "Play the marked range over and over\nLoop"
STRING 32809 "Play from the current frame; again to stop\nPlay"
STRING 32810 "Play from the in mark to the out mark\nPlay In to Out"
STRING 32811 "Play to the next mark\nPlay to Mark"
STRING 32813 "Back ten frames\nBack 10 Frames"
STRING 32814 "Back one frame\nBack 1 Frame"
STRING 32815 "Forward one frame\nForward 1 Frame"
STRING 32816 "Forward ten frames\nForward 10 Frames"
STRING 32817 "Go to the in mark\nGo to In"
STRING 32818 "Go to the out mark\nGo to Out"
STRING 32821 "Clear the in mark\nClear In"
STRING 32822 "Mark the in point at the current frame\nMark In"
STRING 32823 "Mark the out point at the current frame\nMark Out"
STRING 32824 "Clear the out mark\nClear Out"
STRING 32825 "Clear both marks\nClear Marks"
STRING 32832 "Lift the marked range, leaving a gap\nLift"
STRING 32833 "Extract the marked range and close the gap\nExtract"
STRING 32834 "Go to the next edit point\nNext Edit"
STRING 32835 "Go to the previous edit point\nPrevious Edit"
STRING 32855 "Trim the edit point before the current time\nTrim Previous Edit"
STRING 32856 "Trim the edit point after the current time\nTrim Next Edit"
STRING 32865 "Show the source and program monitors\nSource and Program"
STRING 32866 "Show trim mode\nTrim Mode"
STRING 32867 "Show the effect preview\nEffect Preview"
STRING 32883 "Show the effect preview of the selected effect\nPreview Effect"
STRING 32884 "Render the selected effect's preview frame\nRender Preview"
STRING 32886 "Render the video clip by clip over the marked range\nRender Video Clip by Clip"
STRING 32887 "Render the sound clip by clip over the marked range\nRender Audio Clip by Clip"
STRING 32888 "Render video and sound clip by clip over the marked range\nRender Both Clip by Clip"
STRING 32889 "Render the video over the marked range\nRender Video"
STRING 32890 "Render the sound over the marked range\nRender Audio"
STRING 32891 "Render video and sound over the marked range as one step\nRender Both"
STRING 32898 "Give the selected effect key frames of its values at the current time\nAdd Key Frames"
STRING 32949 "Select, move and trim clips\nSelection Tool"
STRING 32950 "Slip a clip's media inside it\nSlip Tool"
STRING 32951 "Slide a clip between its neighbours\nSlide Tool"

# The main frame without a project, and with one.
MENU 128 {
  POPUP "&File" {
    ITEM 57600 "&New Project\tCtrl+N"
    ITEM 57601 "&Open Project...\tCtrl+O"
    SEPARATOR
    ITEM 57616 "Recent Project"
    SEPARATOR
    ITEM 57665 "&Quit\tCtrl+Q"
  }
  POPUP "&Edit" {
    ITEM 57643 "&Undo\tCtrl+Z"
    ITEM 57644 "&Redo\tCtrl+Shift+Z"
  }
  POPUP "&Window" {
    ITEM 32854 "&Controls"
    ITEM 32882 "&Effects"
    ITEM 32905 "&Sound Monitor"
    SEPARATOR
    ITEM 32870 "&Tool Tips"
    ITEM 59393 "Status &Bar"
  }
  POPUP "&Help" {
    ITEM 32921 "Montaq &Help"
    ITEM 57664 "&About Montaq..."
  }
}

MENU 129 {
  POPUP "&File" {
    ITEM 57600 "&New Project\tCtrl+N"
    ITEM 57601 "&Open Project...\tCtrl+O"
    ITEM 57602 "&Close"
    SEPARATOR
    ITEM 57603 "&Save\tCtrl+S"
    ITEM 57604 "Save &As...\tCtrl+Shift+S"
    ITEM 57611 "Save a Cop&y..."
    SEPARATOR
    ITEM 32777 "&Import Media..."
    ITEM 32932 "Ca&pture..."
    ITEM 32948 "&Export Edit Decision List..."
    ITEM 32954 "&Batch List from Sequence"
    ITEM 32946 "Import Batch &List..."
    ITEM 32955 "Modify Lo&g Entry..."
    ITEM 32956 "Export &Movie..."
    ITEM 32802 "Save Mo&vie..."
    ITEM 32845 "Print to &Tape..."
    SEPARATOR
    ITEM 57616 "Recent Project"
    SEPARATOR
    ITEM 57665 "&Quit\tCtrl+Q"
  }
  POPUP "&Edit" {
    ITEM 57643 "&Undo\tCtrl+Z"
    ITEM 57644 "&Redo\tCtrl+Shift+Z"
    SEPARATOR
    ITEM 57632 "&Delete\tDelete"
    SEPARATOR
    ITEM 57642 "Select &All\tCtrl+A"
    SEPARATOR
    ITEM 32805 "Pre&ferences..."
  }
  POPUP "&Timeline" {
    ITEM 32841 "Add &Marker"
    ITEM 32806 "&Remove and Close Gap"
    ITEM 32894 "&Transition Settings..."
    ITEM 32893 "Clip S&peed..."
    ITEM 32895 "Effect Le&ngth..."
    ITEM 32898 "&Add Key Frames"
    ITEM 32899 "&Insert Space..."
    SEPARATOR
    ITEM 32829 "Edit from Source (T&hree Marks)"
    ITEM 32900 "Edit from Source (&Four Marks)"
    ITEM 32797 "Sh&ow Source at Current Time"
    SEPARATOR
    ITEM 32826 "Mark Selection"
    ITEM 32879 "&Close Gaps"
    SEPARATOR
    ITEM 32798 "Add &Video Track"
    ITEM 32799 "Add A&udio Track"
    ITEM 32800 "Delete a Track of This Kind"
    ITEM 32801 "Delete Current Trac&k"
    ITEM 32877 "Add &Effect Track"
    ITEM 32878 "Remove Effect Track"
    ITEM 32837 "Previous Track"
    ITEM 32838 "Ne&xt Track"
    ITEM 32923 "Monitor All Tracks A&gain"
    SEPARATOR
    ITEM 32901 "Save Effect Settings..."
    SEPARATOR
    ITEM 32949 "&Selection Tool"
    ITEM 32950 "S&lip Tool"
    ITEM 32951 "Sli&de Tool"
  }
  POPUP "&Render" {
    ITEM 32880 "Add &Video Render Track"
    ITEM 32881 "Add &Audio Render Track"
    SEPARATOR
    ITEM 32886 "Render Video &Clip by Clip"
    ITEM 32887 "Render Audio Clip by C&lip"
    ITEM 32888 "Render &Both Clip by Clip"
    SEPARATOR
    ITEM 32889 "Render V&ideo"
    ITEM 32890 "Render A&udio"
    ITEM 32891 "&Render Both"
    SEPARATOR
    ITEM 32892 "&Draft Renders"
  }
  POPUP "&Monitor" {
    ITEM 32809 "&Play\tSpace"
    ITEM 32810 "Play &In to Out"
    SEPARATOR
    ITEM 32865 "&Source and Program"
    ITEM 32866 "&Trim Mode"
    ITEM 32867 "&Effect Preview"
    ITEM 32855 "Trim P&revious Edit"
    ITEM 32856 "Trim &Next Edit"
    SEPARATOR
    ITEM 32796 "Step &with Sound"
    ITEM 32842 "Re&build Program"
    SEPARATOR
    ITEM 32845 "Print to T&ape..."
  }
  POPUP "&Window" {
    ITEM 32773 "&Project"
    ITEM 32774 "T&imeline"
    ITEM 32775 "&Monitor"
    SEPARATOR
    ITEM 32912 "Timeline &Ribbon"
    ITEM 32913 "Timeline O&verview"
    SEPARATOR
    ITEM 32854 "&Controls"
    ITEM 32882 "&Effects"
    ITEM 32905 "&Sound Monitor"
    SEPARATOR
    ITEM 57650 "C&ascade"
    ITEM 57651 "&Tile"
    SEPARATOR
    ITEM 32870 "T&ool Tips"
    ITEM 59393 "Status &Bar"
  }
  POPUP "&Help" {
    ITEM 32921 "Montaq &Help"
    ITEM 57664 "&About Montaq..."
  }
}

# Pop-up menus. Each is one pop-up whose items the windows show at the
# pointer; default items are the ones the windows make bold.
MENU 500 { POPUP "Bin" {
  ITEM 32803 "&Rename"
  ITEM 32828 "&New Bin"
  SEPARATOR
  ITEM 32787 "&Empty Bin..."
  ITEM 32777 "&Import Media..."
} }
MENU 501 { POPUP "Clips" {
  ITEM 32782 "&Open in Source Monitor"
  ITEM 32783 "&Properties..."
  ITEM 32803 "&Rename"
  ITEM 32779 "D&uplicate"
  SEPARATOR
  ITEM 32780 "&Attach Media..."
  ITEM 32781 "Detac&h Media..."
  ITEM 32845 "Print to &Tape..."
  SEPARATOR
  ITEM 57632 "&Delete..."
} }
MENU 502 { POPUP "Clip Pane" {
  ITEM 32777 "&Import Media..."
  ITEM 32828 "&New Bin"
  ITEM 57642 "Select &All"
  SEPARATOR
  ITEM 32938 "As a &List"
  ITEM 32939 "As &Pictures"
} }
MENU 503 { POPUP "Program Monitor" {
  ITEM 32822 "Mark &In\t["
  ITEM 32823 "Mark &Out\t]"
  SEPARATOR
  ITEM 32825 "&Clear Marks"
  SEPARATOR
  ITEM 32845 "Print to &Tape..."
} }
MENU 504 { POPUP "Source Monitor" {
  ITEM 32822 "Mark &In\t["
  ITEM 32823 "Mark &Out\t]"
  SEPARATOR
  ITEM 32825 "&Clear Marks"
} }
MENU 505 { POPUP "Timeline Item" {
  ITEM 32782 "&Open"
  ITEM 57632 "&Delete"
} }
MENU 506 { POPUP "Timeline" {
  ITEM 32899 "&Insert Space..."
  ITEM 32841 "Add &Marker"
} }
MENU 507 { POPUP "Drop Transition" {
  ITEM 32850 "&Insert"
  ITEM 32851 "Insert a &Copy"
  ITEM 32852 "&Overlay"
  ITEM 32853 "Overlay a Cop&y"
  SEPARATOR
  ITEM 32944 "&Ripple"
} }
MENU 508 { POPUP "Drop Audio" {
  ITEM 32846 "&Insert Audio"
  ITEM 32847 "&Overlay Audio"
  SEPARATOR
  ITEM 32848 "Insert &with Video"
  ITEM 32849 "Overlay with &Video"
} }
MENU 509 { POPUP "Trim Monitor" {
  ITEM 32861 "Trim &Outgoing"
  ITEM 32862 "Trim &Incoming"
  ITEM 32863 "Trim &Both"
} }
MENU 510 { POPUP "Drop" {
  ITEM 32848 "&Insert"
  ITEM 32849 "&Overlay"
} }
MENU 512 { POPUP "Drop Video" {
  ITEM 32846 "&Insert Video"
  ITEM 32847 "&Overlay Video"
  SEPARATOR
  ITEM 32848 "Insert &with Audio"
  ITEM 32849 "Overlay with &Audio"
} }
MENU 514 { POPUP "Drop Transitions" {
  ITEM 32850 "&Insert"
  ITEM 32852 "&Overlay"
  SEPARATOR
  ITEM 32944 "&Ripple"
} }
MENU 515 { POPUP "Clips of One Source" {
  ITEM 32782 "&Open Source"
  ITEM 57632 "&Delete"
} }
MENU 516 { POPUP "Effect" {
  ITEM 32943 "&Settings..."
  ITEM 32782 "&Open"
  SEPARATOR
  ITEM 57632 "&Delete"
} }
MENU 517 { POPUP "Key Frame" {
  ITEM 57632 "&Delete Key Frame"
} }
MENU 522 { POPUP "Track" {
  ITEM 32798 "Add &Video Track"
  ITEM 32799 "Add &Audio Track"
  ITEM 32801 "&Delete Track"
  SEPARATOR
  ITEM 32877 "Add &Effect Track"
  ITEM 32878 "&Remove Effect Track"
} }
MENU 521 { POPUP "Text" {
  ITEM 57635 "Cu&t"
  ITEM 57634 "&Copy"
  ITEM 57637 "&Paste"
  SEPARATOR
  ITEM 57642 "Select &All"
} }

# Accelerators: the main frame's, the project window's, and those of the
# timeline, controls and effects windows.
ACCELERATORS 128 {
  KEY "Ctrl+N" 57600  KEY "Ctrl+O" 57601  KEY "Ctrl+Q" 57665
}
ACCELERATORS 513 {
  KEY "Ctrl+Z" 57643  KEY "Ctrl+Shift+Z" 57644  KEY "Ctrl+X" 57635  KEY "Ctrl+C" 57634
  KEY "Ctrl+V" 57637  KEY "Delete" 57632  KEY "Ctrl+A" 57642  KEY "Ctrl+S" 57603
  KEY "Ctrl+Shift+S" 57604  KEY "Left" 32814  KEY "Right" 32815  KEY "Shift+Left" 32813
  KEY "Shift+Right" 32816  KEY "[" 32822  KEY "]" 32823
}
ACCELERATORS 515 {
  KEY "Space" 32777  KEY "Shift+Left" 32814  KEY "NumEnter" 32809
}
ACCELERATORS 518 {
  KEY "I" 32861  KEY "O" 32862  KEY "Ctrl+Shift+X" 32883  KEY "Space" 32809
}
ACCELERATORS 519 {
  KEY "Escape" 32775
}
ACCELERATORS 520 {
  KEY "Ctrl+Z" 57643  KEY "Delete" 57632
}

# ------------------------------------------------------------ pictures (images/draw.py)

BITMAP 157 "images/bitmaps/157.png"
BITMAP 261 "images/bitmaps/261.png"
BITMAP 19000 "images/bitmaps/19000.png"
BITMAP 19001 "images/bitmaps/19001.png"
BITMAP 19002 "images/bitmaps/19002.png"
BITMAP 19003 "images/bitmaps/19003.png"
BITMAP 19004 "images/bitmaps/19004.png"
BITMAP 19005 "images/bitmaps/19005.png"
BITMAP 19006 "images/bitmaps/19006.png"
BITMAP 20000 "images/bitmaps/20000.png"
BITMAP 20001 "images/bitmaps/20001.png"
BITMAP 20002 "images/bitmaps/20002.png"
BITMAP 20003 "images/bitmaps/20003.png"
BITMAP 20004 "images/bitmaps/20004.png"
BITMAP 20005 "images/bitmaps/20005.png"
BITMAP 20006 "images/bitmaps/20006.png"
BITMAP 20007 "images/bitmaps/20007.png"
BITMAP 20008 "images/bitmaps/20008.png"
BITMAP 20009 "images/bitmaps/20009.png"
BITMAP 20500 "images/bitmaps/20500.png"
BITMAP 20501 "images/bitmaps/20501.png"
BITMAP 20502 "images/bitmaps/20502.png"
BITMAP 20503 "images/bitmaps/20503.png"
BITMAP 20504 "images/bitmaps/20504.png"
BITMAP 20505 "images/bitmaps/20505.png"
BITMAP 20506 "images/bitmaps/20506.png"
BITMAP 20507 "images/bitmaps/20507.png"
BITMAP 20508 "images/bitmaps/20508.png"
BITMAP 20509 "images/bitmaps/20509.png"
BITMAP 20510 "images/bitmaps/20510.png"
BITMAP 20511 "images/bitmaps/20511.png"
BITMAP 20512 "images/bitmaps/20512.png"
BITMAP 20513 "images/bitmaps/20513.png"
BITMAP 20514 "images/bitmaps/20514.png"
BITMAP 20515 "images/bitmaps/20515.png"
BITMAP 20516 "images/bitmaps/20516.png"
BITMAP 20517 "images/bitmaps/20517.png"
BITMAP 20518 "images/bitmaps/20518.png"
BITMAP 20519 "images/bitmaps/20519.png"
BITMAP 20520 "images/bitmaps/20520.png"
BITMAP 20521 "images/bitmaps/20521.png"
BITMAP 20522 "images/bitmaps/20522.png"
BITMAP 20523 "images/bitmaps/20523.png"
BITMAP 20524 "images/bitmaps/20524.png"
BITMAP 20525 "images/bitmaps/20525.png"
BITMAP 20526 "images/bitmaps/20526.png"
BITMAP 20527 "images/bitmaps/20527.png"
BITMAP 20528 "images/bitmaps/20528.png"
BITMAP 20529 "images/bitmaps/20529.png"
BITMAP 20530 "images/bitmaps/20530.png"
BITMAP 20531 "images/bitmaps/20531.png"
BITMAP 20532 "images/bitmaps/20532.png"
BITMAP 20533 "images/bitmaps/20533.png"
BITMAP 20534 "images/bitmaps/20534.png"
BITMAP 20535 "images/bitmaps/20535.png"
BITMAP 20536 "images/bitmaps/20536.png"
BITMAP 20537 "images/bitmaps/20537.png"
BITMAP 20538 "images/bitmaps/20538.png"
BITMAP 20539 "images/bitmaps/20539.png"
BITMAP 20540 "images/bitmaps/20540.png"
BITMAP 20541 "images/bitmaps/20541.png"
BITMAP 20542 "images/bitmaps/20542.png"
BITMAP 20543 "images/bitmaps/20543.png"
BITMAP 20544 "images/bitmaps/20544.png"
BITMAP 20545 "images/bitmaps/20545.png"
BITMAP 20546 "images/bitmaps/20546.png"
BITMAP 20547 "images/bitmaps/20547.png"
BITMAP 20548 "images/bitmaps/20548.png"
BITMAP 20549 "images/bitmaps/20549.png"
BITMAP 20550 "images/bitmaps/20550.png"
BITMAP 20551 "images/bitmaps/20551.png"
BITMAP 20552 "images/bitmaps/20552.png"
BITMAP 20553 "images/bitmaps/20553.png"
BITMAP 20554 "images/bitmaps/20554.png"
BITMAP 20555 "images/bitmaps/20555.png"
BITMAP 20556 "images/bitmaps/20556.png"
BITMAP 20557 "images/bitmaps/20557.png"
BITMAP 20558 "images/bitmaps/20558.png"
BITMAP 20559 "images/bitmaps/20559.png"
BITMAP 20560 "images/bitmaps/20560.png"
BITMAP 20561 "images/bitmaps/20561.png"
BITMAP 20562 "images/bitmaps/20562.png"
BITMAP 20563 "images/bitmaps/20563.png"
BITMAP 20564 "images/bitmaps/20564.png"
BITMAP 20565 "images/bitmaps/20565.png"
BITMAP 20566 "images/bitmaps/20566.png"
BITMAP 20567 "images/bitmaps/20567.png"
BITMAP 20568 "images/bitmaps/20568.png"
BITMAP 20569 "images/bitmaps/20569.png"
BITMAP 20570 "images/bitmaps/20570.png"
BITMAP 20571 "images/bitmaps/20571.png"
BITMAP 20572 "images/bitmaps/20572.png"
BITMAP 20573 "images/bitmaps/20573.png"
BITMAP 20574 "images/bitmaps/20574.png"
BITMAP 20575 "images/bitmaps/20575.png"
BITMAP 20576 "images/bitmaps/20576.png"
BITMAP 20577 "images/bitmaps/20577.png"
BITMAP 20578 "images/bitmaps/20578.png"
BITMAP 20579 "images/bitmaps/20579.png"
BITMAP 20580 "images/bitmaps/20580.png"
BITMAP 20581 "images/bitmaps/20581.png"
BITMAP 20582 "images/bitmaps/20582.png"
BITMAP 20583 "images/bitmaps/20583.png"
BITMAP 20584 "images/bitmaps/20584.png"
BITMAP 20585 "images/bitmaps/20585.png"
BITMAP 20586 "images/bitmaps/20586.png"
BITMAP 20587 "images/bitmaps/20587.png"
BITMAP 20588 "images/bitmaps/20588.png"
BITMAP 20589 "images/bitmaps/20589.png"
BITMAP 20590 "images/bitmaps/20590.png"
BITMAP 20591 "images/bitmaps/20591.png"
BITMAP 20592 "images/bitmaps/20592.png"
BITMAP 20593 "images/bitmaps/20593.png"
BITMAP 20594 "images/bitmaps/20594.png"
BITMAP 20595 "images/bitmaps/20595.png"
BITMAP 20596 "images/bitmaps/20596.png"
BITMAP 20597 "images/bitmaps/20597.png"
BITMAP 20598 "images/bitmaps/20598.png"
BITMAP 20599 "images/bitmaps/20599.png"
BITMAP 20600 "images/bitmaps/20600.png"
BITMAP 20601 "images/bitmaps/20601.png"
BITMAP 20602 "images/bitmaps/20602.png"
BITMAP 20603 "images/bitmaps/20603.png"
BITMAP 21000 "images/bitmaps/21000.png"
BITMAP 21001 "images/bitmaps/21001.png"
BITMAP 21002 "images/bitmaps/21002.png"
BITMAP 21003 "images/bitmaps/21003.png"
BITMAP 21004 "images/bitmaps/21004.png"
BITMAP 21005 "images/bitmaps/21005.png"
BITMAP 21006 "images/bitmaps/21006.png"
BITMAP 21007 "images/bitmaps/21007.png"
BITMAP 21008 "images/bitmaps/21008.png"
BITMAP 21009 "images/bitmaps/21009.png"
BITMAP 21010 "images/bitmaps/21010.png"
BITMAP 21011 "images/bitmaps/21011.png"
BITMAP 21012 "images/bitmaps/21012.png"
BITMAP 21013 "images/bitmaps/21013.png"
BITMAP 21014 "images/bitmaps/21014.png"
BITMAP 21015 "images/bitmaps/21015.png"
BITMAP 21016 "images/bitmaps/21016.png"
BITMAP 21017 "images/bitmaps/21017.png"
BITMAP 21018 "images/bitmaps/21018.png"
BITMAP 21019 "images/bitmaps/21019.png"
BITMAP 21020 "images/bitmaps/21020.png"
BITMAP 21021 "images/bitmaps/21021.png"
BITMAP 21022 "images/bitmaps/21022.png"
BITMAP 21023 "images/bitmaps/21023.png"
BITMAP 21024 "images/bitmaps/21024.png"
BITMAP 21025 "images/bitmaps/21025.png"
BITMAP 21026 "images/bitmaps/21026.png"
BITMAP 21027 "images/bitmaps/21027.png"
BITMAP 21028 "images/bitmaps/21028.png"
BITMAP 21029 "images/bitmaps/21029.png"
BITMAP 21030 "images/bitmaps/21030.png"
BITMAP 21031 "images/bitmaps/21031.png"
BITMAP 21032 "images/bitmaps/21032.png"
BITMAP 21033 "images/bitmaps/21033.png"
BITMAP 21034 "images/bitmaps/21034.png"
BITMAP 21035 "images/bitmaps/21035.png"
BITMAP 21036 "images/bitmaps/21036.png"
BITMAP 21037 "images/bitmaps/21037.png"
BITMAP 21038 "images/bitmaps/21038.png"
BITMAP 21039 "images/bitmaps/21039.png"
BITMAP 21046 "images/bitmaps/21046.png"
BITMAP 21047 "images/bitmaps/21047.png"
BITMAP 21048 "images/bitmaps/21048.png"
BITMAP 21049 "images/bitmaps/21049.png"
BITMAP 21050 "images/bitmaps/21050.png"
BITMAP 21051 "images/bitmaps/21051.png"
BITMAP 21052 "images/bitmaps/21052.png"
BITMAP 21053 "images/bitmaps/21053.png"
BITMAP 21054 "images/bitmaps/21054.png"
BITMAP 21055 "images/bitmaps/21055.png"
BITMAP 21056 "images/bitmaps/21056.png"
BITMAP 21057 "images/bitmaps/21057.png"
BITMAP 21058 "images/bitmaps/21058.png"
BITMAP 21059 "images/bitmaps/21059.png"
BITMAP 21060 "images/bitmaps/21060.png"
BITMAP 21061 "images/bitmaps/21061.png"
BITMAP 21069 "images/bitmaps/21069.png"
BITMAP 21070 "images/bitmaps/21070.png"
BITMAP 21071 "images/bitmaps/21071.png"
BITMAP 21072 "images/bitmaps/21072.png"
BITMAP 21073 "images/bitmaps/21073.png"
BITMAP 21074 "images/bitmaps/21074.png"
BITMAP 21075 "images/bitmaps/21075.png"
BITMAP 21076 "images/bitmaps/21076.png"
BITMAP 21077 "images/bitmaps/21077.png"
BITMAP 21078 "images/bitmaps/21078.png"
BITMAP 21079 "images/bitmaps/21079.png"
BITMAP 21080 "images/bitmaps/21080.png"
BITMAP 21500 "images/bitmaps/21500.png"
BITMAP 21501 "images/bitmaps/21501.png"
BITMAP 21502 "images/bitmaps/21502.png"
BITMAP 21503 "images/bitmaps/21503.png"
BITMAP 21504 "images/bitmaps/21504.png"
BITMAP 21505 "images/bitmaps/21505.png"
BITMAP 21506 "images/bitmaps/21506.png"
BITMAP 21507 "images/bitmaps/21507.png"
BITMAP 21508 "images/bitmaps/21508.png"
BITMAP 21509 "images/bitmaps/21509.png"
BITMAP 21510 "images/bitmaps/21510.png"
BITMAP 21511 "images/bitmaps/21511.png"
BITMAP 21512 "images/bitmaps/21512.png"
BITMAP 22002 "images/bitmaps/22002.png"
BITMAP 22004 "images/bitmaps/22004.png"
BITMAP 22005 "images/bitmaps/22005.png"
BITMAP 23500 "images/bitmaps/23500.png"
BITMAP 23501 "images/bitmaps/23501.png"
BITMAP 24507 "images/bitmaps/24507.png"
BITMAP 24508 "images/bitmaps/24508.png"
BITMAP 24509 "images/bitmaps/24509.png"
BITMAP 24513 "images/bitmaps/24513.png"
BITMAP 24514 "images/bitmaps/24514.png"
BITMAP 24515 "images/bitmaps/24515.png"
BITMAP 24516 "images/bitmaps/24516.png"
BITMAP 24517 "images/bitmaps/24517.png"
BITMAP 24518 "images/bitmaps/24518.png"
BITMAP 24519 "images/bitmaps/24519.png"
BITMAP 24520 "images/bitmaps/24520.png"
BITMAP 24521 "images/bitmaps/24521.png"
BITMAP 24522 "images/bitmaps/24522.png"
BITMAP 24523 "images/bitmaps/24523.png"
BITMAP 24524 "images/bitmaps/24524.png"
BITMAP 24525 "images/bitmaps/24525.png"
BITMAP 24526 "images/bitmaps/24526.png"
BITMAP 24527 "images/bitmaps/24527.png"
BITMAP 24528 "images/bitmaps/24528.png"
BITMAP 24529 "images/bitmaps/24529.png"
BITMAP 24530 "images/bitmaps/24530.png"
BITMAP 24531 "images/bitmaps/24531.png"
BITMAP 24532 "images/bitmaps/24532.png"
BITMAP 24533 "images/bitmaps/24533.png"
BITMAP 24534 "images/bitmaps/24534.png"
BITMAP 24535 "images/bitmaps/24535.png"
BITMAP 24579 "images/bitmaps/24579.png"
BITMAP 24580 "images/bitmaps/24580.png"
CURSOR 20501 "images/cursors/20501.png" HOTSPOT 16 16
CURSOR 20502 "images/cursors/20502.png" HOTSPOT 16 16
CURSOR 20503 "images/cursors/20503.png" HOTSPOT 16 16
CURSOR 21500 "images/cursors/21500.png" HOTSPOT 16 16
CURSOR 21501 "images/cursors/21501.png" HOTSPOT 16 16
CURSOR 21502 "images/cursors/21502.png" HOTSPOT 16 16
CURSOR 21503 "images/cursors/21503.png" HOTSPOT 16 16
CURSOR 21504 "images/cursors/21504.png" HOTSPOT 16 16
CURSOR 21505 "images/cursors/21505.png" HOTSPOT 16 16
CURSOR 21506 "images/cursors/21506.png" HOTSPOT 16 16
CURSOR 21050 "images/cursors/21050.png" HOTSPOT 16 16
CURSOR 21058 "images/cursors/21058.png" HOTSPOT 16 16
CURSOR 21077 "images/cursors/21077.png" HOTSPOT 16 16
CURSOR 21078 "images/cursors/21078.png" HOTSPOT 16 16
CURSOR 21079 "images/cursors/21079.png" HOTSPOT 16 16
CURSOR 21080 "images/cursors/21080.png" HOTSPOT 16 16
CURSOR 22006 "images/cursors/22006.png" HOTSPOT 16 16
ICON 128 "images/icons/128-16.png" "images/icons/128-32.png"
ICON 130 "images/icons/130-16.png" "images/icons/130-32.png"
ICON 131 "images/icons/131-16.png" "images/icons/131-32.png"
ICON 132 "images/icons/132-16.png" "images/icons/132-32.png"
ICON 133 "images/icons/133-16.png" "images/icons/133-32.png"
ICON 134 "images/icons/134-16.png" "images/icons/134-32.png"
ICON 135 "images/icons/135-16.png" "images/icons/135-32.png"
ICON 20000 "images/icons/20000-16.png" "images/icons/20000-32.png"
ICON 20500 "images/icons/20500-16.png" "images/icons/20500-32.png"
ICON 21000 "images/icons/21000-16.png" "images/icons/21000-32.png"
ICON 21001 "images/icons/21001-16.png" "images/icons/21001-32.png"
ICON 21065 "images/icons/21065-16.png" "images/icons/21065-32.png"
ICON 21066 "images/icons/21066-16.png" "images/icons/21066-32.png"
ICON 23500 "images/icons/23500-16.png" "images/icons/23500-32.png"

# ============================================================ projects: new, open, save, close
# The project document, its commands, presets and media import.

STRING 19014 "Creating the project..."
STRING 19016 "Opening the project..."
STRING 19020 "Saving the project..."
STRING 19052 "Some media in the range is offline and renders as black or silence. Render anyway?"
STRING 19059 "Rendered Clips"                      # the render bin
STRING 19053 "Save %s before %s?"                 # %s: the project's title, then the action
STRING 19054 "Save the changes to %s?"            # %s: the project's title
STRING 19103 "The project %s has changes. Save them before %s?"   # %s: title, action
STRING 541 "The file %s cannot be found."         # %s: the file's name with its extension
STRING 542 "%s is not a project file."            # %s: the file's name with its extension
STRING 19033 "Sequence"                           # the name of a new project's composition
STRING 3540 "The project holds no sequence and cannot be opened. The file may be damaged."
STRING 3541 "The project's picture size is missing. The file may be damaged."

# Presets.
STRING 519 "NTSC"
STRING 520 "PAL"
STRING 521 "fps"
STRING 522 "upper field first"
STRING 523 "lower field first"
STRING 524 "no fields"
STRING 525 "Stereo, 16-bit"
STRING 526 "kHz"
STRING 530 "Replace the preset"
STRING 531 "A preset name cannot contain any of these characters: "
STRING 532 "\\/:*?\"<>|"
STRING 533 ".mtp"                                 # the preset extension (agrees with 537)
STRING 536 "Presets"                              # the preset folder, in the program folder
STRING 537 "*.mtp"
STRING 540 "LastPreset"                           # preference: the preset chosen last

# New project: the presets and the chosen one's description.
DIALOG 513 0 0 260 150 STYLE popup|caption|sysmenu|modalframe|center FONT 8 "Arial" CAPTION "New Project" {
  CONTROL 0 static "Presets:" 8 8 100 10 STYLE left
  CONTROL 1064 listbox "" 8 20 110 100 STYLE notify|tabstop|border|vscroll|group
  CONTROL 0 static "Description:" 126 8 100 10 STYLE left
  CONTROL 1065 static "" 126 20 126 100 STYLE left|noprefix|sunken
  CONTROL 1066 button "New Preset..." 8 128 70 14 STYLE push|tabstop|group
  CONTROL 1 button "OK" 146 128 50 14 STYLE defpush|tabstop
  CONTROL 2 button "Cancel" 202 128 50 14 STYLE push|tabstop
}

# A new preset.
DIALOG 515 0 0 240 170 STYLE popup|caption|sysmenu|modalframe|center FONT 8 "Arial" CAPTION "New Preset" {
  CONTROL 0 static "Name:" 8 10 40 10 STYLE left
  CONTROL 1079 edit "" 50 8 182 12 STYLE autohscroll|tabstop|border|group
  CONTROL 0 button "Standard" 8 28 108 44 STYLE groupbox
  CONTROL 1070 button "NTSC" 16 40 90 10 STYLE autoradio|tabstop|group
  CONTROL 1071 button "PAL" 16 54 90 10 STYLE autoradio
  CONTROL 0 button "Picture" 124 28 108 44 STYLE groupbox
  CONTROL 1072 button "4:3" 132 40 90 10 STYLE autoradio|tabstop|group
  CONTROL 1073 button "16:9" 132 54 90 10 STYLE autoradio
  CONTROL 0 button "Sound" 8 78 108 58 STYLE groupbox
  CONTROL 1074 button "32 kHz" 16 90 90 10 STYLE autoradio|tabstop|group
  CONTROL 1075 button "44.1 kHz" 16 104 90 10 STYLE autoradio
  CONTROL 1076 button "48 kHz" 16 118 90 10 STYLE autoradio
  CONTROL 0 button "Fields" 124 78 108 44 STYLE groupbox
  CONTROL 1077 button "Lower field first" 132 90 96 10 STYLE autoradio|tabstop|group
  CONTROL 1078 button "No fields" 132 104 96 10 STYLE autoradio
  CONTROL 1 button "OK" 126 148 50 14 STYLE defpush|tabstop|group
  CONTROL 2 button "Cancel" 182 148 50 14 STYLE push|tabstop
}

# The still-image import: the picture with its selection (1093) and the
# frame with the placed picture (1094), their rectangles in numbers, the
# duration, and how the picture's transparency is treated.
DIALOG 521 0 0 372 222 STYLE popup|caption|sysmenu|modalframe|center FONT 8 "Arial" CAPTION "Import Still Image" {
  CONTROL 0 static "Picture" 8 6 176 10 STYLE left
  CONTROL 1093 static "" 8 18 176 120 STYLE border
  CONTROL 0 static "Frame" 188 6 176 10 STYLE left
  CONTROL 1094 static "" 188 18 176 120 STYLE border
  CONTROL 0 static "Width" 8 144 40 10 STYLE left
  CONTROL 1079 edit "" 50 142 36 12 STYLE autohscroll|tabstop|border|group
  CONTROL 0 static "Height" 96 144 40 10 STYLE left
  CONTROL 1080 edit "" 138 142 36 12 STYLE autohscroll|tabstop|border
  CONTROL 0 static "Left" 8 160 40 10 STYLE left
  CONTROL 1081 edit "" 50 158 36 12 STYLE autohscroll|tabstop|border
  CONTROL 0 static "Top" 96 160 40 10 STYLE left
  CONTROL 1082 edit "" 138 158 36 12 STYLE autohscroll|tabstop|border
  CONTROL 0 static "Width" 188 144 40 10 STYLE left
  CONTROL 1083 edit "" 230 142 36 12 STYLE autohscroll|tabstop|border
  CONTROL 0 static "Height" 276 144 40 10 STYLE left
  CONTROL 1084 edit "" 318 142 36 12 STYLE autohscroll|tabstop|border
  CONTROL 0 static "Left" 188 160 40 10 STYLE left
  CONTROL 1085 edit "" 230 158 36 12 STYLE autohscroll|tabstop|border
  CONTROL 0 static "Top" 276 160 40 10 STYLE left
  CONTROL 1086 edit "" 318 158 36 12 STYLE autohscroll|tabstop|border
  CONTROL 1088 button "Keep the selection's proportions" 188 176 130 10 STYLE autocheckbox|tabstop|group
  CONTROL 1089 button "Centre" 188 190 50 14 STYLE push|tabstop
  CONTROL 1090 button "Reset" 244 190 50 14 STYLE push|tabstop
  CONTROL 1091 button "Keep the picture's transparency" 8 176 170 10 STYLE autoradio|tabstop|group
  CONTROL 1092 button "Make the picture opaque" 8 188 170 10 STYLE autoradio
  CONTROL 0 static "Duration" 8 206 40 10 STYLE left
  CONTROL 1095 edit "" 50 204 60 12 STYLE autohscroll|tabstop|border|group
  CONTROL 1 button "OK" 258 204 50 14 STYLE defpush|tabstop|group
  CONTROL 2 button "Cancel" 314 204 50 14 STYLE push|tabstop
}

# Media import.
STRING 502 "Done"
STRING 503 "Import"
STRING 21522 "Import Media"
STRING 21523 "Media Files (*.mov;*.dv;*.wav;*.aif;*.aiff;*.aifc;*.png;*.jpg;*.jpeg;*.gif;*.bmp;*.tif;*.tiff)|*.mov;*.dv;*.wav;*.aif;*.aiff;*.aifc;*.png;*.jpg;*.jpeg;*.gif;*.bmp;*.tif;*.tiff|All Files (*)|*||"
STRING 21526 "Movies (*.mov)|*.mov||"
STRING 548 "Save the Picture as a Movie"

# ============================================================ edit decision lists
# The EDL options dialog: format, title, record start, B-roll, first event
# number, the tracks of the picture and the four sound channels, notes.
STRING 24584 "Untitled"                           # the list's title until the user types one
STRING 24649 "None"                               # the first entry of every track list
STRING 24650 " B-Roll"                            # added to the list's name and title for its B-roll list
STRING 24651 ".edl"                               # the lists' extension, with its dot
STRING 24652 "Edit Decision Lists (*.edl)|*.edl|All Files (*)|*||"
STRING 24658 "These sources have reel names in the list other than their tape names, so that each has a reel of its own that the list can hold:"
STRING 24659 "(no tape name)"                     # follows the name of a clip without a tape in that list
STRING 24660 "These transitions were shortened, because the tape of the clip they lead into starts too late for them (track, where each now starts, frames before and after):"
STRING 24661 "This format has no way to mark a change of speed, so these clips are listed as plain cuts (track, where each starts, speed):"
STRING 24662 "These speeds do not fit the list's speed field, which holds 999.9 frames a second forward and 99.9 in reverse at most; the field holds the nearest it can, a note after it the speed itself (track, where each starts, speed, frames a second written):"
# An earlier export of edit lists that stopped before all its files were in
# place, brought back together at the next start or the next export into
# its folder: each heads the files it names, one a line.
STRING 24786 "An earlier export of edit lists stopped before all its files were in place. It has been completed: these files now hold the lists it wrote:"
STRING 24787 "An earlier export of edit lists stopped before all its files were in place and could not be completed. These files hold again what they held before it (a file it had made anew is removed):"
STRING 24788 "These files of that export were changed after it stopped and are left as they are; they may not match the others:"
STRING 24789 "The earlier contents of these files could not be found: they still hold the lists of the export that stopped, and may not match the others:"
STRING 24790 "The record of an export of edit lists that stopped half way was found in a copy of its folder. It was removed and these files are left as they are; they may not match each other:"
# Those that cannot be brought back together now; %s: why (the system's
# words), then the files one a line (24825), or the folder (24826).
STRING 24825 "An earlier export of edit lists stopped before all its files were in place, and they cannot be brought back together now (%s). They may not match each other until they are, which the program tries again at its next start and at the next export into their folder:"
STRING 24826 "An earlier export of edit lists into the folder \"%s\" stopped before all its files were in place, and the folder cannot be reached now (%s): a disk that is not connected, say. Its lists may not match each other; the program brings them back together at a start that finds the folder."
DIALOG 24502 0 0 292 196 STYLE popup|caption|sysmenu|modalframe|center FONT 8 "Arial" CAPTION "Export Edit Decision List" {
  CONTROL 0 static "Format:" 8 10 60 10 STYLE left
  CONTROL 1093 combobox "" 72 8 148 80 STYLE dropdownlist|tabstop|vscroll|group
  CONTROL 0 static "Title:" 8 28 60 10 STYLE left
  CONTROL 1095 edit "" 72 26 148 12 STYLE autohscroll|tabstop|border|group
  CONTROL 0 static "Record start:" 8 46 60 10 STYLE left
  CONTROL 1097 edit "" 72 44 60 12 STYLE autohscroll|tabstop|border|group
  CONTROL 0 static "First event:" 140 46 44 10 STYLE left
  CONTROL 1099 edit "" 188 44 32 12 STYLE autohscroll|tabstop|border|number|group
  CONTROL 0 button "Tracks" 8 62 212 92 STYLE groupbox
  CONTROL 0 static "Video:" 16 76 60 10 STYLE left
  CONTROL 1100 combobox "" 80 74 132 80 STYLE dropdownlist|tabstop|vscroll|group
  CONTROL 0 static "Audio 1:" 16 92 60 10 STYLE left
  CONTROL 1102 combobox "" 80 90 132 80 STYLE dropdownlist|tabstop|vscroll|group
  CONTROL 0 static "Audio 2:" 16 106 60 10 STYLE left
  CONTROL 1103 combobox "" 80 104 132 80 STYLE dropdownlist|tabstop|vscroll|group
  CONTROL 0 static "Audio 3:" 16 120 60 10 STYLE left
  CONTROL 1104 combobox "" 80 118 132 80 STYLE dropdownlist|tabstop|vscroll|group
  CONTROL 0 static "Audio 4:" 16 134 60 10 STYLE left
  CONTROL 1105 combobox "" 80 132 132 80 STYLE dropdownlist|tabstop|vscroll|group
  CONTROL 1101 button "Merge channels" 8 160 100 10 STYLE autocheckbox|tabstop|group
  CONTROL 1098 button "B-roll list" 8 174 100 10 STYLE autocheckbox|tabstop
  CONTROL 1106 button "Level and pan notes" 112 160 108 10 STYLE autocheckbox|tabstop
  CONTROL 1107 button "Clip name notes" 112 174 108 10 STYLE autocheckbox|tabstop
  CONTROL 1 button "OK" 234 8 50 14 STYLE defpush|tabstop|group
  CONTROL 2 button "Cancel" 234 26 50 14 STYLE push|tabstop
}
# The entries of the format list, in order (their kinds are 1 to 5).
STRING 24653 "CMX 3600, reel numbers"
STRING 24654 "CMX 3600, reel names"
STRING 24655 "GVG Super Edit"
STRING 24656 "Sony, two sound channels"
STRING 24657 "Sony, four sound channels"
# Project window: title, layout settings, the clip list's fields and texts,
# the delete options.
STRING 20002 "Project"
STRING 20035 "ProjectWindowPlacement"         # setting: the project window's placement
STRING 20036 "BinListWidth"                   # setting: the bin list's width in characters
STRING 20037 "ProjectColumnsVisible"          # setting: the clip list's shown fields
STRING 20038 "ProjectColumnWidths"            # setting: the clip list's field widths
STRING 20039 "ProjectGridColumns"             # setting: the picture grid's columns
STRING 20040 "ProjectViewMode"                # setting: 1 text list, 2 picture grid
STRING 20003 "Name"
STRING 20004 "Duration"
STRING 20005 "Start"
STRING 20006 "End"
STRING 20007 "Tracks"
STRING 20008 "Comments"
STRING 20009 "Media"
STRING 20010 "Online"
STRING 20011 "Tape"
STRING 20012 "Offline"
STRING 20049 "None of the selected clips can be deleted: they are used in the sequence."
STRING 20050 "Tape Name"
STRING 20051 " A1"
STRING 20052 " A2"
STRING 20053 " A1 (L)"
STRING 20054 " A1 (R)"
STRING 20055 " A2 (L)"
STRING 20056 " A2 (R)"
STRING 20057 " A1-A2"
STRING 20058 " A1-A2 (mono)"
# The tape's other sound channels a capture takes, as the Tracks column
# writes them.
STRING 20090 " A3"
STRING 20091 " A4"
STRING 20092 " A3-A4"
STRING 20093 " A1-A4"
STRING 20059 "The music link could not be found: the file getmusic.txt is missing from the program folder or empty."
DIALOG 20000 0 0 200 70 STYLE popup|caption|sysmenu FONT 8 "Arial" CAPTION "Delete Clips" {
  CONTROL 0 static "Delete the selected clips from the bin?" 8 8 184 10
  CONTROL 20002 button "Also delete their media files from the disk" 8 26 184 10 STYLE autocheckbox|tabstop
  CONTROL 1 button "OK" 86 50 50 14 STYLE defpush|tabstop|group
  CONTROL 2 button "Cancel" 142 50 50 14 STYLE push|tabstop
}
DIALOG 20005 0 0 200 70 STYLE popup|caption|sysmenu FONT 8 "Arial" CAPTION "Empty Bin" {
  CONTROL 0 static "Delete every clip of the current bin?" 8 8 184 10
  CONTROL 20002 button "Also delete their media files from the disk" 8 26 184 10 STYLE autocheckbox|tabstop
  CONTROL 1 button "OK" 86 50 50 14 STYLE defpush|tabstop|group
  CONTROL 2 button "Cancel" 142 50 50 14 STYLE push|tabstop
}

# ------------------------------------------------------------ interface toolkit
# The progress dialog of long movie operations (flatten, save, export): the
# text 19003 above the bar 19001; the title is the program's (57344).
DIALOG 19016 0 0 240 52 STYLE popup|caption|center FONT 8 "Arial" CAPTION "" {
  CONTROL 19003 static "" 8 8 224 10 STYLE left|noprefix
  CONTROL 19001 msctls_progress32 "" 8 26 224 12 STYLE border
}
STRING 21502 "Do you want to stop this operation?"   # asked when an abort key is pressed
STRING 21504 "-∞"                                   # a decibel readout's gain of 0 (minus infinity)
# ------------------------------------------------------------ monitor windows
STRING 20525 "The slip and slide display of the monitor could not be made."
STRING 20503 "Monitor Window"                # preference: placement
STRING 20505 "Monitor Option"                # preference: step with sound
STRING 20506 "Trim Play Range"               # preference: frames played each side of an edit
# The sound monitor window.
STRING 24000 "The sound monitor window could not be made."
STRING 24001 "Sound Monitor"
STRING 24002 "Sound Monitor Window"          # preference: placement
STRING 24006 "Scrub:"
STRING 24007 "Scrub Mode"                    # preference: 0 position, 1 jog, 2 shuttle
# Trim mode's information text.
STRING 20515 "No edit at the current time"
STRING 20517 "Trimming %s"
STRING 20518 "Trimming %s"
STRING 20519 "Trimming %d video and %d sound tracks"
STRING 20520 ", "
# Under it, why the last trim by a button or a field moved less than asked.
STRING 20526 "Moved %d of %d frames: %s."
STRING 20527 "Not moved: %s."
STRING 20528 "an outgoing clip has no media past its out point"
STRING 20529 "an outgoing clip has no more frames to give"
STRING 20530 "an incoming clip has no media before its in point"
STRING 20531 "an incoming clip has no more frames to give"
# Movie export: the export dialog's panel (beside the file list) and its
# strings, the settings dialog of the export components.
STRING 20536 "Export Movie"
STRING 20537 "Exporting the movie..."
STRING 20538 "Default Settings"
STRING 20539 "Current Settings"
STRING 20540 "Export Settings"
STRING 20541 "Save Export Settings"
STRING 20542 "Settings for "
STRING 20543 "Index"
STRING 20544 "Movie to "
STRING 20545 "Sound to "
STRING 20546 "Movie to movie"
STRING 20547 ".mqs"
STRING 20548 "Delete the export settings \"%s\"?"
STRING 20549 "Delete Export Settings"
STRING 20550 "The movie could not be exported: %s failed."
STRING 21566 "Export Settings (*.mqs)|*.mqs|All Files (*)|*||"
STRING 21567 "Movies (*.mov)|*.mov|DV Streams (*.dv)|*.dv|WAVE Sound (*.wav)|*.wav|AIFF Sound (*.aif)|*.aif|All Files (*)|*||"
DIALOG 20704 0 0 300 44 STYLE child FONT 8 "Arial" CAPTION "" {
  CONTROL 0 static "Export:" 4 6 40 10 STYLE left
  CONTROL 20700 combobox "" 46 4 150 80 STYLE dropdownlist|tabstop|vscroll|group
  CONTROL 20701 button "Options..." 202 3 60 14 STYLE push|tabstop|group
  CONTROL 0 static "Settings:" 4 24 40 10 STYLE left
  CONTROL 20702 combobox "" 46 22 150 80 STYLE dropdownlist|tabstop|vscroll|group
  CONTROL 20500 button "Save..." 202 21 44 14 STYLE push|tabstop|group
  CONTROL 20501 button "Delete" 250 21 44 14 STYLE push|tabstop
  CONTROL 20703 static "" 0 40 1 1 STYLE left
}
# Print to tape: the range that goes out to the DV deck, and whether the
# program starts the deck recording first; the deck's answers.
DIALOG 20720 0 0 240 86 STYLE popup|caption|sysmenu|modalframe|center FONT 8 "Arial" CAPTION "Print to Tape" {
  CONTROL 0 static "The program's marked range goes out to the DV deck:" 8 8 224 10 STYLE left
  CONTROL 20721 static "" 8 22 224 10 STYLE left
  CONTROL 20722 button "Start the deck recording at its present place" 8 40 224 10 STYLE autocheckbox|tabstop|group
  CONTROL 1 button "Print" 126 66 50 14 STYLE defpush|tabstop|group
  CONTROL 2 button "Cancel" 182 66 50 14 STYLE push|tabstop
}
STRING 20723 "No DV deck answers. Connect the deck, switch it to VCR and try again."
STRING 20724 "The deck would not record. Is a tape in it, and is the tape's record switch on?"
STRING 20725 "The deck went away while the program was being printed to tape."
STRING 20726 "Printing to tape failed. Error code:"
# The save dialog's panel: reference or self-contained, sound only, the
# size estimates and the free space of the folder's volume.
STRING 20507 "Save Movie"
STRING 20509 "Saving the movie..."
STRING 20551 "The movie could not be saved: %s failed."
DIALOG 20500 0 0 300 58 STYLE child FONT 8 "Arial" CAPTION "" {
  CONTROL 1051 button "Save normally (refers to the media)" 4 4 180 10 STYLE autoradio|tabstop|group
  CONTROL 1052 button "Make movie self-contained" 4 18 180 10 STYLE autoradio
  CONTROL 1055 static "" 190 4 100 10 STYLE left
  CONTROL 1056 static "" 190 18 100 10 STYLE left
  CONTROL 1050 button "Sound only" 4 32 180 10 STYLE autocheckbox|tabstop|group
  CONTROL 1047 static "" 4 46 290 10 STYLE left
  CONTROL 1049 static "" 0 56 1 1 STYLE left
}
DIALOG 20706 0 0 200 100 STYLE popup|caption|sysmenu|modalframe|center FONT 8 "Arial" CAPTION "Export Settings" {
  CONTROL 20710 button "PAL pictures (720 x 576)" 8 8 180 10 STYLE autocheckbox|tabstop|group
  CONTROL 0 static "Sound rate (Hz):" 8 26 80 10 STYLE left
  CONTROL 20711 edit "" 92 24 60 12 STYLE autohscroll|tabstop|border|number|group
  CONTROL 0 static "Bits per sample:" 8 42 80 10 STYLE left
  CONTROL 20712 edit "" 92 40 60 12 STYLE autohscroll|tabstop|border|number|group
  CONTROL 0 static "Channels:" 8 58 80 10 STYLE left
  CONTROL 20713 edit "" 92 56 60 12 STYLE autohscroll|tabstop|border|number|group
  CONTROL 1 button "OK" 84 80 50 14 STYLE defpush|tabstop|group
  CONTROL 2 button "Cancel" 140 80 50 14 STYLE push|tabstop
}

# Clip properties: units and the lines of the tracks page.
STRING 20014 " KB"
STRING 20023 "Video"
STRING 20024 "Sound"
STRING 20025 "Timecode"
STRING 20026 "Text"
STRING 20027 "Mono"
STRING 20028 "Stereo"
STRING 20029 "Uncompressed"
STRING 20030 "16-bit PCM"
STRING 20031 "MACE 3:1"
STRING 20032 "MACE 6:1"
STRING 20033 " Hz"
STRING 20060 "MS ADPCM"
STRING 20061 "IMA ADPCM"
STRING 20062 "DV Audio"
# ---- capture ----
# Free-space units of the capture dialog.
STRING 24586 "GB"
STRING 24587 "MB"
STRING 24588 "KB"
# Capture errors: the disk filled, the movie reached its size limit.
STRING 19095 "The capture stopped because the disk is full. What was captured has been kept."
STRING 19094 "The capture stopped because the movie file reached its size limit. What was captured has been kept."
STRING 19096 "The capture stopped because the deck's connection could not be made again after the FireWire bus was reset. What was captured (%s frames) has been kept."
# The boxes that show them (the text is the string above, given by the
# capture).
DIALOG 19009 0 0 250 80 STYLE popup|caption|sysmenu|modalframe|center FONT 8 "Arial" CAPTION "" {
  CONTROL 19000 static "" 10 10 20 20 STYLE icon
  CONTROL 19001 static "" 40 10 200 40 STYLE left|noprefix
  CONTROL 1 button "OK" 190 60 50 14 STYLE defpush|tabstop|group
}
DIALOG 19010 0 0 250 80 STYLE popup|caption|sysmenu|modalframe|center FONT 8 "Arial" CAPTION "" {
  CONTROL 19000 static "" 10 10 20 20 STYLE icon
  CONTROL 19001 static "" 40 10 200 40 STYLE left|noprefix
  CONTROL 1 button "OK" 190 60 50 14 STYLE defpush|tabstop|group
}
# Captures cut short earlier, recovered (strings 19107 and 19108).
DIALOG 19011 0 0 250 80 STYLE popup|caption|sysmenu|modalframe|center FONT 8 "Arial" CAPTION "" {
  CONTROL 19000 static "" 10 10 20 20 STYLE icon
  CONTROL 19001 static "" 40 10 200 40 STYLE left|noprefix
  CONTROL 1 button "OK" 190 60 50 14 STYLE defpush|tabstop|group
}
# The name of a capture until it is named (a number follows), and the
# lines of the checks a capture passes before it becomes a clip.
STRING 19084 "Capture"
STRING 19085 "Frames dropped or lost:"
STRING 19086 "of"
STRING 19091 "at least"                    # before a count of lost frames that is not known exactly
STRING 19088 "The timecode broke at"
STRING 19089 "The sound changed during the capture of"
STRING 19120 "Each frame of the range was kept once, as the tape first gave it: the tape's timecode went back after"
# The batch capture's log: its title, column heads, section title and rows.
STRING 24603 "Skipped: the clip starts too near the beginning of the tape for its handles."
STRING 24604 "Batch capture of"
STRING 24605 "Captured to"
STRING 24606 "Deleted: the deck reported %ld damaged frames of %ld in"
STRING 24607 "Deleted: %ld of its %ld frames were lost or dropped in"
STRING 24608 "The sound changed during the capture of"
STRING 24609 "The timecode broke during the capture of"
STRING 24610 "Stopped: no capture folder has room for"
STRING 24611 "Skipped: the clip is too long for one movie file:"
STRING 24612 "Skipped: its tape was skipped."
STRING 24613 "Stopped by the user."
STRING 24614 "The deck could not find the clip's in point."
STRING 24616 "Skipped: the clip has no media to capture."
STRING 24626 "The tape's timecode does not reach back through the whole pre-roll (the recording starts, or its timecode jumps, within it): the deck rolled %ld frames before the in point."
STRING 24628 "The tape holds no frame at the in point: its timecode jumps over it. The capture begins at the first frame after the jump, %s."
STRING 24677 "Not named: the capture could not take the clip's movie name and stays as"
STRING 24678 "Not linked: the movie could not be linked to the clip and stays as"
STRING 24617 "The timecode broke too often; the capture ends at"
STRING 24618 "Clip"
STRING 24619 "In"
STRING 24620 "Out"
STRING 24621 "Result"
STRING 24622 "The capture log could not be written; the earlier log, if any, was kept."
STRING 24623 "Tape"
STRING 24624 "The capture log could not be created."
# Track selections of batch lists (compared after trailing spaces are removed).
STRING 24637 "None"
STRING 24638 "A1"
STRING 24639 "A2"
STRING 24640 "A1A2"
STRING 24641 "A3"
STRING 24642 "A4"
STRING 24643 "A3A4"
STRING 24644 "A1-4"
STRING 24645 "A1234"
# The project window's ribbon (its buttons are made by the program).
DIALOG 21501 0 0 64 22 STYLE child FONT 8 "Arial" CAPTION "" {
}
# The effects window and the effect modules' bins; the six kinds of saved
# effect settings (extension, save title, file filter, type name, description).
STRING 23501 "Effects"
STRING 23503 "Effects"                       # the folder of bins beside the program
STRING 23504 "The Effects folder is missing from the program's folder."
STRING 23505 "Looking for effects..."
STRING 23506 "Effects Window"                # preference: placement
STRING 23507 "Effects Bin Width"             # preference: bins pane width in characters
STRING 23508 "Audio Effects"
STRING 23509 "Video Effects"
STRING 23510 "Save Effect Settings"
STRING 23511 "Save Transition Settings"
STRING 23512 "%s Settings"
STRING 23513 "Video Effect Settings (*.nvf)|*.nvf||"
STRING 23514 "Montaq video effect settings"
STRING 23515 "Montaq.VideoEffectSettings"
STRING 23516 "nvf"
STRING 23517 "Audio Effect Settings (*.naf)|*.naf||"
STRING 23518 "Montaq audio effect settings"
STRING 23519 "Montaq.AudioEffectSettings"
STRING 23520 "naf"
STRING 23521 "Video Transition Settings (*.nvt)|*.nvt||"
STRING 23522 "Montaq video transition settings"
STRING 23523 "Montaq.VideoTransitionSettings"
STRING 23524 "nvt"
STRING 23525 "Audio Transition Settings (*.nat)|*.nat||"
STRING 23526 "Montaq audio transition settings"
STRING 23527 "Montaq.AudioTransitionSettings"
STRING 23528 "nat"
STRING 23529 "mfx"                           # effect modules
STRING 23530 "Standard Filters"
STRING 23531 "Standard Transitions"
STRING 23532 "Standard Titles"
STRING 23535 "Standard Filter Settings (*.sff)|*.sff||"
STRING 23536 "Montaq standard filter settings"
STRING 23537 "Montaq.StandardFilterSettings"
STRING 23538 "sff"
STRING 23539 "Standard Transition Settings (*.sft)|*.sft||"
STRING 23540 "Montaq standard transition settings"
STRING 23541 "Montaq.StandardTransitionSettings"
STRING 23542 "sft"
# The capture window. The live picture, the timecode view and the deck
# panel are drawn by the program over the three placeholders 1110-1112.
DIALOG 24566 0 0 414 226 STYLE popup|caption|sysmenu|modalframe|center FONT 8 "Arial" CAPTION "Capture" {
  CONTROL 1110 static "" 8 8 128 92 STYLE blackrect
  CONTROL 1111 static "" 8 104 104 18 STYLE left
  CONTROL 1112 static "" 8 126 130 54 STYLE left
  CONTROL 0 static "Clip name:" 146 10 50 10 STYLE left
  CONTROL 1049 edit "" 200 8 130 12 STYLE autohscroll|tabstop|border|group
  CONTROL 0 static "In:" 146 28 50 10 STYLE left
  CONTROL 1054 edit "" 200 26 60 12 STYLE autohscroll|tabstop|border|group
  CONTROL 1202 button "Mark In" 266 25 46 14 STYLE push|tabstop
  CONTROL 1200 button "Go to In" 316 25 46 14 STYLE push|tabstop
  CONTROL 1204 button "Clear" 366 25 40 14 STYLE push|tabstop
  CONTROL 0 static "Out:" 146 46 50 10 STYLE left
  CONTROL 1055 edit "" 200 44 60 12 STYLE autohscroll|tabstop|border|group
  CONTROL 1203 button "Mark Out" 266 43 46 14 STYLE push|tabstop
  CONTROL 1201 button "Go to Out" 316 43 46 14 STYLE push|tabstop
  CONTROL 1205 button "Clear" 366 43 40 14 STYLE push|tabstop
  CONTROL 0 static "Duration:" 146 64 50 10 STYLE left
  CONTROL 1056 edit "" 200 62 60 12 STYLE autohscroll|tabstop|border|group
  CONTROL 0 static "Sound:" 266 64 28 10 STYLE left
  CONTROL 1000 combobox "" 296 62 110 100 STYLE dropdownlist|tabstop|vscroll|group
  CONTROL 1006 button "Capture Now" 146 84 80 16 STYLE push|tabstop
  CONTROL 1057 button "Capture In to Out" 230 84 86 16 STYLE push|tabstop
  CONTROL 1058 button "Batch Capture..." 320 84 86 16 STYLE push|tabstop
  CONTROL 1017 button "Play In to Out" 146 104 80 14 STYLE push|tabstop
  CONTROL 1018 button "Log Clip" 230 104 86 14 STYLE push|tabstop
  CONTROL 1048 button "Tape..." 320 104 86 14 STYLE push|tabstop
  CONTROL 1113 static "" 336 10 72 10 STYLE left|noprefix
  CONTROL 0 button "Capture folder" 146 124 260 72 STYLE groupbox
  CONTROL 0 static "Free space:" 154 138 60 10 STYLE left
  CONTROL 1004 static "" 218 138 180 10 STYLE left
  CONTROL 0 static "Room for:" 154 152 60 10 STYLE left
  CONTROL 1005 static "" 218 152 180 10 STYLE left
  CONTROL 0 static "Data rate:" 154 166 60 10 STYLE left
  CONTROL 1002 static "" 218 166 180 10 STYLE left
  CONTROL 0 static "Captured:" 154 180 60 10 STYLE left
  CONTROL 1114 static "" 218 180 180 10 STYLE left
  CONTROL 1003 static "" 146 206 200 10 STYLE left
  CONTROL 2 button "Close" 356 204 50 14 STYLE push|tabstop
}
# The capture window's texts: the data rate (%.1f: MB a second), the result
# of a capture (%ld: frames), a capture's check report and its question.
STRING 24595 "%.1f MB/s"
STRING 24596 "Captured %ld frames."
STRING 24597 "Nothing was captured."
STRING 24598 "Keep this capture?"
STRING 24599 "The capture was discarded."
STRING 24600 "No signal."
STRING 24601 "No signal from the deck: the capture ended with %ld frames."
STRING 24602 "The deck was unplugged: the capture ended with %ld frames."
STRING 24615 "The tape ended before the out point: the capture ended with %ld frames."
# The project's tapes: the list with New, Rename and Remove; a tape's name.
# The line at the top (1039, listed last) says what the dialog is for; a
# capture or a log from a tape with no name puts its own reason there.
DIALOG 24540 0 0 220 142 STYLE popup|caption|sysmenu|modalframe|center FONT 8 "Arial" CAPTION "Tape" {
  CONTROL 1035 listbox "" 8 30 140 104 STYLE notify|tabstop|border|vscroll|group
  CONTROL 1036 button "New..." 156 30 56 14 STYLE push|tabstop|group
  CONTROL 1037 button "Rename..." 156 48 56 14 STYLE push|tabstop
  CONTROL 1038 button "Remove" 156 66 56 14 STYLE push|tabstop
  CONTROL 1 button "OK" 156 102 56 14 STYLE defpush|tabstop
  CONTROL 2 button "Cancel" 156 120 56 14 STYLE push|tabstop
  CONTROL 1039 static "Choose the tape in the deck, or make a new one." 8 6 204 20 STYLE left|noprefix
}
DIALOG 24541 0 0 220 60 STYLE popup|caption|sysmenu|modalframe|center FONT 8 "Arial" CAPTION "Tape Name" {
  CONTROL 0 static "Name of the tape:" 8 8 200 10 STYLE left
  CONTROL 1040 edit "" 8 20 204 12 STYLE autohscroll|tabstop|border
  CONTROL 1 button "OK" 106 40 50 14 STYLE defpush|tabstop
  CONTROL 2 button "Cancel" 162 40 50 14 STYLE push|tabstop
}
# A logged clip's entry: its name, tape, in and out.
DIALOG 24505 0 0 220 104 STYLE popup|caption|sysmenu|modalframe|center FONT 8 "Arial" CAPTION "Log Entry" {
  CONTROL 0 static "Name:" 8 10 40 10 STYLE left
  CONTROL 1109 edit "" 52 8 160 12 STYLE autohscroll|tabstop|border|group
  CONTROL 0 static "Tape:" 8 28 40 10 STYLE left
  CONTROL 1110 combobox "" 52 26 160 80 STYLE dropdownlist|tabstop|vscroll|group
  CONTROL 0 static "In:" 8 46 40 10 STYLE left
  CONTROL 1111 edit "" 52 44 60 12 STYLE autohscroll|tabstop|border|group
  CONTROL 0 static "Out:" 8 64 40 10 STYLE left
  CONTROL 1112 edit "" 52 62 60 12 STYLE autohscroll|tabstop|border|group
  CONTROL 1 button "OK" 106 84 50 14 STYLE defpush|tabstop
  CONTROL 2 button "Cancel" 162 84 50 14 STYLE push|tabstop
}
STRING 24696 "Tape: %s"
STRING 24700 "Tape: not named"                    # no tape chosen in the capture window
# A capture the user would not name the tape for (with Tape...).
STRING 24701 "Not captured: the tape in the deck has no name."
# Why the Tape dialog came up by itself (its line above the list).
STRING 24702 "The tape in the deck has no name yet. Choose it, or make a new one, before capturing from it."
STRING 24703 "The tape in the deck has no name yet. Choose it, or make a new one, before logging a clip from it."
STRING 24697 "The project has no tapes left. Make a new one to log clips."
STRING 24698 "Clips are logged or captured from this tape, so it stays."
STRING 24699 "The out point must come after the in point."
# Capture stopped by its options: a break in the timecode (%s: where), a
# change of the sound (%s: the clip's name).
STRING 19087 "The capture stopped at a break in the timecode at %s. As the capture options say, it was not kept."
STRING 19090 "The capture of %s stopped because the sound changed. As the capture options say, it was not kept."
# The disk failed to take a capture's movie (a failed sync; %s: the movie's file name).
STRING 19093 "The capture failed: the disk did not take its movie whole. What was captured has been kept as \"%s\" in the capture folder; check the disk before using it."
# The capture window's status line after that.
STRING 19092 "The capture failed: the disk did not take its movie whole."
# The capture ran off the end of the tape's recording onto blank tape (%s: the recording's last timecode).
STRING 19097 "The recording on the tape ends at %s, and the capture stopped there. What was captured has been kept."
# Captures and batch logs an earlier run left cut short, recovered as the
# program starts, the capture window opens or a capture starts (%s: their
# file names in the capture folder; 19110 names that folder).
STRING 19107 "Captures cut short earlier have been recovered as movies in the capture folder: %s. Import them to use them in the project."
STRING 19108 "Captures cut short earlier held no picture a movie could be made of; their data is kept in the capture folder as %s."
STRING 19109 "The logs of batch captures cut short earlier are back in the capture folder: %s."
STRING 19110 "The capture folder: %s"
# The boxes that show them.
DIALOG 210 0 0 250 80 STYLE popup|caption|sysmenu|modalframe|center FONT 8 "Arial" CAPTION "" {
  CONTROL 19000 static "" 10 10 20 20 STYLE icon
  CONTROL 19001 static "" 40 10 200 40 STYLE left|noprefix
  CONTROL 1 button "OK" 190 60 50 14 STYLE defpush|tabstop|group
}
DIALOG 214 0 0 250 80 STYLE popup|caption|sysmenu|modalframe|center FONT 8 "Arial" CAPTION "" {
  CONTROL 19000 static "" 10 10 20 20 STYLE icon
  CONTROL 19001 static "" 40 10 200 40 STYLE left|noprefix
  CONTROL 1 button "OK" 190 60 50 14 STYLE defpush|tabstop|group
}
# The deck runs at another rate than the project (%s: the deck's frames a
# second, then the project's), and the box that shows it.
STRING 143 "The deck sends %s frames a second, but the project is set for %s. Captured clips will not match the project: set the project for the deck's TV standard before capturing."
DIALOG 143 0 0 250 80 STYLE popup|caption|sysmenu|modalframe|center FONT 8 "Arial" CAPTION "" {
  CONTROL 19000 static "" 10 10 20 20 STYLE icon
  CONTROL 19001 static "" 40 10 200 40 STYLE left|noprefix
  CONTROL 1 button "OK" 190 60 50 14 STYLE defpush|tabstop|group
}
# Batch capture's dialogs: a tape request, the end of a batch, a capture's
# check report, what a batch takes, its progress, a captured clip's name.
DIALOG 24500 0 0 240 80 STYLE popup|caption|sysmenu|modalframe|center FONT 8 "Arial" CAPTION "Insert Tape" {
  CONTROL 1083 static "" 10 10 220 36 STYLE left
  CONTROL 1 button "OK" 60 58 50 14 STYLE defpush|tabstop
  CONTROL 1082 button "Skip Tape" 115 58 50 14 STYLE push|tabstop
  CONTROL 2 button "Cancel" 170 58 50 14 STYLE push|tabstop
}
DIALOG 24501 0 0 300 186 STYLE popup|caption|sysmenu|modalframe|center FONT 8 "Arial" CAPTION "Batch Capture" {
  CONTROL 1088 static "" 10 8 280 10 STYLE left
  CONTROL 0 static "Captured:" 10 26 80 10 STYLE left
  CONTROL 1084 static "" 95 26 195 10 STYLE left
  CONTROL 0 static "Not captured:" 10 40 80 10 STYLE left
  CONTROL 1085 static "" 95 40 195 10 STYLE left
  CONTROL 1086 static "" 10 56 280 104 STYLE left|noprefix
  CONTROL 1 button "OK" 125 166 50 14 STYLE defpush|tabstop
}
DIALOG 24503 0 0 240 90 STYLE popup|caption|sysmenu|modalframe|center FONT 8 "Arial" CAPTION "Capture" {
  CONTROL 1108 static "" 10 10 220 48 STYLE left
  CONTROL 1 button "Keep" 120 68 50 14 STYLE defpush|tabstop
  CONTROL 2 button "Discard" 180 68 50 14 STYLE push|tabstop
}
DIALOG 24510 0 0 240 132 STYLE popup|caption|sysmenu|modalframe|center FONT 8 "Arial" CAPTION "Batch Capture" {
  CONTROL 0 button "Capture the logged clips of" 8 4 224 66 STYLE groupbox
  CONTROL 1024 button "every bin" 16 16 200 10 STYLE autoradio|group|tabstop
  CONTROL 1025 button "the current bin" 16 28 200 10 STYLE autoradio
  CONTROL 1026 button "the selected clips" 16 40 200 10 STYLE autoradio
  CONTROL 1027 button "every bin, attached clips only" 16 52 200 10 STYLE autoradio
  CONTROL 0 static "Capture folders:" 8 76 100 10 STYLE left
  CONTROL 1075 static "" 8 88 160 28 STYLE left
  CONTROL 1028 button "Folders..." 176 86 56 14 STYLE push|tabstop|group
  CONTROL 1 button "OK" 126 114 50 14 STYLE defpush|tabstop
  CONTROL 2 button "Cancel" 182 114 50 14 STYLE push|tabstop
}
DIALOG 24512 0 0 260 124 STYLE popup|caption|modalframe|center FONT 8 "Arial" CAPTION "Batch Capture" {
  CONTROL 1087 static "" 10 8 240 10 STYLE left
  CONTROL 24627 static "" 10 20 240 10 STYLE left
  CONTROL 1089 static "" 10 32 240 10 STYLE left
  CONTROL 1090 static "" 10 44 240 10 STYLE left
  CONTROL 1091 static "" 10 56 240 10 STYLE left
  CONTROL 1088 static "" 10 70 240 10 STYLE left
  CONTROL 1030 msctls_progress32 "" 10 84 240 10 STYLE smooth
  CONTROL 2 button "Cancel" 200 102 50 14 STYLE push|tabstop
}
DIALOG 24545 0 0 240 70 STYLE popup|caption|sysmenu|modalframe|center FONT 8 "Arial" CAPTION "Name the Clip" {
  CONTROL 1042 static "" 10 8 220 10 STYLE left
  CONTROL 1043 edit "" 10 22 220 12 STYLE autohscroll|tabstop|border
  CONTROL 1044 button "OK" 70 46 50 14 STYLE defpush|tabstop
  CONTROL 1045 button "Discard" 125 46 50 14 STYLE push|tabstop
  CONTROL 2 button "Cancel" 180 46 50 14 STYLE push|tabstop
}
STRING 24585 "Name of the captured clip:"
STRING 24785 "Name of the clip to log:"            # asked before anything is captured
STRING 24593 "Please insert the tape "
STRING 24594 " into the deck."
STRING 24625 "clips"
STRING 24627 "clip"                                # one of them
STRING 24679 "The marked part of the sequence holds no clip whose media is still on tape."
STRING 24684 "Batch List"                         # the batch list's bin, before its number
# A batch list that cannot be read: its file name, the line, then one of the
# four texts after it, which say what the format wants there.
STRING 24685 "The batch list \"%s\" cannot be read at line %ld. %s The format is described under BATCH LISTS in montaq(1)."
STRING 24686 "Its first line must be \"Montaqª Batch List 1.5\" (or \"Nordix Editª Batch List 1.0\")."
STRING 24687 "After the first line come a word and the number of entries as key=count, such as \"Entries=12\", then the word \"Data\"."
STRING 24688 "An entry is a clip name, reel, in, out (hh:mm:ss:ff, or hh:mm:ss;ff for drop-frame), tracks and comment, separated by tabs (by spaces in version 1.0), each of at most 255 characters."
STRING 24689 "The list ends before all the entries its header announces."
STRING 24690 "The bin has no free place for all the clips of \"%s\": nothing was logged (the first clip without a place is that of line %ld). Show the bin with more columns, or import the list into another bin."
# What is wrong with a refused entry; most begin with the point's word
# (24791 or 24792) and the timecode as the list wrote it.
STRING 24791 "in point"
STRING 24792 "out point"
STRING 24793 "The entry has fewer fields on its line than it needs."
STRING 24827 "Its clip name is empty: the line begins with a tab."
STRING 24794 "A field of the entry is longer than 255 characters."
STRING 24795 "Its %s \"%s\" is not a timecode."
STRING 24796 "Its %s %s is not a time of the tape: the hours go up to 23."
STRING 24797 "Its %s %s is not a time of the tape: the minutes and seconds go up to 59."
STRING 24798 "Its %s %s is not a time of the tape: at %ld frames a second the frames go up to %02ld."
STRING 24799 "Its %s %s does not exist in drop-frame timecode, which skips the frames 00 and 01 at the start of every minute except each tenth."
STRING 24695 "Importing the batch list..."         # its progress; Esc stops it
STRING 24680 "The batch capture is done."
STRING 24681 "The batch capture was stopped."
# The progress dialog's state line: the prefix, then the state's word.
STRING 24631 "capturing"
STRING 24632 "State:"
STRING 24633 "done"
STRING 24634 "cueing"
STRING 24635 "waiting for the tape"
STRING 24636 "naming the clip"
# The state while the deck searches the tape for a clip's start (%s: the
# timecode sought, the deck's (24646 only), the seconds it has searched).
STRING 24646 "searching the tape for %s: the deck is at %s (%s s)"
STRING 24647 "searching the tape for %s: the deck reads no timecode here (%s s)"
# Batch capture's request for a tape (the tape's name between the two).
STRING 24691 "Please insert the tape "
STRING 24692 " into the deck. Yes: it is in. No: skip its clips. Cancel: end the batch capture."
# Batch capture's progress and totals.
STRING 24693 "Capturing"
STRING 24694 "clips captured"

# ------------------------------------------------------------ controls window
STRING 22000 "Controls"                        # the window's title without pages
STRING 22002 "Audio"                           # the title over the audio page
STRING 22003 "Reset"                           # the tab strip's button
STRING 22004 "Controls Window"                 # the preference of its place: shown,left,top
STRING 22006 "No project is open."
STRING 22007 "Nothing is selected. Select an effect, a transition or a sound clip in the timeline to see its controls here."
STRING 22008 "\"%s\": its settings show here while the play head is inside it. Double-click it in the timeline to go there."
STRING 22009 "\"%s\" has no settings of its own."
STRING 22010 "\"%s\" is a video clip: it has no controls of its own. Select an effect or a transition on its track, or a sound clip."
STRING 22011 "Several effects are selected: select one to see its settings."
# The audio page: track volume, the clip's volume and pan (enabled with a
# clip under the current time), each with its readout.
DIALOG 22001 0 0 210 150 STYLE child FONT 8 "Arial" CAPTION "Audio" {
  CONTROL 1045 static "Track volume" 4 4 60 10 STYLE left
  CONTROL 1024 msctls_trackbar32 "" 4 16 30 110 STYLE tabstop
  CONTROL 1029 edit "" 4 130 30 12 STYLE tabstop
  CONTROL 1046 static "Clip volume" 70 4 60 10 STYLE left
  CONTROL 1025 msctls_trackbar32 "" 70 16 30 110 STYLE tabstop
  CONTROL 1030 edit "" 70 130 30 12 STYLE tabstop
  CONTROL 1047 static "Pan" 136 4 60 10 STYLE left
  CONTROL 1026 msctls_trackbar32 "" 136 30 70 14 STYLE tabstop
  CONTROL 1028 edit "" 150 50 30 12 STYLE tabstop
  CONTROL 1048 static "L          R" 136 18 70 10 STYLE left
}

# ---- clip property sheet and clip option dialogs ----
STRING 20016 "Properties"
STRING 20017 "%ld x %ld pixels"                 # width, height
STRING 20018 "%ld tracks"
STRING 20019 "Unknown"                          # a movie without a creation date
STRING 20020 "%s plays from one file."          # %s: the clip's name
STRING 20021 "%s plays from %d files."
STRING 20022 "%s plays from no file."
STRING 20042 "Program Sequence"
STRING 20045 "Attach"
DIALOG 20002 0 0 230 160 STYLE child FONT 8 "Arial" CAPTION "General" {
  CONTROL 0 static "Name:" 8 8 60 10
  CONTROL 20023 static "" 72 8 150 10 STYLE noprefix
  CONTROL 20025 static "" 8 22 214 2 STYLE etchedframe
  CONTROL 0 static "Size:" 8 28 60 10
  CONTROL 20018 static "" 72 28 150 10
  CONTROL 0 static "Created:" 8 40 60 10
  CONTROL 20030 static "" 72 40 150 10
  CONTROL 20024 static "" 8 54 214 2 STYLE etchedframe
  CONTROL 0 static "Duration:" 8 60 60 10
  CONTROL 20012 static "" 72 60 150 10
  CONTROL 0 static "Frame:" 8 72 60 10
  CONTROL 20019 static "" 72 72 150 10
  CONTROL 0 static "Tracks:" 8 84 60 10
  CONTROL 20020 static "" 72 84 150 10
  CONTROL 20021 static "" 8 98 214 2 STYLE etchedframe
  CONTROL 0 static "Comments:" 8 104 60 10
  CONTROL 20036 edit "" 8 116 214 14 STYLE autohscroll|tabstop|border|group
}
DIALOG 20003 0 0 230 160 STYLE child FONT 8 "Arial" CAPTION "Tracks" {
  CONTROL 20028 listbox "" 8 8 214 144 STYLE tabstop|border|vscroll|group
}
DIALOG 20004 0 0 230 160 STYLE child FONT 8 "Arial" CAPTION "Files" {
  CONTROL 20027 static "" 8 8 214 10 STYLE noprefix
  CONTROL 20026 listbox "" 8 22 214 130 STYLE tabstop|border|vscroll|group
}
DIALOG 20001 0 0 220 80 STYLE popup|caption|sysmenu|modalframe|center FONT 8 "Arial" CAPTION "Detach Media" {
  CONTROL 0 static "Detach the media files of the selected clips?" 8 8 204 10
  CONTROL 20004 button "Take the clips offline" 8 24 204 10 STYLE autocheckbox|tabstop
  CONTROL 20003 button "Keep the clips' timecode and tape" 8 38 204 10 STYLE autocheckbox|tabstop
  CONTROL 1 button "OK" 106 60 50 14 STYLE defpush|tabstop|group
  CONTROL 2 button "Cancel" 162 60 50 14 STYLE push|tabstop
}

# ------------------------------------------------------------ sequencer window
STRING 21000 "Sequencer"                       # the sequencer window's title
STRING 21001 "Timeline Tools"                  # the ribbon bar's title
# ---- the status bar's prompt over a linked clip: the other clips' tracks ----
STRING 21030 "Linked to the clip on %s"          # one track's label
STRING 21031 "Linked to the clips on %s"         # two to nine tracks' labels
STRING 21032 "Linked to clips on %d video and %d sound tracks"
# ---- a title or filter let go where it cannot go: why, then where it can ----
STRING 21033 "%s is a render track: it takes no titles or filters."
STRING 21034 "%s is a sound track: titles and video filters go on a video track."
STRING 21035 "%s is a video track: sound filters go on a sound track."
STRING 21036 "Titles and filters go on an effect row (FX) of a track, not among the clips of %s."
STRING 21037 "Drop it on the FX row of %s."
STRING 21038 "To give %s an FX row, click its label and choose Timeline > Add Effect Track."
STRING 21039 "Timeline > Add Video Track makes a video track with an FX row."
STRING 21040 "Timeline > Add Audio Track makes a sound track; Timeline > Add Effect Track gives it an FX row."
# ---- the slip and slide display's captions while the timeline drags ----
STRING 21022 "Slipping with the clip on %s"       # one linked track's label
STRING 21023 "Slipping with the clips on %s"      # two to nine linked tracks' labels
STRING 21028 "Slipping with clips on %d video and %d sound tracks"
STRING 21026 "frames slipped"                     # beside the offset
STRING 21024 "Sliding with the clip on %s"
STRING 21025 "Sliding with the clips on %s"
STRING 21029 "Sliding with clips on %d video and %d sound tracks"
STRING 21027 "frames slid"
# ---- speed, effect length and insert space dialogs ----
DIALOG 21000 0 0 210 112 STYLE popup|caption|sysmenu|modalframe|center FONT 8 "Arial" CAPTION "Clip Speed" {
  CONTROL 0 static "Duration now:" 8 10 70 10
  CONTROL 21007 edit "" 84 8 64 12 STYLE autohscroll|border|readonly
  CONTROL 0 static "at" 152 10 12 10
  CONTROL 21008 static "" 166 10 40 10
  CONTROL 0 static "New &duration:" 8 28 70 10
  CONTROL 21005 edit "" 84 26 64 12 STYLE autohscroll|tabstop|border|group
  CONTROL 0 static "New &speed (%):" 8 46 70 10
  CONTROL 21006 edit "" 84 44 40 12 STYLE autohscroll|tabstop|border|number|group
  CONTROL 1024 button "&Reverse" 8 64 90 10 STYLE autocheckbox|tabstop|group
  CONTROL 1025 button "&Hold one frame" 100 64 100 10 STYLE autocheckbox|tabstop
  CONTROL 1 button "OK" 96 90 50 14 STYLE defpush|tabstop|group
  CONTROL 2 button "Cancel" 152 90 50 14 STYLE push|tabstop
}
DIALOG 21001 0 0 180 56 STYLE popup|caption|sysmenu|modalframe|center FONT 8 "Arial" CAPTION "Effect Length" {
  CONTROL 0 static "&Length:" 8 10 60 10
  CONTROL 21009 edit "" 72 8 64 12 STYLE autohscroll|tabstop|border|group
  CONTROL 1 button "OK" 66 34 50 14 STYLE defpush|tabstop|group
  CONTROL 2 button "Cancel" 122 34 50 14 STYLE push|tabstop
}
DIALOG 21003 0 0 180 74 STYLE popup|caption|sysmenu|modalframe|center FONT 8 "Arial" CAPTION "Insert Space" {
  CONTROL 0 static "At:" 8 10 60 10
  CONTROL 21013 edit "" 72 8 64 12 STYLE autohscroll|border|readonly
  CONTROL 0 static "&Length:" 8 28 60 10
  CONTROL 21014 edit "" 72 26 64 12 STYLE autohscroll|tabstop|border|group
  CONTROL 1 button "OK" 66 52 50 14 STYLE defpush|tabstop|group
  CONTROL 2 button "Cancel" 122 52 50 14 STYLE push|tabstop
}
# ---- transition settings dialog ----
DIALOG 21002 0 0 200 92 STYLE popup|caption|sysmenu|modalframe|center FONT 8 "Arial" CAPTION "Transition Settings" {
  CONTROL 0 static "&Length (frames):" 8 10 80 10
  CONTROL 21010 edit "" 92 8 60 12 STYLE autohscroll|tabstop|border|number|group
  CONTROL 0 static "&Alignment:" 8 28 80 10
  CONTROL 21011 combobox "" 92 26 100 60 STYLE dropdownlist|tabstop|vscroll|group
  CONTROL 0 static "&Cut point (frames):" 8 46 80 10
  CONTROL 21012 edit "" 92 44 60 12 STYLE autohscroll|tabstop|border|number|group
  CONTROL 1 button "OK" 86 70 50 14 STYLE defpush|tabstop|group
  CONTROL 2 button "Cancel" 142 70 50 14 STYLE push|tabstop
}
STRING 21012 "Enter a length from %ld to %ld frames."   # the least and the most
STRING 21013 "Enter a cut point from %ld to %ld."       # the first and the last
STRING 21014 "The cut point can only be %ld."
# ---- preferences sheet ----
STRING 23011 "Preferences"
STRING 516 "Media Drives"
STRING 19042 "Choose a folder"
# The capture page's choices, three per combo box: what is done with a
# capture that has a break in its timecode, dropped frames or a change of
# its sound (the capture document reads them as 0, 1 and 2).
STRING 23020 "Ignore"
STRING 23021 "Report"
STRING 23022 "Discard the capture"
STRING 23023 "Ignore"
STRING 23024 "Report"
STRING 23025 "Discard the capture"
STRING 23026 "Ignore"
STRING 23027 "Report"
STRING 23028 "Discard the capture"
# The capture page's line saying what serves the DV devices.
STRING 23029 "DV devices: none"
STRING 23030 "DV devices: the simulated deck"
STRING 23031 "DV devices: the FireWire bus"
STRING 23032 "DV devices: a recorded packet stream, %s"   # %s: the packet file's name
# The sound channels a capture takes into its movie, in the order of the
# capture's audio modes 1 to 8 (Preferences > Capture and the capture
# window). A 32 kHz tape may carry four channels, in two stereo pairs.
STRING 23033 "No sound"
STRING 23034 "Channels 1/2 in stereo"
STRING 23035 "Channels 3/4 in stereo"
STRING 23036 "Channel 1 alone"
STRING 23037 "Channel 2 alone"
STRING 23038 "Channel 3 alone"
STRING 23039 "Channel 4 alone"
STRING 23040 "All four channels"
DIALOG 23000 0 0 230 150 STYLE child FONT 8 "Arial" CAPTION "Project Window" {
  CONTROL 0 static "Columns of the text list:" 8 8 200 10
  CONTROL 1049 button "Duration" 16 22 100 10 STYLE autocheckbox|tabstop|group
  CONTROL 1050 button "Start" 16 34 100 10 STYLE autocheckbox|tabstop
  CONTROL 1051 button "End" 16 46 100 10 STYLE autocheckbox|tabstop
  CONTROL 1052 button "Tracks" 16 58 100 10 STYLE autocheckbox|tabstop
  CONTROL 1053 button "Comments" 120 22 100 10 STYLE autocheckbox|tabstop
  CONTROL 1054 button "Media kind" 120 34 100 10 STYLE autocheckbox|tabstop
  CONTROL 1056 button "Tape" 120 46 100 10 STYLE autocheckbox|tabstop
  CONTROL 0 static "Columns of the picture grid:" 8 82 110 10
  CONTROL 1055 edit "" 120 80 30 12 STYLE tabstop|border|number|group
}
DIALOG 23001 0 0 230 150 STYLE child FONT 8 "Arial" CAPTION "Playback" {
  CONTROL 0 static "Picture quality:" 8 8 100 10
  CONTROL 1056 button "Best" 16 20 90 10 STYLE autoradio|tabstop|group
  CONTROL 1057 button "Normal" 16 32 90 10 STYLE autoradio
  CONTROL 1058 button "Draft" 16 44 90 10 STYLE autoradio
  CONTROL 0 static "Picture size:" 120 8 100 10 STYLE group
  CONTROL 1059 button "Full" 128 20 90 10 STYLE autoradio|tabstop|group
  CONTROL 1060 button "Half" 128 32 90 10 STYLE autoradio
  CONTROL 1061 button "Quarter" 128 44 90 10 STYLE autoradio
  CONTROL 0 static "Sound:" 8 62 100 10 STYLE group
  CONTROL 1064 button "Full quality" 16 74 90 10 STYLE autoradio|tabstop|group
  CONTROL 1065 button "Normal" 16 86 90 10 STYLE autoradio
  CONTROL 1066 button "Off" 16 98 90 10 STYLE autoradio
  CONTROL 0 static "Fields:" 120 62 100 10 STYLE group
  CONTROL 1067 button "Both" 128 74 90 10 STYLE autoradio|tabstop|group
  CONTROL 1068 button "Upper" 128 86 90 10 STYLE autoradio
  CONTROL 1069 button "Lower" 128 98 90 10 STYLE autoradio
  CONTROL 1070 button "Drop frames to keep up" 8 120 200 10 STYLE autocheckbox|tabstop|group
}
DIALOG 23002 0 0 230 150 STYLE child FONT 8 "Arial" CAPTION "Media Drives" {
  CONTROL 0 static "Work folder:" 8 8 60 10
  CONTROL 1072 static "" 8 20 160 10 STYLE noprefix
  CONTROL 1073 static "" 8 32 160 10
  CONTROL 1071 button "Browse..." 172 18 50 14 STYLE push|tabstop|group
  CONTROL 0 static "Media drives:" 8 50 100 10
  CONTROL 1093 listbox "" 8 62 160 80 STYLE notify|tabstop|border|vscroll|group
  CONTROL 1098 button "Add..." 172 62 50 14 STYLE push|tabstop|group
  CONTROL 1099 button "Remove" 172 80 50 14 STYLE push|tabstop
  CONTROL 1095 button "Move Up" 172 104 50 14 STYLE push|tabstop
  CONTROL 1097 button "Move Down" 172 122 50 14 STYLE push|tabstop
}
DIALOG 23003 0 0 230 150 STYLE child FONT 8 "Arial" CAPTION "Draft Mode" {
  CONTROL 0 static "Frames skipped in draft playback:" 8 10 130 10
  CONTROL 1074 combobox "" 140 8 60 80 STYLE dropdownlist|tabstop|vscroll|group
}
DIALOG 23005 0 0 230 150 STYLE child FONT 8 "Arial" CAPTION "Project" {
  CONTROL 0 static "Preset:" 8 10 40 10
  CONTROL 1075 combobox "" 50 8 172 80 STYLE dropdownlist|tabstop|vscroll|group
  CONTROL 1076 edit "" 8 28 214 60 STYLE multiline|readonly|border|group
}
DIALOG 23008 0 0 230 150 STYLE child FONT 8 "Arial" CAPTION "Sequencer" {
  CONTROL 1077 button "Drop-frame timecode" 8 10 200 10 STYLE autocheckbox|tabstop|group
  CONTROL 1078 button "Show video frames" 8 24 200 10 STYLE autocheckbox|tabstop
  CONTROL 1079 button "Link the clips dropped from one master clip" 8 38 200 10 STYLE autocheckbox|tabstop
}
DIALOG 23010 0 0 230 150 STYLE child FONT 8 "Arial" CAPTION "Live Output" {
  CONTROL 1089 button "Show the program on the DV output" 8 10 210 10 STYLE autocheckbox|tabstop|group
  CONTROL 1090 button "Full-size DV output" 8 24 210 10 STYLE autocheckbox|tabstop
  CONTROL 1091 button "Keep the output running while idle" 8 38 210 10 STYLE autocheckbox|tabstop
  CONTROL 0 static "Output:" 8 56 100 10
  CONTROL 1092 button "Off" 16 68 100 10 STYLE autoradio|tabstop|group
  CONTROL 1093 button "Frames only" 16 80 100 10 STYLE autoradio
  CONTROL 1094 button "Frames and sound" 16 92 100 10 STYLE autoradio
}
DIALOG 23006 0 0 230 150 STYLE child FONT 8 "Arial" CAPTION "Capture" {
  CONTROL 0 static "Timecode break:" 8 10 60 10
  CONTROL 1079 combobox "" 70 8 152 80 STYLE dropdownlist|tabstop|vscroll|group
  CONTROL 0 static "Dropped frames:" 8 26 60 10
  CONTROL 1080 combobox "" 70 24 152 80 STYLE dropdownlist|tabstop|vscroll|group
  CONTROL 0 static "Sound change:" 8 42 60 10
  CONTROL 1081 combobox "" 70 40 152 80 STYLE dropdownlist|tabstop|vscroll|group
  CONTROL 0 static "Sound channels:" 8 58 60 10
  CONTROL 1089 combobox "" 70 56 152 100 STYLE dropdownlist|tabstop|vscroll|group
  CONTROL 0 static "Handles (frames):" 8 76 60 10
  CONTROL 1082 edit "" 70 74 30 12 STYLE tabstop|border|group
  CONTROL 0 static "Pre-roll (seconds):" 110 76 60 10
  CONTROL 1083 edit "" 172 74 30 12 STYLE tabstop|border|group
  CONTROL 0 static "Audio level:" 8 94 60 10
  CONTROL 1084 static "" 0 0 0 0
  CONTROL 1085 button "Low" 70 94 48 10 STYLE autoradio|tabstop|group
  CONTROL 1086 button "Medium" 120 94 50 10 STYLE autoradio
  CONTROL 1087 button "High" 172 94 50 10 STYLE autoradio
  CONTROL 1088 button "Ask for each clip's name" 8 112 200 10 STYLE autocheckbox|tabstop|group
  CONTROL 1100 static "" 8 130 214 10
}
# ---- media open-file dialog: its preview panel ----
DIALOG 21502 0 0 130 150 STYLE child FONT 8 "Arial" CAPTION "" {
  CONTROL 1076 button "Preview" 4 4 80 10 STYLE autocheckbox|tabstop|group
  CONTROL 1078 static "" 4 18 122 106 STYLE sunken
  CONTROL 1075 button "Show Picture" 4 130 60 14 STYLE push|tabstop|group
}
# ---- capture ----
STRING 24780 "%ld entries of the batch list \"%s\" were not logged: their out point does not come after their in point (lines %s). The other entries are in the bin."
STRING 24784 "An entry of the batch list \"%s\" was not logged: its out point does not come after its in point (line %s). The other entries are in the bin."
STRING 24781 "The capture log \"%s\" names each clip and what became of it."
STRING 24782 "This is not a time on the tape; the point stays as it was."
STRING 24783 "Type hours, minutes, seconds and frames, such as 01:00:12;00: minutes and seconds below 60, frames below the frames of one second."

# ---- commands: what the program monitor says over its picture
STRING 24820 "Not rendered: %s. Render Video shows it here."
STRING 24821 "Offline: the media of %s are missing."
STRING 24822 "Not rendered: the sound of %s at its speed. Render Audio makes it."
STRING 24823 "an effect"
STRING 24824 "a clip"

# ---- errors: a render's failure, naming where it stopped
STRING 25270 "The render stopped at %s, in %s: %s"  # the programme's time, the clips there with their tracks, why (the error's text)
STRING 25271 "The render stopped at %s: %s"         # the programme's time, why (the error's text)
STRING 25272 "%s on %s"                             # a clip or an effect, its track

# ---- capture: a batch's clips not captured, a point past the tape's end
STRING 25230 "Not captured: the batch ended before this clip."
STRING 25231 "Not captured: the capture failed (error %ld)."
STRING 25232 "'%s': %s"                           # the batch's closing box: a clip, and why
STRING 25233 "and %ld more clips not captured."
STRING 25237 "and one more clip not captured."
STRING 25234 "%s (%ld frames)"                    # the capture window: what a Capture Now has taken
STRING 25235 "%s lies past the end of the tape's recording, which ends at %s. The point stays as it was."
STRING 25236 "The clip's out point %s lies past the end of the tape's recording, which ends at %s: the clip is not logged."
STRING 25238 "Deleted: the sound changed at %s during the capture of"  # the tape's timecode; the movie's name follows
STRING 25239 "Not captured: the tape's recording ends at %s, before the clip's in point."

# ---- faults: a track render the render bin or its track did not take
STRING 25340 "The render could not be added to the render bin and is not on the track: %s"  # why (the error's text)
STRING 25341 "The render bin could not be made."
STRING 25342 "The render was made but could not be put on its render track, so it was taken out of the render bin and its file deleted: %s"  # why (the error's text)
STRING 25343 "%s\n\nNothing of Render Both was kept: the video rendered before it was taken off its render track and out of the render bin, and its file deleted."  # the failure's words
