/*
 * The factory test's receiver stubs: each names itself in the log, then
 * sends its command to the transceiver's test interface.
 */
#include "phy/hca_HwComponent_api.h"
#include "platform/log/wlan_log.h"

#define HCA_FTMIF_LOG_MODULE 3u
#define HCA_FTMIF_LOG_LEVEL 3u

uint32_t ftmIf_SetRxDeaf(uint32_t p0, uint32_t p1)
{
    WLAN_LOG(HCA_FTMIF_LOG_MODULE, HCA_FTMIF_LOG_LEVEL, "ftmIf_SetRxDeaf");
    static constexpr uint8_t w[] = {4, 4};
    const uint32_t v[] = {p0, p1};
    return hcaCmdSend(HCA_COMP_TRX, 0x10C03, w, 2, v);
}

uint32_t ftmIf_SetRxListen(uint32_t p0)
{
    WLAN_LOG(HCA_FTMIF_LOG_MODULE, HCA_FTMIF_LOG_LEVEL, "ftmIf_SetRxListen");
    static constexpr uint8_t w[] = {4};
    const uint32_t v[] = {p0};
    return hcaCmdSend(HCA_COMP_TRX, 0x10C05, w, 1, v);
}

uint32_t ftmIf_GetChipName(uint32_t p0, uint32_t p1)
{
    static constexpr uint8_t w[] = {4, 2};
    const uint32_t v[] = {p0, p1};
    return hcaCmdSend(HCA_COMP_TRX, 0x10C04, w, 2, v);
}
