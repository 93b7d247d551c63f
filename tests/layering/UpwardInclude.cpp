// Compiled only by the layering test, which expects this to fail: the
// container library links nothing above it, so the toolkit's headers are not
// on its include path.
#include "storage/toolkit/OMTypes.h"
