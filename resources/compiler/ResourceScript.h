#pragma once
// The resource script: a plain UTF-8 text that the resource compiler turns
// into a compiled table (toolbox/ResourceTable.h). The compiler and its
// tests and fuzz target use it; the program only reads compiled tables.
//
//   # comment to the end of the line; ids are decimal or 0x..., one id space
//   # per type; texts are "..." with \n \t \r \\ \" \' and \xHH escapes.
//   STRING 20520 "Snap to edit points\nSnap"
//   MENU 128 { POPUP "&File" { ITEM 57600 "&New\tCtrl+N"  SEPARATOR } }
//   ACCELERATORS 513 { KEY "Ctrl+Z" 57643  KEY "Shift+Left" 32814 }
//   DIALOG 500 0 0 222 140 STYLE popup|caption|sysmenu FONT 8 "Arial" CAPTION "" {
//     CONTROL 1081 static "" 0 0 222 120 STYLE bitmap IMAGE 20000
//     CONTROL 1    button "OK" 86 122 50 14 STYLE defpush|tabstop }
//   BITMAP 20000 "bitmaps/about.png"
//   CURSOR 21050 "cursors/trim.png" HOTSPOT 8 8
//   ICON 128 "icons/app16.png" "icons/app32.png"
//   DATA 'STR ' 128 PSTRING "Dissolve"
//   DATA 'vers' 1 { U8 1 U8 0x10 U8 0x80 U8 0 }
//
// DIALOG takes, in any order, STYLE, FONT size "name" and CAPTION "text"
// (defaults: no style bits, 8 "Arial", no caption). CONTROL is id, class
// (a name or "text"), text, x, y, cx, cy in dialog units, then STYLE,
// EXSTYLE and IMAGE (or BITMAP) id of a BITMAP or ICON. A control starts with
// the styles child|visible; "~name" clears bits ("STYLE left|~visible" makes
// a control that starts hidden). Style terms are names (resolved per class,
// see StyleValue) or numbers, joined by '|'.
//
// DATA fields, laid out in order: U8 U16 U32 I8 I16 I32 (little-endian
// numbers), FOURCC 'abcd' (four bytes in character order), PSTRING "..."
// (length byte, at most 255 bytes), CSTRING "..." (terminated), TEXT "..."
// (bytes only), HEX "0a 1b ...". One field may stand without braces.
// The types of the other statements are reserved for them.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "toolbox/ResourceTable.h"

namespace mtqrc {

using toolbox::ResourceEntry;

struct ScriptError {
  std::string file;
  int line = 0;
  std::string message;
};

// "file:line: message", the form build tools and editors recognise.
std::string FormatScriptError(const ScriptError& error);

// Reads a file that the script names (BITMAP, CURSOR, ICON); the path is as
// written in the script. nullopt when it cannot be read.
using ScriptFileReader =
    std::function<std::optional<std::vector<uint8_t>>(const std::string& path)>;

struct ScriptResult {
  std::vector<ResourceEntry> entries;
  std::vector<ScriptError> errors;  // in order of lines; empty on success
  std::vector<std::string> files;   // every file the script named, as written
  bool ok() const { return errors.empty(); }
};

// Parses a script and checks it: syntax, value ranges, duplicate ids, style
// names, image references of dialog controls, and the image files (PNG, a
// cursor's hot spot inside its image). Parsing goes on after an error to
// report the following ones; entries are only meaningful when ok().
ScriptResult CompileResourceScript(std::string_view text, const std::string& fileName,
                                   const ScriptFileReader& readFile);

enum class StyleContext { kDialog, kControl, kExtended };

// The number of a style name: window styles everywhere, dialog styles for
// kDialog, the class's own styles for kControl (className compared without
// case), extended styles for kExtended.
std::optional<uint32_t> StyleValue(std::string_view name, StyleContext context,
                                   std::string_view className = {});

}  // namespace mtqrc
