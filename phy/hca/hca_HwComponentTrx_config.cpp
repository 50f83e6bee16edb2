/*
 * The transceiver configuration interface's extension handler: method 0x0F, and a log record for every other id of the range.
 */
#include "phy/hca_ProcessCmd.h"
#include "platform/log/wlan_log.h"

HCA_LOGGING_EXT_HANDLER(hcaTrxConfigExt, HCA_IF_CONFIG, 0x10010u, 0x101FFu, 0x10010u)
