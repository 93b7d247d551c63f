// The editor's entry point. The application shell is not built yet: the
// program wires its services, loads its resources and ends cleanly.
#include <cstdio>

#include "startup/StartUp.h"

int main(int, char**) {
  if (!montaq::StartUp()) {
    std::fprintf(stderr,
                 "montaq: the project toolkit or the resource library could not be started\n");
    return 1;
  }
  return 0;
}
