// The PCIe-radio image's firmware service as the host peer drives it: the
// whole bring-up to FW-ready and WLAN mode (host capability, host memory,
// capability, board data, M3, init done, the cold-boot calibration in mode
// 7, configuration, mode 0 and mode 4), and the refusals the host sees.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/svc_link.h"
#include "host/wlfw_host.h"
#include "tests/e2e/pcie_up.h"

namespace {

using pcie_up::board_data;
using pcie_up::k_client;
using pcie_up::up_to_memory;

struct conv {
    host::wlfw_host *fw = nullptr;
    std::string why;
    bool fail(const std::string &w)
    {
        why = w;
        return false;
    }
};

void run_pcie(const std::function<void(host::wlfw_host &)> &talk, e2e::image_run &run, int step_ms = 20000)
{
    pcie_up::run_pcie(
        WLANFW_PCIE_PATH, [&](host::wlfw_host &fw, hostlink::peer &) { talk(fw); }, run, step_ms);
}

struct main_road {
    bool ok = false;
    std::string why;
    wlfw_request_mem_ind_msg want = {};
    host::wlfw_reply cap;
    wlfw_cap_resp_msg capd = {};
    host::wlfw_reply cap2;
    wlfw_cap_resp_msg capd2 = {};
    bool init_done_before_type4 = false;
    wlfw_fw_status_ind_msg status = {};
    bool got_cal_done = false;
    bool got_ready = false;
    host::wlfw_reply reg_1b;
    uint32_t reg_word = 0;
    host::wlfw_reply mode0, mode4, cfg2, mode0b;
};

}  // namespace

