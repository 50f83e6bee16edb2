// The PCIe-radio image's firmware service in one process: the dispatcher
// and the handlers called as the service layer calls them (without a
// registered service nothing is sent; the last response is kept), the
// state machine's rows, the event history, the client count, the board
// data slots, the calibration requests, the register access and the
// configuration requests with the bounds they put on the host's counts.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "hw/hwio.h"
#include "pcie_radio/platform/ce/platform_ce.h"
#include "pcie_radio/platform/cmnos/cmnos_thread.h"
#include "pcie_radio/platform/mem/platform_host_mem.h"
#include "pcie_radio/platform/mem/platform_host_mem_testing.h"
#include "pcie_radio/platform/mem/platform_mem_region.h"
#include "pcie_radio/platform/platform_bdf_cal.h"
#include "pcie_radio/platform/platform_bdf_cal_testing.h"
#include "pcie_radio/platform/platform_ctx.h"
#include "pcie_radio/platform/platform_thread.h"
#include "pcie_radio/platform/service/zeph_platform.h"
#include "pcie_radio/platform/service/zeph_platform_testing.h"
#include "tests/support/pcie_chip.h"
#include "tests/support/pcie_log.h"

namespace {

class PcieWlfw : public ::testing::Test {
protected:
    void SetUp() override
    {
        pcie_test::reset_chip();
        /* The platform thread's bits (a finished calibration raises 1)
         * land in a context of this test's own. */
        static cmnos_plat_thread_ctx plat;
        cmnos_thread_plat_signal_init(&plat);
        wlfw_state_reset();
        wlfw_state.handle = 0;
        plat_bdf_cal_reset();
        plat_host_mem_reset();
        plat_ctx.svc_state = 0;
        plat_ctx.bdf_flag = plat_ctx.m3_info_flag = plat_ctx.m3_download_flag = plat_ctx.type4_flag = 0;
        plat_ctx.cal_report_flag = 0;
        plat_ctx.host_cap = {};
        /* No MAC address until the host gives one. */
        plat_ctx.mac_addr_valid = 0;
        memset(plat_ctx.mac_addr, 0, sizeof plat_ctx.mac_addr);
        plat_ctx.fw_mode = 5;
        plat_ctx.wlan_started = 0;
        wlfw_last_resp = {};
        conn_ = nullptr;
        ASSERT_EQ(wlfw_client_connect_cb(0x77, &wlfw_state, &conn_), 0);
    }

    // One request through the dispatcher; the response head it left.
    wlfw_resp_note req(uint32_t id, const void *body, uint32_t len)
    {
        uint32_t before = wlfw_last_resp.count;
        rc_ = wlfw_process_req_cb(conn_, 0, id, const_cast<void *>(body), len, &wlfw_state);
        wlfw_resp_note n = wlfw_last_resp;
        if (n.count == before)
            n.msg_id = 0xFFFF;
        return n;
    }

    template <typename T>
    wlfw_resp_note req(uint32_t id, const T &body)
    {
        return req(id, &body, sizeof body);
    }

    void *conn_ = nullptr;
    int rc_ = 0;
    wlfw_resp_note n_ = {};
};

std::unique_ptr<wlfw_bdf_download_req_msg> bdf_seg(uint32_t type, uint32_t total, uint32_t seg, uint32_t n, bool end)
{
    auto r = std::make_unique<wlfw_bdf_download_req_msg>();
    *r = {};
    r->total_size_valid = 1;
    r->total_size = total;
    r->seg_id_valid = 1;
    r->seg_id = seg;
    r->data_valid = 1;
    r->data_len = n;
    memset(r->data, 0xA5, sizeof r->data);
    r->end_valid = 1;
    r->end = end;
    r->bdf_type_valid = 1;
    r->bdf_type = static_cast<uint8_t>(type);
    return r;
}

}  // namespace

