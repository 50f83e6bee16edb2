/*
 * The calibration state-machine interface's extension handler: methods 0x28-0x2B, and a log record for the ids above them.
 */
#include "phy/hca_ProcessCmd.h"
#include "platform/log/wlan_log.h"

HCA_LOGGING_EXT_HANDLER(hcaTrxCalSmsExt, HCA_IF_CALSMS, 0x1102Cu, 0x111FFu, 0x1102Cu)
