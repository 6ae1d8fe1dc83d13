/*
 * Builds the debug page's dialog template, which holds a button that starts the one-click download
 * and a button for the folder path.
 */
#include "res/debug_page_template.h"

#include "res/dialog_builder.h"
#include "res/page_templates.h"

namespace res {

ui::DialogTemplate DebugPageTemplate() {
  using namespace debug_page;
  using ui::Control;
  using ui::ControlKind;
  return Dialog(kDialogId, 481, 293, "Debug",
                {
                    Control(kExport, ControlKind::Button, {190, 137, 81, 14}, "One-click download"),
                    Control(kFolderPath, ControlKind::Button, {417, 265, 53, 14}, "FOLDER_PATH"),
                });
}

}  // namespace res
