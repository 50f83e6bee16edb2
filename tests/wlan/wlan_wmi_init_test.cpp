/*
 * The host's WMI init: the resource record derived from the host's 336
 * bytes, the checks that refuse what the image cannot hold, the ready,
 * soc-entry and spectral-capability events, the once-only rule, the
 * MSDU-queue mapping and the INI print.
 *
 * Commands go through the real WMI dispatcher on a task that names itself
 * "WLAN RT0" (the TLV parser runs only there).  Events are caught where
 * they leave for HTC: the event layer's neighbour table points at a fake
 * HTC send and says the sender is "WLAN_HIF", so a send goes out at once.
 * The module init is stood in for through the processing's own neighbour
 * table, so each test chooses its result.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/err/err_kvi_client.h"
#include "hostif/hif/genpipe.h"
#include "hostif/htc/htc.h"
#include "hostif/htc/htc_testing.h"
#include "hostif/htt/htt_peer_id.h"
#include "hostif/wmi/wmi.h"
#include "hostif/wmi/wmi_dispatch_testing.h"
#include "hostif/wmi/wmi_svc_testing.h"
#include "hostif/wmi/wmi_tlv_defs.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/hostdata/platform_ce.h"
#include "platform/mem/platform_allocram.h"
#include "platform/mem/pool_mgr_api.h"
#include "platform/platform_init.h"
#include "tests/platform/plat_test_util.h"
#include "tests/platform/service/zeph_plat_test_util.h"
#include "tests/support/test_support.h"
#include "tests/support/wmi_evt_capture.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_rx.h"
#include "wal/wal_soc.h"
#include "wlan/offload/wlan_regdb_offload.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_dev_init.h"
#include "wlan/wlan_dev_init_testing.h"
#include "wlan/wlan_dev_wmi.h"
#include "wlan/wlan_module_init.h"
#include "wlan/wmi/wlan_wmi_evt.h"
#include <unistd.h>

namespace {

using wmi_capture::g_sent;
using wmi_capture::k_evt_ops;
using wmi_capture::sent_evt;

using namespace plat_test;
using ::testing::ExitedWithCode;

using bytes = std::vector<uint8_t>;

// Static memory for the allocator in the tests that run inside this process, 1 MiB and 2 MiB. Each
// SetUp hands both arenas over again, so nothing allocated in one test may be used in the next.
alignas(64) uint8_t g_arena0[1u << 20];
alignas(64) uint8_t g_soc_mem[2u << 20];

// Appends the low byte first by shifting, so the message is little-endian whatever the byte order
// of the machine running the test.
void put32(bytes &b, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        b.push_back((uint8_t)(v >> (8 * i)));
}
// The caller guarantees that four bytes exist at off; the vector's operator[] does no range check.
uint32_t le32(const bytes &b, size_t off)
{
    return (uint32_t)b[off] | (uint32_t)b[off + 1] << 8 | (uint32_t)b[off + 2] << 16 | (uint32_t)b[off + 3] << 24;
}
/* Byte strings compared as words, so a mismatch names its offset. */
std::vector<uint32_t> as_words(const bytes &b)
{
    std::vector<uint32_t> w;
    for (size_t i = 0; i + 4 <= b.size(); i += 4)
        w.push_back(le32(b, i));
    // Left-over bytes add one marker word, so a string with a tail differs from the same string
    // without it. The tail's own values are not compared; the payloads compared here are 92 and
    // 204 bytes, both whole words.
    if (b.size() % 4)
        w.push_back(0xDEADBEEFu);
    return w;
}
bytes words(std::initializer_list<uint32_t> w)
{
    bytes b;
    for (uint32_t v : w)
        put32(b, v);
    return b;
}

/* ---- the host's command -------------------------------------------------------------- */

/* The 84 words of the resource configuration, word 0 its TLV header. */
struct res_cfg {
    // 84 words make the 336 bytes of the record. Words that no test sets stay zero, which the
    // derivation takes as the host's own value.
    uint32_t w[84] = {};
    res_cfg()
    {
        // The tag goes in the upper half and the length in the lower. The length leaves out the
        // header's own four bytes, hence the minus 4.
        w[0] = WLAN_RES_CFG_TLV_TAG << 16 | (WLAN_RES_CFG_TLV_BYTES - 4);
        set(0x04, 16);   /* vdevs */
        set(0x08, 512);  /* peers the host wants */
        set(0x14, 2);    /* keys per peer */
        set(0x18, 608);  /* TIDs */
        set(0x1c, 3);
    }
    // Takes a byte offset, as the tests write them, and turns it into a word index: 0x18 is w[6].
    // The offset must be a multiple of four and at most 0x14c, the last word; offset 0 would
    // overwrite the TLV header. Returning the record lets calls be chained.
    res_cfg &set(uint32_t off, uint32_t v)
    {
        w[off / 4] = v;
        return *this;
    }
    uint32_t get(uint32_t off) const { return w[off / 4]; }
};

// What a test wants in the command; build() turns it into bytes. A default object is a valid
// command with the base configuration, no host parameters and no MSDU-queue entries, so a test
// sets only what it is about.
struct init_cmd {
    res_cfg res;
    bool with_res = true;
    std::vector<std::pair<uint32_t, uint32_t>> msduq;  /* index, type */
    uint32_t n_host_params = 0;
};

// The array header carries the byte length of all elements together, so elem must be the size of
// one element including its own header. Two host parameters of 20 bytes give 40; an empty list
// gives a bare header of length 0.
void array(bytes &b, uint32_t elem, const std::vector<bytes> &elems)
{
    put32(b, WMI_TLV_TAG_ARRAY_STRUC << 16 | (uint32_t)(elem * elems.size()));
    for (auto &e : elems)
        b.insert(b.end(), e.begin(), e.end());
}

/* The command message: WMI header, then the six TLVs (or only the fixed
 * one). */
