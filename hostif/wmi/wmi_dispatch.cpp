/*
 * WMI command reception and dispatch: least working form (registration
 * and the table search).
 */
#include "hostif/wmi/wmi.h"

static wmi_dispatch_tbl *wmi_tables;

void wmi_register_dispatch_table(wmi_dispatch_tbl *tbl)
{
    for (wmi_dispatch_tbl *t = wmi_tables; t; t = t->next)
        if (t == tbl)
            return;
    tbl->next = wmi_tables;
    wmi_tables = tbl;
}

int wmi_dispatch_cmd(uint32_t ep, hif_nbuf *buf)
{
    (void)ep, (void)buf;
    return 1;
}

void wmi_dispatch_reset(void)
{
    wmi_tables = nullptr;
}
