/*
 * The factory test's board-data, eFuse, crystal, register-override, OTP,
 * version and EEPROM commands (see ftm_bdf_test.h).
 */
#include "ftm/ftm_bdf_test.h"

#include <cstdio>
#include <cstring>

#include "ftm/ftm_frame.h"
#include "ftm/ftm_reg_override.h"
#include "ftm/ftm_tlv2.h"
#include "ftm/ftm_tlv2_rsp.h"
#include "ftm/ftm_tlv2_vocab.h"
#include "ftm/tcmd.h"
#include "phy/hca_HwComponent.h"
#include "phy/hca_HwComponentTrx_bdf.h"
#include "phy/hca_HwComponent_api.h"
#include "phy/phyrf_bdf.h"
#include "platform/cmnos/cmnos_dbglog_buf.h"
#include "platform/log/wlan_log.h"

#define FTM_LOG_MODULE 6u
#define FTM_LOG_INFO 1u

uint8_t ftmDataBuf[FTM_DATA_BUF_BYTES];

namespace {

namespace v = ftm_vocab;

/* Reply parameters. */
constexpr uint32_t k_p_len = 163, k_p_efuse_data = 330, k_p_text = 331, k_p_offset = 332, k_p_size = 161,
                   k_p_data = 253, k_p_bd_size = 338, k_p_xtal = 109;
/* The eFuse interface's kinds: 0 read, 1 write. */
constexpr uint32_t k_efuse_read = 0, k_efuse_write = 1;
/* The transceiver's OTP write (kind 23 of its one-word selector family)
 * and the board data's OTP-flags kind. */
constexpr uint32_t k_otp_write_cmd = 0x11684, k_otp_flags_kind = 3;
/* A source of 1 reads nothing of the image. */
constexpr uint32_t k_source_none = 1;
/* The chip name the test interface answers, and the version values. */
constexpr uint32_t k_chip_name_bytes = 8, k_bdf_ver = 1, k_ini_ver = 2, k_halphy_ver = 3;

void send(uint32_t code, const uint8_t *reply) { ftm_send_reply(code, reply); }

void send_status(uint32_t code, uint32_t status)
{
    send(code, ftm_SendRsp(code, 1, 2, (uintptr_t)FTM_P_STATUS, (uintptr_t)status));
}

/* A reply above one segment: built in the large buffer, its first
 * segment sent (the host fetches the rest). */
void send_large_first(uint32_t code)
{
    uint16_t len = 0;
    const uint8_t *seg = ftm_RspNextSegment(&len);
    if (seg != nullptr)
        ftm_SendRspSegment(&tcmdCtx, len, code, seg);
}

phyrf_phy_ctx *cur_phy(void)
{
    return tcmdCtx.cur_phy != nullptr ? (phyrf_phy_ctx *)tcmdCtx.cur_phy->phy_handle : nullptr;
}

}  // namespace

uint32_t ftm_bd_size(void) { return phyrf_bdf_GetSize(); }

uint32_t ftm_build_version_text(void)
{
    char name[k_chip_name_bytes + 1] = {};
    (void)ftmIf_GetChipName(hcaPtrWord(name), k_chip_name_bytes);
    name[k_chip_name_bytes] = 0;
    const int n = snprintf((char *)ftmDataBuf,
                           FTM_VERSION_TEXT_MAX,
                           "%s : bdf_ver =: 0x%x, ini_ver =: 0x%x, halphy_ver =: 0x%x\n",
                           name,
                           k_bdf_ver,
                           k_ini_ver,
                           k_halphy_ver);
    return n < 0 ? 0u : n >= (int)FTM_VERSION_TEXT_MAX ? FTM_VERSION_TEXT_MAX - 1 : (uint32_t)n;
}

void efuseReadHandler(void *area)
{
    const uint8_t *a = static_cast<const uint8_t *>(area);
    if (a == nullptr)
        return;
    const uint32_t addr = v::field_get<FTM_CMD_EFUSE_READ, 332>(a);
    const uint32_t len = v::field_get<FTM_CMD_EFUSE_READ, 163>(a);
    uint8_t buf[FTM_EFUSE_BUF] = {};
    /* The read buffer holds 256 bytes: a longer read is refused before
     * the transceiver is asked, and nothing past the buffer is sent. */
    if (len > FTM_EFUSE_BUF) {
        send(FTM_RSP_EFUSE_READ,
             ftm_SendRsp(FTM_RSP_EFUSE_READ,
                         2,
                         4,
                         (uintptr_t)FTM_P_STATUS,
                         (uintptr_t)FTM_BD_ST_RANGE,
                         (uintptr_t)k_p_len,
                         (uintptr_t)0));
        return;
    }
    const uint32_t result = hcaTrxCmdSel_10401(addr, len, hcaPtrWord(buf), k_efuse_read);
    send(FTM_RSP_EFUSE_READ,
         ftm_SendRsp(FTM_RSP_EFUSE_READ,
                     3,
                     8,
                     (uintptr_t)FTM_P_STATUS,
                     (uintptr_t)result,
                     (uintptr_t)k_p_len,
                     (uintptr_t)len,
                     (uintptr_t)k_p_efuse_data,
                     (uintptr_t)len,
                     (uintptr_t)0,
                     (uintptr_t)buf));
}

