/*
 * The WLAN device context: attach and its services, the service-ready
 * sender, GreenAP, the TSF report, the random generator, channel widths,
 * the periodic vdev request, the device event callbacks and helpers, and
 * the unit-test command.
 *
 * Events are caught where they leave for HTC (the event layer's neighbour
 * table points at a fake HTC send, and the test plays "WLAN_HIF" so each
 * event goes out at once).  Registers the code reads (TSF, system timer,
 * entropy counter) are plain registers of the hardware model that the test
 * writes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "hostif/htc/htc.h"
#include "hostif/htc/htc_testing.h"
#include "hostif/wmi/wmi.h"
#include "hostif/wmi/wmi_dispatch_testing.h"
#include "hostif/wmi/wmi_svc_testing.h"
#include "hw/hw_model.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/log/wlan_log_mem.h"
#include "tests/support/wmi_evt_capture.h"
#include "tests/wlan/wlan_log_capture.h"
#include "wal/wal_dev.h"
#include "wal/wal_soc.h"
#include "whal/whal_dev.h"
#include "whal/whal_rng.h"
#include "whal/whal_tsf.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_dev_testing.h"
#include "wlan/wlan_vdev.h"

namespace {

using wmi_capture::g_sent;
using wmi_capture::k_evt_ops;
using wmi_capture::sent_evt;

// A real device context is made in test memory and its services, events, clocks, GreenAP state and
// commands are driven directly. SetUp lays the arenas, clears the context and the WMI layers,
// installs the event capture and only then creates the device, with a WAL pdev and vdev records
// owned by the fixture. Tests poke model registers or context fields, call one function and
// compare its return value with the context, the log and the events in g_sent. Captured events
// remain until complete_all(), so loops that count them clear them first.
alignas(64) uint8_t g_arena0[1u << 20];
// Both arenas are static and shared by the tests; SetUp lays them afresh, which ends the life of
// whatever an earlier test allocated in them.
alignas(64) uint8_t g_soc_mem[2u << 20];

// The first four bytes are the header, low byte first. Only the two low bits of byte 3 belong to
// the id, so the bits above them are masked off. Bytes 09 40 00 00 give 0x4009.
uint32_t id_of(const sent_evt &e)
{
    return (uint32_t)e.data[0] | (uint32_t)e.data[1] << 8 | (uint32_t)e.data[2] << 16 | (uint32_t)(e.data[3] & 3) << 24;
}

// Skips the 4-byte header, so the event must be at least that long.
std::vector<uint8_t> payload_of(const sent_evt &e) { return std::vector<uint8_t>(e.data.begin() + 4, e.data.end()); }

// Lists the ids in the order sent and leaves g_sent as it is, so the order of events can be
// compared in one step.
std::vector<uint32_t> ids_sent()
{
    std::vector<uint32_t> v;
    for (const auto &e : g_sent)
        v.push_back(id_of(e));
    return v;
}

// Golden payloads are written as words and laid out low byte first: 0x018B0038 becomes 38 00 8B
// 01.
std::vector<uint8_t> le_words(std::initializer_list<uint32_t> words)
{
    std::vector<uint8_t> b;
    for (uint32_t w : words)
        for (int i = 0; i < 4; i++)
            b.push_back((uint8_t)(w >> (8 * i)));
    return b;
}

using wlan_test::log_rec;

/* Every log record since seq. */
std::vector<log_rec> logs_since(uint32_t seq) { return wlan_test::logs_since(seq, ""); }

// Compares the whole unexpanded format string, so "%d" stays in the text to look for and a mere
// prefix does not match.
uint32_t count_fmt(const std::vector<log_rec> &logs, const char *fmt)
{
    return (uint32_t)std::count_if(logs.begin(), logs.end(), [&](const log_rec &r) { return r.fmt == fmt; });
}

class WlanDev : public ::testing::Test {
protected:
    wlan_ctx *dev_ = nullptr;
    wlan_pdev *pdev_ = nullptr;
    wal_pdev wal_{};
    // Records for add_vdev(), chosen by id modulo 4. Two ids that differ by 4 would share a
    // record, so a test keeps to ids that do not collide.
    wlan_vdev vdevs_[4]{};

