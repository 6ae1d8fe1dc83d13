#include "res/page_templates.h"

namespace res {

ui::DialogTemplate DebugPageTemplate() {
  ui::DialogTemplate t;
  t.id = 154;
  t.width = 481;
  t.height = 293;
  t.caption = "Debug";
  // Not built yet: the page's controls.
  return t;
}

}  // namespace res
