// libFuzzer target: the host's HTT decoders with any bytes an image may
// send (target-to-host messages) or a host may log (host-to-target ones):
// each message turns into one printed line, never a read past its end.
#include <cstddef>
#include <cstdint>

#include "host/htt_host.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    (void)host::htt_t2h_line(data, size);
    (void)host::htt_h2t_line(data, size);
    if (size != 0)
        (void)host::htt_t2h_name(data[0]);
    return 0;
}
