/*
 * The small WMI event builders and the MAC-address conversions.
 *
 * Events are caught where they leave for HTC (the event layer's neighbour
 * table points at a fake HTC send and the test plays "WLAN_HIF", so a send
 * goes out at once).  Caught bytes start at the 4-byte WMI header.  "No
 * buffer" is made by holding every general descriptor.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "hostif/hif/genpipe.h"
#include "hostif/htc/htc.h"
#include "hostif/wmi/wmi.h"
#include "hostif/wmi/wmi_tlv.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_assert_rec.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/hostdata/platform_ce.h"
#include "tests/platform/service/zeph_plat_test_util.h"
#include "tests/support/wal_pdev_tpc_stats_call_double.h"
#include "tests/support/wmi_evt_capture.h"
#include "wal/wal_pdev_tpc.h"
#include "wlan/wlan_beacon.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_vdev.h"
#include "wlan/wmi/wlan_wmi_evt.h"

namespace {

using wmi_capture::g_sent;
using wmi_capture::k_evt_ops;
using wmi_capture::sent_evt;

uint32_t le32(const std::vector<uint8_t> &b, size_t off)
{
    return (uint32_t)b[off] | (uint32_t)b[off + 1] << 8 | (uint32_t)b[off + 2] << 16 | (uint32_t)b[off + 3] << 24;
}

std::vector<uint8_t> bytes_of(std::initializer_list<uint32_t> words)
{
    std::vector<uint8_t> v;
    for (uint32_t w : words)
        for (int i = 0; i < 4; i++)
            v.push_back((uint8_t)(w >> (8 * i)));
    return v;
}

uint32_t id_of(const sent_evt &e) { return le32(e.data, 0) & 0x03FFFFFFu; }

std::vector<uint8_t> payload_of(const sent_evt &e) { return std::vector<uint8_t>(e.data.begin() + 4, e.data.end()); }

uint32_t log_count(uint32_t mark, const std::string &text)
{
    uint32_t n = 0;
    for (auto &l : zeph_test::logs_since(mark, text))
        n += l.fmt == text;
    return n;
}

class WmiEvtSenders : public wmi_capture::WmiSvcCatch {
protected:
    // Descriptors a test keeps to itself. They go back in TearDown, before the base class tidies
    // up, so a failed assertion cannot leave the pool empty for the next test.
    std::vector<wmi_evt_buf *> held_;

    void TearDown() override
    {
        release_all();
        WmiSvcCatch::TearDown();
    }
    static void complete_all() { wmi_capture::complete_all(); }
    /* Takes every general descriptor: classes 2, 3 and 4 then fail. */
    void exhaust()
    {
        // Events still with the host hold descriptors of their own. Unless they are completed
        // first, the loop finds fewer free ones and the count below falls short of WMI_GEN_DESCS.
        // held_ has to be empty on entry, or the count is too high.
        complete_all();
        while (wmi_evt_buf *e = wmi_event_buf_alloc(4, 8, WMI_EVT_ALLOC_SILENT))
            held_.push_back(e);
        ASSERT_EQ(held_.size(), (size_t)WMI_GEN_DESCS);
    }
    void release_all()
    {
        for (auto *e : held_)
            wmi_evt_buf_free(e);
        held_.clear();
    }
    // Comparing this before and after a call shows whether an error trace was written in between.
    static int8_t trace_index() { return cmnos_error_trace_get()->index; }
};

/* ---- conversions -------------------------------------------------------------- */

TEST(WmiEvtConv, MacAddressBothWays)
{
    struct {
        uint8_t mac[6];
        uint32_t w0, w1;
    } cases[] = {
        {{0x00, 0x11, 0x22, 0x33, 0x44, 0x55}, 0x33221100u, 0x00005544u},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 0xFFFFFFFFu, 0x0000FFFFu},
        {{0x02, 0x00, 0x00, 0x00, 0x00, 0x01}, 0x00000002u, 0x00000100u},
    };
    for (auto &c : cases) {
        // The garbage shows that the upper half of word 1 is written as zero and not left alone.
        // Word 0 takes address bytes 0 to 3, lowest first, and the low half of word 1 takes bytes
        // 4 and 5: 00:11:22:33:44:55 gives 0x33221100 and 0x5544.
        uint32_t w[2] = {0xDEADBEEF, 0xDEADBEEF};
        wlan_wmi_mac_addr_to_wmi(c.mac, w);
        EXPECT_EQ(w[0], c.w0);
        EXPECT_EQ(w[1], c.w1);
        uint8_t mac[6] = {};
        const uint32_t in[2] = {c.w0, c.w1};
        wlan_wmi_mac_addr_from_wmi(in, mac);
        EXPECT_EQ(memcmp(mac, c.mac, 6), 0);
    }
    /* The word-0 bytes from low to high are the first four address bytes. */
    uint32_t w[2];
    const uint8_t mac[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
    wlan_wmi_mac_addr_to_wmi(mac, w);
    EXPECT_EQ(bytes_of({w[0], w[1]}),
              (std::vector<uint8_t>{0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x00, 0x00}));
    /* The high half of word 1 is not part of the address. */
    const uint32_t dirty[2] = {0x33221100u, 0xABCD5544u};
    uint8_t back[6];
    wlan_wmi_mac_addr_from_wmi(dirty, back);
    EXPECT_EQ(memcmp(back, mac, 6), 0);
}

