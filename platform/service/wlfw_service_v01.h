/*
 * Firmware service "wlfw" (service id 0x45), interface version 1: the
 * message structures of every request, response and indication, and the
 * service object that the ZEPH codec encodes and decodes them with.
 *
 * The structures are what the generic codec walks: an optional TLV is a
 * valid byte followed by its value; a variable array is a 32-bit count
 * followed by the elements; a string is its characters and a terminator.
 * The image's firmware service and the host peer use the same object, so
 * both sides agree on every byte of the wire.  All of it is constant data.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/zeph/zeph_idl.h"

/* The records keep the target's layout, where a 64-bit member sits on an
 * 8-byte boundary (the 32-bit ABI here would put it on a 4-byte one): so a
 * response such as the registration answer is the 24 bytes the firmware
 * hands its service layer, and the host peer lays out the same bytes.
 * Every 64-bit member of a record has this type. */
typedef uint64_t wlfw_u64 __attribute__((aligned(8)));

#define WLFW_SERVICE_ID_V01 0x45u
#define WLFW_SERVICE_VERS_V01 0x01u

#define WLFW_MAX_DATA_SIZE 6144u
#define WLFW_MAX_NUM_CE 12u
#define WLFW_MAX_NUM_SVC 24u
#define WLFW_MAX_NUM_SHADOW_REG 24u
#define WLFW_MAX_NUM_SHADOW_REG_V2 36u
#define WLFW_MAX_NUM_SHADOW_REG_V3 60u
#define WLFW_MAX_NUM_MEM_SEG 52u
#define WLFW_MAX_NUM_MEM_CFG 2u
#define WLFW_MAX_NUM_CAL 5u
#define WLFW_MAX_TIMESTAMP_LEN 32u
#define WLFW_MAX_BUILD_ID_LEN 128u
#define WLFW_MAX_STR_LEN 16u
#define WLFW_MAX_HOST_VERSION_LEN 16u
#define WLFW_MAX_PLATFORM_NAME_LEN 64u
#define WLFW_MAX_NUM_GPIO 32u
#define WLFW_MAX_HOST_DDR_RANGE 3u
#define WLFW_MAX_DEV_MEM_RANGE 4u
#define WLFW_MAX_MLO_CHIP 3u
#define WLFW_MAX_MLO_CHIP_V2 4u
#define WLFW_MAX_MLO_ADJ_CHIP 2u
#define WLFW_MAX_MLO_LINK 2u
#define WLFW_MAX_NUM_GPIO_INFO 20u
#define WLFW_MAX_PMU_PARAMS 16u
#define WLFW_MAX_PMU_PIN_NAME 32u
#define WLFW_MAX_SHARE_MEM 8u
#define WLFW_MAX_M3_SEGMENTS 10u
#define WLFW_MAX_MAC_ADDR 6u
#define WLFW_MAX_WFC_CALL_DATA 256u

/* ---- message ids ------------------------------------------------------------------ */
#define ZEPH_WLFW_IND_REGISTER_V01 0x20
#define ZEPH_WLFW_FW_READY_IND_V01 0x21
#define ZEPH_WLFW_WLAN_MODE_V01 0x22
#define ZEPH_WLFW_WLAN_CFG_V01 0x23
#define ZEPH_WLFW_CAP_V01 0x24
#define ZEPH_WLFW_BDF_DOWNLOAD_REQ_V01 0x25
#define ZEPH_WLFW_CAL_REPORT_REQ_V01 0x26
#define ZEPH_WLFW_CAL_DOWNLOAD_REQ_V01 0x27
#define ZEPH_WLFW_INITIATE_CAL_DOWNLOAD_IND_V01 0x28
#define ZEPH_WLFW_CAL_UPDATE_REQ_V01 0x29
#define ZEPH_WLFW_INITIATE_CAL_UPDATE_IND_V01 0x2A
#define ZEPH_WLFW_MSA_READY_IND_V01 0x2B
#define ZEPH_WLFW_FW_STATUS_IND_V01 0x2C
#define ZEPH_WLFW_MSA_INFO_V01 0x2D
#define ZEPH_WLFW_MSA_READY_V01 0x2E
#define ZEPH_WLFW_INI_V01 0x2F
#define ZEPH_WLFW_ATHDIAG_READ_V01 0x30
#define ZEPH_WLFW_ATHDIAG_WRITE_V01 0x31
#define ZEPH_WLFW_VBATT_V01 0x32
#define ZEPH_WLFW_MAC_ADDR_V01 0x33
#define ZEPH_WLFW_HOST_CAP_V01 0x34
#define ZEPH_WLFW_REQUEST_MEM_IND_V01 0x35
#define ZEPH_WLFW_RESPOND_MEM_V01 0x36
#define ZEPH_WLFW_FW_MEM_READY_IND_V01 0x37
#define ZEPH_WLFW_FW_INIT_DONE_IND_V01 0x38
#define ZEPH_WLFW_REJUVENATE_IND_V01 0x39
#define ZEPH_WLFW_REJUVENATE_ACK_V01 0x3A
#define ZEPH_WLFW_DYNAMIC_FEATURE_MASK_V01 0x3B
#define ZEPH_WLFW_M3_INFO_V01 0x3C
#define ZEPH_WLFW_XO_CAL_IND_V01 0x3D
#define ZEPH_WLFW_CAL_DONE_IND_V01 0x3E
#define ZEPH_WLFW_TRACE_REQ_MEM_IND_V01 0x3F
#define ZEPH_WLFW_TRACE_MEM_INFO_V01 0x40
#define ZEPH_WLFW_FILE_SAVE_IND_V01 0x41
#define ZEPH_WLFW_FILE_DATA_V01 0x42
#define ZEPH_WLFW_SHUTDOWN_V01 0x43
#define ZEPH_WLFW_TRACE_CONFIG_DOWNLOAD_V01 0x44
#define ZEPH_WLFW_WFC_CALL_STATUS_V01 0x45
#define ZEPH_WLFW_TRACE_FREE_IND_V01 0x46
#define ZEPH_WLFW_GET_INFO_V01 0x47
#define ZEPH_WLFW_ANTENNA_SWITCH_V01 0x48
#define ZEPH_WLFW_WFC_CALL_DATA_V01 0x49
#define ZEPH_WLFW_PHY_CAP_DATA_V01 0x4A
#define ZEPH_WLFW_RESPOND_GET_INFO_IND_V01 0x4B
#define ZEPH_WLFW_DEVICE_INFO_V01 0x4C
#define ZEPH_WLFW_M3_DUMP_UPLOAD_REQ_IND_V01 0x4D
#define ZEPH_WLFW_M3_DUMP_UPLOAD_DONE_V01 0x4E
#define ZEPH_WLFW_SOC_WAKE_V01 0x4F
#define ZEPH_WLFW_POWER_SAVE_V01 0x50
#define ZEPH_WLFW_WFC_CALL_TWT_CONFIG_IND_V01 0x51
#define ZEPH_WLFW_TRACE_MEM_READY_IND_V01 0x52
#define ZEPH_WLFW_THERMAL_MITIGATION_V01 0x53
#define ZEPH_WLFW_M3_DUMP_SEGMENTS_IND_V01 0x54
#define ZEPH_WLFW_RESTART_LEVEL_V01 0x55
#define ZEPH_WLFW_INI_FILE_DOWNLOAD_V01 0x56
#define ZEPH_WLFW_PHY_CAP_V01 0x57
#define ZEPH_WLFW_WLAN_HW_INIT_CFG_V01 0x58
#define ZEPH_WLFW_POWER_MODE_V01 0x59
#define ZEPH_WLFW_AUX_UC_INFO_V01 0x5A
#define ZEPH_WLFW_TME_LITE_INFO_V01 0x5B
#define ZEPH_WLFW_FW_SSR_IND_V01 0x5C
#define ZEPH_WLFW_WLAN_CFG_EXT_V01 0x5D
#define ZEPH_WLFW_MLO_RECONFIG_V01 0x5E
#define ZEPH_WLFW_MLO_CHIP_INFO_V01 0x5F
#define ZEPH_WLFW_MEM_READY_INFO_V01 0x60

