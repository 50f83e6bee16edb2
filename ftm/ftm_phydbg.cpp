/*
 * The factory test's PHY debug request commands (ftm_phydbg.h): each reads
 * its packed record, checks the PHY and hands its request on: the debug
 * words and the write to the pdev's PHY debug requests, the capture
 * configurations to the PHY/RF layer, the calibration run to the pdev's
 * calibration state machine.  A refused request hands nothing on.
 */
#include "ftm/ftm_phydbg.h"

#include <cstring>

#include "ftm/ftm_frame.h"
#include "ftm/ftm_tlv2_rsp.h"
#include "ftm/ftm_tlv2_vocab.h"
#include "ftm/tcmd.h"
#include "phy/phyrf/phyrf_cal_sm_v3.h"
#include "phy/phyrf_debug.h"
#include "phy/phyrf_hds_engine.h"
#include "platform/log/wlan_log.h"
#include "wal/wal_pdev_phy.h"

#define PHYDBG_LOG_MODULE 6u
#define PHYDBG_LOG_INFO 3u

using namespace ftm_vocab;

namespace {

/* The bit width with selector 1 is not taken for both chains. */
constexpr uint32_t BW_SELECT_REFUSED = 1, BW_CHAINS_REFUSED = 3;
/* Modes of the PHY debug mode command. */
constexpr uint32_t DBG_MODE_KIND1 = 1, DBG_MODE_KIND2 = 2, DBG_MODE_KIND2_WORD = 3;

wal_pdev *cur_pdev(void) { return tcmdCtx.cur_phy != nullptr ? tcmdCtx.cur_phy->pdev : nullptr; }

/* The capture configuration's fields of command CODE into req. */
template <uint32_t CODE, uint32_t ID>
void put_setting(const uint8_t *a, phyrf_debug_capture_cfg &req)
{
    static_assert(ID >= PHYRF_CAPTURE_CFG_FIRST && ID - PHYRF_CAPTURE_CFG_FIRST < PHYRF_CAPTURE_CFG_SETTINGS,
                  "a setting of the request");
    req.settings[ID - PHYRF_CAPTURE_CFG_FIRST] = field_get<CODE, ID>(a);
}

template <uint32_t CODE, uint32_t... IDS>
void put_settings(const uint8_t *a, phyrf_debug_capture_cfg &req)
{
    (put_setting<CODE, IDS>(a, req), ...);
}

template <uint32_t CODE, uint32_t ID>
void put_list(const uint8_t *a, phyrf_debug_capture_cfg &req)
{
    static_assert(ID >= PHYRF_CAPTURE_CFG_LIST_FIRST && ID - PHYRF_CAPTURE_CFG_LIST_FIRST < PHYRF_CAPTURE_CFG_LISTS,
                  "a list of the request");
    for (uint32_t i = 0; i < PHYRF_CAPTURE_CFG_LIST_LEN; i++)
        req.lists[ID - PHYRF_CAPTURE_CFG_LIST_FIRST][i] = field_get<CODE, ID>(a, i);
}

template <uint32_t CODE, uint32_t... IDS>
void put_lists(const uint8_t *a, phyrf_debug_capture_cfg &req)
{
    (put_list<CODE, IDS>(a, req), ...);
}

template <uint32_t CODE>
void lists_of(const uint8_t *a, phyrf_debug_capture_cfg &req)
{
    put_lists<CODE, 514, 515, 516, 517, 518, 519, 520, 521, 522, 523, 524, 525, 526, 527, 528>(a, req);
}

/* Answers 13 {code, PHY, 0} when the PHY is usable, then hands the
 * request to the PHY/RF layer; an unusable PHY gets no reply and no
 * request. */
void capture_cfg_send(uint32_t code, uint32_t phy_id, phyrf_debug_capture_cfg &req)
{
    if (!ftm_check_phy_active(phy_id, code, 0))
        return;
    req.source_cmd = code;
    req.phy_id = phy_id;
    ftm_send_cmd_status(code, phy_id, FTM_ST_OK);
    phyrf_debug_BbDebugCmdD00_k6(&req);
}

}  // namespace

/* ---- 59 ---- */