TEST_F(PcieWlfw, TheStateMachineGatesMessagesByTheRowsOfThisImage)
{
    struct row {
        uint8_t from;
        uint32_t msg, mode;
        int result;
        uint8_t to;
    };
    const row rows[] = {
        {2, 0x24, WLFW_NO_MODE, -1, 2},
        {3, 0x24, WLFW_NO_MODE, 0, 7},
        {6, 0x25, WLFW_NO_MODE, -1, 6},
        {7, 0x25, WLFW_NO_MODE, 0, 9},
        {18, 0x25, WLFW_NO_MODE, 0, 9},
        {0, 0x22, 3, 0, 14},
        {12, 0x22, 0, -1, 12},
        {13, 0x22, 0, 0, 14},
        {12, 0x22, 4, 0, 15},
        {11, 0x22, 7, 0, 14},
        {5, 0x22, 9, 0, 5},
        {4, 0x36, WLFW_NO_MODE, 0, 5},
        {3, 0x36, WLFW_NO_MODE, -1, 3},
        {6, 0x4C, WLFW_NO_MODE, -1, 6},
        {7, 0x4C, WLFW_NO_MODE, 0, 8},
        {0, 0x34, WLFW_NO_MODE, 0, 3},
        {3, 0x34, WLFW_NO_MODE, -1, 3},
        {11, 0x23, WLFW_NO_MODE, 0, 13},
        {5, 0x21, WLFW_NO_MODE, 0, 12},
        {13, 0x3E, WLFW_NO_MODE, -1, 13},
        {8, 0x5A, WLFW_NO_MODE, 0, 8},
    };
    for (const row &r : rows) {
        plat_ctx.svc_state = r.from;
        EXPECT_EQ(zeph_plat_check_state(r.msg, r.mode), r.result) << std::hex << r.msg << " from " << +r.from;
        EXPECT_EQ(plat_ctx.svc_state, r.to) << std::hex << r.msg << " from " << +r.from;
    }
    // Init done waits in state 9 for every flag, type 4 among them.
    plat_ctx.svc_state = 9;
    plat_ctx.bdf_flag = plat_ctx.m3_info_flag = plat_ctx.m3_download_flag = 1;
    EXPECT_EQ(zeph_plat_check_state(0x38, WLFW_NO_MODE), -1);
    plat_ctx.type4_flag = 1;
    EXPECT_EQ(zeph_plat_check_state(0x38, WLFW_NO_MODE), 0);
    EXPECT_EQ(plat_ctx.svc_state, 11);
}

TEST_F(PcieWlfw, IndicationIdsAsRequestsAreNotServedAndThe33rdHistoryRowOverwritesTheFirst)
{
    uint8_t start = wlfw_state.hist_idx;
    for (uint32_t id : {0x21u, 0x5Cu, 0x2Du, 0x60u, 0x61u}) {
        wlfw_empty_msg e = {};
        EXPECT_EQ(req(id, e).msg_id, 0xFFFFu) << std::hex << id;
        EXPECT_EQ(rc_, ZEPH_CSI_CB_UNSUPPORTED_ERR) << std::hex << id;
    }
    wlfw_u32_opt_req_msg u = {};
    EXPECT_EQ(req(0x50, u).msg_id, 0xFFFFu) << "0x50: no response";
    EXPECT_EQ(rc_, ZEPH_CSI_CB_NO_ERR);
    wlfw_resp_note n = req(0x4F, u);
    EXPECT_EQ(n.result, 1u);
    EXPECT_EQ(n.error, 0x5Eu);
    // Seven events so far (5 unserved, 2 each for 0x50 and 0x4F... minus
    // none answered): fill up to 33 rows and see the first overwritten.
    wlfw_state.hist_idx = start;
    for (uint32_t i = 0; i < 32; i++)
        zeph_event_history_log(0x100 + i, 0, 0);
    EXPECT_EQ(wlfw_state.hist[start].msg_id, 0x100);
    zeph_event_history_log(0x200, 2, 5);
    EXPECT_EQ(wlfw_state.hist[start].msg_id, 0x200);
    EXPECT_EQ(wlfw_state.hist[start].event, 2);
    EXPECT_EQ(wlfw_state.hist[start].arg, 5);
}

