#pragma once
// The changes an effect is told (NLFilter::NotifyChange) and hands on to
// its plug-in as the change code of the parameter-changed call
// (NLFilter::SendParameterChanged), with what each carries as its value,
// and the quality a told change renders the preview at.
#include <cstdint>

enum EffectChange : int16_t {
  kChangeRender = 1,                // the movie-layer effects draw their preview again; nothing else
  kChangeShown = 2,                 // the effect is shown at the current time; renders are held after it
  kChangeReleased = 3,              // no longer shown, or about to close; renders are let go
  kChangeParameter = 4,             // a parameter changed; value: the control id
  kChangePageReset = 5,             // the current page went back to its defaults; value: the page
  kChangePage = 6,                  // the current page changes; value: the new page
  kChangeKeyFrames = 8,             // key frames or settings changed under the current time
  kChangeRefresh = 9,               // the preview is drawn again (its option or a track changed)
  kChangeOutside = 10,              // the current time left the shown effect: told, never rendered
  kChangeTransitionPageReset = 11,  // a transition's page went back to its defaults
  kChangeTransitionRender12 = 12,   // codes the movie-layer transitions also draw again on
  kChangeTransitionRender13 = 13,
  kChangeDragEnded = 14,            // a slider drag ended; value: the control id
  kChangePreviewReleased = 15,      // the button went up over the effect monitor's picture
  kChangePickEnded = 17,            // a colour or opacity pick ended; value: the control id
  kChangeTransitionRender18 = 18,   // the last code a movie-layer transition takes
  kChangePreviewQuality = 20,       // the effect monitor's quality; value: the quality
  kChangeAfterShown = 22,           // follows kChangeShown while the current time is inside
};

// Preview qualities a change renders at.
constexpr int16_t kFullQuality = 256;
constexpr int16_t kHalfQuality = 128;
