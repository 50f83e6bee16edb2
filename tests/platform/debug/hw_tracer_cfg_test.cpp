/*
 * The hardware tracer's configuration language: statements, tokens, folding
 * and what the statements store.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/debug/hw_tracer_cfg_parser.h"

namespace {

std::vector<char> g_text;

/* Parses s; the list's sequences in order. */
std::vector<hw_tracer_seq *> parse(const std::string &s, int expect = 0)
{
    g_text.assign(s.begin(), s.end());
    g_text.push_back(0);
    EXPECT_EQ(hw_tracer_cfg_parse(g_text.data(), (uint32_t)s.size()), expect);
    std::vector<hw_tracer_seq *> out;
    hw_tracer_seq *head = hw_tracer_cfg_seq_list();
    hw_tracer_seq *p = head;
    if (p != nullptr) {
        do {
            out.push_back(p);
            p = p->next;
        } while (p != head && out.size() < 1000);
    }
    return out;
}

struct KindCase {
    const char *text;
    int kind;   /* -1: no sequence */
};

class HwTracerCfgKinds : public ::testing::TestWithParam<KindCase> {};

TEST_P(HwTracerCfgKinds, SelectsTheKind)
{
    auto seqs = parse(GetParam().text);
    if (GetParam().kind < 0) {
        EXPECT_TRUE(seqs.empty());
        return;
    }
    ASSERT_EQ(seqs.size(), 1u);
    EXPECT_EQ(seqs[0]->kind, GetParam().kind);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, HwTracerCfgKinds,
    ::testing::Values(KindCase{"seq_start;\nseq_type:mem_req;\nseq_end;\n", 0},
                      /* case and blanks anywhere are folded away */
                      KindCase{"SEQ_START ;\n  SEQ_TYPE : MAC_EVENT_TRACE ;\n\tSeq_End;\n", 1},
                      KindCase{"seq_start;\r\nseq_type:irq_trace;\r\nseq_end;\r\n", 8},
                      KindCase{"seq_start;\nseq_type:ce_event_trace;\nseq_end;\n", 10},
                      /* a comment line hides even a valid statement */
                      KindCase{"seq_start;\n//seq_type:mem_req;\nseq_end;\n", -1},
                      /* nothing before seq_start counts */
                      KindCase{"seq_type:mem_req;\nseq_end;\n", -1},
                      KindCase{"seq_start;\nseq_type:bogus_trace;\nseq_end;\n", -1},
                      /* without a ';' the statement is dropped */
                      KindCase{"seq_start;\nseq_type:mem_req", -1}));

TEST(HwTracerCfg, SinkEtrDdrAsksForHexKilobytes)
{
    auto seqs = parse("seq_start;\nseq_type:mem_req;\nsink:etr_ddr:0:400;\nsw_pwr_mask:1f;\nseq_end;\n");
    ASSERT_EQ(seqs.size(), 1u);
    EXPECT_EQ(seqs[0]->sink, HW_TRACER_SINK_ETR_DDR);
    EXPECT_EQ(seqs[0]->sink_a, 0u);
    EXPECT_EQ(seqs[0]->sink_b, 0x400u);
    EXPECT_EQ(seqs[0]->sw_pwr_mask, 0x1Fu);
}

TEST(HwTracerCfg, UnknownSinkLeavesTheSinkAndValues)
{
    auto seqs = parse("seq_start;\nseq_type:mem_req;\nsink:etb_np:1:2;\nsink:nowhere:5:6;\nseq_end;\n");
    ASSERT_EQ(seqs.size(), 1u);
    EXPECT_EQ(seqs[0]->sink, HW_TRACER_SINK_ETB_NP);
    EXPECT_EQ(seqs[0]->sink_a, 1u);
    EXPECT_EQ(seqs[0]->sink_b, 2u);
}

TEST(HwTracerCfg, LastSemicolonOfTheFileLosesItsStatement)
{
    /* A statement is returned only when something follows its ';'. */
    auto lost = parse("seq_start;\nseq_type:mem_req;\nsink:etb_soc;");
    ASSERT_EQ(lost.size(), 1u);
    EXPECT_EQ(lost[0]->sink, 0u);
    auto kept = parse("seq_start;\nseq_type:mem_req;\nsink:etb_soc;\n");
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0]->sink, HW_TRACER_SINK_ETB_SOC);
}

