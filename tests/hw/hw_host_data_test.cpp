// The host's data rings in the model, in one process: the host's register
// set over doorbell frames, the data ring's entries that never reach the
// firmware (unflagged, unreadable, held), the release ring's copies with
// the waiting queue behind a full ring, and the register writes the model
// refuses; the unflagged frames' hardware path to TQM's MSDU queues of
// their peer and TID, their bulk release once the MAC settled them, and
// the peer flush's release of the MSDUs still queued.
// The data ring's way into the firmware's ring 2 is in
// tests/whal/whal_tcl_output_test.cpp, where the firmware's rings are up.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "chips/int/wbm_release.h"
#include "hostlink/hostlink.h"
#include "hw/hw_host_data.h"
#include "hw/hw_model.h"
#include "hw/hw_srng.h"
#include "hw/hw_tcl.h"
#include "hw/hw_tqm_msduq.h"
#include "hw/hw_wbm.h"
#include "hw/hwio.h"

using namespace hw_host_data;

namespace {

bool bell(uint32_t off, uint32_t value)
{
    uint8_t b[8];
    const uint32_t addr = HOST_DATA_BASE + off;
    memcpy(b, &addr, 4);
    memcpy(b + 4, &value, 4);
    return doorbell(b, sizeof b);
}

class HwHostData : public ::testing::Test {
protected:
    void SetUp() override
    {
        name_ = "hwhostdata-test-" + std::to_string(getpid());
        ASSERT_TRUE(hostlink::image_start(name_));
        mem_ = hostlink::image_host_memory();
        hw_srng::install();
        hw_tcl::install();
        hw_wbm::install();
        install();
        reset();
    }
    void TearDown() override
    {
        bell(H_CTRL, 0);
        hwio_write(hw_tcl::CTRL, 0);
        uninstall();
        hw_wbm::uninstall();
        hw_tcl::uninstall();
        hw_srng::uninstall();
        hostlink::image_stop();
    }
    /* Rings of n entries (data) and r (release), a shadow and a frame
     * buffer, one after another in host memory. */
    bool apply(uint32_t n, uint32_t r)
    {
        data_ = hostlink::HOST_MEM_BUS_BASE + 0x10000;
        rel_ = data_ + n * ENTRY_BYTES;
        shadow_ = rel_ + r * ENTRY_BYTES;
        buf_ = shadow_ + 64;
        n_ = n;
        r_ = r;
        memset(mem_.at(data_, 0x4000), 0, 0x4000);
        return bell(H_DATA_BASE, data_) && bell(H_DATA_ENTRIES, n) && bell(H_REL_BASE, rel_) &&
               bell(H_REL_ENTRIES, r) && bell(H_SHADOW, shadow_) && bell(H_CTRL, 1);
    }
    void put(uint32_t i, uint32_t buf, uint32_t len, uint32_t w2)
    {
        uint8_t *e = mem_.at(data_ + i * ENTRY_BYTES, ENTRY_BYTES);
        memset(e, 0, ENTRY_BYTES);
        memcpy(e, &buf, 4);
        memcpy(e + 8, &w2, 4);
        memcpy(e + 12, &len, 4);
    }
    uint32_t shadow(uint32_t w)
    {
        uint32_t v;
        memcpy(&v, mem_.at(shadow_ + 4 * w, 4), 4);
        return v;
    }
    uint32_t rel_word(uint32_t i, uint32_t w)
    {
        uint32_t v;
        memcpy(&v, mem_.at(rel_ + i * ENTRY_BYTES + 4 * w, 4), 4);
        return v;
    }

    std::string name_;
    hostlink::host_memory mem_;
    uint32_t data_ = 0, rel_ = 0, shadow_ = 0, buf_ = 0, n_ = 0, r_ = 0;
};

TEST_F(HwHostData, EntriesThatDoNotReachTheFirmwareAreCountedAndPassed)
{
    ASSERT_TRUE(apply(8, 8));
    const struct {
        const char *what;
        uint32_t buf, len, w2;
        uint32_t not_to_fw, refused;
    } rows[] = {
        {"no to-firmware flag", buf_, 60, 0x1234u, 1, 0},
        {"empty frame", buf_, 0, DATA_TO_FW, 0, 1},
        {"buffer outside host memory", 0x1000u, 60, DATA_TO_FW, 0, 1},
        {"frame running past host memory",
         hostlink::HOST_MEM_BUS_BASE + hostlink::HOST_MEM_SIZE - 8,
         60,
         DATA_TO_FW,
         0,
         1},
    };
    uint32_t hp = 0, not_to_fw = 0, refused = 0;
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        put(hp, r.buf, r.len, r.w2);
        hp = (hp + 1) % n_;
        ASSERT_TRUE(bell(H_DATA_HP, hp));
        not_to_fw += r.not_to_fw;
        refused += r.refused;
        EXPECT_EQ(shadow(0), hp);
        EXPECT_EQ(shadow(3), not_to_fw);
        EXPECT_EQ(shadow(2), refused);
    }
    const counters c = get_counters();
    EXPECT_EQ(c.to_fw, 0u);
    EXPECT_EQ(c.fw_pulses, 0u);
}

