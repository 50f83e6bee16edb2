// The classifier model's output to the firmware's ring 2 as the firmware
// reads it: the entry a host frame becomes, byte for byte, and the output
// held by control bits 3-5; and the host's data ring feeding it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "hostlink/hostlink.h"
#include "hw/hw_host_data.h"

#include "tests/support/whal_umac_fixture.h"
#include "wal/wal_soc.h"
#include "wal/wal_tx_de_mgmt.h"
#include "whal/whal_sring.h"
#include "whal/whal_tcl.h"

using namespace whal_umac_test;

namespace {

// Frames handed to the classifier model come out as entries of ring 2, which the tests take with
// whal_tcl_ring_take_entry and give back with whal_tcl_ring_reap_done. The TclOutput cases drive
// the model directly; the TclHostRing cases write entries into a host memory image and ring a
// doorbell, from where the model carries them to ring 2. whal_tcl_hold stops the output on both
// paths, and a tail index in host memory shows how far the host ring was consumed. Each case
// brings the rings up before it sends a frame or a hold command.
class TclOutput : public UmacFixture {};

TEST_F(TclOutput, AHostFrameBecomesARingTwoEntryGoldenBytes)
{
    rings_up();
    /* Ethernet II, 802.1Q tag, IPv4 with DSCP 46, UDP 68 -> 67 */
    const std::vector<uint8_t> frame = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x02, 0x03, 0x7F, 0xAA, 0xBB, 0x01,
                                        0x81, 0x00, 0x00, 0x05, 0x08, 0x00, 0x45, 0xB8, 0x00, 0x30, 0x00, 0x00,
                                        0x40, 0x00, 0x40, 0x11, 0x00, 0x00, 0x0A, 0x00, 0x00, 0x01, 0xFF, 0xFF,
                                        0xFF, 0xFF, 0x00, 0x44, 0x00, 0x43, 0x00, 0x1C, 0x00, 0x00};
    uint8_t *buf = dma(128);
    memcpy(buf, frame.data(), frame.size());
    const uint64_t bus = bus_of(buf);
    ASSERT_EQ(hw_tcl::classify({bus, (uint32_t)frame.size(), 0x1234u, 1, 5, true, 2}), 1u);
    const auto *e = static_cast<const uint8_t *>(whal_tcl_ring_take_entry(2));
    ASSERT_NE(e, nullptr);
    // Word 1 of the entry has room for bits 32-39 of the bus address only, so the high part is cut
    // to eight bits.
    const uint32_t lo = (uint32_t)bus, hi = (uint32_t)(bus >> 32) & 0xFFu;
    // Each row is a word index and that word's four bytes; words not listed are not compared. Word
    // 2 reads 0x28021234, which is 0x1234 | 1 << 17 | 5 << 27, and word 25 reads 0x5C00, which is
    // 46 << 9.
    const uint8_t golden_words[][5] = {
        /* word, bytes little-endian */
        {0, (uint8_t)lo, (uint8_t)(lo >> 8), (uint8_t)(lo >> 16), (uint8_t)(lo >> 24)},
        {1, (uint8_t)hi, 0, 0, 0},
        {2, 0x34, 0x12, 0x02, 0x28},  /* metadata 0x1234, encapsulation 1, TID 5 */
        {4, 0x00, 0x08, 0x00, 0x11},  /* IPv4, UDP */
        {5, 0x00, 0xB8, 0x00, 0x00},  /* DSCP 46 in bits 10-15 */
        {7, 0x43, 0x00, 0x44, 0x00},  /* ports 68 -> 67 */
        {14, 0x00, 0x81, 0x00, 0x00}, /* group destination, the host's link index 2 */
        {18, 0x00, 0x00, 0x40, 0x00}, /* owner 1 */
        {25, 0x00, 0x5C, 0x00, 0x00}, /* length 46 */
    };
    for (const auto &g : golden_words)
        EXPECT_EQ(0, memcmp(e + 4 * g[0], g + 1, 4)) << "word " << (int)g[0];
    // The frame's own bytes follow the 46 descriptor words, 46 * 4 = 184.
    EXPECT_EQ(0, memcmp(e + 184, frame.data(), frame.size()));
    whal_tcl_ring_reap_done(2, 1);
}

