/*
 * Hardware scheduler model on its own, driven through registers as the
 * firmware would: what it refuses of the command rings, where it places
 * FES TLVs (page rule, tail limit), the write-one-to-clear registers and
 * the transmit interrupt, and the status writer hook.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "chips/int/mac.h"
#include "chips/int/tx_ppdu_desc.h"
#include "chips/int/tx_ppdu_tlv.h"
#include "chips/int/tx_status_tlv.h"
#include "chips/int/wbm_release.h"
#include "hostlink/hostlink.h"
#include "hw/hw_air.h"
#include "hw/hw_host_data.h"
#include "hw/hw_hwsch.h"
#include "hw/hw_mac_cca.h"
#include "hw/hw_mac_crypto.h"
#include "hw/hw_mac_xmit.h"
#include "hw/hw_model.h"
#include "hw/hw_srng.h"
#include "hw/hw_tcl.h"
#include "hw/hw_tqm_msduq.h"
#include "hw/hw_wbm.h"
#include "hw/hwio.h"
#include "kora/kora.h"
#include "kora/kora_sim.h"
#include "tests/support/air_keys.h"
#include "tests/support/hw_key_table.h"
#include "tests/support/shell.h"
#include "tests/support/test_support.h"

namespace {

constexpr uint32_t W = hw_hwsch::MAC_WINDOW;
constexpr uint32_t kMem = 128 * 1024;
alignas(64) uint8_t g_mem[kMem];

uint64_t bus_of(const void *p) { return (uint64_t)(uintptr_t)p; }

/* Memory layout: command ring at 0, FES ring (1024 words) at 4096, the
 * FES shadow at 8192, CMD_STATUS ring (16 entries) at 12288 and its head
 * word at 16384. */
constexpr uint32_t kCmd = 0, kFes = 4096, kShadow = 8192, kCs = 12288, kCsHp = 16384;
constexpr uint32_t kFesWords = 1024;

class HwHwsch : public ::testing::Test {
protected:
    void SetUp() override
    {
        memset(g_mem, 0, sizeof(g_mem));
        kora_bus_map_set(0, (uint32_t)bus_of(g_mem), (uint32_t)bus_of(g_mem), sizeof(g_mem));
        hw_model::reset();
        hw_srng::install();
        hw_hwsch::install();
        hw_hwsch::mac_reset();
        /* Ring 3, sub-ring 0: 8 entries. */
        hwio_write(W + 0x152DC + 4 * 3, (uint32_t)bus_of(g_mem + kCmd));
        hwio_write(W + 0x15330 + 4 * 3, 8);
        /* FES ring and shadow. */
        hwio_write(W + 0x1542C, (uint32_t)bus_of(g_mem + kFes));
        hwio_write(W + 0x15430, kFesWords);
        hwio_write(W + 0x178C0, (uint32_t)bus_of(g_mem + kShadow));
        /* CMD_STATUS ring through the SRNG group. */
        const uint32_t g = hw_srng::HWSCH_STATUS_GROUP;
        hwio_write(g + 0x00, (uint32_t)bus_of(g_mem + kCs));
        hwio_write(g + 0x04, (16u * 20u) << 8);
        hwio_write(g + 0x08, 20);
        hwio_write(g + 0x10, hw_srng::MISC_ENABLE);
        hwio_write(g + 0x14, (uint32_t)bus_of(g_mem + kCsHp));
    }
    void TearDown() override
    {
        hw_hwsch::set_status_writer(nullptr, nullptr);
        hw_hwsch::set_tx_intr_hook(nullptr, nullptr);
        hw_hwsch::uninstall();
        kora_sim::bus_map_reset();
    }

    /* Entry i of ring 3 with schedule id id and no descriptor. */
    static void entry(uint32_t i, uint32_t id) { memcpy(g_mem + kCmd + i * hw_hwsch::ENTRY_LEN, &id, 4); }
    static uint32_t fes(uint32_t word)
    {
        uint32_t v;
        memcpy(&v, g_mem + kFes + 4 * word, 4);
        return v;
    }
    static uint32_t shadow()
    {
        uint32_t v;
        memcpy(&v, g_mem + kShadow, 4);
        return v;
    }
};

TEST_F(HwHwsch, RefusesEntriesOfAnotherRingAndHeadsPastTheRing)
{
    entry(0, 0x0300);
    entry(1, 0x0501); /* ring 5's bits */
    hwio_write(W + 0x1A000 + 8 * 3, 2);
    EXPECT_EQ(hw_hwsch::taken().size(), 1u);
    EXPECT_EQ(hwio_read(W + 0x1A0A8 + 8 * 3), 1u) << "the tail stops at the refused entry";
    EXPECT_EQ(hw_hwsch::refused(), 1u);
    EXPECT_EQ(hwio_read(W + 0x1A000 + 8 * 3), 2u) << "the head reads back the firmware's value";

    hwio_write(W + 0x1A000 + 8 * 3, 9); /* past a ring of 8 */
    EXPECT_EQ(hw_hwsch::refused(), 2u);
    EXPECT_EQ(hwio_read(W + 0x1A0A8 + 8 * 3), 1u);

    /* A ring whose size is 0 (never programmed) takes nothing. */
    hwio_write(W + 0x1A000 + 8 * 4, 1);
    EXPECT_EQ(hw_hwsch::taken().size(), 1u);
}

TEST_F(HwHwsch, CompletionReportsAndWaitsForRoom)
{
    std::vector<uint32_t> seen;
    hw_hwsch::set_status_writer([](const hw_hwsch::command &c,
                                   const hw_hwsch::result &,
                                   void *p) { static_cast<std::vector<uint32_t> *>(p)->push_back(c.words[0]); },
                                &seen);
    uint32_t raised = 0;
    hw_hwsch::set_tx_intr_hook([](void *p) { ++*static_cast<uint32_t *>(p); }, &raised);

    /* Pretend the consumer's tail sits at word 256: the ring holds the
     * pages before it, room for one train (a page) but not two. */
    hwio_write(W + 0x1A154, 256);
    hw_hwsch::set_auto_complete(false);
    for (uint32_t i = 0; i < 2; i++)
        entry(i, 0x0300u | i);
    hwio_write(W + 0x1A000 + 8 * 3, 2);
    EXPECT_EQ(hw_hwsch::outstanding(3, 0), 2u);
    EXPECT_EQ(hwio_read(W + 0x161AC + 0x80 * 3), 2u | 0x180u);

    EXPECT_EQ(hw_hwsch::release(3, 0, 2, {1, 2}), 1u);
    EXPECT_EQ(hw_hwsch::outstanding(3, 0), 1u);
    EXPECT_EQ(hw_hwsch::report_overflows(), 1u);
    EXPECT_EQ(shadow(), 128u) << "the head leaves the train's page";
    EXPECT_EQ(hwio_read(W + 0x1A150), 128u);
    EXPECT_EQ((fes(0) >> 1) & 0x1FF, hw_hwsch::TAG_FES_START);
    EXPECT_EQ(fes(2), 0x0300u);
    EXPECT_EQ((fes(8) >> 1) & 0x1FF, hw_hwsch::TAG_FES_USER);
    EXPECT_EQ((fes(16) >> 1) & 0x1FF, hw_hwsch::TAG_FES_END);
    EXPECT_EQ(seen, std::vector<uint32_t>{0x0300u});
    EXPECT_EQ(raised, 0u) << "the interrupt is not enabled";
    EXPECT_EQ(hwio_read(W + 0x9258) & 3u, 3u);

    /* The consumer moves on; the second completes and, enabled now,
     * raises the interrupt. */
    hwio_write(W + 0x925C, 3);
    hwio_write(W + 0x1A154, 128);
    EXPECT_EQ(hw_hwsch::end_held(3, 0, {}), 1u);
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_EQ(raised, 1u);
    EXPECT_EQ(hw_hwsch::tx_intr_pending(), 3u);
    EXPECT_EQ(hwio_read(W + 0x15440), 1u << 3);
    EXPECT_EQ(hwio_read(W + 0x161AC + 0x80 * 3), 0u);

    /* Write-one-to-clear, once the consumer has read both entries. */
    hwio_write(W + 0x1A15C, 40);
    hwio_write(W + 0x9258, 1);
    EXPECT_EQ(hw_hwsch::tx_intr_pending(), 2u);
    hwio_write(W + 0x15440, 1u << 3);
    EXPECT_EQ(hwio_read(W + 0x15440), 0u);
}

