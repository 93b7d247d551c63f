#pragma once
// What the list tests share: a sequence built through the model and edited
// through the composition editor (tapes, clips, gaps, transitions, speed,
// levels), the strings of the resource library the writers read, and the
// export of a sequence into a file of the test's own.
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <cstdlib>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "support/FailureCode.h"
#include "edl/EDLDialogState.h"
#include "edl/NLEDL.h"
#include "editing/EditingTestSupport.h"
#include "foundation/Failure.h"
#include "model/NLAttributeFilter.h"
#include "model/NLMediaDescriptor.h"
#include "support/FileBytes.h"
#include "support/TestPaths.h"

namespace edltest {

// The names in a folder, "." and ".." left out.
inline std::set<std::string> FilesIn(const std::string& dir) {
  std::set<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) names.insert(e->d_name);
    closedir(d);
  }
  return names;
}

class FakeShell : public NLShellServices {
 public:
  std::string LoadString(long id) override {
    switch (id) {
      case 131:
        return "Version 1.0.0 1";
      case 24584:
        return "Untitled";
      case 24649:
        return "None";
      case 24650:
        return " B-Roll";
      case 24651:
        return ".edl";
      case 24652:
        return "Edit Decision Lists (*.edl)|*.edl||";
      case 24658:
        return "Reel names:";
      case 24659:
        return "(no tape)";
      case 24660:
        return "Shortened:";
      case 24661:
        return "Speeds as cuts:";
      case 24662:
        return "Speeds clamped:";
      case 24786:
        return "Completed:";
      case 24787:
        return "Put back:";
      case 24788:
        return "Changed since:";
      case 24789:
        return "Lost:";
      case 24790:
        return "In a copy:";
      case 24825:
        return "Not now (%s):";
      case 24826:
        return "Folder \"%s\" not reached (%s).";
      default:
        return {};
    }
  }
};

inline std::string ReadFile(const std::string& path) {
  return testsupport::ReadFileText(path);
}

inline std::string TempDir(const std::string& name) {
  std::string dir = std::string(testsupport::TestTmp()) + "/edl-" + name;
  std::string command = "rm -rf '" + dir + "' && mkdir -p '" + dir + "'";
  EXPECT_EQ(std::system(command.c_str()), 0);
  return dir;
}

