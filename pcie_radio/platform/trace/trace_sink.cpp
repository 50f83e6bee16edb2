/*
 * Trace-sink control (see trace_sink.h).  The driver lock of this image is
 * empty: the calls run on the platform thread one at a time.
 */
#include "pcie_radio/platform/trace/trace_sink.h"

#include "pcie_radio/platform/trace/vdss_trace.h"

#include <cstring>

#include "core/diag/diagpkt.h"

namespace {

// Turns a kind into the controller index the vdss_tmc_ calls take. The range check comes first, so
// a kind above 2 touches no hardware. An attach failure also ends as -1, which those calls reject
// themselves, so the callers below pass the index on unchecked.
int32_t index_of(uint32_t kind)
{
    if (kind > 2 || vdss_tmc_attach_all(true) != VDSS_OK)
        return -1;
    return vdss_tmc_index(kind);
}

}  // namespace

int32_t trace_sink_handle(uint32_t kind) { return index_of(kind); }

int trace_sink_stop(uint32_t kind) { return vdss_tmc_flush(index_of(kind), 2); }

int trace_sink_read(uint32_t kind, uint8_t *buffer, uint32_t length, uint32_t *count)
{
    return vdss_tmc_read(index_of(kind), buffer, length, count);
}

int trace_sink_arm(uint32_t kind)
{
    // A failed lookup needs no check of its own: the disable rejects -1 and its code is returned
    // without trying the enable.
    int32_t i = index_of(kind);
    int rc = vdss_tmc_disable(i);
    return rc == 0 ? vdss_tmc_enable(i) : rc;
}

int trace_sink_reg_read(uint32_t kind, uint32_t reg, uint32_t *value)
{
    return vdss_tmc_reg_read(index_of(kind), reg, value);
}

int trace_sink2_mode(uint32_t mode)
{
    // The state is checked before any attach, so nothing is mapped while tracing is not enabled.
    // Unlike the calls built on index_of, an attach error is returned as it is.
    if (vdss_trace_state() == 0)
        return 2;
    int rc = vdss_tmc_attach_all(true);
    if (rc != VDSS_OK)
        return rc;
    int32_t i = vdss_tmc_index(2);
    // Setting the mode leaves the controller disabled, and the enable reads the mode back to
    // choose its formatter setting, so this order matters.
    rc = vdss_tmc_set_mode(i, mode);
    return rc == 0 ? vdss_tmc_enable(i) : rc;
}

