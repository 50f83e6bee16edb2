// The hardware tracer's configuration sections: what each statement keeps
// (the sink's numbers only in "mem_req", a MAC block named twice, the block
// words as the sections pack them, the module name's bytes), the sections
// accepted without settings, and the file names' digits.
#include <gtest/gtest.h>

#include <string>

#include "chips/pcie/qdss.h"
#include "hw/hw_chip.h"
#include "pcie_radio/phyrf/ftm_if.h"
#include "pcie_radio/wal/wal_thread_sigs.h"
#include "pcie_radio/whal/whal_dbg_sel.h"
#include "platform/debug/hw_trc_reader.h"
#include "tests/support/htc_pipe_rig.h"
#include "tests/support/pcie_htt_rig.h"
#include "tests/support/pcie_trace.h"

namespace {

// Fixture for the parser tests. The text buffer and the result code are members, so the buffer
// outlives parse() and a test can check rc_ afterwards. A further parse drops the registrations of
// the earlier sections, so a test should finish with one list before it parses the next.
struct HwTrcCfg : pcie_trace_test::fixture {
    // The first section of a normalised parse of text.
    const hw_trc_section *parse(std::string t)
    {
        text_ = t;
        // Normalising works in place on the fixture's copy and returns the length to parse, so n
        // goes to the parser and not the original text size.
        uint32_t n = hw_trc_text_normalise(text_.data(), (uint32_t)text_.size());
        rc_ = hw_trc_cfg_parse(text_.data(), n);
        return hw_trc_sections();
    }
    std::string text_;
    int rc_ = 0;
};

// Finds the block entries of a section's first subsystem, or null when it has none. The settings
// pointer is untyped and the section index picks the cast: everything but a dynamic section is
// read as hw_trc_mac_event, which also serves section 3. Settings are dereferenced unchecked, so a
// section without settings must not be passed, nor a mac_tlv_trace one, whose settings have
// another type.
const hw_trc_block *blocks_of(const hw_trc_section *s)
{
    const hw_trc_subsys *ss = s->index == HW_TRC_DYN_MAC_EVENT
                                  ? static_cast<const hw_trc_dyn *>(s->settings)->subsys
                                  : static_cast<const hw_trc_mac_event *>(s->settings)->subsys;
    return ss != nullptr ? static_cast<const hw_trc_block *>(ss->blocks) : nullptr;
}

// The first two sections carry the same numbers after the sink name, so a difference in what is
// kept can only come from the section type or the sink name. The third pairs a memory request with
// a name the parser does not know.
TEST_F(HwTrcCfg, SinkNumbersAreReadOnlyInAMemoryRequest)
{
    const hw_trc_section *s =
        parse("seq_start;seq_type:mac_event_trace;sink:etb_wlsx,7,9;seq_end;seq_type:mem_req;sink:etr_ddr,7,9;"
              "seq_end;seq_type:mem_req;sink:nowhere,1,2;seq_end;");
    ASSERT_EQ(rc_, 0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->sink, 3u);
    EXPECT_EQ(s->sink_a, 0u);
    EXPECT_EQ(s->sink_b, 0u);
    ASSERT_NE(s->next, nullptr);
    // Zero is a real sink here, the one etr_ddr names, so a section whose sink was not recognised
    // has to be told apart by HW_TRC_SINK_UNSET and not by a zero test.
    EXPECT_EQ(s->next->sink, 0u);
    EXPECT_EQ(s->next->sink_a, 7u);
    EXPECT_EQ(s->next->sink_b, 9u);
    ASSERT_NE(s->next->next, nullptr);
    EXPECT_EQ(s->next->next->sink, HW_TRC_SINK_UNSET) << "an unknown sink name leaves the sink unset";
}

// Word 0 packs the first number into bits 24 and up, the block's index from bit 8, and a 1 in bit
// 0. Numbers are read as hexadecimal: txpcu:ab with index 8 gives 0xAB000000 | 0x800 | 1 =
// 0xAB000801, and the numbers after it fill the following words unchanged.
TEST_F(HwTrcCfg, BlockWordsArePackedAsEachSectionTakesThem)
{
    struct row {
        const char *what;
        const char *text;
        uint32_t entry; /* which entry of the subsystem's array */
        uint32_t w[5];
    };
    // In sections 1 and 11 a block's own index is also its place in the array: txpcu 8, rri 10,
    // tqm 4. Section 3 has one entry, so its rows look at entry 0 and the index shows only in word
    // 0. For a UMAC block, tqm:3 gives 0x03000000 | 0x40100 | 0x40 | 1 = 0x03040141.
    const row rows[] = {
        {"section 1, a MAC block, five numbers",
         "seq_type:mac_event_trace;subsys_cfg_start:mac0;txpcu:ab,1,2,3,4;subsys_cfg_end;seq_end;",
         8,
         {0xAB000000u | 8u << 8 | 1u, 1, 2, 3, 4}},
        {"section 1, a block named twice keeps the second values",
         "seq_type:mac_event_trace;subsys_cfg_start:mac1;rri:1,1,1,1,1;rri:2,5,6,7,8;subsys_cfg_end;seq_end;",
         10,
         {0x02000000u | 10u << 8 | 1u, 5, 6, 7, 8}},
        {"section 11, a UMAC block: its index in bits 4-7",
         "seq_type:dyn_mac_event_trace;subsys_cfg_start:umac;tqm:3,9,9,9,9;subsys_cfg_end;seq_end;",
         4,
         {0x03000000u | 0x401u << 8 | 4u << 4 | 1u, 9, 9, 9, 9}},
        {"section 3, two numbers into the single entry",
         "seq_type:mac_obo_trace;subsys_cfg_start:mac2;crypto:5,77,88;subsys_cfg_end;seq_end;",
         0,
         {0x05000000u | 7u << 8 | 1u, 0x77, 0, 0, 0}},
        {"section 3, a UMAC block in the single entry",
         "seq_type:mac_obo_trace;subsys_cfg_start:umac;phy_b:1,2;subsys_cfg_end;seq_end;",
         0,
         {0x01000000u | 0x410u << 8 | 13u << 4 | 1u, 2, 0, 0, 0}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        const hw_trc_section *s = parse(std::string("seq_start;") + r.text);
        ASSERT_EQ(rc_, 0);
        ASSERT_NE(s, nullptr);
        const hw_trc_block *b = blocks_of(s);
        ASSERT_NE(b, nullptr);
        // All five words are compared, trailing zeros too. That is how the crypto:5,77,88 row
        // shows that section 3 drops the third number: word 1 is 0x77 and word 2 must stay 0.
        for (int i = 0; i < 5; i++)
            EXPECT_EQ(b[r.entry].w[i], r.w[i]) << i;
    }
    // Section 2: the subsystem names the MAC, the port its index, the block
    // its single entry.
    const hw_trc_section *s =
        parse("seq_start;seq_type:mac_tlv_trace;subsys_cfg_start:mac1;pdg:4,6;tlv_port:rxpcu_crypto_tlv;"
              "subsys_cfg_end;seq_end;");
    ASSERT_NE(s, nullptr);
    // The TLV section has its own settings type with a single embedded entry, so blocks_of() does
    // not apply. The word packing is the same as above: pdg:4,6 gives 0x04000000 | 0x200 | 1 =
    // 0x04000201, then 6.
    const auto *t = static_cast<const hw_trc_mac_tlv *>(s->settings);
    EXPECT_EQ(t->mac, 1u);
    EXPECT_EQ(t->port, 7u);
    EXPECT_EQ(t->entry.w[0], 0x04000000u | 2u << 8 | 1u);
    EXPECT_EQ(t->entry.w[1], 6u);
}

TEST_F(HwTrcCfg, SectionsWithoutSettingsAreAcceptedAndTheModuleNameKeepsItsOwnBytes)
{
    const hw_trc_section *s =
        parse("seq_start;seq_type:phy_tlv_trace;subsys_cfg_start:phya;wsi:1,2,3;subsys_cfg_end;seq_end;"
              "seq_type:noc_trace;sub_seq_start:prb_axi;ctrl:5;sub_seq_end;seq_end;"
              "seq_type:dyn_mac_event_trace;module_id:ab;int_bitmap:f0;min_time_in_ms:64;priority:2;seq_end;"
              "seq_type:dyn_mac_event_trace;module_id:abcdefghijklmnopqrstuvwxyz;seq_end;");
    ASSERT_EQ(rc_, 0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->index, HW_TRC_PHY_TLV);
    // The subsystem and its numbers are accepted but leave no settings behind, so code walking the
    // list must test this pointer before using it, even after a parse that returned 0.
    EXPECT_EQ(s->settings, nullptr);
    ASSERT_NE(s->next, nullptr);
    EXPECT_EQ(s->next->index, HW_TRC_NOC);
    EXPECT_EQ(s->next->settings, nullptr);
    const hw_trc_section *d = s->next->next;
    ASSERT_NE(d, nullptr);
    const auto *dyn = static_cast<const hw_trc_dyn *>(d->settings);
    // Built with an explicit length so that the zero bytes after "ab" take part in the comparison;
    // a C string comparison would end at the first of them.
    EXPECT_EQ(std::string(dyn->module, 16), std::string("ab\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 16));
    EXPECT_EQ(dyn->int_bitmap, 0xF0u);
    // The configuration's 64 is hexadecimal like its other numbers, so the section keeps 100 in
    // decimal.
    EXPECT_EQ(dyn->min_time_ms, 0x64u);
    EXPECT_EQ(dyn->priority, 2u);
    ASSERT_NE(d->next, nullptr);
    // A name of 26 letters is cut to its first 16, which leaves no terminating zero within those
    // bytes. Readers of the field must bound their reads by its size.
    EXPECT_EQ(std::string(static_cast<const hw_trc_dyn *>(d->next->settings)->module, 16), "abcdefghijklmnop");
}

// The digit is the count of earlier names of that kind modulo ten, so the eleventh call gives the
// first name again. The test relies on the counters of kinds 0 and 3 being zero when it begins.
TEST_F(HwTrcCfg, TheTenthFileOfAKindEndsInNineAndTheEleventhInZero)
{
    char name[24];
    std::string names;
    for (int i = 0; i < 11; i++) {
        hw_trc_file_name(0, "cHwTrc", name, sizeof name);
        names += std::string(name) + " ";
    }
    // The eleven names are joined with spaces, so this one search proves both the wrap and that
    // nothing comes between the digits 9 and 0.
    EXPECT_NE(names.find("cHwTrc9.bin cHwTrc0.bin "), std::string::npos) << names;
    EXPECT_EQ(names.find("cHwTrc0.bin"), 0u);
    hw_trc_file_name(3, "etb_wlsx", name, sizeof name);
    EXPECT_STREQ(name, "etb_wlsx0.bin") << "each kind counts its own";
}

// Follows a dynamic section from its text to the chip: prepare builds the records, starting the
// section registers it under id 0, and a panic with that id makes its record current and programs
// it.
TEST_F(HwTrcCfg, DynamicSectionsGetTheirOwnEventRecordWhichAPanicSwitchesTo)
{
    const hw_trc_section *list =
        parse("seq_start;seq_type:mac_event_trace;subsys_cfg_start:mac0;sw:1,2,3,4,5;subsys_cfg_end;seq_end;"
              "seq_type:dyn_mac_event_trace;module_id:rx;subsys_cfg_start:mac0;pdg:7,1,2,3,4;rri:8,5,6,7,8;"
              "subsys_cfg_end;subsys_cfg_start:umac;wbm:9,0,0,0,1;subsys_cfg_end;seq_end;");
    ASSERT_NE(list, nullptr);
    // Takes the whole list, so it also builds the record of the mac_event_trace section, which
    // this test reads under id 255 without ever starting that section.
    hw_trc_evt_rec_prepare(list);
    hw_trc_section *dyn = const_cast<hw_trc_section *>(list->next);
    hw_trc_section_start(dyn);
    const whal_dbg_sel_rec *rec = hw_trc_evt_rec(0);
    ASSERT_NE(rec, nullptr);
    // The record lists the blocks of both subsystems one after another, without gaps for blocks
    // not named: pdg, rri, then wbm from umac, and the next entry is marked unused. pdg:7 with
    // index 2 gives 0x07000201.
    EXPECT_EQ(rec->ent[0].marker, 0x07000000u | 2u << 8 | 1u);
    EXPECT_EQ(rec->ent[1].w[4], 8u);
    EXPECT_EQ(rec->ent[2].marker, 0x09000000u | 0x402u << 8 | 5u << 4 | 1u);
    EXPECT_EQ(rec->ent[3].marker, WHAL_DBG_SEL_UNUSED);
    EXPECT_EQ(hw_trc_dyn_event_register(dyn), 0) << "registered once";
    trace_port_notify_panic(0);
    EXPECT_EQ(whal_dbg_sel_current(), rec);
    // Only the used entries count: two from mac0 and one from umac.
    EXPECT_EQ(hw_chip::reg_read(MAC_EVT_BLOCK_COUNT), 3u);
    EXPECT_EQ(hw_chip::reg_read(MAC_EVT_BLOCK_WORDS), rec->ent[0].w[0]);
    trace_port_notify_panic(1);
    EXPECT_EQ(whal_dbg_sel_current(), rec) << "an id not registered is ignored";
    // Id 255 stands for the mac_event_trace section's record. Its one block, sw:1 with index 0,
    // gives the marker 0x01000001, and the block count falls from 3 to 1.
    trace_port_notify_panic(255);
    EXPECT_EQ(whal_dbg_sel_current(), hw_trc_evt_rec(255));
    EXPECT_EQ(hw_trc_evt_rec(255)->ent[0].marker, 0x01000000u | 1u);
    EXPECT_EQ(hw_trc_evt_rec(255)->limit, 0x190000u);
    EXPECT_EQ(hw_chip::reg_read(MAC_EVT_BLOCK_COUNT), 1u);
}

TEST_F(HwTrcCfg, EachTraceStartRegistersTheLoadedConfigurationsDynamicSectionsAgainFromIdZero)
{
    pcie_trace_test::trace_init();
    // Two dynamic sections, then a new configuration with one whose block
    // differs: each start registers only the loaded sections, with their
    // own records, and ids of the earlier configuration are gone.
    const char *first = "seq_start;seq_type:dyn_mac_event_trace;module_id:rx;subsys_cfg_start:mac0;pdg:7,1,2,3,4;"
                        "subsys_cfg_end;seq_end;seq_type:dyn_mac_event_trace;module_id:tx;subsys_cfg_start:mac0;"
                        "rri:8,5,6,7,8;subsys_cfg_end;seq_end;";
    const char *second = "seq_start;seq_type:dyn_mac_event_trace;module_id:bmiss;subsys_cfg_start:mac0;"
                         "txpcu:9,1,1,1,1;subsys_cfg_end;seq_end;";
    struct run {
        const char *text;
        uint32_t sections;
        uint32_t first_marker;
    };
    // The configurations shrink from two sections to one and grow back to two. The second run
    // would expose a leftover id 1, and the third a start that continues numbering instead of
    // beginning at 0.
    const run runs[] = {
        {first, 2, 0x07000000u | 2u << 8 | 1u},
        {second, 1, 0x09000000u | 8u << 8 | 1u},
        {first, 2, 0x07000000u | 2u << 8 | 1u},
    };
    for (const run &r : runs) {
        SCOPED_TRACE(r.sections);
        ASSERT_NE(parse(r.text), nullptr);
        EXPECT_EQ(hw_trc_evt_rec(0), nullptr) << "a new parse drops the registrations of the pool's old sections";
        hw_trc_state.sink_kind = 1; /* no sink step */
        // The records are prepared between the parse and the start, because the start registers
        // sections with the records they have by then.
        hw_trc_evt_rec_prepare(hw_trc_sections());
        hw_trc_trace_start();
        for (uint32_t id = 0; id < r.sections; id++)
            EXPECT_NE(hw_trc_evt_rec(id), nullptr) << id;
        EXPECT_EQ(hw_trc_evt_rec(r.sections), nullptr) << "no id past the loaded sections";
        const whal_dbg_sel_rec *rec = hw_trc_evt_rec(0);
        ASSERT_NE(rec, nullptr);
        EXPECT_EQ(rec->ent[0].marker, r.first_marker) << "the record is the loaded section's";
        trace_port_notify_panic(0);
        EXPECT_EQ(whal_dbg_sel_current(), rec);
        EXPECT_EQ(hw_chip::reg_read(MAC_EVT_BLOCK_WORDS), rec->ent[0].w[0]);
        const whal_dbg_sel_rec *before = whal_dbg_sel_current();
        // This is the first id past the loaded sections. In the second run it is 1, which was
        // valid in the run before, so a stale registration would switch the record here.
        trace_port_notify_panic(r.sections);
        EXPECT_EQ(whal_dbg_sel_current(), before) << "an id of no loaded section is ignored";
        trace_port_notify_panic(255);
        EXPECT_EQ(whal_dbg_sel_current(), hw_trc_evt_rec(255));
    }
}

// Checks the register writes of a section start twice over: the write log gives their order and
// values, and reading back shows that the chip model kept them.
TEST_F(HwTrcCfg, StartingAMacEventOrTlvSectionWritesItsSequenceInOrderAndTheChipTakesIt)
{
    using w = std::pair<uint32_t, uint32_t>;
    hw_trc_section *s = const_cast<hw_trc_section *>(
        parse("seq_start;seq_type:mac_event_trace;subsys_cfg_start:mac0;sw:1,2,3,4,5;subsys_cfg_end;seq_end;"));
    ASSERT_NE(s, nullptr);
    hw_trc_evt_rec_prepare(s);
    hw_trc_state.mac_evt_ctrl = 0x1F2FFu; /* bits 13-16 set: cleared at the end */
    // A bit set beforehand shows that the start changes this register by read, modify and write:
    // 0x100 becomes 0x118, with the old bit kept.
    hw_chip::reg_write(MAC_EVT_SEL2, 0x100u);
    // Cleared after the preload above, so the log begins with the first write of the start itself.
    hw_model::write_log_clear();
    hw_trc_section_start(s);
    std::vector<uint32_t> offs = {MAC_EVT_SEL, MAC_EVT_SEL2, MAC_TRC_CTI, MAC_TLV_ENABLE, MAC_EVT_CTRL};
    for (uint32_t b : {MAC_TRC_FUNNEL_A, MAC_TRC_FUNNEL_B, MAC_TRC_FUNNEL_C})
        for (uint32_t o : {0u, QDSS_LAR})
            offs.push_back(b + o);
    for (uint32_t o : {0x10u, 0x14u, 0x20u, 0x24u})
        offs.push_back(MAC_TRC_CTI + o);
    for (uint32_t i = 0; i < 4; i++)
        offs.push_back(MAC_TRC_MASK + 4 * i);
    // The lock registers take their key before anything is written to the components. The keys go
    // to funnels B, C, A while the funnels are later set in the order A, B, C, and the comparison
    // is exact, so both orders matter.
    std::vector<w> want = {{MAC_EVT_SEL, 0x1F2FFu},
                           {MAC_EVT_SEL2, 0x118u},
                           {MAC_TRC_FUNNEL_B + QDSS_LAR, QDSS_UNLOCK_KEY},
                           {MAC_TRC_FUNNEL_C + QDSS_LAR, QDSS_UNLOCK_KEY},
                           {MAC_TRC_FUNNEL_A + QDSS_LAR, QDSS_UNLOCK_KEY},
                           {MAC_TRC_CTI, 0x3BF3u}};
    for (uint32_t o : {0x10u, 0x14u, 0x20u, 0x24u})
        want.push_back({MAC_TRC_CTI + o, 0});
    for (uint32_t b : {MAC_TRC_FUNNEL_A, MAC_TRC_FUNNEL_B, MAC_TRC_FUNNEL_C})
        want.push_back({b, 0x3FFu});
    for (uint32_t i = 0; i < 4; i++)
        want.push_back({MAC_TRC_MASK + 4 * i, 0xFFFFFFFFu});
    want.push_back({MAC_TLV_ENABLE, 1});
    want.push_back({MAC_EVT_CTRL, 0x1003u});
    // The selection register is written a second time at the very end, now without bits 13 to 16:
    // 0x1F2FF less 0x1E000 is 0x012FF.
    want.push_back({MAC_EVT_SEL, 0x012FFu});
    // The log is first reduced to the registers in offs, so writes elsewhere do not disturb the
    // test, while an extra, missing or reordered write to one of these fails it.
    EXPECT_EQ(pcie_trace_test::writes_among(pcie_trace_test::chip_writes(), offs), want);
    // The chip took every write of the sequence.
    EXPECT_EQ(hw_chip::reg_read(MAC_TRC_CTI), 0x3BF3u);
    for (uint32_t b : {MAC_TRC_FUNNEL_A, MAC_TRC_FUNNEL_B, MAC_TRC_FUNNEL_C})
        EXPECT_EQ(hw_chip::reg_read(b), 0x3FFu) << std::hex << b;
    EXPECT_EQ(hw_chip::reg_read(MAC_EVT_BLOCK_WORDS), hw_trc_evt_rec(255)->ent[0].w[0]) << "the record programmed";

    // The TLV section: its component enabled between two keys on MAC 0 or 1.
    for (const char *mac : {"mac0", "mac1", "mac2", "umac"}) {
        SCOPED_TRACE(mac);
        const bool on = std::string(mac) == "mac0" || std::string(mac) == "mac1";
        hw_trc_section *t =
            const_cast<hw_trc_section *>(parse(std::string("seq_start;seq_type:mac_tlv_trace;subsys_cfg_start:") + mac +
                                               ";tlv_port:pdg_txdma_tlv;subsys_cfg_end;seq_end;"));
        ASSERT_NE(t, nullptr);
        // Without this reset the value written for mac1 would still be in the register when mac2
        // and umac expect to read 0.
        hw_chip::qdss_chip_reset();
        hw_model::write_log_clear();
        hw_trc_section_start(t);
        std::vector<w> got =
            pcie_trace_test::writes_among(pcie_trace_test::chip_writes(), {MAC_TLV_TRACE, MAC_TLV_TRACE + QDSS_LAR});
        const std::vector<w> enabled = {{MAC_TLV_TRACE + QDSS_LAR, QDSS_UNLOCK_KEY},
                                        {MAC_TLV_TRACE, 0xB4Bu},
                                        {MAC_TLV_TRACE + QDSS_LAR, QDSS_UNLOCK_KEY}};
        // For mac2 and umac the list must be empty: not even the key is written.
        EXPECT_EQ(got, on ? enabled : std::vector<w>());
        EXPECT_EQ(hw_chip::reg_read(MAC_TLV_TRACE), on ? 0xB4Bu : 0u);
    }
}

TEST_F(HwTrcCfg, ThePhyEventTraceStartsOnceThroughThePhyDebugCommandAndStopsThroughItToo)
{
    hw_trc_section *s = const_cast<hw_trc_section *>(parse("seq_start;seq_type:phy_event_trace;seq_end;"));
    ASSERT_NE(s, nullptr);
    // The record keeps a running count and the latest command, so it is emptied to let the counts
    // below start from zero.
    ftmIf_DebugCmd_D14_last = {};
    hw_trc_section_start(s);
    hw_trc_section_start(s);
    EXPECT_EQ(ftmIf_DebugCmd_D14_last.count, 1u) << "unless already running";
    EXPECT_EQ(ftmIf_DebugCmd_D14_last.cmd, 55u);
    EXPECT_EQ(ftmIf_DebugCmd_D14_last.arg, 1u);
    EXPECT_EQ(hw_chip::reg_read(PHY_EVT_TRACE), 0x6E03u);
    for (uint32_t i = 0; i < 4; i++)
        EXPECT_EQ(hw_chip::reg_read(MAC_TRC_MASK + 4 * i), 0xFFFFFFFFu);
    // Start and stop differ in the command's argument, 1 to start and 0 to stop. The count shows
    // whether a command was sent at all, which the argument alone could not.
    hw_trc_section_stop(s);
    EXPECT_EQ(ftmIf_DebugCmd_D14_last.count, 2u);
    EXPECT_EQ(ftmIf_DebugCmd_D14_last.arg, 0u);
    hw_trc_section_stop(s);
    EXPECT_EQ(ftmIf_DebugCmd_D14_last.count, 2u) << "a stopped trace is not stopped again";
}

/* The crash-time stop stops a running trace's sections once and leaves a
 * trace that is not running alone; the ring's chained value passes. */
TEST_F(HwTrcCfg, TheCrashStopStopsARunningTraceOnce)
{
    struct row {
        const char *what;
        uint8_t state;
        uint32_t stops; /* PHY debug commands after the start */
        uint8_t state_after;
    };
    // Trace states are 1 for running, 2 for stopped and 0 for never started. Only the running row
    // gets a stop command and a new state.
    const row rows[] = {{"running", 1, 1, 2}, {"stopped by the host", 2, 0, 2}, {"never started", 0, 0, 0}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        hw_trc_section *s = const_cast<hw_trc_section *>(parse("seq_start;seq_type:phy_event_trace;seq_end;"));
        ASSERT_NE(s, nullptr);
        ftmIf_DebugCmd_D14_last = {};
        // The PHY trace is really started in every row and the state is then overwritten, so
        // trace_state alone decides the outcome. A crash stop that ignored it would send a command
        // in the last two rows.
        hw_trc_section_start(s);
        ASSERT_EQ(ftmIf_DebugCmd_D14_last.count, 1u);
        hw_trc_state.trace_state = r.state;
        EXPECT_EQ(hw_trc_crash_stop(0x1234), 0x1234u);
        // The second call finds state 2 in the running row and sends nothing more, so the count
        // goes from 1 to 2 and stays there. Both calls return their own argument.
        EXPECT_EQ(hw_trc_crash_stop(7), 7u);
        EXPECT_EQ(ftmIf_DebugCmd_D14_last.count, 1u + r.stops);
        if (r.stops != 0)
            EXPECT_EQ(ftmIf_DebugCmd_D14_last.arg, 0u);
        EXPECT_EQ(hw_trc_state.trace_state, r.state_after);
        // In the last two rows the crash stop left the PHY trace running. A start while it runs
        // sends no command, so it is stopped here before the next row starts it and expects a
        // count of 1.
        hw_trc_section_stop(s);
    }
}

TEST_F(HwTrcCfg, StoppingAMacOrPhyEventSectionFromAnotherThreadPostsTheStopToRt0Once)
{
    for (const char *kind : {"mac_event_trace", "phy_event_trace"}) {
        SCOPED_TRACE(kind);
        // The pass for the previous kind ends with a stop posted but not handled. Its pending mark
        // must be cleared, or the first stop of this pass could be taken for a repeat.
        hw_trc_reset();
        hw_trc_section *s =
            const_cast<hw_trc_section *>(parse(std::string("seq_start;seq_type:") + kind + ";seq_end;"));
        ASSERT_NE(s, nullptr);
        hw_chip::reg_write(MAC_EVT_CTRL, 0x1003);
        // Gives thread 1 a message queue for as long as this object lives. The queue's write index
        // is what shows whether a stop was posted.
        htt_rig::fifo_thread rt0{1, 64};
        {
            htc_rig::thread_as be(2);
            hw_trc_section_stop(s);
            const uint32_t after_one = rt0.b.shared_fifo.write_idx;
            EXPECT_NE(after_one, 0u) << "message 124 posted";
            hw_trc_section_stop(s);
            EXPECT_EQ(rt0.b.shared_fifo.write_idx, after_one) << "once while the stop is pending";
            EXPECT_EQ(hw_chip::reg_read(MAC_EVT_CTRL), 0x1003u) << "nothing stopped on the caller's thread";
        }
        {
            // RT0 takes message 124: the stop runs there and its pending
            // mark clears.
            htc_rig::thread_as rt(1);
            const uint32_t phy_cmds = ftmIf_DebugCmd_D14_last.count;
            // The message's argument says what to stop: 1 for the MAC event trace, 5 for the PHY
            // event trace. The handler is called directly, in place of RT0 taking the message from
            // its queue.
            wal_hw_trace_stop_msg_hdlr(nullptr, s->index == HW_TRC_MAC_EVENT ? 1 : 5, 0, 0);
            EXPECT_EQ(ftmIf_DebugCmd_D14_last.count, phy_cmds) << "a PHY trace never started is not stopped";
        }
        // Only bit 0 of the control register is cleared, 0x1003 to 0x1002; the other bits keep
        // their values.
        if (s->index == HW_TRC_MAC_EVENT)
            EXPECT_EQ(hw_chip::reg_read(MAC_EVT_CTRL), 0x1002u);
        const uint32_t before = rt0.b.shared_fifo.write_idx;
        htc_rig::thread_as be(2);
        hw_trc_section_stop(s);
        EXPECT_NE(rt0.b.shared_fifo.write_idx, before) << "a later stop posts again";
    }
    // A started PHY trace stops through the message; other arguments do
    // nothing.
    {
        hw_trc_reset();
        hw_trc_section *p = const_cast<hw_trc_section *>(parse("seq_start;seq_type:phy_event_trace;seq_end;"));
        ASSERT_NE(p, nullptr);
        ftmIf_DebugCmd_D14_last = {};
        hw_trc_section_start(p);
        hw_chip::reg_write(MAC_EVT_CTRL, 0x1003);
        htc_rig::thread_as rt(1);
        // None of these is 1 or 5; 124 is the message's own number. The control register was set
        // to 0x1003 above so that a MAC stop run by mistake would show as well as a PHY one.
        for (uint64_t arg : {0ull, 2ull, 124ull})
            wal_hw_trace_stop_msg_hdlr(nullptr, arg, 0, 0);
        EXPECT_EQ(ftmIf_DebugCmd_D14_last.count, 1u);
        EXPECT_EQ(hw_chip::reg_read(MAC_EVT_CTRL), 0x1003u);
        wal_hw_trace_stop_msg_hdlr(nullptr, 5, 0, 0);
        EXPECT_EQ(ftmIf_DebugCmd_D14_last.count, 2u);
        EXPECT_EQ(ftmIf_DebugCmd_D14_last.arg, 0u);
    }
    // Without RT0 the caller stops the section itself.
    hw_trc_reset();
    hw_trc_section *s = const_cast<hw_trc_section *>(parse("seq_start;seq_type:mac_event_trace;seq_end;"));
    hw_chip::reg_write(MAC_EVT_CTRL, 0x1003);
    // The queue object went away with the loop's scope, so there is no thread to post to and the
    // register must change before this call returns.
    hw_trc_section_stop(s);
    EXPECT_EQ(hw_chip::reg_read(MAC_EVT_CTRL), 0x1002u);
}

}  // namespace
