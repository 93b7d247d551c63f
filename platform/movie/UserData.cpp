// User data: typed items of bytes on movies, tracks and media, and the text
// items that hold one text per language.
#include <algorithm>
#include <cstring>

#include "movie/MovieModel.h"
#include "toolbox/ByteOrder.h"

using namespace movie;

namespace {

// The index-th (from 1) item of a type; null when there is none.
UserDataItem* Find(UserData ud, OSType type, long index) {
  // Counting starts at 1, so an index of zero or below matches nothing. The pointer returned
  // points into the items vector and goes stale once an item is added or removed.
  long seen = 0;
  for (UserDataItem& item : ud->items) {
    if (item.type == type && ++seen == index) return &item;
  }
  return nullptr;
}

// A null handle counts as success, which lets the getters serve as a test for existence. On false
// the reason is left in MemError for the caller to report.
bool CopyOut(const std::vector<uint8_t>& bytes, Handle data) {
  if (!data) return true;
  SetHandleSize(data, Size(bytes.size()));
  if (MemError() != noErr) return false;
  if (!bytes.empty()) std::memcpy(*data, bytes.data(), bytes.size());
  return true;
}

// The entries of a text item: 16-bit length, 16-bit language, the text.
// Parsing stops at the first entry that does not fit.
struct TextEntry {
  int16_t language = 0;
  size_t at = 0;    // of the entry's first byte
  size_t size = 0;  // of the whole entry
};

std::vector<TextEntry> TextEntries(const std::vector<uint8_t>& b) {
  std::vector<TextEntry> entries;
  // pos never passes the end, because an entry is accepted only if it fits whole; the unsigned
  // subtraction therefore cannot wrap. An empty item gives no entries.
  for (size_t pos = 0; b.size() - pos >= 4;) {
    const size_t length = toolbox::ReadU16BE(b.data() + pos);
    if (length > b.size() - pos - 4) break;
    // The offset is kept with the header included: a 5-byte text at 0 has size 9, and the next
    // entry starts at 9.
    entries.push_back({int16_t(toolbox::ReadU16BE(b.data() + pos + 2)), pos, length + 4});
    pos += length + 4;
  }
  return entries;
}

}  // namespace

// The caller owns the new record and releases it with DisposeUserData.
OSErr NewUserData(UserData* theUserData) {
  if (!theUserData) return Report(paramErr);
  *theUserData = new UserDataRecord;
  return Report(noErr);
}

OSErr DisposeUserData(UserData theUserData) {
  delete theUserData;
  return Report(noErr);
}

OSErr GetUserData(UserData theUserData, Handle data, OSType udType, long index) {
  if (!theUserData) return Report(paramErr);
  const UserDataItem* item = Find(theUserData, udType, index);
  if (!item) return Report(userDataItemNotFound);
  return Report(CopyOut(item->bytes, data) ? noErr : MemError());
}

OSErr AddUserData(UserData theUserData, Handle data, OSType udType) {
  if (!theUserData || !data) return Report(paramErr);
  const Size n = GetHandleSize(data);
  if (OSErr err = MemError()) return Report(err);
  // The bytes are copied, so the handle stays the caller's. Duplicates of a type are allowed; the
  // new item takes the highest index of its type.
  theUserData->items.push_back({udType, std::vector<uint8_t>(*data, *data + n)});
  return Report(noErr);
}

OSErr RemoveUserData(UserData theUserData, OSType udType, long index) {
  if (!theUserData) return Report(paramErr);
  UserDataItem* item = Find(theUserData, udType, index);
  if (!item) return Report(userDataItemNotFound);
  // Find's pointer lies in the vector's contiguous storage, so subtracting data() gives the
  // position. Later items of the same type move down one index.
  theUserData->items.erase(theUserData->items.begin() + (item - theUserData->items.data()));
  return Report(noErr);
}

int16_t CountUserDataType(UserData theUserData, OSType udType) {
  if (!theUserData) {
    SetError(paramErr);
    return 0;
  }
  SetError(noErr);
  return int16_t(std::count_if(theUserData->items.begin(), theUserData->items.end(),
                               [&](const UserDataItem& i) { return i.type == udType; }));
}

