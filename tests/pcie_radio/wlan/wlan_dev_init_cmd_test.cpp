// The PCIe-radio image's WMI init processing: the firmware's resource
// configuration from the host's words (caps, TDLS, address table, the
// words that default, the flag bits, AFC, the HTT set, and the
// configurations refused before anything is sized), the MSDU-queue
// mapping of the pdevs, the ready event byte for byte, a second WMI init,
// a short resource TLV, and the binary log's start once per image life.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "pcie_radio/platform/cmnos/cmnos_allocram.h"
#include "pcie_radio/platform/cmnos/cmnos_assert.h"
#include "pcie_radio/platform/htt/htt_tgt.h"
#include "pcie_radio/wlan/wlan_dev_init_cmd.h"
#include "tests/support/pcie_log.h"
#include "tests/support/pcie_wlan_dev.h"
#include "types/wlan_res_cfg.h"

namespace {

using words = std::map<uint32_t, uint32_t>;

// The firmware state lives in globals, so a fresh state is laid both before and after each test.
// The HTT mode is zeroed separately, since one test follows how it carries over from one fill to
// the next.
struct PcieWmiInit : ::testing::Test {
    wlan_dev *dev = nullptr;
    void SetUp() override
    {
        pcie_dev::fresh();
        dev = pcie_dev::made();
        htt_cfg_mode = 0;
    }
    void TearDown() override { pcie_dev::fresh(); }
    /* Fills the configuration from the host words w (the others 0). */
    uint32_t fill(const words &w)
    {
        // Words a caller does not name read as 0, which for several of them selects a default. A
        // test therefore lists only the words it cares about.
        memset(dev->host_res, 0, sizeof dev->host_res);
        for (const auto &kv : w)
            dev->host_res[kv.first] = kv.second;
        return wlan_resource_config_fill(dev);
    }
};

TEST_F(PcieWmiInit, TheResourceConfigurationFromTheHostWords)
{
    struct row {
        const char *what;
        // Keyed by the number of the host word: {2, 7} means word 2 holds 7.
        words w;
        uint8_t fw_mode;
        // Reads the one field that the row is about, so fields of different places and widths
        // share one table.
        std::function<uint32_t(const wlan_dev &)> field;
        uint32_t want;
    };
    // Word 2 is the host's wish and is limited by the mode: 1000 becomes 40 in mission mode and 10
    // in factory test, while 7 stays 7.
    const auto peer_cap = [](const wlan_dev &d) { return d.peer_cap; };
    // The number of peers is the capped peers plus the self peers plus the TDLS peers. The TDLS
    // share needs word 31 and is at most 3: with 7 peers and one vdev, word 32 set to 9 gives 7 +
    // 2 + 3, and set to 2 gives 7 + 2 + 2.
    const auto peers = [](const wlan_dev &d) { return d.res.num_peers; };
    // The table size is a power of two strictly above twice the sum of peers and word 23, and at
    // most 1024. With 10 host peers and 2 self peers, word 23 set to 20 gives 2 x 32 = 64 and
    // therefore 128, not 64. With 500 the double is 1024 itself, and the limit holds it there.
    const auto ast = [](const wlan_dev &d) { return d.res.ast_size; };
    // Host bits move to other positions here, and one host bit can set two flags: bit 10 of word
    // 44 sets flag bits 2 and 20.
    const auto flags = [](const wlan_dev &d) { return d.res.flags; };
    const auto afc = [](const wlan_dev &d) { return (uint32_t)d.res.afc_flags; };
    // A second packed word. Bit 12 of word 44 feeds both: it becomes bit 3 of the flags and also
    // bit 3 of this word.
    const auto fields = [](const wlan_dev &d) { return d.res.fields; };
    /* Two pdevs: one vdev gives two self peers. */
    const row rows[] = {
        {"peer cap, mission", {{1, 1}, {2, 1000}}, 0, peer_cap, 40},
        {"peer cap, factory test", {{1, 1}, {2, 1000}}, 1, peer_cap, 10},
        {"peers below the cap", {{1, 1}, {2, 7}}, 0, peer_cap, 7},
        {"TDLS without w31", {{1, 1}, {2, 7}, {32, 9}}, 0, peers, 7 + 2},
        {"TDLS w32 9 with w31", {{1, 1}, {2, 7}, {31, 1}, {32, 9}}, 0, peers, 7 + 2 + 3},
        {"TDLS w32 2 with w31", {{1, 1}, {2, 7}, {31, 1}, {32, 2}}, 0, peers, 7 + 2 + 2},
        {"extra peers",
         {{1, 1}, {2, 7}, {31, 1}, {32, 9}},
         0,
         [](const wlan_dev &d) { return d.extra_peers; },
         2 * 2 + 7 + 3},
        {"address table above 2 x 40", {{1, 1}, {2, 10}, {23, 28}}, 0, ast, 128},
        {"address table above 2 x 32", {{1, 1}, {2, 10}, {23, 20}}, 0, ast, 128},
        {"address table for 600", {{1, 1}, {2, 10}, {23, 288}}, 0, ast, 1024},
        {"address table for 1024 itself", {{1, 1}, {2, 10}, {23, 500}}, 0, ast, 1024},
        {"address table for a huge w23", {{1, 1}, {23, 0xFFFFFFFFu}}, 0, ast, 1024},
        {"w63 0", {{1, 1}}, 0, [](const wlan_dev &d) { return d.res.w63; }, 3},
        {"w63 7", {{1, 1}, {63, 7}}, 0, [](const wlan_dev &d) { return d.res.w63; }, 7},
        {"w81 0", {{1, 1}}, 0, [](const wlan_dev &d) { return (uint32_t)d.res.w81; }, 3},
        {"w81 9", {{1, 1}, {81, 9}}, 0, [](const wlan_dev &d) { return (uint32_t)d.res.w81; }, 9},
        {"w57 1", {{1, 1}, {57, 1}}, 0, [](const wlan_dev &d) { return d.res.w57; }, 34},
        {"w57 2", {{1, 1}, {57, 2}}, 0, [](const wlan_dev &d) { return d.res.w57; }, 2},
        {"peer keys",
         {{1, 2}, {2, 10}, {5, 3}},
         0,
         [](const wlan_dev &d) { return d.res.peer_keys; },
         3 * (2 + 10 + 4) + 1},
        {"w54", {{1, 1}, {54, 5}}, 0, flags, 1u << 0},
        {"w44 bit 9", {{1, 1}, {44, 1u << 9}}, 0, flags, 1u << 1},
        {"w44 bit 10", {{1, 1}, {44, 1u << 10}}, 0, flags, 1u << 2 | 1u << 20},
        {"w44 bit 12", {{1, 1}, {44, 1u << 12}}, 0, flags, 1u << 3},
        {"w44 bit 14", {{1, 1}, {44, 1u << 14}}, 0, flags, 1u << 4},
        {"w44 bit 15", {{1, 1}, {44, 1u << 15}}, 0, flags, 1u << 5},
        {"w44 bit 19", {{1, 1}, {44, 1u << 19}}, 0, flags, 1u << 6},
        {"w44 bit 18", {{1, 1}, {44, 1u << 18}}, 0, flags, 1u << 7},
        {"w44 bit 20", {{1, 1}, {44, 1u << 20}}, 0, flags, 1u << 8},
        {"w69 bit 4", {{1, 1}, {69, 1u << 4}}, 0, flags, 1u << 14},
        {"w68 bits 4-5", {{1, 1}, {68, 3u << 4}}, 0, flags, 3u << 18},
        {"w44 bits 16-17", {{1, 1}, {44, 3u << 16}}, 0, fields, 3u},
        {"w44 bits 11-12", {{1, 1}, {44, 3u << 11}}, 0, fields, 3u << 2},
        {"w44 bits 22, 27, 21", {{1, 1}, {44, 1u << 22 | 1u << 27 | 1u << 21}}, 0, fields, 7u << 4},
        {"w68 bits 0-2", {{1, 1}, {68, 7u}}, 0, fields, 7u << 7},
        {"w68 bits 9, 14, 15, 17", {{1, 1}, {68, 1u << 9 | 1u << 14 | 1u << 15 | 1u << 17}}, 0, fields, 0xFu << 10},
        {"w69 bit 1", {{1, 1}, {69, 1u << 1}}, 0, fields, 1u << 14},
        {"AFC bit 7 alone", {{1, 1}, {69, 1u << 7}}, 0, afc, 1},
        {"AFC bits 8-9 without the board-data parameter", {{1, 1}, {69, 3u << 8}}, 0, afc, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        // Set before the fill, because the peer cap is chosen by the mode.
        plat_ctx.fw_mode = r.fw_mode;
        ASSERT_EQ(fill(r.w), 0u);
        EXPECT_EQ(r.field(*dev), r.want);
    }
    plat_ctx.fw_mode = 0;
    // With the board-data parameter present, bits 8 and 9 of word 69 are let through. Together
    // with bit 7 they become bits 0 to 2, hence 0x7; without it the same two bits gave 0 in the
    // table above.
    ftmIf_caps.bdf_afc_param = 1;
    ASSERT_EQ(fill({{1, 1}, {69, 3u << 8 | 1u << 7}}), 0u);
    EXPECT_EQ(dev->res.afc_flags, 0x7u);
}

TEST_F(PcieWmiInit, TheAfcAndRadarLinesAndTheHttSetFromW68)
{
    // Remembers the log position, so that the searches below see only what this fill prints.
    const uint32_t m = pcie_log::mark();
    // Bit 11 and bit 13 of word 69 are set together, and each must show up as the argument 1 of
    // its own log message.
    ASSERT_EQ(fill({{1, 1}, {69, 1u << 11 | 1u << 13}}), 0u);
    const auto dep = pcie_log::find(m, "AFC: deployment_status %d");
    ASSERT_EQ(dep.size(), 1u);
    EXPECT_EQ(dep[0].args, std::vector<uint32_t>{1});
    const auto radar = pcie_log::find(m, "BANG RADAR 320M: Host support : %d ");
    ASSERT_EQ(radar.size(), 1u);
    EXPECT_EQ(radar[0].args, std::vector<uint32_t>{1});
    // The order matters: 0 comes after 2, so a fill that wrote 0 through would be noticed.
    for (uint32_t v : {2u, 0u, 3u, 1u}) {
        SCOPED_TRACE(v);
        const uint32_t before = htt_cfg_mode;
        ASSERT_EQ(fill({{1, 1}, {68, v << 4}}), 0u);
        // Bits 4 and 5 of word 68 set the mode, and 0 means that the mode already in force is
        // kept.
        EXPECT_EQ(htt_cfg_mode, v == 0 ? before : v);
    }
}

TEST_F(PcieWmiInit, ConfigurationsBeyondTheImagesLimitsAreRefusedAndChangeNothing)
{
    // A valid configuration first, with 10 + 4 = 14 peers, so that a refused one has something to
    // damage.
    ASSERT_EQ(fill({{1, 2}, {2, 10}}), 0u);
    const uint32_t peers = dev->res.num_peers;
    // No vdevs, one more than each limit, and all-ones counts that would overflow 32 bits when
    // sizes are worked out from them.
    const words bad[] = {
        {{1, 0}},
        {{1, WLAN_DEV_MAX_VDEVS + 1}},
        {{1, 0xFFFFFFFFu}},
        {{1, 1}, {63, WLAN_DEV_MAX_W63 + 1}},
        {{1, 1}, {81, WLAN_DEV_MAX_W81 + 1}},
        {{1, 1}, {5, 0xFFFFFFFFu}},
        {{1, 1}, {6, 0xFFFFFFFFu}},
    };
    for (const words &w : bad) {
        EXPECT_EQ(fill(w), WLAN_RES_CFG_INVALID);
        // The refusal comes before the peer count is written, so the earlier configuration stays
        // in force.
        EXPECT_EQ(dev->res.num_peers, peers);
    }
    // The limits themselves are still accepted, which pins the comparisons as "greater than".
    EXPECT_EQ(fill({{1, WLAN_DEV_MAX_VDEVS}, {63, WLAN_DEV_MAX_W63}, {81, WLAN_DEV_MAX_W81}}), 0u);
}

/* An entry of the host's mapping array: {TLV header, index | type << 8}. */
std::vector<uint8_t> entries(std::initializer_list<uint32_t> second_words)
{
    std::vector<uint8_t> b;
    // Appends a word in little-endian order, independent of the machine that runs the test.
    const auto push = [&b](uint32_t v) {
        for (uint32_t i = 0; i < 4; i++)
            b.push_back(static_cast<uint8_t>(v >> 8 * i));
    };
    for (uint32_t w : second_words) {
        // The TLV header holds the tag in its upper half and the length of the value, 4 bytes, in
        // its lower half.
        push(0x3A8u << 16 | 4);
        push(w);
    }
    return b;
}

// The forward table goes from queue to type and the reverse table from type to queue. Both are
// copied into vectors, so that a mismatch prints the whole table.
std::vector<uint8_t> queues(const wlan_pdev_msduq &q) { return {q.to_flowq, q.to_flowq + WLAN_DEV_MSDUQ}; }
std::vector<uint8_t> reverse(const wlan_pdev_msduq &q) { return {q.from_flowq, q.from_flowq + WLAN_DEV_MSDUQ}; }

TEST_F(PcieWmiInit, MsduQueueMappingOfThePdevs)
{
    // Marks a queue without a type in the forward table. The reverse table uses 8 for a type
    // without a queue.
    constexpr uint8_t N = 0xFF;
    struct row {
        const char *what;
        std::vector<uint8_t> host;
        // Handed over as given, so the last but one row can announce nine entries and check that
        // the ninth is not applied: queue 0 keeps type 0 and does not become 7.
        uint32_t count; /* as the command says */
        // When set, the host's entries go to the first pdev alone and the second one gets the
        // defaults; when 0, both pdevs get the same mapping.
        uint32_t per_pdev;
        std::vector<uint8_t> pdev0, pdev1;
    };
    // Each queue has the type of its own number, except queue 5, which has none.
    const std::vector<uint8_t> defaults = {0, 1, 2, 3, 4, N, 6, 7};
    const row rows[] = {
        {"no host entries: the defaults without type 5", {}, 0, 0, defaults, defaults},
        {"one entry", entries({1 | 3 << 8}), 1, 0, {N, 3, N, N, N, N, N, N}, {N, 3, N, N, N, N, N, N}},
        {"index 8 ignored",
         entries({8 | 1 << 8, 2 | 1 << 8}),
         2,
         0,
         {N, N, 1, N, N, N, N, N},
         {N, N, 1, N, N, N, N, N}},
        {"type 0xFF leaves the queue unmapped",
         entries({0 | 0xFF << 8}),
         1,
         0,
         {N, N, N, N, N, N, N, N},
         {N, N, N, N, N, N, N, N}},
        {"type 8 skipped", entries({0 | 8 << 8}), 1, 0, {N, N, N, N, N, N, N, N}, {N, N, N, N, N, N, N, N}},
        {"bits 9-15 equal to 2 skipped",
         entries({3 | 0x400, 4 | 2 << 8}),
         2,
         0,
         {N, N, N, N, 2, N, N, N},
         {N, N, N, N, 2, N, N, N}},
        /* Types 4 and 5 have bits 9-15 equal to 2. */
        {"types 4 and 5 skipped",
         entries({0 | 4 << 8, 1 | 5 << 8}),
         2,
         0,
         {N, N, N, N, N, N, N, N},
         {N, N, N, N, N, N, N, N}},
        {"at most 8 entries",
         entries({0, 1 | 1 << 8, 2 | 2 << 8, 3 | 3 << 8, 4 | 6 << 8, 5 | 7 << 8, 6 | 0 << 8, 7 | 1 << 8, 0 | 7 << 8}),
         9,
         0,
         {0, 1, 2, 3, 6, 7, 0, 1},
         {0, 1, 2, 3, 6, 7, 0, 1}},
        {"per-pdev flag: host entries to the first pdev only",
         entries({1 | 3 << 8}),
         1,
         1,
         {N, 3, N, N, N, N, N, N},
         defaults},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        // There is no new SetUp between rows, so each call has to rebuild both tables completely:
        // queues that an earlier row mapped must read as unmapped again. A missing array is passed
        // as a null pointer with count 0.
        wlan_apply_pdev_htt_msdu_mapping(dev, r.host.empty() ? nullptr : r.host.data(), r.count, r.per_pdev);
        EXPECT_EQ(queues(dev->pdevs[0]), r.pdev0);
        EXPECT_EQ(queues(dev->pdevs[1]), r.pdev1);
        /* The reverse table holds each mapped queue under its type, 8 elsewhere. */
        std::vector<uint8_t> want(WLAN_DEV_MSDUQ, 8);
        // Walks upwards, so the highest queue wins where two share a type. In the row with nine
        // entries queues 0 and 6 both have type 0, and the reverse table holds 6.
        for (uint32_t i = 0; i < WLAN_DEV_MSDUQ; i++)
            if (r.pdev0[i] != N)
                want[r.pdev0[i]] = (uint8_t)i;
        EXPECT_EQ(reverse(dev->pdevs[0]), want);
    }
}

/* ---- the ready event and the whole processing ---- */

struct PcieWmiInitSent : PcieWmiInit {
    pcie_dev::wmi_on_rig rig;
    void SetUp() override
    {
        // The base goes first: it lays the platform state afresh, and the address must be put in
        // after that.
        PcieWmiInit::SetUp();
        const uint8_t mac[6] = {0x02, 0x0A, 0xF5, 0x00, 0x00, 0x10};
        memcpy(plat_ctx.mac_addr, mac, 6);
    }
    void TearDown() override
    {
        memset(plat_ctx.mac_addr, 0, 6);
        PcieWmiInit::TearDown();
    }
};

TEST_F(PcieWmiInitSent, TheReadyEventByteForByte)
{
    // Four vdevs on two pdevs give 8 self peers, so there are 40 peers in all; twice that is 80,
    // and the address table gets 128. Word 7 is the skid that the event adds to the table size.
    ASSERT_EQ(fill({{1, 4}, {2, 32}, {7, 16}, {81, 5}}), 0u);
    ASSERT_TRUE(wlan_ready_event_send(dev, 0));
    const auto ev = pcie_dev::events();
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].id, 2u);
    // The first length, 0x4C, counts the 76 bytes behind its header up to the array, whose own
    // length 0x10 covers two addresses of 8 bytes each. The second address is the first with its
    // last byte raised by one. All words are little-endian.
    const std::vector<uint8_t> golden = {
        0x4C, 0x00, 0x23, 0x00, 0x00, 0x00, 0x00, 0x01, 0xF4, 0x05, 0x00, 0x00, /* header, ABI version */
        'J',  'D',  'V',  '_',  'M',  'L',  0,    0,    0,    0,    0,    0,    0,    0,    0,    0, /* namespace */
        0x02, 0x0A, 0xF5, 0x00, 0x00, 0x10, 0x00, 0x00, /* MAC in WMI form */
        0x00, 0x00, 0x00, 0x00,                         /* status */
        0x00, 0x00, 0x00, 0x00,                         /* zero word */
        0x02, 0x00, 0x00, 0x00,                         /* MAC addresses: one per MAC */
        0x20, 0x00, 0x00, 0x00,                         /* capped peers */
        0x30, 0x00, 0x00, 0x00,                         /* extra peers: 2 x 8 + 32 */
        0x8F, 0x00, 0x00, 0x00,                         /* address table 128 + skid 16 - 1 */
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, /* two zero words */
        0x01, 0x00, 0x00, 0x00,                         /* the device's identifier word */
        0x05, 0x00, 0x00, 0x00,                         /* w81 */
        0x00, 0x00, 0x00, 0x00,                         /* zero word */
        0x10, 0x00, 0x13, 0x00,                         /* array of two addresses */
        0x02, 0x0A, 0xF5, 0x00, 0x00, 0x10, 0x00, 0x00, 0x02, 0x0A, 0xF5, 0x00, 0x00, 0x11, 0x00, 0x00,
    };
    EXPECT_EQ(ev[0].payload, golden);
}