TEST(WlanfwPcieService, TheHostBringsTheImageToFwReadyAndWlanMode)
{
    main_road r;
    e2e::image_run run;
    run_pcie(
        [&](host::wlfw_host &fw) {
            if (!up_to_memory(fw, r.why, r.want))
                return;
            r.cap = fw.cap(r.capd, r.ok);
            r.cap2 = fw.cap(r.capd2, r.ok);
            // Board data of type 0, then type 4 in two segments:
            // init done waits for the end of type 4.
            host::zeph_message m;
            if (!fw.bdf_download(board_data(9000), 0).ok() ||
                !fw.m3_info(host::WLFW_PCIE_LENT_BASE + 0x1000000, 0x100000).ok())
                return (void)(r.why = "board data / M3");
            // The first type-4 segment without its end.
            auto seg = std::make_unique<wlfw_bdf_download_req_msg>();
            *seg = {};
            seg->total_size_valid = seg->seg_id_valid = seg->data_valid = seg->end_valid = 1;
            seg->total_size = 8000;
            seg->data_len = 6144;
            seg->bdf_type_valid = 1;
            seg->bdf_type = 4;
            if (!fw.request(ZEPH_WLFW_BDF_DOWNLOAD_REQ_V01, seg.get(), sizeof *seg).ok())
                return (void)(r.why = "type 4 segment 0");
            r.init_done_before_type4 = fw.wait_ind(0x38, m, 300);
            if (!fw.bdf_download(board_data(8000), 4).ok() || !fw.wait_ind(0x38, m, 10000))
                return (void)(r.why = "type 4 / init done");
            if (!fw.mode(7).ok() || !fw.wait_ind(0x2C, m, 20000) || fw.decode(m, &r.status, sizeof r.status) != 0)
                return (void)(r.why = "mode 7 / 0x2C");
            r.got_cal_done = fw.wait_ind(0x3E, m, 10000);
            r.got_ready = fw.wait_ind(0x21, m, 10000);
            // The capability answer's register word, read back.
            wlfw_athdiag_read_req_msg rd = {0x1B00000, 0, 4};
            r.reg_1b = fw.request(ZEPH_WLFW_ATHDIAG_READ_V01, &rd, sizeof rd);
            wlfw_athdiag_read_resp_msg rr = {};
            if (fw.decode(r.reg_1b.msg, &rr, sizeof rr) == 0)
                memcpy(&r.reg_word, rr.data, 4);
            r.mode4 = fw.mode(4);
            r.cfg2 = fw.wlan_cfg(true);
            r.mode0 = fw.mode(0);
            r.mode0b = fw.mode(0);
            r.ok = true;
        },
        run);
    ASSERT_TRUE(r.ok) << r.why << run.log;
    // 0x35 asks for the four segments of this chip variant.
    ASSERT_EQ(r.want.mem_seg_len, 4u);
    const uint32_t sizes[] = {0x31C000, 0x40000, 0x100000, 0x2000}, types[] = {4, 2, 3, 10};
    for (uint32_t i = 0; i < 4; i++) {
        EXPECT_EQ(r.want.mem_seg[i].size, sizes[i]) << i;
        EXPECT_EQ(r.want.mem_seg[i].type, types[i]) << i;
    }
    // The host's calibration database and board-data memory are mapped at
    // the addresses of its answer, and then the interrupt layer programs
    // the interrupt engine through the second window.
    size_t caldb = run.log.find("kora: map \"WLAN_SRAM\" at 0x4c200000 (0x31c000 bytes");
    size_t bdf = run.log.find("kora: map \"WLAN_SRAM\" at 0x4c51c000 (0x40000 bytes");
    ASSERT_NE(caldb, std::string::npos) << run.log;
    ASSERT_NE(bdf, std::string::npos) << run.log;
    EXPECT_NE(run.log.find("kora: hwio write 0x23e382", caldb), std::string::npos);
    ASSERT_TRUE(r.cap.ok());
    EXPECT_EQ(r.capd.fw_version_info.fw_version, 0x140C864Bu);
    EXPECT_EQ(r.capd.board_info.board_id, r.reg_word) << "the word at chip offset 0x1B00000";
    EXPECT_TRUE(r.capd.rd_card_chain_cap == 1 || r.capd.rd_card_chain_cap == 2);
    EXPECT_EQ(r.cap2.msg.payload, r.cap.msg.payload) << "the second answer comes from the cache";
    EXPECT_FALSE(r.init_done_before_type4);
    EXPECT_EQ(r.status.status_valid, 1u);
    EXPECT_EQ(r.status.status, 1u);
    EXPECT_EQ(r.status.result_valid, 1u);
    EXPECT_TRUE(r.got_cal_done);
    EXPECT_TRUE(r.got_ready);
    EXPECT_TRUE(r.reg_1b.ok());
    EXPECT_TRUE(r.mode4.ok());
    EXPECT_TRUE(r.cfg2.ok()) << "after mode 4 a new configuration is accepted";
    EXPECT_TRUE(r.mode0.ok());
    EXPECT_EQ(r.mode0b.result, 1u) << "a second mode 0";
    EXPECT_EQ(r.mode0b.error, 0x30u);
    // Mode 7 started the seven WLAN threads, mode 4 ended them and mode 0
    // started them again; the refused second mode 0 started none.
    for (const char *t : {"WLAN BE", "WLAN RT0", "WLAN TAC0", "WLAN_HIF", "WLAN_TX_DE", "WLAN_TQM", "WLAN_MEM_DPD"}) {
        std::string line = std::string("kora: thread \"") + t + "\" created";
        size_t first = run.log.find(line);
        ASSERT_NE(first, std::string::npos) << t;
        size_t second = run.log.find(line, first + 1);
        ASSERT_NE(second, std::string::npos) << t;
        EXPECT_EQ(run.log.find(line, second + 1), std::string::npos) << t;
    }
    EXPECT_EQ(run.code, std::optional<int>(0)) << run.log;
}

