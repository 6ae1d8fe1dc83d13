/*
 * Maps a write's result code to its English notice: negative means a receive timeout, and unlisted
 * codes get the function-code error.
 */
#include "pages/write_result_text.h"

std::string_view WriteResultText(int result) {
  if (result == 0) return {};
  if (result < 0) return "Waiting to receive data timeout!";
  switch (result) {
    case 0xF0:  // the converter is not in remote mode
      return "Non-remote mode!";
    case 2:
      return "Illegal register!";
    case 3:
      return kExceedsLimitText;
    case 4:
      return "Slave equipment failure!";
    default:
      return "Function code error！";
  }
}
