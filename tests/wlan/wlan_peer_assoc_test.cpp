/*
 * Peer association: the confirmation event's bytes, refusals of missing and
 * dying peers, phymode correction with the kick-out report, the rate steps
 * (legacy count, HT MCS bitmap, HE and EHT records), the deferred TDLS
 * confirmation through thread message 136, and the WAL peer parameters
 * derived from the command (partial AID, MPDU density, maximum MPDU length,
 * A-MPDU exponent), the order of the WAL peer's groups with the history
 * entry, a station's HE extras, the IBSS summary and the counting of an
 * AP's stations with the GreenAP hand-over.
 *
 * The test keeps its own vdevs and peers; association's neighbour table is
 * replaced by recorders (vdev and peer lookup, WAL parameters, events,
 * kick-out, rate-control post, TID set-up, vdev event handlers, history,
 * listen interval, HE operation, CCK in HT mode, device context, GreenAP,
 * IBSS summary).
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/wmi_host.h"
#include "host/wmi_host_peer.h"
#include "hostif/wmi/wmi_dispatch.h"
#include "hostif/wmi/wmi_tlv.h"
#include "hostif/wmi/wmi_tlv_defs.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/log/wlan_log_mem.h"
#include "platform/util/plat_module_idx_testing.h"
#include "tests/support/wmi_evt_capture.h"
#include "tests/wal/wal_test_env.h"
#include "tests/wlan/wlan_log_capture.h"
#include "wal/wal_peer.h"
#include "wal/wal_peer_mgmt.h"
#include "wal/wal_peer_testing.h"
#include "wal/wal_vdev.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_peer_assoc.h"
#include "wlan/wlan_vdev.h"

namespace {

using wlan_test::logs_since;
using wmi_capture::bytes;
using wmi_capture::le_words;

/* ---- recorders ------------------------------------------------------------------------ */

struct call {
    // The tag that calls_of and index_of compare with. The recorders below also write "hist",
    // "listen", "heops", "cck", "gap" and "ibss".
    std::string what;       /* "param", "event", "kickout", "rc", "tid", "notify" */
    // Their meaning follows the tag: id and value for "param", id and length for "event", the AID
    // for "kickout". "cck" and "gap" pack several arguments into b.
    uint32_t a, b;
    // A copy of the event's payload, or of the MAC address for "hist"; empty for the other tags.
    bytes data;
};
// All recorders append to this one list, so the position of a call also gives its order against
// calls of other kinds.
std::vector<call> g_calls;

wlan_vdev g_vdevs[4];
wlan_bss_info g_bss[4];
wlan_peer g_peers[4];
wal_peer g_wal_peers[4];
// Entries of g_peers that are in use. The lookup stops here, and add_peer takes the next entry
// without a check, so a test may add at most four peers after a SetUp.
uint32_t g_npeers;
// fake_rc copies the block here, so tests can read it after the association has returned.
rc_peer_params g_last_blk;

wlan_vdev *fake_vdev_get(uint32_t id) { return id < 4 ? &g_vdevs[id] : nullptr; }
// Both the vdev pointer and the address have to match. Moving a peer to another vdev is therefore
// enough to make it missing, as the refusal test does.
wlan_peer *fake_peer_find(wlan_vdev *vdev, const uint8_t mac[6])
{
    for (uint32_t i = 0; i < g_npeers; i++)
        if (g_peers[i].vdev == vdev && memcmp(g_peers[i].mac, mac, 6) == 0)
            return &g_peers[i];
    return nullptr;
}
// Only records; the WAL peer stays as it was. real_set_param at the end of the file is the variant
// that applies the value too.
void fake_set_param(wal_peer *, uint32_t id, uint32_t value) { g_calls.push_back({"param", id, value, {}}); }
void fake_event(uint32_t id, const uint8_t *p, uint32_t len) { g_calls.push_back({"event", id, len, bytes(p, p + len)}); }
void fake_kickout(wlan_peer *peer) { g_calls.push_back({"kickout", peer->aid, 0, {}}); }
void fake_rc(wlan_peer *, const rc_peer_params *blk)
{
    g_last_blk = *blk;
    g_calls.push_back({"rc", blk->phymode, blk->ni_flags, {}});
}
void fake_tid(wal_peer *) { g_calls.push_back({"tid", 0, 0, {}}); }
void fake_notify(wlan_vdev *, wlan_peer *, uint32_t code) { g_calls.push_back({"notify", code, 0, {}}); }

/* The device context association counts in; null until a test gives one. */
wlan_ctx *g_dev;
// Expects vdev 1, the one the tests associate on; an association that succeeds on another vdev
// would fail here and not in the test's own checks.
void fake_history(uint32_t event, const uint8_t mac[6], uint32_t type, wlan_vdev *vdev)
{
    g_calls.push_back({"hist", event, type, bytes(mac, mac + 6)});
    EXPECT_EQ(vdev, &g_vdevs[1]);
}
void fake_listen(wlan_vdev *vdev, uint32_t intval) { g_calls.push_back({"listen", vdev->vdev_id, intval, {}}); }
void fake_he_ops(wlan_vdev *vdev, uint32_t he_ops) { g_calls.push_back({"heops", vdev->vdev_id, he_ops, {}}); }
// Packs enable above the lowest rate index, so enable 1 with index 3 reads as 0x103.
uint32_t fake_cck(wal_pdev *, uint32_t module_id, uint32_t enable, uint32_t min_rix)
{
    g_calls.push_back({"cck", module_id, enable << 8 | min_rix, {}});
    return 1;
}
wlan_ctx *fake_dev_get(const wlan_vdev *) { return g_dev; }
void fake_ibss(wlan_vdev *vdev) { g_calls.push_back({"ibss", vdev->vdev_id, 0, {}}); }
// Packs state, mode and option into one word: state 2 with mode 0 and option 0 reads as 0x020000.
int fake_gap(wlan_pdev *pdev, uint32_t state, uint32_t mode, uint32_t option)
{
    g_calls.push_back({"gap", pdev->mac_id, state << 16 | mode << 8 | option, {}});
    return 0;
}

// The initializers go by position and have to follow the member order of wlan_peer_assoc_ops.
// conf_post is not among them; the parameter-thread test takes it from the default table.
const wlan_peer_assoc_ops k_ops = {fake_vdev_get, fake_peer_find, fake_set_param, fake_event,  fake_kickout,
                                   fake_rc,       fake_tid,       fake_notify,    fake_history, fake_listen,
                                   fake_he_ops,   fake_cck,       fake_dev_get,   fake_gap,     fake_ibss};

// Returns copies, so the result stays valid after g_calls is cleared.
std::vector<call> calls_of(const std::string &what)
{
    std::vector<call> out;
    for (auto &c : g_calls)
        if (c.what == what)
            out.push_back(c);
    return out;
}
/* Values given to WAL parameter id, in order. */
std::vector<uint32_t> param_values(uint32_t id)
{
    std::vector<uint32_t> out;
    for (auto &c : g_calls)
        if (c.what == "param" && c.a == id)
            out.push_back(c.b);
    return out;
}
// The same parameter can be written more than once in one association, and the last write is what
// the WAL peer is left with. A parameter that was not written fails here, so a check for 0 also
// proves that the write took place.
uint32_t last_param(uint32_t id)
{
    auto v = param_values(id);
    EXPECT_FALSE(v.empty()) << "parameter " << id;
    return v.empty() ? 0xDEADBEEFu : v.back();
}
// The event is five words: header, vdev id, two address words and the status at byte 16. A shorter
// one gives a value that matches neither 0 nor 1.
uint32_t status_of(const call &c) { return c.data.size() < 20 ? 0xDEADBEEFu : wmi_capture::rd32(c.data.data() + 16); }
// A missing call gives SIZE_MAX, which sorts after all recorded ones, so a test of order should
// also prove that the later call exists.
size_t index_of(const std::string &what, size_t from = 0)
{
    for (size_t i = from; i < g_calls.size(); i++)
        if (g_calls[i].what == what)
            return i;
    return SIZE_MAX;
}

/* ---- the command ------------------------------------------------------------------------ */

const uint8_t k_mac[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};

// The command as the parser would deliver it: the bytes of each structure and a table of entries
// pointing at them. Tests can thus give counts and lengths that disagree with the data without
// going through the parser. The entries borrow from the vectors, so the object has to outlive the
// call.
struct assoc_cmd {
    // Full length and all zero, so a field that a test does not set reads as 0.
    bytes fixed = bytes(WLAN_PEER_ASSOC_FIXED_LEN, 0);
    bytes legacy, ht, vht, he, eht, ml, partner;
    // Records in the HE, EHT and multi-link arrays. Their entries count records, while those of
    // the legacy and HT arrays count bytes.
    uint32_t he_n = 0, eht_n = 0, ml_n = 0;
    wmi_parsed_ent ents[WLAN_PEER_ASSOC_ENTS] = {};