/* ---- structure types --------------------------------------------------------------- */

/* TLV 0x02 of every response: result 0 success / 1 failure, error code.
 * Each is held in 32 bits and sent as 2 bytes. */
struct wlfw_resp_result {
    uint32_t result;
    uint32_t error;
};

/* S0 */
struct wlfw_ce_tgt_pipe_cfg_s {
    uint32_t pipe_num;
    uint32_t pipe_dir;
    uint32_t nentries;
    uint32_t nbytes_max;
    uint32_t flags;
};
/* S1 */
struct wlfw_ce_svc_pipe_cfg_s {
    uint32_t service_id;
    uint32_t pipe_dir;
    uint32_t pipe_num;
};
/* S2 */
struct wlfw_shadow_reg_cfg_s {
    uint16_t id;
    uint16_t offset;
};
/* S3 */
struct wlfw_shadow_reg_v2_cfg_s {
    uint32_t addr;
};
/* S4 */
struct wlfw_rri_over_ddr_cfg_s {
    uint32_t base_addr_low;
    uint32_t base_addr_high;
};
/* S5 */
struct wlfw_msi_cfg_s {
    uint16_t ce_id;
    uint16_t msi_vector;
};
/* S6, S7 */
struct wlfw_mem_cfg_s {
    wlfw_u64 offset;
    uint32_t size;
    uint8_t secure_flag;
};
/* S8 */
struct wlfw_mem_seg_s {
    uint32_t size;
    uint32_t type;
    uint32_t mem_cfg_len;
    wlfw_mem_cfg_s mem_cfg[WLFW_MAX_NUM_MEM_CFG];
};
/* S9 */
struct wlfw_mem_seg_resp_s {
    wlfw_u64 addr;
    uint32_t size;
    uint32_t type;
    uint8_t restore;
};
/* S10 */
struct wlfw_rf_chip_info_s {
    uint32_t chip_id;
    uint32_t chip_family;
};
/* S11 */
struct wlfw_rf_board_info_s {
    uint32_t board_id;
};
/* S12 */
struct wlfw_soc_info_s {
    uint32_t soc_id;
};
/* S13 */
struct wlfw_fw_version_info_s {
    uint32_t fw_version;
    char fw_build_timestamp[WLFW_MAX_TIMESTAMP_LEN + 1];
};
/* S14 */
struct wlfw_host_ddr_range_s {
    wlfw_u64 start;
    wlfw_u64 size;
};
/* S15 */
struct wlfw_m3_segment_info_s {
    uint32_t type;
    wlfw_u64 addr;
    wlfw_u64 size;
    char name[WLFW_MAX_STR_LEN + 1];
};
/* S16 */
struct wlfw_dev_mem_info_s {
    wlfw_u64 start;
    wlfw_u64 size;
};
/* S17 */
struct wlfw_host_mlo_chip_info_s {
    uint8_t chip_id;
    uint8_t num_local_links;
    uint8_t hw_link_id[WLFW_MAX_MLO_LINK];
    uint8_t valid_mlo_link_id[WLFW_MAX_MLO_LINK];
};
/* S18 */
struct wlfw_host_mlo_chip_v2_info_s {
    wlfw_host_mlo_chip_info_s mlo_chip_info;
    uint8_t num_adj_chips;
    wlfw_host_mlo_chip_info_s adj_mlo_chip_info[WLFW_MAX_MLO_ADJ_CHIP];
};
/* S19 */
struct wlfw_pmu_param_s {
    uint8_t pin_name[WLFW_MAX_PMU_PIN_NAME];
    uint32_t wake_volt;
    uint32_t sleep_volt;
    uint32_t wake_time;
    uint32_t sleep_time;
};
/* S20 */
struct wlfw_pmu_cfg_s {
    uint32_t pmu_param_len;
    wlfw_pmu_param_s pmu_param[WLFW_MAX_PMU_PARAMS];
};
/* S21 */
struct wlfw_shadow_reg_v3_cfg_s {
    uint32_t addr;
};
/* S22 */
struct wlfw_share_mem_info_s {
    uint32_t type;
    wlfw_u64 start;
    wlfw_u64 size;
};
/* S23 */
struct wlfw_host_pcie_link_info_s {
    uint32_t pci_link_speed;
    uint32_t pci_link_width;
};
/* S24 */
struct wlfw_rd_card_chain_cap_s {
    uint32_t chain_cap;
    uint32_t reserved;
};