TEST(WmiEvtConv, WordPairsAtTheLowSixteenBitsOfTheOffset)
{
    uint8_t buf[40];
    memset(buf, 0xEE, sizeof(buf));
    const uint32_t values[2] = {0x11223344, 0x55667788};
    // Offset 0x10004 writes at buf + 4, as only its low 16 bits address the buffer, but the result
    // keeps the upper half: two pairs of 8 bytes give 0x10014. The 0xEE bytes checked on both
    // sides show that the writes stay within those 16.
    uint32_t next = wlan_wmi_put_word_pairs(values, 0x10004, 2, buf, 0x04970004);
    EXPECT_EQ(next, 0x10004u + 16);
    std::vector<uint8_t> got(buf, buf + 24);
    std::vector<uint8_t> want = {0xEE, 0xEE, 0xEE, 0xEE};
    auto pairs = bytes_of({0x04970004, 0x11223344, 0x04970004, 0x55667788});
    want.insert(want.end(), pairs.begin(), pairs.end());
    want.insert(want.end(), 4, 0xEE);
    EXPECT_EQ(got, want);
    EXPECT_EQ(wlan_wmi_put_word_pairs(values, 8, 0, buf, 1), 8u);
}

TEST_F(WmiEvtSenders, AllocHelpersTakeTheirClass)
{
    struct {
        wmi_evt_buf *(*fn)(uint32_t);
        uint32_t cls;
    } cases[] = {{wlan_wmi_event_alloc_c0, 0}, {wlan_wmi_event_alloc_c2, 2}, {wlan_wmi_event_alloc_c3, 3},
                 {wlan_wmi_event_alloc_c4, 4}};
    for (auto &c : cases) {
        wmi_evt_buf *e = c.fn(16);
        ASSERT_NE(e, nullptr) << c.cls;
        EXPECT_EQ(e->cls, c.cls);
        held_.push_back(e);
    }
}

/* ---- beacon alert ------------------------------------------------------------- */

class WmiSwba : public WmiEvtSenders {
protected:
    wlan_pdev_bcn bcn_{};
    wlan_bcn_vdev_ctx ctx_[WLAN_BCN_MAX_VDEVS]{};

    void SetUp() override
    {
        WmiEvtSenders::SetUp();
        // Two map words of 32 bits cover vdevs 0 to 63: vdev n is bit n % 32 of word n / 32.
        bcn_.map_words = 2;
        for (uint32_t i = 0; i < WLAN_BCN_MAX_VDEVS; i++) {
            bcn_.vdev[i] = &ctx_[i];
            // The vdev index in the upper byte tells whose word was copied: word 2 of vdev 33
            // holds 0x2102.
            for (uint32_t j = 0; j < WLAN_BCN_SWBA_INFO_WORDS; j++)
                ctx_[i].swba_info[j] = i << 8 | j;
        }
    }
};

TEST_F(WmiSwba, VdevsZeroAndThirtyThreeInOrder)
{
    ctx_[0].bcn_state = 1;
    ctx_[33].bcn_state = 0; /* no template: the record stays zero */
    ctx_[33].ext_desc_flag = 1;
    ctx_[33].ext = {0x12, 0x34, 0x5678, 0x9ABC};
    const uint32_t map[2] = {0x1, 0x2};
    wlan_wmi_send_swba_event(&bcn_, map);
    ASSERT_EQ(g_sent.size(), 1u);
    EXPECT_EQ(id_of(g_sent[0]), WMI_HOST_SWBA_EVENTID);
    auto p = payload_of(g_sent[0]);
    ASSERT_EQ(p.size(), wlan_wmi_swba_event_size(2, 1));
    ASSERT_EQ(p.size(), 24u + 88 + 16);

    std::vector<uint8_t> want = bytes_of({0x00430008, 0x1, 2, 0x00120058});
    // Each record is a 4-byte header, nine info words and the vdev id. Vdev 33 has beacon state 0,
    // so its nine words are zero although SetUp filled swba_info; only the id is set.
    auto r0 = bytes_of({0x00440028, 0x000, 0x001, 0x002, 0x003, 0x004, 0x005, 0x006, 0x007, 0x008, 0});
    auto r33 = bytes_of({0x00440028, 0, 0, 0, 0, 0, 0, 0, 0, 0, 33});
    auto ext = bytes_of({0x00120010, 0x0303000C, 33});
    std::vector<uint8_t> ext_rec = {0x12, 0x34, 0x78, 0x56, 0xBC, 0x9A, 0x00, 0x00};
    auto tail = bytes_of({0});
    for (auto *v : {&r0, &r33, &ext, &ext_rec, &tail})
        want.insert(want.end(), v->begin(), v->end());
    EXPECT_EQ(p, want);
    EXPECT_EQ(ctx_[33].ext_desc_flag, 1u); /* b0/b1 not both zero: stays */
}

TEST_F(WmiSwba, ExtraDescriptorFlagClearedOnlyForAStartingSchedule)
{
    // In these rows the flag falls when b0 and b1 are both zero and the third field is not: {0, 0,
    // 5, 0} clears it, {0, 0, 0, 7} does not, nor does a set b0 or b1. The descriptor goes out in
    // all four cases.
    struct {
        wlan_bcn_ext_desc ext;
        uint8_t flag_after;
    } cases[] = {
        {{0, 0, 5, 0}, 0},
        {{0, 0, 0, 7}, 1},
        {{1, 0, 5, 0}, 1},
        {{0, 1, 5, 0}, 1},
    };
    for (auto &c : cases) {
        complete_all();
        g_sent.clear();
        ctx_[3].ext_desc_flag = 1;
        ctx_[3].ext = c.ext;
        const uint32_t map[2] = {0x8, 0};
        wlan_wmi_send_swba_event(&bcn_, map);
        ASSERT_EQ(g_sent.size(), 1u);
        EXPECT_EQ(ctx_[3].ext_desc_flag, c.flag_after) << (int)c.ext.b0 << " " << (int)c.ext.b1;
        // Offset 64 is the extra descriptor's header: 12 bytes of fixed structure, 4 of array
        // header, one record of 44 and 4 of the second array header.
        EXPECT_EQ(le32(payload_of(g_sent[0]), 64), 0x0303000Cu); /* the record was written */
    }
}

