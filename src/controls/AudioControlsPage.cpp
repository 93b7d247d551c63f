/*
 * Shows the audio values of the current track and its clip in sliders and readouts, and sends the
 * user's changes to the composition editor. A slider move, or typed text once committed, goes
 * through Report, which makes the edit and then refreshes the page from the model. The page list
 * listens to the editor and its sequencer and refreshes the page on their notices. The updating_
 * flag is shared by both directions: while it is set, slider signals and nested refreshes are
 * ignored, so showing a value does not become an edit.
 */
#include "controls/AudioControlsPage.h"

#include <QLabel>
#include <QLineEdit>
#include <QSlider>

#include <cmath>
#include <cstdio>

#include "controls/DialogUnits.h"
#include "editing/NLCompositionEditor.h"
#include "editing/NLSelectionList.h"
#include "editing/NLSequencer.h"
#include "model/NLAttributeFilter.h"
#include "model/NLClip.h"
#include "model/NLNInputFilter.h"
#include "model/NLSequence.h"
#include "model/ObjectFactory.h"

namespace controls {
namespace {

constexpr int kAudioTrackType = 2;

std::string VolumeText(int32_t level) {
  // Zero has no logarithm, so silence gets its own text, which LevelOfDecibelText reads back as 0.
  // Otherwise 256 shows "0.0 dB" and 512 shows "6.0 dB".
  if (level <= 0) return "-inf dB";
  char text[24];
  std::snprintf(text, sizeof text, "%.1f dB", 20.0 * std::log10(double(level) / 256.0));
  return text;
}

}  // namespace

bool CurrentTrackIsAudio(NLCompositionEditor* editor) {
  NLSequencer* sequencer = editor ? editor->GetSequencer() : nullptr;
  NLNInputFilter* composition = editor ? editor->GetComposition() : nullptr;
  if (!sequencer || !composition) return false;
  const int32_t track = sequencer->GetCurrentTrack();
  // Tracks count from 1, so the 0 that CurrentTrack gives without a sequencer is out of range. The
  // range is tested before the track's type is asked for.
  return track >= 1 && track <= composition->CountTracks() &&
         composition->GetTrackType(track) == kAudioTrackType;
}

CAudioControlsPage::CAudioControlsPage(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("audio-page"));
  auto label = [this](int id, const char* text, QRect at) {
    auto* l = new QLabel(QString::fromUtf8(text), this);
    l->setObjectName(QStringLiteral("control-%1").arg(id));
    l->setGeometry(at);
    return l;
  };
  auto slider = [this](int id, Qt::Orientation o, int min, int max, QRect at) {
    auto* s = new QSlider(o, this);
    s->setObjectName(QStringLiteral("control-%1").arg(id));
    s->setRange(min, max);
    s->setGeometry(at);
    // valueChanged also fires when code calls setValue; the flag keeps Refresh from reporting the
    // model's own values back as edits.
    connect(s, &QSlider::valueChanged, this, [this, id](int value) {
      if (!updating_) Report(id, value);
    });
    return s;
  };
  auto readout = [this](int id, QRect at) {
    auto* e = new QLineEdit(this);
    e->setObjectName(QStringLiteral("control-%1").arg(id));
    e->setGeometry(at);
    // Typed text waits for Return (or the field losing the focus).
    connect(e, &QLineEdit::textEdited, this, [this, id] { typed_.insert(id); });
    connect(e, &QLineEdit::editingFinished, this, [this, id] { CommitReadout(id); });
    return e;
  };
  label(1045, "Track volume", PixelRect(4, 4, 60, 10));
  trackVolume_ = slider(kTrackVolumeItem, Qt::Vertical, 0, 512, PixelRect(4, 16, 30, 110));
  trackReadout_ = readout(kTrackVolumeReadoutItem, PixelRect(4, 130, 40, 12));
  QLabel* clipLabel = label(1046, "Clip volume", PixelRect(70, 4, 60, 10));
  clipVolume_ = slider(kClipVolumeItem, Qt::Vertical, 0, 512, PixelRect(70, 16, 30, 110));
  clipReadout_ = readout(kClipVolumeReadoutItem, PixelRect(70, 130, 40, 12));
  QLabel* panLabel = label(1047, "Pan", PixelRect(136, 4, 60, 10));
  pan_ = slider(kPanItem, Qt::Horizontal, -128, 128, PixelRect(136, 30, 70, 14));
  panReadout_ = readout(kPanReadoutItem, PixelRect(150, 50, 30, 12));
  QLabel* sides = label(1048, "L          R", PixelRect(136, 18, 70, 10));
  QWidget* clipOnly[] = {clipVolume_, clipReadout_, clipLabel, pan_, panReadout_, panLabel, sides};
  // clipOnly_ has room for exactly these seven widgets; a further clip control needs a larger
  // array in the header.
  std::copy(std::begin(clipOnly), std::end(clipOnly), clipOnly_);
  // These calls do reach Report through valueChanged, but editor_ is still null, so it returns at
  // once.
  trackVolume_->setValue(256);
  clipVolume_->setValue(256);
  setMinimumSize(PixelRect(0, 0, 210, 150).size());
}