TEST_F(TclOutput, HeldOutputWritesNothing)
{
    rings_up();
    uint8_t *buf = dma(64);
    memset(buf, 0, 64);
    // The hold goes through the firmware's own call, so the model sees it as control bits and not
    // as a test switch.
    whal_tcl_hold(1);
    EXPECT_EQ(whal_tcl_mgmt_get()->hold, 1u);
    // A held classify reports 0 entries and is counted in output_held; the same frame is offered
    // again once the hold has ended.
    EXPECT_EQ(hw_tcl::classify({bus_of(buf), 60, 0, 1, 0, true}), 0u);
    EXPECT_EQ(hw_tcl::output_held(), 1u);
    EXPECT_EQ(whal_tcl_ring_take_entry(2), nullptr);
    whal_tcl_hold(0);
    EXPECT_EQ(hw_tcl::classify({bus_of(buf), 60, 0, 1, 0, true}), 1u);
    EXPECT_NE(whal_tcl_ring_take_entry(2), nullptr);
    whal_tcl_ring_reap_done(2, 1);
    EXPECT_EQ(whal_tcl_mgmt_get()->hold, 0u);
}

/* The host's data ring in host memory, over the TCL model's output. */
class TclHostRing : public UmacFixture {
protected:
    // The image has to run before its memory can be fetched, and the area is zeroed before the
    // ring is switched on. From data_ it holds 64 entries of 32 bytes (0x800 bytes), the release
    // ring at 0x800, the tail word at 0xA00 and the frame buffers from 0x1000 to 0x5000, all
    // inside the 0x6000 bytes.
    void SetUp() override
    {
        UmacFixture::SetUp();
        // The process id keeps the images of test processes that run at the same time apart.
        name_ = "tclhost-test-" + std::to_string(getpid());
        ASSERT_TRUE(hostlink::image_start(name_));
        mem_ = hostlink::image_host_memory();
        hw_host_data::install();
        hw_host_data::reset();
        data_ = hostlink::HOST_MEM_BUS_BASE + 0x20000;
        memset(mem_.at(data_, 0x6000), 0, 0x6000);
        // The chain stops at the first refused doorbell, so H_CTRL switches the ring on only after
        // its bases and sizes were accepted.
        ASSERT_TRUE(bell(hw_host_data::H_DATA_BASE, data_) && bell(hw_host_data::H_DATA_ENTRIES, 64) &&
                    bell(hw_host_data::H_REL_BASE, data_ + 0x800) && bell(hw_host_data::H_REL_ENTRIES, 8) &&
                    bell(hw_host_data::H_SHADOW, data_ + 0xA00) && bell(hw_host_data::H_CTRL, 1));
    }
    // Undone in reverse: the ring is switched off and the model unhooked while the host memory
    // they use still exists.
    void TearDown() override
    {
        bell(hw_host_data::H_CTRL, 0);
        hw_host_data::uninstall();
        hostlink::image_stop();
        UmacFixture::TearDown();
    }
    // Builds the eight-byte doorbell message, register address first and value second, and returns
    // whether the model took it.
    static bool bell(uint32_t off, uint32_t value)
    {
        uint8_t b[8];
        const uint32_t addr = hw_host_data::HOST_DATA_BASE + off;
        memcpy(b, &addr, 4);
        memcpy(b + 4, &value, 4);
        return hw_host_data::doorbell(b, sizeof b);
    }
    /* Entry i: the frame at data_ + 0x1000 + 0x100 i, to the firmware
     * unless to_fw is false. */
    void put(uint32_t i, const std::vector<uint8_t> &frame, uint32_t meta, uint32_t tid, bool to_fw = true)
    {
        // Buffers are 0x100 bytes apart, so a longer frame would run into the next one. Entry 3
        // sits at data_ + 0x60 with its frame at data_ + 0x1300.
        const uint32_t buf = data_ + 0x1000 + 0x100 * i;
        memcpy(mem_.at(buf, (uint32_t)frame.size()), frame.data(), frame.size());
        // The metadata has to stay below bit 17, where the encapsulation goes; readers therefore
        // mask word 2 with 0x1FFFF. Only the first 16 of the entry's 32 bytes are written.
        const uint32_t w[4] = {
            buf, 0, meta | 1u << 17 | tid << 27 | (to_fw ? hw_host_data::DATA_TO_FW : 0u), (uint32_t)frame.size()};
        memcpy(mem_.at(data_ + 32 * i, 16), w, 16);
    }
    // Reads the consumed index from host memory, where the model posts it, as a host would.
    uint32_t data_tp() const
    {
        uint32_t v;
        memcpy(&v, mem_.at(data_ + 0xA00, 4), 4);
        return v;
    }

