// libFuzzer target of the host's decoder of the firmware's GPMs to
// Bluetooth: any bytes, any length.  A message shorter than 16 bytes is
// refused; a decoded one has a name and prints a line that starts with its
// type and opcode.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "host/bt_gpm.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<uint8_t> copy(data, data + size);  // exact-size heap block
    host::bt_gpm_decoded d;
    const bool ok = host::bt_gpm_decode(copy.data(), copy.size(), d);
    if (ok != (size >= host::BT_GPM_BYTES))
        abort();
    if (!ok)
        return 0;
    if (d.name.empty() || d.type != copy[4] || d.opcode != copy[5])
        abort();
    if (host::bt_gpm_line(d).compare(0, 12, "<- bt gpm 0x") != 0)
        abort();
    return 0;
}
