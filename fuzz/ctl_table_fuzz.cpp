// libFuzzer target of the CTL engine's host and board input: CTL block
// fragments of any length, sequence, end flag and total from the host, and
// a board CTL block of any bytes (rules, power and array-gain indices,
// exception entries and their index) that the limits of a channel are
// computed from.  Every fragment lies in a heap allocation of exactly its
// length and the board block in a board image of the common section alone,
// so a read past either stops the run; every cell of the limit table is at
// most 126.  The block's heavy-clip maps and indexes then set the channel's
// heavy-clip offsets, and the per-packet lookup reads them for rates of
// every family, with and without an effective bandwidth.
//
// Input: byte 0 the number of fragments (low 4 bits), then per fragment a
// 16-bit length and that many bytes; the rest is the board's CTL block
// (zeros past the input).  Then a channel: 16-bit frequency, mode, flags.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "phy/ctl/phyrf_ctl.h"
#include "phy/phyrf/phyrf_regulatory_ctl.h"
#include "phy/phyrf_bdf_view.h"
#include "phy/phyrf_chan_switch.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "types/wal_channel.h"

namespace {

constexpr uint32_t k_common_bytes = 40960;
constexpr uint32_t k_push_arena = 3;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    alignas(64) static uint8_t arena[64u << 10];
    cmnos_allocram_arena_set(k_push_arena, arena, sizeof arena, 8, k_push_arena);
    phyrf_ctl_forget();
    phyrf_regulatory_ctl_reset();
    if (size < 5)
        return 0;
    const uint16_t mhz = (uint16_t)(data[0] | data[1] << 8);
    const uint8_t mode = data[2], flags = data[3];
    const uint32_t frags = data[4] & 0xFu;
    size_t at = 5;
    for (uint32_t i = 0; i < frags && at + 2 <= size; i++) {
        size_t len = (size_t)(data[at] | data[at + 1] << 8);
        at += 2;
        if (len > size - at)
            len = size - at;
        std::unique_ptr<uint8_t[]> f(new uint8_t[len ? len : 1]);
        memcpy(f.get(), data + at, len);
        phyrf_ctl_SetCtlTable((uint32_t)len, len ? f.get() : nullptr);
        at += len;
    }
    std::vector<uint8_t> img(k_common_bytes, 0);
    memcpy(img.data() + PHYRF_CTL_BLOCK_AT, data + at, std::min<size_t>(size - at, PHYRF_CTL_BLOCK_BYTES));
    img[402] = 0; /* no band sections */
    phyrf_bdf_view_override(img.data(), (uint32_t)img.size());
    const uint8_t rec[2] = {(uint8_t)(data[3] & 0xF0u), (uint8_t)(data[2] & 0xF0u)};
    phyrf_regulatory_StoreCtlParams(1, rec, sizeof rec);
    wal_channel c{};
    c.mhz = c.band_center_freq1 = mhz;
    c.phy_mode = mode;
    c.flags = flags;
    /* The pushed block (when one loaded) or the board's. */
    phyrf_ctl_ComputeCtlPowerTable(&c);
    const int8_t *t = &phyrf_ctl_engine_get()->table[0][0][0][0][0][0];
    for (uint32_t i = 0; i < PHYRF_CTL_TABLE_BYTES; i++)
        if (t[i] > PHYRF_CTL_NO_LIMIT)
            abort();
    phyrf_ctl_engine_get()->push_active = 0;
    phyrf_ctl_engine_get()->push_state = PHYRF_CTL_PUSH_IDLE;
    phyrf_ctl_ComputeCtlPowerTable(&c);
    for (uint32_t ocb = 0; ocb <= PHYRF_CTL_OCB_IDS; ocb++)
        (void)phyrf_ctl_GetCtlExceptionValue(mhz, ocb, data[3] >> 4, flags >> 3);
    phyrf_ctl_SetHeavyClipOffset(c, data[2] & 0xFu, data[3] & 3u);
    wal_channel &cur = phyrf_cs_state_get()->cur_chan;
    const wal_channel saved = cur;
    cur = c;
    static constexpr uint16_t k_rates[] = {0, 4, 12, 28, 92, 116, 140, 224, 380, 412, 460, 476};
    for (uint16_t rix : k_rates) {
        const uint32_t rflags = (uint32_t)(data[1] & 7u) << 21 | (data[0] & 1u) << 28 | data[4];
        int16_t targets[2] = {126, 126};
        (void)phyrf_ctl_GetCtlPwrPerChain(data[1], rix, rflags, targets, 2, 0);
        (void)phyrf_ctl_GetCtlPwrPerChain(data[1], rix, rflags, targets, 2, (int8_t)data[0], 4, mhz & 0xFFFu);
    }
    cur = saved;
    (void)phyrf_ctl_GetCtlExceptionTableSize();
    (void)phyrf_ctl_SetCtlExceptionParm(data[2], data[3], mhz, (int8_t)data[4]);
    phyrf_bdf_view_override(nullptr, 0);
    return 0;
}
