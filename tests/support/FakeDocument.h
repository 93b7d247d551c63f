#pragma once
// A project document that holds what the engine asks it for, for tests of the
// model and the editors (their test programs link the model). Set the fields;
// the calls it receives are counted.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "model/ModelServices.h"
#include "model/NLLinkRegistry.h"

namespace testsupport {

class FakeDocument : public NLModelDocument {
 public:
  FakeDocument() = default;
  explicit FakeDocument(std::string projectPath) : path(std::move(projectPath)) {}
  std::string GetPathName() const override { return path; }
  NLLinkRegistry& GetLinkRegistry() override { return registry; }
  NLHeader* GetHeader() override { return header; }
  NLNInputFilter* GetTopComposition() override { return top; }
  void CreateBlankMovie(const NLProjectPreferences&) override { ++blankMovies; }
  uint32_t GetSoundSampleRate() const override { return sampleRate; }
  void NotifyRenderer(long notice, void*) override { notices.push_back(notice); }
  void* GetCompositionMovie() override { return compositionMovie; }
  bool WantsPlayCopies() const override { return playCopies; }

  std::string path = "/tmp/project.mtq";
  NLLinkRegistry registry;
  NLHeader* header = nullptr;
  NLNInputFilter* top = nullptr;
  int blankMovies = 0;
  std::vector<long> notices;
  void* compositionMovie = nullptr;
  bool playCopies = false;
  uint32_t sampleRate = 48000u << 16;
};

}  // namespace testsupport