// Held completions given a count at a time go oldest first, across the
// rings: the order the model took the commands, not ring by ring.
TEST_F(HwHwsch, HeldCompletionsAreGivenACountAtATimeOldestFirst)
{
    std::vector<uint32_t> seen;
    hw_hwsch::set_status_writer([](const hw_hwsch::command &c,
                                   const hw_hwsch::result &,
                                   void *p) { static_cast<std::vector<uint32_t> *>(p)->push_back(c.words[0]); },
                                &seen);
    /* Ring 2, sub-ring 0: 8 entries after ring 3's. */
    uint8_t *ring2 = g_mem + kCmd + 8 * hw_hwsch::ENTRY_LEN;
    hwio_write(W + 0x152DC + 4 * 2, (uint32_t)bus_of(ring2));
    hwio_write(W + 0x15330 + 4 * 2, 8);
    auto entry2 = [&](uint32_t i, uint32_t id) { memcpy(ring2 + i * hw_hwsch::ENTRY_LEN, &id, 4); };
    hw_hwsch::set_auto_complete(false);
    entry(0, 0x0300);
    hwio_write(W + 0x1A000 + 8 * 3, 1);
    entry2(0, 0x0200);
    hwio_write(W + 0x1A000 + 8 * 2, 1);
    entry(1, 0x0301);
    hwio_write(W + 0x1A000 + 8 * 3, 2);
    EXPECT_EQ(hw_hwsch::held_total(), 3u);

    EXPECT_EQ(hw_hwsch::release_oldest(1, {}), 1u);
    EXPECT_EQ(seen, std::vector<uint32_t>{0x0300u});
    EXPECT_EQ(hw_hwsch::release_oldest(1, {}), 1u);
    EXPECT_EQ(seen, (std::vector<uint32_t>{0x0300u, 0x0200u})) << "ring 2's command came before ring 3's second";
    EXPECT_EQ(hw_hwsch::outstanding(3, 0), 1u);

    /* A later command waits behind the held one; a count past those held
     * gives what there is. */
    entry2(1, 0x0201);
    hwio_write(W + 0x1A000 + 8 * 2, 2);
    EXPECT_EQ(hw_hwsch::release_oldest(5, {}), 2u);
    EXPECT_EQ(seen, (std::vector<uint32_t>{0x0300u, 0x0200u, 0x0301u, 0x0201u}));
    EXPECT_EQ(hw_hwsch::held_total(), 0u);
    EXPECT_EQ(hw_hwsch::release_oldest(1, {}), 0u);
    EXPECT_EQ(hwio_read(W + 0x161AC + 0x80 * 3), 0u) << "ring 3's queue word empties";
}

// Each train starts a page: FES start, a user TLV per user of the
// descriptor, FES end; the CMD_STATUS entry names the train.
TEST_F(HwHwsch, EachTrainStartsAPageAndItsCommandStatusNamesIt)
{
    /* Move the head to word 124, four words short of page 1. */
    std::vector<uint32_t> fill(124, 0);
    ASSERT_TRUE(hw_hwsch::inject_fes(fill.data(), (uint32_t)fill.size()));
    /* A descriptor block of three users for the entry (header byte 9),
     * its area 128 bytes on. */
    constexpr uint32_t kDesc = 20480;
    g_mem[kDesc + 9] = 3;
    const uint32_t area = (uint32_t)bus_of(g_mem + kDesc + 128);
    entry(0, 0x0300 | 0x4000);
    memcpy(g_mem + kCmd + 24, &area, 4);
    hwio_write(W + 0x1A000 + 8 * 3, 1);
    EXPECT_EQ((fes(128) >> 1) & 0x1FF, hw_hwsch::TAG_FES_START) << "at the next page";
    EXPECT_EQ(fes(130), 0x4300u);
    EXPECT_EQ((fes(131) >> 16) & 0x1F, 3u) << "the queue";
    EXPECT_EQ((fes(132) >> 4) & 0x7F, 3u) << "the users";
    for (uint32_t u = 0; u < 3; u++) {
        EXPECT_EQ((fes(136 + 8 * u) >> 1) & 0x1FF, hw_hwsch::TAG_FES_USER);
        EXPECT_EQ(fes(136 + 8 * u) >> 26, u);
    }
    EXPECT_EQ((fes(160) >> 1) & 0x1FF, hw_hwsch::TAG_FES_END);
    EXPECT_EQ(hw_hwsch::fes_head(), 256u);
    uint32_t cs[20];
    memcpy(cs, g_mem + kCs, sizeof(cs));
    EXPECT_EQ((cs[0] >> 1) & 0x1FF, hw_hwsch::TAG_CMD_STATUS);
    EXPECT_EQ(cs[2], 0x4300u);
    EXPECT_EQ((cs[3] >> 17) & 0x1F, 3u);
    EXPECT_EQ((cs[4] >> 5) & 0x7F, 3u);
    EXPECT_EQ(cs[12], 128u | 160u << 16) << "FES start and FES end";
    EXPECT_EQ(cs[13], 0u) << "the command ring slot";
    EXPECT_EQ(cs[15], 0u) << "sub-ring 0";
    EXPECT_EQ(cs[16], 1u | 1u << 16) << "page 1, one page";
}

// The head that covers a train reaches the shadow word before the command
// status that names the train is in its ring: the status processor reads
// the status and then the head, and finds the whole train behind it.  With
// the status first, a reader in between found the train unwritten, waited
// its bounded polls out, left the train in the ring, read it later as a
// new train that no status pairs with, and reset the MAC.
TEST_F(HwHwsch, ATrainsHeadIsPublishedBeforeItsCommandStatus)
{
    static uint32_t seen_shadow, statuses;
    seen_shadow = 0;
    statuses = 0;
    hw_srng::set_produced_hook(
        hw_srng::HWSCH_STATUS_GROUP,
        [](uint32_t, void *) {
            seen_shadow = shadow();
            statuses++;
        },
        nullptr);
    entry(0, 0x0300);
    hwio_write(W + 0x1A000 + 8 * 3, 1);
    hw_srng::set_produced_hook(hw_srng::HWSCH_STATUS_GROUP, nullptr, nullptr);
    ASSERT_EQ(statuses, 1u);
    uint32_t cs[20];
    memcpy(cs, g_mem + kCs, sizeof(cs));
    EXPECT_EQ(cs[12] >> 16, 16u) << "the train's FES end";
    EXPECT_EQ(seen_shadow, 128u) << "the head already past the train's page";
}

// The transmit interrupt's bits stay set while command statuses wait
// unread.
TEST_F(HwHwsch, TheInterruptStaysPendingWhileStatusWaits)
{
    hwio_write(W + 0x925C, 3);
    entry(0, 0x0300);
    hwio_write(W + 0x1A000 + 8 * 3, 1);
    EXPECT_EQ(hw_hwsch::tx_intr_pending(), 3u);
    hwio_write(W + 0x9258, 3);
    EXPECT_EQ(hw_hwsch::tx_intr_pending(), 3u) << "the entry is unread";
    /* The consumer takes it (20 words). */
    hwio_write(W + 0x1A15C, 20);
    hwio_write(W + 0x9258, 3);
    EXPECT_EQ(hw_hwsch::tx_intr_pending(), 0u);
}

TEST_F(HwHwsch, SchedulerCommandAnswers)
{
    hwio_write(W + 0x179E4, 0xFFFFFFFFu);
    hw_hwsch::set_cmd_status(true, false);
    EXPECT_EQ(hwio_read(W + 0x179E4) & (3u << 17), 1u << 17);
    hw_hwsch::set_block_done(false);
    hwio_write(W + 0x179C4, 0x80000003u);
    EXPECT_EQ(hwio_read(W + 0x179C4), 3u);
    hw_hwsch::set_block_done(true);
    EXPECT_EQ(hwio_read(W + 0x179C4), 0x80000003u);
}

/* ---- the MAC's transmit status writer -------------------------------------------------- */

/* A type-1 descriptor block at kDesc (records at TLV offset 2648): two
 * 0x08A TLVs, a padding TLV and the end TLV at 2640. */
constexpr uint32_t kDesc = 20480;

void put_tlv(uint32_t off, uint32_t tag, uint32_t len)
{
    const uint32_t h = tag << 1 | len << 10;
    memcpy(g_mem + kDesc + 128 + off, &h, 4);
}

