#pragma once
// A project (NTSC, one bin) with its editor and a capture document on the
// simulated two-tape deck in virtual time, for the tests of batch capture
// and of logging clips.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "TwoTapeDeck.h"
#include "capture/NLBatchCapture.h"
#include "capture/NLRecordDocDV.h"
#include "capture/NLWinLogFile.h"
#include "dvlib/DVTimecodes.h"
#include "editing/EditingTestSupport.h"
#include "editing/NLProjectEditor.h"
#include "media/MediaSeams.h"
#include "model/NLHeader.h"
#include "model/NLMediaObject.h"
#include "model/NLProjectPreferences.h"
#include "model/PrivateProperties.h"
#include "storage/compat/OMCompat.h"
#include "support/FakeDocument.h"
#include "support/FileBytes.h"

class BatchCaptureTest : public testing::Test {
 protected:
  void SetUp() override {
    media::InstallMediaSeams();
    omfsCompatReset();
    ResetPrivatePropertyRegistry();
    ASSERT_TRUE(omfsCompatBeginSession());
    uint8_t settings[kSettingsBlockSize] = {};
    header = std::make_unique<NLHeader>(&document, settings);
    NLProjectPreferences* prefs = header->GetPreferences();
    prefs->SetSettingsWord(60, 2997);
    prefs->SetSettingsWord(64, 100);
    prefs->SetSettingsWord(68, 720);
    prefs->SetSettingsWord(72, 480);
    document.header = header.get();
    SetCurrentDocument(&document);
    editor = std::make_unique<NLProjectEditor>(&app, &document, nullptr);

    NLRecordDocDV::Services s;
    s.idle = [this] { bench.Run(15); };
    s.stopKey = [this] { return stop && stop(); };
    doc = std::make_unique<NLRecordDocDV>(false, bench.Path(""), s, 2);
    ASSERT_EQ(doc->OpenDevice(), 0);
    SetTimecodeRate(&context, 30, true);
  }
  void TearDown() override {
    doc.reset();
    app.held.reset();
    editor.reset();
    header.reset();
    omfsCompatReset();
    ResetPrivatePropertyRegistry();
    SetCurrentDocument(nullptr);
  }

  NLMediaObject* Log(const std::string& tape, const std::string& name, const uint8_t tc[4],
                     int32_t length) {
    NLLoggedClip clip{.tapeName = tape, .name = name, .start = dvlib::FrameCount(&context, tc),
                      .length = length, .videoTracks = 1, .audioTracks = 2, .dropFrame = true,
                      .audioSettings = 0, .bin = 1};
    return editor->AddLoggedClip(clip);
  }
  // Puts the tape asked for into the deck, as a user would.
  int Insert(const std::string& name) {
    bench.Insert(name);
    return kTapeInserted;
  }

  // A batch of the clips, each tape asked for put in, with its log in the
  // capture folder under `logBase`: its summary and what the log says.
  struct LoggedBatch {
    NLBatchSummary summary;
    std::string log;
  };
  LoggedBatch RunLoggedBatch(const std::vector<NLMediaObject*>& clips,
                             const std::string& logBase = "Batch") {
    NLWinLogFile log([] { return std::time_t(0); }, [](long) {});
    log.Open(bench.Path(logBase));
    EXPECT_TRUE(log.WriteHeader("Project"));
    NLBatchOptions options;
    options.log = &log;
    options.requestTape = [this](const std::string& tape) { return Insert(tape); };
    LoggedBatch run;
    run.summary = BatchCapture(*editor, *doc, clips, options);
    EXPECT_TRUE(log.Close());
    run.log = testsupport::ReadFileText(log.GetLogPath());
    return run;
  }

  TwoTapeDeck bench;
  testsupport::FakeDocument document;
  edittest::FakeApplication app;
  std::unique_ptr<NLHeader> header;
  std::unique_ptr<NLProjectEditor> editor;
  std::unique_ptr<NLRecordDocDV> doc;
  std::function<bool()> stop;
  TimecodeContext context;
};

