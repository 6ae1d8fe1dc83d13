#include "res/page_templates.h"

#include "res/dialog_builder.h"

// Not built yet: the pages' controls. Each page's template moves to a file of its own
// (analog_page_template.cpp ...) as its page is built.

namespace res {

ui::DialogTemplate AnalogPageTemplate() {
  return Dialog(129, 511, 293, "Analog");
}

ui::DialogTemplate SettingPageTemplate() {
  return Dialog(130, 508, 400, "Setting");
}

ui::DialogTemplate AlarmPageTemplate() {
  return Dialog(136, 511, 308, "Alarm");
}

}  // namespace res
