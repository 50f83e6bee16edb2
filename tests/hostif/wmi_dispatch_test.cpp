/*
 * WMI command dispatch: registration and table search, the per-thread
 * history, the parameter log, the scratch copy of small unaligned
 * payloads, wrapped ids, the hooks and special ids, the TLV check, the
 * forwarding to "WLAN BE" and the return of every buffer.
 *
 * The TLV parser only runs on "WLAN RT0", so each dispatch runs on a kora
 * task that names itself thread 1.  Buffers go back through a replacement
 * of the HTC return that counts them.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "hostif/wmi/wmi.h"
#include "hostif/wmi/wmi_dispatch_testing.h"
#include "hostif/wmi/wmi_svc_testing.h"
#include "hostif/wmi/wmi_tlv.h"
#include "hostif/wmi/wmi_tlv_defs.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/log/wlan_log_mem.h"
#include "tests/platform/cmnos/cmnos_thread_test_util.h"
#include "tests/support/test_support.h"

namespace {

using bytes = std::vector<uint8_t>;

constexpr uint32_t kIdA = 0x4007;                   /* a device command without TLVs: any payload parses */
constexpr uint32_t kIdPeer = WMI_PEER_CREATE_CMDID; /* one 20-byte structure */

// Low byte first, whatever the host's own byte order: 0x4007 is appended as 07 40 00 00, the
// layout of the hand-written messages below.
void put32(bytes &b, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        b.push_back((uint8_t)(v >> (8 * i)));
}

/* A command message: header word, then the payload. */
bytes cmd(uint32_t hdr, const bytes &payload)
{
    bytes b;
    put32(b, hdr);
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}

// The values run on modulo 256, so byte 255 of counting(300) is 0 and byte 256 is 1 again. A copy
// shifted by a few bytes compares unequal.
bytes counting(uint32_t n, uint8_t first = 1)
{
    bytes b;
    for (uint32_t i = 0; i < n; i++)
        b.push_back((uint8_t)(first + i));
    return b;
}

/* The peer-create structure TLV: header (tag 0x3A, 16) and 16 bytes. */
bytes peer_tlv(uint8_t first = 0x40)
{
    bytes b;
    // The length in the low half counts the 16 value bytes only, so the whole TLV takes 20. In
    // memory 0x003A0010 reads 10 00 3A 00; behind a 4-byte command header the length's low byte is
    // at message offset 4 and the tag's at offset 6.
    put32(b, WMI_TLV_TAG_PEER_CREATE_CMD << 16 | 16u);
    bytes v = counting(16, first);
    b.insert(b.end(), v.begin(), v.end());
    return b;
}

/* A receive buffer: 8 bytes of HTC header, then the message at an offset
 * chosen for its alignment; storage of exactly `room` bytes past it. */
struct rx_buf {
    // Owns the bytes that nb and msg point into, so an rx_buf must outlive every use of &nb,
    // including the later return of a forwarded buffer by another thread.
    std::unique_ptr<uint8_t[]> store;
    hif_nbuf nb{};
    uint8_t *msg = nullptr;
    rx_buf(const bytes &m, uint32_t misalign = 0, uint32_t room = 0)
    {
        size_t size = 16 + m.size() + room;
        store.reset(new uint8_t[size]);
        memset(store.get(), 0xEE, size);
        // Rounding the base up to a multiple of 8 lets misalign alone decide the alignment of msg.
        // The 4-byte command header does not change it: with misalign 2 the payload is 2 bytes off
        // a word as well.
        uint8_t *base = (uint8_t *)(((uintptr_t)store.get() + 7) & ~(uintptr_t)7);
        msg = base + HTC_HDR_LEN + misalign;
        // data() of an empty vector may be null, and memcpy must not be given a null pointer even
        // for zero bytes.
        if (!m.empty())
            memcpy(msg, m.data(), m.size());
        nb.data = msg;
        nb.len = (uint16_t)m.size();
        nb.buf_end = msg + m.size() + room;
    }
};

/* ---- what handlers and the HTC return saw ---- */

struct call {
    uint32_t tag;  /* which handler */
    uint32_t cmd_id;
    uint32_t len;
    uint32_t thread;
    const uint8_t *payload;  /* what the thread was dispatching */
    bytes first_value;       /* TLV 0 (header and structure) when present */
};
// Filled on whichever thread runs the handler and guarded by no lock. A test reads it after
// joining the dispatching task, after taking g_rets_sem, or while the target thread is held, so
// that no handler is adding to it.
std::vector<call> g_calls;
kora_sem_t g_calls_sem;
struct ret {
    uint32_t ep;
    hif_nbuf *buf;
    uint8_t *data;
};
std::vector<ret> g_rets;
kora_sem_t g_rets_sem;