void efuseWriteHandler(void *area)
{
    uint8_t *a = static_cast<uint8_t *>(area);
    if (a == nullptr)
        return;
    const uint32_t addr = v::field_get<FTM_CMD_EFUSE_WRITE, 332>(a);
    const uint32_t len = v::field_get<FTM_CMD_EFUSE_WRITE, 163>(a);
    /* The bytes the host sent bound the write (at most the 256 the
     * record holds): a longer one is refused before the transceiver is
     * asked, so no default byte of the record reaches the eFuse. */
    if (len > FTM_EFUSE_BUF || len > tlv2_parm_received(k_p_efuse_data)) {
        send_status(FTM_RSP_EFUSE_WRITE, FTM_BD_ST_RANGE);
        return;
    }
    uint8_t *data = a + v::field_offset(FTM_CMD_EFUSE_WRITE, k_p_efuse_data);
    const uint32_t result = hcaTrxCmdSel_10401(addr, len, hcaPtrWord(data), k_efuse_write);
    send_status(FTM_RSP_EFUSE_WRITE, result);
}

void regOverrideHandler(void *area)
{
    const uint8_t *a = static_cast<const uint8_t *>(area);
    if (a == nullptr)
        return;
    const uint32_t st = ftm_reg_override_set(v::field_get<FTM_CMD_REG_OVERRIDE, 50>(a),
                                             v::field_get<FTM_CMD_REG_OVERRIDE, 336>(a),
                                             v::field_get<FTM_CMD_REG_OVERRIDE, 337>(a),
                                             v::field_get<FTM_CMD_REG_OVERRIDE, 51>(a));
    ftm_send_cmd_status(FTM_CMD_REG_OVERRIDE, 0, st);
}

void bdGetSizeHandler(void)
{
    WLAN_LOG(FTM_LOG_MODULE, FTM_LOG_INFO, "bdGetSizeHandler\n");
    (void)phyrf_bdf_UpdateChecksum();
    send(FTM_RSP_BD_SIZE,
         ftm_SendRsp(FTM_RSP_BD_SIZE,
                     2,
                     4,
                     (uintptr_t)FTM_P_STATUS,
                     (uintptr_t)FTM_ST_OK,
                     (uintptr_t)k_p_bd_size,
                     (uintptr_t)ftm_bd_size()));
}

void bdReadHandler(void *area)
{
    const uint8_t *a = static_cast<const uint8_t *>(area);
    if (a == nullptr)
        return;
    const uint32_t bdSize = v::field_get<FTM_CMD_BD_READ, 338>(a);
    const uint32_t offset = v::field_get<FTM_CMD_BD_READ, 332>(a);
    const uint32_t size = v::field_get<FTM_CMD_BD_READ, 161>(a);
    const uint32_t source = v::field_get<FTM_CMD_BD_READ, 554>(a);
    WLAN_LOG(FTM_LOG_MODULE,
             FTM_LOG_INFO,
             "bdReadHandler: bdSize %d, offset 0x%x, size %d, source %d\n",
             bdSize,
             offset,
             size,
             source);
    uint32_t status = FTM_BD_ST_NO_IMAGE;
    uint32_t imageSize = 0;
    const uint8_t *img = phyrf_bdf_GetImage(&imageSize);
    do {
        if (img == nullptr || imageSize == 0)
            break;
        if (!phyrf_bdf_ChecksumGood()) {
            WLAN_LOG(
                FTM_LOG_MODULE, FTM_LOG_INFO, "bdReadHandler: checksum failed can't commit. bdSize %u ", imageSize);
            status = FTM_BD_ST_CHECKSUM;
            break;
        }
        const uint32_t limit = source == k_source_none ? 0u : imageSize;
        status = FTM_BD_ST_RANGE;
        if (bdSize > limit)
            break;
        status = FTM_ST_BAD_ADDR;
        if (offset >= limit)
            break;
        /* The size is compared with what is left, so a huge size cannot
         * wrap past the limit. */
        uint32_t length = size > limit - offset ? limit - offset : size;
        if (length > FTM_BD_CHUNK)
            length = FTM_BD_CHUNK;
        memcpy(ftmDataBuf, img + offset, length);
        if (ftm_SendLargeRsp(nullptr,
                             FTM_BD_CHUNK + 64u,
                             FTM_RSP_BD_READ,
                             4,
                             9,
                             (uintptr_t)FTM_P_STATUS,
                             (uintptr_t)FTM_ST_OK,
                             (uintptr_t)k_p_offset,
                             (uintptr_t)offset,
                             (uintptr_t)k_p_size,
                             (uintptr_t)length,
                             (uintptr_t)k_p_data,
                             (uintptr_t)length,
                             (uintptr_t)ftmDataBuf) == FTM_RSP_OK)
            send_large_first(FTM_RSP_BD_READ);
        return;
    } while (false);
    WLAN_LOG(FTM_LOG_MODULE, FTM_LOG_INFO, "error in bdReadHandler: status %d\n", status);
    send_status(FTM_RSP_BD_READ, status);
}

