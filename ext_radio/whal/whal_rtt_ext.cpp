/*
 * Ranging rate word and ring register set-up of the attached build
 * (whal_rtt_ext.h).
 */
#include "ext_radio/whal/whal_rtt_ext.h"

#include "ext_radio/regbase/wlsx_base.h"
#include "ext_radio/wal/wal_rate_ext.h"
#include "platform/cmnos/cmnos_assert.h"
#include "whal/whal_sring.h"

namespace {

constexpr uint32_t k_rate_code_bits = 31u;

/* The record keeps addresses in 4 bytes: this image's pointers. */
static_assert(sizeof(const char *) == 4, "an assertion record holds 4-byte text addresses");

uint32_t le32(const uint8_t *p) { return p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24; }

}  // namespace

uint32_t whal_rtt_rate_word(const whal_rtt_frame *frame, uint32_t *out)
{
    if (frame == nullptr)
        return 0;
    const uint32_t bw = wal_rc_flags_bw(frame->rate_params);
    /* The bandwidth bits come from the host: an index past 320 MHz has no
     * row rather than stopping the lookup. */
    const uint32_t rix = wal_rate_lookup_checked(frame->rate_code, bw, WAL_PUNCT_NONE);
    if (rix > WAL_RATE_EXT_LAST_RIX)
        return 0;
    if (out != nullptr)
        *out = wal_rate_table_ext.rows[rix].kbps[wal_rc_flags_gi(frame->rate_params)];
    return frame->rate_code & k_rate_code_bits;
}

uint32_t whal_tcl_ring_setup(uint32_t ofs, whal_sring *ring, const uint8_t *assert_rec, uint32_t end)
{
    const uint32_t addr = wlsx_base + ofs;
    const uintptr_t desc = whal_sring_alloc_hp_tp();
    if (end == 1) {
        ring->head_ptr = addr;
        ring->tail_ptr = desc;
    } else {
        ring->tail_ptr = addr;
        ring->head_ptr = desc;
    }
    if (desc == 0) {
        const char *text = reinterpret_cast<const char *>(static_cast<uintptr_t>(le32(assert_rec)));
        const char *file = reinterpret_cast<const char *>(static_cast<uintptr_t>(le32(assert_rec + 4)));
        const uint32_t line = assert_rec[8] | (uint32_t)assert_rec[9] << 8;
        cmnos_assert_fail(text, file, line);
    }
    return wlsx_base;
}