template <uint32_t Tag>
void handler(void *, uint32_t cmd_id, wmi_parsed_ent *tlvs, uint32_t len)
{
    call c{Tag, cmd_id, len, cmnos_thread_get_current_id(), nullptr, {}};
    wmi_cmd_cur_get(c.thread, &c.payload, nullptr);
    if (tlvs && tlvs[0].value && cmd_id == kIdPeer)
        c.first_value.assign((uint8_t *)tlvs[0].value, (uint8_t *)tlvs[0].value + 20);
    g_calls.push_back(c);
    kora_sem_up(&g_calls_sem);
}

void record_return(uint32_t ep, hif_nbuf *buf)
{
    // Recorded before the semaphore goes up: the forwarding tests wait on it and then read g_rets
    // and g_calls at once.
    g_rets.push_back({ep, buf, buf->data});
    kora_sem_up(&g_rets_sem);
}

// Each call starts a fresh task that registers as thread 1, and joins it before returning. The
// join lets fn capture the caller's locals by reference and leaves its results ready to read.
void on_rt0(const std::function<void()> &fn)
{
    test_support::task t;
    t.start([&] {
        cmnos_thread_register_foreign(1, "WLAN RT0");
        fn();
    }, "WLAN RT0");
    t.join();
}

int dispatch(rx_buf &b, uint32_t ep = 1)
{
    // -7 is a result no test expects, so a callback that never ran fails the comparison. Tests
    // expect 1 where the caller keeps the buffer, and 0 where a callback or another thread has
    // taken it over.
    int rc = -7;
    on_rt0([&] { rc = wmi_dispatch_cmd(ep, &b.nb); });
    return rc;
}

void recv(rx_buf &b, uint32_t ep = 1)
{
    on_rt0([&] { wmi_htc_recv(ep, &b.nb); });
}

struct log_line {
    std::string fmt;
    std::vector<uint32_t> args;
};

std::vector<log_line> logs_since(uint32_t seq, const char *prefix)
{
    std::vector<log_line> out;
    for (uint32_t i = seq; i < wlan_log_mem_written(); i++) {
        wlan_log_mem_rec r;
        if (!wlan_log_mem_read(i, &r))
            continue;
        std::string f = wlan_log_desc_at(r.desc_index)->fmt;
        // rfind at position 0 tests for a prefix. "WMI_CMD_RX" therefore also matches "WMI_CMD_RX
        // handle in BE ...", which matters when counting lines of a forwarded command.
        if (f.rfind(prefix, 0) == 0)
            out.push_back({f, std::vector<uint32_t>(r.args, r.args + r.nargs)});
    }
    return out;
}

alignas(64) uint8_t g_arena[64u << 10];

/* ---- the dispatch-table fixture ---- */

/* Table 1: kIdA with a minimum of 16, and ids around kIdPeer (not it).
 * Table 2: kIdA without minimum, and kIdPeer.  Both inline. */
const wmi_dispatch_entry kEnt1[] = {
    {handler<1>, kIdA, 16, 0},
    {handler<1>, kIdPeer - 1, 0, 0},
    {handler<1>, kIdPeer + 1, 0, 0},
};
// The overlap with table 1 makes the search visible: kIdA with 16 bytes or more stops at table 1,
// with 12 it falls through to here, and kIdPeer is found here although it lies inside table 1's id
// range.
const wmi_dispatch_entry kEnt2[] = {
    {handler<2>, kIdA, 0, 0},
    {handler<2>, kIdPeer, 0, 0},
};

class WmiDispatch : public ::testing::Test {
protected:
    void SetUp() override
    {
        cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, g_arena, sizeof(g_arena), 8,
                                 CMNOS_ALLOCRAM_SOC_ARENA);
        wmi_tlv_parsed_tbl_setup();
        ctx_ = std::make_unique<wmi_svc_ctx>();
        memset((void *)ctx_.get(), 0, sizeof(wmi_svc_ctx));
        // The context is set before the reset, and the reset comes before registration, so the two
        // tables start a new list. Table 1 goes first: the search cases depend on its being asked
        // before table 2.
        wmi_svc_ctx_set(ctx_.get());
        wmi_dispatch_reset();
        wmi_dispatch_buf_return_set(record_return);
        g_calls.clear();
        g_rets.clear();
        kora_sem_init(&g_calls_sem, 0);
        kora_sem_init(&g_rets_sem, 0);
        t1_ = {nullptr, 0, 0, 3, kEnt1, WMI_EXEC_MODE_INLINE};
        t2_ = {nullptr, 0, 0, 2, kEnt2, WMI_EXEC_MODE_INLINE0};
        wmi_register_dispatch_table(&t1_);
        wmi_register_dispatch_table(&t2_);
    }
    void TearDown() override
    {
        // Context, tables and hook are reached through globals, while the first two die with the
        // fixture. Clearing them here keeps the next test from following dangling pointers.
        wmi_dispatch_reset();
        wmi_svc_ctx_set(nullptr);
        wmi_dispatch_buf_return_set(nullptr);
    }
    std::unique_ptr<wmi_svc_ctx> ctx_;
    wmi_dispatch_tbl t1_{}, t2_{};
};

/* ---- registration ---- */

