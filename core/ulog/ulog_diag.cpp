/*
 * ULogDiag: the host's diag commands on ULog logs (subsystem 77, command
 * codes 0x900 + n).
 *
 * ulog_diag_init (start-up group 2) registers the command table once the
 * diag channel is open; while it is closed (as in the integrated-radio
 * image) it does nothing.  Requests arrive on the diag receive thread
 * through diagpkt_dispatch and are answered with one response each.
 *
 * Everything in a request is untrusted: the request length bounds every
 * field read, a name is copied out and terminated before use, and logs are
 * named by small host handles (1, 2, 3 ... in order of first lookup) that
 * are mapped back through ulogdiag_handles; an unknown host handle reaches
 * the operation as a null log, which answers its bad-handle result.
 */
#include <cstdio>
#include <cstring>

#include "core/diag/diag_bytes.h"
#include "core/diag/diag_msg.h"
#include "core/diag/diagpkt.h"
#include "core/startup/init_fns.h"
#include "core/ulog/ulog_core.h"
#include "core/ulog/ulog_diag.h"
#include "core/ulog/ulog_diag_testing.h"
#include "core/ulog/ulog_fmt.h"

namespace {

struct host_handle {
    ulog_log *log;
    uint32_t id;
};
host_handle g_handles[ULOGDIAG_MAX_HANDLES];
uint32_t g_handle_count;

constexpr uint32_t HDR = 4;   /* 0x4B, 77, u16 code */
constexpr uint32_t DATA_MAX = 1024;

const msg_const k_bad_read = {(uint16_t)__LINE__, MSG_SSID_WLAN, MSG_LEGACY_HIGH,
                              "ULogDiagReadAndFormat: Invalid handle returned"};

ULogHandle log_of(uint32_t id)
{
    for (uint32_t i = 0; i < g_handle_count; i++)
        if (g_handles[i].id == id)
            return g_handles[i].log;
    return nullptr;
}

/* The host handle of a log, numbered on first lookup; 0 when the list is
 * full. */
uint32_t id_of(ulog_log *log)
{
    for (uint32_t i = 0; i < g_handle_count; i++)
        if (g_handles[i].log == log)
            return g_handles[i].id;
    if (g_handle_count >= ULOGDIAG_MAX_HANDLES)
        return 0;
    g_handles[g_handle_count].log = log;
    g_handles[g_handle_count].id = g_handle_count + 1;
    return g_handles[g_handle_count++].id;
}

uint8_t *rsp_alloc(uint16_t code, uint32_t len)
{
    return (uint8_t *)diagpkt_subsys_alloc(ULOGDIAG_SUBSYS, code, len);
}

/* An 8-byte response carrying one result word. */
void *result_rsp(uint16_t code, int32_t result)
{
    uint8_t *r = rsp_alloc(code, 8);
    if (r != nullptr)
        diag_put_u32(r + HDR, (uint32_t)result);
    return r;
}

void *cmd_find(const uint8_t *req, uint16_t len, uint16_t code)
{
    char name[ULOG_ERR_NAME_LEN] = {};
    uint32_t n = len - HDR < ULOG_ERR_NAME_LEN - 1 ? len - HDR : ULOG_ERR_NAME_LEN - 1;
    memcpy(name, req + HDR, n);
    uint8_t *r = rsp_alloc(code, 12);
    if (r == nullptr)
        return nullptr;
    ulog_log *l = ulog_from_handle(ulog_find(name));
    uint32_t id = 0, status = ULOGDIAG_NOT_FOUND;
    if (l != nullptr) {
        id = id_of(l);
        status = id != 0 ? 0 : ULOGDIAG_NO_MEM;
        if (id != 0)
            ulog_reader_reset(l);
    }
    diag_put_u32(r + 4, id);
    diag_put_u32(r + 8, status);
    return r;
}

void *cmd_list(const uint8_t *req, uint16_t code)
{
    uint32_t start = diag_get_u32(req + HDR);
    uint8_t *r = rsp_alloc(code, 20 + DATA_MAX);
    if (r == nullptr)
        return nullptr;
    uint32_t count = 0, size = 0;
    int32_t rc = ulog_list_names(start, &count, (char *)r + 20, DATA_MAX, &size);
    diag_put_u32(r + 4, (uint32_t)rc);
    diag_put_u32(r + 8, start);
    diag_put_u32(r + 12, count);
    diag_put_u32(r + 16, size);
    diagpkt_shorten(r, 20 + size);
    return r;
}

/* Reads the log's next records, as text (mode 1) or raw (other modes). */
void *cmd_read(const uint8_t *req, uint16_t len, uint16_t code)
{
    ULogHandle h = req != nullptr ? log_of(diag_get_u32(req + HDR)) : nullptr;
    if (h == nullptr || ulog_from_handle(h) == nullptr) {
        diag_msg_send0(&k_bad_read);
        diagpkt_err_rsp(DIAG_BAD_CMD_F, req, len);
        return nullptr;
    }
    uint32_t mode = diag_get_u32(req + 8);
    uint8_t *r = rsp_alloc(code, 12 + DATA_MAX + 1);
    if (r == nullptr)
        return nullptr;
    static uint8_t raw[DATA_MAX];
    uint32_t used = 0;
    int32_t rc = ulog_read(h, DATA_MAX, raw, &used, mode);
    uint32_t n;
    if (mode == ULOGDIAG_READ_TEXT) {
        n = ulog_read_format(raw, used, (char *)r + 12, DATA_MAX + 1);
    } else {
        n = used;
        memcpy(r + 12, raw, used);
        r[12 + n] = 0;
    }
    diag_put_u32(r + 4, (uint32_t)rc);
    diag_put_u32(r + 8, n);
    if (n < DATA_MAX)
        diagpkt_shorten(r, 13 + n);
    return r;
}

void *cmd_fields(const uint8_t *req, uint16_t code)
{
    ulog_log *l = ulog_from_handle(log_of(diag_get_u32(req + HDR)));
    uint8_t *r = rsp_alloc(code, 12 + DATA_MAX);
    if (r == nullptr)
        return nullptr;
    memset(r + 12, 0, DATA_MAX);
    int n = 0;
    if (l != nullptr) {
        n = snprintf((char *)r + 12, DATA_MAX,
                     "name: %.23s\nsize: %u\nstate: 0x%x\nlock: %u\nwrite: %u\noldest: %u\nread: %u\nresets: %u\n",
                     l->name, (unsigned)l->buf_size, (unsigned)l->state, (unsigned)l->lock_kind,
                     l->write_ctl ? (unsigned)l->write_ctl->write : 0u,
                     l->write_ctl ? (unsigned)l->write_ctl->oldest : 0u,
                     l->read_ctl ? (unsigned)l->read_ctl->read : 0u, (unsigned)l->reset_count);
        if (n < 0)
            n = 0;
    }
    diag_put_u32(r + 4, l != nullptr ? 0u : (uint32_t)ULOG_ERR_BAD_HANDLE);
    diag_put_u32(r + 8, (uint32_t)(n < (int)DATA_MAX ? n : (int)DATA_MAX - 1));
    return r;
}

/* Bytes each command needs: the header, the handle word, its parameter. */
uint32_t needs(uint32_t n)
{
    switch (n) {
    case ULOGDIAG_PING: return HDR;
    case ULOGDIAG_FIND: return HDR + 1;
    case ULOGDIAG_LIST: return 8;
    case ULOGDIAG_CALL_OUTPUT: return 12;
    case ULOGDIAG_RESIZE:
    case ULOGDIAG_READ:
    case ULOGDIAG_TRANSPORT_A:
    case ULOGDIAG_TRANSPORT_B: return 12;
    case ULOGDIAG_TRANSPORT_ALL: return 9;
    default: return 8;
    }
}

}  // namespace

