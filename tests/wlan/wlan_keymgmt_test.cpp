/*
 * The vdev's key table and key-seed table and the key install's checks:
 * the host's cipher codes row by row (which reach the WAL, which are
 * refused with which message), the keys whose lengths would wrap or pass
 * the key record, the reinstallation of a key the table holds, a peer
 * without a WAL peer, the pool's limit, the seeds' length rule, and that
 * no key or seed byte ever reaches the log.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/log/wlan_log_mem.h"
#include "tests/wlan/wlan_dev_env.h"
#include "tests/wlan/wlan_log_capture.h"
#include "tests/wlan/wlan_peer_stand_in.h"
#include "wlan/offload/wlan_keymgmt.h"
#include "wlan/offload/wlan_keymgmt_testing.h"
#include "wlan/wlan_peer.h"

namespace keymgmt_test {

using wlan_test::logs_since;
using wlan_test::WlanDevTest;

const uint8_t kBss[6] = {0x02, 0x0A, 0xF5, 0x00, 0x00, 0x01};
/* Key bytes no log record may carry. */
constexpr uint8_t kKeyByte = 0xC5;

class KeyMgmt : public WlanDevTest<2> {
protected:
    wlan_vdev *sta_ = nullptr;
    wlan_peer *bss_ = nullptr;
    uint32_t seq_ = 0;

    void prepare() override
    {
        peer_stand_in::install();
        wlan_keymgmt_reset();
    }
    void restore() override { peer_stand_in::remove(); }
    void SetUp() override
    {
        WlanDevTest::SetUp();
        // A fatal assertion in the base SetUp leaves only that function, so without this check the
        // lines below would run on a half-built environment.
        if (HasFatalFailure())
            return;
        bind_wal_vdevs();
        sta_ = created(1, WLAN_IC_OPMODE_STA);
        bss_ = peer_stand_in::create(sta_, kBss);
        ASSERT_NE(bss_, nullptr);
        ASSERT_NE(bss_->wal_peer_ptr, nullptr);
        // Taken last, so that records written while the vdev and peer were created do not count in
        // logged or no_key_in_log.
        seq_ = wlan_log_mem_written();
    }
    size_t logged(const char *prefix) const { return logs_since(seq_, prefix).size(); }
    /* No record since the fixture began carries four key bytes in a row
     * in an argument word. */
    void no_key_in_log() const
    {
        // 0xC5 * 0x01010101 is 0xC5C5C5C5. Since the four bytes are equal, the word looks the same
        // in either byte order and from whatever offset in the key it was read.
        const uint32_t w = kKeyByte * 0x01010101u;
        // The empty prefix matches every format, so all records still readable since seq_ are
        // scanned, not just those of the key code.
        for (const auto &r : logs_since(seq_, ""))
            for (uint32_t a : r.args)
                EXPECT_NE(a, w) << r.fmt;
    }
};

// Builds a command for vdev 1 and the BSS peer. The length is stored unchecked, so a test can ask
// for more than the key array holds, and the whole array is filled whatever the length, so
// commands of different lengths share their leading bytes. The default flags 0x2 lack the group
// flag.
wlan_install_key_cmd key_cmd(uint32_t cipher, uint32_t len, uint32_t flags = 0x2, uint32_t key_ix = 0)
{
    wlan_install_key_cmd c;
    memset(&c, 0, sizeof c);
    c.vdev_id = 1;
    memcpy(c.mac, kBss, 6);
    c.key_ix = key_ix;
    c.key_flags = flags;
    c.cipher = cipher;
    c.key_len = len;
    memset(c.key, kKeyByte, sizeof c.key);
    return c;
}

struct cipher_row {
    uint32_t cipher, len, txmic, rxmic;
    const char *refusal; /* the log line of a refusal; null: handed to the WAL */
};

