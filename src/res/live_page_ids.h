#pragma once

// Ids of the two live pages and their lists.

namespace res {

// "PCS_Information " (template 129): the measurement list, three points to a row.
namespace analog_page {
inline constexpr int kDialogId = 129;
inline constexpr int kList = 1004;
}  // namespace analog_page

// "Status Alarm " (template 136): the list of raised alarms and active states.
namespace alarm_page {
inline constexpr int kDialogId = 136;
inline constexpr int kList = 1013;
}  // namespace alarm_page

}  // namespace res
