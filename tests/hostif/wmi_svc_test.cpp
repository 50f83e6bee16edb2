/*
 * The WLAN WMI service: its init (context, services, command buffers), the
 * echo and recovery-test commands, the service-ready events byte by byte,
 * events sent for other threads, and the log's flush report.
 *
 * Events are caught where they leave for HTC: the event layer's neighbour
 * table is pointed at a fake HTC send, and the test plays "WLAN_HIF" so the
 * send goes out at once.  The caught bytes start at the WMI header.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "core/err/err_kvi_client.h"
#include "hostif/hif/genpipe.h"
#include "hostif/hif/genpipe_testing.h"
#include "hostif/hif/wal_hif_prio_mgr.h"
#include "hostif/htc/htc.h"
#include "hostif/htc/htc_testing.h"
#include "hostif/wmi/wmi.h"
#include "hostif/wmi/wmi_dispatch_testing.h"
#include "hostif/wmi/wmi_svc_testing.h"
#include "kora/kora.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_assert_rec.h"
#include "tests/platform/cmnos/cmnos_thread_test_util.h"
#include "tests/platform/plat_test_util.h"
#include "tests/support/wmi_evt_capture.h"
#include "wal/wal_soc.h"
#include "wlan/wlan_dev.h"
#include "wlan/wmi/wlan_wmi_evt.h"

using ::testing::ExitedWithCode;

namespace {

using wmi_capture::g_sent;
using wmi_capture::k_evt_ops;
using wmi_capture::sent_evt;

alignas(64) uint8_t g_arena0[1u << 20];
alignas(64) uint8_t g_soc_mem[2u << 20];

uint32_t le32(const std::vector<uint8_t> &b, size_t off)
{
    return (uint32_t)b[off] | (uint32_t)b[off + 1] << 8 | (uint32_t)b[off + 2] << 16 | (uint32_t)b[off + 3] << 24;
}

void put32(uint8_t *p, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        p[i] = (uint8_t)(v >> (8 * i));
}

/* The payload of a caught event (after the 4-byte WMI header). */
std::vector<uint8_t> payload_of(const sent_evt &e) { return std::vector<uint8_t>(e.data.begin() + 4, e.data.end()); }

uint32_t id_of(const sent_evt &e)
{
    return (uint32_t)e.data[0] | (uint32_t)e.data[1] << 8 | (uint32_t)e.data[2] << 16 | (uint32_t)(e.data[3] & 3) << 24;
}

/* Top-level TLV tags in order, and the tags inside arrays. */
struct tlv_view {
    uint32_t tag;
    uint32_t len;
    size_t off; /* of the value */
};
std::vector<tlv_view> tlvs_of(const std::vector<uint8_t> &p)
{
    std::vector<tlv_view> v;
    for (size_t off = 0; off + 4 <= p.size();) {
        uint32_t h = le32(p, off);
        v.push_back({h >> 16, h & 0xFFFF, off + 4});
        off += 4 + (h & 0xFFFF);
    }
    return v;
}

class WmiSvcBase {
protected:
    wlan_ctx dev_{};

    void base_setup()
    {
        cmnos_allocram_arena_set(0, g_arena0, sizeof(g_arena0), 8, 0);
        /* The pipe associations of an earlier test live in arena memory
         * that this one hands out again. */
        genpipe_reset();
        htc_reset();
        wmi_dispatch_reset();
        wmi_svc_reset();
        wmi_evt_ops_set(&k_evt_ops);
        g_sent.clear();
        dev_ = wlan_ctx{};
        g_pdev_p = &dev_;
    }
    void base_teardown()
    {
        complete_all();
        wmi_evt_ops_set(nullptr);
        g_pdev_p = nullptr;
        wmi_svc_reset();
    }
    /* The host connected the control service on endpoint 1. */
    void connect() { wmi_svc_ctx_get()->ep_ctrl = 1; }
    /* Hands every caught event back as HTC's send completion. */
    void complete_all() { wmi_capture::complete_all(); }
};

class WmiSvc : public ::testing::Test, public WmiSvcBase {
protected:
    void SetUp() override
    {
        cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, g_soc_mem, sizeof(g_soc_mem), 8,
                                 CMNOS_ALLOCRAM_SOC_ARENA);
        base_setup();
        wmi_svc_init(&dev_);
        connect();
    }
    void TearDown() override { base_teardown(); }
};

/* A command's first TLV, as the parser leaves it: the entry points at the
 * TLV header. */
