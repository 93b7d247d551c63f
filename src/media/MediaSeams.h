#pragma once
// The media engine behind the model's seams.

namespace media {

// Installs the engine's media engine and movie layer behind the model's
// MediaEngine() and MovieLayer(). Called once at start-up (and by tests that
// need the real engine); the objects live until the process ends.
void InstallMediaSeams();

}  // namespace media
