#pragma once

// The debug page (template 154): its control ids. The template itself is
// res::DebugPageTemplate() (page_templates.h).

namespace res::debug_page {
inline constexpr int kDialogId = 154;
// Exports the key parameters; follows the link state.
inline constexpr int kExport = 1146;
inline constexpr int kFolderPath = 1193;
}  // namespace res::debug_page