bytes build(const init_cmd &c)
{
    bytes b;
    put32(b, WMI_INIT_CMDID);
    // The fixed TLV holds 28 bytes after its header, the seven zero words of the loop below. The
    // two must change together.
    put32(b, WMI_TLV_TAG_INIT_CMD << 16 | 28);
    for (int i = 0; i < 7; i++)
        put32(b, 0);
    // Stopping here leaves a well-formed command whose resource configuration is absent, which is
    // what WithoutResourceConfigurationNothingHappens sends.
    if (!c.with_res)
        return b;
    for (uint32_t v : c.res.w)
        put32(b, v);
    // Each element is a header announcing 16 bytes and four words, 20 bytes in all; that is the
    // element size given to array() below.
    std::vector<bytes> hp;
    for (uint32_t i = 0; i < c.n_host_params; i++)
        hp.push_back(words({0x4Cu << 16 | 16, i, 1, 0, 0}));
    array(b, 20, hp);
    // The TLV order is fixed by position: hardware mode follows the host parameters, then comes an
    // empty array, then the MSDU-queue entries. The empty array still needs its header to hold its
    // place.
    put32(b, WMI_TLV_TAG_PDEV_SET_HW_MODE << 16 | 12);
    put32(b, 0), put32(b, 0), put32(b, 0);
    array(b, 16, {});
    // The index sits in the low byte and the type above it, so index 1 with type 4 becomes 0x401.
    // With its header an entry takes 8 bytes.
    std::vector<bytes> mq;
    for (auto [idx, type] : c.msduq)
        mq.push_back(words({0x3A8u << 16 | 4, idx | type << 8}));
    array(b, 8, mq);
    return b;
}

/* A receive buffer with room for the parser's in-place padding. */
struct rx_buf {
    // Owns the memory that nb points into, so the object must outlive the dispatch of nb.
    std::unique_ptr<uint8_t[]> store;
    hif_nbuf nb{};
    explicit rx_buf(const bytes &m, uint32_t room = 256)
    {
        // The 16 spare bytes in front cover what rounding up can lose, at most 7, and the HTC
        // header that precedes the message. The room behind the message is separate.
        size_t size = 16 + m.size() + room;
        store.reset(new uint8_t[size]);
        memset(store.get(), 0, size);
        // The base is rounded up to a multiple of 8 and the HTC header skipped: from 0x1003 the
        // header would start at 0x1008. The message therefore starts at the same alignment on
        // every run.
        uint8_t *msg = (uint8_t *)(((uintptr_t)store.get() + 7) & ~(uintptr_t)7) + HTC_HDR_LEN;
        memcpy(msg, m.data(), m.size());
        nb.data = msg;
        // The length field has 16 bits, so a message must stay below 64 KiB. Only the message
        // counts as length; buf_end below tells the parser how far it may grow it.
        nb.len = (uint16_t)m.size();
        nb.buf_end = msg + m.size() + room;
    }
};

/* ---- neighbours ----------------------------------------------------------------------- */

void buf_back(uint32_t, hif_nbuf *) {}

struct module_init_call {
    uint32_t num_host_params;
    bool hw_mode;
};
std::vector<module_init_call> g_mod_calls;
uint32_t g_mod_status;
// Runs on the task that send() starts. The test reads g_mod_calls without a lock because send()
// joins that task first.
uint32_t fake_module_init(wlan_ctx *, const wlan_module_init_args *a)
{
    g_mod_calls.push_back({a->num_host_params, a->hw_mode != nullptr});
    return g_mod_status;
}
const wlan_dev_init_ops k_init_ops = {fake_module_init};

// In the ready event the address appears as two little-endian words: 00 03 7F 12 is 0x127F0300,
// and 34 56 padded with zeros is 0x00005634.
const uint8_t k_mac[6] = {0x00, 0x03, 0x7F, 0x12, 0x34, 0x56};
const uint8_t k_ext_mac[6] = {0x02, 0x03, 0x7F, 0x12, 0x34, 0x57};

// Fixture with one device, one pdev and one WAL pdev, wired just far enough for the init command.
// SetUp builds the path from dispatcher to event capture, send() runs one command to its end, and
// TearDown takes the global pointers back before the members they point to are destroyed.
class WlanWmiInit : public ::testing::Test {
protected:
    wlan_ctx dev_{};
    wlan_pdev pdev_{};
    wal_pdev wal_{};
    // Used when the host sends no MSDU-queue entries. The 5 at index 4 is there on purpose: the
    // mapping drops it, as the WlanMsduqMap cases show; 0xFF marks an unset index.
    uint32_t dflt_map_[8] = {0, 1, 2, 3, 5, 0xFF, 0xFF, 0xFF};

    void SetUp() override
    {
        // The arenas come first so that whatever the later steps allocate has memory to come from.
        cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, g_soc_mem, sizeof(g_soc_mem), 8,
                                 CMNOS_ALLOCRAM_SOC_ARENA);
        cmnos_allocram_arena_set(0, g_arena0, sizeof(g_arena0), 8, 0);
        // The three layers are cleared before wmi_svc_init() and the table registration below,
        // which would otherwise be wiped or meet an earlier test's state.
        htc_reset();
        wmi_dispatch_reset();
        wmi_svc_reset();
        wmi_evt_ops_set(&k_evt_ops);
        wmi_dispatch_buf_return_set(buf_back);
        wmi_tlv_parsed_tbl_setup();
        g_sent.clear();
        g_mod_calls.clear();
        g_mod_status = 0;
        platform_set_fw_mode(0);
        dev_.dev_count = 1;
        dev_.pdevs[0] = &pdev_;
        pdev_.wal_dev = &wal_;
        wal_.default_msduq_idx_to_flowq_type_mapping = dflt_map_;
        memcpy(dev_.base_mac, k_mac, 6);
        // The peer limit of the hardware lies from bit 10 upward. 200 is below the target's 288,
        // so the ready event can show that the smaller of the two is reported.
        dev_.cap_word = 200u << 10;
        g_pdev_p = &dev_;
        wmi_svc_init(&dev_);
        // Only possible after wmi_svc_init(), which provides the context. The number is the one
        // send() passes to wmi_dispatch_cmd().
        wmi_svc_ctx_get()->ep_ctrl = 1;
        wmi_register_dispatch_table(wlan_wmi_init_tbl_get());
        wlan_dev_init_reset();
        wlan_dev_init_ops_set(&k_init_ops);
    }
    /* Hands every caught event back as HTC's send completion. */
    static void complete_all()
    {
        // The completions run while the caught events are still in g_sent; clearing the list comes
        // after.
        wmi_capture::complete_all();
        g_sent.clear();
    }
    void TearDown() override
    {
        // Outstanding events are given back first, while the event and service layers they came
        // from are still set up; the steps below take those away.
        complete_all();
        wlan_dev_init_ops_set(nullptr);
        wlan_dev_init_reset();
        wmi_evt_ops_set(nullptr);
        wmi_dispatch_buf_return_set(nullptr);
        // dev_ ends with the fixture, so the global must not keep its address.
        g_pdev_p = nullptr;
        wmi_dispatch_reset();
        wmi_svc_reset();
    }

    /* Sends the command through the dispatcher on "WLAN RT0". */
    void send(const init_cmd &c)
    {
        // The buffer lives on this stack while another task reads it; the join at the end keeps it
        // alive long enough.
        rx_buf b(build(c));
        test_support::task t;
        t.start([&] {
            cmnos_thread_register_foreign(1, "WLAN RT0");
            wmi_dispatch_cmd(1, &b.nb);
        }, "WLAN RT0");
        // Makes send() synchronous: once it returns, the events, module-init calls and state of
        // this command can be checked directly.
        t.join();
    }
    // The ids in the order the events went out, so comparing the whole vector checks order, count
    // and absence of others at once.
    std::vector<uint32_t> ids() const
    {
        std::vector<uint32_t> v;
        for (auto &e : g_sent)
            v.push_back(e.id());
        return v;
    }
    // Gives the first event with this id or null. The callers dereference the result, so they
    // first assert that ids() holds the event.
    const sent_evt *find(uint32_t id) const
    {
        for (auto &e : g_sent)
            if (e.id() == id)
                return &e;
        return nullptr;
    }
};

