#pragma once
// The FireWire libraries (libraw1394, libiec61883, libavc1394 and its
// librom1394), loaded by the FireWire backend when the driver starts, not
// with the program: a machine without them still runs everything but real
// DV devices. The backend calls them through one table of functions.
#include <libavc1394/avc1394.h>
#include <libavc1394/rom1394.h>
#include <libiec61883/iec61883.h>
#include <libraw1394/raw1394.h>

#include <array>
#include <string>

namespace dv::firewire {

#define MQ_RAW1394_FUNCTIONS(X)                                                                  \
  X(raw1394_new_handle)                                                                          \
  X(raw1394_new_handle_on_port) X(raw1394_destroy_handle) X(raw1394_get_port_info)               \
      X(raw1394_set_port) X(raw1394_get_fd) X(raw1394_set_userdata) X(raw1394_get_userdata)      \
          X(raw1394_loop_iterate) X(raw1394_set_bus_reset_handler) X(raw1394_update_generation)  \
              X(raw1394_get_generation) X(raw1394_busreset_notify) X(raw1394_get_nodecount)      \
                  X(raw1394_get_local_id) X(raw1394_set_fcp_handler) X(raw1394_start_fcp_listen) \
                      X(raw1394_stop_fcp_listen) X(raw1394_write) X(raw1394_iso_recv_init)       \
                          X(raw1394_iso_recv_start) X(raw1394_iso_xmit_init)                     \
                              X(raw1394_iso_xmit_start) X(raw1394_iso_stop)                      \
                                  X(raw1394_iso_shutdown)
#define MQ_IEC61883_FUNCTIONS(X) \
  X(iec61883_cmp_connect) X(iec61883_cmp_reconnect) X(iec61883_cmp_disconnect)
#define MQ_AVC1394_FUNCTIONS(X) X(avc1394_check_subunit_type)
#define MQ_ROM1394_FUNCTIONS(X) X(rom1394_get_guid)

struct FireWireFunctions {
#define MQ_FIREWIRE_FUNCTION(name) decltype(&::name) name = nullptr;
  MQ_RAW1394_FUNCTIONS(MQ_FIREWIRE_FUNCTION)
  MQ_IEC61883_FUNCTIONS(MQ_FIREWIRE_FUNCTION)
  MQ_AVC1394_FUNCTIONS(MQ_FIREWIRE_FUNCTION)
  MQ_ROM1394_FUNCTIONS(MQ_FIREWIRE_FUNCTION)
#undef MQ_FIREWIRE_FUNCTION
};

// The libraries by soname, in the order they are loaded.
enum FireWireLibrary { kRaw1394, kIec61883, kAvc1394, kRom1394, kFireWireLibraryCount };
using FireWireSonames = std::array<std::string, kFireWireLibraryCount>;
FireWireSonames DefaultFireWireSonames();

// Loads the libraries (once; later calls answer the first outcome). Null
// when one of them or one of its functions is missing, with `why` naming it.
const FireWireFunctions* LoadFireWireLibraries(std::string* why);

// For tests: the sonames the next load opens (the defaults again with
// DefaultFireWireSonames()), and a load that forgets the earlier outcome.
void SetFireWireSonamesForTest(const FireWireSonames& sonames);

}  // namespace dv::firewire