    std::string name_;
    hostlink::host_memory mem_;
    uint32_t data_ = 0;
};

TEST_F(TclHostRing, AHostEntryBecomesARingTwoEntryAndPulsesInterrupt17)
{
    rings_up();
    std::vector<uint8_t> frame(60, 0);
    frame[12] = 0x08;
    frame[13] = 0x06; /* ARP */
    put(0, frame, 0x1235u, 6);
    ASSERT_TRUE(bell(hw_host_data::H_DATA_HP, 1));
    // The doorbell is handled before bell returns, so the tail can be checked at once with no
    // wait.
    EXPECT_EQ(data_tp(), 1u);
    const auto *e = static_cast<const uint32_t *>(whal_tcl_ring_take_entry(2));
    ASSERT_NE(e, nullptr);
    // The entry points at the host's own buffer, while the frame's bytes are also copied into it
    // at byte 184.
    EXPECT_EQ(e[0], data_ + 0x1000);
    EXPECT_EQ(e[2], 0x1235u | 1u << 17 | 6u << 27);
    EXPECT_EQ(e[4] & 0xFFFFu, 0x0806u);
    EXPECT_EQ((e[18] >> 22) & 3u, 1u);
    EXPECT_EQ((e[25] >> 9) & 0xFFFFu, 60u);
    EXPECT_EQ(0, memcmp(reinterpret_cast<const uint8_t *>(e) + 184, frame.data(), frame.size()));
    whal_tcl_ring_reap_done(2, 1);
    const hw_host_data::counters c = hw_host_data::get_counters();
    EXPECT_EQ(c.to_fw, 1u);
    EXPECT_EQ(c.fw_pulses, 1u);
}

TEST_F(TclHostRing, EntriesWaitWhileTheFirmwareHoldsTheOutputAndComeWhenItEnds)
{
    rings_up();
    const std::vector<uint8_t> frame(40, 0x11);
    // The hold comes before the doorbell; otherwise both entries would already have gone through.
    whal_tcl_hold(1);
    put(0, frame, 0, 0);
    put(1, frame, 4, 0);
    ASSERT_TRUE(bell(hw_host_data::H_DATA_HP, 2));
    EXPECT_EQ(data_tp(), 0u);
    EXPECT_EQ(whal_tcl_ring_take_entry(2), nullptr);
    // Ending the hold is enough to drain the host ring: no further doorbell is rung.
    whal_tcl_hold(0);
    EXPECT_EQ(data_tp(), 2u);
    // The metadata values 0 and 4 tell the two equal frames apart and show that they keep their
    // order.
    for (uint32_t meta : {0u, 4u}) {
        const auto *e = static_cast<const uint32_t *>(whal_tcl_ring_take_entry(2));
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e[2] & 0x1FFFFu, meta);
        whal_tcl_ring_reap_done(2, 1);
    }
    // Two entries moved in one go raise a single pulse.
    EXPECT_EQ(hw_host_data::get_counters().fw_pulses, 1u);
}