struct cmd {
    uint8_t bytes[16] = {};
    wmi_parsed_ent parsed[1];
    uint32_t len;
    cmd(uint32_t tag, std::vector<uint32_t> words, int tlv_len = -1)
    {
        uint32_t l = tlv_len < 0 ? (uint32_t)words.size() * 4 : (uint32_t)tlv_len;
        put32(bytes, tag << 16 | l);
        for (size_t i = 0; i < words.size(); i++)
            put32(bytes + 4 + 4 * i, words[i]);
        parsed[0] = {bytes, 1, 0};
        len = 4 + (uint32_t)words.size() * 4;
    }
};

/* ---- init --------------------------------------------------------------------------- */

TEST_F(WmiSvc, InitBuildsPoolsLimitsAndServices)
{
    wmi_svc_ctx *c = wmi_svc_ctx_get();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->gen_count, 112u);
    EXPECT_EQ(c->rsv_count, 8u);
    EXPECT_EQ(c->log_count, 16u);
    EXPECT_EQ(c->large_desc_count, 0u);
    EXPECT_EQ(c->gen_budget, 112u);
    const uint32_t limits[WMI_EVT_CLASSES] = {8, 16, 16, 48, 48, 0, 0, 0, 0};
    for (uint32_t i = 0; i < WMI_EVT_CLASSES; i++) {
        EXPECT_EQ(c->cls[i].limit, limits[i]) << i;
        EXPECT_EQ(c->cls[i].count, 0u) << i;
    }
    for (uint32_t i = 0; i < WMI_GEN_DESCS; i++) {
        uint8_t *buf = c->gen_bufs + i * 384;
        ASSERT_EQ(c->gen_desc[i].data, buf + 8) << i;
        ASSERT_EQ(c->gen_desc[i].payload, buf + 12) << i;
        ASSERT_EQ(c->gen_desc[i].w14 >> 4, 384) << i;
    }
    /* The buffers are the soc arena's (DMA-able) memory. */
    EXPECT_GE(c->gen_bufs, g_soc_mem);
    EXPECT_LE(c->gen_bufs + 112 * 384, g_soc_mem + sizeof(g_soc_mem));
    EXPECT_EQ(c->ep_ctrl, 1u); /* set by the fixture */
    EXPECT_EQ(c->ep_diag, 5u);
    EXPECT_EQ(c->ep_dbg, 5u);
    const uint16_t ids[3] = {0x100, 0x107, 0x108};
    const uint16_t credit[3] = {0, 5, 5};
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(c->svc[i].service_id, ids[i]);
        EXPECT_EQ(c->svc[i].MaxSvcMsgSize, 4088);
        EXPECT_EQ(c->svc[i].credit_class, credit[i]);
        EXPECT_EQ(c->svc[i].recv, wmi_htc_recv);
        EXPECT_EQ(c->svc[i].send_done, wmi_evt_send_done);
        EXPECT_EQ(c->svc[i].connect, wmi_htc_connected);
    }
    EXPECT_EQ(dev_.flags & 1u, 1u);
    EXPECT_NE(dev_.wmi_owner, nullptr);
    /* The event back-pressure filter is the offload manager's event hook. */
    EXPECT_EQ(c->send_hook, wmi_event_send_hook);
    /* Without HTC nothing is handed over. */
    EXPECT_EQ(wmi_svc_cmd_rx_buf_count(), 0u);
}

TEST_F(WmiSvc, SecondInitKeepsTheContext)
{
    wmi_svc_ctx *c = wmi_svc_ctx_get();
    c->cls[3].count = 7; /* what the first life left */
    const cmnos_allocram_arena *a0 = cmnos_allocram_arena_get(0);
    uint32_t used = a0 ? a0->used : 0;
    wmi_svc_init(&dev_);
    EXPECT_EQ(wmi_svc_ctx_get(), c);
    EXPECT_EQ(c->cls[3].count, 7u);
    if (a0) {
        EXPECT_EQ(a0->used, used);
    }
    c->cls[3].count = 0;
}

/* ---- echo ------------------------------------------------------------------------------ */

TEST_F(WmiSvc, EchoSendsTheValueBack)
{
    cmd c(0x35, {0x12345678});
    wlan_wmi_echo_cmd_handler(nullptr, WMI_ECHO_CMDID, c.parsed, c.len);
    ASSERT_EQ(g_sent.size(), 1u);
    const std::vector<uint8_t> golden = {0x01, 0xD0, 0x01, 0x00, 0x04, 0x00, 0x36, 0x00, 0x78, 0x56, 0x34, 0x12};
    EXPECT_EQ(g_sent[0].data, golden);
    EXPECT_EQ(g_sent[0].ep, 1u);
}

