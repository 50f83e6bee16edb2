/*
 * Filled descriptors as the MAC reads them: types 2, 6, 19 and 25, with
 * one user and with all their users, go through the PPDU set-up and every
 * per-user filler, and the hardware model's descriptor reader walks each
 * one from DMA memory.  The chain must be whole (end TLV, nothing past the
 * block) and every stamped TLV must sit at its position with the user and
 * link fields its filler gave it.  A second test checks that every
 * position a filler stamps is laid out as a padding TLV of the position's
 * length for every type and user.
 */
#include <gtest/gtest.h>

#include <map>

#include "hw/hw_ppdu_desc.h"
#include "platform/platform_mlo.h"
#include "tests/support/whal_xmit_fixture.h"

namespace {

using namespace whal_xmit_test;

constexpr uint32_t bit(uint32_t n) { return 1u << n; }
constexpr uint32_t kChip = 2;      /* the multi-link peer's chip */
constexpr uint32_t kChipState = 1; /* its state: the stamp's bits 19-21 */

struct expect {
    uint32_t tag, user, link;
};

class XmitChain : public XmitFixture {
protected:
    void SetUp() override
    {
        XmitFixture::SetUp();
        platform_mlo_chip_state_set(kChip, kChipState);
    }
    void TearDown() override
    {
        platform_mlo_chip_state_set(kChip, PLAT_MLO_CHIP_STATE_NONE);
        XmitFixture::TearDown();
    }