namespace {

// Settings by item number. They are only stored and read back here; storing one writes no
// register.
uint32_t g_src[13];

uint16_t le16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
// Assembled byte by byte, so p needs no alignment. The top byte is widened before its shift
// because 0x80 or more shifted by 24 would not fit a signed int.
uint32_t le32(const uint8_t *p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
// Keeps the low 16 bits only, which put32 relies on when it passes the full value for the lower
// half.
void put16(uint8_t *p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void put32(uint8_t *p, uint32_t v)
{
    put16(p, v);
    put16(p + 2, v >> 16);
}

/* The checks every command makes first: 0 to go on, else the error
 * response was sent (2 not enabled, the attach's low byte). */
bool refused(const void *req, uint16_t len)
{
    if (vdss_trace_state() == 0) {
        diagpkt_err_rsp(2, req, len);
        return true;
    }
    int rc = vdss_tmc_attach_all(true);
    if (rc != VDSS_OK) {
        diagpkt_err_rsp(static_cast<uint8_t>(rc), req, len);
        return true;
    }
    return false;
}

/* A response of n bytes, or the error response with code 0 when none can
 * be had. */
uint8_t *response(const void *req, uint16_t len, uint16_t cmd_code, uint32_t n)
{
    auto *r = static_cast<uint8_t *>(diagpkt_subsys_alloc(TRACE_DIAG_SUBSYS, cmd_code, n));
    if (r == nullptr)
        diagpkt_err_rsp(0, req, len);
    return r;
}

}  // namespace

int trace_sink2_status(const uint8_t *req, uint8_t *resp)
{
    (void)req;
    if (vdss_trace_state() == 0)
        return 2;
    int rc = vdss_tmc_attach_all(true);
    if (rc != VDSS_OK)
        return rc;
    uint32_t mode = 0;
    // mode starts at 0, so a failed query still fills the response with a defined byte while rc
    // carries the error. The earlier returns leave resp untouched.
    rc = vdss_tmc_get_mode(vdss_tmc_index(2), &mode);
    if (resp != nullptr) {
        resp[4] = static_cast<uint8_t>(mode);
        resp[5] = resp[6] = 0;
    }
    return rc;
}

int trace_src_config(uint32_t item, uint32_t value)
{
    if (vdss_trace_state() == 0)
        return 2;
    int rc = vdss_tmc_attach_all(true);
    if (rc != VDSS_OK)
        return rc;
    if (item > 12)
        return 0;
    // For example, 0x1FF is kept as 0xFF for item 4 but as 0x1FF for item 5.
    g_src[item] = item >= 5 && item <= 9 ? value : value & 0xFFu;
    return 0;
}

uint32_t trace_src_setting(uint32_t item) { return item <= 12 ? g_src[item] : 0; }

void *trace_diag_ctrl_cmd(void *req, uint16_t len, uint32_t, uint16_t, uint16_t cmd_code)
{
    const auto *q = static_cast<const uint8_t *>(req);
    if (q == nullptr || len < 6) {
        diagpkt_err_rsp(DIAG_BAD_LEN_F, req, len);
        return nullptr;
    }
    const uint16_t sub = le16(q + 4);
    if (sub < 1 || sub > 3) {
        diagpkt_err_rsp(1, req, len);
        return nullptr;
    }
    // Sub-command 2 takes its read length from bytes 12 to 15, so it needs at least 16 bytes; the
    // other two need 9.
    if ((sub == 2 && len <= 15) || (sub != 2 && len <= 8)) {
        diagpkt_err_rsp(DIAG_BAD_LEN_F, req, len);
        return nullptr;
    }
    // Runs after the format checks, so a malformed request is answered without attaching anything.
    if (refused(req, len))
        return nullptr;
    const int32_t etb = vdss_tmc_index(0);
    uint8_t *r;
    int rc = 0;
    if (sub == 2) {
        // 980 bytes are the 20 in front of the trace data plus the 960 of TRACE_DIAG_READ_MAX.
        if ((r = response(req, len, cmd_code, 980)) == nullptr)
            return nullptr;
        // The clamp keeps the read inside the response, whatever length was asked for.
        uint32_t want = le32(q + 12);
        if (want > TRACE_DIAG_READ_MAX)
            want = TRACE_DIAG_READ_MAX;
        // Stays 0 when the read fails before it sets the count, so the response never reports
        // bytes that were not read.
        uint32_t got = 0;
        rc = vdss_tmc_read(etb, r + 20, want, &got);
        put32(r + 12, got);
    } else {
        if ((r = response(req, len, cmd_code, 9)) == nullptr)
            return nullptr;
        if (sub == 1)
            rc = vdss_tmc_flush(etb, 2);
        else
            rc = static_cast<int>(vdss_status_word(0) | vdss_status_word(1));
    }
    // Once a response exists, a failed flush or read still goes out as a normal response, with its
    // code cut to 16 bits: -1 is sent as 0xFFFF.
    put16(r + 4, sub);
    put16(r + 6, static_cast<uint32_t>(rc));
    return r;
}

void *trace_diag_cfg_cmd(void *req, uint16_t len, uint32_t, uint16_t, uint16_t cmd_code)
{
    const auto *q = static_cast<const uint8_t *>(req);
    if (q == nullptr || len < 6) {
        diagpkt_err_rsp(DIAG_BAD_LEN_F, req, len);
        return nullptr;
    }
    const uint16_t sub = le16(q + 4);
    if (sub != 1) {
        diagpkt_err_rsp(1, req, len);
        return nullptr;
    }
    // The value ends at byte 14, so 15 bytes are the least that can be parsed.
    if (len <= 14) {
        diagpkt_err_rsp(DIAG_BAD_LEN_F, req, len);
        return nullptr;
    }
    if (refused(req, len))
        return nullptr;
    uint8_t *r = response(req, len, cmd_code, 9);
    if (r == nullptr)
        return nullptr;
    // The value starts at the odd offset 11, which le32 can read because it works by bytes.
    const int rc = trace_src_config(q[8], le32(q + 11));
    put16(r + 4, sub);
    put16(r + 6, static_cast<uint32_t>(rc));
    return r;
}

namespace {

const diagpkt_user_table_entry_type k_trace_diag_cmds[] = {
    {TRACE_DIAG_CMD_CTRL, TRACE_DIAG_CMD_CTRL, trace_diag_ctrl_cmd},
    {TRACE_DIAG_CMD_CFG, TRACE_DIAG_CMD_CFG, trace_diag_cfg_cmd},
};
// Has static storage because registration hands out its address, and the same address takes it out
// again.
const diagpkt_user_table_type k_trace_diag_tbl = {0, 255, TRACE_DIAG_SUBSYS, 2, 0, 0, 0xFFFFFFFFu, k_trace_diag_cmds};

}  // namespace

void trace_diag_register(void)
{
    diagpkt_tbl_dereg(&k_trace_diag_tbl);
    diagpkt_tbl_reg(&k_trace_diag_tbl);
}
