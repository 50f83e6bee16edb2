/*
 * Register and memory access of the PCIe-radio image (see
 * platform_breldiag.h).
 *
 * The request is the host's input: a data length above 6144 answers 19, a
 * read of 0 bytes 17, an offset off a word 1; the write's data length is
 * also bounded by the bytes its record holds.  A register offset keeps its
 * low 28 bits inside the main window; a memory address must lie, with its
 * length, inside one row of the region table, or nothing is touched (the
 * refusal is not reported in the answer).  Registers are reached one word
 * at a time through hwio.  The platform thread waits for RT0's access on a
 * signal object of its own, so a host message arriving meanwhile is
 * neither lost nor taken for the access's end.
 */
#include "pcie_radio/platform/platform_breldiag.h"

#include <cstring>

#include "hw/hwio.h"
#include "kora/kora.h"
#include "pcie_radio/platform/cmnos/cmnos_assert.h"
#include "pcie_radio/platform/cmnos/cmnos_log.h"
#include "pcie_radio/platform/cmnos/cmnos_thread.h"
#include "pcie_radio/platform/mem/platform_mem_region.h"
#include "pcie_radio/platform/platform_ctx.h"
#include "pcie_radio/platform/service/zeph_platform.h"

namespace {

struct access_rec {
    uint32_t read;
    uint32_t mem_type;
    uint32_t addr;
    uint32_t len;
    uint8_t *data;
    uint32_t result;
};

kora_signal_t g_done;
bool g_done_ready;
wlfw_athdiag_read_resp_msg g_read_resp;

void progress(uint32_t v) { plat_progress_set(&plat_ctx.progress, v); }

bool whitelisted(uint32_t addr, uint32_t len)
{
    for (const plat_mem_region &r : mem_region_tbl) {
        if (r.size == 0 || r.vaddr == 0 || addr < r.vaddr)
            continue;
        uint64_t off = addr - r.vaddr;
        if (off < r.size && len <= r.size - off)
            return true;
    }
    return false;
}

uint32_t run(access_rec *a)
{
    uint32_t words = (a->len + 3) / 4;
    if (!plat_breldiag_mem_type_is_memory(a->mem_type)) {
        if (plat_main_window == 0)
            return 0;
        for (uint32_t i = 0; i < words; i++) {
            uint32_t at = a->addr + 4 * i;
            uint32_t n = a->len - 4 * i < 4 ? a->len - 4 * i : 4;
            uint32_t w = 0;
            if (a->read) {
                w = hwio_read(at);
                memcpy(a->data + 4 * i, &w, n);
            } else {
                if (n < 4)
                    w = hwio_read(at);
                memcpy(&w, a->data + 4 * i, n);
                hwio_write(at, w);
            }
        }
        return a->len;
    }
    if (!whitelisted(a->addr, a->len))
        return 0;
    void *p = reinterpret_cast<void *>(static_cast<uintptr_t>(a->addr));
    if (a->read)
        memcpy(a->data, p, a->len);
    else
        memcpy(p, a->data, a->len);
    return a->len;
}

/* The offset of a register access inside the main window. */
uint32_t reg_addr(uint32_t offset) { return plat_main_window | (offset & 0x0FFFFFFFu); }

}  // namespace

uint32_t plat_breldiag_mem_type_is_memory(uint32_t mem_type) { return mem_type < PLAT_BRELDIAG_REG_TYPES ? 0 : 1; }

void plat_breldiag_msg_handler(void *, uint64_t a, uint64_t, uint64_t)
{
    auto *rec = reinterpret_cast<access_rec *>(static_cast<uintptr_t>(a));
    rec->result = run(rec);
    kora_signal_set(&g_done, 1);
}