/* A resource TLV value with w1 = vdevs, of len bytes. */
std::vector<uint8_t> res_tlv(uint32_t vdevs, size_t len)
{
    // The value starts with word 1, since word 0 is not part of it. Word n therefore lies at byte
    // 4 x (n - 1), and a complete value is 4 bytes shorter than the host's words.
    std::vector<uint8_t> res(len, 0);
    // Only the low byte of word 1 is set, which is enough for the small counts used here; a length
    // of 0 gives an empty value.
    if (len > 0)
        res[0] = static_cast<uint8_t>(vdevs);
    return res;
}

TEST_F(PcieWmiInitSent, ALaterWmiInitAttachesNothingAndReportsTheFirstStatus)
{
    ASSERT_EQ(fill({{1, 2}, {2, 10}}), 0u);
    // This mark makes the command count as a later one: attach and sizing are skipped, and the
    // ready event is still sent.
    dev->soc_attached = 1;
    // A value found nowhere else in the set-up, so the status byte in the event can only come from
    // here.
    dev->init_status = 7;
    const uint32_t peers = dev->res.num_peers;
    const std::vector<uint8_t> res = res_tlv(9, WLAN_DEV_HOST_RES_BYTES - 4);
    wlan_init_cmd cmd = {};
    // The command only points into the vector, which has to live until the processing has
    // returned.
    cmd.res = res.data();
    cmd.res_len = (uint32_t)res.size();
    wlan_dev_init_cmd_process(dev, &cmd);
    const auto ev = pcie_dev::events();
    ASSERT_EQ(ev.size(), 1u) << "no tracer announcement";
    EXPECT_EQ(ev[0].id, 2u);
    // Offset 0x24 is the status word: 4 bytes of header, 8 of version, 16 of namespace and 8 of
    // address come before it.
    EXPECT_EQ(ev[0].payload[0x24], 7u);
    // The nine vdevs of this command would have changed the number of peers if the configuration
    // had been filled again.
    EXPECT_EQ(dev->res.num_peers, peers);
    EXPECT_EQ(dev->host_res[1], 9u) << "the host's words are kept";
}