TEST_F(KeyMgmt, CipherTableRowByRow)
{
    const char *ccm = "KEYMGMT_ADD_PEER_ENTRY AES CCM ERROR key_len:%d";
    const char *gcm = "KEYMGMT_ADD_PEER_ENTRY AES GCM ERROR key_len:%d";
    const char *wep = "KEYMGMT_ADD_PEER_ENTRY WEP ERROR key_len:%d";
    const char *cip = "KEYMGMT_ADD_PEER_ENTRY ERROR key_ciper:%d";
    // A bad length is refused with the cipher family's own message, as for cipher 4 with 24 bytes.
    // Ciphers 2 and 6 expect 32 bytes with two 8-byte MIC lengths, and there a bad length gives
    // the cipher message instead. The row {2, 32, 40, 8} claims a tx MIC longer than the whole
    // key, so subtracting it from 32 in unsigned arithmetic would wrap to a huge length.
    const cipher_row rows[] = {
        {0, 0, 0, 0, nullptr},   {1, 5, 0, 0, nullptr},   {1, 13, 0, 0, nullptr},      {1, 16, 0, 0, nullptr},
        {1, 8, 0, 0, wep},       {2, 32, 8, 8, nullptr},  {6, 32, 8, 8, nullptr},      {2, 16, 8, 8, cip},
        {2, 32, 40, 8, cip},     {3, 16, 0, 0, nullptr},  {4, 16, 0, 0, nullptr},      {4, 32, 0, 0, nullptr},
        {4, 24, 0, 0, ccm},      {7, 16, 0, 0, nullptr},  {13, 32, 0, 0, nullptr},     {13, 24, 0, 0, ccm},
        {5, 32, 0, 0, nullptr},  {11, 32, 0, 0, nullptr}, {9, 16, 0, 0, nullptr},      {10, 32, 0, 0, nullptr},
        {15, 16, 0, 0, nullptr}, {15, 20, 0, 0, gcm},     {8, 16, 0, 0, cip},          {12, 16, 0, 0, cip},
        {14, 16, 0, 0, cip},     {16, 16, 0, 0, cip},     {0xFFFFFFFF, 16, 0, 0, cip},
    };
    for (const cipher_row &r : rows) {
        SCOPED_TRACE(std::to_string(r.cipher) + "/" + std::to_string(r.len));
        // Starts each row from a reset table, so a key left by one row cannot decide the outcome
        // of the next.
        wlan_keymgmt_reset();
        const uint32_t mark = wlan_log_mem_written();
        wlan_install_key_cmd c = key_cmd(r.cipher, r.len);
        c.key_txmic_len = r.txmic;
        c.key_rxmic_len = r.rxmic;
        const uint32_t st = KEYMGMT_ADD_PEER_ENTRY(bss_, sta_, &c);
        // The two spaces after the function name belong to the format. The comparison is an exact
        // prefix match, so they also keep refusal lines out of this count.
        const size_t handed = logs_since(mark, "KEYMGMT_ADD_PEER_ENTRY  key_ciper:%d key_len:%d is_mcast:%d").size();
        // An accepted row is judged by the hand-over record alone; its status is not compared.
        if (r.refusal == nullptr) {
            EXPECT_EQ(handed, 1u);
            EXPECT_TRUE(logs_since(mark, "KEYMGMT_ADD_PEER_ENTRY ERROR").empty());
        } else {
            EXPECT_EQ(st, WLAN_KEYMGMT_EINVAL);
            EXPECT_EQ(handed, 0u);
            const auto l = logs_since(mark, r.refusal);
            ASSERT_EQ(l.size(), 1u);
            // The cipher message carries the cipher code and the three others carry the length:
            // {8, 16} must log 8, while {15, 20} must log 20.
            EXPECT_EQ(l[0].args[0], std::string(r.refusal) == cip ? r.cipher : r.len);
        }
    }
    no_key_in_log();
}

