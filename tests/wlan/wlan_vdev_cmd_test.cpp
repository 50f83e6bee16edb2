/*
 * The vdev command table and the vdev parameters: the dispatcher's
 * decisions (counters, error traces, the check of a command for a missing
 * or free vdev), the host vdev ids that must never index the table, and
 * the translation of host parameter ids into WAL vdev parameters and vdev
 * fields.
 *
 * The test plays "WLAN RT0".  The WAL vdevs are zeroed records whose
 * parameter calls the WAL records in its call ring, which the tests read
 * back; the vdev records come from the vdev manager's own table.
 */
#include <gtest/gtest.h>

#include "wal/wal_pdev.h"
#include "wal/wal_tx_de_mgmt.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "hostif/wmi/wmi_dispatch.h"
#include "hostif/wmi/wmi_dispatch_testing.h"
#include "hw/hw_model.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_assert_rec.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/log/wlan_log_mem.h"
#include "sched/ratectrl.h"
#include "tests/wlan/wlan_dev_env.h"
#include "wal/wal_rc_vdev.h"
#include "wal/wal_tx.h"
#include "wal/wal_vdev.h"
#include "whal/whal_dev.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_vdev.h"
#include "wlan/wlan_vdev_cmd.h"
#include "wlan/wlan_vdev_cmd_testing.h"
#include "wlan/wlan_vdev_misc.h"

namespace {

using wlan_test::WlanDevTest;

using bytes = std::vector<uint8_t>;
using wal_call = std::pair<uint32_t, uint32_t>;   /* {WAL id, value} */

bytes le_words(std::initializer_list<uint32_t> words)
{
    bytes b;
    for (uint32_t w : words)
        for (int i = 0; i < 4; i++)
            b.push_back((uint8_t)(w >> (8 * i)));
    return b;
}

std::vector<std::string> log_fmts_since(uint32_t seq)
{
    std::vector<std::string> out;
    for (uint32_t i = seq; i < wlan_log_mem_written(); i++) {
        wlan_log_mem_rec r;
        if (wlan_log_mem_read(i, &r))
            out.push_back(wlan_log_desc_at(r.desc_index)->fmt);
    }
    return out;
}

std::vector<uint32_t> log_args_of(uint32_t seq, const char *fmt)
{
    for (uint32_t i = seq; i < wlan_log_mem_written(); i++) {
        wlan_log_mem_rec r;
        if (wlan_log_mem_read(i, &r) && std::string(wlan_log_desc_at(r.desc_index)->fmt) == fmt)
            return std::vector<uint32_t>(r.args, r.args + r.nargs);
    }
    return {};
}

int trace_index() { return cmnos_error_trace_get()->index; }
int traces_since(int idx) { return (trace_index() - idx + CMNOS_ERROR_TRACE_ENTRIES) % CMNOS_ERROR_TRACE_ENTRIES; }

const char kParamsLog[] = "WMI_CMD_PARAMS VdevId/AC/Arg1 = %d Cmd/Med-Time/Action/Arg2 = %d";
const char kGtxLog[] = " SET GTX PARAM from WMI is not supported ";

/* A parsed command: entry 0 at the fixed part's TLV header. */
struct parsed_cmd {
    bytes tlv;
    wmi_parsed_ent ent[2]{};
    explicit parsed_cmd(std::initializer_list<uint32_t> fixed)
    {
        bytes body = le_words(fixed);
        tlv = le_words({(0x40u << 16) | (uint32_t)body.size()});
        tlv.insert(tlv.end(), body.begin(), body.end());
        ent[0] = {tlv.data(), 1, 0};
    }
    uint32_t len() const { return (uint32_t)tlv.size(); }
};

class VdevCmd : public WlanDevTest<4> {
protected:
    wlan_bss_info bss_{};

