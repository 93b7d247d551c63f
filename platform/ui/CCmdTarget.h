#pragma once
// The root of every object that can receive commands: the application,
// windows and dialogs. Command routing grows on this class; for now it only
// gives the family one virtual root.

class CCmdTarget {
 public:
  CCmdTarget() = default;
  virtual ~CCmdTarget() = default;
  CCmdTarget(const CCmdTarget&) = delete;
  CCmdTarget& operator=(const CCmdTarget&) = delete;
};
