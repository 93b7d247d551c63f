#include <gtest/gtest.h>

#include "graphics/QImageBridge.h"

TEST(GWorldHeaders, Compile) { SUCCEED(); }