TEST_F(WmiSvc, EchoWithoutAWholeValueIsDropped)
{
    cmd no_value(0x35, {});
    cmd short_tlv(0x35, {0x12345678}, 2);
    struct {
        wmi_parsed_ent *parsed;
        uint32_t len;
    } cases[] = {
        {no_value.parsed, no_value.len},
        {short_tlv.parsed, short_tlv.len},
        {nullptr, 8},
    };
    for (auto &k : cases)
        wlan_wmi_echo_cmd_handler(nullptr, WMI_ECHO_CMDID, k.parsed, k.len);
    EXPECT_TRUE(g_sent.empty());
    EXPECT_EQ(wmi_svc_ctx_get()->cls[3].count, 0u);
}

/* ---- service ready ------------------------------------------------------------------------ */

TEST_F(WmiSvc, ServiceReadyWithOneCapabilityRecord)
{
    dev_.cap_byte = 0x5A;
    dev_.cap_word = 0x11223344;
    dev_.chains[0] = 2;
    dev_.chains[1] = 4;
    dev_.combined_caps[0] = 0xA1;
    dev_.combined_caps[1] = 0xA2;
    dev_.combined_caps[2] = 0xA3;
    dev_.default_hw_mode[0] = 0x77;
    dev_.cap_rec_count = 1;
    const uint32_t rec[5] = {0xDEADBEEF, 0x0B, 0x0C, 0x0D, 0x0E};
    memcpy(dev_.cap_recs[0], rec, sizeof(rec));
    uint8_t bdf[128];
    for (int i = 0; i < 128; i++)
        bdf[i] = (uint8_t)(i + 1);
    wlan_wmi_send_service_ready(bdf);
    ASSERT_EQ(g_sent.size(), 1u);
    EXPECT_EQ(id_of(g_sent[0]), 0x1u);
    std::vector<uint8_t> p = payload_of(g_sent[0]);
    ASSERT_EQ(p.size(), 348u);
    const std::vector<uint8_t> head = {
        0x80, 0x00, 0x20, 0x00, 0x4B, 0x86, 0x0C, 0x14, 0x00, 0x00, 0x00, 0x01, 0xF4, 0x05, 0x00, 0x00,
        'J',  'D',  'V',  '_',  'M',  'L',  0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    };
    EXPECT_EQ(std::vector<uint8_t>(p.begin(), p.begin() + 32), head);
    struct {
        size_t off;
        uint32_t value;
    } words[] = {
        {0x20, 0x5A},  {0x24, 0x11223344}, {0x28, 4},     {0x2C, 0xA1},      {0x30, 0xA2},      {0x34, 0xA3},
        {0x38, 0},     {0x3C, 69},         {0x40, 2},     {0x44, 0},         {0x48, 3452},      {0x4C, 1},
        {0x50, 405},   {0x54, 0},          {0x70, 0xBD},  {0x74, 0},         {0x7C, 0x77},      {0x80, 256},
        {0x84, 0x00210038},                {0xC0, 0x00100080},               {0x144, 0x00120014},
        {0x148, 0x00220010},               {0x14C, 0x0B}, {0x158, 0x0E},
    };
    for (auto &w : words)
        EXPECT_EQ(le32(p, w.off), w.value) << std::hex << w.off;
    EXPECT_EQ(std::vector<uint8_t>(p.begin() + 0xC4, p.begin() + 0x144), std::vector<uint8_t>(bdf, bdf + 128));
}

TEST_F(WmiSvc, ServiceReadySizeFollowsTheRecordCount)
{
    const uint32_t counts[] = {0, 1, 2, 5};
    const size_t sizes[] = {328, 348, 368, 368};
    for (int i = 0; i < 4; i++) {
        g_sent.clear();
        dev_.cap_rec_count = counts[i];
        wlan_wmi_send_service_ready(nullptr);
        ASSERT_EQ(g_sent.size(), 1u);
        EXPECT_EQ(g_sent[0].data.size() - 4, sizes[i]) << counts[i];
        complete_all();
    }
}

