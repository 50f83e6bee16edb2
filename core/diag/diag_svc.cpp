/*
 * Diag-service commands (subsystem 18) of a WLAN protection domain.
 *
 * The diag client's receive thread registers this domain's tables when it
 * starts (diagdiag_tbl_reg_instance) and runs every handler here, one
 * request at a time.  The commands: the test family (stress test, buffer
 * statistics, echo, stream query), the delayed-response test, switchable
 * echo tables, and the query and setting of the diag buffer's drain
 * parameters.
 *
 * Requests come from the host tool and are checked before use: a wrong
 * length answers 21, a wrong parameter 20, a wrong command 19.  The stress
 * test starts threads of the host's choosing; their number is bounded by
 * the diag thread table before anything is allocated (diag_svc_stress.cpp).
 */
#include "core/diag/diag_svc.h"

#include <cstring>

#include "core/diag/diag_bytes.h"
#include "core/diag/diag_msg.h"
#include "core/diag/diagbuf_mpd.h"
#include "core/diag/diagpkt.h"

uint8_t diagdiag_buffering_mode = 1;

/* The stress test's sub-command 0, in diag_svc_stress.cpp. */
void *diagdiag_stress_test(void *req, uint16_t len);

namespace {

constexpr uint16_t SUB_STRESS = 0;
constexpr uint16_t SUB_STATS = 1;
constexpr uint16_t SUB_ECHO = 2;
constexpr uint16_t SUB_STREAM = 3;
constexpr uint32_t STATS_LEN = 8;
constexpr uint32_t STATS_RSP_LEN = 12;
constexpr uint32_t V2_RSP_LEN = 12;

const diagpkt_user_table_entry_type tbl_2[] = {
    {107, 107, diagdiag_test_handler},
    {144, 145, diagdiag_test_tbl_cmd},
    {151, 151, diagdiag_query_configure_drain_param_lsm},
};
const diagpkt_user_table_entry_type tbl_2_v2[] = {{108, 108, diagdiag_delay_test}};
const diagpkt_user_table_entry_type tbl_3[] = {{109, 109, diagdiag_test_handler}};
const diagpkt_user_table_entry_type tbl_3_v2[] = {{110, 110, diagdiag_delay_test}};
const diagpkt_user_table_entry_type tbl_4[] = {{119, 119, diagdiag_test_handler}};
const diagpkt_user_table_entry_type tbl_4_v2[] = {{120, 120, diagdiag_delay_test}};

#define DIAGDIAG_TABLE(delay, code, entries)                                              \
    {delay, code, DIAG_SUBSYS_DIAG_SERV, (uint16_t)(sizeof(entries) / sizeof(entries[0])), \
     0xFF, 0, 0xFFFFFFFFu, entries}

const diagpkt_user_table_type instance_tables[3][2] = {
    {DIAGDIAG_TABLE(0, 255, tbl_2), DIAGDIAG_TABLE(1, 128, tbl_2_v2)},
    {DIAGDIAG_TABLE(0, 255, tbl_3), DIAGDIAG_TABLE(1, 128, tbl_3_v2)},
    {DIAGDIAG_TABLE(0, 255, tbl_4), DIAGDIAG_TABLE(1, 128, tbl_4_v2)},
};

const diagpkt_user_table_entry_type echo_0[] = {{146, 147, diagdiag_echo}};
const diagpkt_user_table_entry_type echo_1[] = {{148, 148, diagdiag_echo}};
const diagpkt_user_table_entry_type echo_2[] = {{149, 149, diagdiag_echo}};
const diagpkt_user_table_type echo_tables[3] = {
    DIAGDIAG_TABLE(0, 255, echo_0),
    DIAGDIAG_TABLE(0, 255, echo_1),
    DIAGDIAG_TABLE(0, 255, echo_2),
};

/* Drain-parameter limits by parameter, mode 0 then mode 1. */
struct drain_limit {
    uint32_t min[2];
    uint32_t max[2];
};
constexpr drain_limit drain_limits[6] = {
    {{8192, 1024}, {24576, 4096}}, {{0, 50}, {0, 1000}},    {{0, 500}, {0, 3000}},
    {{2048, 256}, {4096, 768}},    {{1024, 25}, {2048, 100}}, {{500, 64}, {2000, 256}},
};

/* The previous answer of the stream query, passed back to the driver. */
uint8_t stream_query_prev;

#define SVC_MSG(name, text) \
    const msg_const name = {(uint16_t)__LINE__, DIAG_SUBSYS_DIAG_SERV, MSG_LEGACY_HIGH, "diagdiag:" text}

SVC_MSG(no_pd_msg, "Delay_Test: Didn't get userPD %d, req_pkt 0x%08X");
SVC_MSG(delay_sending_msg, "Sending delayed responses");
SVC_MSG(delay_no_rsp_msg, "Out of memory- Cannot send the response");
SVC_MSG(delay_no_delayed_msg, "Out of memory- Cannot send the delayed response");
SVC_MSG(drain_cmd_msg, "diagdiag_query_configure_drain_param_lsm: Got cmd code %d");
SVC_MSG(set_bits_msg, "set_drain_param_lsm: Bitmask %x count %d rsp_len %d");
SVC_MSG(set_len_msg, "set_drain_param_lsm: pkt_len %d expected_size %d");
SVC_MSG(mode_rsp_msg, "query_mode_lsm: rsp_len %d");
SVC_MSG(mode_len_msg, "query_mode_lsm: pkt_len %d expected_size %d");
SVC_MSG(param_rsp_msg, "query_drain_param_lsm: rsp_len %d");
SVC_MSG(param_len_msg, "query_drain_param_lsm: pkt_len %d expected_size %d");
SVC_MSG(minmax_rsp_msg, "query_drain_param_minmax_lsm: rsp_len %d");
SVC_MSG(minmax_len_msg, "query_drain_param_minmax_lsm: pkt_len %d expected_size %d");
SVC_MSG(bad_mode_msg, "Passed Diag mode value %d is Wrong");

void *echo(const void *req, uint16_t len)
{
    uint8_t *rsp = (uint8_t *)diagpkt_alloc_code(((const uint8_t *)req)[0], len);
    if (rsp != nullptr)
        memcpy(rsp, req, len);
    return rsp;
}

/* A response of length bytes that starts with the request's command header. */
uint8_t *rsp_like(const uint8_t *req, uint32_t length)
{
    return (uint8_t *)diagpkt_subsys_alloc(req[1], diag_get_u16(req + 2), length);
}

bool pd_known(const void *req)
{
    if (diag_pd_id >= 1 && diag_pd_id <= 6)
        return true;
    diag_msg_send2(&no_pd_msg, diag_pd_id, (uint32_t)(uintptr_t)req);
    return false;
}

uint32_t mode_index(void) { return diagdiag_buffering_mode != 0 ? 1 : 0; }

/* Statistic ids 52 to 60 over the diag buffer's counters. */
uint32_t buffer_statistic(uint16_t id, bool *known)
{
    diagbuf_mpd_type *b = diagmpd_buf;
    *known = id >= 52 && id <= 60;
    if (b == nullptr || !*known)
        return 0;
    uint32_t v = 0;
    switch (id) {
    case 52:
        v = b->drop_count_p1;
        b->alloc_count_p1 = b->drop_count_p1 = 0;
        break;
    case 53: v = b->drop_count_p1; break;
    case 54:
        v = b->drv_count[1];
        b->drv_count[0] = b->drv_count[1] = 0;
        break;
    case 55: v = b->drv_count[1]; break;
    case 56:
        v = b->drop_count_p2;
        b->alloc_count_p2 = b->drop_count_p2 = 0;
        break;
    case 57: v = b->drop_count_p2; break;
    case 58: v = b->alloc_count_p1; break;
    case 59: v = b->drv_count[0]; break;
    case 60: v = b->alloc_count_p2; break;
    }
    return v;
}

void *buffer_stats(const uint8_t *req, uint16_t len)
{
    if (len != STATS_LEN) {
        diagpkt_err_rsp(DIAG_BAD_LEN_F, req, len);
        return nullptr;
    }
    uint8_t *rsp = rsp_like(req, STATS_RSP_LEN);
    if (rsp == nullptr)
        return nullptr;
    memcpy(rsp + 4, req + 4, 4);
    bool known = false;
    uint32_t v = buffer_statistic(diag_get_u16(req + 6), &known);
    if (known)
        diag_put_u32(rsp + 8, v);
    return rsp;
}

void *stream_query(const uint8_t *req, uint16_t len)
{
    uint8_t *rsp = rsp_like(req, 7);
    if (rsp == nullptr)
        return nullptr;
    memcpy(rsp + 4, req + 4, 2);
    uint8_t answer = 0xFF;
    uint8_t stream = len > 6 ? req[6] : 0xFF;
    if (stream <= 2) {
        static constexpr uint8_t mapped[3] = {0, 2, 1};
        uint8_t in[3] = {stream_query_prev, 1, mapped[stream]};
        uint8_t out = 0xFF;
        uint32_t got = 0;
        if (diag_lsm_control(DIAG_CTRL_STREAM_QUERY, in, sizeof in, &out, 1, &got) && got == 1)
            answer = out;
        stream_query_prev = answer;
    }
    rsp[6] = answer;
    return rsp;
}

/* ---- drain parameters ----------------------------------------------------------- */

uint32_t clamp_param(uint32_t param, uint32_t v)
{
    const drain_limit &l = drain_limits[param];
    uint32_t m = mode_index();
    if (v < l.min[m])
        return l.min[m];
    if (v >= l.max[m])
        return l.max[m];
    return v;
}

void *set_drain_param(const uint8_t *req, uint16_t len)
{
    if (len < 10) {
        diagpkt_err_rsp(DIAG_BAD_LEN_F, req, len);
        return nullptr;
    }
    uint16_t mask = diag_get_u16(req + 8);
    uint32_t count = (uint32_t)__builtin_popcount(mask);
    uint32_t expected = 12 + 4 * count;
    diag_msg_send3(&set_bits_msg, mask, count, expected);
    if (len != expected) {
        diag_msg_send2(&set_len_msg, len, expected);
        diagpkt_err_rsp(DIAG_BAD_LEN_F, req, len);
        return nullptr;
    }
    uint8_t *rsp = (uint8_t *)echo(req, len);
    if (rsp == nullptr)
        return nullptr;
    const uint8_t head[4] = {0, 0, 1, 1};
    memcpy(rsp + 4, head, 4);
    diag_put_u16(rsp + 10, 0);
    uint32_t at = 12;
    diagbuf_mpd_type *b = diagmpd_buf;
    if (mask & 1) {
        uint32_t v = clamp_param(0, diag_get_u32(req + at));
        if (b != nullptr) {
            b->threshold = v;
            diag_put_u32(rsp + at, v);
        }
        at += 4;
    }
    if (mask & 2) {
        uint32_t v = clamp_param(1, diag_get_u32(req + at));
        if (b != nullptr) {
            b->drain_period = v;
            diag_put_u32(rsp + at, v);
        }
    }
    return rsp;
}

/* Checks the exact length of a query; answers 21 otherwise. */
bool query_len_ok(const uint8_t *req, uint16_t len, uint32_t want, uint32_t rsp_len,
                  const msg_const *rsp_msg, const msg_const *len_msg)
{
    diag_msg_send1(rsp_msg, rsp_len);
    if (len == want)
        return true;
    diag_msg_send2(len_msg, len, want);
    diagpkt_err_rsp(DIAG_BAD_LEN_F, req, len);
    return false;
}

void *query_mode(const uint8_t *req, uint16_t len)
{
    if (!query_len_ok(req, len, 8, 9, &mode_rsp_msg, &mode_len_msg))
        return nullptr;
    uint8_t *rsp = rsp_like(req, 9);
    if (rsp == nullptr)
        return nullptr;
    const uint8_t head[4] = {2, 0, 1, 1};
    memcpy(rsp + 4, head, 4);
    rsp[8] = diagdiag_buffering_mode;
    return rsp;
}

void *query_drain_param(const uint8_t *req, uint16_t len)
{
    if (!query_len_ok(req, len, 8, 32, &param_rsp_msg, &param_len_msg))
        return nullptr;
    uint8_t *rsp = rsp_like(req, 32);
    if (rsp == nullptr)
        return nullptr;
    const uint8_t head[4] = {1, 0, 1, 1};
    memcpy(rsp + 4, head, 4);
    diagbuf_mpd_type *b = diagmpd_buf;
    diag_put_u32(rsp + 8, b != nullptr ? b->threshold : 0);
    diag_put_u32(rsp + 12, b != nullptr ? b->drain_period : 0);
    const uint32_t fixed[4] = {1000, 512, 50, 128};
    for (uint32_t i = 0; i < 4; i++)
        diag_put_u32(rsp + 16 + 4 * i, fixed[i]);
    return rsp;
}

void *query_minmax(const uint8_t *req, uint16_t len)
{
    if (!query_len_ok(req, len, 9, 60, &minmax_rsp_msg, &minmax_len_msg))
        return nullptr;
    uint8_t *rsp = rsp_like(req, 60);
    if (rsp == nullptr)
        return nullptr;
    uint8_t mode = req[8];
    if (mode > 1) {
        diag_msg_send1(&bad_mode_msg, mode);
        return rsp;
    }
    const uint8_t head[4] = {3, 0, 1, 1};
    memcpy(rsp + 4, head, 4);
    diag_put_u32(rsp + 8, diagmpd_buf != nullptr ? diagmpd_buf->iSize : 0);
    for (uint32_t p = 0; p < 6; p++) {
        diag_put_u32(rsp + 12 + 8 * p, drain_limits[p].min[mode]);
        diag_put_u32(rsp + 16 + 8 * p, drain_limits[p].max[mode]);
    }
    return rsp;
}

}  // namespace

