#include "res/page_templates.h"

namespace res {

ui::DialogTemplate UpdatePageTemplate() {
  ui::DialogTemplate t;
  t.id = 142;
  t.width = 646;
  t.height = 493;
  t.caption = "Update";
  // Not built yet: the page's controls.
  return t;
}

}  // namespace res
