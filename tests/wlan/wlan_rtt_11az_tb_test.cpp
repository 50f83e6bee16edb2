/*
 * Trigger-based availability windows: the slot a responder picks from an
 * initiator's bitmap around its own beacons, shared with a running
 * session, the window a short lead moves one period on, the refusals, and
 * both window elements' bytes.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log_mem.h"
#include "tests/wlan/wlan_log_capture.h"
#include "wlan/rtt/wlan_rtt_11az_api.h"
#include "wlan/rtt/wlan_rtt_11az_tb.h"
#include "wlan/rtt/wlan_rtt_ctxt.h"

namespace {

using bytes = std::vector<uint8_t>;

/* An initiator window element of count slots over the given bitmap. */
bytes ista_awe(uint32_t count, const bytes &bitmap)
{
    bytes e = {255, (uint8_t)(3 + bitmap.size()), 98, (uint8_t)count, (uint8_t)(count >> 8)};
    e.insert(e.end(), bitmap.begin(), bitmap.end());
    return e;
}

bytes slots(std::initializer_list<uint32_t> set, uint32_t nbytes)
{
    bytes b(nbytes, 0);
    for (uint32_t s : set)
        b[s / 8] |= (uint8_t)(1u << (s % 8));
    return b;
}

class Az11Tb : public ::testing::Test {
protected:
    std::unique_ptr<wlan_rtt_ctxt> rtt_ = std::make_unique<wlan_rtt_ctxt>();
    void SetUp() override
    {
        for (resp_ctxt &rc : rtt_->resp)
            rc.az_aw_offset = RTT_11AZ_AW_NONE;
        rtt_->az.rsid_base = 100;
        rtt_->az.rsid_count = 32;
    }
};

TEST_F(Az11Tb, TheResponderPicksASlotClearOfItsBeacons)
{
    const bytes all96(12, 0xFF);
    struct row {
        const char *what;
        bytes elem;
        uint64_t tsf_tu, tbtt_tu;
        uint32_t bi;
        int share; /* a running session's slot, -1 none */
        uint32_t st, offset;
        uint64_t first_tu;
    } rows[] = {
        {"every slot offered, a beacon at slot 0", ista_awe(96, all96), 100, 960, 100, -1, 0, 3, 960 + 30},
        {"the slot is the byte's place plus its bit",
         ista_awe(96, slots({17}, 12)),
         100,
         1460,
         1000,
         -1,
         0,
         17,
         960 + 170},
        {"30 TU before the window it moves one period on", ista_awe(96, all96), 930, 1920, 100, -1, 0, 3, 1920 + 30},
        {"60 TU before the window it stays", ista_awe(96, all96), 900, 960, 100, -1, 0, 3, 960 + 30},
        {"stage 1 when stage 0 leaves nothing", ista_awe(96, slots({1, 2}, 12)), 100, 960, 1000, -1, 0, 2, 960 + 20},
        {"stage 3 when only the beacon's neighbours are offered",
         ista_awe(96, slots({1}, 12)),
         100,
         960,
         1000,
         -1,
         0,
         1,
         960 + 10},
        {"a running session's slot is shared", ista_awe(96, all96), 100, 960, 100, 40, 0, 40, 960 + 400},
        {"a running slot the bitmap does not offer is not",
         ista_awe(96, slots({7, 40}, 12)),
         100,
         960,
         100,
         41,
         0,
         7,
         960 + 70},
        {"only the beacon's own slot offered",
         ista_awe(96, slots({0}, 12)),
         100,
         960,
         1000,
         -1,
         RTT_11AZ_AW_FAIL,
         0,
         0},
        {"bits only beyond the count", ista_awe(12, {0x00, 0xF0}), 100, 960, 100, -1, RTT_11AZ_AW_FAIL, 0, 0},
        {"a window element of another kind",
         bytes{255, 6, 99, 1, 0, 0, 100, 9},
         100,
         960,
         100,
         -1,
         RTT_11AZ_AW_FAIL,
         0,
         0},
        {"an element with no bitmap", bytes{255, 3, 98, 12, 0}, 100, 960, 100, -1, RTT_11AZ_AW_FAIL, 0, 0},
    };
    for (const row &r : rows) {
        resp_ctxt &other = rtt_->resp[1];
        other.ftm_state = r.share >= 0 ? RTT_11AZ_RSTA_ST_TB_A : 0;
        other.az_subtype = RTT_11AZ_SUB_TB;
        other.az_aw_offset = r.share >= 0 ? (uint16_t)r.share : RTT_11AZ_AW_NONE;
        resp_ctxt &rc = rtt_->resp[0];
        rc.az_aw_offset = RTT_11AZ_AW_NONE;
        const rtt_11az_rsta_time t = {r.tsf_tu << 10, r.tbtt_tu << 10, r.bi, 1, 5};
        uint8_t out[8] = {};
        uint16_t id = 0;
        const uint32_t st = wlan_rtt_11az_process_tb_availability_window(
            rtt_.get(), &rc, r.elem.data(), (uint32_t)r.elem.size(), &t, out, &id);
        EXPECT_EQ(st, r.st) << r.what;
        if (st != 0)
            continue;
        EXPECT_EQ(rc.az_aw_offset, r.offset) << r.what;
        EXPECT_EQ(rc.az_first_aw_tsf, r.first_tu << 10) << r.what;
        const uint32_t count = r.elem[3];
        const bytes want = {255, 6, 99, 1, (uint8_t)r.first_tu, (uint8_t)(r.first_tu >> 8), 100, (uint8_t)(count / 10)};
        EXPECT_EQ(bytes(out, out + 8), want) << r.what;
        EXPECT_EQ(id, 5u) << r.what;
    }
}

