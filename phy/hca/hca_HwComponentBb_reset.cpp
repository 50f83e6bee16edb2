/*
 * The baseband reset interface's extension handler: methods 0x6D-0x70, and a log record for the other ids up to the range's end.
 */
#include "phy/hca_ProcessCmd.h"
#include "platform/log/wlan_log.h"

HCA_LOGGING_EXT_HANDLER(hcaBbResetExt, HCA_IF_RESET, 0x571u, 0x6FFu, 0x571u)