uint32_t plat_breldiag_proc_read_req(uint32_t read, uint32_t mem_type, uint32_t addr, uint32_t len, uint8_t *data)
{
    access_rec rec = {read, mem_type, addr, len, data, 0};
    if (len == 0)
        return 0;
    if (!g_done_ready) {
        kora_signal_init(&g_done);
        g_done_ready = true;
    }
    cmnos_thread_blk *rt = cmnos_thread_get_by_id(1);
    if (rt != nullptr && cmnos_thread_get_current_id() != 1 &&
        cmnos_thread_msg_send(rt, PLAT_MSG_BRELDIAG, reinterpret_cast<uintptr_t>(&rec), 0, 0) != 0) {
        kora_signal_wait(&g_done, 1);
        kora_signal_clear(&g_done, 1);
        return rec.result;
    }
    return run(&rec);
}

int platform_proc_breldiag_read_req(uint32_t msg_id, zeph_csi_txn_handle txn, const void *req, uint32_t len)
{
    progress(1);
    wlfw_athdiag_read_resp_msg &resp = g_read_resp;
    memset(&resp, 0, sizeof resp);
    if (req == nullptr || len < sizeof(wlfw_athdiag_read_req_msg)) {
        progress(2);
        return wlfw_send_err(txn, msg_id, WLFW_ERR_ARG);
    }
    wlfw_athdiag_read_req_msg r = *static_cast<const wlfw_athdiag_read_req_msg *>(req);
    uint32_t error = 0;
    if (r.data_len > WLFW_MAX_DATA_SIZE) {
        progress(3);
        error = PLAT_BRELDIAG_ERR_TOO_LONG;
    } else if (r.data_len == 0) {
        progress(4);
        error = PLAT_BRELDIAG_ERR_EMPTY;
    } else if (r.offset % 4 != 0) {
        progress(5);
        error = PLAT_BRELDIAG_ERR_ALIGN;
    }
    if (error != 0)
        return wlfw_send_err(txn, msg_id, error);
    if (!plat_breldiag_mem_type_is_memory(r.mem_type))
        r.offset = reg_addr(r.offset);
    PCIE_LOG(0,
             5,
             "ZEPH Platform: Breldiag read REQ received...offset = 0x%x | mem_type = 0x%x | data_len = %d",
             r.offset,
             r.mem_type,
             r.data_len);
    progress(7);
    (void)plat_breldiag_proc_read_req(1, r.mem_type, r.offset, r.data_len, resp.data);
    resp.data_valid = 1;
    resp.data_len = r.data_len;
    progress(8);
    int rc = wlfw_send_resp_msg(txn, msg_id, &resp, sizeof resp);
    if (rc != 0)
        cmnos_assert_fail("platform_breldiag", "platform_proc_breldiag_read_req", 427);
    return rc;
}

int platform_proc_breldiag_write_req(uint32_t msg_id, zeph_csi_txn_handle txn, const void *req, uint32_t len)
{
    progress(1);
    if (req == nullptr || len < sizeof(wlfw_athdiag_write_req_msg)) {
        progress(2);
        return wlfw_send_err(txn, msg_id, WLFW_ERR_ARG);
    }
    const auto *r = static_cast<const wlfw_athdiag_write_req_msg *>(req);
    if (r->data_len > WLFW_MAX_DATA_SIZE) {
        progress(3);
        return wlfw_send_err(txn, msg_id, PLAT_BRELDIAG_ERR_TOO_LONG);
    }
    if (r->offset % 4 != 0) {
        progress(4);
        return wlfw_send_err(txn, msg_id, PLAT_BRELDIAG_ERR_ALIGN);
    }
    uint32_t addr = plat_breldiag_mem_type_is_memory(r->mem_type) ? r->offset : reg_addr(r->offset);
    PCIE_LOG(0,
             5,
             "ZEPH Platform: Breldiag write REQ received...offset = 0x%x | mem_type = 0x%x | data_len = %d",
             addr,
             r->mem_type,
             r->data_len);
    progress(6);
    static uint8_t data[WLFW_MAX_DATA_SIZE];
    memcpy(data, r->data, r->data_len);
    (void)plat_breldiag_proc_read_req(0, r->mem_type, addr, r->data_len, data);
    progress(7);
    int rc = wlfw_send_ok(txn, msg_id);
    if (rc != 0)
        cmnos_assert_fail("platform_breldiag", "platform_proc_breldiag_write_req", 532);
    return rc;
}
