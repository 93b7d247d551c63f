#pragma once
// The program's start-up wiring. A lower layer that needs a service of a
// higher one declares a small seam (a hook table, an interface, a setter)
// and works with a harmless default until the seam is filled; this is where
// the program fills every one of them, so no seam is left to chance.

namespace montaq {

// Installs every service the layers expect from above: the interchange
// functions the storage toolkit calls (media start-up included), the
// dialog layer's alert boxes for the failure routine, the movie layer's
// codec, compression and sound components. Safe to call more than once.
void InstallServices();

// The whole start of the program: the services, then the program's
// resource library. Answers false when the resources cannot be loaded, in
// which case nothing can be shown and the program must end.
bool StartUp();

}  // namespace montaq
