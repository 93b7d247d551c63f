#pragma once
// What the sequencer drag tests share: a document's editing set (from the
// editing tests), a view of a given visible range, and the keyboard.
#include <gtest/gtest.h>

#include "EditingTestSupport.h"
#include "app/toolkit/DragTask.h"
#include "editing/NLSequencerTimeConverter.h"
#include "editing/NLTrackLayout.h"
#include "ui/testing/FakeInputState.h"
#include "ui/InputState.h"
#include "ui/UiConstants.h"

namespace seqtest {

class FakeTrackView : public DragTaskView {
 public:
  AutoScrollView GetAutoScrollView() const override { return view; }
  bool ScrollViewBy(CSize) override { return false; }
  CWnd* DragWindow() override { return nullptr; }
  AutoScrollView view{CRect(0, 0, 800, 200), CRect(0, 0, 800, 200), 4000};
};

class SeqEditTest : public edittest::EditingTest {
 protected:
  void SetUp() override { ui::SetInputState(&keys); }
  void TearDown() override {
    ui::SetInputState(nullptr);
    edittest::EditingTest::TearDown();
  }
  void LoadTimeline(const std::string& text) {
    Load(text);
    converter = std::make_unique<NLSequencerTimeConverter>(30, composition.get());
    // The default scale: 4 pixels a frame, 200 frames in view.
  }
  // The client point of a time (the view is not scrolled).
  CPoint At(int32_t time, int y = 10) const { return CPoint(converter->TimeToPixel(time), y); }

  ui::FakeInputState keys;
  FakeTrackView view;
  std::unique_ptr<NLSequencerTimeConverter> converter;
};

// Tracks 80 pixels high, one under the other from the top.
class Tracks : public NLTrackListGeometry {
 public:
  int GetTrackTop(int32_t track) const override { return (track - 1) * 80; }
  int GetTrackHeight(int32_t) const override { return 80; }
};

}  // namespace seqtest
