/*
 * Stands in for what effects talk to, so that a test can script the answers and read back the
 * calls. Plug-in calls arrive at one entry function, which answers from a single shared state and
 * logs them; the editor, sequencer, monitor and controls fakes keep their own records. The fixture
 * empties the registry and the shared state before each test, then installs its four fakes. A test
 * then registers a plug-in, sets its answers and builds the effect.
 */
#pragma once
// An effect plug-in registered in-process under a name, whose answers the
// tests choose and whose calls they read back; fakes of the editor, the
// sequencer, the controls window and the monitor the effects talk to.
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ModelTestSupport.h"
#include "graphics/GWorld.h"
#include "model/NLFilter.h"
#include "toolbox/ComponentRegistry.h"

namespace modeltest {

// A 32-bit world filled with one BGRA colour.
struct World {
  GWorldPtr world = nullptr;
  // The fill is copied as it lies in memory: on a little-endian machine 0xFF0000FF gives blue 255,
  // green 0, red 0, alpha 255. The Rect takes top, left, bottom, right, hence h before w.
  World(int16_t w, int16_t h, uint32_t fill = 0) {
    Rect r{0, 0, h, w};
    EXPECT_EQ(QTNewGWorld(&world, k32BGRAPixelFormat, &r, nullptr, nullptr, 0), noErr);
    for (int16_t y = 0; y < h; ++y)
      for (int16_t x = 0; x < w; ++x) std::memcpy(Pixel(Map(), x, y), &fill, 4);
  }
  ~World() { DisposeGWorld(world); }
  PixMapHandle Map() const { return GetGWorldPixMap(world); }
  // Steps by the map's row bytes, since rows may be padded beyond width * 4. With 64 bytes a row,
  // pixel (3, 2) lies at 2 * 64 + 3 * 4 = 140.
  static uint8_t* Pixel(PixMapHandle map, int x, int y) {
    return reinterpret_cast<uint8_t*>(GetPixBaseAddr(map)) + y * GetPixRowBytes(map) + x * 4;
  }
};

// Registered names share this one state, so two plug-ins in a test give the same answers and write
// to the same log.
struct FakePlugin {
  std::set<int32_t> implemented;
  // An entry here wins over the implemented set, even when it is 0.
  std::map<int32_t, int32_t> capabilities;  // can-do answers of capabilities
  std::map<int32_t, int32_t> results;       // call answers by selector (0 when absent)
  int32_t instanceError = 0;                // set on each call when not 0
  // Returned as the answer to an open call; 0 lets the plug-in open.
  int32_t refuseOpen = 0;
  std::vector<std::string> log;  // "10002(4,261)" ...
  std::vector<MQComponentCall> calls;

