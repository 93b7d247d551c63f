// Compiled only by the layering test, as the control for UpwardInclude.cpp:
// the toolkit links the container library, so it sees its header.
#include "storage/container/Container.h"
