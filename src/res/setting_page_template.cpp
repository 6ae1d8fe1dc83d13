#include "res/page_templates.h"

namespace res {

ui::DialogTemplate SettingPageTemplate() {
  ui::DialogTemplate t;
  t.id = 130;
  t.width = 508;
  t.height = 400;
  t.caption = "Setting";
  // Not built yet: the page's controls.
  return t;
}

}  // namespace res