/* Entry i of ring 3 naming the descriptor's TLV area as the firmware's
 * post copies header words 48 and 52. */
void desc_entry(uint32_t i, uint32_t id)
{
    g_mem[kDesc + 8] = 1;
    put_tlv(0, 0x08A, 576);
    put_tlv(584, 0x08A, 576);
    put_tlv(1168, 0x081, 2640 - 1176);
    put_tlv(2640, 0x13F, 0);
    const uint32_t w[8] = {id, 0, 0, 0, 0, 0, (uint32_t)bus_of(g_mem + kDesc + 128), 21u << 23};
    memcpy(g_mem + kCmd + i * hw_hwsch::ENTRY_LEN, w, sizeof(w));
}

const uint8_t *resp_slot(uint32_t tlv_off, uint32_t slot_off) { return g_mem + kDesc + 128 + tlv_off + 8 + slot_off; }

TEST_F(HwHwsch, CompletionWritesTheResponseStatusThroughTheMacWriter)
{
    hw_mac_xmit::reset();
    const uint32_t rec[4] = {0x11111111, 0x22222222, 0x33333333, 0x44444444};
    const uint32_t rec2[4] = {0xA, 0xB, 0xC, 0xD};
    ASSERT_TRUE(hw_mac_xmit::script_resp_status(1, 0, rec));
    ASSERT_TRUE(hw_mac_xmit::script_resp_status(0, 4, rec2));

    /* Held, nothing is written; the release writes both records. */
    hw_hwsch::set_auto_complete(false);
    desc_entry(0, 0x0300);
    hwio_write(W + 0x1A000 + 8 * 3, 1);
    const uint8_t zero[16] = {};
    EXPECT_EQ(memcmp(resp_slot(584, 232), zero, 16), 0);
    ASSERT_EQ(hw_hwsch::release(3, 0, 1, {}), 1u);
    EXPECT_EQ(memcmp(resp_slot(584, 232), rec, 16), 0);
    EXPECT_EQ(memcmp(resp_slot(0, 312), rec2, 16), 0);
    EXPECT_EQ(memcmp(resp_slot(0, 232), zero, 16), 0) << "an unscripted slot stays as it was";

    /* A command naming no descriptor area completes without a write. */
    memset(g_mem + kDesc, 0, 4096);
    entry(1, 0x0301);
    hwio_write(W + 0x1A000 + 8 * 3, 2);
    EXPECT_EQ(hw_hwsch::release(3, 0, 1, {}), 1u);
    EXPECT_EQ(memcmp(resp_slot(584, 232), zero, 16), 0);

    /* A test's own writer replaces the MAC's: the descriptor is left alone. */
    uint32_t calls = 0;
    hw_hwsch::set_status_writer(
        [](const hw_hwsch::command &, const hw_hwsch::result &, void *p) { ++*static_cast<uint32_t *>(p); }, &calls);
    desc_entry(2, 0x0302);
    hwio_write(W + 0x1A000 + 8 * 3, 3);
    EXPECT_EQ(hw_hwsch::release(3, 0, 1, {}), 1u);
    EXPECT_EQ(calls, 1u);
    EXPECT_EQ(memcmp(resp_slot(584, 232), zero, 16), 0);
    hw_mac_xmit::reset();
}

// The air fails the scripted share of a user's MPDUs (HW_HWSCH_FAIL),
// the first of the A-MPDU first: the user TLV counts the MPDUs sent and
// acknowledged and maps the acknowledged ones; a command none of whose
// MPDUs is acknowledged completes as lost (result 1).
TEST_F(HwHwsch, UserTlvCountsTheMpdusTheAirAcknowledges)
{
    hw_hwsch::uninstall();
    setenv("HW_HWSCH_FAIL", "3:1:40,3:3:100,3:0:50,x", 1);
    hw_hwsch::install();
    unsetenv("HW_HWSCH_FAIL");
    hw_hwsch::mac_reset();
    hw_hwsch::set_status_writer(nullptr, nullptr);
    /* One descriptor of one user with five MPDUs (tag 0x0A9, 20-byte
     * payloads naming a buffer list) and the end TLV, for all three
     * commands. */
    constexpr uint32_t kDesc = 20480;
    g_mem[kDesc + 9] = 1;
    uint8_t *a = g_mem + kDesc + 128;
    uint32_t off = 0;
    for (uint32_t i = 0; i < 5; i++) {
        const uint32_t hdr[2] = {0x0A9u << 1 | 20u << 10, 0};
        memcpy(a + off, hdr, 8);
        const uint32_t list = 0x1000u;
        memcpy(a + off + 8, &list, 4);
        off += 28;
    }
    const uint32_t end[2] = {0x13Fu << 1, 0};
    memcpy(a + off, end, 8);
    const uint32_t area = (uint32_t)bus_of(a), area_len = 2u << 23;
    for (uint32_t i = 0; i < 3; i++) {
        entry(i, 0x0300u | i);
        memcpy(g_mem + kCmd + i * hw_hwsch::ENTRY_LEN + 24, &area, 4);
        memcpy(g_mem + kCmd + i * hw_hwsch::ENTRY_LEN + 28, &area_len, 4);
    }
    hwio_write(W + 0x1A000 + 8 * 3, 3);
    ASSERT_EQ(hw_hwsch::taken().size(), 3u);
    struct want {
        uint32_t sent, acked, bitmap, result;
    };
    const want w[3] = {{5, 3, 0x1Cu, 0}, {5, 5, 0x1Fu, 0}, {5, 0, 0, 1}};
    for (uint32_t i = 0; i < 3; i++) {
        const uint32_t user = 128 * i + 8; /* each train on its own page */
        EXPECT_EQ((fes(user) >> 1) & 0x1FF, hw_hwsch::TAG_FES_USER) << i;
        EXPECT_EQ(fes(user + 4) & 0xFFFFu, w[i].sent) << i;
        EXPECT_EQ(fes(user + 4) >> 16, w[i].acked) << i;
        EXPECT_EQ(fes(user + 5), w[i].bitmap) << i;
        EXPECT_EQ(fes(user + 6), 0u) << i;
        uint32_t cs[20];
        memcpy(cs, g_mem + kCs + 80 * i, sizeof(cs));
        EXPECT_EQ(cs[4] >> 27, w[i].result) << i;
    }
}

/* ---- MAC peer commands ----------------------------------------------------------------- */

/* Two peers in the address search (sw_peer_ids 7 and 9) and, per peer, a
 * descriptor of one raw 802.11 frame addressed to it; entry i of ring 3
 * names the descriptor of peer `to`. */
class HwHwschPeer : public HwHwsch {
protected:
    static constexpr uint32_t kTable = 24576, kBufs = 24832, kFrames = 25088, kDescs = 32768;
    static constexpr uint8_t kA[6] = {0x02, 0x0A, 0xF5, 0x10, 0x20, 0x40}, kB[6] = {0x02, 0x0A, 0xF5, 0x10, 0x20, 0x41},
                             kGroup[6] = {0x01, 0x00, 0x5E, 0x00, 0x00, 0x01};
    std::vector<uint32_t> seen; /* schedule ids in the order they completed */

    void SetUp() override
    {
        HwHwsch::SetUp();
        const uint8_t *macs[2] = {kA, kB};
        const uint16_t ids[2] = {7, 9};
        for (uint32_t i = 0; i < 2; i++) {
            uint8_t *e = g_mem + kTable + 64 * i;
            const uint32_t w[2] = {(uint32_t)macs[i][0] | macs[i][1] << 8 | macs[i][2] << 16 |
                                       (uint32_t)macs[i][3] << 24,
                                   (uint32_t)macs[i][4] | macs[i][5] << 8 | 1u << 21 | 3u << 19};
            memcpy(e, w, sizeof(w));
            memcpy(e + 32, &ids[i], 2);
        }
        hwio_write(hw_model::AST_TABLE_LO, (uint32_t)bus_of(g_mem + kTable));
        hwio_write(hw_model::AST_TABLE_HI, 0);
        hwio_write(hw_model::AST_COUNT, 2);
        hwio_write(hw_model::AST_SEARCH, 2);
        for (uint32_t d = 0; d < 3; d++)
            frame_desc(d, d == 0 ? kA : d == 1 ? kB : kGroup);
        hw_hwsch::set_status_writer([](const hw_hwsch::command &c,
                                       const hw_hwsch::result &,
                                       void *p) { static_cast<std::vector<uint32_t> *>(p)->push_back(c.words[0]); },
                                    &seen);
    }