TEST_F(WmiSvc, CapabilityEventGoldenBytes)
{
    const uint32_t first[4] = {1, 2, 3, 4};
    const uint32_t second[8] = {5, 6, 7, 8, 9, 10, 11, 12};
    wlan_wmi_send_capability_event(first, second);
    ASSERT_EQ(g_sent.size(), 1u);
    EXPECT_EQ(id_of(g_sent[0]), 0x3u);
    std::vector<uint8_t> p = payload_of(g_sent[0]);
    ASSERT_EQ(p.size(), 60u);
    const uint32_t want[15] = {0x022F0014, 0x80, 1, 2, 3, 4, 0x00100020, 5, 6, 7, 8, 9, 10, 11, 12};
    for (int i = 0; i < 15; i++)
        EXPECT_EQ(le32(p, 4 * i), want[i]) << i;
}

void set_modes(wlan_ctx &d, uint32_t bm0, uint32_t bm1)
{
    d.hw_modes[0].mode_id = 0;
    d.hw_modes[0].phy_bitmap = bm0;
    d.hw_modes[1].mode_id = 1;
    d.hw_modes[1].phy_bitmap = bm1;
    d.hw_modes[1].cfg_byte = 3;
    for (uint32_t m = 0; m < 2; m++)
        for (uint32_t phy = 0; phy < WLAN_MAX_PHYS; phy++)
            d.hw_modes[m].phy_cap[phy][1] = 0x100 * (m + 1) + phy;
    d.phy_count = 2;
}

TEST_F(WmiSvc, ExtendedEventHasOneRecordPerPhyOfEachMode)
{
    set_modes(dev_, 0x1, 0x3);
    dev_.default_hw_mode[3] = 0xD3;
    dev_.default_hw_mode[4] = 0xD4;
    wlan_wmi_send_service_ready_ext();
    ASSERT_EQ(g_sent.size(), 1u);
    EXPECT_EQ(id_of(g_sent[0]), 0x4009u);
    std::vector<uint8_t> p = payload_of(g_sent[0]);
    auto t = tlvs_of(p);
    /* fixed, counts, modes, per-PHY caps, PHY count, PHYs, tables, entries,
     * 0x2BC, rings, two empty arrays */
    ASSERT_EQ(t.size(), 12u);
    const uint32_t tags[12] = {0x1AC, 0x212, 0x12, 0x12, 0x214, 0x12, 0x12, 0x12, 0x2BC, 0x12, 0x12, 0x12};
    for (int i = 0; i < 12; i++)
        EXPECT_EQ(t[i].tag, tags[i]) << i;
    EXPECT_EQ(t[0].len, 76u);
    EXPECT_EQ(le32(p, t[0].off), 0xD3u);
    EXPECT_EQ(le32(p, t[0].off + 4), 0xD4u);
    EXPECT_EQ(le32(p, t[0].off + 4 * 15), 1u << 28);
    EXPECT_EQ(le32(p, t[0].off + 4 * 16), 16u);
    EXPECT_EQ(le32(p, t[0].off + 4 * 17), 5u);
    EXPECT_EQ(le32(p, t[1].off), 2u); /* m */
    /* modes: {id, bitmap, cfg | byte << 27} */
    ASSERT_EQ(t[2].len, 32u);
    EXPECT_EQ(le32(p, t[2].off), 0x0211000Cu);
    EXPECT_EQ(le32(p, t[2].off + 16 + 12), 1u | 3u << 27);
    /* three per-PHY records: mode 0 PHY 0, mode 1 PHYs 0 and 1 */
    ASSERT_EQ(t[3].len, 3u * 240);
    const uint32_t first_word[3] = {0x100, 0x200, 0x201};
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(le32(p, t[3].off + 240 * i), 0x021000ECu) << i;
        EXPECT_EQ(le32(p, t[3].off + 240 * i + 4), first_word[i]) << i;
    }
    EXPECT_EQ(le32(p, t[4].off), 2u); /* q */
    ASSERT_EQ(t[5].len, 2u * 44);
    EXPECT_EQ(le32(p, t[5].off + 44), 0x02130028u);
    EXPECT_EQ(le32(p, t[5].off + 48), 1u);
    EXPECT_EQ(t[10].len, 0u);
    EXPECT_EQ(t[11].len, 0u);
}

