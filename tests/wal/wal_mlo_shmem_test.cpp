/*
 * The shared tables of the transmit path read and written through their
 * accessors, checked in the bytes of the memory the partner chips read:
 * the multi-link peer attribute table, the service-class peer table, the
 * typed record tables and a record's 16-bit value.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "wal/wal_ml_peer_control.h"
#include "wal/wal_mlo_shmem.h"
#include "wal/wal_soc.h"

namespace {

class SharedTables : public ::testing::Test {
protected:
    wal_soc &soc = *wal_soc_get();
    alignas(64) uint32_t region[8 * 16] = {}; /* attribute entries of ml_peer_ids 0-7 */
    wal_ml_peer ml{};

    void SetUp() override
    {
        clear();
        soc.ml_peer_attr_tbl[1] = region;
        wal_ml_peer_id_set(&ml, 5);
    }
    void TearDown() override { clear(); }
    void clear()
    {
        for (uint32_t *&t : soc.ml_peer_attr_tbl)
            t = nullptr;
        for (uint8_t *&t : soc.record_tbl)
            t = nullptr;
        for (uint8_t *&t : soc.record_u16)
            t = nullptr;
        soc.sawf_peer_tbl = nullptr;
        soc.sawf_peer_entries = 0;
    }
    const uint32_t *entry() const { return region + 5 * 16; }
};

TEST_F(SharedTables, AttributesLiveInTheirWordsOfTheEntry)
{
    uint32_t v = 0;
    EXPECT_EQ(wal_soc_peer_attr_query(&ml, 1, 7, &v), WAL_SOC_ACC_OK);
    EXPECT_EQ(v, 15u) << "type 7 before any set";
    EXPECT_EQ(wal_soc_peer_attr_set(&ml, 1, 7, 9), WAL_SOC_ACC_OK);
    EXPECT_EQ(entry()[15], 0x19u) << "value 9 and its valid bit";
    EXPECT_EQ(wal_soc_peer_attr_query(&ml, 1, 7, &v), WAL_SOC_ACC_OK);
    EXPECT_EQ(v, 9u);
    EXPECT_EQ(wal_soc_peer_attr_set(&ml, 1, 3, 2), WAL_SOC_ACC_OK);
    EXPECT_EQ(entry()[0] & (1u << 15), 0u) << "type 3 keeps the low bit of 2";
    EXPECT_EQ(wal_soc_peer_attr_set(&ml, 1, 3, 3), WAL_SOC_ACC_OK);
    EXPECT_EQ(entry()[0], 1u << 15);
    EXPECT_EQ(wal_soc_peer_attr_set(&ml, 1, 8, 1), WAL_SOC_ACC_OK);
    EXPECT_EQ(wal_soc_peer_attr_set(&ml, 1, 6, 1), WAL_SOC_ACC_OK);
    EXPECT_EQ(wal_soc_peer_attr_set(&ml, 1, 2, 1), WAL_SOC_ACC_OK);
    EXPECT_EQ(wal_soc_peer_attr_set(&ml, 1, 9, 1), WAL_SOC_ACC_OK);
    EXPECT_EQ(entry()[0], 1u << 15 | 1u << 16 | 1u << 17);
    EXPECT_EQ(entry()[1], 1u);
    EXPECT_EQ(entry()[15], 0x39u);
    /* Types 4 and 5: one word per link. */
    EXPECT_EQ(wal_soc_peer_attr_set(&ml, 1, 4, 0xA1A2A3A4u), WAL_SOC_ACC_OK);
    EXPECT_EQ(wal_soc_peer_attr_set(&ml, 1, 5, 0xB1B2B3B4u), WAL_SOC_ACC_OK);
    EXPECT_EQ(entry()[4], 0xA1A2A3A4u);
    EXPECT_EQ(entry()[10], 0xB1B2B3B4u);
    EXPECT_EQ(wal_soc_peer_attr_query(&ml, 1, 5, &v), WAL_SOC_ACC_OK);
    EXPECT_EQ(v, 0xB1B2B3B4u);
    /* Another multi-link peer's entry is untouched. */
    for (uint32_t i = 0; i < 16; i++)
        EXPECT_EQ(region[4 * 16 + i], 0u);
}