void CAudioControlsPage::AttachToDocument(NLCompositionEditor* editor) {
  editor_ = editor;
  Refresh();
}

// The widgets keep what they last showed. With editor_ null, Refresh and Report return early, and
// a commit discards its typed mark without an edit.
void CAudioControlsPage::Detach() { editor_ = nullptr; }

NLNInputFilter* CAudioControlsPage::Composition() const {
  return editor_ ? editor_->GetComposition() : nullptr;
}

NLSequencer* CAudioControlsPage::Sequencer() const {
  return editor_ ? editor_->GetSequencer() : nullptr;
}

int32_t CAudioControlsPage::CurrentTrack() const {
  return Sequencer() ? Sequencer()->GetCurrentTrack() : 0;
}

QSlider* CAudioControlsPage::Slider(int32_t item) const {
  return item == kTrackVolumeItem ? trackVolume_
         : item == kClipVolumeItem ? clipVolume_
         : item == kPanItem        ? pan_
                                   : nullptr;
}

QLineEdit* CAudioControlsPage::Readout(int32_t item) const {
  return item == kTrackVolumeReadoutItem ? trackReadout_
         : item == kClipVolumeReadoutItem ? clipReadout_
         : item == kPanReadoutItem        ? panReadout_
                                          : nullptr;
}

// Finds the wrapper first, then its source clip. A selected wrapper without a source clip gives
// null, with no second try at the current time. The enclosing component is set only along with a
// clip, so callers get both or neither.
NLComponent* CAudioControlsPage::ClipUnderTime(NLComponent** enclosing) const {
  if (enclosing) *enclosing = nullptr;
  NLNInputFilter* composition = Composition();
  NLSequencer* sequencer = Sequencer();
  if (!composition || !sequencer) return nullptr;
  NLSequence* row = composition->GetTrackSequence(CurrentTrack(), 0);
  // A clip selected on the track is the one shown, wherever the time is;
  // without one, the clip under the current time.
  NLAttributeFilter* wrapper = nullptr;
  NLClipSelectionIterator selected(sequencer->GetClipSelection());
  NLOMFObject* item = nullptr;
  int32_t track = 0;
  // Selected items on other tracks, or that are not an NLAttributeFilter, leave wrapper null and
  // the search goes on; the first match ends it.
  while (wrapper == nullptr && selected.NextClip(&item, &track))
    if (track == CurrentTrack()) wrapper = dynamic_cast<NLAttributeFilter*>(item);
  if (wrapper == nullptr)
    wrapper = dynamic_cast<NLAttributeFilter*>(
        row ? row->GetComponentAtTime(sequencer->GetCurrentTime()) : nullptr);
  NLSourceClip* clip = wrapper ? GetSourceClip(wrapper) : nullptr;
  if (clip && enclosing) *enclosing = wrapper;
  return clip;
}

AudioLevels CAudioControlsPage::Levels() const {
  AudioLevels levels;
  if (NLNInputFilter* composition = Composition()) levels.trackVolume = composition->GetTrackAudioLevel(CurrentTrack());
  // Clip volume and pan are filled in together, which lets Refresh test the volume alone before
  // reading both.
  if (auto* clip = dynamic_cast<NLSourceClip*>(ClipUnderTime(nullptr))) {
    levels.clipVolume = clip->GetAudioLevel();
    levels.clipPan = clip->GetAudioPan();
  }
  return levels;
}

void CAudioControlsPage::Refresh() {
  // An edit's notices can come back here while Report is still at work; they are dropped, and
  // Report refreshes once when it is done.
  if (updating_ || !editor_ || !CurrentTrackIsAudio(editor_)) return;
  updating_ = true;
  const AudioLevels levels = Levels();
  trackVolume_->setValue(levels.trackVolume);
  trackReadout_->setText(QString::fromStdString(VolumeText(levels.trackVolume)));
  const bool clip = levels.clipVolume.has_value();
  if (clip) {
    clipVolume_->setValue(*levels.clipVolume);
    clipReadout_->setText(QString::fromStdString(VolumeText(*levels.clipVolume)));
    pan_->setValue(*levels.clipPan);
    panReadout_->setText(QString::fromStdString(PanText(*levels.clipPan)));
  }
  // The pan slider stands for all the clip's controls, which are switched together. They are
  // touched only when the state changes, which spares needless repaints on each time notice.
  if (pan_->isEnabled() != clip)
    for (QWidget* w : clipOnly_) {
      w->setEnabled(clip);
      w->repaint();
    }
  updating_ = false;
}

