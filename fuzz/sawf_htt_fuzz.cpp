// libFuzzer target of the host's service-class HTT messages: byte 0 picks
// the handler (apply, remove, query, MSDU-queue reconfiguration) and
// bits 2-7 how many MSDU-queue information records exist (for peers that
// do not exist); the rest is the message, handed over in a buffer of
// exactly its length.  Any overread, overwrite or assertion is a finding:
// class ids, peer ids, queue numbers and lengths come from the host.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/cmnos/cmnos_allocram.h"
#include "wal/sawf.h"
#include "wal/wal_tqm.h"

namespace {

alignas(64) uint8_t g_arena[1u << 16];

void (*const k_handlers[4])(uint8_t *, uint32_t) = {
    sawf_htt_h2t_apply, sawf_htt_h2t_remove, sawf_htt_h2t_query, sawf_htt_h2t_sdwf_msduq_recfg_req_hdlr};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool inited = false;
    if (!inited) {
        inited = true;
        cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, g_arena, sizeof(g_arena), 8, CMNOS_ALLOCRAM_SOC_ARENA);
        sawf_init();
    }
    if (size < 1)
        return 0;
    std::vector<uint32_t> made;
    for (uint32_t i = 0; i < (uint32_t)(data[0] >> 2); i++) {
        const uint32_t idx = wal_tqm_alloc_msduq_info(100 + i, i % 8, i % 5);
        if (idx != WAL_TQM_MSDUQ_INFO_NONE)
            made.push_back(idx);
    }
    const size_t n = size - 1;
    uint8_t *msg = n != 0 ? static_cast<uint8_t *>(malloc(n)) : nullptr;
    if (msg != nullptr)
        memcpy(msg, data + 1, n);
    k_handlers[data[0] & 3u](msg, (uint32_t)n);
    free(msg);
    for (uint32_t idx : made)
        wal_tqm_free_msduq_info(idx);
    return 0;
}