TEST_F(WmiSvc, ExtendedEventAboveTheLimitIsNotSent)
{
    set_modes(dev_, 0x7, 0x7);
    dev_.phy_count = 3;
    dev_.chainmask_tbl_count = 2;
    struct {
        uint32_t entries;
        bool sent;
    } cases[] = {{16, true}, {WLAN_CHAINMASK_ENTRIES, false}};
    for (auto &k : cases) {
        g_sent.clear();
        dev_.chainmask_tbls[0].count = k.entries;
        dev_.chainmask_tbls[1].count = k.entries;
        int8_t traces = cmnos_error_trace_get()->index;
        wlan_wmi_send_service_ready_ext();
        EXPECT_EQ(g_sent.size(), k.sent ? 1u : 0u) << k.entries;
        EXPECT_EQ(cmnos_error_trace_get()->index != traces, !k.sent) << k.entries;
        complete_all();
    }
}

TEST_F(WmiSvc, SecondExtensionCarriesItsTlvsInOrder)
{
    dev_.phy_count = 2;
    dev_.scan_radio[1] = WLAN_SCAN_RADIO_SUPPORTED | WLAN_SCAN_RADIO_DFS;
    dev_.bdf_band_byte = 0x5;
    dev_.phy_cap2[0][4] = 1u << 17 | 1u;
    wlan_wmi_send_service_ready_ext2();
    ASSERT_EQ(g_sent.size(), 1u);
    EXPECT_EQ(id_of(g_sent[0]), 0x4022u);
    std::vector<uint8_t> p = payload_of(g_sent[0]);
    auto t = tlvs_of(p);
    std::vector<uint32_t> tags;
    for (auto &v : t)
        tags.push_back(v.tag);
    const std::vector<uint32_t> want = {0x334, 0x12,  0x12,  0x12,  0x387, 0x39D, 0x12, 0x3FA,
                                        0x400, 0x402, 0x412, 0x15,  0x47B, 0x4B2, 0x4B3, 0x4B3};
    EXPECT_EQ(tags, want);
    EXPECT_EQ(le32(p, t[0].off + 4 * 5), 0x00040004u);
    EXPECT_EQ(le32(p, t[0].off + 4 * 7), 0x60Du);
    EXPECT_EQ(le32(p, t[0].off + 4 * 17), 4u);
    /* bit 17 cleared: the board data does not enable it */
    EXPECT_EQ(le32(p, t[2].off + 4 + 12), 1u);
    EXPECT_EQ(le32(p, t[5].off), 1u);
    EXPECT_EQ(le32(p, t[5].off + 4), 3u);
    EXPECT_EQ(le32(p, t[11].off), (uint32_t)-14);
    EXPECT_EQ(le32(p, t[11].off + 4), 69u);
}

/* ---- events for others ---------------------------------------------------------------------- */

TEST_F(WmiSvc, EventFromMessageOnlyForClassesWithBuffersAndLengthsThatFit)
{
    struct {
        uint32_t cls;
        uint32_t evt_len;
        uint32_t msg_len;
        bool sent;
    } cases[] = {
        {3, 8, 16, true},     {2, 372, 380, true},  {8, 4, 12, true},   {6, 4, 12, true},
        {4, 373, 381, false}, {7, 4, 12, false},    {1, 4, 12, false},  {0, 4, 12, false},
        {9, 4, 12, false},    {3, 20, 16, false},   {3, 0, 6, false},
    };
    for (auto &k : cases) {
        g_sent.clear();
        std::vector<uint8_t> m(k.msg_len < 8 ? 8 : k.msg_len);
        put32(m.data(), 0x5005);
        m[4] = (uint8_t)k.evt_len;
        m[5] = (uint8_t)(k.evt_len >> 8);
        m[6] = (uint8_t)k.cls;
        for (size_t i = 8; i < m.size(); i++)
            m[i] = (uint8_t)i;
        wlan_wmi_send_evt_from_msg(nullptr, m.data(), (uint16_t)k.msg_len);
        ASSERT_EQ(g_sent.size(), k.sent ? 1u : 0u) << k.cls << "/" << k.evt_len;
        if (k.sent) {
            EXPECT_EQ(id_of(g_sent[0]), 0x5005u);
            EXPECT_EQ(payload_of(g_sent[0]), std::vector<uint8_t>(m.begin() + 8, m.begin() + 8 + k.evt_len));
        }
        complete_all();
    }
}

TEST_F(WmiSvc, DebugIndicationGoldenBytes)
{
    wlan_wmi_send_dbg_ind(0xCAFE);
    ASSERT_EQ(g_sent.size(), 1u);
    const std::vector<uint8_t> golden = {0x22, 0xD0, 0x01, 0x00, 0x08, 0x00, 0x35, 0x04,
                                         0x00, 0x00, 0x00, 0x00, 0xFE, 0xCA, 0x00, 0x00};
    EXPECT_EQ(g_sent[0].data, golden);
}

