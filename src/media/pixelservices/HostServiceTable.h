#pragma once
// The host service table every effect hands its plug-in: 94 entries in a
// frozen order (platform/plugin_abi/MQHostEntries.h types each one). The
// entries that are not pixel services live in HostServiceTable.cpp, the
// effect input services in EffectCalls.cpp, the pixel services in their
// own files behind a slot here that looks their maps up first. The three
// slots without a service (40, 51, 64) answer kMQHostNotProvided.
#include <cstdint>
#include <string>

#include "plugin_abi/MQHostEntries.h"

class NLFilter;
class NLHeader;

namespace media {

// The table, filled once; its address stays valid until the program ends.
const MQHostTable& HostServiceTable();
// Registers the table with the model (RegisterHostServices), so every
// effect that installs its callbacks from then on copies it, and makes the
// host's guard the one the pixel services run under. Called at start-up.
void InstallHostServices();

// The effect's output frame: the project's frame (settings 352 and 356)
// scaled by the 16.16 scales of the effect's attribute record of kind 1,
// rounded to whole pixels. A size outside 0..16383 fails with -50.
void EffectFrameSize(NLFilter& effect, int32_t* width, int32_t* height);

// The text of kMQHostGetSettingsNames and its record (the block is the
// caller's to free with kMQHostDisposeBlock); exposed for tests and fuzzing
// of the bounds.
std::string SettingsNamesText(NLFilter& effect, MQSettingsNamesRecord* record, int32_t flags);

// The effect a plug-in names; -50 for null.
NLFilter& EffectOf(MQEffectRef effect);
// The header of the effect's document (else the current document's); -50
// when there is none.
NLHeader& HeaderOf(NLFilter* effect);

}  // namespace media
