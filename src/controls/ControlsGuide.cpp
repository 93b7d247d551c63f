/*
 * Turns the timeline's selection into a sentence of help, and finds a spot for a window by trying
 * places on a grid. The hint tests for a missing project first, then a selected effect, then
 * several items, then a clip, and the first case that fits decides. Its texts come from string
 * resources, with an English text for each that cannot be loaded. The place search adds up the
 * weighted overlap at each candidate and keeps the cheapest.
 */
#include "controls/ControlsGuide.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "editing/NLSelectionList.h"
#include "editing/NLSequencer.h"
#include "model/NLClip.h"
#include "model/NLFilter.h"
#include "model/NLNInputFilter.h"
#include "model/ObjectFactory.h"
#include "plugin_abi/MQEffectPlugin.h"
#include "toolbox/ResourceModule.h"

namespace controls {

namespace {

constexpr long kStrHintNoProject = 22006;
constexpr long kStrHintNothing = 22007;
constexpr long kStrHintEffectOutside = 22008;
constexpr long kStrHintNoSettings = 22009;
constexpr long kStrHintVideoClip = 22010;
constexpr long kStrHintSeveral = 22011;

std::string Text(long id, const char* fallback) {
  return toolbox::LoadResourceString(id).value_or(fallback);
}

// Puts the name in by splicing, not by printf, so a percent sign in a clip's name is harmless.
// Only the first "%s" is replaced, and a text without one is returned as it is.
std::string WithName(long id, const char* fallback, const std::string& name) {
  const std::string format = Text(id, fallback);
  const size_t at = format.find("%s");
  return at == std::string::npos ? format : format.substr(0, at) + name + format.substr(at + 2);
}

// The component must not be null. An effect with an empty display name falls back to GetName like
// any other component.
std::string NameOf(NLComponent* c) {
  if (auto* effect = dynamic_cast<NLFilter*>(c); effect && !effect->GetDisplayName().empty())
    return effect->GetDisplayName();
  return c->GetName();
}

}  // namespace

std::string ControlsHint(NLSequencer* sequencer) {
  if (sequencer == nullptr) return Text(kStrHintNoProject, "No project is open.");
  NLClipSelectionList& selection = sequencer->GetClipSelection();
  if (NLFilter* effect = selection.GetSelectedFilter()) {
    if (!effect->ImplementsSelector(kMQDefinePages))
      return WithName(kStrHintNoSettings, "\"%s\" has no settings of its own.", NameOf(effect));
    return WithName(kStrHintEffectOutside,
                    "\"%s\": its settings show here while the play head is inside it. "
                    "Double-click it in the timeline to go there.",
                    NameOf(effect));
  }
  // The count alone does not decide: when a clip is found among several selected items, the clip
  // test below gets its turn.
  if (selection.CountItems() > 1 && selection.GetFirstSelectedClip(1 | 2) == nullptr)
    return Text(kStrHintSeveral,
                "Several effects are selected: select one to see its settings.");
  if (NLComponent* clip = selection.GetFirstSelectedClip(1 | 2)) {
    if (GetSourceClip(clip) != nullptr && clip->GetType() != 2)
      return WithName(kStrHintVideoClip,
                      "\"%s\" is a video clip: it has no controls of its own. Select an effect "
                      "or a transition on its track, or a sound clip.",
                      NameOf(clip));
  }
  return Text(kStrHintNothing,
              "Nothing is selected. Select an effect, a transition or a sound clip in the "
              "timeline to see its controls here.");
}

QPoint ChooseControlsPlace(const QSize& size, const QRect& area,
                           const std::vector<CoveredWindow>& windows) {
  const int w = std::min(size.width(), area.width()), h = std::min(size.height(), area.height());
  // QRect::right() is the last pixel inside, hence the + 1. An area 100 wide from 0 and a window
  // 90 wide give right = 10, so the x places tried are 0, 8 and 10.
  const int right = area.right() + 1 - w, bottom = area.bottom() + 1 - h;
  // Every 8 pixels, and the area's own edges.
  std::vector<int> xs, ys;
  for (int x = area.left(); x < right; x += 8) xs.push_back(x);
  xs.push_back(right);
  for (int y = area.top(); y < bottom; y += 8) ys.push_back(y);
  ys.push_back(bottom);
  QPoint best = QPoint(right, area.top());
  // -1 means no place was tried yet, so the first one is taken whatever it costs.
  int64_t bestCost = -1;
  for (int y : ys)
    for (int x : xs) {
      const QRect here(x, y, w, h);
      int64_t cost = 0;
      for (const CoveredWindow& c : windows) {
        const QRect both = here.intersected(c.rect);
        // Widened before multiplying: 1920 by 1080 pixels at weight 2000 is 4147200000, more than
        // 32 bits hold with a sign.
        if (!both.isEmpty()) cost += int64_t(both.width()) * both.height() * c.weight;
      }
      // The loops run from the top left, so a plain "less than" would keep the leftmost of equal
      // places.
      if (bestCost < 0 || cost < bestCost ||
          (cost == bestCost && (x > best.x() || (x == best.x() && y < best.y())))) {
        bestCost = cost;
        best = QPoint(x, y);
      }
    }
  return best;
}

}  // namespace controls