TEST_F(KeyMgmt, KeysPastTheRecordAndPeersWithoutWalAreRefused)
{
    struct bad_case {
        const char *name;
        uint32_t cipher, len;
        bool no_wal;
        uint32_t status;
    } cases[] = {
        {"open key above 32 bytes", 0, 33, false, WLAN_KEYMGMT_EINVAL},
        {"a key past the command's largest", 4, WLAN_INSTALL_KEY_MAX_BYTES + 1, false, WLAN_KEYMGMT_EINVAL},
        {"no WAL peer", 4, 16, true, WLAN_KEYMGMT_NO_PEER},
    };
    for (const bad_case &c : cases) {
        wlan_install_key_cmd k = key_cmd(c.cipher, c.len);
        // A copy, so that clearing the WAL pointer for one case leaves the fixture's own peer as
        // it was.
        wlan_peer lone = *bss_;
        if (c.no_wal)
            lone.wal_peer_ptr = nullptr;
        const uint32_t mark = wlan_log_mem_written();
        EXPECT_EQ(KEYMGMT_ADD_PEER_ENTRY(&lone, sta_, &k), c.status) << c.name;
        // A refusal must come before the hand-over; the status alone would not show that the WAL
        // was left out.
        EXPECT_TRUE(logs_since(mark, "KEYMGMT_ADD_PEER_ENTRY  key_ciper").empty()) << c.name;
        if (c.no_wal)
            EXPECT_EQ(logs_since(mark, "KEYMGMT_ADD_PEER_ENTRY ERROR! wal_peer is NULL").size(), 1u);
    }
}

// Makes the table entry that matches an install command, to seed the table without going through
// the install. The command's key_len must fit the key arrays of both structures, as it is used for
// the copy unchecked. Index and flags are narrowed to eight bits.
wlan_keymgmt_key_entry entry_of(const wlan_install_key_cmd &c, uint8_t type)
{
    wlan_keymgmt_key_entry e;
    memset(&e, 0, sizeof e);
    e.key_type = type;
    e.key_ix = (uint8_t)c.key_ix;
    e.usage = (uint8_t)c.key_flags;
    e.key_len = c.key_len;
    memcpy(e.key, c.key, c.key_len);
    memcpy(e.mac, c.mac, 6);
    return e;
}

TEST_F(KeyMgmt, TheSameGroupKeyAgainIsAReinstallation)
{
    const wlan_install_key_cmd g = key_cmd(4, 16, WLAN_KEY_FLAG_GROUP, 1);
    const wlan_keymgmt_key_entry held = entry_of(g, 0);
    // The entry needs the group flag in its usage: a group entry without it is left out of the
    // table, yet the add still returns 0, and the reinstallation below would then not be detected.
    ASSERT_EQ(wlan_keymgmt_add_key_entry(sta_, &held), 0u);
    struct re_case {
        const char *name;
        wlan_install_key_cmd cmd;
        bool reinstall;
    };
    // Each variant departs from the held key in a single respect, so a comparison that forgot
    // bytes, index, length or key type fails at exactly one named case.
    wlan_install_key_cmd other_bytes = g;
    other_bytes.key[3] ^= 1;
    wlan_install_key_cmd other_ix = g;
    other_ix.key_ix = 2;
    // Its first 16 bytes equal the held key's, so only comparing the lengths tells the two apart.
    wlan_install_key_cmd other_len = key_cmd(4, 32, WLAN_KEY_FLAG_GROUP, 1);
    wlan_install_key_cmd pairwise_same = g;
    pairwise_same.key_flags = 0x2;
    const re_case cases[] = {
        {"the same key", g, true},
        {"other bytes", other_bytes, false},
        {"another index", other_ix, false},
        {"another length", other_len, false},
        {"the same bytes as a pairwise key", pairwise_same, false},
    };
    for (const re_case &c : cases) {
        const uint32_t mark = wlan_log_mem_written();
        wlan_install_key_cmd k = c.cmd;
        const uint32_t st = KEYMGMT_ADD_PEER_ENTRY(bss_, sta_, &k);
        const auto l = logs_since(mark, "KEYMGMT_ADD_KEY_ENTRY_REINSTALLATION ERROR id=%d flags=0x%x len=%d");
        EXPECT_EQ(l.size(), c.reinstall ? 1u : 0u) << c.name;
        if (c.reinstall) {
            EXPECT_EQ(st, WLAN_KEYMGMT_ALREADY) << c.name;
            // The record names vdev 1, the command's flags and its length, here 16.
            EXPECT_EQ(l[0].args, (std::vector<uint32_t>{1u, k.key_flags, k.key_len})) << c.name;
            EXPECT_TRUE(logs_since(mark, "KEYMGMT_ADD_PEER_ENTRY  key_ciper").empty()) << c.name;
        }
    }
    no_key_in_log();
}

