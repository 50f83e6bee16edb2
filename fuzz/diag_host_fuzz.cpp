// libFuzzer target of the host's decoder of the diag channel's extended
// message records: any bytes, any length.  A decoded record's text and
// arguments lie in its bytes, and its printed line, with any format and
// any arguments, starts with "diag: ".
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "host/diag_host.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<uint8_t> copy(data, data + size);  // exact-size heap block
    host::diag_ext_msg m;
    if (!host::diag_ext_msg_decode(copy.data(), copy.size(), m))
        return 0;
    if (20 + 4 * m.args.size() + m.text.size() + 1 > size || m.args.size() != copy[2])
        abort();
    if (host::diag_ext_msg_line(m).compare(0, 6, "diag: ") != 0)
        abort();
    return 0;
}
