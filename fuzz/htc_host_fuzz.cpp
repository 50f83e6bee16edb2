// libFuzzer target: the host's HTC frame parsing with any bytes an image
// may send: the frame header and trailer, the credit records, the connect
// response and the printed line.  A parsed frame must describe bytes of
// the input only (a finding aborts).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/htc_host.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    host::htc_rx_frame f;
    std::string why;
    if (host::htc_frame_parse(data, size, f, &why)) {
        if (f.payload.size() + f.trailer_len > size)
            abort();
        host::htc_connect_resp r;
        (void)host::htc_connect_resp_parse(f.payload.data(), f.payload.size(), r);
    }
    std::vector<host::htc_credit> credits;
    (void)host::htc_trailer_parse(data, size, credits);
    if (credits.size() > size)
        abort();
    host::htc_connect_resp r;
    (void)host::htc_connect_resp_parse(data, size, r);
    (void)host::htc_frame_line(true, 0, data, size);
    (void)host::htc_frame_line(false, 1, data, size);
    return 0;
}