/* ---- golden events ------------------------------------------------------------------------ */

TEST_F(WlanWmiInit, ReadyThenSocEntryThenSpectralCapabilities)
{
    // One extra address makes the ready event end in an array of 8 bytes, the six address bytes
    // padded to two words.
    dev_.num_ext_macs = 1;
    memcpy(dev_.ext_macs[0], k_ext_mac, 6);
    uint32_t mark = zeph_test::log_mark();
    init_cmd c;
    c.n_host_params = 2;
    send(c);

    ASSERT_EQ(ids(), (std::vector<uint32_t>{WMI_READY_EVENTID, WMI_SOC_ENTRY_EVENTID,
                                            WMI_SPECTRAL_CAPABILITIES_EVENTID}));
    // Exactly one module init, which got both host parameters and the hardware mode: the parsed
    // TLVs reach it, not just the resource record.
    ASSERT_EQ(g_mod_calls.size(), 1u);
    EXPECT_EQ(g_mod_calls[0].num_host_params, 2u);
    EXPECT_TRUE(g_mod_calls[0].hw_mode);

    /* V 16, M 1, host 512 against the target's 288: P 304, AST sizes 1024. */
    bytes ready = words({0x0023004C, 0x01000000, 0x000005F4});
    const uint8_t name[8] = {'J', 'D', 'V', '_', 'M', 'L', 0, 0};
    ready.insert(ready.end(), name, name + 8);
    // The status lies at 0x24: three words, the 8 name bytes and four words come before it, 12 + 8
    // + 16 = 36. The peer limit follows at 0x30. Other tests here read the event at these two
    // offsets.
    bytes rest = words({0, 0, 0x127F0300, 0x00005634, /* status */ 0, /* 0x28 */ 0, /* n */ 1,
                        /* peer limit */ 288, /* vdev+16 */ 32, /* AST table 1024 + 3 - 1 */ 1026,
                        WMI_READY_BUILD_ID, /* AST hash */ 1026, /* ML peers */ 0,
                        /* max active */ 16, /* peer_limit_hw: min(288, 200) */ 200, 0x00130008,
                        0x127F0302, 0x00005734});
    ready.insert(ready.end(), rest.begin(), rest.end());
    EXPECT_EQ(as_words(find(WMI_READY_EVENTID)->payload()), as_words(ready));
    // The fixed TLV is 4 + 76 bytes and the array header 4, which makes 84; the one extra address
    // adds 8.
    EXPECT_EQ(ready.size(), 84u + 8u);

    // The array header's length 0xC0 is 192, which is 24 elements of 8 bytes. With the three
    // leading words that makes the 204 bytes checked below.
    bytes soc = words({0x04330004, 0, 0x001200C0});
    for (uint32_t i = 0; i < 24; i++) {
        bytes e = words({0x04340004, 0});
        soc.insert(soc.end(), e.begin(), e.end());
    }
    EXPECT_EQ(as_words(find(WMI_SOC_ENTRY_EVENTID)->payload()), as_words(soc));
    EXPECT_EQ(soc.size(), 204u);

    EXPECT_EQ(zeph_test::logs_since(mark, "**WMI_SPECTRAL_CAPABILITIES_EVENTID**").size(), 1u);
    EXPECT_EQ(wlan_dev_init_state(), WLAN_DEV_INIT_DONE);
    EXPECT_EQ(wlan_dev_init_cmd_count(), 1u);
    // The kept copy equals the host's record byte for byte, TLV header included; derived values go
    // elsewhere.
    EXPECT_EQ(memcmp(wlan_dev_init_res_cfg_copy(), c.res.w, WLAN_RES_CFG_TLV_BYTES), 0);
}

TEST_F(WlanWmiInit, ReadyCarriesTheModuleInitStatusAndLaterInitsAreRefused)
{
    // Must be set before send(), since the module init runs inside it.
    g_mod_status = 2;  /* e.g. the soc attach could not be built */
    send(init_cmd{});
    // A failed module init still answers the host, but the soc-entry and spectral events are held
    // back.
    ASSERT_EQ(ids(), (std::vector<uint32_t>{WMI_READY_EVENTID}));
    EXPECT_EQ(le32(g_sent[0].payload(), 0x24), 2u);
    EXPECT_EQ(wlan_dev_init_state(), WLAN_DEV_INIT_FAILED);

    /* Again: nothing half-built is used, the host hears the failure. */
    send(init_cmd{});
    // The module init did not run a second time, so the 2 in the second ready event is the
    // remembered status and not a fresh result.
    EXPECT_EQ(g_mod_calls.size(), 1u);
    ASSERT_EQ(ids(), (std::vector<uint32_t>{WMI_READY_EVENTID, WMI_READY_EVENTID}));
    EXPECT_EQ(le32(g_sent[1].payload(), 0x24), 2u);
}

TEST_F(WlanWmiInit, SecondInitAfterSuccessIsIgnored)
{
    send(init_cmd{});
    size_t first = g_sent.size();
    uint32_t mark = zeph_test::log_mark();
    init_cmd again;
    // A different vdev count makes a wrongly accepted second command visible: num_vdevs would
    // change from 16 to 8.
    again.res.set(0x04, 8);
    send(again);
    EXPECT_EQ(g_sent.size(), first);
    EXPECT_EQ(g_mod_calls.size(), 1u);
    EXPECT_EQ(dev_.res_cfg.num_vdevs, 16u);
    EXPECT_EQ(zeph_test::logs_since(mark, "WMI init: already initialised").size(), 1u);
}

