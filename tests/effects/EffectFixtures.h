#pragma once
// What the effects tests share: a folder of bins made from the test modules
// (good and damaged ones), a synthetic pair of host effects lists and an
// effect carried by a drag.
#include <filesystem>
#include <string>

#include "app/toolkit/DragTask.h"
#include "effects/EffectCatalog.h"
#include "support/TempFolder.h"
#include "support/TestPaths.h"

namespace effects {

// An effect as a drag carries it to a bin or a list.
class Carried : public CDragObject {
 public:
  explicit Carried(NLComponent* c) : c_(c) {}
  NLComponent* GetEffectComponent() const override { return c_; }

 private:
  NLComponent* c_;
};

inline std::string Module(const std::string& name) {
  return testsupport::InBuild(MQ_FX_MODULES) + "/" + name;
}

inline void Copy(const std::string& from, const std::string& to) {
  std::filesystem::create_directories(std::filesystem::path(to).parent_path());
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
}

// Bins: "Video Effects" with a transition, a sound filter (upper-case
// extension), an empty module, saved settings and an unrelated file;
// "Broken" with the three damaged modules and one that is not a module at
// all; "Zed" after it with a good one again.
struct Fixture {
  testsupport::TempFolder root{"fxscan"};
  Fixture() {
    Copy(Module("wipe.mfx"), root / "Video Effects/Wipe.mfx");
    Copy(Module("echo.mfx"), root / "Video Effects/Echo.MFX");
    root.File("Video Effects/Empty.mfx", "");
    root.File("Video Effects/Soft Glow.NLCF", "saved");
    root.File("Video Effects/Slow Cross.cant", "saved");
    root.File("Video Effects/readme.txt", "text");
    Copy(Module("badpages.mfx"), root / "Broken/BadPages.mfx");
    Copy(Module("noentry.mfx"), root / "Broken/NoEntry.mfx");
    Copy(Module("misnamed.mfx"), root / "Broken/Misnamed.mfx");
    root.File("Broken/Garbage.mfx", "this is not a module");
    Copy(Module("echo.mfx"), root / "Zed/Echo Again.mfx");
    root.Folder("host titles");  // named like a built-in bin, in another case
  }
};

inline std::array<HostEffectList, 3> SyntheticHostLists() {
  std::array<HostEffectList, 3> lists;
  lists[0] = {{"Blur", FOUR_CHAR("blur")}, {"Title A", FOUR_CHAR("Tl00")}, {"Gain", FOUR_CHAR("gain")},
              {"Title B", FOUR_CHAR("Tl13")}, {"Not A Title", FOUR_CHAR("Tl14")},
              {"Ripple", FOUR_CHAR("ripl")}};
  lists[1] = {{"Dissolve", FOUR_CHAR("dslv")}, {"Blend", FOUR_CHAR("blnd")},
              {"Chroma", FOUR_CHAR("ckey")}, {"Slide", FOUR_CHAR("slid")}, {"Wipe", FOUR_CHAR("smpt")}};
  return lists;
}

}  // namespace effects