    /* Descriptor d: one MPDU naming buffer entry d, a 24-byte QoS Null to ra. */
    static void frame_desc(uint32_t d, const uint8_t ra[6])
    {
        uint8_t *f = g_mem + kFrames + 64 * d;
        const uint8_t hdr[4] = {0xC8, 0x01, 0, 0};
        memcpy(f, hdr, 4);
        memcpy(f + 4, ra, 6);
        const uint32_t fb = (uint32_t)bus_of(f), blen = 24;
        uint8_t *b = g_mem + kBufs + 16 * d;
        memcpy(b, &fb, 4);
        const uint32_t w3 = blen << 3;
        memcpy(b + 12, &w3, 4);
        uint8_t *a = g_mem + kDescs + 4096 * d + 128;
        g_mem[kDescs + 4096 * d + 9] = 1;
        const uint32_t tlv[7] = {
            0x0A9u << 1 | 20u << 10, 0, (uint32_t)bus_of(g_mem + kBufs + 16 * d), 0, (blen + 4) << 4};
        memcpy(a, tlv, sizeof(tlv));
        const uint32_t end[2] = {0x13Fu << 1, 0};
        memcpy(a + 28, end, 8);
    }
    static void post(uint32_t i, uint32_t id, uint32_t d)
    {
        entry(i, id);
        const uint32_t area = (uint32_t)bus_of(g_mem + kDescs + 4096 * d + 128), area_len = 1u << 23;
        memcpy(g_mem + kCmd + i * hw_hwsch::ENTRY_LEN + 24, &area, 4);
        memcpy(g_mem + kCmd + i * hw_hwsch::ENTRY_LEN + 28, &area_len, 4);
    }
    static void peer_cmd(uint32_t code, uint32_t peer) { hwio_write(W + 0x179E0, code << 16 | peer); }
};

/* A paused peer's commands wait in the MAC, neither sent nor completed,
 * and the ring completes in order behind them; the peer's in-SP command
 * lets them go in the order they were taken.  Another peer's command 3
 * releases nothing, group-addressed frames are never held, and a reset
 * forgets the pause. */
TEST_F(HwHwschPeer, APausedPeersCommandsWaitForItsServicePeriod)
{
    peer_cmd(hw_hwsch::PEER_CMD_PAUSE, 7);
    EXPECT_TRUE(hw_hwsch::peer_paused(7));
    EXPECT_FALSE(hw_hwsch::peer_paused(9));
    post(0, 0x0300, 0); /* to peer 7 */
    post(1, 0x0301, 1); /* to peer 9 */
    post(2, 0x0302, 0); /* to peer 7 */
    hwio_write(W + 0x1A000 + 8 * 3, 3);
    const std::vector<hw_hwsch::command> t = hw_hwsch::taken();
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(hw_hwsch::receiver_peers(t[0]), std::vector<uint16_t>{7});
    EXPECT_EQ(hw_hwsch::receiver_peers(t[1]), std::vector<uint16_t>{9});
    EXPECT_EQ(hw_hwsch::parked(), 2u);
    EXPECT_TRUE(seen.empty()) << "the ring waits behind its first, held command";
    EXPECT_EQ(hw_hwsch::outstanding(3, 0), 3u);

    peer_cmd(hw_hwsch::PEER_CMD_SP, 9);
    EXPECT_EQ(hw_hwsch::parked(), 2u) << "another peer's service period";
    EXPECT_TRUE(seen.empty());

    peer_cmd(hw_hwsch::PEER_CMD_SP, 7);
    EXPECT_FALSE(hw_hwsch::peer_paused(7));
    EXPECT_EQ(hw_hwsch::parked(), 0u);
    EXPECT_EQ(seen, (std::vector<uint32_t>{0x0300, 0x0301, 0x0302}));
    EXPECT_EQ(hw_hwsch::outstanding(3, 0), 0u);
    EXPECT_EQ(hw_hwsch::parked_since_reset(), 2u);

    /* A peer paused again holds its next command only; a group frame
     * passes. */
    seen.clear();
    peer_cmd(hw_hwsch::PEER_CMD_PAUSE, 7);
    peer_cmd(hw_hwsch::PEER_CMD_PAUSE, 9);
    post(3, 0x0303, 2);
    post(4, 0x0304, 0);
    hwio_write(W + 0x1A000 + 8 * 3, 5);
    EXPECT_TRUE(hw_hwsch::receiver_peers(hw_hwsch::taken()[3]).empty());
    EXPECT_EQ(seen, std::vector<uint32_t>{0x0303});
    EXPECT_EQ(hw_hwsch::parked(), 1u);
    const std::vector<hw_hwsch::sched_cmd> want = {
        {5, 7},
        {3, 9},
        {3, 7},
        {5, 7},
        {5, 9},
    };
    EXPECT_EQ(hw_hwsch::sched_cmds(), want);

    /* The reset ends the pause: the next command to peer 7 goes at once. */
    hw_hwsch::mac_reset();
    EXPECT_FALSE(hw_hwsch::peer_paused(7));
    EXPECT_FALSE(hw_hwsch::peer_paused(9));
    seen.clear();
    post(0, 0x0305, 0);
    hwio_write(W + 0x1A000 + 8 * 3, 1);
    EXPECT_EQ(seen, std::vector<uint32_t>{0x0305});
}

/* ---- commands with a start time ----------------------------------------------------- */

/* On the virtual clock, which moves only when the test steps it: each step
 * settles, so what the model's start-time thread does at the times inside
 * the step is done when it returns. */
class HwHwschTimed : public HwHwschPeer {
protected:
    bool was_virtual_ = false;
    void SetUp() override
    {
        was_virtual_ = kora_sim::virtual_clock();
        kora_sim::set_virtual_clock(true);
        HwHwschPeer::SetUp();
    }
    void TearDown() override
    {
        HwHwschPeer::TearDown();
        kora_sim::set_virtual_clock(was_virtual_);
    }
    /* Entry i: post() with the descriptor header's start bit, its kind
     * and the time word at start (the entry copies header bytes 24 on). */
    static void post_at(uint32_t i, uint32_t id, uint32_t d, uint32_t start)
    {
        post(i, id, d);
        uint8_t *e = g_mem + kCmd + i * hw_hwsch::ENTRY_LEN;
        const uint32_t ctl = 1u << TX_PPDU_DESC_START_GIVEN_SHIFT | TX_PPDU_DESC_START_KIND_TIME
                                                                        << TX_PPDU_DESC_START_KIND_SHIFT;
        memcpy(e + TX_PPDU_DESC_START_CTL_OFF - TX_PPDU_DESC_ID_OFF, &ctl, 4);
        memcpy(e + TX_PPDU_DESC_START_TIME_OFF - TX_PPDU_DESC_ID_OFF, &start, 4);
    }
    static uint32_t now() { return (uint32_t)hw_mac_xmit::global_tsf(); }
    static void step_us(uint64_t us) { kora_sim::step(kora_us_to_ticks(us), 2000000000ull, 10000000000ull); }
};

/* A command whose start lies ahead is taken but not sent before the
 * global TSF reaches it, and is sent at the step that reaches it; one due
 * now and one whose start has passed are sent as they are taken. */
TEST_F(HwHwschTimed, ACommandWithAStartTimeIsSentOnceTheGlobalTsfReachesIt)
{
    struct start_case {
        const char *name;
        int32_t ahead_us;
        bool at_once;
    };
    const start_case cases[] = {
        {"due later", 400, false},
        {"due now", 0, true},
        {"already past", -300, true},
    };
    uint32_t i = 0;
    for (const start_case &c : cases) {
        SCOPED_TRACE(c.name);
        seen.clear();
        const uint32_t id = 0x0310 + i;
        post_at(i, id, 0, now() + (uint32_t)c.ahead_us);
        hwio_write(W + 0x1A000 + 8 * 3, ++i);
        step_us(0);
        EXPECT_EQ(hw_hwsch::taken().size(), i) << "taken at once";
        if (c.at_once) {
            EXPECT_EQ(seen, std::vector<uint32_t>{id});
            EXPECT_EQ(hw_hwsch::waiting(), 0u);
            continue;
        }
        EXPECT_TRUE(seen.empty()) << "not before its start";
        EXPECT_EQ(hw_hwsch::waiting(), 1u);
        EXPECT_EQ(hw_hwsch::outstanding(3, 0), 1u);
        step_us((uint32_t)c.ahead_us - 5);
        EXPECT_TRUE(seen.empty()) << "5 us before its start";
        step_us(10);
        EXPECT_EQ(seen, std::vector<uint32_t>{id}) << "sent and completed at its start";
        EXPECT_EQ(hw_hwsch::waiting(), 0u);
    }
    EXPECT_EQ(hw_hwsch::timed_since_reset(), 1u);
}

