#include "res/page_templates.h"

namespace res {

ui::DialogTemplate AnalogPageTemplate() {
  ui::DialogTemplate t;
  t.id = 129;
  t.width = 511;
  t.height = 293;
  t.caption = "Analog";
  // Not built yet: the page's controls.
  return t;
}

}  // namespace res
