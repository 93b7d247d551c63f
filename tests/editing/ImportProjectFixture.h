#pragma once
// What the import tests share: a project of one bin and one sequence (a
// video and a sound track) with its project and composition editors, over a
// folder of files made for the test, as the program's start-up leaves the
// media engine, the codecs and the interchange toolkit's session; and the
// pictures the composition movie draws, compared with FFmpeg's.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "EditingTestSupport.h"
#include "editing/NLCompositionEditor.h"
#include "editing/NLProjectEditor.h"
#include "foundation/Failure.h"
#include "graphics/GWorld.h"
#include "media/MediaSeams.h"
#include "media/movie/MovieCalls.h"
#include "model/NLComponentBin.h"
#include "model/NLHeader.h"
#include "model/NLMediaObject.h"
#include "model/NLNInputFilter.h"
#include "model/NLOMFFile.h"
#include "model/NLProjectPreferences.h"
#include "support/FileBytes.h"
#include "support/MakeMedia.h"
#include "support/TempFolder.h"

namespace importtest {

inline bool Shell(const std::string& command) { return std::system(command.c_str()) == 0; }

inline std::string ReadAll(const std::string& path) { return testsupport::ReadFileText(path); }

// The mean difference of the colour bytes of two B, G, R, A pictures (alpha
// left out).
inline double MeanDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  if (a.size() != b.size() || a.empty()) return 255;
  double sum = 0;
  size_t n = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    if (i % 4 == 3) continue;
    sum += std::abs(int(a[i]) - int(b[i]));
    ++n;
  }
  return sum / double(n);
}

// The top left width x height of a 32-bit pixel map, row after row.
inline std::vector<uint8_t> PixelsOf(PixMapHandle map, int width, int height) {
  std::vector<uint8_t> pixels;
  for (int y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<uint8_t*>(GetPixBaseAddr(map)) + y * GetPixRowBytes(map);
    pixels.insert(pixels.end(), row, row + width * 4);
  }
  return pixels;
}

// The project editor's services record the errors reported; Services may
// add what a test needs besides.
class RecordingServices : public NLProjectEditorServices {
 public:
  void ReportError(long error) override { errors.push_back(error); }
  void ReportImportRefusal(const std::string& name, long reason) override {
    errors.push_back(reason);
    refused.push_back(name);
  }
  std::vector<long> errors;
  std::vector<std::string> refused;  // the files named by the refusals
};

template <class Services = RecordingServices>
class ImportProjectFixture : public testing::Test {
 protected:
  explicit ImportProjectFixture(const char* folderName) : folder(folderName) {}

  // What the program's start-up installs: the media engine and the codecs.
  static void SetUpTestSuite() {
    media::InstallMediaSeams();
    movie::RegisterCodecComponents();
    movie::RegisterCodecFrameDecoders();
  }
  void SetUp() override {
    ASSERT_TRUE(folder.ok());
    // The interchange toolkit's session, as the program begins it at start-up.
    omfsCompatReset();
    ResetPrivatePropertyRegistry();
    ASSERT_TRUE(omfsCompatBeginSession());
  }
  void TearDown() override {
    editor.reset();
    projectEditor.reset();
    app.held.reset();
    header.reset();
    omfsCompatReset();
    ResetPrivatePropertyRegistry();
    ResetModelServices();
    media::InstallMediaSeams();
    SetCurrentDocument(nullptr);
  }

  // A new project of the rate and frame size: one bin, its sequence (a
  // video and a sound track, patched) and its editors.
  void NewProject(EditRate rate, int width, int height) {
    editor.reset();
    projectEditor.reset();
    uint8_t settings[kSettingsBlockSize] = {};
    header = std::make_unique<NLHeader>(&doc, settings);
    NLProjectPreferences* prefs = header->GetPreferences();
    prefs->SetSettingsWord(60, rate.numerator);
    prefs->SetSettingsWord(64, rate.denominator);
    prefs->SetSettingsWord(68, width);
    prefs->SetSettingsWord(72, height);
    doc.header = header.get();
    doc.path = folder / "project.mtq";
    auto sequence = std::make_unique<NLNInputFilter>();
    sequence->SetName("Sequence 1");
    sequence->SetEditRate(rate);
    sequence->SetFrameSize(width, height);
    for (uint16_t type : {1, 2}) {
      sequence->AddTracks(1, type);
      sequence->GetTrack(sequence->CountTracks())->SetPatched(true);
    }
    composition = sequence.get();
    header->GetBinList().AddToBin(1, std::move(sequence));
    doc.top = composition;
    SetCurrentDocument(&doc);
    projectEditor = std::make_unique<NLProjectEditor>(&app, &doc, &services);
    projectEditor->SetBinColumnCount(6);
    editor = std::make_unique<NLCompositionEditor>(&doc, composition, &app, &monitor);
    editor->SetSupervisor(&app);
  }

  // The master clip of that name in the bin (null: none).
  NLMediaObject* Clip(const std::string& name) {
    NLComponentBin& bin = *header->GetBinList().Get(1);
    for (int32_t k = 1; k <= bin.Count(); ++k)
      if (bin.Get(k)->GetName() == name) return dynamic_cast<NLMediaObject*>(bin.Get(k));
    return nullptr;
  }

  // The master clip dropped with its sound on a track at a time, as one
  // undo step.
  void Place(NLMediaObject* master, int32_t track, int32_t time) {
    ASSERT_NE(master, nullptr);
    editor->DropComponent(master, track, 0, time, 2, false, false, false);
    editor->EndUndoGroup();
  }

  testsupport::TempFolder folder;
  testsupport::FakeDocument doc;
  edittest::FakeApplication app;
  edittest::FakeMonitor monitor;
  Services services;
  std::unique_ptr<NLHeader> header;
  NLNInputFilter* composition = nullptr;
  std::unique_ptr<NLProjectEditor> projectEditor;
  std::unique_ptr<NLCompositionEditor> editor;
};

}  // namespace importtest