static_assert(sizeof(wlfw_mem_cfg_s) == 16 && sizeof(wlfw_mem_seg_s) == 48 && sizeof(wlfw_mem_seg_resp_s) == 24 &&
                  sizeof(wlfw_host_mlo_chip_info_s) == 6 && sizeof(wlfw_host_mlo_chip_v2_info_s) == 19 &&
                  sizeof(wlfw_pmu_param_s) == 48 && sizeof(wlfw_m3_segment_info_s) == 48 &&
                  sizeof(wlfw_share_mem_info_s) == 24,
              "the structure types keep the target's layouts");

/* ---- messages ------------------------------------------------------------------------ */

/* 0x20 request: which indications a client wants, and who it is.  The
 * service keeps the whole structure (52 bytes) per client. */
struct wlfw_ind_register_req_msg {
    uint8_t fw_ready_enable_valid;            /* 0x10 */
    uint8_t fw_ready_enable;
    uint8_t initiate_cal_download_enable_valid; /* 0x11 */
    uint8_t initiate_cal_download_enable;
    uint8_t initiate_cal_update_enable_valid; /* 0x12 */
    uint8_t initiate_cal_update_enable;
    uint8_t msa_ready_enable_valid;           /* 0x13 */
    uint8_t msa_ready_enable;
    uint8_t pin_connect_result_enable_valid;  /* 0x14 */
    uint8_t pin_connect_result_enable;
    uint8_t client_id_valid;                  /* 0x15 */
    uint32_t client_id;
    uint8_t request_mem_enable_valid;         /* 0x16 */
    uint8_t request_mem_enable;
    uint8_t fw_mem_ready_enable_valid;        /* 0x17 */
    uint8_t fw_mem_ready_enable;
    uint8_t fw_init_done_enable_valid;        /* 0x18 */
    uint8_t fw_init_done_enable;
    uint8_t rejuvenate_enable_valid;          /* 0x19 */
    uint32_t rejuvenate_enable;
    uint8_t xo_cal_enable_valid;              /* 0x1a */
    uint8_t xo_cal_enable;
    uint8_t cal_done_enable_valid;            /* 0x1b */
    uint8_t cal_done_enable;
    uint8_t qdss_trace_req_mem_enable_valid;  /* 0x1c */
    uint8_t qdss_trace_req_mem_enable;
    uint8_t qdss_trace_save_enable_valid;     /* 0x1d */
    uint8_t qdss_trace_save_enable;
    uint8_t qdss_trace_free_enable_valid;     /* 0x1e */
    uint8_t qdss_trace_free_enable;
    uint8_t respond_get_info_enable_valid;    /* 0x1f */
    uint8_t respond_get_info_enable;
    uint8_t m3_dump_upload_req_enable_valid;  /* 0x20 */
    uint8_t m3_dump_upload_req_enable;
    uint8_t wfc_call_twt_config_enable_valid; /* 0x21 */
    uint8_t wfc_call_twt_config_enable;
    uint8_t qdss_mem_ready_enable_valid;      /* 0x22 */
    uint8_t qdss_mem_ready_enable;
    uint8_t m3_dump_upload_segments_req_enable_valid; /* 0x23 */
    uint8_t m3_dump_upload_segments_req_enable;
    uint8_t fw_ssr_enable_valid;              /* 0x24 */
    uint8_t fw_ssr_enable;
};
static_assert(sizeof(wlfw_ind_register_req_msg) == 52 &&
                  offsetof(wlfw_ind_register_req_msg, client_id) == 12 &&
                  offsetof(wlfw_ind_register_req_msg, rejuvenate_enable) == 24,
              "the register request is the 52 bytes the client table keeps");

struct wlfw_ind_register_resp_msg {
    wlfw_resp_result resp;                    /* 0x02 */
    uint8_t fw_status_valid;                  /* 0x10 */
    wlfw_u64 fw_status;
};
static_assert(sizeof(wlfw_ind_register_resp_msg) == 24 && offsetof(wlfw_ind_register_resp_msg, fw_status) == 16,
              "registration answer");

/* Indications and requests without TLVs (0x21, 0x24, 0x2E, 0x37, 0x3A,
 * 0x47, 0x4C, 0x52, 0x57 requests) use this one-byte placeholder. */
struct wlfw_empty_msg {
    uint8_t unused;
};

/* Responses that carry only the result. */
struct wlfw_generic_resp_msg {
    wlfw_resp_result resp;                    /* 0x02 */
};

/* 0x22 */
struct wlfw_wlan_mode_req_msg {
    uint32_t mode;                            /* 0x01 */
    uint8_t hw_debug_valid;                   /* 0x10 */
    uint8_t hw_debug;
    uint8_t opt_11_valid;                     /* 0x11 */
    uint8_t opt_11;
    uint8_t host_option_valid;                /* 0x12 */
    uint32_t host_option;
};