void CAudioControlsPage::CommitTyped() {
  for (int32_t item : {kTrackVolumeReadoutItem, kClipVolumeReadoutItem, kPanReadoutItem}) CommitReadout(item);
}

void CAudioControlsPage::CommitReadout(int32_t item) {
  // The mark is erased before anything else, so when Return and then the loss of focus both end
  // the editing, the second call finds nothing to commit. It also lets CommitTyped call this for
  // fields nobody typed in.
  if (typed_.erase(item) == 0) return;
  QLineEdit* field = Readout(item);
  if (!field || !editor_) return;
  const std::string text = field->text().toStdString();
  const std::optional<int32_t> value = item == kPanReadoutItem ? PanOfText(text) : LevelOfDecibelText(text);
  const int32_t slider = item == kPanReadoutItem          ? kPanItem
                         : item == kClipVolumeReadoutItem ? kClipVolumeItem
                                                          : kTrackVolumeItem;
  // Typing "-6" gives level 128, which the readout then shows as "-6.0 dB".
  if (value) Report(slider, *value);
  // The readout shows the model's value (also after text that is no number,
  // or a value the model held already).
  Refresh();
}

// Carries one slider value to the editor. Clip and track are looked up anew on each call, so the
// edit goes to what is current now, not to what the page last drew.
void CAudioControlsPage::Report(int32_t item, int value) {
  if (!editor_) return;
  updating_ = true;
  NLComponent* enclosing = nullptr;
  NLComponent* clip = ClipUnderTime(&enclosing);
  EditorAudioTarget target(Composition(), CurrentTrack(), clip, enclosing);
  // Levels() is evaluated before the call starts, so it holds the values from before the edit,
  // which become the edit's old values.
  ReportAudioSlider(target, item, float(value), Levels());
  updating_ = false;
  // The flag must be cleared first, or this Refresh would return without showing the result.
  Refresh();
}

// ---------------------------------------------------------------- page list

CAudioControlsPageList::CAudioControlsPageList() : page_(new CAudioControlsPage) {}

// Detach comes first because it still calls into the page. A page that has been given a parent is
// left for that parent to delete.
CAudioControlsPageList::~CAudioControlsPageList() {
  Detach();
  if (page_->parent() == nullptr) delete page_;
}

// Attaching the same editor again does nothing. Otherwise the old providers are let go before the
// new ones are taken, and the page refreshes last. Null is allowed and leaves the list detached.
void CAudioControlsPageList::Attach(NLCompositionEditor* editor) {
  if (editor == editor_) return;
  Detach();
  editor_ = editor;
  sequencer_ = editor ? editor->GetSequencer() : nullptr;
  if (editor_) AddDependency(editor_);
  if (sequencer_) AddDependency(sequencer_);
  page_->AttachToDocument(editor_);
}

// May be called when nothing is attached. The sequencer is kept from Attach so that the dependency
// is removed from the same object it was added to.
void CAudioControlsPageList::Detach() {
  page_->Detach();
  if (editor_) RemoveDependency(editor_);
  if (sequencer_) RemoveDependency(sequencer_);
  editor_ = nullptr;
  sequencer_ = nullptr;
}

void CAudioControlsPageList::DoButton() {
  if (!editor_) return;
  NLComponent* enclosing = nullptr;
  NLComponent* clip = page_->ClipUnderTime(&enclosing);
  EditorAudioTarget target(editor_->GetComposition(), page_->CurrentTrack(), clip, enclosing);
  ResetAudioControls(target);
  page_->Refresh();
}

void CAudioControlsPageList::OnProviderChange(CCollaborator*, long reason, void*) {
  switch (reason) {
    case kNoticeCurrentTime:
    case kNoticeCurrentTrack:
    case kNoticePlaybackTime:
    case kNoticeTrackVolume:
    case kNoticeClipVolume:
    case kNoticeClipPan:
      // The notice only says that something changed; the page reads every value afresh from the
      // model, so its payload is not needed.
      page_->Refresh();
      break;
    default:
      break;
  }
}

// Forgets the provider before the base class unlinks it, so a later Detach does not call
// RemoveDependency on it. Losing only the sequencer leaves the page attached, since the page asks
// its editor for the sequencer each time.
void CAudioControlsPageList::UnlinkProvider(CCollaborator* provider) {
  if (provider != nullptr && provider == editor_) {
    page_->Detach();
    editor_ = nullptr;
  }
  if (provider != nullptr && provider == sequencer_) sequencer_ = nullptr;
  CCollaborator::UnlinkProvider(provider);
}

}  // namespace controls
