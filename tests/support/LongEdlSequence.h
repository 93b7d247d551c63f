#pragma once
// A long composition for the edit-list writers' tests and benchmarks.
#include <memory>
#include <string>
#include <vector>

#include "model/ModelServices.h"
#include "model/NLClip.h"
#include "model/NLMediaDescriptor.h"
#include "model/NLMediaObject.h"
#include "model/NLNInputFilter.h"
#include "model/NLSequence.h"
#include "model/NLTransition.h"
#include "support/FakeDocument.h"

namespace testsupport {

inline const EditRate kLongEdlRate{30, 1};

// A sequence whose list has about `events` events: a picture track with a
// dissolve at every eighth cut and black at every twentieth, two sound
// tracks beside it, clips from 24 tapes.
struct LongEdlSequence {
  LongEdlSequence(int events, const char* projectPath) : document(projectPath) {
    SetCurrentDocument(&document);
    composition = std::make_unique<NLNInputFilter>();
    document.top = composition.get();
    NLNInputFilter& c = *composition;
    c.SetEditRate(kLongEdlRate);
    c.AddTracks(1, 1);
    c.AddTracks(2, 2);
    for (int t = 0; t < 24; ++t) {
      const std::string name = "Tape " + std::to_string(t);
      tapes.push_back(std::make_unique<NLMediaObject>(kLongEdlRate, name.c_str(), 0, 10000000,
                                                      std::make_unique<NLTapeDescriptor>(name.c_str())));
    }
    const int clips = events / 3;
    for (int track = 1; track <= 3; ++track) {
      NLSequence* row = c.GetTrackSequence(track, 0);
      for (int i = 0; i < clips; ++i) {
        NLMediaObject* tape = tapes[size_t(i % 24)].get();
        if (track == 1 && i % 20 == 19)
          row->AppendComponent(std::make_unique<NLFillerClip>(kLongEdlRate, "Gap", 40));
        else
          row->AppendComponent(std::make_unique<NLSourceClip>(kLongEdlRate, "Clip", 90, 1000 + 7 * i, tape, 1));
        if (track == 1 && i % 8 == 7) {
          auto t = std::make_unique<NLTransition>();
          t->SetEditRate(kLongEdlRate);
          t->SetPlugInName("Dissolve");
          t->SetLengthCount(15);
          t->SetCutPoint(7);
          row->AppendComponent(std::move(t));
        }
      }
      row->UpdatePositions();
    }
  }
  ~LongEdlSequence() {
    document.top = nullptr;
    composition.reset();
    SetCurrentDocument(nullptr);
  }
  FakeDocument document;
  std::unique_ptr<NLNInputFilter> composition;
  std::vector<std::unique_ptr<NLMediaObject>> tapes;
};

}  // namespace testsupport