TEST_F(HwHostData, AFlaggedEntryWaitsWhileTheOutputIsHeldOrHasNoRing)
{
    ASSERT_TRUE(apply(8, 8));
    memset(mem_.at(buf_, 64), 0xAB, 64);
    put(0, buf_, 64, DATA_TO_FW | 1u << 17);
    put(1, buf_, 64, 0);
    hw_model::poke(hw_tcl::CTRL, 0x38u); /* the firmware holds the output */
    ASSERT_TRUE(bell(H_DATA_HP, 2));
    EXPECT_EQ(shadow(0), 0u); /* the unflagged entry behind it waits too */
    EXPECT_EQ(shadow(3), 0u);
    /* The hold ends; ring 2 is not set up here, so the entry still waits. */
    hwio_write(hw_tcl::CTRL, 0);
    EXPECT_EQ(shadow(0), 0u);
    EXPECT_EQ(get_counters().to_fw, 0u);
}

TEST_F(HwHostData, ReleaseEntriesFillTheHostRingThenWaitInOrderForRoom)
{
    ASSERT_TRUE(apply(4, 4));
    for (uint32_t i = 0; i < 5; i++) {
        uint32_t e[8] = {0xB0000000u + 0x100u * i, 0, 0x2002, i, 0, 0, 0, 0};
        EXPECT_TRUE(release(e, 8));
    }
    /* Three fit (one entry stays empty); two wait. */
    EXPECT_EQ(shadow(1), 3u);
    for (uint32_t i = 0; i < 3; i++) {
        EXPECT_EQ(rel_word(i, 0), 0xB0000000u + 0x100u * i);
        EXPECT_EQ(rel_word(i, 2), 0x2002u);
        EXPECT_EQ(rel_word(i, 3), i);
    }
    EXPECT_EQ(get_counters().rel_waiting, 2u);
    /* The host takes two: both waiting entries land, wrapping the ring. */
    ASSERT_TRUE(bell(H_REL_TP, 2));
    EXPECT_EQ(shadow(1), 1u);
    EXPECT_EQ(rel_word(3, 3), 3u);
    EXPECT_EQ(rel_word(0, 3), 4u);
    const counters c = get_counters();
    EXPECT_EQ(c.released, 5u);
    EXPECT_EQ(c.rel_waiting, 0u);
    EXPECT_EQ(c.host_irqs, 4u); /* one per entry that landed at once, one for the two that waited */
    /* Stopped, the set takes nothing: WBM keeps the entry. */
    ASSERT_TRUE(bell(H_CTRL, 0));
    uint32_t e[8] = {};
    EXPECT_FALSE(release(e, 8));
}

TEST_F(HwHostData, RegisterWritesOutsideTheRulesAreRefusedAndChangeNothing)
{
    const uint32_t base = hostlink::HOST_MEM_BUS_BASE + 0x10000;
    const struct {
        const char *what;
        uint32_t entries, data, shadow;
    } bad_sets[] = {
        {"entries not a power of two", 6, base, base + 0x1000},
        {"entries above the largest", 8192, base, base + 0x1000},
        {"ring outside host memory", 8, 0x1000, base + 0x1000},
        {"ring running past host memory", 8, hostlink::HOST_MEM_BUS_BASE + hostlink::HOST_MEM_SIZE - 64, base + 0x1000},
        {"shadow outside host memory", 8, base, 0x2000},
    };
    for (const auto &r : bad_sets) {
        SCOPED_TRACE(r.what);
        ASSERT_TRUE(bell(H_CTRL, 0));
        bell(H_DATA_BASE, r.data);
        bell(H_DATA_ENTRIES, r.entries);
        bell(H_REL_BASE, base + 0x800);
        bell(H_REL_ENTRIES, 8);
        bell(H_SHADOW, r.shadow);
        EXPECT_FALSE(bell(H_CTRL, 1));
        EXPECT_FALSE(bell(H_DATA_HP, 1)); /* nothing applied */
    }
    ASSERT_TRUE(apply(8, 8));
    EXPECT_FALSE(bell(H_DATA_HP, 8)); /* beyond the ring */
    EXPECT_FALSE(bell(H_REL_TP, 9));
    EXPECT_FALSE(bell(H_DATA_BASE, 0)); /* a place changes only while stopped */
    EXPECT_FALSE(bell(H_DATA_ENTRIES, 2));
    EXPECT_FALSE(bell(H_CTRL + 4, 1));    /* outside the set */
    EXPECT_FALSE(bell(H_DATA_HP + 1, 1)); /* not a register */
    const uint8_t short_frame[4] = {};
    EXPECT_FALSE(doorbell(short_frame, sizeof short_frame));
    EXPECT_EQ(get_counters().bad_writes, 14u);
    /* The set still works as applied. */
    put(0, buf_, 60, 0);
    EXPECT_TRUE(bell(H_DATA_HP, 1));
    EXPECT_EQ(shadow(0), 1u);
    EXPECT_EQ(shadow(3), 1u);
}

