#pragma once
// The audio controls of the current audio track on the controls window:
// the track's volume, and the volume and pan of the clip under the current
// time, each a slider with its readout (dialog 22001's items). A slider
// moved to a value the model does not hold is one undo step through the
// composition editor; the tab strip's button resets the track's audio
// controls as one step.
#include <QWidget>

#include <cstdint>
#include <set>

#include "controls/AudioControls.h"
#include "foundation/CCollaborator.h"

class QLineEdit;
class QSlider;
class NLComponent;
class NLCompositionEditor;
class NLNInputFilter;
class NLSequencer;

namespace controls {

class CAudioControlsPage final : public QWidget {
 public:
  explicit CAudioControlsPage(QWidget* parent = nullptr);
  void AttachToDocument(NLCompositionEditor* editor);
  void Detach();
  // The sliders and readouts show the model; the clip's controls are
  // enabled only with a clip under the current time. Nothing on a video
  // track.
  void Refresh();
  // The slider or readout of a dialog item (null for others).
  QSlider* Slider(int32_t item) const;
  QLineEdit* Readout(int32_t item) const;
  // The clip under the current time on the current track, and the
  // component holding it (its play-rate wrapper); null when none.
  NLComponent* ClipUnderTime(NLComponent** enclosing) const;
  int32_t CurrentTrack() const;
  // The readouts' typed values (Return, or the field left) become the
  // sliders' values: one undo step each, as a slider move is.
  void CommitTyped();

 private:
  void CommitReadout(int32_t item);
  void Report(int32_t item, int value);
  AudioLevels Levels() const;
  NLNInputFilter* Composition() const;
  NLSequencer* Sequencer() const;

  NLCompositionEditor* editor_ = nullptr;
  QSlider* trackVolume_;
  QSlider* clipVolume_;
  QSlider* pan_;
  QLineEdit* trackReadout_;
  QLineEdit* clipReadout_;
  QLineEdit* panReadout_;
  QWidget* clipOnly_[7] = {};
  bool updating_ = false;
  // Readouts with typed text not yet committed.
  std::set<int32_t> typed_;
};

// The audio page list: its one page, refreshed on the sequencer's time and
// track changes and the editor's audio changes while attached.
class CAudioControlsPageList final : public CCollaborator {
 public:
  CAudioControlsPageList();
  ~CAudioControlsPageList() override;
  CAudioControlsPage& Page() { return *page_; }
  void Attach(NLCompositionEditor* editor);
  void Detach();
  NLCompositionEditor* Attached() const { return editor_; }
  // The tab strip's button: the track's audio controls back to their
  // defaults, one undo step.
  void DoButton();
  void OnProviderChange(CCollaborator* provider, long reason, void* info) override;
  void UnlinkProvider(CCollaborator* provider) override;

 private:
  CAudioControlsPage* page_;  // owned by the window it is shown in, else here
  NLCompositionEditor* editor_ = nullptr;
  NLSequencer* sequencer_ = nullptr;
};

// Whether the current track of the editor's sequencer is an audio track.
bool CurrentTrackIsAudio(NLCompositionEditor* editor);

}  // namespace controls