TEST_F(Az11Tb, RefusalsAreLoggedAndUnassociatedInitiatorsGetAnRsid)
{
    resp_ctxt &rc = rtt_->resp[0];
    const bytes elem = ista_awe(96, bytes(12, 0xFF));
    const rtt_11az_rsta_time t = {100u << 10, 960u << 10, 100, 0, 0};
    uint8_t out[8];
    uint16_t id = 0;
    ASSERT_EQ(
        wlan_rtt_11az_process_tb_availability_window(rtt_.get(), &rc, elem.data(), (uint32_t)elem.size(), &t, out, &id),
        0u);
    EXPECT_EQ(id, 100u);
    EXPECT_EQ(rtt_->az.used_rsid_bmap, 1u);
    rtt_->az.rsid_count = 1;
    const uint32_t s0 = wlan_log_mem_written();
    EXPECT_EQ(
        wlan_rtt_11az_process_tb_availability_window(rtt_.get(), &rc, elem.data(), (uint32_t)elem.size(), &t, out, &id),
        RTT_11AZ_AW_FAIL);
    EXPECT_EQ(wlan_test::logs_since(s0, "process_tb_availability_window: resp_ctxt:%p ERR: alloc RSID failed").size(),
              1u);
    const bytes beyond = ista_awe(12, {0x00, 0xF0});
    EXPECT_EQ(wlan_rtt_11az_process_tb_availability_window(
                  rtt_.get(), &rc, beyond.data(), (uint32_t)beyond.size(), &t, out, &id),
              RTT_11AZ_AW_FAIL);
    EXPECT_EQ(wlan_test::logs_since(s0, "TBR: no bits set in iSTA AW").size(), 1u);
    /* An element longer than what arrived is not read. */
    EXPECT_EQ(wlan_rtt_11az_process_tb_availability_window(rtt_.get(), &rc, elem.data(), 10, &t, out, &id),
              RTT_11AZ_AW_FAIL);
    EXPECT_EQ(wlan_rtt_11az_process_tb_availability_window(rtt_.get(), &rc, nullptr, 0, &t, out, &id),
              RTT_11AZ_AW_FAIL);
}