/* Unflagged frames go to the MSDU queue their metadata's peer and their
 * TID name; what names no peer queue is refused.  Taken by the MAC and
 * settled, they come back on the host's release ring together, released
 * by the TQM, each with what became of it, under one interrupt. */
/* The host's metadata as its data entries carry it (golden values of the
 * layout): peers 5 and 9 (bit 0 clear, the peer in bits 2-15), vdev 1. */
constexpr uint32_t kPeer5 = 0x14, kPeer9 = 0x24, kVdev1 = 0x05;

TEST_F(HwHostData, UnflaggedFramesWaitOnTheirPeerTidQueueAndComeBackInOneRelease)
{
    ASSERT_TRUE(apply(16, 16));
    const struct {
        const char *what;
        uint32_t metadata, tid;
        bool queued;
    } rows[] = {
        {"peer 5, TID 0", kPeer5, 0, true},
        {"peer 5, TID 0 again", kPeer5, 0, true},
        {"peer 5, TID 3", kPeer5, 3, true},
        {"peer 9, TID 0", kPeer9, 0, true},
        {"peer 5, TID 0 a third time", kPeer5, 0, true},
        {"a vdev, no peer", kVdev1, 0, false},
        {"TID 9 has no MSDU queue", kPeer5, 9, false},
    };
    uint32_t hp = 0, queued = 0;
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        const uint32_t buf = buf_ + 0x100u * hp;
        memset(mem_.at(buf, 60), (int)(0x10 + hp), 60);
        put(hp, buf, 60, r.metadata | 1u << 17 | r.tid << 27); /* Ethernet II, not flagged */
        hp++;
        ASSERT_TRUE(bell(H_DATA_HP, hp));
        queued += r.queued ? 1u : 0u;
        EXPECT_EQ(get_counters().to_hw, queued);
        EXPECT_EQ(shadow(3), hp) << "every unflagged entry still counts as not passed to the firmware";
    }
    const uint32_t q50 = hw_tqm_msduq::queue_number(5, 0), q53 = hw_tqm_msduq::queue_number(5, 3),
                   q90 = hw_tqm_msduq::queue_number(9, 0);
    EXPECT_EQ(hw_tqm_msduq::depth(q50), 3u);
    EXPECT_EQ(hw_tqm_msduq::depth(q53), 1u);
    EXPECT_EQ(hw_tqm_msduq::depth(q90), 1u);
    EXPECT_EQ(hw_tqm_msduq::busy_queues(), (std::vector<uint32_t>{q50, q53, q90}));
    /* The host reads the same through the model's control window. */
    hwio_write(hw_tqm_msduq::CTL_SEL, q50);
    EXPECT_EQ(hwio_read(hw_tqm_msduq::CTL_DEPTH), 3u);
    EXPECT_EQ(hwio_read(hw_tqm_msduq::CTL_QUEUED), 5u);
    EXPECT_EQ(hwio_read(hw_tqm_msduq::CTL_REFUSED), 2u);

    /* The MAC takes two of peer 5's TID 0 for a PPDU, oldest first, with
     * the bytes the TCL read. */
    std::vector<hw_tqm_msduq::msdu> took;
    ASSERT_EQ(hw_tqm_msduq::take(q50, 2, &took), 2u);
    EXPECT_EQ(hw_tqm_msduq::depth(q50), 1u);
    EXPECT_EQ(took[0].buf_bus, buf_);
    EXPECT_EQ(took[1].buf_bus, buf_ + 0x100u);
    ASSERT_EQ(took[1].bytes.size(), 60u);
    EXPECT_EQ(took[1].bytes[59], 0x11);
    EXPECT_EQ(took[0].peer, 5u);
    /* A take beyond the queue gets what is there. */
    ASSERT_EQ(hw_tqm_msduq::take(q53, 8, &took), 1u);

    const uint32_t irqs = get_counters().host_irqs;
    EXPECT_EQ(hw_tqm_msduq::settle(took, {true, false, true}), 3u);
    EXPECT_EQ(shadow(1), 3u);
    EXPECT_EQ(get_counters().host_irqs, irqs + 1u) << "one interrupt for the release of all three";
    const struct {
        uint64_t buf;
        uint32_t action, tid;
    } want[] = {{buf_, WBM_REL_ACTION_NONE, 0},
                {buf_ + 0x100u, WBM_REL_ACTION_DROP, 0},
                {buf_ + 0x200u, WBM_REL_ACTION_NONE, 3}};
    for (uint32_t i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rel_word(i, WBM_REL_BUF_LO_WORD), (uint32_t)want[i].buf);
        const uint32_t w2 = rel_word(i, WBM_REL_SRC_WORD);
        EXPECT_EQ(wbm_rel_field(w2, WBM_REL_ACTION_SHIFT, WBM_REL_ACTION_WIDTH), want[i].action);
        EXPECT_EQ(wbm_rel_field(w2, WBM_REL_SRC_SHIFT, WBM_REL_SRC_WIDTH), WBM_REL_SRC_TQM)
            << "released by the TQM, not posted by the firmware";
        EXPECT_EQ(rel_word(i, WBM_REL_META_WORD), kPeer5);
        EXPECT_EQ(wbm_rel_field(rel_word(i, WBM_REL_PEER_WORD), WBM_REL_PEER_TID_SHIFT, WBM_REL_PEER_TID_WIDTH),
                  want[i].tid);
    }
    EXPECT_EQ(hwio_read(hw_tqm_msduq::CTL_RELEASED), 3u);
    EXPECT_EQ(hwio_read(hw_tqm_msduq::CTL_TAKEN), 3u);
}