/* 0x23 */
struct wlfw_wlan_cfg_req_msg {
    uint8_t host_version_valid;               /* 0x10 */
    char host_version[WLFW_MAX_HOST_VERSION_LEN + 1];
    uint8_t tgt_cfg_valid;                    /* 0x11 */
    uint32_t tgt_cfg_len;
    wlfw_ce_tgt_pipe_cfg_s tgt_cfg[WLFW_MAX_NUM_CE];
    uint8_t svc_cfg_valid;                    /* 0x12 */
    uint32_t svc_cfg_len;
    wlfw_ce_svc_pipe_cfg_s svc_cfg[WLFW_MAX_NUM_SVC];
    uint8_t shadow_reg_valid;                 /* 0x13 */
    uint32_t shadow_reg_len;
    wlfw_shadow_reg_cfg_s shadow_reg[WLFW_MAX_NUM_SHADOW_REG];
    uint8_t shadow_reg_v2_valid;              /* 0x14 */
    uint32_t shadow_reg_v2_len;
    wlfw_shadow_reg_v2_cfg_s shadow_reg_v2[WLFW_MAX_NUM_SHADOW_REG_V2];
    uint8_t rri_over_ddr_cfg_valid;           /* 0x15 */
    wlfw_rri_over_ddr_cfg_s rri_over_ddr_cfg;
    uint8_t msi_cfg_valid;                    /* 0x16 */
    uint32_t msi_cfg_len;
    wlfw_msi_cfg_s msi_cfg[WLFW_MAX_NUM_CE];
    uint8_t shadow_reg_v3_valid;              /* 0x17 */
    uint32_t shadow_reg_v3_len;
    wlfw_shadow_reg_v3_cfg_s shadow_reg_v3[WLFW_MAX_NUM_SHADOW_REG_V3];
};

/* 0x24 response: the capabilities */
struct wlfw_cap_resp_msg {
    wlfw_resp_result resp;                    /* 0x02 */
    uint8_t chip_info_valid;                  /* 0x10 */
    wlfw_rf_chip_info_s chip_info;
    uint8_t board_info_valid;                 /* 0x11 */
    wlfw_rf_board_info_s board_info;
    uint8_t soc_info_valid;                   /* 0x12 */
    wlfw_soc_info_s soc_info;
    uint8_t fw_version_info_valid;            /* 0x13 */
    wlfw_fw_version_info_s fw_version_info;
    uint8_t fw_build_id_valid;                /* 0x14 */
    char fw_build_id[WLFW_MAX_BUILD_ID_LEN + 1];
    uint8_t num_macs_valid;                   /* 0x15 */
    uint8_t num_macs;
    uint8_t voltage_mv_valid;                 /* 0x16 */
    uint32_t voltage_mv;
    uint8_t time_freq_hz_valid;               /* 0x17 */
    uint32_t time_freq_hz;
    uint8_t otp_version_valid;                /* 0x18 */
    uint32_t otp_version;
    uint8_t eeprom_caldata_read_timeout_valid; /* 0x19 */
    uint32_t eeprom_caldata_read_timeout;
    uint8_t fw_caps_valid;                    /* 0x1a */
    wlfw_u64 fw_caps;
    uint8_t rd_card_chain_cap_valid;          /* 0x1b */
    uint32_t rd_card_chain_cap;
    uint8_t dev_mem_info_valid;               /* 0x1c */
    wlfw_dev_mem_info_s dev_mem_info[WLFW_MAX_DEV_MEM_RANGE];
    uint8_t foundry_name_valid;               /* 0x1d */
    char foundry_name[WLFW_MAX_STR_LEN + 1];
    uint8_t hang_data_addr_offset_valid;      /* 0x1e */
    uint32_t hang_data_addr_offset;
    uint8_t hang_data_length_valid;           /* 0x1f */
    uint16_t hang_data_length;
    uint8_t bdf_dnld_method_valid;            /* 0x20 */
    uint32_t bdf_dnld_method;
    uint8_t hwid_bitmap_valid;                /* 0x21 */
    uint8_t hwid_bitmap;
    uint8_t pmu_cfg_valid;                    /* 0x22 */
    wlfw_pmu_cfg_s pmu_cfg;
    uint8_t ol_cpr_cfg_valid;                 /* 0x23 */
    uint8_t ol_cpr_cfg;
    uint8_t regdb_mandatory_valid;            /* 0x24 */
    uint8_t regdb_mandatory;
    uint8_t regdb_support_valid;              /* 0x25 */
    uint8_t regdb_support;
    uint8_t rxgainlut_support_valid;          /* 0x26 */
    uint32_t rxgainlut_support;
    uint8_t he_channel_width_cap_valid;       /* 0x27 */
    uint32_t he_channel_width_cap;
    uint8_t chain_cap_valid;                  /* 0x28 */
    wlfw_rd_card_chain_cap_s chain_cap;
};
static_assert(sizeof(wlfw_cap_resp_msg) == 0x4A0, "capability answer");

/* 0x25 and 0x27 share their shape; 0x27's TLV 0x15 is a u32. */
struct wlfw_bdf_download_req_msg {
    uint8_t file_id;                          /* 0x01 */
    uint8_t opt_10_valid;                     /* 0x10 */
    uint32_t opt_10;
    uint8_t total_size_valid;                 /* 0x11 */
    uint32_t total_size;
    uint8_t seg_id_valid;                     /* 0x12 */
    uint32_t seg_id;
    uint8_t data_valid;                       /* 0x13, u16 count */
    uint32_t data_len;
    uint8_t data[WLFW_MAX_DATA_SIZE];
    uint8_t end_valid;                        /* 0x14 */
    uint8_t end;
    uint8_t bdf_type_valid;                   /* 0x15 */
    uint8_t bdf_type;
};

struct wlfw_bdf_download_resp_msg {
    wlfw_resp_result resp;                    /* 0x02 */
    uint8_t opt_10_valid;                     /* 0x10 */
    wlfw_u64 opt_10;
};