TEST(WlanfwPcieService, RefusalsReachTheHostAsTheServiceStateAndTheRequestsSay)
{
    struct out {
        bool ok = false;
        std::string why;
        host::wlfw_reply cap_early, bdf_early, r50, r53, r21, r5c, ddr5, sixth_conn;
        host::wlfw_reply mode9, r4f, mac_enq, reg_ok, reg_long, reg_align, reg_zero, wr_zero, cal_rep_early;
    } o;
    e2e::image_run run;
    run_pcie(
        [&](host::wlfw_host &fw) {
            fw.memory().lend_from(host::WLFW_PCIE_LENT_BASE, host::WLFW_PCIE_LENT_SIZE);
            fw.ind_register(k_client);
            wlfw_cap_resp_msg c;
            bool d = false;
            o.cap_early = fw.cap(c, d);
            o.bdf_early = fw.bdf_download(board_data(100), 0);
            wlfw_u32_opt_req_msg u = {};
            o.r50 = fw.request(0x50, &u, sizeof u);
            wlfw_u8_opt_req_msg u8 = {};
            o.r53 = fw.request(0x53, &u8, sizeof u8);
            o.r4f = fw.request(0x4F, &u, sizeof u);
            wlfw_mac_addr_req_msg mac = {};
            o.mac_enq = fw.request(ZEPH_WLFW_MAC_ADDR_V01, &mac, sizeof mac);
            wlfw_athdiag_read_req_msg rd = {0, 0, 6144};
            o.reg_ok = fw.request(ZEPH_WLFW_ATHDIAG_READ_V01, &rd, sizeof rd);
            rd.data_len = 6145;
            o.reg_long = fw.request(ZEPH_WLFW_ATHDIAG_READ_V01, &rd, sizeof rd);
            rd = {0x102, 0, 4};
            o.reg_align = fw.request(ZEPH_WLFW_ATHDIAG_READ_V01, &rd, sizeof rd);
            rd = {0, 0, 0};
            o.reg_zero = fw.request(ZEPH_WLFW_ATHDIAG_READ_V01, &rd, sizeof rd);
            auto wr = std::make_unique<wlfw_athdiag_write_req_msg>();
            *wr = {};
            o.wr_zero = fw.request(ZEPH_WLFW_ATHDIAG_WRITE_V01, wr.get(), sizeof *wr);
            fw.host_cap(1);
            host::zeph_message m;
            if (!fw.wait_ind(0x35, m, 5000))
                return (void)(o.why = "no 0x35");
            wlfw_respond_mem_req_msg bad = {};
            bad.mem_seg_len = 2;
            bad.mem_seg[0] = {host::WLFW_PCIE_LENT_BASE, 0x40000, 2, 0};
            bad.mem_seg[1] = {host::WLFW_PCIE_LENT_BASE + 0x100000, 0x1000, 5, 0};
            o.ddr5 = fw.request(ZEPH_WLFW_RESPOND_MEM_V01, &bad, sizeof bad);
            wlfw_wlan_mode_req_msg md = {};
            md.mode = 9;
            o.mode9 = fw.request(ZEPH_WLFW_WLAN_MODE_V01, &md, sizeof md);
            wlfw_cal_report_req_msg cr = {};
            cr.meta_data_len = 5;
            o.cal_rep_early = fw.request(ZEPH_WLFW_CAL_REPORT_REQ_V01, &cr, sizeof cr);
            o.ok = true;
        },
        run,
        3000);
    ASSERT_TRUE(o.ok) << o.why << run.log;
    struct row {
        const char *what;
        const host::wlfw_reply &r;
        uint16_t result, error;
    };
    const row rows[] = {
        {"0x24 before 0x34", o.cap_early, 1, 0x5A},
        {"0x25 before 0x24", o.bdf_early, 1, 0x5A},
        {"0x4F", o.r4f, 1, 0x5E},
        {"MAC enquiry", o.mac_enq, 0, 0x35},
        {"read of 6144", o.reg_ok, 0, 0},
        {"read of 6145", o.reg_long, 1, 19},
        {"offset 0x102", o.reg_align, 1, 1},
        {"read of 0", o.reg_zero, 1, 17},
        {"write of 0", o.wr_zero, 0, 0},
        {"0x36 with a type-5 row", o.ddr5, 1, 0x30},
        {"mode 9", o.mode9, 1, 0x30},
        {"0x26 before 0x24 with one client: handled", o.cal_rep_early, 0, 0},
    };
    for (const row &w : rows) {
        ASSERT_TRUE(w.r.answered) << w.what;
        EXPECT_EQ(w.r.result, w.result) << w.what;
        EXPECT_EQ(w.r.error, w.error) << w.what;
    }
    // 0x50 and 0x53 get no response at all.
    EXPECT_FALSE(o.r50.answered);
    EXPECT_FALSE(o.r53.answered);
    EXPECT_EQ(run.code, std::optional<int>(0)) << run.log;
}

namespace {

// Host capability, memory, capability, board data of types 0 and 4 and
// the M3 download: the image then sends FW-init-done.
bool up_to_init_done(host::wlfw_host &fw, std::string &why, bool cal_update, bool report)
{
    wlfw_request_mem_ind_msg want = {};
    if (!up_to_memory(fw, why, want, cal_update))
        return false;
    wlfw_cap_resp_msg c;
    bool d = false;
    if (!fw.cap(c, d).ok())
        return (why = "capability", false);
    if (report) {
        wlfw_cal_report_req_msg rep = {};
        rep.meta_data_len = 1;
        rep.meta_data[0] = 0;
        if (!fw.request(ZEPH_WLFW_CAL_REPORT_REQ_V01, &rep, sizeof rep).ok())
            return (why = "calibration report", false);
    }
    host::zeph_message m;
    if (!fw.bdf_download(board_data(300), 0).ok() || !fw.bdf_download(board_data(300), 4).ok() ||
        !fw.m3_info(host::WLFW_PCIE_LENT_BASE + 0x1000000, 0x100000).ok() || !fw.wait_ind(0x38, m, 10000))
        return (why = "board data / M3 / init done", false);
    return true;
}

}  // namespace