void xtalValueHandler(void *area)
{
    const uint8_t *a = static_cast<const uint8_t *>(area);
    if (a == nullptr)
        return;
    const uint32_t phy = v::field_get<FTM_CMD_XTAL_VALUE, 166>(a);
    uint32_t status = FTM_ST_BAD_PHY, value = 0;
    if (ftm_check_phy_active(phy, FTM_CMD_XTAL_VALUE, 0)) {
        value = hcaBbCmd_xtal(hcaPtrWord(cur_phy()), 0);
        status = FTM_ST_OK;
    }
    send(FTM_RSP_XTAL_VALUE,
         ftm_SendRsp(FTM_RSP_XTAL_VALUE,
                     2,
                     4,
                     (uintptr_t)FTM_P_STATUS,
                     (uintptr_t)status,
                     (uintptr_t)k_p_xtal,
                     (uintptr_t)value));
}

void otpWriteHandler(void *area)
{
    const uint8_t *a = static_cast<const uint8_t *>(area);
    if (a == nullptr)
        return;
    const uint32_t phyId = v::field_get<FTM_CMD_OTP_WRITE, 166>(a);
    /* Only a PHY the image has is made current. */
    if (phyId >= FTM_PHYS) {
        send_status(FTM_RSP_OTP_WRITE, FTM_ST_BAD_PHY);
        return;
    }
    ftm_phy_rec *p = ftm_IfSplitPhyId(phyId);
    phyrf_phy_ctx *phy = p != nullptr ? (phyrf_phy_ctx *)p->phy_handle : nullptr;
    /* The OTP write of the transceiver's one-word selector family. */
    uint32_t w[1] = {hcaPtrWord(phy)};
    const uint32_t st = hcaTrxSend(k_otp_write_cmd, w, 1);
    WLAN_LOG(FTM_LOG_MODULE, FTM_LOG_INFO, "OPC_OTP_WRITE:Ready to send response!\r\n");
    WLAN_LOG(FTM_LOG_MODULE, FTM_LOG_INFO, "OTP Write status, 0x%x", st);
    send_status(FTM_RSP_OTP_WRITE, st);
    WLAN_LOG(FTM_LOG_MODULE, FTM_LOG_INFO, "OPC_OTP_WRITE:send response done!\r\n");
}

void bdWriteHandler(void *area)
{
    const uint8_t *a = static_cast<const uint8_t *>(area);
    if (a == nullptr)
        return;
    const uint32_t offset = v::field_get<FTM_CMD_BD_WRITE, 332>(a);
    const uint32_t size = v::field_get<FTM_CMD_BD_WRITE, 161>(a);
    WLAN_LOG(FTM_LOG_MODULE, FTM_LOG_INFO, "bdWriteHandler: offset 0x%x, size %d\n", offset, size);
    const uint32_t total = ftm_bd_size();
    uint32_t region = 0;
    uint8_t *buf = reinterpret_cast<uint8_t *>(static_cast<uintptr_t>(cmnos_dbglog_buf_get(&region)));
    /* The write stays inside the image, the downloaded region and the
     * bytes the host sent. */
    const uint32_t limit = buf == nullptr ? 0u : region < total ? region : total;
    uint32_t status;
    if (size > FTM_BD_CHUNK || offset > total || size > total - offset)
        status = buf != nullptr ? FTM_BD_ST_RANGE : FTM_BD_ST_NO_IMAGE;
    else if (buf == nullptr)
        status = FTM_BD_ST_NO_IMAGE;
    else if (offset >= total)
        status = FTM_ST_BAD_ADDR;
    else if (offset >= limit || size > limit - offset || size > tlv2_parm_received(k_p_data))
        status = FTM_BD_ST_RANGE;
    else {
        memcpy(buf + offset, a + v::field_offset(FTM_CMD_BD_WRITE, k_p_data), size);
        status = FTM_ST_OK;
    }
    ftm_send_cmd_status(FTM_CMD_BD_WRITE, 0, status);
}

