#include "res/page_templates.h"

namespace res {

ui::DialogTemplate RegulationPageTemplate() {
  ui::DialogTemplate t;
  t.id = 134;
  t.width = 508;
  t.height = 299;
  t.caption = "Regulation";
  // Not built yet: the page's controls.
  return t;
}

}  // namespace res
