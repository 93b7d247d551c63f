/*
 * Gives the renderer its ties to the user interface. InstallProgramRenderHost hands the renderer a
 * pointer to a single host, and through that host it obtains progress dialogs, asks for a repaint
 * and reports concealed frames. A progress object only translates the renderer's values into what
 * the dialog takes, while the report text is built by a free function that needs no window.
 */
#include "app/RenderProgress.h"

#include <string>
#include <vector>

#include "dialogs/DialogLayer.h"
#include "foundation/AppStrings.h"
#include "media/render/NLRenderer.h"
#include "media/render/RenderTracks.h"
#include "ui/MessageBox.h"

namespace {

class RenderProgressDialog final : public NLRenderProgress {
 public:
  void SetPhase(long stringId, int16_t kind, double fraction, const std::string& text) override {
    const std::string phase = LoadAppString(stringId);
    // An empty text goes to the dialog as null, and a negative fraction as 0, so the bar does not
    // receive a value below its start.
    dialog_.SetPhase(0, kind, text.empty() ? nullptr : text.c_str(), phase.c_str(),
                     fraction < 0 ? 0.0f : float(fraction));
  }
  void ShowFreeSpace(int64_t kilobytes) override {
    // A negative size leaves the text shown before as it was.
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
  void ReportConcealedFrames(const std::vector<std::string>& frames) override {
    AfxMessageBox(ConcealedFramesReport(frames), MB_OK | MB_ICONEXCLAMATION);
  }
};

}  // namespace

std::string ConcealedFramesReport(const std::vector<std::string>& frames) {
  // A long dropout names its first frames only: the box must fit the screen.
  constexpr size_t kListed = 20;
  std::string text = "The render finished, but " + std::to_string(frames.size()) +
                     (frames.size() == 1 ? " damaged source frame" : " damaged source frames") +
                     " could not be decoded (a dropout on the tape) and " +
                     (frames.size() == 1 ? "was" : "were") +
                     " replaced by the frame before it. Check these frames in the rendered programme:";
  for (size_t i = 0; i < frames.size() && i < kListed; ++i) text += "\n" + frames[i];
  // With 23 frames, 20 are listed and this line adds "and 3 more."; with exactly 20 it adds
  // nothing.
  if (frames.size() > kListed) text += "\nand " + std::to_string(frames.size() - kListed) + " more.";
  return text;
}

std::unique_ptr<NLRenderProgress> NewRenderProgressDialog() {
  return std::make_unique<RenderProgressDialog>();
}

NLRenderHost& ProgramRenderHost() {
  // Made at the first call and kept until the program exits, so the pointer given to the renderer
  // stays valid.
  static RenderHost host;
  return host;
}

void InstallProgramRenderHost() { TheRenderer().SetHost(&ProgramRenderHost()); }
