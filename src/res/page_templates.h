#pragma once

#include "platform/ui/dialog_template.h"

// The templates of the eight tab pages, one file each.

namespace res {

ui::DialogTemplate AnalogPageTemplate();      // 129, "PCS_Information "
ui::DialogTemplate SettingPageTemplate();     // 130, "PCS_Set "
ui::DialogTemplate RegulationPageTemplate();  // 134, "PCS_Control_Regulation "
ui::DialogTemplate AlarmPageTemplate();       // 136, "Status Alarm "
ui::DialogTemplate DownloadPageTemplate();    // 139, "Record_Download "
ui::DialogTemplate UpdatePageTemplate();      // 142, "PCS_Update "
ui::DialogTemplate MonitorPageTemplate();     // 143, "Monitor_Set "
ui::DialogTemplate DebugPageTemplate();       // 154, "Debug "

}  // namespace res
