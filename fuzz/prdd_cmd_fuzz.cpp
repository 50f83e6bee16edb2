// libFuzzer target of the PRDD report's host command: each input is a run
// of steps on a fresh report, every step either the PRDD command with an
// argument list of any count (a heap array of exactly that many words, so
// that a read past it is a finding), a full or partial update on a
// channel, or a reset time of a frequency.  The slots never exceed four,
// and the hot-path pointers either are unset or point into a slot.
//
// Input: steps of {kind byte, count byte, then count words for a command,
// or a 16-bit frequency and a flags byte for an update, or a 16-bit
// frequency and a 32-bit time for a reset time}.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "phy/dbg/phyrf_debug_stats.h"
#include "phy/phyrf_chan_switch.h"
#include "phy/phyrf_ctx.h"

namespace {

bool in_slots(const void *p)
{
    const phyrf_prdd_state *s = phyrf_prdd_state_get();
    const uint8_t *b = reinterpret_cast<const uint8_t *>(s->slot);
    const uint8_t *q = static_cast<const uint8_t *>(p);
    return p == nullptr || (q >= b && q < b + sizeof(s->slot));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    phyrf_debug_PrddInit(1);
    phyrf_phy_ctx *phy = phyrf_GetPhyCtx(0);
    wal_channel &cur = phyrf_cs_state_get()->cur_chan;
    const wal_channel saved = cur;
    size_t at = 0;
    while (at + 2 <= size) {
        const uint8_t kind = data[at] % 3u, count = data[at + 1];
        at += 2;
        if (kind == 0) {
            const uint32_t n = count % 40u;
            if (at + 4u * n > size)
                break;
            std::unique_ptr<uint32_t[]> a(new uint32_t[n ? n : 1]);
            memcpy(a.get(), data + at, 4u * n);
            at += 4u * n;
            phyrf_debug_PrddCmd(n, n ? a.get() : nullptr);
        } else if (kind == 1) {
            if (at + 3 > size)
                break;
            const uint16_t f = (uint16_t)(data[at] | data[at + 1] << 8);
            cur.mhz = cur.band_center_freq1 = f;
            cur.flags = data[at + 2];
            at += 3;
            uint32_t slot = 0;
            if (phyrf_debug_PrddUpdateBasicInfo(phy, count, count & 1u, &slot) && slot >= PHYRF_PRDD_REPORT_MAX)
                abort();
        } else {
            if (at + 6 > size)
                break;
            uint32_t t;
            memcpy(&t, data + at + 2, 4);
            phyrf_debug_PrddResetTime((uint32_t)(data[at] | data[at + 1] << 8), t, count, count >> 4);
            at += 6;
        }
        phyrf_debug_PrddTxPower(phy, (int8_t)count);
        phyrf_debug_PrddAniLevel(phy, count);
        const phyrf_prdd_state *s = phyrf_prdd_state_get();
        if (!in_slots(s->p_pwr_min) || !in_slots(s->p_ani_min) || !in_slots(s->p_nf))
            abort();
    }
    cur = saved;
    phyrf_debug_PrddInit(1);
    return 0;
}
