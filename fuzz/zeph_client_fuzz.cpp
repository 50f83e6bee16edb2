// libFuzzer target: the host's reading of a ZEPH message with any bytes an
// image may send.  A message whose header is taken must pack back to the
// same bytes (a finding aborts).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "host/zeph_client.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<uint8_t> raw(data, data + size);
    host::zeph_message m = host::zeph_unpack(raw);
    if (m.raw != raw)
        abort();
    if (m.header_ok && host::zeph_pack(m.ctrl, m.txn_id, m.msg_id, m.payload) != raw)
        abort();
    return 0;
}
