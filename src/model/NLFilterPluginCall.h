#pragma once
// One call of an effect plug-in: the component call block of the plug-in
// interface, whose parameter slots are pointer-sized (the effect and its
// host table go as they are; 16-bit values are widened with their sign).
// NLFilter builds one per call through the component registry.
#include "plugin_abi/MQComponent.h"

using NLFilterPluginCall = MQComponentCall;
