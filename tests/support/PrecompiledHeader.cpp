// Builds the test framework's precompiled header that every test program
// shares; the program itself runs no test.
#include <gtest/gtest.h>