void diagdiag_tbl_reg_instance(uint32_t instance)
{
    if (instance < 2 || instance > 4)
        return;
    stream_query_prev = 0; /* a service registered afresh has asked nothing yet */
    diagpkt_tbl_reg(&instance_tables[instance - 2][0]);
    diagpkt_tbl_reg(&instance_tables[instance - 2][1]);
}

void *diagdiag_test_handler(void *req, uint16_t len, uint32_t, uint16_t, uint16_t)
{
    if (!pd_known(req)) {
        diagpkt_err_rsp(DIAG_BAD_CMD_F, req, len);
        return nullptr;
    }
    if (req == nullptr) {
        diagpkt_err_rsp(DIAG_BAD_PARM_F, req, len);
        return nullptr;
    }
    const uint8_t *r = (const uint8_t *)req;
    if (len < 6) {
        diagpkt_err_rsp(DIAG_BAD_LEN_F, req, len);
        return nullptr;
    }
    switch (diag_get_u16(r + 4)) {
    case SUB_STRESS: return diagdiag_stress_test(req, len);
    case SUB_STATS: return buffer_stats(r, len);
    case SUB_ECHO: return echo(req, len);
    case SUB_STREAM: return stream_query(r, len);
    default:
        diagpkt_err_rsp(DIAG_BAD_PARM_F, req, len);
        return nullptr;
    }
}

