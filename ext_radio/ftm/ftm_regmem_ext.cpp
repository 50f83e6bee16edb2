/*
 * Register access of the factory test on the attached radio
 * (ftm_regmem_ext.h).
 */
#include "ext_radio/ftm/ftm_regmem_ext.h"

#include <cstdint>

#include "chips/ext/regs.h"
#include "ext_radio/ftm/ftm_tone_plan_ext.h"
#include "ext_radio/ftm/tcmd_static_punct_ext.h"
#include "ext_radio/regbase/wlsx_base.h"
#include "ftm/ftm_frame.h"
#include "ftm/ftm_regmem.h"
#include "ftm/ftm_tlv2.h"
#include "ftm/ftm_tlv2_rsp.h"
#include "ftm/tcmd_tx.h"
#include "hw/hwio.h"
#include "platform/log/wlan_log.h"

#undef FW_SRC_NAME
#define FW_SRC_NAME "ftm_regmem_ext"

#define FTM_EXT_LOG_MODULE 6u
#define FTM_EXT_LOG_INFO 3u

namespace {

constexpr uint32_t P_REG_VALUE = 51;
constexpr uint32_t RSP_REG_READ = 10, RSP_REG_WRITE = 12;

uint32_t rd32(const uint8_t *p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

}  // namespace

bool ftm_ext_reg_addr(uint32_t addr, uint32_t *out)
{
    if ((addr & 3u) != 0 || !target_reg_base_is_set())
        return false;
    const uint32_t base = wlsx_base_coex;
    uint32_t ofs;
    if (addr < EXT_REG_SPACE_SIZE)
        ofs = addr;
    else if (addr >= base && addr - base < EXT_REG_SPACE_SIZE)
        ofs = addr - base;
    else
        return false;
    *out = base + ofs;
    return true;
}

uint32_t hw_reg_read(uint32_t addr)
{
    uint32_t at = 0;
    if (!ftm_ext_reg_addr(addr, &at))
        return FTM_REG_BAD_VALUE;
    WLAN_LOG(FTM_EXT_LOG_MODULE, FTM_EXT_LOG_INFO, " Register ADDRESS=%x", at);
    return hwio_read(at);
}

void ftm_reg_write(void *area)
{
    const uint8_t *a = static_cast<const uint8_t *>(area);
    uint32_t at = 0, status = FTM_ST_BAD_ADDR;
    if (a != nullptr && ftm_ext_reg_addr(rd32(a), &at)) {
        hwio_write(at, rd32(a + 4));
        status = FTM_ST_OK;
    }
    ftm_send_status_only(status, RSP_REG_WRITE);
}

void ftm_reg_read(void *area)
{
    const uint8_t *a = static_cast<const uint8_t *>(area);
    uint32_t at = 0, status = FTM_ST_BAD_ADDR, value = FTM_REG_BAD_VALUE;
    if (a != nullptr && ftm_ext_reg_addr(rd32(a), &at)) {
        value = hw_reg_read(rd32(a));
        status = FTM_ST_OK;
    }
    ftm_send_reply(
        RSP_REG_READ,
        ftm_SendRsp(
            RSP_REG_READ, 2, 4, (uintptr_t)FTM_P_STATUS, (uintptr_t)status, (uintptr_t)P_REG_VALUE, (uintptr_t)value));
}

void ftm_ext_handlers_install(void)
{
    ftm_handlers.ftmCmd9Handler = ftm_reg_read;
    ftm_handlers.ftmCmd11Handler = ftm_reg_write;
    ftm_handlers.ofdmaTonePlanHandler = ftm_ofdma_tone_plan_handler;
}

void ftm_ext_install(void)
{
    ftm_image_handlers_hook = ftm_ext_handlers_install;
    tcmd_static_punct_hook = tcmd_static_puncture_config;
}
