/*
 * The transceiver coexistence interface's extension handler: method 0x1B, and a log record for the ids above it up to the end of its 256 methods (the upper half of the range stays silent, as in every interface).
 */
#include "phy/hca_ProcessCmd.h"
#include "platform/log/wlan_log.h"

HCA_LOGGING_EXT_HANDLER(hcaTrxBtcoexExt, HCA_IF_BTCOEX, 0x1021Cu, 0x102FFu, 0x1021Cu)
