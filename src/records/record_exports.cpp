// The exports of the raw record files into CSV files.

#include "records/download_page.h"

void Download::ExportStatusLog() {
  // Not built yet: "Status_Log.log" into "Status.csv".
}

void Download::ExportSettingLog() {
  // Not built yet: "Setting.log" into "Setting.csv".
}
