#pragma once
// The notices a project document sends its dependents (its windows, their
// directors and the drags under way).

enum DocumentNotice : long {
  kNoticeStoreWindowState = 8001,  // before a save: windows store their state
  kNoticeDocumentClosing = 8002,   //
  kNoticeIdleTick = 8003,          // info: pointer to 0; each idle pass of the message loop
};