TEST_F(WlanWmiInit, WithoutResourceConfigurationNothingHappens)
{
    init_cmd c;
    c.with_res = false;
    send(c);
    EXPECT_TRUE(g_sent.empty());
    EXPECT_TRUE(g_mod_calls.empty());
    EXPECT_EQ(wlan_dev_init_cmd_count(), 0u);
    // The state stays NONE rather than FAILED: a command without the record does not count as an
    // attempt.
    EXPECT_EQ(wlan_dev_init_state(), WLAN_DEV_INIT_NONE);
    EXPECT_EQ(dev_.res_cfg.num_vdevs, 0u);
    EXPECT_EQ(wlan_wmi_init_cmd_count() > 0, true);
}

/* Host values the image cannot hold get a ready event with status 14 and
 * build nothing; every later init is refused the same way. */
TEST_F(WlanWmiInit, RefusedConfigurationsReportInvalid)
{
    // The wrapping cases matter because the wrapped result looks harmless. For the TIDs 0xFFFFFFF0
    // + 2 x 16 is 16 in 32 bits, which a check made after the addition would accept.
    const struct {
        uint32_t off, val;
    } cases[] = {
        {0x04, 33},          /* past the 32-slot vdev table */
        {0x04, 0},
        {0x14, 0xFFFFFFFFu}, /* keys: w x (V + P) + 1 wraps in 32 bits */
        {0x18, 0xFFFFFFF0u}, /* TIDs: wraps with 2 x TV added */
        {0x84, 1u << 20},    /* management buffers */
        {0xfc, 1u << 20},    /* power-save pool */
        {0x40, 1u << 20},    /* radar pools */
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.off);
        // A refusal is remembered, so without this reset each later case would be turned down by
        // the first one's result and its own value would go untested.
        wlan_dev_init_reset();
        // Empties g_sent, so the exact comparison of ids below sees this round's events only.
        complete_all();
        init_cmd cmd;
        cmd.res.set(c.off, c.val);
        send(cmd);
        ASSERT_EQ(ids(), (std::vector<uint32_t>{WMI_READY_EVENTID}));
        EXPECT_EQ(le32(g_sent[0].payload(), 0x24), WLAN_RES_CFG_INVALID);
        // A refused configuration reports no peer limit, and the device record stays untouched, as
        // the checks below show.
        EXPECT_EQ(le32(g_sent[0].payload(), 0x30), 0u);
        EXPECT_TRUE(g_mod_calls.empty());
        EXPECT_EQ(dev_.res_cfg.num_vdevs, 0u);
        // This command is valid on its own. It still gets only a ready event and no module init,
        // because the earlier refusal stands.
        send(init_cmd{});
        EXPECT_TRUE(g_mod_calls.empty());
        EXPECT_EQ(g_sent.size(), 2u);
    }
}

/* ---- derivation ---------------------------------------------------------------------------- */

wlan_res_cfg_env env1()
{
    // One MAC, the ordinary target limit and a hardware limit of 0xFFFF, above the peer counts in
    // the tables below, so host and target values decide the results. Tests change single fields
    // from here.
    wlan_res_cfg_env e{};
    e.num_macs = 1;
    e.target_peer_limit = 288;
    e.plat_cap_word = 0xFFFFu << 10;
    return e;
}

TEST(WlanResCfg, DerivedSizes)
{
    // First row, traced: the peer limit is min(512, 288) = 288, P adds 16 vdevs for 304, the
    // extended count adds 16 more for 320, and keys are 2 x 320 + 1. The AST sizes fit the next
    // power of two strictly above 2 x P: 608 gives 1024, and P 64 gives 256, not 128. In the row
    // with 0x7c set, the 9 extra peers are cut to 3, so P is 307.
    struct {
        const char *what;
        std::vector<std::pair<uint32_t, uint32_t>> set;
        uint32_t target;
        uint32_t peer_limit, P, peers_ext, vdev_plus16, ast_table, ast_hash, keys, tids;
    } cases[] = {
        {"target limit below the host's", {}, 288, 288, 304, 320, 32, 1024, 1024, 2 * 320 + 1, 608 + 32},
        {"host wants fewer", {{0x08, 32}}, 288, 32, 48, 64, 32, 128, 128, 2 * 64 + 1, 640},
        {"target without limit", {{0x08, 600}}, 0, 600, 616, 632, 32, 2048, 2048, 2 * 632 + 1, 640},
        {"extra peers count with 0x7c", {{0x7c, 1}, {0x80, 9}}, 288, 288, 307, 323, 35, 1024, 1024, 2 * 323 + 1,
         640},
        {"P 64, word 0x5c 0", {{0x08, 48}}, 288, 48, 64, 80, 32, 256, 256, 2 * 80 + 1, 640},
        {"AST grows with word 0x5c", {{0x08, 48}, {0x5c, 64}}, 288, 48, 64, 80, 32, 512, 256, 161, 640},
        {"huge 0x5c stops at 8192", {{0x5c, 0xFFFFFFFFu}}, 288, 288, 304, 320, 32, 8192, 1024, 641, 640},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        res_cfg r;
        for (auto [off, v] : c.set)
            r.set(off, v);
        wlan_res_cfg_env e = env1();
        // A target limit of 0 means none: the host's 600 then stands.
        e.target_peer_limit = c.target;
        wlan_res_cfg cfg;
        wlan_res_cfg_dev d;
        ASSERT_EQ(wlan_res_cfg_derive((const uint8_t *)r.w, &e, &cfg, &d), 0u);
        EXPECT_EQ(d.peer_limit, c.peer_limit);
        EXPECT_EQ(cfg.num_peers, c.P);
        EXPECT_EQ(cfg.num_peers_ext, c.peers_ext);
        EXPECT_EQ(d.vdev_plus16, c.vdev_plus16);
        EXPECT_EQ(cfg.ast_table_size, c.ast_table);
        EXPECT_EQ(cfg.ast_hash_size, c.ast_hash);
        EXPECT_EQ(cfg.num_keys, c.keys);
        EXPECT_EQ(cfg.num_tids, c.tids);
        // Each row keeps 16 vdevs on one MAC, so apart from the peer objects, which follow P,
        // these counts are the same throughout: 192 vdev objects and 2 x 16 + 25 = 57 timers.
        EXPECT_EQ(cfg.num_total_vdevs, 16u);
        EXPECT_EQ(cfg.num_vdev_objs, 12u * 16);
        EXPECT_EQ(cfg.num_peer_objs, 5u * c.P);
        EXPECT_EQ(cfg.num_timers, 2u * 16 + 25);
    }
}

