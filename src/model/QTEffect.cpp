/*
 * Keeps one effect's settings container and drives its default values, its parameter dialog and
 * its rendering. Both constructors end in Initialise, which fills in whichever of type and
 * settings is absent and opens the effect's component. Rendering goes through a sequence begun
 * from a settings container: Render keeps its sequence for fast calls, while Preview uses a
 * temporary one. A kept sequence belongs to the settings it was begun with, so replacing them or
 * previewing drops it. A dialog must be created before it can be run, and it works on the effect's
 * own settings container.
 */
#include "model/QTEffect.h"

#include "model/ModelErrors.h"
#include "movie/EffectParameters.h"
#include "movie/EffectSequence.h"
#include "toolbox/ByteOrder.h"
#include "toolbox/ComponentRegistry.h"

namespace {

constexpr QTAtomType kWhatAtom = FOUR_CHAR("what");
constexpr QTAtomType kSourceAtom = FOUR_CHAR("src ");

// Replaces the toolbox error by the model's failure code; the original error number is not passed
// on.
void Check(OSErr err, long failure) { ModelCheck(err == noErr, failure); }

// Constructed on first use, so a maker can be installed even while other static objects are still
// being initialised.
EffectSettingsDialogMaker& DialogMaker() {
  static EffectSettingsDialogMaker maker;
  return maker;
}

}  // namespace

void SetEffectSettingsDialogMaker(EffectSettingsDialogMaker maker) {
  DialogMaker() = std::move(maker);
}

// Type 0 is refused here because Initialise takes it as a request to read the type from the
// settings, and there are none yet.
QTEffect::QTEffect(uint32_t effectType, int sources) : effectType_(effectType), sources_(sources) {
  ModelCheck(effectType != 0, kErrPluginOpen);
  Initialise();
}

QTEffect::QTEffect(QTAtomContainer settings, int sources) : sources_(sources) {
  ModelCheck(settings && QTCheckAtomContainer(settings) == noErr, kErrPluginOpen);
  // HandToHand replaces the handle it is given by one to a copy. Until it succeeds, settings_ is
  // still the caller's handle, which is why a failure sets it to null.
  settings_ = settings;
  OSErr err = HandToHand(&settings_);
  if (err != noErr) {
    settings_ = nullptr;
    ModelCheck(false, kErrPluginOpen);
  }
  Initialise();
}

// The dialog goes before the two containers it was made from, as the settings have to outlive it.
QTEffect::~QTEffect() {
  TearDown();
  dialog_.reset();
  if (component_) CloseComponent(component_);
  QTDisposeAtomContainer(settings_);
  QTDisposeAtomContainer(description_);
}

// Each step runs only if its result is absent. A new effect arrives with a type and gets settings
// built; stored settings arrive without a type and are left as they are.
void QTEffect::Initialise() {
  if (effectType_ == 0) {
    // Settings from outside: the type is the 'what' atom's (a missing one
    // answers cannotFindAtomErr, which means no effect here).
    QTAtom what = QTFindChildByID(settings_, kParentAtomIsContainer, kWhatAtom, 1, nullptr);
    ModelCheck(what != 0, kErrPluginOpen);
    uint8_t data[4] = {};
    int32_t size = 0;
    // The type must be exactly 4 bytes, stored big-endian: 66 61 64 65 reads as 0x66616465.
    ModelCheck(QTCopyAtomDataToPtr(settings_, what, false, 4, data, &size) == noErr && size == 4,
               kErrPluginOpen);
    effectType_ = toolbox::ReadU32BE(data);
  }
  if (!component_) {
    // Opening the component is also the test that the effect is present. The instance is held
    // until the destructor closes it.
    ModelCheck(OpenADefaultComponent(movie::kImageEffectType, effectType_, &component_) == noErr &&
                   component_,
               kErrPluginOpen);
  }
  if (!settings_) {
    Check(QTNewAtomContainer(&settings_), kErrEffectSettings);
    uint8_t data[4];
    toolbox::WriteU32BE(data, effectType_);
    Check(QTInsertChild(settings_, kParentAtomIsContainer, kWhatAtom, 1, 0, 4, data, nullptr),
          kErrEffectSettings);
    // Source atoms share one type and differ by ID, 1 for the first and 2 for the second; an
    // effect with no sources gets neither.
    if (sources_ >= 1) {
      toolbox::WriteU32BE(data, movie::kEffectSourceA);
      Check(QTInsertChild(settings_, kParentAtomIsContainer, kSourceAtom, 1, 0, 4, data, nullptr),
            kErrEffectSettings);
    }
    if (sources_ >= 2) {
      toolbox::WriteU32BE(data, movie::kEffectSourceB);
      Check(QTInsertChild(settings_, kParentAtomIsContainer, kSourceAtom, 2, 0, 4, data, nullptr),
            kErrEffectSettings);
    }
    // A new effect's settings hold its default values (the description's,
    // since the settings have none yet).
    LoadDescription();
    movie::EffectParameterDescription description;
    Check(movie::ReadParameterDescription(description_, &description), kErrEffectDialog);
    Check(movie::WriteEffectValues(description, movie::ReadEffectValues(description, settings_),
                                   settings_),
          kErrEffectSettings);
  }
}