TEST_F(PcieWlfw, TheClientCountIsOfRegisteredSlots)
{
    wlfw_ind_register_req_msg r = {};
    r.client_id_valid = 1;
    r.client_id = 0x1234;
    req(0x20, r);
    req(0x20, r);
    EXPECT_EQ(wlfw_state.num_clients, 1u) << "a second registration does not count twice";
    void *other = nullptr;
    ASSERT_EQ(wlfw_client_connect_cb(0x78, &wlfw_state, &other), 0);
    wlfw_client_disconnect_cb(other, &wlfw_state);
    EXPECT_EQ(wlfw_state.num_clients, 1u) << "a connection that never registered";
    wlfw_client_disconnect_cb(conn_, &wlfw_state);
    EXPECT_EQ(wlfw_state.num_clients, 0u);
    wlfw_client_disconnect_cb(conn_, &wlfw_state);
    EXPECT_EQ(wlfw_state.num_clients, 0u) << "no wrap below zero";
    // The same client id finds its slot again and keeps its status.
    ASSERT_EQ(wlfw_client_connect_cb(0x79, &wlfw_state, &other), 0);
    rc_ = wlfw_process_req_cb(other, 0, 0x20, &r, sizeof r, &wlfw_state);
    EXPECT_EQ(wlfw_state.clients[0].handle, 0x79u);
    EXPECT_EQ(wlfw_state.num_clients, 1u);
    EXPECT_NE(wlfw_last_resp.rec[8], 0) << "status valid";
}

TEST_F(PcieWlfw, BoardDataSlotsRestartRefuseEmptyAndOverflowingSegmentsAndReportTheChecks)
{
    plat_ctx.svc_state = 7;
    EXPECT_EQ(req(0x25, bdf_seg(0, 9000, 0, 6144, false).get(), sizeof(wlfw_bdf_download_req_msg)).result, 0u);
    EXPECT_EQ(plat_bdf_slots[0].received, 6144u);
    // Segment 0 again restarts the slot.
    EXPECT_EQ(req(0x25, bdf_seg(0, 9000, 0, 100, false).get(), sizeof(wlfw_bdf_download_req_msg)).result, 0u);
    EXPECT_EQ(plat_bdf_slots[0].received, 100u);
    wlfw_resp_note n = req(0x25, bdf_seg(0, 9000, 1, 0, false).get(), sizeof(wlfw_bdf_download_req_msg));
    EXPECT_EQ(n.error, 0x2Eu) << "an empty segment";
    n = req(0x25, bdf_seg(0, 9000, 1, 6144, false).get(), sizeof(wlfw_bdf_download_req_msg));
    n = req(0x25, bdf_seg(0, 9000, 2, 6144, false).get(), sizeof(wlfw_bdf_download_req_msg));
    EXPECT_EQ(n.error, 0x2Eu) << "past the host's total";
    EXPECT_EQ(plat_bdf_slots[0].received, 6244u) << "the slot keeps what it had";
    // A total beyond the fixed area is capped at the area.
    n = req(0x25, bdf_seg(1, 0x100000, 0, 6144, false).get(), sizeof(wlfw_bdf_download_req_msg));
    EXPECT_EQ(n.result, 0u);
    EXPECT_EQ(plat_bdf_slots[0].capacity, PLAT_BDF_AREA_BYTES);
    for (uint32_t s = 1; s < PLAT_BDF_AREA_BYTES / 6144; s++)
        req(0x25, bdf_seg(1, 0x100000, s, 6144, false).get(), sizeof(wlfw_bdf_download_req_msg));
    n = req(0x25, bdf_seg(1, 0x100000, 99, 6144, false).get(), sizeof(wlfw_bdf_download_req_msg));
    EXPECT_EQ(n.error, 0x2Eu) << "the area's end";
    // The end of type 0 carries the checks' status.
    plat_bdf_check_fail = 3;
    n = req(0x25, bdf_seg(0, 100, 0, 100, true).get(), sizeof(wlfw_bdf_download_req_msg));
    EXPECT_EQ(n.result, 0u);
    wlfw_bdf_download_resp_msg resp;
    memcpy(&resp, wlfw_last_resp.rec, sizeof resp);
    EXPECT_EQ(resp.opt_10_valid, 1u);
    EXPECT_EQ(resp.opt_10, 3u);
    // Type 4 larger than its maximum is refused, not asserted.
    n = req(0x25, bdf_seg(4, PLAT_BDF_TYPE4_MAX + 1, 0, 100, false).get(), sizeof(wlfw_bdf_download_req_msg));
    EXPECT_EQ(n.error, 0x2Eu);
    EXPECT_EQ(plat_ctx.type4_flag, 0u);
    // A record shorter than the message is missing.
    EXPECT_EQ(req(0x25, bdf_seg(0, 100, 0, 100, true).get(), 10).error, 0x30u);
}

