/*
 * The factory test driven in process as the host drives it: a WMI service
 * whose events are caught (wmi_evt_capture.h), the soc's one pdev with
 * PHY 0, the factory test's state fresh, and the host peer's codec
 * (host/ftm_host.h) on both sides: commands are built by the host
 * encoder, cut into test messages and 0x1D002 commands and pushed through
 * the image's WMI parser into utf_wmi_cmd_handler; the caught events are
 * joined and decoded by the host's joiner, which checks every checksum.
 *
 * Recording handlers stand in for the handlers of later work: each keeps
 * the packed structure (or selector) it was called with.
 */
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ftm/ftm_testing.h"
#include "ftm/ftm_tlv2.h"
#include "ftm/ftm_tlv2_rsp.h"
#include "ftm/ftm_tlv2_vocab.h"
#include "ftm/tcmd.h"
#include "ftm/wmi_ftm_attach.h"
#include "host/ftm_host.h"
#include "phy/phyrf_ctx.h"
#include "phy/phyrf_reset.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_thread_tbl.h"
#include "platform/cmnos/cmnos_thread_testing.h"
#include "tests/support/wmi_cmd_parse.h"
#include "tests/support/wmi_evt_capture.h"
#include "wal/wal_pdev.h"
#include "wal/wal_soc.h"

namespace ftm_rig {

using bytes = std::vector<uint8_t>;

/* What the recording handlers saw. */
struct recorded {
    int calls = 0;
    bytes area; /* the structure, as many bytes as its layout */
    bool null_area = false;
    uint32_t selector = 0;
    uint32_t first = 0;
    uint8_t phy_sel = 0xFF; /* the command's PHY selector when the handler ran */
};
inline recorded g_rec;
inline uint32_t g_rec_bytes; /* bytes of the structure to keep */

inline void keep(void *area)
{
    g_rec.calls++;
    g_rec.phy_sel = ftm_tlv2_phy_selector();
    g_rec.null_area = area == nullptr;
    if (area != nullptr)
        g_rec.area.assign((const uint8_t *)area, (const uint8_t *)area + g_rec_bytes);
}
inline void rec_area(void *area) { keep(area); }
inline void rec_noarg(void) { keep(nullptr); }
inline void rec_selector(uint32_t s)
{
    g_rec.calls++;
    g_rec.selector = s;
}
inline void rec_dbg_print(void *area, uint32_t first)
{
    keep(area);
    g_rec.first = first;
}

/* The layout size of a code. */
inline uint32_t layout_bytes(uint32_t code)
{
    const ftm_vocab::layout_def *l = ftm_vocab::layout_find(code);
    return l != nullptr ? ftm_vocab::layout_bytes(*l) : 0u;
}

/* A scalar or array parameter. */
inline host::tlv2_parm parm(uint32_t id, std::vector<uint32_t> values, uint32_t start = 0)
{
    host::tlv2_parm p;
    p.id = id;
    p.values = std::move(values);
    p.start = start;
    return p;
}

inline host::tlv2_msg cmd(uint32_t code, std::vector<host::tlv2_parm> parms = {})
{
    host::tlv2_msg m;
    m.code = code;
    m.parms = std::move(parms);
    return m;
}

inline bytes stream_of(const host::tlv2_msg &m)
{
    bytes s;
    EXPECT_TRUE(host::tlv2_stream_encode(m, s));
    return s;
}

/* A single test message around a stream. */
inline bytes message_of(const bytes &stream) { return host::tcmd_host_messages(stream, 1u << 20)[0]; }

class FtmRig : public wmi_capture::WmiSvcCatch {
protected:
    wal_pdev pdev_{};
    phyrf_phy_ctx phy_{};
    wal_soc saved_soc_head_{};
    uint32_t saved_num_pdevs_ = 0;
    wal_pdev *saved_pdev0_ = nullptr;
    std::optional<uint32_t> pdev_id_;
    /* The PHY/RF layer's current chain masks, which tests set through the
     * PHY and which the next test must find as they were. */
    uint16_t saved_tx_mask_ = 0, saved_rx_mask_ = 0;

    void SetUp() override
    {
        WmiSvcCatch::SetUp();
        saved_tx_mask_ = phyrf_reset_struct_get()->curTxMask;
        saved_rx_mask_ = phyrf_reset_struct_get()->curRxMask;
        /* The WMI parser runs on "WLAN RT0". */
        cmnos_thread_register_current(WLAN_THREAD_ID_RT0, "WLAN RT0");
        ftm_testing_reset_all();
        wmi_ftm_register();
        g_rec = {};
        g_rec_bytes = 0;
        wal_soc *s = wal_soc_get();
        saved_num_pdevs_ = s->num_pdevs;
        saved_pdev0_ = s->pdevs[0];
        phy_.phy_id = 0;
        pdev_.phy = &phy_;
        s->num_pdevs = 1;
        s->pdevs[0] = &pdev_;
    }
    void TearDown() override
    {
        wal_soc *s = wal_soc_get();
        s->num_pdevs = saved_num_pdevs_;
        s->pdevs[0] = saved_pdev0_;
        ftm_testing_reset_all();
        phyrf_reset_struct_get()->curTxMask = saved_tx_mask_;
        phyrf_reset_struct_get()->curRxMask = saved_rx_mask_;
        WmiSvcCatch::TearDown();
        cmnos_thread_forget_current();
    }