    /* Lays out and fills type with users; records what each filler stamps
     * in want (TLV offset to tag, user and link). */
    void fill(uint32_t type, uint32_t users)
    {
        want.clear();
        uint8_t *d = lay_out(type, users);
        const whal_xmit_link_rec link = {1u | kChip << 20, 0x3};
        const whal_xmit_user ml = {&link, 0};

        whal_xmit_req req{};
        req.w[1] = bit(2);
        req.w[3] = bit(10);
        whal_xmit_sp sp{};
        sp.b[118] = bit(0) | bit(2);
        sp.b[90] = bit(6);
        sp.b[114] = 0x6;    /* links 1 and 2 ... */
        sp.b[115] = bit(2); /* ... with halfword 114 bit 10 */
        whal_xmit_state *st = whal_xmit_state_get(0);
        st->switch_word = bit(20) | bit(4);

        if (type == WHAL_PPDU_DESC_TYPE_2) {
            /* Type 2 carries no PPDU-level TLV a filler stamps: the header
             * words are all the set-up gives it. */
            whal_xmit_set_ctrl_words(d);
            whal_xmit_set_mode_codes(0, d, 0, bit(11), sp.b);
            return;
        }
        whal_xmit_ppdu_in in{};
        in.req = &req;
        in.sp = &sp;
        whal_xmit_setup_ppdu(&dev, d, &in);
        /* Type 6 takes no register writes. */
        if (type != WHAL_PPDU_DESC_TYPE_6) {
            stamp(whal_ppdu_desc_tlv1b6_offset, 0x1B6);
            stamp(whal_ppdu_desc_tlv1b8_offset, 0x1B8);
            stamp(whal_ppdu_desc_tlv08d_offset, 0x08D);
        }
        if (whal_ppdu_desc_reg_write_list_offset[type] != 0)
            for (uint32_t e = 0; e < 2; e++)
                want[whal_ppdu_desc_reg_write_list_offset[type] + 32 * e] = {0x09A, 0, kIdLink};
        if (whal_ppdu_desc_tqm_cmd_part1_offset[type] != 0) {
            want[whal_ppdu_desc_reg_write0_offset[type]] = {0x09A, 0, kIdLink};
            want[whal_ppdu_desc_reg_write1_offset[type]] = {0x09A, 0, kIdLink};
        }
        for (const uint16_t *list : {whal_ppdu_desc_link_reg_write0_offset, whal_ppdu_desc_link_reg_write1_offset})
            if (list[type] != 0)
                for (uint32_t l : {1u, 2u})
                    want[list[type] + 32 * l] = {0x14D, 0, kIdLink};

        whal_rate_sched sched{};
        wr32(sched.b + 208, 1); /* max_slot */
        const uint32_t he3 = rt_code_to_index(0x0403, WAL_RATE_BW_20);
        sched.b[80] = static_cast<uint8_t>(he3); /* rate index of entry 0: HE MCS 3 */
        sched.b[81] = static_cast<uint8_t>(he3 >> 8);
        sched.b[120] = 0x1; /* chain mask */
        sched.b[200] = 0x1;
        whal_resp_list list{};
        list.b[22] = 1;
        list.b[12] = 1;
        list.b[23] = 0xFF;
        whal_resp_rec resp{};
        resp.b[20] = 1;
        resp.b[24] = 1;
        uint8_t slot[WHAL_XMIT_SLOT_REC_LEN] = {};
        wr32(slot + 28, 0x02000000u);
        whal_xmit_links links{};
        links.b[0] = 1;
        links.b[1] = 1;
        links.slot[0][0] = slot;
        whal_rate_rec rr{};
        whal_ru_rec ru{};
        wr32(ru.b + 196, 5); /* RU242 for the RU-mode users */

        for (uint32_t u = 0; u < users; u++) {
            const whal_xmit_user *params = u == 0 ? &ml : nullptr;
            const uint32_t link_of_u = u == 0 ? kIdLink : kLink;
            if (whal_ppdu_desc_tqm_cmd_part1_offset[type] != 0) {
                whal_xmit_setup_tqm_cmd(&dev, d, params, u, dma(64), 32, 16, nullptr, bit(1), 0);
                want[whal_ppdu_desc_tqm_cmd_part1_offset[type] + 48 * u] = {0x091, u, link_of_u};
            }
            uint8_t rec[WHAL_MPDU_SCHED_REC_LEN] = {};
            if (whal_ppdu_desc_tlv093_offset[type] != 0 || whal_ppdu_desc_tlv093_at0[type]) {
                whal_xmit_setup_mpdu_sched(&dev, d, params, u, 0, rec);
                const uint32_t at = whal_ppdu_desc_tlv093_offset[type] + 80 * u;
                want[at] = {WHAL_TLV_TAG_PAD, u, kIdLink};
                want[at + 16] = {0x093, 0, kIdLink};
                want[whal_ppdu_desc_tlv14a_offset[type]] = {0x14A, 0, kIdLink};
            }

            uint8_t hw_peer[72] = {};
            whal_xmit_user_in ui{};
            ui.sp = &sp;
            ui.params = params;
            ui.hw_peer = hw_peer;
            ui.i = u;
            ui.key = 0x0102030405ull;
            whal_xmit_setup_user_tlvs(d, &ui);
            whal_xmit_fill_0db(d, &ui);
            want[whal_ppdu_desc_tlv0ae_offset[type] + 16 * u] = {0x0AE, u, kLink};
            want[whal_ppdu_desc_tlv10a_offset[type] + 64 * u] = {0x10A, u, kLink};
            want[whal_ppdu_desc_tlv0db_offset[type] + 48 * u] = {0x0DB, u, kLink};

            /* The user's record: 0x046/0x047, multi-link and RU TLVs, RU
             * mode with more than one user. */
            wr32(user_rec(d, u) + 16, bit(1) | bit(21) | bit(22));
            wr32(user_rec(d, u) + 24, users > 1 ? bit(22) : 0u);
            whal_xmit_fill_user_ru_tlvs(
                &dev, d, &links, &sp, &sched, &wal_rate_table, &ru, users, u, &list, &resp, 0x1, 0);
            if (whal_ppdu_desc_tlv03c_offset[type] != 0) {
                want[whal_ppdu_desc_tlv03c_offset[type]] = {0x03C, 0, kLink};
                want[whal_ppdu_desc_tlv03d_offset[type] + 64 * u] = {0x03D, u, kLink};
            }
            if (whal_ppdu_desc_tlv1e2_offset[type] != 0) {
                want[0] = {0x164, 0, kLink};
                want[whal_ppdu_desc_tlv1e2_offset[type] + 64 * u] = {0x1E2, u, kLink};
                want[whal_ppdu_desc_tlv1e3_offset[type] + 112 * u] = {0x1E3, u, kLink};
            }

            whal_xmit_rate_in ri{};
            ri.rate_rec = &rr;
            ri.sched = &sched;
            ri.rate_table = &wal_rate_table;
            ri.sp = &sp;
            ri.list = &list;
            ri.resp = &resp;
            ri.user = u;
            whal_xmit_setup_user_rate(&dev, d, &ri);
        }
    }

