STRING 20520 "Snap to edit points\nSnap"
MENU 128 { POPUP "&File" { ITEM 57600 "&New\tCtrl+N"  SEPARATOR  ITEM 57601 "&Open...\tCtrl+O" } }
ACCELERATORS 513 { KEY "Ctrl+Z" 57643  KEY "Shift+Left" 32814  KEY "NumEnter" 32809 }
DIALOG 500 0 0 222 140 STYLE popup|caption|sysmenu FONT 8 "Arial" CAPTION "About" {
  CONTROL 1080 static "" 0 122 222 16 STYLE center|0x100
  CONTROL 1    button "OK" 86 122 50 14 STYLE defpush|tabstop }
BITMAP 20000 "bitmaps/about.png"
CURSOR 21050 "cursors/trim.png" HOTSPOT 8 8
ICON 128 "icons/app16.png" "icons/app32.png"
DATA 'STR ' 128 PSTRING "Dissolve"
DATA 'vers' 1 { U8 1 U8 0x10 U8 0x80 U8 0 }