    void SetUp() override
    {
        // The arenas come first because the device context and its buffers are allocated from
        // them.
        cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, g_soc_mem, sizeof(g_soc_mem), 8, CMNOS_ALLOCRAM_SOC_ARENA);
        cmnos_allocram_arena_set(0, g_arena0, sizeof(g_arena0), 8, 0);
        hw_model::reset();
        whal_detach();
        // wlan_dev_ctx_create() hands back an existing context, so without this reset a test would
        // carry on with the last one's device.
        wlan_dev_ctx_reset();
        htc_reset();
        wmi_dispatch_reset();
        wmi_svc_reset();
        // The capture has to be in place before a test sends an event, or the event would go to
        // the real HTC neighbour.
        wmi_evt_ops_set(&k_evt_ops);
        g_sent.clear();
        dev_ = wlan_dev_ctx_create();
        wmi_svc_init(dev_);
        // No HTC connection is made here, so the control endpoint is filled in by hand.
        wmi_svc_ctx_get()->ep_ctrl = 1;
        pdev_ = dev_->pdevs[0];
        wal_.mac_id = 0;
        pdev_->wal_dev = &wal_;
        wal_set_hw_chainmask(&wal_, 0, 0, 0, 0);
        // The bound is inclusive: the RSSI offset is the last id cleared. Starting from 0 makes
        // the first non-zero offset a change.
        for (uint32_t id = 0; id < WLAN_WAL_PARAM_RSSI_TEMP_OFFSET + 1; id++)
            wal_pdev_set_param(&wal_, id, 0);
    }
    void TearDown() override
    {
        // Events are completed while the WMI service and the device still exist; the resets below
        // take both away.
        complete_all();
        wmi_evt_ops_set(nullptr);
        wmi_svc_reset();
        // The context holds pointers to wal_ and vdevs_, which go with the fixture, so it is reset
        // before they do.
        wlan_dev_ctx_reset();
        whal_detach();
        *wal_mac_hw_caps_get(0) = wal_mac_hw_caps{};
    }
    void complete_all()
    {
        wmi_capture::complete_all();
        // Empties the capture as well, so the next check counts from zero.
        g_sent.clear();
    }
    // Writes a record straight into the device's table without the normal create path. The record
    // is cleared first, so a second call for the same id starts it afresh. The id is not checked
    // against the table's size.
    wlan_vdev *add_vdev(uint32_t id, uint32_t mac, bool up)
    {
        wlan_vdev *v = &vdevs_[id % 4];
        *v = wlan_vdev{};
        v->vdev_id = (uint8_t)id;
        v->mac_id = (uint8_t)mac;
        v->is_up = up;
        dev_->vdev_tbl[id] = v;
        return v;
    }
};

/* ---- attach and the service-ready sender --------------------------------------- */

TEST_F(WlanDev, AttachCreatesOneContextWithItsDeviceRecords)
{
    EXPECT_EQ(g_pdev_p, dev_);
    // A second create makes nothing new and returns the same context.
    EXPECT_EQ(wlan_dev_ctx_create(), dev_);
    EXPECT_EQ(dev_->dev_count, WLAN_SOC_MACS);
    ASSERT_NE(pdev_, nullptr);
    EXPECT_EQ(pdev_->mac_id, 0);
    EXPECT_EQ(wlan_get_pdev(dev_, 0), pdev_);
    // Only MAC 0 has a device record, so a lookup of MAC 1 must give null.
    EXPECT_EQ(wlan_get_pdev(dev_, 1), nullptr);
    EXPECT_EQ(wlan_pdev_find_by_wal(dev_, &wal_), pdev_);
    EXPECT_EQ(whal_get_soc_ctx()->regs, WHAL_PMAC0_REGS);  /* WHAL attached with the device */
    EXPECT_EQ(dev_->ext_cap_buf, nullptr);
    uint8_t *buf = wlan_dev_ext_cap_buf_alloc(dev_);
    ASSERT_NE(buf, nullptr);
    // The buffer is allocated on first request and kept; a second request returns the same one.
    EXPECT_EQ(wlan_dev_ext_cap_buf_alloc(dev_), buf);
}

TEST_F(WlanDev, AttachAnnouncesItsServices)
{
    const std::vector<uint32_t> listed = {
        29,  30,  35,  89,  93,  103, 104, 105, 107, 137, 234, 236, 238, 240, 243, 245, 246, 249, 250,
        253, 254, 258, 263, 265, 277, 280, 291, 293, 297, 300, 301, 302, 306, 316, 317, 319, 320, 321,
        324, 327, 329, 331, 334, 337, 339, 340, 343, 344, 348, 353, 357, 358, 359, 362, 365, 368, 372,
        374, 379, 381, 382, 384, 385, 386, 387, 388, 392, 394, 395, 397, 400, 406, 410};
    // The count covers the fixed list alone. Service 284 depends on the hardware's answer and is
    // added to the expectation separately.
    EXPECT_EQ(wlan_dev_attach_service_count, listed.size());
    /* The transceiver answers 0: no 6 GHz channel 7115 bit, so 284 too. */
    std::vector<uint32_t> expected = listed;
    expected.push_back(284);
    // Walks every id up to and including the highest, so a service announced by mistake fails as
    // surely as a missing one.
    for (uint32_t svc = 0; svc <= WLAN_SVC_MAX_ID; svc++) {
        const bool want = std::find(expected.begin(), expected.end(), svc) != expected.end();
        EXPECT_EQ(wlan_wmi_service_is_set(dev_, svc), want) << "service " << svc;
    }
}

struct FreqCase {
    uint32_t low, high, cfg;
    bool s402, s286, s224;
};

// Service 402 needs a range that lies within 4900 to 5920 or reaches above 6180; 286 and 224 need
// the latter. 4899-5920 misses the lower edge by one, and 4900-6180 runs past 5920 without going
// above 6180, so neither gets a service.
TEST_F(WlanDev, FrequencyRangeServices)
{
    const FreqCase cases[] = {
        {4900, 5920, 0, true, false, false},        /* within the 5 GHz band */
        {5180, 5825, 0, true, false, false},
        {5925, 7125, 0, true, true, true},          /* reaches above 6180 */
        {5925, 7125, 1u << 20, true, true, false},  /* configuration bit 20 drops 224 */
        {2412, 2484, 0, false, false, false},
        {4900, 6180, 0, false, false, false},       /* neither within nor above */
        {4899, 5920, 0, false, false, false},
    };
    for (const FreqCase &c : cases) {
        // A fresh context for each row, so that services set by one range cannot show up in the
        // next.
        wlan_ctx d{};
        wlan_dev_freq_range_services(&d, c.low, c.high, c.cfg);
        EXPECT_EQ(wlan_wmi_service_is_set(&d, 402), c.s402) << c.low << "-" << c.high;
        EXPECT_EQ(wlan_wmi_service_is_set(&d, 286), c.s286) << c.low << "-" << c.high;
        EXPECT_EQ(wlan_wmi_service_is_set(&d, 224), c.s224) << c.low << "-" << c.high;
    }
}

