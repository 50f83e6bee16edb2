// libFuzzer target: the host's taking of release entries, which the image
// writes into the host's release ring.  The input's first word is the
// release HP the shadow says, the rest fills the ring's entries (eight of
// 32 bytes); the host sends four frames first, so that entries may name
// its buffers, free ones or none.  Each input also decodes and prints
// as one release entry.  Nothing the image writes makes the host read
// outside the ring or free a buffer twice.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "host/data_ring_host.h"
#include "host/wlfw_host.h"
#include "hostlink/hostlink.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static std::vector<uint8_t> mem(64 * 1024);
    std::memset(mem.data(), 0, mem.size());
    hostlink::host_memory m;
    m.base = mem.data();
    m.size = (uint32_t)mem.size();
    host::host_mem_alloc alloc(m);
    host::data_ring_host dr(m, alloc, [](uint32_t, uint32_t) { return true; });
    if (!dr.open(8, 8, 256))
        return 0;
    const uint8_t frame[64] = {};
    host::tcl_data_entry f;
    for (int i = 0; i < 4; i++)
        dr.send(frame, sizeof frame, f);

    host::wbm_release one;
    if (host::decode_release(data, size, one))
        (void)host::release_line(one);

    uint32_t hp = 0;
    if (size >= 4)
        std::memcpy(&hp, data, 4);
    const size_t ring_bytes = 8 * host::WBM_RELEASE_BYTES;
    const size_t n = size > 4 ? (size - 4 < ring_bytes ? size - 4 : ring_bytes) : 0;
    if (n != 0)
        std::memcpy(m.at(dr.release_ring_bus(), (uint32_t)ring_bytes), data + 4, n);
    /* Shadow word 1 is the release HP. */
    uint8_t *shadow = m.at(dr.shadow_bus(), 16);
    if (shadow != nullptr)
        std::memcpy(shadow + 4, &hp, 4);
    std::vector<host::wbm_release> out;
    const uint32_t before = dr.in_flight();
    const uint32_t got = dr.reap(out);
    if (got != out.size() || dr.in_flight() > before || got > 7)
        __builtin_trap();
    for (const host::wbm_release &r : out)
        (void)host::release_line(r);
    return 0;
}
