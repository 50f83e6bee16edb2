/*
 * The factory test's multi-link commands (see ftm_mlo.h).
 */
#include "ftm/ftm_mlo.h"

#include "ftm/ftm_frame.h"
#include "ftm/ftm_tlv2_vocab.h"
#include "platform/log/wlan_log.h"
#include "platform/platform_mlo.h"
#include "wal/wal_pdev.h"
#include "whal/whal_dev.h"
#include "whal/whal_mlo_link.h"

#define FTM_LOG_MODULE 6u
#define FTM_LOG_INFO 1u
#define FTM_LOG_ERR 3u

namespace {

namespace v = ftm_vocab;

/* The MAC object of the current PHY, or null. */
whal_dev *phy_mac(void)
{
    const ftm_phy_rec *p = tcmdCtx.cur_phy;
    if (p == nullptr || p->pdev == nullptr || p->pdev->mac_id >= WHAL_MAX_MACS)
        return nullptr;
    return &whal_get_soc_ctx()[p->pdev->mac_id];
}

}  // namespace

void WsiConfigHandler(void *area)
{
    const uint8_t *a = static_cast<const uint8_t *>(area);
    if (a == nullptr)
        return;
    const uint32_t phy = v::field_get<FTM_CMD_WSI_CONFIG, 166>(a);
    /* A PHY id the image does not have is answered, not followed. */
    if (!ftm_check_phy_active(phy, FTM_CMD_WSI_CONFIG, 1))
        return;
    (void)ftm_IfSplitPhyId(phy);
    const uint32_t chip = v::field_get<FTM_CMD_WSI_CONFIG, 703>(a);
    const uint32_t chips = v::field_get<FTM_CMD_WSI_CONFIG, 696>(a);
    const uint32_t info = v::field_get<FTM_CMD_WSI_CONFIG, 697>(a);
    const uint32_t info_chip = v::field_get<FTM_CMD_WSI_CONFIG, 698>(a);
    const uint32_t loc_links = v::field_get<FTM_CMD_WSI_CONFIG, 699>(a);
    const uint32_t loc = v::field_get<FTM_CMD_WSI_CONFIG, 700>(a);
    const uint32_t hw_link = v::field_get<FTM_CMD_WSI_CONFIG, 701>(a);
    const uint32_t mlo_link = v::field_get<FTM_CMD_WSI_CONFIG, 702>(a);
    if (chip == FTM_MLO_CFG_NONE || chips == FTM_MLO_CFG_NONE) {
        /* The configuration starts over, and the MAC's WSI group
         * registers follow it. */
        mlo_cfg_reset();
        whal_mlo_wsi_regs_init(phy_mac());
        ftm_send_cmd_status(FTM_CMD_WSI_CONFIG, phy, FTM_ST_OK);
        return;
    }
    /* The host's indices are checked against the configuration's tables
     * before anything is set: an entry or local link past them is
     * refused, and the configuration stays as it was. */
    if (info >= PLAT_MLO_MAX_CHIPS || loc >= PLAT_MLO_MAX_LOCAL_LINKS || chip > PLAT_MLO_CHIP_ID_MAX ||
        chips > PLAT_MLO_MAX_CHIPS || mlo_cfg_set_chip_info(info, info_chip, loc_links, loc, hw_link, mlo_link) != 0) {
        WLAN_LOG(FTM_LOG_MODULE,
                 FTM_LOG_ERR,
                 "FTM_MLO WsiConfigHandler: chip info index %d or link index %d refused",
                 info,
                 loc);
        ftm_send_cmd_status(FTM_CMD_WSI_CONFIG, phy, FTM_MLO_ST_BAD_INDEX);
        return;
    }
    (void)mlo_cfg_set_chip(chip, chips);
    WLAN_LOG(FTM_LOG_MODULE,
             FTM_LOG_INFO,
             "FTM_MLO WsiConfigHandler: phyId %d, mloChipid %d, mloNumChips %d, mloChipInfoIndex %d, mloChipInfoChipId "
             "%d mloChipInfoNumLocLinks %d",
             phy,
             chip,
             chips,
             info,
             info_chip,
             loc_links);
    WLAN_LOG(FTM_LOG_MODULE,
             FTM_LOG_INFO,
             "FTM_MLO WsiConfigHandler: mloChipInfoLocLinksIndex %d mloChipInfoLocHwLinkId %d "
             "mloChipInfoLocValidMloLinkId %d",
             loc,
             hw_link,
             mlo_link);
    ftm_send_cmd_status(FTM_CMD_WSI_CONFIG, phy, FTM_ST_OK);
}

void mloDoorbellHandler(void *area)
{
    const uint8_t *a = static_cast<const uint8_t *>(area);
    if (a == nullptr)
        return;
    const uint32_t phy = v::field_get<FTM_CMD_MLO_DOORBELL, 166>(a);
    const uint32_t dest = v::field_get<FTM_CMD_MLO_DOORBELL, 704>(a);
    if (!ftm_check_phy_active(phy, FTM_CMD_MLO_DOORBELL, 1))
        return;
    (void)ftm_IfSplitPhyId(phy);
    whal_dev *dev = phy_mac();
    const uint32_t own = dev != nullptr ? dev->hw_link_id : 0u;
    const uint32_t links = PLAT_MLO_MAX_LOCAL_LINKS * platform_mlo_num_chips();
    WLAN_LOG(FTM_LOG_MODULE,
             FTM_LOG_INFO,
             "FTM_MLO sending doorbell interrupt destination link = %d hw_link_id=%d num_hw_links=%d ",
             dest,
             own,
             links);
    if (dev == nullptr || dev->mlo_rec == nullptr) {
        ftm_send_cmd_status(FTM_CMD_MLO_DOORBELL, phy, FTM_MLO_ST_BAD_LINK);
        return;
    }
    if (dest == own) {
        WLAN_LOG(FTM_LOG_MODULE, FTM_LOG_ERR, "FTM_MLO src link cannot be same as destination link");
        ftm_send_cmd_status(FTM_CMD_MLO_DOORBELL, phy, FTM_MLO_ST_BAD_LINK);
        return;
    }
    if (dest >= links || dest >= WHAL_MLO_DB_LINKS) {
        WLAN_LOG(FTM_LOG_MODULE,
                 FTM_LOG_ERR,
                 "FTM_MLO destination link(%d) cannot be greater than the number of available hw links (%d)",
                 dest,
                 links);
        ftm_send_cmd_status(FTM_CMD_MLO_DOORBELL, phy, FTM_MLO_ST_BAD_LINK);
        return;
    }
    dev->mlo_rec->doorbell_hook = mloDoorbellDoneCb;
    whal_mlo_doorbell_send(dev, dest, FTM_MLO_DOORBELL_VALUE);
}

uint32_t mloDoorbellDoneCb(whal_dev *, uint32_t status)
{
    ftm_send_cmd_status(FTM_CMD_MLO_DOORBELL, 0, status);
    return 0;
}
