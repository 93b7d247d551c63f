#pragma once
// The transport commands of the monitor's panes: play, step, go to a mark
// or an end, and mark. The timeline takes the step, go-to and mark commands
// too, and the project document hands the play commands to the monitor
// from whichever window they come, so they are named here, below all three.

enum TransportCommand : long {
  kCmdPaneSpecific = 32807,  // the active pane's own command (the source pane's sound controls)
  kCmdLoop = 32808,
  kCmdPlay = 32809,
  kCmdPlayInToOut = 32810,
  kCmdPlayToNextMark = 32811,
  kCmdStop = 32812,
  kCmdBack10 = 32813,
  kCmdBack1 = 32814,
  kCmdForward1 = 32815,
  kCmdForward10 = 32816,
  kCmdGoToIn = 32817,
  kCmdGoToOut = 32818,
  kCmdGoToFirst = 32819,
  kCmdGoToLast = 32820,
  kCmdClearIn = 32821,
  kCmdMarkIn = 32822,
  kCmdMarkOut = 32823,
  kCmdClearOut = 32824,
  kCmdClearMarks = 32825,
};
