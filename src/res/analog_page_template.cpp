#include "res/dialog_builder.h"
#include "res/live_page_ids.h"
#include "res/page_templates.h"

namespace res {

ui::DialogTemplate AnalogPageTemplate() {
  using namespace ui;
  // The main dialog sizes the list to the page.
  return Dialog(analog_page::kDialogId, 511, 293, "Analog",
                {Control(analog_page::kList, ControlKind::ListView, {7, 7, 495, 279}, "",
                         style::Border | style::GridLines)});
}

}  // namespace res