/* The ring keeps its order: a command without a start behind a waiting
 * one waits with it, and the two complete in order once the first one's
 * start is reached; a later start behind an earlier one waits for its own.
 * A flush of the sub-ring ends waiting commands unsent, and a reset
 * forgets them. */
TEST_F(HwHwschTimed, CommandsBehindAWaitingOneKeepTheRingsOrder)
{
    post_at(0, 0x0320, 0, now() + 200);
    post(1, 0x0321, 1);
    post_at(2, 0x0322, 0, now() + 600);
    hwio_write(W + 0x1A000 + 8 * 3, 3);
    step_us(0);
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(hw_hwsch::waiting(), 3u);
    step_us(210);
    EXPECT_EQ(seen, (std::vector<uint32_t>{0x0320, 0x0321}));
    EXPECT_EQ(hw_hwsch::waiting(), 1u) << "the later start still waits";
    step_us(400);
    EXPECT_EQ(seen, (std::vector<uint32_t>{0x0320, 0x0321, 0x0322}));

    seen.clear();
    post_at(3, 0x0323, 0, now() + 1000);
    hwio_write(W + 0x1A000 + 8 * 3, 4);
    step_us(0);
    EXPECT_EQ(hw_hwsch::end_held(3, 0, hw_hwsch::result{3, 1}), 1u);
    EXPECT_EQ(seen, std::vector<uint32_t>{0x0323}) << "completed by the flush";
    EXPECT_EQ(hw_hwsch::waiting(), 0u);
    const size_t taken = hw_hwsch::taken().size();
    step_us(2000);
    EXPECT_EQ(seen.size(), 1u) << "and never sent";
    EXPECT_EQ(hw_hwsch::taken().size(), taken);

    post_at(4, 0x0324, 0, now() + 1000);
    hwio_write(W + 0x1A000 + 8 * 3, 5);
    step_us(0);
    EXPECT_EQ(hw_hwsch::waiting(), 1u);
    hw_hwsch::mac_reset();
    EXPECT_EQ(hw_hwsch::waiting(), 0u);
    EXPECT_EQ(hw_hwsch::timed_since_reset(), 0u);
}

/* ---- the MAC's pull from TQM's MSDU queues -------------------------------------------- */

/* A type-1 descriptor of one queue-manager user at kDesc: an HE rate TLV
 * (MCS 7, one stream), the user's TQM command TLV (0x091) naming MSDU
 * queue `queue` (none when 0) with the block-ack window and MPDU count
 * given, and the end TLV; the user's record (at TLV offset 2648) carries
 * QoS TID 0 and sequence start `seq`.  Entry i of ring 3 names it. */
void tqm_user_entry(uint32_t i, uint32_t id, uint32_t queue, uint32_t window, uint32_t mpdus, uint16_t seq)
{
    memset(g_mem + kDesc, 0, 4096);
    g_mem[kDesc + 8] = 1; /* type */
    g_mem[kDesc + 9] = 1; /* users */
    const uint8_t bssid[6] = {0x02, 0, 0, 0, 0, 0x01};
    memcpy(g_mem + kDesc + 96, bssid, 6);
    memcpy(g_mem + kDesc + 24, &id, 4);
    uint8_t *a = g_mem + kDesc + 128;
    auto tlv = [&](uint32_t off, uint32_t tag, uint32_t len) {
        const uint32_t h = tag << 1 | len << 10; /* user 0 */
        memcpy(a + off, &h, 4);
        return a + off + 8;
    };
    uint8_t *rate = tlv(0, 0x0AA, 48);
    const uint32_t w6 = 7u | 4u << 24; /* MCS 7, HE */
    memcpy(rate + 24, &w6, 4);
    rate[32 + 11] = 1; /* one chain */
    uint8_t *cmd = tlv(56, 0x091, 32);
    const uint32_t w5 = queue != 0 ? 1u << 8 | queue << 9 : 0u, w6c = (window - 1u) | mpdus << 10;
    memcpy(cmd + 20, &w5, 4);
    memcpy(cmd + 24, &w6c, 4);
    tlv(96, 0x13F, 0);
    uint8_t *rec = a + 2648;
    rec[4] = 0;               /* QoS control: TID 0 */
    memcpy(rec + 6, &seq, 2); /* sequence start */
    const uint32_t w[8] = {id, 0, 0, 0, 0, 0, (uint32_t)bus_of(a), 21u << 23};
    memcpy(g_mem + kCmd + i * hw_hwsch::ENTRY_LEN, w, sizeof(w));
}

/* The width TLV (0xED) of a command's train: while the MAC's width rule
 * narrows anything (its bandwidth limit in force, or the air's noise on
 * a secondary part) the train carries it after the FES start, byte 15
 * bits 0-2 the width its first user went out at; with nothing narrowing
 * there is none.  A DPD training PPDU (FES type 63) always carries it, as
 * its DPD start.  The user asks 80 MHz (code 2). */
TEST_F(HwHwsch, WhileTheWidthRuleNarrowsTheTrainReportsTheWidthThePpduWentOutAt)
{
    hw_air::reset();
    const struct {
        const char *what;
        uint32_t limit_word;
        int32_t busy_seg; /* -1 none */
        int32_t reported; /* -1 no TLV */
        bool dpd = false;
    } rows[] = {
        {"nothing narrows: no width TLV", 0, -1, -1},
        {"the secondary 20 busy: 20 MHz", 0, 1, 0},
        {"the secondary 40 busy: 40 MHz", 0, 3, 1},
        {"the limit at 40 MHz", MAC_TX_MAX_BW_ON | 1, -1, 1},
        {"a limit above the asked width leaves it", MAC_TX_MAX_BW_ON | 3, -1, 2},
        {"a DPD training PPDU at 80 MHz", 0, -1, 2, true},
        {"a DPD training PPDU, the secondary 40 busy", 0, 3, 1, true},
    };
    uint32_t i = 0;
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        hwio_write(W + MAC_TX_MAX_BW_OFF, r.limit_word);
        if (r.busy_seg >= 0)
            ASSERT_TRUE(hw_mac_cca::noise((uint32_t)r.busy_seg, 60, 1));
        const uint32_t first = hw_hwsch::fes_head();
        tqm_user_entry(i, 0x0300u | i | (r.dpd ? 63u << 15 : 0u), 0, 64, 1, 0);
        uint8_t *rate = g_mem + kDesc + 128 + 8;
        uint32_t w6;
        memcpy(&w6, rate + 24, 4);
        w6 |= 2u << 27; /* 80 MHz */
        memcpy(rate + 24, &w6, 4);
        hwio_write(W + 0x1A000 + 8 * 3, ++i);
        const uint32_t start = (first + 127u) / 128u * 128u % kFesWords;
        ASSERT_EQ((fes(start) >> 1) & 0x1FF, hw_hwsch::TAG_FES_START);
        const bool has = ((fes(start + 8) >> 1) & 0x1FF) == TX_TLV_PPDU_TX_START;
        EXPECT_EQ(has, r.reported >= 0);
        if (has)
            EXPECT_EQ((int32_t)((fes(start + 8 + 2 + 3) >> 24) & 7u), r.reported);
        if (r.busy_seg >= 0)
            hw_mac_cca::noise_stop();
        hwio_write(W + 0x1A154, hw_hwsch::fes_head());
    }
    hwio_write(W + MAC_TX_MAX_BW_OFF, 0);
}

/* An Ethernet frame from the BSS to the station, its payload numbered. */
std::vector<uint8_t> eth_frame(uint32_t n)
{
    std::vector<uint8_t> f = {0x02, 0, 0, 0, 0, 0x42, 0x02, 0, 0, 0, 0, 0x09, 0x08, 0x00};
    for (uint32_t i = 0; i < 86; i++)
        f.push_back((uint8_t)(n + i));
    return f;
}

