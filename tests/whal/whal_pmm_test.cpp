// PMM request TLVs against the model's PMM: the request register's writes,
// the acknowledgement wait with its 102 reads, and the time-out results
// told apart by the MAC's TLV counters.
#include <gtest/gtest.h>

#include "tests/support/whal_recv_fixture.h"

namespace {

using namespace whal_recv_test;
using hw_mac_recv::pmm_mode;

class WhalPmm : public RecvFixture {};

TEST_F(WhalPmm, AcknowledgedKindsWaitForTheirBitAndLeaveTheTriggerClear)
{
    for (uint32_t kind : {1u, 2u, 3u, 5u}) {
        // The model is reset for each kind because its request list and its count of status reads
        // would otherwise add up over the loop.
        hw_mac_recv::reset();
        hw_model::write_log_clear();
        EXPECT_EQ(whal_wmac_wait_tlv_ack(dev, kind), WHAL_PMM_OK) << kind;
        // Three register writes make one request, since the model counts the write that raises the
        // trigger. For kind 5 the writes are 0x50, 0x58 and 0x50.
        EXPECT_EQ(hw_mac_recv::pmm_requests(), std::vector<uint32_t>{kind});
        /* Kind in bits 4-6, trigger cleared then set, and cleared at the end. */
        const std::vector<uint32_t> want = {kind << 4, kind << 4 | 8u, kind << 4};
        EXPECT_EQ(writes_to(kPmmReq), want) << kind;
        /* One read before the request and the one that matched. */
        EXPECT_EQ(hw_mac_recv::pmm_status_reads(), 2u) << kind;
    }
}

TEST_F(WhalPmm, UnacknowledgedKindsOnlyPulseTheTrigger)
{
    // Together with 1, 2, 3 and 5 these are all eight values of the 3-bit kind field. The call
    // reports success for them without waiting, so WHAL_PMM_OK does not prove that the hardware
    // answered.
    for (uint32_t kind : {0u, 4u, 6u, 7u}) {
        hw_mac_recv::reset();
        hw_model::write_log_clear();
        EXPECT_EQ(whal_wmac_wait_tlv_ack(dev, kind), WHAL_PMM_OK) << kind;
        const std::vector<uint32_t> want = {kind << 4, kind << 4 | 8u, kind << 4};
        EXPECT_EQ(writes_to(kPmmReq), want) << kind;
        /* The status is read once, before the request, and never again. */
        EXPECT_EQ(hw_mac_recv::pmm_status_reads(), 1u) << kind;
    }
}

TEST_F(WhalPmm, PmacOneOnlyTakesTheSnapshot)
{
    set_reg(0x11088, 0x00ABCDEFu);
    set_reg(0x1108C, 0x11223344u);
    set_reg(0x11090, 0x55667788u);
    // The pMAC id is changed just for the call and put back before the checks, so that the rest of
    // the test and the teardown see the fixture's usual device.
    dev->pmac_id = 1;
    EXPECT_EQ(whal_wmac_wait_tlv_ack(dev, 2), WHAL_PMM_OK);
    dev->pmac_id = 0;
    EXPECT_TRUE(writes_to(kPmmReq).empty());
    EXPECT_EQ(hw_mac_recv::pmm_status_reads(), 0u);
    // Snapshots are indexed by pMAC id: 1 is the last valid index, and 2 gives a null pointer.
    const whal_pmm_snapshot *s = whal_pmm_snapshot_get(1);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->pre[0], 0x00ABCDEFu);
    EXPECT_EQ(s->pre[1], 0x11223344u);
    EXPECT_EQ(s->pre[2], 0x55667788u);
    EXPECT_EQ(whal_pmm_snapshot_get(2), nullptr);
}

TEST_F(WhalPmm, TheHundredAndSecondReadIsTheLastThatMatches)
{
    // The read numbers include the one made before the request. An answer at read 102 is thus the
    // 101st poll and still succeeds; at read 103 it comes too late.
    const struct {
        uint32_t ack_read;
        uint32_t result;
    } cases[] = {{2, WHAL_PMM_OK}, {102, WHAL_PMM_OK}, {103, WHAL_PMM_ACK_LOST}};
    for (const auto &c : cases) {
        hw_mac_recv::reset();
        hw_mac_recv::pmm_ack_after_reads(c.ack_read);
        EXPECT_EQ(whal_wmac_wait_tlv_ack(dev, 3), c.result) << c.ack_read;
        /* Whatever the outcome, the next request starts with the trigger clear. */
        EXPECT_EQ(hwio_read(kPmmReq) & 8u, 0u);
    }
    // The record describes the last case, which timed out. Its count of 101 covers the polls after
    // the request, one less than the 102 reads in all.
    const whal_pmm_poll_dbg *d = whal_pmm_poll_dbg_get();
    EXPECT_EQ(d->addr, hw_mac_recv::PMM_STATUS);
    EXPECT_EQ(d->count, 101u);
}

