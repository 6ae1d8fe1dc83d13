#pragma once

class Analog;

// Tells the program's consecutive-failure count (the information page's m_timeoutErrorCount,
// which the main dialog's supervision watches) of one read of the converter: a good read resets
// it, a failed one raises it by one unless it is negative. Nothing without the page.
void CountConverterRead(Analog* analogPage, bool ok);