/* A peer flush gives every MSDU still waiting on the queues it names back
 * to the host, released as given up by the TQM, oldest first, in one go;
 * the queue it does not name keeps its MSDUs, and the MSDU the MAC took
 * for a PPDU comes back once, with its PPDU's settle, as transmitted. */
TEST_F(HwHostData, APeerFlushGivesTheQueuedMsdusBackAsDroppedAndTheMacsOnlyWithItsPpdu)
{
    ASSERT_TRUE(apply(16, 16));
    const struct {
        uint32_t metadata, tid;
    } frames[] = {{kPeer5, 0}, {kPeer5, 0}, {kPeer5, 0}, {kPeer5, 3}, {kPeer9, 0}, {kPeer5, 0}};
    uint32_t hp = 0;
    for (const auto &f : frames) {
        const uint32_t buf = buf_ + 0x100u * hp;
        memset(mem_.at(buf, 60), (int)(0x10 + hp), 60);
        put(hp, buf, 60, f.metadata | 1u << 17 | f.tid << 27);
        ASSERT_TRUE(bell(H_DATA_HP, ++hp));
    }
    const uint32_t q50 = hw_tqm_msduq::queue_number(5, 0), q53 = hw_tqm_msduq::queue_number(5, 3),
                   q90 = hw_tqm_msduq::queue_number(9, 0);
    std::vector<hw_tqm_msduq::msdu> on_air;
    ASSERT_EQ(hw_tqm_msduq::take(q50, 1, &on_air), 1u);

    const uint32_t irqs = get_counters().host_irqs;
    uint32_t told = 0xFFFF;
    EXPECT_EQ(hw_tqm_msduq::flush_peer(5, 1u << 0, [&](uint32_t n) { told = n; }), 3u);
    EXPECT_EQ(told, 3u) << "what the status is told";
    EXPECT_EQ(get_counters().host_irqs, irqs + 1u) << "one interrupt for the three";
    EXPECT_EQ(hw_tqm_msduq::depth(q50), 0u);
    EXPECT_EQ(hw_tqm_msduq::depth(q53), 1u) << "TID 3 is not named";
    EXPECT_EQ(hw_tqm_msduq::depth(q90), 1u) << "another peer";
    EXPECT_EQ(shadow(1), 3u);
    const uint32_t want_bufs[] = {buf_ + 0x100u, buf_ + 0x200u, buf_ + 0x500u};
    for (uint32_t i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rel_word(i, WBM_REL_BUF_LO_WORD), want_bufs[i]);
        const uint32_t w2 = rel_word(i, WBM_REL_SRC_WORD);
        EXPECT_EQ(wbm_rel_field(w2, WBM_REL_ACTION_SHIFT, WBM_REL_ACTION_WIDTH), WBM_REL_ACTION_DROP);
        EXPECT_EQ(wbm_rel_field(w2, WBM_REL_SRC_SHIFT, WBM_REL_SRC_WIDTH), WBM_REL_SRC_TQM);
        EXPECT_EQ(rel_word(i, WBM_REL_META_WORD), kPeer5);
    }
    EXPECT_EQ(hwio_read(hw_tqm_msduq::CTL_FLUSHED), 3u);
    EXPECT_EQ(hw_tqm_msduq::flush_peer(5, 1u << 0), 0u) << "a second flush finds nothing";
    EXPECT_EQ(shadow(1), 3u);

    /* The PPDU's MSDU comes back with its settle, once. */
    EXPECT_EQ(hw_tqm_msduq::settle(on_air, {true}), 1u);
    EXPECT_EQ(shadow(1), 4u);
    EXPECT_EQ(rel_word(3, WBM_REL_BUF_LO_WORD), buf_);
    EXPECT_EQ(wbm_rel_field(rel_word(3, WBM_REL_SRC_WORD), WBM_REL_ACTION_SHIFT, WBM_REL_ACTION_WIDTH),
              WBM_REL_ACTION_NONE);
    EXPECT_EQ(hwio_read(hw_tqm_msduq::CTL_RELEASED), 4u);
}