TEST_F(TclHostRing, EntriesBeyondAFullRingTwoComeAsTheFirmwareTakesEntries)
{
    rings_up();
    const whal_sring *r2 = whal_ring_table_get(2);
    ASSERT_NE(r2, nullptr);
    // One slot stays free so that a full ring differs from an empty one; 16 slots would give room
    // for 15.
    const uint32_t room = r2->ring_sz / r2->entry_size - 1;
    // Three more than fit, but at most 63, since the 64-entry host ring also keeps one slot free.
    // A room of 15 gives 18; the assertion below fails if ring 2 is too large to be overfilled
    // this way.
    const uint32_t n = room + 3 < 63 ? room + 3 : 63;
    ASSERT_GT(n, room);
    const std::vector<uint8_t> frame(40, 0x22);
    for (uint32_t i = 0; i < n; i++)
        put(i, frame, i << 2, 0);
    ASSERT_TRUE(bell(hw_host_data::H_DATA_HP, n));
    EXPECT_EQ(data_tp(), room); /* ring 2 is full; the rest waits */
    /* Each entry the firmware takes (its tail write) lets the next one in,
     * with no doorbell of the host. */
    for (uint32_t i = 0; i < n; i++) {
        const auto *e = static_cast<const uint32_t *>(whal_tcl_ring_take_entry(2));
        ASSERT_NE(e, nullptr) << i;
        EXPECT_EQ(e[2] & 0x1FFFFu, i << 2);
        whal_tcl_ring_reap_done(2, 1);
    }
    EXPECT_EQ(data_tp(), n);
    EXPECT_EQ(whal_tcl_ring_take_entry(2), nullptr);
}

/* An Ethernet II frame of the ethertype; for IPv4 (4) or IPv6 (6) a UDP
 * header with the ports follows the IP header. */
std::vector<uint8_t> eth(uint16_t et, int ip = 0, uint16_t sport = 0, uint16_t dport = 0)
{
    // Twelve bytes of 0x02 stand for both MAC addresses.
    std::vector<uint8_t> f(12, 0x02);
    f.push_back((uint8_t)(et >> 8));
    f.push_back((uint8_t)et);
    if (ip == 4) {
        std::vector<uint8_t> h(20, 0);
        // Version 4 with a header of five words, 20 bytes; protocol 17 in byte 9 is UDP.
        h[0] = 0x45;
        h[9] = 17;
        f.insert(f.end(), h.begin(), h.end());
    } else if (ip == 6) {
        std::vector<uint8_t> h(40, 0);
        h[0] = 0x60;
        // IPv6 names the protocol that follows in byte 6.
        h[6] = 17;
        f.insert(f.end(), h.begin(), h.end());
    }
    if (ip != 0)
        f.insert(f.end(), {(uint8_t)(sport >> 8), (uint8_t)sport, (uint8_t)(dport >> 8), (uint8_t)dport, 0, 8, 0, 0});
    // Pads to the 60-byte Ethernet minimum without the checksum: an IPv4 frame has 14 + 20 + 8 =
    // 42 bytes and grows, an IPv6 one has 62 and stays.
    f.resize(f.size() < 60 ? 60 : f.size(), 0);
    return f;
}

