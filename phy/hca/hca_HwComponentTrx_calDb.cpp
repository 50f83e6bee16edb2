/*
 * The calibration database interface's extension handler: method 0x14, and a log record for every other id of the range.
 */
#include "phy/hca_ProcessCmd.h"
#include "platform/log/wlan_log.h"

HCA_LOGGING_EXT_HANDLER(hcaTrxCalDbExt, HCA_IF_CALDB, 0x11415u, 0x115FFu, 0x11415u)
