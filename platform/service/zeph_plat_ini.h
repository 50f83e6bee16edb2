/*
 * Firmware INI configuration download (0x56): what the service and tests
 * see of it beyond the handler (declared in platform/service/zeph_platform.h).
 */
#pragma once

#include <cstdint>

/* The one collection buffer both file types share. */
#define ZEPH_PLAT_INI_BUF_LEN 4096u
#define ZEPH_PLAT_INI_FILE_TYPES 2u
/* The answer to a download the service cannot take. */
#define WLFW_ERR_INI_DOWNLOAD 46u

/* The values a configuration text gives for one host memory mode. */
struct plat_ini_cfg {
    uint8_t vap_found;        /* "num vap" was found in the mode's first section */
    uint8_t num_vap;
    uint8_t clients_found;    /* "num clients" was found in the mode's second section */
    uint16_t num_clients;
    uint8_t afc_local_rsvd;   /* these three are 0 when absent */
    uint8_t deployment_type;
    uint8_t power_mode_mask;
};

/* Parses len bytes of text (no terminator needed, none is read past len)
 * for the sections of host memory mode `mode`. */
void zeph_plat_ini_parse(const uint8_t *text, uint32_t len, uint8_t mode, plat_ini_cfg *out);

/* The values of the last download that authenticated (all 0 before). */
const plat_ini_cfg *zeph_plat_ini_cfg_get(void);
