#pragma once
// The document's capture command, which the capture layer above fills at
// start-up: it shows the capture window for the document. Empty until then
// (the command is then not offered).
#include <functional>

class CMontaqDoc;

using CaptureCommand = std::function<void(CMontaqDoc& doc)>;

void SetCaptureCommand(CaptureCommand command);
const CaptureCommand& GetCaptureCommand();