TEST(HwTracerCfg, SequencesAppendInOrderOnACircularList)
{
    auto seqs = parse("seq_start;\nseq_type:mem_req;\nseq_end;\nseq_type:lpm_trace;\n"
                      "re_filter:1:2:3:4;\nfe_filter:5:6:7:8;\nseq_end;\nseq_type:irq_trace;\n"
                      "mask0_31:ffffffff;\nmask224_255:0x80000000;\nseq_end;\n");
    ASSERT_EQ(seqs.size(), 3u);
    EXPECT_EQ(seqs[0]->kind, HW_TRACER_SEQ_MEM_REQ);
    EXPECT_EQ(seqs[2]->next, seqs[0]);
    EXPECT_EQ(seqs[0]->prev, seqs[2]);
    auto *lpm = static_cast<hw_tracer_lpm_data *>(seqs[1]->data);
    EXPECT_EQ(lpm->re_filter[3], 4u);
    EXPECT_EQ(lpm->fe_filter[0], 5u);
    auto *irq = static_cast<hw_tracer_irq_data *>(seqs[2]->data);
    EXPECT_EQ(irq->mask[0], 0xFFFFFFFFu);
    EXPECT_EQ(irq->mask[7], 0x80000000u);
}

TEST(HwTracerCfg, MacEventBusEntriesTriggersAndMemw)
{
    auto seqs = parse("seq_start;\nseq_type:mac_event_trace;\nswap:1;\ntrigger_start;\nts4:1:2:3:4;\n"
                      "trigger_end;\nsubsys_cfg_start:umac;\ntqm_eb1:ab:1:2:3:4;\nwsib:1:0:0:0:5;\n"
                      "memw:2:100:11:1100000:22;\nsubsys_cfg_end;\nsubsys_cfg_start:pmac1;\nhwmlo:2:0:0:0:0;\n"
                      "subsys_cfg_end;\nseq_end;\n");
    ASSERT_EQ(seqs.size(), 1u);
    auto *d = static_cast<hw_tracer_mac_event_data *>(seqs[0]->data);
    EXPECT_EQ(d->swap, 1u);
    EXPECT_EQ(d->trigger[5][0], 1u);
    EXPECT_EQ(d->trigger[5][3], 4u);
    ASSERT_NE(d->subsys, nullptr);
    hw_tracer_mac_subsys *u = d->subsys;
    EXPECT_EQ(u->n_bus, 15u);
    /* tqm_eb1 is entry 6, bus 0x3D */
    EXPECT_EQ(u->bus[6].w[0], 1u | (0u << 4) | (0x3Du << 8) | (0xABu << 24));
    EXPECT_EQ(u->bus[6].w[4], 4u);
    EXPECT_EQ(u->bus[14].w[0], 1u | (0x44u << 8) | (1u << 24));
    EXPECT_EQ(u->bus[0].w[0], 0u) << "buses not named stay unused";
    ASSERT_NE(u->memw, nullptr);
    ASSERT_EQ(u->memw->count, 2u);
    EXPECT_EQ(u->memw->words[2], 0x1100000u);
    hw_tracer_mac_subsys *p1 = u->next;
    ASSERT_NE(p1, nullptr);
    EXPECT_EQ(p1->block, 2u);
    EXPECT_EQ(p1->n_bus, 17u);
    EXPECT_EQ(p1->bus[15].w[0], 1u | (2u << 4) | (0x20u << 8) | (2u << 24));
}

TEST(HwTracerCfg, TlvPortsByBlockAndNoneForUmac)
{
    auto seqs = parse("seq_start;\nseq_type:mac_tlv_trace;\nsubsys_cfg_start:umac;\ntlv_port:hwsch_pdg_tlv;\n"
                      "subsys_cfg_end;\nseq_end;\nseq_type:mac_tlv_trace;\nsubsys_cfg_start:dmac;\n"
                      "tlv_port:rxole_rxdma_tlv_pmac1;\ntlv_config:1:2:3:4;\nsubsys_cfg_end;\nseq_end;\n"
                      "seq_type:mac_obo_trace;\nsubsys_cfg_start:pmac0;\ntbus_port:hwmlo_testbus:77;\n"
                      "subsys_cfg_end;\nseq_end;\n");
    ASSERT_EQ(seqs.size(), 3u);
    auto *u = static_cast<hw_tracer_mac_tlv_data *>(seqs[0]->data);
    EXPECT_EQ(u->block, 0u);
    EXPECT_EQ(u->port, 0u) << "umac takes no port";
    auto *d = static_cast<hw_tracer_mac_tlv_data *>(seqs[1]->data);
    EXPECT_EQ(d->block, 3u);
    EXPECT_EQ(d->port, 21u);
    EXPECT_EQ(d->cfg[2], 3u);
    auto *o = static_cast<hw_tracer_mac_obo_data *>(seqs[2]->data);
    EXPECT_EQ(o->block, 1u);
    EXPECT_EQ(o->tbus, 16u);
    EXPECT_EQ(o->value, 0x77u);
}