void bitWidthHandler(void *area)
{
    const uint8_t *a = static_cast<const uint8_t *>(area);
    if (a == nullptr)
        return;
    const uint32_t phy_id = field_get<FTM_CMD_BIT_WIDTH, FTM_P_PHY>(a);
    uint32_t status = FTM_ST_BAD_PHY;
    if (ftm_check_phy_active(phy_id, FTM_CMD_BIT_WIDTH, 0)) {
        const uint32_t select = field_get<FTM_CMD_BIT_WIDTH, FTM_P_BW_SELECT>(a);
        const uint32_t mask = field_get<FTM_CMD_BIT_WIDTH, FTM_P_CHAIN_MASK>(a);
        if (select == BW_SELECT_REFUSED && mask == BW_CHAINS_REFUSED) {
            status = FTM_ST_BAD_PHY;
        } else {
            const uint32_t width = field_get<FTM_CMD_BIT_WIDTH, FTM_P_BIT_WIDTH>(a);
            WLAN_LOG(PHYDBG_LOG_MODULE, PHYDBG_LOG_INFO, "FTM bitWidth: %d \n", width);
            const uint32_t words[] = {mask, select, field_get<FTM_CMD_BIT_WIDTH, FTM_P_BW_SECOND>(a), width};
            (void)wal_pdev_phy_debug_cmd(cur_pdev(), FTM_PHYDBG_KIND_BIT_WIDTH, words, 4);
            status = FTM_ST_OK;
        }
    }
    ftm_send_phy_status(status, FTM_RSP_BIT_WIDTH, phy_id);
}

/* ---- 84 ---- */

void phyDbgWriteHandler(void *area)
{
    const uint8_t *a = static_cast<const uint8_t *>(area);
    if (a == nullptr)
        return;
    constexpr uint32_t C = FTM_CMD_PHYDBG_WRITE;
    static_assert(field_bytes(field_def{FTM_P_WRITE_DATA, FTM_PHYDBG_WRITE_MAX, 0}) == FTM_PHYDBG_WRITE_MAX,
                  "the data block holds the longest write");
    const uint32_t phy_id = field_get<C, FTM_P_PHY>(a);
    const uint32_t length = field_get<C, FTM_P_WRITE_LEN>(a);
    const uint32_t limit = phy_id == 1 ? FTM_PHYDBG_WRITE_MAX_PHY1 : FTM_PHYDBG_WRITE_MAX;
    uint32_t status = FTM_ST_BAD_PHY;
    /* A length past the limit is refused for every PHY id: the data block
     * holds no more. */
    if (length <= limit && ftm_check_phy_active(phy_id, C, 0)) {
        (void)wal_pdev_phy_debug_write(cur_pdev(), a + field_offset(C, FTM_P_WRITE_DATA), limit, length);
        status = FTM_ST_OK;
    }
    ftm_send_phy_status(status, FTM_RSP_PHYDBG_WRITE, phy_id);
}

/* ---- 86, 88 ---- */

void calRunHandler(void *area)
{
    const uint8_t *a = static_cast<const uint8_t *>(area);
    if (a == nullptr)
        return;
    constexpr uint32_t C = FTM_CMD_CAL_RUN;
    static_assert(layout_bytes(*layout_find(C)) == PHYRF_CAL_FTM_RUN_BYTES, "the record the layer keeps");
    const uint32_t phy_id = field_get<C, FTM_P_PHY>(a);
    uint32_t status = FTM_ST_BAD_PHY;
    if (ftm_check_phy_active(phy_id, C, 0)) {
        phyrf_cal_SetFtmRunRecord(a, PHYRF_CAL_FTM_RUN_BYTES);
        wal_pdev *pdev = cur_pdev();
        const bool has_phy = tcmdCtx.cur_phy->phy_handle != nullptr;
        /* The layer's calibration context names the factory test's run
         * while it lasts. */
        if (has_phy)
            phyrf_curCallingCtx = PHYRF_CAL_CTX_FTM;
        (void)wal_pdev_cal_run(pdev, PHYRF_CAL_CTX_FTM);
        if (has_phy)
            phyrf_curCallingCtx = PHYRF_CAL_CTX_NONE;
        status = FTM_ST_OK;
    }
    uint32_t words[FTM_P_CAL_WORD_COUNT];
    for (uint32_t i = 0; i < FTM_P_CAL_WORD_COUNT; i++)
        words[i] = field_get<C, FTM_P_CAL_WORDS>(a, i);
    uintptr_t args[] = {
        FTM_P_PHY, phy_id, FTM_P_STATUS, status, FTM_P_CAL_WORDS, FTM_P_CAL_WORD_COUNT, 0, (uintptr_t)words};
    if (ftm_RspBeginDefault(FTM_RSP_CAL_RUN) != FTM_RSP_OK)
        return;
    if (ftm_RspAddParms(3, sizeof args / sizeof args[0], args, 0) != FTM_RSP_OK)
        return;
    ftm_send_reply(FTM_RSP_CAL_RUN, ftm_RspFinish());
}

