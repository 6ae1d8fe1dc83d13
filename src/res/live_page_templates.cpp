#include "res/dialog_builder.h"
#include "res/live_page_ids.h"
#include "res/page_templates.h"

namespace res {

namespace {

// A page that holds one bordered list view with grid lines; the main dialog sizes the list to
// the page.
ui::DialogTemplate ListPage(int dialogId, int width, int height, const char* caption, int listId,
                            ui::Place list) {
  return Dialog(dialogId, width, height, caption,
                {ui::Control(listId, ui::ControlKind::ListView, list, "",
                             ui::style::Border | ui::style::GridLines)});
}

}  // namespace

ui::DialogTemplate AnalogPageTemplate() {
  return ListPage(analog_page::kDialogId, 511, 293, "Analog", analog_page::kList, {7, 7, 495, 279});
}

ui::DialogTemplate AlarmPageTemplate() {
  return ListPage(alarm_page::kDialogId, 511, 308, "Alarm", alarm_page::kList, {7, 7, 497, 294});
}

}  // namespace res
