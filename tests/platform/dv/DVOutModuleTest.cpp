/*
 * Loads the DV output module as a shared library and drives it through functions looked up by
 * name. Calls go from the test into the module and on through a host table to what stands behind
 * it: a fake in the first test, a DVOutputService with a simulated deck in the second. A table
 * must be accepted before the module is of use, since its storage is null until then, and the
 * later calls hand that storage pointer back. The last test leaves attaching to the module loader.
 */
#include "dv/DVOutModule.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SimTestSupport.h"
#include "dv/DVOutput.h"
#include "movie/DVCodecComponents.h"
#include "toolbox/ComponentRegistry.h"
#include "toolbox/ModuleLoader.h"
#include "support/TestPaths.h"

namespace {

// Holds one dlopen reference for the length of a test. If loading fails, the function pointers
// stay null, so tests assert on handle before they call anything.
struct Module {
  Module() {
    handle = dlopen((std::string(testsupport::AppDir()) + "/NoxDVOutLib.so").c_str(),
                    RTLD_NOW | RTLD_LOCAL);
    if (!handle) return;
    attach = reinterpret_cast<ModuleAttachProc>(dlsym(handle, "ModuleAttach"));
    storage = reinterpret_cast<GetDVOutStorageProc>(dlsym(handle, "GetDVOutStorage"));
    avail = reinterpret_cast<DVOutputAvailProc>(dlsym(handle, "DVOutputAvail"));
    skip = reinterpret_cast<SkipDVSyncDecodeProc>(dlsym(handle, "SkipDVSyncDecode"));
  }
  ~Module() {
    // While another reference to the library is held, dlopen returns the copy already loaded, with
    // its state, so each test gives its own reference back.
    if (handle) dlclose(handle);
  }
  void* handle = nullptr;
  ModuleAttachProc attach = nullptr;
  GetDVOutStorageProc storage = nullptr;
  DVOutputAvailProc avail = nullptr;
  SkipDVSyncDecodeProc skip = nullptr;
};

TEST(DVOutModule, AnswersThroughItsHostTableOnly) {
  Module m;
  ASSERT_NE(m.handle, nullptr) << dlerror();
  ASSERT_TRUE(m.attach && m.storage && m.avail && m.skip);
  std::vector<uint8_t> frame(dv::kPalFrameSize);
  dv::SyntheticSource(true)->Frame(0, frame.data());
  EXPECT_EQ(m.storage(), nullptr);  // not attached: no output
  int token = 0, skipped = 0;
  // Static, so the lambdas below can reach it without a capture. Its address doubles as the fake's
  // storage value, and it points at a local, so it is good only during this test.
  static int* gSkipped;
  gSkipped = &skipped;
  DVOutHostTable fake{kDVOutHostVersion, [] { return static_cast<void*>(&gSkipped); },
                      [](void*) { return 1; }, [](void* codec) { return codec ? 1 : 0; },
                      [](void*) { ++*gSkipped; }};
  // Version 0 is refused with -50, and the refusal does not stop the same table from attaching
  // next with the right version.
  EXPECT_EQ(m.attach(&fake, 0), -50);
  ASSERT_EQ(m.attach(&fake, kDVOutHostVersion), 0);
  void* storage = m.storage();
  EXPECT_EQ(storage, static_cast<void*>(&gSkipped));
  EXPECT_EQ(m.avail(frame.data(), uint32_t(frame.size()), &token, storage), 1);
  EXPECT_EQ(m.avail(frame.data(), uint32_t(frame.size()), nullptr, storage), 0);  // no codec
  EXPECT_EQ(m.avail(frame.data(), dv::kNtscFrameSize, &token, storage), 0);  // the header says PAL
  EXPECT_EQ(m.avail(frame.data(), uint32_t(frame.size()), &token, &token), 0);  // not its storage
  // Only the call with 1 reaches the host, so two calls leave the count at 1.
  m.skip(0, storage);
  m.skip(1, storage);
  EXPECT_EQ(skipped, 1);
}

TEST(DVOutModule, TheProgramsTableAsksForAnOpenDVCodecAndADeck) {
  dvsim::Bus b;
  ASSERT_EQ(InitDVFWDriver(), kDVFWNoErr);
  Module m;
  ASSERT_NE(m.handle, nullptr) << dlerror();
  dv::DVOutputService service;
  ASSERT_EQ(m.attach(dv::DVOutModuleHost(&service), kDVOutHostVersion), 0);
  void* storage = m.storage();
  EXPECT_EQ(storage, &service);
  movie::RegisterDVCodecComponents();
  ComponentInstance codec = OpenDefaultComponent(kImageCodecComponentType, FOUR_CHAR("dvcp"));
  ASSERT_NE(codec, nullptr);
  std::vector<uint8_t> frame(dv::kPalFrameSize);
  dv::SyntheticSource(true)->Frame(0, frame.data());
  // The call after the deck is added passes the same frame, codec and storage, so the deck alone
  // turns 0 into 1.
  EXPECT_EQ(m.avail(frame.data(), uint32_t(frame.size()), codec, storage), 0);  // no deck yet
  dv::SimDeck& deck = b.Deck();
  EXPECT_EQ(m.avail(frame.data(), uint32_t(frame.size()), codec, storage), 1);
  // Not null, but not an opened codec either: the program's table refuses it, where the fake above
  // took any non-null pointer.
  int other = 0;
  EXPECT_EQ(m.avail(frame.data(), uint32_t(frame.size()), &other, storage), 0);
  // Skipping the queue lets go of the ring; the next frame starts it again.
  service.Start();
  service.Present(frame.data(), frame.size());
  EXPECT_EQ(b.bus->SessionCount(deck.Ref()), 1);
  m.skip(1, storage);
  EXPECT_EQ(b.bus->SessionCount(deck.Ref()), 0);
  service.Present(frame.data(), frame.size());
  EXPECT_EQ(b.bus->SessionCount(deck.Ref()), 1);
  service.Stop();
  CloseComponent(codec);
}

}  // namespace

// The module loader hands the module the table registered under its name
// before anyone calls it, and a module that refuses its table is not used.
TEST(DVOutModule, TheModuleLoaderAttachesTheRegisteredTable) {
  const std::string path = std::string(testsupport::AppDir()) + "/NoxDVOutLib.so";
  dv::DVOutputService service;
  const DVOutHostTable* table = dv::DVOutModuleHost(&service);
  // The refused open must not block a retry: registering the name again with the right version
  // lets the same path load.
  toolbox::RegisterModuleHost("NoxDVOutLib", table, 0);  // too old: refused
  EXPECT_EQ(toolbox::OpenModule(path), nullptr);
  toolbox::RegisterModuleHost("NoxDVOutLib", table, kDVOutHostVersion);
  void* handle = toolbox::OpenModule(path);
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(toolbox::OpenModule(path), handle) << "loaded once";
  auto storage = reinterpret_cast<GetDVOutStorageProc>(dlsym(handle, "GetDVOutStorage"));
  ASSERT_NE(storage, nullptr);
  EXPECT_EQ(storage(), table->storage());
  EXPECT_NE(storage(), nullptr);
}