    // The defaults describe a peer with AID 1 and two streams on vdev 1. The header has the tag in
    // its upper half and the length without its own four bytes in the lower. The address goes in
    // low byte first, so k_mac becomes 0x33221100 and 0x5544.
    assoc_cmd(uint32_t vdev_id = 1, const uint8_t *mac = k_mac)
    {
        set(0, WMI_TLV_TAG_PEER_ASSOC_CMD << 16 | (WLAN_PEER_ASSOC_FIXED_LEN - 4));
        set(PA_MAC_LO, (uint32_t)mac[0] | mac[1] << 8 | mac[2] << 16 | (uint32_t)mac[3] << 24);
        set(PA_MAC_HI, (uint32_t)mac[4] | mac[5] << 8);
        set(PA_VDEV_ID, vdev_id);
        set(PA_AID, 1);
        set(PA_NSS, 2);
    }
    // Takes a byte offset and stores the word low byte first, whatever the machine's byte order.
    // The offset is not checked and has to leave four bytes before the end.
    void set(uint32_t off, uint32_t v)
    {
        for (int i = 0; i < 4; i++)
            fixed[off + i] = (uint8_t)(v >> (8 * i));
    }
    // Appends a 16-byte record: a header with length 12, then the index, the receive map and the
    // transmit map. The count goes up with it, so array and count agree unless a test changes one.
    void add_mcs(bytes &arr, uint32_t &n, uint32_t bw, uint32_t rx, uint32_t tx)
    {
        bytes r = le_words({0x12u << 16 | 12u, bw, rx, tx});
        arr.insert(arr.end(), r.begin(), r.end());
        n++;
    }
    // An empty array becomes a null pointer with count 0. The table is filled anew by each run, so
    // a test may change the vectors between two runs; the pointers from an earlier build may then
    // be stale.
    wmi_parsed_ent *build()
    {
        ents[WLAN_PEER_ASSOC_ENT_FIXED] = {fixed.data(), 1, 0};
        ents[WLAN_PEER_ASSOC_ENT_LEGACY] = {legacy.empty() ? nullptr : legacy.data(), (uint32_t)legacy.size(), 0};
        ents[WLAN_PEER_ASSOC_ENT_HT] = {ht.empty() ? nullptr : ht.data(), (uint32_t)ht.size(), 0};
        ents[WLAN_PEER_ASSOC_ENT_VHT] = {vht.empty() ? nullptr : vht.data(), vht.empty() ? 0u : 1u, 0};
        ents[WLAN_PEER_ASSOC_ENT_HE] = {he.empty() ? nullptr : he.data(), he_n, 0};
        ents[WLAN_PEER_ASSOC_ENT_EHT] = {eht.empty() ? nullptr : eht.data(), eht_n, 0};
        ents[WLAN_PEER_ASSOC_ENT_ML] = {ml.empty() ? nullptr : ml.data(), ml_n, 0};
        ents[WLAN_PEER_ASSOC_ENT_PARTNER] = {nullptr, 0, 0};
        return ents;
    }
    void run() { wlan_peer_assoc(build(), (uint32_t)fixed.size()); }
};

// Bits of the word at PA_FLAGS. The authorized bit and the three width bits are the ones a phymode
// correction takes away.
#define F_AUTH (1u << 0)
#define F_HE (1u << 10)
#define F_HT (1u << 12)
#define F_40 (1u << 13)
#define F_VHT (1u << 25)
#define F_80 (1u << 26)
#define F_160 (1u << 30)

class PeerAssoc : public ::testing::Test {
protected:
    // Tests with a table of cases call this again for each row. It therefore has to rebuild all
    // the shared state, or a row would see the peers and calls of the one before it.
    void SetUp() override
    {
        g_calls.clear();
        g_npeers = 0;
        g_dev = nullptr;
        memset(&g_last_blk, 0, sizeof(g_last_blk));
        for (uint32_t i = 0; i < 4; i++) {
            memset((void *)&g_vdevs[i], 0, sizeof(g_vdevs[i]));
            memset((void *)&g_peers[i], 0, sizeof(g_peers[i]));
            memset((void *)&g_wal_peers[i], 0, sizeof(g_wal_peers[i]));
            g_bss[i] = wlan_bss_info{};
            g_vdevs[i].vdev_id = (uint8_t)i;
            // The starting point is an access point on 5180 MHz; tests of stations, of 2.4 GHz or
            // of 6 GHz change this after SetUp.
            g_vdevs[i].ic_opmode = WLAN_IC_OPMODE_AP;
            g_vdevs[i].bss_info = &g_bss[i];
            g_bss[i].chan_mhz = 5180;
        }
        // The last address byte enters the partial AID: 0x5A gives 0xA xor 0x5 = 15, and 15 × 32
        // plus AID 1 makes the 481 that is expected later.
        g_vdevs[1].mac_addr[5] = 0x5A;
        wlan_peer_assoc_ops_set(&k_ops);
    }
    // A null table brings the default operations back, so code running after the fixture does not
    // call into these recorders.
    void TearDown() override { wlan_peer_assoc_ops_set(nullptr); }

    // Pairs the next peer with the WAL peer of the same index. The objects are static, so the
    // pointer stays good, but the next SetUp wipes what it points to.
    wlan_peer *add_peer(uint32_t vdev_id = 1, const uint8_t *mac = k_mac, uint8_t type = 0)
    {
        wlan_peer *p = &g_peers[g_npeers];
        p->vdev = &g_vdevs[vdev_id];
        memcpy(p->mac, mac, 6);
        p->peer_type = type;
        p->wal_peer_ptr = &g_wal_peers[g_npeers];
        g_npeers++;
        return p;
    }
};

/* ---- the confirmation -------------------------------------------------------------------- */

TEST_F(PeerAssoc, AssociationAnswersStatusZeroGoldenBytes)
{
    wlan_peer *p = add_peer();
    assoc_cmd c;
    c.set(PA_FLAGS, F_AUTH | F_HT | F_40 | F_VHT | F_80);
    // Bit 1 has to be set for an HT peer of an access point to keep its width flags; without it
    // the flags compared below would lose F_40, F_80 and F_AUTH.
    c.set(PA_HT_CAPS, 0x2);
    c.set(PA_PHYMODE, 10);
    c.run();

    auto ev = calls_of("event");
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].a, 0x6006u);
    // The header holds tag 0x1B2 and length 16, the four words that follow it; the last word is
    // the status.
    EXPECT_EQ(ev[0].data, le_words({0x01B20010u, 1, 0x33221100u, 0x5544u, 0}));
    // Only the low four bits are this state; bits 4 to 9 are used by the 160 MHz stream test, so
    // the word is masked.
    EXPECT_EQ(p->assoc_state & 0xFu, 3u);
    EXPECT_EQ(p->aid, 1u);
    EXPECT_EQ(p->peer_flags, F_AUTH | F_HT | F_40 | F_VHT | F_80);
    ASSERT_EQ(calls_of("rc").size(), 1u);
    EXPECT_EQ(g_last_blk.phymode, 10u);
    EXPECT_EQ(g_last_blk.chan_mhz, 5180u);
    auto n = calls_of("notify");
    // One association tells the handlers twice, first with code 5 and then with code 6.
    ASSERT_EQ(n.size(), 2u);
    EXPECT_EQ(n[0].a, 5u);
    EXPECT_EQ(n[1].a, 6u);
    EXPECT_TRUE(calls_of("kickout").empty());
    EXPECT_EQ(calls_of("tid").size(), 1u);
    /* Handlers hear of it before the host does. */
    EXPECT_LT(index_of("notify"), index_of("event"));
}

TEST_F(PeerAssoc, ConfirmationSenderBytes)
{
    const uint8_t mac[6] = {0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
    wlan_peer_assoc_conf_send(7, mac, 1);
    auto ev = calls_of("event");
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].b, 20u);
    // The address fills six of the eight bytes, so the upper half of its second word is zero.
    EXPECT_EQ(ev[0].data, le_words({0x01B20010u, 7, 0xDDCCBBAAu, 0xFFEEu, 1}));
}

struct refuse_case {
    const char *name;
    // Breaks one condition on a peer that add_peer has just made. The lambdas capture nothing and
    // so convert to this plain pointer.
    void (*prep)(wlan_peer *p);
};

TEST_F(PeerAssoc, MissingOrDyingPeerAnswersStatusOneAndChangesNothing)
{
    const refuse_case cases[] = {
        {"no peer", [](wlan_peer *p) { p->vdev = &g_vdevs[2]; }},
        {"delete in progress", [](wlan_peer *p) { p->state |= WLAN_PEER_ST_DEL_IN_PROG; }},
        {"no WAL peer", [](wlan_peer *p) { p->wal_peer_ptr = nullptr; }},
        {"WAL peer being deleted", [](wlan_peer *p) { p->wal_peer_ptr->flags |= WAL_PEER_F_DELETE_IN_PROGRESS; }},
    };
    for (const auto &rc : cases) {
        SCOPED_TRACE(rc.name);
        // Undoes what the row before did to the peer and empties the call list, so that exactly
        // one event can be asked for.
        SetUp();
        wlan_peer *p = add_peer();
        rc.prep(p);
        assoc_cmd c;
        c.set(PA_FLAGS, F_HT);
        // A non-zero AID and a flag make a partly applied command visible: the peer's AID has to
        // stay 0.
        c.set(PA_AID, 9);
        c.run();
        auto ev = calls_of("event");
        ASSERT_EQ(ev.size(), 1u);
        // The answer repeats vdev and address from the command, which works even when no peer was
        // found.
        EXPECT_EQ(ev[0].data, le_words({0x01B20010u, 1, 0x33221100u, 0x5544u, 1}));
        EXPECT_TRUE(calls_of("param").empty());
        EXPECT_TRUE(calls_of("rc").empty());
        EXPECT_EQ(p->aid, 0u);
        EXPECT_EQ(p->assoc_state, 0u);
    }
}

// Unlike a missing peer, which is answered with status 1, these conditions end the association
// before anything is recorded, the event included.
TEST_F(PeerAssoc, MissingVdevOrChannelGetsNoAnswer)
{
    add_peer();
    assoc_cmd none(9);
    none.run();
    g_vdevs[1].bss_info = nullptr;
    assoc_cmd nochan;
    nochan.run();
    // The structure is put back before the channel is zeroed, so the last run tests the zero
    // frequency alone.
    g_vdevs[1].bss_info = &g_bss[1];
    g_bss[1].chan_mhz = 0;
    assoc_cmd zero;
    zero.run();
    EXPECT_TRUE(g_calls.empty());
}

// The length in the structure's own header decides, not the size of the array behind it: the array
// is full-sized here, yet the command is dropped. The other two calls cover a null table and a
// table with an empty first entry.
TEST_F(PeerAssoc, ShortOrMissingFixedStructureIsIgnored)
{
    add_peer();
    assoc_cmd c;
    c.set(0, WMI_TLV_TAG_PEER_ASSOC_CMD << 16 | 8u); /* ends before the vdev id */
    c.run();
    wlan_peer_assoc(nullptr, 0);
    wmi_parsed_ent empty[WLAN_PEER_ASSOC_ENTS] = {};
    wlan_peer_assoc(empty, 0);
    EXPECT_TRUE(g_calls.empty());
}

TEST_F(PeerAssoc, FieldsPastAShortFixedStructureReadZero)
{
    wlan_peer *p = add_peer();
    assoc_cmd c;
    c.set(PA_FLAGS, F_HT);
    c.set(PA_HT_CAPS, 0x2);
    c.set(PA_PHYMODE, 4);
    c.set(PA_NUM_LEGACY, 200);    /* beyond the length the header gives: read as 0 */
    // The header's length leaves out its own four bytes, so the structure ends right before
    // PA_NUM_LEGACY. The 200 is still in memory but must not be read.
    c.set(0, WMI_TLV_TAG_PEER_ASSOC_CMD << 16 | (PA_NUM_LEGACY - 4u));
    c.run();
    auto ev = calls_of("event");
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(status_of(ev[0]), 0u);
    EXPECT_EQ(p->assoc_state & 0xFu, 3u);
}