TEST(WlanfwPcieService, AClientThatEnablesTheUploadPullsTheCalibrationIn529Segments)
{
    struct out {
        bool ok = false;
        std::string why;
        wlfw_initiate_cal_update_ind_msg ind = {};
        uint32_t requests = 0, last_len = 0, last_end = 0, total = 0;
        bool ends_early = false, ready = false;
        host::wlfw_reply mode0;
    } o;
    e2e::image_run run;
    run_pcie(
        [&](host::wlfw_host &fw) {
            if (!up_to_init_done(fw, o.why, true, false))
                return;
            host::zeph_message m;
            // Mode 10 is mode 7: it calibrates.
            if (!fw.mode(10).ok() || !fw.wait_ind(0x2A, m, 20000) || fw.decode(m, &o.ind, sizeof o.ind) != 0)
                return (void)(o.why = "mode 10 / 0x2A");
            auto resp = std::make_unique<wlfw_cal_update_resp_msg>();
            for (uint32_t seg = 0; seg < 600; seg++) {
                wlfw_cal_update_req_msg rq = {o.ind.cal_id, seg};
                host::wlfw_reply r = fw.request(ZEPH_WLFW_CAL_UPDATE_REQ_V01, &rq, sizeof rq);
                *resp = {};
                if (!r.ok() || fw.decode(r.msg, resp.get(), sizeof *resp) != 0)
                    return (void)(o.why = "0x29 " + std::to_string(seg));
                o.requests++;
                o.total += resp->data_len;
                o.last_len = resp->data_len;
                o.last_end = resp->end;
                if (resp->end)
                    break;
                o.ends_early = o.ends_early || resp->data_len != 6144;
            }
            o.ready = fw.wait_ind(0x2C, m, 10000) && fw.wait_ind(0x21, m, 10000);
            // Configuration and mode 0 without mode 4: WLAN runs.
            if (!fw.wlan_cfg(true).ok())
                return (void)(o.why = "configuration");
            o.mode0 = fw.mode(0);
            o.ok = true;
        },
        run);
    ASSERT_TRUE(o.ok) << o.why << run.log;
    EXPECT_EQ(o.ind.total_size, 0x319650u);
    EXPECT_EQ(o.requests, 529u);
    EXPECT_EQ(o.last_len, 5712u);
    EXPECT_EQ(o.last_end, 1u);
    EXPECT_EQ(o.total, 0x319650u);
    EXPECT_FALSE(o.ends_early);
    EXPECT_TRUE(o.ready);
    // A second WLAN start while WLAN runs is refused and makes no threads.
    EXPECT_EQ(o.mode0.result, 1u);
    EXPECT_EQ(o.mode0.error, 0x30u);
    size_t first = run.log.find("kora: thread \"WLAN RT0\" created");
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(run.log.find("kora: thread \"WLAN RT0\" created", first + 1), std::string::npos);
    EXPECT_EQ(run.code, std::optional<int>(0)) << run.log;
}