TEST_F(WmiDispatch, RegistrationAppendsComputesIdsAndIgnoresASecondTime)
{
    EXPECT_EQ(ctx_->tbl_head, &t1_);
    EXPECT_EQ(ctx_->tbl_tail, &t2_);
    EXPECT_EQ(t1_.next, &t2_);
    EXPECT_EQ(t1_.lowest_id, kIdA);
    EXPECT_EQ(t1_.highest_id, kIdPeer + 1);
    EXPECT_EQ(t2_.lowest_id, kIdA);
    EXPECT_EQ(t2_.highest_id, kIdPeer);

    // Registering t1_ again must not append it behind t2_, which would close the list into a loop
    // and keep a search for an absent id from ending.
    wmi_register_dispatch_table(&t1_);
    wmi_register_dispatch_table(&t2_);
    EXPECT_EQ(ctx_->tbl_head, &t1_);
    EXPECT_EQ(t1_.next, &t2_);
    EXPECT_EQ(t2_.next, nullptr);
    EXPECT_EQ(ctx_->tbl_tail, &t2_);

    wmi_dispatch_tbl empty = {nullptr, 1, 1, 0, nullptr, WMI_EXEC_MODE_INLINE};
    wmi_register_dispatch_table(&empty);
    // With no entries the lowest id is 0xFFFFFF, the largest 24-bit value, and the highest is 0.
    // The range is inverted and so contains no id at all.
    EXPECT_EQ(empty.lowest_id, 0xFFFFFFu);
    EXPECT_EQ(empty.highest_id, 0u);
    EXPECT_EQ(t2_.next, &empty);
    // This table lives on the stack and is linked behind t2_, so the list is reset before the
    // variable goes out of scope.
    wmi_dispatch_reset();
}

TEST_F(WmiDispatch, TablesRegisteredBeforeTheContextAreTakenOver)
{
    wmi_svc_ctx_set(nullptr);
    wmi_dispatch_reset();
    ctx_->tbl_head = ctx_->tbl_tail = nullptr; /* a context made later */
    wmi_register_dispatch_table(&t2_);
    rx_buf early(cmd(kIdA, counting(4)), 0, 0);
    EXPECT_EQ(dispatch(early), 1);
    ASSERT_EQ(g_calls.size(), 1u);
    wmi_svc_ctx_set(ctx_.get());
    wmi_register_dispatch_table(&t1_);
    EXPECT_EQ(ctx_->tbl_head, &t2_);
    EXPECT_EQ(t2_.next, &t1_);
    rx_buf b(cmd(kIdA, counting(4)));
    EXPECT_EQ(dispatch(b), 1);
    ASSERT_EQ(g_calls.size(), 2u);
    EXPECT_EQ(g_calls[1].tag, 2u);
}

/* ---- the search, lengths and ids ---- */

