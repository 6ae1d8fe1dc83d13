#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/ui/dialog_template.h"

namespace res {

// A template from its id, size in dialog units, caption and controls (in tab order).
inline ui::DialogTemplate Dialog(int id, int width, int height, std::string caption,
                                 std::vector<ui::ControlTemplate> controls = {}) {
  ui::DialogTemplate t;
  t.id = id;
  t.width = width;
  t.height = height;
  t.caption = std::move(caption);
  t.controls = std::move(controls);
  return t;
}

}  // namespace res
