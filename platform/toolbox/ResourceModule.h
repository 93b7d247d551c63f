#pragma once
// Resources by type and numeric id: strings, dialog templates and typed raw
// data, read from a compiled resource table. The program's table lives in
// the resource library (MontaqRes.so in the program folder), which is loaded
// first at start-up; effect modules carry the same table in an ELF section.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "toolbox/ToolboxTypes.h"

namespace toolbox {

constexpr ResType kStringType = FOUR_CHAR("STR#");  // one text per id
constexpr ResType kDialogType = FOUR_CHAR("DLOG");
// Raw entries whose layouts ResourceTable.h documents and decodes.
constexpr ResType kMenuType = FOUR_CHAR("MENU");
constexpr ResType kAcceleratorType = FOUR_CHAR("ACCL");
constexpr ResType kBitmapType = FOUR_CHAR("BITM");  // PNG bytes
constexpr ResType kCursorType = FOUR_CHAR("CURS");
constexpr ResType kIconType = FOUR_CHAR("ICON");

// The one C symbol a resource library exports: a function without
// arguments that answers where its compiled table lies (C linkage, returns
// this record by value).
constexpr char kResourceTableSymbol[] = "MontaqResourceTable";
struct MontaqResourceBlob {
  const unsigned char* data = nullptr;
  size_t size = 0;
};
// The name of the program's resource library in the program folder.
constexpr char kProgramResourceLibrary[] = "MontaqRes.so";

// One control of a dialog template, in template (tab) order.
struct DialogItem {
  int32_t id = 0;
  std::string className;  // "static", "button", "edit", "msctls_progress32", ...
  std::string text;       // UTF-8
  uint32_t style = 0;     // numeric style bits (names are resolved by the compiler)
  uint32_t exStyle = 0;
  int32_t x = 0, y = 0, cx = 0, cy = 0;  // dialog units
  int32_t imageId = 0;                   // 0 = none
};

struct DialogTemplate {
  int32_t id = 0;
  int32_t x = 0, y = 0, cx = 0, cy = 0;  // dialog units
  uint32_t style = 0;
  std::string caption;
  int32_t fontSize = 8;
  std::string fontName = "Arial";
  std::vector<DialogItem> items;
};

// A parsed resource table. Every offset and length is checked when the
// table is read: a damaged table is refused, never read past.
class ResourceModule {
 public:
  virtual ~ResourceModule() = default;

  // Raw bytes of a resource, or nullopt when there is none of that type and id.
  virtual std::optional<std::vector<uint8_t>> Data(ResType type, int32_t id) const = 0;
  virtual std::optional<std::string> String(int32_t id) const = 0;
  virtual std::optional<DialogTemplate> Dialog(int32_t id) const = 0;
  // Every id of a type, ascending.
  virtual std::vector<int32_t> Ids(ResType type) const = 0;
};

// Parses a compiled table held in memory (the bytes are copied). On damage
// answers null and sets *err (resNotFound or a more precise code).
std::unique_ptr<ResourceModule> ReadResourceTable(const uint8_t* bytes, size_t size,
                                                  OSErr* err = nullptr);

// Loads a resource library (a shared library exporting the compiled table).
std::unique_ptr<ResourceModule> LoadResourceLibrary(const std::string& path, OSErr* err = nullptr);

// The source that LoadResourceString and LoadDialogTemplate read. The
// program sets it at start-up; tests set their own (null = no resources).
void SetResourceSource(const ResourceModule* source);
const ResourceModule* CurrentResourceSource();

// Loads the program's resource library from the program folder and makes it
// the current source; the module stays loaded for the life of the process.
// Answers false when it cannot be found or read. The program folder is
// $MONTAQ_APP_DIR when set, else the folder of the running executable.
bool LoadProgramResources();
// Where LoadProgramResources looks; empty when the folder is unknown.
std::string ProgramResourceLibraryPath();

// The outcome of the last look-up through the current source: noErr, or
// resNotFound when it had no such resource (or there was no source).
OSErr ResError();

std::optional<std::string> LoadResourceString(int32_t id);
std::optional<DialogTemplate> LoadDialogTemplate(int32_t id);

}  // namespace toolbox