/* ---- phymode correction -------------------------------------------------------------- */

struct phy_case {
    uint32_t chan, phymode, flags, new_phymode, err;
};

// Phymode 10 without the VHT flag falls back by band and HT flag: on 5180 MHz to 4 with HT and 0
// without, on 2412 MHz to 5 and 2. The peer still associates with status 0.
TEST_F(PeerAssoc, PhymodeWithoutItsFlagIsOverriddenAndKickedOutAfterConfirmation)
{
    const phy_case cases[] = {
        {5180, 10, F_AUTH | F_HT | F_40 | F_80, 4, 2},
        {5180, 10, F_AUTH | F_40, 0, 2},
        {2412, 10, F_AUTH | F_HT | F_40, 5, 2},
        {2412, 10, F_AUTH, 2, 2},
        {5180, 5, F_AUTH, 0, 3},
        {5180, 18, F_AUTH | F_VHT | F_HT | F_80, 8, 1},
    };
    for (const auto &pc : cases) {
        SCOPED_TRACE(pc.phymode * 1000 + pc.flags);
        SetUp();
        g_bss[1].chan_mhz = (uint16_t)pc.chan;
        wlan_peer *p = add_peer();
        assoc_cmd c;
        c.set(PA_FLAGS, pc.flags);
        c.set(PA_HT_CAPS, 0x2);
        c.set(PA_PHYMODE, pc.phymode);
        uint32_t mark = wlan_log_mem_written();
        c.run();
        // A correction takes away the authorized and width bits and leaves the rest. In the last
        // row F_AUTH, F_VHT, F_HT and F_80 become F_VHT and F_HT.
        const uint32_t want_flags = pc.flags & ~(F_AUTH | F_40 | F_80 | F_160);
        auto logs = logs_since(mark, "PEER_ASSOC Overridding phymode.");
        ASSERT_EQ(logs.size(), 1u);
        // logs_since matched only the beginning of the format; the whole of it is compared here
        // because it gives the arguments below their order.
        EXPECT_EQ(logs[0].fmt, "PEER_ASSOC Overridding phymode. Orig phy %d, new phy %d. Orig flag 0x%x, new flag "
                               "0x%x. Error:%d");
        EXPECT_EQ(logs[0].args, (std::vector<uint32_t>{pc.phymode, pc.new_phymode, pc.flags, want_flags, pc.err}));
        EXPECT_EQ(g_last_blk.phymode, pc.new_phymode);
        EXPECT_EQ(p->peer_flags, want_flags);
        auto ev = calls_of("event");
        ASSERT_EQ(ev.size(), 1u);
        EXPECT_EQ(status_of(ev[0]), 0u);
        ASSERT_NE(index_of("kickout"), SIZE_MAX);
        // The kick-out has to come after the confirmation, so that the host first learns that the
        // association ended.
        EXPECT_GT(index_of("kickout"), index_of("event"));
        EXPECT_EQ(p->assoc_state & 0xFu, 3u);
    }
}

// No width flag is set, and phymode 10 still stands: the missing F_80 alone is no reason for a
// correction when VHT is there.
TEST_F(PeerAssoc, ConsistentPhymodeIsKeptWithoutKickout)
{
    add_peer();
    assoc_cmd c;
    c.set(PA_FLAGS, F_HT | F_VHT);
    c.set(PA_HT_CAPS, 0x2);
    c.set(PA_PHYMODE, 10);
    uint32_t mark = wlan_log_mem_written();
    c.run();
    EXPECT_TRUE(logs_since(mark, "PEER_ASSOC Overridding").empty());
    EXPECT_TRUE(calls_of("kickout").empty());
    EXPECT_EQ(g_last_blk.phymode, 10u);
}

// The authorized bit goes together with the width bits. Parameter 7 is then 1, where an authorized
// peer gets 2 in FieldParametersAndGenerationBitmap.
TEST_F(PeerAssoc, ApHtPeerWithoutHtCapBit1LosesWidthFlags)
{
    wlan_peer *p = add_peer();
    assoc_cmd c;
    c.set(PA_FLAGS, F_AUTH | F_HT | F_40);
    c.set(PA_HT_CAPS, 0x0);
    c.set(PA_PHYMODE, 6);
    c.run();
    EXPECT_EQ(p->peer_flags, F_HT);
    EXPECT_EQ(last_param(39), 0u);
    EXPECT_EQ(last_param(7), 1u);
}

/* ---- rates ------------------------------------------------------------------------ */

TEST_F(PeerAssoc, ThirteenLegacyRatesAssociateWithoutRateSet)
{
    wlan_peer *p = add_peer();
    assoc_cmd c;
    c.set(PA_FLAGS, F_HT);
    c.set(PA_HT_CAPS, 0x2);
    c.set(PA_PHYMODE, 4);
    // Twelve is the largest count accepted. One more leaves the legacy set empty and also stops
    // the HT step, so the two valid HT indexes do not appear in the bitmap either.
    c.set(PA_NUM_LEGACY, 13);
    c.legacy = {2, 4, 11, 22, 12, 18, 24, 36, 48, 72, 96, 108, 108};
    c.set(PA_NUM_HT, 2);
    c.ht = {0, 1};
    uint32_t mark = wlan_log_mem_written();
    c.run();
    EXPECT_EQ(g_last_blk.legacy_rate_set, 0u);
    for (uint8_t b : g_last_blk.ht_mcs_set)
        EXPECT_EQ(b, 0u);
    EXPECT_TRUE(logs_since(mark, "PEER_ASSOC ni_legacy_rate_set").empty());
    EXPECT_EQ(p->assoc_state & 0xFu, 3u);
    auto ev = calls_of("event");
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(status_of(ev[0]), 0u);
}

// Rates are in units of 500 kbit/s, and each of the twelve known ones has its own bit, in the
// order listed here. The top bit of a rate byte marks a basic rate and is ignored, so 0x80 | 108
// still sets bit 11.
TEST_F(PeerAssoc, TwelveLegacyRatesBuildTheRateSet)
{
    add_peer();
    assoc_cmd c;
    c.set(PA_NUM_LEGACY, 12);
    c.legacy = {2, 4, 11, 22, 12, 18, 24, 36, 48, 72, 96, 0x80 | 108};
    uint32_t mark = wlan_log_mem_written();
    c.run();
    EXPECT_EQ(g_last_blk.legacy_rate_set, 0xFFFu);
    EXPECT_EQ(logs_since(mark, "PEER_ASSOC ni_legacy_rate_set").size(), 1u);
}

// Three legacy bytes set bits 0 to 2, hence 0x7. HT index 3 is bit 3 of byte 0 (0x08) and index 9
// is bit 1 of byte 1 (0x02). Reading up to the claimed counts would run past both arrays.
TEST_F(PeerAssoc, RateCountsAreBoundedByTheArrays)
{
    add_peer();
    assoc_cmd c;
    c.set(PA_FLAGS, F_HT);
    c.set(PA_HT_CAPS, 0x2);
    c.set(PA_NUM_LEGACY, 12);
    c.legacy = {2, 4, 11};        /* the host claims 12 */
    c.set(PA_NUM_HT, 16);
    c.ht = {3, 9};                /* the host claims 16 */
    c.run();
    EXPECT_EQ(g_last_blk.legacy_rate_set, 0x7u);
    const uint8_t want[10] = {0x08, 0x02, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(memcmp(g_last_blk.ht_mcs_set, want, 10), 0);
}

// The bitmap is ten bytes, 80 indexes. 0 and 7 give 0x81, 79 is the top bit of the last byte, and
// 80 would already be written behind it. The fields checked below have to stay 0.
TEST_F(PeerAssoc, HtMcsIndexOutsideTheBitmapIsSkipped)
{
    add_peer();
    assoc_cmd c;
    c.set(PA_FLAGS, F_HT);
    c.set(PA_HT_CAPS, 0x2);
    c.set(PA_NUM_HT, 7);
    c.ht = {0, 7, 79, 80, 81, 200, 255};
    c.run();
    const uint8_t want[10] = {0x81, 0, 0, 0, 0, 0, 0, 0, 0, 0x80};
    EXPECT_EQ(memcmp(g_last_blk.ht_mcs_set, want, 10), 0);
    EXPECT_EQ(g_last_blk.user_start_rate, 0u);
    EXPECT_EQ(g_last_blk.user_start_rate_valid, 0u);
    EXPECT_EQ(calls_of("event").size(), 1u);
}

// Indexes 16 to 19 would fit the bitmap and are left out because of the count alone: 0 to 15 fill
// two bytes.
TEST_F(PeerAssoc, SixteenHtIndexesAtMost)
{
    add_peer();
    assoc_cmd c;
    c.set(PA_FLAGS, F_HT);
    c.set(PA_HT_CAPS, 0x2);
    c.set(PA_NUM_HT, 20);
    for (uint8_t i = 0; i < 20; i++)
        c.ht.push_back(i);
    c.run();
    const uint8_t want[10] = {0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(memcmp(g_last_blk.ht_mcs_set, want, 10), 0);
}

TEST_F(PeerAssoc, EhtLogsOnlyTheRecordsCopied)
{
    add_peer();
    assoc_cmd c;
    c.set(PA_FLAGS, F_HE | F_VHT | F_HT);
    c.set(PA_HT_CAPS, 0x2);
    // Bit 0 of the extended flags makes the peer an EHT one; without it the records are not what
    // is being tested.
    c.set(PA_EXT_FLAGS, 1);
    c.set(PA_PHYMODE, 27);      /* needs two records */
    c.add_mcs(c.eht, c.eht_n, 0, 0x111, 0x222);
    c.add_mcs(c.eht, c.eht_n, 1, 0x333, 0x444);
    uint32_t mark = wlan_log_mem_written();
    c.run();
    auto logs = logs_since(mark, "PEER_ASSOC :eht_mcs_nss_set.map");
    ASSERT_EQ(logs.size(), 2u);
    // The log gives the index, then the transmit map, then the receive map, the reverse of the
    // record. The block for rate control takes the receive map, 0x111.
    EXPECT_EQ(logs[0].args, (std::vector<uint32_t>{0, 0x222, 0x111}));
    EXPECT_EQ(logs[1].args, (std::vector<uint32_t>{1, 0x444, 0x333}));
    EXPECT_EQ(g_last_blk.eht_mcs_nss[0], 0x111u);
    EXPECT_EQ(g_last_blk.eht_mcs_nss[1], 0x333u);
    EXPECT_EQ(last_param(92), 0u);
    EXPECT_EQ(last_param(93), 0u);
    EXPECT_EQ(logs_since(mark, "PEER_ASSOC peer_eht_cap_").size(), 5u);
}

TEST_F(PeerAssoc, EhtRecordsFewerThanThePhymodeNeedsAreNotCopied)
{
    add_peer();
    assoc_cmd c;
    c.set(PA_FLAGS, F_HE);
    c.set(PA_EXT_FLAGS, 1);
    c.set(PA_PHYMODE, 29);      /* needs three */
    // One record where three are needed: nothing is copied, not even the record that is there.
    c.add_mcs(c.eht, c.eht_n, 0, 0x111, 0x222);
    uint32_t mark = wlan_log_mem_written();
    c.run();
    EXPECT_TRUE(logs_since(mark, "PEER_ASSOC :eht_mcs_nss_set.map").empty());
    EXPECT_EQ(g_last_blk.eht_mcs_nss[0], 0u);
}

TEST_F(PeerAssoc, HeRecordCountIsBoundedByTheArrayAnd160StreamsCounted)
{
    wlan_peer *p = add_peer();
    assoc_cmd c;
    c.set(PA_FLAGS, F_HE | F_VHT | F_HT | F_160 | F_80 | F_40);
    c.set(PA_HT_CAPS, 0x2);
    c.set(PA_HE_PHY, 0x1Eu);
    c.set(PA_PHYMODE, 20);      /* needs two */
    c.set(PA_NUM_HE_MCS, 3);    /* claims three, carries two */
    c.add_mcs(c.he, c.he_n, 0, 0xFFF0, 0xFFF0);
    // A stream map has two bits per stream, and 3 means not supported. 0xFFF5 ends in binary 0101,
    // two streams with value 1, so the count is 2. The log shows 0xFFF5, which proves that the
    // second record was used.
    c.add_mcs(c.he, c.he_n, 1, 0xFFF5, 0xFFF5);  /* two streams at 160 MHz */
    uint32_t mark = wlan_log_mem_written();
    c.run();
    auto logs = logs_since(mark, "HE160NSS");
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].args, (std::vector<uint32_t>{2, 0xFFF5}));
    EXPECT_EQ(g_last_blk.nss_160, 2u);
    EXPECT_EQ((p->assoc_state >> 4) & 0x3Fu, 0x3u);
    // Transmit and receive maps share one word, 16 bits each.
    EXPECT_EQ(g_last_blk.he_mcs_nss[0], 0xFFF0FFF0u);
    EXPECT_EQ(last_param(92), 0u);
}