TEST_F(WmiDispatch, CasesOfTheTableSearch)
{
    // A message shorter than the 4-byte header runs no handler. For a wrapped command, id and
    // length come from the inner message: cmd(0, cmd(kIdA, 20 bytes)) is 28 bytes long and reports
    // 20, which meets table 1's minimum of 16; with 8 inner bytes table 2 takes it. The id has 24
    // bits, so 0x5A004007 is dispatched as 0x4007.
    struct tc {
        const char *name;
        bytes msg;
        uint32_t misalign;
        int rc;
        uint32_t tag;     /* 0: no handler ran */
        uint32_t cmd_id;
        uint32_t len;
    } cases[] = {
        {"3 bytes is no command", {0x02, 0x40, 0x00}, 0, 1, 0, 0, 0},
        {"empty", {}, 0, 1, 0, 0, 0},
        {"12-byte payload skips the min-16 entry", cmd(kIdA, counting(12)), 0, 1, 2, kIdA, 12},
        {"16-byte payload meets it", cmd(kIdA, counting(16)), 0, 1, 1, kIdA, 16},
        {"id inside table 1's range but absent goes on", cmd(kIdPeer, peer_tlv()), 0, 1, 2, kIdPeer, 20},
        {"id nowhere is dropped", cmd(kIdPeer + 2, {}), 0, 1, 0, 0, 0},
        {"id 0 wraps the real id", cmd(0, cmd(kIdA, counting(20))), 0, 1, 1, kIdA, 20},
        {"id 0 wrap of a short one", cmd(0, cmd(kIdA, counting(8))), 0, 1, 2, kIdA, 8},
        {"header byte 3 is not part of the id", cmd(0x5A000000u | kIdA, counting(4)), 0, 1, 2, kIdA, 4},
    };
    for (auto &c : cases) {
        g_calls.clear();
        rx_buf b(c.msg, c.misalign, 0);
        EXPECT_EQ(dispatch(b), c.rc) << c.name;
        if (c.tag == 0) {
            EXPECT_TRUE(g_calls.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(g_calls.size(), 1u) << c.name;
        EXPECT_EQ(g_calls[0].tag, c.tag) << c.name;
        EXPECT_EQ(g_calls[0].cmd_id, c.cmd_id) << c.name;
        EXPECT_EQ(g_calls[0].len, c.len) << c.name;
        EXPECT_EQ(g_calls[0].thread, 1u) << c.name;
        // Data pointer and length must be as they were on entry, since after a result of 1 the
        // caller still has the buffer to give back.
        EXPECT_EQ(b.nb.data, b.msg) << c.name;
        EXPECT_EQ(b.nb.len, c.msg.size()) << c.name;
    }
}

TEST_F(WmiDispatch, PeerStructureReachesTheHandlerFromAlignedAndUnalignedMessages)
{
    bytes want = peer_tlv(0x40);
    for (uint32_t mis : {0u, 1u, 2u, 3u}) {
        g_calls.clear();
        rx_buf b(cmd(kIdPeer, peer_tlv()), mis, 0);
        EXPECT_EQ(dispatch(b), 1) << mis;
        ASSERT_EQ(g_calls.size(), 1u) << mis;
        EXPECT_EQ(g_calls[0].first_value, want) << mis;
        const uint8_t *expect = mis == 0 ? b.msg + 4 : ctx_->scratch;
        EXPECT_EQ(g_calls[0].payload, expect) << mis;
    }
}

TEST_F(WmiDispatch, SmallUnalignedPayloadRunsFromScratchLargeOneInPlace)
{
    // Two conditions have to hold for the copy: the payload is off a word boundary, and it is at
    // most 128 bytes long. 128 at offset 2 is copied, 129 at offset 2 is not, and neither is 100
    // at offset 0.
    struct tc {
        uint32_t payload;
        uint32_t misalign;
        bool scratch;
    } cases[] = {
        {100, 2, true}, {128, 2, true}, {128, 1, true}, {129, 2, false}, {200, 2, false}, {100, 0, false},
        {200, 0, false},
    };
    for (const auto &c : cases) {
        g_calls.clear();
        bytes p = counting(c.payload);
        rx_buf b(cmd(kIdA, p), c.misalign, 0);
        EXPECT_EQ(dispatch(b), 1);
        ASSERT_EQ(g_calls.size(), 1u) << c.payload << "/" << c.misalign;
        const uint8_t *expect = c.scratch ? ctx_->scratch : b.msg + 4;
        EXPECT_EQ(g_calls[0].payload, expect) << c.payload << "/" << c.misalign;
        EXPECT_EQ(g_calls[0].len, c.payload);
        if (c.scratch) {
            EXPECT_EQ(memcmp(ctx_->scratch, p.data(), c.payload), 0);
        }
        EXPECT_EQ(memcmp(b.msg + 4, p.data(), c.payload), 0) << "the message itself is untouched";
    }
}

/* ---- history ---- */

TEST_F(WmiDispatch, HistoryRecordsCommandsAndThe26thOverwritesTheFirst)
{
    uint32_t next = 99;
    const wmi_cmd_hist_rec *h = wmi_cmd_hist_get(1, &next);
    EXPECT_EQ(next, 0u);
    EXPECT_EQ(h, wmi_cmd_hist_get(0, nullptr)) << "threads 0 and 1 share a set";
    EXPECT_NE(h, wmi_cmd_hist_get(2, nullptr));

    rx_buf first(cmd(kIdA, counting(5, 0xA0)));
    dispatch(first);
    EXPECT_EQ(h[0].cmd_id, kIdA);
    EXPECT_EQ(h[0].zero, 0u);
    uint8_t want[16] = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4};
    EXPECT_EQ(memcmp(h[0].payload, want, 16), 0);
    EXPECT_NE(h[0].t_done, 0u);
    EXPECT_GE(h[0].t_done, h[0].t_rx);

    /* 0x16001 leaves the history alone. */
    wmi_cmd_hist_rec before[WMI_CMD_HIST_RECS];
    memcpy(before, h, sizeof(before));
    rx_buf skip(cmd(WMI_CMD_NO_HIST_ID, counting(20)));
    EXPECT_EQ(dispatch(skip), 1);
    wmi_cmd_hist_get(1, &next);
    EXPECT_EQ(next, 1u);
    EXPECT_EQ(memcmp(before, h, sizeof(before)), 0);

    for (uint32_t i = 1; i < WMI_CMD_HIST_RECS; i++) {
        // These 24 ids start at kIdPeer + 2 and are in no table, yet each is recorded, so the
        // history does not depend on finding a handler. With the first command they fill all 25
        // records and the index returns to 0.
        rx_buf b(cmd(kIdPeer + 1 + i, counting(20, (uint8_t)i)));
        dispatch(b);
    }
    wmi_cmd_hist_get(1, &next);
    EXPECT_EQ(next, 0u);
    EXPECT_EQ(h[24].cmd_id, kIdPeer + 25);
    EXPECT_EQ(h[24].payload[0], 24u);
    rx_buf b26(cmd(0x1234, counting(20, 0x77)));
    dispatch(b26);
    EXPECT_EQ(h[0].cmd_id, 0x1234u);
    EXPECT_EQ(h[0].payload[15], 0x77 + 15);
    EXPECT_EQ(h[1].cmd_id, kIdPeer + 2);
    wmi_cmd_hist_get(1, &next);
    EXPECT_EQ(next, 1u);
}

/* ---- logs ---- */

TEST_F(WmiDispatch, ParameterLogSplitsTheLeadingWordsIntoRecordsOfEight)
{
    struct tc {
        uint32_t id;
        uint32_t payload;
        // Arguments per record, from whole words of the message including its header. 36 payload
        // bytes make 40, or 10 words: 8 and 2. With 39 the three odd bytes are not logged. 300
        // bytes would make 76 words, but kIdA stops at 64, eight full records, and 0x5009 at 27,
        // three full ones and 3.
        std::vector<uint32_t> sizes;
    } cases[] = {
        {kIdA, 0, {1}},
        {kIdA, 36, {8, 2}},
        {kIdA, 39, {8, 2}},
        {kIdA, 300, {8, 8, 8, 8, 8, 8, 8, 8}},
        {0x5009, 300, {8, 8, 8, 3}},
        {0x5009, 8, {3}},
    };
    for (const auto &c : cases) {
        bytes m = cmd(c.id, counting(c.payload));
        rx_buf b(m);
        uint32_t seq = wlan_log_mem_written();
        dispatch(b);
        auto l = logs_since(seq, "WMI_CMD_PARAMS");
        ASSERT_EQ(l.size(), c.sizes.size()) << c.id << "/" << c.payload;
        uint32_t word = 0;
        for (size_t i = 0; i < l.size(); i++) {
            ASSERT_EQ(l[i].args.size(), c.sizes[i]);
            std::string fmt = "WMI_CMD_PARAMS";
            for (uint32_t k = 0; k < c.sizes[i]; k++, word++) {
                fmt += " 0x%08x";
                uint32_t v = m[4 * word] | m[4 * word + 1] << 8 | m[4 * word + 2] << 16 |
                             (uint32_t)m[4 * word + 3] << 24;
                EXPECT_EQ(l[i].args[k], v) << c.id << "/" << c.payload << " word " << word;
            }
            EXPECT_EQ(l[i].fmt, fmt);
        }
    }
}

TEST_F(WmiDispatch, ReceiveLogNamesIdAndPayloadLength)
{
    rx_buf b(cmd(kIdA, counting(12)));
    uint32_t seq = wlan_log_mem_written();
    dispatch(b);
    auto rx = logs_since(seq, "WMI_CMD_RX");
    ASSERT_EQ(rx.size(), 1u);
    EXPECT_EQ(rx[0].fmt, "WMI_CMD_RX CmdId=0x%x Len=%d");
    EXPECT_EQ(rx[0].args, (std::vector<uint32_t>{kIdA, 12}));
    auto st = logs_since(seq, "Logging debug stats");
    ASSERT_EQ(st.size(), 1u);
    EXPECT_EQ(st[0].args, (std::vector<uint32_t>{0, 0, 0, 0}));
}

/* ---- hooks and special ids ---- */

uint32_t g_hook_rc;
std::vector<uint32_t> g_hook_ids;
uint32_t pre_hook(void *arg, uint32_t cmd_id, uint8_t *payload, uint32_t len)
{
    (void)payload, (void)len;
    // Adding arg to the id lets one number prove that both arrived: 0x10000000 and 0x4007 are
    // stored as 0x10004007.
    g_hook_ids.push_back(cmd_id + (uint32_t)(uintptr_t)arg);
    return g_hook_rc;
}

TEST_F(WmiDispatch, PreDispatchHookLetsThroughOnlyOnTwo)
{
    ctx_->pre_dispatch = pre_hook;
    ctx_->pre_dispatch_arg = (void *)(uintptr_t)0x10000000u;
    // Of these five results 2 alone lets the command reach its handler. The others drop it, and
    // dispatch still returns 1.
    for (uint32_t rc : {0u, 1u, 2u, 3u, 28u}) {
        g_calls.clear();
        g_hook_ids.clear();
        g_hook_rc = rc;
        rx_buf b(cmd(kIdA, counting(4)));
        EXPECT_EQ(dispatch(b), 1);
        EXPECT_EQ(g_hook_ids, std::vector<uint32_t>{0x10000000u + kIdA});
        EXPECT_EQ(g_calls.size(), rc == 2 ? 1u : 0u) << rc;
    }
}

std::vector<std::pair<uint32_t, uint32_t>> g_special;
hif_nbuf *g_special_buf;
uint8_t *g_special_data;
template <uint32_t Tag>
void special(void *, uint32_t ep, hif_nbuf *buf)
{
    g_special.push_back({Tag, ep});
    g_special_buf = buf;
    g_special_data = buf->data;
}

TEST_F(WmiDispatch, SpecialIds)
{
    // 0x7001 and 0x7006 give the buffer to their callback: the result is 0, and data and length
    // stay past the header (msg + 4, 8 bytes). After the callback for 0xF001 the full 12-byte
    // message is restored and the result is 1. With no callback installed, all three end that way.
    struct tc {
        uint32_t id;
        bool installed;
        int rc;
        uint32_t tag;
        bool data_restored;
    } cases[] = {
        {0x7001, true, 0, 1, false}, {0x7006, true, 0, 2, false}, {0xF001, true, 1, 3, true},
        {0x7001, false, 1, 0, true}, {0x7006, false, 1, 0, true}, {0xF001, false, 1, 0, true},
    };
    for (const auto &c : cases) {
        g_special.clear();
        ctx_->special_7001 = c.installed ? special<1> : nullptr;
        ctx_->special_7006 = c.installed ? special<2> : nullptr;
        ctx_->special_f001 = c.installed ? special<3> : nullptr;
        rx_buf b(cmd(c.id, counting(8)));
        EXPECT_EQ(dispatch(b, 3), c.rc) << std::hex << c.id;
        if (c.tag) {
            ASSERT_EQ(g_special.size(), 1u);
            EXPECT_EQ(g_special[0], std::make_pair(c.tag, 3u));
            EXPECT_EQ(g_special_data, b.msg + 4) << "the callback sees the payload";
        } else {
            EXPECT_TRUE(g_special.empty());
        }
        EXPECT_EQ(b.nb.data, c.data_restored ? b.msg : b.msg + 4);
        EXPECT_EQ(b.nb.len, c.data_restored ? 12u : 8u);
    }
}

/* ---- bad input: dropped, never run, the buffer always comes back ---- */

TEST_F(WmiDispatch, BadInputIsDroppedAndItsBufferReturned)
{
    bytes short_tlv = cmd(kIdPeer, peer_tlv());
    // 12 of the TLV's 20 bytes remain: its header still promises 16 value bytes, but only 8
    // follow.
    short_tlv.resize(4 + 12);
    bytes wrong_tag = cmd(kIdPeer, peer_tlv());
    wrong_tag[6] = 0x3B;
    bytes long_len = cmd(kIdPeer, peer_tlv());
    // Raises the TLV length from 16 to 240, past both the 16 bytes present and the 128-byte limit
    // of the scratch copy.
    long_len[4] = 0xF0;
    bytes big_unaligned = cmd(kIdPeer, counting(200));
    struct tc {
        const char *name;
        bytes msg;
        uint32_t misalign;
        // True for the rows with kIdPeer, where a table entry exists and the TLV check is what
        // refuses the payload. Unknown ids and messages without a full header are dropped without
        // this log line.
        bool wrong_tlv_log;
    } cases[] = {
        {"empty", {}, 0, false},
        {"one byte", {0x02}, 0, false},
        {"three bytes", {0x02, 0x40, 0x00}, 0, false},
        {"id 0, 4 bytes", {0, 0, 0, 0}, 0, false},
        {"id 0, 5 bytes", {0, 0, 0, 0, 2}, 0, false},
        {"id 0, 7 bytes", {0, 0, 0, 0, 2, 0x40, 0}, 3, false},
        {"unknown id", cmd(0xABCDEF, counting(16)), 0, false},
        {"unknown id unaligned", cmd(0xABCDEF, counting(16)), 1, false},
        {"short TLV", short_tlv, 0, true},
        {"short TLV unaligned", short_tlv, 2, true},
        {"wrong tag", wrong_tag, 0, true},
        {"TLV length past the message", long_len, 1, true},
        {"200 bytes of garbage unaligned", big_unaligned, 2, true},
        {"200 bytes of garbage odd", big_unaligned, 3, true},
    };
    for (auto &c : cases) {
        g_calls.clear();
        g_rets.clear();
        rx_buf b(c.msg, c.misalign, 0);
        uint32_t seq = wlan_log_mem_written();
        recv(b, 2);
        EXPECT_TRUE(g_calls.empty()) << c.name;
        // Exactly one return per message: with none the receive buffer would be lost, with two it
        // would be given back twice.
        ASSERT_EQ(g_rets.size(), 1u) << c.name;
        EXPECT_EQ(g_rets[0].ep, 2u) << c.name;
        EXPECT_EQ(g_rets[0].buf, &b.nb) << c.name;
        EXPECT_EQ(g_rets[0].data, b.msg - HTC_HDR_LEN) << c.name << ": back over the HTC header";
        auto l = logs_since(seq, "WMI_SEND_EVENT_WRONG_TLV");
        EXPECT_EQ(l.size(), c.wrong_tlv_log ? 1u : 0u) << c.name;
        if (!l.empty()) {
            EXPECT_EQ(l[0].fmt, "WMI_SEND_EVENT_WRONG_TLV CmdId/EventId = 0x%x");
            EXPECT_EQ(l[0].args, std::vector<uint32_t>{kIdPeer});
        }
    }
}

TEST_F(WmiDispatch, GoodCommandThroughReceiveAlsoReturnsItsBuffer)
{
    rx_buf b(cmd(kIdPeer, peer_tlv()), 2, 0);
    recv(b, 1);
    EXPECT_EQ(g_calls.size(), 1u);
    ASSERT_EQ(g_rets.size(), 1u);
    EXPECT_EQ(g_rets[0].data, b.msg - HTC_HDR_LEN);
}

TEST_F(WmiDispatch, DispatchOffTheParserThreadDropsAsWrongTlv)
{
    // An empty kIdA command suits table 2 and would parse on thread 1, so the thread is the only
    // reason left for the refusal.
    rx_buf b(cmd(kIdA, {}));
    int rc = -1;
    uint32_t seq = wlan_log_mem_written();
    test_support::task t;
    t.start([&] {
        cmnos_thread_register_foreign(2, "WLAN BE");
        rc = wmi_dispatch_cmd(1, &b.nb);
    }, "WLAN BE");
    t.join();
    EXPECT_EQ(rc, 1);
    EXPECT_TRUE(g_calls.empty());
    EXPECT_EQ(logs_since(seq, "WMI_SEND_EVENT_WRONG_TLV").size(), 1u);
}

TEST_F(WmiDispatch, ModesWithoutTheirThreadOrUnknownDrop)
{
    // This fixture starts no target threads, so BE and OFFLOADS have nobody to hand the command
    // to, and the last two values are no known mode. The buffer must come back each time.
    for (uint32_t mode : {WMI_EXEC_MODE_BE, WMI_EXEC_MODE_OFFLOADS, 4u, 0xFFFFFFFFu}) {
        g_calls.clear();
        g_rets.clear();
        t1_.exec_mode = mode;
        t2_.exec_mode = mode;
        rx_buf b(cmd(kIdA, counting(4)));
        recv(b);
        EXPECT_TRUE(g_calls.empty()) << mode;
        EXPECT_EQ(g_rets.size(), 1u) << mode;
    }
}

TEST(WmiConnect, StoresTheEndpointOfTheThreeWmiServices)
{
    auto ctx = std::make_unique<wmi_svc_ctx>();
    memset((void *)ctx.get(), 0, sizeof(wmi_svc_ctx));
    // The rows build on each other, as the context is not reset between them. 5 in the first row
    // is the unconnected value, each of the three services changes its own endpoint, WMAC1 and
    // 0x300 change none, and the last row moves the control endpoint from 1 to 2.
    ctx->ep_ctrl = ctx->ep_diag = ctx->ep_dbg = WMI_EP_NOT_CONNECTED;
    wmi_svc_ctx_set(ctx.get());
    struct tc {
        uint16_t svc;
        uint32_t ep;
        uint32_t ctrl, diag, dbg;
    } cases[] = {
        {WMI_CONTROL_SVC, 1, 1, 5, 5},     {WMI_CONTROL_SVC_DIAG, 3, 1, 3, 5}, {WMI_CONTROL_SVC_DBG, 4, 1, 3, 4},
        {WMI_CONTROL_SVC_WMAC1, 2, 1, 3, 4}, {0x300, 2, 1, 3, 4},              {WMI_CONTROL_SVC, 2, 2, 3, 4},
    };
    for (const auto &c : cases) {
        htc_service s{};
        s.service_id = c.svc;
        EXPECT_EQ(wmi_htc_connected(&s, c.ep, nullptr, 0, nullptr, nullptr), 0u);
        EXPECT_EQ(ctx->ep_ctrl, c.ctrl) << c.svc;
        EXPECT_EQ(ctx->ep_diag, c.diag) << c.svc;
        EXPECT_EQ(ctx->ep_dbg, c.dbg) << c.svc;
    }
    EXPECT_EQ(wmi_htc_connected(nullptr, 1, nullptr, 0, nullptr, nullptr), 0u);
    wmi_svc_ctx_set(nullptr);
    htc_service s{};
    s.service_id = WMI_CONTROL_SVC;
    EXPECT_EQ(wmi_htc_connected(&s, 1, nullptr, 0, nullptr, nullptr), 0u);
}

/* ---- forwarding to "WLAN BE" on real threads ---- */

class WmiForward : public thr_test::Threads {
protected:
    void SetUp() override
    {
        Threads::SetUp();
        cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, thr_test::g_soc, sizeof(thr_test::g_soc), 8,
                                 CMNOS_ALLOCRAM_SOC_ARENA);
        wmi_tlv_parsed_tbl_setup();
        ctx_ = std::make_unique<wmi_svc_ctx>();
        memset((void *)ctx_.get(), 0, sizeof(wmi_svc_ctx));
        wmi_svc_ctx_set(ctx_.get());
        wmi_dispatch_reset();
        wmi_dispatch_buf_return_set(record_return);
        g_calls.clear();
        g_rets.clear();
        kora_sem_init(&g_calls_sem, 0);
        kora_sem_init(&g_rets_sem, 0);
        tbl_ = {nullptr, 0, 0, 2, kEnt2, WMI_EXEC_MODE_BE};
        wmi_register_dispatch_table(&tbl_);
        cmnos_thread_msg_data_handler_set(WMI_MSG_FWD_BE, wmi_fwd_msg_be, nullptr);
        cmnos_thread_msg_data_handler_set(WMI_MSG_FWD_OFFLOADS, wmi_fwd_msg_offloads, nullptr);
        cmnos_thread_msg_handler_set(WMI_MSG_RETURN_BUF, wmi_return_buf_msg, nullptr);
    }
    void TearDown() override
    {
        // The base teardown runs first, while the context, the table and the return hook are still
        // set, so work its threads may still be doing does not meet cleared pointers.
        Threads::TearDown();
        wmi_dispatch_reset();
        wmi_svc_ctx_set(nullptr);
        wmi_dispatch_buf_return_set(nullptr);
    }
    std::unique_ptr<wmi_svc_ctx> ctx_;
    wmi_dispatch_tbl tbl_{};
};