TEST_F(WmiSwba, NothingToReport)
{
    // Three ways to have no vdev: an empty map, a map of zero words although bit 0 is set, and no
    // beacon data at all.
    const uint32_t empty[2] = {0, 0};
    wlan_wmi_send_swba_event(&bcn_, empty);
    bcn_.map_words = 0;
    const uint32_t one[2] = {1, 0};
    wlan_wmi_send_swba_event(&bcn_, one);
    wlan_wmi_send_swba_event(nullptr, one);
    EXPECT_TRUE(g_sent.empty());
}

TEST_F(WmiSwba, NoBufferLogsAndSendsNothing)
{
    exhaust();
    uint32_t mark = zeph_test::log_mark();
    const uint32_t map[2] = {0x1, 0x2};
    wlan_wmi_send_swba_event(&bcn_, map);
    EXPECT_TRUE(g_sent.empty());
    EXPECT_EQ(log_count(mark, "BEACON_EVENT_SWBA_SEND_FAILED"), 1u);
}

TEST_F(WmiSwba, AlertLargerThanAnEventBufferIsRefused)
{
    // An alert takes 24 + 44 n + 16 p bytes for n vdevs of which p have an extra descriptor, so 7
    // and 2 give 364. One that is too long is refused whole and logged, not cut down to the vdevs
    // that fit.
    struct {
        uint32_t n, p;
        bool sent;
    } cases[] = {
        {7, 0, true},   /* 332 */
        {7, 2, true},   /* 364: the largest that fits */
        {7, 3, false},  /* 380 */
        {8, 0, false},  /* 376 */
        {64, 64, false},
    };
    for (auto &c : cases) {
        complete_all();
        g_sent.clear();
        uint32_t map[2] = {0, 0};
        for (uint32_t i = 0; i < WLAN_BCN_MAX_VDEVS; i++) {
            ctx_[i].ext_desc_flag = 0;
            ctx_[i].ext = {1, 1, 0, 0};
        }
        for (uint32_t i = 0; i < c.n; i++) {
            // 9 and 64 have no common factor, so the ids do not repeat: 7 vdevs are 0, 9, 18, 27,
            // 36, 45 and 54, and 64 vdevs hit every id once.
            uint32_t id = i * 9 % WLAN_BCN_MAX_VDEVS; /* spread over both words */
            map[id / 32] |= 1u << (id % 32);
            ctx_[id].ext_desc_flag = i < c.p;
        }
        uint32_t mark = zeph_test::log_mark();
        wlan_wmi_send_swba_event(&bcn_, map);
        EXPECT_EQ(g_sent.size(), c.sent ? 1u : 0u) << c.n << "/" << c.p;
        EXPECT_EQ(log_count(mark, "BEACON_EVENT_SWBA_SEND_FAILED"), c.sent ? 0u : 1u) << c.n << "/" << c.p;
        if (c.sent) {
            EXPECT_EQ(g_sent[0].data.size(), 4u + 24 + 44 * c.n + 16 * c.p);
        }
    }
    complete_all();
    EXPECT_EQ(wmi_svc_ctx_get()->cls[3].count, 0u); /* refusals took no buffer */
}

TEST_F(WmiSwba, VdevListGoldenAndLimits)
{
    ctx_[1].vdev_words[0] = 0xA1;
    ctx_[1].vdev_words[1] = 0xB1;
    // Vdev 40 has no context but is in the map. It still gets a record, with its id and value, and
    // zeros for the two words a context would supply.
    bcn_.vdev[40] = nullptr;
    uint32_t values[WLAN_BCN_MAX_VDEVS] = {};
    values[1] = 0x111;
    values[40] = 0x404;
    const uint32_t map[2] = {0x2, 1u << 8};
    EXPECT_EQ(wlan_wmi_send_vdev_list_event(&bcn_, map, values), WMI_SEND_OK);
    ASSERT_EQ(g_sent.size(), 1u);
    EXPECT_EQ(id_of(g_sent[0]), WMI_VDEV_LIST_EVENTID);
    EXPECT_EQ(payload_of(g_sent[0]), bytes_of({0x024D0004, 2, 0x00120028, 0x024C0010, 1, 0x111, 0xA1, 0xB1,
                                               0x024C0010, 40, 0x404, 0, 0}));

    complete_all();
    g_sent.clear();
    // The event takes 12 bytes and 20 more per vdev: 19 set bits need 392, 18 need 372. A list
    // that is too long and a lack of descriptors both come back as WMI_SEND_NO_BUF, so the result
    // does not tell them apart.
    const uint32_t too_many[2] = {0x7FFFF, 0}; /* 19 vdevs: 392 bytes */
    EXPECT_EQ(wlan_wmi_send_vdev_list_event(&bcn_, too_many, values), WMI_SEND_NO_BUF);
    const uint32_t most[2] = {0x3FFFF, 0};     /* 18 vdevs: 372 bytes */
    EXPECT_EQ(wlan_wmi_send_vdev_list_event(&bcn_, most, values), WMI_SEND_OK);
    EXPECT_EQ(g_sent.size(), 1u);

    complete_all();
    g_sent.clear();
    exhaust();
    EXPECT_EQ(wlan_wmi_send_vdev_list_event(&bcn_, map, values), WMI_SEND_NO_BUF);
    EXPECT_TRUE(g_sent.empty());
}

/* ---- fixed small events ------------------------------------------------------- */