    void stamp(const uint16_t *table, uint32_t tag)
    {
        const uint32_t type = g_dma[WHAL_PPDU_DESC_TYPE_OFF];
        if (table[type] != 0)
            want[table[type]] = {tag, 0, kLink};
    }

    std::map<uint32_t, expect> want;
};

TEST_F(XmitChain, FilledDescriptorsReadBackWhole)
{
    for (uint32_t type : {2u, 6u, 19u, 25u}) {
        for (uint32_t users : {1u, static_cast<uint32_t>(whal_ppdu_desc_user_room[type])}) {
            SCOPED_TRACE("type " + std::to_string(type) + " users " + std::to_string(users));
            fill(type, users);
            const hw_ppdu_desc::chain c = hw_ppdu_desc::read_block(bus_of(g_dma));
            ASSERT_EQ(c.st, hw_ppdu_desc::status::ok) << "broken at " << c.end_off;
            EXPECT_EQ(c.type, type);
            EXPECT_EQ(c.end_off + 8,
                      uint32_t(whal_ppdu_desc_final_pad_offset[type] + whal_ppdu_desc_final_pad_size[type]));
            std::map<uint32_t, const hw_ppdu_desc::tlv *> at;
            for (const hw_ppdu_desc::tlv &t : c.tlvs)
                at[t.off] = &t;
            for (const auto &[off, e] : want) {
                SCOPED_TRACE("tlv at " + std::to_string(off));
                auto it = at.find(off);
                ASSERT_NE(it, at.end()) << "not in the chain";
                EXPECT_EQ(it->second->tag, e.tag);
                EXPECT_EQ(it->second->user, e.user);
                EXPECT_EQ(it->second->link, e.link);
            }
            if (type == 2) {
                EXPECT_EQ(c.tlvs.size(), 3u);
            }
            if (type == 25) {
                /* Per-link entries carry their link in bits 19-21, the
                 * multi-link TQM command its chip state. */
                EXPECT_EQ(at[whal_ppdu_desc_link_reg_write0_offset[25] + 64]->value, 2u);
                EXPECT_EQ(at[whal_ppdu_desc_tqm_cmd_part1_offset[25]]->value, kChipState);
                EXPECT_TRUE(at[whal_ppdu_desc_tqm_cmd_part1_offset[25]]->flag);
            }
        }
    }
}

/* Every position a filler stamps lies on a padding TLV of the position's
 * length, for every user the type lays out; the per-user and two-entry
 * positions do not run into their neighbours. */
TEST_F(XmitChain, PositionsAreLaidOutAsPadding)
{
    struct pos {
        const char *name;
        const uint16_t *off;
        const uint8_t *at0;
        uint32_t len;
        uint32_t stride;  /* per user; 0 for a PPDU-level position */
        uint32_t entries; /* TLVs per position entry, 32 + len apart */
    };
    const pos tables[] = {
        {"1e7", whal_ppdu_desc_tlv1e7_offset, nullptr, 48, 0, 1},
        {"16f", whal_ppdu_desc_tlv16f_offset, whal_ppdu_desc_tlv16f_at0, 8, 0, 1},
        {"1ca", whal_ppdu_desc_tlv1ca_offset, nullptr, 16, 0, 1},
        {"1f3", whal_ppdu_desc_tlv1f3_offset, nullptr, 16, 0, 1},
        {"1b6", whal_ppdu_desc_tlv1b6_offset, nullptr, 24, 0, 1},
        {"1b7", whal_ppdu_desc_tlv1b7_offset, nullptr, 32, 0, 1},
        {"1b8", whal_ppdu_desc_tlv1b8_offset, nullptr, 160, 0, 1},
        {"08d", whal_ppdu_desc_tlv08d_offset, nullptr, 8, 0, 1},
        {"1c9", whal_ppdu_desc_tlv1c9_offset, nullptr, 24, 32, 1},
        {"1a2", whal_ppdu_desc_tlv1a2_offset, nullptr, 56, 64, 1},
        {"093", whal_ppdu_desc_tlv093_offset, whal_ppdu_desc_tlv093_at0, 72, 80, 1},
        {"093 part_num 2", whal_ppdu_desc_tlv093_part2_offset, nullptr, 56, 64, 1},
        {"14a", whal_ppdu_desc_tlv14a_offset, whal_ppdu_desc_tlv14a_at0, 0, 0, 1},
        {"zero pad", whal_ppdu_desc_zero_pad_offset, nullptr, 0, 0, 1},
        {"046", whal_ppdu_desc_tlv046_offset, nullptr, 8, 0, 1},
        {"047", whal_ppdu_desc_tlv047_offset, nullptr, 48, 56, 1},
        {"03c", whal_ppdu_desc_tlv03c_offset, nullptr, 16, 0, 1},
        {"03d", whal_ppdu_desc_tlv03d_offset, nullptr, 56, 64, 1},
        {"164", whal_ppdu_desc_tlv164_offset, whal_ppdu_desc_tlv164_at0, 8, 0, 1},
        {"1e2", whal_ppdu_desc_tlv1e2_offset, nullptr, 24, 64, 2},
        {"1e3", whal_ppdu_desc_tlv1e3_offset, nullptr, 48, 112, 2},
        {"reg write list", whal_ppdu_desc_reg_write_list_offset, nullptr, 24, 0, 2},
        {"reg write 0", whal_ppdu_desc_reg_write0_offset, nullptr, 24, 32, 1},
        {"reg write 1", whal_ppdu_desc_reg_write1_offset, nullptr, 24, 32, 1},
        {"link list 0", whal_ppdu_desc_link_reg_write0_offset, nullptr, 24, 0, WHAL_PPDU_DESC_LINK_ENTRIES},
        {"link list 1", whal_ppdu_desc_link_reg_write1_offset, nullptr, 24, 0, WHAL_PPDU_DESC_LINK_ENTRIES},
    };
    for (uint32_t type = 0; type < WHAL_PPDU_DESC_TYPES; type++) {
        const uint32_t users = whal_ppdu_desc_user_room[type];
        uint8_t *d = lay_out(type, users);
        for (const pos &p : tables) {
            const bool present = p.off[type] != 0 || (p.at0 != nullptr && p.at0[type] != 0);
            if (!present)
                continue;
            SCOPED_TRACE(std::string(p.name) + " type " + std::to_string(type));
            const uint32_t slots = p.stride != 0 ? whal_ppdu_desc_slots(type, p.off[type]) : 1u;
            EXPECT_GE(slots, 1u);
            EXPECT_LE(slots, users);
            for (uint32_t u = 0; u < slots; u++)
                for (uint32_t e = 0; e < p.entries; e++) {
                    const uint8_t *t = tlv_at(d, p.off[type] + u * p.stride + e * (8 + p.len));
                    EXPECT_EQ(tag(t), WHAL_TLV_TAG_PAD) << "user " << u << " entry " << e;
                    EXPECT_EQ(len(t), p.len) << "user " << u << " entry " << e;
                }
        }
    }
}

}  // namespace
