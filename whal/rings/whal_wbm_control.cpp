/*
 * WBM control: the MAC hardware command and the flush request.
 *
 * A command writes its code to the command-code register, clears the
 * acknowledgement register, starts the command and polls the
 * acknowledgement, all under the hardware-command lock so that the value
 * read belongs to this command.  Every step leaves a command trace record
 * (event 0 code written, 1 flush started, 2 acknowledgement read, 4 flush
 * timed out).  The hardware tracer's marker of a command is not written:
 * this image has no hardware-tracer marker path.
 */
#include "whal/whal_wbm.h"

#include "hw/hwio.h"
#include "platform/cmnos/cmnos_delay.h"
#include "platform/cmnos/cmnos_thread.h"
#include "whal/whal_error_handler.h"
#include "whal/whal_xmit.h"

#undef FW_SRC_NAME
#define FW_SRC_NAME "whal_wbm_control"

namespace {

kora_mutex_t g_hw_cmd_lock;

constexpr uint32_t k_cmd_trace_value = 100;

uint32_t reg(const whal_dev *dev, uint32_t off) { return static_cast<uint32_t>(dev->regs + off); }

void write_code(const whal_dev *dev, uint32_t code) { hwio_write(reg(dev, WHAL_WBM_CMD_CODE_REG), code << 8 | 6u); }

}  // namespace

void whal_wbm_locks_init(void)
{
    cmnos_mutex_init(&g_hw_cmd_lock);
    whal_wbm_mgmt_lock_init();
}

uint32_t whal_wbm_ctrl_write(const whal_dev *dev, uint32_t code)
{
    write_code(dev, code);
    whal_xmit_cmd_trace(dev->mac_id, 0, k_cmd_trace_value);
    kora_mutex_lock(&g_hw_cmd_lock);
    hwio_write(reg(dev, WHAL_WBM_CMD_ACK_REG), 0);
    hwio_write(reg(dev, WHAL_WBM_CMD_REG), WHAL_WBM_CMD_GO);
    uint32_t ack = 0;
    for (uint32_t i = 0; i < WHAL_WBM_CMD_POLLS; i++) {
        cmnos_delay_us(WHAL_WBM_CMD_POLL_US);
        ack = hwio_read(reg(dev, WHAL_WBM_CMD_ACK_REG));
        if (ack != 0)
            break;
    }
    kora_mutex_unlock(&g_hw_cmd_lock);
    whal_xmit_cmd_trace(dev->mac_id, 2, ack);
    return ack;
}

uint32_t whal_mac_flush_req(const whal_dev *dev, uint32_t code, uint32_t *tries)
{
    write_code(dev, code);
    whal_xmit_cmd_trace(dev->mac_id, 0, *tries);
    hwio_write(reg(dev, WHAL_WBM_CMD_ACK_REG), 0);
    hwio_write(reg(dev, WHAL_WBM_CMD_REG), WHAL_WBM_FLUSH_GO);
    whal_xmit_cmd_trace(dev->mac_id, 1, WHAL_WBM_FLUSH_GO);
    while (*tries != 0) {
        cmnos_delay_us(WHAL_WBM_FLUSH_POLL_US);
        if (hwio_read(reg(dev, WHAL_WBM_CMD_ACK_REG)) != 0)
            return 1;
        (*tries)--;
    }
    whal_xmit_cmd_trace(dev->mac_id, 4, code);
    if (whal_mac_err_stats *st = whal_mac_err_stats_get(dev->mac_id))
        st->flush_fail++;
    return 0;
}

uint32_t whal_xmit_hw_abort(const whal_dev *dev, uint32_t reason, uint32_t skip_wait, uint32_t timeout_us)
{
    /* A MAC without register window has no transmit queue to abort. */
    if (dev->regs == 0)
        return 0;
    write_code(dev, reason);
    whal_xmit_cmd_trace(dev->mac_id, 0, reason);
    kora_mutex_lock(&g_hw_cmd_lock);
    hwio_write(reg(dev, WHAL_WBM_CMD_ACK_REG), 0);
    hwio_write(reg(dev, WHAL_WBM_CMD_REG), WHAL_WBM_CMD_GO);
    uint32_t st = 0;
    if (!skip_wait) {
        st = 1;
        for (uint32_t waited = 0; waited < timeout_us; waited += WHAL_WBM_FLUSH_POLL_US) {
            cmnos_delay_us(WHAL_WBM_FLUSH_POLL_US);
            if (hwio_read(reg(dev, WHAL_WBM_CMD_ACK_REG)) != 0) {
                st = 0;
                break;
            }
        }
    }
    kora_mutex_unlock(&g_hw_cmd_lock);
    whal_xmit_cmd_trace(dev->mac_id, 2, st);
    return st;
}
