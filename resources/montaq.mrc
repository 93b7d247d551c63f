# Montaq's resources: strings and dialog templates by numeric id.
# Compiled by mtqrc into MontaqRes.so, which the program loads at start-up.
# Texts used as printf formats carry exactly the conversions their callers
# pass; the notes beside them say which.

# ------------------------------------------------------------ program

STRING 57344 "Montaq"                      # the program's title

# ------------------------------------------------------------ alerts

STRING 19035 "%s"                          # alert text; %s: the error's text
STRING 19036 "An unexpected error occurred."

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

# ------------------------------------------------------------ status and progress

# Start-up and load/save status (modeless; shown by the program when ready):
# message line, section line, item line.
DIALOG 19001 0 0 240 58 STYLE popup|caption|center FONT 8 "Arial" CAPTION "" {
  CONTROL 19002 static "" 8 8 224 10 STYLE left|noprefix
  CONTROL 19004 static "" 8 24 224 10 STYLE left|noprefix
  CONTROL 19005 static "" 8 40 224 10 STYLE left|noprefix
}

STRING 19061 "Rendering"
STRING 19062 "Working..."

# Rendering progress (modeless): preview 19018 inside the frame 19019, phase
# 19005, text 19003, output name 19015 (hidden until a file is written),
# size 19017 and the bar 19001.
DIALOG 19005 0 0 260 84 STYLE popup|caption|center FONT 8 "Arial" CAPTION "" {
  CONTROL 19019 static "" 6 6 60 46 STYLE etchedframe
  CONTROL 19018 static "" 9 9 54 40 STYLE blackrect
  CONTROL 19005 static "" 74 8 178 10 STYLE left|noprefix
  CONTROL 19003 static "" 74 20 178 10 STYLE left|noprefix
  CONTROL 19015 static "" 74 32 178 10 STYLE left|noprefix|~visible
  CONTROL 19017 static "" 74 44 178 10 STYLE left|noprefix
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
STRING 19060 "DraftFrameSkip"
STRING 19066 "CaptureChoice1"
STRING 19067 "CaptureChoice2"
STRING 19068 "CaptureChoice3"
STRING 19069 "CaptureNumber1"
STRING 19070 "CaptureNumber2"
STRING 19071 "CaptureFlag"
STRING 19072 "CaptureLevel"
STRING 19073 "CaptureOption"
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

STRING 3200 "The file could not be created, read or written."
STRING 3201 "The batch list is damaged or incomplete."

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
STRING 5762 "The component cannot be opened."
STRING 6000 "A media file of the movie cannot be found."
STRING 6048 "The file is not a movie."
STRING 6824 "The movie services reported an error."
STRING 7000 "The DV codec is not available."
STRING 7001 "The component is already open."
STRING 8160 "A system component reported an error."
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
