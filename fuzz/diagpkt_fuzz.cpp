// libFuzzer target: arbitrary bytes as a diag request from the host tool,
// through the request dispatcher and the diag-service commands a WLAN
// protection domain registers (test family, statistics, echo, stream query,
// delayed responses, echo tables, drain parameters).  The channel is open on
// the stand-in driver with a diag buffer of this file's own; every packet
// written back must be a well-formed response: a type-3 frame whose lengths
// add up and whose guard bytes follow the payload, or a type-4 delayed
// response.  Stress requests that would start threads are left out: those
// threads would outlive the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/diag/diag_lsm.h"
#include "core/diag/diag_svc.h"
#include "core/diag/diagbuf_mpd.h"
#include "core/diag/diagpkt.h"
#include "kora/kora.h"
#include "rootpd/diag_drv.h"

namespace {

alignas(8) uint8_t g_area[32768];

uint32_t u32(const std::vector<uint8_t> &b, size_t o)
{
    return b[o] | b[o + 1] << 8 | b[o + 2] << 16 | (uint32_t)b[o + 3] << 24;
}

void setup_once(void)
{
    static bool done = false;
    if (done)
        return;
    done = true;
    diag_kvi_handle = kora_kvi_open("/dev/diag", nullptr, 0);
    if (diag_kvi_handle < 0)
        abort();
    auto *cb = reinterpret_cast<diagbuf_mpd_type *>(g_area);
    cb->base = (uint32_t)(uintptr_t)(g_area + 128);
    cb->iSize = sizeof g_area - 128;
    cb->threshold = 0xFFFFFFFFu;
    diagmpd_buf = cb;
    diag_pd_id = 2;
}

bool starts_threads(const uint8_t *d, size_t n)
{
    if (n < 10 || d[0] != 0x4B || d[1] != 18 || d[4] != 0 || d[5] != 0)
        return false;
    uint16_t cmd = (uint16_t)(d[2] | d[3] << 8);
    if (cmd != 107 && cmd != 109 && cmd != 119)
        return false;
    return (d[6] | d[7] | d[8] | d[9]) != 0;
}

void check_packets(void)
{
    for (auto &p : rootpd_diag_take_packets()) {
        if (p.size() < 4)
            abort();
        uint32_t type = u32(p, 0);
        if (type == 4)
            continue;
        if (type != 3 || p.size() < 34 || u32(p, 12) != 0xDEADD00Du)
            abort();
        uint32_t used = u32(p, 20);
        if (used > u32(p, 16) || p.size() != used + 34 || p[32 + used] != 0xDE || p[33 + used] != 0xAD)
            abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    setup_once();
    if (size > DIAGPKT_RX_MAX + 1 || starts_threads(data, size))
        return 0;
    auto *cb = reinterpret_cast<diagbuf_mpd_type *>(g_area);
    cb->iHead = 0;
    cb->iTail = 0;
    diagdiag_buffering_mode = size & 1;
    diagdiag_tbl_reg_instance(2);
    /* The request as the receive thread hands it over, in a block of exactly
     * its length, so that a read past it is caught. */
    std::vector<uint8_t> rx(data, data + size);
    diagpkt_dispatch(size != 0 ? rx.data() : nullptr, (uint32_t)size);
    check_packets();
    diag_lsm_pkt_deinit();
    rootpd_diag_take_registrations();
    rootpd_diag_take_controls();
    rootpd_diag_take_calls();
    return 0;
}