TEST_F(WmiEvtSenders, FixedEventsGolden)
{
    wlan_vdev vdev{};
    vdev.vdev_id = 7;
    // Two rows are not plain copies of their arguments. The small event takes its id and its tag
    // from the caller, 0x1AB becoming the header 0x01AB0004, and carries just the vdev id. The
    // index event sends index + 1, so 4 goes out as 5.
    struct {
        const char *what;
        std::function<void()> send;
        uint32_t id;
        std::vector<uint8_t> payload;
    } cases[] = {
        {"three words",
         [] { wlan_wmi_send_three_word_event(0x11, 0x22, 0x33); },
         WMI_THREE_WORD_EVENTID,
         bytes_of({0x02B3000C, 0x11, 0x22, 0x33})},
        {"small", [&] { wlan_wmi_send_small_event(&vdev, 0x5002, 0x1AB); }, 0x5002, bytes_of({0x01AB0004, 7})},
        {"index value",
         [] { wlan_wmi_send_index_value_event(4, 0xCAFE); },
         WMI_INDEX_VALUE_EVENTID,
         bytes_of({0x02F00008, 5, 0xCAFE})},
    };
    for (auto &c : cases) {
        complete_all();
        g_sent.clear();
        c.send();
        ASSERT_EQ(g_sent.size(), 1u) << c.what;
        EXPECT_EQ(id_of(g_sent[0]), c.id) << c.what;
        EXPECT_EQ(payload_of(g_sent[0]), c.payload) << c.what;
    }
    complete_all();
    g_sent.clear();
    exhaust();
    for (auto &c : cases)
        c.send();
    EXPECT_TRUE(g_sent.empty());
}

/* ---- channel information ------------------------------------------------------ */

TEST_F(WmiEvtSenders, ChanInfoCopiesTheBlockAndAppendsTheList)
{
    uint8_t info[WMI_CHAN_INFO_BLOCK_BYTES];
    for (uint32_t i = 0; i < sizeof(info); i++)
        info[i] = (uint8_t)(i + 1);
    wmi_chan_info_list list{};
    list.count = 2;
    list.words[0] = 0xAAAA0001;
    list.words[1] = 0xBBBB0002;
    wlan_wmi_send_chan_info_event(info, &list);
    ASSERT_EQ(g_sent.size(), 1u);
    EXPECT_EQ(id_of(g_sent[0]), WMI_CHAN_INFO_EVENTID);
    auto p = payload_of(g_sent[0]);
    ASSERT_EQ(p.size(), 116u);
    // The event's own header 0x00260058 takes the place of the block's first four bytes, so the
    // copy covers bytes 4 to 91. Then come an empty array and the list, a header and value pair of
    // 8 bytes per word: 92 + 4 + 4 + 16 = 116.
    std::vector<uint8_t> want = bytes_of({0x00260058});
    want.insert(want.end(), info + 4, info + 92);
    auto tail = bytes_of({0x00120000, 0x00120010, 0x04970004, 0xAAAA0001, 0x04970004, 0xBBBB0002});
    want.insert(want.end(), tail.begin(), tail.end());
    EXPECT_EQ(p, want);

    complete_all();
    g_sent.clear();
    wlan_wmi_send_chan_info_event(info, nullptr);
    ASSERT_EQ(g_sent.size(), 1u);
    EXPECT_EQ(payload_of(g_sent[0]).size(), 100u);
    // Without a list the second array is still sent, as a bare header of length 0 at offset 96.
    EXPECT_EQ(le32(payload_of(g_sent[0]), 96), 0x00120000u);
}

TEST_F(WmiEvtSenders, ChanInfoListBeyondTheBufferIsDropped)
{
    uint8_t info[WMI_CHAN_INFO_BLOCK_BYTES] = {};
    wmi_chan_info_list list{};
    list.count = WMI_CHAN_INFO_LIST_MAX; /* 372 bytes: fits */
    wlan_wmi_send_chan_info_event(info, &list);
    ASSERT_EQ(g_sent.size(), 1u);
    EXPECT_EQ(g_sent[0].data.size(), 4u + 100 + 8 * WMI_CHAN_INFO_LIST_MAX);
    complete_all();
    g_sent.clear();
    int8_t t = trace_index();
    // One entry more would need 380 bytes. The event is then dropped whole, not shortened, and an
    // error trace is left. 255 checks the same for a count far past the limit.
    list.count = WMI_CHAN_INFO_LIST_MAX + 1;
    wlan_wmi_send_chan_info_event(info, &list);
    list.count = 255;
    wlan_wmi_send_chan_info_event(info, &list);
    EXPECT_TRUE(g_sent.empty());
    EXPECT_NE(trace_index(), t);
}

TEST_F(WmiEvtSenders, ChanInfoNoBufferLogsFrequencyAndPending)
{
    uint8_t info[WMI_CHAN_INFO_BLOCK_BYTES] = {};
    // The frequency is read from bytes 4 and 5 of the block, low byte first: 6C 09 is 0x096C, the
    // second argument of the log line.
    info[4] = 0x6C;
    info[5] = 0x09; /* 2412 */
    exhaust();
    uint32_t mark = zeph_test::log_mark();
    wlan_wmi_send_chan_info_event(info, nullptr);
    EXPECT_TRUE(g_sent.empty());
    auto logs = zeph_test::logs_since(mark, "WMI_CHAN_INFO_EVENT_ALLOC_FAILURE");
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].args, (std::vector<uint32_t>{0x4002, 0x96C, wmi_svc_ctx_get()->in_flight}));
}

/* ---- peers -------------------------------------------------------------------- */

struct kick_case {
    const char *what;
    uint8_t opmode;
    uint8_t peer_type;
    uint8_t ko_reason;
    bool is_bss;
    uint32_t offload;
    bool has_mon;
    int32_t rssi;
    int ret;
    bool sent;
    uint32_t reason;
    // The RSSI goes out as the average plus 96: -70 gives 26, -60 gives 36 and -96 gives 0. An
    // average of -128 is sent unchanged, as 0xFFFFFF80, and so is a vdev without a monitor, whose
    // stored -50 is ignored.
    uint32_t rssi_word;
};