struct wlfw_cal_report_req_msg {
    uint32_t meta_data_len;                   /* 0x01, u8 count */
    uint32_t meta_data[WLFW_MAX_NUM_CAL];
    uint8_t opt_10_valid;                     /* 0x10 */
    uint8_t opt_10;
    uint8_t opt_11_valid;                     /* 0x11 */
    uint8_t opt_11;
    uint8_t xo_cal_data_valid;                /* 0x12 */
    wlfw_u64 xo_cal_data;
};
#define WLFW_MAX_CAL_REPORT_IDS WLFW_MAX_NUM_CAL

struct wlfw_cal_download_req_msg {
    uint8_t file_id;                          /* 0x01 */
    uint8_t opt_10_valid;                     /* 0x10 */
    uint32_t opt_10;
    uint8_t total_size_valid;                 /* 0x11 */
    uint32_t total_size;
    uint8_t seg_id_valid;                     /* 0x12 */
    uint32_t seg_id;
    uint8_t data_valid;                       /* 0x13 */
    uint32_t data_len;
    uint8_t data[WLFW_MAX_DATA_SIZE];
    uint8_t end_valid;                        /* 0x14 */
    uint8_t end;
    uint8_t opt_15_valid;                     /* 0x15 */
    uint32_t opt_15;
};

struct wlfw_initiate_cal_download_ind_msg {
    uint32_t cal_id;                          /* 0x01 */
    uint8_t opt_10_valid;                     /* 0x10 */
    uint32_t opt_10;
    uint8_t opt_11_valid;                     /* 0x11 */
    uint32_t opt_11;
};

struct wlfw_cal_update_req_msg {
    uint32_t cal_id;                          /* 0x01 */
    uint32_t seg_id;                          /* 0x02 */
};

struct wlfw_cal_update_resp_msg {
    wlfw_resp_result resp;                    /* 0x02 */
    uint8_t file_id_valid;                    /* 0x10 */
    uint32_t file_id;
    uint8_t total_size_valid;                 /* 0x11 */
    uint32_t total_size;
    uint8_t seg_id_valid;                     /* 0x12 */
    uint32_t seg_id;
    uint8_t data_valid;                       /* 0x13 */
    uint32_t data_len;
    uint8_t data[WLFW_MAX_DATA_SIZE];
    uint8_t end_valid;                        /* 0x14 */
    uint8_t end;
    uint8_t opt_15_valid;                     /* 0x15 */
    uint32_t opt_15;
};

struct wlfw_initiate_cal_update_ind_msg {
    uint32_t cal_id;                          /* 0x01 */
    uint32_t total_size;                      /* 0x02 */
    uint8_t opt_10_valid;                     /* 0x10 */
    uint32_t opt_10;
};

/* 0x2B */
struct wlfw_msa_ready_ind_msg {
    uint8_t opt_10_valid;                     /* 0x10 */
    uint32_t opt_10;
    uint8_t opt_11_valid;                     /* 0x11 */
    uint16_t opt_11;
};

/* 0x2C */
struct wlfw_fw_status_ind_msg {
    uint8_t status_valid;                     /* 0x10 */
    uint32_t status;
    uint8_t opt_11_valid;                     /* 0x11 */
    uint32_t opt_11;
    uint8_t result_valid;                     /* 0x12 */
    uint32_t result;
};

/* 0x2D */
struct wlfw_msa_info_req_msg {
    wlfw_u64 msa_addr;                        /* 0x01 */
    uint32_t size;                            /* 0x02 */
};
struct wlfw_msa_info_resp_msg {
    wlfw_resp_result resp;                    /* 0x02 */
    uint32_t mem_region_info_len;             /* 0x03, u8 count */
    wlfw_mem_cfg_s mem_region_info[WLFW_MAX_NUM_MEM_CFG];
};

/* 0x2F, 0x43, 0x55: one optional byte */
struct wlfw_u8_opt_req_msg {
    uint8_t value_valid;                      /* 0x10 */
    uint8_t value;
};
typedef wlfw_u8_opt_req_msg wlfw_ini_req_msg;      /* enablefwlog */
typedef wlfw_u8_opt_req_msg wlfw_shutdown_req_msg;
typedef wlfw_u8_opt_req_msg wlfw_restart_level_req_msg;

/* 0x30 */
struct wlfw_athdiag_read_req_msg {
    uint32_t offset;                          /* 0x01 */
    uint32_t mem_type;                        /* 0x02 */
    uint32_t data_len;                        /* 0x03 */
};
struct wlfw_athdiag_read_resp_msg {
    wlfw_resp_result resp;                    /* 0x02 */
    uint8_t data_valid;                       /* 0x10 */
    uint32_t data_len;
    uint8_t data[WLFW_MAX_DATA_SIZE];
};

/* 0x31 */
struct wlfw_athdiag_write_req_msg {
    uint32_t offset;                          /* 0x01 */
    uint32_t mem_type;                        /* 0x02 */
    uint32_t data_len;                        /* 0x03, u16 count */
    uint8_t data[WLFW_MAX_DATA_SIZE];
};

/* 0x32 */
struct wlfw_vbatt_req_msg {
    wlfw_u64 voltage_uv; /* 0x01 */
};

/* 0x33 */
struct wlfw_mac_addr_req_msg {
    uint8_t mac_addr_valid;                   /* 0x10 */
    uint8_t mac_addr[WLFW_MAX_MAC_ADDR];
};