TEST(WlanResCfg, CopiesDefaultsAndFlags)
{
    // Each row changes one word of the base configuration and reads one derived field. Some rows
    // come in groups around a rule: word 0x144 gives 16 both for 0 and for 300, which is above the
    // vdev count, but 4 is taken as it is; 100000 in 0xf0 is cut to P, 288 + 16 = 304; word 0x134
    // keeps its low 16 bits.
    struct {
        uint32_t off, val;
        std::function<uint32_t(const wlan_res_cfg &)> get;
        uint32_t want;
    } cases[] = {
        {0xe4, 1, [](const wlan_res_cfg &c) { return c.we4; }, 34},
        {0xe4, 7, [](const wlan_res_cfg &c) { return c.we4; }, 7},
        {0xfc, 0, [](const wlan_res_cfg &c) { return c.wfc; }, 16},
        {0xfc, 5, [](const wlan_res_cfg &c) { return c.wfc; }, 5},
        {0x144, 0, [](const wlan_res_cfg &c) { return (uint32_t)c.max_active_vdevs; }, 16},
        {0x144, 4, [](const wlan_res_cfg &c) { return (uint32_t)c.max_active_vdevs; }, 4},
        {0x144, 300, [](const wlan_res_cfg &c) { return (uint32_t)c.max_active_vdevs; }, 16},
        {0xf0, 100000, [](const wlan_res_cfg &c) { return c.wf0; }, 304},
        {0x80, 9, [](const wlan_res_cfg &c) { return c.num_extra_peers; }, 3},
        {0x114, 1u << 4, [](const wlan_res_cfg &c) { return c.feature_flags; }, WLAN_RES_FEAT_REG_CHAN_PRIO},
        {0x114, 1u << 12, [](const wlan_res_cfg &c) { return c.reo_qref; }, 1},
        {0x114, 7u << 7, [](const wlan_res_cfg &c) { return (uint32_t)c.afc_flags; }, 1},  /* no local AFC */
        {0xd8, 5, [](const wlan_res_cfg &c) { return c.feature_flags; }, 1},
        {0xb0, 1u << 9 | 1u << 19 | 1u << 10, [](const wlan_res_cfg &c) { return c.feature_flags; },
         1u << 1 | 1u << 6 | 1u << 2 | 1u << 20},
        {0x110, 3u << 4, [](const wlan_res_cfg &c) { return c.feature_flags; }, 3u << 18},
        {0x134, 0xABCD1234u, [](const wlan_res_cfg &c) { return c.w134; }, 0x1234},
        {0x0c, 77, [](const wlan_res_cfg &c) { return c.w0c; }, 77},
        {0x13c, 64, [](const wlan_res_cfg &c) { return c.w13c; }, 64},
        {0x140, 3, [](const wlan_res_cfg &c) { return c.w140; }, 3},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.off << " " << c.val);
        // A new record for each row, so that one row's change cannot influence the next.
        res_cfg r;
        r.set(c.off, c.val);
        wlan_res_cfg_env e = env1();
        wlan_res_cfg cfg;
        wlan_res_cfg_dev d;
        ASSERT_EQ(wlan_res_cfg_derive((const uint8_t *)r.w, &e, &cfg, &d), 0u);
        EXPECT_EQ(c.get(cfg), c.want);
    }
}

TEST(WlanResCfg, PlatformFieldsAndLocalAfc)
{
    res_cfg r;
    // Bits 7 to 9 are the three AFC flags. With afc_local_rsvd set below all three survive as 7,
    // while the table above, without it, gets 1 from the same bits.
    r.set(0x114, 7u << 7 | 1u << 11 | 1u << 13);
    wlan_res_cfg_env e = env1();
    // Three fields in one word: the hardware peer limit from bit 10, four bits from bit 6 and
    // three bits from bit 3. Distinct values show that none is read from a neighbour's place.
    e.plat_cap_word = 100u << 10 | 0xAu << 6 | 5u << 3;
    e.afc_local_rsvd = 1;
    e.mlo_bytes[0] = e.mlo_bytes[1] = 1;
    wlan_res_cfg cfg;
    wlan_res_cfg_dev d;
    ASSERT_EQ(wlan_res_cfg_derive((const uint8_t *)r.w, &e, &cfg, &d), 0u);
    EXPECT_EQ(cfg.afc_flags, 7u);
    EXPECT_EQ(d.afc_enable, 1u);
    EXPECT_EQ(d.radar_320m, 1u);
    EXPECT_EQ(cfg.peer_limit_hw, 100u);
    EXPECT_EQ(cfg.plat_cap_6_9, 0xAu);
    EXPECT_EQ(cfg.plat_cap_3_5, 5u);
    EXPECT_EQ(cfg.mlo_both, 1u);
    /* Factory-test limit and two MACs. */
    e.target_peer_limit = WLAN_RES_TARGET_PEER_LIMIT_FTM;
    // With the factory-test limit the peer limit becomes the hardware's 100. Two MACs of 16 vdevs
    // make 32 in total, and P is 100 + 32 = 132.
    e.num_macs = 2;
    ASSERT_EQ(wlan_res_cfg_derive((const uint8_t *)r.w, &e, &cfg, &d), 0u);
    EXPECT_EQ(d.peer_limit, 100u);
    EXPECT_EQ(cfg.num_total_vdevs, 32u);
    EXPECT_EQ(cfg.num_peers, 132u);
    /* Two MACs of 17 vdevs do not fit the table. */
    r.set(0x04, 17);
    EXPECT_EQ(wlan_res_cfg_derive((const uint8_t *)r.w, &e, &cfg, &d), WLAN_RES_CFG_INVALID);
}

/* Host words drawn at random (fixed seed), biased to the edges: whatever
 * is accepted stays inside every limit the attaches rely on. */