TEST_F(WhalPmm, TimeOutsAreToldApartByTheTlvCount)
{
    /* Each kind's TLV count field at 0xFF; a sent TLV wraps it to 0x00. */
    const struct {
        // The shift selects the kind's count byte in register 0x11088. Kinds 1 and 5 share one
        // byte, and also the logged line and field name.
        uint32_t kind;
        uint32_t shift;
        uint32_t line;
        const char *field;
    } kinds[] = {
        {1, 16, 7297, "WFSS_PMM_R2_WLAN0_STATUS_REG1/WLAN_SYNTH_ON_ACK"},
        {2, 8, 7301, "WFSS_PMM_R2_WLAN0_STATUS_REG1/WLAN_PHY_OFF_ACK"},
        {3, 0, 7305, "WFSS_PMM_R2_WLAN0_STATUS_REG1/WLAN_PHY_ON_ACK"},
        {5, 16, 7297, "WFSS_PMM_R2_WLAN0_STATUS_REG1/WLAN_SYNTH_ON_ACK"},
    };
    // With no_ack the TLV is counted but not acknowledged, so the count moves and the result is
    // ACK_LOST. With no_ack_no_count it stays at 0xFF and the result is NO_TLV.
    const struct {
        pmm_mode mode;
        uint32_t result;
        uint32_t post;
    } modes[] = {{pmm_mode::no_ack, WHAL_PMM_ACK_LOST, 0x00}, {pmm_mode::no_ack_no_count, WHAL_PMM_NO_TLV, 0xFF}};
    for (const auto &k : kinds) {
        for (const auto &m : modes) {
            hw_mac_recv::reset();
            hw_mac_recv::pmm_answer(k.kind, m.mode);
            // Starting at 0xFF makes the later count smaller than the earlier one, so the driver
            // must test for a change and not for an increase. For kind 2 the register goes from
            // 0xFF00 to 0, with no carry into the next byte.
            set_reg(0x11088, 0xFFu << k.shift);
            const uint32_t seq = wlan_log_mem_written();
            EXPECT_EQ(whal_wmac_wait_tlv_ack(dev, k.kind), m.result) << k.kind;
            const auto t = logs(seq, "mac%d: tlv:%d timeout pre_tlv_cnt:%x post_tlv_cnt:%x");
            ASSERT_EQ(t.size(), 1u) << k.kind;
            EXPECT_EQ(t[0], (std::vector<uint32_t>{0, k.kind, 0xFF, m.post})) << k.kind;
            EXPECT_EQ(logs(seq, "pre_tlv_ack_cnt:%x post_tlv_ack_cnt:%x").size(), 1u);
            const auto p = logs(seq, "poll reg:0x%x for 0x%x timeout, line:%d, regval 0x%x");
            ASSERT_EQ(p.size(), 1u);
            EXPECT_EQ(p[0][2], k.line);
            const auto n = logs(seq, "caller:%s, reg_name:%s");
            ASSERT_EQ(n.size(), 1u);
            // Log arguments are 32-bit words, so a %s argument is a string's address in one word.
            // The cast back works because addresses in this test fit in 32 bits.
            EXPECT_STREQ(reinterpret_cast<const char *>(static_cast<uintptr_t>(n[0][1])), k.field);
            EXPECT_EQ(whal_pmm_snapshot_get(0)->post[0], m.post << k.shift);
        }
    }
}

TEST_F(WhalPmm, AnAcknowledgementCountsOnlyItsOwnKindsFields)
{
    set_reg(0x11088, 0);
    set_reg(0x1108C, 0);
    set_reg(0x11090, 0);
    // There is no reset between the kinds, so the registers collect all three requests. One count
    // for each kind then shows that no request touched another kind's field.
    for (uint32_t kind : {1u, 2u, 3u})
        EXPECT_EQ(whal_wmac_wait_tlv_ack(dev, kind), WHAL_PMM_OK);
    EXPECT_EQ(reg(0x11088), 0x00010101u);
    // The acknowledgement counts span two registers, two fields in 0x1108C and one in 0x11090,
    // while the three TLV counts share 0x11088.
    EXPECT_EQ(reg(0x1108C), 0x00010100u);
    EXPECT_EQ(reg(0x11090), 0x00000001u);
}

}  // namespace