/* 0x34: what the host is and wants */
struct wlfw_host_cap_req_msg {
    uint8_t num_clients_valid;                /* 0x10 */
    uint32_t num_clients;
    uint8_t wake_msi_valid;                   /* 0x11 */
    uint32_t wake_msi;
    uint8_t gpios_valid;                      /* 0x12 */
    uint32_t gpios_len;
    uint32_t gpios[WLFW_MAX_NUM_GPIO];
    uint8_t nm_modem_valid;                   /* 0x13 */
    uint8_t nm_modem;
    uint8_t bdf_support_valid;                /* 0x14 */
    uint8_t bdf_support;
    uint8_t bdf_cache_support_valid;          /* 0x15 */
    uint8_t bdf_cache_support;
    uint8_t m3_support_valid;                 /* 0x16 */
    uint8_t m3_support;
    uint8_t m3_cache_support_valid;           /* 0x17 */
    uint8_t m3_cache_support;
    uint8_t cal_filesys_support_valid;        /* 0x18 */
    uint8_t cal_filesys_support;
    uint8_t cal_cache_support_valid;          /* 0x19 */
    uint8_t cal_cache_support;
    uint8_t cal_done_valid;                   /* 0x1a */
    uint8_t cal_done;
    uint8_t mem_bucket_valid;                 /* 0x1b */
    uint32_t mem_bucket;
    uint8_t mem_cfg_mode_valid;               /* 0x1c */
    uint8_t mem_cfg_mode;
    uint8_t cal_duration_valid;               /* 0x1d */
    uint16_t cal_duration;
    uint8_t platform_name_valid;              /* 0x1e */
    char platform_name[WLFW_MAX_PLATFORM_NAME_LEN + 1];
    uint8_t ddr_range_valid;                  /* 0x1f */
    wlfw_host_ddr_range_s ddr_range[WLFW_MAX_HOST_DDR_RANGE];
    uint8_t host_build_type_valid;            /* 0x20 */
    uint32_t host_build_type;
    uint8_t mlo_capable_valid;                /* 0x21 */
    uint8_t mlo_capable;
    uint8_t mlo_chip_id_valid;                /* 0x22 */
    uint16_t mlo_chip_id;
    uint8_t mlo_group_id_valid;               /* 0x23 */
    uint8_t mlo_group_id;
    uint8_t max_mlo_peer_valid;               /* 0x24 */
    uint16_t max_mlo_peer;
    uint8_t mlo_num_chips_valid;              /* 0x25 */
    uint8_t mlo_num_chips;
    uint8_t mlo_chip_info_valid;              /* 0x26 */
    wlfw_host_mlo_chip_info_s mlo_chip_info[WLFW_MAX_MLO_CHIP];
    uint8_t feature_list_valid;               /* 0x27 */
    wlfw_u64 feature_list;
    uint8_t num_wlan_clients_valid;           /* 0x28 */
    uint16_t num_wlan_clients;
    uint8_t num_wlan_vaps_valid;              /* 0x29 */
    uint8_t num_wlan_vaps;
    uint8_t wake_msi_addr_valid;              /* 0x2a */
    uint32_t wake_msi_addr;
    uint8_t wlan_enable_delay_valid;          /* 0x2b */
    uint32_t wlan_enable_delay;
    uint8_t ddr_type_valid;                   /* 0x2c */
    uint32_t ddr_type;
    uint8_t gpio_info_valid;                  /* 0x2d */
    uint32_t gpio_info_len;
    uint32_t gpio_info[WLFW_MAX_NUM_GPIO_INFO];
    uint8_t fw_ini_cfg_support_valid;         /* 0x2e */
    uint8_t fw_ini_cfg_support;
    uint8_t mlo_chip_v2_info_valid;           /* 0x2f */
    wlfw_host_mlo_chip_v2_info_s mlo_chip_v2_info[WLFW_MAX_MLO_CHIP_V2];
    uint8_t pcie_link_info_valid;             /* 0x30 */
    wlfw_host_pcie_link_info_s pcie_link_info;
};
static_assert(sizeof(wlfw_host_cap_req_msg) == 568 && offsetof(wlfw_host_cap_req_msg, num_clients) == 4 &&
                  offsetof(wlfw_host_cap_req_msg, gpios_valid) == 16 &&
                  offsetof(wlfw_host_cap_req_msg, gpios_len) == 20 && offsetof(wlfw_host_cap_req_msg, gpios) == 24 &&
                  offsetof(wlfw_host_cap_req_msg, nm_modem) == 153 &&
                  offsetof(wlfw_host_cap_req_msg, mem_cfg_mode_valid) == 176 &&
                  offsetof(wlfw_host_cap_req_msg, mem_cfg_mode) == 177 &&
                  offsetof(wlfw_host_cap_req_msg, platform_name_valid) == 182 &&
                  offsetof(wlfw_host_cap_req_msg, feature_list_valid) == 345 &&
                  offsetof(wlfw_host_cap_req_msg, feature_list) == 352 &&
                  offsetof(wlfw_host_cap_req_msg, fw_ini_cfg_support_valid) == 476 &&
                  offsetof(wlfw_host_cap_req_msg, fw_ini_cfg_support) == 477,
              "the host capability request is the 568 bytes the platform keeps");

/* 0x35 and 0x3F: memory the firmware asks the host for */
struct wlfw_request_mem_ind_msg {
    uint32_t mem_seg_len;                     /* 0x01, u8 count */
    wlfw_mem_seg_s mem_seg[WLFW_MAX_NUM_MEM_SEG];
};
static_assert(sizeof(wlfw_request_mem_ind_msg) == 2504, "memory request of 52 rows");

/* 0x36: the host's answer, one segment per request */
struct wlfw_respond_mem_req_msg {
    uint32_t mem_seg_len;                     /* 0x01, u8 count */
    wlfw_mem_seg_resp_s mem_seg[WLFW_MAX_NUM_MEM_SEG];
};
static_assert(sizeof(wlfw_respond_mem_req_msg) == 4 + 4 + 52 * 24, "host memory answer of 52 rows");
struct wlfw_respond_mem_resp_msg {
    wlfw_resp_result resp;                    /* 0x02 */
    uint8_t share_mem_valid;                  /* 0x10 */
    uint32_t share_mem_len;
    wlfw_share_mem_info_s share_mem[WLFW_MAX_SHARE_MEM];
};
static_assert(sizeof(wlfw_respond_mem_resp_msg) == 208, "host memory answer's response");