TEST_F(WmiEvtSenders, StaKickoutDecisionsReasonsAndRssi)
{
    // An ordinary peer of an AP reports its kickout byte, with 0 replaced by 2. The IBSS row gives
    // 3, and a type 2 peer on an AP or a peer other than the BSS peer on a station gives 4,
    // whatever the byte says.
    const kick_case cases[] = {
        {"ap, reason byte 0", WLAN_IC_OPMODE_AP, 0, 0, false, 0, true, -70, 0, true, 2, 26},
        {"ap, reason byte 5", WLAN_IC_OPMODE_AP, 0, 5, false, 0, true, -70, 0, true, 5, 26},
        {"ap, no rssi", WLAN_IC_OPMODE_AP, 0, 0, false, 0, true, -128, 0, true, 2, 0xFFFFFF80u},
        {"ap, no monitor", WLAN_IC_OPMODE_AP, 0, 0, false, 0, false, -50, 0, true, 2, 0xFFFFFF80u},
        {"ibss", WLAN_IC_OPMODE_IBSS, 2, 9, false, 0, true, -96, 0, true, 3, 0},
        {"tdls on ap", WLAN_IC_OPMODE_AP, 2, 9, false, 0, true, -60, 0, true, 4, 36},
        {"sta, other peer", WLAN_IC_OPMODE_STA, 0, 9, false, 0, true, -60, 0, true, 4, 36},
        {"ap self entry", WLAN_IC_OPMODE_AP, 0x81, 0, false, 0, true, -60, 17, false, 0, 0},
        {"sta bss peer", WLAN_IC_OPMODE_STA, 0, 0, true, 0, true, -60, 17, false, 0, 0},
        {"offloaded", WLAN_IC_OPMODE_AP, 0, 0, false, WLAN_VDEV_OFFLD_KICKOUT, true, -60, 0, false, 0, 0},
    };
    for (auto &c : cases) {
        complete_all();
        g_sent.clear();
        wlan_vdev vdev{};
        vdev.vdev_id = 3;
        vdev.ic_opmode = c.opmode;
        vdev.offload_flags = c.offload;
        vdev.has_rssi_mon = c.has_mon;
        vdev.bcn_rssi_avg = c.rssi;
        wlan_peer peer{};
        peer.vdev = &vdev;
        const uint8_t mac[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
        memcpy(peer.mac, mac, 6);
        peer.peer_type = c.peer_type;
        peer.kickout_reason = c.ko_reason;
        // A station's peer is its BSS peer when the vdev points back at it. Such a peer and the
        // AP's self entry return 17 and send nothing.
        if (c.is_bss)
            vdev.bss_peer = &peer;
        EXPECT_EQ(wlan_wmi_send_sta_kickout_event(&peer), c.ret) << c.what;
        ASSERT_EQ(g_sent.size(), c.sent ? 1u : 0u) << c.what;
        if (!c.sent)
            continue;
        EXPECT_EQ(id_of(g_sent[0]), WMI_PEER_STA_KICKOUT_EVENTID);
        EXPECT_EQ(payload_of(g_sent[0]), bytes_of({0x002B0010, 0x33221100, 0x00005544, c.reason, c.rssi_word}))
            << c.what;
    }
}

TEST_F(WmiEvtSenders, StaKickoutWithoutPeerOrBuffer)
{
    EXPECT_EQ(wlan_wmi_send_sta_kickout_event(nullptr), WMI_SEND_NO_PEER);
    wlan_peer orphan{};
    EXPECT_EQ(wlan_wmi_send_sta_kickout_event(&orphan), WMI_SEND_NO_PEER);

    wlan_vdev vdev{};
    vdev.vdev_id = 4;
    vdev.ic_opmode = WLAN_IC_OPMODE_AP;
    wlan_peer peer{};
    peer.vdev = &vdev;
    peer.aid = 0x23;
    exhaust();
    int8_t t = trace_index();
    uint32_t mark = zeph_test::log_mark();
    EXPECT_EQ(wlan_wmi_send_sta_kickout_event(&peer), WMI_SEND_NO_BUF);
    EXPECT_TRUE(g_sent.empty());
    EXPECT_EQ(trace_index(), t); /* these allocations leave no error trace */
    auto logs = zeph_test::logs_since(mark, "WMI_EVENT_ALLOC_FAILURE");
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].args, (std::vector<uint32_t>{4, 0x6001, 0x23}));
}

TEST_F(WmiEvtSenders, PeerInfoWithAndWithoutTime)
{
    wlan_vdev vdev{};
    vdev.vdev_id = 2;
    wlan_peer peer{};
    peer.vdev = &vdev;
    const uint8_t mac[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
    memcpy(peer.mac, mac, 6);

    // A third argument of 0 leaves the last four words zero; 1 fills them with 3, 1 and the time.
    wlan_wmi_send_peer_info_event(&peer, 6, 0);
    ASSERT_EQ(g_sent.size(), 1u);
    EXPECT_EQ(id_of(g_sent[0]), WMI_PEER_INFO_EVENTID);
    EXPECT_EQ(payload_of(g_sent[0]), bytes_of({0x01D8001C, 0x33221100, 0x00005544, 6, 0, 0, 0, 0}));

    complete_all();
    g_sent.clear();
    // The time must lie between two readings of the same clock, so no fixed value is needed. It is
    // a 64-bit millisecond count in two words, the low one at offset 24.
    uint64_t before = cmnos_time_ms();
    wlan_wmi_send_peer_info_event(&peer, 1, 1);
    uint64_t after = cmnos_time_ms();
    ASSERT_EQ(g_sent.size(), 1u);
    auto p = payload_of(g_sent[0]);
    ASSERT_EQ(p.size(), 32u);
    EXPECT_EQ(std::vector<uint8_t>(p.begin(), p.begin() + 24),
              bytes_of({0x01D8001C, 0x33221100, 0x00005544, 1, 3, 1}));
    uint64_t t = (uint64_t)le32(p, 24) | (uint64_t)le32(p, 28) << 32;
    EXPECT_GE(t, before);
    EXPECT_LE(t, after);

    complete_all();
    g_sent.clear();
    // Called while descriptors are still free, so the missing peer alone keeps this one from being
    // sent.
    wlan_wmi_send_peer_info_event(nullptr, 1, 1);
    exhaust();
    uint32_t mark = zeph_test::log_mark();
    peer.aid = 9;
    wlan_wmi_send_peer_info_event(&peer, 1, 1);
    EXPECT_TRUE(g_sent.empty());
    auto logs = zeph_test::logs_since(mark, "WMI_EVENT_ALLOC_FAILURE");
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].args, (std::vector<uint32_t>{2, 0x600A, 9}));
}

