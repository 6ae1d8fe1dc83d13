#pragma once

// Texts that belong to the program as a whole.

namespace res {

// The caption of the program's own message boxes.
inline constexpr char kAppName[] = "Tolvane";
// The caption of the boxes that a link's connect shows, which name no caption of their own.
inline constexpr char kDefaultBoxCaption[] = "Error";

}  // namespace res