/* ---- deferred TDLS confirmation ------------------------------------------------------ */

TEST_F(PeerAssoc, TdlsConfirmationOnlyAfterMessage136)
{
    wlan_peer *p = add_peer(1, k_mac, WLAN_PEER_TYPE_TDLS);
    assoc_cmd c;
    c.run();
    EXPECT_TRUE(calls_of("event").empty());
    EXPECT_EQ(calls_of("rc").size(), 1u);
    // Rate control has run, but the event is held back, and this flag marks the peer as waiting
    // for the message.
    EXPECT_TRUE(p->state & WLAN_PEER_ST_ASSOC_DEFER);

    uint8_t msg[WLAN_PEER_ASSOC_CONF_MSG_LEN];
    // The test fills the message and hands it to the handler itself, in place of the thread that
    // would deliver it. The handler sends the event and clears the flag.
    wlan_peer_assoc_conf_msg_fill(p, msg);
    wlan_peer_assoc_conf_msg_hdlr(nullptr, msg, sizeof(msg));
    auto ev = calls_of("event");
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].data, le_words({0x01B20010u, 1, 0x33221100u, 0x5544u, 0}));
    EXPECT_FALSE(p->state & WLAN_PEER_ST_ASSOC_DEFER);
}

// The WAL applies parameter 0 (the QoS capability, which makes the data
// path take the peer as associated) on its peer-parameter thread.  An
// association run on another thread leaves it in that thread's queue, and
// its confirmation goes into the same queue behind it, so that the host is
// not told before the data path knows; run on that thread, the
// confirmation goes at once.
TEST_F(PeerAssoc, OffTheParameterThreadTheConfirmationQueuesBehindParameterZero)
{
    add_peer();
    // Back to the default table first, because its conf_post, which queues the confirmation, is
    // wanted in a copy of k_ops that does not have it.
    wlan_peer_assoc_ops_set(nullptr);
    wlan_peer_assoc_ops ops = k_ops;
    ops.conf_post = wlan_peer_assoc_ops_get()->conf_post;
    // Records as usual and in addition does what the WAL does for parameter 0 off its thread: it
    // puts a message into that thread's queue. The lambda captures nothing, so it can be stored as
    // a plain function pointer.
    ops.set_param = [](wal_peer *, uint32_t id, uint32_t value) {
        fake_set_param(nullptr, id, value);
        if (id == 0 && cmnos_thread_get_current_id() != WAL_PEER_PARAM_THREAD)
            cmnos_thread_msg_send(cmnos_thread_get_by_id(WAL_PEER_PARAM_THREAD), WAL_PEER_PARAM_MSG, 0, 0, 0, 0);
    };
    wlan_peer_assoc_ops_set(&ops);
    wal_test::stand_in_threads threads;
    threads.install({WAL_PEER_PARAM_THREAD});
    /* A foreign thread's block comes from arena 0. */
    alignas(64) static uint8_t arena0[64 * 1024];
    cmnos_allocram_arena_set(0, arena0, sizeof(arena0), 8, 0);

    // Thread 1 is not the parameter thread, so both the parameter and the confirmation have to be
    // queued.
    wal_test::on_thread(1, [] {
        assoc_cmd c;
        c.run();
    });
    EXPECT_TRUE(calls_of("event").empty()) << "the confirmation waits behind parameter 0";
    // Takes the messages out of the queue; the check at the end can therefore expect an empty one.
    const auto queued = threads.take(WAL_PEER_PARAM_THREAD);
    ASSERT_EQ(queued.size(), 2u);
    // The position in the queue is what counts: the parameter's message has to be served before
    // the confirmation.
    EXPECT_EQ(queued[0].id, (uint32_t)WAL_PEER_PARAM_MSG);
    EXPECT_EQ(queued[1].id, (uint32_t)WLAN_PEER_ASSOC_CONF_MSG_ID);
    wlan_peer_assoc_conf_msg_hdlr(
        nullptr, const_cast<uint8_t *>(queued[1].payload.data()), (uint16_t)queued[1].payload.size());
    auto ev = calls_of("event");
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].data, le_words({0x01B20010u, 1, 0x33221100u, 0x5544u, 0}));
    EXPECT_FALSE(g_peers[0].state & WLAN_PEER_ST_ASSOC_DEFER);

    // Drops the first confirmation, so that the second run's event is counted alone. The same peer
    // is associated again, so no new one is added.
    g_calls.clear();
    wal_test::on_thread(WAL_PEER_PARAM_THREAD, [] {
        assoc_cmd c;
        c.run();
    });
    EXPECT_EQ(calls_of("event").size(), 1u) << "on the parameter thread itself it goes at once";
    EXPECT_TRUE(threads.take(WAL_PEER_PARAM_THREAD).empty());
}

// Three messages that must send nothing: one cut to 4 bytes, a null pointer with a length that
// looks sufficient, and a full-sized one of zeros.
TEST_F(PeerAssoc, ShortMessage136IsDropped)
{
    wlan_peer *p = add_peer(1, k_mac, WLAN_PEER_TYPE_TDLS);
    uint8_t msg[WLAN_PEER_ASSOC_CONF_MSG_LEN];
    wlan_peer_assoc_conf_msg_fill(p, msg);
    wlan_peer_assoc_conf_msg_hdlr(nullptr, msg, 4);
    wlan_peer_assoc_conf_msg_hdlr(nullptr, nullptr, 128);
    memset(msg, 0, sizeof(msg));
    wlan_peer_assoc_conf_msg_hdlr(nullptr, msg, sizeof(msg));  /* no vdev */
    EXPECT_TRUE(calls_of("event").empty());
}

/* ---- bridge peers ------------------------------------------------------------------------ */

TEST_F(PeerAssoc, BridgePeerWithoutMultiLinkParametersGetsExactlyOneFailure)
{
    // The failure is reported once, with status 1, and before the peer changes: assoc_state stays
    // 0 and rate control is not called.
    wlan_peer *p = add_peer(1, k_mac, WLAN_PEER_TYPE_BRIDGE);
    assoc_cmd c;
    uint32_t mark = wlan_log_mem_written();
    c.run();
    auto ev = calls_of("event");
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(status_of(ev[0]), 1u);
    EXPECT_EQ(logs_since(mark, "peer_assoc for bridge peer failed").size(), 1u);
    EXPECT_EQ(p->assoc_state, 0u);
    EXPECT_TRUE(calls_of("rc").empty());
}

TEST_F(PeerAssoc, BridgePeerWithMultiLinkParametersAssociates)
{
    /* The block's module map comes from arena 0. */
    alignas(64) static uint8_t arena0[64 * 1024];
    cmnos_allocram_arena_set(0, arena0, sizeof(arena0), 8, 0);
    /* A map an earlier test made lived in that test's arena. */
    plat_module_idx_reset();
    add_peer(1, k_mac, WLAN_PEER_TYPE_BRIDGE);
    assoc_cmd c;
    // The length of 28 stands for the seven words behind the header: the flags, 0x77 and five
    // zeros. 0x77 has to come out again as parameter 114.
    c.ml = le_words({0x12u << 16 | 28u, WLAN_PEER_ASSOC_ML_F_MLO | WLAN_PEER_ASSOC_ML_F_BRIDGE, 0x77, 0, 0, 0, 0, 0});
    c.ml_n = 1;
    c.run();
    auto ev = calls_of("event");
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(status_of(ev[0]), 0u);
    EXPECT_EQ(last_param(114), 0x77u);
    EXPECT_NE(g_wal_peers[0].pause.all_tids_block_module_bitmap, 0u) << "its TIDs start blocked";
}