TEST_F(KeyMgmt, TableEntriesUpdateClearAndRunOutOfPool)
{
    uint8_t mac[6] = {0x02, 0, 0, 0, 0, 0};
    wlan_keymgmt_key_entry e;
    memset(&e, 0, sizeof e);
    e.key_type = WLAN_KEYMGMT_KEY_PAIRWISE;
    e.key_len = 16;
    memset(e.key, kKeyByte, 16);
    /* Fill the pool: one pairwise entry per peer. */
    uint32_t i = 0;
    // The bound of 64 only keeps the loop finite. Each address is new, so each add needs its own
    // pool entry, and at the break i is the number of adds that succeeded.
    for (; i < 64; i++) {
        mac[5] = (uint8_t)i;
        memcpy(e.mac, mac, 6);
        const uint32_t mark = wlan_log_mem_written();
        const uint32_t st = wlan_keymgmt_add_key_entry(sta_, &e);
        if (st != 0) {
            EXPECT_EQ(st, WLAN_KEYMGMT_NO_MEM);
            const auto l = logs_since(mark, "KEYMGMT_ADD_KEY_ENTRY_NO_MEM id=%d key_idx=%d");
            ASSERT_EQ(l.size(), 1u);
            EXPECT_EQ(l[0].args, (std::vector<uint32_t>{1u, 0u}));
            break;
        }
    }
    EXPECT_EQ(i, WLAN_KEYMGMT_POOL_ENTRIES);
    /* The same index again updates the entry and adds the usage bits. */
    mac[5] = 3;
    memcpy(e.mac, mac, 6);
    e.usage = 0x4;
    e.key[0] = 0x11;
    // The pool is still full here, so this add can succeed only by reusing the entry of address 3
    // without taking another.
    const uint32_t mark = wlan_log_mem_written();
    EXPECT_EQ(wlan_keymgmt_add_key_entry(sta_, &e), 0u);
    EXPECT_EQ(logs_since(mark, "KEYMGMT_ADD_KEY_ENTRY_EXISTING").size(), 1u);
    const wlan_keymgmt_key_entry *got = wlan_keymgmt_find_key(sta_, mac, 0);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->key[0], 0x11);
    EXPECT_EQ(got->usage, 0x4);
    /* A group entry without usage bit 0 stays out. */
    wlan_keymgmt_del_peer_keys(sta_, mac);
    EXPECT_EQ(wlan_keymgmt_find_key(sta_, mac, 0), nullptr);
    wlan_keymgmt_key_entry grp = e;
    grp.key_type = 0;
    grp.usage = 0x4;
    grp.key_ix = 2;
    // Success is returned although nothing is stored, so only the lookup that follows shows the
    // difference.
    EXPECT_EQ(wlan_keymgmt_add_key_entry(sta_, &grp), 0u);
    EXPECT_EQ(wlan_keymgmt_find_key(sta_, mac, 2), nullptr);
    grp.usage = WLAN_KEY_FLAG_GROUP;
    EXPECT_EQ(wlan_keymgmt_add_key_entry(sta_, &grp), 0u);
    EXPECT_NE(wlan_keymgmt_find_key(sta_, mac, 2), nullptr);
    /* Down clears the group entries only; delete everything. */
    wlan_keymgmt_clr_key_entries(sta_);
    EXPECT_EQ(wlan_keymgmt_find_key(sta_, mac, 2), nullptr);
    // Address 4 still has its pairwise entry from the fill, which shows that the clear passed over
    // it.
    mac[5] = 4;
    EXPECT_NE(wlan_keymgmt_find_key(sta_, mac, 0), nullptr);
    wlan_keymgmt_free_all(sta_);
    EXPECT_EQ(wlan_keymgmt_find_key(sta_, mac, 0), nullptr);
    /* The pool is whole again. */
    for (i = 0; i < WLAN_KEYMGMT_POOL_ENTRIES; i++) {
        // Distinct addresses again, so filling up to the limit succeeds only if free_all gave back
        // all entries, the updated one and the group one included.
        mac[5] = (uint8_t)i;
        memcpy(e.mac, mac, 6);
        ASSERT_EQ(wlan_keymgmt_add_key_entry(sta_, &e), 0u) << i;
    }
    // With the pool full once more, the null entry must still yield the argument error and not the
    // out-of-memory one.
    EXPECT_EQ(wlan_keymgmt_add_key_entry(sta_, nullptr), WLAN_KEYMGMT_BAD_ARG);
    no_key_in_log();
}