/* Golden bytes of one release entry of the hardware path: a transmitted
 * MSDU of peer 0x123's TID 6 at bus address 0x12_3456_7890. */
TEST_F(HwHostData, AReleaseEntryOfTheHardwarePathGoldenBytes)
{
    ASSERT_TRUE(apply(4, 4));
    hw_tqm_msduq::msdu m;
    m.buf_bus = 0x1234567890ull;
    m.len = 100;
    m.metadata = 0x48C; /* peer 0x123 */
    m.tid = 6;
    m.peer = 0x123;
    ASSERT_EQ(hw_tqm_msduq::settle({m}, {true}), 1u);
    const uint8_t want[ENTRY_BYTES] = {0x90, 0x78, 0x56, 0x34, 0x12, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00,
                                       0x00, 0x00, 0x00, 0x00, 0x00, 0x8C, 0x04, 0x00, 0x00, 0x23, 0x01,
                                       0x06, 0x00, 0x00, 0x00, 0x00, 0x00, 0x23, 0x01, 0x06, 0x00};
    EXPECT_EQ(memcmp(mem_.at(rel_, ENTRY_BYTES), want, ENTRY_BYTES), 0);
}

/* A queue holds at most its limit: the frame beyond it is refused while
 * another peer's queue still takes frames, and once the MAC took some the
 * queue takes frames again. */
TEST_F(HwHostData, AFullMsduQueueRefusesTheFrameBeyondItsLimitAndOthersStillTakeFrames)
{
    ASSERT_TRUE(apply(16, 16));
    memset(mem_.at(buf_, 60), 0x5A, 60);
    uint32_t hp = 0;
    auto send = [&](uint32_t metadata) {
        put(hp, buf_, 60, metadata | 1u << 17);
        hp = (hp + 1) % n_;
        return bell(H_DATA_HP, hp);
    };
    const uint32_t q5 = hw_tqm_msduq::queue_number(5, 0), q9 = hw_tqm_msduq::queue_number(9, 0);
    for (uint32_t i = 0; i < hw_tqm_msduq::QUEUE_LIMIT; i++)
        ASSERT_TRUE(send(kPeer5));
    EXPECT_EQ(hw_tqm_msduq::depth(q5), hw_tqm_msduq::QUEUE_LIMIT);
    EXPECT_EQ(hw_tqm_msduq::get_counters().refused, 0u);
    ASSERT_TRUE(send(kPeer5));
    EXPECT_EQ(hw_tqm_msduq::depth(q5), hw_tqm_msduq::QUEUE_LIMIT);
    EXPECT_EQ(hw_tqm_msduq::get_counters().refused, 1u);
    ASSERT_TRUE(send(kPeer9));
    EXPECT_EQ(hw_tqm_msduq::depth(q9), 1u);
    std::vector<hw_tqm_msduq::msdu> took;
    ASSERT_EQ(hw_tqm_msduq::take(q5, 3, &took), 3u);
    ASSERT_TRUE(send(kPeer5));
    EXPECT_EQ(hw_tqm_msduq::depth(q5), hw_tqm_msduq::QUEUE_LIMIT - 2u);
    EXPECT_EQ(get_counters().to_hw, hw_tqm_msduq::QUEUE_LIMIT + 2u);
}

}  // namespace