TEST_F(WmiSvc, MessageSizeOfUnknownPdevOrServiceIsTheDefault)
{
    genpipe_clear();
    EXPECT_EQ(wlan_wmi_svc_msg_size(3), 2048u);
    EXPECT_EQ(wlan_wmi_svc_msg_size(1), 2048u);
    /* pdev 1 maps to service 0x105: its upward pipe decides. */
    plat_ce_defaults_set();
    _pipe_service_assoc(0x105, 2, 1);
    _pipe_service_assoc(0x105, 3, 2);
    EXPECT_EQ(wlan_wmi_svc_msg_size(1), genpipe_pipe_max_msg(2));
    EXPECT_NE(wlan_wmi_svc_msg_size(1), 0u);
    genpipe_clear();
}

TEST_F(WmiSvc, StallFlushCompleteGoldenBytes)
{
    const uint32_t info[5] = {0x3, 0x2, 0x10, 0x11, 0x12};
    wlan_debug_mesg_flush_compete(info);
    ASSERT_EQ(g_sent.size(), 1u);
    EXPECT_EQ(id_of(g_sent[0]), 0x1D013u);
    std::vector<uint8_t> p = payload_of(g_sent[0]);
    ASSERT_EQ(p.size(), 36u);
    const uint32_t want[9] = {0x01900004, 0x1006, 0x00120018, 0x02A90014, 3, 2, 0x10, 0x11, 0x12};
    for (int i = 0; i < 9; i++)
        EXPECT_EQ(le32(p, 4 * i), want[i]) << i;
}

/* ---- the log's events ---------------------------------------------------------------------------- */

uint32_t g_done_calls;
wlan_log_buf_desc *g_done_desc;
void log_done(wlan_log_buf_desc *d)
{
    g_done_calls++;
    g_done_desc = d;
}

TEST_F(WmiSvc, LogBufferIsSentInPlaceAndCompletesToTheLog)
{
    alignas(8) uint32_t words[20] = {};
    for (int i = 5; i < 20; i++)
        words[i] = 0x1000 + i;
    wlan_log_buf_desc d = {};
    d.buf = words;
    d.hdr_words = 5;
    g_done_calls = 0;
    wmi_dbglog_event(log_done, &d, 18 * 4, 9);
    ASSERT_EQ(g_sent.size(), 1u);
    /* Sent from the buffer itself: WMI header in word 2, TLV in word 3. */
    EXPECT_EQ(g_sent[0].buf->data, reinterpret_cast<uint8_t *>(&words[2]));
    EXPECT_EQ(id_of(g_sent[0]), 0x1D011u);
    std::vector<uint8_t> p = payload_of(g_sent[0]);
    ASSERT_EQ(p.size(), (18u * 4 - 20 + 8));
    EXPECT_EQ(le32(p, 0), 0x00110000u | (18 * 4 - 20 + 4));
    EXPECT_EQ(le32(p, 4), 9u);
    EXPECT_EQ(le32(p, 8), 0x1005u);
    EXPECT_EQ(g_done_calls, 0u);
    complete_all();
    EXPECT_EQ(g_done_calls, 1u);
    EXPECT_EQ(g_done_desc, &d);
}

TEST_F(WmiSvc, FlushCompleteIsBuiltInTheCallersBuffer)
{
    alignas(8) uint8_t buf[64];
    memset(buf, 0xEE, sizeof(buf));
    wlan_debug_mesg_flush_complete(3, buf);
    ASSERT_EQ(g_sent.size(), 1u);
    EXPECT_EQ(g_sent[0].buf->data, buf + 8);
    EXPECT_EQ(id_of(g_sent[0]), 0x1D013u);
    std::vector<uint8_t> p = payload_of(g_sent[0]);
    ASSERT_EQ(p.size(), 52u);
    struct {
        size_t off;
        uint32_t v;
    } words[] = {{0, 0x01900004}, {4, 0x1003}, {8, 0x00120018}, {12, 0x02A90014}, {36, 0x0012000C}, {40, 0x040D0008}};
    for (auto &w : words)
        EXPECT_EQ(le32(p, w.off), w.v) << w.off;
    /* The event lives in buf: its send completes while buf still exists. */
    complete_all();
}

