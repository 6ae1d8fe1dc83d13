#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/geometry.h"

namespace ui {

enum class ControlKind {
  Static,     // text label; Align* flags place the text
  Edit,       // Password, ReadOnly, MultiLine, Number, Border
  Button,     // push button; DefaultButton
  CheckBox,   // toggles itself on a click
  Radio,      // checks itself and unchecks the radios of its group on a click
  GroupBox,   // a frame with a title; not a parent of the controls inside it
  Combo,      // drop-down list, or with Editable an edit field with a drop-down; Sorted
  ListView,   // report mode; GridLines, FullRowSelect, CheckBoxes; columns added at run time
  ListBox,    // lines appended at the end
  Progress,   // a bar between a range's ends
  IpAddress,  // four fields of 0..255, each may be blank
  Tab,        // tab captions; the pages are child dialogs placed over it
};

// Style flags of a control; combine with |.
namespace style {
inline constexpr std::uint32_t Hidden = 1u << 0;
inline constexpr std::uint32_t Disabled = 1u << 1;
inline constexpr std::uint32_t GroupStart = 1u
                                            << 2;  // starts a group (radios are exclusive in one)
inline constexpr std::uint32_t AlignCenter = 1u << 3;
inline constexpr std::uint32_t AlignRight = 1u << 4;
inline constexpr std::uint32_t Password = 1u << 5;
inline constexpr std::uint32_t ReadOnly = 1u << 6;
inline constexpr std::uint32_t MultiLine = 1u << 7;
inline constexpr std::uint32_t Number = 1u << 8;  // the engineer can type digits only
inline constexpr std::uint32_t Border = 1u << 9;
inline constexpr std::uint32_t DefaultButton = 1u << 10;
inline constexpr std::uint32_t Editable = 1u << 11;  // combo: editable drop-down
inline constexpr std::uint32_t Sorted = 1u << 12;    // combo: items kept in order
inline constexpr std::uint32_t GridLines = 1u << 13;
inline constexpr std::uint32_t FullRowSelect = 1u << 14;
inline constexpr std::uint32_t CheckBoxes = 1u << 15;  // list view: a check box per row
}  // namespace style

// Control id of statics that nothing refers to; several controls may carry it.
inline constexpr int kNoId = -1;
// The id that the edit part of an editable combo box reports when it has the focus.
inline constexpr int kComboEditId = 1001;

struct ControlTemplate {
  int id = kNoId;
  ControlKind kind = ControlKind::Static;
  Place place;
  std::string text;
  std::uint32_t style = 0;
  std::vector<std::string> items;  // combo items, in template order (a Sorted combo sorts them)
};

// Builds one control line of a template: Control(1002, ControlKind::Button, {140, 8, 38, 14},
// "Connect").
inline ControlTemplate Control(int id, ControlKind kind, Place place, std::string text = {},
                               std::uint32_t styleFlags = 0, std::vector<std::string> items = {}) {
  return ControlTemplate{id, kind, place, std::move(text), styleFlags, std::move(items)};
}

// The dialog font. Dialog units scale with its average letter width, so the rectangles hold the
// same texts only in a font whose letters are about as wide, relative to that average, as those
// of the font the dialogs were laid out for; a generic sans font sets most captions wider than
// their controls. DejaVu Sans Condensed (fonts-dejavu-extra) is such a font for Latin letters
// and signs, and WenQuanYi Micro Hei (fonts-wqy-microhei) sets the Chinese texts at the same
// width. The Latin font comes first because the CJK font claims signs such as U+2103 (the
// degree Celsius of the point table's temperatures) but draws them blank.
struct FontSpec {
  std::string name = "DejaVu Sans Condensed";
  std::string cjkName = "WenQuanYi Micro Hei";
  int pointSize = 9;
};

struct DialogTemplate {
  int id = 0;
  int width = 0;  // dialog units
  int height = 0;
  std::string caption;
  FontSpec font;
  std::vector<ControlTemplate> controls;  // in tab and group order
};

}  // namespace ui
