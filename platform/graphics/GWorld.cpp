// Pixel worlds: the implementation follows.
#include "graphics/GWorld.h"
