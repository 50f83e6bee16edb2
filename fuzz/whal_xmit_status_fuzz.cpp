// libFuzzer target of what the MAC writes back after a PPDU, as the
// completion path reads it: the previous transmission's MPDU entries and
// list information that the retry-list builder of a type-6 descriptor
// copies from, and the status records, acknowledgement bitmap, starting
// sequence numbers and window flags of a user's status.  Byte 0 picks the
// path.  The previous list is a heap block of exactly the bytes the
// builder may read, so an overread is a finding; after every build the
// descriptor's MPDU positions must form an unbroken chain of TLVs up to the
// list's marker (a failed build must leave the initialiser's layout), and
// the user status must stay within its codes and counts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/cmnos/cmnos_allocram.h"
#include "whal/whal_xmit.h"
#include "whal/whal_xmit_control.h"

namespace {

constexpr uint32_t kPrevBytes = 32 * 64 + 160;
constexpr uint32_t kEntries = 1672; /* type 6: block offset of the MPDU entries */
constexpr uint32_t kMarker = 3720;  /* and of the list's 0x108 marker */

alignas(64) uint8_t g_desc[4096 + 256];
alignas(64) uint8_t g_golden[4096];

uint32_t rd32(const uint8_t *p)
{
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

/* Copies up to n input bytes into dst (the rest zero); returns the bytes taken. */
size_t take(uint8_t *dst, size_t n, const uint8_t *&data, size_t &size)
{
    const size_t k = size < n ? size : n;
    memcpy(dst, data, k);
    memset(dst + k, 0, n - k);
    data += k;
    size -= k;
    return k;
}

whal_dev g_dev;

void retry(const uint8_t *data, size_t size)
{
    whal_xmit_ppdu_desc_init(&g_dev, g_desc, WHAL_PPDU_DESC_TYPE_6, 0, 1);
    memcpy(g_golden, g_desc, sizeof(g_golden));
    whal_xmit_retry_state st;
    take(reinterpret_cast<uint8_t *>(st.w), sizeof(st.w), data, size);
    auto *prev = static_cast<uint8_t *>(malloc(kPrevBytes));
    take(prev, kPrevBytes, data, size);
    const int32_t r = whal_xmit_pdg_bypass_build_retry_list(0, g_desc, prev, &st);
    free(prev);
    if (r < -1 || r > 1)
        abort();
    if (r == -1 && memcmp(g_golden, g_desc, sizeof(g_golden)) != 0)
        abort();
    /* The MPDU positions: TLVs end to end, exactly up to the marker. */
    uint32_t off = kEntries;
    while (off < kMarker) {
        const uint32_t len = (rd32(g_desc + off) >> 10) & 0xFFFu;
        off += 8 + len;
    }
    if (off != kMarker)
        abort();
}

void user_status(const uint8_t *data, size_t size)
{
    whal_xmit_ppdu_desc_init(&g_dev, g_desc, WHAL_PPDU_DESC_TYPE_1, 0, 1);
    static whal_xmit_ack_rec ack;
    static whal_xmit_seq_rec seq;
    static uint32_t first[2], reason[1], rec4[11], rec5[1];
    static whal_xmit_sched_status sched;
    uint8_t ctl[8];
    take(ctl, sizeof(ctl), data, size);
    take(reinterpret_cast<uint8_t *>(&ack), sizeof(ack), data, size);
    take(reinterpret_cast<uint8_t *>(&seq), sizeof(seq), data, size);
    take(reinterpret_cast<uint8_t *>(first), sizeof(first), data, size);
    take(reinterpret_cast<uint8_t *>(reason), sizeof(reason), data, size);
    take(reinterpret_cast<uint8_t *>(rec4), sizeof(rec4), data, size);
    take(reinterpret_cast<uint8_t *>(rec5), sizeof(rec5), data, size);
    take(reinterpret_cast<uint8_t *>(&sched), sizeof(sched), data, size);

    /* The transmit path's own side is sound: a count the bitmap holds. */
    whal_xmit_user_status us{};
    uint64_t result = 0;
    const uint32_t words = 1 + ctl[0] % WHAL_XMIT_ACK_WORDS;
    for (uint32_t w = 0; w < words; w++)
        us.mpdu_bitmap[w] = ~0ull >> (ctl[1] % 64);
    us.mpdu_count = (ctl[2] | ctl[3] << 8) % (words * (64 - ctl[1] % 64) + 1);
    us.mpdu_start = (ctl[4] | ctl[5] << 8) & 0xFFFu;
    us.skip = ctl[6] & WHAL_XMIT_US_SKIP;
    us.result = &result;
    const whal_xmit_status_ptrs ptrs = {first, reason, (ctl[7] & 1) ? &ack : nullptr, (ctl[7] & 2) ? &seq : nullptr};
    /* The acknowledgement window is the transmit path's: the list's words. */
    const whal_xmit_user_info info = {&us,
                                      (ctl[7] & 4) ? &ptrs : nullptr,
                                      &sched,
                                      (ctl[7] & 8) ? rec4 : nullptr,
                                      rec5,
                                      static_cast<uint16_t>(ctl[7]),
                                      words * 64u,
                                      nullptr,
                                      0};
    whal_xmit_proc_user_status(&g_dev, g_desc, WHAL_PPDU_DESC_TYPE_1, &info);
    if (us.status > 4 || us.failed > us.mpdu_count || us.acked > 64 * WHAL_XMIT_ACK_WORDS)
        abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool init = [] {
        static uint8_t arena[16384];
        cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, arena, sizeof(arena), 8, CMNOS_ALLOCRAM_SOC_ARENA);
        whal_xmit_state_alloc();
        g_dev.regs = WHAL_PMAC0_REGS;
        return true;
    }();
    (void)init;
    if (size < 1)
        return 0;
    if (data[0] & 1)
        retry(data + 1, size - 1);
    else
        user_status(data + 1, size - 1);
    return 0;
}