/* 0x38 */
struct wlfw_fw_init_done_ind_msg {
    uint8_t hang_data_addr_offset_valid;      /* 0x10 */
    uint32_t hang_data_addr_offset;
    uint8_t hang_data_length_valid;           /* 0x11 */
    uint16_t hang_data_length;
    uint8_t soft_sku_features_valid;          /* 0x12 */
    wlfw_u64 soft_sku_features;
};

/* 0x39 */
struct wlfw_rejuvenate_ind_msg {
    uint8_t cause_for_rejuvenation_valid;     /* 0x10 */
    uint8_t cause_for_rejuvenation;
    uint8_t requesting_sub_system_valid;      /* 0x11 */
    uint8_t requesting_sub_system;
    uint8_t line_number_valid;                /* 0x12 */
    uint16_t line_number;
    uint8_t function_name_valid;              /* 0x13 */
    char function_name[WLFW_MAX_BUILD_ID_LEN + 1];
};

/* 0x3B, 0x3E, 0x48: one optional u64 */
struct wlfw_u64_opt_msg {
    uint8_t value_valid;                      /* 0x10 */
    wlfw_u64 value;
};
typedef wlfw_u64_opt_msg wlfw_cal_done_ind_msg;

struct wlfw_dynamic_feature_mask_resp_msg {
    wlfw_resp_result resp;                    /* 0x02 */
    uint8_t prev_mask_valid;                  /* 0x10 */
    wlfw_u64 prev_mask;
    uint8_t curr_mask_valid;                  /* 0x11 */
    wlfw_u64 curr_mask;
};

/* 0x3C, 0x5A, 0x60: an address and a size */
struct wlfw_m3_info_req_msg {
    wlfw_u64 addr;                            /* 0x01 */
    uint32_t size;                            /* 0x02 */
};

/* 0x3D */
struct wlfw_xo_cal_ind_msg {
    uint8_t xo_cal_data;                      /* 0x01 */
};

/* 0x40 */
struct wlfw_trace_mem_info_req_msg {
    uint32_t mem_seg_len;                     /* 0x01, u8 count */
    wlfw_mem_seg_resp_s mem_seg[WLFW_MAX_NUM_MEM_SEG];
    uint8_t end_valid;                        /* 0x10 */
    uint8_t end;
};

/* 0x41 */
struct wlfw_file_save_ind_msg {
    uint32_t source;                          /* 0x01 */
    uint32_t total_size;                      /* 0x02 */
    uint8_t mem_seg_valid;                    /* 0x10 */
    uint32_t mem_seg_len;
    wlfw_mem_seg_resp_s mem_seg[WLFW_MAX_NUM_MEM_SEG];
    uint8_t file_name_valid;                  /* 0x11 */
    char file_name[WLFW_MAX_STR_LEN + 1];
};

/* 0x42 */
struct wlfw_file_data_req_msg {
    uint32_t seg_id;                          /* 0x01 */
};
struct wlfw_file_data_resp_msg {
    wlfw_resp_result resp;                    /* 0x02 */
    uint8_t total_size_valid;                 /* 0x10 */
    uint32_t total_size;
    uint8_t seg_id_valid;                     /* 0x11 */
    uint32_t seg_id;
    uint8_t data_valid;                       /* 0x12 */
    uint32_t data_len;
    uint8_t data[WLFW_MAX_DATA_SIZE];
    uint8_t end_valid;                        /* 0x13 */
    uint8_t end;
};

/* 0x44 */
struct wlfw_trace_config_download_req_msg {
    uint8_t total_size_valid;                 /* 0x10 */
    uint32_t total_size;
    uint8_t seg_id_valid;                     /* 0x11 */
    uint32_t seg_id;
    uint8_t data_valid;                       /* 0x12 */
    uint32_t data_len;
    uint8_t data[WLFW_MAX_DATA_SIZE];
    uint8_t end_valid;                        /* 0x13 */
    uint8_t end;
};

/* 0x45 */
struct wlfw_wfc_call_status_req_msg {
    uint8_t status_valid;                     /* 0x10 */
    uint32_t status;
    uint8_t twt_ie_valid;                     /* 0x11 */
    wlfw_u64 twt_ie;
    uint8_t opt_12_valid;                     /* 0x12 */
    uint32_t opt_12;
};

/* 0x46 */
struct wlfw_trace_free_ind_msg {
    uint8_t mem_seg_valid;                    /* 0x10 */
    uint32_t mem_seg_len;
    wlfw_mem_seg_resp_s mem_seg[WLFW_MAX_NUM_MEM_SEG];
};

/* 0x47 response */
struct wlfw_get_info_resp_msg {
    wlfw_resp_result resp;                    /* 0x02 */
    uint8_t value_valid;                      /* 0x10 */
    wlfw_u64 value;
};

/* 0x49 */
struct wlfw_wfc_call_data_req_msg {
    uint32_t data_len;                        /* 0x01, u16 count */
    uint8_t data[WLFW_MAX_WFC_CALL_DATA];
    uint8_t opt_10_valid;                     /* 0x10 */
    uint8_t opt_10;
    uint8_t opt_11_valid;                     /* 0x11 */
    uint8_t opt_11;
    uint8_t opt_12_valid;                     /* 0x12 */
    uint8_t opt_12;
    uint8_t opt_13_valid;                     /* 0x13 */
    wlfw_u64 opt_13;
    uint8_t opt_14_valid;                     /* 0x14 */
    uint16_t opt_14;
    uint8_t opt_15_valid;                     /* 0x15 */
    uint32_t opt_15;
};

/* 0x4A request */
struct wlfw_phy_cap_data_req_msg {
    uint8_t type;                             /* 0x01 */
    uint32_t data_len;                        /* 0x02, u16 count */
    uint8_t data[WLFW_MAX_DATA_SIZE];
};

