/*
 * The statistics producers of the PCIe-radio image (see htt_stats_tlv.h).
 */
#include "pcie_radio/platform/htt/htt_stats_tlv.h"

#include <cstring>
#include <tuple>

#include "kora/kora.h"

#include "chips/pcie/mac_stats.h"
#include "hw/hwio.h"
#include "pcie_radio/phyrf/ftm_if.h"
#include "pcie_radio/platform/cmnos/cmnos_log.h"
#include "pcie_radio/platform/htt/htt_stats_shared.h"
#include "pcie_radio/platform/mem/platform_mem_region.h"
#include "pcie_radio/wal/wal_htt_pdev.h"
#include "pcie_radio/wal/wal_htt_stats_src.h"
#include "pcie_radio/whal/whal_lock.h"

namespace {

void put32(uint8_t *p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

uint32_t pdev_of(const htt_stats_req *req) { return htt_stats_req_pdev(req); }

/* A TLV of tag and len payload bytes (cleared), its MAC id in the low byte
 * of the first word; null when it does not fit. */
uint8_t *tlv(htt_stats_req *req, uint32_t tag, uint32_t len)
{
    uint8_t *t = wal_htt_stats_buf_reserve(req, 4 + len);
    if (t == nullptr)
        return nullptr;
    memset(t, 0, 4 + len);
    put32(t, (tag & 0xFFFu) | (len & 0xFFFu) << 12);
    if (len >= 4)
        put32(t + 4, wal_htt_pdev_mac_id(pdev_of(req)) & 0xFFu);
    return t + 4;
}

/* Commits what was appended: 0 when the TLV went in, 1 when it did not. */
void finish(htt_stats_req *req, const uint8_t *t)
{
    wal_htt_stats_buf_commit(req, t ? HTT_STATS_OK : HTT_STATS_MORE, 1);
}

}  // namespace

uint32_t htt_stats_req_pdev(const htt_stats_req *req)
{
    for (uint32_t b = 1; b < 8; b++)
        if (req->pdev_mask & 1u << b)
            return b - 1;
    return 0;
}

const uint16_t htt_stats_tx_tags[HTT_STATS_TX_TAGS][2] = {
    {0x00, 300}, {0x01, 12}, {0x02, 36}, {0x03, 328}, {0x43, 40}, {0xC8, 640}};

namespace {

void put_words(uint8_t *t, uint32_t at, const uint32_t *w, uint32_t n)
{
    for (uint32_t i = 0; i < n; i++)
        put32(t + at + 4 * i, w[i]);
}

/* The payload of type 1's TLV i after its MAC word. */
void fill_tx(uint32_t i, uint8_t *t)
{
    const wal_pdev_tx_stats &x = wal_pdev_tx_stats0;
    switch (i) {
    case 0: {
        put_words(t, 4, wal_pdev_stats0.main, WAL_PDEV_STATS_MAIN);
        const uint64_t tsf = wal_pdev_bss_tsf;
        wal_pdev_tx_stats0.tsf = tsf;
        put32(t + 292, static_cast<uint32_t>(tsf));
        put32(t + 296, static_cast<uint32_t>(tsf >> 32));
        break;
    }
    case 1: put_words(t, 4, x.words1, 2); break;
    case 2: put_words(t, 4, x.block2, 8); break;
    case 3: put_words(t, 4, x.block3, 81); break;
    case 4: put_words(t, 4, x.block43, 9); break;
    default: break;
    }
}

}  // namespace

void htt_stats_type1(htt_stats_req *req)
{
    if (req->reset) {
        wal_pdev_tx_stats &x = wal_pdev_tx_stats0;
        memset(wal_pdev_stats0.main, 0, sizeof wal_pdev_stats0.main);
        memset(wal_pdev_stats0.tail, 0, sizeof wal_pdev_stats0.tail);
        memset(x.mac_group, 0, sizeof x.mac_group);
        x.resets++;
        x.cleared[0] = x.cleared[1] = 0;
        return;
    }
    for (uint32_t i = 0; i < HTT_STATS_TX_TAGS; i++) {
        uint8_t *t = tlv(req, htt_stats_tx_tags[i][0], htt_stats_tx_tags[i][1]);
        if (t == nullptr) {
            wal_htt_stats_buf_commit(req, HTT_STATS_MORE, 1);
            return;
        }
        fill_tx(i, t);
    }
    wal_htt_stats_buf_commit(req, HTT_STATS_OK, 1);
}

const char htt_stats_soc_blocks[17][8] = {"APB",
                                          "CXC_CE",
                                          "MEM",
                                          "WBM0",
                                          "WBM1",
                                          "WBM2",
                                          "REO0",
                                          "REO1",
                                          "REO2",
                                          "REO3",
                                          "REO4",
                                          "TCL0",
                                          "TCL1",
                                          "TQM0",
                                          "TQM1",
                                          "TQM2",
                                          "GXI"};
const char htt_stats_mac_blocks[25][8] = {"CRYPTO",  "TXDMA",   "RXDMA",  "TXPCU", "RXPCU0", "PDG",    "HWSCH0",
                                          "HWSCH1",  "HWSCH2",  "MXI",    "AMPI",  "RRI",    "APB0",   "TXOLE",
                                          "RXOLE",   "APB1",    "RXPCU1", "SFM",   "RXDMA1", "RXDSRG", "RXDDRG",
                                          "RXD1SRG", "RXD1DRG", "MCMN",   ""};

namespace {

uint32_t mac_reg(uint32_t offset) { return hwio_read(plat_main_window + offset); }

/* The block TLVs of one list; false when one does not fit. */
bool block_tlvs(htt_stats_req *req, const char (*names)[8], uint32_t n, uint32_t base)
{
    for (uint32_t i = 0; i < n; i++) {
        const uint32_t counter = mac_reg(BLK_CNT(base, i));
        if (counter == 0)
            continue;
        uint8_t *t = wal_htt_stats_buf_reserve(req, 4 + HTT_STATS_LEN_BLOCK);
        if (t == nullptr)
            return false;
        put32(t, HTT_STATS_TAG_BLOCK | HTT_STATS_LEN_BLOCK << 12);
        memcpy(t + 4, names[i], 8);
        put32(t + 12, mac_reg(BLK_CNT2(base, i)));
        put32(t + 16, counter);
    }
    return true;
}

bool type5_tlvs(htt_stats_req *req)
{
    wal_mac_hwq_stats &q = wal_mac_hwq_stats0;
    uint8_t *t = tlv(req, HTT_STATS_TAG_HWQ, HTT_STATS_LEN_HWQ);
    if (t == nullptr)
        return false;
    for (uint32_t i = 0; i < MAC_HWQ_CNTS; i++) {
        q.rec[i] += mac_reg(MAC_HWQ_CNT(i));
        put32(t + 4 + 4 * i, q.rec[i]);
    }
    if (!block_tlvs(req, htt_stats_soc_blocks, SOC_BLKS, SOC_BLK_CNT_BASE) ||
        !block_tlvs(req, htt_stats_mac_blocks, MAC_BLKS, MAC_BLK_CNT_BASE))
        return false;
    t = tlv(req, HTT_STATS_TAG_MAC_STATE, HTT_STATS_LEN_MAC_STATE);
    if (t == nullptr)
        return false;
    put_words(t, 4, q.state, 10);
    t = tlv(req, HTT_STATS_TAG_MAC_HW, HTT_STATS_LEN_MAC_HW);
    if (t == nullptr)
        return false;
    for (uint32_t i = 0; i < MAC_HW_CNTS; i++)
        put32(t + 4 + 4 * i, mac_reg(MAC_HW_CNT(i)));
    put32(t + 4 + 4 * MAC_HW_CNTS, mac_reg(RXPCU_DBG_RD0));
    put32(t + 8 + 4 * MAC_HW_CNTS, mac_reg(RXPCU_DBG_RD1));
    return true;
}

}  // namespace

void htt_stats_type5(htt_stats_req *req)
{
    if (req->reset) {
        wal_mac_hwq_stats &q = wal_mac_hwq_stats0;
        memset(q.rec, 0, sizeof q.rec);
        q.resets++;
        memset(q.cleared, 0, sizeof q.cleared);
        return;
    }
    wal_htt_stats_buf_commit(req, type5_tlvs(req) ? HTT_STATS_OK : HTT_STATS_MORE, 1);
}

namespace {

/* One ring's TLV of the kind (name or configuration) the mask is for:
 * true when it went in or the ring has nothing to send. */
bool srng_name(htt_stats_req *req, const wal_srng_info &r, uint32_t idx, uint32_t g)
{
    if (r.name == nullptr) {
        PCIE_LOG(3, 5, "wal_htt_sring_name_publish ring_name is null for ring_id:%d, group_id:%d\n", idx, g);
        return true;
    }
    const uint32_t n = static_cast<uint32_t>(strnlen(r.name, 64));
    const uint32_t len = (n + 3u) & ~3u;
    uint8_t *t = wal_htt_stats_buf_reserve(req, 4 + len);
    if (t == nullptr)
        return false;
    memset(t, 0, 4 + len);
    put32(t, HTT_STATS_TAG_SRNG_NAME | len << 12);
    memcpy(t + 4, r.name, n);
    return true;
}

bool srng_cfg(htt_stats_req *req, const wal_srng_info &r, uint32_t idx, uint32_t g)
{
    if (!r.present) {
        PCIE_LOG(3, 5, "wal_htt_sring_cfg_publish sring is null for ring_id:%d, group_id:%d\n", idx, g);
        return true;
    }
    uint8_t *t = wal_htt_stats_buf_reserve(req, 4 + HTT_STATS_LEN_SRNG_CFG);
    if (t == nullptr)
        return false;
    const bool hw = r.hw_owned && r.ring_id < SRNG_HW_RINGS;
    const uint32_t w[9] = {r.ring_id,
                           wal_htt_pdev_mac_id(pdev_of(req)) & 0xFFu,
                           g,
                           static_cast<uint32_t>(r.base),
                           static_cast<uint32_t>(r.base >> 32),
                           r.entries,
                           r.entry_size,
                           hw ? mac_reg(SRNG_HW_HP(r.ring_id)) : r.hp,
                           hw ? mac_reg(SRNG_HW_TP(r.ring_id)) : r.tp};
    put32(t, HTT_STATS_TAG_SRNG_CFG | HTT_STATS_LEN_SRNG_CFG << 12);
    put_words(t, 4, w, 9);
    return true;
}

/* One walk over the rings, leaving out what the masks mark as sent; false
 * when a TLV did not fit. */
bool srng_walk(htt_stats_req *req)
{
    wal_srng_publish &pub = wal_srng_pub;
    for (uint32_t g = 0; g < WAL_SRNG_GROUPS; g++) {
        for (uint32_t i = 0; i < wal_srng_group_rings[g] && i < WAL_SRNG_GROUP_MAX; i++) {
            const wal_srng_info &r = wal_srng_tbl[g][i];
            const uint32_t bit = 1u << i;
            if (!(pub.name_sent[g] & bit)) {
                if (!srng_name(req, r, i, g))
                    return false;
                pub.name_sent[g] |= bit;
            }
            if (!(pub.cfg_sent[g] & bit)) {
                if (!srng_cfg(req, r, i, g))
                    return false;
                pub.cfg_sent[g] |= bit;
            }
        }
    }
    return true;
}

}  // namespace

void htt_stats_type15(htt_stats_req *req)
{
    if (req->reset)
        return;
    /* Each walk reads hardware-owned rings' pointers under the MAC's lock;
     * the lock is let go before each commit. */
    const uint32_t mac = wal_htt_pdev_mac_id(pdev_of(req));
    for (;;) {
        whal_lock(mac);
        const bool all = srng_walk(req);
        whal_unlock(mac);
        if (all) {
            wal_htt_stats_buf_commit(req, HTT_STATS_OK, 1);
            break;
        }
        /* No buffer to be had now: the answer ends with status 1 and the
         * done bit, the masks keep what went out, and the next request
         * goes on from there. */
        if (req->msg == nullptr) {
            wal_htt_stats_buf_commit(req, HTT_STATS_MORE, 1);
            return;
        }
        /* A TLV that does not fit an empty buffer never will. */
        if (req->used == 0) {
            wal_htt_stats_buf_commit(req, HTT_STATS_MORE, 1);
            break;
        }
        /* The full buffer goes out as more to follow, not done. */
        if (!htt_stats_buf_next(req))
            return;
    }
    memset(&wal_srng_pub, 0, sizeof wal_srng_pub);
}

void htt_stats_type9(htt_stats_req *req)
{
    wal_pdev_stats &s = wal_pdev_stats0;
    if (req->reset) {
        memset(s.main, 0, sizeof s.main);
        return;
    }
    if (req->param[0] != 0) {
        wal_htt_stats_buf_commit(req, HTT_STATS_MORE, 1);
        return;
    }
    uint8_t *t = tlv(req, HTT_STATS_TAG_RX_PDEV, HTT_STATS_LEN_RX_PDEV);
    if (t != nullptr)
        memcpy(t + 4, s.main, sizeof s.main);
    finish(req, t);
}

void htt_stats_type23(htt_stats_req *req)
{
    if (req->reset) {
        ftmIf_ResetCmd_52C(1, nullptr);
        return;
    }
    uint32_t rf[2];
    ftmIf_ResetCmd_52C(0, rf);
    uint8_t *t = tlv(req, HTT_STATS_TAG_RF_COUNT, HTT_STATS_LEN_RF_COUNT);
    if (t != nullptr) {
        put32(t + 4, wal_pdev_stats0.words23[0]);
        put32(t + 8, wal_pdev_stats0.words23[1]);
        put32(t + 12, rf[0]);
        put32(t + 16, rf[1]);
    }
    finish(req, t);
}

void htt_stats_type46(htt_stats_req *req)
{
    wal_pdev_stats &s = wal_pdev_stats0;
    if (req->reset) {
        memset(s.main, 0, sizeof s.main);
        memset(s.second, 0, sizeof s.second);
        return;
    }
    if (req->param[0] > 1) {
        wal_htt_stats_buf_commit(req, HTT_STATS_OK, 1);
        return;
    }
    uint8_t *t = tlv(req, HTT_STATS_TAG_PDEV_46, HTT_STATS_LEN_PDEV_46);
    if (t != nullptr) {
        put32(t + 16, 8);
        for (uint32_t i = 0; i < 8; i++)
            put32(t + 24 + 4 * i, s.main[i]);
    }
    finish(req, t);
}

void htt_stats_type52(htt_stats_req *req)
{
    if (req->reset)
        return;
    if (wal_stats52_block == nullptr) {
        wal_htt_stats_buf_commit(req, HTT_STATS_OK, 1);
        return;
    }
    finish(req, tlv(req, HTT_STATS_TAG_BLOCK_52, HTT_STATS_LEN_BLOCK_52));
}

void htt_stats_type4(htt_stats_req *req)
{
    if (req->reset)
        return;
    uint32_t mask = req->param[0];
    if (mask == 0 || __builtin_popcount(mask) > static_cast<int>(HTT_STATS_ITEMS))
        mask = (1u << HTT_STATS_ITEMS) - 1;
    const uint32_t item = static_cast<uint32_t>(__builtin_ctz(mask));
    /* No item that low: the answer says so rather than leaving the host
     * waiting. */
    if (item >= HTT_STATS_ITEMS) {
        wal_htt_stats_buf_commit(req, HTT_STATS_NOT_SUPPORTED, 1);
        return;
    }
    uint8_t *t = wal_htt_stats_buf_reserve(req, 12);
    if (t == nullptr) {
        wal_htt_stats_buf_commit(req, HTT_STATS_MORE, 1);
        return;
    }
    put32(t, HTT_STATS_TAG_ITEM_TIME | 8u << 12);
    put32(t + 4, wal_htt_pdev_mac_id(pdev_of(req)) & 0xFFu);
    put32(t + 8, static_cast<uint32_t>(kora_timer_get_ticks() * 1000000ull / KORA_TICKS_PER_SEC));
    wal_htt_stats_buf_commit(req, HTT_STATS_MORE, 1);
}

namespace {

/* 8 chains of four RSSI bytes at t: the first two chains' own bytes (when
 * all is false, only chains in the receive chain mask), 0x80 per byte for
 * a chain outside the mask (all: every chain past the first two), 0 for
 * the rest.  Returns the bytes written. */
uint32_t put_rssi(uint8_t *t, bool all)
{
    const wal_pdev_rx_stats &x = wal_pdev_rx_stats0;
    for (uint32_t c = 0; c < WAL_RX_CHAINS; c++) {
        const bool in_mask = (x.chainmask >> c & 1u) != 0;
        uint8_t *p = t + 4 * c;
        if (c < WAL_RX_CHAINS_FILLED && (all || in_mask))
            memcpy(p, x.rssi[c], 4);
        else if (all || !in_mask)
            memset(p, 0x80, 4);
    }
    return 4 * WAL_RX_CHAINS;
}

}  // namespace

void htt_stats_type10(htt_stats_req *req)
{
    wal_pdev_stats &s = wal_pdev_stats0;
    if (req->reset) {
        memset(s.second, 0, sizeof s.second);
        return;
    }
    uint8_t *t = tlv(req, HTT_STATS_TAG_RX_PPDU, HTT_STATS_LEN_RX_PPDU);
    if (t == nullptr) {
        wal_htt_stats_buf_commit(req, HTT_STATS_MORE, 1);
        return;
    }
    const uint32_t at = 4 + put_rssi(t + 4, false);
    put_words(t, at, s.second, WAL_RX_MCS);
    put_words(t, at + 4 * WAL_RX_MCS, s.second + WAL_RX_MCS, WAL_RX_NSS);
    /* The two do not share one buffer: the first goes out as more to
     * follow, not done, and the second goes on in the next. */
    t = tlv(req, HTT_STATS_TAG_RX_PPDU_EXT, HTT_STATS_LEN_RX_PPDU_EXT);
    if (t == nullptr) {
        if (!htt_stats_buf_next(req))
            return;
        t = tlv(req, HTT_STATS_TAG_RX_PPDU_EXT, HTT_STATS_LEN_RX_PPDU_EXT);
    }
    if (t != nullptr)
        put_words(t, 0, wal_pdev_rx_stats0.ppdu_words, 16);
    finish(req, t);
}

void htt_stats_type30(htt_stats_req *req)
{
    wal_pdev_stats &s = wal_pdev_stats0;
    if (req->reset) {
        memset(s.second, 0, sizeof s.second);
        return;
    }
    uint8_t *t = tlv(req, HTT_STATS_TAG_RX_RSSI, HTT_STATS_LEN_RX_RSSI);
    if (t != nullptr)
        put_words(t, 4 + put_rssi(t + 4, true), s.second, WAL_PDEV_STATS_SECOND);
    finish(req, t);
}

void htt_stats_type31(htt_stats_req *req)
{
    wal_pdev_rx_stats &x = wal_pdev_rx_stats0;
    if (req->reset) {
        memset(x.cnt_mcs, 0, sizeof x.cnt_mcs);
        memset(x.cnt_chain, 0, sizeof x.cnt_chain);
        memset(x.cnt4, 0, sizeof x.cnt4);
        memset(x.words8, 0, sizeof x.words8);
        memset(x.words7, 0, sizeof x.words7);
        return;
    }
    uint8_t *t = tlv(req, HTT_STATS_TAG_RX_CNT, HTT_STATS_LEN_RX_CNT);
    if (t != nullptr) {
        uint32_t at = 4;
        for (const auto &a : x.cnt_mcs) {
            put_words(t, at, a, WAL_RX_MCS);
            at += 4 * WAL_RX_MCS;
        }
        for (const auto &a : x.cnt_chain) {
            put_words(t, at, a, WAL_RX_CHAINS_FILLED); /* the other chains stay 0 */
            at += 4 * WAL_RX_CHAINS;
        }
        for (const auto &a : x.cnt4) {
            put_words(t, at, a, 4);
            at += 16;
        }
        put_words(t, at, x.words8, 8);
        put_words(t, at + 32, x.words7, 7);
    }
    finish(req, t);
}

void htt_stats_type40(htt_stats_req *req)
{
    if (req->reset)
        return;
    uint8_t *t = tlv(req, HTT_STATS_TAG_RX_INDEX, HTT_STATS_LEN_RX_INDEX);
    if (t != nullptr)
        for (uint32_t i = 0; i < WAL_RX_INDEXES; i++)
            put_words(t, 4 + 4 * WAL_RX_INDEX_WORDS * i, wal_pdev_rx_stats0.per_index[i], WAL_RX_INDEX_WORDS);
    finish(req, t);
}

void htt_stats_type49(htt_stats_req *req)
{
    if (req->reset)
        return;
    uint8_t *t = tlv(req, HTT_STATS_TAG_RX_GROUPS, HTT_STATS_LEN_RX_GROUPS);
    if (t != nullptr)
        for (uint32_t g = 0; g < 4; g++)
            put_words(t, 4 + 24 * g, wal_pdev_rx_stats0.groups[g], 6);
    finish(req, t);
}

void htt_stats_type51(htt_stats_req *req)
{
    if (req->reset)
        return;
    uint8_t *t = tlv(req, HTT_STATS_TAG_RX_51, HTT_STATS_LEN_RX_51);
    if (t != nullptr) {
        put32(t + 4, wal_pdev_rx_stats0.word51);
        for (uint32_t a = 0; a < 2; a++)
            put_words(t, 8 + 32 * a, wal_pdev_rx_stats0.arr51[a], 2); /* entries 2-7 stay 0 */
    }
    finish(req, t);
}

void htt_stats_producers_register(void)
{
    htt_stats_producer_register(1, htt_stats_type1);
    htt_stats_producer_register(4, htt_stats_type4);
    htt_stats_producer_register(5, htt_stats_type5);
    htt_stats_producer_register(9, htt_stats_type9);
    htt_stats_producer_register(15, htt_stats_type15);
    htt_stats_producer_register(23, htt_stats_type23);
    htt_stats_producer_register(46, htt_stats_type46);
    htt_stats_producer_register(52, htt_stats_type52);
    htt_stats_producer_register(10, htt_stats_type10);
    htt_stats_producer_register(30, htt_stats_type30);
    htt_stats_producer_register(31, htt_stats_type31);
    htt_stats_producer_register(40, htt_stats_type40);
    htt_stats_producer_register(49, htt_stats_type49);
    htt_stats_producer_register(51, htt_stats_type51);
    htt_stats_producer_register(3, htt_stats_type3);
    htt_stats_producer_register(8, htt_stats_type8);
    htt_stats_producer_register(16, htt_stats_type16);
    htt_stats_producer_register(22, htt_stats_type22);
}
