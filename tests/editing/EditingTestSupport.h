#pragma once
// What the editing tests share: a composition written in a short notation,
// fakes of the windows above the editors (the application's undo slot, the
// monitor, the keyboard) and a recorder of notices.
//
// Notation: tracks separated by " | ", each "V: C10 F5 T4/2 C20" (V a video
// track, A a sound track) listing its media row: a source clip of 10, a gap
// of 5, a transition of 4 cut at 2, a clip of 20. Effect rows are not
// written here; tests that need them add them with EnsureEffectRow.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/FakeDocument.h"
#include "editing/EditingServices.h"
#include "editing/NLCompositionEditor.h"
#include "editing/NLSequencer.h"
#include "foundation/CBureaucrat.h"
#include "foundation/CTask.h"
#include "model/ModelServices.h"
#include "model/NLClip.h"
#include "model/NLFilter.h"
#include "model/NLLinkRegistry.h"
#include "model/NLMediaDescriptor.h"
#include "model/NLMediaObject.h"
#include "model/NLMediaTrack.h"
#include "model/NLNInputFilter.h"
#include "model/NLSuperTrack.h"
#include "model/NLTransition.h"
#include "model/ObjectFactory.h"
#include "model/PrivateProperties.h"
#include "model/TimelineCheck.h"
#include "storage/compat/OMCompat.h"
#include "system/Clock.h"
#include "support/FileBytes.h"

namespace edittest {

inline const EditRate kRate{30, 1};

inline std::unique_ptr<NLComponent> MakeItem(const std::string& item) {
  char kind = item[0];
  size_t slash = item.find('/');
  int32_t length = std::atoi(item.substr(1, slash - 1).c_str());
  switch (kind) {
    case 'F':
      return std::make_unique<NLFillerClip>(kRate, "Gap", length);
    case 'T': {
      auto t = std::make_unique<NLTransition>();
      t->SetEditRate(kRate);
      t->SetLengthCount(length);
      t->SetCutPoint(slash == std::string::npos ? 0 : std::atoi(item.substr(slash + 1).c_str()));
      return t;
    }
    default:
      return std::make_unique<NLSourceClip>(kRate, "Clip", length, 0, nullptr, 1);
  }
}

inline void FillRow(NLSequence& row, const std::string& items) {
  std::istringstream in(items);
  std::string item;
  while (in >> item) row.AppendComponent(MakeItem(item));
  row.UpdatePositions();
}

// A composition of the notation; every track takes part in edits (flag 2).
inline std::unique_ptr<NLNInputFilter> MakeComposition(const std::string& text) {
  auto composition = std::make_unique<NLNInputFilter>();
  composition->SetEditRate(kRate);
  std::istringstream in(text);
  std::string track;
  while (std::getline(in, track, '|')) {
    size_t colon = track.find(':');
    uint16_t type = track.find('A') < colon ? 2 : 1;
    composition->AddTracks(1, type);
    int32_t index = composition->CountTracks();
    composition->GetTrack(index)->SetPatched(true);
    FillRow(*composition->GetTrackSequence(index, 0), track.substr(colon + 1));
  }
  return composition;
}

inline std::string DescribeRow(const NLSequence& row) {
  std::string text;
  for (int32_t i = 1; i <= row.CountComponents(); ++i) {
    NLComponent* c = row.GetNthComponent(i);
    if (!text.empty()) text += ' ';
    if (dynamic_cast<NLTransition*>(c))
      text += "T" + std::to_string(c->GetLengthCount()) + "/" +
              std::to_string(static_cast<NLTransition*>(c)->GetCutPoint());
    else
      text += (row.IsGap(c) ? "F" : "C") + std::to_string(c->GetLengthCount());
  }
  return text;
}

// A master clip of the length with one track per type given (1 video,
// 2 sound), each holding a source clip of the whole length and switched on
// for edits (flag 2); its tracks are not numbered yet.
inline std::unique_ptr<NLMediaObject> MakeMasterClip(int32_t length,
                                                     const std::vector<uint16_t>& types) {
  auto master = std::make_unique<NLMediaObject>(kRate, "Master", 0, length, nullptr);
  master->SetMaster(true);
  for (uint16_t type : types) {
    auto* clip = new NLSourceClip(kRate, "Clip", length, 0, nullptr, 1);
    master->AddTrackForComponent(clip, true, type)->SetPatched(true);
  }
  return master;
}

// A one-input effect of the length on the first effect row of the track,
// with its "Master" list (a key frame at 0).
inline NLFilter* AddEffect(NLNInputFilter& composition, int32_t track, int32_t length) {
  NLSequence* row = composition.EnsureEffectRow(track);
  auto* effect =
      static_cast<NLFilter*>(row->AppendComponent(std::make_unique<NLOneInputFilter>(nullptr)));
  effect->SetLengthCount(length);
  row->UpdatePositions();
  effect->EnsureMasterList();
  return effect;
}

// The media rows in the notation ("V: C10 F5 | A: C10").
inline std::string Describe(const NLNInputFilter& composition) {
  std::string text;
  for (int32_t i = 1; i <= composition.CountTracks(); ++i) {
    if (i > 1) text += " | ";
    text += composition.GetTrackType(i) == 2 ? "A: " : "V: ";
    text += DescribeRow(*composition.GetTrackSequence(i, 0));
  }
  return text;
}

// The application: it keeps the last task posted, as the Undo and Redo
// commands see it, and runs them the way the menu does.
class FakeApplication : public CBureaucrat, public NLUndoSlot {
 public:
  void PostTask(CTask* task) override {
    held.reset(task);
    ++posts;
  }
  CTask* GetCurrentTask() override { return held.get(); }
  bool IsRunningTask() const override { return running; }
  // The Undo (or Redo) command: the task leaves the slot while it runs.
  bool Undo() { return Run(true); }
  bool Redo() { return Run(false); }

