/*
 * The factory test's board-data, eFuse, crystal, register-override, OTP,
 * version and EEPROM commands.
 *
 * The board-data image is the PHY/RF layer's (phyrf_bdf_GetImage): a read
 * (107) checks its checksum first and answers at most 4096 bytes from the
 * host's offset, within the image; a write (169) copies the host's bytes
 * into the downloaded board-data region (cmnos_dbglog_buf_get) within
 * the image, the region and the bytes the command holds, and leaves the
 * checksum stale until the size command (105) refreshes it.  eFuse reads
 * and writes (96, 98) go to the transceiver's eFuse interface, a read
 * never longer than its 256-byte buffer.  This image has no EEPROM: both
 * EEPROM commands answer an error status and touch no storage.
 *
 * Every handler runs on "WLAN BE" inside the unified command path and
 * answers with one reply; nothing is locked.
 */
#pragma once

#include <cstdint>

#define FTM_CMD_EFUSE_READ 96u
#define FTM_RSP_EFUSE_READ 97u
#define FTM_CMD_EFUSE_WRITE 98u
#define FTM_RSP_EFUSE_WRITE 99u
#define FTM_CMD_REG_OVERRIDE 104u
#define FTM_CMD_BD_SIZE 105u
#define FTM_RSP_BD_SIZE 106u
#define FTM_CMD_BD_READ 107u
#define FTM_RSP_BD_READ 108u
#define FTM_CMD_XTAL_VALUE 109u
#define FTM_RSP_XTAL_VALUE 110u
#define FTM_CMD_OTP_WRITE 147u
#define FTM_RSP_OTP_WRITE 148u
#define FTM_CMD_BD_WRITE 169u
#define FTM_CMD_OTP_FLAGS 170u
#define FTM_CMD_EEPROM_WRITE 176u
#define FTM_CMD_EEPROM_READ 177u
#define FTM_RSP_EEPROM_READ 178u
#define FTM_CMD_SET_BDF_VER 188u
#define FTM_CMD_GET_BDF_VER 189u
#define FTM_RSP_GET_BDF_VER 190u
#define FTM_CMD_BDF_RECORD2 173u
#define FTM_RSP_BDF_RECORD2 174u
#define FTM_CMD_BDF_RECORD 241u
#define FTM_RSP_BDF_RECORD 242u

/* The board-data records commands 241 and 173 report, as the
 * transceiver's board data fills them (it is handed the record's address
 * and size); a record left absent is answered with status 81. */
#define FTM_BDF_REC_A_BYTES 25u
#define FTM_BDF_REC_B_BYTES 10u
struct ftm_bdf_record {
    uint32_t present;
    uint8_t count, chains, id683, id714;
    uint8_t a[FTM_BDF_REC_A_BYTES];
    uint8_t b[FTM_BDF_REC_B_BYTES];
};
struct ftm_bdf_record2 {
    uint32_t present;
    uint8_t count, chains, id493, id494, id680, id714, id715, id710, id711, id712, id713;
};

/* Statuses of these commands (parameter 41). */
#define FTM_BD_ST_RANGE 9u
#define FTM_BD_ST_NO_STORE 10u
#define FTM_BD_ST_NO_IMAGE 11u
#define FTM_BD_ST_CHECKSUM 33u
#define FTM_BD_ST_NO_VERSION 80u

/* The most bytes one read or write moves, and the eFuse read buffer. */
#define FTM_BD_CHUNK 4096u
#define FTM_EFUSE_BUF 256u
#define FTM_DATA_BUF_BYTES 4096u
#define FTM_VERSION_TEXT_MAX 1024u

/* The staging buffer of board-data reads and the version text. */
extern uint8_t ftmDataBuf[FTM_DATA_BUF_BYTES];

/* The board-data image size (the PHY/RF layer's). */
uint32_t ftm_bd_size(void);
/* Writes the version text into ftmDataBuf: the transceiver's chip name
 * and the board-data, INI and PHY versions; its length. */
uint32_t ftm_build_version_text(void);

void efuseReadHandler(void *area);
void efuseWriteHandler(void *area);
void regOverrideHandler(void *area);
void bdGetSizeHandler(void);
void bdReadHandler(void *area);
void xtalValueHandler(void *area);
void otpWriteHandler(void *area);
void bdWriteHandler(void *area);
void modifyBDFOTPFlagsHandler(void *area);
void eepromWriteHandler(void *area);
void eepromReadHandler(void *area);
void SetBDFVersionHandler(void *area);
void GetBDFVersionHandler(void *area);
void bdfRecordReadHandler(void *area);
void bdfRecord2ReadHandler(void *area);