// Bits 4, 5 and 6 each bring their own services. 0x70 has the three together, and 0x8F has the
// other bits of the byte, which must bring none of these.
TEST_F(WlanDev, HardwareCapabilityServices)
{
    const struct {
        uint32_t flags;
        std::vector<uint32_t> svcs;
    } cases[] = {
        {1u << 4, {8}}, {1u << 5, {98}}, {1u << 6, {289, 355, 361}}, {0x70, {8, 98, 289, 355, 361}}, {0x8F, {}},
    };
    for (const auto &c : cases) {
        wlan_ctx d{};
        wlan_dev_hw_cap_services(&d, c.flags);
        for (uint32_t svc : {8u, 98u, 289u, 355u, 361u}) {
            const bool want = std::find(c.svcs.begin(), c.svcs.end(), svc) != c.svcs.end();
            EXPECT_EQ(wlan_wmi_service_is_set(&d, svc), want) << "flags " << c.flags << " service " << svc;
        }
    }
}

// The short form has two bits per chain, 10 for a chain in use and 11 for one that is not: two
// chains give 0xFFFA, eight give 0xAAAA. The long form repeats it in the low half and puts 0x01
// and a mask of the chains above, so two chains give 0x0103. Zero chains are treated as one.
TEST_F(WlanDev, ChainMaskEncodings)
{
    const struct {
        uint32_t chains, short_form, long_form;
    } cases[] = {
        {0, 0xFFFE, 0x0101FFFE}, {1, 0xFFFE, 0x0101FFFE}, {2, 0xFFFA, 0x0103FFFA},
        {4, 0xFFAA, 0x010FFFAA}, {8, 0xAAAA, 0x01FFAAAA},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(wlan_dev_chainmask_short_form(c.chains), c.short_form) << c.chains;
        EXPECT_EQ(wlan_dev_chainmask_long_form(c.chains), c.long_form) << c.chains;
    }
}

struct SvcReadyCase {
    const char *name;
    bool svc77, svc220, ext_buf;
    std::vector<uint32_t> ids;
};

// 0x3 and 0x1 go out in every case. 0x4009 needs both service 77 and the buffer, so the "basic"
// row, with the buffer alone, does not get it. 0x4022 needs only service 220.
TEST_F(WlanDev, ServiceReadySenderSendsInOrderExactlyOnce)
{
    const SvcReadyCase cases[] = {
        {"both", true, true, true, {0x3, 0x1, 0x4009, 0x4022}},
        {"no ext buffer", true, true, false, {0x3, 0x1, 0x4022}},
        {"ext only", true, false, true, {0x3, 0x1, 0x4009}},
        {"basic", false, false, true, {0x3, 0x1}},
    };
    for (const SvcReadyCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The sender works once per device, so every case needs a new one. The services and the
        // buffer are then set before the send.
        TearDown();
        SetUp();
        if (c.svc77)
            wlan_wmi_service_set(dev_, 77);
        if (c.svc220)
            wlan_wmi_service_set(dev_, 220);
        if (c.ext_buf)
            wlan_dev_ext_cap_buf_alloc(dev_);
        EXPECT_EQ(wlan_dev_service_ready_was_sent(), 0u);
        wlan_dev_service_ready_send();
        // Must add nothing, or ids_sent() would show the list twice.
        wlan_dev_service_ready_send();  /* a repeated set-up complete */
        EXPECT_EQ(ids_sent(), c.ids);
        EXPECT_EQ(wlan_dev_service_ready_was_sent(), 1u);
    }
}

/* ---- channel width ------------------------------------------------------------- */

TEST(WlanDevWidth, PhymodeToBandwidthAndWidthCode)
{
    // Half and quarter divide the mode's width, and the code follows the result: mode 6 is 40 MHz,
    // halved to 20, code 0; mode 29 is 320 MHz, quartered to 80, code 2. Modes without a width
    // give 0 MHz and also code 0, so the code alone cannot tell them from 20 MHz.
    const struct {
        uint32_t phymode, flags, mhz, code;
    } cases[] = {
        {29, 0, 320, 9}, {30, 0, 320, 9}, {27, 0, 0, 0},  {0, 0, 20, 0},   {6, 0, 40, 1},
        {10, 0, 80, 2},  {14, 0, 160, 3}, {28, 0, 160, 3}, {32, 0, 40, 1}, {33, 0, 0, 0},
        {0xFFFFFFFF, 0, 0, 0},
        {0, WLAN_CHWIDTH_HALF, 10, 6},    {0, WLAN_CHWIDTH_QUARTER, 5, 5},
        {6, WLAN_CHWIDTH_HALF, 20, 0},    {29, WLAN_CHWIDTH_QUARTER, 80, 2},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(wlan_phymode_to_bw_mhz(c.phymode, c.flags), c.mhz) << c.phymode << "/" << c.flags;
        EXPECT_EQ(wlan_phymode_to_width_code(c.phymode, c.flags), c.code) << c.phymode << "/" << c.flags;
    }
}

