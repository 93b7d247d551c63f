// The editor's entry point. The application shell is not built yet: the
// program starts and ends cleanly.
int main(int, char**) { return 0; }