void modifyBDFOTPFlagsHandler(void *area)
{
    const uint8_t *a = static_cast<const uint8_t *>(area);
    if (a == nullptr)
        return;
    const uint32_t flags = v::field_get<FTM_CMD_OTP_FLAGS, 682>(a);
    WLAN_LOG(FTM_LOG_MODULE, FTM_LOG_INFO, "modifyBDFOTPFlagsHandler: modifyBdfOtpFlags 0x%x", flags);
    uint32_t w[2] = {flags, k_otp_flags_kind};
    (void)hcaTrxSend(HCA_BDF_SET_OTP_FLAGS, w, 2);
    (void)phyrf_bdf_UpdateChecksum();
    const uint8_t *reply = ftm_SendRsp(FTM_RSP_CMD_STATUS,
                                       2,
                                       4,
                                       (uintptr_t)FTM_P_CMD,
                                       (uintptr_t)FTM_CMD_OTP_FLAGS,
                                       (uintptr_t)FTM_P_STATUS,
                                       (uintptr_t)FTM_ST_OK);
    if (reply == nullptr) {
        WLAN_LOG(FTM_LOG_MODULE, FTM_LOG_INFO, "modifyBDFOTPFlagsHandler: pCmdStream is NULL");
        return;
    }
    send(FTM_RSP_CMD_STATUS, reply);
}

void eepromWriteHandler(void *area)
{
    const uint8_t *a = static_cast<const uint8_t *>(area);
    if (a == nullptr) {
        ftm_send_cmd_status(FTM_CMD_EEPROM_WRITE, 0, FTM_ST_BAD_PHY);
        return;
    }
    const uint32_t offset = v::field_get<FTM_CMD_EEPROM_WRITE, 332>(a);
    const uint32_t size = v::field_get<FTM_CMD_EEPROM_WRITE, 161>(a);
    WLAN_LOG(FTM_LOG_MODULE, FTM_LOG_INFO, "%s: offset %ld, size %ld", "eepromWriteHandler", offset, size);
    const uint32_t status = offset != 0 ? FTM_ST_BAD_ADDR : size != 0 ? FTM_BD_ST_RANGE : FTM_BD_ST_NO_STORE;
    ftm_send_cmd_status(FTM_CMD_EEPROM_WRITE, 0, status);
}

void eepromReadHandler(void *area)
{
    const uint8_t *a = static_cast<const uint8_t *>(area);
    if (a == nullptr) {
        send_status(FTM_RSP_EEPROM_READ, FTM_ST_BAD_PHY);
        return;
    }
    const uint32_t offset = v::field_get<FTM_CMD_EEPROM_READ, 332>(a);
    const uint32_t size = v::field_get<FTM_CMD_EEPROM_READ, 161>(a);
    WLAN_LOG(FTM_LOG_MODULE,
             FTM_LOG_INFO,
             "%s: offset %ld, size %ld, totalsize %ld, checksumsts %ld\n",
             "eepromReadHandler",
             offset,
             size,
             v::field_get<FTM_CMD_EEPROM_READ, 555>(a),
             v::field_get<FTM_CMD_EEPROM_READ, 644>(a));
    uint32_t status = FTM_BD_ST_RANGE;
    if (offset == 0 && size != 0)
        status = FTM_ST_BAD_ADDR;
    else if (offset == 0) {
        memset(ftmDataBuf, 0, sizeof ftmDataBuf);
        status = FTM_BD_ST_NO_IMAGE;
    }
    send_status(FTM_RSP_EEPROM_READ, status);
}

void SetBDFVersionHandler(void *area)
{
    const uint8_t *a = static_cast<const uint8_t *>(area);
    if (a == nullptr)
        return;
    const uint32_t type = v::field_get<FTM_CMD_SET_BDF_VER, 557>(a);
    WLAN_LOG(FTM_LOG_MODULE, FTM_LOG_INFO, "SetBDFVersionHandler :: bdfvertype: %d", type);
    phyrf_Set_BDFVersion(a + v::field_offset(FTM_CMD_SET_BDF_VER, k_p_text), type);
    ftm_send_cmd_ok_phy0(FTM_CMD_SET_BDF_VER);
}