void *ulogdiag_handler(void *req_v, uint16_t len, uint32_t, uint16_t, uint16_t cmd_code)
{
    const uint8_t *req = (const uint8_t *)req_v;
    uint32_t n = (uint32_t)cmd_code - ULOGDIAG_CMD_BASE;
    if (req == nullptr || n > ULOGDIAG_TRANSPORT_ALL) {
        if (n == ULOGDIAG_READ) {
            diag_msg_send0(&k_bad_read);
            diagpkt_err_rsp(DIAG_BAD_CMD_F, req, len);
        } else {
            diagpkt_err_rsp(DIAG_BAD_PARM_F, req, len);
        }
        return nullptr;
    }
    if (n == ULOGDIAG_UNSUPPORTED_A || n == ULOGDIAG_UNSUPPORTED_B) {
        diagpkt_err_rsp(DIAG_BAD_PARM_F, req, len);
        return nullptr;
    }
    if (len < needs(n)) {
        diagpkt_err_rsp(DIAG_BAD_LEN_F, req, len);
        return nullptr;
    }
    uint32_t p1 = len >= 8 ? diag_get_u32(req + HDR) : 0;
    uint32_t p2 = len >= 12 ? diag_get_u32(req + 8) : 0;
    ULogHandle h = log_of(p1);
    switch (n) {
    case ULOGDIAG_PING: {
        uint8_t *r = rsp_alloc(cmd_code, 12);
        if (r != nullptr) {
            diag_put_u32(r + 4, 1);
            diag_put_u32(r + 8, 0);
        }
        return r;
    }
    case ULOGDIAG_FIND: return cmd_find(req, len, cmd_code);
    case ULOGDIAG_ENABLE: return result_rsp(cmd_code, ulog_enable(h));
    case ULOGDIAG_RESIZE: return result_rsp(cmd_code, ulog_resize(h, p2));
    case ULOGDIAG_LIST: return cmd_list(req, cmd_code);
    case ULOGDIAG_READ: return cmd_read(req, len, cmd_code);
    case ULOGDIAG_FIELDS: return cmd_fields(req, cmd_code);
    case ULOGDIAG_DISABLE: return result_rsp(cmd_code, ulog_disable(h));
    case ULOGDIAG_OUTPUT_RAM: return result_rsp(cmd_code, ulog_set_output_ram(h));
    case ULOGDIAG_TRANSPORT_A:
    case ULOGDIAG_TRANSPORT_B:
        return result_rsp(cmd_code, (int32_t)p2 >= 0 ? ULOG_ERR_NOT_SUPPORTED : ULOG_ERR_BAD_ARG);
    case ULOGDIAG_CALL_OUTPUT: return result_rsp(cmd_code, ulog_call_output(p1, p2));
    case ULOGDIAG_TRANSPORT_ALL: return result_rsp(cmd_code, ulog_set_transport_all(req[8], 0));
    default: return result_rsp(cmd_code, ULOG_ERR_BAD_ARG);
    }
}

namespace {
const diagpkt_user_table_entry_type k_entries[] = {
    {ULOGDIAG_CMD_BASE, ULOGDIAG_CMD_BASE + ULOGDIAG_TRANSPORT_ALL, ulogdiag_handler}};
}  // namespace

const diagpkt_user_table_type ulogdiag_table = {0, 255, ULOGDIAG_SUBSYS, 1,
                                                0xFF, 0, 0xFFFFFFFFu, k_entries};

void ulogdiag_forget_handles(void)
{
    g_handle_count = 0;
}

void ulog_diag_init(void)
{
    /* Registered only on an open channel: a closed one never hears a
     * request, and its table would only take a slot. */
    if (diag_kvi_handle >= 0)
        diagpkt_tbl_reg(&ulogdiag_table);
}
