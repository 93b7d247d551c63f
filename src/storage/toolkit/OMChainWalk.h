#pragma once
// Walking one of a container's chains (objects, types or properties) the way
// the toolkit and the interchange interface both need it.
#include "storage/container/Container.h"

// Walks the chain from the object after `after` (from the first when none)
// until `stop` answers true for an object, and returns that object, or none
// at the chain's end. Every use the walk took is given back, the found
// object's too: toolkit handles are not counted, and a use left behind would
// keep an object from ever being deleted. The found object stays in the
// file, so a later walk may go on from it.
template <class Next, class Stop>
CMObject omfsWalkChain(CMContainer container, Next next, Stop stop, CMObject after = nullptr) {
  for (CMObject object = next(container, after); object;) {
    bool found = stop(object);
    CMObject following = found ? nullptr : next(container, object);
    CMReleaseObject(object);
    if (found) return object;
    object = following;
  }
  return nullptr;
}
