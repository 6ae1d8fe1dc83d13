#include "res/page_templates.h"

namespace res {

ui::DialogTemplate DownloadPageTemplate() {
  ui::DialogTemplate t;
  t.id = 139;
  t.width = 486;
  t.height = 291;
  t.caption = "Download";
  // Not built yet: the page's controls.
  return t;
}

}  // namespace res