TEST(WlanfwPcieService, ReportedCalibrationIsAskedForAndItsDownloadEndsInTheCalibration)
{
    struct out {
        bool ok = false;
        std::string why;
        wlfw_initiate_cal_download_ind_msg ask = {};
        host::wlfw_reply seg0, seg1;
        bool ready = false, upload = false;
        host::wlfw_reply wr63, rd0, rd64, wr64, rd64b;
        uint32_t rd0_word = 0, rd64b_word = 0;
        host::wlfw_reply dev;
        wlfw_device_info_resp_msg devd = {};
    } o;
    e2e::image_run run;
    run_pcie(
        [&](host::wlfw_host &fw) {
            if (!up_to_init_done(fw, o.why, true, true))
                return;
            host::zeph_message m;
            if (!fw.mode(7).ok() || !fw.wait_ind(0x28, m, 20000) || fw.decode(m, &o.ask, sizeof o.ask) != 0)
                return (void)(o.why = "mode 7 / 0x28");
            auto cal = std::make_unique<wlfw_cal_download_req_msg>();
            *cal = {};
            cal->file_id = static_cast<uint8_t>(o.ask.cal_id);
            cal->opt_10_valid = cal->total_size_valid = cal->seg_id_valid = 1;
            cal->data_valid = cal->end_valid = 1;
            cal->total_size = 8000;
            cal->data_len = 6144;
            o.seg0 = fw.request(ZEPH_WLFW_CAL_DOWNLOAD_REQ_V01, cal.get(), sizeof *cal);
            cal->seg_id = 1;
            cal->data_len = 8000 - 6144;
            cal->end = 1;
            o.seg1 = fw.request(ZEPH_WLFW_CAL_DOWNLOAD_REQ_V01, cal.get(), sizeof *cal);
            o.ready = fw.wait_ind(0x2C, m, 10000) && fw.wait_ind(0x21, m, 10000);
            o.upload = fw.wait_ind(0x2A, m, 200);
            // With RT0 running: type 63 reaches the chip register
            // at the offset's low 28 bits, type 64 a firmware
            // address through the region table.
            auto wr = std::make_unique<wlfw_athdiag_write_req_msg>();
            *wr = {0x12345678 & ~3u, 63, 4, {}};
            const uint32_t v = 0x5EED1234;
            memcpy(wr->data, &v, 4);
            o.wr63 = fw.request(ZEPH_WLFW_ATHDIAG_WRITE_V01, wr.get(), sizeof *wr);
            wlfw_athdiag_read_req_msg rd = {0x2345678 & ~3u, 0, 4};
            o.rd0 = fw.request(ZEPH_WLFW_ATHDIAG_READ_V01, &rd, sizeof rd);
            auto rr = std::make_unique<wlfw_athdiag_read_resp_msg>();
            if (fw.decode(o.rd0.msg, rr.get(), sizeof *rr) == 0)
                memcpy(&o.rd0_word, rr->data, 4);
            rd = {0x12345678, 64, 4};
            o.rd64 = fw.request(ZEPH_WLFW_ATHDIAG_READ_V01, &rd, sizeof rd);
            *wr = {host::WLFW_PCIE_LENT_BASE + 0x100, 64, 4, {}};
            memcpy(wr->data, &v, 4);
            o.wr64 = fw.request(ZEPH_WLFW_ATHDIAG_WRITE_V01, wr.get(), sizeof *wr);
            rd = {host::WLFW_PCIE_LENT_BASE + 0x100, 64, 4};
            o.rd64b = fw.request(ZEPH_WLFW_ATHDIAG_READ_V01, &rd, sizeof rd);
            if (fw.decode(o.rd64b.msg, rr.get(), sizeof *rr) == 0)
                memcpy(&o.rd64b_word, rr->data, 4);
            wlfw_empty_msg e = {};
            o.dev = fw.request(ZEPH_WLFW_DEVICE_INFO_V01, &e, sizeof e);
            fw.decode(o.dev.msg, &o.devd, sizeof o.devd);
            o.ok = true;
        },
        run);
    ASSERT_TRUE(o.ok) << o.why << run.log;
    EXPECT_EQ(o.ask.cal_id, 0u) << "0x28 asks for id 0";
    EXPECT_TRUE(o.seg0.ok());
    EXPECT_TRUE(o.seg1.ok());
    EXPECT_TRUE(o.ready) << "the download ends in the calibration and FW-ready";
    EXPECT_FALSE(o.upload) << "downloaded calibration is not uploaded again";
    EXPECT_TRUE(o.wr63.ok());
    EXPECT_TRUE(o.rd0.ok());
    EXPECT_EQ(o.rd0_word, 0x5EED1234u) << "type 63 at 0x12345678 is chip offset 0x2345678";
    EXPECT_NE(run.log.find("kora: hwio write 0x22345678 = 0x5eed1234"), std::string::npos);
    EXPECT_TRUE(o.rd64.ok()) << "a refused address is not reported";
    EXPECT_TRUE(o.wr64.ok());
    EXPECT_EQ(o.rd64b_word, 0x5EED1234u) << "type 64 reaches the host's calibration memory";
    ASSERT_TRUE(o.dev.ok());
    EXPECT_EQ(o.devd.bar_addr_valid, 1u);
    EXPECT_NE(o.devd.bar_addr, 0u);
    EXPECT_EQ(o.devd.bar_size_valid, 1u);
    EXPECT_EQ(run.code, std::optional<int>(0)) << run.log;
}
