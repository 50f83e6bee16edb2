// libFuzzer target: arbitrary bytes as a message a client sent to a ZEPH
// service, through the framework's request processing (header checks,
// client creation, transactions, decoding, dispatch, error responses).
// The transport is a table of this file's own operations that checks every
// message the framework sends back: a well-formed header whose payload
// length adds up.  Any crash, sanitizer report, malformed answer or leak
// (every client is removed at the end of each input) is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/memheap/lusk_heap.h"
#include "core/zeph/zeph_csi.h"
#include "core/zeph/zeph_csi_xport.h"
#include "tests/core/zeph_idl_test.h"

namespace {

zeph_csi_xport *g_xp;
int g_handle;
uint8_t g_mode;
zeph_csi_txn_handle g_open[8];
unsigned g_n_open;

void *f_open(void *, zeph_csi_xport *xp, uint32_t, const zeph_csi_os_params *,
             const zeph_csi_ind_block *)
{
    g_xp = xp;
    return &g_handle;
}

uint32_t f_reg(void *, uint32_t, uint32_t) { return 0; }

uint32_t f_send(void *, const void *, const uint8_t *buf, uint32_t len, uint32_t, void *)
{
    if (len < 7 || static_cast<uint32_t>(buf[5] | buf[6] << 8) != len - 7 ||
        (buf[0] != 2 && buf[0] != 4))
        abort();
    return 0;
}

uint32_t f_addr_len(void) { return 8; }

const zeph_csi_xport_ops k_ops = {nullptr, f_reg,   nullptr,    nullptr, nullptr,
                                  nullptr, f_addr_len, f_open, f_send,  nullptr};

int on_connect(zeph_csi_client_handle, void *, void **conn)
{
    *conn = nullptr;
    return (g_mode & 0x30) == 0x30 ? 1 : 0;
}

void on_disconnect(void *, void *) {}

/* Answers at once, keeps the transaction open, or fails, as the input's
 * first byte says. */
int on_request(void *, zeph_csi_txn_handle txn, uint32_t msg_id, void *, uint32_t, void *)
{
    switch (g_mode & 0x0C) {
    case 0x00: {
        zeph_test::resp20 r = {};
        if (msg_id == 0x20)
            zeph_csi_send_resp(txn, msg_id, &r, sizeof r);
        return 0;
    }
    case 0x04:
        if (g_n_open < 8)
            g_open[g_n_open++] = txn;
        return 0;
    default:
        return g_mode >> 6;
    }
}

int on_raw(void *, zeph_csi_txn_handle txn, uint32_t msg_id, void *, uint32_t, void *)
{
    const uint8_t result[] = {0x02, 0x04, 0x00, 0, 0, 0, 0};
    zeph_csi_send_resp_raw(txn, msg_id, result, sizeof result);
    return g_mode >> 6;
}

const zeph_idl_service_object k_svc = zeph_test::make_service();
zeph_csi_service_handle g_plain, g_table;
zeph_csi_xport *g_plain_xp, *g_table_xp;

void setup()
{
    static zeph_csi_os_params os = {0, nullptr, 0};
    zeph_csi_xport_start(&k_ops, nullptr);
    zeph_csi_register(&k_svc, on_connect, on_disconnect, on_request, nullptr, &os, &g_plain);
    g_plain_xp = g_xp;
    static const zeph_csi_msg_handler table[] = {{0x21, 1, on_request}, {0x20, 0, on_raw}};
    zeph_csi_options o = {};
    o.flags = ZEPH_CSI_OPT_HANDLERS;
    o.handlers = table;
    o.n_handlers = 2;
    zeph_csi_register_with_options(&k_svc, on_connect, on_disconnect, nullptr, nullptr, &os, &o,
                                   &g_table);
    g_table_xp = g_xp;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready = (setup(), true);
    static uint32_t baseline = lusk_heap_used_blocks();
    (void)ready;
    if (size < 1 || g_plain_xp == nullptr || g_table_xp == nullptr)
        return 0;
    g_mode = data[0];
    g_n_open = 0;
    zeph_csi_xport *xp = (g_mode & 0x02) ? g_table_xp : g_plain_xp;
    const uint8_t addr[8] = {static_cast<uint8_t>(g_mode & 0x01), 0, 0, 0, 1, 0, 0, 0};
    zeph_csi_xport_recv(xp, addr, data + 1, static_cast<uint32_t>(size - 1));
    for (unsigned i = 0; i < g_n_open; i++) {
        zeph_test::resp20 r = {};
        zeph_csi_send_resp(g_open[i], 0x20, &r, sizeof r);
    }
    /* Each client goes, with whatever transactions it still holds. */
    for (uint8_t a = 0; a < 2; a++) {
        const uint8_t other[8] = {a, 0, 0, 0, 1, 0, 0, 0};
        zeph_csi_xport_disconnect(g_plain_xp, other);
        zeph_csi_xport_disconnect(g_table_xp, other);
    }
    if (zeph_csi_service_of(g_plain)->clients.count != 0 ||
        zeph_csi_service_of(g_table)->clients.count != 0)
        abort();
    /* The heap keeps a block or two of its own as it grows; a leak per
     * input passes that slack within a few inputs. */
    if (lusk_heap_used_blocks() > baseline + 4)
        abort();
    return 0;
}