/* ---- recovery test --------------------------------------------------------------------------------- */

TEST_F(WmiSvc, RecoveryTestMultiLinkModes)
{
    struct {
        uint32_t type;
        uint32_t mode;
    } cases[] = {{200, 1}, {201, 1}, {202, 2}, {203, 3}};
    for (auto &k : cases) {
        wal_soc_get()->mlo_recovery_mode = 0;
        cmd c(0x1, {k.type, 0});
        _wmi_set_recovery_test_params(nullptr, WMI_RECOVERY_TEST_CMDID, c.parsed, c.len);
        EXPECT_EQ(wal_soc_get()->mlo_recovery_mode, k.mode) << k.type;
        EXPECT_EQ(wmi_recovery_test_get()->type, k.type);
    }
    wal_soc_get()->mlo_recovery_mode = 0;
}

TEST_F(WmiSvc, RecoveryTestRssiClientsAreOneShot)
{
    wmi_recovery_rssi *mon = wmi_recovery_rssi_get();
    wmi_recovery_rssi_reset();
    cmd low(0x1, {100, 40});
    cmd high(0x1, {101, 90});
    _wmi_set_recovery_test_params(nullptr, WMI_RECOVERY_TEST_CMDID, low.parsed, low.len);
    _wmi_set_recovery_test_params(nullptr, WMI_RECOVERY_TEST_CMDID, high.parsed, high.len);
    ASSERT_EQ(mon->count, 2u);
    EXPECT_EQ(mon->clients[0].flags, 1u);
    EXPECT_EQ(mon->clients[0].thresh[0], 40);
    EXPECT_EQ(mon->clients[1].flags, 2u);
    EXPECT_EQ(mon->clients[1].thresh[1], 90);
    wmi_recovery_rssi_update(95);
    EXPECT_EQ(mon->clients[1].flags, 0u);
    EXPECT_EQ(mon->clients[0].flags, 1u);
    wmi_recovery_rssi_update(30);
    EXPECT_EQ(mon->clients[0].flags, 0u);
    wmi_recovery_rssi_reset();
}

TEST_F(WmiSvc, RecoveryTestShortCommandIsDropped)
{
    cmd c(0x1, {102});
    _wmi_set_recovery_test_params(nullptr, WMI_RECOVERY_TEST_CMDID, c.parsed, c.len);
    EXPECT_EQ(wmi_recovery_test_get()->type, 0u);
}

TEST_F(WmiSvc, RecoveryTestTypeAssertNowStops)
{
    std::string rec = plat_test::arm_exit_record();
    EXPECT_EXIT(
        {
            errPdInit();
            plat_test::print_desc_on_exit();
            cmd c(0x1, {102, 0});
            _wmi_set_recovery_test_params(nullptr, WMI_RECOVERY_TEST_CMDID, c.parsed, c.len);
            fprintf(stderr, "still running\n");
            exit(0);
        },
        ExitedWithCode(plat_test::EXIT_CODE_FATAL),
        "desc line=1748 msg=<Assertion type != WMI_RECOVERY_TEST_ASSERT_NOW failed> file=<wlan_wmi>");
    plat_test::expect_fatal_record(plat_test::read_record(rec));
}

/* The timer belongs to the thread that ran the command: these run it on a
 * WLAN thread of their own. */
std::function<void()> g_on_thread;
kora_sem_t g_on_thread_done;
uint32_t run_on_thread(void *)
{
    g_on_thread();
    kora_sem_up(&g_on_thread_done);
    return 0;
}
constexpr uint32_t kRunBit = 20;

class WmiSvcThread : public thr_test::Threads, public WmiSvcBase {
protected:
    void SetUp() override
    {
        Threads::SetUp();
        base_setup();
        wmi_svc_init(&dev_);
        connect();
        kora_sem_init(&g_on_thread_done, 0);
        def(1, "WLAN RT0").own.push_back({kRunBit, run_on_thread, nullptr});
        start();
        rt0_ = cmnos_thread_get_by_id(1);
    }
    void TearDown() override
    {
        run([] { cmnos_timer_disarm(const_cast<cmnos_timer *>(&wmi_recovery_test_get()->timer)); });
        Threads::TearDown();
        base_teardown();
    }
    void run(std::function<void()> fn)
    {
        g_on_thread = std::move(fn);
        cmnos_thread_signal_raise(rt0_->sig, kRunBit);
        kora_sem_down(&g_on_thread_done);
    }
    cmnos_thread_blk *rt0_ = nullptr;
};