/* ---- pdev response ------------------------------------------------------------ */

TEST_F(WmiEvtSenders, PdevResponseSourceRecords)
{
    dev_.pdev_resp_word = 0xD0D0;
    dev_.own_info = {0x100, 0, 0x1, 0x1008};
    const wlan_pdev_info_rec table[WLAN_MAX_PDEVS] = {{0x200, 0, 0x2, 0x2008}, {0x300, 0, 0x3, 0x3008}};
    // Source 0 is the device's own record, and n from 1 up is table entry n - 1: 1 gives 0x200, 2
    // gives 0x300. 3 is past the two entries filled in and sends nothing. 2 is answered but leaves
    // an error trace all the same.
    struct {
        uint32_t which;
        bool sent;
        uint32_t val, w8;
        bool trace;
    } cases[] = {
        {0, true, 0x100, 0x1008, false},
        {1, true, 0x200, 0x2008, false},
        {2, true, 0x300, 0x3008, true},
        {3, false, 0, 0, true},
        {0xFFFFFFFF, false, 0, 0, true},
    };
    for (auto &c : cases) {
        complete_all();
        g_sent.clear();
        int8_t t = trace_index();
        wlan_wmi_send_pdev_resp_event(table, c.which);
        EXPECT_EQ(trace_index() != t, c.trace) << c.which;
        ASSERT_EQ(g_sent.size(), c.sent ? 1u : 0u) << c.which;
        if (!c.sent)
            continue;
        EXPECT_EQ(id_of(g_sent[0]), WMI_PDEV_RESP_EVENTID);
        // The header counts 100 value bytes, so the event is 104 long. It carries the first and
        // fourth fields of the record but not the third, ends with the source number, and is zero
        // in between.
        std::vector<uint8_t> want(100, 0);
        auto head = bytes_of({0x00250064, 0xD0D0, c.val, c.w8});
        std::copy(head.begin(), head.end(), want.begin());
        auto last = bytes_of({c.which});
        want.insert(want.end(), last.begin(), last.end());
        EXPECT_EQ(payload_of(g_sent[0]), want) << c.which;
    }
}

/* ---- TPC statistics report ------------------------------------------------------ */

class WmiTpc : public WmiEvtSenders {
protected:
    void SetUp() override
    {
        WmiEvtSenders::SetUp();
        g_wmi_tpc_ext_report = 0;
        g_wmi_tpc_ext_id = 0;
        wal_tpc_rec rec{};
        wal_tpc_rec *r = &rec;
        r->chan_freq = 5180;
        r->phy_mode = 10;
        r->max_antenna_gain = 3;
        r->twice_max_rd_power = 46;
        r->user_antenna_gain = -2;
        r->power_limit = 60;
        r->num_tx_chain = 4;
        r->cfgctl = 0x10;
        r->flags = 0xFD;
        // The three 16-bit arrays start at 0x100, 0x2000 and 0x3000, so a value in an event tells
        // its source array and index: 0x2005 is rates0[5].
        for (uint32_t i = 0; i < WAL_TPC_REG_VALUES; i++)
            r->reg_power[i] = (int16_t)(0x100 + i);
        for (uint32_t i = 0; i < WAL_TPC_RATES0; i++)
            r->rates0[i] = (int16_t)(0x2000 + i);
        for (uint32_t i = 0; i < WAL_TPC_RATES1; i++)
            r->rates1[i] = (int16_t)(0x3000 + i);
        for (uint32_t i = 0; i < WAL_TPC_CTL_BYTES; i++)
            r->ctl[i] = (uint8_t)i;
        wal_pdev_tpc_stats_set(0, rec);
    }
    void TearDown() override
    {
        g_wmi_tpc_ext_report = 0;
        WmiEvtSenders::TearDown();
    }
    static std::vector<uint8_t> u16s(uint32_t first, uint32_t count)
    {
        std::vector<uint8_t> v;
        for (uint32_t i = 0; i < count; i++) {
            v.push_back((uint8_t)(first + i));
            v.push_back((uint8_t)((first + i) >> 8));
        }
        return v;
    }
    static void append(std::vector<uint8_t> &a, const std::vector<uint8_t> &b) { a.insert(a.end(), b.begin(), b.end()); }
};