/* A queue-manager user's MPDUs are the MSDUs the MAC takes from the head
 * of the MSDU queue its TQM command names: as many as the queue holds,
 * the MPDU count and the block-ack window allow, all in one A-MPDU; the
 * user TLV counts them and, once completed, they are settled (released
 * with what became of them); a command naming no queue takes nothing. */
TEST_F(HwHwsch, AQueueManagerUserSendsWhatItsMsduQueueHoldsUpToItsWindowAsOneAmpdu)
{
    hw_tqm_msduq::reset();
    hw_air::reset();
    const uint32_t q = hw_tqm_msduq::queue_number(7, 0);
    const struct {
        const char *what;
        uint32_t queued, window, mpdus;
        bool names_queue;
        uint32_t sent;
    } rows[] = {
        {"a 256 window and count", 300, 256, 256, true, 256},
        {"a 64 window", 300, 64, 256, true, 64},
        {"a count below the window", 300, 256, 32, true, 32},
        {"fewer queued than allowed", 5, 256, 256, true, 5},
        {"no queue named", 5, 256, 256, false, 0},
    };
    uint32_t entry_i = 0;
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        hw_tqm_msduq::reset();
        hw_air::reset();
        for (uint32_t n = 0; n < r.queued; n++) {
            const std::vector<uint8_t> f = eth_frame(n);
            ASSERT_TRUE(hw_tqm_msduq::enqueue(0x1000u + n, (uint32_t)f.size(), 7u << 2, 0, 0, f.data()));
        }
        tqm_user_entry(entry_i, 0x0300u | entry_i, r.names_queue ? q : 0u, r.window, r.mpdus, 100);
        entry_i = (entry_i + 1) % 8;
        hwio_write(W + 0x1A000 + 8 * 3, entry_i);
        EXPECT_EQ(hw_tqm_msduq::depth(q), r.queued - r.sent);
        const hw_tqm_msduq::counters c = hw_tqm_msduq::get_counters();
        EXPECT_EQ(c.taken, r.sent);
        EXPECT_EQ(c.settled, r.sent) << "completed, every taken MSDU is settled";
        const std::vector<hw_air::tx_frame> air = hw_air::sent();
        ASSERT_EQ(air.size(), (size_t)r.sent);
        for (size_t i = 0; i < air.size(); i++) {
            EXPECT_EQ(air[i].phy.ampdu, r.sent > 1) << i;
            EXPECT_EQ(air[i].phy.ampdu_last, r.sent > 1 && i + 1 == air.size()) << i;
            EXPECT_EQ(air[i].same_ppdu, i != 0) << i;
            /* Oldest first: the payload's first byte (after the QoS data
             * header, LLC/SNAP and the type) numbers the frame. */
            ASSERT_GE(air[i].bytes.size(), 34u);
            EXPECT_EQ(air[i].bytes[26 + 8], (uint8_t)i) << "the MSDUs in queue order";
            const uint32_t seq = (air[i].bytes[22] | air[i].bytes[23] << 8) >> 4;
            EXPECT_EQ(seq, 100u + i);
        }
        /* A standard dissector reads one A-MPDU of all of them. */
        if (r.sent > 1 && test_support::have_tshark()) {
            const std::string pcap = test_support::run_path("hwsch_tqm_pull.pcap");
            ASSERT_TRUE(hw_air::write_pcap(pcap));
            EXPECT_EQ(test_support::shell_output("tshark -r " + pcap +
                                                 " -Y 'wlan.fc.type_subtype == 0x0028' -T fields"
                                                 " -e radiotap.ampdu.reference 2>/dev/null | sort | uniq -c"
                                                 " | awk '{print $1}'"),
                      std::to_string(r.sent) + "\n");
            EXPECT_EQ(test_support::shell_output("tshark -r " + pcap +
                                                 " -Y 'radiotap.ampdu.flags.last == 1' 2>/dev/null | wc -l"),
                      "1\n");
        }
    }
    hw_tqm_msduq::reset();
    hw_air::reset();
}

/* The subframes of one A-MPDU go on the air as one transmission: a frame
 * another thread puts on the air once the first subframe has reached the
 * air (a beacon of the hand-off port at its beacon time, a station's
 * frame) goes after the last subframe, in the capture and in the sent
 * frames, never between two of them. */
TEST_F(HwHwsch, NoFrameOfAnotherThreadComesBetweenTheSubframesOfOneAmpdu)
{
    ASSERT_TRUE(hw_air::install());
    constexpr uint32_t kFrame = 60000, kSent = 5;
    const uint8_t own[6] = {0x02, 0, 0, 0, 0, 0x01}, bcast[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    const uint8_t peer[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x77};
    /* A management frame of subtype fc0 to ra from ta. */
    auto mgmt = [](uint8_t fc0, const uint8_t *ra, const uint8_t *ta) {
        std::vector<uint8_t> f = {fc0, 0, 0, 0};
        f.insert(f.end(), ra, ra + 6);
        f.insert(f.end(), ta, ta + 6);
        f.insert(f.end(), ta, ta + 6);
        f.insert(f.end(), {0x10, 0x00, 1, 2, 3, 4, 5, 6, 7, 8, 0x64, 0, 0x01, 0});
        return f;
    };
    const struct {
        const char *what;
        bool from_port; /* else from the station */
        uint8_t fc0;
    } rows[] = {
        {"a beacon of the hand-off port", true, 0x80},
        {"a station's frame on the channel", false, 0xB0},
    };
    const uint32_t q = hw_tqm_msduq::queue_number(7, 0);
    uint32_t entry_i = 0;
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        hw_tqm_msduq::reset();
        hw_air::reset();
        hwio_write(hw_air::reg(0, hw_air::REG_CHAN), 5180);
        hw_air::station s;
        memcpy(s.addr, peer, 6);
        s.mhz = 5180;
        hw_air::place(s);
        for (uint32_t n = 0; n < kSent; n++) {
            const std::vector<uint8_t> f = eth_frame(n);
            ASSERT_TRUE(hw_tqm_msduq::enqueue(0x1000u + n, (uint32_t)f.size(), 7u << 2, 0, 0, f.data()));
        }
        const std::vector<uint8_t> other = r.from_port ? mgmt(r.fc0, bcast, own) : mgmt(r.fc0, own, peer);
        bool sent_other = false;
        uint32_t other_sent = 0;
        /* The frame control's first byte of a captured frame (0: none). */
        auto fc0_of = [](const hw_air::air_record &rec) {
            return rec.bytes.size() > rec.rt_len ? rec.bytes[rec.rt_len] : (uint8_t)0;
        };
        hw_air::on_air_frame([&](const hw_air::air_record &rec) {
            if (sent_other || rec.from != hw_air::origin::image || fc0_of(rec) != 0x88u)
                return;
            sent_other = true;
            if (!r.from_port) {
                (void)hw_air::send_from(peer, other);
                other_sent = 1;
                return;
            }
            memcpy(g_mem + kFrame, other.data(), other.size());
            hwio_write(hw_air::reg(0, hw_air::REG_TX_ADDR_LO), (uint32_t)bus_of(g_mem + kFrame));
            hwio_write(hw_air::reg(0, hw_air::REG_TX_ADDR_HI), 0);
            hwio_write(hw_air::reg(0, hw_air::REG_TX_LEN), (uint32_t)other.size());
            hwio_write(hw_air::reg(0, hw_air::REG_TX_TID), 17);
            hwio_write(hw_air::reg(0, hw_air::REG_TX_COOKIE), 1);
            hwio_write(hw_air::reg(0, hw_air::REG_TX_GO), 1);
            other_sent = hwio_read(hw_air::reg(0, hw_air::REG_TX_RESULT)) == 0 ? 1u : 0u;
        });
        tqm_user_entry(entry_i, 0x0300u | entry_i, q, 64, 64, 100);
        entry_i = (entry_i + 1) % 8;
        hwio_write(W + 0x1A000 + 8 * 3, entry_i);
        hw_air::on_air_frame(nullptr);
        ASSERT_TRUE(sent_other) << "the first subframe reached the hook";
        ASSERT_EQ(other_sent, 1u) << "the hand-off port took the other frame";
        /* The capture: the A-MPDU's subframes one after another, the other
         * frame after the last. */
        std::string order;
        for (const hw_air::air_record &rec : hw_air::air_capture())
            if (fc0_of(rec) == 0x88u || fc0_of(rec) == r.fc0)
                order += fc0_of(rec) == 0x88u ? 'A' : 'o';
        EXPECT_EQ(order, std::string(kSent, 'A') + "o");
        if (r.from_port) {
            std::string sent;
            for (const hw_air::tx_frame &f : hw_air::sent())
                sent += f.bytes[0] == 0x88u ? 'A' : 'o';
            EXPECT_EQ(sent, std::string(kSent, 'A') + "o") << "the MAC's sent frames";
        }
    }
    hw_tqm_msduq::reset();
    hw_air::reset();
}