    /* Sets up the test-command layer as the first command does. */
    void init() { tcmdInit(); }

    /* One 0x1D002 command's TLVs through the WMI parser to the handler. */
    bool push(const bytes &tlvs)
    {
        bytes msg = tlvs;
        return test_support::wmi_parse_and_run(WMI_PDEV_UTF_CMDID, msg, utf_wmi_cmd_handler);
    }
    /* A test message as the host cuts it. */
    void push_msg(const bytes &msg)
    {
        for (const bytes &t : host::utf_host_cmds(msg, pdev_id_))
            ASSERT_TRUE(push(t));
    }
    /* A raw segment {segment info, data}. */
    void push_seg(uint32_t seg_info, const bytes &data)
    {
        bytes t = wmi_capture::le_words({0x00110000u | (uint32_t)(16 + data.size()), 0, 0, seg_info, 0});
        t.insert(t.end(), data.begin(), data.end());
        ASSERT_TRUE(push(t));
    }

    /* The payloads of the caught 0x1D002 events, in order. */
    std::vector<bytes> utf_events() const
    {
        std::vector<bytes> out;
        for (const auto &e : wmi_capture::g_sent)
            if (e.id() == WMI_PDEV_UTF_EVENTID)
                out.push_back(e.payload());
        return out;
    }
    /* The host's decode of every caught response; "" in why when every
     * event, segment and checksum decoded. */
    std::vector<host::tlv2_rsp> responses(std::string *why = nullptr)
    {
        std::vector<host::tlv2_rsp> out;
        host::utf_rsp_joiner j;
        host::tlv2_rsp cur;
        for (const bytes &p : utf_events()) {
            host::utf_evt u;
            std::string w;
            if (!host::utf_evt_decode(p.data(), p.size(), u, &w)) {
                if (why)
                    *why += w;
                continue;
            }
            cur.evts.push_back(u);
            bytes seg;
            if (!j.add_event(u, seg, &w)) {
                if (why)
                    *why += w;
                continue;
            }
            host::tlv2_rsp_seg s;
            if (!host::tlv2_rsp_seg_decode(seg.data(), seg.size(), s, &w)) {
                if (why)
                    *why += w;
                continue;
            }
            cur.segs.push_back(s);
            bytes payload;
            if (!j.add_segment(s, payload, &w)) {
                if (why)
                    *why += w;
                continue;
            }
            cur.payload = payload;
            if (!host::tlv2_stream_decode(payload.data(), payload.size(), cur.msg, &w) && why)
                *why += w;
            out.push_back(cur);
            cur = {};
        }
        return out;
    }
    void clear_events()
    {
        wmi_capture::complete_all();
        wmi_capture::g_sent.clear();
    }

    /* A host link over this rig for host::ftm_run: each command through
     * the parser, each caught event handed out in turn. */
    host::ftm_link link()
    {
        host::ftm_link l;
        l.pdev_id = pdev_id_;
        l.send = [this](const bytes &t) { return push(t); };
        l.next = [this](host::wmi_event &e) {
            for (; next_evt_ < wmi_capture::g_sent.size(); next_evt_++)
                if (wmi_capture::g_sent[next_evt_].id() == WMI_PDEV_UTF_EVENTID) {
                    e.id = WMI_PDEV_UTF_EVENTID;
                    e.payload = wmi_capture::g_sent[next_evt_++].payload();
                    return true;
                }
            return false;
        };
        return l;
    }
    size_t next_evt_ = 0;

    /* Sends one command as the host does; the host's decode of every
     * response it drew ("13: 52=14 166=1 41=73"), "!" and why when the
     * conversation failed. */
    std::vector<std::string> ask(const host::tlv2_msg &m)
    {
        host::ftm_link l = link();
        std::vector<host::tlv2_rsp> rsps;
        std::string why;
        std::vector<std::string> out;
        if (!host::ftm_run(l, m, rsps, nullptr, &why))
            out.push_back("!" + why);
        for (const host::tlv2_rsp &r : rsps)
            out.push_back(host::tlv2_describe(r.msg));
        return out;
    }
    /* The one response of a command, its parameters by id. */
    std::map<uint32_t, host::tlv2_parm> ask_one(const host::tlv2_msg &m, uint32_t want_code)
    {
        host::ftm_link l = link();
        std::vector<host::tlv2_rsp> rsps;
        std::string why;
        std::map<uint32_t, host::tlv2_parm> out;
        EXPECT_TRUE(host::ftm_run(l, m, rsps, nullptr, &why)) << why;
        EXPECT_EQ(rsps.size(), 1u);
        if (rsps.size() != 1)
            return out;
        EXPECT_EQ(rsps[0].msg.code, want_code);
        for (const host::tlv2_parm &p : rsps[0].msg.parms)
            out[p.id] = p;
        return out;
    }
};

}  // namespace ftm_rig
