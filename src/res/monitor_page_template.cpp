#include "res/page_templates.h"

namespace res {

ui::DialogTemplate MonitorPageTemplate() {
  ui::DialogTemplate t;
  t.id = 143;
  t.width = 496;
  t.height = 309;
  t.caption = "Monitor";
  // Not built yet: the page's controls.
  return t;
}

}  // namespace res