TEST_F(Az11Tb, TheInitiatorsElementOffersItsSlotsWithThePaddingCleared)
{
    struct row {
        const char *what;
        uint32_t count, assoc;
        uint64_t sta_tsf, tbtt;
        uint32_t bi;
        bytes want;
    } rows[] = {
        {"twelve slots, not associated", 12, 0, 0, 0, 100, {255, 5, 98, 12, 0, 0xFF, 0x0F}},
        {"eight slots", 8, 0, 0, 0, 100, {255, 4, 98, 8, 0, 0xFF}},
        {"twenty slots around the station's beacons", 20, 1, 5, 205, 100, {255, 6, 98, 20, 0, 0xF8, 0xE1, 0x0F}},
        {"more than 96 slots are 96",
         200,
         0,
         0,
         0,
         100,
         {255, 15, 98, 96, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
    };
    for (const row &r : rows) {
        uint8_t out[17] = {};
        const uint32_t n = get_ista_availability_window(out, r.count, r.assoc, r.sta_tsf, r.tbtt, r.bi);
        EXPECT_EQ(bytes(out, out + n), r.want) << r.what;
    }
}

/* A running TB initiator session synced to the responder: its synced TSF
 * (µs) at local time sync_us and the responder's window (partial TSF in
 * TU, duration, periodicity in 100 TU). */
void running_tb(init_ctxt &o, uint64_t peer_tsf, uint64_t sync_us, uint16_t partial_tu, uint8_t periodicity)
{
    o.tmr_subtype = RTT_11AZ_SUB_TB;
    o.curr_state = 19;
    o.az_peer_tsf = peer_tsf;
    o.az_sync_local_us = sync_us;
    o.az_rsta_aw[0] = (uint8_t)partial_tu;
    o.az_rsta_aw[1] = (uint8_t)(partial_tu >> 8);
    o.az_rsta_aw[2] = 100;
    o.az_rsta_aw[3] = periodicity;
    o.az_rsta_aw_count = 1;
}

TEST_F(Az11Tb, ASecondInitiatorOffersTheSlotOfTheRunningSessionsNextWindow)
{
    /* The running session synced at local 500 ms to responder TSF 1 s; at
     * local 600 ms the responder is at 1.1 s, so a 10-slot window (100 TU)
     * starts at TU 1100. */
    struct row {
        const char *what;
        uint64_t peer_tsf, sync_us, now_us;
        uint16_t partial_tu;
        uint8_t periodicity;
        uint32_t count;
        int slot; /* -1 refused */
    } rows[] = {
        {"its window 30 TU into the new one", 1000000, 500000, 600000, 1130, 1, 10, 3},
        {"its window before the start moves one period on", 1000000, 500000, 600000, 1000, 1, 10, 0},
        {"a 200 TU period lands 175 TU in, slot 17 of a 10-slot window", 1000000, 500000, 600000, 1075, 2, 10, 7},
        {"a partial TSF just past its 16-bit wrap", 0x1FFF0ull * 1024, 0, 0, 5, 1, 10, 7},
        {"a 96-slot window starting after eight more periods", 1000000, 500000, 600000, 1130, 1, 96, 1},
        {"a session not synced", 0, 0, 600000, 1130, 1, 10, -1},
    };
    for (const row &r : rows) {
        init_ctxt o{};
        running_tb(o, r.peer_tsf, r.sync_us, r.partial_tu, r.periodicity);
        uint8_t bm[RTT_11AZ_AW_BYTES];
        memset(bm, 0xAA, sizeof bm);
        const uint32_t s0 = wlan_log_mem_written();
        const uint32_t st = wlan_rtt_11az_ista_get_aligned_aw(&o, r.count, r.now_us, bm);
        if (r.slot < 0) {
            EXPECT_EQ(st, RTT_11AZ_AW_FAIL) << r.what;
            continue;
        }
        ASSERT_EQ(st, 0u) << r.what;
        EXPECT_EQ(bytes(bm, bm + sizeof bm), slots({(uint32_t)r.slot}, RTT_11AZ_AW_BYTES)) << r.what;
        const auto set = wlan_test::logs_since(s0, "wlan_rtt_11az_ista_get_aligned_aw: Setting BIT at offset:%u");
        ASSERT_EQ(set.size(), 1u) << r.what;
        EXPECT_EQ(set[0].args[0], (uint32_t)r.slot) << r.what;
    }
}

TEST_F(Az11Tb, TheInitiatorsElementIsTheOverrideTheSharedSlotOrEverySlot)
{
    init_ctxt &ic = rtt_->init[0];
    init_ctxt &other = rtt_->init[1];
    rtt_->init_ctxt_usage_flags = 0x3u;
    ic.tmr_subtype = RTT_11AZ_SUB_TB;
    ic.curr_state = 16;
    uint8_t out[17] = {};

    /* No other session and no station vdev: every slot. */
    uint32_t s0 = wlan_log_mem_written();
    uint32_t n = wlan_rtt_11az_ista_aw_elem(rtt_.get(), &ic, 12, out);
    EXPECT_EQ(bytes(out, out + n), (bytes{255, 5, 98, 12, 0, 0xFF, 0x0F}));
    EXPECT_EQ(wlan_test::logs_since(s0, "rtt_11az_find_assoc_mode_ista_aw: no STA vdev present on mac_id:%u").size(),
              1u);

    /* A running TB session: the one slot of its next window. */
    running_tb(other, cmnos_time_us() + 10 * 1024, cmnos_time_us(), 0, 0);
    n = wlan_rtt_11az_ista_aw_elem(rtt_.get(), &ic, 12, out);
    ASSERT_EQ(n, 7u);
    EXPECT_EQ(bytes(out, out + 5), (bytes{255, 5, 98, 12, 0}));
    EXPECT_EQ(__builtin_popcount(out[5]) + __builtin_popcount(out[6]), 1) << "one slot offered";

    /* The same session past its window phase (state 21) or an NTB one
     * shares nothing. */
    for (uint32_t state : {17u, 21u}) {
        other.curr_state = (uint8_t)state;
        n = wlan_rtt_11az_ista_aw_elem(rtt_.get(), &ic, 12, out);
        EXPECT_EQ(bytes(out, out + n), (bytes{255, 5, 98, 12, 0, 0xFF, 0x0F})) << state;
    }
    other.curr_state = 19;
    other.tmr_subtype = RTT_11AZ_SUB_NTB;
    n = wlan_rtt_11az_ista_aw_elem(rtt_.get(), &ic, 12, out);
    EXPECT_EQ(bytes(out, out + n), (bytes{255, 5, 98, 12, 0, 0xFF, 0x0F}));

    /* The radio's override: its length and bitmap, the padding cleared. */
    rtt_->az.aw_len_override = 10;
    memset(rtt_->az.aw_override, 0, sizeof rtt_->az.aw_override);
    rtt_->az.aw_override[0] = 0x21;
    rtt_->az.aw_override[1] = 0xFE;
    n = wlan_rtt_11az_ista_aw_elem(rtt_.get(), &ic, 12, out);
    EXPECT_EQ(bytes(out, out + n), (bytes{255, 5, 98, 10, 0, 0x21, 0x02}));
    rtt_->az.aw_len_override = 0;
    rtt_->init_ctxt_usage_flags = 0;
}

}  // namespace
