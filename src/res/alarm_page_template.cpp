#include "res/page_templates.h"

namespace res {

ui::DialogTemplate AlarmPageTemplate() {
  ui::DialogTemplate t;
  t.id = 136;
  t.width = 511;
  t.height = 308;
  t.caption = "Alarm";
  // Not built yet: the page's controls.
  return t;
}

}  // namespace res
