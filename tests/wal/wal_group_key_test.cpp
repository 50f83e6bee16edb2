/*
 * A vdev's group-key table: the key index of the record's first word picks
 * the entry, indexes past the table are refused with their log line, and a
 * vdev's keys do not outlive it.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/log/wlan_log_mem.h"
#include "tests/wal/wal_test_env.h"
#include "wal/wal_group_key.h"
#include "wal/wal_vdev.h"

namespace {

using namespace wal_test;

// Each case starts from a freshly attached AP vdev, adds keys with recognisable bytes and compares
// the stored entries as raw memory. key_of prepares the keys, and logged_since searches the log
// records written after a count that the caller must take before the call under test. The second
// case detaches that vdev and attaches another under the same id, so what it checks depends on the
// table pointer and the id being saved while the first vdev is still attached.
const uint8_t kVdevMac[6] = {0x02, 0x03, 0x7F, 0xAA, 0xBB, 0x31};

// Puts idx in bits 8 and up of key_word, above a filler byte that is not part of the index: 127
// gives 0x7F5A and 128 gives 0x805A.
wal_group_key key_of(uint32_t idx, uint8_t fill)
{
    wal_group_key k;
    // Clears padding and unset fields too, because the cases compare whole structures with memcmp.
    memset(&k, 0, sizeof k);
    k.key_word = idx << 8 | 0x5Au;
    memset(k.key.key, fill, sizeof k.key.key);
    k.key.key_type = WAL_KEY_TYPE_AES_CCM;
    k.key.key_len = 16;
    return k;
}

bool logged_since(uint32_t seq, const char *fmt, uint32_t arg)
{
    for (uint32_t s = seq; s < wlan_log_mem_written(); s++) {
        wlan_log_mem_rec r;
        if (wlan_log_mem_read(s, &r) && strcmp(wlan_log_desc_at(r.desc_index)->fmt, fmt) == 0 && r.nargs == 1 &&
            r.args[0] == arg)
            return true;
    }
    return false;
}

class WalGroupKey : public WalSocTest {
protected:
    std::vector<stand_in_threads::spec> stand_ins() const override { return {{1}, {2}, {6}}; }
    void SetUp() override
    {
        WalSocTest::SetUp();
        ASSERT_EQ(wal_vdev_attach_ex(pdev, &v, kVdevMac, WAL_VDEV_TYPE_AP, 0, 0, 1), 0u);
        ASSERT_NE(v, nullptr);
    }
    wal_vdev *v = nullptr;
};

TEST_F(WalGroupKey, TheKeyIndexPicksTheEntryAndIndexesPastTheTableAreRefused)
{
    EXPECT_EQ(wal_vdev_group_key(v, 1), nullptr) << "no table before the first key";
    const wal_group_key k127 = key_of(127, 0x11), k1 = key_of(1, 0x22);
    EXPECT_EQ(wal_add_key_entry(v, &k127), 0u);
    EXPECT_EQ(wal_add_key_entry(v, &k1), 0u);
    ASSERT_NE(wal_vdev_group_key(v, 127), nullptr);
    EXPECT_EQ(memcmp(wal_vdev_group_key(v, 127), &k127, sizeof k127), 0);
    EXPECT_EQ(memcmp(wal_vdev_group_key(v, 1), &k1, sizeof k1), 0);
    static const uint8_t zero[sizeof(wal_group_key)] = {};
    EXPECT_EQ(memcmp(wal_vdev_group_key(v, 2), zero, sizeof zero), 0) << "entries never written read as zeros";

    for (uint32_t idx : {128u, 200u, 255u}) {
        // Taken again for each index, so the same line logged for the previous index cannot
        // satisfy this one.
        const uint32_t seq = wlan_log_mem_written();
        const wal_group_key bad = key_of(idx, 0x33);
        EXPECT_EQ(wal_add_key_entry(v, &bad), 3u) << idx;
        EXPECT_TRUE(
            logged_since(seq, "wal_add_key_entry: FATAL ERROR group_key_idx is invalid for VDEV_ID:%d", v->vdev_id))
            << idx;
    }
    // Index 255 cut to seven bits would be 127, and the 0x33 fill would then show up in this
    // entry.
    EXPECT_EQ(memcmp(wal_vdev_group_key(v, 127), &k127, sizeof k127), 0) << "a refused key changes nothing";
    EXPECT_EQ(wal_add_key_entry(nullptr, &k1), 3u);
    EXPECT_EQ(wal_add_key_entry(v, nullptr), 3u);
}

TEST_F(WalGroupKey, AVdevsKeysAreWipedWithItAndTheNextVdevOfItsIdStartsEmpty)
{
    const wal_group_key k = key_of(5, 0x44);
    ASSERT_EQ(wal_add_key_entry(v, &k), 0u);
    // Entry 0 is the start of the table, which lets the loop below check the whole of it as bytes
    // after v itself can no longer be used.
    const uint8_t *table = reinterpret_cast<const uint8_t *>(wal_vdev_group_key(v, 0));
    const uint32_t id = v->vdev_id;
    ASSERT_EQ(wal_vdev_detach(v), 0u);
    for (size_t i = 0; i < WAL_VDEV_GROUP_KEYS * sizeof(wal_group_key); i++)
        ASSERT_EQ(table[i], 0) << "byte " << i << " of the detached vdev's table";

    wal_vdev *again = nullptr;
    ASSERT_EQ(wal_vdev_attach_ex(pdev, &again, kVdevMac, WAL_VDEV_TYPE_AP, id, 0, 1), 0u);
    static const uint8_t zero[sizeof(wal_group_key)] = {};
    // Unlike the very first vdev, this one has a table before its first key, so the entry has to
    // be zeros and not a null pointer.
    ASSERT_NE(wal_vdev_group_key(again, 5), nullptr);
    EXPECT_EQ(memcmp(wal_vdev_group_key(again, 5), zero, sizeof zero), 0);
    ASSERT_EQ(wal_add_key_entry(again, &k), 0u);
    EXPECT_EQ(reinterpret_cast<const uint8_t *>(wal_vdev_group_key(again, 0)), table) << "the id's table is reused";
    // v still pointed at the detached vdev; the fixture is left holding the live one.
    v = again;
}

}  // namespace
