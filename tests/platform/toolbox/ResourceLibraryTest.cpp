/*
 * Checks the current resource source, a setting shared by the whole process, and the loading of
 * resource libraries from disk. Lookups by id go to whichever module was set last and find nothing
 * when none is set. Loading failures must give a null module and an error code, and the library
 * path follows an environment variable that the test puts back.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "toolbox/ResourceTable.h"
#include "support/TestPaths.h"

using namespace toolbox;

TEST(ResourceSource, LookupsReadTheCurrentSource) {
  DialogTemplate d;
  d.caption = "Progress";
  d.items.resize(1);
  d.items[0].id = 19001;
  d.items[0].className = "msctls_progress32";
  auto bytes = WriteResourceTable(
      {{kStringType, 19062, {'W', 'o', 'r', 'k'}}, {kDialogType, 19005, EncodeDialog(d)}});
  auto module = ReadResourceTable(bytes.data(), bytes.size());
  ASSERT_TRUE(module);

  SetResourceSource(nullptr);
  EXPECT_FALSE(LoadResourceString(19062));
  EXPECT_FALSE(LoadDialogTemplate(19005));

  SetResourceSource(module.get());
  EXPECT_EQ(CurrentResourceSource(), module.get());
  EXPECT_EQ(LoadResourceString(19062), "Work");
  // 19005 exists only as a dialog, so asking for a string with that id must fail.
  EXPECT_FALSE(LoadResourceString(19005));
  auto t = LoadDialogTemplate(19005);
  ASSERT_TRUE(t);
  // The template was encoded without setting an id, so this one comes from the table's key.
  EXPECT_EQ(t->id, 19005);
  EXPECT_EQ(t->caption, "Progress");
  ASSERT_EQ(t->items.size(), 1u);
  EXPECT_EQ(t->items[0].className, "msctls_progress32");
  SetResourceSource(nullptr);
}

TEST(ResourceSource, LibraryThatCannotBeLoaded) {
  std::string dir = testsupport::TestTmp();
  std::string notLibrary = dir + "/not-a-library.so";
  FILE* f = std::fopen(notLibrary.c_str(), "wb");
  ASSERT_TRUE(f);
  // This file exists and can be read, which separates a failed load from a missing path.
  std::fputs("plain text, not a shared object", f);
  std::fclose(f);

  struct Case {
    std::string path;
    OSErr err;
  };
  const Case cases[] = {
      {"", resFNotFound},
      {dir + "/missing.so", resFNotFound},
      {dir, resFNotFound},  // a folder
      {notLibrary, resFNotFound},
  };
  for (const Case& c : cases) {
    // Starts as success, so the check below passes only if the loader writes the error.
    OSErr err = noErr;
    EXPECT_EQ(LoadResourceLibrary(c.path, &err), nullptr) << c.path;
    EXPECT_EQ(err, c.err) << c.path;
  }
  std::remove(notLibrary.c_str());

  // The program folder comes from MONTAQ_APP_DIR when it is set.
  const char* old = std::getenv("MONTAQ_APP_DIR");
  // Copied because setenv may invalidate the pointer that getenv returned.
  std::string saved = old ? old : "";
  setenv("MONTAQ_APP_DIR", (dir + "/nowhere").c_str(), 1);
  EXPECT_EQ(ProgramResourceLibraryPath(), dir + "/nowhere/MontaqRes.so");
  EXPECT_FALSE(LoadProgramResources());
  if (old)
    setenv("MONTAQ_APP_DIR", saved.c_str(), 1);
  else
    unsetenv("MONTAQ_APP_DIR");
}