OSType GetNextUserDataType(UserData theUserData, OSType udType) {
  if (!theUserData) {
    SetError(paramErr);
    return 0;
  }
  SetError(noErr);
  // Types in the order they first appear.
  std::vector<OSType> types;
  // The list is rebuilt on every call, so no iteration state is kept between calls.
  for (const UserDataItem& i : theUserData->items) {
    if (std::find(types.begin(), types.end(), i.type) == types.end()) types.push_back(i.type);
  }
  // Zero both starts and ends the walk: for items of types A, B, A, passing 0 gives A, A gives B,
  // and B gives 0. A type no longer present also gives 0.
  if (udType == 0) return types.empty() ? 0 : types[0];
  auto it = std::find(types.begin(), types.end(), udType);
  return it == types.end() || it + 1 == types.end() ? 0 : *(it + 1);
}

OSErr AddUserDataText(UserData theUserData, Handle data, OSType udType, long index,
                      int16_t itlRegionTag) {
  if (!theUserData || !data || index < 1) return Report(paramErr);
  const Size n = GetHandleSize(data);
  // The entry header stores the length in 16 bits, so longer texts are refused.
  if (MemError() != noErr || n > 0xFFFF) return Report(paramErr);
  UserDataItem* item = Find(theUserData, udType, index);
  if (!item) {
    // Only the next free index may create an item: with two items of the type, 3 appends and 4 is
    // refused.
    if (index != CountUserDataType(theUserData, udType) + 1) return Report(userDataItemNotFound);
    theUserData->items.push_back({udType, {}});
    // The address is taken after push_back, which may have moved the items.
    item = &theUserData->items.back();
  }
  // A text in the same language is replaced.
  for (const TextEntry& e : TextEntries(item->bytes)) {
    if (e.language == itlRegionTag) {
      item->bytes.erase(item->bytes.begin() + long(e.at),
                        item->bytes.begin() + long(e.at + e.size));
      // Stopping here matters: the offsets were parsed before the erase and no longer match the
      // bytes behind it. The replacement is appended below, so it becomes the last entry.
      break;
    }
  }
  std::vector<uint8_t> entry(4);
  toolbox::WriteU16BE(entry.data(), uint16_t(n));
  toolbox::WriteU16BE(entry.data() + 2, uint16_t(itlRegionTag));
  entry.insert(entry.end(), *data, *data + n);
  item->bytes.insert(item->bytes.end(), entry.begin(), entry.end());
  return Report(noErr);
}

OSErr GetUserDataText(UserData theUserData, Handle data, OSType udType, long index,
                      int16_t itlRegionTag) {
  if (!theUserData) return Report(paramErr);
  const UserDataItem* item = Find(theUserData, udType, index);
  if (!item) return Report(userDataItemNotFound);
  for (const TextEntry& e : TextEntries(item->bytes)) {
    if (e.language != itlRegionTag) continue;
    // The 4 header bytes are skipped; an entry of size 4 yields an empty text and resizes the
    // handle to zero.
    std::vector<uint8_t> text(item->bytes.begin() + long(e.at + 4),
                              item->bytes.begin() + long(e.at + e.size));
    return Report(CopyOut(text, data) ? noErr : MemError());
  }
  return Report(userDataItemNotFound);
}

OSErr RemoveUserDataText(UserData theUserData, OSType udType, long index, int16_t itlRegionTag) {
  if (!theUserData) return Report(paramErr);
  UserDataItem* item = Find(theUserData, udType, index);
  if (!item) return Report(userDataItemNotFound);
  for (const TextEntry& e : TextEntries(item->bytes)) {
    if (e.language != itlRegionTag) continue;
    item->bytes.erase(item->bytes.begin() + long(e.at), item->bytes.begin() + long(e.at + e.size));
    // An item whose last text is gone is removed as well, which shifts later indexes of its type
    // down. Returning straight after keeps the stale item pointer and offsets from being used.
    if (item->bytes.empty())
      theUserData->items.erase(theUserData->items.begin() + (item - theUserData->items.data()));
    return Report(noErr);
  }
  return Report(userDataItemNotFound);
}
