// What the interchange tests share: a session with a scratch file to work
// on, new picture media on a master mob, and the last media data object of
// a file. Tests that only run programs need OMTestShell.h alone.
#pragma once
#include <vector>

#include "interchange/OMMedia.h"
#include "interchange/OMMediaMobs.h"
#include "storage/toolkit/OMAccess.h"
#include "storage/toolkit/OMDictionary.h"
#include "storage/toolkit/OMFile.h"
#include "storage/toolkit/OMSession.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

namespace omtest {

// A file of the test scratch folder named for this process:
// <stem>-<pid><tail>.
inline std::string ScratchPath(const std::string& stem, const std::string& tail = ".omf") {
  return std::string(testsupport::TestTmp()) + "/" + stem + "-" + std::to_string(getpid()) + tail;
}

// A toolkit session with the media layer started and a file to work on. When
// it goes, the file is closed, the session ended and the file removed.
// Fixtures derive from it; a test of its own holds one.
class ScratchSession {
 public:
  ScratchSession() = default;
  ScratchSession(const ScratchSession&) = delete;
  ScratchSession& operator=(const ScratchSession&) = delete;
  ~ScratchSession() { End(); }

  // Begins the session as the product named (the default one for none).
  void Begin(const omfProductIdentification_t* ident = nullptr) {
    ASSERT_EQ(omfsBeginSession(ident, &session), OM_ERR_NONE);
    ASSERT_EQ(omfmInit(session), OM_ERR_NONE);
  }
  // Creates the file at `where` in the revision given.
  void Create(const std::string& where, omfFileRev_t rev) {
    path = where;
    ASSERT_EQ(omfsCreateFile(path.c_str(), session, rev, &file), OM_ERR_NONE);
  }
  // Both: the session, then the file.
  void Start(const std::string& where, omfFileRev_t rev,
             const omfProductIdentification_t* ident = nullptr) {
    Begin(ident);
    if (!testing::Test::HasFatalFailure()) Create(where, rev);
  }
  // Closes the file and opens it again, as a later reader would.
  void Reopen() {
    ASSERT_EQ(omfsCloseFile(file), OM_ERR_NONE);
    file = nullptr;
    ASSERT_EQ(omfsOpenFile(path.c_str(), session, &file), OM_ERR_NONE);
  }
  // Closes the file, ends the session (answering how it ended) and removes
  // the file; nothing is left to do when it goes.
  omfErr_t End() {
    omfErr_t ended = OM_ERR_NONE;
    if (file != nullptr) omfsCloseFile(file);
    file = nullptr;
    if (session != nullptr) ended = omfsEndSession(session);
    session = nullptr;
    if (!path.empty()) std::remove(path.c_str());
    path.clear();
    return ended;
  }

  std::string path;
  omfSessionHdl_t session = nullptr;
  omfHdl_t file = nullptr;
};

// A master mob and a file mob of the codec, both named `name`, and picture
// media created on them for track 1, uncompressed: frames of width x height
// in the layout given, 4:3. The file mob is handed back where asked for.
inline void NewVideoMedia(omfHdl_t file, const char* name, const char* codec, omfRational_t rate,
                          omfInt32 height, omfInt32 width, omfInt32 layout, omfMobObj_t* master,
                          omfMediaHdl_t* media, omfMobObj_t* fileMobOut = nullptr) {
  omfMobObj_t fileMob = nullptr;
  ASSERT_EQ(omfmMasterMobNew(file, name, 0, master), OM_ERR_NONE);
  ASSERT_EQ(omfmFileMobNew(file, name, rate, codec, &fileMob), OM_ERR_NONE);
  if (fileMobOut != nullptr) *fileMobOut = fileMob;
  ASSERT_EQ(omfmVideoMediaCreate(file, *master, 1, fileMob, 0, rate, height, width, layout, {4, 3},
                                 media),
            OM_ERR_NONE);
}

// The media data object a file holds last (2.x): the one written last.
inline omfObject_t LastMediaData(omfHdl_t file) {
  omfObject_t head = nullptr, data = nullptr;
  omfsGetHeadObject(file, &head);
  omfInt32 n = omfsLengthObjRefArray(file, head, omtk::kPropMediaData2x);
  EXPECT_EQ(omfsGetNthObjRefArray(file, head, omtk::kPropMediaData2x, &data, n), OM_ERR_NONE);
  return data;
}

// One frame of TIFF media of the picture's size whose stored data is then
// replaced by `tiff`: opening it answers `status`, and when it opens, its
// frame reads back as `pixels`.
inline void ExpectTiffDataReads(omfHdl_t file, const char* name, omfInt32 width, omfInt32 height,
                                const std::vector<uint8_t>& pixels,
                                const std::vector<uint8_t>& tiff, omfErr_t status) {
  omfMobObj_t master = nullptr;
  omfMediaHdl_t media = nullptr;
  NewVideoMedia(file, name, "TIFF", {25, 1}, height, width, 1, &master, &media);
  if (::testing::Test::HasFatalFailure()) return;
  ASSERT_EQ(omfmWriteDataSamples(media, 1, const_cast<uint8_t*>(pixels.data()),
                                 omfUInt32(pixels.size())),
            OM_ERR_NONE);
  ASSERT_EQ(omfmMediaClose(media), OM_ERR_NONE);
  ASSERT_EQ(omfsWriteDataValue(file, LastMediaData(file), 233, nullptr,
                               const_cast<uint8_t*>(tiff.data()), 0, omfUInt32(tiff.size())),
            OM_ERR_NONE);
  ASSERT_EQ(omfmMediaOpen(file, master, 1, nullptr, 0, 0, &media), status);
  if (status != OM_ERR_NONE) return;
  std::vector<uint8_t> frame(pixels.size());
  omfUInt32 got = 0;
  EXPECT_EQ(omfmReadDataSamples(media, 1, omfUInt32(frame.size()), frame.data(), &got),
            OM_ERR_NONE);
  EXPECT_EQ(frame, pixels);
  ASSERT_EQ(omfmMediaClose(media), OM_ERR_NONE);
}

}  // namespace omtest