TEST_F(PcieWlfw, CalibrationRequestsCheckTheirIdsSizesAndPositions)
{
    plat_ctx.svc_state = 7;
    wlfw_cal_report_req_msg rep = {};
    rep.meta_data_len = 6;
    EXPECT_EQ(req(0x26, rep).error, 0x30u);
    EXPECT_EQ(plat_cal_state.reported_mask, 0u) << "nothing changed";
    rep.meta_data_len = 2;
    rep.meta_data[0] = 0;
    rep.meta_data[1] = 3;
    EXPECT_EQ(req(0x26, rep).result, 0u);
    EXPECT_EQ(plat_cal_state.reported_mask, 0x9u);

    // A calibration buffer and a download under way.
    static uint8_t buf[0x4000];
    plat_cal_state.buffer = buf;
    plat_cal_state.capacity = sizeof buf;
    plat_cal_state.state = PLAT_CAL_PREPARING;
    plat_cal_state.phy_count = 1;
    auto cal = std::make_unique<wlfw_cal_download_req_msg>();
    *cal = {};
    cal->file_id = 3;
    cal->opt_10_valid = cal->total_size_valid = cal->seg_id_valid = cal->data_valid = cal->end_valid = 1;
    cal->total_size = sizeof buf;
    cal->data_len = 6145;
    wlfw_resp_note n = req(0x27, cal.get(), sizeof *cal);
    EXPECT_EQ(n.error, 0x30u) << "6145 bytes";
    EXPECT_EQ(plat_cal_state.reported_mask, 0x1u) << "id 3's bit cleared";
    EXPECT_EQ(plat_cal_state.state, PLAT_CAL_RUNNING) << "the cold-boot calibration started";
    EXPECT_EQ(plat_cal_state.done_mask, 1u);

    // Segments past the buffer are refused with 0x32.
    plat_cal_state.state = PLAT_CAL_DOWNLOADED;
    cal->data_len = 6144;
    cal->seg_id = 0;
    EXPECT_EQ(req(0x27, cal.get(), sizeof *cal).result, 0u);
    cal->seg_id = 1;
    EXPECT_EQ(req(0x27, cal.get(), sizeof *cal).result, 0u);
    cal->seg_id = 2;
    EXPECT_EQ(req(0x27, cal.get(), sizeof *cal).error, 0x32u);
    EXPECT_EQ(plat_cal_state.write_pos, 12288u);

    // An upload segment other than 0 before segment 0 is refused.
    plat_cal_state.state = PLAT_CAL_UPLOADING;
    plat_cal_state.upload_size = PLAT_CAL_UPLOAD_SIZE;
    wlfw_cal_update_req_msg up = {1, 5};
    EXPECT_EQ(req(0x29, up).error, 0x30u);
    up.seg_id = 0;
    EXPECT_EQ(req(0x29, up).result, 0u);
}

TEST_F(PcieWlfw, RegisterAccessChecksLengthsAndOffsetsAndMapsTypes0To63IntoTheMainWindow)
{
    struct row {
        uint32_t offset, type, len, result, error;
    };
    const row reads[] = {{0, 0, 6144, 0, 0}, {0, 0, 6145, 1, 19}, {0x102, 0, 4, 1, 1}, {0, 0, 0, 1, 17}};
    for (const row &r : reads) {
        wlfw_athdiag_read_req_msg m = {r.offset, r.type, r.len};
        wlfw_resp_note n = req(0x30, m);
        EXPECT_EQ(n.result, r.result) << r.len;
        EXPECT_EQ(n.error, r.error) << r.len;
    }
    auto w = std::make_unique<wlfw_athdiag_write_req_msg>();
    *w = {};
    EXPECT_EQ(req(0x31, w.get(), sizeof *w).result, 0u) << "a write of 0 passes";
    w->data_len = 6145;
    EXPECT_EQ(req(0x31, w.get(), sizeof *w).error, 19u);
    EXPECT_EQ(req(0x31, w.get(), 12).error, 0x30u) << "a record without its data is missing";
}

