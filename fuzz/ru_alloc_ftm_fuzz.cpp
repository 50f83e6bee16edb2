// The RU allocator's factory-test allocation and unit-test command with
// any input: byte 0 the number of candidates (0-16), byte 1 the request's
// pattern bandwidth, then the phy's transmit configuration as the factory
// test's command would leave it (tone plan, clients, rates), then
// unit-test words (four bytes each) for the static RU slots and setters.
// The allocation answers 0 with every candidate on an RU of the pattern's
// bandwidth, or 3 with every candidate dropped; a static slot holds at
// most four RUs that exist at its bandwidth.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "sched/ru_alloc.h"
#include "sched/ru_alloc_testing.h"

namespace {

void check(bool ok)
{
    if (!ok)
        abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    ru_alloc_cfg_reset();
    const uint32_t n = data[0] % 17u, pat_bw = data[1] % RU_BWS;
    size_t at = 2;
    ru_ftm_tx_cfg *cfg = ru_alloc_ftm_tx_cfg(0);
    *cfg = ru_ftm_tx_cfg{};
    const size_t take = size - at < sizeof *cfg ? size - at : sizeof *cfg;
    memcpy(static_cast<void *>(cfg), data + at, take);
    at += take;
    g_ru_alloc_cfg.features |= 1u << 12;

    static ru_alloc_ctx ctx;
    ctx = ru_alloc_ctx{};
    ctx.category = 2;
    ru_input in{};
    in.gen = cfg->mode == RU_FTM_MODE_EHT ? RU_GEN_EHT : RU_GEN_HE;
    in.flags = RU_F_MODE0;
    in.ppdu_time = 2000;
    in.pats.pat_mask = 1;
    in.pats.n_pat = 1;
    in.pats.n_order = 1;
    in.pats.pat[0].bw = (uint8_t)pat_bw;
    in.pats.pat[0].chan_mask = (uint16_t)((1u << (1u << pat_bw)) - 1u);
    std::vector<ru_peer_rec> peers(n);
    std::vector<ru_candidate> cands(n);
    ru_cand_list list, dropped;
    ru_cand_list_init(&list);
    for (uint32_t i = 0; i < n; i++) {
        peers[i].aid = (uint16_t)(i + 1);
        peers[i].rate_series = 1;
        cands[i].ru = &peers[i];
        ru_cand_list_append(&list, &cands[i]);
    }
    ru_result res{};
    const uint32_t st = ru_alloc(&ctx, &in, &list, &dropped, &res);
    check(st == RU_ALLOC_OK || st == RU_ALLOC_FACTORY_FAIL);
    check(list.count + dropped.count == n);
    if (st == RU_ALLOC_FACTORY_FAIL) {
        check(list.count == 0);
    } else {
        for (const ru_candidate *c = list.first; c != nullptr; c = c->next) {
            const ru_area &a = c->ru->area[0];
            check(a.ru_size[0] < RU_SIZES);
            check(a.ru_index[0] < ru_alloc_ru_count(pat_bw, a.ru_size[0], in.gen));
        }
    }

    std::vector<uint32_t> words;
    for (; at + 4 <= size && words.size() < 64; at += 4)
        words.push_back((uint32_t)data[at] | (uint32_t)data[at + 1] << 8 | (uint32_t)data[at + 2] << 16 |
                        (uint32_t)data[at + 3] << 24);
    if (!words.empty()) {
        ru_alloc_ut_cmd(&ctx, (uint32_t)words.size(), words.data(), pat_bw);
        for (uint32_t g = 0; g < 2; g++)
            for (uint32_t m = 0; m < RU_MODES; m++) {
                const ru_static_slot &s = ctx.static_slot[g][m];
                if (!s.enabled)
                    continue;
                check(s.n >= 1 && s.n <= RU_STATIC_MAX_USERS);
                for (uint32_t i = 0; i < s.n; i++)
                    check(s.index[i] < ru_alloc_ru_count(s.bw, s.size[i], g));
            }
    }
    ru_alloc_cfg_reset();
    return 0;
}