  std::unique_ptr<CTask> held;
  int posts = 0;
  bool running = false;

 private:
  bool Run(bool undo) {
    if (!held) return false;
    running = true;
    if (undo)
      held->Undo();
    else
      held->Redo();
    running = false;
    return true;
  }
};

class FakeMonitor : public NLMonitorTrimState {
 public:
  void GetTrimOffsets(int32_t* o, int32_t* i) override { *o = outgoing, *i = incoming; }
  void SetTrimOffsets(int32_t o, int32_t i) override { outgoing = o, incoming = i; }
  void* TakeEditState() override {
    void* s = state;
    state = nullptr;
    return s;
  }
  void RestoreEditState(void* s) override { state = s; }
  void DisposeEditState(void* s) override {
    if (s) ++disposed;
  }
  int32_t outgoing = 0, incoming = 0;
  void* state = nullptr;
  int disposed = 0;
};

class FakeKeyboard : public NLKeyboardState {
 public:
  bool IsAltKeyDown() override { return alt; }
  bool alt = false;
};

// Every notice a provider sends, in order.
class NoticeRecorder : public CCollaborator {
 public:
  void OnProviderChange(CCollaborator*, long reason, void*) override { notices.push_back(reason); }
  std::vector<long> notices;
};

using testsupport::FakeDocument;

// A document's editing set: composition, editor, sequencer, application
// and monitor, wired as the document wires them.
class EditingTest : public ::testing::Test {
 protected:
  void Load(const std::string& text) {
    composition = MakeComposition(text);
    document.top = composition.get();
    SetCurrentDocument(&document);
    editor = std::make_unique<NLCompositionEditor>(&document, composition.get(), &app, &monitor);
    editor->SetSupervisor(&app);
    sequencer = std::make_unique<NLSequencer>(&app, composition.get(), editor.get(), &keyboard);
    editor->SetSequencer(sequencer.get());
    recorder.AddDependency(editor.get());
  }
  void TearDown() override {
    // Whatever a test did, the timeline it leaves keeps its structure.
    if (composition) {
      EXPECT_TRUE(Consistent()) << TimelineFaults();
    }
    app.held.reset();
    sequencer.reset();
    editor.reset();
    composition.reset();
    ResetModelServices();
  }
  std::string Timeline() const { return Describe(*composition); }
  bool Consistent() const { return FindTimelineFaults(*composition, &document.registry).empty(); }
  std::string TimelineFaults() const {
    return Timeline() + DescribeTimelineFaults(FindTimelineFaults(*composition, &document.registry));
  }
  // The row-edit notices (4001, 4035 to 4040) heard since the last call.
  std::vector<long> TakeRowNotices() {
    std::vector<long> row;
    for (long n : recorder.notices)
      if (n == kNoticeRowEdited || (n >= kNoticePlacedInsert && n <= kNoticeRowRedone))
        row.push_back(n);
    recorder.notices.clear();
    return row;
  }
  NLSequence* Row(int32_t track, int32_t row = 0) const {
    return composition->GetTrackSequence(track, row);
  }
  NLComponent* Item(int32_t track, int32_t n, int32_t row = 0) const {
    return Row(track, row)->GetNthComponent(n);
  }

  FakeApplication app;
  FakeMonitor monitor;
  FakeKeyboard keyboard;
  FakeDocument document;
  NoticeRecorder recorder;
  std::unique_ptr<NLNInputFilter> composition;
  std::unique_ptr<NLCompositionEditor> editor;
  std::unique_ptr<NLSequencer> sequencer;
};

// The composition written through the model's writer into a file of its
// own, as bytes.
inline std::string SavedBytes(NLNInputFilter& composition, const std::string& path) {
  sys::SimClock clock(1);
  clock.SetWallTime(1700000000);
  sys::SetClock(&clock);
  omfsCompatReset();
  ResetPrivatePropertyRegistry();
  ResetMobIDCounter();
  EXPECT_TRUE(omfsCompatBeginSession());
  omfObject_t head = omfsCompatCreateFile(path.c_str());
  EXPECT_NE(head, nullptr);
  omfObject_t object = nullptr;
  composition.Write(head, &object);
  EXPECT_TRUE(omfsCompatCloseFile(head));
  omfsCompatReset();
  sys::ResetClock();
  return testsupport::ReadFileText(path);
}

}  // namespace edittest
