#pragma once
// Alias records: where a file or folder was, kept so that it can be found
// again after it, or the file that refers to it, has moved. A record holds
// the target's absolute path and, when it was made from a base file (the
// project or movie that stores it), the path from the base file's folder to
// the target. Resolving tries the absolute path first and the relative one
// second.
//
// An AliasHandle is a memory handle whose bytes are the record in the
// classic alias layout, all big-endian, so it can be stored as it is (in a
// project, or as a movie data reference of type 'alis'):
//   0  user type (4)          4  record size (2)        6  version = 2 (2)
//   8  kind: 0 file, 1 folder 10 volume name (1 + 27)   38 volume date (4)
//  42  volume signature (2)   44 volume type (2)        46 parent folder id (4)
//  50  file name (1 + 63)     114 file number (4)       118 file date (4)
// 122  file type (4)          126 file creator (4)      130 levels from (2)
// 132  levels to (2)          134 volume attributes (4) 138 file system id (2)
// 140  reserved (10)          150 tagged fields: tag (2), length (2), data
//      padded to an even length; tag 0xFFFF (length 0) ends the record.
// Fields written: 0 the parent folder's name; 2 the absolute path in the
// colon form "<volume name>:folder:...:name"; 18 the absolute POSIX path
// (UTF-8); kAliasTagRelativePath the relative path ('/' separators).
//
// The whole file tree counts as one volume named kAliasVolumeName. Folder
// ids and file numbers are the inode numbers of the parent folder and of the
// target; dates are seconds since 1904. "Levels from" counts the target's
// path components below the deepest folder it shares with the base file,
// "levels to" the base file's; both are -1 without a base file.
#include <cstdint>
#include <string>
#include <vector>

#include "toolbox/FileSpec.h"
#include "toolbox/ToolboxTypes.h"

using AliasHandle = Handle;

constexpr int16_t kAliasKindFile = 0;
constexpr int16_t kAliasKindFolder = 1;
constexpr int16_t kAliasTagParentName = 0;
constexpr int16_t kAliasTagAbsolutePath = 2;
constexpr int16_t kAliasTagPosixPath = 18;
constexpr int16_t kAliasTagRelativePath = 0x4D51;  // ours: readers skip tags they do not know
constexpr int16_t kAliasTagEnd = -1;
constexpr size_t kAliasHeaderSize = 150;
constexpr const char* kAliasVolumeName = "root";

// The fields of a record, as read from bytes or about to be written.
struct AliasRecordInfo {
  OSType userType = 0;
  int16_t kind = kAliasKindFile;
  std::string volumeName = kAliasVolumeName;
  uint32_t volumeDate = 0;
  uint32_t parentFolderId = 0;
  std::string fileName;  // at most 63 bytes in the record (cut on a character boundary)
  uint32_t fileNumber = 0;
  uint32_t fileDate = 0;
  OSType fileType = 0;
  OSType fileCreator = 0;
  int16_t levelsFrom = -1;
  int16_t levelsTo = -1;
  std::string parentName;
  std::string absolutePath;  // POSIX, starts with '/'
  std::string relativePath;  // from the base file's folder; empty when there is none
};

// Reads a record, checking every length and field against the bytes given;
// never reads past them. paramErr for a damaged or foreign record.
OSErr ReadAliasRecord(const uint8_t* bytes, size_t size, AliasRecordInfo* info);
OSErr ReadAliasHandle(AliasHandle alias, AliasRecordInfo* info);
// Lays out a record (paramErr when the absolute path is missing or not
// absolute, the relative path is absolute, or the record would pass 64 KiB).
OSErr WriteAliasRecord(const AliasRecordInfo& info, std::vector<uint8_t>* bytes);

// A new alias of target; fromFile (may be null) is the base file for the
// relative path. fnfErr/dirNFErr when the target is not there.
OSErr NewAlias(const FSSpec* fromFile, const FSSpec* target, AliasHandle* alias);
// The same without a base file: the record holds the absolute path only.
OSErr NewAliasMinimal(const FSSpec* target, AliasHandle* alias);

// Finds the target: the absolute path first, then, when fromFile is given
// and the record has one, the relative path from fromFile's folder. A
// candidate counts only when it is there and of the recorded kind (file or
// folder). *wasChanged is true when the relative path found it (the record
// was out of date); the record is then brought up to date in place, where
// its handle allows (a locked handle may have no room to grow).
// Not found: the code of the absolute path: fnfErr (its folder is there; the
// target is filled in with that spec), dirNFErr (a folder on the way is
// missing) or nsvErr (even its top-level folder is missing).
// paramErr for a null argument or a damaged record.
OSErr ResolveAlias(const FSSpec* fromFile, AliasHandle alias, FSSpec* target, Boolean* wasChanged);

// Rewrites the record for target (and fromFile, may be null); *wasChanged
// tells whether its bytes changed.
OSErr UpdateAlias(const FSSpec* fromFile, const FSSpec* target, AliasHandle alias,
                  Boolean* wasChanged);
