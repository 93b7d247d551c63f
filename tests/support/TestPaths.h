#pragma once
// Where this build keeps what the tests read and write. The paths are
// compiled into one file of the test support, generated into the build tree
// (TestPaths.cpp.in), so no other test object holds where the checkout or
// the build is, and a clone elsewhere compiles its tests from the compiler
// cache.
#include <string>

namespace testsupport {

// The checkout's top folder (golden files, resources, sources to scan).
const char* SourceDir();
// The built program's folder: its resource library, modules and effects.
const char* AppDir();
// The build's folder of the tests' own files.
const char* TestTmp();
// The build's folder of what a run leaves to look at (screenshots).
const char* ArtifactDir();

// A file of the checkout, or one the build made, named by its path below
// the top folder of either (as montaq_built_files gives them).
std::string InSource(const std::string& relative);
std::string InBuild(const std::string& relative);

}  // namespace testsupport
