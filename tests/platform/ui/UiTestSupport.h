#pragma once
// Shared by the window framework's tests: the offscreen test application,
// a resource source holding hand-made templates, and a fixture that puts
// both in place and checks that every scripted question went as planned.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "toolbox/ResourceModule.h"
#include "ui/MemoryResources.h"
#include "ui/testing/UiTestApp.h"
#include "support/TestPaths.h"

using FakeResources = ui::MemoryResources;

class UiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_ = &ui::UiTestApp::Get(testsupport::AppDir());
    app_->Reset();
    previous_ = toolbox::CurrentResourceSource();
    toolbox::SetResourceSource(&res_);
  }
  void TearDown() override {
    toolbox::SetResourceSource(previous_);
    const std::vector<std::string> failures = app_->Reset();
    for (const std::string& f : failures) ADD_FAILURE() << "script failure: " << f;
    EXPECT_EQ(app_->Answers().Remaining(), 0u) << "answers left unused";
    EXPECT_EQ(app_->Runner().Remaining(), 0u) << "dialog scripts left unused";
  }

  ui::ScriptedModalAnswers& Answers() { return app_->Answers(); }
  ui::ScriptedModalRunner& Runner() { return app_->Runner(); }

  ui::UiTestApp* app_ = nullptr;
  const toolbox::ResourceModule* previous_ = nullptr;
  FakeResources res_;
};

inline toolbox::DialogItem Item(int32_t id, const char* cls, const char* text, int32_t x, int32_t y,
                                int32_t cx, int32_t cy,
                                uint32_t style = 0x50000000u /* child | visible */) {
  return ui::MakeDialogItem(id, cls, text, x, y, cx, cy, style);
}

inline toolbox::DialogTemplate Template(int32_t id, int32_t cx, int32_t cy,
                                        std::vector<toolbox::DialogItem> items,
                                        const char* caption = "") {
  toolbox::DialogTemplate t;
  t.id = id;
  t.cx = cx;
  t.cy = cy;
  t.style = 0x80C80000u;  // popup | caption | sysmenu
  t.caption = caption;
  t.items = std::move(items);
  return t;
}