TEST_F(WmiForward, ModesTwoAndThreeRunOnTheirThreadAndTheBufferComesBackOnHif)
{
    def(0, "WLAN_HIF");
    def(2, "WLAN BE");
    def(5, "WLAN_OFFLOADS");
    start();
    struct tc {
        uint32_t mode;
        uint32_t thread;
        bool be_log;
    } cases[] = {{WMI_EXEC_MODE_BE, 2, true}, {WMI_EXEC_MODE_OFFLOADS, 5, false}};
    for (const auto &c : cases) {
        g_calls.clear();
        g_rets.clear();
        tbl_.exec_mode = c.mode;
        /* Small and unaligned: dispatched from scratch, which the receiving
         * thread overwrites before the target thread runs. */
        rx_buf b(cmd(kIdPeer, peer_tlv(0x60)), 2, 0);
        cmnos_thread_blk *target = cmnos_thread_get_by_id(c.thread);
        // Holding the target thread makes the order certain: dispatch returns and the scratch area
        // is overwritten before the handler can run. A handler reading scratch instead of a copy
        // of its own would then see 0xCC.
        block(target);
        uint32_t seq = wlan_log_mem_written();
        int rc = -1;
        on_rt0([&] { rc = wmi_dispatch_cmd(4, &b.nb); });
        EXPECT_EQ(rc, 0) << "handed on";
        memset(ctx_->scratch, 0xCC, sizeof(ctx_->scratch));
        EXPECT_TRUE(g_calls.empty());
        uint32_t next;
        const wmi_cmd_hist_rec *h = wmi_cmd_hist_get(1, &next);
        // next is the record to be written, so the latest lies one before it. Adding the record
        // count first keeps the unsigned subtraction from wrapping below zero: next 0 gives 24.
        EXPECT_NE(h[(next + WMI_CMD_HIST_RECS - 1) % WMI_CMD_HIST_RECS].t_done, 0u) << "time handled at hand-on";
        unblock();
        // The return follows the handler, so one wait covers both g_calls and g_rets.
        kora_sem_down(&g_rets_sem);
        ASSERT_EQ(g_calls.size(), 1u);
        EXPECT_EQ(g_calls[0].thread, c.thread);
        EXPECT_EQ(g_calls[0].cmd_id, kIdPeer);
        EXPECT_EQ(g_calls[0].len, 20u);
        EXPECT_EQ(g_calls[0].first_value, peer_tlv(0x60));
        ASSERT_EQ(g_rets.size(), 1u);
        EXPECT_EQ(g_rets[0].ep, 4u);
        EXPECT_EQ(g_rets[0].buf, &b.nb);
        EXPECT_EQ(g_rets[0].data, b.msg - HTC_HDR_LEN);
        auto l = logs_since(seq, "WMI_CMD_RX handle in BE");
        if (c.be_log) {
            ASSERT_EQ(l.size(), 1u);
            EXPECT_EQ(l[0].fmt, "WMI_CMD_RX handle in BE cmd=%d length=%d endPt=%d, pHTCbuf=%x");
            EXPECT_EQ(l[0].args, (std::vector<uint32_t>{kIdPeer, 20, 4, (uint32_t)(uintptr_t)&b.nb}));
        } else {
            EXPECT_TRUE(l.empty());
        }
    }
}

TEST_F(WmiForward, InPlaceForwardSeesTheBufferItself)
{
    def(0, "WLAN_HIF");
    def(2, "WLAN BE");
    start();
    // Aligned, so the payload is not moved to scratch. b must stay alive until the semaphore
    // reports its return, because another thread still uses it.
    rx_buf b(cmd(kIdPeer, peer_tlv(0x10)), 0, 0);
    int rc = -1;
    on_rt0([&] { rc = wmi_dispatch_cmd(1, &b.nb); });
    EXPECT_EQ(rc, 0);
    kora_sem_down(&g_rets_sem);
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].first_value, peer_tlv(0x10));
    EXPECT_EQ(g_rets.size(), 1u);
}

}  // namespace
