#pragma once
// A stand-in for the DV image codec components that records the selectors
// it is sent, answers the planar-size call with made-up numbers and can be
// told to fail a selector, to refuse to open or to fail its close. It is
// registered under the same descriptions as the real components, in a
// registry emptied for the test.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

#include "movie/CodecTable.h"
#include "movie/DVCodecComponents.h"
#include "toolbox/ComponentRegistry.h"
#include "toolbox/Memory.h"

namespace dvfake {

struct Log {
  std::vector<int16_t> calls;       // every selector sent, in order
  std::map<int16_t, int> failures;  // selector -> how many more calls fail
  ComponentResult failure = -8960;  // what a failing call answers
  OSErr openAnswer = noErr;         // non-zero: the component refuses to open
  OSErr closeAnswer = noErr;
  uint32_t settings[4] = {1, 0, 0, 0};  // the settings block (get and set)

  int Count(int16_t selector) const {
    int n = 0;
    for (int16_t s : calls) n += s == selector;
    return n;
  }
};

inline Log& TheLog() {
  static Log log;
  return log;
}

inline int32_t Entry(MQComponentCall* call, void*) {
  Log& log = TheLog();
  const intptr_t* p = call->params;
  switch (call->selector) {
    case kMQOpen:
      if (log.openAnswer) return log.openAnswer;
      *reinterpret_cast<void**>(p[0]) = &log;
      return noErr;
    case kMQClose:
      return log.closeAnswer;
    case kMQCanDo:
      return 1;
    case kMQVersion:
      return 1;
    default:
      break;
  }
  log.calls.push_back(call->selector);
  if (auto it = log.failures.find(call->selector); it != log.failures.end() && it->second > 0) {
    --it->second;
    return log.failure;
  }
  if (call->selector == kDVPlanarSizeSelect) {
    auto* r = reinterpret_cast<DVPlanarSizeParams*>(p[0]);
    r->size = int32_t(r->width) * r->height * 2;
    r->offset = int32_t(r->width) * r->height;
  } else if (call->selector == kImageCodecGetSettingsSelect) {
    Handle h = reinterpret_cast<Handle>(p[0]);
    SetHandleSize(h, 16);
    std::memcpy(*h, log.settings, 16);
  } else if (call->selector == kImageCodecSetSettingsSelect) {
    std::memcpy(log.settings, *reinterpret_cast<Handle>(p[0]), 16);
  }
  return noErr;
}

// Empties the registry and registers the fake under every DV codec type and
// planar format; the log starts empty.
class FakeDVComponents : public ::testing::Test {
 protected:
  void SetUp() override {
    toolbox::ComponentRegistry::Instance().Reset();
    TheLog() = Log{};
    for (OSType subtype : {kDVCNTSCCodecType, kDVCPALCodecType, kDVCWideNTSCCodecType,
                           kDVCWidePALCodecType, kN411PixelFormat, kN420PixelFormat}) {
      toolbox::ComponentResource r;
      r.type = kImageCodecComponentType;
      r.subtype = subtype;
      r.manufacturer = kNoxsManufacturer;
      r.name = "counting DV fake";
      toolbox::ComponentRegistry::Instance().Register(r, Entry);
    }
  }
  void TearDown() override { toolbox::ComponentRegistry::Instance().Reset(); }
  Log& log() { return TheLog(); }
};

}  // namespace dvfake
