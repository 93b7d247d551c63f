// The movie layer's side of the end-to-end run: the programme the monitor
// window built, exported; the project's composition rendered by the
// program's renderer. A file of its own: the movie layer's names clash with
// the model's.
#include <cstdio>
#include <memory>

#include "EndToEndSupport.h"
#include "app/CMontaqDoc.h"
#include "app/NLOMFDoc.h"
#include "foundation/Failure.h"
#include "media/NLCompositionMovie.h"
#include "media/render/NLQTRenderer.h"
#include "media/render/RenderTracks.h"
#include "model/NLNInputFilter.h"
#include "monitor/MonitorWindow.h"
#include "monitor/MovieExport.h"

namespace e2e {

std::string Shell(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  if (pclose(pipe) != 0) return {};
  return out;
}

bool Run(const std::string& command) { return std::system(command.c_str()) == 0; }

std::string Probe(const std::string& path, const std::string& entries, const std::string& select) {
  return Shell("ffprobe -v error -select_streams " + select + " -show_entries " + entries +
               " -of default=nw=1:nk=1 '" + path + "'");
}

namespace {

CMonitorView* MonitorOf(CMontaqDoc& doc) {
  for (CView* view : doc.GetViews())
    if (auto* monitor = dynamic_cast<CMonitorView*>(view)) return monitor;
  return nullptr;
}

}  // namespace

ExportOutcome ExportProgramme(CMontaqDoc& doc, const std::string& path, bool sound) {
  ExportOutcome out;
  CMonitorView* monitor = MonitorOf(doc);
  if (!monitor || !monitor->Program() || !monitor->Program()->CompositionMovie()) {
    out.failure = "the monitor window shows no programme";
    return out;
  }
  ExportSettings settings;
  settings.kind = sound ? ExportKind::Wave : ExportKind::DVStream;
  settings.pal = gProjectIsPAL != 0;
  const MovieTime unit = settings.pal ? 1 : 100;
  ExportResult r = ExportMovie(monitor->Program()->CompositionMovie()->GetMovie(), 0, -1, unit,
                               path, settings);
  out.ok = r.ok();
  out.frames = long(r.frames);
  if (!r.ok()) out.failure = std::string(ExportStepName(r.failedStep)) + " " + std::to_string(r.error);
  return out;
}

ExportOutcome ExportProgrammeAsDV(CMontaqDoc& doc, const std::string& path) {
  return ExportProgramme(doc, path, false);
}

ExportOutcome ExportProgrammeSound(CMontaqDoc& doc, const std::string& path) {
  return ExportProgramme(doc, path, true);
}

ExportOutcome RenderProgramme(CMontaqDoc& doc, const std::string& path) {
  ExportOutcome out;
  NLNInputFilter* top = doc.GetTopComposition();
  if (!top) {
    out.failure = "no composition";
    return out;
  }
  try {
    NLQTRenderer& renderer = TheRenderer();
    NLCompositionRenderTarget target(*top, renderer, 720, gProjectIsPAL ? 576 : 480);
    renderer.BeginRender(target, path, 0, top->GetLengthCount(),
                         kRenderNoAudio | kRenderSilent | kRenderNoNaming);
    out.ok = true;
    out.frames = top->GetLengthCount();
  } catch (const CTCLException& e) {
    out.failure = "render failed: " + std::to_string(e.error);
  } catch (const std::exception& e) {
    out.failure = std::string("render failed: ") + e.what();
  }
  return out;
}

}  // namespace e2e