void combCalGroupHandler(void *area)
{
    const uint8_t *a = static_cast<const uint8_t *>(area);
    if (a == nullptr)
        return;
    constexpr uint32_t C = FTM_CMD_COMB_CAL_GROUP;
    const uint32_t phy_id = field_get<C, FTM_P_PHY>(a);
    /* The reply's elements have the parameter's width (16 bits). */
    int16_t result[FTM_P_COMB_RESULT_COUNT];
    for (uint32_t i = 0; i < FTM_P_COMB_RESULT_COUNT; i++)
        result[i] = (int16_t)field_get<C, FTM_P_COMB_RESULT>(a, i);
    uint32_t status = FTM_ST_BAD_PHY;
    if (ftm_check_phy_active(phy_id, C, 0)) {
        WLAN_LOG(PHYDBG_LOG_MODULE,
                 PHYDBG_LOG_INFO,
                 "combCalGroupHandler(): phyId = %d; cmdid = %d",
                 phy_id,
                 field_get<C, FTM_P_COMB_CMD>(a));
        result[1] = (int16_t)FTM_COMB_RESULT_MARK;
        status = FTM_ST_OK;
    }
    uintptr_t args[] = {
        FTM_P_PHY, phy_id, FTM_P_STATUS, status, FTM_P_COMB_RESULT, FTM_P_COMB_RESULT_COUNT, 0, (uintptr_t)result};
    if (ftm_RspBeginDefault(FTM_RSP_COMB_CAL_GROUP) != FTM_RSP_OK)
        return;
    if (ftm_RspAddParms(3, sizeof args / sizeof args[0], args, 0) != FTM_RSP_OK)
        return;
    ftm_send_reply(FTM_RSP_COMB_CAL_GROUP, ftm_RspFinish());
}

/* ---- 90, 94 ---- */

void phyDbgKind6Handler(void *area)
{
    const uint8_t *a = static_cast<const uint8_t *>(area);
    if (a == nullptr)
        return;
    const uint32_t phy_id = field_get<FTM_CMD_PHYDBG_KIND6, FTM_P_PHY>(a);
    uint32_t status = FTM_ST_BAD_PHY;
    if (ftm_check_phy_active(phy_id, FTM_CMD_PHYDBG_KIND6, 0)) {
        const uint32_t words[] = {field_get<FTM_CMD_PHYDBG_KIND6, FTM_P_KIND6_VALUE>(a)};
        (void)wal_pdev_phy_debug_cmd(cur_pdev(), FTM_PHYDBG_KIND6, words, 1);
        status = FTM_ST_OK;
    }
    ftm_send_phy_status(status, FTM_RSP_PHYDBG_KIND6, phy_id);
}

void phyDbgKind8Handler(void *area)
{
    const uint8_t *a = static_cast<const uint8_t *>(area);
    if (a == nullptr)
        return;
    const uint32_t phy_id = field_get<FTM_CMD_PHYDBG_KIND8, FTM_P_PHY>(a);
    uint32_t status = FTM_ST_BAD_PHY;
    if (ftm_check_phy_active(phy_id, FTM_CMD_PHYDBG_KIND8, 0)) {
        const uint32_t words[] = {field_get<FTM_CMD_PHYDBG_KIND8, FTM_P_KIND8_A>(a),
                                  field_get<FTM_CMD_PHYDBG_KIND8, FTM_P_KIND8_B>(a),
                                  field_get<FTM_CMD_PHYDBG_KIND8, FTM_P_KIND8_C>(a),
                                  field_get<FTM_CMD_PHYDBG_KIND8, FTM_P_KIND8_D>(a),
                                  field_get<FTM_CMD_PHYDBG_KIND8, FTM_P_KIND8_E>(a)};
        (void)wal_pdev_phy_debug_cmd(cur_pdev(), FTM_PHYDBG_KIND8, words, 5);
        status = FTM_ST_OK;
    }
    ftm_send_phy_status(status, FTM_RSP_PHYDBG_KIND8, phy_id);
}