TEST(WlanResCfg, AcceptedConfigurationsStayWithinLimits)
{
    // A fixed seed makes a failure repeatable. The generator is a linear congruential one, whose
    // low bits repeat after short periods, so the low 8 bits are dropped before use.
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    // The draws below index this table with next() % 15; the divisor must follow the number of
    // entries.
    const uint32_t edges[] = {0, 1, 2, 3, 16, 31, 32, 33, 255, 256, 1023, 1024, 4096, 0x7FFFFFFFu, 0xFFFFFFFFu};
    uint32_t accepted = 0;
    for (int it = 0; it < 20000; it++) {
        res_cfg r;
        // About one draw in eight takes an edge value and the rest stay below 64, so many records
        // are accepted and still meet an extreme word now and then.
        for (uint32_t off : {0x08u, 0x14u, 0x18u, 0x5cu, 0x7cu, 0x80u, 0x84u, 0xf0u, 0xfcu, 0x40u, 0x144u})
            r.set(off, next() % 8 == 0 ? edges[next() % 15] : next() % 64);
        // Drawn apart from the others from 0 to 39, so that counts on both sides of the 32-slot
        // limit occur; with two MACs the limit is already passed at 17.
        r.set(0x04, next() % 8 == 0 ? edges[next() % 15] : next() % 40);
        wlan_res_cfg_env e = env1();
        e.num_macs = 1 + next() % 2;
        e.target_peer_limit = next() % 2 ? 288 : 0;
        wlan_res_cfg c;
        wlan_res_cfg_dev d;
        uint32_t rc = wlan_res_cfg_derive((const uint8_t *)r.w, &e, &c, &d);
        // A refusal has to carry the one defined code; the output records are then not looked at.
        if (rc != 0) {
            ASSERT_EQ(rc, WLAN_RES_CFG_INVALID);
            continue;
        }
        accepted++;
        ASSERT_TRUE(c.num_vdevs >= 1 && c.num_total_vdevs <= WLAN_RES_MAX_VDEVS);
        ASSERT_LE(c.num_peers, WLAN_RES_MAX_PEERS);
        ASSERT_LE(c.num_keys, WLAN_RES_MAX_KEYS);
        ASSERT_LE(c.num_tids, WLAN_RES_MAX_TIDS);
        ASSERT_LE(c.ast_table_size, WLAN_RES_MAX_AST_TABLE);
        // Clearing the lowest set bit leaves zero for a power of two: 1024 & 1023 is 0, but 1536 &
        // 1535 is 1024.
        ASSERT_EQ(c.ast_table_size & (c.ast_table_size - 1), 0u);
        ASSERT_LE(c.ast_hash_size, WLAN_RES_MAX_AST_HASH);
        ASSERT_TRUE(c.max_active_vdevs >= 1 && c.max_active_vdevs <= c.num_vdevs);
        ASSERT_LE(c.wf0, c.num_peers);
        ASSERT_LE(c.wfc, WLAN_RES_MAX_PS_COUNT);
        ASSERT_LE(d.peer_limit, c.num_peers);
    }
    // Guards the test itself: if nearly every record were refused, the limits above would hold
    // without having been checked.
    EXPECT_GT(accepted, 2000u);
}

TEST(WlanResCfg, PowerOfTwoAboveIsBounded)
{
    // The result is strictly above the argument, so 2 gives 4 and 128 gives 256, the same as 129,
    // and it never falls below 2. Once the bound is reached the bound is returned, even where it
    // is smaller than the argument, as with 5000 and 2048.
    EXPECT_EQ(wlan_res_pow2_above(0, 8192), 2u);
    EXPECT_EQ(wlan_res_pow2_above(2, 8192), 4u);
    EXPECT_EQ(wlan_res_pow2_above(128, 8192), 256u);
    EXPECT_EQ(wlan_res_pow2_above(129, 8192), 256u);
    EXPECT_EQ(wlan_res_pow2_above(~0ull, 8192), 8192u);
    EXPECT_EQ(wlan_res_pow2_above(5000, 2048), 2048u);
}

/* ---- MSDU-queue mapping --------------------------------------------------------------------- */

bytes msduq_entries(const std::vector<std::pair<uint32_t, uint32_t>> &e)
{
    // The same 8-byte entries that build() makes, but without an array header, because
    // wlan_msduq_map_build() takes the first entry and a count.
    bytes b;
    for (auto [idx, type] : e) {
        put32(b, 0x3A8u << 16 | 4);
        put32(b, idx | type << 8);
    }
    return b;
}

TEST(WlanMsduqMap, HostEntriesDefaultsAndReverse)
{
    static const uint32_t dflt[8] = {0, 1, 5, 3, 0xFF, 0xFF, 0xFF, 2};
    // The two directions mark "unset" differently: 0xFF in the map from index to type, and 8, one
    // past the last index, in the reverse map.
    const uint32_t N = 0xFF, R = 8;
    // In the first row index 1 stays unset although the default has a type for it: once the host
    // sends entries, the default is not mixed in. In the last row the host sets only index 0; with
    // swap23 the unset indexes 2 and 3 take types 0 and 1, so the reverse map has 2 and 3 at its
    // front.
    struct {
        const char *what;
        std::vector<std::pair<uint32_t, uint32_t>> host;
        bool swap23;
        std::vector<uint32_t> map, rev;
    } cases[] = {
        {"host entries; types 4 and 5, index 8 and type 9 skipped",
         {{0, 3}, {1, 4}, {2, 5}, {3, 0}, {8, 1}, {4, 9}, {5, 0xFF}, {6, 7}},
         false,
         {3, N, N, 0, N, N, 7, N},
         {3, R, R, 0, R, R, R, 6}},
        {"only the first eight entries count",
         {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {1, 1}},
         false,
         {0, N, N, N, N, N, N, N},
         {0, R, R, R, R, R, R, R}},
        {"default without its 5s", {}, false, {0, 1, N, 3, N, N, N, 2}, {0, 1, 7, 3, R, R, R, R}},
        {"unset 2 and 3 become 0 and 1", {{0, 6}}, true, {6, N, 0, 1, N, N, N, N}, {2, 3, R, R, R, R, 0, R}},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        wal_pdev p{};
        p.default_msduq_idx_to_flowq_type_mapping = dflt;
        bytes e = msduq_entries(c.host);
        // A null pointer with count 0 is how "no host entries" is passed; the default mapping is
        // then used.
        wlan_msduq_map_build(&p, c.host.empty() ? nullptr : e.data(), (uint32_t)c.host.size(), c.swap23);
        EXPECT_EQ(std::vector<uint32_t>(p.msduq_idx_to_flowq_type, p.msduq_idx_to_flowq_type + 8), c.map);
        EXPECT_EQ(std::vector<uint32_t>(p.flowq_type_to_msduq_idx, p.flowq_type_to_msduq_idx + 8), c.rev);
    }
}

TEST_F(WlanWmiInit, HostMappingReachesThePdev)
{
    init_cmd c;
    // Type 4 is one the mapping skips, so index 1 stays 0xFF and the reverse entry for type 4
    // stays 8. The type sent for index 7 shows that the last index is reached.
    c.msduq = {{0, 2}, {1, 4}, {7, 1}};
    send(c);
    EXPECT_EQ(std::vector<uint32_t>(wal_.msduq_idx_to_flowq_type, wal_.msduq_idx_to_flowq_type + 8),
              (std::vector<uint32_t>{2, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 1}));
    EXPECT_EQ(wal_.flowq_type_to_msduq_idx[2], 0u);
    EXPECT_EQ(wal_.flowq_type_to_msduq_idx[4], 8u);
}

TEST_F(WlanWmiInit, HostPicksTheHttPeerIdLayout)
{
    init_cmd c;
    c.res.set(0x110, 2u << 4);
    send(c);
    EXPECT_EQ(htt_tgt_peer_id_layout(), 2u);
    // The layout is global and neither SetUp nor TearDown puts it back, so the test does.
    htt_tgt_peer_id_layout_set(0);
}

