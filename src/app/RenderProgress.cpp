#include "app/RenderProgress.h"

#include <string>

#include "dialogs/DialogLayer.h"
#include "foundation/AppStrings.h"
#include "media/render/NLRenderer.h"
#include "media/render/RenderTracks.h"

namespace {

class RenderProgressDialog final : public NLRenderProgress {
 public:
  void SetPhase(long stringId, int16_t kind, double fraction, const std::string& text) override {
    const std::string phase = LoadAppString(stringId);
    dialog_.SetPhase(0, kind, text.empty() ? nullptr : text.c_str(), phase.c_str(),
                     fraction < 0 ? 0.0f : float(fraction));
  }
  void ShowFreeSpace(int64_t kilobytes) override {
    if (kilobytes >= 0) dialog_.SetSizeText(long(kilobytes));
  }

 private:
  CPSRenderProgressDialog dialog_;
};

class RenderHost final : public NLRenderHost {
 public:
  std::unique_ptr<NLRenderProgress> NewProgressDialog() override {
    return NewRenderProgressDialog();
  }
  void RepaintMainWindow() override { RepaintMainWindowNow(); }
};

}  // namespace

std::unique_ptr<NLRenderProgress> NewRenderProgressDialog() {
  return std::make_unique<RenderProgressDialog>();
}

NLRenderHost& ProgramRenderHost() {
  static RenderHost host;
  return host;
}

void InstallProgramRenderHost() { TheRenderer().SetHost(&ProgramRenderHost()); }