    bool with_wmi() const override { return false; }
    void prepare() override { wmi_dispatch_reset(); }
    void SetUp() override
    {
        WlanDevTest::SetUp();
        if (HasFatalFailure())
            return;
        /* Vdevs 0 (AP) and 1 (STA) are created; 2 and 3 stay free, but
         * slot 2 holds a WAL vdev so that a command for it shows it ran. */
        for (uint32_t i = 0; i < kVdevs; i++) {
            wal_vdevs_[i].vdev_id = i;
            dev_->vdev_tbl[i]->wal_vdev_ptr = i < 3 ? &wal_vdevs_[i] : nullptr;
            wlan_vdev_params_reset(dev_->vdev_tbl[i]);
        }
        make_created(0, WLAN_IC_OPMODE_AP, WAL_VDEV_TYPE_AP);
        make_created(1, WLAN_IC_OPMODE_STA, WAL_VDEV_TYPE_STA);
        bss_.bcn_intval = 100;
        vdev(0)->bss_info = &bss_;
        wlan_vdev_cmd_counters_reset();
        wal_vdev_param_calls_clear();
    }
    void restore() override { wmi_dispatch_reset(); }
    void make_created(uint32_t id, uint8_t opmode, uint32_t wal_type)
    {
        vdev(id)->vdev_state &= (uint16_t)~WLAN_VDEV_STATE_FREE;
        vdev(id)->ic_opmode = opmode;
        wal_vdevs_[id].vdev_type = wal_type;
    }
    static std::vector<wal_call> wal_calls(const wal_vdev *only = nullptr)
    {
        wal_vdev_param_call c[WAL_VDEV_PARAM_LOG];
        uint32_t n = wal_vdev_param_calls(c, WAL_VDEV_PARAM_LOG);
        std::vector<wal_call> out;
        for (uint32_t i = 0; i < n; i++)
            if (only == nullptr || c[i].vdev == only)
                out.push_back({c[i].param_id, c[i].value});
        return out;
    }
    static void dispatch(uint32_t cmd_id, parsed_cmd &c) { wlan_vdev_wmi_dispatch(nullptr, cmd_id, c.ent, c.len()); }
};

/* ---- the dispatcher ---------------------------------------------------------------- */

struct dispatch_case {
    const char *name;
    uint32_t cmd_id;
    uint32_t vdev_id;
    int traces;                 /* error traces recorded */
    bool params_log;            /* the missing/free vdev log */
    const char *other_log;      /* a further log expected, or null */
    uint32_t start, stop, up, down, del;
};

TEST_F(VdevCmd, DispatcherDecisions)
{
    const dispatch_case cases[] = {
        {"unassigned index traces", 0x5021, 0, 1, false, nullptr, 0, 0, 0, 0, 0},
        {"accepted without action", 0x5028, 0, 0, false, nullptr, 0, 0, 0, 0, 0},
        {"accepted 0x5038", 0x5038, 1, 0, false, nullptr, 0, 0, 0, 0, 0},
        {"start counts", 0x5003, 0, 0, false, nullptr, 1, 0, 0, 0, 0},
        {"restart does not count", 0x5004, 0, 0, false, nullptr, 0, 0, 0, 0, 0},
        {"stop counts", 0x5006, 1, 0, false, nullptr, 0, 1, 0, 0, 0},
        {"up counts", 0x5005, 1, 0, false, nullptr, 0, 0, 1, 0, 0},
        {"down counts", 0x5007, 1, 0, false, nullptr, 0, 0, 0, 1, 0},
        {"GTX refused", 0x500e, 0, 0, false, kGtxLog, 0, 0, 0, 0, 0},
        {"free vdev logged, still runs", 0x5006, 2, 1, true, nullptr, 0, 1, 0, 0, 0},
        {"vdev id past max_vdevs", 0x5007, 4, 1, true, nullptr, 0, 0, 0, 1, 0},
        {"host id past the table", 0x5005, 1000, 1, true, nullptr, 0, 0, 1, 0, 0},
        {"past the 0x50 range", 0x5039, 0, 1, false, nullptr, 0, 0, 0, 0, 0},
        {"unknown group", 0x16001, 0, 1, false, nullptr, 0, 0, 0, 0, 0},
        {"other group accepted", 0x1d013, 0, 0, false, nullptr, 0, 0, 0, 0, 0},
    };
    for (const dispatch_case &c : cases) {
        SCOPED_TRACE(c.name);
        wlan_vdev_cmd_counters_reset();
        parsed_cmd cmd({c.vdev_id, 0});
        const uint32_t seq = wlan_log_mem_written();
        const int tr = trace_index();
        dispatch(c.cmd_id, cmd);
        EXPECT_EQ(traces_since(tr), c.traces);
        const auto fmts = log_fmts_since(seq);
        EXPECT_EQ(std::count(fmts.begin(), fmts.end(), std::string(kParamsLog)), c.params_log ? 1 : 0);
        if (c.params_log) {
            EXPECT_EQ(log_args_of(seq, kParamsLog), (std::vector<uint32_t>{c.vdev_id, c.cmd_id}));
        }
        if (c.other_log) {
            EXPECT_EQ(std::count(fmts.begin(), fmts.end(), std::string(c.other_log)), 1);
        }
        const wlan_vdev_cmd_counters *n = wlan_vdev_cmd_counters_get();
        EXPECT_EQ(std::make_tuple(n->start, n->stop, n->up, n->down, n->del),
                  std::make_tuple(c.start, c.stop, c.up, c.down, c.del));
    }
}

/* A command without parameters is logged with vdev id 255 and still runs. */
TEST_F(VdevCmd, CommandWithoutParametersLogs255)
{
    const uint32_t seq = wlan_log_mem_written();
    const int tr = trace_index();
    wlan_vdev_wmi_dispatch(nullptr, 0x5006, nullptr, 0);
    EXPECT_EQ(log_args_of(seq, kParamsLog), (std::vector<uint32_t>{255, 0x5006}));
    EXPECT_EQ(traces_since(tr), 1);
    EXPECT_EQ(wlan_vdev_cmd_counters_get()->stop, 1u);
}

/* A set-parameter command for a free vdev is logged and still applied. */
TEST_F(VdevCmd, SetParamOnFreeVdevStillRuns)
{
    parsed_cmd cmd({2, 0x1, 7});
    const uint32_t seq = wlan_log_mem_written();
    dispatch(WMI_VDEV_SET_PARAM_CMDID, cmd);
    EXPECT_EQ(log_args_of(seq, kParamsLog), (std::vector<uint32_t>{2, WMI_VDEV_SET_PARAM_CMDID}));
    EXPECT_EQ(wal_calls(&wal_vdevs_[2]), (std::vector<wal_call>{{3, 7}}));
}

/* The host's vdev id only ever goes through the checked lookup: ids past
 * the configured count or the 32-slot table, and commands too short to
 * hold the parameter, change nothing. */
TEST_F(VdevCmd, SetParamHostIdsNeverIndexTheTable)
{
    const uint32_t bad_ids[] = {4, 31, 32, 1000, 0xFFFFFFFFu};
    for (uint32_t id : bad_ids) {
        SCOPED_TRACE(id);
        parsed_cmd cmd({id, 0x1, 7});
        dispatch(WMI_VDEV_SET_PARAM_CMDID, cmd);
    }
    parsed_cmd short_cmd({0, 0x1});
    dispatch(WMI_VDEV_SET_PARAM_CMDID, short_cmd);
    EXPECT_TRUE(wal_calls().empty());

    parsed_cmd ok({0, 0x1, 7});
    dispatch(WMI_VDEV_SET_PARAM_CMDID, ok);
    EXPECT_EQ(wal_calls(), (std::vector<wal_call>{{3, 7}}));
}

/* The table: 50 entries, every one the dispatcher, execution mode 1,
 * registered with service 99. */
TEST_F(VdevCmd, TableRegistration)
{
    wlan_vdev_wmi_register(dev_);
    const wmi_dispatch_tbl *t = wlan_vdev_wmi_tbl_get();
    EXPECT_EQ(t->count, 50u);
    EXPECT_EQ(t->exec_mode, (uint32_t)WMI_EXEC_MODE_INLINE);
    /* Registration narrows the table's range to its ids. */
    EXPECT_EQ(t->lowest_id, 0x5001u);
    EXPECT_EQ(t->highest_id, 0x4d002u);
    std::set<uint32_t> ids;
    for (uint32_t i = 0; i < t->count; i++) {
        EXPECT_EQ(t->entries[i].handler, &wlan_vdev_wmi_dispatch);
        ids.insert(t->entries[i].cmd_id);
    }
    EXPECT_EQ(ids.size(), 50u);
    EXPECT_EQ(t->entries[0].cmd_id, 0x5001u);
    EXPECT_EQ(t->entries[49].cmd_id, 0x5037u);
    EXPECT_TRUE(wlan_wmi_service_is_set(dev_, 99));
    /* Every id of the table past create and delete (the vdev manager's
     * own tests drive those) reaches a handler without an error trace. */
    for (uint32_t i = 2; i < t->count; i++) {
        SCOPED_TRACE(t->entries[i].cmd_id);
        parsed_cmd cmd({0, 1, 0, 0, 0, 0, 0});
        const int tr = trace_index();
        dispatch(t->entries[i].cmd_id, cmd);
        EXPECT_EQ(traces_since(tr), 0);
    }
}

/* ---- set parameter ----------------------------------------------------------------- */

struct xlat_case {
    const char *name;
    uint32_t vdev_id;
    uint32_t param;
    uint32_t value;
    std::vector<wal_call> want;
};

TEST_F(VdevCmd, ParameterTranslation)
{
    const xlat_case cases[] = {
        {"0x1 to WAL 3", 0, 0x1, 9, {{3, 9}}},
        {"0xF to WAL 1", 0, 0xF, 2, {{1, 2}}},
        {"0x59 to WAL 11", 0, 0x59, 4, {{11, 4}}},
        {"high range 0x8011 to WAL 91", 0, 0x8011, 5, {{91, 5}}},
        {"0x54 percent of the beacon interval", 0, 0x54, 50, {{13, 51200}}},
        {"0x39 on an AP changes nothing", 0, 0x39, 1, {}},
        {"0x39 on a STA to WAL 15", 1, 0x39, 1, {{15, 1}}},
        {"0x69 reduced to value = 1", 0, 0x69, 5, {{38, 0}}},
        {"0x69 of 1", 0, 0x69, 1, {{38, 1}}},
        {"0x87 bit 2 picks 52/53", 0, 0x87, 0xD, {{52, 1}, {53, 1}}},
        {"0x87 without bit 0", 0, 0x87, 0x8, {{50, 0}}},
        {"0x8001 colour and bit 31", 0, 0x8001, 0x85000000, {{23, 5}, {26, 1}}},
        {"0x8002 three bits", 0, 0x8002, 0x5, {{28, 1}, {29, 0}, {30, 1}}},
        {"0x8003 HE operation", 0, 0x8003, 0x85000000, {{10, 1}}},
        {"ignored 0x2", 0, 0x2, 1, {}},
        {"ignored 0xC6", 0, 0xC6, 1, {}},
        {"ignored 0x8004", 0, 0x8004, 1, {}},
        {"outside both ranges", 0, 0xC9, 1, {}},
        {"id 0", 0, 0, 1, {}},
        {"past the high range", 0, 0x8013, 1, {}},
        {"no WAL vdev", 3, 0x1, 1, {}},
    };
    for (const xlat_case &c : cases) {
        SCOPED_TRACE(c.name);
        wal_vdev_param_calls_clear();
        const wlan_vdev_param_rec before = *wlan_vdev_params_get(vdev(c.vdev_id));
        wlan_vdev_set_param(vdev(c.vdev_id), c.param, c.value);
        EXPECT_EQ(wal_calls(), c.want);
        if (c.want.empty() && c.param != 0x39) {
            const wlan_vdev_param_rec after = *wlan_vdev_params_get(vdev(c.vdev_id));
            EXPECT_EQ(memcmp(&before, &after, sizeof(before)), 0);
        }
    }
    wal_vdev_param_calls_clear();
    wlan_vdev_set_param(vdev(0), 0x8005, 0x201);
    std::vector<wal_call> want;
    for (uint32_t b = 0; b < 10; b++)
        want.push_back({73 + b, (0x201u >> b) & 1u});
    EXPECT_EQ(wal_calls(), want);
}

/* Values of 0x89-0x8C and 0x8E keep their low 28 bits: 0x89 is a two-bit
 * field that takes only 0-3, so a value with top bits set still lands. */
TEST_F(VdevCmd, Param89KeepsLow28Bits)
{
    wlan_vdev_set_param(vdev(0), 0x89, 0xF0000003u);
    EXPECT_EQ((wlan_vdev_params_get(vdev(0))->ext_rate_words[0] >> 2) & 3u, 3u);
    /* The same value on 0x1C (not masked) is out of range: unchanged. */
    wlan_vdev_set_param(vdev(0), 0x1C, 0xF0000002u);
    EXPECT_EQ(wlan_vdev_params_get(vdev(0))->ext_rate_words[0] & 3u, 0u);
    wlan_vdev_set_param(vdev(0), 0x1C, 2);
    EXPECT_EQ(wlan_vdev_params_get(vdev(0))->ext_rate_words[0], (3u << 2) | 2u);
}

/* The beacon interval follows into an up vdev's BSS record, and 0x54
 * then uses it. */
TEST_F(VdevCmd, BeaconIntervalThenPercentage)
{
    wlan_vdev_set_param(vdev(0), 0x3, 200);
    EXPECT_EQ(bss_.bcn_intval, 100u);
    vdev(0)->vdev_state |= WLAN_VDEV_STATE_UP;
    wlan_vdev_set_param(vdev(0), 0x3, 200);
    EXPECT_EQ(bss_.bcn_intval, 200u);
    wal_vdev_param_calls_clear();
    wlan_vdev_set_param(vdev(0), 0x54, 50);
    EXPECT_EQ(wal_calls(), (std::vector<wal_call>{{13, 102400}}));
    /* Monitor vdevs and vdevs without a BSS record: nothing. */
    wal_vdev_param_calls_clear();
    vdev(1)->bss_info = nullptr;
    wlan_vdev_set_param(vdev(1), 0x54, 50);
    vdev(0)->ic_opmode = WLAN_IC_OPMODE_MONITOR;
    wlan_vdev_set_param(vdev(0), 0x54, 50);
    EXPECT_TRUE(wal_calls().empty());
}

/* Store-only and one-flag ids. */
TEST_F(VdevCmd, StoredParametersAndFlags)
{
    wlan_vdev *v = vdev(0);
    wlan_vdev_set_param(v, 0x28, 0x10064);
    EXPECT_EQ(v->min_idle_inactive_time_secs, 0x64u);
    wlan_vdev_set_param(v, 0x6C, 1);
    EXPECT_NE(v->ctrl_flags & (1u << 26), 0u);
    wlan_vdev_set_param(v, 0x6C, 0);
    EXPECT_EQ(v->ctrl_flags & (1u << 26), 0u);
    wlan_vdev_set_param(v, 0x7D, 0xD);
    EXPECT_EQ(v->sched_flags & 0x38u, 5u << 3);
    /* 0x99 only on a transmitting MBSSID vdev. */
    wlan_vdev_set_param(v, 0x99, 7);
    EXPECT_EQ(v->ctrl_flags2 & (7u << 11), 0u);
    v->vdev_flags |= 1u << 1;
    wlan_vdev_set_param(v, 0x99, 5);
    EXPECT_EQ(v->ctrl_flags2 & (7u << 11), 5u << 11);
    /* 0x3C only on IBSS; 0x30 only 0-2. */
    wlan_vdev_set_param(v, 0x3C, 9);
    EXPECT_EQ(wlan_vdev_params_get(v)->param_3c, 0u);
    wlan_vdev_set_param(v, 0x30, 3);
    EXPECT_EQ(wlan_vdev_params_get(v)->wal_param_30, 0u);
    wlan_vdev_set_param(v, 0x30, 2);
    EXPECT_EQ(wlan_vdev_params_get(v)->wal_param_30, 2u);
    EXPECT_TRUE(wal_calls().empty());
}

TEST_F(VdevCmd, NullVdevTraces)
{
    const int tr = trace_index();
    wlan_vdev_set_param(nullptr, 0x1, 1);
    EXPECT_EQ(traces_since(tr), 1);
    EXPECT_TRUE(wal_calls().empty());
}

/* ---- handlers kept in the dispatcher ---------------------------------------------- */

TEST_F(VdevCmd, FilsDiscoveryPeriod)
{
    parsed_cmd on({0, 40, 1});
    dispatch(WMI_VDEV_FILS_PERIOD_CMDID, on);
    EXPECT_EQ(vdev(0)->ctrl_flags2 & (7u << 14), 1u << 15);
    EXPECT_EQ(wlan_vdev_fils_period(vdev(0)), 30720u);
    EXPECT_EQ(wlan_vdev_params_get(vdev(0))->fils_period_us, 40960u);

    parsed_cmd plain({0, 20, 0});
    dispatch(WMI_VDEV_FILS_PERIOD_CMDID, plain);
    EXPECT_EQ(vdev(0)->ctrl_flags2 & (7u << 14), 1u << 14);
    EXPECT_EQ(wlan_vdev_fils_period(vdev(0)), 20480u);

    /* A non-transmitting MBSSID vdev keeps its settings. */
    vdev(0)->vdev_flags |= 1u << 2;
    parsed_cmd off({0, 0, 0});
    dispatch(WMI_VDEV_FILS_PERIOD_CMDID, off);
    EXPECT_EQ(vdev(0)->ctrl_flags2 & (7u << 14), 1u << 14);
}

/* Neighbour receive processing: logged with the address's first word; a
 * command too short for its six words reads nothing. */
TEST_F(VdevCmd, NeighbourReceiveConfig)
{
    const char kNrp[] = "WMI NRP Config : addr1=%d, idx=%d, type=%d, action=%d";
    uint32_t seq = wlan_log_mem_written();
    parsed_cmd ok({1, 0x33221100, 0x5544, 2, 1, 1});
    dispatch(WMI_VDEV_NRP_CMDID, ok);
    EXPECT_EQ(log_args_of(seq, kNrp), (std::vector<uint32_t>{0x33221100, 2, 1, 1}));
    seq = wlan_log_mem_written();
    parsed_cmd short_cmd({1, 0x33221100, 0x5544, 2, 1});
    dispatch(WMI_VDEV_NRP_CMDID, short_cmd);
    EXPECT_TRUE(log_args_of(seq, kNrp).empty());
}

TEST_F(VdevCmd, VdevWordAndDscpMap)
{
    parsed_cmd word({1, 0xABCD});
    dispatch(WMI_VDEV_WORD_CMDID, word);
    EXPECT_EQ(wlan_vdev_params_get(vdev(1))->vdev_word_5033, 0xABCDu);

    const uint32_t before = wal_tx_dscp_tid_map_count();
    auto map_of = [](uint32_t vdev_id, uint32_t tid46, size_t n = 64) {
        std::vector<uint32_t> w{vdev_id};
        for (uint32_t d = 0; d < n; d++)
            w.push_back(d == 46 ? tid46 : d >> 3);
        return w;
    };
    auto run_map = [](const std::vector<uint32_t> &w) {
        bytes body = le_words({});
        for (uint32_t x : w)
            for (uint32_t b = 0; b < 4; b++)
                body.push_back((uint8_t)(x >> (8 * b)));
        bytes tlv = le_words({(0x40u << 16) | (uint32_t)body.size()});
        tlv.insert(tlv.end(), body.begin(), body.end());
        wmi_parsed_ent ent[2]{};
        ent[0] = {tlv.data(), 1, 0};
        wlan_vdev_wmi_dispatch(nullptr, WMI_VDEV_DSCP_TID_MAP_CMDID, ent, (uint32_t)tlv.size());
    };
    static wal_pdev wp{};
    wlan_pdev *lp = wlan_get_pdev(dev_, vdev(1)->mac_id);
    ASSERT_NE(lp, nullptr);
    wal_pdev *keep = lp->wal_dev;
    wp.mac_id = 0;
    lp->wal_dev = &wp;
    run_map(map_of(1, 3));
    EXPECT_EQ(wal_tx_dscp_tid_map_count(), before + 1);
    EXPECT_EQ(wal_tx_de_dscp_tid_map_get(wlan_get_pdev(dev_, vdev(1)->mac_id)->wal_dev)[46], 3u);
    /* refused whole, the table kept: no vdev, a TID of 8, a short map */
    run_map(map_of(77, 1));
    run_map(map_of(1, 8));
    run_map(map_of(1, 1, 63));
    EXPECT_EQ(wal_tx_dscp_tid_map_count(), before + 1);
    EXPECT_EQ(wal_tx_de_dscp_tid_map_get(wlan_get_pdev(dev_, vdev(1)->mac_id)->wal_dev)[46], 3u);
    lp->wal_dev = keep;
}

} // namespace

namespace {

/* The HE GI/LTF parameter (0x24) the WAL vdev takes is also rate
 * control's GI/LTF word of the vdev's pdev; a word the vdev refuses
 * (no LTF) leaves rate control's word as it was. */
TEST_F(VdevCmd, HeGiLtfParameterIsRateControlsWordOfThePdev)
{
    static wal_pdev pd{};
    static rc_pdev rcp{};
    pd.rc = &rcp;
    rcp.gi_ltf_cap = 0;
    wal_vdevs_[0].pdev = &pd;
    wal_vdev_rate_init(&wal_vdevs_[0], nullptr);
    const uint32_t word = 2u << WAL_RC_FLAG_GI_SHIFT | 2u << WAL_RC_FLAG_LTF_SHIFT; /* 1.6 us, 2x LTF */
    wlan_vdev_set_param(vdev(0), 0x24, word);
    EXPECT_EQ(rcp.gi_ltf_cap, word);
    wlan_vdev_set_param(vdev(0), 0x24, 1u << WAL_RC_FLAG_GI_SHIFT);
    EXPECT_EQ(rcp.gi_ltf_cap, word);
    wal_vdevs_[0].pdev = nullptr;
    pd.rc = nullptr;
}

}  // namespace
