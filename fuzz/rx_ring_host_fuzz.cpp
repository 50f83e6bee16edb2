// libFuzzer target: the host's taking of receive frames from its
// destination ring and of the firmware's tail on its refill ring, both
// written by the image or the MAC.  The input's first word is the head the
// MAC wrote, the second the refill tail the firmware wrote, the rest fills
// the destination ring's entries (eight of 32 bytes); the host has posted
// its four buffers first, so entries may name them, free ones or none.
// Nothing written there makes the host read outside its rings and
// buffers, take more frames than the ring holds, hand a buffer out twice
// or count buffers taken backwards.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "host/htt_host.h"
#include "host/rx_ring_host.h"
#include "host/wlfw_host.h"
#include "hostlink/hostlink.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static std::vector<uint8_t> mem(128 * 1024);
    std::memset(mem.data(), 0, mem.size());
    hostlink::host_memory m;
    m.base = mem.data();
    m.size = (uint32_t)mem.size();
    host::host_mem_alloc alloc(m);
    host::htt_host_ring refill;
    if (host::htt_rx_ring_setup_msgs(alloc, &refill).empty())
        return 0;
    host::rx_ring_host rx(m, alloc);
    if (!rx.open(refill, 8, 4, 256) || rx.post() != 4)
        return 0;
    uint32_t hp = 0, tp = 0;
    if (size >= 4)
        std::memcpy(&hp, data, 4);
    if (size >= 8)
        std::memcpy(&tp, data + 4, 4);
    const size_t ring_bytes = 8 * host::RX_DEST_ENTRY_BYTES;
    const size_t n = size > 8 ? (size - 8 < ring_bytes ? size - 8 : ring_bytes) : 0;
    if (n != 0)
        std::memcpy(m.at(rx.dest_ring().base, (uint32_t)ring_bytes), data + 8, n);
    std::memcpy(m.at(rx.dest_ring().hp_addr, 4), &hp, 4);
    std::memcpy(m.at(refill.tp_addr, 4), &tp, 4);
    const uint32_t taken = rx.taken();
    std::vector<host::rx_data_frame> out;
    const uint32_t got = rx.reap(out);
    if (got != out.size() || got > 7 || rx.out_on_rings() + got != 4 || rx.taken() < taken)
        __builtin_trap();
    for (const host::rx_data_frame &f : out)
        if (f.cookie >= 4 || f.bytes.size() > 256)
            __builtin_trap();
    /* What came back goes out again, once each. */
    if (rx.post() > got)
        __builtin_trap();
    return 0;
}