TEST_F(SharedTables, AttributeErrors)
{
    uint32_t v = 0xAA;
    EXPECT_EQ(wal_soc_peer_attr_query(&ml, 1, 10, &v), WAL_SOC_ACC_BAD_TYPE);
    EXPECT_EQ(wal_soc_peer_attr_query(&ml, 1, 1, &v), WAL_SOC_ACC_BAD_TYPE);
    EXPECT_EQ(wal_soc_peer_attr_set(&ml, 1, 10, 1), WAL_SOC_ACC_BAD_TYPE);
    EXPECT_EQ(wal_soc_peer_attr_query(&ml, 0, 7, &v), WAL_SOC_ACC_NO_TABLE) << "no table for link 0";
    EXPECT_EQ(wal_soc_peer_attr_set(&ml, 0, 7, 1), WAL_SOC_ACC_NO_TABLE);
    EXPECT_EQ(wal_soc_peer_attr_query(&ml, 9, 7, &v), WAL_SOC_ACC_NO_TABLE);
    EXPECT_EQ(wal_soc_peer_attr_query(&ml, 1, 7, nullptr), WAL_SOC_ACC_NO_OUT);
    EXPECT_EQ(wal_soc_peer_attr_query(nullptr, 1, 7, &v), WAL_SOC_ACC_NO_TABLE);
    EXPECT_EQ(v, 0xAAu);
    for (uint32_t w : region)
        EXPECT_EQ(w, 0u);
}

TEST_F(SharedTables, TypedRecordFieldsSitInTheirOrder)
{
    std::vector<uint8_t> tbl(WAL_SOC_RECORDS * WAL_SOC_RECORD_BYTES, 0);
    soc.record_tbl[2] = tbl.data();
    /* Fields in storage order 0, 2, 1, 3, 4, 5, 6, then 7 from byte 40. */
    const uint32_t off[8] = {0, 8, 4, 12, 17, 23, 29, 40};
    for (uint32_t type = 0; type < WAL_SOC_RECORD_TYPES; type++) {
        SCOPED_TRACE(type);
        uint8_t in[20], out[20] = {};
        for (uint32_t i = 0; i < 20; i++)
            in[i] = (uint8_t)(0x10 * type + i + 1);
        EXPECT_EQ(wal_soc_record_field_set(2, 29, type, in), WAL_SOC_ACC_OK);
        const uint32_t n = wal_soc_record_field_bytes(type);
        EXPECT_EQ(memcmp(tbl.data() + 29 * WAL_SOC_RECORD_BYTES + off[type], in, n), 0);
        EXPECT_EQ(wal_soc_record_field_get(2, 29, type, 1, out), WAL_SOC_ACC_OK);
        EXPECT_EQ(memcmp(out, in, n), 0);
        void *p = nullptr;
        EXPECT_EQ(wal_soc_record_field_get(2, 29, type, 0, &p), WAL_SOC_ACC_OK);
        EXPECT_EQ(p, tbl.data() + 29 * WAL_SOC_RECORD_BYTES + off[type]);
    }
    uint8_t buf[20] = {};
    EXPECT_EQ(wal_soc_record_field_get(2, 30, 0, 1, buf), WAL_SOC_ACC_BAD_REC);
    EXPECT_EQ(wal_soc_record_field_set(2, 30, 0, buf), WAL_SOC_ACC_BAD_REC);
    EXPECT_EQ(wal_soc_record_field_get(2, 0, 0, 1, nullptr), WAL_SOC_ACC_BAD_REC);
    EXPECT_EQ(wal_soc_record_field_set(2, 0, 8, buf), WAL_SOC_ACC_BAD_TYPE);
    EXPECT_EQ(wal_soc_record_field_get(3, 0, 0, 1, buf), WAL_SOC_ACC_NO_TABLE);
    EXPECT_EQ(wal_soc_record_field_get(99, 0, 0, 1, buf), WAL_SOC_ACC_NO_TABLE);
}

TEST_F(SharedTables, ServiceClassPeerTable)
{
    std::vector<uint32_t> tbl(2 * WAL_SAWF_PEER_TIDS * WAL_SAWF_PEER_QUEUES, 0);
    uint32_t v = 0x55;
    wal_sawf_peer_info_get(1, 7, 3, &v);
    EXPECT_EQ(v, 0x55u) << "no table: nothing";
    soc.sawf_peer_tbl = tbl.data();
    soc.sawf_peer_entries = 2;
    wal_sawf_peer_info_set(1, 7, 3, 0x1234);
    EXPECT_EQ(tbl.back(), 0x1234u);
    wal_sawf_peer_info_get(1, 7, 3, &v);
    EXPECT_EQ(v, 0x1234u);
    wal_sawf_peer_info_get(1, 7, 3, nullptr);
    wal_sawf_peer_info_set(2, 0, 0, 1);
    wal_sawf_peer_info_set(0, 8, 0, 1);
    wal_sawf_peer_info_set(0, 0, 4, 1);
    EXPECT_EQ(std::count(tbl.begin(), tbl.end(), 1u), 0);
}

}  // namespace