TEST_F(WlanWmiInit, RegulatoryVariantFollowsHostSupportBit4)
{
    for (uint32_t bit4 : {0u, 1u}) {
        // Without the reset the second round's command would be ignored as a repeated init, and
        // the count would not move.
        wlan_dev_init_reset();
        uint32_t before = wlan_regdb_init_count(0, nullptr);
        init_cmd c;
        c.res.set(0x114, bit4 << 4);
        send(c);
        // Starts at a value that is neither 0 nor 1, so a variant that was never written cannot
        // pass.
        uint32_t variant = 9;
        EXPECT_EQ(wlan_regdb_init_count(0, &variant), before + 1);
        EXPECT_EQ(variant, bit4);
    }
}

// Called only inside the child process of a death test. EXPECT_EXIT matches its pattern against
// the child's stderr, so the description of the stop has to be printed there.
void child_setup()
{
    errPdInit();
    print_desc_on_exit();
}

TEST(WlanMsduqMapDeath, NoDefaultMappingStops)
{
    // Armed before the child starts and read after it has ended: the child is a separate process,
    // and what it writes to its own memory is not visible here.
    std::string rec = arm_exit_record();
    EXPECT_EXIT(
        {
            child_setup();
            wal_pdev p{};
            wlan_msduq_map_build(&p, nullptr, 0, false);
        },
        ExitedWithCode(EXIT_CODE_FATAL),
        "msg=<Assertion pdev->default_msduq_idx_to_flowq_type_mapping failed> file=<wlan_dev_init>");
    expect_fatal_record(read_record(rec));
}

// Only the first entry is out of range; the others are unset and cannot cause the stop. A host
// entry with type 9 is merely skipped, as the mapping table above shows, while the same type in
// the default is fatal.
const uint32_t k_bad_default[8] = {9, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

TEST(WlanMsduqMapDeath, DefaultTypeAboveSevenStops)
{
    std::string rec = arm_exit_record();
    EXPECT_EXIT(
        {
            child_setup();
            wal_pdev p{};
            p.default_msduq_idx_to_flowq_type_mapping = k_bad_default;
            wlan_msduq_map_build(&p, nullptr, 0, false);
        },
        ExitedWithCode(EXIT_CODE_FATAL), "msg=<Assertion qtype < HTT_MSDU_QTYPE_MAX failed> file=<wlan_dev_init>");
    expect_fatal_record(read_record(rec));
}

/* ---- the real module init, after the real start-up (in a child) ---------------------------- */

/* The child's arenas, DMA memory in the region table as the image's are
 * (the soc attach hands ring memory to the hardware). */
struct child_arenas {
    // The three arenas are members of one object so that a single region entry, set in
    // real_init_run(), covers them.
    alignas(64) uint8_t soc[CMNOS_ALLOCRAM_HIST_AREA + 0x800000]; /* the image's 8 MiB */
    alignas(64) uint8_t a1[0x100000];
    alignas(64) uint8_t a0[0x100000];
};
child_arenas g_child_mem;
// References to arrays rather than pointers, so that sizeof still gives the arena's size in the
// calls below.
uint8_t (&g_child_soc)[sizeof(g_child_mem.soc)] = g_child_mem.soc;
uint8_t (&g_child_arena1)[sizeof(g_child_mem.a1)] = g_child_mem.a1;
uint8_t (&g_child_arena0)[sizeof(g_child_mem.a0)] = g_child_mem.a0;

/* In a child: the real start-up, then the host's WMI init through the
 * dispatcher on "WLAN RT0". */
void real_init_run(const init_cmd &c)
{
    // What the start-up prints to stdout goes to stderr as well, the only stream the parent
    // compares.
    dup2(STDERR_FILENO, STDOUT_FILENO);
    // The last argument packs the arena number, here 3, then 1 and 0, with an alignment field
    // above it. The arenas must exist before the start-up calls further down.
    cmnos_allocram_arena_init(g_child_soc, sizeof(g_child_soc), 3 | (2u << CMNOS_ALLOCRAM_INIT_ALIGN_SHIFT));
    cmnos_allocram_arena_init(g_child_arena1, sizeof(g_child_arena1),
                              1 | (2u << CMNOS_ALLOCRAM_INIT_ALIGN_SHIFT));
    cmnos_allocram_arena_init(g_child_arena0, sizeof(g_child_arena0),
                              0 | (2u << CMNOS_ALLOCRAM_INIT_ALIGN_SHIFT));
    platform_mem_region_set(MEM_REGION_SLOT8, (uint32_t)(uintptr_t)&g_child_mem, sizeof(g_child_mem));
    plat_ce_defaults_set();
    platform_set_fw_mode(0);
    mac_core_work_loop_init();
    wmi_evt_ops_set(&k_evt_ops);
    wmi_dispatch_buf_return_set(buf_back);
    if (wmi_svc_ctx_get())
        wmi_svc_ctx_get()->ep_ctrl = 1;
    // As in the fixture's send(), the buffer must live until the task has been joined.
    rx_buf b(build(c));
    test_support::task t;
    t.start([&] {
        cmnos_thread_register_foreign(1, "WLAN RT0");
        wmi_dispatch_cmd(1, &b.nb);
    }, "WLAN RT0");
    t.join();
}

/* Child: exits 0 when the ready event reports success, the events come in
 * order and MAC 0 took its default MSDU-queue mapping. */
[[noreturn]] void child_real_init()
{
    init_cmd c;
    c.res.set(0xe8, 1024).set(0x10, 64); /* the soc's peer ids and queues */
    real_init_run(c);
    const sent_evt *r = nullptr;
    // Takes the first ready event only; the order check below fails if there are more.
    for (auto &e : g_sent)
        if (e.id() == WMI_READY_EVENTID && !r)
            r = &e;
    if (r == nullptr) {
        fprintf(stderr, "no ready event\n");
        _exit(1);
    }
    // This line is part of the text the parent expects, so its wording and that in the EXPECT_EXIT
    // pattern must change together.
    fprintf(stderr, "ready status %u peers %u\n", le32(r->payload(), 0x24), le32(r->payload(), 0x30));
    std::vector<uint32_t> order;
    for (auto &e : g_sent)
        order.push_back(e.id());
    /* Without host entries every MAC takes its pdev's default mapping. */
    const wal_pdev *wp = wal_soc_get_pdev(0);
    // Testing wp first keeps a missing pdev from being dereferenced; it then counts as a wrong
    // map.
    bool map_ok = wp && wp->msduq_idx_to_flowq_type[0] == 0 && wp->msduq_idx_to_flowq_type[3] == 3 &&
                  wp->msduq_idx_to_flowq_type[4] == 0xFF && wp->flowq_type_to_msduq_idx[2] == 2;
    bool order_ok = order == std::vector<uint32_t>{WMI_READY_EVENTID, WMI_SOC_ENTRY_EVENTID,
                                                   WMI_SPECTRAL_CAPABILITIES_EVENTID};
    fprintf(stderr, "order %d map %d done %d\n", order_ok, map_ok, wlan_module_init_done());
    // The conditional covers the whole chain of conditions. Exit code 2 stands for a wrong result,
    // 1 for no ready event at all. _exit() skips destructors and exit handlers.
    _exit(le32(r->payload(), 0x24) == 0 && wlan_module_init_done() && map_ok && order_ok ? 0 : 2);
}

TEST(WlanWmiInitStartUp, RealModuleInitAnswersReady)
{
    // In this style the child runs the test binary anew instead of continuing from a fork, so it
    // starts without the threads and global state of earlier tests.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(child_real_init(), ExitedWithCode(0), "ready status 0 peers 288\norder 1 map 1 done 1");
}

/* The element counts of a pool set's three pools (0: no pool). */
std::string set_counts(uint32_t slot)
{
    const wal_soc_peer_state *s = wal_soc_peer_state_get();
    // A slot without a pool set prints "none", while a missing pool inside a set prints 0, so the
    // two can be told apart in the output.
    if (s->pools == nullptr || s->pools->slot[slot] == nullptr)
        return "none";
    auto *set = (const pool_mgr_set *)s->pools->slot[slot];
    std::string out;
    for (uint32_t i = 0; i < 3; i++)
        out += (i ? "," : "") + std::to_string(set->pool[i] ? set->pool[i]->elem_count : 0);
    return out;
}

/* Child: a host's configuration through the real WMI init, then the peer
 * pools the soc made from the resource record, printed by slot. */
[[noreturn]] void child_peer_pools()
{
    init_cmd c;
    c.res
        .set(0x10, 300)   /* TQM queues: 256 in the second pools, 44 beyond */
        .set(0x18, 600)   /* TIDs before the image adds two per vdev */
        .set(0xe8, 700)   /* largest sw_peer_id: 562 dedicated queue-cache entries, 138 beyond */
        .set(0x13c, 300); /* multi-link peers */
    real_init_run(c);
    const wal_soc_peer_state *s = wal_soc_peer_state_get();
    // Printed first, so that a failed init shows at once in the mismatch; the exit code is 0
    // either way and the text alone decides.
    fprintf(stderr, "init %d\n", wlan_module_init_done());
    fprintf(stderr,
            "tids %s rx %s bufs %s tidq %s\n",
            set_counts(5).c_str(),
            set_counts(31).c_str(),
            set_counts(32).c_str(),
            set_counts(6).c_str());
    fprintf(stderr, "qcache %s ids %u\n", set_counts(19).c_str(), s->max_sw_peer_id);
    fprintf(stderr,
            "ml %s %s max %u bound %u\n",
            set_counts(2).c_str(),
            set_counts(3).c_str(),
            s->max_ml_peers,
            s->max_ml_peer_id);
    fprintf(stderr, "tqm %s %s %s\n", set_counts(11).c_str(), set_counts(12).c_str(), set_counts(16).c_str());
    _exit(0);
}

/* The pools are sized from the record as the WMI init fills it: TIDs from
 * the host's count plus two per vdev (16 vdevs on one MAC: 632, split 528
 * and 104), multi-link peers from the host's count, TQM queues and peer ids
 * from the host's words. */
TEST(WlanWmiInitStartUp, PeerPoolsTakeTheirSizesFromTheHostsConfiguration)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The counts add up to the host's words: TIDs 528 + 104 = 600 + 32, TID queues 256 + 376 =
    // 632, queue cache 562 + 138 = 700, multi-link peers 256 + 44 = 300 with the id bound one
    // higher. The second TQM set holds 512 + 88 = 600, two for each of the 300 queues.
    EXPECT_EXIT(child_peer_pools(),
                ExitedWithCode(0),
                "init 1\n"
                "tids 0,528,104 rx 0,528,104 bufs 0,0,632 tidq 0,256,376\n"
                "qcache 0,562,138 ids 700\n"
                "ml 256,0,44 0,0,300 max 300 bound 301\n"
                "tqm 0,256,44 0,512,88 0,0,300");
}

