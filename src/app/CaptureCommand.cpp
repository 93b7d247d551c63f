/*
 * Keeps the one capture command in a function-local static, empty until it is set.
 */
#include "app/CaptureCommand.h"

namespace {
CaptureCommand& Command() {
  static CaptureCommand command;
  return command;
}
}  // namespace

void SetCaptureCommand(CaptureCommand command) { Command() = std::move(command); }

const CaptureCommand& GetCaptureCommand() { return Command(); }