TEST_F(KeyMgmt, KeySeedsOfThirtyTwoBytesOnly)
{
    // Larger than the longest length tried, so even the 33-byte request describes memory that
    // exists.
    uint8_t seed[40];
    memset(seed, kKeyByte, sizeof seed);
    struct seed_case {
        const char *name;
        uint32_t len;
        bool with_seed;
        uint32_t status;
    } cases[] = {
        {"16-byte seed", 16, true, WLAN_KEYMGMT_BAD_ARG},
        {"33-byte seed", 33, true, WLAN_KEYMGMT_BAD_ARG},
        {"no seed", 32, false, WLAN_KEYMGMT_BAD_ARG},
        {"32-byte seed", 32, true, WLAN_KEYMGMT_OK},
    };
    wlan_keymgmt_keyseed_req r;
    memset(&r, 0, sizeof r);
    memcpy(r.mac, kBss, 6);
    // The accepted case comes last: it leaves a stored seed for the lookups below and a valid
    // request in r.
    for (const seed_case &c : cases) {
        r.seed_len = c.len;
        r.seed = c.with_seed ? seed : nullptr;
        EXPECT_EQ(KEYMGMT_ADD_KEYSEED_ENTRY(sta_, &r), c.status) << c.name;
    }
    // r is valid at this point, so the missing vdev is the only reason left for a refusal.
    EXPECT_EQ(KEYMGMT_ADD_KEYSEED_ENTRY(nullptr, &r), WLAN_KEYMGMT_BAD_ARG);
    const wlan_keymgmt_keyseed *s = wlan_keymgmt_find_keyseed(sta_, kBss);
    ASSERT_NE(s, nullptr);
    // Index 31 is the last byte, so a copy that stopped short would show here.
    EXPECT_EQ(s->seed[31], kKeyByte);
    /* The peer's seed is overwritten, not added. */
    seed[31] = 0x42;
    r.seed_id = 7;
    EXPECT_EQ(KEYMGMT_ADD_KEYSEED_ENTRY(sta_, &r), WLAN_KEYMGMT_OK);
    s = wlan_keymgmt_find_keyseed(sta_, kBss);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->seed[31], 0x42);
    EXPECT_EQ(s->seed_id, 7u);
    /* Seeds of the pool's size, then none. */
    uint32_t n = 1;
    for (uint8_t i = 10; i < 40; i++) {
        r.mac[5] = i;
        if (KEYMGMT_ADD_KEYSEED_ENTRY(sta_, &r) != WLAN_KEYMGMT_OK)
            break;
        n++;
    }
    EXPECT_EQ(n, WLAN_KEYMGMT_POOL_ENTRIES);
    EXPECT_GE(logged("KEYMGMT_ADD_KEYSEED_ENTRY_NO_MEM"), 1u);
    wlan_keymgmt_del_peer_keyseed(sta_, kBss);
    EXPECT_EQ(wlan_keymgmt_find_keyseed(sta_, kBss), nullptr);
    no_key_in_log();
}

}  // namespace keymgmt_test