void GetBDFVersionHandler(void *area)
{
    const uint8_t *a = static_cast<const uint8_t *>(area);
    if (a == nullptr)
        return;
    const uint32_t type = v::field_get<FTM_CMD_GET_BDF_VER, 557>(a);
    uint8_t block[PHYRF_BDF_VER_BLOCK] = {};
    WLAN_LOG(FTM_LOG_MODULE, FTM_LOG_INFO, "GetBDFVersionHandler :: bdfvertype: %d", type);
    phyrf_Get_BDFVersion(type, block);
    if (block[0] == PHYRF_BDF_VER_NONE) {
        send_status(FTM_RSP_GET_BDF_VER, FTM_BD_ST_NO_VERSION);
        return;
    }
    send(FTM_RSP_GET_BDF_VER,
         ftm_SendRsp(FTM_RSP_GET_BDF_VER,
                     2,
                     4,
                     (uintptr_t)FTM_P_STATUS,
                     (uintptr_t)FTM_ST_OK,
                     (uintptr_t)k_p_text,
                     (uintptr_t)block));
}

void bdfRecordReadHandler(void *area)
{
    const uint8_t *a = static_cast<const uint8_t *>(area);
    if (a == nullptr)
        return;
    const uint32_t phyId = v::field_get<FTM_CMD_BDF_RECORD, 166>(a);
    if (!ftm_check_phy_active(phyId, FTM_CMD_BDF_RECORD, 1))
        return;
    ftm_bdf_record rec[2] = {};
    for (uint32_t k = 0; k < 2; k++)
        (void)hcaTrxCmd_1179A(hcaPtrWord(cur_phy()), hcaPtrWord(&rec[k]), sizeof rec[k], k, 0, 0);
    const ftm_bdf_record &r = rec[0];
    send(FTM_RSP_BDF_RECORD,
         ftm_SendRsp(FTM_RSP_BDF_RECORD,
                     7,
                     18,
                     (uintptr_t)FTM_P_STATUS,
                     (uintptr_t)(r.present != 0 ? FTM_ST_OK : FTM_ST_NOT_ALLOWED),
                     (uintptr_t)492,
                     (uintptr_t)r.count,
                     (uintptr_t)6,
                     (uintptr_t)r.chains,
                     (uintptr_t)683,
                     (uintptr_t)r.id683,
                     (uintptr_t)684,
                     (uintptr_t)FTM_BDF_REC_A_BYTES,
                     (uintptr_t)0,
                     (uintptr_t)r.a,
                     (uintptr_t)714,
                     (uintptr_t)r.id714,
                     (uintptr_t)716,
                     (uintptr_t)FTM_BDF_REC_B_BYTES,
                     (uintptr_t)0,
                     (uintptr_t)r.b));
}

void bdfRecord2ReadHandler(void *area)
{
    const uint8_t *a = static_cast<const uint8_t *>(area);
    if (a == nullptr)
        return;
    const uint32_t phyId = v::field_get<FTM_CMD_BDF_RECORD2, 166>(a);
    if (!ftm_check_phy_active(phyId, FTM_CMD_BDF_RECORD2, 1))
        return;
    ftm_bdf_record2 r{};
    (void)hcaTrxCmd_11791(hcaPtrWord(cur_phy()), hcaPtrWord(&r), sizeof r, 0, 0, 0, 0, 0);
    send(FTM_RSP_BDF_RECORD2,
         ftm_SendRsp(FTM_RSP_BDF_RECORD2,
                     12,
                     24,
                     (uintptr_t)FTM_P_STATUS,
                     (uintptr_t)(r.present != 0 ? FTM_ST_OK : FTM_ST_NOT_ALLOWED),
                     (uintptr_t)492,
                     (uintptr_t)r.count,
                     (uintptr_t)6,
                     (uintptr_t)r.chains,
                     (uintptr_t)493,
                     (uintptr_t)r.id493,
                     (uintptr_t)494,
                     (uintptr_t)r.id494,
                     (uintptr_t)680,
                     (uintptr_t)r.id680,
                     (uintptr_t)714,
                     (uintptr_t)r.id714,
                     (uintptr_t)715,
                     (uintptr_t)r.id715,
                     (uintptr_t)710,
                     (uintptr_t)r.id710,
                     (uintptr_t)711,
                     (uintptr_t)r.id711,
                     (uintptr_t)712,
                     (uintptr_t)r.id712,
                     (uintptr_t)713,
                     (uintptr_t)r.id713));
}
