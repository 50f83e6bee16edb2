/*
 * The transceiver eFuse interface's extension handler: method 0x14, and a log record for every other id of the range.
 */
#include "phy/hca_ProcessCmd.h"
#include "platform/log/wlan_log.h"

HCA_LOGGING_EXT_HANDLER(hcaTrxEfuseExt, HCA_IF_EFUSE, 0x10415u, 0x105FFu, 0x10415u)
