#include "pages/settings/setting_result_text.h"

std::string_view SettingWriteResultText(int result) {
  if (result < 0) return "等待超时||密码超时90s";
  switch (result) {
    case 0:
      return "参数下设成功";
    case 0xF0:  // the converter is not in remote mode
      return "0xF0:非远程模式";
    case 2:
      return "0x02:非法寄存器";
    case 3:
      return kSettingLimitText;
    case 4:
      return "0x04:从设备故障";
    case 1:  // a protected write after the converter's unlock has run out
      return "硬件参数密码超时错误！";
    default:
      return "功能码错误";
  }
}