TEST_F(WmiSvcThread, OtherTypeArmsTheDelayAndFiringDoesNotStop)
{
    uint64_t before = 0, after = 0;
    run([&] {
        before = kora_timer_get_ticks();
        /* A delay long enough that the timer cannot fire before the checks
         * below, however slowly this machine runs them. */
        cmd c(0x1, {250, 600000});
        _wmi_set_recovery_test_params(nullptr, WMI_RECOVERY_TEST_CMDID, c.parsed, c.len);
        after = kora_timer_get_ticks();
    });
    const wmi_recovery_test_rec *r = wmi_recovery_test_get();
    EXPECT_EQ(r->type, 250u);
    EXPECT_EQ(r->fired, 0u);
    EXPECT_TRUE(cmnos_timer_is_armed(&r->timer));
    EXPECT_NE(r->timer.next, CMNOS_TIMER_NOT_LISTED);
    EXPECT_EQ(r->timer.period, 0u);
    EXPECT_GE(r->timer.expiry, before + kora_us_to_ticks(600000000ull));
    EXPECT_LE(r->timer.expiry, after + kora_us_to_ticks(600000000ull));
    recovery_delay_timer_handle(nullptr, 0);
    EXPECT_EQ(r->fired, 1u);
}

TEST_F(WmiSvcThread, TypeOneStopsWhenTheDelayFires)
{
    std::string rec = plat_test::arm_exit_record();
    EXPECT_EXIT(
        {
            errPdInit();
            plat_test::print_desc_on_exit();
            /* 600 s: the test fires the delay itself, however slow the
             * machine is. */
            run([] {
                cmd c(0x1, {1, 600000});
                _wmi_set_recovery_test_params(nullptr, WMI_RECOVERY_TEST_CMDID, c.parsed, c.len);
            });
            fprintf(stderr, "armed;");
            recovery_delay_timer_handle(nullptr, 0);
            exit(0);
        },
        ExitedWithCode(plat_test::EXIT_CODE_FATAL),
        "armed;.*desc line=1697 msg=<Assertion type != WMI_RECOVERY_TEST_DELAYED_ASSERT failed> file=<wlan_wmi>");
    plat_test::expect_fatal_record(plat_test::read_record(rec));
}

/* ---- with HTC ------------------------------------------------------------------------------------- */

void *fake_hif_init(void) { return nullptr; }
void fake_cb_register(void *, const hif_callbacks *) {}

TEST(WmiSvcHtc, ServicesLinkAndCommandBuffersAreHeldByHtc)
{
    cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, g_soc_mem, sizeof(g_soc_mem), 8, CMNOS_ALLOCRAM_SOC_ARENA);
    cmnos_allocram_arena_set(0, g_arena0, sizeof(g_arena0), 8, 0);
    hif_ops saved = g_hif_ops;
    g_hif_ops.init = fake_hif_init;
    g_hif_ops.callbacks_register = fake_cb_register;
    htc_reset();
    wmi_dispatch_reset();
    wmi_svc_reset();
    ASSERT_EQ(htc_init(0, nullptr, 4096, nullptr, nullptr), 0);
    wmi_svc_init(nullptr);
    htc_instance *inst = htc_instance_get(0);
    wmi_svc_ctx *c = wmi_svc_ctx_get();
    std::vector<uint16_t> ids;
    for (htc_service *s = inst->svc_list; s; s = s->next)
        ids.push_back(s->service_id);
    EXPECT_EQ(ids, (std::vector<uint16_t>{0x100, 0x107, 0x108}));
    EXPECT_EQ(inst->svc_list, &c->svc[0]);
    EXPECT_EQ(wmi_svc_cmd_rx_buf_count(), WMI_CMD_RX_BUFS);
    EXPECT_EQ(inst->held_count, WMI_CMD_RX_BUFS);
    uint32_t n = 0;
    for (hif_nbuf *b = inst->held_head; b; b = b->next, n++) {
        ASSERT_GE((size_t)(b->buf_end - b->data), 4096u + 64) << n;
        ASSERT_GE(b->data, g_soc_mem);
        ASSERT_LE(b->buf_end, g_soc_mem + sizeof(g_soc_mem));
    }
    EXPECT_EQ(n, WMI_CMD_RX_BUFS);
    htc_reset();
    wmi_svc_reset();
    g_hif_ops = saved;
}

}  // namespace