// A sequence of video and audio tracks at a rate, edited as the user edits.
class SequenceFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    SetShellServices(&shell);
    // The notes of exports in flight go to a data folder of the tests', not
    // the user's, where a killed export of a test would be taken up at the
    // program's next start.
    setenv("XDG_DATA_HOME", DataHome().c_str(), 1);
  }
  static std::string DataHome() {
    return std::string(testsupport::TestTmp()) + "/edl-data-" + std::to_string(getpid());
  }
  void TearDown() override {
    app.held.reset();
    sequencer.reset();
    editor.reset();
    composition.reset();
    tapes.clear();
    SetShellServices(nullptr);
    ResetModelServices();
  }

  void NewSequence(EditRate rate, int videoTracks, int audioTracks, bool drop) {
    rate_ = rate;
    composition = std::make_unique<NLNInputFilter>();
    composition->SetEditRate(rate);
    composition->AddTracks(videoTracks, 1);
    composition->AddTracks(audioTracks, 2);
    for (int32_t i = 1; i <= composition->CountTracks(); ++i)
      composition->GetTrack(i)->SetPatched(true);
    document.top = composition.get();
    SetCurrentDocument(&document);
    editor = std::make_unique<NLCompositionEditor>(&document, composition.get(), &app, &monitor);
    editor->SetSupervisor(&app);
    sequencer = std::make_unique<NLSequencer>(&app, composition.get(), editor.get(), &keyboard);
    editor->SetSequencer(sequencer.get());
    editor->SetCompositionDropFrame(drop);
  }
  // Track n of the type (1 video, 2 audio), as the composition counts them.
  int32_t TrackOf(uint16_t type, int32_t n) const { return composition->GetTypeOrdinal(n, type); }
  NLSequence* Row(uint16_t type, int32_t n) const {
    return composition->GetTrackSequence(TrackOf(type, n), 0);
  }
  NLComponent* Append(uint16_t type, int32_t n, std::unique_ptr<NLComponent> item) {
    NLSequence* row = Row(type, n);
    NLComponent* added = row->AppendComponent(std::move(item));
    row->UpdatePositions();
    return added;
  }

  NLMediaObject* Tape(const std::string& name, bool drop = false) {
    auto media = std::make_unique<NLMediaObject>(rate_, name.c_str(), 0, 1000000,
                                                 std::make_unique<NLTapeDescriptor>(name.c_str()));
    media->SetDropFrame(drop);
    tapes.push_back(std::move(media));
    return tapes.back().get();
  }
  // A media file logged without a tape.
  NLMediaObject* Tapeless(const std::string& name) {
    tapes.push_back(std::make_unique<NLMediaObject>(rate_, name.c_str(), 0, 1000000,
                                                    std::make_unique<NLTapeDescriptor>("")));
    return tapes.back().get();
  }
  NLSourceClip* Clip(uint16_t type, int32_t n, NLMediaObject* tape, int32_t start, int32_t length,
                     const char* name = "Clip") {
    return static_cast<NLSourceClip*>(
        Append(type, n, std::make_unique<NLSourceClip>(rate_, name, length, start, tape, 1)));
  }
  void Gap(uint16_t type, int32_t n, int32_t length) {
    Append(type, n, std::make_unique<NLFillerClip>(rate_, "Gap", length));
  }
  // A transition at the row's end, or after the item given.
  NLTransition* Transition(uint16_t type, int32_t n, int32_t length, int32_t cut,
                           const char* effect, const NLComponent* after = nullptr) {
    auto t = std::make_unique<NLTransition>();
    t->SetEditRate(rate_);
    t->SetPlugInName(effect);
    t->SetLengthCount(length);
    t->SetCutPoint(cut);
    if (!after) return static_cast<NLTransition*>(Append(type, n, std::move(t)));
    NLSequence* row = Row(type, n);
    NLComponent* added = row->InsertComponentAfter(std::move(t), after);
    row->UpdatePositions();
    return static_cast<NLTransition*>(added);
  }
  // A clip played at the speed, changed through the editor as the speed
  // command does.
  NLAttributeFilter* SpeedClip(uint16_t type, int32_t n, NLMediaObject* tape, int32_t start,
                               int32_t length, float speed) {
    auto filter =
        editor->MakeAttributeFilter(new NLSourceClip(rate_, "Fast", length, start, tape, 1));
    auto* added = static_cast<NLAttributeFilter*>(Append(type, n, std::move(filter)));
    editor->SetPlayRate(added, speed, false);
    return added;
  }

  // The list of the options in the format, as the file holds it.
  std::string Export(NLEDLOptions options, int16_t kind, bool pal, const std::string& path) {
    options.formatKind = kind;
    auto writer = EDLDialogState::MakeWriter(&document, options, pal);
    writer->ExportEDL(path);
    return ReadFile(path);
  }

  EditRate rate_{30, 1};
  FakeShell shell;
  edittest::FakeApplication app;
  edittest::FakeMonitor monitor;
  edittest::FakeKeyboard keyboard;
  edittest::FakeDocument document;
  std::unique_ptr<NLNInputFilter> composition;
  std::unique_ptr<NLCompositionEditor> editor;
  std::unique_ptr<NLSequencer> sequencer;
  std::vector<std::unique_ptr<NLMediaObject>> tapes;
};

// The error number a call fails with; 0 when it succeeds.
inline long FailureOf(const std::function<void()>& f) { return testsupport::ErrorOf(f); }

}  // namespace edltest