/* ---- random numbers ------------------------------------------------------------ */

TEST_F(WlanDev, RandomSequenceFollowsTheGenerator)
{
    // A counter of 0 takes the hardware out of the sum, which makes the sequence repeatable.
    hw_model::poke(WHAL_RNG_COUNTER_ADDR, 0);
    dev_->rand_state = 0;
    // From state 0 the next state is 1013904223, or 0x3C6EF35F, and its low 11 bits are 0x35F =
    // 863. The next state ends in 0x932, of which 11 bits leave 0x132 = 306.
    EXPECT_EQ(wlan_random_seq_num(), 863u);
    EXPECT_EQ(wlan_random_seq_num(), 306u);
    EXPECT_EQ(wlan_random_seq_num(), 1769u);

    /* The hardware counter is mixed in at every step. */
    hw_model::poke(WHAL_RNG_COUNTER_ADDR, 0x12345678u);
    dev_->rand_state = 7;
    // The counter is XORed into the old state before the multiplication, and the arithmetic wraps
    // at 32 bits.
    const uint32_t want = 1664525u * (7u ^ 0x12345678u) + 1013904223u;
    EXPECT_EQ(wlan_random_next(), want);
    // The value returned is also the new state, so successive calls depend on each other.
    EXPECT_EQ(dev_->rand_state, want);
}

