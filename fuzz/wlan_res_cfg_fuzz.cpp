// libFuzzer target of the host's resource configuration and MSDU-queue
// entries of the WMI init command.  The first 336 bytes are the resource
// TLV (shorter input is zero-padded), the next 8 the environment (MAC
// count, target peer limit, platform capability word, local-AFC byte), the
// rest MSDU-queue entries of 8 bytes.  An accepted configuration must stay
// inside every limit the module attaches rely on, and host MSDU-queue
// entries must never reach the image's assertions.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "types/wlan_res_cfg.h"
#include "wal/wal_pdev.h"
#include "wlan/wlan_dev_init.h"

namespace {

bool pow2(uint32_t v) { return v >= 2 && (v & (v - 1)) == 0; }

void check(bool ok)
{
    if (!ok)
        abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<uint8_t> tlv(WLAN_RES_CFG_TLV_BYTES, 0);
    memcpy(tlv.data(), data, size < tlv.size() ? size : tlv.size());
    size_t off = tlv.size();
    uint8_t envb[8] = {};
    if (size > off)
        memcpy(envb, data + off, size - off < 8 ? size - off : 8);
    off += 8;

    wlan_res_cfg_env env{};
    env.num_macs = envb[0] % 4;
    env.target_peer_limit = (uint32_t)envb[1] | (uint32_t)envb[2] << 8;
    env.plat_cap_word = (uint32_t)envb[3] | (uint32_t)envb[4] << 8 | (uint32_t)envb[5] << 16 | (uint32_t)envb[6] << 24;
    env.afc_local_rsvd = envb[7] & 1;
    wlan_res_cfg cfg;
    wlan_res_cfg_dev dev;
    uint32_t rc = wlan_res_cfg_derive(tlv.data(), &env, &cfg, &dev);
    if (rc == 0) {
        const uint32_t V = cfg.num_vdevs;
        check(V >= 1 && V <= WLAN_RES_MAX_VDEVS);
        check(cfg.num_total_vdevs <= WLAN_RES_MAX_VDEVS);
        check(cfg.num_peers <= WLAN_RES_MAX_PEERS && cfg.num_peers_ext == cfg.num_peers + 16);
        check(cfg.num_keys <= WLAN_RES_MAX_KEYS && cfg.num_tids <= WLAN_RES_MAX_TIDS);
        check(pow2(cfg.ast_table_size) && cfg.ast_table_size <= WLAN_RES_MAX_AST_TABLE);
        check(pow2(cfg.ast_hash_size) && cfg.ast_hash_size <= WLAN_RES_MAX_AST_HASH);
        check(cfg.max_active_vdevs >= 1 && cfg.max_active_vdevs <= V);
        check(cfg.wf0 <= cfg.num_peers && cfg.num_extra_peers <= WLAN_RES_MAX_EXTRA_PEERS);
        check(cfg.wfc >= 1 && cfg.wfc <= WLAN_RES_MAX_PS_COUNT);
        check(cfg.w84 <= WLAN_RES_MAX_MGMT_BUFS && cfg.w40 <= WLAN_RES_MAX_RADAR_COUNT);
        check(dev.peer_limit <= cfg.num_peers && cfg.peer_limit_hw <= dev.peer_limit);
    } else {
        check(rc == WLAN_RES_CFG_INVALID);
    }

    if (size > off) {
        static const uint32_t dflt[8] = {0, 1, 2, 3, 0xFF, 0xFF, 0xFF, 0xFF};
        size_t n = (size - off) / 8;
        std::vector<uint8_t> entries(data + off, data + off + n * 8);
        wal_pdev p{};
        p.default_msduq_idx_to_flowq_type_mapping = dflt;
        wlan_msduq_map_build(&p, n ? entries.data() : nullptr, (uint32_t)n, (size & 1) != 0);
        for (uint32_t i = 0; i < 8; i++) {
            uint32_t t = p.msduq_idx_to_flowq_type[i];
            check(t == 0xFF || (t < 8 && t != 4 && t != 5) || n == 0);
            check(p.flowq_type_to_msduq_idx[i] <= 8);
        }
    }
    return 0;
}
