#pragma once
// The conversation between an effect and its plug-in beyond the table's
// plain entries: the frames of the effect's inputs (kMQHostFetchInput), the
// description of one input (kMQHostDescribeInput), the render facts
// (kMQHostGetRenderInfo), the effect's output handed back
// (kMQHostSetTrackAttribute), and the renders of the composition with only
// some of its layers switched on.
//
// Frames travel through the model as 32-bit pixel-map handles of the
// platform; a plug-in sees pixel maps of the engine. Fetching an input gives
// the plug-in a map of its own holding a copy of the input's frame
// (kMQHostDisposeObject disposes of it); setting the track attribute takes a
// map back as the effect's output frame.
#include <cstdint>

#include "graphics/PixMap.h"
#include "plugin_abi/MQHostEntries.h"

class NLFilter;
class NLPixMap;
struct NLFrameRequest;

namespace media {

// The table's entries of the same names.
intptr_t HostFetchInput(MQEffectRef effect, int32_t input, int16_t kind, int16_t* inOutKind,
                       int32_t time, int32_t value, const MQAttributeRecord* override) noexcept;
int32_t HostSetTrackAttribute(MQEffectRef effect, int16_t kind, int16_t code,
                              intptr_t value) noexcept;
int32_t HostDescribeInput(MQEffectRef effect, int16_t input, int32_t time,
                      MQInputDescription* out) noexcept;
int32_t HostGetRenderInfo(MQEffectRef effect, MQRenderInfo* out) noexcept;

// Selector 1 asked of the input with the kind word 2 at the time (in the
// effect's rate); the answer's value, 0 when none. With a frame request,
// movies under the input draw their picture at its size into a map they
// name in it.
intptr_t FetchInputFrame(NLFilter& effect, int32_t input, int32_t time, int32_t value,
                         NLFrameRequest* request = nullptr);

// Renders the current document's top composition at the time (in its
// rate) for the duration, with the video layers from firstTrack upward
// switched off, or with only the given track switched on. Every track's
// switch is as it was afterwards, also when the render fails. Answers the
// render's frame (a model frame handle, the caller's), null when none.
PixMapHandle RenderLayersFrom(int32_t firstTrack, int32_t time, int32_t duration, int32_t width,
                              int32_t height);
PixMapHandle RenderSingleLayer(int32_t track, int32_t time, int32_t duration);

// A new 32-bit map holding a copy of a model frame; -50 for a frame that is
// not 32-bit.
NLPixMap* NewPixMapFromFrame(PixMapHandle frame);
// A model frame holding a copy of a 32-bit map (the effect host's frame,
// which the renderer disposes of).
PixMapHandle NewFrameFromPixMap(NLPixMap& map);

}  // namespace media