TEST_F(PcieWlfw, TheWlanConfigurationBoundsItsCountsAndRefusesAPipeAbove8AfterTheEarlierEntries)
{
    auto cfg = std::make_unique<wlfw_wlan_cfg_req_msg>();
    *cfg = {};
    cfg->tgt_cfg_valid = cfg->svc_cfg_valid = 1;
    cfg->svc_cfg_len = 3;
    cfg->svc_cfg[0] = {0x100, 1, 2};
    cfg->svc_cfg[1] = {0x101, 2, 3};
    cfg->svc_cfg[2] = {0x102, 1, 9};
    plat_ctx.svc_state = 12;
    EXPECT_EQ(req(0x23, cfg.get(), sizeof *cfg).error, 0x30u);
    EXPECT_EQ(plat_ce_cfg.map[0].service_id, 0x100u);
    EXPECT_EQ(plat_ce_cfg.map[1].service_id, 0x101u);
    EXPECT_EQ(plat_ce_cfg.map[2].service_id, 0u);

    // Thirty entries: 24 stored, the count logged; a pipe count beyond the
    // record's twelve rows is bounded by them.
    for (uint32_t i = 0; i < WLFW_MAX_NUM_SVC; i++)
        cfg->svc_cfg[i] = {0x200 + i, 1, i % 9};
    cfg->svc_cfg_len = 30;
    cfg->tgt_cfg_len = 1000;
    plat_ctx.svc_state = 12;
    uint32_t mark = pcie_log::mark();
    EXPECT_EQ(req(0x23, cfg.get(), sizeof *cfg).result, 0u);
    EXPECT_EQ(plat_ce_cfg.map[23].service_id, 0x200u + 23);
    EXPECT_EQ(plat_ce_cfg.map[24].service_id, 0u);
    auto logs = pcie_log::find(mark, "wlfw_handle_wlan_cfg_req: svc_cfg_len - %d");
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].args[0], 30u);
}

TEST_F(PcieWlfw, MacEnquiryDeviceInformationAndVersion)
{
    wlfw_mac_addr_req_msg mac = {};
    wlfw_resp_note n = req(0x33, mac);
    EXPECT_EQ(n.result, 0u);
    EXPECT_EQ(n.error, 0x35u);
    mac.mac_addr_valid = 1;
    mac.mac_addr[0] = 2;
    req(0x33, mac);
    mac = {};
    EXPECT_EQ(req(0x33, mac).error, 0u);

    plat_ctx.svc_state = 7;
    plat_mhi_ctx.res = {};
    wlfw_empty_msg e = {};
    n = req(0x4C, e);
    EXPECT_EQ(n.result, 1u);
    EXPECT_EQ(n.error, 0x10Eu) << "no BAR address";
    plat_mhi_ctx.res.bar_lo = 0x40000000;
    plat_mhi_ctx.res.bar_size = 0x200000;
    n = req(0x4C, e);
    EXPECT_EQ(n.result, 0u);
    wlfw_device_info_resp_msg d;
    memcpy(&d, wlfw_last_resp.rec, sizeof d);
    EXPECT_EQ(d.bar_addr, 0x40000000u);
    EXPECT_EQ(d.bar_size, 0x200000u);

    n = req(0x57, e);
    EXPECT_EQ(n.result, 0u);
    wlfw_phy_cap_resp_msg v;
    memcpy(&v, wlfw_last_resp.rec, sizeof v);
    EXPECT_EQ(v.board_id_valid, 1u);
}

TEST_F(PcieWlfw, AnswersAndRefusalsHandTheLayerTheRecordOfTheirMessage)
{
    // The record length each answer hands the service layer: refusals too
    // go out in the message's own record, with only the result on the wire.
    wlfw_ind_register_req_msg reg = {};
    n_ = req(0x20, &reg, 0);
    EXPECT_EQ(n_.len, 24u) << "a missing registration";
    EXPECT_EQ(n_.error, 0x30u);
    n_ = req(0x20, reg);
    EXPECT_EQ(n_.len, 24u);
    EXPECT_EQ(n_.rec[8], 1u) << "status valid";
    EXPECT_EQ(n_.rec[16], 0u) << "the mask at offset 16, before bit 0 is set";

    wlfw_empty_msg e = {};
    wlfw_bdf_download_req_msg bdf = {};
    wlfw_respond_mem_req_msg mem = {};
    struct row {
        const char *what;
        uint8_t state;
        uint32_t id;
        const void *body;
        uint32_t body_len;
        uint32_t len, result, error;
    };
    const row rows[] = {
        {"capability before the host capability", 0, 0x24, &e, sizeof e, 0x4A0, 1, 0x5A},
        {"capability", 3, 0x24, &e, sizeof e, 0x4A0, 0, 0},
        {"capability from the cache", 7, 0x24, &e, sizeof e, 0x4A0, 0, 0},
        {"board data before the capability", 3, 0x25, &bdf, sizeof bdf, 24, 1, 0x5A},
        {"host memory answer in a wrong state", 3, 0x36, &mem, sizeof mem, 208, 1, 0x30},
        {"device information in a wrong state", 6, 0x4C, &e, sizeof e, 56, 1, 0x5A},
        {"device information without a BAR", 7, 0x4C, &e, sizeof e, 56, 1, 0x10E},
    };
    plat_mhi_ctx.res = {};
    for (const row &r : rows) {
        plat_ctx.svc_state = r.state;
        n_ = req(r.id, r.body, r.body_len);
        EXPECT_EQ(n_.msg_id, r.id) << r.what;
        EXPECT_EQ(n_.len, r.len) << r.what;
        EXPECT_EQ(n_.result, r.result) << r.what;
        EXPECT_EQ(n_.error, r.error) << r.what;
    }

    // An accepted host memory answer: a calibration row without memory and
    // no board-data row leaves the regions and answers in 208 bytes.
    plat_ctx.svc_state = 4;
    mem.mem_seg_len = 1;
    mem.mem_seg[0].type = 4;
    n_ = req(0x36, mem);
    EXPECT_EQ(n_.len, 208u);
    EXPECT_EQ(n_.result, 0u);
}

