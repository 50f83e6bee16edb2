/*
 * The PAPRD interface's extension handler: methods 0x60, 0x61 and 0x63-0x65, and a log record for 0x62 and the ids above 0x65.
 */
#include "phy/hca_ProcessCmd.h"
#include "platform/log/wlan_log.h"

HCA_LOGGING_EXT_HANDLER(hcaTrxPaprdExt, HCA_IF_PAPRD, 0x11266u, 0x113FFu, 0x11262u)
