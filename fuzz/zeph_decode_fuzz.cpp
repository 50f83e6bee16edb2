// libFuzzer target: arbitrary TLV bytes, as a host could send them, decoded
// against every message of the test service.  Any crash, sanitizer report
// or leak is a finding; the codec must answer with an error code instead.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/zeph/zeph_idl.h"
#include "tests/core/zeph_idl_test.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const zeph_idl_service_object svc = zeph_test::make_service();
    struct target {
        uint32_t type;
        uint16_t id;
    };
    static const target targets[] = {{0, 0x20}, {0, 0x21}, {1, 0x20}, {2, 0x30}};
    if (size < 1)
        return 0;
    const target &t = targets[data[0] % 4];
    // Exactly the structure's size, so that a write past it is a report.
    uint32_t len = 0;
    if (zeph_idl_get_msg_struct_len(&svc, t.type, t.id, &len) != 0)
        return 0;
    uint8_t *msg = new uint8_t[len];
    int32_t rc = zeph_idl_decode(&svc, t.type, t.id, data + 1, (uint32_t)(size - 1), msg, len);
    if (rc == 0) {
        // What decoded must encode again.
        uint8_t out[512];
        uint32_t n = 0;
        zeph_idl_encode(&svc, t.type, t.id, msg, len, out, sizeof out, &n);
    }
    delete[] msg;
    return 0;
}
