// A container's table of contents as text: what the TOC of the file holds,
// object by object in id order, one line per value and per data segment.
// Tests compare it with golden texts, so a change of what we write shows as
// a readable difference; the tocdump tool prints it for any container file.
#pragma once

#include "storage/container/Container.h"

#include <string>

namespace cm {

std::string DumpTOC(CMContainer container);

}  // namespace cm