TEST(HwTracerCfg, PhyEventEntriesEtmFiltersAndNocProbe)
{
    auto seqs = parse("seq_start;\nseq_type:phy_event_trace;\nsink:phydbg_lp;\nsubsys_cfg_start:phya0;\n"
                      "eos:1:2:3;\nwsi:4:5:6;\ndata_tlv:1ff;\nsubsys_cfg_end;\nseq_end;\n"
                      "seq_type:t6_etm_trace;\nfilter2:data:10:20;\nfilter1:bogus:1:1;\ntestbus:7:8;\n"
                      "mode_route_filter:a:b:c;\nseq_end;\n"
                      "seq_type:noc_trace;\nnoc_id:phynoc;\nprobe_id:3;\nprobe_type:2;\ndumpthr:5:6;\n"
                      "filter_extid_mask:9;\nseq_end;\n");
    ASSERT_EQ(seqs.size(), 3u);
    EXPECT_EQ(seqs[0]->sink, HW_TRACER_SINK_PHYDBG_LP);
    auto *pd = static_cast<hw_tracer_phy_data *>(seqs[0]->data);
    ASSERT_NE(pd->recs, nullptr);
    EXPECT_EQ(pd->recs->ent[48].in_use, 1u);
    EXPECT_EQ(pd->recs->ent[48].v[2], 3u);
    EXPECT_EQ(pd->recs->ent[0].v[0], 4u);
    EXPECT_EQ(pd->recs->ent[1].in_use, 0u);
    EXPECT_EQ(pd->recs->data_tlv, 0xFFu);
    auto *t6 = static_cast<hw_tracer_t6_data *>(seqs[1]->data);
    EXPECT_EQ(t6->filter[2].kind, 1u);
    EXPECT_EQ(t6->filter[2].v2, 0x20u);
    EXPECT_EQ(t6->filter[1].v1, 0u);
    EXPECT_EQ(t6->testbus[1], 8u);
    EXPECT_EQ(t6->route_enable, 1u);
    EXPECT_EQ(t6->route[2], 0xCu);
    auto *noc = static_cast<hw_tracer_noc_data *>(seqs[2]->data);
    EXPECT_EQ(noc->noc_id, 3u);
    EXPECT_EQ(noc->probe_id, 3u);
    EXPECT_EQ(noc->probe.w[0], 5u);
    EXPECT_EQ(noc->probe.w[1], 6u);
    EXPECT_EQ(noc->probe.w[9], 9u);
}

struct LenCase {
    uint32_t len;
    int result;
};
class HwTracerCfgLength : public ::testing::TestWithParam<LenCase> {};

TEST_P(HwTracerCfgLength, LongestStatementIsAcceptedLongerIsRefused)
{
    /* "irq_trace" sequence whose mask statement is padded with leading zeros. */
    std::string head = "mask0_31:";
    std::string stmt = head + std::string(GetParam().len - head.size() - 2, '0') + "5a";
    ASSERT_EQ(stmt.size(), GetParam().len);
    auto seqs = parse("seq_start;\nseq_type:irq_trace;\n" + stmt + ";\nseq_end;\n", GetParam().result);
    ASSERT_EQ(seqs.size(), 1u);
    auto *irq = static_cast<hw_tracer_irq_data *>(seqs[0]->data);
    EXPECT_EQ(irq->mask[0], GetParam().result == 0 ? 0x5Au : 0u);
}

INSTANTIATE_TEST_SUITE_P(Statements, HwTracerCfgLength,
                         ::testing::Values(LenCase{398, 0}, LenCase{399, -1}, LenCase{4000, -1}));

TEST(HwTracerCfg, WorkAreaExhaustionStopsCreatingRecords)
{
    std::string text = "seq_start;\n";
    for (int i = 0; i < 400; i++)
        text += "seq_type:mac_event_trace;\nseq_end;\n";
    auto seqs = parse(text);
    EXPECT_GT(seqs.size(), 50u);
    EXPECT_LT(seqs.size(), 400u);
}

TEST(HwTracerCfg, HexNumbers)
{
    EXPECT_EQ(hw_tracer_cfg_hex("400"), 0x400u);
    EXPECT_EQ(hw_tracer_cfg_hex("0xdeadBEEF"), 0xDEADBEEFu);
    EXPECT_EQ(hw_tracer_cfg_hex("123456789"), 0x23456789u) << "wraps to 32 bits";
    EXPECT_EQ(hw_tracer_cfg_hex("12z4"), 0x12u);
    EXPECT_EQ(hw_tracer_cfg_hex(nullptr), 0u);
}

}  // namespace
