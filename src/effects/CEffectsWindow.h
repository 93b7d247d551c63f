#pragma once
// The effects window: the bins on the left, the effects of the chosen bin
// on the right; effects are dragged out onto the timeline. The director
// scans the effect modules at start-up and makes, shows and remembers the
// window. What the lists hold comes from the catalog; these classes only
// show it and turn list gestures into drags.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/CCustomChildWnd.h"
#include "app/ShellDirectors.h"
#include "effects/EffectCatalog.h"
#include "ui/CFrameWnd.h"
#include "ui/CSplitterWnd.h"
#include "ui/DragDrop.h"

class NLFilter;

namespace effects {

class CEffectsDirector;
class CPluginsListView;

// A pane's drop target: timeline effects dragged onto it are saved as
// settings files into the bin the pane names (none: refused).
class CEffectsDropTarget : public COleDropTarget {
 public:
  CEffectsDropTarget(CEffectsDirector* director, std::function<std::string()> binFolder,
                     std::function<void()> saved)
      : director_(director), binFolder_(std::move(binFolder)), saved_(std::move(saved)) {}
  DROPEFFECT OnDragEnter(CWnd* wnd, COleDataObject* data, DWORD keyState, CPoint point) override;
  DROPEFFECT OnDragOver(CWnd* wnd, COleDataObject* data, DWORD keyState, CPoint point) override;
  bool OnDrop(CWnd* wnd, COleDataObject* data, DROPEFFECT effect, CPoint point) override;

 private:
  bool Accepts(const COleDataObject* data) const;
  CEffectsDirector* director_;
  std::function<std::string()> binFolder_;
  std::function<void()> saved_;
};

class CEffectsBinListView : public CListView {
 public:
  explicit CEffectsBinListView(CEffectsDirector* director) : director_(director) {}
  void Bind(CPluginsListView* effects, const std::string& binName);
  // The bins in order, the named one (else the first) selected.
  void Fill(const std::string& binName);
  std::string GetSelectedBinName();
  bool SelectBin(const std::string& binName);
  bool OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  // Registers the pane's drop target (once the pane exists).
  void InitDropTarget();
  CEffectsDropTarget* DropTarget() { return drop_.get(); }

 private:
  CEffectsDirector* director_;
  CPluginsListView* effects_ = nullptr;
  int selected_ = -1;
  std::unique_ptr<CEffectsDropTarget> drop_;
};

class CPluginsListView : public CListView {
 public:
  explicit CPluginsListView(CEffectsDirector* director) : director_(director) {}
  // Lists the effects of the bin (none for an empty name).
  void Fill(const std::string& binName);
  const std::vector<EffectItem>& Items() const { return items_; }
  const std::string& BinPath() const { return binPath_; }
  // The drag of the listed item (by its row); runs it unless only made.
  void StartDrag(int row);
  bool OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  // Registers the pane's drop target (once the pane exists).
  void InitDropTarget();
  CEffectsDropTarget* DropTarget() { return drop_.get(); }
  void OnSize(UINT type, int cx, int cy) override;
  // Runs after each resize of the pane (the window lays its columns out
  // once they have their real width).
  std::function<void()> sized;

 private:
  CEffectsDirector* director_;
  std::unique_ptr<CEffectsDropTarget> drop_;
  std::vector<EffectItem> items_;  // the row's item data indexes these
  std::string binPath_;
};

// The window's placement preference.
constexpr UINT kPrefEffectsWindow = 23506;

class CEffectsWindow : public CCustomChildWnd {
 public:
  explicit CEffectsWindow(CEffectsDirector* director) : director_(director) {}
  // Makes the frame in the main frame's workspace with both panes.
  bool Create(CWnd* mainFrame, const std::string& binName);
  CEffectsBinListView* Bins() const { return bins_; }
  CPluginsListView* Effects() const { return effects_; }
  UINT GetPlacementPrefId() const override { return kPrefEffectsWindow; }
  UINT GetAcceleratorId() const override { return 515; }
  bool DestroyWindow() override;
  // Its director is going first: nothing is reported to it any more.
  void ForgetDirector() { director_ = nullptr; }
  void OnUpdateFrameTitle(bool addToTitle) override;

 private:
  // The columns take their ideal widths once the splitter has its real
  // width (before the frame is laid out it has none).
  void LayOutColumns();
  CEffectsDirector* director_;
  CSplitterWnd splitter_;
  CEffectsBinListView* bins_ = nullptr;
  CPluginsListView* effects_ = nullptr;
  int binsWidth_ = 0;
  bool laidOut_ = false;
};

class CEffectsDirector : public CToolWindowDirector {
 public:
  CEffectsDirector();
  ~CEffectsDirector() override;
  bool IsAvailable() const override { return true; }
  // The effects folder beside the program; a missing one ends start-up
  // with its message.
  void Initialize(CAboutDlg* splash, bool toolTipsEnabled) override;
  // The scan over a given folder (Initialize's work; tests).
  void InitializeWithFolder(const std::string& folder, CAboutDlg* splash,
                            std::array<HostEffectList, 3> hostLists);
  void ShowWindow(bool toolTipsEnabled) override;
  // The document's command: saves the effect's settings into the
  // remembered bin (the selected one while the window is open) and shows
  // the new file's bin. Answers whether a file was written.
  bool SaveFilterSettings(NLFilter& effect);
  bool SaveEffectSettings(NLFilter& effect) override { return SaveFilterSettings(effect); }
  bool IsWindowActive() const override;
  // The bins again, keeping the selected one (a settings file was added).
  void RefillBins();

  EffectCatalog& Catalog() { return catalog_; }
  CEffectsWindow* Window() const { return window_; }
  const std::string& RememberedBin() const { return rememberedBin_; }
  // The window is going: its selected bin is remembered for the next opening.
  void WindowClosing(const std::string& selectedBin);

 private:
  EffectCatalog catalog_;
  std::string rememberedBin_;
  CEffectsWindow* window_ = nullptr;
};

// The texts of the scan, from the resource library.
CatalogTexts LoadCatalogTexts();

// Makes the shell's maker give this director for the effects window (the
// other tool windows keep the maker installed before).
void InstallEffectsWindow();

}  // namespace effects
