/*
 * The management buffers' context (see wlan_buf.h).
 */
#include "pcie_radio/wal/wlan_buf.h"

#include "pcie_radio/wal/wal_init_mem.h"

namespace {

wlan_buf_ctx *g_buf_ctx;

}  // namespace

void wlan_buf_init(uint32_t pdev_count)
{
    g_buf_ctx = static_cast<wlan_buf_ctx *>(wal_alloc_mem(sizeof(wlan_buf_ctx)));
    *g_buf_ctx = {};
    g_buf_ctx->pdev_count = pdev_count;
}

wlan_buf_ctx *wlan_buf_ctx_get(void) { return g_buf_ctx; }