TEST_F(WmiTpc, FourEventsGolden)
{
    wlan_wmi_send_tpc_stats(nullptr, 1);
    ASSERT_EQ(g_sent.size(), 4u);
    // The sizes follow from the layout. Event 2 is a 16-byte head, three empty arrays of 4, an
    // array header of 4 with a 12-byte description, a header of 4 with 504 bytes of rates, and two
    // empty arrays of 4: 560.
    const uint32_t sizes[4] = {224, 560, 516, 304};
    for (uint32_t i = 0; i < 4; i++) {
        EXPECT_EQ(id_of(g_sent[i]), WMI_TPC_STATS_EVENTID) << i;
        EXPECT_EQ(payload_of(g_sent[i]).size(), sizes[i]) << i;
        EXPECT_EQ(wlan_wmi_tpc_event_size(i, 0), sizes[i]) << i;
        EXPECT_EQ(std::vector<uint8_t>(g_sent[i].data.begin() + 4, g_sent[i].data.begin() + 20),
                  bytes_of({0x038C000C, 1, 0, i}))
            << i;
    }
    /* Event 1: configuration, the four regulatory types, empty rates and CTL. */
    std::vector<uint8_t> e1 = bytes_of({0x038C000C, 1, 0, 0, 0x00120038, 0x038D0034, 5180, 10, 3, 46, 0xFFFFFFFE,
                                        60, 481, 4, 0x10, 5, 31, 2, 0, 0x00120070});
    // Type 0 has two values and the other three have one each: 5 values of 2 bytes make 10, sent
    // as 12 to end on a word.
    const uint32_t reg_desc[4][2] = {{0, 2}, {1, 1}, {2, 1}, {3, 1}};
    for (auto &d : reg_desc)
        append(e1, bytes_of({0x038E0018, d[0], d[1], d[0] == 0 ? 2u : 1u, 1, 1, 1}));
    append(e1, bytes_of({0x0014000C})); /* 10 bytes of values, padded to 12 */
    append(e1, u16s(0x100, 5));
    append(e1, {0, 0});
    append(e1, bytes_of({0x00120000, 0x00140000, 0x00120000, 0x00140000}));
    // 481 in the configuration is the total of both rate arrays, 252 + 229, and 0xFFFFFFFE is the
    // user antenna gain of -2, sign-extended to a word.
    EXPECT_EQ(payload_of(g_sent[0]), e1);

    /* Events 2 and 3: the rate arrays of kinds 1 and 2. */
    std::vector<uint8_t> e2 = bytes_of({0x038C000C, 1, 0, 1, 0x00120000, 0x00120000, 0x00140000, 0x0012000C,
                                        0x038F0008, 0, 504, 0x001401F8});
    append(e2, u16s(0x2000, 252));
    append(e2, bytes_of({0x00120000, 0x00140000}));
    EXPECT_EQ(payload_of(g_sent[1]), e2);
    std::vector<uint8_t> e3 = bytes_of({0x038C000C,
                                        1,
                                        0,
                                        2,
                                        0x00120000,
                                        0x00120000,
                                        0x00140000,
                                        0x0012000C,
                                        0x038F0008,
                                        1,
                                        458,
                                        0x001401CC}); /* 458 padded to 460 */
    // The description gives the true 458 bytes while the array header gives the padded 460, so a
    // reader takes the amount of data from the description and the step to the next TLV from the
    // header.
    append(e3, u16s(0x3000, 229));
    append(e3, {0, 0});
    append(e3, bytes_of({0x00120000, 0x00140000}));
    EXPECT_EQ(payload_of(g_sent[2]), e3);

    /* Event 4: the CTL array. */
    std::vector<uint8_t> e4 = bytes_of({0x038C000C, 1, 0, 3, 0x00120000, 0x00120000, 0x00140000, 0x00120000,
                                        0x00140000, 0x00120024, 0x03900020, 0, 224, 1, 0, 2, 28, 2, 2, 0x001400E0});
    for (uint32_t i = 0; i < 224; i++)
        e4.push_back((uint8_t)i);
    EXPECT_EQ(payload_of(g_sent[3]), e4);
}

TEST_F(WmiTpc, ExtendedHeaderAndRegulatoryMask)
{
    g_wmi_tpc_ext_report = 1;
    g_wmi_tpc_ext_id = 0xC0FFEE;
    // The second argument selects the regulatory types: 1 sends all four, 0 sends type 0 alone.
    wlan_wmi_send_tpc_stats(nullptr, 0);
    ASSERT_EQ(g_sent.size(), 4u);
    for (uint32_t i = 0; i < 4; i++) {
        EXPECT_EQ(id_of(g_sent[i]), WMI_TPC_STATS_EXT_EVENTID) << i;
        EXPECT_EQ(std::vector<uint8_t>(g_sent[i].data.begin() + 4, g_sent[i].data.begin() + 24),
                  bytes_of({0x04430010, 0xC0FFEE, 0, i, 0}))
            << i;
    }
    // A head of 20 bytes and a configuration array of 60 put the regulatory array at offset 80.
    // With mask 1 it has one description and two values, 4 bytes that need no padding, so the
    // event shrinks from 224 to 136 although its head is a word longer.
    auto p = payload_of(g_sent[0]);
    ASSERT_EQ(p.size(), 136u);
    /* Only regulatory type 0 (mask 1). */
    std::vector<uint8_t> reg = bytes_of({0x0012001C, 0x038E0018, 0, 2, 2, 1, 1, 1, 0x00140004});
    append(reg, u16s(0x100, 2));
    EXPECT_EQ(std::vector<uint8_t>(p.begin() + 80, p.begin() + 80 + reg.size()), reg);
}

TEST_F(WmiTpc, EveryEventPassesTheEventCheckAndAnUnpaddedLengthDoesNot)
{
    for (uint8_t ext : {0, 1}) {
        SCOPED_TRACE(ext ? "extended head" : "plain head");
        complete_all(); /* the last report is with the host */
        g_sent.clear();
        g_wmi_tpc_ext_report = ext;
        uint32_t mark = zeph_test::log_mark();
        wlan_wmi_send_tpc_stats(nullptr, 1);
        ASSERT_EQ(g_sent.size(), 4u);
        for (uint32_t i = 0; i < 4; i++) {
            auto p = payload_of(g_sent[i]);
            EXPECT_EQ(wmi_tlv_check_event(p.data(), (uint32_t)p.size(), id_of(g_sent[i])), 0) << i;
        }
        EXPECT_EQ(log_count(mark, "WMI_SEND_EVENT_WRONG_TLV"), 0u);
    }
    /* The 229 rates of kind 1 with a length of 458, the padding outside
     * it: the next TLV would start off a word, and the check refuses it. */
    auto p = payload_of(g_sent[2]);
    // That is 20 bytes of head, 12 of empty arrays, 4 of array header and 12 of description.
    // g_sent still holds the extended report, from the last pass of the loop.
    const size_t at = 4 * 12; /* the extended head, three empty arrays and the description */
    ASSERT_EQ(le32(p, at), 0x001401CCu);
    // Changing the low byte from 0xCC to 0xCA turns 460 into 458 and leaves the tag alone.
    p[at] = 0xCA;
    EXPECT_EQ(wmi_tlv_check_event(p.data(), (uint32_t)p.size(), id_of(g_sent[2])), 1);
}

