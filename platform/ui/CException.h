#pragma once
// Failures of the window framework that handlers may throw: the message loop
// catches a CException, lets it report itself and goes on.
#include <exception>
#include <string>

#include "ui/UiTypes.h"

class CException : public std::exception {
 public:
  const char* what() const noexcept override { return "window framework failure"; }
  // Tells the user (through the modal-answer seam); answers the box's answer.
  virtual int ReportError(UINT type = 0x30 /* exclamation */, UINT messageId = 0) const;
  // The text ReportError shows; false when there is none.
  virtual bool GetErrorMessage(std::string* text) const;
  // Kept for the callers that end a caught failure this way.
  void Delete() {}
};

// The user cancelled, or a data-exchange check failed and said so already:
// nothing more is reported.
class CUserException : public CException {
 public:
  int ReportError(UINT = 0, UINT = 0) const override { return 0; }
  const char* what() const noexcept override { return "cancelled by the user"; }
};

// A resource is missing or a drawing object could not be made.
class CResourceException : public CException {
 public:
  CResourceException() = default;
  CResourceException(UINT type, int id) : type_(type), id_(id) {}
  bool GetErrorMessage(std::string* text) const override;
  const char* what() const noexcept override { return "a resource is missing"; }
  UINT ResourceType() const { return type_; }
  int ResourceId() const { return id_; }

 private:
  UINT type_ = 0;
  int id_ = 0;
};
