/*
 * Builds a small project on a fake document. Project makes itself the current document's owner,
 * hands the header to the document, and gives the editor the app and services objects it reports
 * to. Tests fill bins with AddMaster, act through the editor, then check names, posted tasks and
 * the modified count. The current document is global state, set in the constructor and cleared in
 * the destructor.
 */
#pragma once
// A project in memory for the project window's tests: a header with its
// bins, a project editor over it, and a supervisor that keeps the one undo
// step, as the application does.
#include <memory>
#include <string>

#include "editing/EditingServices.h"
#include "editing/NLBinGrid.h"
#include "editing/NLProjectEditor.h"
#include "foundation/CBureaucrat.h"
#include "foundation/CTask.h"
#include "model/ModelServices.h"
#include "model/NLClip.h"
#include "model/NLComponentBin.h"
#include "model/NLHeader.h"
#include "model/NLMediaDescriptor.h"
#include "model/NLMediaObject.h"
#include "model/NLNInputFilter.h"
#include "model/NLSequence.h"
#include "support/FakeDocument.h"

namespace projtest {

class UndoSlotOwner : public CBureaucrat {
 public:
  // Takes ownership of the task. The reset deletes the task held before, so one step can be
  // undone, while posts goes on counting.
  void PostTask(CTask* task) override {
    held.reset(task);
    ++posts;
  }
  bool Undo() { return held && held->Undo(); }
  bool Redo() { return held && held->Redo(); }
  std::unique_ptr<CTask> held;
  int posts = 0;
};

class Services : public NLProjectEditorServices {
 public:
  std::string LoadString(long id) override { return id == 19000 ? "Bin" : id == 19032 ? "%s Copy" : ""; }
  void SetModifiedFlag() override { ++modified; }
  int modified = 0;
};

class Project {
 public:
  Project() {
    SetCurrentDocument(&doc);
    uint8_t settings[kSettingsBlockSize] = {};
    header = std::make_unique<NLHeader>(&doc, settings);
    doc.header = header.get();
    editor = std::make_unique<NLProjectEditor>(&app, &doc, &services);
  }
  // Order matters: the held task goes while the editor and model still exist, and the document
  // lets go of the composition before it is freed.
  ~Project() {
    app.held.reset();
    editor.reset();
    doc.top = nullptr;
    top.reset();
    header.reset();
    SetCurrentDocument(nullptr);
  }
  NLComponentBin& Bin(int n) { return *header->GetBinList().Get(n); }
  // The file object goes to the header's file list, and a duplicate made from it, marked as
  // master, goes into the bin. The returned pointer does not own the master.
  NLMediaObject* AddMaster(const std::string& name, NLBinCell cell, int bin = 1) {
    auto file = std::make_unique<NLMediaObject>(
        EditRate{30, 1}, ("file " + name).c_str(), 5, 50,
        std::make_unique<NLQuickTimeDescriptor>(std::make_unique<NLDigitalData>()));
    NLMediaObject* raw = file.get();
    header->AddToFileList(std::move(file));
    std::unique_ptr<NLMediaObject> master = raw->Duplicate(raw);
    master->SetMaster(true);
    master->SetName(name.c_str());
    SetItemCell(*master, cell);
    return static_cast<NLMediaObject*>(Bin(bin).Add(std::move(master)));
  }
  // Places the media object in the document's composition.
  void UseInSequence(NLMediaObject* media) {
    // Made on first use; later calls add another group to the same composition.
    if (!top) {
      top = std::make_unique<NLNInputFilter>();
      doc.top = top.get();
    }
    auto group = std::make_unique<NLTrackGroup>(EditRate{30, 1}, "Sequence");
    auto* row = new NLSequence(nullptr, EditRate{30, 1}, "V1");
    row->AppendComponent(std::make_unique<NLSourceClip>(EditRate{30, 1}, "used", 10, 0, media, 1));
    group->AddTrackForComponent(row, true, 1);
    top->AddTrackForComponent(group.release(), true, 1);
  }
  // Joins names in bin order, counting from 1: items A and B give "A B", an empty bin gives "".
  std::string Names(int bin) {
    std::string text;
    for (int32_t k = 1; k <= Bin(bin).Count(); ++k)
      text += (text.empty() ? "" : " ") + Bin(bin).Get(k)->GetName();
    return text;
  }

  testsupport::FakeDocument doc;
  UndoSlotOwner app;
  Services services;
  std::unique_ptr<NLHeader> header;
  std::unique_ptr<NLProjectEditor> editor;
  std::unique_ptr<NLNInputFilter> top;
};

}  // namespace projtest