TEST_F(WmiTpc, EventLargerThanThePipeIsSkippedAndTheRestStillSent)
{
    plat_ce_defaults_set();
    plat_set_one_ce_pipe_cfg(2, 1, 32, 520, 0, 0);
    _pipe_service_assoc(0x105, 2, 1);
    uint32_t mark = zeph_test::log_mark();
    wlan_wmi_send_tpc_stats(nullptr, 1);
    // The pipe setup is put back before the first assertion, because a failing ASSERT leaves the
    // test at once and would hand the small pipe to later tests.
    genpipe_clear();
    plat_ce_defaults_set();
    ASSERT_EQ(g_sent.size(), 3u); /* event 2 (560 bytes) does not fit 520 */
    // Events keep their own numbers when one is skipped, so the gap at 1 is visible to the
    // receiver.
    const uint32_t seq[3] = {0, 2, 3};
    for (uint32_t i = 0; i < 3; i++)
        EXPECT_EQ(le32(payload_of(g_sent[i]), 12), seq[i]);
    EXPECT_EQ(log_count(mark, "DISPLAY_TPC_STATS: Event size exceeds WMI_SVC_MSG_SIZE!!"), 1u);
}

TEST_F(WmiTpc, EventsNeverShareBufferBytes)
{
    wlan_wmi_send_tpc_stats(nullptr, 1);
    ASSERT_EQ(g_sent.size(), 4u);
    for (uint32_t i = 1; i < 4; i++) {
        // Buffers are expected at rising addresses in sending order, each with at least 8 bytes
        // between it and the end of the one before.
        const uint8_t *prev_end = g_sent[i - 1].buf->data + g_sent[i - 1].buf->len;
        EXPECT_LE(prev_end + 8, g_sent[i].buf->data) << i; /* room for the next event's HTC header */
    }
}

TEST_F(WmiTpc, NewReportWaitsUntilTheLastOneIsWithTheHost)
{
    wlan_wmi_send_tpc_stats(nullptr, 1);
    ASSERT_EQ(g_sent.size(), 4u);
    uint32_t mark = zeph_test::log_mark();
    wlan_wmi_send_tpc_stats(nullptr, 1);
    EXPECT_EQ(g_sent.size(), 4u);
    // A report that follows too early is refused once as a whole, hence one line. Missing
    // descriptors, tested below, are met event by event and give four.
    EXPECT_EQ(log_count(mark, "DISPLAY_TPC_STATS: WMI tpc stats evt, allocation failed!"), 1u);
    complete_all();
    EXPECT_EQ(log_count(mark, "DISPLAY_TPC_STATS: wmi_tpc_stats_event_complete"), 4u);
    // The count has to be back at 0 once all four events are completed; the report sent next then
    // goes out in full.
    EXPECT_EQ(dev_.tpc_inflight[0], 0u);
    g_sent.clear();
    wlan_wmi_send_tpc_stats(nullptr, 1);
    EXPECT_EQ(g_sent.size(), 4u);
}

TEST_F(WmiTpc, RefusalsSendNothing)
{
    int8_t t = trace_index();
    wlan_wmi_send_tpc_stats(nullptr, 2);
    EXPECT_NE(trace_index(), t);
    EXPECT_TRUE(g_sent.empty());

    /* Every class-0 descriptor taken: each of the four is logged and skipped. */
    std::vector<wmi_evt_buf *> c0;
    while (wmi_evt_buf *e = wmi_event_buf_alloc(0, 8, WMI_EVT_ALLOC_SILENT))
        c0.push_back(e);
    uint32_t mark = zeph_test::log_mark();
    wlan_wmi_send_tpc_stats(nullptr, 1);
    EXPECT_TRUE(g_sent.empty());
    EXPECT_EQ(log_count(mark, "DISPLAY_TPC_STATS: WMI tpc stats evt, allocation failed!"), 4u);
    // An event that got no buffer must not stay counted as in flight, since no completion would
    // ever take it off again.
    EXPECT_EQ(dev_.tpc_inflight[0], 0u);
    for (auto *e : c0)
        wmi_evt_buf_free(e);
}

TEST(WalPdevTpc, LengthQueries)
{
    // Mask bit 0 stands for 4 bytes of regulatory power, 504 of rates and 224 of CTL; bit 1 for 2
    // and 458. Mask 3 therefore gives 6, 962 and 224. Bits 2 and 3 together add 4 bytes of
    // regulatory power and nothing else, which makes 10 for mask 15.
    struct {
        uint32_t mask, reg, rates, ctl;
    } cases[] = {
        {0, 0, 0, 0}, {1, 4, 504, 224}, {2, 2, 458, 0}, {3, 6, 962, 224}, {15, 10, 962, 224},
    };
    for (auto &c : cases) {
        EXPECT_EQ(wal_pdev_reg_power_bitrev(0, c.mask), c.reg) << c.mask;
        EXPECT_EQ(wal_pdev_get_wmi_tpc_stats_tgt_arr_len(0, c.mask), c.rates) << c.mask;
        EXPECT_EQ(wal_pdev_get_ctl_array_len(0, c.mask), c.ctl) << c.mask;
    }
}

} // namespace