/* A queue-manager user's MSDUs are acknowledged as the air answers their
 * receiver: to a station that answers they complete acknowledged and
 * come back transmitted; to a silent station, or to an address nobody
 * plays, none is acknowledged, the command completes as lost and each
 * comes back given up. */
TEST_F(HwHwsch, AQueueManagerUsersMsdusCompleteAsTheirReceiverAnswers)
{
    const std::string name = "hwsch-ack-" + std::to_string(getpid());
    ASSERT_TRUE(hostlink::image_start(name));
    hostlink::host_memory mem = hostlink::image_host_memory();
    hw_tcl::install();
    hw_wbm::install();
    hw_host_data::install();
    hw_host_data::reset();
    ASSERT_TRUE(hw_air::install());
    auto bell = [](uint32_t off, uint32_t value) {
        uint8_t b[8];
        const uint32_t addr = hw_host_data::HOST_DATA_BASE + off;
        memcpy(b, &addr, 4);
        memcpy(b + 4, &value, 4);
        return hw_host_data::doorbell(b, sizeof b);
    };
    constexpr uint32_t kRing = 64;
    const uint32_t data = hostlink::HOST_MEM_BUS_BASE + 0x10000, rel = data + kRing * hw_host_data::ENTRY_BYTES,
                   shadow = rel + kRing * hw_host_data::ENTRY_BYTES;
    memset(mem.at(data, 0x8000), 0, 0x8000);
    ASSERT_TRUE(bell(hw_host_data::H_DATA_BASE, data) && bell(hw_host_data::H_DATA_ENTRIES, kRing) &&
                bell(hw_host_data::H_REL_BASE, rel) && bell(hw_host_data::H_REL_ENTRIES, kRing) &&
                bell(hw_host_data::H_SHADOW, shadow) && bell(hw_host_data::H_CTRL, 1));
    const uint32_t q = hw_tqm_msduq::queue_number(7, 0);
    const uint8_t sta[6] = {0x02, 0, 0, 0, 0, 0x42}; /* eth_frame's destination */
    const struct {
        const char *what;
        bool placed, silent;
        uint32_t acked, action, result;
    } rows[] = {
        {"a station that answers", true, false, 3, WBM_REL_ACTION_NONE, 0},
        {"a silent station", true, true, 0, WBM_REL_ACTION_DROP, 1},
        {"nobody at the address", false, false, 0, WBM_REL_ACTION_DROP, 1},
    };
    uint32_t i = 0;
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        hw_tqm_msduq::reset();
        hw_air::reset();
        if (r.placed) {
            hw_air::station st;
            memcpy(st.addr, sta, 6);
            hw_air::place(st);
            ASSERT_TRUE(hw_air::silence(sta, r.silent));
        }
        for (uint32_t n = 0; n < 3; n++) {
            const std::vector<uint8_t> f = eth_frame(n);
            ASSERT_TRUE(hw_tqm_msduq::enqueue(0x1000u + n, (uint32_t)f.size(), 7u << 2, 0, 0, f.data()));
        }
        tqm_user_entry(i, 0x0300u | i, q, 64, 64, 0);
        hwio_write(W + 0x1A000 + 8 * 3, i + 1);
        EXPECT_EQ(hw_air::sent().size(), 3u) << "each goes on the air once";
        const uint32_t user = 128 * i + 8; /* each train on its own page */
        EXPECT_EQ(fes(user + 4), 3u | r.acked << 16);
        EXPECT_EQ(fes(user + 5), r.acked == 0 ? 0u : 0x7u);
        uint32_t cs[20];
        memcpy(cs, g_mem + kCs + 80 * i, sizeof(cs));
        EXPECT_EQ(cs[4] >> 27, r.result);
        for (uint32_t n = 0; n < 3; n++) {
            uint32_t w2;
            memcpy(&w2, mem.at(rel + (3 * i + n) * hw_host_data::ENTRY_BYTES + 4 * WBM_REL_SRC_WORD, 4), 4);
            EXPECT_EQ(wbm_rel_field(w2, WBM_REL_ACTION_SHIFT, WBM_REL_ACTION_WIDTH), r.action) << n;
        }
        i++;
    }
    uint32_t rel_hp;
    memcpy(&rel_hp, mem.at(shadow + 4, 4), 4);
    EXPECT_EQ(rel_hp, 9u);
    bell(hw_host_data::H_CTRL, 0);
    hw_host_data::uninstall();
    hw_wbm::uninstall();
    hw_tcl::uninstall();
    hw_tqm_msduq::reset();
    hw_air::reset();
    hw_air::remove();
    hostlink::image_stop();
}

/* Protected queue-manager users take their packet numbers from the
 * receiver's key, the counter its management frames take from too: after
 * a management frame under the station's key (number 1), three MSDUs of
 * its TID 0 queue and two of its TID 1 queue go out numbered 2 to 6, and
 * tshark given the key deciphers each into the MSDU it was. */
TEST_F(HwHwsch, ProtectedQueueManagerUsersTakeTheirKeysNumbersAfterItsManagementFrames)
{
    hw_tqm_msduq::reset();
    hw_air::reset();
    hw_mac_crypto::reset();
    const uint8_t sta[6] = {0x02, 0, 0, 0, 0, 0x42}, own[6] = {0x02, 0, 0, 0, 0, 0x01};
    constexpr uint32_t kTable = 65536, kRec = kTable + 1024;
    test_support::ast_key_entry(g_mem + kTable, 0, sta, 0, bus_of(g_mem + kRec));
    test_support::ast_key_table_on(bus_of(g_mem + kTable), 1);
    test_support::key_record(g_mem + kRec, hw_mac_crypto::CODE_CCMP128, 0, 1u, 0x30);

    /* A protected action frame to the station, its security header a gap. */
    std::vector<uint8_t> mgmt = {0xD0, 0x40, 0, 0};
    for (const uint8_t *a : {sta, own, own})
        mgmt.insert(mgmt.end(), a, a + 6);
    mgmt.insert(mgmt.end(), 2 + 8, 0);
    mgmt.insert(mgmt.end(), {8, 0, 0x12, 0x34});
    ASSERT_TRUE(hw_mac_crypto::encipher_mgmt(mgmt));
    EXPECT_EQ(hw_mac_crypto::frame_pn(mgmt.data(), mgmt.size()), 1u);

    const struct {
        uint32_t tid, frames, first_payload;
    } queues[] = {{0, 3, 0}, {1, 2, 0x40}};
    uint32_t entry_i = 0;
    for (const auto &q : queues) {
        for (uint32_t n = 0; n < q.frames; n++) {
            const std::vector<uint8_t> f = eth_frame(q.first_payload + n);
            ASSERT_TRUE(
                hw_tqm_msduq::enqueue(0x1000u + 16 * q.tid + n, (uint32_t)f.size(), 7u << 2, 0, q.tid, f.data()));
        }
        tqm_user_entry(entry_i, 0x0300u | entry_i, hw_tqm_msduq::queue_number(7, q.tid), 64, 64, 0);
        g_mem[kDesc + 128 + 2648 + 4] = (uint8_t)q.tid; /* the user's QoS control */
        g_mem[kDesc + 128 + 2648 + 8] = 1;              /* and cipher byte: protected */
        hwio_write(W + 0x1A000 + 8 * 3, ++entry_i);
    }
    const std::vector<hw_air::tx_frame> air = hw_air::sent();
    ASSERT_EQ(air.size(), 5u);
    for (size_t i = 0; i < air.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(hw_mac_crypto::frame_pn(air[i].bytes.data(), air[i].bytes.size()), 2u + i);
    }
    EXPECT_EQ(hw_mac_crypto::counters().tx_pn_renumbered, 0u);
    if (test_support::have_tshark()) {
        const std::string pcap = test_support::run_path("pull_pn.pcap");
        ASSERT_TRUE(hw_air::write_pcap(pcap));
        std::string want;
        uint64_t pn = 2;
        for (const auto &q : queues)
            for (uint32_t n = 0; n < q.frames; n++) {
                char head[40];
                snprintf(head, sizeof(head), "1,0x%012llx,%u,0x0800,", (unsigned long long)pn++, q.tid);
                want += head;
                const std::vector<uint8_t> f = eth_frame(q.first_payload + n);
                for (size_t i = 14; i < f.size(); i++) {
                    snprintf(head, sizeof(head), "%02x", f[i]);
                    want += head;
                }
                want += "\n";
            }
        EXPECT_EQ(test_support::shell_output("tshark -r " + pcap +
                                             test_support::tshark_tk_opts(test_support::vdev_key_hex(16)) +
                                             " --disable-protocol ip -Y 'wlan.fc.type_subtype == 0x0028' -T fields"
                                             " -E separator=, -e wlan.fc.protected -e wlan.ccmp.extiv -e wlan.qos.tid"
                                             " -e llc.type -e data.data 2>/dev/null"),
                  want);
    }
    test_support::ast_key_table_off();
    hw_mac_crypto::reset();
    hw_tqm_msduq::reset();
    hw_air::reset();
}