TEST_F(PcieWmiInitSent, AShortResourceTlvReadsItsMissingWordsAsZero)
{
    std::vector<uint8_t> res = res_tlv(3, 8);
    // Byte 4 is the low byte of word 2; the value of 8 bytes ends with this word.
    res[4] = 40; /* w2 */
    // A non-zero pattern, so that words which are merely left alone cannot pass for words read as
    // zero.
    memset(dev->host_res, 0xAB, sizeof dev->host_res);
    wlan_init_cmd cmd = {};
    cmd.res = res.data();
    cmd.res_len = (uint32_t)res.size();
    dev->soc_attached = 1; /* keep the module init out of this process */
    wlan_dev_init_cmd_process(dev, &cmd);
    EXPECT_EQ(dev->host_res[1], 3u);
    EXPECT_EQ(dev->host_res[2], 40u);
    for (uint32_t i = 3; i < WLAN_DEV_HOST_RES_WORDS; i++)
        ASSERT_EQ(dev->host_res[i], 0u) << i;
    /* A longer one is kept up to 336 bytes. */
    std::vector<uint8_t> longer(2000, 0x11);
    cmd.res = longer.data();
    cmd.res_len = (uint32_t)longer.size();
    wlan_dev_init_cmd_process(dev, &cmd);
    // The last word comes from the TLV too, so the copy fills the array to its end and drops the
    // rest of the 2000 bytes.
    EXPECT_EQ(dev->host_res[WLAN_DEV_HOST_RES_WORDS - 1], 0x11111111u);
}