TEST_F(TclHostRing, TheFirmwaresRulesPickUnflaggedEapolArpAndDhcpFrames)
{
    rings_up();
    const struct row {
        const char *what;
        std::vector<uint8_t> frame;
        bool picked;
        bool picked_special; /* with the special-rate option */
    } rows[] = {
        {"EAPOL", eth(0x888E), true, true},
        {"ARP", eth(0x0806), true, false},
        {"WAPI", eth(0x88B4), true, true},
        {"DHCP to the server", eth(0x0800, 4, 68, 67), true, false},
        {"DHCP to the client", eth(0x0800, 4, 67, 68), true, false},
        {"DHCPv6 port 547", eth(0x86DD, 6, 546, 547), false, false},
        {"UDP 5000", eth(0x0800, 4, 5000, 5001), false, false},
        {"IPv4 source port 67 only", eth(0x0800, 4, 67, 5000), false, false},
    };
    for (bool special : {false, true}) {
        SCOPED_TRACE(special ? "special rate" : "all rules");
        // Rules left from the first pass would still pick ARP and DHCP in the second, so all are
        // cleared first.
        for (uint32_t r = 0; r < WHAL_TCL_LCE_RULES; r++)
            hwio_write(WHAL_TCL_LCE_RULE0 + 4 * r, 0);
        wal_soc soc{};
        soc.tcl_special_rate = special ? 1u : 0u;
        EXPECT_EQ(wal_tx_tcl_lce_config(&soc), 0u);
        const hw_host_data::counters before = hw_host_data::get_counters();
        // Both passes share one host ring: the second starts at entry 8, where the first left the
        // tail.
        const uint32_t base = special ? 8u : 0u;
        // The entries go out without the firmware flag, so only a rule can bring them to ring 2.
        for (uint32_t i = 0; i < 8; i++)
            put(base + i, rows[i].frame, i << 2, 0, false);
        ASSERT_TRUE(bell(hw_host_data::H_DATA_HP, base + 8));
        // The tail passes entries that no rule picks as well.
        EXPECT_EQ(data_tp(), base + 8);
        uint32_t picked = 0;
        for (const row &r : rows) {
            if (!(special ? r.picked_special : r.picked))
                continue;
            SCOPED_TRACE(r.what);
            const auto *e = static_cast<const uint32_t *>(whal_tcl_ring_take_entry(2));
            ASSERT_NE(e, nullptr);
            // The metadata is the row number times 4, so WAPI in row 2 shows 8, and the picked
            // frames must come in row order.
            EXPECT_EQ(e[2] & 0x1FFFFu, (uint32_t)(&r - rows) << 2);
            whal_tcl_ring_reap_done(2, 1);
            picked++;
        }
        EXPECT_EQ(whal_tcl_ring_take_entry(2), nullptr);
        const hw_host_data::counters c = hw_host_data::get_counters();
        // The counters run on across passes, so differences are compared: 5 picked and 3 not with
        // all rules, 2 and 6 with the special rate.
        EXPECT_EQ(c.rule_to_fw - before.rule_to_fw, picked);
        EXPECT_EQ(c.not_to_fw - before.not_to_fw, 8u - picked);
    }
}

TEST_F(TclOutput, TheHoldCommandIsAnsweredOnTheGseRingWithTheCookieInWordFour)
{
    rings_up();
    const uint32_t before = hw_tcl::gse_answers();
    whal_tcl_hold(1);
    whal_tcl_hold(1); /* held already: no second command */
    EXPECT_EQ(hw_tcl::gse_answers(), before + 1);
    const auto *e = static_cast<const uint32_t *>(whal_tcl_ring_take_entry(1));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e[4], WHAL_TCL_GSE_HOLD_COOKIE);
    whal_tcl_ring_reap_done(1, 1);
    EXPECT_EQ(whal_tcl_ring_take_entry(1), nullptr);
    // The hold must end here: a hold while held sends no command, and the withheld answer below
    // would prove nothing.
    whal_tcl_hold(0);
    /* A withheld answer never comes. */
    hw_tcl::hold(hw_tcl::answer::gse, true);
    whal_tcl_hold(1);
    // The call above returns even without its answer, and ring 1 stays empty.
    EXPECT_EQ(whal_tcl_ring_take_entry(1), nullptr);
    whal_tcl_hold(0);
    hw_tcl::hold(hw_tcl::answer::gse, false);
}

}  // namespace