/* 0x4B */
struct wlfw_respond_get_info_ind_msg {
    uint32_t data_len;                        /* 0x01, u16 count */
    uint8_t data[WLFW_MAX_DATA_SIZE];
    uint8_t type_valid;                       /* 0x10 */
    uint8_t type;
    uint8_t is_last_valid;                    /* 0x11 */
    uint8_t is_last;
    uint8_t seq_no_valid;                     /* 0x12 */
    uint32_t seq_no;
};

/* 0x4C response */
struct wlfw_device_info_resp_msg {
    wlfw_resp_result resp;                    /* 0x02 */
    uint8_t bar_addr_valid;                   /* 0x10 */
    wlfw_u64 bar_addr;
    uint8_t bar_size_valid;                   /* 0x11 */
    uint32_t bar_size;
    uint8_t mhi_state_info_addr_valid;        /* 0x12 */
    wlfw_u64 mhi_state_info_addr;
    uint8_t mhi_state_info_size_valid;        /* 0x13 */
    uint32_t mhi_state_info_size;
};
static_assert(sizeof(wlfw_device_info_resp_msg) == 56 && offsetof(wlfw_device_info_resp_msg, bar_size) == 28,
              "device information answer");

/* 0x4D */
struct wlfw_m3_dump_upload_req_ind_msg {
    uint32_t pdev_id;                         /* 0x01 */
    wlfw_u64 addr;                            /* 0x02 */
    wlfw_u64 size;                            /* 0x03 */
};

/* 0x4E, 0x29 request shape: two mandatory words */
struct wlfw_m3_dump_upload_done_req_msg {
    uint32_t pdev_id;                         /* 0x01 */
    uint32_t status;                          /* 0x02 */
};

/* 0x4F, 0x50, 0x58: one optional u32 */
struct wlfw_u32_opt_req_msg {
    uint8_t value_valid;                      /* 0x10 */
    uint32_t value;
};

/* 0x51 */
struct wlfw_wfc_call_twt_config_ind_msg {
    uint8_t twt_sta_start_valid;              /* 0x10 */
    wlfw_u64 twt_sta_start;
    uint8_t twt_sta_int_valid;                /* 0x11 */
    uint16_t twt_sta_int;
    uint8_t twt_sta_upo_valid;                /* 0x12 */
    uint16_t twt_sta_upo;
    uint8_t twt_sta_sp_valid;                 /* 0x13 */
    uint16_t twt_sta_sp;
    uint8_t twt_sta_dl_valid;                 /* 0x14 */
    uint16_t twt_sta_dl;
    uint8_t twt_sta_config_changed_valid;     /* 0x15 */
    uint8_t twt_sta_config_changed;
};

/* 0x53, 0x59, 0x5D, 0x5E requests and 0x5C indication: one mandatory u32 */
struct wlfw_u32_req_msg {
    uint32_t value;                           /* 0x01 */
};

/* 0x54 */
struct wlfw_m3_dump_segments_ind_msg {
    uint32_t pdev_id;                         /* 0x01 */
    uint32_t no_of_valid_segments;            /* 0x02 */
    wlfw_m3_segment_info_s m3_segment[WLFW_MAX_M3_SEGMENTS]; /* 0x03 */
};

/* 0x56 */
struct wlfw_ini_file_download_req_msg {
    uint8_t file_type_valid;                  /* 0x10 */
    uint32_t file_type;
    uint8_t total_size_valid;                 /* 0x11 */
    uint32_t total_size;
    uint8_t seg_id_valid;                     /* 0x12 */
    uint32_t seg_id;
    uint8_t file_data_valid;                  /* 0x13 */
    uint32_t file_data_len;
    uint8_t file_data[WLFW_MAX_DATA_SIZE];
    uint8_t end_valid;                        /* 0x14 */
    uint8_t end;
};

/* 0x57 response */
struct wlfw_phy_cap_resp_msg {
    wlfw_resp_result resp;                    /* 0x02 */
    uint8_t num_phy_valid;                    /* 0x10 */
    uint8_t num_phy;
    uint8_t board_id_valid;                   /* 0x11 */
    uint32_t board_id;
    uint8_t single_chip_mlo_support_valid;    /* 0x12 */
    uint32_t single_chip_mlo_support;
    uint8_t opt_13_valid;                     /* 0x13 */
    uint8_t opt_13;
};

/* 0x5B */
struct wlfw_tme_lite_info_req_msg {
    uint32_t tme_file;                        /* 0x01 */
    wlfw_u64 addr;                            /* 0x02 */
    uint32_t size;                            /* 0x03 */
};

/* 0x5F */
struct wlfw_mlo_chip_info_req_msg {
    uint8_t mlo_capable_valid;                /* 0x10 */
    uint8_t mlo_capable;
    uint8_t mlo_chip_id_valid;                /* 0x11 */
    uint16_t mlo_chip_id;
    uint8_t mlo_group_id_valid;               /* 0x12 */
    uint8_t mlo_group_id;
    uint8_t max_mlo_peer_valid;               /* 0x13 */
    uint16_t max_mlo_peer;
    uint8_t mlo_num_chips_valid;              /* 0x14 */
    uint8_t mlo_num_chips;
    uint8_t mlo_chip_info_valid;              /* 0x15 */
    wlfw_host_mlo_chip_info_s mlo_chip_info[WLFW_MAX_MLO_CHIP];
    uint8_t mlo_chip_v2_info_valid;           /* 0x16 */
    wlfw_host_mlo_chip_v2_info_s mlo_chip_v2_info[WLFW_MAX_MLO_CHIP_V2];
};

/* The largest message structure (a buffer that any decoded request fits). */
#define WLFW_MAX_MSG_STRUCT_SIZE sizeof(wlfw_cal_update_resp_msg)

/* The service object handed to the ZEPH framework at registration and used
 * by the host peer to speak to it. */
const zeph_idl_service_object *wlfw_get_service_object_v01(void);