void *diagdiag_delay_test(void *req, uint16_t len, uint32_t, uint16_t subsys_id, uint16_t cmd_code)
{
    if (!pd_known(req)) {
        diagpkt_err_rsp(DIAG_BAD_CMD_F, req, len);
        return nullptr;
    }
    diag_msg_send0(&delay_sending_msg);
    void *now = diagpkt_subsys_alloc_v2(subsys_id, cmd_code, V2_RSP_LEN);
    if (now == nullptr) {
        diag_msg_send0(&delay_no_rsp_msg);
        return nullptr;
    }
    uint16_t id = diagpkt_subsys_get_delayed_rsp_id(now);
    diagpkt_free(now);
    void *later = diagpkt_subsys_alloc_v2_delay(subsys_id, cmd_code, id, V2_RSP_LEN);
    if (later == nullptr) {
        diag_msg_send0(&delay_no_delayed_msg);
        return nullptr;
    }
    diagpkt_subsys_set_status(later, 1);
    diagpkt_delay_commit(later);
    return nullptr;
}

void *diagdiag_test_tbl_cmd(void *req, uint16_t len, uint32_t, uint16_t, uint16_t cmd_code)
{
    if (req == nullptr || len != 7) {
        diagpkt_err_rsp(DIAG_BAD_LEN_F, req, len);
        return nullptr;
    }
    const uint8_t *r = (const uint8_t *)req;
    for (uint32_t i = 4; i < 7; i++) {
        if (r[i] > 2)
            continue;
        if (cmd_code == 144)
            diagpkt_tbl_reg(&echo_tables[r[i]]);
        else
            diagpkt_tbl_dereg(&echo_tables[r[i]]);
    }
    return echo(req, len);
}

void *diagdiag_echo(void *req, uint16_t len, uint32_t, uint16_t, uint16_t)
{
    if (req == nullptr || len <= 3) {
        diagpkt_err_rsp(DIAG_BAD_PARM_F, req, len);
        return nullptr;
    }
    return echo(req, len);
}

void *diagdiag_query_configure_drain_param_lsm(void *req, uint16_t len, uint32_t, uint16_t,
                                               uint16_t cmd_code)
{
    if (req == nullptr || len <= 7) {
        diagpkt_err_rsp(DIAG_BAD_LEN_F, req, len);
        return nullptr;
    }
    diag_msg_send1(&drain_cmd_msg, cmd_code);
    const uint8_t *r = (const uint8_t *)req;
    uint16_t sub = diag_get_u16(r + 4);
    if (sub > 3 || r[6] > 1) {
        diagpkt_err_rsp(DIAG_BAD_PARM_F, req, len);
        return nullptr;
    }
    switch (sub) {
    case 0: return set_drain_param(r, len);
    case 1: return query_drain_param(r, len);
    case 2: return query_mode(r, len);
    default: return query_minmax(r, len);
    }
}