/* ---- INI print ---------------------------------------------------------------------------- */

TEST(WlanIniPrint, WithoutTableSaysSo)
{
    g_ini_iteminfo = nullptr;
    uint32_t mark = zeph_test::log_mark();
    wlan_ini_print_items();
    auto l = zeph_test::logs_since(mark, "g_ini_iteminfo");
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].fmt, "g_ini_iteminfo is not allocated. No need to print");
}

TEST(WlanIniPrint, RoamingKeysWithTheirOwnFormats)
{
    // Static storage, because the printer reaches the table and the values through a global
    // pointer.
    static wlan_ini_iteminfo items[WLAN_INI_ITEMS] = {};
    // The values are 16 bits wide. The negative one shows that the sign is carried along; read as
    // unsigned, -7 would come out as 65529.
    static int16_t v1 = -7, v2 = 42, v3 = 5;
    strcpy(items[0].name, "RoamNCHO_Delta");
    items[0].value = &v1;
    strcpy(items[1].name, "print_item_handler_result_dummy");
    items[1].value = &v3;
    strcpy(items[2].name, "RoamCU_6DefaultCU");
    items[2].value = &v2;
    strcpy(items[3].name, "NotARoamingKey");
    items[3].value = &v3;
    // The name fills its field without a closing zero, so code that took it for a C string would
    // read on into what follows.
    memset(items[4].name, 'R', sizeof(items[4].name));  /* unterminated name */
    items[4].value = &v3;
    g_ini_iteminfo = items;
    uint32_t mark = zeph_test::log_mark();
    wlan_ini_print_items();
    // Cleared before the first assertion, since a failing ASSERT leaves the test at once and would
    // leave the table set for later tests.
    g_ini_iteminfo = nullptr;
    auto l = zeph_test::logs_since(mark, "Roam");
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(l[0].fmt, "RoamNCHO_Delta = %d");
    // Log arguments are unsigned words, so the cast is needed to compare with a negative number.
    EXPECT_EQ((int32_t)l[0].args[0], -7);
    EXPECT_EQ(l[1].fmt, "RoamCU_6DefaultCU = %d");
    EXPECT_EQ(l[1].args[0], 42u);
}

}  // namespace