/* ---- derived WAL parameters ---------------------------------------------------------- */

TEST_F(PeerAssoc, PartialAid)
{
    const uint8_t vmac[6] = {0, 0, 0, 0, 0, 0x5A};
    const uint8_t pmac[6] = {0, 0, 0, 0, 0x80, 0x12};
    // On an access point the low and high halves of the last vdev address byte are combined by
    // exclusive or: 0xA ^ 0x5 = 15, times 32 is 480, plus the AID, modulo 512. AID 40 wraps to 520
    // - 512 = 8.
    EXPECT_EQ(wlan_peer_assoc_partial_aid(1, 1, vmac, pmac), 481u);
    EXPECT_EQ(wlan_peer_assoc_partial_aid(1, 0, vmac, pmac), 480u);
    EXPECT_EQ(wlan_peer_assoc_partial_aid(1, 40, vmac, pmac), (40u + 480u) % 512u);
    // For a station the BSSID gives it: 0x12 shifted up by one is 0x24, and the top bit of 0x80
    // adds 1, which makes 0x25.
    EXPECT_EQ(wlan_peer_assoc_partial_aid(0, 1, vmac, pmac), 0x25u);

    add_peer();
    assoc_cmd c;
    c.run();
    EXPECT_EQ(last_param(30), 481u);
    EXPECT_EQ(last_param(29), 1u);
}

TEST_F(PeerAssoc, StationPartialAidFromTheBssid)
{
    // 0xC4 has its top bit set and contributes the lowest bit; 0x81 shifted up by one gives 0x102.
    // Together they make 0x103.
    const uint8_t bssid[6] = {0x00, 0x11, 0x22, 0x33, 0xC4, 0x81};
    g_vdevs[1].ic_opmode = WLAN_IC_OPMODE_STA;
    add_peer(1, bssid);
    assoc_cmd c(1, bssid);
    c.run();
    EXPECT_EQ(last_param(30), (0x81u << 1 | 1u) & 0x1FFu);
}

TEST_F(PeerAssoc, MpduDensityCodes)
{
    // The code goes up by one for each doubling from 1 us (3) to 16 us (7). Other values, among
    // them 3 and 32, give code 0. The loop checks the helper and then the same value through a
    // whole command.
    const uint32_t us[] = {1, 2, 4, 8, 16, 0, 3, 32};
    const uint32_t code[] = {3, 4, 5, 6, 7, 0, 0, 0};
    for (size_t i = 0; i < 8; i++) {
        SCOPED_TRACE(us[i]);
        EXPECT_EQ(wlan_peer_assoc_mpdu_density_code(us[i]), code[i]);
        SetUp();
        add_peer();
        assoc_cmd c;
        c.set(PA_MPDU_DENSITY, us[i]);
        c.run();
        EXPECT_EQ(last_param(1), code[i]);
    }
}

TEST_F(PeerAssoc, SixGhzDensityCodeThroughItsTable)
{
    g_bss[1].chan_mhz = 5955;
    wlan_peer *p = add_peer();
    assoc_cmd c;
    c.set(PA_FLAGS, F_HE);
    c.set(PA_HE_PHY, 0x1Eu);
    c.set(PA_PHYMODE, 18);
    // Three fields in one word: the density code in bits 0 to 2, the exponent in bits 3 to 5, the
    // length code in bits 6 and 7. Code 6 becomes 8 us in the peer and is turned back into 6 for
    // the WAL.
    c.set(PA_6G_CAPS, 6u | 5u << 3 | 2u << 6); /* 8 us, exponent 5, 11454 bytes */
    c.run();
    EXPECT_EQ(p->mpdu_density, 8u);
    EXPECT_EQ(last_param(1), 6u);
    EXPECT_EQ(last_param(2), 5u);
    EXPECT_EQ(last_param(4), 11454u);
}

struct mpdu_case {
    const char *name;
    // xf goes into the extended flags. Its value 8 in the last three rows makes the 6 GHz
    // capabilities count although the channel is 5180 MHz.
    uint32_t flags, htcap, vhtcap, caps6g, xf, want;
};

// In the rows for 6 GHz the VHT capability would give 7935; code 0 gives 3839 instead, which shows
// that the 6 GHz word comes first.
TEST_F(PeerAssoc, MaximumMpduLength)
{
    const mpdu_case cases[] = {
        {"VHT bit 0", F_HT | F_VHT, 2, 0x1, 0, 0, 7935},
        {"VHT bit 1", F_HT | F_VHT, 2, 0x2, 0, 0, 11454},
        {"VHT neither", F_HT | F_VHT, 2, 0x0, 0, 0, 3839},
        {"HT bit 11", F_HT, 2 | 0x800, 0, 0, 0, 4065},
        {"HT", F_HT, 2, 0, 0, 0, 3839},
        {"legacy", 0, 0, 0, 0, 0, 2276},
        {"6 GHz code 0", F_HT | F_VHT, 2, 0x1, 0u << 6, 8, 3839},
        {"6 GHz code 1", F_HT | F_VHT, 2, 0x1, 1u << 6, 8, 7935},
        {"6 GHz code 2", F_HT | F_VHT, 2, 0x1, 2u << 6, 8, 11454},
    };
    for (const auto &mc : cases) {
        SCOPED_TRACE(mc.name);
        SetUp();
        add_peer();
        assoc_cmd c;
        c.set(PA_FLAGS, mc.flags);
        c.set(PA_HT_CAPS, mc.htcap);
        c.set(PA_VHT_CAPS, mc.vhtcap);
        c.set(PA_6G_CAPS, mc.caps6g);
        c.set(PA_EXT_FLAGS, mc.xf);
        // The phymode has to fit the flags, or the correction would step in and the case would
        // test something else.
        c.set(PA_PHYMODE, mc.flags & F_VHT ? 10 : mc.flags & F_HT ? 4 : 0);
        c.run();
        // The whole list is compared, so a second write of the length would be noticed as well.
        EXPECT_EQ(param_values(4), std::vector<uint32_t>{mc.want});
    }
}

TEST_F(PeerAssoc, ThreeStreamVhtPeerOfListedOuiIsLimitedTo3200)
{
    // The first three bytes of the address decide; the other address differs from this one only in
    // the third.
    const uint8_t listed[6] = {0x00, 0x0c, 0x6e, 1, 2, 3};
    const uint8_t other[6] = {0x00, 0x0c, 0x6f, 1, 2, 3};
    EXPECT_TRUE(wlan_peer_assoc_oui_limited(listed));
    EXPECT_FALSE(wlan_peer_assoc_oui_limited(other));
    const uint8_t last[6] = {0x00, 0x05, 0xfc, 0, 0, 0};
    EXPECT_TRUE(wlan_peer_assoc_oui_limited(last));

    struct {
        const uint8_t *mac;
        uint32_t nss;
        // The limit is a second write after the ordinary length, so a limited peer shows both
        // values and ends with 3200.
        std::vector<uint32_t> want;
    } cases[] = {
        {listed, 3, {7935, 3200}},
        {listed, 2, {7935}},
        {other, 3, {7935}},
    };
    for (auto &oc : cases) {
        SCOPED_TRACE(oc.nss);
        SetUp();
        add_peer(1, oc.mac);
        assoc_cmd c(1, oc.mac);
        c.set(PA_FLAGS, F_HT | F_VHT);
        c.set(PA_HT_CAPS, 2);
        c.set(PA_VHT_CAPS, 1);
        c.set(PA_PHYMODE, 10);
        c.set(PA_NSS, oc.nss);
        c.run();
        EXPECT_EQ(param_values(4), oc.want);
    }
}

struct exp_case {
    const char *name;
    uint32_t flags, xf, max_ampdu, he_mac, eht_mac, want;
};

// The exponent is the number of length bits above 13: 65535 has 16 and gives 3, 8191 has 13 and
// gives 0. HT stops at 3 and VHT at 7. HE adds its two-bit extension: 6 + 1 = 7, while 7 + 3 is
// cut to 9. The further EHT bit brings the result to 10.
TEST_F(PeerAssoc, AmpduExponentCaps)
{
    const exp_case cases[] = {
        {"HT 64k", F_HT, 0, 65535, 0, 0, 3},
        {"HT capped at 3", F_HT, 0, 0xFFFFF, 0, 0, 3},
        {"HT 8k", F_HT, 0, 8191, 0, 0, 0},
        {"VHT 512k", F_HT | F_VHT, 0, 0x7FFFF, 0, 0, 6},
        {"VHT capped at 7", F_HT | F_VHT, 0, 0xFFFFFFF, 0, 0, 7},
        {"VHT all ones", F_HT | F_VHT, 0, 0xFFFFFFFFu, 0, 0, 7},
        {"HE adds its extension", F_HT | F_VHT | F_HE, 0, 0x7FFFF, 1u << 27, 0, 7},
        {"HE capped at 9", F_HT | F_VHT | F_HE, 0, 0xFFFFFFF, 3u << 27, 0, 9},
        {"EHT capped at 10", F_HT | F_VHT | F_HE, 1, 0xFFFFFFF, 3u << 27, 1u << 8, 10},
        {"neither", 0, 0, 0xFFFFF, 0, 0, 0},
    };
    for (const auto &ec : cases) {
        SCOPED_TRACE(ec.name);
        SetUp();
        wlan_peer *p = add_peer();
        assoc_cmd c;
        c.set(PA_FLAGS, ec.flags);
        c.set(PA_EXT_FLAGS, ec.xf);
        c.set(PA_HT_CAPS, 2);
        c.set(PA_HE_PHY, 0x1E);
        c.set(PA_MAX_AMPDU, ec.max_ampdu);
        c.set(PA_HE_MAC, ec.he_mac);
        c.set(PA_EHT_MAC, ec.eht_mac);
        c.set(PA_PHYMODE, ec.flags & F_HE ? 18 : ec.flags & F_VHT ? 10 : ec.flags & F_HT ? 4 : 0);
        c.run();
        if (ec.flags != 0)
            EXPECT_EQ(last_param(2), ec.want);
        else
            EXPECT_TRUE(param_values(2).empty());
        // The peer keeps the length that belongs to the capped exponent, not the host's: 0xFFFFF
        // for an HT peer becomes 65535. Without HT, VHT or HE it is 8191 and parameter 2 is not
        // written.
        EXPECT_EQ(p->max_ampdu_len, (1u << (13 + ec.want)) - 1u);
    }
}

