#pragma once
// The document's model of its monitor: the picture's size (half the video
// frame) with its safe-action and safe-title areas and a centre cross, the
// trim offsets of trim mode (the composition editor keeps them across undo
// and redo through this holder), the composition movie's saved edit
// states, and a one-byte display flag other windows set and read.
#include <cstdint>
#include <functional>

#include "editing/EditingServices.h"
#include "foundation/CBureaucrat.h"
#include "ui/UiTypes.h"

class CDC;
class NLCompositionMovie;
class NLNInputFilter;
class NLQTMovie;
struct MovieRecord;

// The monitor model's notices to the program pane around a reload of the
// programme's media.
// The pane lets go of the programme's movie.
inline constexpr NoticeName<void> kNoticeMonitorReleaseMovie{7601};
// The new movie, which the pane takes.
inline constexpr NoticeName<MovieRecord> kNoticeMonitorTakeMovie{7602};

class NLMonitor : public CBureaucrat, public NLMonitorTrimState {
 public:
  // `pal`: the frame size of the PAL standard, else NTSC.
  explicit NLMonitor(CBureaucrat* document, bool pal = false);
  ~NLMonitor() override;
  NLMonitor(const NLMonitor&) = delete;
  NLMonitor& operator=(const NLMonitor&) = delete;

  // The composition whose movie the edit states are of (null: none).
  void SetComposition(NLNInputFilter* composition) { composition_ = composition; }
  // The programme's movie the program pane shows (not owned; null: none).
  // The composition's own movie, when it has one, comes first.
  // Edit states of another movie are let go.
  void SetProgramMovie(NLCompositionMovie* movie);
  NLQTMovie* CompositionMovie() const;

  // (0, 0) to half the square-pixel frame size of the standard.
  static CRect GetMonitorRect(bool pal);
  CRect MonitorRect() const { return rect_; }
  CRect SafeTitleRect() const { return safeTitle_; }
  CRect SafeActionRect() const { return safeAction_; }
  // The centre cross: left, right, top and bottom ends.
  CPoint CrossPoint(int i) const { return cross_[i]; }

  // The guides over a picture: the safe-title and safe-action areas (10 %
  // and 5 % of each side in) and the centre cross's ends (5 % out).
  struct Guides {
    CRect safeTitle, safeAction;
    CPoint cross[4];
  };
  static Guides GuidesOver(const CRect& picture);
  // Frames both safe areas in black with a grey frame one pixel outside,
  // and the cross in grey over a black shadow one pixel down and right:
  // this monitor's guides, or those of any picture (the effect preview's).
  virtual void DrawGuides(CDC* dc);
  static void DrawGuides(CDC* dc, const Guides& guides);
  virtual void SetDisplayFlag(uint8_t flag) { displayFlag_ = flag; }
  virtual uint8_t GetDisplayFlag() const { return displayFlag_; }

  // ---- trim offsets and edit states (NLMonitorTrimState) ----
  void GetTrimOffsets(int32_t* outgoing, int32_t* incoming) override;
  void SetTrimOffsets(int32_t outgoing, int32_t incoming) override;
  // A snapshot of the composition movie's edits (null without a movie).
  void* TakeEditState() override;
  void RestoreEditState(void* state) override;
  void DisposeEditState(void* state) override;
  // Lets go of the saved "before" and "after" edit states.
  void DiscardEditStates();
  // Runs the change (media detached and reattached, files deleted) while
  // the program pane has let go of the programme's movie, then gives the
  // pane a fresh copy at the same time, volume, activity, box and port.
  // The pane gets its movie back when the change fails too.
  void ReloadMovieMedia(const std::function<void()>& change);

  // The composition editor's notices keep the programme's movie in step:
  // a deleted track's movie track goes, a batch saves or applies the edit
  // states, a changed range of a media row is rebuilt, and a track's
  // monitored flag shows or hides its movie track.
  void OnProviderChange(CCollaborator* provider, long reason, void* info) override;

 private:
  NLCompositionMovie* EditableMovie() const;
  NLQTMovie* OwnMovie() const;

  void* before_ = nullptr;
  void* after_ = nullptr;
  int32_t trimOut_ = 0, trimIn_ = 0;
  NLNInputFilter* composition_ = nullptr;
  NLCompositionMovie* programMovie_ = nullptr;
  uint8_t displayFlag_ = 0;
  CPoint cross_[4];
  CRect rect_, safeTitle_, safeAction_;
};