TEST_F(PcieWmiInitSent, NoReadyBufferRecordsAnErrorTraceAndTheRestStillRuns)
{
    htc_rig::thread_as be(2); /* a thread that gets no event buffer */
    // Both positions are taken before the command runs, so that only its own trace entry and log
    // messages count.
    const uint32_t traces = cmnos_error_trace.index;
    const uint32_t m = pcie_log::mark();
    const std::vector<uint8_t> res = res_tlv(1, WLAN_DEV_HOST_RES_BYTES - 4);
    wlan_init_cmd cmd = {};
    cmd.res = res.data();
    cmd.res_len = (uint32_t)res.size();
    dev->soc_attached = 1;
    wlan_dev_init_cmd_process(dev, &cmd);
    // Compared for change only, since the index of the error trace wraps.
    EXPECT_NE(cmnos_error_trace.index, traces);
    EXPECT_TRUE(pcie_dev::events().empty());
    EXPECT_EQ(pcie_log::find(m, "g_ini_iteminfo is not allocated. No need to print").size(), 1u);
    // The link monitor is set up after the ready event was due, so these values show that the
    // missing buffer did not cut the processing short.
    EXPECT_EQ(wlan_wmi_link_monitor.period_a, 2000u);
    EXPECT_EQ(wlan_wmi_link_monitor.period_b, 5000u);
    EXPECT_EQ(wlan_wmi_link_monitor.enabled, 1u);
}

}  // namespace