TEST_F(WlanDev, RandomMacAddress)
{
    const uint8_t ones[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    const uint8_t zeros[6] = {};
    const uint8_t tmpls[][6] = {{0x00, 0x03, 0x7F, 0x11, 0x22, 0x33}, {0x03, 0xAA, 0x55, 0x00, 0xFF, 0x01}};
    // Two counter values, so that an all-ones mask is shown to keep the template whatever the
    // randomness.
    for (uint32_t counter : {0u, 0x9E3779B9u}) {
        hw_model::poke(WHAL_RNG_COUNTER_ADDR, counter);
        for (const auto &t : tmpls) {
            uint8_t out1[6], out2[6], out3[6];
            wlan_random_mac_addr_gen(t, ones, out1, out2, out3);
            EXPECT_EQ(std::vector<uint8_t>(out1, out1 + 6), std::vector<uint8_t>(t, t + 6));
            /* Nothing may change: the second address is the device's own. */
            EXPECT_EQ(std::vector<uint8_t>(out2, out2 + 6), std::vector<uint8_t>(dev_->base_mac, dev_->base_mac + 6));
            EXPECT_EQ(std::vector<uint8_t>(out3, out3 + 6), std::vector<uint8_t>(6, 0xFF));
            // The generator moves on with each call, so the eight rounds try different random
            // bytes even with the counter standing still.
            for (int round = 0; round < 8; round++) {
                wlan_random_mac_addr_gen(t, zeros, out1, out2, out3);
                // A zero mask leaves byte 0 random, but its two low bits are still forced to 10:
                // locally administered and unicast.
                EXPECT_EQ(out1[0] & 0x2, 0x2) << "locally administered";
                EXPECT_EQ(out1[0] & 0x1, 0x0) << "unicast";
                EXPECT_EQ(out2[0] & 0x3, 0x2);
            }
        }
    }
    /* A mask that keeps byte 0's two low bits keeps them from the template. */
    const uint8_t keep0[6] = {0x03, 0, 0, 0, 0, 0};
    const uint8_t mcast[6] = {0x01, 0, 0, 0, 0, 0};
    uint8_t out1[6];
    // The mask covers bits 0 and 1, so the template's 01 stays and the forced 10 does not apply.
    // Null is accepted for the second and third outputs.
    wlan_random_mac_addr_gen(mcast, keep0, out1, nullptr, nullptr);
    EXPECT_EQ(out1[0] & 0x3, 0x1);
}

/* ---- TSF report ------------------------------------------------------------------ */

class WlanDevTsf : public WlanDev {
protected:
    // Fixes MAC 0's TSF and the system timer. The difference of their low words is what the report
    // logic looks at.
    void set_clocks(uint32_t tsf, uint32_t timer)
    {
        hw_model::poke(WHAL_PMAC0_REGS + WHAL_TSF_LO_OFS(0), tsf);
        hw_model::poke(WHAL_PMAC0_REGS + WHAL_TSF_HI_OFS(0), 0);
        hw_model::poke(WHAL_ZTIMER_LO_ADDR, timer);
    }
    void SetUp() override
    {
        // The base SetUp makes the device whose table add_vdev() fills.
        WlanDev::SetUp();
        // Vdevs 0 and 2 are the two reporters on MAC 0, so a report for pdev_ sends two events.
        add_vdev(0, 0, true)->tsf_report_en = 1;
        add_vdev(1, 0, true);                      /* not reporting */
        add_vdev(2, 0, true)->tsf_report_en = 1;
        add_vdev(3, 1, true)->tsf_report_en = 1;   /* another MAC */
    }
};

TEST_F(WlanDevTsf, ReportGoldenBytes)
{
    set_clocks(0x11223344u, 0x00001000u);
    EXPECT_EQ(wlan_pdev_tsf_auto_report(pdev_, 1), 2u);
    ASSERT_EQ(g_sent.size(), 2u);
    EXPECT_EQ(id_of(g_sent[0]), WLAN_TSF_REPORT_EVENTID);
    // The header's low half, 0x38, is 56 bytes, the 14 words after it. They start with the vdev
    // id, then the TSF and the timer value, each followed by a zero word here.
    EXPECT_EQ(payload_of(g_sent[0]), le_words({0x018B0038u, 0, 0x11223344u, 0, 0x1000u, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}));
    EXPECT_EQ(payload_of(g_sent[1])[4], 2u);  /* vdev 2 */
    // The delta is TSF minus timer in 32 bits, kept so that the next report can tell how far it
    // moved.
    EXPECT_EQ(pdev_->tsf_last_delta, (int32_t)(0x11223344u - 0x1000u));
}

TEST_F(WlanDevTsf, ReportOnlyWhenTheDeltaMovedByTen)
{
    // A report goes out when the delta moved by 10 or more either way, or when forced. The move is
    // a 32-bit difference, so wraps do no harm: from 0xFFFFFFFB, which is -5, to 4 is 9, and to 5
    // is 10.
    const struct {
        const char *name;
        uint32_t last_delta;   /* reported before */
        uint32_t tsf, timer;   /* now */
        uint32_t force;
        uint32_t events;
    } cases[] = {
        {"moved +9", 1000, 1009 + 50, 50, 0, 0},
        {"moved -9", 1000, 991 + 50, 50, 0, 0},
        {"moved +10", 1000, 1010 + 50, 50, 0, 2},
        {"moved -10", 1000, 990 + 50, 50, 0, 2},
        {"unchanged, forced", 1000, 1000 + 50, 50, 1, 2},
        /* The delta wraps from the top of the signed range: a move of 4. */
        {"wrap +4", 0x7FFFFFFEu, 0x80000002u, 0, 0, 0},
        {"wrap +12", 0x7FFFFFFEu, 0x8000000Au, 0, 0, 2},
        /* The TSF wraps through zero while the timer stands: a move of 9. */
        {"tsf wrap 9", 0xFFFFFFFBu, 4, 0, 0, 0},
        {"tsf wrap 10", 0xFFFFFFFBu, 5, 0, 0, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        complete_all();
        pdev_->tsf_last_delta = (int32_t)c.last_delta;
        set_clocks(c.tsf, c.timer);
        EXPECT_EQ(wlan_pdev_tsf_auto_report(pdev_, c.force), c.events);
        EXPECT_EQ(g_sent.size(), c.events);
        for (const auto &e : g_sent)
            EXPECT_EQ(id_of(e), WLAN_TSF_REPORT_EVENTID);
        // The stored delta changes only when a report goes out. Small moves therefore add up: from
        // 1000, a delta of 1006 stays silent and 1012 is then a move of 12.
        EXPECT_EQ((uint32_t)pdev_->tsf_last_delta, c.events ? c.tsf - c.timer : c.last_delta);
    }
}

TEST_F(WlanDevTsf, EnableReportsAtOnceAndDisableStops)
{
    set_clocks(500, 0);
    // Equal to the current delta, so an ordinary check would send nothing; the two events show
    // that enabling forces a report.
    pdev_->tsf_last_delta = 500;
    wlan_pdev_tsf_auto_report_enable(dev_, 1);
    EXPECT_EQ(pdev_->tsf_report_en, 1);
    EXPECT_EQ(g_sent.size(), 2u);
    wlan_pdev_tsf_auto_report_enable(dev_, 0);
    EXPECT_EQ(pdev_->tsf_report_en, 0);
    EXPECT_EQ(g_sent.size(), 2u);
}

/* ---- GreenAP ---------------------------------------------------------------------- */

TEST_F(WlanDev, GreenApHistoryWrapsAfterSixteen)
{
    // hist_idx names the slot written next. The sixteen calls put callers 40 to 55 in slots 0 to
    // 15.
    for (uint32_t i = 0; i < WLAN_GAP_HIST_LEN; i++) {
        EXPECT_EQ(pdev_->gap.hist_idx, i);
        EXPECT_EQ(wlan_pdev_set_greenap_cmd(pdev_, 40 + i, WLAN_GAP_MODE_REAPPLY, 0), 0);
    }
    EXPECT_EQ(pdev_->gap.hist_idx, 0u);  /* 15 wrapped to 0 */
    EXPECT_EQ(pdev_->gap.hist[15].caller, 55);
    // The seventeenth call overwrites the oldest entry, slot 0, and leaves caller 41 in slot 1.
    EXPECT_EQ(wlan_pdev_set_greenap_cmd(pdev_, 99, WLAN_GAP_MODE_DISABLE, 0), 0);
    EXPECT_EQ(pdev_->gap.hist_idx, 1u);
    EXPECT_EQ(pdev_->gap.hist[0].caller, 99);
    EXPECT_EQ(pdev_->gap.hist[0].mode, WLAN_GAP_MODE_DISABLE);
    EXPECT_EQ(pdev_->gap.hist[1].caller, 41);
}

TEST_F(WlanDev, GreenApRefusesUnknownModeAndMissingDevice)
{
    // A refused command must leave no trace: neither a history entry nor a chain mask programmed
    // in WAL.
    const uint32_t progs = wal_hw_chainmask_prog_count(&wal_);
    EXPECT_EQ(wlan_pdev_set_greenap_cmd(pdev_, 0, 4, 0), -1);
    EXPECT_EQ(wlan_pdev_set_greenap_cmd(nullptr, 0, WLAN_GAP_MODE_ENABLE, 0), -1);
    EXPECT_EQ(pdev_->gap.hist_idx, 0u);
    EXPECT_EQ(wal_hw_chainmask_prog_count(&wal_), progs);
}

TEST_F(WlanDev, GreenApEnableByFrequencyThenDisableRestores)
{
    // In the flags, 1 marks an enable and 2 a disable, 8 is in both, and option 1 adds 16 and 32.
    // That gives 57 and 58 with the option, 9 and 10 without.
    const struct {
        uint16_t mhz;
        uint32_t option;
        uint32_t prog_phy;     /* what WAL holds after enabling (0: unchanged 7) */
        uint32_t enable_flags;
        uint32_t disable_flags;
    } cases[] = {
        {2412, 1, 1, 57, 2 | 8 | 16 | 32},
        {3500, 1, 16, 57, 2 | 8 | 16 | 32},
        {5180, 1, 7, 57, 2 | 8 | 16 | 32},
        {6115, 1, 7, 57, 2 | 8 | 16 | 32},
        {5180, 0, 7, 9, 2 | 8},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mhz);
        pdev_->cur_chan = wlan_chan_rec{};
        pdev_->cur_chan.mhz = c.mhz;
        pdev_->cur_chan.phy_mode = 7;
        // The tx and rx masks differ, so a restore that mixed them up would show.
        wal_set_hw_chainmask(&wal_, 0xF, 0x7, 7, 0);
        // Set by hand, since the command is called directly and not through
        // wlan_pdev_greenap_host_set().
        pdev_->gap.host_bits = WLAN_GAP_HOST_EN;
        EXPECT_EQ(wlan_pdev_set_greenap_cmd(pdev_, 0, WLAN_GAP_MODE_ENABLE, c.option), 0);
        uint32_t tx, rx;
        wal_get_hw_chainmask(&wal_, &tx, &rx);
        EXPECT_EQ(tx, 1u);
        EXPECT_EQ(rx, 1u);
        EXPECT_EQ(wal_hw_chainmask_last_phymode(&wal_), c.prog_phy);
        EXPECT_EQ(wal_hw_chainmask_last_flags(&wal_), c.enable_flags);
        EXPECT_EQ(pdev_->gap.enable, 1);

        EXPECT_EQ(wlan_pdev_set_greenap_cmd(pdev_, 0, WLAN_GAP_MODE_DISABLE, c.option), 0);
        wal_get_hw_chainmask(&wal_, &tx, &rx);
        EXPECT_EQ(tx, 0xFu);
        EXPECT_EQ(rx, 0x7u);
        EXPECT_EQ(wal_hw_chainmask_last_flags(&wal_), c.disable_flags);
        // The saved masks are dropped once restored, so a later disable cannot apply them again.
        EXPECT_EQ(pdev_->gap.saved_valid, 0u);
        EXPECT_EQ(pdev_->gap.enable, 0);
    }
}

TEST_F(WlanDev, GreenApChainConfigurationOfWidePhymodes)
{
    /* The baseband reports no reset interface: wide modes use chains 0 and 3. */
    for (uint32_t m = 0; m <= 32; m++)
        EXPECT_EQ(wlan_greenap_chain_cfg(m), (m < 32 && (WLAN_GAP_WIDE_PHYMODES >> m & 1)) ? 9u : 1u) << m;
}

TEST_F(WlanDev, GreenApHostCommand)
{
    /* An up AP vdev with clients: enabling keeps the current phy mode. */
    wlan_vdev *ap = add_vdev(0, 0, true);
    ap->ic_opmode = WLAN_IC_OPMODE_AP;
    ap->has_clients = 1;

    uint32_t seq = wlan_log_mem_written();
    // A disable that finds GreenAP off still returns 0; it only counts and logs.
    EXPECT_EQ(wlan_pdev_greenap_host_set(dev_, 0, 0), 0);  /* not enabled yet */
    EXPECT_EQ(pdev_->gap.already_disabled_cnt, 1u);
    EXPECT_EQ(count_fmt(logs_since(seq), "GreenAP is already disabled for mac_id:%d"), 1u);

    // Pdev id 1 reaches the same device record as id 0 did above; ids from 2 up are refused
    // further down.
    EXPECT_EQ(wlan_pdev_greenap_host_set(dev_, 1, 1), 0);
    EXPECT_EQ(pdev_->gap.host_bits & WLAN_GAP_HOST_EN, WLAN_GAP_HOST_EN);
    EXPECT_EQ(wal_hw_chainmask_last_flags(&wal_), 9u);     /* clients present */
    EXPECT_EQ(wlan_pdev_greenap_host_set(dev_, 1, 0), 0);
    EXPECT_EQ(pdev_->gap.host_bits, 0);
    EXPECT_EQ(wal_hw_chainmask_last_flags(&wal_), 2u);

    /* Without GreenAP capability an enable only counts and logs. */
    pdev_->gap.capable = 0;
    // Taken before the enable, to show that WAL is not touched when the capability is missing.
    const uint32_t progs = wal_hw_chainmask_prog_count(&wal_);
    seq = wlan_log_mem_written();
    // The host still gets 0, so only the counter and the log tell that nothing was enabled.
    EXPECT_EQ(wlan_pdev_greenap_host_set(dev_, 1, 1), 0);
    EXPECT_EQ(pdev_->gap.skip_enable_cnt, 1u);
    EXPECT_EQ(pdev_->gap.host_bits, 0);
    EXPECT_EQ(wal_hw_chainmask_prog_count(&wal_), progs);
    auto logs = logs_since(seq);
    ASSERT_EQ(count_fmt(logs, "GreenAP skip enabling for mac_id:%d"), 1u);
    for (const auto &r : logs) {
        if (r.fmt == "GreenAP skip enabling for mac_id:%d") {
            // The log names the MAC index, 0, and not the pdev id 1 that the host sent.
            EXPECT_EQ(r.args, std::vector<uint32_t>{0});
        }
    }

    /* A pdev id from the host that names no device is refused. */
    for (uint32_t bad : {2u, 3u, 0xFFFFFFFFu})
        EXPECT_EQ(wlan_pdev_greenap_host_set(dev_, bad, 1), 3) << bad;
    // Refused ids return before the capability check, so the count stays at 1.
    EXPECT_EQ(pdev_->gap.skip_enable_cnt, 1u);
}

/* ---- periodic vdev request ------------------------------------------------------------ */

TEST_F(WlanDev, PeriodicVdevRequestChecksItsInput)
{
    add_vdev(1, 0, true);
    add_vdev(2, 0, false);
    // Status 3 is for a vdev that does not exist and 14 for a bad argument or a vdev that is not
    // up. The mode is checked on a stop too, so mode 7 with start 0 is refused, while a stop needs
    // no period.
    const struct {
        uint32_t vdev, start, mode, period;
        int status;
    } cases[] = {
        {1, 1, 0, 0, 14},                 /* period 0: refused, stops */
        {1, 1, 1, 0, 14},
        {1, 1, 2, 100, 14},               /* mode other than 0 and 1 */
        {1, 0, 7, 0, 14},
        {2, 1, 0, 100, 14},               /* vdev not up */
        {5, 1, 0, 100, 3},                /* no such vdev */
        {WLAN_MAX_VDEVS, 1, 0, 100, 3},
        {0xFFFFFFFF, 0, 0, 0, 3},
        {1, 0, 1, 0, 0},                  /* stop */
    };
    for (const auto &c : cases) {
        EXPECT_EQ(wlan_pdev_periodic_vdev_req(dev_, c.vdev, c.start, c.mode, c.period), c.status)
            << c.vdev << " " << c.start << " " << c.mode << " " << c.period;
        // Looks at vdev 1's slot after every row: neither a refusal nor a stop may leave its
        // request active.
        EXPECT_EQ(dev_->periodic_reqs[1].active, 0);
    }
}

/* ---- event callbacks and helpers ---------------------------------------------------- */

TEST_F(WlanDev, ReadyIndicationGoldenBytes)
{
    wlan_dev_ready_ind_send();
    ASSERT_EQ(g_sent.size(), 1u);
    EXPECT_EQ(id_of(g_sent[0]), WLAN_READY_IND_EVENTID);
    EXPECT_EQ(payload_of(g_sent[0]), le_words({0x01120004u, 1}));
}

TEST_F(WlanDev, RssiTemperatureOffsetSentWhenItChanges)
{
    wal_pdev_set_param(&wal_, WLAN_WAL_PARAM_RSSI_TEMP_OFFSET, 5);
    // Returns 1 when an event was sent. The last offset is remembered, so the repeated call with 5
    // gives 0.
    EXPECT_EQ(wlan_dev_rssi_temp_offset_update(dev_), 1u);
    ASSERT_EQ(g_sent.size(), 1u);
    EXPECT_EQ(id_of(g_sent[0]), WLAN_RSSI_DBM_CONV_EVENTID);
    EXPECT_EQ(payload_of(g_sent[0]), le_words({0x04270004u, 1, 0x00120000u, 0x00120008u, 0x04290004u, 5}));
    EXPECT_EQ(wlan_dev_rssi_temp_offset_update(dev_), 0u);
    // Parameters travel as unsigned words; the update has to read 0xFFFFFFFD back as -3.
    wal_pdev_set_param(&wal_, WLAN_WAL_PARAM_RSSI_TEMP_OFFSET, (uint32_t)-3);
    EXPECT_EQ(wlan_dev_rssi_temp_offset_update(dev_), 1u);
    EXPECT_EQ(pdev_->rssi_temp_offset, -3);
}

TEST_F(WlanDev, PowerArbiterEventVotes)
{
    // Any non-zero flag counts as a vote, 0x80 as well as 1. The rows run in sequence, so the zero
    // row also shows an earlier vote being withdrawn.
    const struct {
        uint32_t flag, vote;
        uint8_t flags;
    } cases[] = {{1, 3, WLAN_PDEV_PWR_ARB_VOTE}, {0, 0, 0}, {0x80, 3, WLAN_PDEV_PWR_ARB_VOTE}};
    for (const auto &c : cases) {
        wlan_dev_pwr_arb_event(pdev_, c.flag);
        EXPECT_EQ(pdev_->pwr_arb_vote, c.vote);
        EXPECT_EQ(pdev_->pwr_arb_flags & WLAN_PDEV_PWR_ARB_VOTE, c.flags);
    }
}

TEST_F(WlanDev, TickCountsUnlessSuspended)
{
    // The timer function is called by hand. State 0 lets it count; in state 2 the call must leave
    // the count at 2.
    dev_->tick_state = 0;
    wlan_dev_tick_timer_fn(&dev_->tick_timer, 0);
    wlan_dev_tick_timer_fn(&dev_->tick_timer, 0);
    EXPECT_EQ(dev_->tick_count, 2u);
    dev_->tick_state = 2;
    wlan_dev_tick_timer_fn(&dev_->tick_timer, 0);
    EXPECT_EQ(dev_->tick_count, 2u);
}

TEST(WlanDevHelpers, PreferredChannelRing)
{
    wlan_pref_chan_list l{};
    // Starting two slots before the end puts 36 and 40 in the last two slots and 44 and 48 in
    // slots 0 and 1, so the search has to wrap.
    l.start = WLAN_PREF_CHAN_MAX - 2;
    l.count = 4;
    const uint16_t chans[] = {36, 40, 44, 48};
    for (uint32_t i = 0; i < 4; i++)
        l.chan[(l.start + i) % WLAN_PREF_CHAN_MAX] = chans[i];
    for (uint16_t c : chans)
        EXPECT_TRUE(wlan_dev_pref_chan_find(&l, c)) << c;
    EXPECT_FALSE(wlan_dev_pref_chan_find(&l, 52));
    // 48 is still in the array, but a count of 3 ends the list at 44.
    l.count = 3;
    EXPECT_FALSE(wlan_dev_pref_chan_find(&l, 48));
    /* Start and count beyond the ring stay inside it. */
    l.start = 0xFFFF;
    // Both fields are far beyond the array, so the search must bound them itself; 44 is still
    // found in slot 0.
    l.count = 0xFFFF;
    EXPECT_TRUE(wlan_dev_pref_chan_find(&l, 44));
    EXPECT_FALSE(wlan_dev_pref_chan_find(nullptr, 44));
}

TEST_F(WlanDev, VdevCounts)
{
    // On MAC 0, vdevs 0 and 2 are up. Vdevs 0 and 1 have the flag, but vdev 1 is down, so the up
    // count with the flag is 1 and the plain flag count is 2.
    add_vdev(0, 0, true)->flags = WLAN_VDEV_F_BIT1;
    add_vdev(1, 0, false)->flags = WLAN_VDEV_F_BIT1;
    add_vdev(2, 0, true);
    wlan_vdev *mon = add_vdev(3, 1, true);
    EXPECT_EQ(wlan_pdev_up_vdev_count(dev_, 0), 2u);
    EXPECT_EQ(wlan_pdev_up_vdev_count_flag(dev_, 0, WLAN_VDEV_F_BIT1), 1u);
    EXPECT_EQ(wlan_pdev_vdev_count_bit1(dev_, 0), 2u);
    EXPECT_EQ(wlan_pdev_up_vdev_count(dev_, 1), 1u);
    EXPECT_FALSE(wlan_dev_monitor_feature_up(dev_));
    // The monitor mode alone is not enough; the feature flag must be set too. The check spans the
    // device, as this vdev is on MAC 1.
    mon->ic_opmode = WLAN_IC_OPMODE_MONITOR;
    EXPECT_FALSE(wlan_dev_monitor_feature_up(dev_));
    mon->flags = WLAN_VDEV_F_MON_FEATURE;
    EXPECT_TRUE(wlan_dev_monitor_feature_up(dev_));
}

/* ---- unit-test command ----------------------------------------------------------------- */

TEST_F(WlanDev, UnitTestCommandChecksSubCommandAndArguments)
{
    // Makes the sleep command wait 0 ms, so the test does not stall.
    const uint32_t zero = 0;
    // The sleep needs both a count and a pointer: either one missing gives 14. A pdev id without a
    // device gives 3, even for a command that exists.
    const struct {
        uint32_t pdev_id, cmd, nargs;
        const uint32_t *args;
        int status;
    } cases[] = {
        {0, 52, 1, &zero, 14},            /* beyond the table */
        {0, 0xFFFFFFFF, 1, &zero, 14},
        {0, 0, 1, &zero, 14},             /* not in this image */
        {0, 7, 0, nullptr, 14},           /* sleep without its argument */
        {0, 7, 1, nullptr, 14},
        {0, 7, 1, &zero, 0},
        {1, 10, 0, nullptr, 0},           /* configuration dump */
        {2, 10, 0, nullptr, 3},           /* no such device */
        {0, 30, 0, nullptr, 0},           /* DFS dump */
    };
    for (const auto &c : cases)
        EXPECT_EQ(wlan_dev_unit_test(dev_, c.pdev_id, c.cmd, c.nargs, c.args), c.status) << c.cmd;
    // Marked after the table, whose own sleep row logged the same line.
    const uint32_t seq = wlan_log_mem_written();
    EXPECT_EQ(wlan_dev_unit_test(dev_, 0, 7, 1, &zero), 0);
    EXPECT_EQ(count_fmt(logs_since(seq), "unit_test: sleep for %d ms"), 1u);
}

}  // namespace
