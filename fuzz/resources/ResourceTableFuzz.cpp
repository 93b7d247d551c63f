// Compiled resource tables and their entry layouts from untrusted bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "toolbox/ResourceTable.h"

using namespace toolbox;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (auto module = ReadResourceTable(data, size)) {
    for (ResType type :
         {kStringType, kDialogType, kMenuType, kAcceleratorType, kCursorType, kIconType}) {
      for (int32_t id : module->Ids(type)) {
        (void)module->Data(type, id);
        (void)module->String(id);
        (void)module->Dialog(id);
      }
    }
  }
  // The entry layouts on their own, as a module's raw data reaches them.
  (void)DecodeDialog(data, size);
  (void)DecodeMenu(data, size);
  (void)DecodeAccelerators(data, size);
  (void)DecodeCursor(data, size);
  (void)DecodeIcon(data, size);
  (void)ParseAcceleratorKey(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
