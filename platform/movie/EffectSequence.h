#pragma once
// The program's own effects ('imdc' host effect components, one per module
// in Plug-Ins/Filters): the effects list the pickers show, an effect's
// parameter description, and the sequence that renders an effect's frames
// on 32-bit B, G, R, A pixel maps. The sequence opens the component named by
// the settings' 'what' atom, prepares it with the settings, takes its
// sources by name ('srcA', 'srcB'), and renders each frame at time / scale.
// UI thread only, like every component call.
#include <cstdint>
#include <memory>
#include <string>

#include "graphics/PixMap.h"
#include "movie/MovieErrors.h"
#include "toolbox/AtomContainer.h"
#include "toolbox/ComponentRegistry.h"

namespace movie {

constexpr OSType kImageEffectType = FOUR_CHAR("imdc");
constexpr OSType kEffectSourceA = FOUR_CHAR("srcA");
constexpr OSType kEffectSourceB = FOUR_CHAR("srcB");
constexpr int32_t kEffectModeRender = 768;
constexpr int32_t kEffectModePreview = 512;

// Result codes of the sequence (the component's own codes pass through); no
// host effect of the type asked for answers featureUnsupported.
constexpr OSErr effectSourceErr =
    -2054;  // a source the effect takes was not given, or a map we do not draw

// The folder of the host effect modules under the program folder.
constexpr char kHostEffectsFolder[] = "Plug-Ins/Filters";

// Registers the host effect modules of programFolder/Plug-Ins/Filters (the
// known files only; others are skipped in silence). Answers how many.
int RegisterHostEffects(const std::string& programFolder);

// A new container of the host effects taking minSources..maxSources
// sources, sorted by name: top-level 'name' (UTF-8) and 'type' (the effect
// type, big-endian) atoms with ids 1..n. Built from the registry; no
// module is loaded.
OSErr NewEffectsList(int16_t minSources, int16_t maxSources, QTAtomContainer* list);

// A copy of the parameter description of the effect of that type (a new
// container the caller disposes).
OSErr GetEffectParameterDescription(OSType effectType, QTAtomContainer* description);

class EffectSequence {
 public:
  ~EffectSequence();
  EffectSequence(const EffectSequence&) = delete;
  EffectSequence& operator=(const EffectSequence&) = delete;

  // settings: a container with 'what' (cannotFindAtomErr without it).
  static OSErr Begin(QTAtomContainer settings, int32_t mode,
                     std::unique_ptr<EffectSequence>* sequence);

  // The map stays the caller's; it must live until the last Frame.
  OSErr SetDataSource(OSType name, PixMapHandle pixels);
  void SetTimeBase(int64_t time, int64_t scale) {
    time_ = time;
    scale_ = scale;
  }
  OSErr Frame(PixMapHandle destination);
  int32_t SourceCount() const { return sources_; }

 private:
  EffectSequence() = default;
  ComponentInstance instance_ = nullptr;
  int32_t sources_ = 0;
  PixMapHandle srcA_ = nullptr;
  PixMapHandle srcB_ = nullptr;
  int64_t time_ = 0;
  int64_t scale_ = 1;
};

}  // namespace movie
