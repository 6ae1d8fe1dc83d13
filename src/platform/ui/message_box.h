#pragma once

#include <string>

namespace ui {

enum class Buttons { Ok, OkCancel, YesNo };
enum class Icon { None, Information, Warning, Error, Question };
enum class Answer { Ok, Cancel, Yes, No };

// The answer a box gives when it is released without the engineer (at shutdown, or asked after
// it): OK for an OK box, otherwise the refusing button.
constexpr Answer SafeAnswer(Buttons buttons) {
  switch (buttons) {
    case Buttons::Ok:
      return Answer::Ok;
    case Buttons::OkCancel:
      return Answer::Cancel;
    case Buttons::YesNo:
      return Answer::No;
  }
  return Answer::Ok;
}

// The first button of a box, the one an engineer who just presses Enter chooses.
constexpr Answer FirstAnswer(Buttons buttons) {
  return buttons == Buttons::YesNo ? Answer::Yes : Answer::Ok;
}

// One message box, as the backends show it and the headless journal keeps it.
struct BoxRequest {
  int ownerId = -1;  // dialog id of the owner window, -1 for a box without owner
  std::string text;
  std::string caption;
  Buttons buttons = Buttons::Ok;
  Icon icon = Icon::None;
};

}  // namespace ui