TEST_F(PeerAssoc, FieldParametersAndGenerationBitmap)
{
    add_peer();
    assoc_cmd c;
    c.set(PA_FLAGS, F_AUTH | F_HT | F_VHT | (1u << 2) | (1u << 14) | (1u << 27) | (1u << 31));
    c.set(PA_HT_CAPS, 2);
    c.set(PA_PHYMODE, 10);
    c.set(PA_NSS, 3);
    // A value that no flag could produce, so parameter 94 is seen to take this field as it is.
    c.set(PA_W164, 0x1234);
    c.set(PA_W168, 0x3);
    c.set(PA_EXT_FLAGS, (1u << 2) | (1u << 5));
    c.run();
    EXPECT_EQ(last_param(7), 2u);
    EXPECT_EQ(last_param(19), 1u);
    // Parameters with value 0 are written too and not skipped; last_param would fail for one that
    // was left out.
    EXPECT_EQ(last_param(20), 0u);
    EXPECT_EQ(last_param(48), 1u);
    EXPECT_EQ(last_param(43), 3u);
    EXPECT_EQ(last_param(76), 1u);
    EXPECT_EQ(last_param(89), 1u);
    EXPECT_EQ(last_param(94), 0x1234u);
    EXPECT_EQ(last_param(96), 1u);
    EXPECT_EQ(last_param(108), 1u);
    EXPECT_EQ(last_param(123), 0u);
    EXPECT_EQ(last_param(124), 1u);
    // One bit per generation: HT and VHT together give 3.
    EXPECT_EQ(last_param(23), 3u);
    EXPECT_EQ(last_param(3), 1u);
    EXPECT_EQ(last_param(56), 0u);
    EXPECT_EQ(last_param(100), 0u);
    /* Rate limits: 40 defaults, then the 40 entries of the host's block. */
    EXPECT_EQ(param_values(67).size(), 80u);
}

TEST_F(PeerAssoc, LegacyPeerHasNoGenerationBitmap)
{
    add_peer();
    assoc_cmd c;
    c.set(PA_PHYMODE, 1);
    c.run();
    // For a peer without HT the bitmap is not sent at all, which is different from sending 0.
    EXPECT_TRUE(param_values(23).empty());
    EXPECT_EQ(last_param(100), 1u);
    EXPECT_EQ(last_param(99), 0u);
}

/* ---- the host's command through the image's TLV parser ------------------------------- */

TEST(PeerAssocTlv, Definitions)
{
    wmi_tlv_field_desc d{};
    // Index -1 asks about the command as a whole and gives its number of fields; from 0 on the
    // index names one field.
    ASSERT_EQ(wmi_tlv_def_lookup(WMI_TLV_DEFS_CMDS, WMI_PEER_ASSOC_CMDID, -1, &d), 0);
    EXPECT_EQ(d.field_count, WLAN_PEER_ASSOC_ENTS);
    ASSERT_EQ(wmi_tlv_def_lookup(WMI_TLV_DEFS_CMDS, WMI_PEER_ASSOC_CMDID, 0, &d), 0);
    EXPECT_EQ(d.tag, (uint32_t)host::WMI_HOST_TAG_PEER_ASSOC_CMD);
    EXPECT_EQ(d.elem_size, WLAN_PEER_ASSOC_FIXED_LEN);
    ASSERT_EQ(wmi_tlv_def_lookup(WMI_TLV_DEFS_CMDS, WMI_PEER_ASSOC_CMDID, WLAN_PEER_ASSOC_ENT_VHT, &d), 0);
    EXPECT_EQ(d.tag, (uint32_t)host::WMI_HOST_TAG_VHT_RATE_SET);
    EXPECT_EQ(d.elem_size, WLAN_PEER_ASSOC_VHT_REC_LEN);
    ASSERT_EQ(wmi_tlv_def_lookup(WMI_TLV_DEFS_EVENTS, WMI_PEER_ASSOC_CONF_EVENTID, 0, &d), 0);
    EXPECT_EQ(d.tag, (uint32_t)host::WMI_HOST_TAG_PEER_ASSOC_CONF);
    EXPECT_EQ(d.elem_size, WLAN_PEER_ASSOC_CONF_LEN);
}

alignas(64) uint8_t g_arena0[64u << 10];

TEST_F(PeerAssoc, HostCommandParsesAndAssociates)
{
    cmnos_allocram_arena_set(0, g_arena0, sizeof(g_arena0), 8, 0);
    cmnos_thread_register_foreign(1, "WLAN RT0");
    uint32_t old_cap = 0;
    wmi_parsed_ent *old_tbl = wmi_tlv_parsed_tbl_get(&old_cap);
    wmi_parsed_ent tbl[WMI_TLV_PARSED_CAPACITY] = {};
    wmi_tlv_parsed_tbl_set(tbl, WMI_TLV_PARSED_CAPACITY);
    // The parser's table is a local array here, so the previous one has to come back before the
    // test ends. A destructor does that also when an assertion returns early.
    struct restore {
        wmi_parsed_ent *t;
        uint32_t c;
        ~restore() { wmi_tlv_parsed_tbl_set(t, c); }
    } keep{old_tbl, old_cap};
    wlan_peer *p = add_peer();
    host::wmi_peer_assoc_params hp;
    hp.vdev_id = 1;
    memcpy(hp.mac, k_mac, 6);
    hp.aid = 5;
    hp.flags = F_AUTH | F_HT | F_40;
    hp.ht_caps = 0x2;
    hp.max_ampdu = 65535;
    hp.mpdu_density = 4;
    hp.nss = 2;
    hp.phymode = 6;
    hp.legacy_rates = {12, 24, 48};
    // 90 lies outside the bitmap. The parser still counts five bytes, and the association then
    // leaves it out: 0, 1 and 2 give 0x07, and 15 gives 0x80 in the second byte.
    hp.ht_rates = {0, 1, 2, 15, 90};
    hp.he_mcs = {{0, 0xFFFA, 0xFFFA}};
    bytes tlvs = host::wmi_peer_assoc_tlvs(hp);
    bytes buf = tlvs;
    // Room behind the command for the parser, which pads byte arrays in the buffer: the three
    // legacy and five HT bytes are not multiples of four. Used length and capacity are passed
    // separately.
    buf.resize(buf.size() + 256);
    wmi_parsed_ent *out = nullptr;
    ASSERT_EQ(wmi_tlv_parse_cmd(buf.data(), (uint32_t)tlvs.size(), (uint32_t)buf.size(), WMI_PEER_ASSOC_CMDID, &out),
              0);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out[WLAN_PEER_ASSOC_ENT_HT].count, 5u);
    wlan_peer_assoc(out, (uint32_t)tlvs.size());

    EXPECT_EQ(p->aid, 5u);
    EXPECT_EQ(p->mpdu_density, 4u);
    EXPECT_EQ(last_param(1), 5u);
    EXPECT_EQ(last_param(2), 3u);
    // The rates 12, 24 and 48 are numbers 4, 6 and 8 in the list of the twelve known rates.
    EXPECT_EQ(g_last_blk.legacy_rate_set, (1u << 4) | (1u << 6) | (1u << 8));
    const uint8_t want[10] = {0x07, 0x80, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(memcmp(g_last_blk.ht_mcs_set, want, 10), 0);

    auto ev = calls_of("event");
    ASSERT_EQ(ev.size(), 1u);
    // The recorded event goes back through the host's decoder, so command and answer are both
    // checked against the peer that would use them.
    host::wmi_event e;
    e.id = ev[0].a;
    e.payload = ev[0].data;
    host::wmi_peer_resp r;
    std::string why;
    ASSERT_TRUE(host::wmi_peer_assoc_conf_decode(e.payload.data(), e.payload.size(), r, &why)) << why;
    EXPECT_EQ(r.vdev_id, 1u);
    EXPECT_EQ(memcmp(r.mac, k_mac, 6), 0);
    EXPECT_EQ(r.status, 0u);
    EXPECT_EQ(host::wmi_peer_assoc_event_detail(e), "peer assoc conf: vdev 1 00:11:22:33:44:55 status 0");
}