namespace {

std::vector<std::string> notes()
{
    std::vector<std::string> out;
    // The counter may run past the array, so the number of slots bounds the read.
    for (uint32_t i = 0; i < wlan_log_st.note_count && i < WLAN_LOG_NOTES; i++)
        out.push_back(wlan_log_st.notes[i]);
    return out;
}

uint32_t buf_word(uint32_t buf, uint32_t word)
{
    uint32_t v;
    // The buffers are plain bytes, so a word is copied out rather than read through a cast
    // pointer.
    memcpy(&v, wlan_log_st.bufs[buf] + 4 * word, 4);
    return v;
}

TEST_F(PcieWmiInitSent, TheBinaryLogOpensOnceWithItsBuffersAndStaysClosedInFactoryTest)
{
    struct row {
        const char *what;
        uint8_t fw_mode;
        uint32_t option;
        std::vector<std::string> notes;
        uint32_t bufs;
        // A non-zero option word adds three words before the last one. Such a row thus has eight
        // words instead of five, and the write position moves with them.
        std::vector<uint32_t> head; /* the words behind the five free ones, before the time */
    };
    const row rows[] = {
        {"mission mode",
         0,
         0,
         {"wlan_log:wlan_log_init, mission mode", "wlan_log:wlan_log_init, wlan log initialized"},
         WLAN_LOG_BUFS,
         {0, 4, 0x140C864Bu, 0, 0x10008u}},
        {"mission mode with an option word",
         0,
         0x77,
         {"wlan_log:wlan_log_init, mission mode", "wlan_log:wlan_log_init, wlan log initialized"},
         WLAN_LOG_BUFS,
         {0, 4, 0x140C864Bu, 0, 0x20004u, 0x77, 0, 0x10008u}},
        {"factory test", 1, 0, {"wlan_log:wlan_log_init, ftm mode, will not initialize wlan log"}, 0, {}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        // Forgets that the log was already opened; without this only the first row would open it.
        wlan_log_forget();
        plat_ctx.fw_mode = r.fw_mode;
        wlan_log_st.option_word = r.option;
        wlan_log_init();
        // The second call must do nothing. If it ran again, the notes would appear twice and the
        // check on them would fail.
        wlan_log_init(); /* once per image life */
        EXPECT_EQ(notes(), r.notes);
        // Set in factory test as well, although no buffer exists there: it records that the init
        // has run, not that the log is usable.
        EXPECT_EQ(wlan_log_st.inited, 1u);
        ASSERT_EQ(wlan_log_st.nbufs, r.bufs);
        for (uint32_t b = 0; b < r.bufs; b++) {
            std::vector<uint32_t> head;
            for (uint32_t w = 0; w < r.head.size(); w++)
                head.push_back(buf_word(b, WLAN_LOG_BUF_SKIP_WORDS + w));
            // Each buffer gets the same head, so whichever one is read first can be understood by
            // itself.
            ASSERT_EQ(head, r.head) << b;
        }
        if (r.bufs != 0)
            EXPECT_EQ(wlan_log_st.write_pos, 4 * (WLAN_LOG_BUF_SKIP_WORDS + r.head.size() + 2));
    }
    // The mode is a global, and the last row left it at factory test.
    plat_ctx.fw_mode = 0;
}

/* Arena 0 with room for three log buffers: the fourth is refused, the log
 * init ends with its note and keeps the three, and the WMI init goes on
 * to the INI note and the link monitor. */
TEST_F(PcieWmiInitSent, ARefusedLogBufferEndsTheLogInitAndTheWmiInitGoesOn)
{
    wlan_log_forget();
    // Room for three buffers, each with 4 bytes on top, and 8 bytes to spare.
    const uint32_t keep = 3 * (WLAN_LOG_BUF_BYTES + 4) + 8;
    const uint32_t remaining = cmnos_allocram_arenas[0].remaining;
    ASSERT_GT(remaining, keep);
    // Uses up the arena except for that room. Rounding the request down to a multiple of 8 leaves
    // up to 7 bytes more, so at most 15 spare bytes remain, far too few for a fourth buffer.
    ASSERT_NE(cmnos_allocram_base_with_alignment_recurse(0, (remaining - keep) & ~7u, 8), nullptr);
    // Zeroed, so that the values checked below must come from this run.
    memset(&wlan_wmi_link_monitor, 0, sizeof wlan_wmi_link_monitor);
    const uint32_t m = pcie_log::mark();
    const std::vector<uint8_t> res = res_tlv(1, WLAN_DEV_HOST_RES_BYTES - 4);
    wlan_init_cmd cmd = {};
    cmd.res = res.data();
    cmd.res_len = (uint32_t)res.size();
    dev->soc_attached = 1;
    wlan_dev_init_cmd_process(dev, &cmd);
    EXPECT_EQ(notes(),
              (std::vector<std::string>{"wlan_log:wlan_log_init, mission mode",
                                        "wlan_log:Buffer allocation for wlan log buffer failed"}));
    // The three buffers already handed out are kept, and the log still counts as initialised, so a
    // later init does not try for the fourth again.
    EXPECT_EQ(wlan_log_st.nbufs, 3u);
    EXPECT_EQ(wlan_log_st.inited, 1u);
    // Word 2 of the head is the same constant as in the test above, so the buffers obtained before
    // the failure are fully headed.
    for (uint32_t b = 0; b < 3; b++)
        ASSERT_EQ(buf_word(b, WLAN_LOG_BUF_SKIP_WORDS + 2), 0x140C864Bu) << b;
    EXPECT_EQ(pcie_log::find(m, "g_ini_iteminfo is not allocated. No need to print").size(), 1u);
    EXPECT_EQ(wlan_wmi_link_monitor.period_a, 2000u);
    EXPECT_EQ(wlan_wmi_link_monitor.period_b, 5000u);
    EXPECT_EQ(wlan_wmi_link_monitor.enabled, 1u);
    EXPECT_EQ(pcie_dev::event_ids(), std::vector<uint32_t>{2u}) << "the ready event still goes out";
}

}  // namespace
