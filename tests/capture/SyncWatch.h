#pragma once
// The capture tests answer fsync and fdatasync themselves (CaptureDocTest.cpp):
// while set, this sees each descriptor before it is synced, from whichever
// thread syncs it.
#include <atomic>

extern std::atomic<void (*)(int)> gWatchSync;