TEST(PeerAssocHost, CommandBytesAndDecoderRefusals)
{
    host::wmi_peer_assoc_params hp;
    hp.vdev_id = 3;
    const uint8_t mac[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
    memcpy(hp.mac, mac, 6);
    hp.flags = 0x1001;
    hp.phymode = 4;
    hp.legacy_rates = {2, 4};
    bytes t = host::wmi_peer_assoc_tlvs(hp);
    /* fixed part, 2 legacy bytes (the image pads them), no HT bytes, VHT set, four empty arrays */
    ASSERT_EQ(t.size(), 204u + 6u + 4u + 20u + 4u * 4u);
    EXPECT_EQ(bytes(t.begin(), t.begin() + 16), le_words({0x00460000u | 200u, 0x33221102u, 0x5544u, 3}));
    EXPECT_EQ(bytes(t.begin() + 24, t.begin() + 28), le_words({0x1001}));
    EXPECT_EQ(bytes(t.begin() + 60, t.begin() + 64), le_words({4}));
    EXPECT_EQ(bytes(t.begin() + 72, t.begin() + 76), le_words({2}));
    // Headers have the length first and then the tag, both low byte first: length 2, tag 0x11, the
    // rates 2 and 4, then the HT array's header with length 0.
    EXPECT_EQ(bytes(t.begin() + 204, t.begin() + 214), bytes({0x02, 0, 0x11, 0, 2, 4, 0, 0, 0x11, 0}));

    host::wmi_peer_resp r;
    std::string why;
    bytes good = le_words({0x01B20010u, 1, 0x33221102u, 0x5544u, 1});
    ASSERT_TRUE(host::wmi_peer_assoc_conf_decode(good.data(), good.size(), r, &why)) << why;
    EXPECT_EQ(r.status, 1u);
    // Refusals, one per call: 12 of the 20 bytes, a header with another tag, and a null pointer
    // with a full length.
    EXPECT_FALSE(host::wmi_peer_assoc_conf_decode(good.data(), 12, r, &why));
    bytes wrong_tag = le_words({0x01C30010u, 1, 0, 0, 0});
    EXPECT_FALSE(host::wmi_peer_assoc_conf_decode(wrong_tag.data(), wrong_tag.size(), r, &why));
    EXPECT_FALSE(host::wmi_peer_assoc_conf_decode(nullptr, 20, r, &why));
    host::wmi_event e;
    e.id = 0x6006;
    e.payload = bytes(good.begin(), good.begin() + 8);
    // rfind with position 0 tests for a prefix, so the reason behind the colon may change.
    EXPECT_EQ(host::wmi_peer_assoc_event_detail(e).rfind("peer assoc conf: malformed: ", 0), 0u);
    e.id = 0x6007;
    // The event id is looked at before the payload: another id gives an empty string and no
    // complaint about the short data.
    EXPECT_EQ(host::wmi_peer_assoc_event_detail(e), "");
}

/* ---- the WAL peer's groups, a station's extras, counting stations -------------------- */

size_t first_param(uint32_t id)
{
    // The first write is the one that places a group; the rate limits of parameter 67, for
    // example, are written many times.
    for (size_t i = 0; i < g_calls.size(); i++)
        if (g_calls[i].what == "param" && g_calls[i].a == id)
            return i;
    return SIZE_MAX;
}

TEST_F(PeerAssoc, WalPeerGroupsInOrderWithHistoryEntry)
{
    add_peer();
    assoc_cmd c;
    c.set(PA_FLAGS, F_AUTH | F_HT | F_40 | F_VHT | F_80);
    c.set(PA_HT_CAPS, 0x2);
    c.set(PA_PHYMODE, 10);
    c.run();
    /* Fields, history, partial AID, density, generations, widths, MPDU
     * length, rate limits, OMI, beamforming, TIDs; then rate control, the
     * handlers and the host. */
    const size_t order[] = {first_param(0),  index_of("hist"),   first_param(30),   first_param(1),
                            first_param(23), first_param(39),    first_param(4),    first_param(67),
                            first_param(70), first_param(36),    index_of("tid"),   index_of("rc"),
                            index_of("notify"), index_of("event")};
    for (size_t i = 0; i < sizeof(order) / sizeof(order[0]); i++) {
        // Without this check a missing call would sort last and the comparison with its
        // predecessor would still pass.
        ASSERT_NE(order[i], SIZE_MAX) << i;
        if (i > 0) {
            EXPECT_LT(order[i - 1], order[i]) << i;
        }
    }
    auto h = calls_of("hist");
    ASSERT_EQ(h.size(), 1u);
    EXPECT_EQ(h[0].a, 3u);
    EXPECT_EQ(h[0].b, 0u);
    EXPECT_EQ(h[0].data, bytes(k_mac, k_mac + 6));
}

TEST_F(PeerAssoc, Parameter10ForFlag17OnWalVdevTypes2And3)
{
    struct row {
        uint32_t flag17, wal_type;
        bool has_wal_vdev;
        bool want;
    };
    const row rows[] = {
        {1, 2, true, true}, {1, 3, true, true}, {1, 1, true, false}, {0, 2, true, false}, {1, 2, false, false},
    };
    // Zeroed raw storage stands in for the WAL vdev; the parameter depends on its type, and the
    // rest stays zero.
    alignas(8) static uint8_t wv_mem[sizeof(wal_vdev)];
    for (const row &r : rows) {
        SCOPED_TRACE(r.flag17 * 100 + r.wal_type * 10 + r.has_wal_vdev);
        SetUp();
        memset(wv_mem, 0, sizeof(wv_mem));
        wal_vdev *wv = reinterpret_cast<wal_vdev *>(wv_mem);
        wv->vdev_type = r.wal_type;
        g_vdevs[1].wal_vdev_ptr = r.has_wal_vdev ? wv : nullptr;
        add_peer();
        assoc_cmd c;
        c.set(PA_FLAGS, r.flag17 << 17);
        c.run();
        // When a condition is missing, parameter 10 is not written at all, not even as 0.
        EXPECT_EQ(param_values(10), r.want ? std::vector<uint32_t>{1} : std::vector<uint32_t>{});
    }
}

// The HE operation word and the CCK setting need a station vdev and an HE peer. Parameter 73 also
// needs the BSS peer and MAC bit 19, so a TDLS peer with that bit set does not get it.
TEST_F(PeerAssoc, StationHePeerTellsVdevAndRateControl)
{
    struct row {
        const char *name;
        uint8_t opmode, type;
        uint32_t flags, phymode, he_mac;
        bool heops, p73, cck;
    };
    const row rows[] = {
        {"STA BSS HE, MAC bit 19", WLAN_IC_OPMODE_STA, WLAN_PEER_TYPE_BSS, F_HE, 16, 1u << 19, true, true, true},
        {"STA BSS HE", WLAN_IC_OPMODE_STA, WLAN_PEER_TYPE_BSS, F_HE, 16, 0, true, false, true},
        {"STA TDLS HE, MAC bit 19", WLAN_IC_OPMODE_STA, WLAN_PEER_TYPE_TDLS, F_HE, 16, 1u << 19, true, false, true},
        {"STA BSS HT", WLAN_IC_OPMODE_STA, WLAN_PEER_TYPE_BSS, F_HT, 4, 1u << 19, false, false, false},
        {"AP HE", WLAN_IC_OPMODE_AP, 0, F_HE, 16, 1u << 19, false, false, false},
    };
    // An arbitrary pattern that has to reach the vdev unchanged.
    const uint32_t he_ops = 0xBF0003F5u;
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        SetUp();
        g_vdevs[1].ic_opmode = r.opmode;
        g_vdevs[1].mac_id = 2;
        add_peer(1, k_mac, r.type);
        assoc_cmd c;
        c.set(PA_FLAGS, r.flags);
        c.set(PA_HT_CAPS, 0x2);
        c.set(PA_PHYMODE, r.phymode);
        c.set(PA_HE_MAC, r.he_mac);
        c.set(PA_HE_OPS, he_ops);
        c.set(PA_HE_PHY, 0x1Eu);
        c.run();
        auto h = calls_of("heops");
        ASSERT_EQ(h.size(), r.heops ? 1u : 0u);
        if (r.heops) {
            EXPECT_EQ(h[0].a, 1u);
            EXPECT_EQ(h[0].b, he_ops);
        }
        EXPECT_EQ(param_values(73), r.p73 ? std::vector<uint32_t>{1} : std::vector<uint32_t>{});
        auto cck = calls_of("cck");
        ASSERT_EQ(cck.size(), r.cck ? 1u : 0u);
        if (r.cck) {
            EXPECT_EQ(cck[0].a, RC_LEG_MODULE_HE_ASSOC);
            EXPECT_EQ(cck[0].b, 1u << 8 | 3u) << "enabled from 1 Mbit/s up";
            // The CCK change has to follow the rate-control post for the peer.
            EXPECT_GT(index_of("cck"), index_of("rc"));
        }
        EXPECT_EQ(calls_of("kickout").size(), 0u);
    }
}

// Bits 19 and 20 of the VHT capabilities are MU beamformer and MU beamformee, seen in parameters
// 36 and 37. Parameter 60 appears only in the rows with the 160 MHz flag. An empty list means not
// written, {0} means written as 0; the last row has both bits but no VHT.
TEST_F(PeerAssoc, VhtMuBeamformingRoles)
{
    struct row {
        uint32_t vhtcap, flags;
        std::vector<uint32_t> p36, p37, p60;
    };
    const row rows[] = {
        {1u << 19, F_VHT, {1}, {0}, {}},
        {1u << 20, F_VHT | F_160, {0}, {1}, {1}},
        {0, F_VHT | F_160, {0}, {0}, {0}},
        {(1u << 19) | (1u << 20), F_HT, {}, {}, {}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.vhtcap | r.flags);
        SetUp();
        add_peer();
        assoc_cmd c;
        c.set(PA_FLAGS, r.flags);
        c.set(PA_HT_CAPS, 0x2);
        c.set(PA_VHT_CAPS, r.vhtcap);
        c.set(PA_PHYMODE, (r.flags & F_VHT) ? 10u : 4u);
        c.run();
        EXPECT_EQ(param_values(36), r.p36);
        EXPECT_EQ(param_values(37), r.p37);
        EXPECT_EQ(param_values(60), r.p60);
    }
}

TEST_F(PeerAssoc, ListenIntervalOnlyForTheBssPeer)
{
    wlan_peer *p = add_peer();
    g_vdevs[1].ic_opmode = WLAN_IC_OPMODE_STA;
    assoc_cmd c;
    c.set(PA_LISTEN_INTVAL, 10);
    c.run();
    EXPECT_TRUE(calls_of("listen").empty());
    g_calls.clear();
    // The first run fails on this alone: the vdev was a station, but the peer was not yet the one
    // it calls its BSS peer.
    g_vdevs[1].bss_peer = p;
    c.run();
    auto l = calls_of("listen");
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].a, 1u);
    EXPECT_EQ(l[0].b, 10u);
    EXPECT_LT(index_of("tid"), index_of("listen"));
}

struct count_env {
    wlan_ctx dev;
    wlan_pdev pdev;
};

