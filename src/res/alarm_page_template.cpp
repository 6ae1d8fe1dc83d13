#include "res/dialog_builder.h"
#include "res/live_page_ids.h"
#include "res/page_templates.h"

namespace res {

ui::DialogTemplate AlarmPageTemplate() {
  using namespace ui;
  // The main dialog sizes the list to the page.
  return Dialog(alarm_page::kDialogId, 511, 308, "Alarm",
                {Control(alarm_page::kList, ControlKind::ListView, {7, 7, 497, 294}, "",
                         style::Border | style::GridLines)});
}

}  // namespace res
