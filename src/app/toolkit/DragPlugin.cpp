/*
 * Turns dragged plug-ins and saved effect files into effects and places them in a composition.
 * SetPlugin stores the path and the lengths that depend on kind_; when the drop comes,
 * ChooseDropMode fixes mode_ and DropEffects passes it to the DropAt of each plug-in in the list.
 * DropAt has MakeEffect build the effect and gives it to the editor. The same kind_ steers
 * SetPlugin and MakeEffect, so a new kind needs a case in both where its lengths or its
 * construction differ. The last two functions wrap the list for dragging and get it back from the
 * dragged data.
 */
#include "app/toolkit/DragPlugin.h"

#include <filesystem>

#include "app/base/InterfaceUtilities.h"
#include "editing/NLCompositionEditor.h"
#include "foundation/TimeValue.h"
#include "model/CompositionWalkers.h"
#include "model/ModelServices.h"
#include "model/NLFilter.h"
#include "model/NLNInputFilter.h"
#include "model/NLOMFFile.h"
#include "model/NLQTFilter.h"
#include "model/NLTransition.h"
#include "toolbox/ModuleResources.h"
#include "ui/CException.h"
#include "ui/InputState.h"

namespace {

// Set up, pages and parameters: a dropped effect is ready to show.
constexpr uint32_t kDropSetup = kUpdateSetup | kUpdatePages | kUpdateDefine;

// Without a document this gives null, and SetPlugin then sets no default length and converts no
// rate.
NLNInputFilter* CompositionOf(NLModelDocument* document) {
  return document != nullptr ? document->GetTopComposition() : nullptr;
}

NLHeader* HeaderOf(NLModelDocument* document) {
  return document != nullptr ? document->GetHeader() : nullptr;
}

// The file name without folder and extension.
std::string NamePart(const std::string& path) {
  return std::filesystem::path(path).stem().string();
}

// What follows the last folder separator (a host effect's path ends with
// its listed name, which may hold dots).
std::string LastPart(const std::string& path) {
  // For "Effects/Blur 1.5" this gives "Blur 1.5", where NamePart would take ".5" for an extension
  // and give "Blur 1".
  size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// No value means the module could not be opened. An empty name is a separate result, and
// MakeEffect refuses both.
std::optional<std::string> GetPluginComponentName(const std::string& path) {
  auto module = toolbox::OpenModuleResources(path);
  if (!module) return std::nullopt;
  return toolbox::ModuleString(*module, toolbox::kModuleNameId);
}

// ---- CDragPlugin ----

bool CDragPlugin::IsTransition() const {
  return kind_ == DragPluginKind::TransitionPlugin || kind_ == DragPluginKind::CustomTransition ||
         kind_ == DragPluginKind::HostTransition;
}

// Clears the record and both lengths before looking at the kind, so nothing remains from an
// earlier plug-in. SetPluginRecord must therefore be called after this, or its record is lost.
void CDragPlugin::SetPlugin(NLModelDocument* document, const std::string& path, bool audio) {
  path_ = path.substr(0, 260);
  record_ = SPluginRecord{};
  mediaKind_ = audio ? 2 : 1;
  length_ = 0;
  defaultLength_ = 0;
  NLNInputFilter* composition = CompositionOf(document);
  switch (kind_) {
    case DragPluginKind::TransitionPlugin:
    case DragPluginKind::HostTransition:
      // The frames of one second serve as the length: 30 frames per second gives 30.
      if (composition != nullptr) defaultLength_ = int32_t(composition->GetFramesPerSecond());
      break;
    case DragPluginKind::CustomFilter: {
      NLEffectLength stored;
      NLCannedFilterFile(path_).ReadLength(&stored);
      // The file stores its length at its own rate: 60 frames at 30 per second become 48 in a
      // composition at 24. Without a composition or a usable stored rate the count stays as it was
      // stored.
      TimeValue value{stored.length, EditRate{stored.rateNumerator, stored.rateDenominator}};
      if (composition != nullptr && stored.rateNumerator > 0 && stored.rateDenominator > 0)
        ConvertTimeRate(&value, &composition->GetEditRate());
      length_ = value.count > 0 ? value.count : 0;
      break;
    }
    default: break;
  }
}

void CDragPlugin::SetPluginRecord(const SPluginRecord& record) {
  record_ = record;
  record_.name = record_.name.substr(0, 256);
}

// The caller owns the result. CResourceException is thrown when a module yields no name or a saved
// effect cannot be loaded. effectLength matters only for newly made filters: transitions take
// defaultLength_ from SetPlugin, and saved effects return early.
std::unique_ptr<NLFilter> CDragPlugin::MakeEffect(NLModelDocument* document,
                                                  NLNInputFilter* composition,
                                                  int32_t effectLength) const {
  const EditRate rate = composition != nullptr ? composition->GetEditRate() : EditRate{30, 1};
  std::unique_ptr<NLFilter> effect;
  switch (kind_) {
    case DragPluginKind::FilterPlugin:
    case DragPluginKind::TransitionPlugin: {
      auto name = GetPluginComponentName(path_);
      if (!name || name->empty()) throw CResourceException();
      if (kind_ == DragPluginKind::TransitionPlugin) {
        effect = std::make_unique<NLTransition>(nullptr, *name, kDropSetup, defaultLength_, nullptr,
                                                nullptr);
      } else {
        effect = std::make_unique<NLOneInputFilter>(nullptr, *name, kDropSetup);
      }
      break;
    }
    case DragPluginKind::HostFilter:
      // Host effects are identified by their listed name and the word from SetPluginRecord, not by
      // opening a module.
      effect = std::make_unique<NLQTOneInputFilter>(nullptr, LastPart(path_), kDropSetup,
                                                    record_.word);
      break;
    case DragPluginKind::HostTransition:
      effect = std::make_unique<NLQTTransition>(nullptr, LastPart(path_), kDropSetup, record_.word,
                                                defaultLength_, nullptr, nullptr);
      break;
    case DragPluginKind::CustomFilter:
    case DragPluginKind::CustomTransition: {
      effect = NLCannedFilterFile(path_).LoadEffect(HeaderOf(document));
      if (!effect) throw CResourceException();
      BringTimesToRate(effect.get(), rate);
      effect->ChangeEditRate(rate);
      // Returning here keeps the naming and length steps below from replacing what was loaded from
      // the file.
      return effect;
    }
  }
  // A new transition is made to fit the cut it is dropped on: shortened,
  // its cut point moved, where the clips there are shorter than it.
  if (auto* transition = dynamic_cast<NLTransition*>(effect.get())) transition->SetFitToRoom(true);
  effect->SetEditRate(rate);
  std::string name = kind_ == DragPluginKind::HostFilter || kind_ == DragPluginKind::HostTransition
                         ? LastPart(path_)
                         : NamePart(path_);
  effect->SetName(name.c_str());
  // A transition already received its length in its constructor.
  if (!IsTransition()) effect->SetLengthCount(effectLength);
  return effect;
}

// Builds a fresh effect for each drop and leaves this object unchanged, so the same item can be
// dropped again.
void CDragPlugin::DropAt(NLCompositionEditor* editor, int32_t track, int32_t row, int32_t time,
                         int32_t effectLength, int16_t mode) const {
  std::unique_ptr<NLFilter> effect =
      MakeEffect(editor->GetDocument(), editor->GetComposition(), effectLength);
  editor->DropComponent(effect.get(), track, row, time, mode, false, false, false);
  // A placed effect belongs to the composition (or to the drop's group).
  if (effect->GetOwner() != nullptr || editor->IsGroupOpen()) (void)effect.release();
}

// ---- CDragPluginObjectList ----

int16_t CDragPluginObjectList::ModeFor(bool allTransitions, bool shift) {
  // Transitions ignore Shift. For other lists Shift gives mode 1, the one the insert item of the
  // menu also gives.
  if (allTransitions) return 2;
  return shift ? 1 : 2;
}

bool CDragPluginObjectList::ModeFromMenuItem(long item, int16_t* mode) {
  // Here *mode is left untouched, so the caller must look at the result before using it.
  if (item == 0 || item == 2) return false;
  *mode = item == ID_DROP_INSERT_ALL ? 1 : 2;
  return true;
}

long CDragPluginObjectList::ChooseDropMode() {
  // Shift is read at the moment of this call, and DropEffects later uses the stored mode_, so this
  // must run before it.
  mode_ = ModeFor(AllTransitions(), ui::CurrentInputState().IsDown(VK_SHIFT));
  return 1;
}

void CDragPluginObjectList::BuildDropTrackInfos(int32_t track, int32_t row, int32_t time,
                                                const DropRowGeometry& layout, long effectLength,
                                                DropTrackInfoList* list) const {
  int32_t length = 0;
  // Row 0 keeps length 0. In other rows a total of 48 gives 48, while a total of 0 falls back to
  // effectLength.
  if (row != 0) length = GetTotalLength() >= 1 ? GetTotalLength() : int32_t(effectLength);
  AddDropTrackInfo(track, row, time, layout, length, list);
}

void CDragPluginObjectList::DropEffects(NLCompositionEditor* editor, int32_t time,
                                        int32_t effectLength, int32_t track, int32_t row) {
  editor->PostTask(nullptr);
  // One group spans the whole loop, so dropping several effects makes a single undo step. DropAt
  // also relies on the group being open when it decides who owns the effect.
  editor->BeginUndoGroup(kDropGroup);
  try {
    // The list counts from 1. Items that are not CDragPlugin are passed over.
    for (long i = 1; i <= GetCount(); ++i) {
      auto* plugin = dynamic_cast<CDragPlugin*>(GetAt(i));
      if (plugin != nullptr) plugin->DropAt(editor, track, row, time, effectLength, mode_);
    }
  } catch (...) {
    // What was placed before the failure stays one step the user can undo.
    editor->EndUndoGroup();
    // The group is closed on this path too before the error goes on to the caller; left open, it
    // would take in later edits.
    throw;
  }
  editor->EndUndoGroup();
}

// ---- the data source ----

std::unique_ptr<CCustomOleDataSource> MakePluginDragSource(
    std::unique_ptr<CDragPluginObjectList> list) {
  // The format must be registered before the source is made, since the source is given its value.
  // Zero means that has not happened yet.
  if (gEffectsObjectsFormat == 0) RegisterSessionClipboardFormats();
  return std::make_unique<CCustomOleDataSource>(gEffectsObjectsFormat, std::move(list));
}

// Gives null when the data carries a list of another type, so the result must be tested before
// use.
CDragPluginObjectList* PluginDragListOf(const COleDataObject* data) {
  return dynamic_cast<CDragPluginObjectList*>(
      CCustomOleDataSource::GetDragList(data, gEffectsObjectsFormat));
}
