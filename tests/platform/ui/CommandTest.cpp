// Command routing and update handlers: the plain core, without windows.
#include <gtest/gtest.h>

#include "ui/CCmdTarget.h"

namespace {

// A small chain: a view routes to its document, then itself falls back to
// the frame, as the frames route.
struct RoutedTarget : CCmdTarget {
  CCmdTarget* next = nullptr;
  bool OnCmdMsg(UINT id, int code, void* extra, CmdHandlerInfo* info) override {
    if (CCmdTarget::OnCmdMsg(id, code, extra, info)) return true;
    return next != nullptr && next->OnCmdMsg(id, code, extra, info);
  }
};

}  // namespace

TEST(CommandRouting, TheFirstTargetOnTheChainWithAHandlerGetsTheCommand) {
  RoutedTarget frame, doc, view;
  view.next = &doc;
  doc.next = &frame;
  std::vector<std::string> ran;
  frame.MapCommand(100, [&] { ran.push_back("frame 100"); });
  doc.MapCommand(100, [&] { ran.push_back("doc 100"); });
  frame.MapCommand(101, [&] { ran.push_back("frame 101"); });
  view.MapCommandRange(34000, 39999, [&](UINT id) { ran.push_back("view " + std::to_string(id)); });
  view.MapCommand(34005, [&] { ran.push_back("view single"); });  // later entries win

  EXPECT_TRUE(view.OnCmdMsg(100, CN_COMMAND, nullptr, nullptr));
  EXPECT_TRUE(view.OnCmdMsg(101, CN_COMMAND, nullptr, nullptr));
  EXPECT_TRUE(view.OnCmdMsg(34002, CN_COMMAND, nullptr, nullptr));
  EXPECT_TRUE(view.OnCmdMsg(34005, CN_COMMAND, nullptr, nullptr));
  EXPECT_FALSE(view.OnCmdMsg(40000, CN_COMMAND, nullptr, nullptr));
  EXPECT_EQ(ran, (std::vector<std::string>{"doc 100", "frame 101", "view 34002", "view single"}));

  CmdHandlerInfo info;
  EXPECT_TRUE(view.OnCmdMsg(101, CN_COMMAND, nullptr, &info));
  EXPECT_EQ(info.target, &frame);
  EXPECT_EQ(ran.size(), 4u) << "asking whether a handler exists runs nothing";
}

TEST(CommandRouting, UpdateHandlersSetEnableCheckRadioAndText) {
  RoutedTarget frame, view;
  view.next = &frame;
  frame.MapCommand(1, [] {});
  frame.MapCommand(2, [] {});
  frame.MapUpdate(2, [](CCmdUI* ui) { ui->Enable(false); });
  view.MapUpdateRange(10, 12, [](CCmdUI* ui) {
    ui->SetRadio(ui->m_nID == 11);
    ui->SetText("Mode " + std::to_string(ui->m_nID));
  });
  view.MapCommandRange(10, 12, [](UINT) {});
  frame.MapUpdate(20, [](CCmdUI* ui) { ui->SetCheck(1); });

  struct Case {
    UINT id;
    bool handled, enabled;
    int checked;
    const char* text;
  };
  const Case cases[] = {
      {1, true, true, 0, ""},          // a handler and no update: enabled
      {2, true, false, 0, ""},         // the update handler disables it
      {3, false, false, 0, ""},        // nobody handles it: disabled
      {11, true, true, 1, "Mode 11"},  // radio in a range
      {12, true, true, 0, "Mode 12"},
      {20, false, true, 1, ""},  // an update alone leaves it enabled
  };
  for (const Case& c : cases) {
    const ui::CmdUIState s = ui::CmdUIProbe(&view, c.id);
    EXPECT_EQ(s.handled, c.handled) << c.id;
    EXPECT_EQ(s.enabled, c.enabled) << c.id;
    EXPECT_EQ(s.checked, c.checked) << c.id;
    EXPECT_EQ(s.text, c.text) << c.id;
  }
}
