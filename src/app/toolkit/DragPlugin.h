#pragma once
// Effects dragged out of the effects window: one drag object per dragged
// effect (a plug-in filter or transition, saved settings, or one of the
// host's own effects), in a list the timeline's drop target reads under the
// effects-objects format. The drop makes the timeline effect each object
// stands for and places it through the composition editor.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/base/ShellCommands.h"
#include "app/toolkit/DragTask.h"

class NLCompositionEditor;
class NLFilter;
class NLModelDocument;
class NLNInputFilter;

// What the effects window's list keeps of an effect: its name and three
// fields (for the host's effects: the effect type and 2).
struct SPluginRecord {
  std::string name;  // at most 256 characters
  uint32_t word = 0;
  int16_t value = 0;
  int32_t extra = 0;
};

// Which effect a drag object makes when dropped.
enum class DragPluginKind {
  FilterPlugin,        // a plug-in module's filter
  TransitionPlugin,    // a plug-in module's transition
  CustomFilter,        // a saved filter settings file
  CustomTransition,    // a saved transition settings file
  HostFilter,          // one of the host's own filters
  HostTransition,      // one of the host's own transitions
};

class CDragPlugin : public CDragObject {
 public:
  explicit CDragPlugin(DragPluginKind kind) : kind_(kind) {}
  DragPluginKind Kind() const { return kind_; }

  // Keeps the path (the module, the settings file, or bin folder plus name
  // for the host's effects), clears the record, takes the media kind (2
  // sound, else 1) and length 0; then a transition's default length is one
  // second of the composition, and saved filter settings take their stored
  // length in the composition's rate (a file that cannot be read throws).
  void SetPlugin(NLModelDocument* document, const std::string& path, bool audio);
  void SetPluginRecord(const SPluginRecord& record);
  const SPluginRecord& GetPluginRecord() const { return record_; }
  uint32_t GetRecordWord() const { return record_.word; }
  int16_t GetRecordShort() const { return record_.value; }
  int32_t GetRecordLong() const { return record_.extra; }
  const std::string& GetPluginPath() const { return path_; }
  int16_t GetMediaKind() const { return mediaKind_; }
  int32_t GetDefaultLength() const { return defaultLength_; }

  bool HasVideo() const override { return mediaKind_ == 1; }
  bool HasAudio() const override { return mediaKind_ == 2; }
  // Transitions go on a track's media row, filters on its effect rows.
  bool IsTrackItem() const override { return IsTransition(); }
  bool IsFilterTrackItem() const override { return !IsTransition(); }
  bool IsTransition() const override;

  // The timeline effect this object stands for, in the composition's rate
  // (header: where saved settings are read). A filter of no length of its
  // own covers effectLength. A module whose component name cannot be read
  // throws.
  std::unique_ptr<NLFilter> MakeEffect(NLModelDocument* document, NLNInputFilter* composition,
                                       int32_t effectLength) const;
  // Makes the effect and places it at the time on the track's row (mode 1
  // insert, 2 overwrite) inside the editor's open group.
  void DropAt(NLCompositionEditor* editor, int32_t track, int32_t row, int32_t time,
              int32_t effectLength, int16_t mode) const;

 private:
  DragPluginKind kind_;
  std::string path_;
  int16_t mediaKind_ = 1;
  SPluginRecord record_;
  int32_t defaultLength_ = 0;
};

// A drag list of effects from the effects window.
class CDragPluginObjectList : public CDragObjectList {
 public:
  using CDragObjectList::CDragObjectList;

  // The drop's mode: all transitions overwrite; others insert while Shift is
  // held, else overwrite.
  static int16_t ModeFor(bool allTransitions, bool shift);
  // The answer of the effects drop menu: false for none (0) or its cancel
  // item (2); item ID_DROP_INSERT_ALL inserts, any other overwrites.
  static bool ModeFromMenuItem(long item, int16_t* mode);
  static constexpr long kDropMenu = 510;
  static long DefaultMenuItem(int16_t mode) {
    return mode == 1 ? ID_DROP_INSERT_ALL : ID_DROP_OVERLAY_ALL;
  }

  int16_t GetDropMode() const { return mode_; }
  void SetDropMode(int16_t mode) { mode_ = mode; }
  // Takes the mode from the Shift key; 1.
  long ChooseDropMode() override;

  // One row: the drop's own, with no length on a media row, else the list's
  // total length or, below 1, the effect length.
  void BuildDropTrackInfos(int32_t track, int32_t row, int32_t time, const DropRowGeometry& layout,
                           long effectLength, DropTrackInfoList* list) const override;

  // Places every effect at the time on the track's row as one undoable
  // step: a null task first (a group an earlier failure left open goes),
  // then one drop group around all of them.
  void DropEffects(NLCompositionEditor* editor, int32_t time, int32_t effectLength, int32_t track,
                   int32_t row);

  static constexpr short kDropGroup = 34;

 private:
  int16_t mode_ = 2;
};

// The component name an effect module file carries; nullopt when the file
// cannot be read as a module or names none.
std::optional<std::string> GetPluginComponentName(const std::string& path);

// Offers the list under the effects-objects format.
std::unique_ptr<CCustomOleDataSource> MakePluginDragSource(
    std::unique_ptr<CDragPluginObjectList> list);
// The effect drag list behind a data object, or null.
CDragPluginObjectList* PluginDragListOf(const COleDataObject* data);
