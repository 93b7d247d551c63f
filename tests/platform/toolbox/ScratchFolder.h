#pragma once
// A scratch folder under the test build's temporary folder, removed with
// everything in it when the test ends.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/TempFolder.h"

using ScratchFolder = testsupport::TempFolder;
