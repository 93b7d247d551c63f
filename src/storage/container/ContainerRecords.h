// The container library's own records: session, container, and the in-memory
// TOC (objects, their values and the values' segments), with the helpers
// every part of the library shares. Not for callers outside the library and
// its tests.
#pragma once

// Its parts, one header to a concern, each including the one before.
#include "storage/container/records/References.h"
