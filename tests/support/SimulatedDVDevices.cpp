// Every test program talks to simulated DV decks, whatever the machine it
// runs on has; a test that wants another backend installs it, or sets the
// variable itself, once it runs.
#include <stdlib.h>

namespace {

[[maybe_unused]] const bool gSimulatedDecks = [] {
  setenv("MONTAQ_DV_BACKEND", "sim", 1);
  return true;
}();

}  // namespace
