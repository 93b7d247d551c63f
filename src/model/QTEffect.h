#pragma once
// One effect of the movie layer (a host effect component of type 'imdc'
// whose subtype is the effect type): its settings as an atom container
// ('what' 1 = the type, 'src ' 1 = 'srcA' and 'src ' 2 = 'srcB' for its
// sources, then the parameters), the parameter dialog built from the
// effect's description, and rendering from one or two source pixel maps
// into a destination through the movie layer's effect sequence, at progress
// time / scale.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "graphics/PixMap.h"
#include "plugin_abi/MQComponent.h"
#include "toolbox/AtomContainer.h"

namespace movie {
class EffectSequence;
}

// The parameter dialog of an effect, built from the effect's parameter
// description and holding its values. The window layer makes it (the program
// installs its maker at start-up); the model only drives it.
class EffectSettingsDialog {
 public:
  virtual ~EffectSettingsDialog() = default;
  // A title of at most 255 bytes.
  virtual OSErr SetTitle(const std::string& title) = 0;
  // Shows the picture in the preview; null clears it.
  virtual OSErr SetPreviewPicture(PixMapHandle picture) = 0;
  // Writes the values the dialog holds now into settings.
  virtual OSErr GetValues(QTAtomContainer settings) = 0;
  // Runs it modally; onChange runs after each edit. OK writes the values into
  // the settings given at creation and answers 1; anything else leaves them.
  virtual int Run(std::function<void()> onChange) = 0;
};

// Makes the dialog of an effect from its description, starting from the
// values of settings (which receive them on OK and outlive the dialog).
using EffectSettingsDialogMaker = std::function<OSErr(
    QTAtomContainer description, QTAtomContainer settings,
    std::unique_ptr<EffectSettingsDialog>* dialog)>;
// Without a maker (an empty function) no dialog can be made.
void SetEffectSettingsDialogMaker(EffectSettingsDialogMaker maker);

class QTEffect {
 public:
  // A new effect with its default parameter values; kErrPluginOpen for
  // type 0 or an effect that is not there.
  QTEffect(uint32_t effectType, int sources);
  // From stored settings (copied): the type comes from their 'what' atom
  // (kErrPluginOpen without one).
  QTEffect(QTAtomContainer settings, int sources);
  ~QTEffect();
  QTEffect(const QTEffect&) = delete;
  QTEffect& operator=(const QTEffect&) = delete;

  uint32_t GetEffectType() const { return effectType_; }
  int GetSourceCount() const { return sources_; }
  QTAtomContainer GetSettings() const { return settings_; }
  // A new copy of the settings, which the caller disposes; fails with
  // kErrEffectSettings.
  QTAtomContainer CopySettings() const;
  // Replaces the settings by a copy of the container (undo of a settings
  // change); fails with kErrEffectSettings.
  void SetSettingsCopy(QTAtomContainer settings);
  // Frees a copy made by CopySettings; null is ignored.
  static void DisposeSettingsCopy(QTAtomContainer settings);

  // The parameter dialog (fails with kErrEffectDialog, also when no maker is
  // installed); an empty title leaves the default one.
  void CreateDialog(const std::string& title);
  void DismissDialog();
  bool HasDialog() const { return dialog_ != nullptr; }
  // Runs the dialog with previews of the sources; show is called after each
  // preview. Only OK writes the dialog's values into the settings. Fails with
  // kErrEffectNoDialog without a dialog.
  bool RunDialog(PixMapHandle sourceA, PixMapHandle sourceB, PixMapHandle destination, int64_t time,
                 int64_t scale, const std::function<void()>& show);
  // Renders one frame; fast reuses a prepared sequence. Fails with
  // kErrEffectRender.
  void Render(PixMapHandle sourceA, PixMapHandle sourceB, PixMapHandle destination, int64_t time,
              int64_t scale, bool fast);
  // A preview from other settings (the dialog's current values): prepared
  // and torn down at once.
  void Preview(QTAtomContainer settings, PixMapHandle sourceA, PixMapHandle sourceB,
               PixMapHandle destination, int64_t time, int64_t scale);
  bool IsPrepared() const { return sequence_ != nullptr; }
  void TearDown();

 private:
  void Initialise();
  // The effect's parameter description, read once (kErrEffectDialog).
  void LoadDescription();
  void Frame(movie::EffectSequence& sequence, PixMapHandle a, PixMapHandle b, PixMapHandle dest,
             int64_t time, int64_t scale);

  uint32_t effectType_ = 0;
  int sources_ = 0;
  MQComponentInstance component_ = nullptr;
  QTAtomContainer settings_ = nullptr;
  QTAtomContainer description_ = nullptr;
  std::unique_ptr<EffectSettingsDialog> dialog_;
  std::unique_ptr<movie::EffectSequence> sequence_;
  int16_t dialogResult_ = 0;
};
