#include "res/page_templates.h"

#include "res/dialog_builder.h"

// Not built yet: the pages' controls. Each page's template moves to a file of its own
// (analog_page_template.cpp ...) as its page is built.

namespace res {

ui::DialogTemplate DebugPageTemplate() {
  return Dialog(154, 481, 293, "Debug");
}

}  // namespace res
