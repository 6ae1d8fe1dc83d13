#include "comm/serial_handle.h"

namespace comm {

SerialHandle g_hCom;

}  // namespace comm