  static FakePlugin& State() {
    static FakePlugin state;
    return state;
  }
  // Open, close and can-do are answered at once and never logged. Other calls are recorded first
  // and then judged, so a selector that is not implemented still shows up in the log before
  // kMQBadSelector goes back.
  static int32_t Entry(MQComponentCall* call, void*) {
    FakePlugin& p = State();
    switch (call->selector) {
      case kMQOpen:
        return p.refuseOpen;
      case kMQClose:
        return 0;
      case kMQCanDo: {
        int32_t selector = int32_t(call->params[0]);
        if (p.capabilities.count(selector)) return p.capabilities[selector];
        return p.implemented.count(selector) ? 1 : 0;
      }
      default:
        break;
    }
    p.calls.push_back(*call);
    std::string entry = std::to_string(call->selector);
    int slots = call->paramBytes / 8;
    // These selectors carry their telling values in slots 2 and 3, the preview call in 3 and 4;
    // other entries are the bare selector number.
    if (call->selector == kMQParameterChanged || call->selector == kMQPlayPreview)
      entry += "(" + std::to_string(call->params[2]) + "," + std::to_string(call->params[3]) + ")";
    if (call->selector == kMQPreview)
      entry += "(" + std::to_string(call->params[3]) + "," + std::to_string(call->params[4]) + ")";
    (void)slots;
    p.log.push_back(entry);
    if (!p.implemented.count(call->selector)) return kMQBadSelector;
    // The instance error is set beside the return value, not in place of it: a call can answer 0
    // and still leave an error.
    if (p.instanceError) call->cm->setInstanceError(call->instance, p.instanceError);
    return p.results.count(call->selector) ? p.results[call->selector] : 0;
  }
  static Component Register(const std::string& name, OSType subtype = kMQPluginOneInput,
                            OSType maker = FOUR_CHAR("MNTQ")) {
    toolbox::ComponentResource resource;
    resource.type = kMQEffectPluginType;
    resource.subtype = subtype;
    resource.manufacturer = maker;
    resource.name = name;
    return toolbox::ComponentRegistry::Instance().Register(resource, &Entry);
  }
  static void Reset() { State() = FakePlugin{}; }
};

class FakeEditor : public NLEffectEditor {
 public:
  // Notes the list and time, then lets the real editor code set the value, so key frames do change
  // under test.
  bool SetParameterValue(NLFilter& effect, NLKeyFrameList& list, const void* value, int32_t time,
                         int flag, int32_t index) override {
    recorded.push_back(list.GetName() + "@" + std::to_string(time));
    return NLEffectEditor::SetParameterValue(effect, list, value, time, flag, index);
  }
  void BeginUndoGroup(int nameIndex) override {
    groups.push_back("begin " + std::to_string(nameIndex));
  }
  void EndUndoGroup(bool failed) override { groups.push_back(failed ? "failed" : "end"); }
  NLFilter* GetSelectedFilter() override { return selected; }
  std::vector<std::string> recorded;
  std::vector<std::string> groups;
  NLFilter* selected = nullptr;
};

class FakeSequencer : public NLSequencerServices {
 public:
  bool HasSequencer() override { return true; }
  int32_t GetCurrentTime() override { return now; }
  bool IsCurrentTimeInComponent(NLComponent&) override { return inside; }
  void Broadcast(long notice) override { notices.push_back(notice); }
  int32_t now = 0;
  bool inside = true;
  std::vector<long> notices;
};

class FakeMonitor : public NLMonitorServices {
 public:
  bool HasMonitor() override { return true; }
  void GetMonitorRect(int16_t r[4]) override { std::copy(rect, rect + 4, r); }
  // The address of frameSize serves as a non-null token for "there is a frame"; it holds two
  // sizes, not pixels.
  void* GetFXFrame() override { return frame ? &frameSize : nullptr; }
  bool GetFXFrameSize(int16_t* w, int16_t* h) override {
    // Without a frame the outputs keep whatever the caller put in them.
    if (!frame) return false;
    *w = frameSize[0], *h = frameSize[1];
    return true;
  }
  void ClearFXFrame() override { frame = false; }
  // Counts even when a frame already exists, and clearing does not lower the count, so framesMade
  // shows needless remakes.
  void NewFXFrame(int16_t w, int16_t h) override {
    frame = true;
    frameSize[0] = w, frameSize[1] = h;
    ++framesMade;
  }
  void SetEffectMode() override { ++effectModes; }
  void RefreshFXMonitor() override { ++refreshes; }
  int16_t rect[4] = {0, 0, 320, 240};
  bool frame = false;
  int16_t frameSize[2] = {0, 0};
  int framesMade = 0, effectModes = 0, refreshes = 0;
};

class FakePages : public NLFilterPages {
 public:
  explicit FakePages(int16_t count) : count_(count) {}
  int16_t CountPages() const override { return count_; }
  void SetControlValue(int16_t controlID, const void*) override { shown->push_back(controlID); }
  // Every control of page p "is" the address of byte p * 256 + its low byte.
  void* GetControl(int16_t page, int16_t controlID) override {
    return windows + page * 256 + (controlID & 0xFF);
  }
  static inline char windows[16 * 256];
  // Has to be set before the first SetControlValue; NewFilterPages points it at the vector in
  // FakeControls, which must outlive the pages.
  std::vector<int16_t>* shown = nullptr;

 private:
  int16_t count_;
};

class FakeControls : public NLControlsServices {
 public:
  std::unique_ptr<NLFilterPages> NewFilterPages(NLFilter&) override {
    // The default of 0 means an effect gets no pages at all; a test that wants them sets the count
    // before they are requested.
    if (pages == 0) return nullptr;
    auto made = std::make_unique<FakePages>(pages);
    made->shown = &shown;
    return made;
  }
  void ShowFilterPages(NLFilter&, int16_t page) override { shownPages.push_back(page); }
  void UpdateForSelection() override { ++selectionUpdates; }
  int16_t pages = 0;
  std::vector<int16_t> shown, shownPages;
  int selectionUpdates = 0;
};

// A model fixture with the fakes installed and a clean plug-in registry.
class EffectTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    // The registry is one instance for the whole process, so entries from an earlier test would
    // otherwise still be found by name.
    toolbox::ComponentRegistry::Instance().Reset();
    FakePlugin::Reset();
    SetEffectEditor(&editor_);
    SetSequencerServices(&sequencer_);
    SetMonitorServices(&monitor_);
    SetControlsServices(&controls_);
  }
  void TearDown() override {
    toolbox::ComponentRegistry::Instance().Reset();
    ModelTest::TearDown();
  }
  FakePlugin& Plugin() { return FakePlugin::State(); }

  FakeEditor editor_;
  FakeSequencer sequencer_;
  FakeMonitor monitor_;
  FakeControls controls_;
};

}  // namespace modeltest
