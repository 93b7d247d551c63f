// The host's own effects of the build tree, registered as the program's
// start-up registers them (kept apart from the model's headers, whose time
// type has the same name as the movie layer's).
#include "movie/EffectSequence.h"
#include "support/TestPaths.h"

int RegisterBuiltHostEffects() { return movie::RegisterHostEffects(testsupport::AppDir()); }