/* ---- 181, 182 ---- */

void phyDbgCaptureCfgHandler(void *area)
{
    const uint8_t *a = static_cast<const uint8_t *>(area);
    if (a == nullptr)
        return;
    constexpr uint32_t C = FTM_CMD_CAPTURE_CFG;
    phyrf_debug_capture_cfg req;
    memset(&req, 0, sizeof req);
    put_settings<C, 501, 502, 503, 504, 505, 506, 507, 508, 509, 510, 511, 512, 513>(a, req);
    lists_of<C>(a, req);
    req.extra[0] = field_get<C, 687>(a);
    req.extra[1] = field_get<C, 688>(a);
    req.extra[2] = field_get<C, 689>(a);
    req.options[0] = (uint8_t)field_get<C, FTM_P_BW_SELECT>(a);
    req.options[1] = (uint8_t)field_get<C, FTM_P_BIT_WIDTH>(a);
    req.options[2] = (uint8_t)field_get<C, FTM_P_CAPTURE_OPT2>(a);
    capture_cfg_send(C, field_get<C, FTM_P_PHY>(a), req);
}

void phyDbgCaptureCfg2Handler(void *area)
{
    const uint8_t *a = static_cast<const uint8_t *>(area);
    if (a == nullptr)
        return;
    constexpr uint32_t C = FTM_CMD_CAPTURE_CFG2;
    phyrf_debug_capture_cfg req;
    memset(&req, 0, sizeof req);
    put_settings<C, 529, 502, 530, 501, 503, 504, 505, 506, 507, 531, 532, 508, 512>(a, req);
    lists_of<C>(a, req);
    capture_cfg_send(C, field_get<C, FTM_P_PHY>(a), req);
}

/* ---- 10007 ---- */

void phyDebugModeHandler(void *area)
{
    const uint8_t *a = static_cast<const uint8_t *>(area);
    if (a == nullptr)
        return;
    constexpr uint32_t C = FTM_CMD_PHYDBG_MODE;
    const uint32_t phy_id = field_get<C, FTM_P_DBG_MODE_PHY>(a);
    if (!ftm_check_phy_active(phy_id, C, 0))
        return;
    const uint32_t v[FTM_P_DBG_MODE_WORDS] = {field_get<C, 10030>(a),
                                              field_get<C, 10031>(a),
                                              field_get<C, 10032>(a),
                                              field_get<C, 10033>(a),
                                              field_get<C, 10034>(a)};
    const uint32_t mode = v[0];
    if (mode == DBG_MODE_KIND1) {
        (void)wal_pdev_phy_debug_cmd(cur_pdev(), FTM_PHYDBG_KIND_MODE1, nullptr, 0);
    } else if (mode == DBG_MODE_KIND2 || mode == DBG_MODE_KIND2_WORD) {
        const uint32_t words[] = {mode == DBG_MODE_KIND2 ? 0u : v[1]};
        (void)wal_pdev_phy_debug_cmd(cur_pdev(), FTM_PHYDBG_KIND_MODE2, words, 1);
    }
    ftm_send_reply(FTM_RSP_PHYDBG_MODE,
                   ftm_SendRsp(FTM_RSP_PHYDBG_MODE,
                               6,
                               12,
                               (uintptr_t)FTM_P_DBG_MODE,
                               (uintptr_t)v[0],
                               (uintptr_t)(FTM_P_DBG_MODE + 1),
                               (uintptr_t)v[1],
                               (uintptr_t)(FTM_P_DBG_MODE + 2),
                               (uintptr_t)v[2],
                               (uintptr_t)(FTM_P_DBG_MODE + 3),
                               (uintptr_t)v[3],
                               (uintptr_t)(FTM_P_DBG_MODE + 4),
                               (uintptr_t)v[4],
                               (uintptr_t)FTM_P_PHY,
                               (uintptr_t)phy_id));
}
