// The folder listing and the picture-rectangle drag.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <unistd.h>

#include "app/CDirectory.h"
#include "app/base/CPixMapWndTask.h"
#include "support/TempFolder.h"

namespace {

// Checks a folder listing and the arithmetic that moves or resizes a rectangle inside a picture.
// The listing and rectangle tests run from tables, the latter calling PixMapDragRect directly with
// a state that carries the start rectangle, the picture size and what earlier offsets settled. The
// last test drives the same arithmetic through CPixMapWndTask, with a fake window that records the
// rectangle and the capture.
std::string CurrentDirectory() {
  char buffer[PATH_MAX];
  return ::getcwd(buffer, sizeof buffer) ? buffer : "";
}

TEST(DirectoryTest, ListsMatchingFilesOnlyAndLeavesTheCurrentDirectory) {
  testsupport::TempFolder folder("listing");
  folder.File("b.mtp");
  folder.File("a.mtp");
  folder.File("notes.txt");
  folder.File(".hidden.mtp");
  folder.Folder("sub.mtp");
  // The folder's own name matches the pattern and so does the file in it. Neither may be listed:
  // folders are skipped and the scan does not descend.
  folder.File("sub.mtp/inner.mtp");
  const std::string before = CurrentDirectory();
  struct Case {
    std::string folder;
    const char* pattern;
    std::vector<std::string> names;
  } cases[] = {
      {folder.path(), "*.mtp", {"a.mtp", "b.mtp"}},
      {folder.path() + "/", "*.mtp", {"a.mtp", "b.mtp"}},
      {folder.path(), "*.doc", {}},
      {folder / "missing", "*", {}},
  };
  for (const Case& c : cases) {
    CDirectory dir(c.folder, c.pattern);
    EXPECT_EQ(dir.Scan(), int(c.names.size())) << c.folder << " " << c.pattern;
    EXPECT_EQ(dir.GetFileList(), c.names);
    if (!c.names.empty()) {
      // File names are numbered from 1, so number 1 is the front of the list.
      EXPECT_EQ(dir.GetFileName(1), c.names.front());
    }
    EXPECT_EQ(CurrentDirectory(), before);
  }
  // Neither "made" nor "here" exists yet, so MakeFolder has to create both levels.
  CDirectory missing(folder / "made/here", "*");
  EXPECT_FALSE(missing.Exists());
  EXPECT_TRUE(missing.MakeFolder());
  EXPECT_TRUE(missing.Exists());
  EXPECT_EQ(CurrentDirectory(), before);
}

TEST(PixMapDragTest, MovesStayInsideThePictureAndConstrainToOneAxis) {
  struct Case {
    const char* name;
    CRect start;
    std::vector<CPoint> offsets;  // successive mouse offsets
    uint32_t keys;
    CRect expected;
  } cases[] = {
      {"free move", {10, 10, 50, 40}, {{5, 7}}, 0, {15, 17, 55, 47}},
      {"kept inside left/top", {10, 10, 50, 40}, {{-30, -30}}, 0, {0, 0, 40, 30}},
      {"kept inside right/bottom", {10, 10, 50, 40}, {{100, 100}}, 0, {60, 60, 100, 90}},
      {"shift: larger vertical first", {10, 10, 50, 40}, {{3, 5}, {20, 6}}, kDragShiftKey,
       {10, 16, 50, 46}},
      {"shift: tie is vertical", {10, 10, 50, 40}, {{4, 4}, {9, 1}}, kDragShiftKey,
       {10, 11, 50, 41}},
      {"shift: horizontal stays", {10, 10, 50, 40}, {{6, 2}, {1, 30}}, kDragShiftKey,
       {11, 10, 51, 40}},
  };
  for (const Case& c : cases) {
    PixMapDragState state;
    state.start = c.start;
    state.picture = CSize(100, 90);
    CRect r;
    // Offsets count from the start rectangle, not from the previous step: {3, 5} then {20, 6} ends
    // at top 10 + 6 = 16. The state must outlive the loop because the first offset fixes the axis;
    // after {6, 2} the move {1, 30} still goes sideways.
    for (CPoint o : c.offsets) r = PixMapDragRect(state, o, c.keys);
    EXPECT_EQ(r, c.expected) << c.name;
  }
}

TEST(PixMapDragTest, ResizesKeepOnePixelThePictureAndTheAspect) {
  struct Case {
    const char* name;
    uint32_t edges;
    CPoint offset;
    // An empty size leaves width and height independent.
    CSize aspect;
    CRect expected;
  } cases[] = {
      {"right edge past the left", kEdgeRight, {-100, 0}, {}, {10, 10, 11, 40}},
      {"bottom past the picture", kEdgeBottom, {0, 500}, {}, {10, 10, 50, 90}},
      {"top past the picture", kEdgeTop, {0, -50}, {}, {10, 0, 50, 40}},
      {"left and top to a point", kEdgeLeft | kEdgeTop, {60, 60}, {}, {49, 39, 50, 40}},
      {"corner keeps 4:3", kEdgeRight | kEdgeBottom, {40, 0}, {4, 3}, {10, 10, 50, 40}},
      {"right edge: height follows", kEdgeRight, {40, 0}, {4, 3}, {10, 10, 90, 70}},
      {"right edge cut at the bottom", kEdgeRight, {50, 0}, {1, 1}, {10, 10, 90, 90}},
      {"left edge cut at the top", kEdgeLeft, {-10, 0}, {1, 1}, {10, 0, 50, 40}},
  };
  for (const Case& c : cases) {
    PixMapDragState state;
    state.start = CRect(10, 10, 50, 40);
    state.picture = CSize(100, 90);
    state.edges = c.edges;
    state.aspect = c.aspect;
    // With 1:1 and the right edge moved by 50, the width stops at the picture's side at 90. The
    // height would then end at 100, below the picture's 90, so both sides come down to 80.
    CRect r = PixMapDragRect(state, c.offset, 0);
    EXPECT_EQ(r, c.expected) << c.name;
    EXPECT_GE(r.Width(), 1) << c.name;
    EXPECT_GE(r.Height(), 1) << c.name;
  }
}

class FakePictureWindow : public PixMapDragWindow {
 public:
  CRect GetSelectionRect() const override { return rect; }
  void SetSelectionRect(const CRect& r) override {
    rect = r;
    ++sets;
  }
  CSize GetPictureSize() const override { return {100, 100}; }
  // Halving makes the scale visible: (40, 40) to (60, 50) in the window is (10, 5) in the picture.
  CPoint WindowToPicture(CPoint p) const override { return {p.x / 2, p.y / 2}; }
  void BeginCapture() override { captured = true; }
  void EndCapture() override { captured = false; }
  CRect rect{10, 10, 30, 30};
  int sets = 0;
  bool captured = false;
};

TEST(PixMapDragTest, ANormalReleaseKeepsTheResultACancelRestores) {
  for (bool accept : {true, false}) {
    FakePictureWindow window;
    {
      // The inner scope ends the task before the checks. Its destructor releases the capture and,
      // without Accept, puts the old rectangle back.
      CPixMapWndTask task(window, 0, CPoint(40, 40), CSize(), false);
      EXPECT_TRUE(window.captured);
      task.Track(0, CPoint(60, 50), CSize());  // picture offset (10, 5)
      EXPECT_EQ(window.rect, CRect(20, 15, 40, 35));
      if (accept) task.Accept();
    }
    EXPECT_FALSE(window.captured);
    EXPECT_EQ(window.rect, accept ? CRect(20, 15, 40, 35) : CRect(10, 10, 30, 30));
  }
}

}  // namespace