QTAtomContainer QTEffect::CopySettings() const {
  // Starts as the same handle; HandToHand then puts the new one in its place, leaving settings_
  // alone.
  QTAtomContainer copy = settings_;
  Check(HandToHand(&copy), kErrEffectSettings);
  return copy;
}

// The copy is made before the old settings are freed, so a failure leaves the effect unchanged and
// its own container may be passed in. The effect type is not read again, so the container has to
// belong to the same effect.
void QTEffect::SetSettingsCopy(QTAtomContainer settings) {
  QTAtomContainer copy = settings;
  Check(HandToHand(&copy), kErrEffectSettings);
  QTDisposeAtomContainer(settings_);
  settings_ = copy;
  TearDown();
}

void QTEffect::DisposeSettingsCopy(QTAtomContainer settings) {
  if (settings) QTDisposeAtomContainer(settings);
}

// The description depends only on the effect type, which stays fixed after construction, so one
// copy serves both the defaults and every dialog.
void QTEffect::LoadDescription() {
  if (!description_)
    Check(movie::GetEffectParameterDescription(effectType_, &description_), kErrEffectDialog);
}

void QTEffect::CreateDialog(const std::string& title) {
  dialog_.reset();
  LoadDescription();
  const EffectSettingsDialogMaker& maker = DialogMaker();
  ModelCheck(bool(maker), kErrEffectDialog);
  // The dialog receives settings_ itself, not a copy, which is how OK reaches the effect's
  // settings.
  Check(maker(description_, settings_, &dialog_), kErrEffectDialog);
  ModelCheck(dialog_ != nullptr, kErrEffectDialog);
  // Cut to the 255 bytes that SetTitle accepts; a title of 300 bytes loses its last 45.
  if (!title.empty()) Check(dialog_->SetTitle(title.substr(0, 255)), kErrEffectDialog);
}

void QTEffect::DismissDialog() { dialog_.reset(); }

bool QTEffect::RunDialog(PixMapHandle sourceA, PixMapHandle sourceB, PixMapHandle destination,
                         int64_t time, int64_t scale, const std::function<void()>& show) {
  ModelCheck(dialog_ != nullptr, kErrEffectNoDialog);
  if (sourceA)
    Check(dialog_->SetPreviewPicture(sourceA), kErrEffectSettings);
  // The dialog's current values go into this working copy, so previews leave settings_ untouched
  // until OK. Disposer frees it on every way out, including a failed check.
  QTAtomContainer current = CopySettings();
  struct Disposer {
    QTAtomContainer c;
    ~Disposer() { QTDisposeAtomContainer(c); }
  } disposer{current};
  auto preview = [&] {
    Check(dialog_->GetValues(current), kErrEffectSettings);
    if (destination) Preview(current, sourceA, sourceB, destination, time, scale);
    if (show) show();
  };
  // Shows the starting values before the first edit, as Run calls the preview only after a change.
  preview();
  // Stays -1 while the dialog runs, then becomes 1 for OK or 0 for any other answer.
  dialogResult_ = -1;
  int answer = dialog_->Run(preview);
  dialogResult_ = answer == 1 ? 1 : 0;
  if (dialogResult_ == 1 && destination) {
    TearDown();
    // After OK settings_ holds the accepted values, so the last picture is drawn from them and not
    // from the working copy.
    Preview(settings_, sourceA, sourceB, destination, time, scale);
    if (show) show();
  }
  return dialogResult_ == 1;
}

// Sources and time are set before the frame is drawn. Pictures beyond the effect's source count
// are ignored; time 15 with scale 30 draws the effect half way.
void QTEffect::Frame(movie::EffectSequence& sequence, PixMapHandle a, PixMapHandle b,
                     PixMapHandle dest, int64_t time, int64_t scale) {
  if (sources_ >= 1) Check(sequence.SetDataSource(movie::kEffectSourceA, a), kErrEffectRender);
  if (sources_ >= 2) Check(sequence.SetDataSource(movie::kEffectSourceB, b), kErrEffectRender);
  sequence.SetTimeBase(time, scale);
  Check(sequence.Frame(dest), kErrEffectRender);
}

void QTEffect::Render(PixMapHandle sourceA, PixMapHandle sourceB, PixMapHandle destination,
                      int64_t time, int64_t scale, bool fast) {
  // A fast call still begins a sequence if none is kept, so the first of a run may be fast too.
  // Later fast calls change only sources and time.
  if (!fast || !sequence_) {
    TearDown();
    Check(movie::EffectSequence::Begin(settings_, movie::kEffectModeRender, &sequence_),
          kErrEffectRender);
  }
  Frame(*sequence_, sourceA, sourceB, destination, time, scale);
}

void QTEffect::Preview(QTAtomContainer settings, PixMapHandle sourceA, PixMapHandle sourceB,
                       PixMapHandle destination, int64_t time, int64_t scale) {
  // The kept render sequence is dropped first, so the next Render begins a new one even when fast.
  TearDown();
  std::unique_ptr<movie::EffectSequence> sequence;
  Check(movie::EffectSequence::Begin(settings, movie::kEffectModePreview, &sequence),
        kErrEffectRender);
  Frame(*sequence, sourceA, sourceB, destination, time, scale);
}

// Does nothing when no sequence is kept, so it can be called at any time and more than once.
void QTEffect::TearDown() { sequence_.reset(); }