TEST_F(PcieWlfw, HostCapabilityAsksForScratchMemoryAndHoldsTheMemoryIndicationForAnIniHost)
{
    struct row {
        uint8_t ini_valid, ini;
        bool sent;
    };
    const row rows[] = {{0, 0, true}, {1, 0, false}, {0, 1, false}, {1, 1, false}};
    for (const row &r : rows) {
        plat_host_mem_reset();
        plat_ctx.svc_state = 0;
        wlfw_host_cap_req_msg cap = {};
        cap.fw_ini_cfg_support_valid = r.ini_valid;
        cap.fw_ini_cfg_support = r.ini;
        n_ = req(0x34, cap);
        EXPECT_EQ(n_.result, 0u);
        EXPECT_EQ(plat_host_mem.ind_sent != 0, r.sent) << +r.ini_valid << " " << +r.ini;
        EXPECT_EQ(plat_ctx.svc_state, r.sent ? 4 : 3) << +r.ini_valid << " " << +r.ini;
    }

    // The byte at 182 asks for the large scratch segment, last in the list.
    for (uint8_t flag : {0, 1}) {
        plat_host_mem_reset();
        plat_ctx.svc_state = 0;
        plat_chip_variant = 0;
        wlfw_host_cap_req_msg cap = {};
        cap.platform_name_valid = flag;
        (void)req(0x34, cap);
        EXPECT_EQ(plat_host_mem.scratch_mem, flag);
        static wlfw_host_mem_ind ind;
        wlfw_host_mem_ind_build(&ind);
        ASSERT_EQ(ind.count, 4u + flag);
        EXPECT_EQ(ind.seg[3].type, 10u);
        if (flag) {
            EXPECT_EQ(ind.seg[4].type, 1u);
            EXPECT_EQ(ind.seg[4].size, 0xD40000u) << "SRAM, HRAM, HCRAM and 0x40000 of variant 0";
        }
    }
}

TEST_F(PcieWlfw, Mode10IsMode7AndSetsItsFlagWhichMode7Clears)
{
    // In state 12 neither may start: the refusal shows which mode the
    // state check saw, and the flag follows the host's mode.
    wlfw_wlan_mode_req_msg m = {};
    plat_ctx.svc_state = 12;
    uint32_t from = pcie_log::mark();
    m.mode = 10;
    n_ = req(0x22, m);
    EXPECT_EQ(n_.error, 0x5Au);
    EXPECT_EQ(plat_ctx.mode10, 1u);
    auto refused =
        pcie_log::find(from, "zeph_plat_check_state: error - received MODE REQ w/ mode = 0x%x at wrong state %d");
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].args[0], 7u) << "checked as mode 7";

    m.mode = 7;
    n_ = req(0x22, m);
    EXPECT_EQ(n_.error, 0x5Au);
    EXPECT_EQ(plat_ctx.mode10, 0u);

    // Any other mode leaves the flag.
    m.mode = 10;
    (void)req(0x22, m);
    m.mode = 9;
    plat_ctx.svc_state = 5;
    n_ = req(0x22, m);
    EXPECT_EQ(n_.error, 0x30u);
    EXPECT_EQ(plat_ctx.mode10, 1u);
}