/* The whole hardware path of host frames: unflagged frames of the host's
 * data ring wait on their peer's TID queue, one command of the queue's
 * user takes them all as one A-MPDU, the air fails the scripted share
 * (the first of the A-MPDU), and on completion every buffer comes back on
 * the host's release ring in the order sent, the acknowledged ones as
 * transmitted, the others as given up, under one interrupt. */
TEST_F(HwHwsch, HostFramesOfTheHardwarePathComeBackOnTheReleaseRingOnceTheirPpduCompletes)
{
    const std::string name = "hwsch-pull-" + std::to_string(getpid());
    ASSERT_TRUE(hostlink::image_start(name));
    hostlink::host_memory mem = hostlink::image_host_memory();
    hw_tcl::install();
    hw_wbm::install();
    hw_host_data::install();
    hw_host_data::reset();
    ASSERT_TRUE(hw_air::install());
    hw_air::reset();
    /* The frames' receiver is on the air and answers: only the scripted
     * failures go unacknowledged. */
    hw_air::station sta;
    const uint8_t dest[6] = {0x02, 0, 0, 0, 0, 0x42}; /* eth_frame's destination */
    memcpy(sta.addr, dest, 6);
    hw_air::place(sta);
    hw_hwsch::uninstall();
    setenv("HW_HWSCH_FAIL", "3:1:25", 1);
    hw_hwsch::install();
    unsetenv("HW_HWSCH_FAIL");
    hw_hwsch::mac_reset();
    hw_hwsch::set_status_writer(nullptr, nullptr);
    auto bell = [](uint32_t off, uint32_t value) {
        uint8_t b[8];
        const uint32_t addr = hw_host_data::HOST_DATA_BASE + off;
        memcpy(b, &addr, 4);
        memcpy(b + 4, &value, 4);
        return hw_host_data::doorbell(b, sizeof b);
    };
    constexpr uint32_t kFrames = 40, kRing = 64;
    const uint32_t data = hostlink::HOST_MEM_BUS_BASE + 0x10000, rel = data + kRing * hw_host_data::ENTRY_BYTES,
                   shadow = rel + kRing * hw_host_data::ENTRY_BYTES, bufs = shadow + 64;
    memset(mem.at(data, 0x8000), 0, 0x8000);
    ASSERT_TRUE(bell(hw_host_data::H_DATA_BASE, data) && bell(hw_host_data::H_DATA_ENTRIES, kRing) &&
                bell(hw_host_data::H_REL_BASE, rel) && bell(hw_host_data::H_REL_ENTRIES, kRing) &&
                bell(hw_host_data::H_SHADOW, shadow) && bell(hw_host_data::H_CTRL, 1));
    for (uint32_t i = 0; i < kFrames; i++) {
        const std::vector<uint8_t> f = eth_frame(i);
        const uint32_t buf = bufs + 0x80u * i, len = (uint32_t)f.size();
        memcpy(mem.at(buf, len), f.data(), len);
        const uint32_t w2 = 7u << 2 | 1u << 17; /* peer 7, Ethernet II, TID 0, not flagged */
        uint8_t *e = mem.at(data + i * hw_host_data::ENTRY_BYTES, hw_host_data::ENTRY_BYTES);
        memcpy(e, &buf, 4);
        memcpy(e + 8, &w2, 4);
        memcpy(e + 12, &len, 4);
    }
    ASSERT_TRUE(bell(hw_host_data::H_DATA_HP, kFrames));
    const uint32_t q = hw_tqm_msduq::queue_number(7, 0);
    ASSERT_EQ(hw_tqm_msduq::depth(q), kFrames);
    const uint32_t irqs = hw_host_data::get_counters().host_irqs;

    tqm_user_entry(0, 0x0300, q, 64, 64, 0);
    hwio_write(W + 0x1A000 + 8 * 3, 1);

    EXPECT_EQ(hw_tqm_msduq::depth(q), 0u);
    EXPECT_EQ(hw_air::sent().size(), (size_t)kFrames);
    EXPECT_EQ(fes(8 + 4), kFrames | (kFrames - 10u) << 16) << "40 sent, 30 acknowledged";
    uint32_t rel_hp;
    memcpy(&rel_hp, mem.at(shadow + 4, 4), 4);
    EXPECT_EQ(rel_hp, kFrames);
    EXPECT_EQ(hw_host_data::get_counters().host_irqs, irqs + 1u);
    for (uint32_t i = 0; i < kFrames; i++) {
        SCOPED_TRACE(i);
        uint32_t w[8];
        memcpy(w, mem.at(rel + i * hw_host_data::ENTRY_BYTES, 32), 32);
        EXPECT_EQ(w[WBM_REL_BUF_LO_WORD], bufs + 0x80u * i);
        EXPECT_EQ(wbm_rel_field(w[WBM_REL_SRC_WORD], WBM_REL_SRC_SHIFT, WBM_REL_SRC_WIDTH), WBM_REL_SRC_TQM);
        EXPECT_EQ(wbm_rel_field(w[WBM_REL_SRC_WORD], WBM_REL_ACTION_SHIFT, WBM_REL_ACTION_WIDTH),
                  i < 10 ? WBM_REL_ACTION_DROP : WBM_REL_ACTION_NONE);
    }
    EXPECT_EQ(hw_tqm_msduq::get_counters().released, kFrames);

    /* A command still outstanding at a MAC reset gives its MSDUs up: they
     * come back, none kept. */
    for (uint32_t i = 0; i < 3; i++) {
        const std::vector<uint8_t> f = eth_frame(i);
        ASSERT_TRUE(hw_tqm_msduq::enqueue(bufs + 0x80u * i, (uint32_t)f.size(), 7u << 2, 1, 0, f.data()));
    }
    hw_hwsch::set_auto_complete(false);
    tqm_user_entry(1, 0x0301, q, 64, 64, 0);
    hwio_write(W + 0x1A000 + 8 * 3, 2);
    EXPECT_EQ(hw_hwsch::outstanding(3, 0), 1u);
    EXPECT_EQ(hw_tqm_msduq::get_counters().released, kFrames);
    hw_hwsch::mac_reset();
    EXPECT_EQ(hw_tqm_msduq::get_counters().released, kFrames + 3u);
    memcpy(&rel_hp, mem.at(shadow + 4, 4), 4);
    EXPECT_EQ(rel_hp, kFrames + 3u);
    for (uint32_t i = kFrames; i < kFrames + 3u; i++) {
        uint32_t w2;
        memcpy(&w2, mem.at(rel + i * hw_host_data::ENTRY_BYTES + 4 * WBM_REL_SRC_WORD, 4), 4);
        EXPECT_EQ(wbm_rel_field(w2, WBM_REL_ACTION_SHIFT, WBM_REL_ACTION_WIDTH), WBM_REL_ACTION_DROP) << i;
    }
    bell(hw_host_data::H_CTRL, 0);
    hw_host_data::uninstall();
    hw_wbm::uninstall();
    hw_tcl::uninstall();
    hw_air::reset();
    hostlink::image_stop();
}

}  // namespace