// A station is counted on the vdev and on the device, and GreenAP is told when the vdev gets its
// first and feature bit 0 is set. BSS, PASN and own entries are not counted, nor is a peer of a
// station vdev.
TEST_F(PeerAssoc, ApCountsAssociatedStationsAndWakesGreenApOnce)
{
    struct row {
        const char *name;
        uint8_t opmode, type;
        uint32_t gap_feature;
        // Seeds the vdev's count only. The device's starts at 0 in each row, so the second station
        // shows 2 on the vdev and 1 on the device.
        uint8_t already;              /* stations the vdev had */
        uint32_t vdev_cnt, dev_cnt;
        bool gap;
    };
    const row rows[] = {
        {"first station, GreenAP on", WLAN_IC_OPMODE_AP, 0, 1, 0, 1, 1, true},
        {"first station, GreenAP off", WLAN_IC_OPMODE_AP, 0, 2, 0, 1, 1, false},
        {"second station", WLAN_IC_OPMODE_AP, 0, 1, 1, 2, 1, false},
        {"TDLS peer counts", WLAN_IC_OPMODE_AP, WLAN_PEER_TYPE_TDLS, 1, 0, 1, 1, true},
        {"BSS peer", WLAN_IC_OPMODE_AP, WLAN_PEER_TYPE_BSS, 1, 0, 0, 0, false},
        {"PASN peer", WLAN_IC_OPMODE_AP, WLAN_PEER_TYPE_PASN, 1, 0, 0, 0, false},
        {"own entry 0x81", WLAN_IC_OPMODE_AP, WLAN_PEER_TYPE_SELF_AP, 1, 0, 0, 0, false},
        {"station vdev", WLAN_IC_OPMODE_STA, 0, 1, 0, 0, 0, false},
    };
    static count_env env;
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        SetUp();
        // env is static and would carry the counts from one row into the next.
        memset((void *)&env, 0, sizeof(env));
        env.dev.dev_count = 1;
        env.dev.pdevs[0] = &env.pdev;
        env.pdev.feature_flags = r.gap_feature;
        g_dev = &env.dev;
        g_vdevs[1].ic_opmode = r.opmode;
        g_vdevs[1].assoc_sta_cnt = r.already;
        add_peer(1, k_mac, r.type);
        assoc_cmd c;
        c.run();
        EXPECT_EQ(g_vdevs[1].assoc_sta_cnt, r.vdev_cnt);
        EXPECT_EQ(env.dev.assoc_sta_cnt, r.dev_cnt);
        EXPECT_EQ(g_vdevs[1].has_clients, r.dev_cnt != 0 ? 1u : 0u);
        auto gap = calls_of("gap");
        ASSERT_EQ(gap.size(), r.gap ? 1u : 0u);
        if (r.gap) {
            EXPECT_EQ(gap[0].a, 0u);
            EXPECT_EQ(gap[0].b, 0x020000u);     /* state 2, mode 0 (GreenAP off), option 0 */
        }
    }
}

// Both runs are answered, but the peer is already associated in the second, so the counts and the
// GreenAP call stay at one.
TEST_F(PeerAssoc, ReassociationIsNotCountedTwice)
{
    static count_env env;
    memset((void *)&env, 0, sizeof(env));
    env.dev.dev_count = 1;
    env.dev.pdevs[0] = &env.pdev;
    env.pdev.feature_flags = 1;
    g_dev = &env.dev;
    add_peer();
    assoc_cmd c;
    c.run();
    c.run();
    EXPECT_EQ(calls_of("event").size(), 2u);
    EXPECT_EQ(g_vdevs[1].assoc_sta_cnt, 1u);
    EXPECT_EQ(env.dev.assoc_sta_cnt, 1u);
    EXPECT_EQ(calls_of("gap").size(), 1u);
}

// g_dev is null after SetUp: the vdev's count goes up all the same, and there is no device through
// which to reach GreenAP.
TEST_F(PeerAssoc, CountingWithoutADeviceContextCountsTheVdev)
{
    add_peer();
    assoc_cmd c;
    c.run();
    EXPECT_EQ(g_vdevs[1].assoc_sta_cnt, 1u);
    EXPECT_TRUE(calls_of("gap").empty());
}

TEST_F(PeerAssoc, IbssVdevRecomputesTheBssPeerSummaryAfterRateControl)
{
    const uint8_t modes[] = {WLAN_IC_OPMODE_IBSS, WLAN_IC_OPMODE_AP, WLAN_IC_OPMODE_STA};
    for (uint8_t m : modes) {
        SCOPED_TRACE(m);
        SetUp();
        g_vdevs[1].ic_opmode = m;
        add_peer();
        assoc_cmd c;
        c.run();
        auto i = calls_of("ibss");
        ASSERT_EQ(i.size(), m == WLAN_IC_OPMODE_IBSS ? 1u : 0u);
        if (!i.empty()) {
            EXPECT_EQ(i[0].a, 1u);
            // The summary has to come between the rate-control post and the host's confirmation.
            EXPECT_GT(index_of("ibss"), index_of("rc"));
            EXPECT_LT(index_of("ibss"), index_of("event"));
        }
    }
}

} // namespace

/* ---- the association through the WAL's own parameter set --------------------------------- */

namespace {

/* Forwards to the WAL's parameter set and records the call. */
void real_set_param(wal_peer *wp, uint32_t id, uint32_t value)
{
    // Uses the same "param" tag as fake_set_param, so last_param and param_values work unchanged
    // with the real set-up.
    g_calls.push_back({"param", id, value, {}});
    wal_peer_set_param_active(wp, id, value);
}

}  // namespace

/* The same association as FieldParametersAndGenerationBitmap, applied by
 * the WAL to a peer with its queue-cache entry and data block: the
 * records hold what the association sent. */
TEST_F(PeerAssoc, WalRecordsHoldTheParametersTheAssociationSent)
{
    wal_test::peer_pools_prepare();
    // A byte image of the resource configuration, zero except for the pool sizes in the list
    // below. They are copied with memcpy because a byte array promises no alignment for words.
    uint8_t r[WAL_RES_MIN_BYTES] = {};
    const std::pair<uint32_t, uint32_t> words[] = {{WAL_RES_OFF_VDEVS, 4},
                                                   {WAL_RES_OFF_PEERS, 8},
                                                   {WAL_RES_OFF_SW_KEYS, 8},
                                                   {WAL_RES_OFF_TQM_QUEUES, 16},
                                                   {WAL_RES_OFF_TIDS, 32},
                                                   {WAL_RES_OFF_MAX_SW_PEER_ID, 16}};
    for (const auto &w : words)
        memcpy(r + w.first, &w.second, 4);
    static wal_peer_pool_ctx ctx;
    ASSERT_EQ(wal_soc_peer_pools_create(nullptr, &ctx, r, sizeof(r)), WAL_PEER_POOLS_OK);

    add_peer();
    static wal_pdev pdev;
    static wal_vdev vdev;
    static qcache_peer q;
    alignas(8) static uint8_t data[WAL_PEER_DATA_BYTES];
    // These objects are static, so they are cleared by hand and not left with the contents of an
    // earlier run of the test.
    memset((void *)&q, 0, sizeof(q));
    memset(data, 0, sizeof(data));
    vdev.pdev = &pdev;
    vdev.vdev_type = WAL_VDEV_TYPE_AP;
    // Starts at 1, so that the 0 expected after the association shows a change.
    vdev.qos = 1;
    wal_peer &wp = g_wal_peers[0];
    // The WAL peer, the queue-cache entry and the slot have to agree on id 5, which lies below the
    // eight peers and the highest id configured above.
    wp.sw_peer_id = 5;
    wp.vdev = &vdev;
    wp.pdev = &pdev;
    // SetUp zeroed the peer's memory, lock included, so the lock has to be initialized before the
    // WAL sets parameters on it.
    kora_rmutex_init(&wp.lock);
    q.peer = &wp;
    q.sw_peer_id = 5;
    q.type_flags = QPEER_T_QOS;
    q.data = data;
    qcache_peer_slot *slot = &wal_soc_peer_state_get()->slots[5];
    // Slot and entry point at each other, and the entry points at the WAL peer and the data block.
    // The parameter set writes into all of these, so the links have to be complete before the
    // association.
    slot->entry = &q;
    slot->sw_peer_id = 5;
    q.slot = slot;

    wlan_peer_assoc_ops ops = k_ops;
    // Only the parameter set is real; lookup, events and rate control remain recorders.
    ops.set_param = real_set_param;
    wlan_peer_assoc_ops_set(&ops);
    assoc_cmd c;
    c.set(PA_FLAGS, F_AUTH | F_HT | F_VHT | (1u << 2) | (1u << 14) | (1u << 27) | (1u << 31));
    c.set(PA_HT_CAPS, 2);
    c.set(PA_PHYMODE, 10);
    c.set(PA_NSS, 3);
    c.set(PA_W164, 0x1234);
    c.set(PA_W168, 0x3);
    c.set(PA_EXT_FLAGS, (1u << 2) | (1u << 5));
    c.run();

    /* The values the association's table test names, read back from the
     * records the parameter tables place them in. */
    EXPECT_EQ(last_param(7), 2u);
    // Each value sent is followed by the place that holds it: parameter 7's value 2 is a two-bit
    // field of type_flags.
    EXPECT_EQ((q.type_flags >> QPEER_T_ASSOC_SHIFT) & 3u, 2u);
    EXPECT_TRUE(q.type_flags & QPEER_T_AUTHORIZED);
    EXPECT_EQ(last_param(19), 1u);
    EXPECT_TRUE(wp.peer_flgs & (1u << 0));
    EXPECT_EQ(last_param(20), 0u);
    EXPECT_FALSE(wp.peer_flgs & (1u << 1));
    EXPECT_EQ(last_param(48), 1u);
    EXPECT_TRUE(wp.peer_flgs & WAL_PEER_FLGS_DEL_PARAM30);
    EXPECT_EQ(vdev.qos, 0);
    EXPECT_EQ(last_param(43), 3u);
    EXPECT_EQ(data[WAL_PEER_DATA_P2B_OFF], 3u);
    EXPECT_EQ(last_param(76), 1u);
    EXPECT_TRUE(q.type_flags & (1u << 20));
    EXPECT_EQ(last_param(89), 1u);
    EXPECT_TRUE(q.location & (1u << 12));
    EXPECT_EQ(last_param(94), 0x1234u);
    // The place is a single byte, so 0x1234 leaves 0x34 there, while the recorded parameter is
    // still the whole value.
    EXPECT_EQ(data[WAL_PEER_DATA_P5E_OFF], 0x34u);
    EXPECT_EQ(last_param(96), 1u);
    EXPECT_TRUE(q.location & (1u << 5));
    EXPECT_EQ(last_param(108), 1u);
    EXPECT_TRUE(q.qpeer_flags & (1u << 14));
    EXPECT_EQ(last_param(123), 0u);
    EXPECT_FALSE(q.feature_word & (1u << 30));
    EXPECT_EQ(last_param(124), 1u);
    EXPECT_TRUE(q.feature_word & (1u << 31));
    EXPECT_EQ(last_param(3), 1u);
    EXPECT_TRUE(q.type_flags & (1u << 2));
    EXPECT_EQ(last_param(56), 0u); /* 0x38: peer_flgs bit 14 */
    EXPECT_FALSE(wp.peer_flgs & (1u << 14));

    // Takes the test's own static entry out of the slot, so that the reset which follows does not
    // find it there.
    slot->entry = nullptr;
    wal_peer_state_reset();
}
